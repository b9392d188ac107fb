/*
 * Connects the pure ISR arithmetic to the database. storedYears sums what the stored payroll lines
 * of a year already paid and withheld per employee, split at the projection's month; employeesPay
 * reads the current pay, and factsOf joins both with the yearly inputs of isr_proyeccion into the
 * facts projectEmployee takes. withholdIsr runs this for each employee of a salary payroll in one
 * transaction: it spreads the month's amount over the employee's lines, keeps amounts typed by
 * hand, saves the changed lines and records in isr_lineas what it wrote, so a later run can tell
 * typed amounts from computed ones. The report and settlement functions reuse the same sums, with
 * month 13 for a closed year or with the settlement's own payroll left out.
 */
#include "payroll/core/isrwithholding.h"
#include "base/core/bounds.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/payrollaccess.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"

#include <QHash>

namespace nomivar::payroll {

namespace {

// Permission checked before the yearly ISR inputs are saved.
constexpr int kPermEmployee = 15;

// What the stored lines of a year hold for one employee, split at the
// month of the projection.
struct StoredYear
{
    Cents taxable = 0;      // months before: every taxed pay
    Cents aguinaldo = 0;
    Cents bono14 = 0;
    Cents igss = 0;
    Cents withheldBefore = 0;
    // ISR of other payrolls of the projection's month, so projectEmployee can keep the month
    // within its amount.
    Cents withheldThisMonth = 0;
    Cents withheldAll = 0;  // the whole year, any month
};

// Month and year of a payroll as the lists show it; FECHA when the columns
// are empty.
const QString kMonth = QStringLiteral("coalesce(p.Mes, month(p.FECHA))");
// Both columns null give a null year, which matches no `= ?` filter, so such lines count in no
// year.
const QString kYear = QStringLiteral("coalesce(p.Anio, year(p.FECHA))");

// Taxed pay of a stored line: ordinary and overtime pay, the incentive and
// other bonuses, other income and vacation pay. The indemnity and the other
// compensations a settlement paid through iOtrosIng (early end of a term,
// death) are exempt (Decreto 10-2012) and come off.
const QString kTaxedPay = QStringLiteral(
    "coalesce(d.oOrdi,0) + coalesce(d.oExtra,0) + coalesce(d.iBonifi,0) + coalesce(d.iOtBonifi,0) + coalesce(d.iOtrosIng,0)"
    " + coalesce(d.iVacaciones,0) - coalesce(l.Indemnizacion,0) - coalesce(l.Otros,0)");

// The year an aguinaldo belongs to: the end of its period (1 December to
// 30 November) when the payroll says it, else the payroll's date. A half
// paid in January thus counts in the year before, once.
const QString kAguinaldoYear = QStringLiteral(
    "year(case when p.CODCATEGORIA = 'AGUINALDO 50%' and p.bono_fecha_final is not null then p.bono_fecha_final else p.FECHA end)");

// Every employee's stored year (or one employee's when codemp > 0), lines of
// payroll `skipIdpla` left out.
QHash<int, StoredYear> storedYears(const QSqlDatabase &db, int year, int month, int skipIdpla, int codemp = 0)
{
    // Each of the first four sums counts only payrolls of earlier months, while the where clause
    // keeps the whole year for the last two sums; with month 5 the sums take months 1 to 4, and
    // with month 13 every month of the year.
    const QString before = QStringLiteral("case when %1 < ? then %2 else 0 end").arg(kMonth);
    QString sql = QStringLiteral("select d.PERSONAL, sum(%1), sum(%2), sum(%3), sum(%4), sum(case when %5 = ? then coalesce(d.eISR,0) else 0 end),"
                                 " sum(coalesce(d.eISR,0))"
                                 " from detpla d join pla p on p.IDPLA = d.PLAID left join liquidaciones l on l.DETPLAID = d.DETPLAID"
                                 " where %6 = ? and p.IDPLA <> ?")
                      .arg(before.arg(kTaxedPay), before.arg(QStringLiteral("coalesce(d.iBono14,0)")),
                           before.arg(QStringLiteral("coalesce(d.oLab,0) + coalesce(d.aLab,0)")),
                           before.arg(QStringLiteral("coalesce(d.eISR,0)")), kMonth, kYear);
    // The values follow the placeholders in order: four for the `before` sums, one for this
    // month's ISR, then the year and the payroll left out; the employee's code is appended after
    // them.
    QVariantList values{month, month, month, month, month, year, skipIdpla};
    // The aguinaldo of the year, whenever it was paid: before the first day
    // of the projection's month, or all of it once the year is over.
    QString aguinaldoSql = QStringLiteral("select d.PERSONAL, sum(coalesce(d.iAguinaldo,0)) from detpla d join pla p on p.IDPLA = d.PLAID"
                                          " where %1 = ? and p.IDPLA <> ?")
                               .arg(kAguinaldoYear);
    QVariantList aguinaldoValues{year, skipIdpla};
    // Until the year is over, only aguinaldo paid before the first day of the projection's month
    // counts; with month 13 the date limit is dropped. The clamp keeps the date valid for a month
    // of 0 or below.
    if (month <= 12) {
        aguinaldoSql += QStringLiteral(" and p.FECHA < ?");
        aguinaldoValues << QDate(year, std::clamp(month, 1, 12), 1);
    }
    // A code of 0 leaves both queries over every employee, as withholdIsr needs; a positive code
    // narrows both queries alike.
    if (codemp > 0) {
        sql += QStringLiteral(" and d.PERSONAL = ?");
        values << codemp;
        aguinaldoSql += QStringLiteral(" and d.PERSONAL = ?");
        aguinaldoValues << codemp;
    }
    // An employee with no lines in the year (other than in the payroll left out) gets no entry;
    // callers use value(), which yields an all-zero StoredYear.
    QSqlQuery q = db::exec(db, sql + QStringLiteral(" group by d.PERSONAL"), values);
    QHash<int, StoredYear> years;
    while (q.next()) {
        StoredYear s;
        s.taxable = toCents(q.value(1).toDouble());
        s.bono14 = toCents(q.value(2).toDouble());
        s.igss = toCents(q.value(3).toDouble());
        s.withheldBefore = toCents(q.value(4).toDouble());
        s.withheldThisMonth = toCents(q.value(5).toDouble());
        s.withheldAll = toCents(q.value(6).toDouble());
        years.insert(q.value(0).toInt(), s);
    }
    // operator[] creates the entry when needed, so an employee whose only line of the year is an
    // aguinaldo still gets one, with every other sum at zero.
    QSqlQuery a = db::exec(db, aguinaldoSql + QStringLiteral(" group by d.PERSONAL"), aguinaldoValues);
    while (a.next())
        years[a.value(0).toInt()].aguinaldo = toCents(a.value(1).toDouble());
    return years;
}

// The employee's current identity and monthly pay, amounts converted to cents.
struct EmployeePay
{
    QString nombres, NIT;
    QDate hired;
    Cents salary = 0, incentive = 0, otherBonus = 0;
};

// `where` is appended as it stands after the select and `values` binds its placeholders; codes not
// found are absent, so value() yields an empty name and zero pay.
QHash<int, EmployeePay> employeesPay(const QSqlDatabase &db, const QString &where, const QVariantList &values)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select p.CODEMP, p.nombres, p.NIT, p.FechaIngreso, p.Sueldos, p.Bonificacion, p.otBonificacion"
                                              " from pers p where ")
                                   + where,
                           values);
    QHash<int, EmployeePay> pay;
    while (q.next()) {
        EmployeePay e;
        e.nombres = q.value(1).toString();
        e.NIT = q.value(2).toString();
        e.hired = q.value(3).toDate();
        e.salary = toCents(q.value(4).toDouble());
        e.incentive = toCents(q.value(5).toDouble());
        e.otherBonus = toCents(q.value(6).toDouble());
        pay.insert(q.value(0).toInt(), e);
    }
    return pay;
}

