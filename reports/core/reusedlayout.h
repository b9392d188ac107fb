#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextDocument;

namespace nomivar::reports {

// A piece of report HTML read for what it shows: its structure (tags and the
// blanks between them, as a hash) and its texts block by block, blanks
// collapsed as rich text collapses them. Two pieces of one structure differ
// only in their texts: receipts of one template, say.
struct PieceText
{
    struct Segment
    {
        int node = -1;   // the text between two tags it comes from; -1: a line break
        QString text;
    };
    using Block = std::vector<Segment>;

    QByteArray structure;
    std::vector<Block> blocks;   // the blocks that show some text, in order
    std::vector<int> columns;    // per block, the table column its cell starts at (-1: none)
    std::vector<int> spans;      // per block, the columns its cell spans
    bool readable = false;       // false: the piece holds something not read here

    static PieceText read(const QString &html);
};

// The layout rich text gave one piece, kept to draw pieces of the same
// structure without laying them out again: where each line of each block
// starts, how wide it may be and how it is aligned, in which font and
// colour each text is drawn, and the piece's backgrounds, borders and images
// as they were painted. A piece whose texts no longer fit their lines is
// laid out on its own instead.
class ReusedLayout
{
public:
    ~ReusedLayout();

    // Keeps the layout of `doc` (one page, laid out from the HTML `text` was
    // read from) when drawing its texts again from `text` gives what rich
    // text drew; else returns null. `scale` is the one the piece is drawn at.
    static std::unique_ptr<ReusedLayout> capture(const QTextDocument &doc, const PieceText &text, double scale,
                                                 QPaintDevice *layoutDevice);

    double scale() const { return m_scale; }
    // Whether every line of `text` fits where the kept layout puts it.
    bool fits(const PieceText &text) const;
    // Paints `text` into the kept layout, in the piece's own units.
    void paint(QPainter &painter, const PieceText &text) const;
    // The texts, a line each (the preview's search).
    static QString plainText(const PieceText &text);

    struct Recording;

private:
    ReusedLayout() = default;

    struct Line
    {
        double left = 0;
        double width = 0;
        double baseline = 0;
        int align = 0;   // Qt::AlignmentFlag of the block
        int textStart = 0;
    };
    struct Style
    {
        QFont font;           // as laid out
        QFontMetricsF metrics;
        QColor color;
        mutable QHash<QString, double> widths;

        double advance(const QString &text) const;
    };
    struct Run
    {
        QPointF origin;
        int style;
        QString text;
    };

    // Runs of `text` where the kept layout puts them; false when a line
    // does not fit.
    // `starts`, when given, gets where each line starts in its block's text.
    bool place(const PieceText &text, std::vector<Run> *runs, std::vector<int> *starts = nullptr) const;

    double m_scale = 1;
    std::vector<std::vector<Line>> m_lines;        // per block
    std::vector<std::vector<int>> m_linesPerBreak; // per block: lines between its line breaks
    std::vector<int> m_trailingBlanks;             // per block: blanks rich text keeps at its end
    std::vector<std::vector<int>> m_segmentStyle;  // per block and segment, -1: none
    std::vector<Style> m_styles;
    std::unique_ptr<Recording> m_drawing;          // everything but the texts
};

} // namespace nomivar::reports
