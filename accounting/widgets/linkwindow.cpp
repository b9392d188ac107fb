#include "accounting/widgets/accountingwindows.h"
#include "base/core/errors.h"
#include "db/core/session.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace nomivar::accounting {

using State = db::Dataset::State;

namespace {

QLabel *title(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: navy;"));
    return l;
}

QToolBar *recordBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setStyleSheet(QStringLiteral(
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(button), stop:1 silver); }"
        " QToolButton { min-width: 53px; min-height: 26px; }"));
    return bar;
}

void showLinkError(QWidget *parent, const QString &prefix, const QString &error)
{
    ui::errorMessage(prefix + QStringLiteral("\n\r") + error, connectionTag(), parent);
}

} // namespace

LinkWindow::LinkWindow(ui::ChildArea *area, db::Session &session, LinkContext &context)
    : ChildWindow(area), m_session(session), m_context(context)
{
    setObjectName(QStringLiteral("LinkWindow"));
    setWindowTitle(QStringLiteral("Velmoro Conexión"));
    m_runWizard = [](QDialog *d) { ui::openModal(d); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *v = new QVBoxLayout(content);
    v->addWidget(buildSettings());
    v->addWidget(buildMapping(), 1);

    // Showing the window opens the settings and the mapping tables; an error
    // is said and the window stays for another try (Refrescar).
    try {
        loadSettings();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    try {
        m_mappingSource->open();
        if (m_mapping->rowCount() > 0)
            m_mappingSource->setCurrentRow(0);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    updateMappingBar();
    ui::decorate(this);
}

LinkWindow::~LinkWindow() = default;

QWidget *LinkWindow::buildSettings()
{
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->addWidget(title(QStringLiteral("CONFIGURACION CONEXIÓN VELMORO"), box));
    QToolBar *bar = recordBar(box);
    bar->setObjectName(QStringLiteral("settingsBar"));
    auto add = [&](const QString &name, const QString &caption, const QString &hint, void (LinkWindow::*slot)()) {
        QAction *a = bar->addAction(caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        m_settingsActions.insert(name, a);
        connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("save"), QStringLiteral("Guardar"), QStringLiteral("Guardar cambios"), &LinkWindow::saveSettings);
    add(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QStringLiteral("Cancelar cambios"), &LinkWindow::cancelSettings);
    add(QStringLiteral("refresh"), QStringLiteral("Refrescar"), QStringLiteral("Refrescar datos"), &LinkWindow::cancelSettings);
    v->addWidget(bar);

    auto *form = new QFormLayout;
    m_host = new QLineEdit(box);
    m_host->setObjectName(QStringLiteral("shost"));
    m_host->setMaxLength(125);
    m_database = new QLineEdit(box);
    m_database->setObjectName(QStringLiteral("sdatabase"));
    m_database->setMaxLength(100);
    m_port = new QLineEdit(box);
    m_port->setObjectName(QStringLiteral("sport"));
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_port->setMaximumWidth(90);
    form->addRow(QStringLiteral("Servidor"), m_host);
    form->addRow(QStringLiteral("Base de Datos"), m_database);
    form->addRow(QStringLiteral("Puerto"), m_port);
    m_conectar = new QCheckBox(QStringLiteral("Conectar al inicio con Velmoro"), box);
    m_conectar->setObjectName(QStringLiteral("conectar"));
    form->addRow(QString(), m_conectar);
    m_test = new QPushButton(QStringLiteral("Probar Conexión"), box);
    m_test->setObjectName(QStringLiteral("btnProbar"));
    m_test->setMaximumWidth(200);
    form->addRow(QString(), m_test);
    v->addLayout(form);

    for (QLineEdit *e : {m_host, m_database, m_port})
        connect(e, &QLineEdit::textEdited, this, &LinkWindow::settingsEdited);
    connect(m_conectar, &QCheckBox::clicked, this, &LinkWindow::settingsEdited);
    connect(m_test, &QPushButton::clicked, this, &LinkWindow::testConnection);
    return box;
}

QWidget *LinkWindow::buildMapping()
{
    m_mapping = mappingDataset(m_session.db(), {});
    m_mappingSource = new ui::DataSource(m_mapping.get(), this);
    m_binder = new ui::FieldBinder(m_mappingSource, this);

    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->addWidget(title(QStringLiteral("CONFIGURACIÓN DE PARTIDAS "), box));
    QToolBar *bar = recordBar(box);
    bar->setObjectName(QStringLiteral("mappingBar"));
    const QList<QPair<QString, QString>> actions{
        {QStringLiteral("first"), QStringLiteral("Primero")},     {QStringLiteral("prior"), QStringLiteral("Anterior")},
        {QStringLiteral("next"), QStringLiteral("Siguiente")},    {QStringLiteral("last"), QStringLiteral("Último")},
        {QStringLiteral("insert"), QStringLiteral("Adicionar")},  {QStringLiteral("delete"), QStringLiteral("Eliminar")},
        {QStringLiteral("save"), QStringLiteral("Guardar")},      {QStringLiteral("cancel"), QStringLiteral("Cancelar")},
        {QStringLiteral("refresh"), QStringLiteral("Refrescar")}};
    for (const auto &[name, caption] : actions) {
        QAction *a = bar->addAction(caption);
        a->setObjectName(name);
        m_mappingActions.insert(name, a);
        connect(a, &QAction::triggered, this, [this, name] { mappingCommand(name); });
        if (name == u"last" || name == u"delete")
            bar->addSeparator();
    }
    v->addWidget(bar);

    auto *head = new QGridLayout;
    auto *code = new QLineEdit(box);
    code->setObjectName(QStringLiteral("codconfig"));
    code->setReadOnly(true);
    code->setMaximumWidth(90);
    auto spin = [box](const QString &name) {
        auto *s = new QSpinBox(box);
        s->setObjectName(name);
        s->setRange(0, 999999999);
        s->setMaximumWidth(120);
        return s;
    };
    QSpinBox *company = spin(QStringLiteral("codempresa"));
    QSpinBox *branch = spin(QStringLiteral("codsucursal"));
    auto *name = new QLineEdit(box);
    name->setObjectName(QStringLiteral("nombre"));
    name->setMaxLength(125);
    head->addWidget(new QLabel(QStringLiteral("Código"), box), 0, 0);
    head->addWidget(code, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Cód. Empresa"), box), 0, 2);
    head->addWidget(company, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("Cód. Sucursal"), box), 0, 4);
    head->addWidget(branch, 0, 5);
    head->addWidget(new QLabel(QStringLiteral("Nombre"), box), 1, 0);
    head->addWidget(name, 1, 1, 1, 5);
    v->addLayout(head);
    m_binder->bind(code, QStringLiteral("codconfig"));
    m_binder->bind(company, QStringLiteral("codempresa"));
    m_binder->bind(branch, QStringLiteral("codsucursal"));
    m_binder->bind(name, QStringLiteral("nombre"));

    // Account codes in two columns, each with its flag; the accounts the
    // journal entry added (payables, rounding) follow without a flag.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    const QList<MappingColumn> &cols = mappingColumns();
    const int half = int((cols.size() + 1) / 2);
    for (int i = 0; i < cols.size(); ++i) {
        const MappingColumn &c = cols[i];
        const int row = i % half, col = (i / half) * 3;
        auto *edit = new QLineEdit(box);
        edit->setObjectName(c.account);
        edit->setMaxLength(20);
        edit->setToolTip(c.label);
        auto *flag = new QCheckBox(c.flag, box);
        flag->setObjectName(c.flag);
        flag->setToolTip(QStringLiteral("Aplica: %1").arg(c.label));
        // The wizard's caption beside the column's own name.
        auto *caption = new QLabel(QStringLiteral("%1 (%2)").arg(c.label, c.account), box);
        caption->setObjectName(QStringLiteral("etiqueta_") + c.account);
        caption->setBuddy(edit);
        grid->addWidget(caption, row, col);
        grid->addWidget(edit, row, col + 1);
        grid->addWidget(flag, row, col + 2);
        m_binder->bind(edit, c.account);
        m_binder->bind(flag, c.flag);
        m_accountEdits.insert(c.account, edit);
        m_flagBoxes.insert(c.flag, flag);
    }
    int row = half;
    for (int i = 0; i < extraAccounts().size(); ++i) {
        const ExtraAccount &e = extraAccounts()[i];
        auto *edit = new QLineEdit(box);
        edit->setObjectName(e.account);
        edit->setMaxLength(20);
        edit->setToolTip(e.label);
        const int r = row + i % 2, c = (i / 2) * 3;
        auto *caption = new QLabel(QStringLiteral("%1 (%2)").arg(e.label, e.account), box);
        caption->setObjectName(QStringLiteral("etiqueta_") + e.account);
        caption->setBuddy(edit);
        grid->addWidget(caption, r, c);
        grid->addWidget(edit, r, c + 1);
        m_binder->bind(edit, e.account);
        m_accountEdits.insert(e.account, edit);
    }
    row += 2;
    grid->addWidget(new QLabel(QStringLiteral("FIN"), box), row, 0);
    m_wizardButton = new QPushButton(QStringLiteral("..."), box);
    m_wizardButton->setObjectName(QStringLiteral("btnAsistente"));
    m_wizardButton->setToolTip(QStringLiteral("Asistente para cuentas velmoro"));
    m_wizardButton->setMaximumWidth(40);
    grid->addWidget(m_wizardButton, row, 1, Qt::AlignLeft);
    v->addLayout(grid);
    v->addStretch();

    connect(m_wizardButton, &QPushButton::clicked, this, &LinkWindow::openWizard);
    connect(m_mappingSource, &ui::DataSource::dataChanged, this, &LinkWindow::updateMappingBar);
    return box;
}

void LinkWindow::loadSettings()
{
    m_settings = readLinkSettings(m_session.db());
    m_loading = true;
    m_host->setText(m_settings.host);
    m_database->setText(m_settings.database);
    m_port->setText(m_settings.stored ? QString::number(m_settings.port) : QString());
    m_conectar->setChecked(m_settings.conectar != 0);
    m_loading = false;
    m_modified = false;
    updateSettingsBar();
}

void LinkWindow::settingsEdited()
{
    if (m_loading)
        return;
    m_modified = true;
    updateSettingsBar();
}

void LinkWindow::updateSettingsBar()
{
    m_settingsActions.value(QStringLiteral("save"))->setEnabled(m_modified);
    m_settingsActions.value(QStringLiteral("cancel"))->setEnabled(m_modified);
    m_settingsActions.value(QStringLiteral("refresh"))->setEnabled(!m_modified);
}

LinkSettings LinkWindow::shownSettings() const
{
    LinkSettings s = m_settings;
    s.host = m_host->text().trimmed();
    s.database = m_database->text().trimmed();
    s.port = m_port->text().toInt();
    s.conectar = m_conectar->isChecked() ? 1 : 0;
    return s;
}

void LinkWindow::saveSettings()
{
    LinkSettings s = shownSettings();
    try {
        saveLinkSettings(m_session, s, m_context.service);
        m_settings = s;
        m_modified = false;
        updateSettingsBar();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void LinkWindow::cancelSettings()
{
    try {
        loadSettings();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void LinkWindow::testConnection()
{
    try {
        accounting::testConnection(m_context.link, shownSettings(), m_context.service);
    } catch (const RuleError &e) {
        showLinkError(this, QStringLiteral("ERROR: "), e.message());
        return;
    }
    ui::messageBox(this, connectionTestedMessage(), QMessageBox::Ok);
}

void LinkWindow::updateMappingBar()
{
    const State s = m_mappingSource->state();
    const bool browsing = s == State::Browse;
    const bool editing = s == State::Edit || s == State::Insert;
    const int row = m_mapping->currentRow(), count = m_mapping->rowCount();
    auto set = [this](const char *name, bool on) { m_mappingActions.value(QString::fromLatin1(name))->setEnabled(on); };
    set("first", browsing && row > 0);
    set("prior", browsing && row > 0);
    set("next", browsing && row >= 0 && row < count - 1);
    set("last", browsing && row >= 0 && row < count - 1);
    set("insert", browsing);
    set("delete", browsing && row >= 0);
    set("save", editing);
    set("cancel", editing);
    set("refresh", s != State::Closed);
    m_wizardButton->setEnabled(s != State::Closed && (editing || row >= 0));
}

void LinkWindow::mappingCommand(const QString &name)
{
    try {
        if (name == u"first")
            m_mappingSource->setCurrentRow(0);
        else if (name == u"prior")
            m_mappingSource->setCurrentRow(m_mapping->currentRow() - 1);
        else if (name == u"next")
            m_mappingSource->setCurrentRow(m_mapping->currentRow() + 1);
        else if (name == u"last")
            m_mappingSource->setCurrentRow(m_mapping->rowCount() - 1);
        else if (name == u"insert")
            m_mappingSource->insert();
        else if (name == u"save")
            m_mappingSource->post();
        else if (name == u"cancel")
            m_mappingSource->cancel();
        else if (name == u"delete") {
            if (ui::confirm(this, QStringLiteral("Confirme que desea ELIMINAR el registro seleccionado, no es posible revertir el proceso")))
                m_mappingSource->remove();
        } else if (name == u"refresh") {
            if (m_mappingSource->isEditing())
                m_mappingSource->cancel();
            m_mapping->refresh();
            m_mappingSource->notify();
        }
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    updateMappingBar();
}

void LinkWindow::openWizard()
{
    try {
        if (m_mappingSource->isEditing())
            m_mappingSource->post();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    if (m_mapping->currentRow() < 0)
        return;
    const int codconfig = m_mapping->value(QStringLiteral("codconfig")).toInt();
    auto *wizard = new AccountsWizard(m_session.db(), m_context.link, codconfig, this);
    m_runWizard(wizard);
    // The wizard saved its own changes to the row: show them.
    try {
        m_mapping->refresh();
        m_mapping->locate(QStringLiteral("codconfig"), codconfig);
        m_mappingSource->notify();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void registerAccountingWindows(ui::WindowOpeners &window, LinkContext &context)
{
    window.setOpener(QStringLiteral("acConfigVelmoro"), [&context](ui::ChildArea *area, ui::SessionData *data) {
        ui::openChild<LinkWindow>(area, data->session(), context);
    });
}

void connectAtLogin(QWidget *parent, const QSqlDatabase &payrollDb, LinkContext &context)
{
    const QString error = startupConnect(payrollDb, context.link, context.service);
    if (!error.isEmpty())
        showLinkError(parent, startupErrorPrefix(), error);
}

} // namespace nomivar::accounting
