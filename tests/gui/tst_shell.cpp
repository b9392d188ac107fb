/*
 * Drives the program's main window through whole sessions with Qt Test. It covers startup and the
 * ribbon, logins made by call and through the dialog, failed logins, the administration child
 * windows, closing the database, the maintenance window and the in-program manual. When a server
 * is configured, initTestCase seeds the shared test database once with four users and one company
 * row. Around each test, init builds a fresh SessionData and MainWindow and cleanup destroys them,
 * so every test starts in the closed state. Modal dialogs and message boxes are answered ahead of
 * time with whenModal and answerBox, and tests that edit seeded rows write the old values back
 * before returning.
 */
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "db/core/accounts.h"
#include "db/core/login.h"
#include "db/core/users.h"
#include "admin/widgets/adminwindows.h"
#include "admin/widgets/upgradeswindow.h"
#include "admin/widgets/companywindow.h"
#include "admin/widgets/userswindow.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/dialogs.h"
#include "app/widgets/logindialog.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/manualwindow.h"
#include "app/widgets/splash.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSettings>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocument>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nomivar;
using test::answerBox;
using test::whenModal;

namespace {

// Object names of the actions that stay enabled when no session is open. The closed-state checks
// compare against this list after sorted(), because enabledActions returns its names in sorted
// order.
const QStringList alwaysOn{QStringLiteral("Abrir"), QStringLiteral("Salir"), QStringLiteral("Acerca"), QStringLiteral("Manual")};

// Enabled actions of the window, by name.
QStringList enabledActions(const ui::MainWindow &w)
{
    // Walks every action registered on the window and keeps only the enabled ones. Sorting makes
    // the result independent of registration order, so it can be compared directly with a sorted
    // expected list.
    QStringList out;
    for (QAction *a : w.actions())
        if (a->isEnabled())
            out << a->objectName();
    std::sort(out.begin(), out.end());
    return out;
}

// Takes the list by value and returns it sorted, leaving the caller's list untouched. It puts
// expected names in the same order that enabledActions produces.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

// QTEST_MAIN runs this object's private slots: initTestCase once, then init and cleanup around
// each test slot. The members below carry state across those calls.
class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpShowsClosedState();
    void ribbonHoldsThePagesAndGroups();
    void goodLoginOpensSession();
    void loginThroughTheDialog();
    void failedLoginsStayClosed_data();
    void failedLoginsStayClosed();
    void childWindowOpensOnceAndSavesCompanyData();
    void settingsWindowEditsTheSameRow();
    void refusedPermissionOpensNothing();
    void usersWindowCreatesUserWithHashedPassword();
    void userPickerListsActiveOrInactive();
    void closingTheDatabaseReturnsToClosedState();
    void updatesWindowMaintenance();
    void yearResaveLowersFlagWhateverTheOutcome_data();
    void yearResaveLowersFlagWhateverTheOutcome();
    void manualOpensInsideTheProgram();
    void manualPdfSaysWhenNoViewerCanShowIt();

private:
    // Builds a login request for the configured server and port. The database field is the test
    // database's name, or an empty string when no server is configured.
    db::LoginRequest request(const QString &user, const QString &password) const;
    // Logs in through MainWindow::loginWith and fails the calling test unless the status is Open.
    void login(const QString &user, const QString &password);
    // Account list handed to the window: a refused account first, then the configured server
    // account. A good login therefore records index 1 as the last good account.
    QList<db::DbAccount> goodAccounts() const;

    // Holds the remembered-session INI file, and through TEMP, the last-good-account file, so the
    // tests never touch the user's real files.
    QTemporaryDir m_temp;
    // Stays null when no server is configured; request() then leaves the database name empty.
    std::unique_ptr<test::TestDb> m_db;
    // Remembered-session settings, shared by every test and kept across them;
    // loginThroughTheDialog removes its key before checking what a login stores.
    std::unique_ptr<QSettings> m_sessions;
    // Recreated by init and reset by cleanup after the window that was built with a pointer to it.
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::MainWindow> m_main;
};

