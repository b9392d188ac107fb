#pragma once

// The payroll's printed reports: the sheets, the receipts, the Bono 14
// sheets, an employee's salary history and salary book, the payroll cost
// summary and the ISR reports, registered in the report catalogue.
namespace nomivar::reports {

void registerPayrollReports();

} // namespace nomivar::reports
