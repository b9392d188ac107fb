#include "reports/core/longtable.h"
#include "reports/core/reusedlayout.h"
#include "reports/core/richtextpiece.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <map>

namespace nomivar::reports {

namespace {

// A table of one row is left to rich text: it cannot break between rows.
constexpr size_t kLongTableRows = 2;
// Layouts kept per kind of row (rows whose texts break into more or fewer
// lines than the first of their kind get one of their own).
constexpr size_t kLayoutsPerKind = 8;

const QString kTableEnd = QStringLiteral("</table>");

bool startsWithTag(QStringView text, qsizetype at, QStringView tag)
{
    if (!text.mid(at).startsWith(tag, Qt::CaseInsensitive))
        return false;
    const qsizetype after = at + tag.size();
    return after < text.size() && (text.at(after) == u'>' || text.at(after).isSpace());
}

// The table's opening tag, its caption rows (<thead>...</thead>) and its
// rows, with the HTML before and after it; false when the piece is not one
// table of rows after some text.
struct SplitTable
{
    QString prefix, tag, head, suffix;
    std::vector<QString> rows;
};

bool splitTable(const QString &html, SplitTable *out)
{
    static const QRegularExpression open(QStringLiteral("<table[\\s>]"), QRegularExpression::CaseInsensitiveOption);
    const qsizetype start = html.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype tagEnd = html.indexOf(QLatin1Char('>'), start);
    if (tagEnd < 0)
        return false;
    out->prefix = html.left(start);
    out->tag = html.mid(start, tagEnd + 1 - start);
    const QStringView text(html);
    qsizetype pos = tagEnd + 1;
    while (true) {
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        if (pos >= text.size())
            return false;
        if (startsWithTag(text, pos, u"</table")) {
            out->suffix = html.mid(html.indexOf(QLatin1Char('>'), pos) + 1);
            break;
        }
        if (startsWithTag(text, pos, u"<thead") && out->head.isEmpty() && out->rows.empty()) {
            const qsizetype close = html.indexOf(QStringLiteral("</thead>"), pos, Qt::CaseInsensitive);
            if (close < 0)
                return false;
            out->head = html.mid(pos, close + 8 - pos);
            pos = close + 8;
            continue;
        }
        if (startsWithTag(text, pos, u"<tbody") || startsWithTag(text, pos, u"</tbody")) {
            pos = html.indexOf(QLatin1Char('>'), pos) + 1;
            continue;
        }
        if (startsWithTag(text, pos, u"<tr")) {
            const qsizetype close = html.indexOf(QStringLiteral("</tr>"), pos, Qt::CaseInsensitive);
            if (close < 0)
                return false;
            const QStringView row = text.mid(pos, close + 5 - pos);
            if (row.contains(u"<table", Qt::CaseInsensitive))
                return false;
            out->rows.push_back(row.toString());
            pos = close + 5;
            continue;
        }
        return false;
    }
    return !out->head.isEmpty() && out->rows.size() >= kLongTableRows;
}

QTextTable *firstTable(QTextDocument *doc)
{
    for (QTextFrame::iterator it = doc->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
            return table;
    return nullptr;
}

// The font the first text of a cell is drawn in.
QFont cellFont(const QTextDocument &doc, const QTextTableCell &cell)
{
    const QTextBlock block = cell.firstCursorPosition().block();
    for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f)
        if (f.fragment().isValid())
            return f.fragment().charFormat().font().resolve(doc.defaultFont());
    return block.charFormat().font().resolve(doc.defaultFont());
}

bool blank(const QString &html)
{
    static const QRegularExpression shows(QStringLiteral("[^\\s]"));
    QString text = html;
    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    text.remove(breaks);
    return !text.contains(shows);
}

} // namespace

LongTable::~LongTable() = default;

const PieceText &LongTable::rowText(int row) const
{
    return m_texts[size_t(row)];
}

std::unique_ptr<LongTable> LongTable::layOut(const QString &style, const QString &html, double width, double pageHeight,
                                             const Images *images)
{
    SplitTable split;
    if (!splitTable(html, &split))
        return {};
    std::unique_ptr<LongTable> out(new LongTable);
    out->m_rows = std::move(split.rows);
    const size_t rowCount = out->m_rows.size();

    // Rows of one structure are one kind; the first of each shows how its
    // cells look.
    std::vector<PieceText> &texts = out->m_texts;
    texts.reserve(rowCount);
    std::vector<int> kindOf(rowCount);
    std::vector<size_t> exemplars;
    QHash<QByteArray, int> kindByStructure;
    for (size_t r = 0; r < rowCount; ++r) {
        texts.push_back(PieceText::read(split.tag + out->m_rows[r] + kTableEnd));
        if (!texts.back().readable)
            return {};
        auto it = kindByStructure.find(texts.back().structure);
        if (it == kindByStructure.end()) {
            it = kindByStructure.insert(texts.back().structure, int(exemplars.size()));
            exemplars.push_back(r);
        }
        kindOf[r] = *it;
    }
    QString sample = split.tag + split.head;
    for (size_t r : exemplars)
        sample += out->m_rows[r];
    auto sampleDoc = parseDocument(style, sample + kTableEnd);
    QTextTable *sampleTable = firstTable(sampleDoc.get());
    if (!sampleTable)
        return {};
    const int headRows = sampleTable->rows() - int(exemplars.size());
    const int columns = sampleTable->columns();
    if (headRows < 1)
        return {};
    std::vector<std::vector<QFontMetricsF>> metrics(exemplars.size());
    for (size_t k = 0; k < exemplars.size(); ++k)
        for (int c = 0; c < columns; ++c)
            metrics[k].emplace_back(cellFont(*sampleDoc, sampleTable->cellAt(headRows + int(k), c)), layoutDevice());

    // The rows that ask most of each column: the widest line, the widest
    // word, the first text that is not an amount. With the caption rows
    // they ask of the columns what the whole table asks.
    static const QRegularExpression amount(QStringLiteral("^[-(]?[\\d.,]+%?\\)?$"));
    // Digits take one width in the report fonts: amounts of one pattern
    // ("00,000.00") are measured once.
    std::vector<std::vector<bool>> tabular(exemplars.size());
    for (size_t k = 0; k < exemplars.size(); ++k)
        for (const QFontMetricsF &m : metrics[k]) {
            bool same = true;
            for (char16_t d = u'1'; d <= u'9'; ++d)
                same = same && m.horizontalAdvance(QChar(d)) == m.horizontalAdvance(QChar(u'0'));
            tabular[k].push_back(same);
        }
    std::vector<QHash<QString, double>> patternWidths(static_cast<size_t>(columns));
    auto widthOf = [&](size_t kind, int c, const QString &text) {
        const QFontMetricsF &m = metrics[kind][size_t(c)];
        if (!tabular[kind][size_t(c)] || !std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isDigit(); }))
            return m.horizontalAdvance(text);
        QString pattern = text;
        for (QChar &ch : pattern)
            if (ch >= u'0' && ch <= u'9')
                ch = u'0';
        pattern += QChar(u'\x01') + QString::number(kind);
        auto it = patternWidths[size_t(c)].constFind(pattern);
        if (it == patternWidths[size_t(c)].constEnd())
            it = patternWidths[size_t(c)].insert(pattern, m.horizontalAdvance(text));
        return *it;
    };
    std::vector<double> line(size_t(columns), -1), word(size_t(columns), -1);
    std::vector<size_t> lineRow(size_t(columns), 0), wordRow(size_t(columns), 0), textRow(size_t(columns), rowCount);
    for (size_t r = 0; r < rowCount; ++r) {
        const PieceText &t = texts[r];
        for (size_t b = 0; b < t.blocks.size(); ++b) {
            const int c = t.columns[b];
            if (c < 0 || c >= columns || t.spans[b] != 1)
                continue;
            QString joined;
            for (const PieceText::Segment &s : t.blocks[b])
                joined += s.text;
            for (const QString &part : joined.split(QChar::LineSeparator)) {
                const QString trimmed = part.trimmed();
                if (trimmed.isEmpty())
                    continue;
                const double w = widthOf(size_t(kindOf[r]), c, trimmed);
                if (w > line[size_t(c)]) {
                    line[size_t(c)] = w;
                    lineRow[size_t(c)] = r;
                }
                if (trimmed.contains(QLatin1Char(' ')))
                    for (const QString &piece : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                        const double ww = widthOf(size_t(kindOf[r]), c, piece);
                        if (ww > word[size_t(c)]) {
                            word[size_t(c)] = ww;
                            wordRow[size_t(c)] = r;
                        }
                    }
                if (textRow[size_t(c)] == rowCount && !amount.match(trimmed).hasMatch())
                    textRow[size_t(c)] = r;
            }
        }
    }
    std::vector<size_t> witnesses(exemplars);
    for (int c = 0; c < columns; ++c) {
        witnesses.push_back(lineRow[size_t(c)]);
        if (word[size_t(c)] >= 0)
            witnesses.push_back(wordRow[size_t(c)]);
        if (textRow[size_t(c)] < rowCount)
            witnesses.push_back(textRow[size_t(c)]);
    }
    std::sort(witnesses.begin(), witnesses.end());
    witnesses.erase(std::unique(witnesses.begin(), witnesses.end()), witnesses.end());
    QString fitting = split.tag + split.head;
    for (size_t r : witnesses)
        fitting += out->m_rows[r];
    auto fitDoc = parseDocument(style, fitting + kTableEnd);

    // The piece's scale: the table's, or less for the text around it.
    std::unique_ptr<QTextDocument> prefix, suffix;
    if (!blank(split.prefix))
        prefix = parseDocument(style, split.prefix, images);
    if (!blank(split.suffix))
        suffix = parseDocument(style, split.suffix, images);
    double scale = fitTableColumns(fitDoc.get(), width, false);
    for (QTextDocument *doc : {prefix.get(), suffix.get()})
        if (doc)
            scale = std::min(scale, fitTableColumns(doc, width, false));
    const double pieceWidth = width / scale;
    fitTableColumns(fitDoc.get(), pieceWidth);
    QTextTable *fitTable = firstTable(fitDoc.get());
    if (!fitTable)
        return {};
    const QList<QTextLength> widths = fitTable->format().columnWidthConstraints();
    if (widths.size() != columns
        || std::any_of(widths.cbegin(), widths.cend(), [](const QTextLength &l) { return l.type() != QTextLength::FixedLength; }))
        return {};   // left to rich text's own spreading
    out->m_scale = scale;
    const double pageRoom = pageHeight / scale;
    for (QTextDocument *doc : {prefix.get(), suffix.get()}) {
        if (!doc)
            continue;
        fitTableColumns(doc, pieceWidth);
        reports::layOut(doc, pieceWidth, 0);
        if (doc->size().height() > pageRoom || std::max(doc->size().width(), doc->idealWidth()) > pieceWidth + 0.5)
            return {};
    }

    // One row laid out as the table would lay it out.
    auto layRows = [&](const QString &rows) {
        auto doc = parseDocument(style, split.tag + rows + kTableEnd);
        if (QTextTable *table = firstTable(doc.get())) {
            QTextTableFormat format = table->format();
            format.setColumnWidthConstraints(widths);
            table->setFormat(format);
        }
        reports::layOut(doc.get(), pieceWidth, 0);
        return doc;
    };
    double headHeight = 0;
    {
        auto head = layRows(split.head);
        if (std::max(head->size().width(), head->idealWidth()) > pieceWidth + 0.5)
            return {};
        out->m_headerText = std::make_unique<PieceText>(PieceText::read(split.tag + split.head + kTableEnd));
        out->m_header = ReusedLayout::capture(*head, *out->m_headerText, 1, layoutDevice());
        if (!out->m_header)
            return {};
        headHeight = head->size().height();
    }
    out->m_kinds.resize(exemplars.size());
    out->m_rowLayout.resize(rowCount);
    for (size_t r = 0; r < rowCount; ++r) {
        Kind &kind = out->m_kinds[size_t(kindOf[r])];
        size_t v = 0;
        while (v < kind.layouts.size() && !kind.layouts[v]->fits(texts[r]))
            ++v;
        if (v == kind.layouts.size()) {
            if (kind.layouts.size() >= kLayoutsPerKind)
                return {};
            auto doc = layRows(out->m_rows[r]);
            if (std::max(doc->size().width(), doc->idealWidth()) > pieceWidth + 0.5)
                return {};
            std::unique_ptr<ReusedLayout> layout = ReusedLayout::capture(*doc, texts[r], 1, layoutDevice());
            if (!layout || doc->size().height() + headHeight > pageRoom)
                return {};
            kind.layouts.push_back(std::move(layout));
            kind.heights.push_back(doc->size().height());
        }
        out->m_rowLayout[r] = {kindOf[r], int(v)};
    }

    // Pages: the text before the table, then the rows under the caption
    // rows of each page, then the text after it where it fits whole.
    out->m_rowY.resize(rowCount);
    Page page;
    double y = 0;
    if (prefix) {
        page.prefix = true;
        y = prefix->size().height();
    }
    page.headerY = y;
    y += headHeight;
    for (size_t r = 0; r < rowCount; ++r) {
        const auto [k, v] = out->m_rowLayout[r];
        const double h = out->m_kinds[size_t(k)].heights[size_t(v)];
        if (y + h > pageRoom + 0.01 && page.endRow > page.firstRow) {
            out->m_pages.push_back(page);
            page = Page();
            page.firstRow = page.endRow = int(r);
            page.headerY = 0;
            y = headHeight;
        }
        out->m_rowY[r] = y;
        y += h;
        page.endRow = int(r) + 1;
    }
    if (suffix) {
        if (y + suffix->size().height() > pageRoom + 0.01) {
            out->m_pages.push_back(page);
            page = Page();
            page.firstRow = page.endRow = int(rowCount);
            y = 0;
        }
        page.suffixY = y;
    }
    out->m_pages.push_back(page);
    out->m_prefix = std::move(prefix);
    out->m_suffix = std::move(suffix);
    out->m_rows.clear();   // their texts are kept
    out->m_rows.shrink_to_fit();
    return out;
}