// The column order must match kInputsSelect.
IsrInputs inputsOf(const QSqlQuery &q)
{
    IsrInputs in;
    in.CODEMP = q.value(0).toInt();
    in.Anio = q.value(1).toInt();
    in.IngresoOtroPatrono = q.value(2).toDouble();
    in.RetencionOtroPatrono = q.value(3).toDouble();
    in.OtrosIngresos = q.value(4).toDouble();
    in.RetenerAqui = q.value(5).toInt() != 0;
    return in;
}

const QString kInputsSelect =
    QStringLiteral("select CODEMP, Anio, IngresoOtroPatrono, RetencionOtroPatrono, OtrosIngresos, RetenerAqui from isr_proyeccion");

// Copies the four sources into the projection's facts unchanged, except that the operator's
// inputs, stored in quetzales, are converted to cents here.
IsrEmployeeFacts factsOf(int year, int month, const EmployeePay &pay, const StoredYear &stored, const IsrInputs &in, double igssRate)
{
    IsrEmployeeFacts f;
    f.year = year;
    f.month = month;
    f.hired = pay.hired;
    f.salary = pay.salary;
    f.incentive = pay.incentive;
    f.otherBonus = pay.otherBonus;
    f.igssRate = igssRate;
    f.paidTaxable = stored.taxable;
    f.paidAguinaldo = stored.aguinaldo;
    f.paidBono14 = stored.bono14;
    f.paidIgss = stored.igss;
    f.withheldBefore = stored.withheldBefore;
    f.withheldThisMonth = stored.withheldThisMonth;
    f.previousEmployerIncome = toCents(in.IngresoOtroPatrono);
    f.previousEmployerWithheld = toCents(in.RetencionOtroPatrono);
    f.otherIncome = toCents(in.OtrosIngresos);
    f.withholdHere = in.RetenerAqui;
    return f;
}

} // namespace

