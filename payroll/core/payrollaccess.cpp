#include "payroll/core/payrollaccess.h"

namespace nomivar::payroll {

void checkPayrollRead(const db::Session &session)
{
    session.detPermiso(7, true);
}

} // namespace nomivar::payroll
