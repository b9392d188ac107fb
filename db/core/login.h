#pragma once
#include "db/core/deploysettings.h"
#include "db/core/session.h"
#include "db/core/upgrades.h"

#include <QString>
#include <functional>

namespace nomivar::db {

// What the operator typed in the login dialog (or gave the tool).
struct LoginRequest
{
    QString server;
    QString port;        // as typed; a text that is not a number fails every attempt
    QString database;
    QString userCode;
    QString password;
    bool upgrade = false;
    QString socket;      // optional local socket
};

enum class LoginStatus { Open, NoConnection, InvalidUser };

struct LoginOutcome
{
    LoginStatus status = LoginStatus::NoConnection;
    int accountIndex = -1;
    QString message;          // the system's message for a refusal
    QString detail;           // the server's own words about the last failed attempt
    UpgradeResult upgrades;
};

// File holding the index of the last account that connected.
QString lastGoodAccountFile();
int readLastGoodAccount();

// The login sequence: tries the accounts (the last good one first),
// verifies the user and fills `session`, then runs the upgrades when asked
// and the user may (a programmer or permission 2; otherwise the refusal goes
// to callbacks.error and the login goes on). The connection stays open after
// a refused user, as operators expect to retry.
LoginOutcome login(Session &session, const QString &connectionName, const LoginRequest &request,
                   const QList<DbAccount> &accounts, const UpgradeCallbacks &callbacks = {});

inline QString noConnectivityMessage()
{
    return QStringLiteral("No se ha podido establecer la conectividad con las credenciales dadas ...");
}
inline QString invalidUserMessage()
{
    return QStringLiteral("CREDENCIALES INVÁLIDAS O USUARIO INACTIVO ...");
}

} // namespace nomivar::db
