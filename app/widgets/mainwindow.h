#pragma once
#include "db/core/deploysettings.h"
#include "db/core/login.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/sessiondata.h"
#include "app/widgets/manualwindow.h"
#include "app/widgets/ribbon.h"
#include "ui/widgets/templates.h"

#include <QHash>
#include <QPointer>
#include <QMainWindow>
#include <functional>
#include <optional>

class QVBoxLayout;

class QAction;
class QLabel;
class QSettings;

namespace nomivar::ui {

// The main window "Nomivar": the ribbon of actions, the tabbed child
// windows, the two status lines, and the login and close of a session.
class MainWindow : public QMainWindow, public WindowOpeners
{
    Q_OBJECT
public:
    explicit MainWindow(SessionData *datos, QWidget *parent = nullptr);
    ~MainWindow() override;

    SessionData *datos() const { return m_datos; }
    ChildArea *childArea() const { return m_area; }
    Ribbon *ribbon() const { return m_ribbon; }

    // Actions by name (Abrir, CerrarBase, Salir, Acerca, Manual, Planillas,
    // Personal, ...); every action of the window in creation order.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QList<QAction *> actions() const { return m_actionList; }
    int permissionOf(const QString &name) const { return m_permissions.value(name); }

    // What an action opens once its permission is granted; the windows of
    // each subsystem are registered by the program at start-up.
    void setOpener(const QString &actionName, Opener opener) override;
    void addStartPanel(QWidget *panel) override;

    // Database accounts tried at login; read from the deployment settings
    // when none were given.
    void setAccounts(const QList<db::DbAccount> &accounts) { m_accounts = accounts; }
    // Runs at the end of every successful login (the accounting link's
    // start-up connect); it shows its own errors and cannot stop the login.
    void setAfterLogin(std::function<void(SessionData *)> hook) { m_afterLogin = std::move(hook); }
    // Where the login dialog keeps the remembered sessions (not owned);
    // by default the user settings of the application.
    void setSessionSettings(QSettings *settings) { m_sessionSettings = settings; }

    QString userLine() const;
    QString databaseLine() const;
    QString versionText() const;

    // "Conectar con Base de Datos": the dialog, then the login.
    void connectDatabase();
    // The login with what the dialog returned. Returns the outcome's status.
    db::LoginStatus loginWith(const db::LoginRequest &request);
    // "Cerrar Base de Datos".
    // False when a window with unsaved changes stayed open, or one is still
    // stopping its work (an import): then the wait window says so and the
    // session closes (or the program ends, when quitting) once it has gone.
    bool closeSession();
    // The action switch by tag (" 1 " closed, " 0 " open).
    void switchActions(const QString &tags, bool enable);

    // "Manual de Usuario": the manual's window (one at a time), or the PDF
    // when the chapters are not installed.
    void openManual();
    ManualWindow *manualWindow() const { return m_manual; }
    // Where the chapters are read from; by default "manual" beside the program.
    void setManualFolder(const QString &folder) { m_manualFolder = folder; }
    void showAbout();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &caption, int tag, int permission = 0,
                        const QKeySequence &key = {});
    void buildRibbon();
    void buildBackground();
    void runAction(const QString &name);

    SessionData *m_datos;
    Ribbon *m_ribbon = nullptr;
    ChildArea *m_area = nullptr;
    QVBoxLayout *m_startLayout = nullptr;
    QList<QWidget *> m_startPanels;
    void refreshStartPanels();
    QLabel *m_userLine = nullptr;
    QLabel *m_dbLine = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_title = nullptr;
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_actionList;
    QHash<QString, int> m_permissions;
    QHash<QString, Opener> m_openers;
    std::optional<QList<db::DbAccount>> m_accounts;
    QSettings *m_sessionSettings = nullptr;
    std::unique_ptr<QSettings> m_ownSettings;
    bool m_shown = false;
    std::function<void(SessionData *)> m_afterLogin;
    QPointer<ManualWindow> m_manual;
    // Closing the session (or the program) waits for a window stopping its work.
    bool waitForStoppingWindow();
    bool m_waitingForWindow = false;
    bool m_quitWhenClosed = false;
    QString m_manualFolder;
};

// The version the program was built as.
QString programVersion();

} // namespace nomivar::ui
