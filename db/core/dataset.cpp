/*
 * Implements Dataset, which runs a select with named parameters and keeps every row in memory with
 * a map of calculated values for each row. One current row moves through the Browse, Edit and
 * Insert states. Changes are made in a buffer (m_buffer, m_bufferCalc) that replaces the in-memory
 * row only after the write to the table commits. Table rules run as hooks at fixed points of
 * insert, edit, post and remove, and calcFields runs whenever the current row or the buffer
 * changes. DatasetModel shows the rows to item views and listens through onReset and onDestroyed,
 * so it stops reading a dataset that is destroyed first.
 */
#include "db/core/dataset.h"
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "db/core/session.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>
#include <QSqlField>
#include <QSqlQuery>

namespace nomivar::db {

namespace {

// Only integer and floating-point types count; Bool does not, which is why zeroRecord handles it
// separately.
bool isNumericType(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Same stored value: equal nulls, or equal values of the same column.
bool sameStored(const QVariant &a, const QVariant &b)
{
    // A null equals only another null, so a value that another operator cleared counts as a
    // change.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Comparing as doubles makes an Int 5 from one read and a LongLong 5 from another the same
    // stored value.
    if (isNumericType(a.metaType()) && isNumericType(b.metaType()))
        return a.toDouble() == b.toDouble();
    // Falls back to text, so values of differing variant types that print alike count as the same.
    return a == b || a.toString() == b.toString();
}

} // namespace

QString recordChangedMessage()
{
    return QStringLiteral("El registro fue modificado por otro usuario ...");
}

QString recordDeletedMessage()
{
    return QStringLiteral("El registro fue eliminado por otro usuario ...");
}

// Nothing runs here; the dataset stays Closed until open().
Dataset::Dataset(QSqlDatabase db, QString selectSql) : m_db(std::move(db)), m_select(std::move(selectSql)) {}

Dataset::~Dataset()
{
    // Fires before the members are destroyed, so a listening model can drop its reference while
    // the dataset is still whole.
    if (onDestroyed)
        onDestroyed();
}

// Only records where writes go; without this call m_table stays empty, and post and remove refuse
// as read-only.
void Dataset::setTable(const QString &table, const QString &keyField, const QStringList &columns, bool autoKey)
{
    m_table = table;
    m_key = keyField;
    m_columns = columns;
    m_autoKey = autoKey;
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    // Used at the next open(); setting an existing name again replaces its value.
    m_params.insert(name, value);
}

int Dataset::fieldIndex(const QString &field) const
{
    // A linear scan over the query's columns only; calc fields are not found here, so valueAt and
    // value fall back to the calc maps.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Dataset::readRow(const QSqlRecord &rec, QVariantList &row) const
{
    // The row takes the record's width, one entry per result column in select order.
    row.resize(rec.count());
    for (int i = 0; i < rec.count(); ++i)
        row[i] = rec.value(i);
}

void Dataset::open()
{
    // Reopening drops the rows, the buffer and any pending edit without posting it.
    if (m_state != State::Closed)
        close();
    // The driver binds by position: turn ":name" marks into "?" in order,
    // so one name may appear several times.
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString sql = m_select;
    QVariantList values;
    // For "a = :x or b = :x and c = :y" the values collected are x, x, y, matching the three "?"
    // marks written below.
    auto it = placeholder.globalMatch(m_select);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(1);
        // A missing parameter throws before any statement is sent.
        if (!m_params.contains(name))
            throw DbError(QStringLiteral("Falta el parámetro %1").arg(name));
        values << m_params.value(name);
    }
    sql.replace(placeholder, QStringLiteral("?"));
    QSqlQuery q(m_db);
    // Forward-only, because each row is copied once into m_rows and never revisited.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(serverMessage(q.lastError()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(serverMessage(q.lastError()));
    const QSqlRecord rec = q.record();
    m_fields.clear();
    m_types.clear();
    // Names and types come from the result; m_types later seeds the insert buffer with typed
    // nulls.
    for (int i = 0; i < rec.count(); ++i) {
        m_fields << rec.fieldName(i);
        m_types.push_back(rec.field(i).metaType());
    }
    m_rows.clear();
    while (q.next()) {
        QVariantList row;
        readRow(q.record(), row);
        m_rows.push_back(std::move(row));
    }
    m_state = State::Browse;
    m_current = m_rows.empty() ? -1 : 0;
    // One empty calc map per row; m_calcNames is rebuilt as calcFields calls setCalc.
    m_calc.assign(m_rows.size(), {});
    m_calcNames.clear();
    // calcFields works on the current row, so each row is made current in turn directly, without
    // onRowChanged firing.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        m_current = r;
        recalc();
    }
    // Ends on the first row, or -1 when there are no rows.
    m_current = m_rows.empty() ? -1 : 0;
    if (m_hooks.afterOpen)
        m_hooks.afterOpen(*this);
    if (onReset)
        onReset();
}

void Dataset::close()
{
    // m_fields and m_types are kept, so the model keeps its columns while showing zero rows.
    m_rows.clear();
    m_calc.clear();
    m_buffer.clear();
    m_current = -1;
    m_state = State::Closed;
    if (onReset)
        onReset();
}

void Dataset::refresh()
{
    // The key is read before open() discards the rows.
    QVariant key;
    if (m_current >= 0 && !m_key.isEmpty())
        key = value(m_key);
    open();
    // If the row is gone, locate finds nothing and the current row stays where open() left it, the
    // first row.
    if (key.isValid())
        locate(m_key, key);
}

void Dataset::setCurrentRow(int row)
{
    // Throws instead of dropping the buffer, so pending changes are never silently lost.
    if (m_state == State::Edit || m_state == State::Insert)
        throw RuleError(QStringLiteral("Guarde o cancele los cambios del registro actual."));
    // An out-of-range row is ignored without error.
    if (row < 0 || row >= rowCount())
        return;
    m_current = row;
    if (onRowChanged)
        onRowChanged(row);
}

bool Dataset::first()
{
    if (m_rows.empty())
        return false;
    setCurrentRow(0);
    return true;
}

bool Dataset::next()
{
    // With no rows m_current is -1, so 0 >= 0 returns false.
    if (m_current + 1 >= rowCount())
        return false;
    setCurrentRow(m_current + 1);
    return true;
}

bool Dataset::locate(const QString &field, const QVariant &value)
{
    const int idx = fieldIndex(field);
    if (idx < 0)
        return false;
    // A row matches by equal variant or equal text, so an Int 7 finds a "7"; the first matching
    // row wins.
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows[size_t(r)][idx] == value || m_rows[size_t(r)][idx].toString() == value.toString()) {
            setCurrentRow(r);
            return true;
        }
    return false;
}