// TEMP must be set before anything reads it, so that the session and last-good-account files land
// in the temporary folder. Without a server, only the settings object exists and seeding is
// skipped.
void TestShell::initTestCase()
{
    // The last-good-account file and the remembered sessions stay in here.
    qputenv("TEMP", m_temp.path().toUtf8());
    m_sessions = std::make_unique<QSettings>(m_temp.filePath(QStringLiteral("sesiones.ini")), QSettings::IniFormat);
    if (!test::serverConfigured())
        return;
    m_db = std::make_unique<test::TestDb>();
    const QSqlDatabase db = m_db->db();
    db::createUser(db, QStringLiteral("oper"), QStringLiteral("Operadora Uno"), QStringLiteral("clave-oper"));
    // The oper account gets op2, op4, op5 and op6; the tests use it for every window they open.
    db::exec(db, QStringLiteral("update emp set op2 = 1, op4 = 1, op5 = 1, op6 = 1 where codemp = 'oper'"));
    db::createUser(db, QStringLiteral("limitado"), QStringLiteral("Solo Empresa"), QStringLiteral("clave-lim"));
    // The limitado account holds only op4. refusedPermissionOpensNothing expects it to open Datos
    // but to be refused Usuarios.
    db::exec(db, QStringLiteral("update emp set op4 = 1 where codemp = 'limitado'"));
    db::createUser(db, QStringLiteral("baja"), QStringLiteral("Usuario de Baja"), QStringLiteral("clave-baja"));
    // The baja account is marked inactive; its login must fail, and the user picker lists it only
    // when inactive users are shown.
    db::exec(db, QStringLiteral("update emp set Activo = 0 where codemp = 'baja'"));
    db::createUser(db, QStringLiteral("prog"), QStringLiteral("Programador"), QStringLiteral("clave-prog"), true);
    // The single company row, with line height 30 and line count 40 for the salary book. Tests
    // read it with unfiltered selects and restore it with unfiltered updates, so it must be the
    // only row.
    db::exec(db, QStringLiteral("insert into datos (RazonSocial, nit, AltoLineaLibroSalarios, NumeroLineasLibroSalarios) "
                                "values ('Comercial El Quetzal', '1234567-8', 30, 40)"));
}

// Deleting the last-good-account file makes goodLoginOpensSession see the index written by its own
// login. show() matters because later checks ask whether the tab bar and windows are visible, and
// that is false while the window is hidden.
void TestShell::init()
{
    QFile::remove(db::lastGoodAccountFile());
    m_datos = std::make_unique<ui::SessionData>();
    m_main = std::make_unique<ui::MainWindow>(m_datos.get());
    m_main->setSessionSettings(m_sessions.get());
    m_main->setAccounts(goodAccounts());
    admin::registerAdminWindows(*m_main);
    m_main->show();
}

void TestShell::cleanup()
{
    // The window goes first because it holds a pointer to the session data, which must outlive it.
    m_main.reset();
    m_datos.reset();
}

QList<db::DbAccount> TestShell::goodAccounts() const
{
    const auto p = test::serverParams();
    // The first account is one the server refuses. A login must fall back to the second one, and
    // the failed-login data replaces the list with the first account alone.
    return {{QStringLiteral("nadie"), QStringLiteral("no-vale")}, {p.user, p.password}};
}

db::LoginRequest TestShell::request(const QString &user, const QString &password) const
{
    db::LoginRequest r;
    const auto p = test::serverParams();
    r.server = p.host;
    r.port = QString::number(p.port);
    r.database = m_db ? m_db->name() : QString();
    r.userCode = user;
    r.password = password;
    return r;
}

void TestShell::login(const QString &user, const QString &password)
{
    QCOMPARE(m_main->loginWith(request(user, password)), db::LoginStatus::Open);
}

void TestShell::startUpShowsClosedState()
{
    QElapsedTimer clock;
    clock.start();
    // QPointer becomes null when the splash deletes itself, and the wait below watches for exactly
    // that.
    QPointer<ui::SplashWindow> splash = new ui::SplashWindow(m_main.get());
    splash->setStatus(QStringLiteral("Cargando ... Espere un momento por favor"));
    splash->show();
    // Waits up to five seconds for the fade-in to reach full opacity.
    QTRY_COMPARE_WITH_TIMEOUT(splash->alpha(), 255, 5000);
    QVERIFY(splash->isVisible());
    // Frees itself once the main window shows and three seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 10000);
    // The clock started before the splash was created, so at least 3000 ms must have passed by the
    // time it freed itself.
    QVERIFY(clock.elapsed() >= 3000);

    QCOMPARE(m_main->windowTitle(), QStringLiteral("Nomivar"));
    QCOMPARE(m_main->versionText(), QStringLiteral("Versión: ") + QStringLiteral(NOMIVAR_VERSION));
    // In the closed state, only the four always-on actions are enabled.
    QCOMPARE(enabledActions(*m_main), sorted(alwaysOn));
    QVERIFY(m_main->userLine().isEmpty());
    QVERIFY(m_main->databaseLine().isEmpty());
    // With no child window open, the tab bar stays hidden.
    QVERIFY(!m_main->childArea()->tabBar()->isVisible());
    QCOMPARE(m_main->ribbon()->currentPage(), QStringLiteral("Reportes y varios"));
}

