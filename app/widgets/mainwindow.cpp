#include "app/widgets/mainwindow.h"
#include "base/core/errors.h"
#include "db/core/failover.h"
#include "ui/widgets/actiontags.h"
#include "ui/widgets/dialogs.h"
#include "app/widgets/logindialog.h"
#include "app/widgets/manualwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace nomivar::ui {

QString programVersion()
{
#ifdef NOMIVAR_VERSION
    return QStringLiteral(NOMIVAR_VERSION);
#else
    return QString();
#endif
}

MainWindow::MainWindow(SessionData *datos, QWidget *parent) : QMainWindow(parent), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Nomivar"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ribbon = new Ribbon(central);
    m_ribbon->setCaption(QStringLiteral("Software de Nomivar"));
    m_area = new ChildArea(central);
    layout->addWidget(m_ribbon);
    layout->addWidget(m_area, 1);
    setCentralWidget(central);

    auto *lines = new QWidget(this);
    auto *lv = new QVBoxLayout(lines);
    lv->setContentsMargins(2, 0, 2, 0);
    lv->setSpacing(0);
    m_userLine = new QLabel(lines);
    m_userLine->setObjectName(QStringLiteral("userLine"));
    m_dbLine = new QLabel(lines);
    m_dbLine->setObjectName(QStringLiteral("databaseLine"));
    lv->addWidget(m_userLine);
    lv->addWidget(m_dbLine);
    statusBar()->addWidget(lines, 1);

    makeAction(QStringLiteral("Abrir"), QStringLiteral("C&onectar con Base de Datos"), 1, 0, QKeySequence(Qt::CTRL | Qt::Key_A));
    makeAction(QStringLiteral("CerrarBase"), QStringLiteral("&Cerrar Base de Datos"), 0);
    makeAction(QStringLiteral("Salir"), QStringLiteral("&Salir del Sistema"), 999, 0, QKeySequence(Qt::CTRL | Qt::Key_Q));
    makeAction(QStringLiteral("Acerca"), QStringLiteral("&Acerca del sistema ..."), 999);
    makeAction(QStringLiteral("Manual"), QStringLiteral("&Manual de Usuario"), 999);
    makeAction(QStringLiteral("Planillas"), QStringLiteral("P&lanillas"), 0, 7);
    makeAction(QStringLiteral("Personal"), QStringLiteral("&Personal"), 0, 14);
    makeAction(QStringLiteral("ListaEdicionPersona"), QStringLiteral("L&ista de edición de personal"), 0, 14);
    makeAction(QStringLiteral("Datos"), QStringLiteral("&Datos Generales de mi Empresa"), 0, 4);
    makeAction(QStringLiteral("Usuarios"), QStringLiteral("&Usuarios del Sistema"), 0, 5);
    // The trail of changes is the user administrator's to read.
    makeAction(QStringLiteral("Auditoria"), QStringLiteral("Audi&toría"), 0, 5);
    makeAction(QStringLiteral("Puestos"), QStringLiteral("&Puestos de Trabajo"), 0, 3);
    makeAction(QStringLiteral("Departamentos"), QStringLiteral("D&epartamentos"), 0, 18);
    makeAction(QStringLiteral("ConfigVarias"), QStringLiteral("&Configuraciones Varias"), 0, 6);
    makeAction(QStringLiteral("acCategoriasDePersonas"), QStringLiteral("C&ategorías de personas"), 0);
    makeAction(QStringLiteral("SalariosMinimos"), QStringLiteral("Salarios &mínimos"), 0, 6);
    makeAction(QStringLiteral("acConfigVelmoro"), QStringLiteral("C&onfigurar Enlace Velmoro"), 0);
    makeAction(QStringLiteral("CargaRegistrosRelojes"), QStringLiteral("&Carga de Registros de Relojes"), 0, 9);
    makeAction(QStringLiteral("ReparacionDeFechas"), QStringLiteral("R&eparación de fechas de ingreso"), 0, 10);
    makeAction(QStringLiteral("RevisionRegIngresos"), QStringLiteral("Re&visión de Registros de Ingresos"), 0, 17);
    makeAction(QStringLiteral("ReportesMarcaje"), QStringLiteral("&Reportes de Marcaje de Relojes"), 0, 16);
    makeAction(QStringLiteral("PlanillaIGSS"), QStringLiteral("Planilla del &IGSS"), 0, 7);
    makeAction(QStringLiteral("InformeEmpleador"), QStringLiteral("Informe del &Empleador"), 0, 7);
    // The programmer's: the window says so to anyone else.
    makeAction(QStringLiteral("CopiaSeguridad"), QStringLiteral("Copia de &seguridad"), 0, 2);
    // In no ribbon group: reached by its shortcut only.
    makeAction(QStringLiteral("Actualizaciones"), QStringLiteral("Actualizaciones de Base de Datos"), 0, 2,
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));

    connect(action(QStringLiteral("Abrir")), &QAction::triggered, this, &MainWindow::connectDatabase);
    connect(action(QStringLiteral("CerrarBase")), &QAction::triggered, this, &MainWindow::closeSession);
    connect(action(QStringLiteral("Salir")), &QAction::triggered, this, [this] {
        if (closeSession())
            QCoreApplication::quit();
    });
    connect(action(QStringLiteral("Acerca")), &QAction::triggered, this, &MainWindow::showAbout);
    connect(action(QStringLiteral("Manual")), &QAction::triggered, this, &MainWindow::openManual);
    const QStringList windows{QStringLiteral("Planillas"), QStringLiteral("Personal"), QStringLiteral("ListaEdicionPersona"),
                              QStringLiteral("Datos"), QStringLiteral("Usuarios"), QStringLiteral("Auditoria"), QStringLiteral("Puestos"),
                              QStringLiteral("Departamentos"), QStringLiteral("ConfigVarias"),
                              QStringLiteral("acCategoriasDePersonas"), QStringLiteral("SalariosMinimos"), QStringLiteral("acConfigVelmoro"),
                              QStringLiteral("CargaRegistrosRelojes"), QStringLiteral("ReparacionDeFechas"),
                              QStringLiteral("RevisionRegIngresos"), QStringLiteral("ReportesMarcaje"),
                              QStringLiteral("Actualizaciones"), QStringLiteral("PlanillaIGSS"), QStringLiteral("InformeEmpleador"),
                              QStringLiteral("CopiaSeguridad")};
    for (const QString &name : windows)
        connect(action(name), &QAction::triggered, this, [this, name] { runAction(name); });

    buildRibbon();
    buildBackground();
    switchActions(QStringLiteral(" 1 "), true);
}

