#pragma once
#include "db/core/session.h"

namespace nomivar::payroll {

// Reading payrolls (header, lines, totals, bank list) needs the permission
// that opens the payroll window.
void checkPayrollRead(const db::Session &session);

} // namespace nomivar::payroll
