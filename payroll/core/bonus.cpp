/*
 * Generates the lines of "BONO 14" and year-end-bonus payrolls and serves the lists their dialogs
 * show. Both generators check permission 8 and the header first. Then, in one db::retrying
 * transaction on the locked header, they refuse a payroll that already has lines, write the bonus
 * flag, zeroed rates and period into the header, and reread it. From that reread header they build
 * one line per working employee out of per-employee sums over its period, and save all lines
 * before the commit. The inclusion functions read and set the bono14_incluir flag of receipts.
 * aguinaldoDetail lists, line by line, the amounts that aguinaldoSums adds up.
 */
#include "payroll/core/bonus.h"
#include "payroll/core/payaverage.h"
#include "base/core/bounds.h"
#include "base/core/textutil.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "base/core/errors.h"

#include <QRandomGenerator>

namespace nomivar::payroll {

namespace {

// The five rate columns of the header, each at 0.0; both generators start their header changes
// from this map and add their own flag to it.
QVariantMap zeroRates()
{
    QVariantMap m;
    for (const char *f : {"PorLabIGSS", "pIgss", "pIrtra", "pIntecap", "PorPatIGSS"})
        m.insert(QLatin1StringView(f), 0.0);
    return m;
}

} // namespace

// Column order matches the AguinaldoSums fields: ordinary pay (the kOrdinaryPay expression),
// oExtra, iBonifi, iOtrosIng, iOtBonifi. An employee with no "SALARIOS" line dated from..to (both
// included) is absent, so a lookup with value() gives all-zero sums; an invalid date gives an
// empty hash.
QHash<int, AguinaldoSums> aguinaldoSums(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    QHash<int, AguinaldoSums> sums;
    if (!from.isValid() || !to.isValid())
        return sums;
    QSqlQuery q = db::exec(db, QStringLiteral("select d.PERSONAL, sum(") + kOrdinaryPay + QStringLiteral("), sum(d.oExtra), sum(d.iBonifi), sum(d.iOtrosIng),"
                                              " sum(d.iOtBonifi) from detpla d join pla p on p.IDPLA = d.PLAID"
                                              " where p.CODCATEGORIA = 'SALARIOS' and p.FECHA between ? and ? group by d.PERSONAL"),
                           {from, to});
    while (q.next())
        sums.insert(q.value(0).toInt(), {q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
                                         q.value(4).toDouble(), q.value(5).toDouble()});
    return sums;
}

// Each switch that is on adds its sum, and the total is divided by 12 and halved. Example:
// ordinary 24000 and extra 1200 switched on give 25200 / 12 = 2100, half 1050.00. With every
// switch off the result is 0.
double aguinaldoAmount(const AguinaldoSums &s, const PayrollHeader &h)
{
    double a = 0.0;
    if (h.agOrdinario)
        a += s.sordi1;
    if (h.agExtra)
        a += s.sextra1;
    if (h.agOtrasBoni)
        a += s.sotboni1;
    if (h.agBoni)
        a += s.sboni1;
    if (h.agOtIng)
        a += s.soting1;
    return round2(a / 12.0 * 0.5);
}

// Days base and worked are fixed at 31, and the amount goes to both iAguinaldo and Devengado.
// generateAguinaldo and addReceipt both build their year-end-bonus lines here.
LineRow aguinaldoLine(const PayrollHeader &header, int codemp, double amount)
{
    LineRow row = newLine(header.IDPLA);
    row.insert(QStringLiteral("PERSONAL"), codemp);
    row.insert(QStringLiteral("PerBase"), 31.0);
    row.insert(QStringLiteral("PerTrab"), 31.0);
    row.insert(QStringLiteral("iAguinaldo"), amount);
    row.insert(QStringLiteral("Devengado"), amount);
    return row;
}

void requireBonusPeriod(const Period &period)
{
    // The period check comes from bounds::yearPeriod, with "del bono" for its message, and
    // bounds::require refuses it when it fails.
    bounds::require(bounds::yearPeriod(period.from, period.to, QStringLiteral("del bono")));
}

namespace {

// The legal year is the twelve months that begin on day 1 of startMonth and contain period.to.
// With startMonth 7 and a period ending in June of year Y, legalFrom is 1 July of Y-1 and legalTo
// is 30 June of Y. Only an exact match of both ends gives the empty string.
QString legalPeriodWarning(const Period &period, int startMonth, const QString &what)
{
    const QDate legalFrom(period.to.month() >= startMonth ? period.to.year() : period.to.year() - 1, startMonth, 1);
    const QDate legalTo = legalFrom.addYears(1).addDays(-1);
    if (period.from == legalFrom && period.to == legalTo)
        return {};
    const QString f = QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("El período del %1 al %2 no es el legal %3 (del %4 al %5).")
        .arg(period.from.toString(f), period.to.toString(f), what, legalFrom.toString(f), legalTo.toString(f));
}

} // namespace

QString bono14PeriodWarning(const Period &period)
{
    // The legal Bono 14 year starts on 1 July.
    return legalPeriodWarning(period, 7, QStringLiteral("del Bono 14"));
}

QString aguinaldoPeriodWarning(const Period &period)
{
    // The legal aguinaldo year starts on 1 December.
    return legalPeriodWarning(period, 12, QStringLiteral("del aguinaldo"));
}

int generateBono14(db::Session &session, int idpla, const Period &period, const std::optional<QList<int>> &departments,
                   const LineProgress &progress)
{
    // The permission and the period are checked before anything is read. The category is checked
    // on a plain read so that a wrong payroll is refused before the transaction starts.
    session.detPermiso(8, true);
    requireBonusPeriod(period);
    const auto found = readHeader(session.db(), idpla);
    if (!found || found->category() != kBono14)
        throw RuleError(msg::notBono14());
    // Header changes and lines in one transaction on the locked header: a
    // run stopped half way leaves the payroll as it was, and two runs at
    // once cannot both find it empty.
    return db::retrying(session.db(), [&] {
        db::Transaction tx(session.db());
        // Locking the header is what makes the "no lines yet" test below hold until the commit.
        lockHeader(session.db(), idpla, msg::notBono14());
        if (payrollHasLines(session.db(), idpla))
            throw RuleError(msg::alreadyGenerated());
        // The rates are zeroed and PlanillaBono is set before the employees are read or the period
        // is stored.
        QVariantMap changes = zeroRates();
        changes.insert(QStringLiteral("PlanillaBono"), 1);
        editHeader(session, idpla, changes);

        // With no departments given, every department is used. Employees come in department order,
        // then by name.
        const QList<Employee> employees = workingEmployees(session.db(), departments.value_or(departmentOrder(session.db())));
        // The period is stored first and the header is then reread. That way bono14Sums reads
        // bonoFrom/bonoTo exactly as saved.
        editHeader(session, idpla, {{QStringLiteral("bono_fecha_inicial"), period.from}, {QStringLiteral("bono_fecha_final"), period.to}});
        const PayrollHeader header = requireHeader(session.db(), idpla);
        // The line-save rule is checked once, on the edited header, before any line is built.
        checkLineSave(session);

        const QHash<int, double> sums = bono14Sums(session.db(), header.bonoFrom, header.bonoTo);
        QList<LineRow> rows;
        rows.reserve(employees.size());
        for (const Employee &e : employees) {
            LineRow row = newLine(idpla);
            // One twelfth of the employee's sum, rounded by round2: a sum of 6000 gives 500.00. An
            // employee with no sum still gets a line, with 0.
            const double bono = round2(sums.value(e.CODEMP, 0.0) / 12.0);
            row.insert(QStringLiteral("PERSONAL"), e.CODEMP);
            // PerTrab is set to PerBase, so every line counts the full base period as worked.
            row.insert(QStringLiteral("PerBase"), e.PerBase);
            row.insert(QStringLiteral("PerTrab"), e.PerBase);
            row.insert(QStringLiteral("iBono14"), bono);
            row.insert(QStringLiteral("Devengado"), bono);
            rows << row;
        }
        // All lines are saved before the commit. The count returned is the number of lines built,
        // one per employee found.
        saveLines(session.db(), header, rows, progress);
        tx.commit();
        return int(rows.size());
    });
}

int generateAguinaldo(db::Session &session, int idpla, const std::optional<Period> &period,
                      const std::optional<AguinaldoComponents> &components, const std::optional<QList<int>> &departments,
                      const LineProgress &progress)
{
    session.detPermiso(8, true);
    // This first check, with the "add payroll first" message, runs outside the transaction. It is
    // repeated on the locked header inside.
    requireHeader(session.db(), idpla, msg::addPayrollFirst());
    return db::retrying(session.db(), [&] {
        db::Transaction tx(session.db());
        lockHeader(session.db(), idpla, msg::addPayrollFirst());
        if (payrollHasLines(session.db(), idpla))
            throw RuleError(msg::alreadyGenerated());
        // The period is checked only after the "already generated" refusal, so a payroll that has
        // lines reports that first, whatever the period.
        if (period)
            requireBonusPeriod(*period);
        // Employees are read before the header is edited. A missing or unknown department
        // therefore refuses before any header change.
        const QList<Employee> employees = workingEmployees(session.db(), departments.value_or(departmentOrder(session.db())));

        QVariantMap changes = zeroRates();
        changes.insert(QStringLiteral("PlanillaAguinaldo"), 1);
        if (period) {
            changes.insert(QStringLiteral("bono_fecha_inicial"), period->from);
            changes.insert(QStringLiteral("bono_fecha_final"), period->to);
        }
        // Each switch is stored as 1 or 0. Without components the ag_* switches already in the
        // header are the ones aguinaldoAmount applies.
        if (components) {
            changes.insert(QStringLiteral("ag_ordinario"), components->ordinario ? 1 : 0);
            changes.insert(QStringLiteral("ag_extra"), components->extra ? 1 : 0);
            changes.insert(QStringLiteral("ag_otras_boni"), components->otrasBoni ? 1 : 0);
            changes.insert(QStringLiteral("ag_boni"), components->boni ? 1 : 0);
            changes.insert(QStringLiteral("ag_ot_ing"), components->otIng ? 1 : 0);
        }
        editHeader(session, idpla, changes);
        // The reread header carries the period and switches just written, which both the sums and
        // the amount depend on.
        const PayrollHeader header = requireHeader(session.db(), idpla);
        checkLineSave(session);

        const QHash<int, AguinaldoSums> sums = aguinaldoSums(session.db(), header.bonoFrom, header.bonoTo);
        QList<LineRow> rows;
        rows.reserve(employees.size());
        for (const Employee &e : employees)
            rows << aguinaldoLine(header, e.CODEMP, aguinaldoAmount(sums.value(e.CODEMP), header));
        saveLines(session.db(), header, rows, progress);
        tx.commit();
        return int(rows.size());
    });
}

int recalculateBono14(db::Session &session, int idpla, const QList<int> &lineIds, const LineProgress &progress)
{
    requireHeader(session.db(), idpla);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    // All lines when lineIds is empty. An id that is not on this payroll refuses the whole call.
    QList<LineRow> rows = pickLines(session.db(), idpla, lineIds);
    // Nothing to save: returns 0 without committing.
    if (rows.isEmpty())
        return 0;
    checkLineEdit(session, header);
    checkLineSave(session);
    for (LineRow &row : rows)
        row.insert(QStringLiteral("actualizar"), QRandomGenerator::global()->bounded(1000, 1000000));
    saveLines(session.db(), header, rows, progress);
    tx.commit();
    return int(rows.size());
}

QList<InclusionRow> inclusionList(const QSqlDatabase &db, int personal, const QDate &from, const QDate &to)
{
    QList<InclusionRow> list;
    // An invalid bound gives an empty list rather than an unbounded query.
    if (!from.isValid() || !to.isValid())
        return list;
    // Any payroll category is listed. salario adds oBruto and iOtBonifi with nulls read as 0, and
    // lines come in payroll, then line, order.
    QSqlQuery q = db::exec(db, QStringLiteral("select p.IDPLA, p.FECHA, p.Anio, p.Mes, p.CODCATEGORIA, d.DETPLAID, d.PERSONAL,"
                                              " d.bono14_incluir, coalesce(d.oBruto, 0) + coalesce(d.iOtBonifi, 0)"
                                              " from detpla d join pla p on p.IDPLA = d.PLAID"
                                              " where d.PERSONAL = ? and p.FECHA between ? and ? order by p.IDPLA, d.DETPLAID"),
                           {personal, from, to});
    while (q.next())
        list << InclusionRow{q.value(0).toInt(), q.value(1).toDate(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toString(),
                             q.value(5).toInt(), q.value(6).toInt(), q.value(7).toString(), q.value(8).toDouble()};
    return list;
}

QString setInclusion(db::Session &session, int idpla, int detplaid, const QString &typed)
{
    // The header is read before the permission check, so an unknown payroll refuses first.
    const PayrollHeader header = requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    // The typed answer is normalised by text::yesNo, and that normalised value is what is stored
    // and returned.
    const QString flag = text::yesNo(typed);
    // Only a receipt the Bono 14 payroll's inclusion list shows: one of a
    // payroll dated inside its period.
    if (header.category() != kBono14)
        throw RuleError(QStringLiteral("La planilla seleccionada no es de BONO 14"));
    // The receipt's existence is tested apart from the update. A missing receipt and one outside
    // the period then get different messages.
    if (!db::scalar(session.db(), QStringLiteral("select 1 from detpla where DETPLAID = ?"), {detplaid}).isValid())
        throw RuleError(QStringLiteral("No existe el recibo %1.").arg(detplaid));
    // The join with pla limits the update to a receipt on a payroll dated within this header's
    // bonus period, whatever that payroll's category.
    const int n = db::exec(session.db(),
                           QStringLiteral("update detpla d join pla p on p.IDPLA = d.PLAID set d.bono14_incluir = ?"
                                          " where d.DETPLAID = ? and p.FECHA between ? and ?"),
                           {flag, detplaid, header.bonoFrom, header.bonoTo})
                      .numRowsAffected();
    // MySQL counts only the rows an update actually changes. A receipt that already holds the flag
    // gives 0, so a zero count is checked again with a select before refusing.
    if (n == 0
        && !db::scalar(session.db(), QStringLiteral("select 1 from detpla d join pla p on p.IDPLA = d.PLAID"
                                                    " where d.DETPLAID = ? and p.FECHA between ? and ?"),
                       {detplaid, header.bonoFrom, header.bonoTo})
                .isValid())
        throw RuleError(QStringLiteral("El recibo %1 no es de una planilla del período de la planilla %2.").arg(detplaid).arg(idpla));
    return flag;
}

QList<AguinaldoDetailRow> aguinaldoDetail(const QSqlDatabase &db, int personal, const QDate &from, const QDate &to)
{
    QList<AguinaldoDetailRow> list;
    if (!from.isValid() || !to.isValid())
        return list;
    // The first column packs year and month: a line dated in March of year Y gives Y * 100 + 3.
    // Lines come by date, then line id.
    QSqlQuery q = db::exec(db, QStringLiteral("select year(p.FECHA) * 100 + month(p.FECHA), p.FECHA, ") + kOrdinaryPay + QStringLiteral(", d.oExtra, d.iBonifi,"
                                              " d.iOtrosIng, d.iOtBonifi from detpla d join pla p on p.IDPLA = d.PLAID"
                                              " where d.PERSONAL = ? and p.CODCATEGORIA = 'SALARIOS' and p.FECHA between ? and ?"
                                              " order by p.FECHA, d.DETPLAID"),
                           {personal, from, to});
    while (q.next())
        list << AguinaldoDetailRow{q.value(0).toInt(), q.value(1).toDate(), q.value(2).toDouble(), q.value(3).toDouble(),
                                   q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble()};
    return list;
}

} // namespace nomivar::payroll
