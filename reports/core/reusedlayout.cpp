#include "reports/core/reusedlayout.h"
#include "reports/core/pdfdevice.h"

#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace nomivar::reports {

namespace {

const QChar kLineBreak(0x2028);

// Tags that start and end a block of text, and the inline ones that only
// change the text's look. Anything else (images, lists, preformatted text)
// is left to rich text, piece by piece.
enum class TagKind { Block, Inline, Other };

TagKind tagKind(const QString &name)
{
    static const QHash<QString, TagKind> kinds = [] {
        QHash<QString, TagKind> k;
        for (const char *t : {"p", "div", "table", "thead", "tbody", "tfoot", "tr", "td", "th", "h1", "h2", "h3", "h4", "h5", "h6",
                              "center", "blockquote", "body", "html"})
            k.insert(QString::fromLatin1(t), TagKind::Block);
        for (const char *t : {"b", "i", "u", "s", "span", "font", "strong", "em", "small", "big", "sub", "sup", "code", "tt"})
            k.insert(QString::fromLatin1(t), TagKind::Inline);
        return k;
    }();
    return kinds.value(name, TagKind::Other);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// The text of an HTML text node with its entities read; false for an entity
// this reader does not know.
bool decodeEntities(QStringView raw, QString *out)
{
    out->clear();
    out->reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('&')) {
            out->append(c);
            continue;
        }
        const qsizetype end = raw.indexOf(QLatin1Char(';'), i);
        if (end < 0 || end - i > 10)
            return false;
        const QStringView name = raw.mid(i + 1, end - i - 1);
        if (name == u"nbsp")
            out->append(QChar(0x00a0));
        else if (name == u"amp")
            out->append(QLatin1Char('&'));
        else if (name == u"lt")
            out->append(QLatin1Char('<'));
        else if (name == u"gt")
            out->append(QLatin1Char('>'));
        else if (name == u"quot")
            out->append(QLatin1Char('"'));
        else if (name == u"apos")
            out->append(QLatin1Char('\''));
        else if (name == u"middot")
            out->append(QChar(0x00b7));
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                          : name.mid(1).toUInt(&ok, 10);
            if (!ok || code == 0 || code > 0xffff || QChar(char16_t(code)).isSurrogate())
                return false;
            out->append(QChar(char16_t(code)));
        } else {
            return false;
        }
        i = end;
    }
    return true;
}

// Collapses the blanks of one block's texts as rich text does: a run of
// blanks is one space, kept in the text where the run began, and none at
// the start or end of a line.
struct BlockCollapser
{
    PieceText::Block block;
    bool lineStart = true;
    int pending = -1;   // segment holding a blank not yet written

    void text(int node, const QString &raw)
    {
        block.push_back({node, QString()});
        const int current = int(block.size()) - 1;
        QString &out = block.back().text;
        out.reserve(raw.size());
        for (const QChar c : raw) {
            if (isBlank(c)) {
                if (!lineStart && pending < 0)
                    pending = current;
                continue;
            }
            if (pending >= 0) {
                (pending == current ? out : block[size_t(pending)].text).append(QLatin1Char(' '));
                pending = -1;
            }
            out.append(c);
            lineStart = false;
        }
    }
    void lineBreak()
    {
        // A blank before a line break stays.
        if (pending >= 0)
            block[size_t(pending)].text.append(QLatin1Char(' '));
        pending = -1;
        block.push_back({-1, QString(kLineBreak)});
        lineStart = true;
    }
    bool shows() const
    {
        return std::any_of(block.cbegin(), block.cend(), [](const PieceText::Segment &s) { return !s.text.isEmpty(); });
    }
};

} // namespace