// With no row for this employee and year, the type's defaults are returned with the code and the
// year filled in, so callers never see a missing record.
IsrInputs readIsrInputs(const QSqlDatabase &db, int codemp, int year)
{
    QSqlQuery q = db::exec(db, kInputsSelect + QStringLiteral(" where CODEMP = ? and Anio = ?"), {codemp, year});
    if (q.next())
        return inputsOf(q);
    IsrInputs in;
    in.CODEMP = codemp;
    in.Anio = year;
    return in;
}

// Each check throws before anything is written: permission, year range, negative amounts, money
// bounds, then whether the employee exists. On a duplicate key the stored row's four values are
// replaced, and the amounts are stored through round2.
void saveIsrInputs(const db::Session &session, const IsrInputs &in)
{
    session.detPermiso(kPermEmployee, true);
    if (in.Anio < 2013 || in.Anio > 9999)
        throw RuleError(QStringLiteral("El año de la proyección del ISR debe estar entre 2013 y 9999."));
    if (in.IngresoOtroPatrono < 0 || in.RetencionOtroPatrono < 0 || in.OtrosIngresos < 0)
        throw RuleError(QStringLiteral("Los ingresos y retenciones de la proyección del ISR no pueden ser negativos."));
    bounds::require(bounds::money(in.IngresoOtroPatrono, QStringLiteral("Ingresos con otro patrono")));
    bounds::require(bounds::money(in.RetencionOtroPatrono, QStringLiteral("Retenciones de otro patrono")));
    bounds::require(bounds::money(in.OtrosIngresos, QStringLiteral("Otros ingresos")));
    if (db::scalar(session.db(), QStringLiteral("select count(*) from pers where CODEMP = ?"), {in.CODEMP}).toInt() == 0)
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(in.CODEMP));
    db::exec(session.db(),
             QStringLiteral("insert into isr_proyeccion (CODEMP, Anio, IngresoOtroPatrono, RetencionOtroPatrono, OtrosIngresos, RetenerAqui)"
                            " values (?, ?, ?, ?, ?, ?) on duplicate key update IngresoOtroPatrono = values(IngresoOtroPatrono),"
                            " RetencionOtroPatrono = values(RetencionOtroPatrono), OtrosIngresos = values(OtrosIngresos),"
                            " RetenerAqui = values(RetenerAqui)"),
             {in.CODEMP, in.Anio, round2(in.IngresoOtroPatrono), round2(in.RetencionOtroPatrono), round2(in.OtrosIngresos),
              in.RetenerAqui ? 1 : 0});
}