void TestShell::ribbonHoldsThePagesAndGroups()
{
    const ui::Ribbon *r = m_main->ribbon();
    // Four pages: the checks cover the titles of pages 0 and 3 and the group titles of pages 0 to
    // 2.
    QCOMPARE(r->pageCount(), 4);
    QCOMPARE(r->caption(), QStringLiteral("Software de Nomivar"));
    QCOMPARE(r->pageTitle(0), QStringLiteral("Inicio"));
    QCOMPARE(r->groupTitles(0), (QStringList{QStringLiteral("Conectar y cerrar"), QStringLiteral("Base de datos"), QStringLiteral("Ayuda")}));
    QCOMPARE(r->groupTitles(1), (QStringList{QStringLiteral("Planillas y Personal"), QStringLiteral("Relojes")}));
    QCOMPARE(r->groupTitles(2), QStringList{QStringLiteral("Varios")});
    QCOMPARE(r->pageTitle(3), QStringLiteral("Reportes y varios"));
    // A null entry in a group's action list becomes a dash, so its position is compared along with
    // the action texts.
    auto names = [](const QList<QAction *> &acts) {
        QStringList out;
        for (QAction *a : acts)
            out << (a ? a->text() : QStringLiteral("—"));
        return out;
    };
    // The first group of page 0; the ampersands mark Qt mnemonic letters, so they are part of the
    // expected texts.
    QCOMPARE(names(r->groupActions(0, 0)),
             (QStringList{QStringLiteral("C&onectar con Base de Datos"), QStringLiteral("—"), QStringLiteral("&Cerrar Base de Datos"),
                          QStringLiteral("—"), QStringLiteral("&Salir del Sistema")}));
    QCOMPARE(names(r->groupActions(2, 0)),
             (QStringList{QStringLiteral("&Datos Generales de mi Empresa"), QStringLiteral("—"),
                          QStringLiteral("&Usuarios del Sistema"), QStringLiteral("—"), QStringLiteral("&Puestos de Trabajo"),
                          QStringLiteral("—"), QStringLiteral("D&epartamentos"), QStringLiteral("&Configuraciones Varias"),
                          QStringLiteral("—"), QStringLiteral("C&ategorías de personas"), QStringLiteral("Salarios &mínimos"),
                          QStringLiteral("C&onfigurar Enlace Velmoro"), QStringLiteral("—")}));
    // Ctrl+A opens the database and Ctrl+Q quits.
    QCOMPARE(m_main->action(QStringLiteral("Abrir"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(m_main->action(QStringLiteral("Salir"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TestShell::goodLoginOpensSession()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));

    // After login, every action except Abrir is expected to be enabled, including any actions the
    // admin windows registered.
    QStringList open;
    for (QAction *a : m_main->actions())
        if (a->objectName() != QLatin1StringView("Abrir"))
            open << a->objectName();
    QCOMPARE(enabledActions(*m_main), sorted(open));
    QCOMPARE(m_main->databaseLine(),
             QStringLiteral("BASE DE DATOS SELECCIONADA: ") + m_db->name() + QStringLiteral(".   CONECCION ESTABLECIDA."));
    QCOMPARE(m_main->userLine(), QStringLiteral("USUARIO ACTIVO: Operadora Uno"));
    QCOMPARE(m_main->ribbon()->currentPage(), QStringLiteral("Archivo"));
    // The startup directory is kept with a trailing separator, so paths can be appended directly.
    QVERIFY(m_datos->session().directorioArranque.endsWith(QDir::separator()));
    QVERIFY(m_datos->dat()->isOpen());
    // The second account connected; it is tried first next time.
    QCOMPARE(db::readLastGoodAccount(), 1);
    // No wait window is left showing after the login.
    QVERIFY(!ui::wait::window());
}

void TestShell::loginThroughTheDialog()
{
    NOMIVAR_REQUIRE_SERVER();
    // Removing the remembered session means the value read after the login can only come from this
    // login.
    m_sessions->remove(QStringLiteral("jsonSesion"));
    const db::LoginRequest r = request(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    // The answer must be registered before the trigger below, because the dialog is modal and
    // would otherwise block the test. The callback fills every field from the same request that
    // the direct logins use, then accepts.
    whenModal([r](QWidget *w) {
        auto *dialog = qobject_cast<ui::LoginDialog *>(w);
        QVERIFY2(dialog, "the login dialog was expected");
        dialog->serverEdit()->setText(r.server);
        dialog->portEdit()->setText(r.port);
        dialog->databaseEdit()->setText(r.database);
        dialog->userEdit()->setText(r.userCode);
        dialog->passwordEdit()->setText(r.password);
        dialog->accept();
    });
    m_main->action(QStringLiteral("Abrir"))->trigger();
    QCOMPARE(m_main->userLine(), QStringLiteral("USUARIO ACTIVO: Operadora Uno"));
    // The stored session must name the database but must not contain the password text.
    const QString stored = m_sessions->value(QStringLiteral("jsonSesion")).toString();
    QVERIFY(stored.contains(m_db->name()));
    QVERIFY(!stored.contains(QStringLiteral("clave-oper")));
}

// Each row gives the login input, an optional replacement port, and whether only the refused
// account is offered. It also gives the expected status and box text. An empty reason means the
// box must equal the message exactly; otherwise the box must start with the message and a blank
// line and must contain the reason.
void TestShell::failedLoginsStayClosed_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("badAccounts");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // what follows the message: why no account connected
    const QString invalid = db::invalidUserMessage();
    const QString noLink = db::noConnectivityMessage();
    // A wrong password, an unknown user and an inactive user all give the same InvalidUser
    // message, with nothing after it.
    QTest::newRow("wrong password") << "oper" << "otra" << QString() << false << int(db::LoginStatus::InvalidUser) << invalid << QString();
    QTest::newRow("unknown user") << "nadie" << "x" << QString() << false << int(db::LoginStatus::InvalidUser) << invalid << QString();
    QTest::newRow("inactive user") << "baja" << "clave-baja" << QString() << false << int(db::LoginStatus::InvalidUser)
                                   << invalid << QString();
    // When only the refused account is offered, no account reaches the server, and the box says
    // which account was rejected.
    QTest::newRow("no account connects") << "oper" << "clave-oper" << QString() << true
                                         << int(db::LoginStatus::NoConnection) << noLink
                                         << QStringLiteral("El servidor de base de datos rechazó la cuenta nadie");
    // A non-numeric port ends in NoConnection, with the bad port text quoted in the reason.
    QTest::newRow("port is not a number") << "oper" << "clave-oper" << "tres" << false
                                          << int(db::LoginStatus::NoConnection) << noLink << QStringLiteral("El puerto no es un número: tres");
}

void TestShell::failedLoginsStayClosed()
{
    NOMIVAR_REQUIRE_SERVER();
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, port);
    QFETCH(bool, badAccounts);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    if (badAccounts)
        m_main->setAccounts({{QStringLiteral("nadie"), QStringLiteral("no-vale")}});
    db::LoginRequest r = request(user, password);
    if (!port.isEmpty())
        r.port = port;
    QString shown;
    // Set up before the login, so that the message box it raises is answered and its text lands in
    // shown.
    answerBox(&shown);
    QCOMPARE(int(m_main->loginWith(r)), status);
    if (reason.isEmpty()) {
        QCOMPARE(shown, message);
    } else {
        QVERIFY2(shown.startsWith(message + QStringLiteral("\n\n")), qPrintable(shown));
        QVERIFY2(shown.contains(reason), qPrintable(shown));
    }
    // Every failure leaves the window in the closed state: only the always-on actions are enabled
    // and both status lines are empty.
    QCOMPARE(enabledActions(*m_main), sorted(alwaysOn));
    QVERIFY(m_main->userLine().isEmpty());
    QVERIFY(m_main->databaseLine().isEmpty());
    QVERIFY(!ui::wait::window());
}

void TestShell::childWindowOpensOnceAndSavesCompanyData()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    // Triggering twice must not open a second window; the child area then holds exactly one child.
    m_main->action(QStringLiteral("Datos"))->trigger();
    m_main->action(QStringLiteral("Datos"))->trigger();
    const auto children = m_main->childArea()->children();
    QCOMPARE(children.size(), 1);
    auto *w = qobject_cast<admin::CompanyWindow *>(children.first());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Datos Empresa"));
    QCOMPARE(m_main->childArea()->tabBar()->count(), 1);
    QVERIFY(m_main->childArea()->tabBar()->isVisible());
    // The company window offers no new record, and its delete action is disabled.
    QVERIFY(!w->action(QStringLiteral("new"))->isVisible());
    QVERIFY(!w->action(QStringLiteral("delete"))->isEnabled());

    QLineEdit *razon = w->field(QStringLiteral("RazonSocial"));
    QCOMPARE(razon->text(), QStringLiteral("Comercial El Quetzal"));
    QCOMPARE(w->field(QStringLiteral("nit"))->text(), QStringLiteral("1234567-8"));
    // selectAll followed by typing replaces the whole text, which enables save. Saving writes the
    // row and disables save again.
    razon->selectAll();
    QTest::keyClicks(razon, QStringLiteral("Comercial La Ceiba"));
    QVERIFY(w->action(QStringLiteral("save"))->isEnabled());
    w->action(QStringLiteral("save"))->trigger();
    QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select RazonSocial from datos")).toString(),
             QStringLiteral("Comercial La Ceiba"));
    QVERIFY(!w->action(QStringLiteral("save"))->isEnabled());

    // The company's minimum-wage zone, chosen with the keyboard.
    QComboBox *zone = w->zone();
    QCOMPARE(zone->currentText(), QStringLiteral("CE1 - Departamento de Guatemala"));
    QCOMPARE(w->activity()->currentText(), QStringLiteral("No agrícola"));
    // Focus is set first so the Down key reaches the combo box. One step down from CE1 is expected
    // to select CE2.
    zone->setFocus(Qt::TabFocusReason);
    QTest::keyClick(zone, Qt::Key_Down);
    QVERIFY(w->action(QStringLiteral("save"))->isEnabled());
    w->action(QStringLiteral("save"))->trigger();
    QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select Circunscripcion from datos")).toString(), QStringLiteral("CE2"));
    // Restores the seeded company name and zone for the later tests.
    db::exec(m_db->db(), QStringLiteral("update datos set RazonSocial = 'Comercial El Quetzal', Circunscripcion = 'CE1'"));
}

void TestShell::settingsWindowEditsTheSameRow()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    m_main->action(QStringLiteral("ConfigVarias"))->trigger();
    // value(0) yields null when the child area is empty; qobject_cast then gives null and QVERIFY
    // fails the test.
    auto *w = qobject_cast<admin::SettingsWindow *>(m_main->childArea()->children().value(0));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Configuraciones varias"));
    // The spin boxes show the 30 and 40 seeded in initTestCase.
    QCOMPARE(w->lineHeight()->value(), 30);
    QCOMPARE(w->lineCount()->value(), 40);
    w->lineCount()->setValue(45);
    w->action(QStringLiteral("save"))->trigger();
    QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select NumeroLineasLibroSalarios from datos")).toInt(), 45);
    // Restores the seeded line count of 40.
    db::exec(m_db->db(), QStringLiteral("update datos set NumeroLineasLibroSalarios = 40"));
}

