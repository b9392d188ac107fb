/*
 * Writes a PDF file straight from QPainter calls. PdfEngine turns each drawing call into
 * content-stream operators for the current page. Images, transparency states and font subsets are
 * kept as objects shared across the whole document, and each page lists the ones it used. begin()
 * opens the file and reserves the catalog, page tree and information objects; newPage() closes one
 * page and starts the next; end() writes the fonts, then those three objects, the cross-reference
 * table and the trailer. PdfDevice owns the engine and reports the first write error, and
 * separately the first drawing it could not reproduce, so the caller can fall back to another way
 * of printing.
 */
#include "reports/core/pdfdevice.h"
#include "base/core/fileerrors.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTextItem>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace nomivar::reports {

namespace {

// Numbers in content streams: fixed point with at most `decimals` digits,
// trailing zeros dropped, written without QString (millions of them).
void putNum(QByteArray &out, double v, int decimals = 3)
{
    // Powers of ten indexed by `decimals`, so valid values run from 0 to 6. The value is rounded
    // once to an integer count of those steps. For example, 2.5 with 3 decimals becomes n = 2500,
    // so ip = 2 and fp = 500.
    static const long long scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const long long scale = scales[decimals];
    // NaN or infinity would make llround undefined, so they are written as 0.
    if (!std::isfinite(v))
        v = 0;
    long long n = std::llround(v * double(scale));
    // The sign is decided after rounding, so -0.0004 with 3 decimals rounds to 0 and prints "0"
    // with no minus sign, while -0.0006 prints "-0.001".
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buf[32];
    int len = 0;
    long long ip = n / scale;
    long long fp = n % scale;
    // The integer digits are produced lowest first and then reversed; the do/while writes at least
    // one digit, so 0 becomes "0".
    do {
        buf[len++] = char('0' + ip % 10);
        ip /= 10;
    } while (ip);
    std::reverse(buf, buf + len);
    // Only a nonzero fraction gets a point. Trailing zeros are stripped by dividing fp and
    // shrinking the digit count: fp = 500 becomes 5 with one digit, so 2.5 prints as "2.5 ", not
    // "2.500 ".
    if (fp) {
        buf[len++] = '.';
        int digits = decimals;
        while (fp % 10 == 0) {
            fp /= 10;
            --digits;
        }
        // The fraction digits are filled from the right so leading zeros survive. With 3 decimals,
        // fp = 5 and digits = 3 gives ".005".
        for (int i = digits - 1; i >= 0; --i) {
            buf[len + i] = char('0' + fp % 10);
            fp /= 10;
        }
        len += digits;
    }
    // Every number ends with a space, so callers can append an operator or the next number
    // directly.
    buf[len++] = ' ';
    out.append(buf, len);
}

// The six operands of a PDF "cm" or "Tm" matrix in Qt's order: a b c d e f. The linear part gets 5
// decimals so small scales such as 72/300 keep precision, and the translation gets 3.
void putMatrix(QByteArray &out, const QTransform &t)
{
    putNum(out, t.m11(), 5);
    putNum(out, t.m12(), 5);
    putNum(out, t.m21(), 5);
    putNum(out, t.m22(), 5);
    putNum(out, t.dx(), 3);
    putNum(out, t.dy(), 3);
}

// Four uppercase hex digits of the low 16 bits, as used for glyph codes in hex strings and for
// UTF-16 code units.
void putHex4(QByteArray &out, unsigned v)
{
    static const char digits[] = "0123456789ABCDEF";
    const char buf[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
    out.append(buf, 4);
}

// A text string for the document's information: UTF-16 with its mark, in hex.
QByteArray pdfTextString(const QString &s)
{
    // QChar iterates UTF-16 code units, so characters outside the BMP go out as their two
    // surrogate units, which is what a UTF-16 PDF text string expects.
    QByteArray out("<FEFF");
    for (QChar c : s)
        putHex4(out, c.unicode());
    out += '>';
    return out;
}

// zlib stream of `data` (qCompress puts the length before it).
QByteArray deflated(const QByteArray &data)
{
    // Level 1 favours speed over size. Dropping the 4-byte big-endian length that qCompress
    // prepends leaves a plain zlib stream, which is the format /FlateDecode reads.
    return qCompress(data, 1).mid(4);
}

quint16 be16(const QByteArray &b, int at)
{
    // The reads have no bounds check, so callers make sure that at + 1 lies inside `b`.
    return quint16((uchar(b.at(at)) << 8) | uchar(b.at(at + 1)));
}

quint32 be32(const QByteArray &b, int at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}

void putBe16(QByteArray &b, quint16 v)
{
    b += char(v >> 8);
    b += char(v & 0xff);
}

void putBe32(QByteArray &b, quint32 v)
{
    putBe16(b, quint16(v >> 16));
    putBe16(b, quint16(v & 0xffff));
}

void setBe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xff);
}

// The TrueType table checksum: the sum of the table read as big-endian 32-bit words, with a short
// last word padded with zero bytes, wrapping on overflow.
quint32 tableChecksum(const QByteArray &t)
{
    quint32 sum = 0;
    const int n = int(t.size());
    for (int i = 0; i < n; i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < n ? uchar(t.at(i + k)) : 0u);
        sum += word;
    }
    return sum;
}

// True when the transform is a uniform scale plus rotation, possibly mirrored, and has no
// projection. Both rows have the same squared length and are orthogonal, within a relative
// tolerance of 1e-6. The y-flipping device matrix on its own passes.
bool isSimilarity(const QTransform &t)
{
    const double a = t.m11() * t.m11() + t.m12() * t.m12();
    const double b = t.m21() * t.m21() + t.m22() * t.m22();
    const double cross = t.m11() * t.m21() + t.m12() * t.m22();
    return t.type() <= QTransform::TxRotate && std::abs(a - b) <= 1e-6 * std::max(a, b) && std::abs(cross) <= 1e-6 * std::max(a, b);
}

// putColour sets alpha 0xff on every colour it records, so this value with alpha 0 never matches
// one. Using it as the "current" colour forces the next colour to be written.
constexpr QRgb kUnknownColour = 0x00fffffe; // never a colour we write (alpha 0)

} // namespace

// One embedded font file: its tables as the font has them and the glyphs
// the document used, with the text each stands for.
struct PdfFont
{
    // Reserved when the font is first met so pages can refer to it. The object itself is written
    // only by writeFont() at end().
    int type0 = 0; // object number the pages refer to
    QByteArray resource; // "F3"
    QByteArray baseName;
    // Raw copies of the font's tables. cvt, fpgm and prep may be empty, and writeFont then leaves
    // them out of the subset.
    QByteArray head, hhea, maxp, hmtx, loca, glyf, cvt, fpgm, prep;
    int numGlyphs = 0;
    int unitsPerEm = 1000;
    int numHMetrics = 0;
    bool longLoca = false;
    // Indexed by glyph id, sized numGlyphs. Text drawing sets entries, and writeFont adds the
    // components of composite glyphs and glyph 0.
    std::vector<bool> used;
    // The first text each glyph was reached from, used for the ToUnicode map so copied text reads
    // back.
    std::map<quint16, QString> unicode;
    // Index of the last page whose resources list this font, so each page lists it once.
    int lastPage = -1;

    quint32 glyphOffset(int gid) const
    {
        // A short loca stores offsets halved in 16-bit words, and a long one stores 32-bit byte
        // offsets. gid + 1 is also read, so gid may run up to numGlyphs.
        return longLoca ? be32(loca, gid * 4) : quint32(be16(loca, gid * 2)) * 2;
    }
    int advance(int gid) const
    {
        // Glyphs past the last long metric share its advance, as hmtx defines. Each long metric is
        // 4 bytes, with the advance first. With no metrics, i is -1 and the advance is 0.
        const int i = std::min(gid, numHMetrics - 1);
        return i < 0 ? 0 : be16(hmtx, i * 4);
    }
};

