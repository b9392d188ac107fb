#include "reports/core/catalogue.h"
#include "reports/core/contributionsreport.h"
#include "reports/core/costsummary.h"
#include "reports/core/isrreports.h"
#include "reports/core/journalreport.h"
#include "reports/core/punchlist.h"
#include "reports/core/reportqueries.h"
#include "reports/core/settlementreports.h"

namespace nomivar::reports {

// One line per report file: each registers its own entries.
void registerBuiltInReports()
{
    registerDataReports();
    registerCostSummaryReports();
    registerSettlementReports();
    registerIsrReports();
    registerContributionsReports();
    registerJournalReports();
    registerPunchListReports();
}

} // namespace nomivar::reports