void TestShell::refusedPermissionOpensNothing()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("limitado"), QStringLiteral("clave-lim"));
    QString shown;
    // The permission refusal appears as a message box, which answerBox closes while capturing its
    // text.
    answerBox(&shown);
    m_main->action(QStringLiteral("Usuarios"))->trigger();
    QCOMPARE(shown, QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ..."));
    // A refusal opens nothing, keeps the tab bar hidden and leaves no override cursor set.
    QVERIFY(m_main->childArea()->children().isEmpty());
    QVERIFY(!m_main->childArea()->tabBar()->isVisible());
    QVERIFY(!QApplication::overrideCursor());

    m_main->action(QStringLiteral("Datos"))->trigger(); // held: opens
    QCOMPARE(m_main->childArea()->children().size(), 1);
}

void TestShell::usersWindowCreatesUserWithHashedPassword()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    m_main->action(QStringLiteral("Usuarios"))->trigger();
    auto *w = qobject_cast<admin::UsersWindow *>(m_main->childArea()->children().value(0));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Usuarios del sistema"));
    QVERIFY(w->action(QStringLiteral("buscar"))->isEnabled());
    // Eighteen permission boxes in the window's order, the first named op5 and the last op10.
    QCOMPARE(w->permissionBoxes().size(), 18);
    QCOMPARE(w->permissionBoxes().first()->objectName(), QStringLiteral("op5"));
    QCOMPARE(w->permissionBoxes().last()->objectName(), QStringLiteral("op10"));

    // A new record starts active, with every permission box cleared.
    w->action(QStringLiteral("new"))->trigger();
    QVERIFY(w->activeBox()->isChecked());
    for (QCheckBox *box : w->permissionBoxes())
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    QTest::keyClicks(w->codeEdit(), QStringLiteral("nuevo"));
    QTest::keyClicks(w->nameEdit(), QStringLiteral("Nueva Usuaria"));
    QTest::keyClicks(w->passwordEdit(), QStringLiteral("clave-nueva"));
    // op7 is the only box checked; below, flag 7 must read 1 and flag 8 must read 0.
    QCheckBox *planillas = w->findChild<QCheckBox *>(QStringLiteral("op7"));
    planillas->click();
    w->action(QStringLiteral("save"))->trigger();

    // The server keeps the password, in the user's own account.
    QVERIFY(db::scalar(m_db->db(), QStringLiteral("select contrasenia from emp where codemp = 'nuevo'")).isNull());
    db::ConnectionParams own = m_db->params();
    // operatorAccount derives the server account name for user nuevo in this database. Connecting
    // with that name and the typed password shows the server holds the password.
    own.user = db::operatorAccount(m_db->name(), QStringLiteral("nuevo"));
    own.password = QStringLiteral("clave-nueva");
    QVERIFY(db::openConnection(own, QStringLiteral("shell-nuevo")).isOpen());
    db::closeConnection(QStringLiteral("shell-nuevo"));
    const auto user = db::loadUser(m_db->db(), QStringLiteral("nuevo"));
    QVERIFY(user);
    QCOMPARE(user->name, QStringLiteral("Nueva Usuaria"));
    QCOMPARE(user->flags[7].toInt(), 1);
    QCOMPARE(user->flags[8].toInt(), 0);
    // The password field is emptied after saving.
    QVERIFY(w->passwordEdit()->text().isEmpty());

    // A name change leaves the password alone.
    w->loadUser(QStringLiteral("nuevo"));
    w->nameEdit()->selectAll();
    QTest::keyClicks(w->nameEdit(), QStringLiteral("Nueva Usuaria Dos"));
    w->action(QStringLiteral("save"))->trigger();
    // The original password still connects after the name change.
    QVERIFY(db::openConnection(own, QStringLiteral("shell-nuevo")).isOpen());
    db::closeConnection(QStringLiteral("shell-nuevo"));
    // Removes the new user's row so later picker and login checks see only the seeded users.
    db::exec(m_db->db(), QStringLiteral("delete from emp where codemp = 'nuevo'"));
}

