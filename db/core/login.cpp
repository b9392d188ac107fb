#include "db/core/login.h"
#include "base/core/errors.h"
#include "db/core/accounts.h"
#include "db/core/connectattempt.h"
#include "db/core/users.h"
#include "base/core/textutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <QTextStream>

namespace nomivar::db {

QString lastGoodAccountFile()
{
    return text::tempFolder() + QDir::separator() + QStringLiteral("nomivar_temp_d54d52d66ddfd.txt");
}

int readLastGoodAccount()
{
    QFile f(lastGoodAccountFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    bool ok = false;
    const int index = QString::fromUtf8(f.readLine()).trimmed().toInt(&ok);
    return ok ? index : 0;
}

namespace {

// A new file renamed over the old one: a link someone planted under that
// name is replaced, never written through; only the owner reads it.
void writeLastGoodAccount(int index)
{
    const QString path = lastGoodAccountFile();
    QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
    if (!f.open())
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::number(index) + '\n');
    if (!f.flush())
        return;
    // rename() replaces the name itself, whatever it pointed to.
    if (std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        f.setAutoRemove(false);
}

bool attempt(const QString &name, ConnectionParams params, const QString &port, const DbAccount &account,
             const UpgradeCallbacks &cb, QString &detail)
{
    if (cb.wait)
        cb.wait(QStringLiteral("Procesando conectividad ..."));
    bool ok = false;
    params.port = port.trimmed().toInt(&ok);
    if (!ok && params.socket.isEmpty()) {
        detail = QStringLiteral("El puerto no es un número: %1").arg(port);
        return false;
    }
    params.user = account.user;
    params.password = account.password;
    try {
        openConnection(params, name);
        return true;
    } catch (const DbError &e) {
        detail = e.message();
        return false;
    }
}

// The user row of `code` when he may log in (Activo = 1).
std::optional<User> activeUser(const QSqlDatabase &db, const QString &code)
{
    if (scalar(db, QStringLiteral("select count(*) from emp where codemp = ? and Activo = 1"), {code}).toInt() == 0)
        return std::nullopt;
    return loadUser(db, code);
}

QString lockedMessage(const QDateTime &until)
{
    return QStringLiteral("La cuenta del usuario está bloqueada por intentos fallidos hasta el %1; el administrador de usuarios "
                          "puede desbloquearla.").arg(until.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

QString passwordNotCarriedMessage()
{
    return QStringLiteral("La contraseña de este usuario no pasó a esta versión del sistema: pida al administrador de usuarios "
                          "que le asigne una nueva.");
}

// The password was taken but the database refused the account (1044): its
// own role is not its default one yet, which the account may set itself.
bool adoptOwnRole(ConnectionParams account, const QString &name, const QString &code)
{
    const QString database = account.database;
    account.database.clear();
    if (!tryOpenConnection(account, name).ok)
        return false;
    bool done = true;
    try {
        // Codes and database names hold no quote (checked when made).
        exec(QSqlDatabase::database(name, false), QStringLiteral("set default role '%1#%2'").arg(database, code));
    } catch (const DbError &) {
        done = false;
    }
    closeConnection(name);
    return done;
}

// What the login learns from the server about the user's own account:
// whether it is locked out, then whether it takes the password. A failure
// is recorded (and counts towards the lock) through `records`.
enum class Check { Accepted, Refused, NotCarried, Locked, NoServer };

Check checkOperatorPassword(const ConnectionParams &account, const QString &name, const QString &code,
                            const std::function<QSqlDatabase()> &records, QString &detail)
{
    QSqlDatabase rec = records();
    if (rec.isValid() && rec.isOpen()) {
        try {
            if (const auto until = lockedUntil(rec, code)) {
                detail = lockedMessage(*until);
                return Check::Locked;
            }
        } catch (const DbError &) {
            // no lock table here: the server alone decides
        }
    }
    ConnectAttempt attempt = tryOpenConnection(account, name);
    if (!attempt.ok && attempt.code == u"1044" && adoptOwnRole(account, name, code))
        attempt = tryOpenConnection(account, name);
    if (attempt.ok)
        return Check::Accepted;
    detail = attempt.message;
    if (attempt.code == u"1045" || attempt.code == u"4151" || attempt.code == u"1044") {
        if (rec.isValid() && rec.isOpen() && attempt.code == u"1045") {
            try {
                recordFailedLogin(rec, code);
                if (const auto until = lockedUntil(rec, code)) {
                    detail = lockedMessage(*until);
                    return Check::Locked;
                }
            } catch (const DbError &) {
            }
            try {
                if (scalar(rec, QStringLiteral("select f_clave_pendiente(?)"), {code}).toInt() == 1) {
                    detail = passwordNotCarriedMessage();
                    return Check::NotCarried;
                }
            } catch (const DbError &) {
                // a database from before that record
            }
        }
        return attempt.code == u"4151" ? Check::Locked : Check::Refused;
    }
    return Check::NoServer;
}

// The user may do nothing but log in again: an upgrade needs the
// administrator's account, which operators do not have.
QString upgradeNeedsAdministrator()
{
    return QStringLiteral("Las actualizaciones de la base de datos las aplica el administrador con su propia cuenta "
                          "(nomivarctl --db-user CUENTA db upgrade).");
}

} // namespace

namespace {

void finishLogin(Session &session)
{
    session.directorioArranque = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!session.directorioArranque.endsWith(QDir::separator()))
        session.directorioArranque += QDir::separator();
}

LoginOutcome loginAsOperator(Session &session, const QString &connectionName, const LoginRequest &request,
                             ConnectionParams params, const UpgradeCallbacks &cb)
{
    LoginOutcome out;
    bool portOk = false;
    params.port = request.port.trimmed().toInt(&portOk);
    if (!portOk && params.socket.isEmpty()) {
        out.message = noConnectivityMessage();
        out.detail = QStringLiteral("El puerto no es un número: %1").arg(request.port);
        return out;
    }
    if (cb.wait)
        cb.wait(QStringLiteral("Procesando conectividad ..."));
    // The gate account records the attempts before anybody is connected.
    const QString gateName = connectionName + QStringLiteral("-acceso");
    ConnectionParams gate = params;
    gate.user = gateAccount(request.database);
    gate.password.clear();
    bool gateTried = false;
    auto gateDb = [&] {
        if (!gateTried) {
            gateTried = true;
            tryOpenConnection(gate, gateName);
        }
        return QSqlDatabase::database(gateName, false);
    };
    params.user = operatorAccount(request.database, request.userCode);
    params.password = request.password;
    QString why;
    const Check check = checkOperatorPassword(params, connectionName, request.userCode, gateDb, why);
    closeConnection(gateName);
    if (check == Check::NoServer) {
        out.message = noConnectivityMessage();
        out.detail = why;
        return out;
    }
    if (check != Check::Accepted) {
        out.status = LoginStatus::InvalidUser;
        out.message = invalidUserMessage();
        if (check == Check::Locked || check == Check::NotCarried)
            out.detail = why;
        return out;
    }
    session = Session(connectionName, params);
    if (cb.wait)
        cb.wait(QStringLiteral("Verificando usuario ..."));
    const std::optional<User> user = activeUser(session.db(), request.userCode);
    if (!user) {
        out.status = LoginStatus::InvalidUser;
        out.message = invalidUserMessage();
        return out;
    }
    recordLogin(session.db(), request.userCode);
    session.setUser(*user);
    if (request.upgrade && cb.error)
        cb.error(upgradeNeedsAdministrator());
    finishLogin(session);
    out.status = LoginStatus::Open;
    return out;
}

} // namespace

LoginOutcome login(Session &session, const QString &connectionName, const LoginRequest &request,
                   const QList<DbAccount> &accounts, const UpgradeCallbacks &cb)
{
    LoginOutcome out;
    closeConnection(connectionName);
    session = Session();
    if (cb.wait)
        cb.wait(QStringLiteral("Conectando con origen de datos ..."));

    ConnectionParams params;
    params.host = request.server;
    params.database = request.database;
    params.socket = request.socket;

    // Without a named database account the operator connects with his own;
    // the server checks his password and applies his roles.
    if (accounts.isEmpty())
        return loginAsOperator(session, connectionName, request, params, cb);

    const int last = readLastGoodAccount();
    int connected = -1;
    if (last > 0 && last < accounts.size() && attempt(connectionName, params, request.port, accounts[last], cb, out.detail))
        connected = last;
    for (int i = 0; connected < 0 && i < accounts.size(); ++i)
        if (attempt(connectionName, params, request.port, accounts[i], cb, out.detail))
            connected = i;
    if (connected < 0) {
        out.message = noConnectivityMessage();
        return out;
    }
    params.port = request.port.trimmed().toInt();
    params.user = accounts[connected].user;
    params.password = accounts[connected].password;
    session = Session(connectionName, params);
    out.accountIndex = connected;

    if (cb.wait)
        cb.wait(QStringLiteral("Verificando usuario ..."));
    if (scalar(session.db(), QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                            "and table_name = 'emp'")).toInt() == 0)
        throw DbError(QStringLiteral("La base de datos \"%1\" no contiene las tablas del sistema de planillas.").arg(request.database));
    std::optional<User> user;
    if (hasOperatorAccounts(session.db())) {
        // A named account (scripts, scheduled jobs): the server still checks
        // the user's password, against his own account, and the
        // application checks his permissions.
        ConnectionParams own = params;
        own.user = operatorAccount(request.database, request.userCode);
        own.password = request.password;
        const QString probe = connectionName + QStringLiteral("-usuario");
        QString why;
        const Check check = checkOperatorPassword(own, probe, request.userCode, [&] { return session.db(); }, why);
        closeConnection(probe);
        if (check == Check::Accepted) {
            user = activeUser(session.db(), request.userCode);
            if (user)
                recordLogin(session.db(), request.userCode);
        } else if (check == Check::Locked) {
            out.detail = why;
        }
    } else {
        user = authenticate(session.db(), request.userCode, request.password);
    }
    if (!user) {
        out.status = LoginStatus::InvalidUser;
        out.message = invalidUserMessage();
        return out;
    }
    session.setUser(*user);
    // The trail names the system user behind a named account.
    exec(session.db(), QStringLiteral("set @nomivar_usuario = ?"), {user->code});
    // Upgrades change the schema for everyone: only once the password was
    // checked, and only for a user allowed to run the updates.
    if (request.upgrade) {
        if (session.detPermiso(2, false)) {
            if (cb.wait)
                cb.wait(QStringLiteral("Actualizando ..."));
            out.upgrades = runUpgrades(session.db(), params, cb);
        } else if (cb.error) {
            cb.error(permissionRefusal());
        }
    }
    finishLogin(session);
    writeLastGoodAccount(connected);
    out.status = LoginStatus::Open;
    return out;
}

} // namespace nomivar::db
