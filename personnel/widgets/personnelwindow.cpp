/*
 * Builds the personnel record window, which shows one employee at a time from the dataset that
 * makePers returns, through a DataSource and a FieldBinder spread over several tabs. The window
 * also has side grids for duties and subordinates, a photograph, report menus and vacation-notice
 * actions. Most editors are bound fields; combo boxes and time editors instead write through
 * writeField. follow() runs on every dataChanged and does four things: it pushes the unbound
 * values back into the widgets, reopens both side panels for the loaded employee, and calls
 * showRecord on registered pages when the code changes. While it runs, m_loading is raised so that
 * setting the time editors does not write back. Actions registered through addEmployeeAction go
 * into a process-wide list, and a window adds a toolbar button for each one present when it is
 * constructed.
 */
#include "personnel/widgets/personnelwindow.h"
#include "personnel/widgets/vacationspage.h"
#include "personnel/widgets/departmentvacations.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/companysettings.h"
#include "personnel/core/employeelists.h"
#include "personnel/core/minimumwage.h"
#include "personnel/core/siderecords.h"
#include "personnel/core/vacationnotice.h"
#include "personnel/widgets/categorywindows.h"
#include "personnel/widgets/pickers.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/recordpages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QValidator>
#include <QVBoxLayout>

namespace nomivar::personnel {

namespace {

// Permission number checked with detPermiso before a photograph is loaded and before a record is
// deleted; a refusal arrives as a RuleError and stops the action.
constexpr int kPermEmployee = 15;

// Names are kept in capitals as they are typed.
class CapitalsValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place as capitals and accepts every input, so "ana" becomes "ANA" as it
    // is typed; the cursor position argument is ignored.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Message shared by every action that needs a loaded employee and finds loadedCode() == 0.
QString noEmployee() { return QStringLiteral("No hay ningún registro seleccionado ..."); }

// The object name is the field name, so editor() can later find the widget by field; a maxLength
// of 0 or less keeps QLineEdit's default limit.
QLineEdit *lineEdit(const QString &field, QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(field);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// QDateEdit shows the special value text whenever its value equals the minimum, so 01/01/1900
// displays as a single blank rather than a date.
QDateEdit *dateEdit(const QString &field, QWidget *parent)
{
    auto *e = new QDateEdit(parent);
    e->setObjectName(field);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // A row without the date shows a blank box.
    e->setMinimumDate(QDate(1900, 1, 1));
    e->setSpecialValueText(QStringLiteral(" "));
    return e;
}

// Amounts range from 0 to 999,999,999.99 with two decimals, so negative values cannot be typed;
// with no arrow buttons, changes come only from typing.
QDoubleSpinBox *amountEdit(const QString &field, QWidget *parent)
{
    auto *e = new QDoubleSpinBox(parent);
    e->setObjectName(field);
    e->setRange(0, 999999999.99);
    e->setDecimals(2);
    e->setGroupSeparatorShown(true);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QPlainTextEdit *memo(const QString &field, QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(field);
    return e;
}

// These titles must match the entries table in printReport character for character, because each
// menu action passes its title and printReport finds the report by comparing text; a title with no
// match prints nothing.
const QStringList &reportTitles()
{
    static const QStringList titles{
        QStringLiteral("Encabezado Libro de Salarios"),
        QStringLiteral("Ficha del Empleado Seleccionado"),
        QStringLiteral("Listado de Cumpleañeros (Solo personal activo)"),
        QStringLiteral("Listado de Empleados Activos"),
        QStringLiteral("Listado de Personal Activo Ordenado por Puesto"),
        QStringLiteral("Listado de Personal Activo Ordenado por Departamentos con Salarios"),
        QStringLiteral("Listado de Personal Activo Ordenado por Departamentos sin Salarios"),
        QStringLiteral("Reporte de Historia Salarial Empleado Seleccionado"),
        QStringLiteral("Imprimir Todos los Recibos del Empleado")};
    return titles;
}

} // namespace

// ---- side panel

EmployeeSidePanel::EmployeeSidePanel(std::unique_ptr<db::Dataset> ds, const QString &param, QList<RecordGridModel::Column> columns,
                                     QWidget *parent)
    : QWidget(parent), m_ds(std::move(ds)), m_param(param)
{
    // The panel owns its dataset through m_ds; the DataSource and the grid model wrap it, and both
    // buttons act through m_source so that the grid follows every change.
    m_source = new ui::DataSource(m_ds.get(), this);
    auto *model = new RecordGridModel(m_source, std::move(columns), this);
    m_grid = new RecordGrid(model, this);
    m_grid->setAppendOnDown(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_add = new QPushButton(QStringLiteral("Agregar"), this);
    m_remove = new QPushButton(QStringLiteral("Quitar"), this);
    m_add->setAutoDefault(false);
    m_remove->setAutoDefault(false);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_add);
    row->addWidget(m_remove);
    v->addLayout(row);

    // Any row being edited is posted before a new one is inserted, so the typed row is stored
    // first; a RuleError from either step shows its message and leaves no new row in edit.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_ds->isOpen())
            return;
        try {
            if (m_source->isEditing())
                m_source->post();
            m_source->insert();
        } catch (const RuleError &e) {
            ui::errorBox(window(), e.message());
            return;
        }
        // Focus moves to the grid and an editor opens on the current cell, so the clerk can type
        // straight into the new row.
        m_grid->setFocus();
        m_grid->edit(m_grid->currentIndex());
    });
    // Removal is refused when the dataset is closed, or when there is no current row unless a row
    // is being inserted, so an unsaved new row can still be removed.
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (!m_ds->isOpen() || (m_ds->currentRow() < 0 && m_ds->state() != db::Dataset::State::Insert)) {
            ui::errorBox(window(), noEmployee());
            return;
        }
        if (!ui::confirm(window(), QStringLiteral("Confirme que desea ELIMINAR el registro seleccionado, no es posible revertir el proceso")))
            return;
        try {
            m_source->remove();
        } catch (const RuleError &e) {
            ui::messageBox(window(), e.message());
        }
    });
}

