/*
 * Sorts and filters the rows of a source model for a data grid. setSourceModel() connects the
 * source's signals in two groups: one drops or updates the per-column cache of folded texts, the
 * other re-reads the columns' field names and types and rebuilds the bound filter.
 * filterAcceptsRow() evaluates the bound filter against source values and the folded-text cache,
 * and lessThan() compares rows key by key. columnTotals() and locate() walk the visible rows in
 * the proxy's current order.
 */
#include "ui/core/gridproxymodel.h"

#include "ui/core/gridroles.h"
#include "ui/core/gridtext.h"

namespace nomivar {

namespace {

// These type ids make a column numeric, which gives it numeric filter conditions and numeric
// sorting. Bools, strings and dates are not numeric.
bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Rows looked at to guess a column's type when the model does not say it.
constexpr int typeGuessRows = 50;

} // namespace

GridProxyModel::GridProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Lists are Spanish names whatever the machine's locale: accents and case
    // do not change the order.
    m_collator.setLocale(QLocale(QLocale::Spanish, QLocale::Guatemala));
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// Connections to the previous model are dropped first, so none of its signals reach this proxy.
// The sort keys are cleared because their column positions belonged to that model.
void GridProxyModel::setSourceModel(QAbstractItemModel *model)
{
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_sortKeys.clear();
    m_folded.clear();
    // The kept folded texts are dropped before the proxy reads the changed
    // rows, so these connections come ahead of the proxy's own.
    if (model) {
        const auto forget = [this] { forgetFoldedTexts(); };
        m_sourceConnections = {
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget),
            connect(model, &QAbstractItemModel::rowsInserted, this, forget),
            connect(model, &QAbstractItemModel::rowsRemoved, this, forget),
            connect(model, &QAbstractItemModel::rowsMoved, this, forget),
            connect(model, &QAbstractItemModel::layoutChanged, this, forget),
            connect(model, &QAbstractItemModel::columnsInserted, this, forget),
            connect(model, &QAbstractItemModel::columnsRemoved, this, forget),
            connect(model, &QAbstractItemModel::columnsMoved, this, forget),
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) { refoldTexts(topLeft, bottomRight); }),
        };
    }
    // Sorting is switched off before the new model is attached, so a column index from the old
    // model is not applied to it.
    QSortFilterProxyModel::sort(-1);
    QSortFilterProxyModel::setSourceModel(model);
    if (model) {
        // Refreshing the columns always rebinds the filter. Rows only need filtering again when
        // there is a filter, because an empty one accepts every row.
        const auto refresh = [this] {
            refreshColumns();
            if (!m_filter.isEmpty())
                invalidate();
            emit columnsRefreshed();
        };
        m_sourceConnections += {
            connect(model, &QAbstractItemModel::modelReset, this, refresh),
            connect(model, &QAbstractItemModel::columnsInserted, this, refresh),
            connect(model, &QAbstractItemModel::columnsRemoved, this, refresh),
            connect(model, &QAbstractItemModel::columnsMoved, this, refresh),
            connect(model, &QAbstractItemModel::headerDataChanged, this,
                    [this, refresh](Qt::Orientation o) {
                        if (o == Qt::Horizontal)
                            refresh();
                    }),
            // Types guessed on an empty model are settled by its first rows.
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this, refresh](const QModelIndex &parent, int first) {
                        // This also fires for an insertion at row 0 into a model that already has
                        // rows, and then the columns are simply read again.
                        if (!parent.isValid() && first == 0)
                            refresh();
                    }),
        };
    }
    // The new model sends no signal of its own, so the refresh runs here once.
    refreshColumns();
    invalidate();
    emit columnsRefreshed();
}

