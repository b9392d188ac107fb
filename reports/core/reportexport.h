#pragma once
#include "reports/core/reportdata.h"
#include "reports/core/reportengine.h"

#include <QByteArray>
#include <QString>

namespace nomivar::reports {

enum class ExportFormat { Pdf, Xlsx, Csv, Odt, Html };

// The format named by a file's extension (pdf, xlsx, csv, odt, html/htm),
// ignoring case. Throws RuleError for any other extension.
ExportFormat formatForFile(const QString &path);

// Writes a prepared report to `path` in `format`. PDF, ODT and HTML carry the
// laid-out pages. XLSX has two sheets: "Reporte", the report as laid out (its
// captions, groups and sums, amounts and dates as such with their formats,
// the caption row frozen), and "Datos", the main dataset (the first one): a
// row of field names, then one row per data row, numbers at their stored
// precision. CSV carries the main dataset like "Datos". Throws RuleError when
// the file cannot be written.
void exportReport(const ReportDocument &document, const ReportData &data, const QString &path, ExportFormat format);

// The CSV bytes of one dataset: ";" between values, CRLF line ends,
// Windows-1252 text, a value quoted only when it holds ";", a quote or a line
// break (quotes doubled). Numbers with "." and no grouping, dates dd/MM/yyyy.
QByteArray csvBytes(const ReportDataset &dataset);

// Why a spreadsheet could not be written, in the operator's words, from
// the spreadsheet library's error code (its own text is English).
QString workbookErrorText(int error);

// Text in Windows-1252; characters it lacks become "?".
QByteArray toWindows1252(const QString &text);

} // namespace nomivar::reports