void Dataset::sort(const QString &field, bool ascending)
{
    if (m_state == State::Edit || m_state == State::Insert)
        throw RuleError(QStringLiteral("Guarde o cancele los cambios del registro actual."));
    if (m_rows.size() < 2)
        return;
    // Sorts a permutation of indexes so that rows and calc maps, which are separate vectors, move
    // together.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<QVariant> keys(m_rows.size());
    for (int r = 0; r < rowCount(); ++r)
        keys[size_t(r)] = valueAt(r, field);
    QCollator collator{QLocale(QLocale::Spanish)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto less = [&](const QVariant &a, const QVariant &b) {
        // Nulls sort before any value; two nulls are equal and keep their order.
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        if (isNumericType(a.metaType()) && isNumericType(b.metaType()))
            return a.toDouble() < b.toDouble();
        const int ta = a.metaType().id(), tb = b.metaType().id();
        // Both sides are compared as QDateTime, so a QDate and a QDateTime order together.
        if ((ta == QMetaType::QDateTime || ta == QMetaType::QDate) && (tb == QMetaType::QDateTime || tb == QMetaType::QDate))
            return a.toDateTime() < b.toDateTime();
        return collator.compare(a.toString(), b.toString()) < 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        // Descending swaps the arguments instead of negating, so equal keys stay ties and
        // stable_sort keeps their order.
        return ascending ? less(keys[size_t(x)], keys[size_t(y)]) : less(keys[size_t(y)], keys[size_t(x)]);
    });
    std::vector<QVariantList> rows;
    std::vector<QVariantMap> calc;
    rows.reserve(m_rows.size());
    calc.reserve(m_calc.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        rows.push_back(std::move(m_rows[size_t(order[i])]));
        calc.push_back(std::move(m_calc[size_t(order[i])]));
        // Tracks where the old current row landed; with no current row it stays -1.
        if (order[i] == m_current)
            current = int(i);
    }
    m_rows = std::move(rows);
    m_calc = std::move(calc);
    m_current = current;
    if (onReset)
        onReset();
}

