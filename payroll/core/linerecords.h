#pragma once
#include <QHash>
#include <QSqlDatabase>

// Records kept against the payroll line that carries them (loan
// installments, vacation pay) are written once the lines are: each goes to
// the employee's last line of the payroll.

namespace nomivar::payroll {

// CODEMP -> the employee's highest DETPLAID on payroll `idpla`.
QHash<int, int> lastLineOfEach(const QSqlDatabase &db, int idpla);

} // namespace nomivar::payroll
