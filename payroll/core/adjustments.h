#pragma once
#include "db/core/session.h"
#include "payroll/core/corrections.h"

#include <optional>

// The correction totals of a payroll and the runs that write the cent
// corrections (aLab, aPat, aIrtra, aIntecap). Refusals as in generation.h.

namespace nomivar::payroll {

// The totals of payroll `idpla` (query sumdatospcor); no value for a
// payroll without lines. Refuses when there is no such payroll.
std::optional<CorrectionTotals> correctionTotalsOf(const QSqlDatabase &db, int idpla);

// Spreads the contribution's difference one cent per line over the first
// lines in line-list order, each saved through the line rules. Returns the
// number of lines corrected.
int adjustContribution(db::Session &session, int idpla, Contribution contribution);

// Clears the four corrections of every line and recomputes the lines it
// changes, so that Deducido and onet follow aLab. Permission 8; refused on
// a historic payroll.
int clearAdjustments(db::Session &session, int idpla);

} // namespace nomivar::payroll