// A font as the layout used it (family, style and size): its glyphs and
// advances in painter units, looked up once per character.
struct FontUse
{
    struct Glyph
    {
        // Glyph id 0 means the font has no glyph for the character, and the run then treats it as
        // missing.
        quint16 id = 0;
        // Set on the first lookup whether or not a glyph was found, so failed lookups are not
        // repeated.
        bool known = false;
        // The width the layout gave the character alone, in painter units, as taken from
        // QFontMetricsF.
        double advance = 0;
    };
    QRawFont raw;
    std::unique_ptr<QFontMetricsF> metrics; // shapes as the layout did
    PdfFont *pdf = nullptr;
    double pixelSize = 0;
    // Code points below 256 are held in this array, and the rest go in the hash.
    Glyph latin[256];
    QHash<char32_t, Glyph> others;
    // 128 × 128 entries indexed by first * 128 + second.
    std::vector<float> asciiPairs; // kerning of two ASCII characters, NaN until known
    QHash<quint64, float> otherPairs;
    quint16 space = 0;
    double spaceAdvance = 0;
};

struct PdfImage
{
    int object = 0;
    QByteArray resource;
    int lastPage = -1;
};

struct PdfAlpha
{
    int object = 0;
    QByteArray resource;
    int lastPage = -1;
};

class PdfEngine : public QPaintEngine
{
public:
    // The device matrix scales device pixels to points and flips y, because PDF's origin is at the
    // bottom left. With resolution 300, pixel (300, 0) maps to (72, page height).
    PdfEngine(const QString &path, const QString &title, const QString &creator, const QSizeF &pagePoints, int resolution)
        : QPaintEngine(PrimitiveTransform | PixmapTransform | PainterPaths | AlphaBlend | Antialiasing | ConstantOpacity
                      // Claimed so that they reach updateState() and mark the document.
                      | BlendModes | PorterDuff),
          m_file(path), m_title(title), m_creator(creator), m_pagePoints(pagePoints), m_resolution(resolution)
    {
        // With this as the initial matrix, drawing before any transform update goes through device
        // coordinates.
        m_device = QTransform(72.0 / resolution, 0, 0, -72.0 / resolution, 0, pagePoints.height());
        m_matrix = m_device;
    }

    bool begin(QPaintDevice *) override;
    bool end() override;
    void updateState(const QPaintEngineState &state) override;
    void drawRects(const QRectF *rects, int count) override;
    void drawLines(const QLineF *lines, int count) override;
    void drawPath(const QPainterPath &path) override;
    void drawPoints(const QPointF *points, int count) override;
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override;
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override;
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override;
    void paintImage(const QRectF &r, const QImage &image, const QRectF &sr, const QByteArray &key);
    void drawTextItem(const QPointF &p, const QTextItem &textItem) override;
    // A run of text `width` wide, its baseline starting at `p`.
    void drawRun(const QPointF &p, const QFont &font, const QString &text, double width, QTextItem::RenderFlags flags);
    Type type() const override { return User; }

    bool newPage();

    bool m_started = false;
    QString m_error;
    QString m_unsupported;

private:
    // Output
    int reserveObject();
    void startObject(int id);
    void write(const QByteArray &bytes);
    void writeStream(int id, const QByteArray &dict, const QByteArray &data, bool compress);
    void startPage();
    void finishPage();
    void writeFont(PdfFont &font);
    void fail(const QString &why);
    void markUnsupported(const QString &why);

    // Drawing
    void flushClip();
    void forgetState();
    void putColour(const QColor &colour, QRgb &current, const char *op);
    bool setFill(const QColor &c);
    bool setStroke(const QPen &pen, double unit);
    void setAlpha(int fill, int stroke);
    void putPath(const QPainterPath &path, const QTransform &t);
    void putPoints(const QPointF *points, int count, bool close, const QTransform &t);
    template<typename Geometry>
    void paintShape(bool fill, bool oddEven, Geometry geometry);
    double penWidthPoints(double unit) const;
    FontUse *fontFor(const QFont &font);
    PdfFont *pdfFontFor(const QRawFont &raw);
    const FontUse::Glyph &glyphFor(FontUse &use, char32_t cp);
    double kerning(FontUse &use, char32_t a, char32_t b);

    QFile m_file;
    QString m_title, m_creator;
    QSizeF m_pagePoints;
    int m_resolution;
    qint64 m_offset = 0;
    std::vector<qint64> m_xref{0};
    std::vector<int> m_pages;
    int m_pageIndex = -1;
    QByteArray m_content;
    std::vector<PdfFont *> m_pageFonts;
    std::vector<PdfAlpha *> m_pageAlphas;
    std::vector<PdfImage *> m_pageImages;

    // Painter state
    QTransform m_device; // device pixels to PDF points
    QTransform m_matrix; // painter coordinates to PDF points
    QPen m_pen;
    QBrush m_brush;
    double m_opacity = 1;
    QList<QPainterPath> m_clips; // in PDF points, all intersected
    QList<QPainterPath> m_disabledClips;
    bool m_clipDirty = false;
    bool m_clipOpen = false;

    // What the content stream has set (reset by Q and on each page)
    QRgb m_fill = kUnknownColour, m_stroke = kUnknownColour;
    int m_fillAlpha = 1000, m_strokeAlpha = 1000;
    double m_lineWidth = -1;
    int m_cap = -1, m_join = -1;
    double m_miter = -1;
    QByteArray m_dash;

    // Resources over the whole document
    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    QHash<QString, PdfFont *> m_fontsByName;
    std::vector<std::unique_ptr<FontUse>> m_uses;
    QHash<QString, FontUse *> m_usesByKey;
    QFont m_lastFont;
    FontUse *m_lastUse = nullptr;
    QHash<quint64, PdfAlpha *> m_alphas;
    std::vector<std::unique_ptr<PdfAlpha>> m_alphaStore;
    QHash<QByteArray, PdfImage *> m_images;
    std::vector<std::unique_ptr<PdfImage>> m_imageStore;
};

// Only the first failure is kept. write() stops once one is recorded, so later errors are
// consequences of it.
void PdfEngine::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
}

// Keeps the first reason only; drawing goes on after it.
void PdfEngine::markUnsupported(const QString &why)
{
    if (m_unsupported.isEmpty())
        m_unsupported = why;
}

// Slot 0 of m_xref is the free object 0. The new slot holds offset 0 until startObject() or
// finishPage() records where the object starts.
int PdfEngine::reserveObject()
{
    m_xref.push_back(0);
    return int(m_xref.size()) - 1;
}

void PdfEngine::write(const QByteArray &bytes)
{
    if (!m_error.isEmpty())
        return;
    // A short write records the error, and every later write() is then skipped.
    if (m_file.write(bytes) != bytes.size())
        fail(fileErrorText(m_file));
    m_offset += bytes.size();
}