QList<IsrEmployeeResult> withholdIsr(db::Session &session, int idpla, const IsrRunOptions &options)
{
    // The header must exist before the permission check and the transaction, which locks it
    // against concurrent changes until commit.
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    // Only SALARIOS payrolls withhold; other categories are refused inside the transaction, so
    // nothing is written.
    if (header.category() != kSalarios)
        throw RuleError(QStringLiteral("El ISR se calcula solamente en planillas de SALARIOS."));
    // Historic payrolls are closed: not even the updating mode reopens them here.
    if (header.historic())
        throw DbError(msg::historic());
    // The payroll's own year and month, from Anio and Mes or else from FECHA; without either no
    // month can be projected.
    QSqlQuery when = db::exec(session.db(), QStringLiteral("select %1, %2 from pla p where p.IDPLA = ?").arg(kYear, kMonth), {idpla});
    if (!when.next() || when.value(0).isNull() || when.value(1).isNull())
        throw RuleError(QStringLiteral("La planilla no tiene fecha: no se puede saber qué mes retiene."));
    const int year = when.value(0).toInt();
    const int month = when.value(1).toInt();

    QList<LineRow> rows = readLines(session.db(), idpla, true);
    // A payroll without lines returns an empty result and never commits, so nothing is written.
    if (rows.isEmpty())
        return {};
    // This payroll's own lines are left out, so a second run does not count its own earlier eISR
    // as withheld before or in this month.
    const QHash<int, StoredYear> stored = storedYears(session.db(), year, month, idpla);
    // The current pay of every employee with a line in this payroll, read in one query.
    const QHash<int, EmployeePay> pay =
        employeesPay(session.db(), QStringLiteral("p.CODEMP in (select PERSONAL from detpla where PLAID = ?)"), {idpla});
    QHash<int, IsrInputs> inputs;
    {
        // Every employee's inputs of the year; employees without a row get the defaults in the
        // loop below.
        QSqlQuery q = db::exec(session.db(), kInputsSelect + QStringLiteral(" where Anio = ?"), {year});
        while (q.next())
            inputs.insert(q.value(0).toInt(), inputsOf(q));
    }
    QHash<int, Cents> computedBefore;
    {
        // The amounts the last run wrote into this payroll's lines; typed() compares each line's
        // eISR with them.
        QSqlQuery q = db::exec(session.db(), QStringLiteral("select i.DETPLAID, i.ISRCalculado from isr_lineas i"
                                                            " join detpla d on d.DETPLAID = i.DETPLAID where d.PLAID = ?"),
                               {idpla});
        while (q.next())
            computedBefore.insert(q.value(0).toInt(), toCents(q.value(1).toDouble()));
    }
    // A line's eISR was typed when it differs from what the last run wrote
    // into it (any amount on a line no run wrote was typed).
    auto typed = [&computedBefore](const LineRow &row) {
        const Cents amount = toCents(row.value(QStringLiteral("eISR")).toDouble());
        const int id = row.value(QStringLiteral("DETPLAID")).toInt();
        // A line a run set to 125.00 and still holding 125.00 is computed; the same line changed
        // to 130.00 is typed; a line no run wrote is typed when it is not zero.
        return computedBefore.contains(id) ? computedBefore.value(id) != amount : amount != 0;
    };

    // `order` keeps employees in the order of their first line, and `linesOf` groups each
    // employee's lines, so an employee with several lines gets one projection.
    QList<int> order;
    QHash<int, QList<int>> linesOf; // employee -> row indexes
    for (int i = 0; i < rows.size(); ++i) {
        const int codemp = rows[i].value(QStringLiteral("PERSONAL")).toInt();
        if (!linesOf.contains(codemp))
            order << codemp;
        linesOf[codemp] << i;
    }

    QList<IsrEmployeeResult> results;
    QList<LineRow> changed;
    QList<std::pair<int, Cents>> written;
    for (int codemp : order) {
        // IsrInputs{codemp, year} sets the code and the year and leaves the other members at their
        // defaults.
        const IsrInputs in = inputs.value(codemp, IsrInputs{codemp, year});
        const EmployeePay p = pay.value(codemp);
        IsrEmployeeResult r;
        r.CODEMP = codemp;
        r.nombres = p.nombres;
        r.NIT = p.NIT;
        // The IGSS rate comes from the locked header, and options.halfMonth makes the payroll
        // withhold half the month's amount.
        r.projection = projectEmployee(factsOf(year, month, p, stored.value(codemp), in, header.rates.PorLabIGSS), options.halfMonth);
        // Typed amounts stay (unless overwritten) and count towards the
        // month; the first computed line receives the rest.
        Cents kept = 0;
        QList<int> computedRows;
        for (int i : linesOf.value(codemp)) {
            r.before += rows[i].value(QStringLiteral("eISR")).toDouble();
            if (!options.overwriteTyped && typed(rows[i]))
                kept += toCents(rows[i].value(QStringLiteral("eISR")).toDouble());
            else
                computedRows << i;
        }
        // Typed amounts count towards the payroll's share: with 300.00 due and a typed line of
        // 120.00 the rest is 180.00; a typed 400.00 leaves 0, never a negative amount.
        Cents rest = std::max<Cents>(r.projection.thisPayroll - kept, 0);
        // The result points at the first computed line, or at the employee's first line when every
        // line is typed.
        r.DETPLAID = rows[linesOf.value(codemp).first()].value(QStringLiteral("DETPLAID")).toInt();
        if (!computedRows.isEmpty())
            r.DETPLAID = rows[computedRows.first()].value(QStringLiteral("DETPLAID")).toInt();
        // The first computed line receives the whole rest and any other computed line is set to 0,
        // so the amount is never counted twice.
        for (int i : computedRows) {
            LineRow &row = rows[i];
            const Cents amount = rest;
            rest = 0;
            // Only lines whose amount changes are saved, but every computed line is recorded in
            // `written`, so isr_lineas always matches what the line now holds.
            if (toCents(row.value(QStringLiteral("eISR")).toDouble()) != amount) {
                row.insert(QStringLiteral("eISR"), fromCents(amount));
                changed << row;
            }
            written << std::pair{row.value(QStringLiteral("DETPLAID")).toInt(), amount};
        }
        // An employee withheld elsewhere shows NotWithheld whatever the lines hold;
        // projectEmployee gives such an employee 0 for this payroll, so the computed lines are set
        // to 0.
        r.status = !in.RetenerAqui ? IsrLineStatus::NotWithheld
                   : computedRows.isEmpty() ? IsrLineStatus::KeptTyped
                                            : IsrLineStatus::Computed;
        for (int i : linesOf.value(codemp))
            r.after += rows[i].value(QStringLiteral("eISR")).toDouble();
        // before and after are sums of doubles, rounded to cents for display.
        r.before = round2(r.before);
        r.after = round2(r.after);
        results << r;
    }

    saveLines(session.db(), header, changed);
    // At most 500 pairs (1000 placeholders) per insert: 1200 lines take three statements, of 500,
    // 500 and 200.
    constexpr qsizetype batch = 500;
    for (qsizetype start = 0; start < written.size(); start += batch) {
        const qsizetype n = std::min(batch, written.size() - start);
        QVariantList values;
        for (qsizetype i = start; i < start + n; ++i)
            values << written[i].first << fromCents(written[i].second);
        db::exec(session.db(),
                 QStringLiteral("insert into isr_lineas (DETPLAID, ISRCalculado) values %1"
                                " on duplicate key update ISRCalculado = values(ISRCalculado)")
                     .arg(QStringList(n, QStringLiteral("(?, ?)")).join(QLatin1Char(','))),
                 values);
    }
    // Lines and isr_lineas are committed together; a throw before this point leaves the
    // transaction uncommitted.
    tx.commit();
    return results;
}

