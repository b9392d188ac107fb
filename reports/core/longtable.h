#pragma once

#include "reports/core/richtextpiece.h"
#include "reports/core/reusedlayout.h"

#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace nomivar::reports {

// A piece that is one long data table (a payroll sheet: caption rows in
// <thead>, then hundreds of rows of a few kinds), with some text before and
// after it. Rich text would read and lay out every cell of it; here the
// columns get the widths the whole table's content asks for, one row of
// each kind is laid out and kept, and every row is drawn in the layout of
// its kind, the caption rows again at the top of each page and no row
// broken across two pages.
class LongTable
{
public:
    ~LongTable();

    // Lays `html` out on pages `width` by `pageHeight` when it is such a
    // table; else returns null and the piece is left to rich text.
    static std::unique_ptr<LongTable> layOut(const QString &style, const QString &html, double width, double pageHeight,
                                             const Images *images = nullptr);

    int pageCount() const { return int(m_pages.size()); }
    double scale() const { return m_scale; }
    // Paints page `index` of the piece in the piece's units (the caller
    // scales the painter by scale()).
    void paintPage(QPainter &painter, int index) const;
    QString pageText(int index) const;

private:
    LongTable() = default;

    struct Kind
    {
        std::vector<std::unique_ptr<ReusedLayout>> layouts;
        std::vector<double> heights;
    };
    struct Page
    {
        bool prefix = false;
        double headerY = -1;    // -1: no caption rows on the page
        int firstRow = 0, endRow = 0;
        double suffixY = -1;    // -1: the text after the table is elsewhere
    };

    const PieceText &rowText(int row) const;

    double m_scale = 1;
    std::vector<QString> m_rows;           // "<tr>...</tr>", while laid out
    std::vector<PieceText> m_texts;        // of each row
    std::vector<std::pair<int, int>> m_rowLayout;   // kind, layout of that kind
    std::vector<double> m_rowY;
    std::vector<Kind> m_kinds;
    std::unique_ptr<ReusedLayout> m_header;
    std::unique_ptr<PieceText> m_headerText;
    std::unique_ptr<QTextDocument> m_prefix, m_suffix;
    std::vector<Page> m_pages;
};

} // namespace nomivar::reports