void PdfEngine::startObject(int id)
{
    m_xref[id] = m_offset;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfEngine::writeStream(int id, const QByteArray &dict, const QByteArray &data, bool compress)
{
    const QByteArray body = compress ? deflated(data) : data;
    startObject(id);
    // /Length is the size of the body as stored, after compression.
    write("<< " + dict + (compress ? " /Filter /FlateDecode" : "") + " /Length " + QByteArray::number(body.size()) + " >>\nstream\n");
    write(body);
    write("\nendstream\nendobj\n");
}

bool PdfEngine::begin(QPaintDevice *)
{
    // Re-entering after end() reopens a new file, because end() clears m_started.
    if (m_started) {
        // A second painter on the same document goes on where the first left.
        return m_error.isEmpty();
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(fileErrorText(m_file));
        return false;
    }
    m_started = true;
    // The second line is a comment of bytes above 127, which by PDF convention marks the file as
    // binary for transfer tools.
    write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Fixing these three numbers lets every page name its parent as "2 0 R" before the page tree
    // is written at end().
    reserveObject(); // 1: catalog
    reserveObject(); // 2: page tree
    reserveObject(); // 3: information
    // The first page starts at once, so drawing can begin without a newPage() call.
    startPage();
    return m_error.isEmpty();
}

void PdfEngine::startPage()
{
    ++m_pageIndex;
    m_content.clear();
    m_content.reserve(64 * 1024);
    m_pageFonts.clear();
    m_pageAlphas.clear();
    m_pageImages.clear();
    m_clipOpen = false;
    // A new content stream starts with no clip, so a clip that is still in force must be written
    // again before the first drawing.
    m_clipDirty = !m_clips.isEmpty();
    forgetState();
}

// Matches what a fresh page or a "Q" leaves in the PDF graphics state: opaque alphas and a solid
// dash. Colours, width, caps, joins and miter are marked unknown so their first use writes them.
void PdfEngine::forgetState()
{
    m_fill = m_stroke = kUnknownColour;
    m_fillAlpha = m_strokeAlpha = 1000;
    m_lineWidth = -1;
    m_cap = m_join = -1;
    m_miter = -1;
    m_dash = "[] 0";
}

void PdfEngine::finishPage()
{
    // Closes the "q" that flushClip() opened, so the content stream's q/Q pairs balance.
    if (m_clipOpen)
        m_content += "Q\n";
    m_clipOpen = false;
    const int contents = reserveObject();
    writeStream(contents, QByteArray(), m_content, true);
    const int page = reserveObject();
    m_pages.push_back(page);
    // The page object is assembled with its own "obj" header, so its cross-reference offset is set
    // by hand below instead of through startObject().
    QByteArray dict = QByteArray::number(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    putNum(dict, m_pagePoints.width());
    putNum(dict, m_pagePoints.height());
    dict += "] /Contents " + QByteArray::number(contents) + " 0 R /Resources << /ProcSet [/PDF /Text /ImageB /ImageC]";
    // Only the fonts, transparency states and images drawn on this page are listed, because each
    // of them was added to the page's list once, the first time it was used on the page.
    if (!m_pageFonts.empty()) {
        dict += " /Font <<";
        for (const PdfFont *f : m_pageFonts)
            dict += " /" + f->resource + ' ' + QByteArray::number(f->type0) + " 0 R";
        dict += " >>";
    }
    if (!m_pageAlphas.empty()) {
        dict += " /ExtGState <<";
        for (const PdfAlpha *a : m_pageAlphas)
            dict += " /" + a->resource + ' ' + QByteArray::number(a->object) + " 0 R";
        dict += " >>";
    }
    if (!m_pageImages.empty()) {
        dict += " /XObject <<";
        for (const PdfImage *i : m_pageImages)
            dict += " /" + i->resource + ' ' + QByteArray::number(i->object) + " 0 R";
        dict += " >>";
    }
    dict += " >> >>\nendobj\n";
    m_xref[page] = m_offset;
    write(dict);
}

bool PdfEngine::newPage()
{
    // isActive() is the QPaintEngine flag for an open painter, so a page break without a painter
    // on the device does nothing.
    if (!m_started || !isActive())
        return false;
    finishPage();
    startPage();
    return m_error.isEmpty();
}

bool PdfEngine::end()
{
    if (!m_started)
        return false;
    // The page being drawn is written even if nothing was painted on it.
    finishPage();
    // Fonts come after all pages, because a subset can only be built once every glyph the document
    // uses is known.
    for (auto &font : m_fonts)
        writeFont(*font);
    QByteArray kids;
    kids.reserve(int(m_pages.size()) * 10);
    for (int p : m_pages)
        kids += QByteArray::number(p) + " 0 R ";
    startObject(2);
    write("<< /Type /Pages /Count " + QByteArray::number(qsizetype(m_pages.size())) + " /Kids [" + kids + "] >>\nendobj\n");
    startObject(1);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    startObject(3);
    write("<< /Title " + pdfTextString(m_title) + " /Creator " + pdfTextString(m_creator) + " /Producer " + pdfTextString(QStringLiteral("Nomivar"))
          + " >>\nendobj\n");
    const qint64 xrefAt = m_offset;
    // Each entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation and "n", with a
    // space and newline at the end. Object 0 heads the free list.
    QByteArray xref = "xref\n0 " + QByteArray::number(qsizetype(m_xref.size())) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < m_xref.size(); ++i)
        xref += QByteArray::number(m_xref[i]).rightJustified(10, '0') + " 00000 n \n";
    xref += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_xref.size())) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n"
            + QByteArray::number(xrefAt) + "\n%%EOF\n";
    write(xref);
    if (!m_file.flush())
        fail(fileErrorText(m_file));
    m_file.close();
    // Clearing m_started is what makes PdfDevice::ok() report success.
    m_started = false;
    return m_error.isEmpty();
}

// ---- Painter state

void PdfEngine::updateState(const QPaintEngineState &state)
{
    const DirtyFlags flags = state.state();
    // The painter's transform maps to device pixels, and the device matrix then maps to points, so
    // m_matrix takes painter coordinates straight to PDF points.
    if (flags & DirtyTransform)
        m_matrix = state.transform() * m_device;
    if (flags & DirtyPen) {
        m_pen = state.pen();
        // Such pens are still accepted here, but paintShape and drawRun skip them when they draw.
        if (m_pen.style() != Qt::NoPen && m_pen.brush().style() != Qt::SolidPattern)
            markUnsupported(QStringLiteral("un trazo con relleno que no es de un solo color"));
    }
    if (flags & DirtyBrush) {
        m_brush = state.brush();
        if (m_brush.style() != Qt::NoBrush && m_brush.style() != Qt::SolidPattern)
            markUnsupported(QStringLiteral("un relleno degradado o con trama"));
    }
    if (flags & DirtyOpacity)
        m_opacity = state.opacity();
    // Blend and Porter-Duff modes are claimed in the constructor only so that any mode other than
    // source-over arrives here and gets reported.
    if ((flags & DirtyCompositionMode) && state.compositionMode() != QPainter::CompositionMode_SourceOver)
        markUnsupported(QStringLiteral("un modo de composición"));
    if (flags & DirtyClipEnabled) {
        // Disabling the clip stashes the current paths, so that enabling it again restores them
        // without the painter resending them.
        if (!state.isClipEnabled() && !m_clips.isEmpty()) {
            m_disabledClips = m_clips;
            m_clips.clear();
            m_clipDirty = true;
        } else if (state.isClipEnabled() && m_clips.isEmpty() && !m_disabledClips.isEmpty()) {
            m_clips = m_disabledClips;
            m_clipDirty = true;
        }
    }
    // Clip paths are mapped to points when they are set, so later transform changes do not move
    // them. IntersectClip appends to the list, ReplaceClip starts a new list, and NoClip empties
    // it. Any stashed clip is dropped because a new one now applies.
    const auto clipTo = [this](const QPainterPath &path, Qt::ClipOperation op) {
        m_disabledClips.clear();
        if (op == Qt::NoClip) {
            m_clips.clear();
        } else {
            const QPainterPath mapped = m_matrix.map(path);
            if (op == Qt::ReplaceClip)
                m_clips.clear();
            m_clips.append(mapped);
        }
        m_clipDirty = true;
    };
    if (flags & DirtyClipPath)
        clipTo(state.clipPath(), state.clipOperation());
    if (flags & DirtyClipRegion) {
        QPainterPath path;
        // For NoClip the path stays empty, and clipTo ignores it.
        if (state.clipOperation() != Qt::NoClip)
            path.addRegion(state.clipRegion());
        clipTo(path, state.clipOperation());
    }
}