EmployeeSidePanel::~EmployeeSidePanel() = default;

// Shows the rows for one employee code. The call returns early when the dataset is already open
// for the same code, so repeated follow() calls do not reload it. Pending edits are cancelled
// before the switch, and code 0 closes the dataset, which makes the next nonzero code open it
// again.
void EmployeeSidePanel::showEmployee(int codemp)
{
    if (m_ds->isOpen() && m_ds->param(m_param).toInt() == codemp)
        return;
    if (m_source->isEditing())
        m_source->cancel();
    if (codemp == 0) {
        m_source->close();
        return;
    }
    m_ds->setParam(m_param, codemp);
    // A failing open shows the rule's message; the parameter has already been set to the new code.
    try {
        m_source->open();
    } catch (const RuleError &e) {
        ui::errorBox(window(), e.message());
    }
}

// ---- personnel window

namespace {
// One toolbar action offered to every personnel window: its caption, its object name (also used to
// reject duplicates) and the callback that gets the window and the loaded code.
struct RegisteredAction
{
    QString caption, objectName;
    PersonnelWindow::EmployeeAction run;
};
// A function-local static, so the list is shared by all windows and starts out empty on first use.
QList<RegisteredAction> &employeeActions()
{
    static QList<RegisteredAction> list;
    return list;
}
} // namespace

// The object name is the key: a second registration with a name already present is ignored, so the
// first caption and callback stay in place.
void PersonnelWindow::addEmployeeAction(const QString &caption, const QString &objectName, EmployeeAction action)
{
    for (const RegisteredAction &a : employeeActions())
        if (a.objectName == objectName)
            return;
    employeeActions().append({caption, objectName, std::move(action)});
}

