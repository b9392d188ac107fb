#include "accounting/core/journalreport.h"
#include "attendance/core/punchlist.h"
#include "filings/core/contributionsreport.h"
#include "payroll/core/payrollreports.h"
#include "personnel/core/personnelreports.h"
#include "reports/core/catalogue.h"
#include "settlement/core/settlementreports.h"

namespace nomivar::reports {

// The reports this program ships: each subsystem registers its own.
void registerBuiltInReports()
{
    registerPersonnelReports();
    registerPayrollReports();
    registerPunchListReports();
    registerSettlementReports();
    registerContributionsReports();
    registerJournalReports();
}

} // namespace nomivar::reports
