#pragma once

#include <QDate>
#include <QtGlobal>

// Income tax (ISR) withheld from salaries: the employer projects the
// employee's taxable income of the calendar year, applies the annual scale
// and withholds the tax in equal parts over the months left. Pure
// arithmetic: no database and no widgets. Every amount is in cents of a
// quetzal (Cents), so sums and divisions never drift; rates are in percent
// (4.83 means 4.83 %). Nothing here throws.

namespace nomivar::payroll {

using Cents = qint64;

// Nearest cent of an amount in quetzales, ties to even (as round2 does).
Cents toCents(double quetzales);
double fromCents(Cents cents);
// amount / parts to the nearest cent, ties to even; 0 when parts <= 0.
Cents divideRounded(Cents amount, qint64 parts);

namespace isr {

// Decreto 10-2012, art. 72: deducted from the year's income without proof,
// whole even when the employee worked part of the year.
inline constexpr Cents kPersonalDeduction = 48'000'00;
// Decreto 10-2012, art. 73: 5 % up to Q300,000.00 of taxable income;
// Q15,000.00 plus 7 % of the excess above it.
inline constexpr Cents kFirstBracketLimit = 300'000'00;
inline constexpr Cents kFirstBracketTax = 15'000'00;

// The annual tax on a net taxable income (negative reads as 0).
Cents annualTax(Cents net);

} // namespace isr

// The year's income of one employee as the projection adds it up: what
// was paid plus what is still expected.
struct IsrYearIncome
{
    Cents monthlySalary = 0; // ordinary monthly salary: the exempt limit of aguinaldo and Bono 14
    Cents taxablePay = 0;    // salary, incentive bonus, overtime, commissions, vacations, other pay
    Cents aguinaldo = 0;
    Cents bono14 = 0;
    Cents igss = 0;          // the employee's IGSS quotas
    Cents previousEmployerIncome = 0;
    Cents otherIncome = 0;
};

struct IsrYearProjection
{
    Cents gross = 0;      // every income of the year
    Cents exempt = 0;     // aguinaldo and Bono 14 up to one monthly salary each
    Cents deductions = 0; // personal deduction + IGSS quotas
    Cents net = 0;        // taxable income after deductions, never below 0
    Cents tax = 0;        // annual tax on `net`
};

IsrYearProjection projectYear(const IsrYearIncome &income);

// What the projection of one employee at one payroll starts from.
struct IsrEmployeeFacts
{
    int year = 0;
    // Month of the payroll (1 to 12). Pay of earlier months is taken as
    // stored; this month and the rest of the year are projected at the
    // current pay. 13 projects nothing (the year is over).
    int month = 1;
    QDate hired;             // start of the job; invalid when unknown
    Cents salary = 0;        // current ordinary monthly salary
    Cents incentive = 0;     // current incentive bonus a month
    Cents otherBonus = 0;    // other monthly bonuses
    double igssRate = 0.0;   // employee's IGSS quota, percent of salary

    // Stored payroll lines of this employer in the year, months before `month`.
    Cents paidTaxable = 0;
    Cents paidAguinaldo = 0; // aguinaldo of this year's period (ending 30 November), whenever paid
    Cents paidBono14 = 0;
    Cents paidIgss = 0;
    Cents withheldBefore = 0;
    // ISR already withheld by other payrolls of `month` (the other half of a
    // half-month pair, an extra payroll).
    Cents withheldThisMonth = 0;

    // The employee's projection inputs for the year.
    Cents previousEmployerIncome = 0;
    Cents previousEmployerWithheld = 0;
    Cents otherIncome = 0;
    bool withholdHere = true;
};

struct IsrEmployeeProjection
{
    IsrYearIncome income;
    IsrYearProjection year;
    int monthsLeft = 0;   // this month and the ones after it in which the job runs
    Cents withheld = 0;   // before this month, here and by the previous employer
    Cents pending = 0;    // annual tax not yet withheld, never below 0
    Cents monthly = 0;    // pending spread over monthsLeft
    Cents thisPayroll = 0; // what this payroll withholds
};

// The projection and the withholding of one payroll. A half-month payroll
// withholds half the month's amount; whatever the period, a month never
// withholds more than its amount (other payrolls of the month count).
IsrEmployeeProjection projectEmployee(const IsrEmployeeFacts &facts, bool halfMonth);

// The definitive tax of a year that ends for the employee (a settlement):
// the income actually paid, nothing projected. `income` holds the year's
// paid amounts, the settlement's included; indemnities left out.
struct IsrFinalYear
{
    IsrYearIncome income;
    IsrYearProjection year;
    Cents withheld = 0;   // by this employer in the year, and by the previous one
    // year.tax - withheld: what the settlement withholds when positive, what
    // is owed back to the employee when negative (at most what this employer
    // withheld).
    Cents difference = 0;
};
IsrFinalYear settleIsrYear(const IsrYearIncome &income, Cents withheldHere, Cents previousEmployerWithheld);

} // namespace nomivar::payroll
