#include "admin/widgets/userswindow.h"
#include "base/core/errors.h"
#include "db/core/accounts.h"
#include "db/core/users.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::admin {

using namespace db;

namespace {

struct Heading
{
    const char *title;
    QList<QPair<const char *, int>> boxes;
};

} // namespace

// ---- users window

UsersWindow::UsersWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Usuarios del sistema"));
    m_emp = makeUserDataset(datos->session());
    m_source = new ui::DataSource(m_emp.get(), this);
    auto *binder = new ui::FieldBinder(m_source, this);

    auto *v = new QVBoxLayout(body());
    auto *top = new QGridLayout;
    m_code = new QLineEdit(body());
    m_code->setObjectName(QStringLiteral("CODEMP"));
    m_name = new QLineEdit(body());
    m_name->setObjectName(QStringLiteral("NOMBRE"));
    m_password = new QLineEdit(body());
    m_password->setObjectName(QStringLiteral("CONTRASENIA"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    m_active = new QCheckBox(QStringLiteral("¿Laborando?"), body());
    m_active->setObjectName(QStringLiteral("ACTIVO"));
    top->addWidget(new QLabel(QStringLiteral("Código"), body()), 0, 0);
    top->addWidget(new QLabel(QStringLiteral("Nombres del Usuario del Sistema"), body()), 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Contraseña de Ingreso"), body()), 0, 2);
    top->addWidget(m_code, 1, 0);
    top->addWidget(m_name, 1, 1);
    top->addWidget(m_password, 1, 2);
    top->addWidget(m_active, 1, 3);
    top->setColumnStretch(1, 2);
    top->setColumnStretch(2, 1);
    v->addLayout(top);
    binder->bind(m_code, QStringLiteral("codemp"));
    binder->bind(m_name, QStringLiteral("Nombre"));
    binder->bind(m_active, QStringLiteral("Activo"));

    // The password box is never filled from the row; typing in it marks the
    // record as edited and the save stores its hash.
    connect(m_password, &QLineEdit::textEdited, this, [this] {
        try {
            if (m_source->state() == Dataset::State::Browse && m_emp->currentRow() >= 0)
                m_source->edit();
        } catch (const RuleError &e) {
            ui::errorBox(this, e.message());
        }
    });
    connect(m_source, &ui::DataSource::dataChanged, this, [this] {
        const bool hasRow = m_emp->isOpen() && (m_emp->currentRow() >= 0 || m_emp->state() == Dataset::State::Insert);
        m_password->setEnabled(hasRow);
        if (!m_source->isEditing())
            m_password->clear();
        // The code is the row's key: typed once, when the user is created.
        m_code->setReadOnly(m_emp->state() != Dataset::State::Insert);
    });

    const QList<Heading> headings{
        {"BASICOS",
         {{"Acceso a esta ventana - Creación y edición de usuarios", 5}, {"Datos generales de la empresa", 4},
          {"Configuración de Puestos de trabajo", 3}, {"Configuración de Departamentos", 18},
          {"Configuraciones varias", 6}, {"Actualizaciones a la base de datos", 2}}},
        {"PLANILLAS",
         {{"Acceso inicial - Solo Lectura", 7}, {"Agregar y modificar datos", 8},
          {"Poder cambiar el estado de la planilla HISTORICO/EDICION", 19}, {"Revisión de contabilidad", 11},
          {"Revisión de gerencia", 12}, {"Revision de auditoría", 13}}},
        {"PERSONAL", {{"Acceso inicial - Solo Lectura", 14}, {"Agregar y modificar datos", 15}}},
        {"REPORTES DE MARCAJES EN RELOJES",
         {{"Cargar registros desde reloj digital", 9}, {"Reportes de Marcaje de Relojes", 16},
          {"Revisión de Registros de Ingresos", 17}, {"Ventana de reparación de fechas incorrectas", 10}}}};
    auto *scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *iv = new QVBoxLayout(inner);
    for (const Heading &h : headings) {
        auto *title = new QLabel(QString::fromUtf8(h.title), inner);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        iv->addWidget(title);
        for (const auto &[caption, code] : h.boxes) {
            auto *box = new QCheckBox(QString::fromUtf8(caption), inner);
            const QString column = QStringLiteral("op%1").arg(code);
            box->setObjectName(column);
            binder->bind(box, column);
            iv->addWidget(box);
            m_boxes << box;
        }
    }
    iv->addStretch();
    scroll->setWidget(inner);
    v->addWidget(scroll, 1);

    showAction(QStringLiteral("buscar"));
    setDataSource(m_source);
}

UsersWindow::~UsersWindow()
{
    // The source outlives nothing that reads the dataset.
    m_source->setDataset(nullptr);
}

void UsersWindow::showEvent(QShowEvent *event)
{
    RecordWindow::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    try {
        m_source->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void UsersWindow::loadUser(const QString &code)
{
    m_source->close();
    m_emp->setParam(QStringLiteral("codemp"), code);
    m_source->open();
}

void UsersWindow::saveRecord()
{
    if (!m_source->isEditing())
        return;
    const QString password = m_password->text();
    try {
        const QSqlDatabase d = m_emp->database();
        if (hasOperatorAccounts(d)) {
            // The server keeps the password and applies the permissions: the
            // row first, then its account (account statements commit on
            // their own).
            m_source->post();
            const QString code = m_emp->value(QStringLiteral("codemp")).toString();
            if (password.isEmpty())
                syncAccount(d, code);
            else
                setAccountPassword(d, code, password);
            m_password->clear();
            return;
        }
        // Widening the column commits on its own, so it goes before the
        // transaction that saves the row and its password together.
        if (!password.isEmpty())
            ensurePasswordColumnFits(d, passwordHashMaxLength());
        Transaction tx(d);
        m_source->post();
        if (!password.isEmpty())
            setPassword(d, m_emp->value(QStringLiteral("codemp")).toString(), password);
        tx.commit();
        m_password->clear();
    } catch (const RuleError &e) {
        ui::messageBox(this, e.message());
    }
}

void UsersWindow::cancelRecord()
{
    RecordWindow::cancelRecord();
    m_password->clear();
}

void UsersWindow::search()
{
    UserPicker picker(m_datos->session(), this);
    if (picker.exec() != QDialog::Accepted || picker.pickedCode().isEmpty())
        return;
    try {
        if (m_source->isEditing())
            m_source->cancel();
        loadUser(picker.pickedCode());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

// ---- user picker

UserPicker::UserPicker(Session &session, QWidget *parent) : ButtonDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Seleccionar usuarios"));
    resize(520, 420);
    m_list = std::make_unique<Dataset>(
        session.db(), QStringLiteral("select codemp, Nombre, case when Activo = 1 then 'ACTIVO' else 'INACTIVO' end as ACTIVO "
                                     "from emp where coalesce(Programador, 0) = 0 and Activo = :activo order by Nombre"));
    m_list->setParam(QStringLiteral("activo"), 1);
    m_model = new DatasetModel(*m_list, this);
    m_model->setTitle(QStringLiteral("Nombre"), QStringLiteral("Nombres del usuario"));
    m_model->setTitle(QStringLiteral("ACTIVO"), QStringLiteral("ACTIVO"));

    auto *v = new QVBoxLayout(body());
    auto *row = new QHBoxLayout;
    m_onlyActive = new QCheckBox(QStringLiteral("VER SOLO ACTIVOS"), body());
    m_onlyActive->setChecked(true);
    m_reload = new QPushButton(QStringLiteral("Recargar"), body());
    m_reload->setAutoDefault(false);
    row->addWidget(m_onlyActive);
    row->addStretch();
    row->addWidget(m_reload);
    v->addLayout(row);
    m_grid = new DataGrid(body());
    // Each grid keeps the clerk's columns, colours and search mode under
    // its own name.
    m_grid->setNombreUnicoArchivo(QStringLiteral("grid_D0CB13A8-4AF5-44C6-91CC-90A0A08F1B7C"));
    m_grid->setGuardaColumnasAutomatico(true);
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    m_grid->setShowFilter(true);
    m_grid->setShowFooter(false);
    m_grid->setModel(m_model);
    // The grid sorts and colours its rows itself.
    view()->setProperty("tag", 1);
    v->addWidget(m_grid, 1);
    ui::decorate(this);

    connect(m_onlyActive, &QCheckBox::toggled, this, &UserPicker::reload);
    connect(m_reload, &QPushButton::clicked, this, &UserPicker::reload);
    connect(view(), &QTableView::doubleClicked, this, [this](const QModelIndex &index) { pickRow(index.row()); });
    reload();
}

UserPicker::~UserPicker() = default;

void UserPicker::reload()
{
    try {
        m_list->setParam(QStringLiteral("activo"), m_onlyActive->isChecked() ? 1 : 0);
        m_list->open();
        view()->hideColumn(0);
        // Whole names, however long.
        view()->resizeColumnToContents(1);
        if (view()->model()->rowCount() > 0)
            view()->selectRow(0);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

QTableView *UserPicker::view() const
{
    return m_grid->view();
}

QString UserPicker::pickedCode() const
{
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid())
        return {};
    return view()->model()->index(current.row(), 0).data(Qt::EditRole).toString();
}

void UserPicker::pickRow(int row)
{
    if (row < 0 || row >= view()->model()->rowCount())
        return;
    view()->setCurrentIndex(view()->model()->index(row, 1));
    accept();
}

void UserPicker::showEvent(QShowEvent *event)
{
    ButtonDialog::showEvent(event);
    view()->setFocus();
}

} // namespace nomivar::admin