// Each column takes its field name from the FieldName header role, or from the display header when
// that is empty. Its type comes from the FieldType role, or else from the first non-null value
// among at most 50 rows. For example, with rows 0 to 2 null and a double in row 3, the column is
// numeric. If every row looked at is null, the type stays unknown and the column counts as text.
void GridProxyModel::refreshColumns()
{
    m_columns.clear();
    QAbstractItemModel *src = sourceModel();
    if (!src) {
        rebindFilter();
        return;
    }
    const int columnCount = src->columnCount();
    const int rows = std::min(src->rowCount(), typeGuessRows);
    for (int c = 0; c < columnCount; ++c) {
        ColumnInfo info;
        info.field = src->headerData(c, Qt::Horizontal, gridrole::FieldName).toString();
        if (info.field.isEmpty())
            info.field = src->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QVariant type = src->headerData(c, Qt::Horizontal, gridrole::FieldType);
        int typeId = type.isValid() ? type.toInt() : QMetaType::UnknownType;
        if (!type.isValid()) {
            for (int r = 0; r < rows; ++r) {
                const QVariant v = sourceValue(r, c);
                if (!v.isNull()) {
                    typeId = v.typeId();
                    break;
                }
            }
        }
        info.numeric = isNumberType(typeId);
        // Byte-array columns and columns whose header asks for none get no filter box.
        info.filterBox = typeId != QMetaType::QByteArray
            && !src->headerData(c, Qt::Horizontal, gridrole::NoFilterBox).toBool();
        m_columns << info;
    }
    rebindFilter();
}

// The bound filter stores column positions, so it has to be rebuilt after every change to the
// columns or to the filter. Otherwise conditions would read the wrong columns.
void GridProxyModel::rebindFilter()
{
    m_bound = BoundGridFilter(m_filter, fieldNames());
}

QString GridProxyModel::fieldName(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).field : QString();
}

bool GridProxyModel::isNumeric(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns.at(column).numeric;
}

bool GridProxyModel::hasFilterBox(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns.at(column).filterBox;
}

QList<GridColumnInfo> GridProxyModel::columnInfos() const
{
    QList<GridColumnInfo> out;
    out.reserve(m_columns.size());
    for (const ColumnInfo &c : m_columns)
        out << GridColumnInfo{c.field, c.numeric};
    return out;
}

QStringList GridProxyModel::fieldNames() const
{
    QStringList out;
    out.reserve(m_columns.size());
    for (const ColumnInfo &c : m_columns)
        out << c.field;
    return out;
}

// Returns the first column whose field matches, ignoring case, or -1 when no column matches.
int GridProxyModel::columnOfField(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void GridProxyModel::setGridFilter(const GridFilter &filter)
{
    // An equal filter returns early and avoids filtering every row again.
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebindFilter();
    // One layout change instead of a removal per hidden range keeps large
    // lists fast with a view attached.
    invalidate();
}

// Keys whose column is out of range are dropped. For keys [(2, descending), (0, ascending)], the
// base sorts column 2 ascending and lessThan() applies both keys with their directions. When the
// base already sorts that column ascending, invalidate() forces a re-sort, since the later keys or
// the directions may have changed.
void GridProxyModel::setSortKeys(const QList<SortKey> &keys)
{
    QList<SortKey> valid;
    for (const SortKey &k : keys) {
        if (k.column >= 0 && k.column < m_columns.size())
            valid << k;
    }
    m_sortKeys = valid;
    if (m_sortKeys.isEmpty()) {
        QSortFilterProxyModel::sort(-1);
        invalidate();
        return;
    }
    // Directions are applied per key in lessThan(), so the base always sorts
    // ascending; it skips a sort it thinks it already has.
    const int column = m_sortKeys.front().column;
    if (sortColumn() == column && sortOrder() == Qt::AscendingOrder)
        invalidate();
    else
        QSortFilterProxyModel::sort(column, Qt::AscendingOrder);
}

// Prefers the edit value and falls back to the display text. The source model must be set.
QVariant GridProxyModel::sourceValue(int sourceRow, int column) const
{
    const QModelIndex idx = sourceModel()->index(sourceRow, column);
    QVariant v = idx.data(Qt::EditRole);
    if (!v.isValid())
        v = idx.data(Qt::DisplayRole);
    return v;
}

// Takes a proxy row and maps it to its source row. An index outside the proxy gives an invalid
// value.
QVariant GridProxyModel::value(int row, int column) const
{
    const QModelIndex idx = index(row, column);
    if (!idx.isValid())
        return {};
    return sourceValue(mapToSource(idx).row(), column);
}

bool GridProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Only top-level rows are filtered; child rows always pass.
    if (sourceParent.isValid() || m_bound.isEmpty())
        return true;
    return m_bound.acceptsBy([this, sourceRow](int column) { return sourceValue(sourceRow, column); },
                             [this, sourceRow](int column) { return foldedText(sourceRow, column); });
}

