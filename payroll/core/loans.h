#pragma once
#include "db/core/session.h"
#include "payroll/core/payrolllines.h"
#include "payroll/core/payrollheader.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// Loans and advances an employee repays by installments deducted in the
// ordinary payrolls (`prestamos`, `prestamos_pagos`). A loan is deducted in
// ePrestamos, an advance in eAnticipos. The balance is the amount plus the
// interest charged minus what was paid; each payment is recorded against
// the payroll line that deducted it, so a line saved again is never charged
// twice and a line the operator changed by hand is what the loan follows.
//
// Units: amounts in quetzales rounded to cents; interest in percent a month
// on the balance owed before the installment. Refusals throw RuleError with
// the operator's message, server errors DbError.

namespace nomivar::payroll {

enum class LoanKind { Prestamo, Anticipo };

// "prestamo" / "anticipo", as stored in prestamos.Tipo and typed in the tool.
QString loanKindCode(LoanKind kind);
std::optional<LoanKind> parseLoanKind(const QString &code);
// "Préstamo" / "Anticipo".
QString loanKindLabel(LoanKind kind);
// The line column the kind is deducted in: "ePrestamos" / "eAnticipos".
QString loanColumn(LoanKind kind);

// Payments of a loan: deducted by a payroll line, paid at the cash desk, or
// deducted by the final settlement.
inline const QString kOriginPayroll = QStringLiteral("planilla");
inline const QString kOriginCash = QStringLiteral("abono");
inline const QString kOriginSettlement = QStringLiteral("liquidacion");

struct LoanPayment
{
    int id = 0;
    int idpla = 0;            // 0 for a cash payment
    int detplaid = 0;
    QDate date;
    double scheduled = 0.0;   // the installment due (0 for a cash payment)
    double amount = 0.0;      // what was deducted or paid, interest included
    double interest = 0.0;    // interest part of `amount`
    double dueInterest = 0.0; // interest of the installment due
    double carried = 0.0;     // part of the installment moved to the next one by the deduction limit
    QString origin;
    QString note;
    bool closed = false;      // its payroll is historic (or it is not a payroll payment)
};

struct Loan
{
    int id = 0;
    int codemp = 0;
    QString nombres;
    int depto = 0;
    LoanKind kind = LoanKind::Prestamo;
    double amount = 0.0;      // lent
    int installments = 0;     // count agreed (0 when an installment amount was agreed)
    double installment = 0.0; // monthly installment of the amount lent
    QDate firstMonth;         // first payroll month (its first day)
    double interest = 0.0;    // percent a month on the balance
    QString note;
    // From the payments:
    double paid = 0.0;          // everything paid, interest included
    double interestCharged = 0.0;
    double carried = 0.0;       // moved to the next installment by the last payroll payment
    int payments = 0;           // payroll installments recorded
    double balance() const;     // amount + interestCharged - paid, cents, never below 0
    bool settled() const { return balance() < 0.005; }
    // "activo" / "pagado".
    QString state() const;
};

// --- arithmetic ---------------------------------------------------------

// The monthly installment that repays `amount` in `count` installments: the
// amount / count rounded up to the cent, so the last one is the smaller.
double installmentFor(double amount, int count);

struct Due
{
    double amount = 0.0;   // installment due, interest included
    double interest = 0.0; // its interest part
};

// The installment a payroll deducts of `loan`: the monthly installment plus
// what the last one carried, never more than the balance, with the month's
// interest on the balance; halved (interest too) on a half-month payroll,
// where the carried part is deducted whole.
Due dueInstallment(const Loan &loan, bool halfMonth);

struct ScheduleRow
{
    int number = 0;         // 1-based
    QDate month;            // payroll month (first day); null for a cash payment
    double installment = 0.0;
    double interest = 0.0;
    double principal = 0.0;
    double balance = 0.0;   // after this row
    QString state;          // "pagada", "en planilla abierta", "abono", "pendiente"
};

// The loan's schedule: the payments made, then the installments still to
// come at the monthly installment (interest on the balance as it falls),
// one a month after the last month paid or the first month.
QList<ScheduleRow> loanSchedule(const Loan &loan, const QList<LoanPayment> &payments);

struct LoanCharge
{
    int loanId = 0;
    LoanKind kind = LoanKind::Prestamo;
    double due = 0.0;       // installment due
    double interest = 0.0;  // interest part of what is charged
    double charged = 0.0;   // what the line deducts
    double carried = 0.0;   // due - charged: moved to the next installment
};

// Fits the installments due (in order) into `room`, the part of the pay
// the deduction limit leaves for debts with the employer: each gets what
// is left of the room; what does not fit is carried.
QList<LoanCharge> fitToLimit(QList<LoanCharge> charges, double room);

// --- settings -----------------------------------------------------------

struct LoanSettings
{
    // Debts with the employer are deducted only in the proportion in which
    // the pay may be attached (Código de Trabajo art. 99, with art. 96: 20 %
    // of monthly pay of Q300 or more), on the ordinary pay of the line.
    double limitPercent = 20.0;
};

// From configuraciones row PRESTAMOS_LIMITE_PORCENTAJE; missing or unreadable
// keeps the default.
LoanSettings readLoanSettings(const QSqlDatabase &db);

// --- records ------------------------------------------------------------

struct NewLoan
{
    int codemp = 0;
    LoanKind kind = LoanKind::Prestamo;
    double amount = 0.0;
    int installments = 0;       // either a count ...
    double installment = 0.0;   // ... or a monthly installment
    QDate firstMonth;           // any day of the first payroll month
    double interest = 0.0;      // percent a month; advances bear none (art. 99)
    QString note;
};

// Records a loan. Needs permission 8 (payroll editing). Refuses an unknown
// employee, a non-positive amount, neither or both of count and installment,
// an installment larger than the amount, interest on an advance. Returns
// IDPRESTAMO.
int addLoan(const db::Session &session, const NewLoan &loan);

// The loans, of one employee when given, by employee name then id.
QList<Loan> loans(const QSqlDatabase &db, std::optional<int> codemp = {});
std::optional<Loan> findLoan(const QSqlDatabase &db, int id);
// RuleError "No existe el préstamo N." when missing.
Loan requireLoan(const QSqlDatabase &db, int id);
// Its payments in the order they were made.
QList<LoanPayment> loanPayments(const QSqlDatabase &db, int id);

// A payment outside the payrolls (early payment; the whole balance settles
// the loan). Needs permission 8. Refuses amounts of 0 or less or above the
// balance. Returns the payment id.
int payLoan(const db::Session &session, int id, double amount, const QString &note = {});

struct LoanBalances
{
    double prestamos = 0.0;
    double anticipos = 0.0;
    double total() const { return prestamos + anticipos; }
};
// What an employee still owes, by kind.
LoanBalances balancesOf(const QSqlDatabase &db, int codemp);

// What each employee still owes, with the department: one row per
// employee with a balance, by department order, then name; of one
// department when given.
struct EmployeeLoanBalance
{
    int depto = 0;
    QString departamento;
    int codemp = 0;
    QString nombres;
    LoanBalances balances;
};
QList<EmployeeLoanBalance> loanBalancesByDepartment(const QSqlDatabase &db, std::optional<int> depto = {});

// Records what a final settlement's line `detplaid` deducts of the
// employee's loans and advances: spread over them in order, none above its
// balance. Runs in the caller's transaction.
void settleLoans(const QSqlDatabase &db, int codemp, int idpla, int detplaid, const QDate &date, double loans, double advances);

// --- payroll lines -------------------------------------------------------

// The installments planned for new lines of a "SALARIOS" payroll: adds each
// active loan's installment due in the payroll's month to the line of its
// employee (ePrestamos / eAnticipos), within the deduction limit, and says
// on the line's note what was carried. Loans already charged on this payroll
// are left out. Lines of other categories are left alone. Call before the
// lines are saved; then recordInstallments() once they have their DETPLAID.
QList<std::pair<int, LoanCharge>> planInstallments(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows,
                                                   bool halfMonth);
// Records the planned payments against each employee's last line of the
// payroll (the one just written).
void recordInstallments(const QSqlDatabase &db, const PayrollHeader &header, const QList<std::pair<int, LoanCharge>> &plan);

// Brings the payments recorded on saved lines in line with the lines: when
// the operator changed a line's ePrestamos or eAnticipos, its payments take
// the new amount (first loans first, none above its balance) and carry
// nothing. Lines without payments are left alone. Runs in the caller's
// transaction.
void followLines(const QSqlDatabase &db, const QList<LineRow> &rows);

} // namespace nomivar::payroll