MainWindow::~MainWindow()
{
    // Too late to ask: closing the window already settled what to keep.
    m_area->discardAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QAction *MainWindow::makeAction(const QString &name, const QString &caption, int tag, int permission, const QKeySequence &key)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    // The ribbon's buttons show the caption as it is: Qt's own button text
    // would drop the trailing dots of "Acerca del sistema ...".
    QString buttonText = caption;
    buttonText.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    a->setIconText(buttonText);
    a->setShortcut(key);
    a->setShortcutContext(Qt::ApplicationShortcut);
    setTag(a, tag);
    QMainWindow::addAction(a);
    m_actions.insert(name, a);
    m_actionList.append(a);
    if (permission > 0)
        m_permissions.insert(name, permission);
    return a;
}

void MainWindow::buildRibbon()
{
    auto add = [this](int page, int group, const QStringList &names) {
        for (const QString &n : names) {
            if (n == QLatin1StringView("-"))
                m_ribbon->addSeparator(page, group);
            else
                m_ribbon->addAction(page, group, action(n));
        }
    };
    const QString sep = QStringLiteral("-");
    const int inicio = m_ribbon->addPage(QStringLiteral("Inicio"));
    add(inicio, m_ribbon->addGroup(inicio, QStringLiteral("Conectar y cerrar")),
        {QStringLiteral("Abrir"), sep, QStringLiteral("CerrarBase"), sep, QStringLiteral("Salir")});
    add(inicio, m_ribbon->addGroup(inicio, QStringLiteral("Base de datos")), {QStringLiteral("CopiaSeguridad"), QStringLiteral("Auditoria")});
    add(inicio, m_ribbon->addGroup(inicio, QStringLiteral("Ayuda")), {QStringLiteral("Acerca"), sep, QStringLiteral("Manual")});
    const int archivo = m_ribbon->addPage(QStringLiteral("Archivo"));
    add(archivo, m_ribbon->addGroup(archivo, QStringLiteral("Planillas y Personal")),
        {QStringLiteral("Planillas"), sep, QStringLiteral("Personal"), sep, QStringLiteral("ListaEdicionPersona")});
    add(archivo, m_ribbon->addGroup(archivo, QStringLiteral("Relojes")), {QStringLiteral("CargaRegistrosRelojes")});
    const int config = m_ribbon->addPage(QStringLiteral("Configuraciones"));
    add(config, m_ribbon->addGroup(config, QStringLiteral("Varios")),
        {QStringLiteral("Datos"), sep, QStringLiteral("Usuarios"), sep, QStringLiteral("Puestos"), sep,
         QStringLiteral("Departamentos"), QStringLiteral("ConfigVarias"), sep, QStringLiteral("acCategoriasDePersonas"),
         QStringLiteral("SalariosMinimos"), QStringLiteral("acConfigVelmoro"), sep});
    const int reportes = m_ribbon->addPage(QStringLiteral("Reportes y varios"));
    add(reportes, m_ribbon->addGroup(reportes, QStringLiteral("Ingresos")),
        {QStringLiteral("ReparacionDeFechas"), QStringLiteral("RevisionRegIngresos"), QStringLiteral("ReportesMarcaje")});
    add(reportes, m_ribbon->addGroup(reportes, QStringLiteral("Obligaciones")),
        {QStringLiteral("PlanillaIGSS"), sep, QStringLiteral("InformeEmpleador")});
    m_ribbon->setCurrentPage(QStringLiteral("Reportes y varios"));
}