// 2023 seen during 2024 gives 13 (a closed year), 2025 gives 1, and 2024 gives today's month.
int isrMonthFor(int year, const QDate &today)
{
    if (year < today.year())
        return 13;
    if (year > today.year())
        return 1;
    return today.month();
}

IsrEmployeeYear employeeIsrYear(const db::Session &session, int codemp, int year, int month)
{
    // Checks payroll read permission before any query.
    checkPayrollRead(session);
    const QHash<int, EmployeePay> pay = employeesPay(session.db(), QStringLiteral("p.CODEMP = ?"), {codemp});
    if (!pay.contains(codemp))
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
    IsrEmployeeYear y;
    y.inputs = readIsrInputs(session.db(), codemp, year);
    y.nombres = pay.value(codemp).nombres;
    y.NIT = pay.value(codemp).NIT;
    // Months outside 1..13 are clamped: 0 becomes January and 20 becomes the closed year.
    y.month = std::clamp(month, 1, 13);
    // The employee quota of the year's latest salary payroll; a new
    // payroll's default when the year has none.
    const QVariant rate = db::scalar(session.db(), QStringLiteral("select PorLabIGSS from pla p where p.CODCATEGORIA = 'SALARIOS' and %1 = ?"
                                                                  " order by p.FECHA desc, p.IDPLA desc limit 1")
                                                       .arg(kYear),
                                     {year});
    // Without a salary payroll in the year, the IGSS rate is the default a new payroll would get
    // today.
    const double igssRate = rate.isNull() ? headerDefaults(QDate::currentDate(), {}).value(QStringLiteral("PorLabIGSS")).toDouble()
                                          : rate.toDouble();
    // 0 is passed as the payroll to leave out, and the employee's code narrows both sums to this
    // employee.
    const StoredYear stored = storedYears(session.db(), year, y.month, 0, codemp).value(codemp);
    // Projected as a monthly payroll, so thisPayroll holds the whole month's amount.
    y.projection = projectEmployee(factsOf(year, y.month, pay.value(codemp), stored, y.inputs, igssRate), false);
    // Unlike projection.withheld, which covers only months before, this counts every month of the
    // year.
    y.withheldSoFar = fromCents(stored.withheldAll);
    return y;
}

