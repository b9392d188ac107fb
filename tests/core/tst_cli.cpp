// The command-line tool as an operator runs it: creation, status, upgrade,
// and every kind of bad input ending in a message and a non-zero exit.
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QtTest>

using namespace nomivar;

namespace {

using Run = test::CliRun;

// Runs the command-line tool through test::runCli with the given arguments. The password defaults
// to Secreta-9, and rows that test a wrong password pass their own.
Run ctl(const QStringList &args, const QString &password = QStringLiteral("Secreta-9"))
{
    return test::runCli(args, password);
}

// Builds the arguments that point the tool at a database on the test server, with an optional
// port. An empty port is passed on to test::cliServer unchanged.
QStringList server(const QString &database, const QString &port = {})
{
    return test::cliServer(database, port);
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;

private slots:
    void initTestCase()
    {
        // m_db starts empty and createStatusUpgrade fills it. wrongPasswordAndEmptyDatabase relies
        // on that user existing, so these slots depend on Qt Test running them in declaration
        // order.
        NOMIVAR_REQUIRE_SERVER();
        qputenv("TEMP", QDir::tempPath().toLocal8Bit());
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
    }
    void cleanupTestCase() { m_db.reset(); }

    void createStatusUpgrade()
    {
        Run r = ctl(server(m_db->name()) << QStringLiteral("db") << QStringLiteral("create") << QStringLiteral("--admin")
                                         << QStringLiteral("jefa") << QStringLiteral("--demo"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Creation applies the upgrades and reports each one as applied. The output is checked for
        // two of them, by number and title.
        QVERIFY(r.out.contains(QStringLiteral("30 Contraseñas cifradas: aplicada")));
        // A new database upgrades without a single warning.
        QVERIFY2(!r.err.contains(QLatin1StringView("Aviso")), qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1StringView("10 Tabla Dias, Campos Varios: aplicada\n")), qPrintable(r.out));

        r = ctl(server(m_db->name()) << QStringLiteral("--user") << QStringLiteral("jefa") << QStringLiteral("db") << QStringLiteral("status"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Status must list exactly this sequence of applied upgrade numbers. The --demo data must
        // give 20 rows in pers and 3 in deptos.
        QVERIFY(r.out.contains(QLatin1StringView("actualizaciones: 1,2,3,4,5,6,10,12,13,14,15,16,17,18,19,20,21,22,28,29,30")));
        QVERIFY(r.out.contains(QLatin1StringView("pers: 20\n")));
        QVERIFY(r.out.contains(QLatin1StringView("deptos: 3\n")));

        r = ctl(server(m_db->name()) << QStringLiteral("--user") << QStringLiteral("jefa") << QStringLiteral("db") << QStringLiteral("upgrade"));
        // Running upgrade on a database that creation has just brought up to date must still exit
        // 0.
        QVERIFY2(r.code == 0, qPrintable(r.err));

        // A second creation refuses and leaves the data alone.
        r = ctl(server(m_db->name()) << QStringLiteral("db") << QStringLiteral("create") << QStringLiteral("--admin") << QStringLiteral("otro"));
        // Exit code 1 marks a refusal once the tool is talking to the server. The usage errors in
        // badInput get code 2 instead.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QLatin1StringView("ya contiene tablas")));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QStringList status{QStringLiteral("--user"), QStringLiteral("jefa"), QStringLiteral("db"), QStringLiteral("status")};
        // Exit codes in these rows: 2 for a malformed command line (a port that is not a number,
        // an unknown command, no --user), and 1 for failures met on the server side (port 1 with
        // nobody listening, a database that does not exist).
        QTest::newRow("port not a number") << (server(QStringLiteral("x"), QStringLiteral("abc")) + status) << QStringLiteral("Secreta-9")
                                           << 2 << QStringLiteral("El puerto debe ser un número");
        QTest::newRow("nobody listening") << (server(QStringLiteral("x"), QStringLiteral("1")) + status) << QStringLiteral("Secreta-9") << 1
                                          << QStringLiteral("No se ha podido establecer la conectividad");
        // Uses the same arguments as the previous row, but checks that the message also names the
        // port that did not answer.
        QTest::newRow("nobody listening, said so") << (server(QStringLiteral("x"), QStringLiteral("1")) + status) << QStringLiteral("Secreta-9")
                                                   << 1 << QStringLiteral(":1: no responde o no existe.");
        QTest::newRow("missing database") << (server(QStringLiteral("no_existe_nvt")) + status) << QStringLiteral("Secreta-9") << 1
                                          << QStringLiteral("No existe la base de datos \"no_existe_nvt\"");
        QTest::newRow("unknown command") << (server(QStringLiteral("x")) << QStringLiteral("volar")) << QStringLiteral("Secreta-9") << 2
                                         << QStringLiteral("uso: nomivarctl");
        QTest::newRow("missing user") << (server(QStringLiteral("x")) << QStringLiteral("db") << QStringLiteral("status"))
                                      << QStringLiteral("Secreta-9") << 2 << QStringLiteral("Falta la opción --user");
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = ctl(args, password);
        QCOMPARE(r.code, exitCode);
        // The expected message only has to be contained in standard error, so surrounding text may
        // vary.
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void wrongPasswordAndEmptyDatabase()
    {
        // Uses the user created by createStatusUpgrade, so the password otra must be rejected as
        // invalid credentials.
        Run r = ctl(server(m_db->name()) << QStringLiteral("--user") << QStringLiteral("jefa") << QStringLiteral("db") << QStringLiteral("status"),
                    QStringLiteral("otra"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("CREDENCIALES INVÁLIDAS O USUARIO INACTIVO ...")), qPrintable(r.err));

        // A second, fresh empty database. Status on it must exit 1 and say that it lacks the
        // tables.
        test::TestDb empty(test::TestDb::Empty);
        r = ctl(server(empty.name()) << QStringLiteral("--user") << QStringLiteral("jefa") << QStringLiteral("db") << QStringLiteral("status"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1StringView("no contiene las tablas")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
