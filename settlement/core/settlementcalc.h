#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Arithmetic of a final settlement (liquidación): what a leaving worker is
// owed, component by component, with the base, the days and the formula of
// each. No database and no widgets; the settlement service gathers the
// inputs from the personnel file and the payrolls.
//
// Units: amounts in quetzales (double), every component rounded to cents;
// days are calendar days unless a component says otherwise; years of service
// are whole years by anniversary plus the remaining days / 365.

namespace nomivar::settlement {

enum class Cause {
    Despido,            // dismissal without just cause, or indirect dismissal
    DespidoJustificado, // dismissal with a proven just cause
    Renuncia,           // resignation
    FinPlazo,           // end of a fixed-term contract (early or on its date)
    Muerte              // death of the worker
};

// "despido", "despido-justificado", "renuncia", "fin-plazo", "muerte".
QString causeCode(Cause cause);
std::optional<Cause> parseCause(const QString &code);
// What the operator reads: "Despido injustificado", ...
QString causeLabel(Cause cause);
QList<Cause> allCauses();

// Facts of the law that practice reads in more than one way, and the
// company's own choices; stored as settings, these are their defaults.
struct SettlementSettings
{
    // Share of one aguinaldo and of one Bono 14 added to the monthly base of
    // the indemnity (Decreto 76-78 art. 9, Decreto 42-92 art. 4: "in the
    // proportion of six months of service", read as 1/12 of each per month).
    double bonusShare = 1.0 / 12.0;
    // Probation period (Código de Trabajo art. 81): no indemnity inside it.
    int probationMonths = 2;
    // Vacation (art. 130): 15 working days per year of continuous service.
    // At termination the time worked is paid in proportion whatever its
    // length; a company that applies the 150 days of art. 131 to the last
    // year sets them here (0: no minimum).
    double vacationDaysPerYear = 15.0;
    int vacationMinDays = 0;
    // Untaken vacation is claimable in money for at most five years (art. 136).
    int vacationYearsBack = 5;
    // Death (art. 85 a): one month per year, at most 15 months in firms of 20
    // or more workers, 10 in smaller ones.
    int deathCapLargeFirm = 15;
    int deathCapSmallFirm = 10;
    int largeFirmWorkers = 20;
    // Whether vacation paid on settlement bears the IGSS quotas.
    bool igssOnVacation = true;
};

// Everything the computation reads. Pay averages of 0 months fall back to
// the current monthly salary. Months are counted in full-month equivalents:
// a month the worker was employed for part of counts as that part.
struct SettlementInput
{
    QDate hired;              // pers.FechaIngreso
    QDate end;                // last day of the employment
    Cause cause = Cause::Renuncia;
    double salary = 0.0;      // monthly ordinary salary (pers.Sueldos)
    double incentive = 0.0;   // monthly incentive bonus, Decreto 37-2001 (pers.Bonificacion)
    double pay6 = 0.0;        // ordinary + overtime pay of the last six months, summed
    double months6 = 0.0;     // months with pay among those six, in full-month equivalents
    double pay12 = 0.0;       // the same over the months the vacation average takes
    double months12 = 0.0;
    int vacationMonths = 12;  // those months: 12, or 3 for agricultural work (Código de Trabajo art. 134)
    // Average monthly ordinary pay of each bonus period (the current and the
    // previous one), from the ordinary payrolls; 0 when none: the salary.
    double aguinaldoBase = 0.0, aguinaldoPrevBase = 0.0;
    double bono14Base = 0.0, bono14PrevBase = 0.0;
    QDate paidThrough;        // salary already paid up to this day (null: none)
    double aguinaldoPaid = 0.0;     // paid for the current aguinaldo period
    double aguinaldoPrevPaid = 0.0; // paid for the previous one
    double bono14Paid = 0.0;        // paid for the current Bono 14 period
    double bono14PrevPaid = 0.0;    // paid for the previous one
    double pendingVacationDays = 0.0; // untaken days of earlier service years
    int workforce = 0;        // workers of the firm (death cap)
    QDate contractEnd;        // agreed end of a fixed-term contract (null: none)
};

struct Component
{
    QString key;       // "salario", "bonificacion", "aguinaldo", ...
    QString label;     // what the operator reads
    double base = 0.0; // monthly base the amount is computed on
    double quantity = 0.0; // days, years or months, as `unit` says
    QString unit;      // "días", "años", "meses"
    QString formula;   // how the amount follows from base and quantity
    QString law;       // article the component rests on
    double computed = 0.0; // amount as computed, cents
    double amount = 0.0;   // amount to pay (the computed one unless edited)
    bool edited() const { return qAbs(amount - computed) >= 0.005; }
};

struct Settlement
{
    SettlementInput input;
    int serviceDays = 0;       // hired .. end, both included
    double serviceYears = 0.0; // whole years + remaining days / 365
    double indemnityBase = 0.0; // monthly base of indemnity and death benefit
    QList<Component> components; // only those owed (amount or computed > 0)
    QStringList notes;         // facts the operator must know (death paid monthly, ...)
    int salaryDays = 0;        // salary days the settlement pays (days worked in its last month)
    // The year's definitive ISR (filled by the settlement service): the tax
    // on the income actually paid, what was withheld, and the difference the
    // settlement withholds (positive) or gives back (negative).
    double isrTax = 0.0, isrWithheld = 0.0, isrDifference = 0.0;
    bool isrWithholdHere = true;
    // Debts with the employer on the end date and what the settlement
    // deducts of them (deductDebts); the rest stays owed.
    double loanBalance = 0.0, advanceBalance = 0.0;
    double loanDeducted = 0.0, advanceDeducted = 0.0;
    double owedAfter() const;
    double total() const;
    const Component *find(const QString &key) const;
};

// Empty when the input can be settled, otherwise the operator's message.
QString validateInput(const SettlementInput &input);

// Whole years by anniversary plus the remaining days / 365.
double serviceYears(const QDate &hired, const QDate &end);
// Days between two dates counting every month as 30 days (a month's last day
// counts as its 30th): the salary days from the day after `from` to `to`.
int commercialDays(const QDate &from, const QDate &to);

// The settlement; the input must be valid (validateInput) or the result is
// empty.
Settlement computeSettlement(const SettlementInput &input, const SettlementSettings &settings = {});

// Replaces component amounts (key -> amount in quetzales, cents). A change
// needs a note saying why; refuses with RuleError otherwise, and refuses
// negative amounts and unknown keys.
void applyEdits(Settlement &settlement, const QMap<QString, double> &amounts, const QString &note);

// Deducts the employee's debts with the employer from the settlement's
// total: advances on pay in full, as the final settlement of art. 99 of the
// Código de Trabajo allows; other loans only up to `limitPercent` of the
// total, the share of pay that may be attached (arts. 96 and 99). Neither
// beyond what the settlement pays. Adds a note with what stays owed.
void deductDebts(Settlement &settlement, double loans, double advances, double limitPercent);

// The breakdown as plain text, one component a line, as the tool prints it.
QString breakdownText(const Settlement &settlement, const QString &employeeName);

} // namespace nomivar::settlement
