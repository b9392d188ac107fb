#pragma once
#include "db/core/connection.h"
#include "db/core/session.h"

#include <QString>

namespace nomivar::test {

// Server given by NOMIVAR_TEST_DB_HOST/PORT/USER/PASSWORD (scripts/test sets
// them for the server it starts).
bool serverConfigured();
db::ConnectionParams serverParams();

// A uniquely named database on the test server, dropped on destruction.
// With `provision` it holds the full current schema and the functions.
class TestDb
{
public:
    enum Kind { Empty, Provisioned };
    explicit TestDb(Kind kind = Provisioned);
    // On the given server (a node of the test cluster) instead.
    TestDb(Kind kind, const db::ConnectionParams &server);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    QSqlDatabase db() const;
    db::ConnectionParams params() const { return m_params; }
    QString name() const { return m_params.database; }
    QString connectionName() const { return m_conn; }

    // A session on this database with a user holding the given flags
    // (op<code> = 1); `programmer` holds everything.
    db::Session session(const QList<int> &permissions, bool programmer = false) const;

private:
    db::ConnectionParams m_params;
    QString m_conn;
};

} // namespace nomivar::test

// Skips the current test function when no server was given.
#define NOMIVAR_REQUIRE_SERVER()                                                              \
    do {                                                                                      \
        if (!nomivar::test::serverConfigured())                                               \
            QSKIP("NOMIVAR_TEST_DB_HOST no está definido: no hay servidor de pruebas");        \
    } while (0)
