#include "accounting/core/journalreport.h"
#include "accounting/core/journal.h"
#include "base/core/errors.h"
#include "db/core/session.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportquery.h"

namespace nomivar::reports {

namespace {

// Cents as the engine prints money; a side without an amount stays blank.
QVariant money(qint64 cents)
{
    return cents == 0 ? QVariant() : QVariant(double(cents) / 100.0);
}

} // namespace

ReportData journalReportData(db::Session &session, const ReportArgs &args)
{
    if (!args.payroll)
        throw RuleError(QStringLiteral("No hay ninguna planilla seleccionada ..."));
    if (!args.mapping)
        throw RuleError(QStringLiteral("Indique la configuración de partidas (--mapping CODCONFIG)."));
    const accounting::JournalEntry entry = accounting::journalEntry(session.db(), *args.payroll, *args.mapping);

    ReportDataset ds;
    ds.name = QStringLiteral("Partida");
    ds.fields = QStringList{QStringLiteral("Cuenta"), QStringLiteral("Descripcion"), QStringLiteral("Debe"), QStringLiteral("Haber")};
    for (const accounting::JournalLine &l : entry.lines)
        ds.rows << QVariantList{l.account, l.description, money(l.debit), money(l.credit)};

    ReportData data;
    data.datasets << ds << companyDataset(session.db());
    data.variables.insert(QStringLiteral("IDPLA"), entry.idpla);
    data.variables.insert(QStringLiteral("Titulo_Planilla"), entry.title);
    data.variables.insert(QStringLiteral("FECHA"), entry.date);
    data.variables.insert(QStringLiteral("Referencia"), entry.reference());
    data.variables.insert(QStringLiteral("CODCONFIG"), entry.codconfig);
    data.variables.insert(QStringLiteral("Configuracion"), entry.mappingName);
    // The totals as the entry states them, in cents, not sums of printed rows.
    data.variables.insert(QStringLiteral("TotalDebe"), double(entry.totalDebit) / 100.0);
    data.variables.insert(QStringLiteral("TotalHaber"), double(entry.totalCredit) / 100.0);
    data.variables.insert(QStringLiteral("Renglones"), int(entry.lines.size()));
    return data;
}

void registerJournalReports()
{
    // Read from a payroll: the permission of the payroll window.
    registerReport({QStringLiteral("partida_planilla"), QStringLiteral("rptPartidaPlanilla"),
                    QStringLiteral("--payroll ID --mapping CODCONFIG"), 7, journalReportData});
}

} // namespace nomivar::reports
