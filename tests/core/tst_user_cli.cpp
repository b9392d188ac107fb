// Users from the command line: list, add, password and disable with the
// users window's permission (5) and rules, and password hashes that are
// never cut on a database that still has the narrow password column.
#include "db/core/connection.h"
#include "db/core/login.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QtTest>

using namespace nomivar;
using Run = test::CliRun;

// Runs the command-line tool as a child process against one TestDb shared by every test function.
// Qt runs the slots in declaration order, and refusals counts active users against all users, so
// it must run before passwordThenDisable disables cajero.
class TestUserCli : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;

    // A null newPassword unsets NOMIVAR_NEW_PASSWORD, while an empty non-null one sets it empty,
    // so the two cases reach the tool differently. The tool is run as `user` with Clave-9, the
    // password initTestCase gives every user.
    Run ctl(const QString &user, const QStringList &args, const QString &newPassword = QStringLiteral("Nueva-77"))
    {
        if (newPassword.isNull())
            qunsetenv("NOMIVAR_NEW_PASSWORD");
        else
            qputenv("NOMIVAR_NEW_PASSWORD", newPassword.toUtf8());
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), user} + args, QStringLiteral("Clave-9"));
    }
    // Returns the first column of the first row of sql on the shared database.
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(m_db->db(), sql, args); }
    // The server checks the password, against the user's own account.
    bool canLogIn(const QString &code, const QString &password) const
    {
        // Targets the test server and database, with the test's own server account as the only
        // database account to try.
        db::LoginRequest r;
        r.server = m_db->params().host;
        r.port = QString::number(m_db->params().port);
        r.database = m_db->name();
        r.userCode = code;
        r.password = password;
        db::Session s;
        // Only LoginStatus::Open counts as logged in.
        const bool open = db::login(s, QStringLiteral("user-cli-login"), r, {{m_db->params().user, m_db->params().password}}).status
                          == db::LoginStatus::Open;
        // The named connection is closed after each attempt so the next call can open it again
        // under the same name.
        db::closeConnection(QStringLiteral("user-cli-login"));
        return open;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        qputenv("TEMP", QDir::tempPath().toLocal8Bit());
        m_db = std::make_unique<test::TestDb>();
        const QSqlDatabase d = m_db->db();
        // The final true makes jefa a programmer, which the list test shows as "SI".
        db::createUser(d, QStringLiteral("jefa"), QStringLiteral("Jefa de Sistemas"), QStringLiteral("Clave-9"), true);
        db::createUser(d, QStringLiteral("rrhh"), QStringLiteral("Recursos Humanos"), QStringLiteral("Clave-9"));
        // rrhh gets op5, the users window's permission, and cajero gets op7 and op8 but not op5,
        // so cajero is refused by every user command.
        db::exec(d, QStringLiteral("update emp set op5 = 1 where codemp = 'rrhh'"));
        db::createUser(d, QStringLiteral("cajero"), QStringLiteral("Cajero"), QStringLiteral("Clave-9"));
        db::exec(d, QStringLiteral("update emp set op7 = 1, op8 = 1 where codemp = 'cajero'"));
    }
    void cleanupTestCase()
    {
        // Unsetting the variable keeps the last value from reaching later tests in this process.
        qunsetenv("NOMIVAR_NEW_PASSWORD");
        m_db.reset();
    }

    void listShowsUsersAndTheirPermissions()
    {
        const Run r = ctl(QStringLiteral("rrhh"), {QStringLiteral("user"), QStringLiteral("list")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A header line, then one CSV line per user; the permission list is quoted because it
        // holds commas, e.g. "7,8" for cajero. jefa shows an empty list even though she is a
        // programmer.
        QCOMPARE(lines.value(0), QStringLiteral("codigo,nombre,activo,programador,permisos"));
        QVERIFY2(lines.contains(QStringLiteral("cajero,\"Cajero\",SI,NO,\"7,8\"")), qPrintable(r.out));
        QVERIFY2(lines.contains(QStringLiteral("jefa,\"Jefa de Sistemas\",SI,SI,\"\"")), qPrintable(r.out));
        // Ordered by name.
        QVERIFY(r.out.indexOf(QLatin1StringView("cajero,")) < r.out.indexOf(QLatin1StringView("jefa,")));
        QVERIFY(r.out.indexOf(QLatin1StringView("jefa,")) < r.out.indexOf(QLatin1StringView("rrhh,")));
    }

    void addCreatesAUserWhoCanLogIn()
    {
        // --grant takes codes in any order; 7, 14 and 8 each set one flag, which the sum of 3
        // below checks.
        const Run r = ctl(QStringLiteral("rrhh"), {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ana"), QStringLiteral("--name"),
                                                   QStringLiteral("Ana López"), QStringLiteral("--grant"), QStringLiteral("7,14,8")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select Nombre, Activo, Programador, op7, op8, op14, op5, contrasenia from emp where codemp = 'ana'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Ana López"));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toInt() + q.value(4).toInt() + q.value(5).toInt(), 3);
        QCOMPARE(q.value(6).toInt(), 0);
        QVERIFY(q.value(7).isNull());   // the server keeps it
        // The password comes from ctl's default NOMIVAR_NEW_PASSWORD, "Nueva-77".
        QVERIFY(canLogIn(QStringLiteral("ana"), QStringLiteral("Nueva-77")));
    }

    // Each row gives the acting user, the arguments, the new password, the expected exit code and
    // a piece of stderr. Exit code 2 marks bad usage (unknown option, missing --name, non-numeric
    // --grant), and 1 marks a refused operation.
    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("newPassword");   // null: not given
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString user = QStringLiteral("user"), add = QStringLiteral("add");
        const QString noPermission = QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ...");
        QTest::newRow("list without permission 5") << QStringLiteral("cajero") << QStringList{user, QStringLiteral("list")}
                                                   << QStringLiteral("x") << 1 << noPermission;
        QTest::newRow("add without permission 5")
            << QStringLiteral("cajero") << QStringList{user, add, QStringLiteral("b1"), QStringLiteral("--name"), QStringLiteral("B")}
            << QStringLiteral("x") << 1 << noPermission;
        QTest::newRow("programmer made by a non-programmer")
            << QStringLiteral("rrhh")
            << QStringList{user, add, QStringLiteral("b2"), QStringLiteral("--name"), QStringLiteral("B"), QStringLiteral("--programmer")}
            << QStringLiteral("x") << 1 << QStringLiteral("Solo un programador");
        // Refused even when jefa, a programmer, asks for it.
        QTest::newRow("permission 1 has no box")
            << QStringLiteral("jefa") << QStringList{user, add, QStringLiteral("b3"), QStringLiteral("--name"), QStringLiteral("B"),
                                                     QStringLiteral("--grant"), QStringLiteral("1")}
            << QStringLiteral("x") << 1 << QStringLiteral("No existe el permiso 1");
        QTest::newRow("permission 20 does not exist")
            << QStringLiteral("jefa") << QStringList{user, add, QStringLiteral("b4"), QStringLiteral("--name"), QStringLiteral("B"),
                                                     QStringLiteral("--grant"), QStringLiteral("5,20")}
            << QStringLiteral("x") << 1 << QStringLiteral("No existe el permiso 20");
        QTest::newRow("grant not numbers")
            << QStringLiteral("jefa") << QStringList{user, add, QStringLiteral("b5"), QStringLiteral("--name"), QStringLiteral("B"),
                                                     QStringLiteral("--grant"), QStringLiteral("siete")}
            << QStringLiteral("x") << 2 << QStringLiteral("--grant");
        QTest::newRow("code in use") << QStringLiteral("jefa")
                                     << QStringList{user, add, QStringLiteral("cajero"), QStringLiteral("--name"), QStringLiteral("Otro")}
                                     << QStringLiteral("x") << 1 << QStringLiteral("Ya existe un usuario con el código cajero");
        QTest::newRow("no name") << QStringLiteral("jefa") << QStringList{user, add, QStringLiteral("b6")} << QStringLiteral("x") << 2
                                 << QStringLiteral("--name");
        // QString() leaves the variable unset, and with no terminal to ask the tool fails naming
        // the variable.
        QTest::newRow("no new password and no terminal")
            << QStringLiteral("jefa") << QStringList{user, add, QStringLiteral("b7"), QStringLiteral("--name"), QStringLiteral("B")}
            << QString() << 1 << QStringLiteral("NOMIVAR_NEW_PASSWORD");
        // QStringLiteral("") is not null, so the variable is set but empty.
        QTest::newRow("empty new password")
            << QStringLiteral("jefa") << QStringList{user, QStringLiteral("password"), QStringLiteral("cajero")} << QStringLiteral("") << 1
            << QStringLiteral("no puede quedar vacía");
        QTest::newRow("unknown option") << QStringLiteral("jefa")
                                        << QStringList{user, add, QStringLiteral("b8"), QStringLiteral("--name"), QStringLiteral("B"),
                                                       QStringLiteral("--admin"), QStringLiteral("1")}
                                        << QStringLiteral("x") << 2 << QStringLiteral("Opción desconocida: --admin");
        QTest::newRow("unknown user") << QStringLiteral("jefa") << QStringList{user, QStringLiteral("disable"), QStringLiteral("nadie")}
                                      << QStringLiteral("x") << 1 << QStringLiteral("No existe el usuario nadie");
        QTest::newRow("a programmer is left to programmers")
            << QStringLiteral("rrhh") << QStringList{user, QStringLiteral("disable"), QStringLiteral("jefa")} << QStringLiteral("x") << 1
            << QStringLiteral("Solo un programador");
    }
    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, args);
        QFETCH(QString, newPassword);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The user count and every stored password are taken before the command so that a refused
        // command can be shown to have written nothing.
        const int users = value(QStringLiteral("select count(*) from emp")).toInt();
        const QString hashes = value(QStringLiteral("select group_concat(contrasenia order by codemp) from emp")).toString();
        const Run r = ctl(user, args, newPassword);
        QCOMPARE(r.code, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(value(QStringLiteral("select count(*) from emp")).toInt(), users);
        QCOMPARE(value(QStringLiteral("select group_concat(contrasenia order by codemp) from emp")).toString(), hashes);
        // Compares active users with all users, which holds only while nobody has been disabled
        // yet.
        QCOMPARE(value(QStringLiteral("select count(*) from emp where Activo = 1")).toInt(), users);
    }

    void passwordThenDisable()
    {
        // The new password contains a space, which must reach the tool unchanged through the
        // environment.
        Run r = ctl(QStringLiteral("rrhh"), {QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("cajero")}, QStringLiteral("Otra-clave 8"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(canLogIn(QStringLiteral("cajero"), QStringLiteral("Otra-clave 8")));
        QVERIFY(!canLogIn(QStringLiteral("cajero"), QStringLiteral("Clave-9")));

        r = ctl(QStringLiteral("rrhh"), {QStringLiteral("user"), QStringLiteral("disable"), QStringLiteral("cajero")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(value(QStringLiteral("select Activo from emp where codemp = 'cajero'")).toInt(), 0);
        // Once disabled, cajero cannot log in even with the correct new password.
        QVERIFY(!canLogIn(QStringLiteral("cajero"), QStringLiteral("Otra-clave 8")));
    }

    // A database from before the hashed passwords: the column is widened as
    // part of the write, never a hash cut to 50 characters.
    void passwordsOnANarrowColumnAreNeverCut_data()
    {
        // Each row gives the command and the code of the user whose stored password is checked
        // afterwards.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("code");
        QTest::newRow("user password") << QStringList{QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("viejo")}
                                       << QStringLiteral("viejo");
        QTest::newRow("user add") << QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("nuevo"), QStringLiteral("--name"),
                                                 QStringLiteral("Nuevo")}
                                  << QStringLiteral("nuevo");
    }
    void passwordsOnANarrowColumnAreNeverCut()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, code);
        // A separate database for each row, because the changes below alter the shared one's
        // password column.
        test::TestDb old;
        const QSqlDatabase d = old.db();
        // Nor does it keep its users as server accounts yet.
        db::exec(d, QStringLiteral("drop procedure cuenta_crear"));
        db::exec(d, QStringLiteral("delete from actualizaciones where codactualizacion = 40"));
        // Clear passwords, as such a database holds them.
        db::exec(d, QStringLiteral("ALTER TABLE emp CHANGE contrasenia contrasenia varchar(50) DEFAULT NULL"));
        db::exec(d, QStringLiteral("insert into emp (codemp, Nombre, Activo, Programador, contrasenia) values "
                                   "('jefa', 'Jefa', 1, 1, 'Clave-9'), ('viejo', 'Viejo', 1, 0, 'Clave-1')"));
        // ctl is not used, because it always targets m_db; the environment is set here directly,
        // and the 19-character password makes a long hash.
        qputenv("NOMIVAR_NEW_PASSWORD", "Larga-y-segura-2026");
        const Run r = test::runCli(test::cliServer(old.name()) + QStringList{QStringLiteral("--user"), QStringLiteral("jefa")} + args,
                                   QStringLiteral("Clave-9"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString stored = db::scalar(d, QStringLiteral("select contrasenia from emp where codemp = ?"), {code}).toString();
        // A hash longer than 50 characters shows the varchar(50) column did not cut it.
        QVERIFY2(db::isPasswordHash(stored) && stored.size() > 50, qPrintable(stored));
        // The stored hash must also verify against the password, not just look like a hash.
        QVERIFY(db::authenticate(d, code, QStringLiteral("Larga-y-segura-2026")).has_value());
    }
};

QTEST_MAIN(TestUserCli)
#include "tst_user_cli.moc"