PieceText PieceText::read(const QString &html)
{
    PieceText out;
    QString structure;
    structure.reserve(html.size());
    BlockCollapser block;
    int column = -1, span = 1, nextColumn = 0;
    auto endBlock = [&] {
        if (block.shows()) {
            out.blocks.push_back(std::move(block.block));
            out.columns.push_back(column);
            out.spans.push_back(span);
        }
        block = BlockCollapser();
    };
    int node = 0;
    QString decoded;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        if (html.at(i) == QLatin1Char('<')) {
            if (QStringView(html).mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(QStringLiteral("-->"), i + 4);
                if (end < 0)
                    return out;
                structure.append(QStringView(html).mid(i, end + 3 - i));
                i = end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            if (end < 0)
                return out;
            const QStringView tag = QStringView(html).mid(i, end + 1 - i);
            structure.append(tag);
            qsizetype from = 1;
            if (from < tag.size() && tag.at(from) == u'/')
                ++from;
            qsizetype to = from;
            while (to < tag.size() && tag.at(to).isLetterOrNumber())
                ++to;
            const QString name = tag.mid(from, to - from).toString().toLower();
            if (name == u"br") {
                block.lineBreak();
            } else if (const TagKind kind = tagKind(name); kind == TagKind::Block) {
                endBlock();
                const bool opens = tag.at(1) != u'/';
                if (name == u"tr" && opens) {
                    nextColumn = 0;
                } else if ((name == u"td" || name == u"th") && opens) {
                    static const QRegularExpression colspan(QStringLiteral("colspan\\s*=\\s*[\"']?(\\d+)"),
                                                            QRegularExpression::CaseInsensitiveOption);
                    const QRegularExpressionMatch m = tag.contains(u"colspan", Qt::CaseInsensitive) ? colspan.match(tag)
                                                                                                    : QRegularExpressionMatch();
                    span = m.hasMatch() ? std::max(1, m.captured(1).toInt()) : 1;
                    column = nextColumn;
                    nextColumn += span;
                } else if (name == u"table") {
                    column = -1;
                    span = 1;
                }
            } else if (kind != TagKind::Inline) {
                return out;
            }
            // Spacing that keeps blanks as written is not read here.
            if (tag.contains(u"white-space", Qt::CaseInsensitive) && tag.contains(u"pre", Qt::CaseInsensitive))
                return out;
            i = end + 1;
            continue;
        }
        qsizetype end = html.indexOf(QLatin1Char('<'), i);
        if (end < 0)
            end = n;
        const QStringView raw = QStringView(html).mid(i, end - i);
        // Blanks between tags read as one blank however many there are.
        if (std::all_of(raw.begin(), raw.end(), isBlank))
            structure.append(QLatin1Char(' '));
        else
            structure.append(QChar(0x0001));
        if (!decodeEntities(raw, &decoded))
            return out;
        block.text(node++, decoded);
        i = end;
    }
    endBlock();
    out.structure = QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(structure.utf16()), structure.size() * 2),
                                             QCryptographicHash::Sha1);
    out.readable = true;
    return out;
}

// ---- the piece's drawing, texts aside ------------------------------------

struct ReusedLayout::Recording
{
    struct State
    {
        QTransform transform;
        QPen pen;
        QBrush brush;
        QPointF brushOrigin;
        qreal opacity = 1;
        bool antialiased = false;
        Qt::BGMode backgroundMode = Qt::TransparentMode;
        QBrush background;
    };
    enum class Kind { Rects, Lines, Path, Polygon, Points, Ellipse, Pixmap, Image, TiledPixmap };
    struct Op
    {
        Kind kind;
        int state;
        std::vector<QRectF> rects;
        std::vector<QLineF> lines;
        QPolygonF points;
        QPaintEngine::PolygonDrawMode mode = QPaintEngine::OddEvenMode;
        QPainterPath path;
        QRectF target, source;
        QPointF offset;
        QPixmap pixmap;
        QImage image;
        Qt::ImageConversionFlags flags;
    };
    struct Text
    {
        QPointF origin;
        double width;
        QString fontKey;
        QColor color;
        QString text;
    };

