#pragma once

#include <QChar>
#include <QString>

// Cells of the CSV files the system writes (lists, reports, exports). A text
// that a spreadsheet would take for a formula (=, +, -, @, a tab or a carriage
// return first) gets a leading apostrophe, so that an employee's name or a
// note typed as =HYPERLINK(...) stays text; plain numbers such as -12.50 stay
// numbers.

namespace nomivar::csv {

// The value, made safe to open in a spreadsheet.
QString neutralised(const QString &value);
// A neutralised cell, quoted (with doubled quotes) only when it holds the
// separator, a quote or a line break.
QString field(const QString &value, QChar separator = u',');
// A neutralised cell, always quoted.
QString quotedField(const QString &value);

} // namespace nomivar::csv
