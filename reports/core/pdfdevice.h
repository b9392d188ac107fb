#pragma once
#include <QPageLayout>
#include <QPaintDevice>
#include <QString>

#include <memory>

namespace nomivar::reports {

class PdfEngine;

// A paint device that writes a PDF file page by page: each page's drawing
// goes to the file when the page ends, so a report of thousands of pages
// never stays in memory (only the glyphs its fonts use are remembered, to
// embed them at the end). It paints what report pages hold — text in
// TrueType fonts (embedded as subsets, readable back as text), solid fills
// and strokes, images, clips and transforms — and says through
// unsupported() when something was painted that it cannot write faithfully
// (gradients, patterns, fonts without TrueType outlines, characters the font
// lacks, composition modes); the caller then writes the document another way.
//
// Coordinates are device pixels at resolution() dots per inch, as with
// QPdfWriter. The file is opened by the first QPainter::begin() and
// completed by QPainter::end(); ok() and errorString() tell afterwards
// whether it was written.
class PdfDevice : public QPaintDevice
{
public:
    PdfDevice(const QString &path, const QString &title, const QString &creator, const QPageLayout &layout, int resolution);
    ~PdfDevice() override;

    // Ends the page being painted and starts a new one. Only while a painter
    // is active on the device.
    bool newPage();

    int resolution() const { return m_resolution; }
    const QPageLayout &pageLayout() const { return m_layout; }

    // After QPainter::end(): whether the file was written completely, and
    // why not (Spanish, for the operator).
    bool ok() const;
    QString errorString() const;
    // Whether something was painted that the file does not show as painted,
    // and the first such thing (Spanish).
    bool unsupported() const;
    QString unsupportedReason() const;

    QPaintEngine *paintEngine() const override;

    // Draws `text` with its baseline starting at `origin`, in `font` as a
    // layout at 96 dpi measured it, `width` wide, in the painter's pen and
    // transform, without the painter shaping the text again (a kept layout
    // already knows where it goes). Returns false, drawing nothing, when
    // `painter` does not paint on a PdfDevice or the font is decorated.
    static bool drawRun(QPainter &painter, const QPointF &origin, const QFont &font, const QString &text, double width);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QPageLayout m_layout;
    int m_resolution;
    std::unique_ptr<PdfEngine> m_engine;
};

} // namespace nomivar::reports