    std::vector<State> states;
    std::vector<Op> ops;
    std::vector<Text> texts;
    bool faithful = true;

    void replay(QPainter &p) const
    {
        const QTransform base = p.worldTransform();
        int current = -1;
        for (const Op &op : ops) {
            if (op.state != current) {
                const State &s = states[size_t(op.state)];
                p.setWorldTransform(s.transform * base);
                p.setPen(s.pen);
                p.setBrush(s.brush);
                p.setBrushOrigin(s.brushOrigin);
                p.setOpacity(s.opacity);
                p.setRenderHint(QPainter::Antialiasing, s.antialiased);
                p.setBackgroundMode(s.backgroundMode);
                p.setBackground(s.background);
                current = op.state;
            }
            switch (op.kind) {
            case Kind::Rects: p.drawRects(op.rects.data(), int(op.rects.size())); break;
            case Kind::Lines: p.drawLines(op.lines.data(), int(op.lines.size())); break;
            case Kind::Path: p.drawPath(op.path); break;
            case Kind::Polygon:
                switch (op.mode) {
                case QPaintEngine::PolylineMode: p.drawPolyline(op.points); break;
                case QPaintEngine::ConvexMode: p.drawConvexPolygon(op.points); break;
                case QPaintEngine::WindingMode: p.drawPolygon(op.points, Qt::WindingFill); break;
                default: p.drawPolygon(op.points, Qt::OddEvenFill); break;
                }
                break;
            case Kind::Points: p.drawPoints(op.points); break;
            case Kind::Ellipse: p.drawEllipse(op.target); break;
            case Kind::Pixmap: p.drawPixmap(op.target, op.pixmap, op.source); break;
            case Kind::Image: p.drawImage(op.target, op.image, op.source, op.flags); break;
            case Kind::TiledPixmap: p.drawTiledPixmap(op.target, op.pixmap, op.offset); break;
            }
        }
        p.setWorldTransform(base);
    }
};

namespace {

// A paint engine that keeps what it is asked to paint.
class RecordingEngine : public QPaintEngine
{
public:
    explicit RecordingEngine(ReusedLayout::Recording *out) : QPaintEngine(QPaintEngine::AllFeatures), m_out(out) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &s) override
    {
        const DirtyFlags f = s.state();
        if (f & DirtyTransform)
            m_state.transform = s.transform();
        if (f & DirtyPen)
            m_state.pen = s.pen();
        if (f & DirtyBrush)
            m_state.brush = s.brush();
        if (f & DirtyBrushOrigin)
            m_state.brushOrigin = s.brushOrigin();
        if (f & DirtyOpacity)
            m_state.opacity = s.opacity();
        if (f & DirtyHints)
            m_state.antialiased = s.renderHints() & QPainter::Antialiasing;
        if (f & DirtyBackgroundMode)
            m_state.backgroundMode = s.backgroundMode();
        if (f & DirtyBackground)
            m_state.background = s.backgroundBrush();
        if ((f & (DirtyClipRegion | DirtyClipPath)) && s.clipOperation() != Qt::NoClip)
            m_out->faithful = false;
        if ((f & DirtyClipEnabled) && s.isClipEnabled())
            m_out->faithful = false;
        if ((f & DirtyCompositionMode) && s.compositionMode() != QPainter::CompositionMode_SourceOver)
            m_out->faithful = false;
        m_changed = true;
    }