// The order here is the order of the report's rows; the personal deduction is always shown whole.
QList<IsrProjectionLine> isrProjectionLines(const IsrEmployeeYear &y)
{
    const IsrEmployeeProjection &p = y.projection;
    return {
        {QStringLiteral("Salario ordinario mensual"), fromCents(p.income.monthlySalary)},
        {QStringLiteral("Sueldos, bonificaciones y otros ingresos del año"), fromCents(p.income.taxablePay)},
        {QStringLiteral("Aguinaldo"), fromCents(p.income.aguinaldo)},
        {QStringLiteral("Bono 14"), fromCents(p.income.bono14)},
        {QStringLiteral("Ingresos con otro patrono"), fromCents(p.income.previousEmployerIncome)},
        {QStringLiteral("Otros ingresos"), fromCents(p.income.otherIncome)},
        {QStringLiteral("Total de ingresos del año"), fromCents(p.year.gross)},
        {QStringLiteral("(-) Exento: aguinaldo y Bono 14 hasta un salario"), fromCents(p.year.exempt)},
        {QStringLiteral("(-) Deducción personal"), fromCents(isr::kPersonalDeduction)},
        {QStringLiteral("(-) Cuotas laborales del IGSS"), fromCents(p.income.igss)},
        {QStringLiteral("Renta imponible"), fromCents(p.year.net)},
        {QStringLiteral("Impuesto anual"), fromCents(p.year.tax)},
        {QStringLiteral("(-) Retenido en meses anteriores y por otro patrono"), fromCents(p.withheld)},
        {QStringLiteral("Pendiente de retener"), fromCents(p.pending)},
        {QStringLiteral("Cuota mensual"), fromCents(p.monthly)},
        {QStringLiteral("ISR retenido en el año (todas las planillas)"), y.withheldSoFar},
    };
}