// PDF can only narrow the clip inside a saved state. To change it, the open "q" is closed first,
// which also resets colours and line style and is why forgetState() is needed, and a new "q" is
// then opened with each path intersected in turn.
void PdfEngine::flushClip()
{
    if (!m_clipDirty)
        return;
    m_clipDirty = false;
    if (m_clipOpen) {
        m_content += "Q\n";
        forgetState();
        m_clipOpen = false;
    }
    if (m_clips.isEmpty())
        return;
    m_content += "q\n";
    m_clipOpen = true;
    for (const QPainterPath &clip : std::as_const(m_clips)) {
        // The clip paths are already in points, so they are written with the identity.
        putPath(clip, QTransform());
        m_content += clip.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
    }
}

void PdfEngine::setAlpha(int fill, int stroke)
{
    if (fill == m_fillAlpha && stroke == m_strokeAlpha)
        return;
    // The fill and stroke alphas in thousandths, packed into one key. For example, fill 500 and
    // stroke 1000 give (500 << 32) | 1000.
    const quint64 key = (quint64(fill) << 32) | quint64(stroke);
    PdfAlpha *&alpha = m_alphas[key];
    // Each distinct pair becomes one ExtGState object, written at once and shared by every page
    // that uses it.
    if (!alpha) {
        m_alphaStore.push_back(std::make_unique<PdfAlpha>());
        alpha = m_alphaStore.back().get();
        alpha->object = reserveObject();
        alpha->resource = "G" + QByteArray::number(alpha->object);
        QByteArray dict = "<< /Type /ExtGState /ca ";
        putNum(dict, fill / 1000.0);
        dict += "/CA ";
        putNum(dict, stroke / 1000.0);
        dict += ">>";
        startObject(alpha->object);
        write(dict + "\nendobj\n");
    }
    if (alpha->lastPage != m_pageIndex) {
        alpha->lastPage = m_pageIndex;
        m_pageAlphas.push_back(alpha);
    }
    m_content += '/' + alpha->resource + " gs\n";
    m_fillAlpha = fill;
    m_strokeAlpha = stroke;
}

// Sets a colour with `op` unless `current` says it is set already.
void PdfEngine::putColour(const QColor &colour, QRgb &current, const char *op)
{
    // The colour's alpha is carried by the ExtGState, so only the RGB part is compared and
    // written, as three numbers from 0 to 1.
    const QRgb rgb = colour.rgb() | 0xff000000u;
    if (rgb == current)
        return;
    putNum(m_content, qRed(rgb) / 255.0);
    putNum(m_content, qGreen(rgb) / 255.0);
    putNum(m_content, qBlue(rgb) / 255.0);
    m_content += op;
    current = rgb;
}

bool PdfEngine::setFill(const QColor &colour)
{
    // Alpha in thousandths is colour alpha × painter opacity. For example, 0.5 × 0.8 gives 400.
    // Zero means nothing visible, and false tells the caller to skip the fill.
    const int alpha = int(std::lround(colour.alphaF() * m_opacity * 1000));
    if (alpha <= 0)
        return false;
    setAlpha(alpha, m_strokeAlpha);
    putColour(colour, m_fill, "rg\n");
    return true;
}

double PdfEngine::penWidthPoints(double unit) const
{
    // A cosmetic pen's width is in device pixels whatever the transform, so it is converted to
    // points directly: 1 px at 300 dpi is 0.24 pt.
    if (m_pen.isCosmetic())
        return m_pen.widthF() * 72.0 / m_resolution;
    return m_pen.widthF() * unit;
}

// Sets the stroke colour and line style; `unit` is the length in the
// coordinates the path is written in of one painter unit.
bool PdfEngine::setStroke(const QPen &pen, double unit)
{
    const QColor colour = pen.color();
    const int alpha = int(std::lround(colour.alphaF() * m_opacity * 1000));
    if (alpha <= 0)
        return false;
    setAlpha(m_fillAlpha, alpha);
    putColour(colour, m_stroke, "RG\n");
    const double width = penWidthPoints(unit);
    if (width != m_lineWidth) {
        putNum(m_content, width, 4);
        m_content += "w\n";
        m_lineWidth = width;
    }
    // Qt's flat, round and square caps map to PDF's butt (0), round (1) and projecting square (2)
    // caps. Miter joins, including SVG miter, map to 0.
    const int cap = pen.capStyle() == Qt::RoundCap ? 1 : pen.capStyle() == Qt::SquareCap ? 2 : 0;
    if (cap != m_cap) {
        m_content += QByteArray::number(cap) + " J\n";
        m_cap = cap;
    }
    const int join = pen.joinStyle() == Qt::RoundJoin ? 1 : pen.joinStyle() == Qt::BevelJoin ? 2 : 0;
    if (join != m_join) {
        m_content += QByteArray::number(join) + " j\n";
        m_join = join;
    }
    // The miter limit only matters for miter joins. PDF requires at least 1, so smaller Qt limits
    // are raised to 1 when written.
    if (join == 0 && pen.miterLimit() != m_miter) {
        putNum(m_content, std::max(1.0, pen.miterLimit()));
        m_content += "M\n";
        m_miter = pen.miterLimit();
    }
    QByteArray dash = "[";
    if (pen.style() != Qt::SolidLine) {
        // Dashes are in pen widths; a hairline's are in device pixels.
        const double step = width > 0 ? width : 72.0 / m_resolution;
        for (double d : pen.dashPattern())
            putNum(dash, d * step);
        dash += "] ";
        putNum(dash, pen.dashOffset() * step);
        // Drops the space that putNum left after the offset, so the string compares equal to the
        // "[] 0" form used for solid lines.
        dash.chop(1);
    } else {
        dash += "] 0";
    }
    if (dash != m_dash) {
        m_content += dash + " d\n";
        m_dash = dash;
    }
    return true;
}

void PdfEngine::putPoints(const QPointF *points, int count, bool close, const QTransform &t)
{
    for (int i = 0; i < count; ++i) {
        const QPointF q = t.map(points[i]);
        putNum(m_content, q.x());
        putNum(m_content, q.y());
        // The first point starts the subpath and each later one adds a straight segment. A single
        // point gives only a move.
        m_content += i == 0 ? "m\n" : "l\n";
    }
    if (close)
        m_content += "h\n";
}

