#include "personnel/widgets/unitwindows.h"
#include "base/core/errors.h"
#include "personnel/widgets/categorywindows.h"
#include "personnel/widgets/pickers.h"
#include "personnel/widgets/personnellisteditor.h"
#include "personnel/widgets/personnelwindow.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/dialogs.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace nomivar::personnel {

namespace {

bool isDepartment(OrgKind k) { return k == OrgKind::Department; }

} // namespace

UnitWindow::UnitWindow(ui::ChildArea *area, ui::SessionData *datos, OrgKind kind) : RecordWindow(area), m_datos(datos), m_kind(kind)
{
    const bool dept = isDepartment(kind);
    setWindowTitle(dept ? QStringLiteral("Departamentos") : QStringLiteral("Puestos"));
    const db::Session &session = datos->session();
    m_units = dept ? makeDeptos(session) : makePts(session);
    m_employees = makeUnitEmployees(session, kind);
    m_source = new ui::DataSource(m_units.get(), this);
    setDataSource(m_source);

    auto *split = new QSplitter(body());
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    auto *unitModel = new db::DatasetModel(*m_units, this);
    unitModel->setTitle(dept ? QStringLiteral("Departamento") : QStringLiteral("Puesto"),
                        dept ? QStringLiteral("Departamento") : QStringLiteral("Descripción del puesto"));
    unitModel->setTitle(QStringLiteral("CodRef"), QStringLiteral("Código Ref."));
    m_unitGrid = new QTableView(left);
    m_unitGrid->setModel(unitModel);
    m_unitGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_unitGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_unitGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_unitGrid->verticalHeader()->hide();
    m_unitGrid->horizontalHeader()->setStretchLastSection(true);
    lv->addWidget(m_unitGrid, 1);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(left);
    m_name->setMaxLength(50);
    form->addRow(dept ? QStringLiteral("Departamento") : QStringLiteral("Descripción del puesto"), m_name);
    m_binder = new ui::FieldBinder(m_source, this);
    m_binder->bind(m_name, dept ? QStringLiteral("Departamento") : QStringLiteral("Puesto"));
    if (dept) {
        m_codRef = new QLineEdit(left);
        m_codRef->setMaxLength(5);
        form->addRow(QStringLiteral("Código Ref."), m_codRef);
        m_binder->bind(m_codRef, QStringLiteral("CodRef"));
    }
    lv->addLayout(form);

    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->addWidget(new QLabel(dept ? QStringLiteral("Empleados asignados al departamento") : QStringLiteral("Empleados asignados al puesto"), right));
    m_employeeModel = new db::DatasetModel(*m_employees, this);
    db::Dataset *emp = m_employees.get();
    m_employeeProxy = new GreyRowsProxy([emp](int row) { return hasLeft(*emp, row); }, this);
    m_employeeProxy->setSourceModel(m_employeeModel);
    m_employeeGrid = new QTableView(right);
    m_employeeGrid->setModel(m_employeeProxy);
    m_employeeGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_employeeGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_employeeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_employeeGrid->verticalHeader()->hide();
    m_employeeGrid->horizontalHeader()->setStretchLastSection(true);
    m_employeeGrid->setStyleSheet(QStringLiteral("QTableView { selection-background-color: black; selection-color: white; }"));
    rv->addWidget(m_employeeGrid, 1);
    auto *row = new QHBoxLayout;
    m_count = new QLabel(right);
    m_move = new QPushButton(dept ? QStringLiteral("Trasladar seleccionados a otro departamento")
                                  : QStringLiteral("Cambiar de Puesto a Todos los Seleccionados"),
                             right);
    row->addWidget(m_count, 1);
    row->addWidget(m_move);
    rv->addLayout(row);

    auto *reorderAct = new QAction(QStringLiteral("Reordenar"), this);
    toolBar()->addAction(reorderAct);
    ui::decorate(this);

    connect(reorderAct, &QAction::triggered, this, &UnitWindow::reorder);
    connect(m_move, &QPushButton::clicked, this, &UnitWindow::moveSelected);
    connect(m_source, &ui::DataSource::dataChanged, this, [this] {
        m_binder->load();
        reloadEmployees();
        const int row = m_units->currentRow();
        if (row >= 0 && m_unitGrid->currentIndex().row() != row)
            m_unitGrid->selectRow(row);
    });
    connect(m_unitGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (!current.isValid() || current.row() == m_units->currentRow())
            return;
        try {
            m_source->setCurrentRow(current.row());
        } catch (const RuleError &e) {
            ui::errorBox(this, e.message());
            m_unitGrid->selectRow(m_units->currentRow());
        }
    });
    try {
        m_source->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    const QStringList shown = dept ? QStringList{QStringLiteral("Departamento"), QStringLiteral("CodRef")} : QStringList{QStringLiteral("Puesto")};
    for (int c = 0; c < unitModel->columnCount(); ++c)
        m_unitGrid->setColumnHidden(c, !shown.contains(unitModel->fieldAt(c), Qt::CaseInsensitive));
    if (m_units->currentRow() >= 0)
        m_unitGrid->selectRow(m_units->currentRow());
}

UnitWindow::~UnitWindow() = default;