// Builds the toolbar, the tabs and the side column, then connects follow() to dataChanged and
// starts with no employee loaded.
PersonnelWindow::PersonnelWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Personal"));
    const db::Session &session = datos->session();
    m_pers = makePers(session);
    m_source = new ui::DataSource(m_pers.get(), this);
    setDataSource(m_source);
    m_binder = new ui::FieldBinder(m_source, this);
    // By default documents open with the desktop's associated application; setDocumentOpener
    // replaces this, and the vacation page and department dialog call through m_openDocument, so
    // they follow the replacement too.
    m_openDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    showAction(QStringLiteral("buscar"));

    // Toolbar of this window.
    m_reports = new QToolButton(toolBar());
    m_reports->setText(QStringLiteral("Reportes"));
    m_reports->setPopupMode(QToolButton::InstantPopup);
    m_reports->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *reportMenu = new QMenu(m_reports);
    // Each action captures its own title; printReport maps it to a report name.
    for (const QString &title : reportTitles())
        reportMenu->addAction(title, this, [this, title] { printReport(title); });
    m_reports->setMenu(reportMenu);
    toolBar()->addSeparator();
    toolBar()->addWidget(m_reports);
    auto *goce = toolBar()->addAction(QStringLiteral("Goce de Vac."), this, &PersonnelWindow::vacationNotice);
    goce->setToolTip(QStringLiteral("Imprimir formato de goce de vacaciones"));
    goce->setObjectName(QStringLiteral("goceVacaciones"));
    // The department dialog is made once by departmentVacations() and reused, so show, raise and
    // activate bring the same instance to the front each time.
    auto *lote = toolBar()->addAction(QStringLiteral("Goce Lote"), this, [this] {
        DepartmentVacationsDialog *d = departmentVacations();
        d->show();
        d->raise();
        d->activateWindow();
    });
    lote->setToolTip(QStringLiteral("Vacaciones del mes por departamento e impresión de Goce de Vacaciones en Lote"));
    lote->setObjectName(QStringLiteral("goceLote"));
    // The formats window runs modally on the stack and is destroyed when exec returns.
    auto *config = toolBar()->addAction(QStringLiteral("Config. Goce"), this, [this] {
        FormatsWindow dlg(m_datos->session(), this);
        dlg.exec();
    });
    config->setToolTip(QStringLiteral("Configurar formatos de Goce de Vacaciones"));
    // One button per action registered so far. The callback is copied into the lambda and is only
    // called when an employee is loaded, with that employee's code.
    for (const auto &[caption, objectName, run] : employeeActions()) {
        auto *a = toolBar()->addAction(caption, this, [this, run = run] {
            if (loadedCode() == 0) {
                ui::messageBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
                return;
            }
            run(this, loadedCode());
        });
        a->setObjectName(objectName);
    }

    // Body: the name heading over the tabs, the photograph on the right.
    m_heading = new QLabel(body());
    m_heading->setObjectName(QStringLiteral("NomCompleto"));
    m_heading->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 18px;"));
    m_tabs = new QTabWidget(body());
    m_tabs->addTab(buildBasics(), QStringLiteral("Datos Básicos"));
    m_tabs->addTab(buildWork(), QStringLiteral("Información laboral"));
    m_tabs->addTab(buildStudies(), QStringLiteral("Estudios"));
    m_tabs->addTab(memoTab(QStringLiteral("ExperienciaLaboral")), QStringLiteral("Experiencia laboral"));
    // Duties are rows keyed by the CODEMP parameter, shown in a single-column grid.
    m_duties = new EmployeeSidePanel(makeAtri(session), QStringLiteral("CODEMP"),
                                     {{QStringLiteral("Atribucion"), QStringLiteral("Atribuciones ..."), true, nullptr, {}}}, m_tabs);
    m_tabs->addTab(m_duties, QStringLiteral("Atribuciones"));
    m_tabs->addTab(memoTab(QStringLiteral("Observaciones")), QStringLiteral("Observaciones"));
    m_tabs->addTab(pendingTab(QStringLiteral("Permisos, faltas y otros eventos")), QStringLiteral("Permisos, faltas y otros eventos"));
    m_tabs->addTab(pendingTab(QStringLiteral("Ingresos por fecha")), QStringLiteral("Ingresos por fecha"));
    m_tabs->addTab(pendingTab(QStringLiteral("Ingresos por mes")), QStringLiteral("Ingresos por mes"));
    // Pages in m_pages get showRecord from follow() whenever the loaded code changes.
    m_vacations = new VacationsPage(m_datos, m_tabs);
    m_vacations->setDocumentOpener([this](const QString &path) { m_openDocument(path); });
    m_pages << m_vacations;
    m_tabs->addTab(m_vacations, QStringLiteral("Vacaciones"));
    // The loans are the payroll's: their tab is there when it registered it.
    if (ui::RecordPage *loans = ui::makeRecordPage(QStringLiteral("PersonnelWindow"), QStringLiteral("Préstamos"), m_datos, m_tabs)) {
        m_pages << loans;
        m_tabs->addTab(loans, QStringLiteral("Préstamos"));
    }

    auto *side = new QWidget(body());
    auto *sv = new QVBoxLayout(side);
    sv->setContentsMargins(0, 0, 0, 0);
    m_photo = new QLabel(side);
    m_photo->setObjectName(QStringLiteral("Foto"));
    m_photo->setFixedSize(180, 220);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setAlignment(Qt::AlignCenter);
    auto *loadBtn = new QPushButton(QStringLiteral("Cargar fotografía"), side);
    auto *clearBtn = new QPushButton(QStringLiteral("Eliminar fotografía"), side);
    sv->addWidget(m_photo);
    sv->addWidget(loadBtn);
    sv->addWidget(clearBtn);
    sv->addSpacing(8);
    sv->addWidget(new QLabel(QStringLiteral("Personal a cargo"), side));
    // The names fill the lookup that the subordinates grid uses for its Empleado column; on
    // failure the message is shown and the lookup stays empty, but the window is still built.
    try {
        const auto names = employeeNames(session.db());
        for (const auto &n : names)
            m_employeeNames.entries.append({n.first, n.second});
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    // Subordinates are keyed by CODEMPID, the loaded employee's code, and each row's CODEMP is
    // shown through m_employeeNames.
    m_subordinates = new EmployeeSidePanel(makeSuCar(session), QStringLiteral("CODEMPID"),
                                           {{QStringLiteral("CODEMP"), QStringLiteral("Empleado"), true, &m_employeeNames, {}}}, side);
    m_subordinates->setFixedWidth(180);
    sv->addWidget(m_subordinates, 1);

    auto *grid = new QGridLayout(body());
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(m_heading, 0, 0, 1, 2);
    grid->addWidget(m_tabs, 1, 0);
    grid->addWidget(side, 1, 1);
    grid->setColumnStretch(0, 1);

    // Loading needs a loaded employee and the permission; a cancelled file dialog returns an empty
    // path and nothing is loaded.
    connect(loadBtn, &QPushButton::clicked, this, [this] {
        if (loadedCode() == 0)
            return;
        try {
            m_datos->session().detPermiso(kPermEmployee);
        } catch (const RuleError &e) {
            ui::errorBox(this, e.message());
            return;
        }
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir fotografía"), QString(),
                                                          QStringLiteral("Imágenes (*.bmp *.png *.jpg *.jpeg);;Mapa de bits (*.bmp)"));
        if (!path.isEmpty())
            loadPhotoFrom(path);
    });
    connect(clearBtn, &QPushButton::clicked, this, &PersonnelWindow::deletePhoto);
    // follow() runs on every dataChanged from the source, which is how unbound widgets and the
    // side panels track the record.
    connect(m_source, &ui::DataSource::dataChanged, this, &PersonnelWindow::follow);
    // Opened on no employee, so "Buscar" and "Adicionar" are offered at once.
    showEmployee(0);
    // follow() is called directly as well, so the heading, combo boxes, time editors and panels
    // are set to their empty, disabled state from the start.
    follow();
}

PersonnelWindow::~PersonnelWindow() = default;

// Looks up any descendant by object name, which the builders set to the field name; returns the
// first match, or nullptr when none has that name.
QWidget *PersonnelWindow::editor(const QString &field) const
{
    return findChild<QWidget *>(field);
}

// The name box is read-only and bound to nameField, so the only way to change it is the "..."
// button, named nameField plus "Pick", which runs pick(target); the returned widget has no parent
// until the form layout takes it.
QWidget *PersonnelWindow::pickRow(const QString &nameField, PickTarget target)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *name = lineEdit(nameField, w, 0);
    name->setReadOnly(true);
    m_binder->bind(name, nameField);
    auto *dots = new QToolButton(w);
    dots->setText(QStringLiteral("..."));
    dots->setObjectName(nameField + QStringLiteral("Pick"));
    h->addWidget(name, 1);
    h->addWidget(dots);
    connect(dots, &QToolButton::clicked, this, [this, target] { pick(target); });
    return w;
}