void TestShell::userPickerListsActiveOrInactive()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    admin::UserPicker picker(m_datos->session());
    // Reads the listed users as name/state pairs from columns 1 and 2 of the view's model.
    auto listed = [&picker] {
        QStringList out;
        const auto *m = picker.view()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString() + QLatin1Char('/') + m->index(r, 2).data().toString();
        return out;
    };
    // With only active users shown, oper and limitado are listed; prog, created with the extra
    // argument, is not.
    QCOMPARE(listed(), (QStringList{QStringLiteral("Operadora Uno/ACTIVO"), QStringLiteral("Solo Empresa/ACTIVO")}));
    picker.onlyActiveBox()->setChecked(false);
    // Unchecking the box lists inactive users only, not every user.
    QCOMPARE(listed(), QStringList{QStringLiteral("Usuario de Baja/INACTIVO")});

    // Once baja is made active and the list is reloaded, the inactive list is empty. The next line
    // makes it inactive again afterwards.
    db::exec(m_db->db(), QStringLiteral("update emp set Activo = 1 where codemp = 'baja'"));
    picker.reloadButton()->click();
    QVERIFY(listed().isEmpty());
    picker.show();
    picker.pickRow(0); // nothing listed: stays open
    QVERIFY(picker.isVisible());
    db::exec(m_db->db(), QStringLiteral("update emp set Activo = 0 where codemp = 'baja'"));

    // Back on active users, row 1 holds limitado; picking it accepts the dialog and reports that
    // code.
    picker.onlyActiveBox()->setChecked(true);
    picker.pickRow(1);
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QCOMPARE(picker.pickedCode(), QStringLiteral("limitado"));
}

