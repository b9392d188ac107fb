#include "ui/core/gridfilter.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nomivar {

// Text as a clerk searches it: small letters without accents, so "ramir"
// finds "Ramírez" and "NUNEZ" finds "Núñez".
QString searchFold(QStringView text)
{
    bool plain = true;
    for (QChar ch : text)
        if (ch.unicode() >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return text.toString().toLower();
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar ch : decomposed)
        if (ch.category() != QChar::Mark_NonSpacing)
            out += ch;
    return out.toLower();
}


namespace {

std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Comparison written right before the number: "<>", "<=", ">=", "<", ">", "=".
struct CompareToken
{
    QStringView text;
    GridCondition::Compare op;
};
constexpr CompareToken compareTokens[] = {
    {u"<>", GridCondition::NotEqual}, {u"<=", GridCondition::LessEqual},
    {u">=", GridCondition::GreaterEqual}, {u"<", GridCondition::Less},
    {u">", GridCondition::Greater}, {u"=", GridCondition::Equal},
};

QStringView compareText(GridCondition::Compare op)
{
    for (const CompareToken &t : compareTokens) {
        if (t.op == op)
            return t.text;
    }
    return u"=";
}

std::optional<GridCondition> readComparison(const QString &field, const QString &text)
{
    for (const CompareToken &t : compareTokens) {
        if (!text.startsWith(t.text))
            continue;
        const auto number = readNumber(text.mid(t.text.size()));
        if (!number)
            return std::nullopt;
        GridCondition c;
        c.field = field;
        c.numbers = {*number};
        if (t.op == GridCondition::Equal) {
            c.kind = GridCondition::NumberAnyOf;
        } else {
            c.kind = GridCondition::NumberCompare;
            c.op = t.op;
        }
        return c;
    }
    return std::nullopt;
}

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (const QChar ch : name) {
        if (!ch.isLetterOrNumber() && ch != u'_')
            return false;
    }
    // Words the text form uses would read back as keywords.
    for (const QStringView kw : {u"AND", u"OR", u"BETWEEN", u"LIKE"}) {
        if (name.compare(kw, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

QString fieldText(const QString &name)
{
    if (isPlainName(name))
        return name;
    QString escaped = name;
    escaped.replace(u']', u"]]"_s);
    return u'[' + escaped + u']';
}

QString quoted(const QString &value, QChar quote)
{
    QString escaped = value;
    escaped.replace(quote, QString(2, quote));
    return quote + escaped + quote;
}

QString conditionText(const GridCondition &c)
{
    const QString field = fieldText(c.field);
    switch (c.kind) {
    case GridCondition::TextLike:
        return field + u" like "_s + quoted(c.pattern, u'\'');
    case GridCondition::TextAnyOf:
    case GridCondition::NumberAnyOf: {
        QStringList parts;
        if (c.kind == GridCondition::TextAnyOf) {
            for (const QString &t : c.texts)
                parts << field + u" = "_s + quoted(t, u'"');
        } else {
            for (double n : c.numbers)
                parts << field + u" = "_s + numberText(n);
        }
        if (parts.size() == 1)
            return parts.front();
        return u'(' + parts.join(u" OR "_s) + u')';
    }
    case GridCondition::NumberBetween:
        return field + u" BETWEEN "_s + numberText(c.numbers.value(0)) + u" AND "_s
            + numberText(c.numbers.value(1));
    case GridCondition::NumberCompare:
        return field + compareText(c.op).toString() + numberText(c.numbers.value(0));
    }
    return {};
}

QStringList likeSegments(const GridCondition &c)
{
    return c.kind == GridCondition::TextLike ? searchFold(c.pattern).split(u'*') : QStringList();
}

// '*' matches any run of characters; `segments` is the folded pattern split
// at '*', `value` the folded text.
bool wildcardMatchFolded(QStringView value, const QStringList &segments)
{
    // Both sides are folded (small letters, no accents): plain comparisons.
    if (segments.size() == 1)
        return value.compare(segments.front(), Qt::CaseSensitive) == 0;
    const QString &first = segments.front();
    const QString &last = segments.back();
    if (!value.startsWith(first, Qt::CaseSensitive))
        return false;
    qsizetype pos = first.size();
    for (qsizetype i = 1; i + 1 < segments.size(); ++i) {
        const QString &seg = segments.at(i);
        if (seg.isEmpty())
            continue;
        const qsizetype at = value.indexOf(seg, pos, Qt::CaseSensitive);
        if (at < 0)
            return false;
        pos = at + seg.size();
    }
    return value.size() - last.size() >= pos && value.endsWith(last, Qt::CaseSensitive);
}

bool wildcardMatch(QStringView rawValue, const QStringList &segments)
{
    return wildcardMatchFolded(searchFold(rawValue), segments);
}

bool conditionMatches(const GridCondition &c, const QStringList &segments, const QVariant &value)
{
    switch (c.kind) {
    case GridCondition::TextLike:
    case GridCondition::TextAnyOf: {
        const QString text = value.isNull() ? QString() : value.toString();
        if (c.kind == GridCondition::TextLike)
            return wildcardMatch(text, segments);
        const QString folded = searchFold(text);
        for (const QString &t : c.texts) {
            if (folded == searchFold(t))
                return true;
        }
        return false;
    }
    default:
        break;
    }
    if (value.isNull())
        return false;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return false;
    switch (c.kind) {
    case GridCondition::NumberAnyOf:
        return c.numbers.contains(v);
    case GridCondition::NumberBetween:
        return c.numbers.size() == 2 && c.numbers[0] <= v && v <= c.numbers[1];
    case GridCondition::NumberCompare: {
        const double n = c.numbers.value(0);
        switch (c.op) {
        case GridCondition::Equal: return v == n;
        case GridCondition::NotEqual: return v != n;
        case GridCondition::Less: return v < n;
        case GridCondition::LessEqual: return v <= n;
        case GridCondition::Greater: return v > n;
        case GridCondition::GreaterEqual: return v >= n;
        }
        return false;
    }
    default:
        return false;
    }
}

// Reader of the text form written by conditionText().
class FilterTextReader
{
public:
    explicit FilterTextReader(const QString &text) : m_text(text) {}

    std::optional<QList<GridCondition>> read()
    {
        QList<GridCondition> out;
        skipBlanks();
        if (atEnd())
            return out;
        for (;;) {
            auto c = readCondition();
            if (!c)
                return std::nullopt;
            out << *c;
            skipBlanks();
            if (atEnd())
                return out;
            if (!readKeyword(u"AND"))
                return std::nullopt;
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void skipBlanks()
    {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }
    bool readChar(QChar ch)
    {
        skipBlanks();
        if (peek() != ch)
            return false;
        ++m_pos;
        return true;
    }
    bool readKeyword(QStringView kw)
    {
        skipBlanks();
        const qsizetype end = m_pos + kw.size();
        if (end > m_text.size()
            || QStringView(m_text).mid(m_pos, kw.size()).compare(kw, Qt::CaseInsensitive) != 0)
            return false;
        if (end < m_text.size() && (m_text.at(end).isLetterOrNumber() || m_text.at(end) == u'_'))
            return false;
        m_pos = end;
        return true;
    }
    std::optional<QString> readField()
    {
        skipBlanks();
        if (peek() == u'[') {
            QString name;
            for (++m_pos; !atEnd(); ++m_pos) {
                if (peek() == u']') {
                    if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u']') {
                        name += u']';
                        ++m_pos;
                        continue;
                    }
                    ++m_pos;
                    return name;
                }
                name += peek();
            }
            return std::nullopt;
        }
        const qsizetype start = m_pos;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == u'_'))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }
    std::optional<QString> readQuoted(QChar quote)
    {
        skipBlanks();
        if (peek() != quote)
            return std::nullopt;
        QString value;
        for (++m_pos; !atEnd(); ++m_pos) {
            if (peek() == quote) {
                if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == quote) {
                    value += quote;
                    ++m_pos;
                    continue;
                }
                ++m_pos;
                return value;
            }
            value += peek();
        }
        return std::nullopt;
    }
    std::optional<double> readNumberToken()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (!atEnd()) {
            const QChar ch = peek();
            const bool exponentSign = (ch == u'+' || ch == u'-') && m_pos > start
                && (m_text.at(m_pos - 1) == u'e' || m_text.at(m_pos - 1) == u'E');
            if (ch.isDigit() || ch == u'.' || ch == u'e' || ch == u'E' || exponentSign
                || ((ch == u'+' || ch == u'-') && m_pos == start))
                ++m_pos;
            else
                break;
        }
        if (m_pos == start)
            return std::nullopt;
        return readNumber(m_text.mid(start, m_pos - start));
    }
    std::optional<GridCondition::Compare> readCompare()
    {
        skipBlanks();
        for (const CompareToken &t : compareTokens) {
            if (QStringView(m_text).mid(m_pos).startsWith(t.text)) {
                m_pos += t.text.size();
                return t.op;
            }
        }
        return std::nullopt;
    }

    // field = number | field = "text", as written inside a list.
    std::optional<GridCondition> readEquality()
    {
        const auto field = readField();
        if (!field || !readChar(u'='))
            return std::nullopt;
        GridCondition c;
        c.field = *field;
        skipBlanks();
        if (peek() == u'"') {
            const auto text = readQuoted(u'"');
            if (!text)
                return std::nullopt;
            c.kind = GridCondition::TextAnyOf;
            c.texts = {*text};
            return c;
        }
        const auto number = readNumberToken();
        if (!number)
            return std::nullopt;
        c.kind = GridCondition::NumberAnyOf;
        c.numbers = {*number};
        return c;
    }

    std::optional<GridCondition> readCondition()
    {
        if (readChar(u'(')) {
            auto first = readEquality();
            if (!first)
                return std::nullopt;
            while (readKeyword(u"OR")) {
                const auto next = readEquality();
                if (!next || next->kind != first->kind
                    || next->field.compare(first->field, Qt::CaseInsensitive) != 0)
                    return std::nullopt;
                first->texts += next->texts;
                first->numbers += next->numbers;
            }
            if (!readChar(u')'))
                return std::nullopt;
            return first;
        }
        const qsizetype start = m_pos;
        const auto field = readField();
        if (!field)
            return std::nullopt;
        GridCondition c;
        c.field = *field;
        if (readKeyword(u"BETWEEN")) {
            const auto low = readNumberToken();
            if (!low || !readKeyword(u"AND"))
                return std::nullopt;
            const auto high = readNumberToken();
            if (!high)
                return std::nullopt;
            c.kind = GridCondition::NumberBetween;
            c.numbers = {*low, *high};
            return c;
        }
        if (readKeyword(u"like")) {
            const auto pattern = readQuoted(u'\'');
            if (!pattern)
                return std::nullopt;
            c.kind = GridCondition::TextLike;
            c.pattern = *pattern;
            return c;
        }
        const auto op = readCompare();
        if (!op)
            return std::nullopt;
        if (*op == GridCondition::Equal) {
            m_pos = start;
            return readEquality();
        }
        const auto number = readNumberToken();
        if (!number)
            return std::nullopt;
        c.kind = GridCondition::NumberCompare;
        c.op = *op;
        c.numbers = {*number};
        return c;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<GridCondition> readFilterBox(const GridColumnInfo &column, const QString &text)
{
    QString t = text.trimmed();
    if (column.numeric)
        t = QString(t).remove(u'*').trimmed();
    if (t.isEmpty() || t == u"<" || t == u">" || t == u">=" || t == u"<=" || t == u"-")
        return std::nullopt;

    // Of the marks present, the one furthest right in this list decides.
    static const QString marks = u"<>=-;"_s;
    QChar decider;
    for (const QChar m : marks) {
        if (t.contains(m))
            decider = m;
    }

    GridCondition c;
    c.field = column.field;
    if (decider == u';') {
        const QStringList parts = t.split(u';');
        for (const QString &raw : parts) {
            const QString part = raw.trimmed();
            if (part.isEmpty())
                continue;
            if (column.numeric) {
                const auto number = readNumber(part);
                if (!number)
                    return std::nullopt;
                c.numbers << *number;
            } else {
                c.texts << part;
            }
        }
        if (c.texts.isEmpty() && c.numbers.isEmpty())
            return std::nullopt;
        c.kind = column.numeric ? GridCondition::NumberAnyOf : GridCondition::TextAnyOf;
        return c;
    }
    if (!decider.isNull()) {
        if (!column.numeric)
            return std::nullopt;
        if (decider == u'-') {
            const qsizetype dash = t.indexOf(u'-');
            const QString low = t.left(dash).trimmed();
            const QString high = t.mid(dash + 1).trimmed();
            if (low.isEmpty() || high.isEmpty())
                return std::nullopt;
            const auto lowNumber = readNumber(low);
            const auto highNumber = readNumber(high);
            if (!lowNumber || !highNumber)
                return std::nullopt;
            c.kind = GridCondition::NumberBetween;
            c.numbers = {*lowNumber, *highNumber};
            return c;
        }
        return readComparison(column.field, t);
    }
    if (column.numeric) {
        const auto number = readNumber(t);
        if (!number)
            return std::nullopt;
        c.kind = GridCondition::NumberAnyOf;
        c.numbers = {*number};
        return c;
    }
    c.kind = GridCondition::TextLike;
    c.pattern = t + u'*';
    return c;
}

QString typeToSearchBoxText(const QString &search, bool numeric)
{
    if (numeric)
        return QString(search).remove(u'*');
    if (search.isEmpty())
        return {};
    QString text = u'*' + search;
    return text.replace(u"**"_s, u"*"_s);
}

GridFilter::GridFilter(QList<GridCondition> conditions) : m_conditions(std::move(conditions)) {}

GridFilter GridFilter::fromBoxes(const QList<GridColumnInfo> &columns, const QStringList &boxes)
{
    QList<GridCondition> conditions;
    for (qsizetype i = 0; i < columns.size() && i < boxes.size(); ++i) {
        if (auto c = readFilterBox(columns.at(i), boxes.at(i)))
            conditions << *c;
    }
    return GridFilter(std::move(conditions));
}

std::optional<GridFilter> GridFilter::fromText(const QString &text)
{
    auto conditions = FilterTextReader(text).read();
    if (!conditions)
        return std::nullopt;
    return GridFilter(std::move(*conditions));
}

QString GridFilter::text() const
{
    QStringList parts;
    parts.reserve(m_conditions.size());
    for (const GridCondition &c : m_conditions)
        parts << conditionText(c);
    return parts.join(u" AND "_s);
}

bool GridFilter::accepts(const QVariantHash &row) const
{
    for (const GridCondition &c : m_conditions) {
        QVariant value;
        auto it = row.constFind(c.field);
        if (it == row.constEnd()) {
            for (it = row.constBegin(); it != row.constEnd(); ++it) {
                if (it.key().compare(c.field, Qt::CaseInsensitive) == 0)
                    break;
            }
        }
        if (it != row.constEnd())
            value = it.value();
        if (!conditionMatches(c, likeSegments(c), value))
            return false;
    }
    return true;
}

BoundGridFilter::BoundGridFilter(const GridFilter &filter, const QStringList &fieldNames)
{
    for (const GridCondition &c : filter.conditions()) {
        Item item;
        item.condition = c;
        item.segments = likeSegments(c);
        if (c.kind == GridCondition::TextAnyOf)
            for (const QString &t : c.texts)
                item.foldedTexts << searchFold(t);
        for (qsizetype i = 0; i < fieldNames.size(); ++i) {
            if (fieldNames.at(i).compare(c.field, Qt::CaseInsensitive) == 0) {
                item.column = int(i);
                break;
            }
        }
        m_items << item;
    }
}

QList<int> BoundGridFilter::columns() const
{
    QList<int> out;
    for (const Item &item : m_items) {
        if (item.column >= 0 && !out.contains(item.column))
            out << item.column;
    }
    return out;
}

bool BoundGridFilter::matches(const Item &item, const QVariant &value)
{
    return conditionMatches(item.condition, item.segments, value);
}

bool BoundGridFilter::matchesFolded(const Item &item, QStringView folded)
{
    if (item.condition.kind == GridCondition::TextLike)
        return wildcardMatchFolded(folded, item.segments);
    for (const QString &t : item.foldedTexts)
        if (folded == t)
            return true;
    return false;
}


bool gridFilterAccepts(const QString &filterText, bool active, const QVariantHash &row)
{
    if (!active)
        return true;
    const auto filter = GridFilter::fromText(filterText);
    return !filter || filter->accepts(row);
}

} // namespace nomivar
