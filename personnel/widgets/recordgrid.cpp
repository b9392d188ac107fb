#include "personnel/widgets/recordgrid.h"
#include "ui/widgets/templates.h"
#include "base/core/errors.h"
#include "ui/widgets/dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>

namespace nomivar::personnel {

using State = db::Dataset::State;

QString Lookup::nameOf(const QVariant &id) const
{
    if (id.isNull())
        return {};
    for (const auto &e : entries)
        if (e.first.toString() == id.toString())
            return e.second;
    return {};
}

Lookup Lookup::fromDataset(const db::Dataset &ds, const QString &idField, const QString &nameField)
{
    Lookup l;
    for (int r = 0; r < ds.rowCount(); ++r)
        l.entries.append({ds.valueAt(r, idField), ds.valueAt(r, nameField).toString()});
    return l;
}

QString displayValue(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'f', 2);
    default:
        return value.toString();
    }
}

// ---- model

RecordGridModel::RecordGridModel(ui::DataSource *source, QList<Column> columns, QWidget *owner)
    : QAbstractTableModel(owner), m_source(source), m_columns(std::move(columns)), m_owner(owner)
{
    m_rows = rowCount();
    connect(source, &ui::DataSource::dataChanged, this, &RecordGridModel::follow);
}

int RecordGridModel::columnOf(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void RecordGridModel::setRowColours(const QColor &even, const QColor &odd)
{
    m_even = even;
    m_odd = odd;
}

int RecordGridModel::recordRow() const
{
    const db::Dataset *ds = m_source->dataset();
    if (!ds || !ds->isOpen())
        return -1;
    return ds->state() == State::Insert ? ds->rowCount() : ds->currentRow();
}

bool RecordGridModel::takeRefused()
{
    return std::exchange(m_refused, false);
}

QVariant RecordGridModel::cell(int row, const QString &field) const
{
    const db::Dataset *ds = m_source->dataset();
    if (!ds || !ds->isOpen())
        return {};
    if ((ds->state() == State::Insert && row == ds->rowCount()) || (ds->state() == State::Edit && row == ds->currentRow()))
        return ds->value(field);
    return ds->valueAt(row, field);
}

int RecordGridModel::rowCount(const QModelIndex &parent) const
{
    const db::Dataset *ds = m_source->dataset();
    if (parent.isValid() || !ds || !ds->isOpen())
        return 0;
    return ds->rowCount() + (ds->state() == State::Insert ? 1 : 0);
}

int RecordGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const Column &col = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = cell(index.row(), col.field);
        return col.lookup ? col.lookup->nameOf(v) : displayValue(v);
    }
    case Qt::EditRole: {
        const QVariant v = cell(index.row(), col.field);
        // Date columns edit the day only.
        return v.typeId() == QMetaType::QDateTime ? QVariant(v.toDate()) : v;
    }
    case Qt::TextAlignmentRole: {
        const int t = cell(index.row(), col.field).typeId();
        const bool numeric = !col.lookup && (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double);
        return numeric ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        if (m_colour)
            if (const QColor c = m_colour(index.row(), col.field, role); c.isValid())
                return c;
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
        return (index.row() + 1) % 2 == 0 ? m_even : m_odd;
    }
    default:
        return {};
    }
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_columns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    db::Dataset *ds = m_source->dataset();
    if (role != Qt::EditRole || !index.isValid() || !ds || !ds->isOpen())
        return false;
    const Column &col = m_columns[index.column()];
    const QVariant before = data(index, Qt::EditRole);
    // An editor closed without a change must not start an edit.
    if (before.isNull() == value.isNull() && before.toString() == value.toString())
        return false;
    try {
        if (index.row() != recordRow())
            m_source->setCurrentRow(index.row());
        m_source->setValue(col.field, value);
    } catch (const RuleError &e) {
        ui::errorBox(m_owner, e.message());
        return false;
    }
    return true;
}

bool RecordGridModel::submit()
{
    if (m_hold || !m_source->isEditing())
        return true;
    try {
        m_source->post();
    } catch (const RuleError &e) {
        m_refused = true;
        ui::messageBox(m_owner, e.message());
        return false;
    }
    return true;
}

void RecordGridModel::follow()
{
    const int n = rowCount();
    if (n != m_rows) {
        beginResetModel();
        m_rows = n;
        endResetModel();
    } else if (n > 0) {
        emit dataChanged(index(0, 0), index(n - 1, columnCount() - 1));
    }
}

