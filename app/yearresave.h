#pragma once
#include "db/core/session.h"

#include <functional>

namespace nomivar::app {

// Saves again every line of every payroll of `year`, header by header, so
// each line is computed with the current rules. Calls `step` after each
// payroll. Stops at the first line that cannot be saved (RuleError/DbError).
void resavePayrollYear(db::Session &session, int year, const std::function<void(int done, int total)> &step);

} // namespace nomivar::app
