#pragma once
#include "db/core/session.h"
#include "payroll/core/payrolllines.h"

#include <QList>
#include <QString>
#include <optional>

// Generation of ordinary payrolls and the bulk line operations. Each runs
// as `session`'s user, refuses with the operator's message (RuleError, or
// DbError for the historic lock) and writes nothing when refused: every
// operation that writes several lines does so in one transaction.

namespace nomivar::payroll {

// Departments as the department dialog lists them (deptos.orden, then
// name): their DEPTOID, all ticked by default.
QList<int> departmentOrder(const QSqlDatabase &db);

// An employee as the generators read them (query pers4).
struct Employee
{
    int CODEMP = 0;
    int DEPTO = 0;
    QString nombres;
    int Laborando = 0;
    double Bonificacion = 0, DescLey = 0, PerTrab = 0, PerBase = 0, Sueldos = 0, otbonificacion = 0, caja_ahorro = 0;
};

// The working employees (Laborando = 1) with a valid position of the
// departments in `ticked`, in dialog order and then name order. Refuses
// with the "no department" message when the dialog would list none.
QList<Employee> workingEmployees(const QSqlDatabase &db, const QList<int> &ticked);
std::optional<Employee> readEmployee(const QSqlDatabase &db, int codemp);

enum class GenerationPeriod { Monthly, HalfMonth };

// Generates one line per working employee of the ticked departments
// (nullopt = every department), with the loan installments due and, when
// `vacationPay`, the pay of the approved vacations of the period
// (vacationpay.h). Returns the number of lines.
int generatePayroll(db::Session &session, int idpla, GenerationPeriod period, const std::optional<QList<int>> &departments = {},
                    const LineProgress &progress = {}, bool vacationPay = false);

// Adds one receipt with the employee's full values; on an "AGUINALDO 50%"
// payroll the year-end-bonus receipt. Returns the new DETPLAID. The caller
// has asked about an employee who is not working.
int addReceipt(db::Session &session, int idpla, int codemp);

// Saves every line the line list shows again with the header's current
// rates and switches.
int recalculateAll(db::Session &session, int idpla, const LineProgress &progress = {});

// Saves again every line of every payroll of `year`, payroll by payroll, so
// each line is computed with the current rules; `step` is told after each
// payroll. Stops at the first payroll that cannot be saved (RuleError/DbError);
// the payrolls before it stay saved.
void resaveYear(db::Session &session, int year, const LineProgress &step);

// Sets PerTrab of the given lines (all listed lines when empty) from the operator's
// answer, which must be a whole number from 1 to 31.
int changeDaysWorked(db::Session &session, int idpla, const QString &answer, const QList<int> &lineIds = {});

// Deletes the given lines of the payroll through the line rules.
int deleteLines(db::Session &session, int idpla, const QList<int> &lineIds);
// Deletes every line of the payroll.
int deleteAllLines(db::Session &session, int idpla);

// Copies the header's transfer number, trimmed, into every line.
int copyTransferNumber(db::Session &session, int idpla);

// The lines the line list shows (all of them when `lineIds` is empty); lines
// given by id must be among them. Returns them in line-list order.
QList<LineRow> pickLines(const QSqlDatabase &db, int idpla, const QList<int> &lineIds);

} // namespace nomivar::payroll
