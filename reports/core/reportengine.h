#pragma once
#include "reports/core/reportdata.h"

#include <QDateTime>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QTextDocument;

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// A chart a template asks for with <meta name="grafico" ...>: bars or lines
// over one dataset, painted by the engine and placed with
// <img src="grafico:NAME">.
struct ReportChart
{
    QString name;
    QString type;            // "barras" or "lineas"
    QString dataset;
    QString labelField;      // one category per row
    QStringList valueFields; // one series per field
    QStringList seriesNames; // legend texts (default: the field names)
    QString title;
    double widthMm = 160;
    double heightMm = 70;
};

// A report layout as read from its file (docs/report-templates.md): page
// setup from its <meta> tags, title, style sheet, and the Mustache text of
// the page header, the page footer and the body.
struct ReportTemplate
{
    QString path;
    QString title;
    QPageSize pageSize{QPageSize::Letter};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};   // left, top, right, bottom
    QString style;                          // CSS shared by header, footer and body
    QString header;
    QString footer;
    QString body;
    QList<ReportChart> charts;

    // Reads and checks a template file. Throws RuleError with the operator's
    // message when the file is missing, unreadable or not a valid template.
    static ReportTemplate load(const QString &path);
    // Same from text already in memory (tests, built-in fallbacks).
    static ReportTemplate parse(const QString &text, const QString &path = {});

    QPageLayout pageLayout() const;
};

// The file of a template: <start-up folder>/reportes/<templateName>.html.
QString templatePath(const QString &directorioArranque, const QString &templateName);

// Called while a long report is laid out: pieces done so far and in all.
// Returning false cancels (the renderer then throws RuleError).
using RenderProgress = std::function<bool(int done, int total)>;

// A report filled with its data and paginated, ready to paint, print or
// export. Pages are painted in units of 1/96 inch from the paper's top-left
// corner; the painter is scaled by the caller for its device.
class ReportDocument
{
public:
    ReportDocument();
    ~ReportDocument();
    ReportDocument(ReportDocument &&) noexcept;
    ReportDocument &operator=(ReportDocument &&) noexcept;

    // Pages are laid out as they are first asked for. pageCount() lays out
    // the whole report; a window showing a long one asks hasPage() for the
    // page it shows and lays out the rest a little at a time (layOutMore),
    // pagesLaidOut() being the pages known so far.
    int pageCount() const;
    bool hasPage(int index) const;
    int pagesLaidOut() const;
    bool isLaidOut() const;
    void layOutMore(int pieces) const;
    QPageLayout pageLayout() const;
    QSizeF pageSizeUnits() const;   // paper size in 1/96 inch
    QString title() const;

    // Paints page `index` (0-based): header, body slice and footer.
    void paintPage(QPainter &painter, int index) const;
    // The plain text of one page's body (for the preview's search).
    QString pageText(int index) const;
    // The whole report as one HTML page (header once, body, footer once).
    QString html() const;
    // The whole report as one rich-text document (ODT export).
    std::unique_ptr<QTextDocument> toTextDocument() const;

    // Pieces laid out so far that are drawn in kept layouts: a receipt in
    // the layout of the first receipt of its shape, a long table in the
    // layouts of one row of each kind.
    int reusedPieces() const;

    // Names the template used that the data did not provide; a shipped
    // template must leave this empty.
    QStringList unknownNames() const;

    struct Private;
    std::unique_ptr<Private> d;
};

// Pieces of one structure (receipts, notices) are drawn in the layout the
// first of them got while their texts fit it; off, each piece is laid out on
// its own (to compare both).
void setLayoutReuse(bool enabled);

// Fills `tmpl` with `data` and lays out its first page. `printedAt` is the moment printed
// in headers (fecha_impresion / hora_impresion). Throws RuleError on a
// template syntax error.
ReportDocument renderReport(const ReportTemplate &tmpl, const ReportData &data,
                            const QDateTime &printedAt = QDateTime::currentDateTime(),
                            const RenderProgress &progress = {});

// A report ready to preview or export: the data it printed and its pages.
struct PreparedReport
{
    ReportEntry entry;
    ReportData data;
    ReportDocument document;
};

// The whole print step a window or nomivarctl runs: checks the permission,
// finds the template under the session's start-up folder, reads the data
// and lays it out. Throws RuleError (DbError for the server's refusals) with
// the message for the operator; nothing is returned then.
PreparedReport prepareReport(db::Session &session, const ReportEntry &entry, const ReportArgs &args,
                             const RenderProgress &progress = {});

} // namespace nomivar::reports
