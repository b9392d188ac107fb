#pragma once

// How the report engine reads a piece of report HTML into rich text and
// lays it out; shared by the engine and its long tables.

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

class QPaintDevice;
class QTextDocument;

namespace nomivar::reports {

using Images = QHash<QString, QImage>;

// Layout happens in 1/96 inch whatever the screen: preview, PDF and the
// command line then break pages at the same places.
QPaintDevice *layoutDevice();

// Reads `html` (with the template's style sheet) into a document not laid
// out yet.
std::unique_ptr<QTextDocument> parseDocument(const QString &style, const QString &html, const Images *images = nullptr);

// Lays a parsed document out: pages of `height` when given, else one
// column of `width` as long as its content.
void layOut(QTextDocument *doc, double width, double height);

std::unique_ptr<QTextDocument> makeDocument(const QString &style, const QString &html, double width, double height,
                                            const Images *images = nullptr);

// Gives the data tables of `doc` column widths from their content on a page
// `available` wide; returns the scale the piece is drawn at (1 when it fits).
double fitTableColumns(QTextDocument *doc, double available, bool apply = true);

} // namespace nomivar::reports
