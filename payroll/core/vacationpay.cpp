/*
 * Plans and records vacation pay on salary payroll lines. payPeriod fixes the days a payroll
 * covers. unpaidRequests picks the approved requests that have working days in that period and no
 * vacaciones_pagos row overlapping it. planVacationPay moves those days from the employee's
 * PerTrab into iVacaciones at the monthly average / 30, adds a note, and returns one
 * VacationCharge per paid request. recordVacationPay then writes those charges to
 * vacaciones_pagos. payVacations runs planning, the save of the changed lines and the recording
 * under db::retrying in one transaction, so lines and ledger rows are written together.
 */
#include "payroll/core/vacationpay.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/linerecords.h"
#include "db/core/guards.h"
#include "payroll/core/linecalc.h"
#include "payroll/core/payaverage.h"
#include "personnel/core/minimumwage.h"
#include "personnel/core/vacations.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>

namespace nomivar::payroll {

namespace {

QString amountText(double v)
{
    // Two decimals with English grouping, so 1234.5 gives "Q 1,234.50" whatever the system locale
    // is.
    return QStringLiteral("Q %1").arg(QLocale(QLocale::English).toString(v, 'f', 2));
}

QString dm(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// The monthly average of the months before the period's month.
void averageFor(const QSqlDatabase &db, VacationCharge &c, const QDate &periodStart, double salary)
{
    // Sets c.months from the employee's activity (3 or 12); every later date depends on it.
    c.months = vacationAverageMonthsOf(db, c.codemp);
    const QDate month(periodStart.year(), periodStart.month(), 1);
    const QDate hired = db::scalar(db, QStringLiteral("select date(FechaIngreso) from pers where CODEMP = ?"), {c.codemp}).toDate();
    // For a period starting 16/03/2024 with 12 months, month is 01/03/2024, so the window passed
    // is 28/02/2023 to 29/02/2024, ending the day before the period's month; the hire date bounds
    // it as well.
    const MonthsPay pay = payOfMonths(db, c.codemp, kVacationAveragePay, month.addMonths(-c.months).addDays(-1), month.addDays(-1),
                                      hired, month.addDays(-1));
    // With no paid months in the window, the average falls back to the salary the caller passes
    // (the line's iBase), and the note says so.
    c.fromSalary = pay.months <= 0.0;
    c.average = round2(c.fromSalary ? salary : pay.average());
}

// The approved requests with days in the period that no payroll paid yet.
QList<personnel::VacationRequest> unpaidRequests(const QSqlDatabase &db, const PayPeriod &period)
{
    // A request counts as paid when any ledger row for it overlaps the period (Desde <= to and
    // Hasta >= from), so a second run or another payroll of the same days skips it.
    QSet<int> paid;
    QSqlQuery q = db::exec(db, QStringLiteral("select IDVACACION from vacaciones_pagos where Desde <= ? and Hasta >= ?"),
                           {period.to, period.from});
    while (q.next())
        paid.insert(q.value(0).toInt());
    QList<personnel::VacationRequest> list;
    // Kept only if approved, unpaid, and holding at least one working day in the request clipped
    // to the period; a request over a weekend alone drops out here.
    for (const personnel::VacationRequest &r : personnel::vacationsBetween(db, period.from, period.to))
        if (r.state == personnel::kVacationApproved && !paid.contains(r.id)
            && personnel::vacationDaysBetween(r, std::max(r.from, period.from), std::min(r.last, period.to)) > 0)
            list << r;
    return list;
}

QString chargeNote(const VacationCharge &c)
{
    // With 5 days from 04/03/2024 to 08/03/2024 at an average of 4500, the note reads "...5 días
    // hábiles del 04/03/2024 al 08/03/2024 a Q 4,500.00 / 30 (...) = Q 750.00...".
    return QStringLiteral("Vacaciones: %1 días hábiles del %2 al %3 a %4 / 30 (%5) = %6; se descuentan de los días trabajados.")
        .arg(c.days)
        .arg(dm(c.from), dm(c.to), amountText(c.average),
             c.fromSalary ? QStringLiteral("salario mensual, sin planillas en los %1 meses anteriores").arg(c.months)
                          : QStringLiteral("promedio ordinario y extraordinario de %1 meses").arg(c.months),
             amountText(c.amount));
}

void appendNote(LineRow &row, const QString &text)
{
    const QString old = row.value(QStringLiteral("Nota")).toString().trimmed();
    // Skipping text already present keeps repeated planning from stacking the same note.
    if (old.contains(text))
        return;
    row.insert(QStringLiteral("Nota"), (old.isEmpty() ? QString() : old + QLatin1Char('\n')) + text);
}

} // namespace

PayPeriod payPeriod(const QDate &payrollDate, bool halfMonth)
{
    const QDate first(payrollDate.year(), payrollDate.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    if (!halfMonth)
        return {first, last};
    // A half-month date of 20/02/2024 gives 16/02/2024–29/02/2024; day 10 gives
    // 01/02/2024–15/02/2024. A whole-month period ends on the month's own last day.
    return payrollDate.day() <= 15 ? PayPeriod{first, first.addDays(14)} : PayPeriod{first.addDays(15), last};
}

int vacationAverageMonths(bool agricultural)
{
    return agricultural ? 3 : 12;
}

int vacationAverageMonthsOf(const QSqlDatabase &db, int codemp)
{
    return vacationAverageMonths(personnel::employeeWagePlace(db, codemp).activity == QStringLiteral("AGRICOLA"));
}

double vacationAmount(double monthlyAverage, int days)
{
    // 4500 / 30 × 5 = 750.00; rounding happens once, after the multiplication.
    return round2(monthlyAverage / 30.0 * days);
}

int vacationsToPay(const QSqlDatabase &db, const QDate &payrollDate, bool halfMonth)
{
    // An invalid date returns 0 without querying.
    return payrollDate.isValid() ? int(unpaidRequests(db, payPeriod(payrollDate, halfMonth)).size()) : 0;
}

QList<VacationCharge> planVacationPay(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows, bool halfMonth)
{
    QList<VacationCharge> plan;
    // Non-salary payrolls, no lines or an invalid header date give an empty plan and leave rows
    // untouched.
    if (header.category() != kSalarios || rows.isEmpty() || !header.FECHA.isValid())
        return plan;
    const PayPeriod period = payPeriod(header.FECHA, halfMonth);
    QHash<int, qsizetype> lineOf;
    // Later rows overwrite earlier ones for the same PERSONAL, so each employee maps to the index
    // of their last row.
    for (qsizetype i = 0; i < rows.size(); ++i)
        lineOf.insert(rows[i].value(QStringLiteral("PERSONAL")).toInt(), i);
    for (const personnel::VacationRequest &r : unpaidRequests(db, period)) {
        // Requests of employees without a line in this payroll are left for another payroll.
        if (!lineOf.contains(r.codemp))
            continue;
        const QDate from = std::max(r.from, period.from), to = std::min(r.last, period.to);
        VacationCharge c;
        c.requestId = r.id;
        c.codemp = r.codemp;
        c.from = from;
        c.to = to;
        c.days = personnel::vacationDaysBetween(r, from, to);
        if (c.days <= 0)
            continue;
        LineRow &row = rows[lineOf.value(r.codemp)];
        averageFor(db, c, period.from, row.value(QStringLiteral("iBase")).toDouble());
        c.amount = vacationAmount(c.average, c.days);
        // PerTrab 0 pays the whole base: the days can only leave a line
        // that is paid by days and keeps at least one.
        const double perBase = row.value(QStringLiteral("PerBase")).toDouble();
        const double perTrab = row.value(QStringLiteral("PerTrab")).toDouble();
        // PerTrab 15 with 10 vacation days leaves 5 and is paid. PerTrab 15 with 15 days would
        // leave 0, so the line only gets a refusal note and no charge.
        if (perBase <= 0.0 || perTrab - c.days < 1.0) {
            appendNote(row, QStringLiteral("Vacaciones del %1 al %2 no pagadas: el recibo no tiene días trabajados de los que descontarlas.")
                                .arg(dm(from), dm(to)));
            continue;
        }
        row.insert(QStringLiteral("PerTrab"), perTrab - c.days);
        // Added to any iVacaciones already on the line, so two requests in one period add up.
        row.insert(QStringLiteral("iVacaciones"), round2(row.value(QStringLiteral("iVacaciones")).toDouble() + c.amount));
        appendNote(row, chargeNote(c));
        // Lines not yet saved have no DETPLAID, so detplaid stays 0 and recordVacationPay looks
        // the line up.
        if (!row.value(QStringLiteral("DETPLAID")).isNull())
            c.detplaid = row.value(QStringLiteral("DETPLAID")).toInt();
        plan << c;
    }
    return plan;
}

void recordVacationPay(const QSqlDatabase &db, const PayrollHeader &header, const QList<VacationCharge> &plan)
{
    if (plan.isEmpty())
        return;
    // Called after the lines are saved, so charges with detplaid 0 take the DETPLAID that
    // lastLineOfEach gives for their employee.
    const QHash<int, int> lineOf = lastLineOfEach(db, header.IDPLA);
    for (const VacationCharge &c : plan)
        db::exec(db,
                 QStringLiteral("insert into vacaciones_pagos (IDVACACION, IDPLA, DETPLAID, Desde, Hasta, Dias, Meses, Promedio, Monto)"
                                " values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {c.requestId, header.IDPLA, c.detplaid > 0 ? c.detplaid : lineOf.value(c.codemp), c.from, c.to, c.days, c.months, c.average,
                  c.amount});
}

QList<VacationCharge> payVacations(db::Session &session, int idpla, bool halfMonth)
{
    // Header existence and session.detPermiso(8, true) are handled before the transaction opens.
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    return db::retrying(session.db(), [&] {
        db::Transaction tx(session.db());
        // The header is read under lock inside the transaction, so its state is checked as it is
        // at write time.
        const PayrollHeader header = lockHeader(session.db(), idpla);
        checkLineEdit(session, header);
        if (header.category() != kSalarios)
            throw RuleError(QStringLiteral("Las vacaciones se pagan en planillas de SALARIOS."));
        QList<LineRow> rows = readLines(session.db(), idpla, true);
        // The copy of the lines before planning lets only the lines the plan touched be compared
        // and saved.
        const QList<LineRow> before = rows;
        const QList<VacationCharge> plan = planVacationPay(session.db(), header, rows, halfMonth);
        // Only the lines that changed are written again.
        QList<LineRow> changed;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i] != before[i])
                changed << rows[i];
        if (!changed.isEmpty())
            saveLines(session.db(), header, changed);
        // Recorded after saveLines so new lines already have their DETPLAID.
        recordVacationPay(session.db(), header, plan);
        tx.commit();
        return plan;
    });
}

} // namespace nomivar::payroll