    void drawRects(const QRectF *rects, int count) override
    {
        op(ReusedLayout::Recording::Kind::Rects).rects.assign(rects, rects + count);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        op(ReusedLayout::Recording::Kind::Lines).lines.assign(lines, lines + count);
    }
    void drawPath(const QPainterPath &path) override { op(ReusedLayout::Recording::Kind::Path).path = path; }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        auto &o = op(ReusedLayout::Recording::Kind::Polygon);
        o.points = QPolygonF(QList<QPointF>(points, points + count));
        o.mode = mode;
    }
    void drawPoints(const QPointF *points, int count) override
    {
        op(ReusedLayout::Recording::Kind::Points).points = QPolygonF(QList<QPointF>(points, points + count));
    }
    void drawEllipse(const QRectF &r) override { op(ReusedLayout::Recording::Kind::Ellipse).target = r; }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        auto &o = op(ReusedLayout::Recording::Kind::Pixmap);
        o.target = r;
        o.pixmap = pm;
        o.source = sr;
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override
    {
        auto &o = op(ReusedLayout::Recording::Kind::Image);
        o.target = r;
        o.image = image;
        o.source = sr;
        o.flags = flags;
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &offset) override
    {
        auto &o = op(ReusedLayout::Recording::Kind::TiledPixmap);
        o.target = r;
        o.pixmap = pm;
        o.offset = offset;
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Texts are drawn again from each piece's own; a turned or scaled
        // text is not.
        if (!m_state.transform.isTranslating() && !m_state.transform.isIdentity())
            m_out->faithful = false;
        m_out->texts.push_back({m_state.transform.map(p), item.width(), item.font().key(), m_state.pen.color(), item.text()});
    }

private:
    ReusedLayout::Recording::Op &op(ReusedLayout::Recording::Kind kind)
    {
        if (m_changed || m_out->states.empty()) {
            m_out->states.push_back(m_state);
            m_changed = false;
        }
        m_out->ops.push_back({});
        ReusedLayout::Recording::Op &o = m_out->ops.back();
        o.kind = kind;
        o.state = int(m_out->states.size()) - 1;
        return o;
    }

    ReusedLayout::Recording *m_out;
    ReusedLayout::Recording::State m_state;
    bool m_changed = true;
};

// A page of any size at the layout's resolution, painted into a recording.
class RecordingDevice : public QPaintDevice
{
public:
    RecordingDevice(ReusedLayout::Recording *out, QPaintDevice *like) : m_engine(out), m_like(like) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: case PdmHeight: return 100000;
        case PdmWidthMM: case PdmHeightMM: return int(100000 * 25.4 / m_like->logicalDpiX());
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: return m_like->logicalDpiX();
        case PdmDpiY: return m_like->logicalDpiY();
        case PdmPhysicalDpiX: return m_like->physicalDpiX();
        case PdmPhysicalDpiY: return m_like->physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    mutable RecordingEngine m_engine;
    QPaintDevice *m_like;
};

// Text runs that touch on one baseline in one font and colour, as one.
struct Drawn
{
    QPointF origin;
    double end;
    QString key;
    QString text;
};

void appendRun(std::vector<Drawn> &runs, const QPointF &origin, double width, const QString &key, const QString &text)
{
    if (!runs.empty()) {
        Drawn &last = runs.back();
        if (last.key == key && std::fabs(last.origin.y() - origin.y()) < 0.01 && std::fabs(last.end - origin.x()) < 0.05) {
            last.text += text;
            last.end = origin.x() + width;
            return;
        }
    }
    runs.push_back({origin, origin.x() + width, key, text});
}

QString shown(QString text)
{
    text.remove(kLineBreak);
    return text.trimmed();
}

bool sameDrawing(std::vector<Drawn> a, std::vector<Drawn> b)
{
    auto clean = [](std::vector<Drawn> &runs) {
        runs.erase(std::remove_if(runs.begin(), runs.end(), [](Drawn &r) {
                       r.text = shown(r.text);
                       return r.text.isEmpty();
                   }),
                   runs.end());
        std::sort(runs.begin(), runs.end(), [](const Drawn &x, const Drawn &y) {
            return std::make_pair(x.origin.y(), x.origin.x()) < std::make_pair(y.origin.y(), y.origin.x());
        });
    };
    clean(a);
    clean(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].key != b[i].key || std::fabs(a[i].origin.x() - b[i].origin.x()) > 0.05
            || std::fabs(a[i].origin.y() - b[i].origin.y()) > 0.05)
            return false;
    return true;
}

} // namespace

