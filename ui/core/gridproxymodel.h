#pragma once

#include "ui/core/gridfilter.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

// The data grid's view of its model: the operator's filter, evaluated in
// memory, and the sort order chosen by title clicks or the order dialog.
// Columns are the source model's columns, unchanged.
namespace nomivar {

class GridProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    struct SortKey
    {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        friend bool operator==(const SortKey &, const SortKey &) = default;
    };

    explicit GridProxyModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *model) override;

    // Column descriptions, from the roles of gridroles.h or guessed from the
    // data (see there).
    QString fieldName(int column) const;
    bool isNumeric(int column) const;
    bool hasFilterBox(int column) const;
    QList<GridColumnInfo> columnInfos() const;
    QStringList fieldNames() const;
    // First column whose field name equals `field` ignoring case, or -1.
    int columnOfField(const QString &field) const;

    void setGridFilter(const GridFilter &filter);
    const GridFilter &gridFilter() const { return m_filter; }

    // Sorts by the keys in turn; text ignores case, empty values come first,
    // rows with equal keys keep the model's order.
    // An empty list restores the model's own order.
    void setSortKeys(const QList<SortKey> &keys);
    const QList<SortKey> &sortKeys() const { return m_sortKeys; }

    // A cell's value: the edit role, or the display role when that is unset.
    QVariant value(int row, int column) const;

    // Sums of the listed columns over the rows that pass the filter, in one
    // pass; values that are not numbers count 0.
    QList<double> columnTotals(const QList<int> &columns) const;

    // First row (in the grid's order) whose value in `column` begins with
    // `prefix`, ignoring case; -1 when none does.
    int locate(int column, const QString &prefix) const;

signals:
    // The column descriptions were read again (new model, reset, column or
    // header changes); emitted after the proxy has taken in the change.
    void columnsRefreshed();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    struct ColumnInfo
    {
        QString field;
        bool numeric = false;
        bool filterBox = true;
    };
    void refreshColumns();
    void rebindFilter();
    QVariant sourceValue(int sourceRow, int column) const;
    // A cell's text as text filters compare it, folded once per column and
    // kept until the rows change.
    QStringView foldedText(int sourceRow, int column) const;
    void forgetFoldedTexts() { m_folded.clear(); }
    void refoldTexts(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QList<ColumnInfo> m_columns;
    GridFilter m_filter;
    BoundGridFilter m_bound;
    QList<SortKey> m_sortKeys;
    mutable QCollator m_collator;
    mutable QHash<int, QList<QString>> m_folded;   // source column -> folded text by source row
    QList<QMetaObject::Connection> m_sourceConnections;
};

} // namespace nomivar