namespace {

// A tab page with two form columns side by side, both growing with the window.
QWidget *twoColumnPage(QFormLayout *&left, QFormLayout *&right)
{
    // Hands back both form layouts through the reference arguments; the caller fills them, and the
    // page takes ownership of them through its layout.
    auto *page = new QWidget;
    auto *cols = new QHBoxLayout(page);
    left = new QFormLayout;
    right = new QFormLayout;
    cols->addLayout(left, 1);
    cols->addSpacing(12);
    cols->addLayout(right, 1);
    left->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    right->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return page;
}

} // namespace

// Builds the basic data tab: codes, names, position, boss, department and category pickers on the
// left; birth date with age, civil status, contact data and sex on the right.
QWidget *PersonnelWindow::buildBasics()
{
    QFormLayout *left = nullptr;
    QFormLayout *right = nullptr;
    auto *page = twoColumnPage(left, right);

    // The internal code is read-only because createEmployee assigns it.
    auto *code = lineEdit(QStringLiteral("CODEMP"), page, 0);
    code->setReadOnly(true);
    m_binder->bind(code, QStringLiteral("CODEMP"));
    left->addRow(QStringLiteral("Código interno (automático)"), code);
    auto *ref = lineEdit(QStringLiteral("CODREF"), page, 15);
    m_binder->bind(ref, QStringLiteral("CODREF"));
    left->addRow(QStringLiteral("Código de referencia"), ref);
    auto *marca = new QSpinBox(page);
    marca->setObjectName(QStringLiteral("codmarcaje"));
    marca->setRange(0, 999999999);
    m_binder->bind(marca, QStringLiteral("codmarcaje"));
    left->addRow(QStringLiteral("Código para marcar asistencia"), marca);
    // Names and surnames get CapitalsValidator, so they are stored in capitals with at most 50
    // characters.
    for (const auto &[field, caption] : {std::pair{QStringLiteral("nombre"), QStringLiteral("Nombres")},
                                         std::pair{QStringLiteral("apellido"), QStringLiteral("Apellidos")}}) {
        auto *e = lineEdit(field, page, 50);
        e->setValidator(new CapitalsValidator(e));
        m_binder->bind(e, field);
        left->addRow(caption, e);
    }
    left->addRow(QStringLiteral("Puesto de trabajo"), pickRow(QStringLiteral("bPuesto"), PickTarget::Puesto));
    left->addRow(QStringLiteral("Puesto jefe"), pickRow(QStringLiteral("bPtsJefe"), PickTarget::PuestoJefe));
    auto *jefe = lineEdit(QStringLiteral("NombreJefe"), page, 50);
    m_binder->bind(jefe, QStringLiteral("NombreJefe"));
    left->addRow(QStringLiteral("Nombre del jefe"), jefe);
    left->addRow(QStringLiteral("Depto. asignado"), pickRow(QStringLiteral("bDepto"), PickTarget::Depto));
    left->addRow(QStringLiteral("Categoría asignada"), pickRow(QStringLiteral("categoria"), PickTarget::Categoria));
    // Each tuple is field, caption and maximum length; a length of 0 (as for direccion on the
    // right) means no limit is set.
    const QList<std::tuple<QString, QString, int>> leftText{
        {QStringLiteral("Profesion"), QStringLiteral("Profesión"), 150},
        {QStringLiteral("CedulaVecindad"), QStringLiteral("Identificación"), 150},
        {QStringLiteral("ExtensionCedula"), QStringLiteral("Lugar Ext. identificación"), 100},
        {QStringLiteral("NoCedulaDoc"), QStringLiteral("Cédula docente"), 50}};
    for (const auto &[field, caption, len] : leftText) {
        auto *e = lineEdit(field, page, len);
        m_binder->bind(e, field);
        left->addRow(caption, e);
    }

    auto *birth = dateEdit(QStringLiteral("fechaNacimiento"), page);
    m_binder->bind(birth, QStringLiteral("fechaNacimiento"));
    // The age label is not bound; follow() fills it from the record's edad value, for example "34
    // años", or leaves it blank when the value is null.
    m_age = new QLabel(page);
    m_age->setObjectName(QStringLiteral("edad"));
    auto *birthRow = new QHBoxLayout;
    birthRow->addWidget(birth, 1);
    birthRow->addWidget(m_age);
    right->addRow(QStringLiteral("Fecha de nacimiento"), birthRow);
    // The civil status combo is editable: typed text goes through the binder on its line edit, and
    // picking a list entry also writes the text with writeField; the line edit holds at most 15
    // characters.
    m_estadoCivil = new QComboBox(page);
    m_estadoCivil->setObjectName(QStringLiteral("EstadoCivil"));
    m_estadoCivil->setEditable(true);
    m_estadoCivil->addItems({QStringLiteral("Soltero(a)"), QStringLiteral("Casado(a)"), QStringLiteral("Divorciado(a)"), QStringLiteral("Otro(a)")});
    m_estadoCivil->lineEdit()->setMaxLength(15);
    m_binder->bind(m_estadoCivil->lineEdit(), QStringLiteral("EstadoCivil"));
    connect(m_estadoCivil, &QComboBox::textActivated, this, [this](const QString &t) { writeField(QStringLiteral("EstadoCivil"), t); });
    right->addRow(QStringLiteral("Estado civil"), m_estadoCivil);
    const QList<std::tuple<QString, QString, int>> rightText{
        {QStringLiteral("LugarNacimiento"), QStringLiteral("Lugar de nacimiento"), 50},
        {QStringLiteral("NumeroIGSS"), QStringLiteral("No. Afiliación IGSS"), 50},
        {QStringLiteral("Nacionalidad"), QStringLiteral("Nacionalidad"), 100},
        {QStringLiteral("telefonos"), QStringLiteral("Teléfonos"), 25},
        {QStringLiteral("direccion"), QStringLiteral("Dirección"), 0},
        {QStringLiteral("NIT"), QStringLiteral("Nit"), 25},
        {QStringLiteral("email"), QStringLiteral("Correo electrónico"), 254}};
    for (const auto &[field, caption, len] : rightText) {
        auto *e = lineEdit(field, page, len);
        m_binder->bind(e, field);
        right->addRow(caption, e);
    }
    // The combo stores the code in item data: index 0 is "F" and index 1 is "M". follow() maps a
    // stored "M" to 1 and any other value to 0.
    m_sexo = new QComboBox(page);
    m_sexo->setObjectName(QStringLiteral("Genero"));
    m_sexo->addItem(QStringLiteral("Femenino"), QStringLiteral("F"));
    m_sexo->addItem(QStringLiteral("Masculino"), QStringLiteral("M"));
    connect(m_sexo, &QComboBox::activated, this, [this](int i) { writeField(QStringLiteral("Genero"), m_sexo->itemData(i)); });
    right->addRow(QStringLiteral("Sexo"), m_sexo);
    return page;
}