void PdfEngine::putPath(const QPainterPath &path, const QTransform &t)
{
    QPointF start, last;
    bool open = false;
    // A subpath that ends where it began is closed with "h", so its last corner is joined by the
    // pen instead of being capped.
    const auto closeIfBack = [&] {
        if (open && start == last)
            m_content += "h\n";
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: {
            closeIfBack();
            start = last = QPointF(e.x, e.y);
            const QPointF q = t.map(start);
            putNum(m_content, q.x());
            putNum(m_content, q.y());
            m_content += "m\n";
            open = true;
            break;
        }
        case QPainterPath::LineToElement: {
            last = QPointF(e.x, e.y);
            const QPointF q = t.map(last);
            putNum(m_content, q.x());
            putNum(m_content, q.y());
            m_content += "l\n";
            break;
        }
        case QPainterPath::CurveToElement: {
            // Qt stores a cubic curve as a CurveToElement, which is the first control point,
            // followed by two CurveToDataElements. The three are written as one "c", and the two
            // data elements are skipped by the loop.
            for (int k = 0; k < 3 && i + k < path.elementCount(); ++k) {
                const QPainterPath::Element &c = path.elementAt(i + k);
                const QPointF q = t.map(QPointF(c.x, c.y));
                putNum(m_content, q.x());
                putNum(m_content, q.y());
                last = QPointF(c.x, c.y);
            }
            m_content += "c\n";
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    closeIfBack();
}

// Fills and strokes what `geometry(t)` writes with the current brush and
// pen. Strokes under a transform that is not a plain scale and rotation
// are written in painter coordinates under that transform, so the pen
// keeps Qt's shape.
template<typename Geometry>
void PdfEngine::paintShape(bool fill, bool oddEven, Geometry geometry)
{
    // Only solid brushes and solid pen brushes are painted. Others were reported by updateState()
    // and leave the shape unfilled or unstroked.
    fill = fill && m_brush.style() == Qt::SolidPattern;
    bool stroke = m_pen.style() != Qt::NoPen && m_pen.brush().style() == Qt::SolidPattern;
    if (!fill && !stroke)
        return;
    // The clip is written before any colour or alpha, because a clip change emits "Q", which would
    // discard them.
    flushClip();
    if (fill)
        fill = setFill(m_brush.color());
    const bool similar = !stroke || isSimilarity(m_matrix);
    if (similar) {
        if (stroke)
            stroke = setStroke(m_pen, std::sqrt(std::abs(m_matrix.determinant())));
        // A fill or stroke that is fully transparent was rejected above. If neither is left,
        // nothing is written, not even the path.
        if (!fill && !stroke)
            return;
        geometry(m_matrix);
    } else {
        // Inside q/Q: the line style set here is gone after it.
        const QRgb savedStroke = m_stroke;
        // The fill colour and alpha set before the "q" survive the "Q". Anything setStroke changes
        // inside it does not, so every cached value is put back after the "Q".
        const int savedAlpha = m_strokeAlpha, savedFillAlpha = m_fillAlpha, savedCap = m_cap, savedJoin = m_join;
        const double savedWidth = m_lineWidth, savedMiter = m_miter;
        const QByteArray savedDash = m_dash;
        const QRgb savedFill = m_fill;
        m_content += "q\n";
        putMatrix(m_content, m_matrix);
        m_content += "cm\n";
        stroke = setStroke(m_pen, 1.0);
        if (m_pen.isCosmetic()) {
            // Cosmetic widths are in device pixels whatever the transform.
            putNum(m_content, m_pen.widthF() * 72.0 / m_resolution / std::sqrt(std::abs(m_matrix.determinant())), 5);
            m_content += "w\n";
        }
        geometry(QTransform());
        // With nothing to paint, "n" still ends the path, which the open q/Q needs.
        m_content += fill && stroke ? (oddEven ? "B*\n" : "B\n") : fill ? (oddEven ? "f*\n" : "f\n") : stroke ? "S\n" : "n\n";
        m_content += "Q\n";
        m_stroke = savedStroke;
        m_strokeAlpha = savedAlpha;
        m_fillAlpha = savedFillAlpha;
        m_cap = savedCap;
        m_join = savedJoin;
        m_lineWidth = savedWidth;
        m_miter = savedMiter;
        m_dash = savedDash;
        m_fill = savedFill;
        return;
    }
    m_content += fill && stroke ? (oddEven ? "B*\n" : "B\n") : fill ? (oddEven ? "f*\n" : "f\n") : "S\n";
}

void PdfEngine::drawRects(const QRectF *rects, int count)
{
    paintShape(true, false, [&](const QTransform &t) {
        // Under a plain scale or translation a rectangle stays axis-aligned, so "re" is enough.
        // Its height comes out negative because of the y flip, which "re" accepts.
        const bool straight = t.type() <= QTransform::TxScale;
        for (int i = 0; i < count; ++i) {
            const QRectF &r = rects[i];
            if (straight) {
                const QPointF a = t.map(r.topLeft());
                const QPointF b = t.map(r.bottomRight());
                putNum(m_content, a.x());
                putNum(m_content, a.y());
                putNum(m_content, b.x() - a.x());
                putNum(m_content, b.y() - a.y());
                m_content += "re\n";
            } else {
                const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
                putPoints(corners, 4, true, t);
            }
        }
    });
}

void PdfEngine::drawLines(const QLineF *lines, int count)
{
    paintShape(false, false, [&](const QTransform &t) {
        for (int i = 0; i < count; ++i) {
            const QPointF ends[2] = {lines[i].p1(), lines[i].p2()};
            putPoints(ends, 2, false, t);
        }
    });
}

void PdfEngine::drawPoints(const QPointF *points, int count)
{
    paintShape(false, false, [&](const QTransform &t) {
        for (int i = 0; i < count; ++i) {
            // Each point is stroked as a zero-length line from the point to itself.
            const QPointF ends[2] = {points[i], points[i]};
            putPoints(ends, 2, false, t);
        }
    });
}

void PdfEngine::drawPath(const QPainterPath &path)
{
    paintShape(true, path.fillRule() == Qt::OddEvenFill, [&](const QTransform &t) { putPath(path, t); });
}

void PdfEngine::drawPolygon(const QPointF *points, int count, PolygonDrawMode mode)
{
    if (count <= 0)
        return;
    // A polyline is neither filled nor closed.
    const bool polyline = mode == PolylineMode;
    paintShape(!polyline, mode == OddEvenMode, [&](const QTransform &t) { putPoints(points, count, !polyline, t); });
}

// ---- Images

void PdfEngine::drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr)
{
    // The "p" and "i" prefixes keep pixmap and image cache keys apart in the same image table.
    if (!pm.isNull() && !r.isEmpty())
        paintImage(r, pm.toImage(), sr, "p" + QByteArray::number(pm.cacheKey()));
}

void PdfEngine::drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags)
{
    if (!image.isNull() && !r.isEmpty())
        paintImage(r, image, sr, "i" + QByteArray::number(image.cacheKey()));
}

// An image is written once however many pages show it (a logo on every
// receipt): `key` is its pixmap's or image's cache key.
void PdfEngine::paintImage(const QRectF &r, const QImage &image, const QRectF &sr, const QByteArray &key)
{
    // The source rectangle is rounded out to whole pixels and cut to the image. A source lying
    // wholly outside it draws nothing.
    const QRect source = sr.toAlignedRect().intersected(image.rect());
    if (source.isEmpty())
        return;
    // The cache name includes the source rectangle, so different crops of the same image are
    // separate objects, while repeats of the same crop share one.
    const QByteArray name = key + '/' + QByteArray::number(source.x()) + ',' + QByteArray::number(source.y())
                     + ',' + QByteArray::number(source.width()) + ',' + QByteArray::number(source.height());
    PdfImage *&entry = m_images[name];
    if (!entry) {
        m_imageStore.push_back(std::make_unique<PdfImage>());
        entry = m_imageStore.back().get();
        const QImage part = source == image.rect() ? image : image.copy(source);
        const int w = part.width(), h = part.height();
        int mask = 0;
        // A soft mask is written only when some pixel is actually not opaque. An alpha channel
        // that is fully 255 adds no mask.
        if (part.hasAlphaChannel()) {
            const QImage argb = part.convertToFormat(QImage::Format_ARGB32);
            QByteArray alpha(qsizetype(w) * h, Qt::Uninitialized);
            bool translucent = false;
            for (int y = 0; y < h; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    const int a = qAlpha(line[x]);
                    alpha[qsizetype(y) * w + x] = char(a);
                    translucent = translucent || a != 255;
                }
            }
            if (translucent) {
                mask = reserveObject();
                writeStream(mask, "/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h)
                                      + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                            alpha, true);
            }
        }
        const QImage rgb = part.convertToFormat(QImage::Format_RGB888);
        QByteArray pixels;
        pixels.reserve(qsizetype(w) * h * 3);
        // Rows are copied one by one because QImage pads each scanline to 4 bytes, while the PDF
        // stream needs w × 3 bytes per row with no padding.
        for (int y = 0; y < h; ++y)
            pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(w) * 3);
        entry->object = reserveObject();
        entry->resource = "Im" + QByteArray::number(entry->object);
        QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h)
                          + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
        if (mask)
            dict += " /SMask " + QByteArray::number(mask) + " 0 R";
        writeStream(entry->object, dict, pixels, true);
    }
    // The image is listed in the page's resources before the opacity check below, so it may be
    // listed on a page where it ends up not drawn.
    if (entry->lastPage != m_pageIndex) {
        entry->lastPage = m_pageIndex;
        m_pageImages.push_back(entry);
    }
    flushClip();
    const int alpha = int(std::lround(m_opacity * 1000));
    if (alpha <= 0)
        return;
    setAlpha(alpha, m_strokeAlpha);
    // The image's unit square, top row first, onto the target rectangle.
    const QTransform place = QTransform(r.width(), 0, 0, -r.height(), r.x(), r.y() + r.height()) * m_matrix;
    m_content += "q\n";
    putMatrix(m_content, place);
    m_content += "cm\n/" + entry->resource + " Do\nQ\n";
}