namespace {

// One row per employee and month, with the same taxed pay (indemnities off) as storedYears; the
// left join on pers keeps lines of codes missing from pers, with an empty name.
QList<IsrMonthRow> monthRows(const QSqlDatabase &db, const QString &where, const QVariantList &values)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select d.PERSONAL, e.nombres, e.NIT, %1, sum(%2), sum(coalesce(d.eISR,0))"
                                              " from detpla d join pla p on p.IDPLA = d.PLAID left join liquidaciones l on l.DETPLAID = d.DETPLAID"
                                              " left join pers e on e.CODEMP = d.PERSONAL where ")
                                   .arg(kMonth, kTaxedPay)
                                   + where + QStringLiteral(" group by d.PERSONAL, e.nombres, e.NIT, %1 order by e.nombres, d.PERSONAL, %1").arg(kMonth),
                           values);
    QList<IsrMonthRow> rows;
    while (q.next()) {
        IsrMonthRow r;
        r.CODEMP = q.value(0).toInt();
        r.nombres = q.value(1).toString();
        r.NIT = q.value(2).toString();
        r.month = q.value(3).toInt();
        r.taxable = round2(q.value(4).toDouble());
        r.withheld = round2(q.value(5).toDouble());
        rows << r;
    }
    return rows;
}

} // namespace

// Every employee with lines in that month and year, whatever the payroll's category.
QList<IsrMonthRow> isrMonthRows(const db::Session &session, int year, int month)
{
    checkPayrollRead(session);
    return monthRows(session.db(), QStringLiteral("%1 = ? and %2 = ?").arg(kYear, kMonth), {year, month});
}

// Always twelve rows, January to December; a month without stored lines keeps zero amounts.
QList<IsrMonthRow> isrEmployeeMonths(const db::Session &session, int codemp, int year)
{
    checkPayrollRead(session);
    const QList<IsrMonthRow> stored = monthRows(session.db(), QStringLiteral("%1 = ? and d.PERSONAL = ?").arg(kYear), {year, codemp});
    QList<IsrMonthRow> months;
    for (int m = 1; m <= 12; ++m) {
        IsrMonthRow r;
        r.CODEMP = codemp;
        r.month = m;
        for (const IsrMonthRow &s : stored)
            if (s.month == m) {
                r.taxable = s.taxable;
                r.withheld = s.withheld;
            }
        months << r;
    }
    return months;
}

// Month 13 makes every stored month count and drops the aguinaldo's date limit; the settlement's
// own payroll is left out and its amounts come in through `extra`, which alone gives the monthly
// salary.
IsrSettlement settlementIsr(const QSqlDatabase &db, int codemp, int year, int skipIdpla, const IsrYearIncome &extra)
{
    const StoredYear stored = storedYears(db, year, 13, skipIdpla, codemp).value(codemp);
    const IsrInputs in = readIsrInputs(db, codemp, year);
    IsrYearIncome income;
    income.monthlySalary = extra.monthlySalary;
    income.taxablePay = stored.taxable + extra.taxablePay;
    income.aguinaldo = stored.aguinaldo + extra.aguinaldo;
    income.bono14 = stored.bono14 + extra.bono14;
    income.igss = stored.igss + extra.igss;
    income.previousEmployerIncome = toCents(in.IngresoOtroPatrono);
    income.otherIncome = toCents(in.OtrosIngresos);
    IsrSettlement r;
    r.withholdHere = in.RetenerAqui;
    r.final = settleIsrYear(income, stored.withheldAll, toCents(in.RetencionOtroPatrono));
    return r;
}

// A value outside the three cases gives an empty text.
QString isrStatusText(IsrLineStatus status)
{
    switch (status) {
    case IsrLineStatus::Computed:
        return QStringLiteral("Calculado");
    case IsrLineStatus::KeptTyped:
        return QStringLiteral("Escrito a mano");
    case IsrLineStatus::NotWithheld:
        return QStringLiteral("No retiene aquí");
    }
    return {};
}

} // namespace nomivar::payroll