void TestShell::closingTheDatabaseReturnsToClosedState()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    m_main->action(QStringLiteral("Datos"))->trigger();
    m_main->action(QStringLiteral("Usuarios"))->trigger();
    // Two different admin windows open side by side, one child each.
    QCOMPARE(m_main->childArea()->children().size(), 2);

    // Closing the database closes every child window and returns to the closed state, with the
    // session disconnected.
    m_main->action(QStringLiteral("CerrarBase"))->trigger();
    QVERIFY(m_main->childArea()->children().isEmpty());
    QCOMPARE(m_main->childArea()->tabBar()->count(), 0);
    QVERIFY(!m_main->childArea()->tabBar()->isVisible());
    QVERIFY(m_main->userLine().isEmpty());
    QVERIFY(m_main->databaseLine().isEmpty());
    QCOMPARE(enabledActions(*m_main), sorted(alwaysOn));
    QVERIFY(!m_datos->isConnected());

    login(QStringLiteral("oper"), QStringLiteral("clave-oper")); // and back again
    QCOMPARE(m_main->userLine(), QStringLiteral("USUARIO ACTIVO: Operadora Uno"));
}

void TestShell::updatesWindowMaintenance()
{
    NOMIVAR_REQUIRE_SERVER();
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    m_main->action(QStringLiteral("Actualizaciones"))->trigger();
    auto *w = qobject_cast<admin::UpgradesWindow *>(m_main->childArea()->children().value(0));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Actualizaciones varias"));

    QString shown;
    answerBox(&shown);
    // This button only shows a message saying the procedure does not work.
    w->button(QStringLiteral("Actualizar al formato 2019-12"))->click();
    QCOMPARE(shown, QStringLiteral("Este procedimiento no funciona actualmente, es necesario informar al administrador del "
                                   "sistema ..."));

    // Reads the SQL data type of pla.DiasBase from information_schema, in the current database.
    auto columnType = [this] {
        return db::scalar(m_db->db(), QStringLiteral("select data_type from information_schema.columns where table_schema = "
                                                     "database() and table_name = 'pla' and column_name = 'DiasBase'"))
            .toString();
    };
    const QString before = columnType();
    // Cancel is the answer this time, so the column type must stay what it was.
    answerBox(&shown, QMessageBox::Cancel);
    w->button(QStringLiteral("Cambiar el tipo de campo DiasBase en la tabla Planillas"))->click();
    QVERIFY(shown.startsWith(QStringLiteral("Confirme que desea realizar esta actualización")));
    QCOMPARE(columnType(), before);

    // Every statement is accepted by the server.
    for (int i = 0; i < admin::UpgradesWindow::columnChanges().size(); ++i) {
        whenModal([](QWidget *m) { qobject_cast<QMessageBox *>(m)->button(QMessageBox::Ok)->click(); });
        answerBox(&shown); // "Hecho !!!" after the confirmation
        w->changeColumn(i);
        QCOMPARE(shown, QStringLiteral("Hecho !!!"));
    }
    // After all the changes the column is a double.
    QCOMPARE(columnType(), QStringLiteral("double"));

    const QSqlDatabase db = m_db->db();
    // Two working people with folio 0 and one non-working person with folio 99. The folio button
    // should number the working ones 1 and 2 in name order and leave 99 untouched.
    db::exec(db, QStringLiteral("insert into pers (nombres, Laborando, folio) values ('Zapata, Rosa', 1, 0), "
                                "('Arana, Luis', 1, 0), ('Barrios, Ana', 0, 99)"));
    whenModal([](QWidget *m) { qobject_cast<QMessageBox *>(m)->button(QMessageBox::Ok)->click(); });
    answerBox(&shown);
    w->button(QStringLiteral("Actualizar columna folio en personal, para primer uso"))->click();
    QCOMPARE(shown, QStringLiteral("Hecho !!!"));
    QSqlQuery q = db::exec(db, QStringLiteral("select nombres, folio from pers order by nombres"));
    QStringList folios;
    while (q.next())
        folios << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    QCOMPARE(folios, (QStringList{QStringLiteral("Arana, Luis=1"), QStringLiteral("Barrios, Ana=99"),
                                  QStringLiteral("Zapata, Rosa=2")}));
    // The progress bar is hidden outside a run.
    QVERIFY(!w->progress()->isVisible());
    // No line computation is wired in: the year re-save cannot start.
    QVERIFY(!w->button(QStringLiteral("Actualizar todas las planillas de un año, al nuevo formato 2.1"))->isEnabled());
    // Empties the people table for the later tests.
    db::exec(db, QStringLiteral("delete from pers"));
}