// The first request for a column folds the text of every source row once. The result is kept until
// a structural change of the source drops the cache or a data change refreshes it. Null values
// fold to an empty string, and a row outside the cache gives an empty view.
QStringView GridProxyModel::foldedText(int sourceRow, int column) const
{
    auto it = m_folded.find(column);
    if (it == m_folded.end()) {
        QList<QString> texts;
        const int rows = sourceModel()->rowCount();
        texts.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            const QVariant v = sourceValue(r, column);
            texts << (v.isNull() ? QString() : searchFold(v.toString()));
        }
        it = m_folded.insert(column, std::move(texts));
    }
    if (sourceRow < 0 || sourceRow >= it->size())
        return {};
    return it->at(sourceRow);
}

// Only columns already in the cache and inside the changed range are refolded. Rows past a cached
// column's size are skipped, and changes below the top level are ignored.
void GridProxyModel::refoldTexts(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.parent().isValid())
        return;
    for (auto it = m_folded.begin(); it != m_folded.end(); ++it) {
        if (it.key() < topLeft.column() || it.key() > bottomRight.column())
            continue;
        for (int r = topLeft.row(); r <= bottomRight.row() && r < it->size(); ++r) {
            const QVariant v = sourceValue(r, it.key());
            (*it)[r] = v.isNull() ? QString() : searchFold(v.toString());
        }
    }
}

bool GridProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    for (const SortKey &key : m_sortKeys) {
        const QVariant a = sourceValue(left.row(), key.column);
        const QVariant b = sourceValue(right.row(), key.column);
        int cmp = 0;
        if (a.isNull() || b.isNull()) {
            // Nulls come before other values: a null against 5 gives 0 - 1 = -1. A descending key
            // therefore puts nulls last.
            cmp = int(!a.isNull()) - int(!b.isNull());
        } else if (isNumeric(key.column)) {
            const double x = gridValueAsAmount(a);
            const double y = gridValueAsAmount(b);
            cmp = x < y ? -1 : (y < x ? 1 : 0);
        } else if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
            cmp = m_collator.compare(a.toString(), b.toString());
        } else {
            // Values that cannot be ordered against each other count as equal, and the next key
            // decides.
            const auto order = QVariant::compare(a, b);
            cmp = order == QPartialOrdering::Less ? -1 : (order == QPartialOrdering::Greater ? 1 : 0);
        }
        // The first key that tells the rows apart decides, with its direction applied.
        if (cmp != 0)
            return key.order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
    }
    // Equal keys keep the model's order, whatever order came before.
    return left.row() < right.row();
}

// Sums over the visible rows only. Each total sits at the same position as its column in
// `columns`, and the totals are all zero without a source model.
QList<double> GridProxyModel::columnTotals(const QList<int> &columns) const
{
    QList<double> totals(columns.size(), 0.0);
    if (!sourceModel() || columns.isEmpty())
        return totals;
    const int rows = rowCount();
    for (int r = 0; r < rows; ++r) {
        // Column 0 is used only to map the proxy row to its source row.
        const int sourceRow = mapToSource(index(r, 0)).row();
        for (qsizetype i = 0; i < columns.size(); ++i)
            totals[i] += gridValueAsAmount(sourceValue(sourceRow, columns.at(i)));
    }
    return totals;
}

// Returns the first visible row, in proxy order, whose folded text starts with the folded prefix,
// or -1 if there is none. For example, "Jos" folds to "jos" and matches "José", which folds to
// "jose". Null values never match, and an empty prefix matches the first row that is not null.
int GridProxyModel::locate(int column, const QString &prefix) const
{
    if (!sourceModel() || column < 0 || column >= columnCount())
        return -1;
    const int rows = rowCount();
    const QString wanted = searchFold(prefix);
    for (int r = 0; r < rows; ++r) {
        const int sourceRow = mapToSource(index(r, column)).row();
        if (!sourceValue(sourceRow, column).isNull() && foldedText(sourceRow, column).startsWith(wanted))
            return r;
    }
    return -1;
}

} // namespace nomivar