// ---- Text

PdfFont *PdfEngine::pdfFontFor(const QRawFont &raw)
{
    // One embedded font per family and style, shared by every size and every FontUse of it.
    const QString name = raw.familyName() + QLatin1Char('|') + raw.styleName();
    PdfFont *&font = m_fontsByName[name];
    if (font)
        return font;
    const QByteArray glyf = raw.fontTable("glyf");
    const QByteArray loca = raw.fontTable("loca");
    const QByteArray head = raw.fontTable("head");
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray maxp = raw.fontTable("maxp");
    const QByteArray hmtx = raw.fontTable("hmtx");
    // Only fonts with TrueType outlines are embedded. The size checks cover the fields read below:
    // head offsets 18, 36 to 42 and 50, hhea offsets 4, 6 and 34, and maxp offset 4.
    if (glyf.isEmpty() || loca.isEmpty() || head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || hmtx.isEmpty())
        return nullptr;
    m_fonts.push_back(std::make_unique<PdfFont>());
    font = m_fonts.back().get();
    font->glyf = glyf;
    font->loca = loca;
    font->head = head;
    font->hhea = hhea;
    font->maxp = maxp;
    font->hmtx = hmtx;
    font->cvt = raw.fontTable("cvt ");
    font->fpgm = raw.fontTable("fpgm");
    font->prep = raw.fontTable("prep");
    font->numGlyphs = be16(maxp, 4);
    // unitsPerEm is clamped to at least 16, so the divisions that use it stay finite.
    font->unitsPerEm = std::max<int>(16, be16(head, 18));
    font->longLoca = be16(head, 50) != 0;
    // The count is capped to the metrics hmtx really holds, so advance() stays inside the table.
    font->numHMetrics = std::min<int>(be16(hhea, 34), int(hmtx.size() / 4));
    font->used.assign(font->numGlyphs, false);
    font->type0 = reserveObject();
    font->resource = "F" + QByteArray::number(font->type0);
    // A subset's name starts with a tag of six capitals of its own.
    QByteArray tag;
    // Base-26 digits of the font count, lowest first. For example, the first font gives "BAAAAA".
    for (int n = int(m_fonts.size()), i = 0; i < 6; ++i, n /= 26)
        tag += char('A' + n % 26);
    QByteArray base;
    // Only ASCII letters and digits of the family and style are kept, so "Sans" with "Bold" gives
    // "SansBold", and a name with none of them falls back to "Font".
    for (QChar c : raw.familyName() + raw.styleName())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            base += char(c.unicode());
    font->baseName = tag + '+' + (base.isEmpty() ? QByteArray("Font") : base);
    return font;
}

FontUse *PdfEngine::fontFor(const QFont &font)
{
    // Consecutive runs usually share a font, so the last one is checked before building the key.
    if (m_lastUse && font == m_lastFont)
        return m_lastUse;
    const QString key = font.key();
    FontUse *&use = m_usesByKey[key];
    if (!use) {
        m_uses.push_back(std::make_unique<FontUse>());
        use = m_uses.back().get();
        use->raw = QRawFont::fromFont(font);
        use->metrics = std::make_unique<QFontMetricsF>(font);
        use->asciiPairs.assign(128 * 128, std::numeric_limits<float>::quiet_NaN());
        use->pixelSize = use->raw.pixelSize();
        // A percentage of 0 is the unset default, as 100 is.
        const bool spaced = font.letterSpacingType() == QFont::PercentageSpacing ? font.letterSpacing() != 0 && font.letterSpacing() != 100
                                                                                 : font.letterSpacing() != 0;
        // Each branch that reports a problem leaves `pdf` null, and drawRun then draws no text in
        // this font. The use stays cached, so the report and the checks happen only once per font
        // key.
        if (!use->raw.isValid()) {
            markUnsupported(QStringLiteral("la letra %1 no se pudo leer").arg(font.family()));
        } else if (font.capitalization() != QFont::MixedCase || spaced || (font.stretch() != QFont::AnyStretch && font.stretch() != QFont::Unstretched)) {
            // The layout changed the letters or their spacing: the text
            // item's characters alone would not draw what it shaped.
            markUnsupported(QStringLiteral("la letra %1 con mayúsculas, espaciado o ancho cambiados").arg(font.family()));
        } else if ((font.style() != QFont::StyleNormal) != (use->raw.style() != QFont::StyleNormal)
                   || (font.weight() >= QFont::DemiBold) != (use->raw.weight() >= QFont::DemiBold)) {
            // Qt would slant or embolden the letters itself.
            markUnsupported(QStringLiteral("la letra %1 no tiene el estilo pedido").arg(font.family()));
        } else {
            use->pdf = pdfFontFor(use->raw);
            if (!use->pdf)
                markUnsupported(QStringLiteral("la letra %1 no tiene contornos TrueType").arg(use->raw.familyName()));
        }
        if (use->pdf) {
            // The space glyph is looked up once here. It stands in for whitespace characters the
            // font has no glyph for.
            const FontUse::Glyph &space = glyphFor(*use, U' ');
            use->space = space.id;
            use->spaceAdvance = space.advance;
        }
    }
    m_lastFont = font;
    m_lastUse = use;
    return use;
}

const FontUse::Glyph &PdfEngine::glyphFor(FontUse &use, char32_t cp)
{
    FontUse::Glyph &g = cp < 256 ? use.latin[cp] : use.others[cp];
    if (g.known)
        return g;
    g.known = true;
    const char32_t one[1] = {cp};
    const QString s = QString::fromUcs4(one, 1);
    const QList<quint32> ids = use.raw.glyphIndexesForString(s);
    // A character counts as drawable only if it maps to a single glyph other than .notdef, inside
    // the font's glyph count, so used[] and loca can be indexed with it.
    if (ids.size() == 1 && ids.first() != 0 && ids.first() < quint32(use.pdf->numGlyphs)) {
        g.id = quint16(ids.first());
        g.advance = use.metrics->horizontalAdvance(s);
        PdfFont &f = *use.pdf;
        // The first text seen for a glyph wins, so later characters sharing the glyph do not
        // change what it copies as.
        if (!f.unicode.count(g.id))
            f.unicode[g.id] = s;
    }
    return g;
}