// One row with a callback that finishes, expecting Hecho !!!, and one with a callback that throws
// RuleError, whose text must be shown instead.
void TestShell::yearResaveLowersFlagWhateverTheOutcome_data()
{
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QString>("message");
    QTest::newRow("every payroll saved") << false << QStringLiteral("Hecho !!!");
    QTest::newRow("a line refuses its save") << true << QStringLiteral("Línea rechazada");
}

void TestShell::yearResaveLowersFlagWhateverTheOutcome()
{
    NOMIVAR_REQUIRE_SERVER();
    QFETCH(bool, failing);
    QFETCH(QString, message);
    login(QStringLiteral("oper"), QStringLiteral("clave-oper"));
    int askedYear = 0;
    bool liftedDuringRun = false;
    int shownMaximum = 0;
    admin::UpgradesWindow *w = nullptr;
    // Re-save callback the window calls with the session, the chosen year and a step reporter. It
    // records the year and whether actualizando was raised, and it reports steps 0 and 1 of 3. It
    // then reads the bar's maximum mid-run, and either throws or reports step 3 of 3.
    auto resave = [&](db::Session &session, int year, const std::function<void(int, int)> &step) {
        askedYear = year;
        liftedDuringRun = session.actualizando;
        step(0, 3);
        step(1, 3);
        shownMaximum = w->progress()->maximum();
        // The failing case throws before the last step, so the window itself must still lower the
        // flag and hide the bar.
        if (failing)
            throw RuleError(QStringLiteral("Línea rechazada"));
        step(3, 3);
    };
    // w is captured by reference while it is still null; the callback reads it only when the
    // window calls it, after this assignment.
    w = new admin::UpgradesWindow(m_main->childArea(), m_datos.get(), resave);
    w->activate();

    // The picker must offer six years. Row 1 is chosen, and the check below expects it to be the
    // previous calendar year.
    whenModal([](QWidget *m) {
        auto *picker = qobject_cast<admin::YearPicker *>(m);
        QVERIFY2(picker, "the year picker was expected");
        QCOMPARE(picker->list()->count(), 6);
        picker->list()->setCurrentRow(1);
        picker->btnaceptar()->click();
    });
    QString shown;
    answerBox(&shown);
    w->resaveYear();
    QCOMPARE(askedYear, QDate::currentDate().year() - 1);
    QVERIFY(liftedDuringRun);
    QCOMPARE(shownMaximum, 3);
    QCOMPARE(shown, message);
    // The flag is down again after either outcome.
    QVERIFY(!m_datos->session().actualizando);
    QVERIFY(!w->progress()->isVisible());

    // Cancelled picker: nothing runs.
    askedYear = 0;
    // Cancelling the picker returns before the callback runs, so askedYear stays 0 and the flag
    // stays down.
    whenModal([](QWidget *m) { qobject_cast<admin::YearPicker *>(m)->btncancelar()->click(); });
    w->resaveYear();
    QCOMPARE(askedYear, 0);
    QVERIFY(!m_datos->session().actualizando);
}

