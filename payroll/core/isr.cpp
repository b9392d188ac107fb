#include "payroll/core/isr.h"

#include <algorithm>
#include <cmath>

namespace nomivar::payroll {

Cents toCents(double quetzales)
{
    if (!std::isfinite(quetzales))
        return 0;
    return static_cast<Cents>(std::nearbyintl(static_cast<long double>(quetzales) * 100.0L));
}

double fromCents(Cents cents)
{
    return static_cast<double>(static_cast<long double>(cents) / 100.0L);
}

Cents divideRounded(Cents amount, qint64 parts)
{
    if (parts <= 0)
        return 0;
    return static_cast<Cents>(std::nearbyintl(static_cast<long double>(amount) / static_cast<long double>(parts)));
}

namespace isr {

Cents annualTax(Cents net)
{
    if (net <= 0)
        return 0;
    if (net <= kFirstBracketLimit)
        return divideRounded(net * 5, 100);
    return kFirstBracketTax + divideRounded((net - kFirstBracketLimit) * 7, 100);
}

} // namespace isr

IsrYearProjection projectYear(const IsrYearIncome &in)
{
    IsrYearProjection p;
    p.gross = in.taxablePay + in.aguinaldo + in.bono14 + in.previousEmployerIncome + in.otherIncome;
    // Decreto 10-2012, exempt income of dependent work: aguinaldo and Bono 14
    // each up to one ordinary monthly salary, the excess taxed. Indemnities
    // are left out of the income before it gets here.
    const Cents limit = std::max<Cents>(in.monthlySalary, 0);
    p.exempt = std::clamp<Cents>(in.aguinaldo, 0, limit) + std::clamp<Cents>(in.bono14, 0, limit);
    // Decreto 10-2012, art. 72: the personal deduction and the IGSS quotas.
    // The IVA-invoice credit is settled by the employee with the yearly
    // statement in January, never in the employer's projection.
    p.deductions = isr::kPersonalDeduction + std::max<Cents>(in.igss, 0);
    p.net = std::max<Cents>(p.gross - p.exempt - p.deductions, 0);
    p.tax = isr::annualTax(p.net);
    return p;
}

namespace {

// Months from `month` to December in which the job runs.
int monthsLeftOf(const IsrEmployeeFacts &f)
{
    if (f.month > 12)
        return 0;
    int start = std::max(f.month, 1);
    if (f.hired.isValid()) {
        if (f.hired.year() > f.year)
            return 0;
        if (f.hired.year() == f.year)
            start = std::max(start, f.hired.month());
    }
    return 13 - start;
}

// Months of the calendar year in which the job runs (aguinaldo's proportion).
int monthsInYear(const IsrEmployeeFacts &f)
{
    if (!f.hired.isValid() || f.hired.year() < f.year)
        return 12;
    if (f.hired.year() > f.year)
        return 0;
    return 13 - f.hired.month();
}

// Months of July of the year before to June in which the job runs (Bono 14's
// proportion, Decreto 42-92).
int monthsOfBono14(const IsrEmployeeFacts &f)
{
    if (!f.hired.isValid() || f.hired < QDate(f.year - 1, 7, 1))
        return 12;
    if (f.hired > QDate(f.year, 6, 30))
        return 0;
    return (f.year - f.hired.year()) * 12 + 6 - f.hired.month() + 1;
}

} // namespace

IsrEmployeeProjection projectEmployee(const IsrEmployeeFacts &f, bool halfMonth)
{
    IsrEmployeeProjection r;
    r.monthsLeft = monthsLeftOf(f);
    const Cents monthlyPay = f.salary + f.incentive + f.otherBonus;
    const Cents monthlyIgss = static_cast<Cents>(std::nearbyintl(static_cast<long double>(f.salary) * f.igssRate / 100.0L));

    // Decreto 10-2012, art. 68: every cash pay of dependent work is income,
    // the incentive bonus included; the year is projected at today's pay.
    r.income.monthlySalary = f.salary;
    r.income.taxablePay = f.paidTaxable + monthlyPay * r.monthsLeft;
    r.income.igss = f.paidIgss + monthlyIgss * r.monthsLeft;
    // Still to come while the year runs: the aguinaldo in December, in
    // proportion to the months of the year worked (Decreto 76-78), and the
    // Bono 14 in July for July to June (Decreto 42-92). Neither exceeds one
    // salary, so they only count as taxed once a larger amount is paid.
    // Each aguinaldo counts once, in the year its period ends, however it is
    // split: what is still expected is the year's amount less what was paid.
    const Cents aguinaldoDue = r.monthsLeft > 0 ? divideRounded(f.salary * monthsInYear(f), 12) : 0;
    r.income.aguinaldo = f.paidAguinaldo + std::max<Cents>(aguinaldoDue - f.paidAguinaldo, 0);
    r.income.bono14 = f.paidBono14 + (r.monthsLeft > 0 && f.month <= 7 ? divideRounded(f.salary * monthsOfBono14(f), 12) : 0);
    // An earlier job of the same year is added with the tax it withheld
    // (its certificate); the employee's other expected income too.
    r.income.previousEmployerIncome = f.previousEmployerIncome;
    r.income.otherIncome = f.otherIncome;
    r.year = projectYear(r.income);

    // Acuerdo Gubernativo 213-2013: the annual tax is withheld in equal
    // parts over the months left; a change of pay is projected again and
    // the difference spread over the months that remain.
    r.withheld = f.withheldBefore + f.previousEmployerWithheld;
    r.pending = std::max<Cents>(r.year.tax - r.withheld, 0);
    r.monthly = divideRounded(r.pending, r.monthsLeft);
    if (!f.withholdHere || r.monthsLeft == 0)
        return r;
    const Cents share = halfMonth ? divideRounded(r.monthly, 2) : r.monthly;
    r.thisPayroll = std::clamp<Cents>(r.monthly - f.withheldThisMonth, 0, share);
    return r;
}

IsrFinalYear settleIsrYear(const IsrYearIncome &income, Cents withheldHere, Cents previousEmployerWithheld)
{
    IsrFinalYear r;
    r.income = income;
    r.year = projectYear(income);
    r.withheld = withheldHere + previousEmployerWithheld;
    // Only what this employer withheld can be given back; an excess withheld
    // by a previous employer is the employee's to claim with his return.
    r.difference = std::max<Cents>(r.year.tax - r.withheld, -std::max<Cents>(withheldHere, 0));
    return r;
}

} // namespace nomivar::payroll
