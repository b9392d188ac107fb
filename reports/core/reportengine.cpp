#include "reports/core/reportengine.h"
#include "base/core/fileerrors.h"
#include "reports/core/reportcharts.h"
#include "reports/core/reusedlayout.h"
#include "reports/core/richtextpiece.h"
#include "reports/core/longtable.h"
#include "base/core/errors.h"
#include "base/core/textutil.h"
#include "db/core/session.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QFontMetricsF>
#include <QTextTable>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <algorithm>
#include <cmath>
#include <kainjow/mustache.hpp>
#include <set>

namespace nomivar::reports {

namespace mu = kainjow::mustache;

namespace {

const QString kPageToken = QStringLiteral("@@PAGINA@@");
const QString kPagesToken = QStringLiteral("@@PAGINAS@@");
constexpr double kUnitsPerMm = 96.0 / 25.4;
bool reuseLayouts = true;

QString capture(const QString &text, const QString &pattern)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Takes the first <tag>...</tag> out of `text` and returns its inner text.
QString takeElement(QString &text, const QString &tag)
{
    const QRegularExpression re(QStringLiteral("<%1(\\s[^>]*)?>(.*?)</%1\\s*>").arg(tag),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString inner = m.captured(2);
    text.remove(m.capturedStart(0), m.capturedLength(0));
    return inner;
}

QString metaContent(const QString &head, const QString &name)
{
    const QRegularExpression re(QStringLiteral("<meta\\s+name\\s*=\\s*\"%1\"\\s+content\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(head);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

// Layout happens in 1/96 inch whatever the screen: preview, PDF and the
// command line then break pages at the same places.
QPaintDevice *layoutDevice()
{
    static QImage image = [] {
        QImage i(4, 4, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &image;
}

// Reads `html` into a document without laying it out: a null page size
// keeps Qt's layout idle, so column widths can be set before the one
// layout the piece gets (each width set on a laid-out table lays it out
// again, and a document given no size at all is laid out as one long line
// and then once more at its width).
std::unique_ptr<QTextDocument> parseDocument(const QString &style, const QString &html, const Images *images)
{
    auto doc = std::make_unique<QTextDocument>();
    if (images)
        for (auto it = images->constBegin(); it != images->constEnd(); ++it)
            if (html.contains(it.key()))
                doc->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    doc->documentLayout()->setPaintDevice(layoutDevice());
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    doc->setDocumentMargin(0);
    // Lines break between words only. Qt's default also breaks inside a
    // word when a column is narrow, which squeezed the name columns of the
    // wide sheets to one letter a line and cut amounts after the comma.
    QTextOption wrap = doc->defaultTextOption();
    wrap.setWrapMode(QTextOption::WordWrap);
    doc->setDefaultTextOption(wrap);
    doc->setDefaultStyleSheet(style);
    doc->setPageSize(QSizeF(0, 0));
    doc->setHtml(html);
    return doc;
}

// Lays a parsed document out: pages of `height` when given, else one
// column of `width` as long as its content.
void layOut(QTextDocument *doc, double width, double height)
{
    if (height > 0)
        doc->setPageSize(QSizeF(width, height));
    else
        doc->setTextWidth(width);
}

std::unique_ptr<QTextDocument> makeDocument(const QString &style, const QString &html, double width, double height,
                                            const Images *images)
{
    auto doc = parseDocument(style, html, images);
    layOut(doc.get(), width, height);
    return doc;
}

// A data table whose layout leaves its column widths to the engine gets
// them from its content: each column as wide as its widest line (names and
// positions on one line, amounts as wide as the largest), the spare width
// shared out. When the page is too narrow for every column on one line, the
// amount columns keep their width and the text columns share what is left,
// never below their longest word. A column the layout gives a width keeps at
// least that width; a table whose layout sets every width keeps them all.
// Returns 1 for a table that fits, else the scale at which it would hold
// every line on one line, not below 0.8: the caller lays the piece out that
// much wider and draws it that much smaller. With `apply` false only that
// scale is worked out and nothing is changed.
double fitTableColumns(QTextDocument *doc, double available, bool apply)
{
    static const QRegularExpression amount(QStringLiteral("^[-(]?[\\d.,]+%?\\)?$"));
    QHash<QString, QFontMetricsF> metricsByFont;
    double wanted = 1.0;
    for (QTextFrame::iterator it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        auto *table = qobject_cast<QTextTable *>(it.currentFrame());
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        const QList<QTextLength> set = format.columnWidthConstraints();
        // A layout that fixes every column keeps its widths; a column of its
        // own width (a signature column) keeps at least that width.
        const bool anyFree = set.isEmpty() || std::any_of(set.cbegin(), set.cend(), [](const QTextLength &l) {
            return l.type() == QTextLength::VariableLength;
        });
        if (!anyFree || table->columns() < 2)
            continue;
        const int columns = table->columns();
        std::vector<double> line(size_t(columns), 0), word(size_t(columns), 0);
        std::vector<bool> text(size_t(columns), false);
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c || cell.columnSpan() > 1)
                    continue;
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                // A column's width constraint is its whole width, the cells'
                // padding and borders in it: a line needs its text and those.
                const double padding = cf.leftPadding() + cf.rightPadding() + 2 * format.cellPadding() + 2 * format.border()
                                       + cf.leftBorder() + cf.rightBorder() + 4;
                // An empty cell still takes its padding and borders.
                line[size_t(c)] = std::max(line[size_t(c)], padding);
                word[size_t(c)] = std::max(word[size_t(c)], padding);
                const bool caption = r < format.headerRowCount();
                for (QTextFrame::iterator b = cell.begin(); !b.atEnd(); ++b) {
                    const QTextBlock block = b.currentBlock();
                    if (!block.isValid())
                        continue;
                    // A line may hold texts of several looks (a name in bold
                    // and its code): its width is theirs together.
                    double current = 0;
                    auto endLine = [&] {
                        // Captions may wrap between their words; the rows
                        // are read on one line.
                        if (!caption && current > 0)
                            line[size_t(c)] = std::max(line[size_t(c)], current + padding);
                        current = 0;
                    };
                    for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f) {
                        const QTextFragment fragment = f.fragment();
                        if (!fragment.isValid())
                            continue;
                        const QFont font = fragment.charFormat().font();
                        auto m = metricsByFont.find(font.key());
                        if (m == metricsByFont.end())
                            m = metricsByFont.insert(font.key(), QFontMetricsF(font, layoutDevice()));
                        const QFontMetricsF &metrics = *m;
                        const QStringList parts = fragment.text().split(QChar::LineSeparator);
                        for (qsizetype k = 0; k < parts.size(); ++k) {
                            if (k > 0)
                                endLine();
                            const QString &part = parts.at(k);
                            const QString trimmed = part.trimmed();
                            if (trimmed.isEmpty())
                                continue;
                            current += metrics.horizontalAdvance(current > 0 ? part : trimmed);
                            for (const QString &w : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                                word[size_t(c)] = std::max(word[size_t(c)], metrics.horizontalAdvance(w) + padding);
                                if (caption)
                                    line[size_t(c)] = std::max(line[size_t(c)], word[size_t(c)]);
                            }
                            // Captions (header rows) do not make a column text.
                            if (!caption && !amount.match(trimmed).hasMatch())
                                text[size_t(c)] = true;
                        }
                    }
                    endLine();
                }
            }
        const double space = available - 2 * format.border() - format.leftMargin() - format.rightMargin()
                             - (columns + 1) * format.cellSpacing();
        // The width a table needs on a page of `room`: a column the layout
        // gives a share of the page grows with it.
        const std::vector<double> needed = line;
        auto neededAt = [&](double room) {
            double sum = 0;
            for (int c = 0; c < columns; ++c)
                sum += c < set.size() && set.at(c).type() != QTextLength::VariableLength
                           ? std::max(needed[size_t(c)], set.at(c).value(room))
                           : needed[size_t(c)];
            return sum;
        };
        for (int c = 0; c < columns && c < set.size(); ++c) {
            if (set.at(c).type() == QTextLength::VariableLength)
                continue;
            line[size_t(c)] = std::max(line[size_t(c)], set.at(c).value(space));
            text[size_t(c)] = false;
        }
        double total = 0, textTotal = 0, fixedTotal = 0;
        for (int c = 0; c < columns; ++c) {
            total += line[size_t(c)];
            (text[size_t(c)] ? textTotal : fixedTotal) += line[size_t(c)];
        }
        if (total <= 0)
            continue;
        std::vector<double> width = line;
        if (total > space) {
            // Laid out wider, the shares grow too: the width where every
            // line fits is found by a few rounds of that growth. A table
            // that needs more is drawn at the smallest scale all the same,
            // its text columns then sharing what the amounts leave.
            double room = total;
            for (int round = 0; round < 8 && neededAt(room) > room + 0.01; ++round)
                room = neededAt(room);
            wanted = std::min(wanted, std::max(0.8, space / room));
        }
        if (total <= space) {
            // Everything fits on one line: the spare width is shared out.
            for (double &w : width)
                w += (space - total) * w / total;
        } else if (textTotal > 0 && fixedTotal < space) {
            // Amounts whole; the text columns share the rest by their needs.
            const double rest = space - fixedTotal;
            for (int c = 0; c < columns; ++c)
                if (text[size_t(c)])
                    width[size_t(c)] = std::max(word[size_t(c)], rest * line[size_t(c)] / textTotal);
        } else {
            continue; // nothing better than Qt's own spreading
        }
        if (!apply)
            continue;
        QList<QTextLength> lengths;
        for (int c = 0; c < columns; ++c)
            // Whole pixels, as the layout rounds them: the table never ends
            // past the margin.
            lengths << QTextLength(QTextLength::FixedLength, std::max(1.0, std::floor(width[size_t(c)])));
        format.setColumnWidthConstraints(lengths);
        table->setFormat(format);
    }
    return wanted;
}

namespace {

// ---- values -------------------------------------------------------------

bool isWhole(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isDecimal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

QString grouped(double value, int decimals)
{
    static const QLocale c = [] {
        QLocale l(QLocale::English, QLocale::UnitedStates);
        return l;
    }();
    if (std::isnan(value) || std::isinf(value))
        return {};
    QString s = c.toString(value, 'f', decimals);
    if (s.startsWith(QLatin1Char('-')) && s.mid(1).remove(QRegularExpression(QStringLiteral("[0.,]"))).isEmpty())
        s.remove(0, 1);   // no "-0.00"
    return s;
}

QString plainNumber(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString formatValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (isDecimal(v))
        return grouped(v.toDouble(), 2);
    if (isWhole(v))
        return v.toString();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        // DATETIME columns that only ever hold a day (a payroll's FECHA)
        // come back at midnight: print them as the date they are.
        const QDateTime t = v.toDateTime();
        return t.toString(t.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("SI") : QStringLiteral("NO");
    default: return v.toString();
    }
}

bool isNumber(const QVariant &v)
{
    return !v.isNull() && (isDecimal(v) || isWhole(v));
}

// Suffixed forms a template may ask of a field: "_letras", "_entero",
// "_crudo", "_0".."_4".
QString formatSuffix(const QVariant &v, const QString &suffix)
{
    if (v.isNull() || !v.isValid())
        return {};
    const bool number = isNumber(v);
    const double x = number ? v.toDouble() : 0;
    if (suffix == QLatin1String("crudo"))
        return number ? (isWhole(v) ? v.toString() : plainNumber(x)) : v.toString();
    if (!number)
        return formatValue(v);
    if (suffix == QLatin1String("letras"))
        return text::capitalsNoSmallAccents(text::amountInWords(std::fabs(x), QStringLiteral(" quetzales"), false)).simplified();
    if (suffix == QLatin1String("entero"))
        return grouped(std::round(x), 0);
    return grouped(x, suffix.toInt());
}

const QStringList &knownSuffixes()
{
    static const QStringList s{QStringLiteral("letras"), QStringLiteral("entero"), QStringLiteral("crudo"),
                               QStringLiteral("vacio"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    return s;
}

std::string s8(const QString &s)
{
    return s.toStdString();
}

// ---- context ------------------------------------------------------------

// What the template's tags ask for, found once by scanning its text.
struct TagScan
{
    QSet<QString> names;                      // every dotted part of every tag
    QHash<QString, QStringList> suffixes;     // field -> suffixes used anywhere
    QHash<QString, QStringList> groups;       // dataset or "filas" -> grouping fields

    explicit TagScan(const QString &text, const QStringList &datasetNames)
    {
        static const QRegularExpression tag(QStringLiteral("\\{\\{\\{?\\s*[#^/&]?\\s*([A-Za-z0-9_.]+)\\s*\\}"));
        auto it = tag.globalMatch(text);
        while (it.hasNext()) {
            const QString full = it.next().captured(1);
            for (const QString &part : full.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
                if (names.contains(part))
                    continue;
                names.insert(part);
                const qsizetype u = part.lastIndexOf(QLatin1Char('_'));
                if (u > 0 && knownSuffixes().contains(part.mid(u + 1))) {
                    QStringList &l = suffixes[part.left(u)];
                    if (!l.contains(part.mid(u + 1)))
                        l << part.mid(u + 1);
                }
                const qsizetype p = part.indexOf(QLatin1String("_por_"));
                if (p > 0) {
                    const QString owner = part.left(p);
                    if (owner == QLatin1String("filas") || datasetNames.contains(owner)) {
                        QStringList &l = groups[owner];
                        if (!l.contains(part.mid(p + 5)))
                            l << part.mid(p + 5);
                    }
                }
            }
        }
    }
};

struct Builder
{
    const TagScan &scan;

    void setValue(mu::data &obj, const std::string &key, const QString &field, const QVariant &v) const
    {
        // A field the template never names is not written out (the receipts'
        // data has four times the fields the receipt prints).
        if (!scan.names.contains(field) && !scan.suffixes.contains(field))
            return;
        obj[key] = mu::data(s8(formatValue(v)));
        const auto it = scan.suffixes.constFind(field);
        if (it != scan.suffixes.constEnd())
            for (const QString &suf : *it) {
                if (suf == QLatin1String("vacio"))
                    obj[s8(field + QLatin1Char('_') + suf)] = mu::data(formatValue(v).isEmpty());
                else
                    obj[s8(field + QLatin1Char('_') + suf)] = mu::data(s8(formatSuffix(v, suf)));
            }
    }

    mu::data rowObject(const ReportDataset &ds, const std::vector<std::string> &keys, int row) const
    {
        mu::data obj(mu::data::type::object);
        const QVariantList &values = ds.rows.at(row);
        for (int c = 0; c < ds.fields.size(); ++c)
            setValue(obj, keys[c], ds.fields.at(c), values.value(c));
        return obj;
    }

    static void setPosition(mu::data &obj, int index, int count)
    {
        obj["_n"] = mu::data(std::to_string(index + 1));
        obj["_par"] = mu::data((index + 1) % 2 == 0);
        obj["_impar"] = mu::data((index + 1) % 2 == 1);
        obj["_ultimo"] = mu::data(index == count - 1);
    }

    mu::data totals(const ReportDataset &ds, const std::vector<std::string> &keys, const QList<int> &rows) const
    {
        mu::data obj(mu::data::type::object);
        for (int c = 0; c < ds.fields.size(); ++c) {
            double sum = 0;
            qlonglong wholeSum = 0;
            bool any = false, whole = true;
            for (int r : rows) {
                // An empty amount of a numeric column still makes its sum:
                // a column with nothing in it totals 0.
                const QVariant v = ds.rows.at(r).value(c);
                if (isDecimal(v) || isWhole(v)) {
                    whole = whole && isWhole(v);
                    if (!v.isNull()) {
                        sum += v.toDouble();
                        if (whole)
                            wholeSum += v.toLongLong();
                    }
                    any = true;
                }
            }
            // A count of days or employees sums to a whole number, printed as one.
            if (any)
                setValue(obj, keys[c], ds.fields.at(c), whole ? QVariant(wholeSum) : QVariant(sum));
        }
        obj.set("_cuenta", std::to_string(rows.size()));
        return obj;
    }

    // Rows `rows` of `ds` as a list, each with its position names and, when
    // the template groups "filas", their groups.
    mu::data rowList(const ReportDataset &ds, const std::vector<std::string> &keys, const QList<int> &rows) const
    {
        mu::data list(mu::data::type::list);
        for (int i = 0; i < rows.size(); ++i) {
            mu::data obj = rowObject(ds, keys, rows.at(i));
            setPosition(obj, i, int(rows.size()));
            list.push_back(std::move(obj));
        }
        return list;
    }

    // Groups `rows` by `field`. Each group offers its rows grouped again by
    // the other fields the template groups "filas" by; a field already
    // grouped on the way down is not offered again (each of its groups would
    // hold one group of itself, without end).
    mu::data groupList(const ReportDataset &ds, const std::vector<std::string> &keys, const QList<int> &rows, const QString &field,
                       QStringList chain = {}) const
    {
        mu::data list(mu::data::type::list);
        const int c = ds.fieldIndex(field);
        if (c < 0)
            return list;
        QList<QList<int>> groups;
        QVariant last;
        for (int r : rows) {
            const QVariant v = ds.rows.at(r).value(c);
            if (groups.isEmpty() || v != last || v.isNull() != last.isNull())
                groups.append(QList<int>());
            groups.last().append(r);
            last = v;
        }
        for (int g = 0; g < groups.size(); ++g) {
            const QList<int> &members = groups.at(g);
            mu::data obj = rowObject(ds, keys, members.first());
            setPosition(obj, g, int(groups.size()));
            obj.set("valor", s8(formatValue(ds.rows.at(members.first()).value(c))));
            obj["filas"] = rowList(ds, keys, members);
            obj["total"] = totals(ds, keys, members);
            obj.set("_cuenta", std::to_string(members.size()));
            chain << field;
            for (const QString &sub : scan.groups.value(QStringLiteral("filas")))
                if (!chain.contains(sub))
                    obj.set(s8(QStringLiteral("filas_por_") + sub), groupList(ds, keys, members, sub, chain));
            chain.removeLast();
            list.push_back(std::move(obj));
        }
        return list;
    }

    void addDataset(mu::data &top, const ReportDataset &ds) const
    {
        std::vector<std::string> keys;
        keys.reserve(ds.fields.size());
        for (const QString &f : ds.fields)
            keys.push_back(s8(f));
        QList<int> all(ds.rows.size());
        for (int i = 0; i < all.size(); ++i)
            all[i] = i;
        const QString n = ds.name;
        top[s8(n)] = rowList(ds, keys, all);
        top.set(s8(n + QStringLiteral("_cuenta")), std::to_string(ds.rows.size()));
        top.set(s8(n + QStringLiteral("_total")), totals(ds, keys, all));
        mu::data first(mu::data::type::object);
        if (!ds.rows.isEmpty())
            first = rowObject(ds, keys, 0);
        top.set(s8(n + QStringLiteral("_primero")), std::move(first));
        for (const QString &field : scan.groups.value(n))
            top.set(s8(n + QStringLiteral("_por_") + field), groupList(ds, keys, all, field));
    }
};

// Records the names no data answered, so a misspelt field shows up.
class RecordingContext : public mu::context<std::string>
{
public:
    explicit RecordingContext(const mu::data *top, std::set<std::string> *missing) : mu::context<std::string>(top), m_missing(missing) {}
    const mu::data *get(const std::string &name) const override
    {
        const mu::data *v = mu::context<std::string>::get(name);
        if (!v && m_missing)
            m_missing->insert(name);
        return v;
    }

private:
    std::set<std::string> *m_missing;
};

QString renderText(const QString &text, const mu::data &top, const mu::data *page, std::set<std::string> *missing, const QString &what)
{
    mu::mustache tmpl(s8(text));
    if (!tmpl.is_valid())
        throw RuleError(QStringLiteral("La plantilla del reporte tiene un error en %1: %2").arg(what, QString::fromStdString(tmpl.error_message())));
    RecordingContext ctx(&top, missing);
    if (page)
        ctx.push(page);
    const std::string out = tmpl.render(ctx);
    if (!tmpl.is_valid())
        throw RuleError(QStringLiteral("La plantilla del reporte tiene un error en %1: %2").arg(what, QString::fromStdString(tmpl.error_message())));
    return QString::fromStdString(out);
}

// A chart's <img> gets the chart's size unless the template gave one.
QString withChartSizes(QString html, const QList<ReportChart> &charts)
{
    for (const ReportChart &c : charts) {
        const QString src = QStringLiteral("src=\"grafico:%1\"").arg(c.name);
        const QString sized = QStringLiteral("width=\"%1\" height=\"%2\" ").arg(qRound(c.widthMm * kUnitsPerMm)).arg(qRound(c.heightMm * kUnitsPerMm));
        qsizetype at = 0;
        while ((at = html.indexOf(src, at)) >= 0) {
            const qsizetype open = html.lastIndexOf(QLatin1Char('<'), at);
            const qsizetype close = html.indexOf(QLatin1Char('>'), at);
            const QString tag = html.mid(open, close - open);
            if (!tag.contains(QLatin1String("width=")) && !tag.contains(QLatin1String("height="))) {
                html.insert(at, sized);
                at += sized.size();
            }
            at += src.size();
        }
    }
    return html;
}

} // namespace

// ---- template -----------------------------------------------------------

ReportTemplate ReportTemplate::load(const QString &path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile())
        throw RuleError(QStringLiteral("No se encuentra la plantilla del reporte: %1").arg(QDir::toNativeSeparators(path)));
    if (!f.open(QIODevice::ReadOnly))
        throw RuleError(QStringLiteral("No se puede leer la plantilla del reporte %1: %2").arg(QDir::toNativeSeparators(path), fileErrorText(f)));
    return parse(QString::fromUtf8(f.readAll()), path);
}

ReportTemplate ReportTemplate::parse(const QString &text, const QString &path)
{
    ReportTemplate t;
    t.path = path;
    const QString head = capture(text, QStringLiteral("<head[^>]*>(.*?)</head\\s*>"));
    QString body = capture(text, QStringLiteral("<body[^>]*>(.*)</body\\s*>"));
    if (body.isEmpty() && !text.contains(QLatin1String("<body"), Qt::CaseInsensitive))
        body = text;
    t.title = capture(head, QStringLiteral("<title[^>]*>(.*?)</title\\s*>")).trimmed();
    QString style;
    QString h = head;
    for (QString s = takeElement(h, QStringLiteral("style")); !s.isNull() && !s.isEmpty(); s = takeElement(h, QStringLiteral("style")))
        style += s + QLatin1Char('\n');
    t.style = style;
    t.header = takeElement(body, QStringLiteral("header"));
    t.footer = takeElement(body, QStringLiteral("footer"));
    t.body = body;

    const QString where = path.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(path));
    const QString paper = metaContent(head, QStringLiteral("papel")).toLower();
    if (paper.isEmpty() || paper == QLatin1String("carta"))
        t.pageSize = QPageSize(QPageSize::Letter);
    else if (paper == QLatin1String("oficio"))
        t.pageSize = QPageSize(QPageSize::Legal);
    else if (paper == QLatin1String("a4"))
        t.pageSize = QPageSize(QPageSize::A4);
    else if (paper == QLatin1String("media carta"))
        t.pageSize = QPageSize(QSizeF(5.5, 8.5), QPageSize::Inch, QStringLiteral("Media carta"));
    else {
        const QRegularExpression mm(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*x\\s*(\\d+(?:\\.\\d+)?)$"));
        const QRegularExpressionMatch m = mm.match(paper);
        if (!m.hasMatch() || m.captured(1).toDouble() < 20 || m.captured(2).toDouble() < 20)
            throw RuleError(QStringLiteral("La plantilla del reporte indica un papel que no se conoce: \"%1\"%2").arg(paper, where));
        t.pageSize = QPageSize(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPageSize::Millimeter);
    }
    const QString orientation = metaContent(head, QStringLiteral("orientacion")).toLower();
    if (orientation == QLatin1String("horizontal"))
        t.orientation = QPageLayout::Landscape;
    else if (orientation.isEmpty() || orientation == QLatin1String("vertical"))
        t.orientation = QPageLayout::Portrait;
    else
        throw RuleError(QStringLiteral("La plantilla del reporte indica una orientación que no se conoce: \"%1\"%2").arg(orientation, where));
    static const QRegularExpression chartMeta(QStringLiteral("<meta\\s+name\\s*=\\s*\"grafico\"\\s+content\\s*=\\s*\"([^\"]*)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    for (auto it = chartMeta.globalMatch(head); it.hasNext();)
        t.charts << parseChart(it.next().captured(1));
    const QString margins = metaContent(head, QStringLiteral("margenes"));
    if (!margins.isEmpty()) {
        QList<double> m;
        for (const QString &part : margins.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double v = QString(part).remove(QStringLiteral("mm")).toDouble(&ok);
            if (!ok || v < 0 || v > 100)
                m.clear(), m << -1;
            else
                m << v;
        }
        if (m.size() == 1 && m.first() >= 0)
            t.marginsMm = QMarginsF(m[0], m[0], m[0], m[0]);
        else if (m.size() == 4)
            t.marginsMm = QMarginsF(m[3], m[0], m[1], m[2]);
        else
            throw RuleError(QStringLiteral("La plantilla del reporte indica márgenes que no se entienden: \"%1\"%2").arg(margins, where));
    }
    return t;
}

QPageLayout ReportTemplate::pageLayout() const
{
    return QPageLayout(pageSize, orientation, marginsMm, QPageLayout::Millimeter);
}

QString templatePath(const QString &directorioArranque, const QString &templateName)
{
    const QString dir = directorioArranque.isEmpty() ? QCoreApplication::applicationDirPath() : directorioArranque;
    return QDir(QDir::fromNativeSeparators(dir)).filePath(QStringLiteral("reportes/") + templateName + QStringLiteral(".html"));
}

// ---- document -----------------------------------------------------------

struct ReportDocument::Private
{
    QString title;
    QString style;
    QPageLayout layout;
    QSizeF paper;           // units
    QRectF content;         // units, inside the margins
    QString headerHtml;     // with page tokens
    QString footerHtml;
    double headerHeight = 0;
    double footerHeight = 0;
    double bodyHeight = 0;
    QStringList pieceHtml;
    QStringList unknown;
    Images images;          // charts by "grafico:NAME"

    // Pieces are laid out in order, when a page of theirs is first asked
    // for: the first page of a long report shows at once and the report
    // never holds every piece's layout. Of each piece laid out so far stay
    // its scale and first page; of the last few, the layout itself.
    //
    // A piece's scale is 1, or less for a piece whose content (a table of
    // many columns) is wider than the page, laid out wider and drawn smaller
    // so that no column is cut off at the margin.
    mutable QList<double> scales;
    mutable QList<int> firstPage;   // first page of each piece laid out
    mutable int pages = 0;          // pages of the pieces laid out
    struct Cached
    {
        int piece;
        std::unique_ptr<QTextDocument> doc;
    };
    mutable std::vector<Cached> cache;   // most recent last
    static constexpr size_t kCachedPieces = 8;
    mutable std::unique_ptr<QTextDocument> staticHeader, staticFooter;

    int measured() const { return int(scales.size()); }
    bool complete() const { return measured() == pieceHtml.size(); }

    // Lays piece `i` out. The first time, its scale is found (which may take
    // a second layout at that scale); later layouts reuse it.
    std::unique_ptr<QTextDocument> layPiece(int i, double *scaleOut) const
    {
        const QString &html = pieceHtml.at(i);
        auto piece = parseDocument(style, html, &images);
        const bool first = i >= measured();
        double scale = first ? fitTableColumns(piece.get(), content.width(), false) : scales.at(i);
        fitTableColumns(piece.get(), content.width() / scale);
        layOut(piece.get(), content.width() / scale, bodyHeight / scale);
        *scaleOut = scale;
        if (!first)
            return piece;
        const double used = std::max(piece->size().width(), piece->idealWidth());
        if (used > content.width() / scale + 0.5) {
            scale = content.width() / used;
            // Laid out by Qt's own spreading, which the scale was measured
            // on: nothing may pass the margin.
            piece = makeDocument(style, html, content.width() / scale, bodyHeight / scale, &images);
            scales.append(-scale);   // marks "no fitting" for later layouts
        } else {
            scales.append(scale);
        }
        *scaleOut = scale;
        return piece;
    }

    QTextDocument *piece(int i) const
    {
        for (size_t k = 0; k < cache.size(); ++k)
            if (cache[k].piece == i) {
                if (k + 1 != cache.size()) {
                    Cached hit = std::move(cache[k]);
                    cache.erase(cache.begin() + qsizetype(k));
                    cache.push_back(std::move(hit));
                }
                return cache.back().doc.get();
            }
        double scale = 1;
        std::unique_ptr<QTextDocument> doc;
        if (i < measured() && scales.at(i) < 0) {
            scale = -scales.at(i);
            doc = makeDocument(style, pieceHtml.at(i), content.width() / scale, bodyHeight / scale, &images);
        } else {
            doc = layPiece(i, &scale);
        }
        if (cache.size() >= kCachedPieces)
            cache.erase(cache.begin());
        cache.push_back({i, std::move(doc)});
        return cache.back().doc.get();
    }

    double scaleOf(int i) const { return std::fabs(scales.at(i)); }

    // Pieces of one structure (the receipts of a payroll) are drawn in the
    // layout the first of them got, as long as their texts fit it: per piece
    // measured, the layout it is drawn in, or -1 for its own.
    mutable std::vector<int> layoutOf;
    mutable std::vector<std::unique_ptr<ReusedLayout>> reused;
    mutable QHash<QByteArray, int> reusedByStructure;   // -1: not reusable

    const ReusedLayout *reusedFor(int i) const
    {
        const int k = layoutOf.at(size_t(i));
        return k >= 0 ? reused[size_t(k)].get() : nullptr;
    }
    // The text of the piece measured last: its page is usually painted next.
    mutable int lastReadPiece = -1;
    mutable PieceText lastRead;
    PieceText textOf(int i) const
    {
        if (i == lastReadPiece)
            return lastRead;
        return PieceText::read(pieceHtml.at(i));
    }

    // Pieces that are one long data table, laid out by rows (layoutOf -2 - k).
    mutable std::vector<std::unique_ptr<LongTable>> tables;
    const LongTable *tableFor(int i) const
    {
        const int k = layoutOf.at(size_t(i));
        return k <= -2 ? tables[size_t(-2 - k)].get() : nullptr;
    }

    // Lays out the next piece not yet laid out.
    void measureNext() const
    {
        const int i = measured();
        if (reuseLayouts)
            if (std::unique_ptr<LongTable> table = LongTable::layOut(style, pieceHtml.at(i), content.width(), bodyHeight, &images)) {
                scales.append(table->scale());
                layoutOf.push_back(-2 - int(tables.size()));
                firstPage << pages;
                pages += table->pageCount();
                tables.push_back(std::move(table));
                return;
            }
        PieceText text = reuseLayouts ? PieceText::read(pieceHtml.at(i)) : PieceText();
        const auto known = text.readable ? reusedByStructure.constFind(text.structure) : reusedByStructure.constEnd();
        if (known != reusedByStructure.constEnd() && *known >= 0 && reused[size_t(*known)]->fits(text)) {
            scales.append(reused[size_t(*known)]->scale());
            layoutOf.push_back(*known);
            firstPage << pages;
            pages += 1;
            lastReadPiece = i;
            lastRead = std::move(text);
            return;
        }
        QTextDocument *doc = piece(i);
        layoutOf.push_back(-1);
        firstPage << pages;
        pages += std::max(1, doc->pageCount());
        if (text.readable && known == reusedByStructure.constEnd()) {
            const double scale = scales.at(i);
            std::unique_ptr<ReusedLayout> layout = scale > 0 ? ReusedLayout::capture(*doc, text, scale, layoutDevice()) : nullptr;
            reusedByStructure.insert(text.structure, layout ? int(reused.size()) : -1);
            if (layout)
                reused.push_back(std::move(layout));
        }
    }

    // Lays out pieces until page `index` exists or the report ends.
    bool reach(int index) const
    {
        while (pages <= index && !complete())
            measureNext();
        return index >= 0 && index < pages;
    }

    int total() const
    {
        while (!complete())
            measureNext();
        return pages;
    }

    QString pageHtml(const QString &html, int index) const
    {
        QString s = html;
        if (s.contains(kPagesToken))
            s.replace(kPagesToken, QString::number(total()));
        s.replace(kPageToken, QString::number(index + 1));
        return s;
    }

    void paintBand(QPainter &p, const QString &html, double top, int index, std::unique_ptr<QTextDocument> &cacheDoc) const
    {
        if (html.trimmed().isEmpty())
            return;
        const bool perPage = html.contains(kPageToken) || html.contains(kPagesToken);
        std::unique_ptr<QTextDocument> local;
        QTextDocument *doc;
        if (perPage) {
            local = makeDocument(style, pageHtml(html, index), content.width(), 0, &images);
            doc = local.get();
        } else {
            if (!cacheDoc)
                cacheDoc = makeDocument(style, html, content.width(), 0, &images);
            doc = cacheDoc.get();
        }
        p.save();
        p.translate(content.left(), top);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        ctx.clip = QRectF(QPointF(0, 0), doc->size());
        doc->documentLayout()->draw(&p, ctx);
        p.restore();
    }

    int pieceOf(int page) const
    {
        const auto it = std::upper_bound(firstPage.begin(), firstPage.end(), page);
        return int(it - firstPage.begin()) - 1;
    }
};

ReportDocument::ReportDocument() : d(std::make_unique<Private>()) {}
ReportDocument::~ReportDocument() = default;
ReportDocument::ReportDocument(ReportDocument &&) noexcept = default;
ReportDocument &ReportDocument::operator=(ReportDocument &&) noexcept = default;

int ReportDocument::pageCount() const { return d->total(); }
int ReportDocument::pagesLaidOut() const { return d->pages; }
bool ReportDocument::isLaidOut() const { return d->complete(); }
bool ReportDocument::hasPage(int index) const { return d->reach(index); }
void ReportDocument::layOutMore(int pieces) const
{
    for (int i = 0; i < pieces && !d->complete(); ++i)
        d->measureNext();
}
QPageLayout ReportDocument::pageLayout() const { return d->layout; }
QSizeF ReportDocument::pageSizeUnits() const { return d->paper; }
QString ReportDocument::title() const { return d->title; }
QStringList ReportDocument::unknownNames() const { return d->unknown; }
int ReportDocument::reusedPieces() const
{
    return int(std::count_if(d->layoutOf.cbegin(), d->layoutOf.cend(), [](int k) { return k != -1; }));
}

void ReportDocument::paintPage(QPainter &p, int index) const
{
    if (!d->reach(index))
        return;
    d->paintBand(p, d->headerHtml, d->content.top(), index, d->staticHeader);
    const int piece = d->pieceOf(index);
    // A piece drawn from kept layouts: a long table, or a receipt.
    const LongTable *table = d->tableFor(piece);
    const ReusedLayout *layout = table ? nullptr : d->reusedFor(piece);
    if (table || layout) {
        const double scale = table ? table->scale() : layout->scale();
        p.save();
        p.translate(d->content.left(), d->content.top() + d->headerHeight);
        p.scale(scale, scale);
        p.setClipRect(QRectF(0, 0, d->content.width() / scale, d->bodyHeight / scale));
        if (table)
            table->paintPage(p, index - d->firstPage.at(piece));
        else
            layout->paint(p, d->textOf(piece));
        p.restore();
        d->paintBand(p, d->footerHtml, d->content.bottom() - d->footerHeight, index, d->staticFooter);
        return;
    }
    const int local = index - d->firstPage.at(piece);
    QTextDocument *doc = d->piece(piece);
    const double scale = d->scaleOf(piece);
    const double h = d->bodyHeight / scale;
    p.save();
    p.translate(d->content.left(), d->content.top() + d->headerHeight);
    p.scale(scale, scale);
    p.translate(0, -local * h);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    ctx.clip = QRectF(0, local * h, d->content.width() / scale, h);
    p.setClipRect(ctx.clip);
    doc->documentLayout()->draw(&p, ctx);
    p.restore();
    d->paintBand(p, d->footerHtml, d->content.bottom() - d->footerHeight, index, d->staticFooter);
}

QString ReportDocument::pageText(int index) const
{
    if (!d->reach(index))
        return {};
    const int piece = d->pieceOf(index);
    if (d->reusedFor(piece))
        return ReusedLayout::plainText(d->textOf(piece));
    if (const LongTable *table = d->tableFor(piece))
        return table->pageText(index - d->firstPage.at(piece));
    const int local = index - d->firstPage.at(piece);
    QTextDocument *doc = d->piece(piece);
    const double scale = d->scaleOf(piece);
    const double h = d->bodyHeight / scale;
    const int piecePages = std::max(1, doc->pageCount());
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    int from = local == 0 ? 0 : layout->hitTest(QPointF(0, local * h), Qt::FuzzyHit);
    int to = local == piecePages - 1 ? doc->characterCount() - 1
                                     : layout->hitTest(QPointF(d->content.width() / scale, (local + 1) * h - 0.5), Qt::FuzzyHit);
    if (from < 0)
        from = 0;
    if (to < from)
        to = doc->characterCount() - 1;
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar(0xfdd0), QLatin1Char('\n')).replace(QChar(0xfdd1), QLatin1Char('\n'));
}

QString ReportDocument::html() const
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n")
                      .arg(d->title.toHtmlEscaped(), d->style);
    out += d->pageHtml(d->headerHtml, 0);
    for (int i = 0; i < d->pieceHtml.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("\n<div style=\"page-break-before: always\"></div>\n");
        out += d->pieceHtml.at(i);
    }
    out += d->pageHtml(d->footerHtml, pageCount() - 1);
    out += QStringLiteral("\n</body>\n</html>\n");
    // Charts travel inside the page, so the file stands on its own.
    for (auto it = d->images.constBegin(); it != d->images.constEnd(); ++it) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        it.value().save(&buffer, "PNG");
        out.replace(QStringLiteral("src=\"%1\"").arg(it.key()),
                    QStringLiteral("src=\"data:image/png;base64,%1\"").arg(QString::fromLatin1(png.toBase64())));
    }
    return out;
}

std::unique_ptr<QTextDocument> ReportDocument::toTextDocument() const
{
    QString body = d->pageHtml(d->headerHtml, 0);
    for (int i = 0; i < d->pieceHtml.size(); ++i) {
        if (i > 0)
            body += QStringLiteral("<p style=\"page-break-before: always\"></p>");
        body += d->pieceHtml.at(i);
    }
    body += d->pageHtml(d->footerHtml, pageCount() - 1);
    auto doc = makeDocument(d->style, body, d->content.width(), 0, &d->images);
    doc->setMetaInformation(QTextDocument::DocumentTitle, d->title);
    return doc;
}

void setLayoutReuse(bool enabled)
{
    reuseLayouts = enabled;
}

ReportDocument renderReport(const ReportTemplate &tmpl, const ReportData &data, const QDateTime &printedAt, const RenderProgress &progress)
{
    QStringList datasetNames;
    for (const ReportDataset &ds : data.datasets)
        datasetNames << ds.name;
    const TagScan scan(tmpl.header + tmpl.footer + tmpl.body, datasetNames);
    const Builder builder{scan};

    mu::data top(mu::data::type::object);
    for (auto it = data.variables.constBegin(); it != data.variables.constEnd(); ++it) {
        const QVariant &v = it.value();
        if (v.typeId() == QMetaType::Bool)
            top.set(s8(it.key()), mu::data(v.toBool()));
        else
            builder.setValue(top, s8(it.key()), it.key(), v);
    }
    top.set("titulo", s8(tmpl.title));
    top.set("fecha_impresion", s8(printedAt.date().toString(QStringLiteral("dd/MM/yyyy"))));
    top.set("hora_impresion", s8(printedAt.time().toString(QStringLiteral("hh:mm"))));
    top.set("pagina", std::string());
    top.set("paginas", std::string());
    for (const ReportDataset &ds : data.datasets)
        builder.addDataset(top, ds);

    std::set<std::string> missing;
    mu::data page(mu::data::type::object);
    page.set("pagina", s8(kPageToken));
    page.set("paginas", s8(kPagesToken));

    ReportDocument doc;
    ReportDocument::Private &p = *doc.d;
    p.title = tmpl.title;
    p.style = tmpl.style;
    p.layout = tmpl.pageLayout();
    p.paper = p.layout.fullRectPoints().size() * (96.0 / 72.0);
    const QMarginsF m = tmpl.marginsMm * kUnitsPerMm;
    p.content = QRectF(QPointF(0, 0), p.paper).marginsRemoved(m);
    p.headerHtml = withChartSizes(renderText(tmpl.header, top, &page, &missing, QStringLiteral("el encabezado")), tmpl.charts);
    p.footerHtml = withChartSizes(renderText(tmpl.footer, top, &page, &missing, QStringLiteral("el pie de página")), tmpl.charts);
    const QString body = withChartSizes(renderText(tmpl.body, top, nullptr, &missing, QStringLiteral("el cuerpo")), tmpl.charts);
    for (const ReportChart &chart : tmpl.charts)
        p.images.insert(QStringLiteral("grafico:") + chart.name, paintChart(chart, data));
    for (const std::string &name : missing)
        p.unknown << QString::fromStdString(name);

    // Bands are measured with the widest page numbers they may show.
    auto bandHeight = [&](const QString &html) -> double {
        if (html.trimmed().isEmpty())
            return 0;
        QString s = html;
        s.replace(kPagesToken, QStringLiteral("99999")).replace(kPageToken, QStringLiteral("99999"));
        return makeDocument(p.style, s, p.content.width(), 0, &p.images)->size().height();
    };
    p.headerHeight = bandHeight(p.headerHtml);
    p.footerHeight = bandHeight(p.footerHtml);
    p.bodyHeight = p.content.height() - p.headerHeight - p.footerHeight;
    if (p.bodyHeight < 10 * kUnitsPerMm)
        throw RuleError(QStringLiteral("El encabezado y el pie de página de la plantilla no dejan lugar para el contenido de la página."));

    static const QRegularExpression brk(QStringLiteral("<!--\\s*salto\\s*-->"), QRegularExpression::CaseInsensitiveOption);
    p.pieceHtml = body.split(brk);
    // A break right at the end asks for no empty page.
    while (p.pieceHtml.size() > 1 && p.pieceHtml.last().trimmed().isEmpty())
        p.pieceHtml.removeLast();
    // The first page is laid out here: a layout the engine cannot make
    // shows now, and a window opens on a page ready to paint. The rest
    // follows as it is asked for.
    if (progress && !progress(0, 1))
        throw RuleError(QStringLiteral("Se canceló la preparación del reporte."));
    p.reach(0);
    if (progress)
        progress(1, 1);
    return doc;
}

PreparedReport prepareReport(db::Session &session, const ReportEntry &entry, const ReportArgs &args, const RenderProgress &progress)
{
    if (entry.permission > 0)
        session.detPermiso(entry.permission, true);
    const ReportTemplate tmpl = ReportTemplate::load(templatePath(session.directorioArranque, entry.templateName));
    if (!entry.prepare)
        throw RuleError(QStringLiteral("El reporte %1 no está disponible.").arg(entry.name));
    PreparedReport out;
    out.entry = entry;
    out.data = entry.prepare(session, args);
    out.document = renderReport(tmpl, out.data, QDateTime::currentDateTime(), progress);
    return out;
}

} // namespace nomivar::reports
