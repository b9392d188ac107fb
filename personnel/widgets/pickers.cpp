#include "personnel/widgets/pickers.h"
#include "db/core/errors.h"
#include "personnel/core/orgunits.h"
#include "personnel/core/siderecords.h"
#include "personnel/core/employees.h"
#include "ui/widgets/dialogs.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::personnel {

namespace {

QTableView *readOnlyGrid(QWidget *parent, QAbstractItemModel *model)
{
    auto *grid = new QTableView(parent);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    // The current row white on navy.
    grid->setStyleSheet(QStringLiteral("QTableView { selection-background-color: rgb(0,0,128); selection-color: white; }"));
    return grid;
}

int columnOf(const db::DatasetModel *model, const QString &field)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldAt(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

} // namespace

GreyRowsProxy::GreyRowsProxy(std::function<bool(int)> grey, QObject *parent) : QSortFilterProxyModel(parent), m_grey(std::move(grey))
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

QVariant GreyRowsProxy::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole && index.isValid() && m_grey && m_grey(mapToSource(index).row()))
        return QColor(128, 128, 128);
    if (role == Qt::FontRole && index.column() == m_bold) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return QSortFilterProxyModel::data(index, role);
}

bool hasLeft(const db::Dataset &ds, int row)
{
    const QVariant v = ds.valueAt(row, QStringLiteral("Laborando"));
    return v.isNull() || v.toInt() != 1;
}

// ---- Tfseldepto

Tfseldepto::Tfseldepto(const db::Session &session, QWidget *parent) : Tadibtns(parent)
{
    setWindowTitle(QStringLiteral("Seleccionar departamentos"));
    resize(420, 480);
    auto *v = new QVBoxLayout(body());
    v->addWidget(new QLabel(QStringLiteral("Departamentos"), body()));
    m_list = new QListWidget(body());
    v->addWidget(m_list, 1);
    auto *row = new QHBoxLayout;
    m_all = new QPushButton(QStringLiteral("Seleccionar todos"), body());
    m_none = new QPushButton(QStringLiteral("Deseleccionar todos"), body());
    m_all->setAutoDefault(false);
    m_none->setAutoDefault(false);
    row->addWidget(m_all);
    row->addWidget(m_none);
    row->addStretch();
    v->addLayout(row);
    ui::decorate(this);

    for (const OrderEntry &e : orderEntries(session.db(), OrgKind::Department)) {
        auto *item = new QListWidgetItem(e.name, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, e.id);
    }
    connect(m_all, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { tickAll(false); });
}

void Tfseldepto::tickAll(bool ticked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QList<int> Tfseldepto::tickedIds() const
{
    QList<int> ids;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ids << m_list->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

// ---- single pickers

RowPicker::RowPicker(std::unique_ptr<db::Dataset> ds, const QString &keyField, bool showKey, const QString &title, QWidget *parent,
                     GreyRow grey)
    : Tadibtns(parent), m_ds(std::move(ds)), m_key(keyField)
{
    setWindowTitle(title);
    resize(520, 480);
    m_model = new db::DatasetModel(*m_ds, this);
    const db::Dataset *dsp = m_ds.get();
    m_proxy = new GreyRowsProxy(grey ? std::function<bool(int)>([dsp, grey](int row) { return grey(*dsp, row); }) : std::function<bool(int)>(),
                                this);
    m_proxy->setSourceModel(m_model);
    auto *v = new QVBoxLayout(body());
    m_grid = readOnlyGrid(body(), m_proxy);
    v->addWidget(m_grid, 1);
    ui::decorate(this);
    try {
        m_ds->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    const int keyColumn = columnOf(m_model, m_key);
    if (keyColumn >= 0 && !showKey)
        m_grid->hideColumn(keyColumn);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RowPicker::followCurrent);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &RowPicker::followCurrent);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &RowPicker::followCurrent);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            accept();
    });
    if (m_proxy->rowCount() > 0)
        m_grid->setCurrentIndex(m_proxy->index(0, showKey ? 0 : 1));
    followCurrent();
}

void RowPicker::addFilter(const QString &field)
{
    auto *edit = new QLineEdit(body());
    edit->setPlaceholderText(QStringLiteral("Filtrar ..."));
    static_cast<QVBoxLayout *>(body()->layout())->insertWidget(0, edit);
    m_proxy->setFilterKeyColumn(columnOf(m_model, field));
    connect(edit, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
}

void RowPicker::followCurrent()
{
    btnaceptar()->setEnabled(m_grid->currentIndex().isValid());
}

int RowPicker::pickedId() const
{
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid())
        return 0;
    return m_ds->valueAt(m_proxy->mapToSource(i).row(), m_key).toInt();
}

bool RowPicker::selectId(int id)
{
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_ds->valueAt(m_proxy->mapToSource(m_proxy->index(r, 0)).row(), m_key).toInt() == id) {
            m_grid->setCurrentIndex(m_proxy->index(r, m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0));
            return true;
        }
    return false;
}