void MainWindow::buildBackground()
{
    auto *bg = new QWidget(m_area);
    auto *v = new QVBoxLayout(bg);
    v->addStretch();
    auto label = [bg, v](const QString &text, const QString &family, int px, bool bold, bool italic) {
        auto *l = new QLabel(text, bg);
        QFont f(family);
        f.setPixelSize(px);
        f.setBold(bold);
        f.setItalic(italic);
        l->setFont(f);
        l->setAlignment(Qt::AlignHCenter);
        v->addWidget(l);
        return l;
    };
    m_title = label(QStringLiteral("Sistema de Recursos Humanos"), QStringLiteral("Tahoma"), 27, true, false);
    label(QStringLiteral("Nomivar "), QStringLiteral("Garamond"), 40, true, true);
    label(QStringLiteral("Gestión de personal simple y eficiente "), QStringLiteral("Garamond"), 24, false, true);
    m_version = label(QStringLiteral("Versión 3.1"), QStringLiteral("Tahoma"), 12, false, false);
    m_version->setObjectName(QStringLiteral("versionLabel"));
    m_startLayout = v;
    v->addStretch();
    m_area->setBackground(bg);
}

void MainWindow::addStartPanel(QWidget *panel)
{
    // Under the title and above the closing stretch.
    m_startLayout->insertWidget(m_startLayout->count() - 1, panel, 0, Qt::AlignHCenter);
    m_startPanels << panel;
}