ReusedLayout::~ReusedLayout() = default;

double ReusedLayout::Style::advance(const QString &text) const
{
    // Captions and many amounts repeat from piece to piece.
    auto it = widths.constFind(text);
    if (it != widths.constEnd())
        return *it;
    if (widths.size() > 200000)
        widths.clear();
    const double w = metrics.horizontalAdvance(text);
    widths.insert(text, w);
    return w;
}



std::unique_ptr<ReusedLayout> ReusedLayout::capture(const QTextDocument &doc, const PieceText &text, double scale,
                                                    QPaintDevice *layoutDevice)
{
    if (!text.readable || doc.pageCount() != 1)
        return {};
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty())
            blocks.push_back(b);
    if (blocks.size() != text.blocks.size())
        return {};
    std::unique_ptr<ReusedLayout> out(new ReusedLayout);
    out->m_scale = scale;
    QAbstractTextDocumentLayout *documentLayout = doc.documentLayout();
    QHash<QString, int> styleByKey;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const QTextBlock &block = blocks[k];
        const PieceText::Block &segments = text.blocks[k];
        QString joined;
        std::vector<int> lineStarts{0};
        for (const PieceText::Segment &s : segments) {
            joined += s.text;
            if (s.node < 0)
                lineStarts.push_back(int(joined.size()));
        }
        // Rich text may keep a blank at the end of a block that shows
        // nothing.
        auto blanksOff = [](QString t) {
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            return t;
        };
        const int trailing = int(block.text().size() - blanksOff(block.text()).size())
                             - int(joined.size() - blanksOff(joined).size());
        if (blanksOff(joined) != blanksOff(block.text()) || trailing < 0)
            return {};
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() < int(lineStarts.size()))
            return {};
        const QRectF rect = documentLayout->blockBoundingRect(block);
        const int align = int(block.blockFormat().alignment());
        std::vector<Line> lines;
        std::vector<int> perBreak(lineStarts.size(), 0);
        size_t j = 0;
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            while (j + 1 < lineStarts.size() && line.textStart() >= lineStarts[j + 1])
                ++j;
            // Each line the text breaks itself starts a line of the layout.
            if (perBreak[j] == 0 && line.textStart() != lineStarts[j])
                return {};
            ++perBreak[j];
            lines.push_back({rect.left() + line.x(), line.width(), rect.top() + line.y() + line.ascent(), align, line.textStart()});
        }
        if (std::find(perBreak.cbegin(), perBreak.cend(), 0) != perBreak.cend())
            return {};
        out->m_linesPerBreak.push_back(std::move(perBreak));
        out->m_trailingBlanks.push_back(trailing);
        out->m_lines.push_back(std::move(lines));
        const QList<QTextLayout::FormatRange> formats = block.textFormats();
        std::vector<int> styles;
        int offset = 0;
        for (const PieceText::Segment &s : segments) {
            const int length = int(s.text.size());
            int style = -1;
            if (s.node >= 0 && length > 0) {
                const auto range = std::find_if(formats.cbegin(), formats.cend(), [&](const QTextLayout::FormatRange &r) {
                    return r.start <= offset && offset + length <= r.start + r.length;
                });
                if (range == formats.cend())
                    return {};
                const QFont font = range->format.font().resolve(doc.defaultFont());
                const QBrush brush = range->format.foreground();
                const QColor color = brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color();
                const QString key = font.key() + QLatin1Char('|') + color.name(QColor::HexArgb);
                auto it = styleByKey.find(key);
                if (it == styleByKey.end()) {
                    it = styleByKey.insert(key, int(out->m_styles.size()));
                    out->m_styles.push_back({font, QFontMetricsF(font, layoutDevice), color, {}});
                }
                style = *it;
            }
            styles.push_back(style);
            offset += length;
        }
        out->m_segmentStyle.push_back(std::move(styles));
    }

    // Everything the piece paints, its texts kept apart to check them.
    out->m_drawing = std::make_unique<Recording>();
    {
        RecordingDevice device(out->m_drawing.get(), layoutDevice);
        QPainter painter(&device);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        ctx.clip = QRectF(QPointF(0, 0), doc.pageSize());
        documentLayout->draw(&painter, ctx);
    }
    Recording &drawing = *out->m_drawing;
    if (!drawing.faithful)
        return {};
    // Drawn again from the piece's own texts, the texts must land where
    // rich text put them, or the layout is not kept.
    std::vector<Drawn> theirs, ours;
    for (const Recording::Text &t : drawing.texts)
        appendRun(theirs, t.origin, t.width, t.fontKey + QLatin1Char('|') + t.color.name(QColor::HexArgb), t.text);
    std::vector<Run> runs;
    std::vector<int> starts;
    if (!out->place(text, &runs, &starts))
        return {};
    std::vector<int> theirStarts;
    for (const std::vector<Line> &block : out->m_lines)
        for (const Line &line : block)
            theirStarts.push_back(line.textStart);
    if (starts != theirStarts)
        return {};
    for (const Run &r : runs) {
        const Style &s = out->m_styles[size_t(r.style)];
        appendRun(ours, r.origin, s.metrics.horizontalAdvance(r.text), s.font.key() + QLatin1Char('|') + s.color.name(QColor::HexArgb), r.text);
    }
    if (!sameDrawing(theirs, ours))
        return {};
    drawing.texts.clear();
    return out;
}