Tfselpuesto2::Tfselpuesto2(const db::Session &session, QWidget *parent)
    : RowPicker(makeUnitPicker(session, OrgKind::Position), QStringLiteral("PTOID"), false, QStringLiteral("Seleccionar puesto"), parent)
{
    m_model->setTitle(QStringLiteral("Empleados"), QStringLiteral("Empleados"));
    addFilter(QStringLiteral("Puesto"));
}

Tfseldepto2::Tfseldepto2(const db::Session &session, QWidget *parent)
    : RowPicker(makeUnitPicker(session, OrgKind::Department), QStringLiteral("DEPTOID"), false, QStringLiteral("Seleccionar departamento"),
                parent, [](const db::Dataset &ds, int row) { return ds.valueAt(row, QStringLiteral("Empleados")).toInt() == 0; })
{
    m_grid->setStyleSheet(QStringLiteral("QTableView { selection-background-color: black; selection-color: white; }"));
}

Tfperscatselect::Tfperscatselect(const db::Session &session, QWidget *parent)
    : RowPicker(makePerscat(session), QStringLiteral("codcategoria"), true, QStringLiteral("Seleccionar categoria"), parent)
{
    m_model->setTitle(QStringLiteral("codcategoria"), QStringLiteral("Código"));
    m_model->setTitle(QStringLiteral("categoria"), QStringLiteral("Categoría"));
}

// ---- Tfpersbuscar2

Tfpersbuscar2::Tfpersbuscar2(const db::Session &session, QWidget *parent) : Tadibtns(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Buscar empleado"));
    resize(1000, 560);
    m_list = makePersSearch(session, true);
    m_model = new db::DatasetModel(*m_list, this);
    const std::pair<const char *, const char *> titles[] = {
        {"CODEMP", "Código"},          {"CODREF", "Código de referencia"}, {"categoria", "Categoria"}, {"slaborando", "Laborando"},
        {"nombres", "Nombres"},        {"telefonos", "Teléfonos"},         {"ESTADO", "Estado"},       {"CedulaVecindad", "DPI"},
        {"Sueldos", "Sueldo"}};
    for (const auto &[field, title] : titles)
        m_model->setTitle(QString::fromUtf8(field), QString::fromUtf8(title));
    db::Dataset *ds = m_list.get();
    m_proxy = new GreyRowsProxy([ds](int row) { return hasLeft(*ds, row); }, this);
    m_proxy->setSourceModel(m_model);

    auto *v = new QVBoxLayout(body());
    auto *row = new QHBoxLayout;
    m_onlyActive = new QCheckBox(QStringLiteral("VER SOLO ACTIVOS"), body());
    m_onlyActive->setChecked(true);
    m_filter = new QLineEdit(body());
    m_filter->setPlaceholderText(QStringLiteral("Nombres ..."));
    m_refresh = new QPushButton(QStringLiteral("Refrescar"), body());
    m_refresh->setAutoDefault(false);
    row->addWidget(m_onlyActive);
    row->addWidget(m_filter, 1);
    row->addWidget(m_refresh);
    v->addLayout(row);
    m_grid = readOnlyGrid(body(), m_proxy);
    v->addWidget(m_grid, 1);
    ui::decorate(this);

    connect(m_onlyActive, &QCheckBox::toggled, this, &Tfpersbuscar2::reload);
    connect(m_refresh, &QPushButton::clicked, this, &Tfpersbuscar2::reload);
    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &Tfpersbuscar2::followCurrent);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &Tfpersbuscar2::followCurrent);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &Tfpersbuscar2::followCurrent);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            accept();
    });
    reload();
}

Tfpersbuscar2::~Tfpersbuscar2() = default;

void Tfpersbuscar2::reload()
{
    try {
        m_list->setParam(QStringLiteral("Laborando"), m_onlyActive->isChecked() ? 1 : 0);
        m_list->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    const int name = columnOf(m_model, QStringLiteral("nombres"));
    m_proxy->setFilterKeyColumn(name);
    m_proxy->setBoldColumn(name);
    const int laborando = m_model->columnCount() - 1;
    if (laborando >= 0 && m_model->fieldAt(laborando) == u"Laborando")
        m_grid->hideColumn(laborando);
    if (m_proxy->rowCount() > 0)
        m_grid->setCurrentIndex(m_proxy->index(0, name >= 0 ? name : 0));
    followCurrent();
}

void Tfpersbuscar2::followCurrent()
{
    btnaceptar()->setEnabled(m_grid->currentIndex().isValid());
}

int Tfpersbuscar2::pickedCode() const
{
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid())
        return 0;
    return m_list->valueAt(m_proxy->mapToSource(i).row(), QStringLiteral("CODEMP")).toInt();
}

} // namespace nomivar::personnel