// Generates main(), which creates the application object and runs every private slot of TestShell
// in order.
QTEST_MAIN(TestShell)
// "Manual de Usuario" shows the chapters the PDF is built from, with their
// pictures, inside the program; the search box finds a text whatever its
// accents and lists only the chapters that hold it.
void TestShell::manualOpensInsideTheProgram()
{
    // QFINDTESTDATA returns an empty string when the chapters folder cannot be found, which the
    // next check rejects.
    const QString chapters = QFINDTESTDATA("../../docs/manual");
    QVERIFY(!chapters.isEmpty());
    m_main->setManualFolder(chapters);
    m_main->action(QStringLiteral("Manual"))->trigger();
    ui::ManualWindow *w = m_main->manualWindow();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // One list entry is expected per HTML chapter file in the folder.
    const int files = int(QDir(chapters).entryList({QStringLiteral("*.html")}, QDir::Files).size());
    QCOMPARE(w->chapterList()->count(), files);
    QCOMPARE(w->chapterList()->item(1)->text(), QStringLiteral("1. Inicio y sesión"));

    // The clerk picks chapter 1: its text and its picture show.
    const QRect row = w->chapterList()->visualItemRect(w->chapterList()->item(1));
    // Clicking the centre of the item's rectangle in the viewport selects it the way a user would.
    QTest::mouseClick(w->chapterList()->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(w->page()->toPlainText().contains(QStringLiteral("1.1 Abrir el programa")));
    // The picture is looked up under the relative path the chapter uses; a valid, non-null image
    // means it was loaded.
    const QVariant picture = w->page()->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("../screenshots/shell-login.png")));
    QVERIFY2(picture.isValid() && !picture.value<QImage>().isNull(), "the chapter's picture is not shown");

    // Searching without accents finds the accented text.
    QTest::mouseClick(w->searchBox(), Qt::LeftButton);
    QTest::keyClicks(w->searchBox(), QStringLiteral("contrasena"));
    QTest::keyClick(w->searchBox(), Qt::Key_Return);
    int listed = 0;
    for (int i = 0; i < w->chapterList()->count(); ++i)
        listed += w->chapterList()->item(i)->isHidden() ? 0 : 1;
    // The search must hide some chapters but not all of them: at least one stays listed and fewer
    // than the total.
    QVERIFY(listed >= 1 && listed < files);
    QVERIFY(w->page()->toPlainText().contains(QStringLiteral("contraseña")));
    QVERIFY(!w->searchResult()->text().isEmpty());

    w->searchBox()->selectAll();
    QTest::keyClicks(w->searchBox(), QStringLiteral("Cerrar Base de Datos"));
    QTest::keyClick(w->searchBox(), Qt::Key_Return);
    // A match is shown by selecting it in the page; lowering the case makes the check ignore
    // capitalisation.
    QCOMPARE(w->page()->textCursor().selectedText().toLower(), QStringLiteral("cerrar base de datos"));

    w->searchBox()->selectAll();
    QTest::keyClicks(w->searchBox(), QStringLiteral("zzzxq"));
    QTest::keyClick(w->searchBox(), Qt::Key_Return);
    // A search with no match names the searched text in the result line.
    QCOMPARE(w->searchResult()->text(), QStringLiteral("No se encontró \"zzzxq\" en el manual."));

    // One window at a time.
    m_main->action(QStringLiteral("Manual"))->trigger();
    // Triggering Manual again returns the same window instead of opening a second one.
    QCOMPARE(m_main->manualWindow(), w);
    w->close();
    // A window that deletes itself on close does so through a deferred delete event. Flushing
    // those events lets the main window's pointer clear before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_main->manualWindow());
}

// The PDF stays a button away; a machine that cannot show it is told where
// the file is, instead of a word on standard error only.
void TestShell::manualPdfSaysWhenNoViewerCanShowIt()
{
    // Writes only a PDF header line, which is enough for the window to find an existing file.
    const QString pdf = m_temp.filePath(QStringLiteral("MANUAL NOMIVAR.pdf"));
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    ui::ManualWindow w(QFINDTESTDATA("../../docs/manual"), pdf);
    w.show();
    QUrl asked;
    bool viewer = false;
    // The opener records the URL it was asked for and returns viewer, telling the window whether a
    // program showed the file.
    w.setPdfOpener([&](const QUrl &url) {
        asked = url;
        return viewer;
    });
    QString said;
    test::answerBox(&said);
    // With no viewer, the message must say so and give the file's path with native separators.
    QTest::mouseClick(w.pdfButton(), Qt::LeftButton);
    QCOMPARE(asked, QUrl::fromLocalFile(pdf));
    QVERIFY2(said.contains(QStringLiteral("no tiene un programa para ver archivos PDF")) && said.contains(QDir::toNativeSeparators(pdf)),
             qPrintable(said));

    viewer = true;
    asked.clear();
    QTest::mouseClick(w.pdfButton(), Qt::LeftButton);
    QCOMPARE(asked, QUrl::fromLocalFile(pdf));
    // With a viewer, no message box is left open.
    QVERIFY(!QApplication::activeModalWidget());

    // Without the file the standard message says the manual is missing.
    QFile::remove(pdf);
    said.clear();
    test::answerBox(&said);
    QTest::mouseClick(w.pdfButton(), Qt::LeftButton);
    // With the file removed, the box shows the shared manual-missing text.
    QCOMPARE(said, ui::manualMissingText());
}

#include "tst_shell.moc"