void LongTable::paintPage(QPainter &p, int index) const
{
    const Page &page = m_pages.at(size_t(index));
    const QTransform base = p.worldTransform();
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    auto drawDocument = [&](QTextDocument *doc, double y) {
        p.setWorldTransform(QTransform::fromTranslate(0, y) * base);
        ctx.clip = QRectF(QPointF(0, 0), doc->size());
        doc->documentLayout()->draw(&p, ctx);
    };
    if (page.prefix)
        drawDocument(m_prefix.get(), 0);
    if (page.headerY >= 0 && page.endRow > page.firstRow) {
        p.setWorldTransform(QTransform::fromTranslate(0, page.headerY) * base);
        m_header->paint(p, *m_headerText);
    }
    for (int r = page.firstRow; r < page.endRow; ++r) {
        const auto [k, v] = m_rowLayout[size_t(r)];
        p.setWorldTransform(QTransform::fromTranslate(0, m_rowY[size_t(r)]) * base);
        m_kinds[size_t(k)].layouts[size_t(v)]->paint(p, rowText(r));
    }
    if (page.suffixY >= 0)
        drawDocument(m_suffix.get(), page.suffixY);
    p.setWorldTransform(base);
}

QString LongTable::pageText(int index) const
{
    const Page &page = m_pages.at(size_t(index));
    QStringList parts;
    if (page.prefix)
        parts << m_prefix->toPlainText();
    if (page.headerY >= 0 && page.endRow > page.firstRow)
        parts << ReusedLayout::plainText(*m_headerText);
    for (int r = page.firstRow; r < page.endRow; ++r)
        parts << ReusedLayout::plainText(rowText(r));
    if (page.suffixY >= 0)
        parts << m_suffix->toPlainText();
    return parts.join(QLatin1Char('\n'));
}

} // namespace nomivar::reports