QVariant Dataset::valueAt(int row, const QString &field) const
{
    // Any out-of-range row, including -1 when there is no current row, gives an invalid QVariant.
    if (row < 0 || row >= rowCount())
        return {};
    const int idx = fieldIndex(field);
    if (idx >= 0)
        return m_rows[size_t(row)][idx];
    for (auto it = m_calc[size_t(row)].cbegin(); it != m_calc[size_t(row)].cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QVariant Dataset::value(const QString &field) const
{
    // While editing, reads come from the buffer, so hooks see unsaved values.
    if (m_state == State::Edit || m_state == State::Insert) {
        const int idx = fieldIndex(field);
        if (idx >= 0)
            return m_buffer[idx];
        for (auto it = m_bufferCalc.cbegin(); it != m_bufferCalc.cend(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return it.value();
        return {};
    }
    return valueAt(m_current, field);
}

void Dataset::setValue(const QString &field, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw RuleError(QStringLiteral("El registro no está en edición."));
    const int idx = fieldIndex(field);
    if (idx < 0)
        throw DbError(QStringLiteral("Campo desconocido: %1").arg(field));
    m_buffer[idx] = value;
    // Runs after every change, so calc fields follow the buffer.
    recalc();
}

void Dataset::setCalc(const QString &field, const QVariant &value)
{
    // Names keep the order in which they were first set and last until the next open; the model
    // shows them as extra columns.
    if (!m_calcNames.contains(field))
        m_calcNames << field;
    // While editing the value goes to the buffer, so cancel discards it with the rest of the
    // changes.
    if (m_state == State::Edit || m_state == State::Insert)
        m_bufferCalc.insert(field, value);
    else if (m_current >= 0)
        m_calc[size_t(m_current)].insert(field, value);
}

void Dataset::recalc()
{
    // In Insert the buffer exists even without a current row, for example when inserting into an
    // empty dataset.
    if (m_hooks.calcFields && (m_current >= 0 || m_state == State::Insert))
        m_hooks.calcFields(*this);
}

void Dataset::insert()
{
    if (m_state == State::Closed)
        throw DbError(QStringLiteral("El conjunto de datos está cerrado."));
    if (m_state != State::Browse)
        throw RuleError(QStringLiteral("Guarde o cancele los cambios del registro actual."));
    if (m_hooks.beforeInsert)
        m_hooks.beforeInsert(*this);
    // Remembered so that cancel can return to the row that was current.
    m_savedCurrent = m_current;
    m_buffer = QVariantList(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        m_buffer[i] = QVariant(m_types[size_t(i)]);
    m_bufferCalc.clear();
    m_state = State::Insert;
    try {
        if (m_hooks.afterInsert)
            m_hooks.afterInsert(*this);
        recalc();
    } catch (...) {
        // A refusal returns to Browse; the filled buffer is not read, because Browse reads from
        // the rows.
        m_state = State::Browse;
        throw;
    }
}

void Dataset::edit()
{
    // Calling edit while already editing keeps the current buffer.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_current < 0)
        throw RuleError(QStringLiteral("No hay ningún registro para modificar."));
    if (m_hooks.beforeEdit)
        m_hooks.beforeEdit(*this);
    // The buffer is a copy; the row itself changes only when post commits.
    m_buffer = m_rows[size_t(m_current)];
    m_bufferCalc = m_calc[size_t(m_current)];
    m_state = State::Edit;
}

void Dataset::cancel()
{
    // Returns to the row that was current when insert began.
    if (m_state == State::Insert)
        m_current = m_savedCurrent;
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    // Cleared in every state, so cancel while browsing has no effect on the rows.
    m_buffer.clear();
    m_bufferCalc.clear();
}

void Dataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("Este conjunto de datos es de solo lectura."));
    // The rules of beforePost, the check against other operators' changes
    // and the write see one state of the database.
    Transaction tx(m_db);
    if (m_hooks.beforePost)
        m_hooks.beforePost(*this);
    // Runs after beforePost, so calc values reflect what the hook changed.
    recalc();

    const bool inserting = m_state == State::Insert;
    // Only updates are checked; a new row has nothing that was read to compare.
    if (!inserting)
        refuseIfChangedByOthers();
    QStringList cols;
    QVariantList values;
    for (const QString &c : m_columns) {
        // An auto key is left out of the insert so the server assigns it.
        if (inserting && m_autoKey && c.compare(m_key, Qt::CaseInsensitive) == 0)
            continue;
        const int idx = fieldIndex(c);
        // Own columns missing from the select result are skipped, so only columns that were read
        // get written.
        if (idx < 0)
            continue;
        cols << c;
        values << m_buffer[idx];
    }
    const int keyIdx = fieldIndex(m_key);
    if (inserting) {
        QStringList marks(cols.size(), QStringLiteral("?"));
        QSqlQuery q = exec(m_db, QStringLiteral("insert into %1 (%2) values (%3)").arg(m_table, cols.join(QStringLiteral(", ")),
                                                                                        marks.join(QStringLiteral(", "))),
                           values);
        if (m_autoKey && keyIdx >= 0)
            m_buffer[keyIdx] = q.lastInsertId();
    } else {
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral(" = ?");
        // The where clause uses the key as it was read, not the buffer's, so an edited key still
        // addresses the stored row.
        values << m_rows[size_t(m_current)][keyIdx];
        exec(m_db, QStringLiteral("update %1 set %2 where %3 = ?").arg(m_table, sets.join(QStringLiteral(", ")), m_key), values);
    }
    tx.commit();
    // Memory changes only after commit; a throw before this point leaves the rows unchanged and
    // the state still Edit or Insert.
    if (inserting) {
        m_rows.push_back(m_buffer);
        m_calc.push_back(m_bufferCalc);
        // A new row is appended at the end, whatever order the rows were sorted in.
        m_current = rowCount() - 1;
    } else {
        m_rows[size_t(m_current)] = m_buffer;
        m_calc[size_t(m_current)] = m_bufferCalc;
    }
    m_state = State::Browse;
    m_buffer.clear();
    m_bufferCalc.clear();
    // Defaults and triggers of the server may have changed the row.
    reloadCurrentFromServer();
    if (m_hooks.afterPost)
        m_hooks.afterPost(*this);
    if (onReset)
        onReset();
}

void Dataset::refuseIfChangedByOthers()
{
    const int keyIdx = fieldIndex(m_key);
    // Without the key field in the result nothing is checked.
    if (keyIdx < 0 || m_current < 0)
        return;
    const QVariantList &read = m_rows[size_t(m_current)];
    QStringList cols;
    QList<int> idx;
    for (const QString &c : m_columns) {
        const int i = fieldIndex(c);
        if (i >= 0) {
            cols << c;
            idx << i;
        }
    }
    // "for update" keeps the row locked inside the transaction, so nobody else writes it between
    // this check and the update.
    QSqlQuery q = exec(m_db, QStringLiteral("select %1 from %2 where %3 = ? for update").arg(cols.join(QStringLiteral(", ")), m_table, m_key),
                       {read[keyIdx]});
    if (!q.next())
        throw RuleError(recordDeletedMessage());
    // A price read as 10 and stored as 10.0 counts as the same; 10 against 12 refuses.
    for (int i = 0; i < cols.size(); ++i)
        if (!sameStored(q.value(i), read[idx[i]]))
            throw RuleError(recordChangedMessage());
}

void Dataset::reloadCurrentFromServer()
{
    const int keyIdx = fieldIndex(m_key);
    if (keyIdx < 0 || m_current < 0)
        return;
    // Every table column is fetched; only those present in the result are copied back.
    QSqlQuery q = exec(m_db, QStringLiteral("select * from %1 where %2 = ?").arg(m_table, m_key), {m_rows[size_t(m_current)][keyIdx]});
    // If the row is not found, memory keeps what was written.
    if (!q.next())
        return;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const int idx = fieldIndex(rec.fieldName(i));
        if (idx >= 0)
            m_rows[size_t(m_current)][idx] = rec.value(i);
    }
    recalc();
}

void Dataset::remove()
{
    if (m_current < 0 || m_state == State::Closed)
        throw RuleError(QStringLiteral("No hay ningún registro para eliminar."));
    // Deleting an unsaved new row only discards the buffer.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("Este conjunto de datos es de solo lectura."));
    // The delete rules, the delete and what follows it land together.
    Transaction tx(m_db);
    if (m_hooks.beforeDelete)
        m_hooks.beforeDelete(*this);
    const int keyIdx = fieldIndex(m_key);
    // Sent only after beforeDelete has had its chance to refuse.
    exec(m_db, QStringLiteral("delete from %1 where %2 = ?").arg(m_table, m_key), {m_rows[size_t(m_current)][keyIdx]});
    m_state = State::Browse;
    m_rows.erase(m_rows.begin() + m_current);
    m_calc.erase(m_calc.begin() + m_current);
    // After the last row is deleted, the current row moves to the new last row, or to -1 when none
    // are left.
    if (m_current >= rowCount())
        m_current = rowCount() - 1;
    if (m_hooks.afterDelete)
        m_hooks.afterDelete(*this);
    // afterDelete runs before the commit, so its own writes land in the same transaction.
    tx.commit();
    if (onReset)
        onReset();
}

void Dataset::zeroRecord()
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw RuleError(QStringLiteral("El registro no está en edición."));
    // Text and date fields are left as they are.
    for (int i = 0; i < m_fields.size(); ++i) {
        const QMetaType t = m_types[size_t(i)];
        if (t.id() == QMetaType::Bool)
            m_buffer[i] = false;
        else if (isNumericType(t))
            m_buffer[i] = 0;
    }
    recalc();
}

// --- item model -----------------------------------------------------------

DatasetModel::DatasetModel(Dataset &dataset, QObject *parent) : QAbstractTableModel(parent), m_ds(dataset)
{
    // The dataset holds one callback of each kind, so a second model would replace these.
    m_ds.onReset = [this] { reset(); };
    // Moving the current row needs no model reset.
    m_ds.onRowChanged = [](int) {};
    // Resets the model while the dataset is still whole; after that rowCount is 0 and data returns
    // nothing.
    m_ds.onDestroyed = [this] {
        beginResetModel();
        m_gone = true;
        m_columns.clear();
        endResetModel();
    };
    reset();
}

DatasetModel::~DatasetModel()
{
    // The dataset is already gone, and touching m_ds would use a destroyed object.
    if (m_gone)
        return;
    m_ds.onReset = nullptr;
    m_ds.onRowChanged = nullptr;
    m_ds.onDestroyed = nullptr;
}

void DatasetModel::reset()
{
    if (m_gone)
        return;
    beginResetModel();
    // Query fields first, then calc fields in the order they were first set.
    m_columns = m_ds.fieldNames() + m_ds.calcFieldNames();
    endResetModel();
}

QString DatasetModel::fieldAt(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : QString();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_gone ? 0 : m_ds.rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_gone)
        return {};
    if (role == RecordKeyRole)
        return m_ds.keyField().isEmpty() ? QVariant() : m_ds.valueAt(index.row(), m_ds.keyField());
    const QVariant v = m_ds.valueAt(index.row(), m_columns[index.column()]);
    switch (role) {
    case Qt::DisplayRole:
        // A formatter applies only to DisplayRole; EditRole still returns the raw value.
        if (const auto text = m_texts.constFind(m_columns[index.column()]); text != m_texts.constEnd())
            return (*text)(v);
        return v;
    case Qt::EditRole:
        return v;
    case NumericRole:
        // Decided per cell from the value's type, so a typed null of a numeric column still counts
        // as numeric.
        return isNumericType(v.metaType());
    case Qt::TextAlignmentRole:
        return isNumericType(v.metaType()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Without a title, the header shows the field name.
    return m_titles.value(m_columns[section], m_columns[section]);
}

void DatasetModel::setTitle(const QString &field, const QString &title)
{
    m_titles.insert(field, title);
}

void DatasetModel::setDisplayText(const QString &field, std::function<QString(const QVariant &)> text)
{
    m_texts.insert(field, std::move(text));
}

} // namespace nomivar::db
