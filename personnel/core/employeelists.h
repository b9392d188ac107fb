#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

// Read-only lists the personnel windows show beside an employee.
// Datasets keep a pointer to `session`, which must outlive them.

namespace nomivar::personnel {

// Payroll lines of the employee :CODEMP in the year :Anio, with their
// payroll's year, month, category and date and the net pay (onet), ordered
// by month, payroll and book line.
std::unique_ptr<db::Dataset> makeEmployeePayrollLines(const db::Session &session);

// Every employee's CODEMP and full name, ordered by name. Throws DbError.
QList<QPair<int, QString>> employeeNames(const QSqlDatabase &db);

} // namespace nomivar::personnel
