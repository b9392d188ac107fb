#pragma once
#include <QList>
#include <QSqlDatabase>

// The salary book's sheet positions: each run of N lines of an employee's
// year fills one numbered book sheet.
namespace nomivar::personnel {

// Positions for `count` lines with `perSheet` lines a sheet: 1..N, 1..N, ...
// With N <= 0 every line gets 1.
QList<int> bookLineNumbers(int count, int perSheet);

// Renumbers `detpla.Linea` of employee `codemp`'s lines of payroll year
// `year` (ordered by year, month, payroll id, line id) with the company's
// lines per sheet. All or nothing: an error leaves the old numbers and
// throws DbError. Returns how many lines were numbered.
int renumberSalaryBook(const QSqlDatabase &db, int codemp, int year);

} // namespace nomivar::personnel
