#pragma once
#include <QAbstractTableModel>
#include <QSqlRecord>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace nomivar::db {

// A parameterised query with its rows, a current row and an edit buffer,
// shared by windows, the tool and the tests. A table's rules are hooks set
// by the table's own subsystem; a hook refuses by throwing RuleError, and
// the record then keeps its state. Writes address one row by its key and
// list only the table's own columns (joined columns are read-only).
class Dataset
{
public:
    enum class State { Closed, Browse, Edit, Insert };

    struct Hooks
    {
        std::function<void(Dataset &)> beforeInsert, afterInsert, beforeEdit, beforePost, afterPost,
            beforeDelete, afterDelete, afterOpen;
        // Fills derived values of the current row (Dataset::setCalc).
        std::function<void(Dataset &)> calcFields;
    };

    Dataset(QSqlDatabase db, QString selectSql);
    ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    // Writes go to `table`, one row by `keyField`; `columns` are the table's
    // own columns in statement order. An auto-increment key is left to the
    // server on insert and read back afterwards.
    void setTable(const QString &table, const QString &keyField, const QStringList &columns, bool autoKey = true);
    QString keyField() const { return m_key; }
    void setParam(const QString &name, const QVariant &value);   // ":name" in the select
    QVariant param(const QString &name) const { return m_params.value(name); }
    Hooks &hooks() { return m_hooks; }
    QSqlDatabase database() const { return m_db; }

    void open();                  // throws DbError
    void close();
    void refresh();               // reopens and keeps the current key when it still exists
    State state() const { return m_state; }
    bool isOpen() const { return m_state != State::Closed; }

    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    bool isEmpty() const { return m_rows.empty(); }
    void setCurrentRow(int row);  // posts nothing: refuses while editing
    bool first();
    bool next();
    bool locate(const QString &field, const QVariant &value);
    // Orders the rows in memory by `field` (empty values first, numbers and
    // dates by value, text by Spanish collation ignoring case; ties keep
    // their order) and keeps the current record. Refused while editing.
    void sort(const QString &field, bool ascending = true);

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const;  // case-insensitive, -1 when absent
    QVariant value(const QString &field) const;  // edit buffer while editing; calc fields too
    QVariant valueAt(int row, const QString &field) const;
    void setValue(const QString &field, const QVariant &value);  // only while editing
    void setCalc(const QString &field, const QVariant &value);   // inside calcFields
    QStringList calcFieldNames() const { return m_calcNames; }

    void insert();                // new row in the buffer; afterInsert sets defaults
    void edit();
    void post();                  // beforePost, write, afterPost; throws RuleError/DbError
    void cancel();
    void remove();                // beforeDelete, delete, afterDelete

    // Sets every numeric field of the edit buffer to 0 and every boolean to false.
    void zeroRecord();

    // Notified after rows or the current row change (the item model listens).
    std::function<void()> onReset;
    std::function<void(int row)> onRowChanged;
    // Notified once, as the dataset goes: a model that outlives it (a
    // window's child model, deleted after the window's own members) stops
    // reading it.
    std::function<void()> onDestroyed;

private:
    void recalc();
    void readRow(const QSqlRecord &rec, QVariantList &row) const;
    void reloadCurrentFromServer();
    // Refuses the save when the stored row is no longer what was read:
    // another operator changed or deleted it meanwhile. Locks the row.
    void refuseIfChangedByOthers();

    QSqlDatabase m_db;
    QString m_select;
    QVariantMap m_params;
    QString m_table, m_key;
    QStringList m_columns;
    bool m_autoKey = true;
    Hooks m_hooks;

    QStringList m_fields;
    std::vector<QMetaType> m_types;
    std::vector<QVariantList> m_rows;
    std::vector<QVariantMap> m_calc;
    QStringList m_calcNames;
    QVariantList m_buffer;
    QVariantMap m_bufferCalc;
    int m_current = -1;
    int m_savedCurrent = -1;
    State m_state = State::Closed;
};

// The refusals of a save over another operator's change.
QString recordChangedMessage();   // "El registro fue modificado por otro usuario ..."
QString recordDeletedMessage();

// Presents a Dataset to item views: one column per field (and calc field),
// display text and edit role; numeric columns answer Qt::UserRole + 1 with true.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(Dataset &dataset, QObject *parent = nullptr);
    ~DatasetModel() override;

    static constexpr int NumericRole = Qt::UserRole + 1;
    // The row's key (the value of the table's key field), so a list can find
    // its record again after a reload; the grid asks for it by this number.
    static constexpr int RecordKeyRole = Qt::UserRole + 0x4e10;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void setTitle(const QString &field, const QString &title);
    // The text the field's cells show; their edit value stays the field's.
    void setDisplayText(const QString &field, std::function<QString(const QVariant &)> text);
    QString fieldAt(int column) const;
    void reset();

private:
    Dataset &m_ds;
    bool m_gone = false;   // the dataset was destroyed first
    QStringList m_columns;
    QHash<QString, QString> m_titles;
    QHash<QString, std::function<QString(const QVariant &)>> m_texts;
};

} // namespace nomivar::db