// How much closer (negative) or farther the layout sets `b` after `a` than
// their own advances say: the font's kerning, learnt once per pair.
double PdfEngine::kerning(FontUse &use, char32_t a, char32_t b)
{
    float *known = nullptr;
    if (a < 128 && b < 128) {
        known = &use.asciiPairs[a * 128 + b];
        if (!std::isnan(*known))
            return *known;
    } else {
        const auto it = use.otherPairs.constFind((quint64(a) << 32) | b);
        if (it != use.otherPairs.constEnd())
            return *it;
    }
    const char32_t pair[2] = {a, b};
    // The shaped width of the pair minus each character's own advance. For example, a pair 14.2
    // wide from advances 7.5 and 7.3 gives -0.6. It is measured through QFontMetricsF so it
    // matches what the layout did.
    double k = use.metrics->horizontalAdvance(QString::fromUcs4(pair, 2)) - glyphFor(use, a).advance - glyphFor(use, b).advance;
    // Rounding noise is stored as exactly 0. The stored value is never NaN, so it never looks
    // unknown again.
    if (std::abs(k) < 1e-4)
        k = 0;
    if (known)
        *known = float(k);
    else
        use.otherPairs.insert((quint64(a) << 32) | b, float(k));
    return k;
}

void PdfEngine::drawTextItem(const QPointF &p, const QTextItem &textItem)
{
    drawRun(p, textItem.font(), textItem.text(), textItem.width(), textItem.renderFlags());
}

void PdfEngine::drawRun(const QPointF &p, const QFont &runFont, const QString &text, double width, QTextItem::RenderFlags flags)
{
    FontUse *use = fontFor(runFont);
    if (!use->pdf)
        return;
    if (flags & QTextItem::RightToLeft)
        markUnsupported(QStringLiteral("texto de derecha a izquierda"));
    struct Placed
    {
        quint16 id;
        double advance;
        bool space;
    };
    QVarLengthArray<Placed, 64> glyphs;
    double natural = 0;
    int spaces = 0;
    char32_t previous = 0;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        // Surrogate pairs are joined into one code point. A lone surrogate is looked up as it
        // stands.
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        const FontUse::Glyph &g = glyphFor(*use, cp);
        if (g.id) {
            const bool space = cp == U' ' || cp == 0xa0;
            if (previous) {
                const double k = kerning(*use, previous, cp);
                // The kerning is added to the previous glyph's advance, because TJ adjustments
                // move the glyph that follows.
                glyphs.back().advance += k;
                natural += k;
            }
            glyphs.append({g.id, g.advance, space});
            natural += g.advance;
            spaces += space;
            previous = cp;
            continue;
        }
        // A character without a glyph breaks the kerning chain, so no pair is measured across it.
        previous = 0;
        // Whitespace and the noncharacters U+FDD0 and U+FDD1 become the font's space glyph. Format
        // and control characters are dropped without a report, and any other missing character is
        // reported.
        if (QChar::isSpace(cp) || cp == 0xfdd0 || cp == 0xfdd1) {
            glyphs.append({use->space, use->spaceAdvance, true});
            natural += use->spaceAdvance;
            ++spaces;
        } else if (QChar::category(cp) != QChar::Other_Format && QChar::category(cp) != QChar::Other_Control) {
            markUnsupported(QStringLiteral("el carácter U+%1 no está en la letra %2")
                                .arg(quint32(cp), 4, 16, QLatin1Char('0'))
                                .arg(use->raw.familyName()));
        }
    }
    if (glyphs.isEmpty())
        return;
    // Text is painted with the pen's colour through the fill colour, so without a solid pen
    // nothing is drawn.
    if (m_pen.style() == Qt::NoPen)
        return;
    if (m_pen.brush().style() != Qt::SolidPattern)
        return;
    flushClip();
    if (!setFill(m_pen.color()))
        return;
    PdfFont &font = *use->pdf;
    if (font.lastPage != m_pageIndex) {
        font.lastPage = m_pageIndex;
        m_pageFonts.push_back(&font);
    }
    // The layout gave the run its width: spread what our advances miss
    // over the spaces when it is justification, else over every glyph.
    const double diff = width - natural;
    double perSpace = 0, stretch = 1;
    // Justification shows as extra width greater than 0.25 units on a run that has spaces. For
    // example, width 100, natural 96 and 4 spaces gives 1 unit added after each space. Otherwise
    // every advance is scaled by width / natural.
    if (spaces > 0 && diff > 0.25)
        perSpace = diff / spaces;
    else if (natural > 0)
        stretch = width / natural;
    const double px = use->pixelSize;
    // The font is set at size 1 and the text matrix scales by the pixel size and flips y, so one
    // text-space unit is one pixel at the font's size.
    const QTransform tm = QTransform(px, 0, 0, -px, p.x(), p.y()) * m_matrix;
    m_content += "BT\n/" + font.resource + " 1 Tf\n";
    putMatrix(m_content, tm);
    m_content += "Tm\n[<";
    // TJ numbers are in thousandths of text space. toText converts painter units into those, and
    // fontUnits converts the font's design units into them.
    const double toText = 1000.0 / px;
    const double fontUnits = 1000.0 / font.unitsPerEm;
    for (int i = 0; i < glyphs.size(); ++i) {
        const Placed &g = glyphs.at(i);
        font.used[g.id] = true;
        // With Identity-H encoding each 2-byte code is the glyph id itself.
        putHex4(m_content, g.id);
        if (i + 1 == glyphs.size())
            break;
        // The last glyph gets no adjustment, because nothing follows it in the run.
        const double wanted = (g.advance * stretch + (g.space ? perSpace : 0)) * toText;
        // A positive TJ number moves the next glyph left. It is the font's own advance minus the
        // advance the layout wants. For example, advance 1139 at 2048 units per em is 556.15,
        // against 550 wanted (6.6 painter units at 12 px), giving an adjustment of 6.15.
        const double adjust = font.advance(g.id) * fontUnits - wanted;
        // Differences under 0.05 thousandths are left out, to keep the stream short.
        if (std::abs(adjust) >= 0.05) {
            m_content += "> ";
            putNum(m_content, adjust, 2);
            m_content += '<';
        }
    }
    m_content += ">] TJ\nET\n";
}

// ---- Fonts