namespace {

// Where rich text may break a line that is too long: only after a blank
// here; a text that would have to break elsewhere is laid out on its own.
bool breaksOnlyAtBlanks(QStringView text)
{
    static const QString plain = QStringLiteral(" .,:;()'\"#\u00aa\u00ba\u00b0\u00a0");
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber() || plain.contains(c); });
}

} // namespace

bool ReusedLayout::place(const PieceText &text, std::vector<Run> *runs, std::vector<int> *starts) const
{
    if (!text.readable || text.blocks.size() != m_lines.size())
        return false;
    struct Span
    {
        int style;
        int from, to;
    };
    for (size_t k = 0; k < text.blocks.size(); ++k) {
        const PieceText::Block &segments = text.blocks[k];
        const std::vector<int> &styles = m_segmentStyle[k];
        const std::vector<Line> &lines = m_lines[k];
        const std::vector<int> &perBreak = m_linesPerBreak[k];
        if (segments.size() != styles.size())
            return false;
        size_t s = 0;
        size_t lineIndex = 0;
        int offset = 0;   // of the line in the block's text
        for (size_t b = 0; b < perBreak.size(); ++b) {
            const int count = perBreak[b];
            // The text up to the next line break, with the style of each part.
            QString t;
            std::vector<Span> spans;
            for (; s < segments.size() && segments[s].node >= 0; ++s) {
                const QString &part = segments[s].text;
                if (part.isEmpty())
                    continue;
                if (styles[s] < 0)
                    return false;
                if (!spans.empty() && spans.back().style == styles[s])
                    spans.back().to += int(part.size());
                else
                    spans.push_back({styles[s], int(t.size()), int(t.size() + part.size())});
                t += part;
            }
            ++s;   // the line break
            // Blanks rich text keeps at the end of the block count in its
            // alignment.
            int keepTo = int(t.size());
            if (b + 1 == perBreak.size() && !spans.empty() && m_trailingBlanks[k] > 0) {
                t += QString(m_trailingBlanks[k], QLatin1Char(' '));
                spans.back().to = int(t.size());
                keepTo = int(t.size());
            } else {
                keepTo = -1;
            }
            auto measure = [&](int from, int to) {
                double w = 0;
                for (const Span &sp : spans) {
                    const int a = std::max(from, sp.from), b = std::min(to, sp.to);
                    if (a < b)
                        w += m_styles[size_t(sp.style)].advance(t.mid(a, b - a));
                }
                return w;
            };
            auto trimmedEnd = [&](int from, int to) {
                while (to > from && t.at(to - 1) == QLatin1Char(' '))
                    --to;
                return to;
            };
            // Broken into the lines the layout has for it, at blanks, as
            // many words on a line as fit.
            std::vector<std::pair<int, int>> ranges;
            int lineStart = 0, pos = 0;
            const int n = int(t.size());
            while (true) {
                if (ranges.size() >= size_t(count))
                    return false;
                const double room = lines[lineIndex + ranges.size()].width + 0.01;
                int wordEnd = int(t.indexOf(QLatin1Char(' '), pos));
                if (wordEnd < 0)
                    wordEnd = n;
                int next = wordEnd;
                while (next < n && t.at(next) == QLatin1Char(' '))
                    ++next;
                if (measure(lineStart, wordEnd) > room) {
                    if (pos == lineStart || !breaksOnlyAtBlanks(t))
                        return false;   // a word longer than its line
                    ranges.push_back({lineStart, pos});
                    lineStart = pos;
                    continue;
                }
                pos = next;
                if (pos >= n) {
                    ranges.push_back({lineStart, n});
                    break;
                }
            }
            if (ranges.size() != size_t(count))
                return false;
            for (const auto &[from, rawTo] : ranges) {
                const Line &line = lines[lineIndex++];
                if (starts)
                    starts->push_back(offset + from);
                const int to = rawTo == keepTo ? rawTo : trimmedEnd(from, rawTo);
                const double width = measure(from, to);
                double x = line.left;
                if (line.align & Qt::AlignRight)
                    x += line.width - width;
                else if (line.align & Qt::AlignHCenter)
                    x += (line.width - width) / 2;
                for (const Span &sp : spans) {
                    const int a = std::max(from, sp.from), b = std::min(to, sp.to);
                    if (a >= b)
                        continue;
                    Run run{QPointF(x, line.baseline), sp.style, t.mid(a, b - a)};
                    x += m_styles[size_t(sp.style)].advance(run.text);
                    runs->push_back(std::move(run));
                }
            }
            offset += n + 1;
        }
    }
    return true;
}