void RecordGridModel::sort(int column, Qt::SortOrder order)
{
    db::Dataset *ds = m_source->dataset();
    if (!ds || !ds->isOpen() || column < 0 || column >= m_columns.size())
        return;
    try {
        ds->sort(m_columns[column].field, order == Qt::AscendingOrder);
    } catch (const RuleError &e) {
        ui::errorBox(m_owner, e.message());
        return;
    }
    beginResetModel();
    endResetModel();
    m_source->notify();
}

// ---- view

RecordGrid::RecordGrid(RecordGridModel *model, QWidget *parent) : QTableView(parent), m_model(model)
{
    // The common decoration would draw and sort this grid its own way.
    setProperty("tag", 1);
    setModel(model);
    setItemDelegate(new RecordGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    connect(model->source(), &ui::DataSource::dataChanged, this, &RecordGrid::followDataset);
    connect(model, &QAbstractItemModel::modelReset, this, &RecordGrid::followDataset);
    // Title click: ascending, the same title again descending.
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const Qt::SortOrder order = m_sortColumn == column && m_sortAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_model->sort(column, order);
        m_sortColumn = column;
        m_sortAscending = order == Qt::AscendingOrder;
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(column, order);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current, const QModelIndex &previous) {
        if (current.isValid() && current.row() != previous.row())
            rowChosen(current.row());
        viewport()->update();
    });
}

void RecordGrid::followDataset()
{
    const int row = m_model->recordRow();
    if (row < 0 || row >= m_model->rowCount() || currentIndex().row() == row)
        return;
    m_syncing = true;
    m_model->holdSubmit(true);
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(m_model->index(row, column));
    m_model->holdSubmit(false);
    m_syncing = false;
}

void RecordGrid::rowChosen(int row)
{
    if (m_syncing || row == m_model->recordRow())
        return;
    ui::DataSource *src = m_model->source();
    // The view has already tried to save when an editor was open.
    if (m_model->takeRefused()) {
        QTimer::singleShot(0, this, &RecordGrid::followDataset);
        return;
    }
    try {
        if (src->isEditing())
            src->post();
        if (row < m_model->rowCount() && row != m_model->recordRow())
            src->setCurrentRow(row);
    } catch (const RuleError &e) {
        ui::messageBox(window(), e.message());
        QTimer::singleShot(0, this, &RecordGrid::followDataset);
    }
}

void RecordGrid::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != QAbstractItemView::EditingState) {
        if (!m_model->submit())
            return;
        const QModelIndex cur = currentIndex();
        if (cur.isValid() && cur.row() + 1 < m_model->rowCount())
            setCurrentIndex(m_model->index(cur.row() + 1, cur.column()));
        return;
    }
    if (m_appendOnDown && event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier
        && currentIndex().row() == m_model->rowCount() - 1 && !m_model->source()->isEditing()) {
        try {
            m_model->source()->insert();
        } catch (const RuleError &e) {
            ui::errorBox(window(), e.message());
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- delegate

RecordGridDelegate::RecordGridDelegate(RecordGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget *RecordGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RecordGridModel::Column &col = m_grid->recordModel()->column(index.column());
    if (!col.lookup && col.pickList.isEmpty()) {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A date cell takes a date typed as the date boxes do.
        if (auto *date = qobject_cast<QDateEdit *>(editor)) {
            date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            ui::decorateDateBox(date);
        }
        return editor;
    }
    auto *combo = new QComboBox(parent);
    combo->setMaxVisibleItems(15);
    if (col.lookup)
        for (const auto &e : col.lookup->entries)
            combo->addItem(e.second, e.first);
    else
        for (const QString &s : col.pickList)
            combo->addItem(s, s);
    return combo;
}

void RecordGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QString v = index.data(Qt::EditRole).toString();
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toString().compare(v, Qt::CaseInsensitive) == 0) {
                combo->setCurrentIndex(i);
                return;
            }
        combo->setCurrentIndex(-1);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void RecordGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *date = qobject_cast<QDateEdit *>(editor))
        ui::finishTypedDate(date);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void RecordGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QModelIndex current = m_grid->currentIndex();
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QColor background, text;
    if (index == current) {
        background = Qt::white;
        text = Qt::black;
    } else if (current.isValid() && index.row() == current.row()) {
        background = QColor(0, 0, 128);
        text = Qt::white;
    } else {
        return;
    }
    option->backgroundBrush = background;
    option->palette.setColor(QPalette::Text, text);
    option->palette.setColor(QPalette::WindowText, text);
}

} // namespace nomivar::personnel
