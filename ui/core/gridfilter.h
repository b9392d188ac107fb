#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The filter of a data grid: what the operator typed in the boxes under the
// column titles, read into conditions that are evaluated in memory (never
// turned into SQL). The same filter has a readable text form so that a
// report handed "the filter text and whether it is active" prints exactly
// the rows the operator sees.
namespace nomivar {

// What the filter needs to know about one column of the grid.
struct GridColumnInfo
{
    QString field;        // field name; matched ignoring case
    bool numeric = false; // numbers: ranges, comparisons, exact values
};

struct GridCondition
{
    enum Kind {
        TextLike,      // value matches `pattern`, '*' standing for any run of characters
        TextAnyOf,     // value equals one of `texts`
        NumberAnyOf,   // value equals one of `numbers`
        NumberBetween, // numbers[0] <= value <= numbers[1]
        NumberCompare, // value `op` numbers[0]
    };
    enum Compare { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

    Kind kind = TextLike;
    QString field;
    QString pattern;
    QStringList texts;
    QList<double> numbers;
    Compare op = Equal;

    friend bool operator==(const GridCondition &, const GridCondition &) = default;
};

// Reads one box. `text` is the box as typed. Returns no condition when the box
// is empty, holds only "<", ">", ">=", "<=" or "-", or does not form a valid
// condition (">x" or "a-b" on a text column, "-5" or "abc" on a numeric one):
// such a box is left out and the other boxes still filter.
std::optional<GridCondition> readFilterBox(const GridColumnInfo &column, const QString &text);

// Text as text filters and searches compare it: small letters with the
// accents (and the tilde of ñ) dropped.
QString searchFold(QStringView text);

// Text a type-to-search puts into a column's box for the search typed so far:
// "*" + search on text columns (so they match anywhere), the search without
// any "*" on numeric ones; an empty search empties the box.
QString typeToSearchBoxText(const QString &search, bool numeric);

// Conditions joined with AND. Text comparisons ignore case; accents count.
// A null value matches no numeric condition and is an empty text otherwise.
class GridFilter
{
public:
    GridFilter() = default;
    explicit GridFilter(QList<GridCondition> conditions);

    // One box per column, in the same order; missing boxes count as empty.
    static GridFilter fromBoxes(const QList<GridColumnInfo> &columns, const QStringList &boxes);
    // Reads back what text() wrote; std::nullopt when the text is not such a
    // filter. An empty (or blank) text is the empty filter.
    static std::optional<GridFilter> fromText(const QString &text);

    const QList<GridCondition> &conditions() const { return m_conditions; }
    bool isEmpty() const { return m_conditions.isEmpty(); }

    // Readable form, for example
    //   (Puesto = "ana" OR Puesto = "luis") AND Sueldo BETWEEN 100 AND 200 AND Nombre like 'o''neil*'
    // Field names that are not plain words are written in brackets.
    QString text() const;

    // Row by field name (looked up exactly, then ignoring case); a field that
    // the row lacks is a null value.
    bool accepts(const QVariantHash &row) const;

    friend bool operator==(const GridFilter &, const GridFilter &) = default;

private:
    QList<GridCondition> m_conditions;
};

// A filter bound to column positions, for evaluating many rows quickly. A
// condition on a field absent from `fieldNames` never matches.
class BoundGridFilter
{
public:
    BoundGridFilter() = default;
    BoundGridFilter(const GridFilter &filter, const QStringList &fieldNames);

    bool isEmpty() const { return m_items.isEmpty(); }
    // Columns the conditions read, so a caller can fetch only those.
    QList<int> columns() const;
    // `value(column)` gives a row's value in that column.
    template<typename ValueAt>
    bool acceptsBy(ValueAt &&value) const
    {
        for (const Item &item : m_items) {
            if (item.column < 0 || !matches(item, value(item.column)))
                return false;
        }
        return true;
    }
    // The same, with `folded(column)` giving the row's text in that column
    // already as searchFold() gives it (a list that keeps its rows' folded
    // texts need not fold them again on every pass); `value` is read only
    // by numeric conditions.
    template<typename ValueAt, typename FoldedAt>
    bool acceptsBy(ValueAt &&value, FoldedAt &&folded) const
    {
        for (const Item &item : m_items) {
            if (item.column < 0)
                return false;
            if (isText(item) ? !matchesFolded(item, folded(item.column)) : !matches(item, value(item.column)))
                return false;
        }
        return true;
    }
    bool accepts(const QVariantList &row) const
    {
        return acceptsBy([&row](int c) { return c < row.size() ? row.at(c) : QVariant(); });
    }

private:
    struct Item
    {
        GridCondition condition;
        int column = -1;
        QStringList segments; // TextLike pattern split at '*'
        QStringList foldedTexts; // TextAnyOf texts, folded
    };
    static bool isText(const Item &item)
    {
        return item.condition.kind == GridCondition::TextLike || item.condition.kind == GridCondition::TextAnyOf;
    }
    static bool matches(const Item &item, const QVariant &value);
    static bool matchesFolded(const Item &item, QStringView folded);
    QList<Item> m_items;
};

// For the print procedures: does `row` pass the grid's filter text when the
// filter is active? An inactive or unreadable filter lets every row through.
bool gridFilterAccepts(const QString &filterText, bool active, const QVariantHash &row);

} // namespace nomivar
