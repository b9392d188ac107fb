#pragma once
#include <QString>
#include <QStringList>

namespace nomivar::test {

struct CliRun
{
    int code = -1;       // -1: did not finish, -2: crashed
    QString out, err;
};

// Runs nomivarctl with the test server's database account and the given
// system-user password in the environment, no standard input.
CliRun runCli(const QStringList &args, const QString &password);

// Connection options for the test server and `database` (port overridable).
QStringList cliServer(const QString &database, const QString &port = {});

// `db create --demo` on the empty `database`, with the system user "admin"
// whose password is "Clave-Admin1".
CliRun createDemoDatabase(const QString &database);

} // namespace nomivar::test
