#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QProcess>

namespace nomivar::test {

CliRun runCli(const QStringList &args, const QString &password)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOMIVAR_DB_PASSWORD"), serverParams().password);
    env.insert(QStringLiteral("NOMIVAR_PASSWORD"), password);
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(NOMIVARCTL_PATH), args);
    proc.closeWriteChannel();
    CliRun r;
    if (!proc.waitForFinished(120000)) {
        proc.kill();
        return r;
    }
    r.code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -2;
    r.out = QString::fromUtf8(proc.readAllStandardOutput());
    r.err = QString::fromUtf8(proc.readAllStandardError());
    return r;
}

QStringList cliServer(const QString &database, const QString &port)
{
    const db::ConnectionParams p = serverParams();
    return {QStringLiteral("--host"), p.host, QStringLiteral("--port"), port.isEmpty() ? QString::number(p.port) : port,
            QStringLiteral("--db-user"), p.user, QStringLiteral("--database"), database};
}

CliRun createDemoDatabase(const QString &database)
{
    return runCli(cliServer(database) << QStringLiteral("db") << QStringLiteral("create") << QStringLiteral("--admin") << QStringLiteral("admin")
                                      << QStringLiteral("--demo"),
                  QStringLiteral("Clave-Admin1"));
}

} // namespace nomivar::test
