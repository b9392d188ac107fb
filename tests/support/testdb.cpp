#include "tests/support/testdb.h"
#include "base/core/errors.h"
#include "db/core/accounts.h"
#include "db/core/provision.h"
#include "db/core/users.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace nomivar::test {

bool serverConfigured()
{
    return !qEnvironmentVariable("NOMIVAR_TEST_DB_HOST").isEmpty();
}

db::ConnectionParams serverParams()
{
    db::ConnectionParams p;
    p.host = qEnvironmentVariable("NOMIVAR_TEST_DB_HOST");
    p.port = qEnvironmentVariableIntValue("NOMIVAR_TEST_DB_PORT");
    if (p.port == 0)
        p.port = 3306;
    p.user = qEnvironmentVariable("NOMIVAR_TEST_DB_USER");
    p.password = qEnvironmentVariable("NOMIVAR_TEST_DB_PASSWORD");
    return p;
}

TestDb::TestDb(Kind kind) : TestDb(kind, serverParams())
{
}

TestDb::TestDb(Kind kind, const db::ConnectionParams &server)
{
    m_params = server;
    m_params.database = QStringLiteral("nvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    db::createDatabaseIfMissing(m_params, m_params.database);
    m_conn = QStringLiteral("test-") + m_params.database;
    QSqlDatabase d = db::openConnection(m_params, m_conn);
    if (kind == Provisioned)
        db::provisionSchema(d, m_params);
}

TestDb::~TestDb()
{
    try {
        // The users' accounts and the roles belong to the database.
        db::dropAccounts(db(), m_params.database);
        db::exec(db(), QStringLiteral("drop database if exists %1").arg(db::checkedIdentifier(m_params.database)));
    } catch (const std::exception &) {
    }
    db::closeConnection(m_conn);
}

QSqlDatabase TestDb::db() const
{
    return QSqlDatabase::database(m_conn, false);
}

db::Session TestDb::session(const QList<int> &permissions, bool programmer) const
{
    const QString code = QStringLiteral("u%1").arg(QRandomGenerator::global()->generate() % 100000000);
    db::exec(db(), QStringLiteral("insert into emp (codemp, Nombre, Activo, contrasenia, Programador) values (?, ?, 1, '', ?)"),
             {code, QStringLiteral("Usuario de prueba"), programmer ? 1 : 0});
    for (int p : permissions)
        db::exec(db(), QStringLiteral("update emp set op%1 = 1 where codemp = ?").arg(p), {code});
    db::Session s(m_conn, m_params);
    s.setUser(*db::loadUser(db(), code));
    return s;
}

} // namespace nomivar::test
