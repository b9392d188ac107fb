#pragma once
#include "reports/core/reportdata.h"

#include <QList>
#include <QString>

namespace nomivar::reports {

// The catalogue of printable reports, shared by the windows and nomivarctl.
// Each subsystem owns its reports and registers them; the built-in set is
// registered on first use; registering a name again replaces the earlier
// entry.
void registerReport(const ReportEntry &entry);

// The entry whose name matches ignoring case, or nullptr.
const ReportEntry *findReport(const QString &name);

// Every registered report, sorted by name ignoring case.
QList<ReportEntry> allReports();

// Adds the reports this program ships with. Called once by the catalogue
// itself; defined above every subsystem (reportset/), which calls each
// subsystem's own registration.
void registerBuiltInReports();

} // namespace nomivar::reports
