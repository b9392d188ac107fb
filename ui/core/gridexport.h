#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a data grid copies and exports: the visible columns' titles and the
// rows' texts, written as tab-separated text, CSV or an HTML page.
namespace nomivar {

struct GridTable
{
    QStringList titles;       // visible column titles, in display order
    QList<QStringList> rows;  // one text per visible column
};

// Titles in capitals, then one line per row; every value followed by a tab,
// every line ended by CR LF. For pasting into a spreadsheet.
QString gridToClipboardText(const GridTable &table);

// Titles in capitals, then one line per row, lines ended by CR LF. Every value
// is put in double quotes with any double quote inside it doubled, so commas,
// quotes and line breaks inside a value stay in their cell.
QString gridToCsv(const GridTable &table);

// Bytes of the CSV file in the system's code page.
QByteArray encodeGridCsv(const QString &csv);

// HTML 4.01 Transitional page in iso-8859-1 titled "Documento sin título", with
// `heading` as a second-level heading and a table whose first row (grey)
// holds the titles in capitals. Every text is escaped (& < > ") and characters
// outside Latin-1 are written as numeric references, so the Latin-1 bytes of
// the result are the file.
QString gridToHtml(const GridTable &table, const QString &heading);

} // namespace nomivar