void UnitWindow::reloadEmployees()
{
    // The key column doubles as the parameter name of the employee list.
    const QString key = isDepartment(m_kind) ? QStringLiteral("DEPTOID") : QStringLiteral("PTOID");
    const bool onRow = m_units->isOpen() && m_units->currentRow() >= 0 && m_units->state() == db::Dataset::State::Browse;
    const QVariant id = onRow ? m_units->value(key) : QVariant(0);
    if (m_employees->isOpen() && m_employees->param(key) == id)
        return;
    try {
        m_employees->setParam(key, id);
        m_employees->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_employeeGrid->hideColumn(0);   // CODEMP
    m_count->setText(QString::number(m_employees->rowCount()) + QStringLiteral(" empleados ..."));
}

QList<int> UnitWindow::employeesToMove() const
{
    const QModelIndexList rows = m_employeeGrid->selectionModel()->selectedRows();
    QList<int> codes;
    if (rows.size() >= 2) {
        for (const QModelIndex &i : rows)
            codes << m_employees->valueAt(m_employeeProxy->mapToSource(i).row(), QStringLiteral("CODEMP")).toInt();
    } else if (m_employeeGrid->currentIndex().isValid()) {
        codes << m_employees->valueAt(m_employeeProxy->mapToSource(m_employeeGrid->currentIndex()).row(), QStringLiteral("CODEMP")).toInt();
    }
    return codes;
}

void UnitWindow::moveTo(int targetId)
{
    try {
        moveEmployees(m_datos->session(), m_kind, employeesToMove(), targetId);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_employees->close();
    reloadEmployees();
}

void UnitWindow::moveSelected()
{
    std::unique_ptr<RowPicker> picker;
    if (isDepartment(m_kind))
        picker = std::make_unique<DepartmentPicker>(m_datos->session(), this);
    else
        picker = std::make_unique<PositionPicker>(m_datos->session(), this);
    if (picker->exec() != QDialog::Accepted || picker->pickedId() == 0)
        return;
    moveTo(picker->pickedId());
}

void UnitWindow::reorder()
{
    std::unique_ptr<ReorderDialog> dlg;
    if (isDepartment(m_kind))
        dlg = std::make_unique<DepartmentReorderDialog>(m_datos->session(), this);
    else
        dlg = std::make_unique<PositionReorderDialog>(m_datos->session(), this);
    if (dlg->exec() == QDialog::Accepted)
        refreshRecords();
}

void UnitWindow::refreshRecords()
{
    RecordWindow::refreshRecords();
    m_employees->close();
    reloadEmployees();
    if (m_units->currentRow() >= 0)
        m_unitGrid->selectRow(m_units->currentRow());
}

// ---- reorder dialog

ReorderDialog::ReorderDialog(const db::Session &session, OrgKind kind, QWidget *parent) : ButtonDialog(parent), m_session(session), m_kind(kind)
{
    const bool dept = isDepartment(kind);
    setWindowTitle(dept ? QStringLiteral("Reordenar Departamentos") : QStringLiteral("Reordenar puestos"));
    resize(460, 520);
    auto *v = new QVBoxLayout(body());
    auto *title = new QLabel(dept ? QStringLiteral("Reordenar Departamentos") : QStringLiteral("Reordenar Puestos"), body());
    title->setStyleSheet(dept ? QStringLiteral("background: teal; color: white; font-weight: bold; padding: 6px;")
                              : QStringLiteral("background: maroon; color: white; font-weight: bold; padding: 6px;"));
    v->addWidget(title);
    auto *row = new QHBoxLayout;
    m_list = new QListWidget(body());
    row->addWidget(m_list, 1);
    auto *buttons = new QVBoxLayout;
    m_up = new QPushButton(QStringLiteral("Subir"), body());
    m_down = new QPushButton(QStringLiteral("Bajar"), body());
    m_up->setAutoDefault(false);
    m_down->setAutoDefault(false);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addStretch();
    row->addLayout(buttons);
    v->addLayout(row, 1);
    ui::decorate(this);

    try {
        m_entries = orderEntries(session.db(), kind);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    fill(-1);
    connect(m_up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { move(+1); });
}

void ReorderDialog::fill(int current)
{
    m_list->clear();
    for (const OrderEntry &e : m_entries)
        m_list->addItem(e.text());
    if (current >= 0)
        m_list->setCurrentRow(current);
}

void ReorderDialog::move(int delta)
{
    try {
        const int row = m_list->selectedItems().isEmpty() ? -1 : m_list->currentRow();
        fill(moveEntry(m_entries, row, delta));
    } catch (const RuleError &e) {
        ui::messageBox(this, e.message());
    }
}

void ReorderDialog::accept()
{
    try {
        storeOrder(m_session, m_kind, m_entries);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    ButtonDialog::accept();
}

void registerPersonnelWindows(ui::WindowOpeners &main)
{
    main.setOpener(QStringLiteral("Departamentos"), [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<DepartmentsWindow>(area, data); });
    main.setOpener(QStringLiteral("Puestos"), [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<PositionsWindow>(area, data); });
    main.setOpener(QStringLiteral("Personal"), [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<PersonnelWindow>(area, data); });
    main.setOpener(QStringLiteral("ListaEdicionPersona"), [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<PersonnelListEditor>(area, data); });
    main.setOpener(QStringLiteral("acCategoriasDePersonas"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<CategoriesWindow>(area, data); });
    main.setOpener(QStringLiteral("SalariosMinimos"),
                   [](ui::ChildArea *area, ui::SessionData *data) { ui::openChild<MinimumWagesWindow>(area, data); });
}

} // namespace nomivar::personnel