// Builds the work tab: schedule, dates, salary amounts and account on the left, with status,
// minimum-wage zone and activity, and times on the right.
QWidget *PersonnelWindow::buildWork()
{
    QFormLayout *left = nullptr;
    QFormLayout *right = nullptr;
    auto *page = twoColumnPage(left, right);

    auto *horario = lineEdit(QStringLiteral("Horario"), page, 225);
    m_binder->bind(horario, QStringLiteral("Horario"));
    left->addRow(QStringLiteral("Horario"), horario);
    for (const auto &[field, caption] : {std::pair{QStringLiteral("FechaIngreso"), QStringLiteral("Fecha de ingreso")},
                                         std::pair{QStringLiteral("FechaContrato"), QStringLiteral("Fecha del contrato")},
                                         std::pair{QStringLiteral("FechaFin"), QStringLiteral("Fecha fin relación laboral")}}) {
        auto *d = dateEdit(field, page);
        m_binder->bind(d, field);
        left->addRow(caption, d);
    }
    const QList<std::pair<QString, QString>> amounts{
        {QStringLiteral("DescLey"), QStringLiteral("Descuentos legales")},
        {QStringLiteral("PerBase"), QStringLiteral("Periodos días base")},
        {QStringLiteral("PerTrab"), QStringLiteral("Periodos días asignados")},
        {QStringLiteral("Sueldos"), QStringLiteral("Salario mensual")},
        {QStringLiteral("Bonificacion"), QStringLiteral("Bonificación")},
        {QStringLiteral("otBonificacion"), QStringLiteral("Otras bonificaciones")},
        {QStringLiteral("caja_ahorro"), QStringLiteral("Caja de ahorro")}};
    for (const auto &[field, caption] : amounts) {
        auto *a = amountEdit(field, page);
        m_binder->bind(a, field);
        left->addRow(caption, a);
    }
    auto *cuenta = lineEdit(QStringLiteral("NoCuenta"), page, 15);
    m_binder->bind(cuenta, QStringLiteral("NoCuenta"));
    right->addRow(QStringLiteral("Cuenta bancaria"), cuenta);
    auto *laborando = new QCheckBox(QStringLiteral("Laborando"), page);
    laborando->setObjectName(QStringLiteral("Laborando"));
    m_binder->bind(laborando, QStringLiteral("Laborando"));
    right->addRow(QString(), laborando);
    auto *jornada = lineEdit(QStringLiteral("JornadaLaboral"), page, 200);
    m_binder->bind(jornada, QStringLiteral("JornadaLaboral"));
    right->addRow(QStringLiteral("Jornada laboral"), jornada);
    // The minimum wage is that of the workplace's zone and the activity;
    // left on the first entry, the company's apply.
    m_zone = new QComboBox(page);
    m_zone->setObjectName(QStringLiteral("Circunscripcion"));
    // The first entry's data is a null string variant, so choosing "La de la empresa" writes null
    // to the field; follow() maps an empty or unknown code back to this entry.
    m_zone->addItem(QStringLiteral("La de la empresa"), QVariant(QMetaType(QMetaType::QString)));
    for (const auto &[code, caption] : db::wageZones())
        m_zone->addItem(caption, code);
    // The zone and activity combos are not bound; only a user activation writes, so
    // setCurrentIndex in follow() never changes the record.
    connect(m_zone, &QComboBox::activated, this, [this](int i) { writeField(QStringLiteral("Circunscripcion"), m_zone->itemData(i)); });
    right->addRow(QStringLiteral("Circunscripción económica"), m_zone);
    m_activity = new QComboBox(page);
    m_activity->setObjectName(QStringLiteral("ActividadEconomica"));
    m_activity->addItem(QStringLiteral("La de la empresa"), QVariant(QMetaType(QMetaType::QString)));
    for (const auto &[code, caption] : db::wageActivities())
        m_activity->addItem(caption, code);
    connect(m_activity, &QComboBox::activated, this,
            [this](int i) { writeField(QStringLiteral("ActividadEconomica"), m_activity->itemData(i)); });
    right->addRow(QStringLiteral("Actividad (salario mínimo)"), m_activity);
    auto *irtra = lineEdit(QStringLiteral("CarnetIrtra"), page, 25);
    m_binder->bind(irtra, QStringLiteral("CarnetIrtra"));
    right->addRow(QStringLiteral("Carnet IRTRA"), irtra);
    // The entry and exit times are not bound; each timeChanged writes the field named like the
    // editor unless m_loading is set, so the times follow() sets do not count as edits.
    m_entrada = new QTimeEdit(page);
    m_entrada->setObjectName(QStringLiteral("hora_entrada"));
    m_salida = new QTimeEdit(page);
    m_salida->setObjectName(QStringLiteral("hora_salida"));
    for (QTimeEdit *t : {m_entrada, m_salida}) {
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        connect(t, &QTimeEdit::timeChanged, this, [this, t](const QTime &time) {
            if (!m_loading)
                writeField(t->objectName(), time);
        });
    }
    right->addRow(QStringLiteral("Hora de Entrada"), m_entrada);
    right->addRow(QStringLiteral("Hora de Salida"), m_salida);
    auto *funciones = memo(QStringLiteral("Funciones"), page);
    m_binder->bind(funciones, QStringLiteral("Funciones"));
    right->addRow(QStringLiteral("Funciones"), funciones);
    return page;
}