void PdfEngine::writeFont(PdfFont &font)
{
    // The glyphs used and the parts of composite ones; .notdef always.
    std::vector<int> pending;
    // Glyph 0, .notdef, is kept in every subset.
    font.used[0] = true;
    for (int g = 0; g < font.numGlyphs; ++g)
        if (font.used[g])
            pending.push_back(g);
    while (!pending.empty()) {
        const int g = pending.back();
        pending.pop_back();
        const quint32 from = font.glyphOffset(g), to = font.glyphOffset(g + 1);
        // Glyphs with no data, only a 10-byte header, or an end past the table have no components
        // to follow.
        if (to <= from + 10 || to > quint32(font.glyf.size()))
            continue;
        // A negative contour count marks a composite glyph. Its components start after the 10-byte
        // header.
        if (qint16(be16(font.glyf, int(from))) >= 0)
            continue;
        int at = int(from) + 10;
        for (;;) {
            if (at + 4 > int(to))
                break;
            // Each component starts with a flag word and the glyph index. Its offsets take 4 bytes
            // when flag 0x0001 is set and 2 otherwise, followed by 2, 4 or 8 bytes of scale for
            // flags 0x0008, 0x0040 or 0x0080. Flag 0x0020 says another component follows.
            const quint16 flags = be16(font.glyf, at);
            const quint16 part = be16(font.glyf, at + 2);
            // Components that are found are pushed again, so components of nested composites are
            // kept too. The used check stops a glyph from being queued twice.
            if (part < font.numGlyphs && !font.used[part]) {
                font.used[part] = true;
                pending.push_back(part);
            }
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020))
                break;
        }
    }
    // Glyph ids are left unchanged, so codes in the pages need no remapping. Unused glyphs get a
    // zero-length entry, where two equal loca offsets follow each other.
    QByteArray glyf, loca;
    for (int g = 0; g < font.numGlyphs; ++g) {
        putBe32(loca, quint32(glyf.size()));
        if (!font.used[g])
            continue;
        const quint32 from = font.glyphOffset(g), to = font.glyphOffset(g + 1);
        if (to > from && to <= quint32(font.glyf.size())) {
            glyf += font.glyf.mid(from, to - from);
            // Each kept glyph is padded to a 4-byte boundary.
            while (glyf.size() % 4)
                glyf += '\0';
        }
    }
    putBe32(loca, quint32(glyf.size()));
    QByteArray head = font.head;
    // The new loca uses 32-bit offsets, so indexToLocFormat is set to 1. The whole-font checksum
    // adjustment at bytes 8 to 11 is zeroed.
    setBe16(head, 50, 1); // long offsets
    head[8] = head[9] = head[10] = head[11] = 0;

    // A std::map keeps the tags in byte order, which the table directory requires for its binary
    // search. The four-character tag "cvt " with its space sorts first.
    std::map<QByteArray, QByteArray> tables{{"head", head}, {"hhea", font.hhea}, {"maxp", font.maxp}, {"hmtx", font.hmtx}, {"loca", loca}, {"glyf", glyf}};
    if (!font.cvt.isEmpty())
        tables["cvt "] = font.cvt;
    if (!font.fpgm.isEmpty())
        tables["fpgm"] = font.fpgm;
    if (!font.prep.isEmpty())
        tables["prep"] = font.prep;
    QByteArray file;
    const int count = int(tables.size());
    // The directory's search fields. With 9 tables, power is 8, searchRange 128, entrySelector 3
    // and rangeShift 16.
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    putBe32(file, 0x00010000);
    putBe16(file, quint16(count));
    putBe16(file, quint16(power * 16));
    putBe16(file, quint16(log2));
    putBe16(file, quint16(count * 16 - power * 16));
    // Table data starts after the 12-byte header and 16 bytes per directory entry. Each checksum
    // and length is taken from the unpadded table.
    quint32 at = 12 + 16 * count;
    QByteArray bodies;
    for (const auto &[tag, data] : tables) {
        file += tag;
        putBe32(file, tableChecksum(data));
        putBe32(file, at + quint32(bodies.size()));
        putBe32(file, quint32(data.size()));
        bodies += data;
        while (bodies.size() % 4)
            bodies += '\0';
    }
    file += bodies;

    const int fontFile = reserveObject();
    // /Length1 is the size of the font file before compression.
    writeStream(fontFile, "/Length1 " + QByteArray::number(file.size()), file, true);

    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint16, QString>> mapped;
    // Only glyphs reached from text get an entry. Components of composites and .notdef have none.
    for (const auto &[gid, text] : font.unicode)
        if (font.used[gid])
            mapped.emplace_back(gid, text);
    // Entries are written in blocks of at most 100, the limit a CMap allows for one beginbfchar
    // section.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t end = std::min(mapped.size(), i + 100);
        cmap += QByteArray::number(qsizetype(end - i)) + " beginbfchar\n";
        for (size_t k = i; k < end; ++k) {
            cmap += '<';
            putHex4(cmap, mapped[k].first);
            cmap += "> <";
            for (QChar c : mapped[k].second)
                putHex4(cmap, c.unicode());
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicode = reserveObject();
    writeStream(toUnicode, QByteArray(), cmap, true);

    const double scale = 1000.0 / font.unitsPerEm;
    const auto scaled = [&](int v) { return QByteArray::number(qRound(v * scale)); };
    const int descriptor = reserveObject();
    startObject(descriptor);
    // All metrics are given in thousandths of an em. The bounding box comes from head's xMin,
    // yMin, xMax and yMax, and the ascent and descent from hhea. The ascent is also given as the
    // cap height.
    write("<< /Type /FontDescriptor /FontName /" + font.baseName + " /Flags 4 /FontBBox [" + scaled(qint16(be16(font.head, 36))) + ' '
          + scaled(qint16(be16(font.head, 38))) + ' ' + scaled(qint16(be16(font.head, 40))) + ' ' + scaled(qint16(be16(font.head, 42)))
          + "] /ItalicAngle 0 /Ascent " + scaled(qint16(be16(font.hhea, 4))) + " /Descent " + scaled(qint16(be16(font.hhea, 6)))
          + " /CapHeight " + scaled(qint16(be16(font.hhea, 4))) + " /StemV 80 /FontFile2 " + QByteArray::number(fontFile) + " 0 R >>\nendobj\n");

    QByteArray widths;
    int runStart = -1;
    // Runs of consecutive used glyph ids become "first [w w ...]" entries in /W. The loop goes one
    // past the last glyph so that a run ending there is closed. Unused glyphs fall back to /DW 0.
    for (int g = 0; g <= font.numGlyphs; ++g) {
        const bool used = g < font.numGlyphs && font.used[g];
        if (used && runStart < 0) {
            runStart = g;
            widths += QByteArray::number(g) + " [";
        } else if (!used && runStart >= 0) {
            widths += "] ";
            runStart = -1;
        }
        if (used)
            widths += scaled(font.advance(g)) + ' ';
    }
    const int cidFont = reserveObject();
    startObject(cidFont);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + font.baseName
          + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " + QByteArray::number(descriptor)
          + " 0 R /CIDToGIDMap /Identity /DW 0 /W [" + widths + "] >>\nendobj\n");
    startObject(font.type0);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + font.baseName + " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont)
          + " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>\nendobj\n");
}

// ---- The device

PdfDevice::PdfDevice(const QString &path, const QString &title, const QString &creator, const QPageLayout &layout, int resolution)
    : m_layout(layout), m_resolution(resolution)
{
    // The whole page, margins included, sets both the MediaBox and the device size.
    m_engine = std::make_unique<PdfEngine>(path, title, creator, layout.fullRect(QPageLayout::Point).size(), resolution);
}

PdfDevice::~PdfDevice() = default;

bool PdfDevice::newPage()
{
    return m_engine->newPage();
}

bool PdfDevice::ok() const
{
    // Success needs no error and a finished document. Before end() has run, ok() is false.
    return m_engine->m_error.isEmpty() && !m_engine->m_started;
}

QString PdfDevice::errorString() const
{
    if (!m_engine->m_error.isEmpty())
        return m_engine->m_error;
    if (m_engine->m_started)
        return QStringLiteral("el documento PDF no se terminó");
    return {};
}

bool PdfDevice::unsupported() const
{
    return !m_engine->m_unsupported.isEmpty();
}

QString PdfDevice::unsupportedReason() const
{
    return m_engine->m_unsupported;
}

QPaintEngine *PdfDevice::paintEngine() const
{
    return m_engine.get();
}

bool PdfDevice::drawRun(QPainter &painter, const QPointF &origin, const QFont &font, const QString &text, double width)
{
    auto *engine = dynamic_cast<PdfEngine *>(painter.paintEngine());
    // Returns false for painters on other devices and for decorated fonts, whose lines this path
    // does not draw, so the caller can draw the text in another way.
    if (!engine || font.underline() || font.overline() || font.strikeOut())
        return false;
    // The painter hands its pen and transform over before anything is drawn.
    engine->syncState();
    // A width from the caller's own layout replaces the one a QTextItem would carry, and no render
    // flags apply.
    engine->drawRun(origin, font, text, width, {});
    return true;
}

int PdfDevice::metric(PaintDeviceMetric metric) const
{
    const QSizeF points = m_layout.fullRect(QPageLayout::Point).size();
    switch (metric) {
    case PdmWidth:
        // The device size in pixels is the page in points × resolution / 72. For example, 595.276
        // pt at 300 dpi gives 2480.
        return qRound(points.width() * m_resolution / 72.0);
    case PdmHeight:
        return qRound(points.height() * m_resolution / 72.0);
    case PdmWidthMM:
        return qRound(points.width() * 25.4 / 72.0);
    case PdmHeightMM:
        return qRound(points.height() * 25.4 / 72.0);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return m_resolution;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

} // namespace nomivar::reports