bool ReusedLayout::fits(const PieceText &text) const
{
    std::vector<Run> runs;
    return place(text, &runs);
}

void ReusedLayout::paint(QPainter &painter, const PieceText &text) const
{
    std::vector<Run> runs;
    if (!place(text, &runs))
        return;
    painter.save();
    m_drawing->replay(painter);
    // The layout's fonts are sized for its own resolution; the painter's
    // device may have another.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    std::vector<QFont> fonts;
    fonts.reserve(m_styles.size());
    for (const Style &s : m_styles) {
        QFont f = s.font;
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 96.0 / dpi);
        fonts.push_back(f);
    }
    int current = -1;
    for (const Run &run : runs) {
        const Style &style = m_styles[size_t(run.style)];
        if (run.style != current) {
            current = run.style;
            painter.setFont(fonts[size_t(current)]);
            painter.setPen(style.color);
        }
        // Into a PDF of our own the text goes as measured, not shaped again.
        if (!PdfDevice::drawRun(painter, run.origin, style.font, run.text, style.advance(run.text)))
            painter.drawText(run.origin, run.text);
    }
    painter.restore();
}

QString ReusedLayout::plainText(const PieceText &text)
{
    QStringList blocks;
    for (const PieceText::Block &b : text.blocks) {
        QString s;
        for (const PieceText::Segment &seg : b)
            s += seg.node < 0 ? QStringLiteral("\n") : seg.text;
        blocks << s;
    }
    return blocks.join(QLatin1Char('\n'));
}

} // namespace nomivar::reports