// Builds the studies tab: one line for the last grade and one memo per studies field.
QWidget *PersonnelWindow::buildStudies()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto *grado = lineEdit(QStringLiteral("UltimoGrado"), page, 50);
    m_binder->bind(grado, QStringLiteral("UltimoGrado"));
    form->addRow(QStringLiteral("Último grado"), grado);
    const QList<std::pair<QString, QString>> memos{
        {QStringLiteral("OtrosConocimientos"), QStringLiteral("Otros conocimientos")},
        {QStringLiteral("Idiomas"), QStringLiteral("Idiomas")},
        {QStringLiteral("PaqCompu"), QStringLiteral("Paquetes de computación")},
        {QStringLiteral("Titulos"), QStringLiteral("Títulos")},
        {QStringLiteral("EquipoManeja"), QStringLiteral("Equipo de oficina que maneja")}};
    for (const auto &[field, caption] : memos) {
        auto *m = memo(field, page);
        m_binder->bind(m, field);
        form->addRow(caption, m);
    }
    return page;
}

// Builds a tab holding a single memo bound to the named field.
QWidget *PersonnelWindow::memoTab(const QString &field)
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *m = memo(field, page);
    m_binder->bind(m, field);
    v->addWidget(m);
    return page;
}

// Returns the registered page for the caption, or a grey placeholder when no module has registered
// one.
QWidget *PersonnelWindow::pendingTab(const QString &caption)
{
    // Filled by the attendance module when it registered the page.
    if (ui::RecordPage *registered = ui::makeRecordPage(QStringLiteral("PersonnelWindow"), caption, m_datos, m_tabs)) {
        m_pages << registered;
        // A page may edit the employee's own times (the punches by date
        // show the entry and exit times): they are the record's fields,
        // saved with it.
        const auto times = registered->findChildren<QTimeEdit *>();
        // Only time editors carrying a personField property are hooked up. Each one joins
        // m_timeEditors, so follow() sets and enables it, and its changes write that field unless
        // m_loading is set; editors without the property are left to their page.
        for (QTimeEdit *t : times) {
            const QString field = t->property("personField").toString();
            if (field.isEmpty())
                continue;
            m_timeEditors << t;
            connect(t, &QTimeEdit::timeChanged, this, [this, field](const QTime &time) {
                if (!m_loading)
                    writeField(field, time);
            });
        }
        return registered;
    }
    // The placeholder is not added to m_pages, so follow() never calls it.
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("Disponible cuando se instale el módulo de control de asistencia."), page);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    v->addWidget(label);
    return page;
}

// Finds the entry whose title matches and opens a preview of its report; returns the preview
// widget, or nullptr when the title is unknown or a check refuses.
QWidget *PersonnelWindow::printReport(const QString &title)
{
    // Menu entry, report, whether it prints the loaded employee.
    static const struct
    {
        const char *title;
        const char *report;
        bool employee;
    } entries[] = {
        {"Encabezado Libro de Salarios", "LibroSalariosEncabezado", true},
        {"Ficha del Empleado Seleccionado", "ficha_personal", true},
        {"Listado de Cumpleañeros (Solo personal activo)", "lista_cumpleaneros", false},
        {"Listado de Empleados Activos", "personal_activo", false},
        {"Listado de Personal Activo Ordenado por Puesto", "personal_activoxpuesto", false},
        {"Listado de Personal Activo Ordenado por Departamentos con Salarios", "personal_activoxdepto", false},
        {"Listado de Personal Activo Ordenado por Departamentos sin Salarios", "personal_activoxdeptosSalarios", false},
        {"Reporte de Historia Salarial Empleado Seleccionado", "historia_salarial", true},
        {"Imprimir Todos los Recibos del Empleado", "Recibo1", true},
    };
    // Titles are compared as UTF-8 because some contain accented letters, while report names are
    // plain ASCII and converted as Latin-1.
    for (const auto &e : entries) {
        if (title != QString::fromUtf8(e.title))
            continue;
        const QString report = QString::fromLatin1(e.report);
        reports::ReportArgs args;
        // Reports flagged employee need a loaded employee, whose code goes into args.employee; the
        // others list every active employee and ignore the loaded one.
        if (e.employee) {
            const int code = loadedCode();
            if (code == 0) {
                ui::messageBox(this, noEmployee());
                return nullptr;
            }
            args.employee = code;
            // "Recibo1" also needs at least one detpla row whose PERSONAL is this employee; with a
            // count of 0 the user is told and no preview opens.
            if (report == u"Recibo1"
                && db::scalar(m_datos->session().db(), QStringLiteral("select count(*) from detpla where PERSONAL = ?"), {code})
                           .toInt()
                       == 0) {
                ui::messageBox(this, QStringLiteral("No hay ninguna planilla seleccionada ..."));
                return nullptr;
            }
        }
        return reports::previewReport(this, report, args, m_datos->session());
    }
    return nullptr;
}

