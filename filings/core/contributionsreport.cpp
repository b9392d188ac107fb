/*
 * Builds the monthly IGSS contributions report from readIgssMonth. It gives one row per employee
 * with rounded quotas, the company dataset, and variables for the period, the due date, the
 * payrolls counted and the month's totals. registerContributionsReports makes it available as
 * cuotas_igss.
 */
#include "filings/core/contributionsreport.h"
#include "base/core/errors.h"
#include "db/core/session.h"
#include "filings/core/igssreturn.h"
#include "payroll/core/linecalc.h"
#include "reports/core/catalogue.h"
#include "payroll/core/payrollreportfields.h"
#include "reports/core/reportformat.h"
#include "reports/core/reportquery.h"

namespace nomivar::reports {

ReportData contributionsData(db::Session &session, const ReportArgs &args)
{
    // Both are optional in ReportArgs; either one missing stops the report before any query.
    if (!args.year || !args.month)
        throw RuleError(QStringLiteral("Indique el año y el mes de las cuotas del IGSS."));
    const filings::IgssMonth m = filings::readIgssMonth(session, *args.year, *args.month);

    ReportDataset ds;
    ds.name = QStringLiteral("CuotasIGSS");
    ds.fields = QStringList{QStringLiteral("NumeroIGSS"), QStringLiteral("CODEMP"),       QStringLiteral("Nombres"),
                            QStringLiteral("Dias"),       QStringLiteral("Salario"),      QStringLiteral("CuotaLaboral"),
                            QStringLiteral("CuotaPatronal"), QStringLiteral("IRTRA"),     QStringLiteral("INTECAP"),
                            QStringLiteral("TotalCuotas")};
    for (const filings::IgssEmployeeMonth &e : m.employees) {
        // Each quota is rounded to cents first, and the row total is the rounded sum of those
        // rounded quotas, so a row adds up as printed. For example, 10.004 and 20.006 become 10.00
        // and 20.01, and the total is 30.01.
        const double laboral = payroll::round2(e.laboral), patronal = payroll::round2(e.patronal), irtra = payroll::round2(e.irtra),
                     intecap = payroll::round2(e.intecap);
        ds.rows << QVariantList{e.numeroIGSS, e.codemp, e.nombres, e.dias, payroll::round2(e.base), laboral, patronal, irtra, intecap,
                                payroll::round2(laboral + patronal + irtra + intecap)};
    }

    ReportData data;
    data.datasets << ds << companyDataset(session.db());
    data.variables.insert(QStringLiteral("anio"), m.year);
    data.variables.insert(QStringLiteral("mes"), m.month);
    data.variables.insert(QStringLiteral("cmes"), monthCaps(m.month));
    data.variables.insert(QStringLiteral("vence"), filings::igssDueDate(m.year, m.month));
    QStringList payrolls;
    for (int id : m.payrolls)
        payrolls << QString::number(id);
    // Payroll ids are joined for the header: ids 12 and 15 give "12, 15".
    data.variables.insert(QStringLiteral("planillas"), payrolls.join(QStringLiteral(", ")));
    // The month's totals as the return states them (each quota summed over
    // the lines, then rounded), not sums of the rounded rows.
    data.variables.insert(QStringLiteral("TotalSalario"), m.base());
    data.variables.insert(QStringLiteral("TotalLaboral"), m.laboral());
    data.variables.insert(QStringLiteral("TotalPatronal"), m.patronal());
    data.variables.insert(QStringLiteral("TotalIrtra"), m.irtra());
    data.variables.insert(QStringLiteral("TotalIntecap"), m.intecap());
    // The grand total rounds the sum of the four month totals. It can differ by cents from a sum
    // of the rows' TotalCuotas column.
    data.variables.insert(QStringLiteral("TotalCuotas"), payroll::round2(m.laboral() + m.patronal() + m.irtra() + m.intecap()));
    return data;
}

void registerContributionsReports()
{
    // Read from the payrolls: the permission of the payroll window.
    registerReport({QStringLiteral("cuotas_igss"), QStringLiteral("rptCuotasIGSS"), QStringLiteral("--year A --month M"), 7, contributionsData});
}

} // namespace nomivar::reports
