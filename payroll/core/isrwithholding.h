#pragma once
#include "db/core/session.h"
#include "payroll/core/isr.h"

#include <QList>
#include <QString>

// ISR withholding on "SALARIOS" payrolls from each employee's annual
// projection (see isr.h), the projection inputs kept per employee and year
// (`isr_proyeccion`), and the computed amount of each line (`isr_lineas`),
// which tells a computed `eISR` from one the operator typed. Refusals
// throw RuleError with the operator's message, DbError for the historic
// lock and the server's errors.

namespace nomivar::payroll {

// The employee's projection inputs for one year; the defaults when none
// were saved.
struct IsrInputs
{
    int CODEMP = 0;
    int Anio = 0;
    double IngresoOtroPatrono = 0.0;   // income certified by a previous employer this year
    double RetencionOtroPatrono = 0.0; // ISR that employer withheld
    double OtrosIngresos = 0.0;        // other taxable income expected this year
    bool RetenerAqui = true;           // this employer withholds
};

IsrInputs readIsrInputs(const QSqlDatabase &db, int codemp, int year);
// Needs the employee permission (15). Refuses negative amounts and an
// employee that does not exist.
void saveIsrInputs(const db::Session &session, const IsrInputs &inputs);

enum class IsrLineStatus {
    Computed,      // eISR receives the computed amount
    KeptTyped,     // eISR was typed by hand and stays
    NotWithheld,   // the employee's switch says this employer does not withhold
};

struct IsrEmployeeResult
{
    int CODEMP = 0;
    QString nombres;
    QString NIT;
    int DETPLAID = 0;        // the line written (the first line of the employee)
    IsrLineStatus status = IsrLineStatus::Computed;
    double before = 0.0;     // eISR before the run (all the employee's lines)
    double after = 0.0;      // eISR after it
    IsrEmployeeProjection projection;
};

struct IsrRunOptions
{
    bool overwriteTyped = false; // computed amounts replace typed ones too
    bool halfMonth = false;      // the payroll pays half a month
};

// Works out the ISR of every listed line of "SALARIOS" payroll `idpla` and
// writes it to eISR through the line save, in one transaction under
// the payroll's lock. Needs the recalculation permission (8); refuses other
// categories and historic payrolls. Returns one entry per employee in line
// order.
QList<IsrEmployeeResult> withholdIsr(db::Session &session, int idpla, const IsrRunOptions &options);

// The projection of employee `codemp` for `year`, made in month `month`
// (1 to 12; 13 for a closed year), and the ISR withheld in the year so far.
// Needs the payroll read permission (7).
struct IsrEmployeeYear
{
    IsrInputs inputs;
    QString nombres;
    QString NIT;
    int month = 1;
    IsrEmployeeProjection projection;
    double withheldSoFar = 0.0; // every stored line of the year, this month too
};
IsrEmployeeYear employeeIsrYear(const db::Session &session, int codemp, int year, int month);
// The month a projection of `year` is made in on `today`.
int isrMonthFor(int year, const QDate &today);

QString isrStatusText(IsrLineStatus status);

// The definitive ISR of employee `codemp` for `year`, ended on a settlement:
// the year's stored lines (payroll `skipIdpla` left out) plus `extra`, the
// settlement's own amounts not yet stored (taxable pay, aguinaldo, Bono 14,
// IGSS quota; indemnities left out). monthlySalary of `extra` is the
// exempt limit of aguinaldo and Bono 14. No permission test: the caller's
// operation has its own.
struct IsrSettlement
{
    IsrFinalYear final;
    bool withholdHere = true; // the employee's switch for the year
};
IsrSettlement settlementIsr(const QSqlDatabase &db, int codemp, int year, int skipIdpla, const IsrYearIncome &extra);

// The projection as the dialog, the report and the tool list it: concept and
// amount in quetzales, in order from the income to the monthly installment.
struct IsrProjectionLine
{
    QString label;
    double amount = 0.0;
};
QList<IsrProjectionLine> isrProjectionLines(const IsrEmployeeYear &year);

// One employee's stored lines of one month: taxed pay (as the projection
// counts it) and ISR withheld.
struct IsrMonthRow
{
    int CODEMP = 0;
    QString nombres;
    QString NIT;
    int month = 0;
    double taxable = 0.0;
    double withheld = 0.0;
};
// Every employee with lines in payrolls of `month` of `year` (the monthly
// withholding annex), by name. Needs the payroll read permission (7).
QList<IsrMonthRow> isrMonthRows(const db::Session &session, int year, int month);
// The twelve months of one employee's year (the retention certificate).
// Needs the payroll read permission (7).
QList<IsrMonthRow> isrEmployeeMonths(const db::Session &session, int codemp, int year);

} // namespace nomivar::payroll
