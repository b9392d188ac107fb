/*
 * Builds the data of the three ISR reports and registers them in the report catalogue. Each
 * prepare function checks its command-line arguments first and refuses with the operator's message
 * (RuleError) before any query runs. It then asks the withholding code for one employee's year or
 * one month's rows, turns the result into named datasets and variables, and appends the company
 * dataset last. registerIsrReports fills one ReportEntry, changes only its name, template, help
 * and prepare function between the three registerReport calls, and so gives every report the same
 * permission.
 */
#include "payroll/core/isrreports.h"
#include "base/core/errors.h"
#include "base/core/textutil.h"
#include "db/core/session.h"
#include "payroll/core/isrwithholding.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportquery.h"

#include <QDate>

namespace nomivar::reports {

namespace {

// The permission of every report registered here; it is set once on the shared entry in
// registerIsrReports.
constexpr int kPermPayrollRead = 7;

// A missing year and a year outside 2013 to 9999 are refused alike: --year 2012 throws, --year
// 2013 passes.
int requiredYear(const ReportArgs &args)
{
    if (!args.year || *args.year < 2013 || *args.year > 9999)
        throw RuleError(QStringLiteral("Indique el año (--year), de 2013 en adelante."));
    return *args.year;
}

// A code of zero or below is refused like a missing one, so employee 0 never reaches a query.
int requiredEmployee(const ReportArgs &args)
{
    if (!args.employee || *args.employee <= 0)
        throw RuleError(QStringLiteral("Indique el empleado (--employee CODEMP)."));
    return *args.employee;
}

QString monthTitle(int month)
{
    return text::capitalsNoSmallAccents(text::monthName(month));
}

// One row per projection line, in the list's order, with the amount as it stands; an empty list
// gives a dataset with its two fields and no rows.
ReportDataset lines(const QString &name, const QList<payroll::IsrProjectionLine> &list)
{
    ReportDataset ds;
    ds.name = name;
    ds.fields = QStringList{QStringLiteral("Concepto"), QStringLiteral("Monto")};
    for (const payroll::IsrProjectionLine &l : list)
        ds.rows << QVariantList{l.label, l.amount};
    return ds;
}

// The employee's identity variables, shared by the projection and the certificate; the year comes
// from the arguments, not from `y`.
void employeeVariables(ReportData &data, int codemp, const payroll::IsrEmployeeYear &y, int year)
{
    data.variables.insert(QStringLiteral("CODEMP"), codemp);
    data.variables.insert(QStringLiteral("nombres"), y.nombres);
    data.variables.insert(QStringLiteral("NIT"), y.NIT);
    data.variables.insert(QStringLiteral("Anio"), year);
}

} // namespace

ReportData isrProjectionData(db::Session &session, const ReportArgs &args)
{
    const int year = requiredYear(args);
    const int codemp = requiredEmployee(args);
    // Without --month, isrMonthFor picks the month from today: 13 for a past year, 1 for a future
    // year, today's month in the current year.
    const int month = args.month.value_or(payroll::isrMonthFor(year, QDate::currentDate()));
    const payroll::IsrEmployeeYear y = payroll::employeeIsrYear(session, codemp, year, month);
    ReportData data;
    employeeVariables(data, codemp, y, year);
    // employeeIsrYear clamps the month to 1..13, so --month 20 is shown as a closed year and
    // --month 0 as January.
    data.variables.insert(QStringLiteral("Mes"), y.month > 12 ? QStringLiteral("año cerrado") : monthTitle(y.month));
    data.variables.insert(QStringLiteral("MesesRestantes"), y.projection.monthsLeft);
    data.variables.insert(QStringLiteral("CuotaMensual"), payroll::fromCents(y.projection.monthly));
    data.datasets << lines(QStringLiteral("ProyeccionISR"), payroll::isrProjectionLines(y)) << companyDataset(session.db());
    return data;
}

ReportData isrCertificateData(db::Session &session, const ReportArgs &args)
{
    const int year = requiredYear(args);
    const int codemp = requiredEmployee(args);
    // Made after the year: what was paid and withheld, nothing projected.
    const payroll::IsrEmployeeYear y = payroll::employeeIsrYear(session, codemp, year, 13);
    ReportData data;
    employeeVariables(data, codemp, y, year);

    ReportDataset months;
    months.name = QStringLiteral("RetencionesMes");
    months.fields = QStringList{QStringLiteral("Mes"), QStringLiteral("NombreMes"), QStringLiteral("IngresoGravado"),
                                QStringLiteral("ISRRetenido")};
    // isrEmployeeMonths returns twelve rows, so months without lines show zero income and zero
    // withholding.
    for (const payroll::IsrMonthRow &m : payroll::isrEmployeeMonths(session, codemp, year))
        months.rows << QVariantList{m.month, monthTitle(m.month), m.taxable, m.withheld};
    // The whole year's withholding on every payroll of this employer, any month included.
    data.variables.insert(QStringLiteral("TotalRetenido"), y.withheldSoFar);

    const payroll::IsrEmployeeProjection &p = y.projection;
    // With month 13 nothing is projected (monthsLeft is 0), so these amounts are what was stored;
    // the previous employer's withholding is shown as the operator typed it, in quetzales.
    const QList<payroll::IsrProjectionLine> summary{
        {QStringLiteral("Sueldos, bonificaciones y otros ingresos gravados"), payroll::fromCents(p.income.taxablePay)},
        {QStringLiteral("Aguinaldo"), payroll::fromCents(p.income.aguinaldo)},
        {QStringLiteral("Bono 14"), payroll::fromCents(p.income.bono14)},
        {QStringLiteral("Ingresos con otro patrono"), payroll::fromCents(p.income.previousEmployerIncome)},
        {QStringLiteral("Otros ingresos"), payroll::fromCents(p.income.otherIncome)},
        {QStringLiteral("(-) Rentas exentas"), payroll::fromCents(p.year.exempt)},
        {QStringLiteral("(-) Deducción personal"), payroll::fromCents(payroll::isr::kPersonalDeduction)},
        {QStringLiteral("(-) Cuotas laborales del IGSS"), payroll::fromCents(p.income.igss)},
        {QStringLiteral("Renta imponible"), payroll::fromCents(p.year.net)},
        {QStringLiteral("Impuesto determinado"), payroll::fromCents(p.year.tax)},
        {QStringLiteral("ISR retenido por otro patrono"), y.inputs.RetencionOtroPatrono},
        {QStringLiteral("ISR retenido por este patrono"), y.withheldSoFar},
    };
    data.datasets << months << lines(QStringLiteral("ResumenISR"), summary) << companyDataset(session.db());
    return data;
}

// Needs --month but no employee: every employee with lines in that month gets a row.
ReportData isrAnnexData(db::Session &session, const ReportArgs &args)
{
    const int year = requiredYear(args);
    if (!args.month)
        throw RuleError(QStringLiteral("Indique el mes (--month)."));
    const int month = *args.month;
    ReportData data;
    data.variables.insert(QStringLiteral("Anio"), year);
    data.variables.insert(QStringLiteral("Mes"), month);
    data.variables.insert(QStringLiteral("NombreMes"), monthTitle(month));
    ReportDataset annex;
    annex.name = QStringLiteral("AnexoISR");
    annex.fields = QStringList{QStringLiteral("NIT"), QStringLiteral("Nombre"), QStringLiteral("CODEMP"), QStringLiteral("IngresoGravado"),
                               QStringLiteral("ISRRetenido")};
    // The rows come ordered by name and then code, one per employee.
    for (const payroll::IsrMonthRow &r : payroll::isrMonthRows(session, year, month))
        annex.rows << QVariantList{r.NIT, r.nombres, r.CODEMP, r.taxable, r.withheld};
    data.datasets << annex << companyDataset(session.db());
    return data;
}

void registerIsrReports()
{
    // Only name, template, help and prepare change below, so the permission set here applies to
    // all three registrations.
    ReportEntry e;
    e.permission = kPermPayrollRead;
    e.name = QStringLiteral("proyeccion_isr");
    e.templateName = QStringLiteral("rptProyeccionISR");
    e.argumentsHelp = QStringLiteral("--employee CODEMP --year A [--month M]");
    e.prepare = isrProjectionData;
    registerReport(e);
    e.name = QStringLiteral("constancia_retencion_isr");
    e.templateName = QStringLiteral("rptConstanciaRetencionISR");
    e.argumentsHelp = QStringLiteral("--employee CODEMP --year A");
    e.prepare = isrCertificateData;
    registerReport(e);
    e.name = QStringLiteral("anexo_retenciones_isr");
    e.templateName = QStringLiteral("rptAnexoRetencionesISR");
    e.argumentsHelp = QStringLiteral("--year A --month M  (.xlsx para la declaración mensual)");
    e.prepare = isrAnnexData;
    registerReport(e);
}

} // namespace nomivar::reports
