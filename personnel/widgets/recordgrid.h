#pragma once
#include "db/core/dataset.h"
#include "ui/widgets/datasource.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPair>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace nomivar::personnel {

// The ids a column may hold with the names shown for them.
struct Lookup
{
    QList<QPair<QVariant, QString>> entries;
    QString nameOf(const QVariant &id) const;
    // Every row of an open dataset: `idField` with `nameField`.
    static Lookup fromDataset(const db::Dataset &ds, const QString &idField, const QString &nameField);
};

// Rows of a DataSource for an editable grid: the dataset's rows, then the
// row being inserted. Typing into a cell puts the record in edit state;
// submit() saves it. Refusals are shown in the standard boxes.
class RecordGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title;
        bool editable = true;
        // The field holds an id shown by its name in the look-up.
        const Lookup *lookup = nullptr;
        // Fixed choices of a text field.
        QStringList pickList;
    };
    // Background or text colour of a cell in a row that is not current;
    // an invalid colour leaves the default.
    using CellColour = std::function<QColor(int row, const QString &field, int role)>;

    RecordGridModel(ui::DataSource *source, QList<Column> columns, QWidget *owner);

    ui::DataSource *source() const { return m_source; }
    const Column &column(int c) const { return m_columns.at(c); }
    int columnOf(const QString &field) const;
    void setRowColours(const QColor &even, const QColor &odd);
    void setCellColour(CellColour colour) { m_colour = std::move(colour); }
    // The grid row of the dataset's record (the inserted one included),
    // -1 when there is none.
    int recordRow() const;
    // The view submits whenever its current row changes; while the grid
    // follows the dataset that must not save.
    void holdSubmit(bool hold) { m_hold = hold; }
    // Whether the last submit() was refused; reading clears it.
    bool takeRefused();
    // The value a cell holds (the edit buffer for the record being edited).
    QVariant cell(int row, const QString &field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    bool submit() override;
    void revert() override {}
    // Orders the dataset's rows by the column's field; refused (and said)
    // while a record is being edited.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void follow();

    ui::DataSource *m_source;
    QList<Column> m_columns;
    QWidget *m_owner;
    QColor m_even{249, 236, 238};
    QColor m_odd{Qt::white};
    CellColour m_colour;
    int m_rows = 0;
    bool m_refused = false;
    bool m_hold = false;
};

// The editable grid of the personnel windows: the view keeps the
// dataset's current record; leaving a row saves it; Enter saves and moves
// to the next row; look-up and pick-list columns edit through a drop-down
// of 15 rows; the current row is white on navy, the current cell black on
// white.
class RecordGrid : public QTableView
{
    Q_OBJECT
public:
    explicit RecordGrid(RecordGridModel *model, QWidget *parent = nullptr);
    RecordGridModel *recordModel() const { return m_model; }
    // Down on the last row starts a new record.
    void setAppendOnDown(bool on) { m_appendOnDown = on; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followDataset();
    void rowChosen(int row);

    RecordGridModel *m_model;
    bool m_syncing = false;
    bool m_appendOnDown = false;
    int m_sortColumn = -1;
    bool m_sortAscending = false;
};

class RecordGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RecordGridDelegate(RecordGrid *grid);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    RecordGrid *m_grid;
};

// Display text of a dataset value: dates as dd/MM/yyyy, amounts with every
// digit they hold.
QString displayValue(const QVariant &value);

} // namespace nomivar::personnel