void MainWindow::refreshStartPanels()
{
    for (QWidget *panel : m_startPanels)
        QMetaObject::invokeMethod(panel, "refresh");
}

void MainWindow::setOpener(const QString &actionName, Opener opener)
{
    m_openers.insert(actionName, std::move(opener));
}

QString MainWindow::userLine() const
{
    return m_userLine->text();
}

QString MainWindow::databaseLine() const
{
    return m_dbLine->text();
}

QString MainWindow::versionText() const
{
    return m_version->text();
}

void MainWindow::switchActions(const QString &tags, bool enable)
{
    switchTags(m_actionList, tags, enable);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    switchActions(QStringLiteral(" 1 "), true);
    m_version->setText(QStringLiteral("Versión: ") + programVersion());
    QToolTip::setFont(QFont(QStringLiteral("Arial"), 10));
    setWindowState(windowState() | Qt::WindowMaximized);
    while (m_area->tabBar()->count() > 0)
        m_area->tabBar()->removeTab(0);
    m_area->tabBar()->hide();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!closeSession()) {
        event->ignore();
        // Quitting goes on once that window is gone.
        m_quitWhenClosed = m_waitingForWindow;
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::runAction(const QString &name)
{
    const bool hourglassFirst = name == QLatin1StringView("RevisionRegIngresos");
    const bool hourglassAfter = name == QLatin1StringView("Planillas");
    if (hourglassFirst)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor
    {
        bool on;
        ~Cursor()
        {
            if (on)
                QApplication::restoreOverrideCursor();
        }
    } cursor{hourglassFirst};

    const int code = permissionOf(name);
    try {
        if (code > 0)
            m_datos->session().detPermiso(code, true);
    } catch (const RuleError &e) {
        if (cursor.on) {
            QApplication::restoreOverrideCursor();
            cursor.on = false;
        }
        errorBox(this, e.message());
        return;
    }
    if (hourglassAfter && !cursor.on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursor.on = true;
    }
    const auto it = m_openers.constFind(name);
    if (it == m_openers.constEnd())
        return;
    try {
        // A server of a cluster that died since the last operation: the
        // session goes on with another one, and the status line says so.
        if (!m_datos->session().connectionName().isEmpty()) {
            const QString moved = db::reconnectIfLost(m_datos->session());
            if (!moved.isEmpty())
                m_dbLine->setText(moved);
        }
        (*it)(m_area, m_datos);
    } catch (const RuleError &e) {
        errorBox(this, e.message());
    }
}

void MainWindow::connectDatabase()
{
    if (!m_sessionSettings) {
        m_ownSettings = std::make_unique<QSettings>(organisationName(), applicationTitle());
        m_sessionSettings = m_ownSettings.get();
    }
    LoginDialog dialog(m_sessionSettings, true, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    loginWith(dialog.request());
}

db::LoginStatus MainWindow::loginWith(const db::LoginRequest &request)
{
    if (!m_accounts) {
        const db::DeploySettings settings = db::DeploySettings::load();
        if (!settings.readError.isEmpty()) {
            errorBox(this, QStringLiteral("No se puede leer el archivo de configuración %1: %2.").arg(settings.path, settings.readError));
            return db::LoginStatus::NoConnection;
        }
        m_accounts = settings.accounts;
    }
    if (!m_area->closeAll())
        return db::LoginStatus::NoConnection;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_datos->disconnect();

    db::UpgradeCallbacks callbacks;
    callbacks.wait = [](const QString &text) { wait::show(text); };
    callbacks.error = [this](const QString &message) { errorBox(this, message); };
    db::LoginOutcome outcome;
    try {
        outcome = db::login(m_datos->session(), SessionData::connectionName(), request, *m_accounts, callbacks);
    } catch (const RuleError &e) {
        wait::close();
        errorBox(this, e.message());
        return db::LoginStatus::NoConnection;
    }
    if (outcome.status == db::LoginStatus::NoConnection) {
        wait::close();
        // The reason of the last attempt (no server there, the account
        // refused, no such database) follows the system's message.
        messageBox(this, outcome.detail.isEmpty() ? outcome.message : outcome.message + QStringLiteral("\n\n") + outcome.detail,
                   QMessageBox::Ok);
        return outcome.status;
    }
    if (outcome.status == db::LoginStatus::InvalidUser) {
        wait::close();
        messageBox(this, outcome.message, QMessageBox::Ok, QMessageBox::Information);
        return outcome.status;
    }
    try {
        m_datos->sessionOpened();
        m_datos->dsDG()->open();
    } catch (const RuleError &e) {
        wait::close();
        errorBox(this, e.message());
    }
    switchActions(QStringLiteral(" 0 "), true);
    m_dbLine->setText(QStringLiteral("BASE DE DATOS SELECCIONADA: ") + request.database
                      + QStringLiteral(".   CONECCION ESTABLECIDA."));
    m_userLine->setText(QStringLiteral("USUARIO ACTIVO: ")
                        + (m_datos->session().user() ? m_datos->session().user()->name : QString()));
    m_ribbon->setCurrentPage(QStringLiteral("Archivo"));
    refreshStartPanels();
    wait::close();
    if (m_afterLogin)
        m_afterLogin(m_datos);
    return outcome.status;
}

bool MainWindow::waitForStoppingWindow()
{
    if (m_waitingForWindow)
        return true;
    for (ChildWindow *w : m_area->children()) {
        // A window that closes by itself once its work has stopped (an
        // import told to stop) says why it is still open.
        const QString why = w->property("closingWhenDone").toString();
        if (why.isEmpty())
            continue;
        m_waitingForWindow = true;
        wait::show(why);
        connect(w, &QObject::destroyed, this, [this] {
            m_waitingForWindow = false;
            wait::close();
            if (m_quitWhenClosed)
                close();
            else
                closeSession();
        }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

bool MainWindow::closeSession()
{
    if (!m_area->closeAll()) {
        // The session closes once a window still stopping its work is gone.
        waitForStoppingWindow();
        return false;
    }
    // Windows free their datasets before the connection goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_userLine->clear();
    m_dbLine->clear();
    m_datos->disconnect();
    switchActions(QStringLiteral(" 1 "), true);
    refreshStartPanels();
    return true;
}

void MainWindow::openManual()
{
    if (m_manual) {
        m_manual->showNormal();
        m_manual->raise();
        m_manual->activateWindow();
        return;
    }
    // The chapters and their pictures are installed beside the program, as
    // the PDF built from them.
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString chapters = m_manualFolder.isEmpty() ? folder.filePath(QStringLiteral("manual")) : m_manualFolder;
    auto *w = new ManualWindow(chapters, folder.filePath(QStringLiteral("MANUAL NOMIVAR.pdf")), this);
    if (!w->hasChapters()) {
        // Only the PDF, if even that.
        w->openPdf();
        delete w;
        return;
    }
    m_manual = w;
    w->show();
    w->raise();
    w->activateWindow();
}

void MainWindow::showAbout()
{
    QDialog about(this);
    about.setWindowTitle(QStringLiteral("Acerca de..."));
    auto *v = new QVBoxLayout(&about);
    auto *title = new QLabel(QStringLiteral("Nomivar"), &about);
    QFont f(QStringLiteral("Garamond"));
    f.setPixelSize(40);
    f.setBold(true);
    f.setItalic(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto *sub = new QLabel(QStringLiteral("Gestión de personal simple y eficiente ") + QLatin1Char('\n')
                               + QStringLiteral("Versión: ") + programVersion(),
                           &about);
    sub->setAlignment(Qt::AlignCenter);
    v->addWidget(sub);
    about.resize(420, 220);
    about.move(geometry().center() - about.rect().center());
    about.exec();
}

} // namespace nomivar::ui
