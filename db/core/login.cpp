#include "db/core/login.h"
#include "base/core/errors.h"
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
    const auto user = authenticate(session.db(), request.userCode, request.password);
    if (!user) {
        out.status = LoginStatus::InvalidUser;
        out.message = invalidUserMessage();
        return out;
    }
    session.setUser(*user);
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
    session.directorioArranque = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!session.directorioArranque.endsWith(QDir::separator()))
        session.directorioArranque += QDir::separator();
    writeLastGoodAccount(connected);
    out.status = LoginStatus::Open;
    return out;
}

} // namespace nomivar::db