// Zero stands for "no employee" everywhere in this window: it is returned when the dataset is
// closed or has no current row, and otherwise CODEMP is returned.
int PersonnelWindow::loadedCode() const
{
    return m_pers->isOpen() && m_pers->currentRow() >= 0 ? m_pers->value(QStringLiteral("CODEMP")).toInt() : 0;
}

// Saves through the base window, then checks the salary against the minimum wage for the current
// year.
void PersonnelWindow::saveRecord()
{
    if (!m_source->isEditing())
        return;
    RecordWindow::saveRecord();
    const int code = loadedCode();
    // A save is taken as refused when the source is still editing afterwards or no employee is
    // loaded; no minimum-wage check follows then.
    if (m_source->isEditing() || code == 0)
        return; // refused: the rule's message was shown
    QString warning;
    try {
        warning = employeeSalaryWarning(m_pers->database(), code, QDate::currentDate().year());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    if (warning.isEmpty())
        return;
    // Not modal: the record is saved and the clerk goes on working.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Salario mínimo"), warning, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("avisoSalarioMinimo"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// Writes one field through the source. When a rule rejects the value, follow() puts the stored
// value back into the combo boxes and time editors that showed the rejected one.
void PersonnelWindow::writeField(const QString &field, const QVariant &value)
{
    try {
        m_source->setValue(field, value);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        follow();
    }
}

// Pushes the record's unbound values into the widgets and tells the side panels and pages which
// employee is loaded; with no employee these widgets are cleared and disabled.
void PersonnelWindow::follow()
{
    // Raised for the whole method so that the timeChanged handlers skip writeField while the
    // editors are being set.
    m_loading = true;
    const int code = loadedCode();
    const bool loaded = code != 0;
    m_heading->setText(loaded ? m_pers->value(QStringLiteral("NomCompleto")).toString() : QString());
    const QVariant age = loaded ? m_pers->value(QStringLiteral("edad")) : QVariant();
    m_age->setText(age.isNull() ? QString() : QStringLiteral("%1 años").arg(age.toInt()));
    m_sexo->setCurrentIndex(loaded ? (m_pers->value(QStringLiteral("Genero")).toString() == u"M" ? 1 : 0) : -1);
    m_sexo->setEnabled(loaded);
    m_estadoCivil->setEnabled(loaded);
    for (QComboBox *box : {m_zone, m_activity}) {
        const QString code = loaded ? m_pers->value(box->objectName()).toString() : QString();
        // An empty code selects entry 0; an unknown code gives findData -1, which is also turned
        // into 0, so a code missing from wageZones shows as "La de la empresa".
        const int at = code.isEmpty() ? 0 : box->findData(code);
        box->setCurrentIndex(at < 0 ? 0 : at);
        box->setEnabled(loaded);
    }
    // With no current row the value is presumably an invalid time, which leaves the editor
    // empty-looking; either way the editors are disabled below.
    m_entrada->setTime(m_pers->value(QStringLiteral("hora_entrada")).toTime());
    m_salida->setTime(m_pers->value(QStringLiteral("hora_salida")).toTime());
    m_entrada->setEnabled(loaded);
    m_salida->setEnabled(loaded);
    for (QTimeEdit *t : std::as_const(m_timeEditors)) {
        t->setTime(m_pers->value(t->property("personField").toString()).toTime());
        t->setEnabled(loaded);
    }
    showPhoto();
    m_duties->showEmployee(code);
    m_subordinates->showEmployee(code);
    // Pages are only told when the code changes, so a save or edit of the same employee does not
    // reload their contents; m_pagesCode remembers the last code sent.
    if (code != m_pagesCode) {
        m_pagesCode = code;
        for (ui::RecordPage *page : std::as_const(m_pages))
            page->showRecord(code);
    }
    m_loading = false;
}

// Shows the Foto bytes scaled to fit the label, less a 4-pixel margin for the frame and keeping
// the aspect ratio; empty or undecodable bytes clear the picture.
void PersonnelWindow::showPhoto()
{
    QPixmap pix;
    const QByteArray data = loadedCode() ? m_pers->value(QStringLiteral("Foto")).toByteArray() : QByteArray();
    if (!data.isEmpty() && pix.loadFromData(data))
        m_photo->setPixmap(pix.scaled(m_photo->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_photo->setPixmap(QPixmap());
}

// Loads the employee with that code and reports whether it was found; code 0 loads none and gives
// false.
bool PersonnelWindow::showEmployee(int codemp)
{
    // Changes being typed (the employee's, a permit's) are not dropped by
    // moving to another employee: the closing question decides.
    if (codemp != loadedCode() && !settleUnsaved())
        return false;
    // Reached when the same code is shown again or the unsaved changes were settled, so any edit
    // still open here is dropped.
    if (m_source->isEditing())
        m_source->cancel();
    bool found = false;
    try {
        found = loadEmployee(*m_pers, codemp);
    } catch (const RuleError &e) {
        ui::errorBox(this, QStringLiteral("ERROR: ") + e.message());
    }
    // notify() is called even after a failed load, so the widgets show whatever the dataset now
    // holds; the first tab is shown after every call.
    m_source->notify();
    m_tabs->setCurrentIndex(0);
    return found;
}

// A cancelled dialog or a pick of code 0 does nothing; a picked code that cannot be loaded is
// reported as no record.
void PersonnelWindow::search()
{
    EmployeeSearchDialog dlg(m_datos->session(), this);
    if (dlg.exec() != QDialog::Accepted || dlg.pickedCode() == 0)
        return;
    if (!showEmployee(dlg.pickedCode()))
        ui::errorBox(this, QStringLiteral("ERROR: ") + noEmployee());
}

// createEmployee returns the new employee's code, which is then loaded like a search result; a
// rule refusal leaves the current employee shown.
void PersonnelWindow::newRecord()
{
    try {
        const int code = createEmployee(m_datos->session());
        showEmployee(code);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

// Deletion first needs the same permission as loading a photograph; without it the base deletion
// is not reached.
void PersonnelWindow::deleteRecord()
{
    try {
        m_datos->session().detPermiso(kPermEmployee);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    RecordWindow::deleteRecord();
}

// Reloads the names lookup and reopens each side panel that is open and not being edited, so rows
// typed in a panel are not lost to a refresh.
void PersonnelWindow::refreshRecords()
{
    RecordWindow::refreshRecords();
    m_employeeNames.entries.clear();
    try {
        const auto names = employeeNames(m_datos->session().db());
        for (const auto &n : names)
            m_employeeNames.entries.append({n.first, n.second});
        for (EmployeeSidePanel *p : {m_duties, m_subordinates})
            if (p->dataset()->isOpen() && !p->source()->isEditing()) {
                p->source()->close();
                p->source()->open();
            }
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

// Opens the picker that matches the target, with the employee's current id selected, and stores
// the accepted pick; nothing happens when no employee is loaded.
void PersonnelWindow::pick(PickTarget target)
{
    if (loadedCode() == 0)
        return;
    std::unique_ptr<RowPicker> picker;
    QString current;
    switch (target) {
    case PickTarget::Puesto:
    case PickTarget::PuestoJefe:
        picker = std::make_unique<PositionPicker>(m_datos->session(), this);
        // Both position targets share the position picker and differ only in the field that gives
        // the preselected id: PUESTO or PUESTOJEFE.
        current = target == PickTarget::Puesto ? QStringLiteral("PUESTO") : QStringLiteral("PUESTOJEFE");
        break;
    case PickTarget::Depto:
        picker = std::make_unique<DepartmentPicker>(m_datos->session(), this);
        current = QStringLiteral("DEPTO");
        break;
    case PickTarget::Categoria:
        picker = std::make_unique<CategoryPicker>(m_datos->session(), this);
        current = QStringLiteral("codcategoria");
        break;
    }
    // An id of 0 (an empty field) is passed as it is to selectId.
    picker->selectId(m_pers->value(current).toInt());
    if (picker->exec() != QDialog::Accepted)
        return;
    pickId(target, picker->pickedId());
}

// Writes the picked id into the record through pickInto. notify() runs on both paths, so after a
// refusal the widgets show what the dataset holds before the message appears.
void PersonnelWindow::pickId(PickTarget target, int id)
{
    try {
        pickInto(*m_pers, target, id);
    } catch (const RuleError &e) {
        m_source->notify();
        ui::messageBox(this, e.message());
        return;
    }
    m_source->notify();
}

// A file that cannot be opened shows msg::noTemplateFile with its path; otherwise all its bytes go
// to loadPhoto, and notify() refreshes the picture even when a rule refused them.
void PersonnelWindow::loadPhotoFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::errorBox(this, msg::noTemplateFile(path));
        return;
    }
    try {
        loadPhoto(m_datos->session(), *m_pers, file.readAll());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_source->notify();
}

// Clears the stored photograph of the loaded employee, then refreshes through notify() whether or
// not a rule refused.
void PersonnelWindow::deletePhoto()
{
    if (loadedCode() == 0)
        return;
    try {
        clearPhoto(m_datos->session(), *m_pers);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_source->notify();
}

// Writes the vacation enjoyment notice for the loaded employee and opens it. The template check
// runs before the year is asked, so a missing template stops the action without a prompt.
void PersonnelWindow::vacationNotice()
{
    const int code = loadedCode();
    if (code == 0) {
        ui::errorBox(this, noEmployee());
        return;
    }
    const QSqlDatabase db = m_datos->session().db();
    try {
        vacationNoticeTemplate(db);
    } catch (const RuleError &e) {
        ui::messageBox(this, e.message());
        return;
    }
    bool ok = false;
    QString answer = QInputDialog::getText(this, QStringLiteral("Ingreso del año"),
                                           QStringLiteral("Ingrese al año por el cual se va a generar el reporte por favor."),
                                           QLineEdit::Normal, QString(), &ok);
    // A cancelled prompt passes an empty year, which writeVacationNotice handles on its side.
    if (!ok)
        answer.clear();
    QString path;
    try {
        path = writeVacationNotice(db, code, answer);
    } catch (const RuleError &e) {
        // Only the bad-year message is shown as an error box; every other refusal is shown as a
        // plain message.
        if (e.message() == msg::badYear())
            ui::errorBox(this, e.message());
        else
            ui::messageBox(this, e.message());
        return;
    }
    m_openDocument(path);
}

// Replaces how produced documents are opened; the vacation page and department dialog go through
// m_openDocument, so they use the new opener as well.
void PersonnelWindow::setDocumentOpener(std::function<void(const QString &)> opener)
{
    m_openDocument = std::move(opener);
}

// Makes the department vacations dialog on first use and keeps it for later calls.
DepartmentVacationsDialog *PersonnelWindow::departmentVacations()
{
    if (!m_departmentVacations) {
        m_departmentVacations = new DepartmentVacationsDialog(m_datos, this);
        m_departmentVacations->setDocumentOpener([this](const QString &path) { m_openDocument(path); });
        // The loaded employee's department is preselected only when the dialog is made; a
        // department missing from the box gives findData -1, which std::max turns into entry 0.
        if (const int code = loadedCode(); code > 0)
            if (const int depto = m_pers->value(QStringLiteral("DEPTO")).toInt(); depto > 0)
                m_departmentVacations->departmentBox()->setCurrentIndex(
                    std::max(0, m_departmentVacations->departmentBox()->findData(depto)));
    }
    return m_departmentVacations;
}

} // namespace nomivar::personnel
