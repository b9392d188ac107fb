#pragma once

// The personnel file's printed reports: the record card, the lists of
// active staff and the birthdays, registered in the report catalogue.
namespace nomivar::reports {

void registerPersonnelReports();

} // namespace nomivar::reports
