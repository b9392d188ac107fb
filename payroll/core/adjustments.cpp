#include "payroll/core/adjustments.h"
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "payroll/core/payrolllines.h"

namespace nomivar::payroll {

namespace {

CorrectionLine correctionLineOf(const LineRow &row)
{
    auto n = [&](const char *f) { return row.value(QLatin1StringView(f)).toDouble(); };
    CorrectionLine c;
    c.DETPLAID = row.value(QStringLiteral("DETPLAID")).toInt();
    c.oLab = n("oLab");
    c.aLab = n("aLab");
    c.Igss = n("Igss");
    c.aPat = n("aPat");
    c.Irtra = n("Irtra");
    c.aIrtra = n("aIrtra");
    c.Intecap = n("Intecap");
    c.aIntecap = n("aIntecap");
    c.oBruto = n("oBruto");
    return c;
}

QString correctionColumn(Contribution c)
{
    switch (c) {
    case Contribution::Lab: return QStringLiteral("aLab");
    case Contribution::Pat: return QStringLiteral("aPat");
    case Contribution::Irtra: return QStringLiteral("aIrtra");
    case Contribution::Intecap: return QStringLiteral("aIntecap");
    }
    return {};
}

const char *const kCorrections[] = {"aLab", "aPat", "aIrtra", "aIntecap"};

} // namespace

std::optional<CorrectionTotals> correctionTotalsOf(const QSqlDatabase &db, int idpla)
{
    const PayrollHeader h = requireHeader(db, idpla);
    CorrectionRates rates;
    rates.PorLabIGSS = h.rates.PorLabIGSS;
    rates.pIgss = h.rates.pIgss;
    rates.pIrtra = h.rates.pIrtra;
    rates.pIntecap = h.rates.pIntecap;
    QList<CorrectionLine> lines;
    for (const LineRow &row : readLines(db, idpla))
        lines << correctionLineOf(row);
    return correctionTotals(rates, lines);
}

int adjustContribution(db::Session &session, int idpla, Contribution contribution)
{
    requireHeader(session.db(), idpla);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    const auto totals = correctionTotalsOf(session.db(), idpla);
    if (!totals)
        return 0;
    QList<LineRow> listed = readLines(session.db(), idpla, true);
    QList<CorrectionLine> order;
    for (const LineRow &row : listed)
        order << correctionLineOf(row);
    const QList<CorrectionWrite> writes = adjustmentRun(order, differenceOf(*totals, contribution));
    if (writes.isEmpty())
        return 0;
    checkLineEdit(session, header);
    checkLineSave(session);
    const QString column = correctionColumn(contribution);
    QList<LineRow> rows;
    for (const CorrectionWrite &w : writes)
        for (const LineRow &row : listed)
            if (row.value(QStringLiteral("DETPLAID")).toInt() == w.DETPLAID) {
                LineRow changed = row;
                changed.insert(column, w.correction);
                rows << changed;
                break;
            }
    saveLines(session.db(), header, rows);
    tx.commit();
    return int(rows.size());
}

int clearAdjustments(db::Session &session, int idpla)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    if (header.historic())
        throw DbError(msg::historic());
    QList<LineRow> rows;
    for (LineRow row : readLines(session.db(), idpla)) {
        bool touched = false;
        for (const char *f : kCorrections) {
            const QVariant v = row.value(QLatin1StringView(f));
            if (!v.isNull() && v.toDouble() != 0.0) {
                row.insert(QLatin1StringView(f), 0.0);
                touched = true;
            }
        }
        if (touched)
            rows << row;
    }
    saveLines(session.db(), header, rows);
    tx.commit();
    return int(rows.size());
}

} // namespace nomivar::payroll
