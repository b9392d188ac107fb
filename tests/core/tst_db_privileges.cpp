// The administrator's database account scripts/run makes, with exactly the
// rights that script grants: every command of the tool works on its own
// database, the users' accounts and roles included, and nothing else can be
// reached (server files, other databases, the accounts' table, server
// settings).
#include "db/core/accounts.h"
#include "db/core/connection.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;

namespace {

// The application password every tool run receives through NOMIVAR_PASSWORD, for the admin user
// given to the first step's "--admin admin".
const QString kAdminPassword = QStringLiteral("Clave-Admin1");

// Outcome of one tool run: code stays -1 when it timed out, is -2 when the process crashed, and is
// otherwise its exit code.
struct Run
{
    int code = -1;
    QString out, err;
};

} // namespace

class TestDbPrivileges : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_own;     // the account's database
    std::unique_ptr<test::TestDb> m_other;   // someone else's
    // Each pair is the privilege text of one GRANT line of scripts/run, with " WITH GRANT OPTION"
    // appended when the line had it, and the object it was granted on.
    QList<std::pair<QString, QString>> m_grants;   // what scripts/run grants, and on what
    // The account is created as 'm_account'@'m_host' and dropped with the same host, so both must
    // agree.
    QString m_account, m_host, m_password;
    // Name of the Qt SQL connection opened through the restricted account, used by
    // nothingOutsideItsDatabase.
    QString m_conn;

    // The test's own connection to its database, used to create and grant the account and to check
    // results.
    QSqlDatabase admin() const { return m_own->db(); }

    // Runs the command-line tool as the restricted account against its own database. All three
    // passwords go through the environment, not the arguments.
    Run tool(const QStringList &args, const QString &newPassword = {}) const
    {
        const db::ConnectionParams p = test::serverParams();
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NOMIVAR_DB_PASSWORD"), m_password);
        env.insert(QStringLiteral("NOMIVAR_PASSWORD"), kAdminPassword);
        env.insert(QStringLiteral("NOMIVAR_NEW_PASSWORD"), newPassword);
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(NOMIVARCTL_PATH), QStringList{QStringLiteral("--host"), p.host, QStringLiteral("--port"), QString::number(p.port),
                                                                QStringLiteral("--db-user"), m_account, QStringLiteral("--database"), m_own->name()}
                                                        + args);
        // Closing stdin means any prompt that reads it gets end of file at once instead of
        // waiting.
        proc.closeWriteChannel();
        Run r;
        // After two minutes the process is killed and waited for, so it is not left running; the
        // result keeps code -1.
        if (!proc.waitForFinished(120000)) {
            proc.kill();
            proc.waitForFinished();
            return r;
        }
        // A crash gets -2 so it is told apart from a timeout (-1) and from any real exit code.
        r.code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -2;
        r.out = QString::fromUtf8(proc.readAllStandardOutput());
        r.err = QString::fromUtf8(proc.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        // The grant is read from the script itself, so the test follows it.
        QFile script(QFINDTESTDATA("../../scripts/run"));
        QVERIFY2(script.open(QIODevice::ReadOnly), qPrintable(script.fileName()));
        const QString text = QString::fromUtf8(script.readAll());
        static const QRegularExpression grant(QStringLiteral("^GRANT (.+) ON (\\S+) TO 'nomivar'@'127\\.0\\.0\\.1'( WITH GRANT OPTION)?;$"),
                                              QRegularExpression::MultilineOption);
        QStringList grants;
        for (auto it = grant.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            grants << m.captured(2);
            m_grants.append({m.captured(1) + m.captured(3), m.captured(2)});
        }
        // Its database and making accounts (the users'); nothing more.
        QCOMPARE(grants, (QStringList{QStringLiteral("nomivar.*"), QStringLiteral("*.*")}));
        // The grant on *.* must be exactly CREATE USER, with no other privilege and no grant
        // option.
        QCOMPARE(m_grants.at(1).first, QStringLiteral("CREATE USER"));
        // The script must revoke everything before granting, so rights from an earlier run do not
        // survive.
        QVERIFY(text.contains(QStringLiteral("REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'nomivar'@'127.0.0.1';")));
        // Statements holding a password go to the client on standard input:
        // its arguments are visible to every process of the machine.
        static const QRegularExpression passwordInArguments(QStringLiteral("-e[\\s\\\\]+\"[^\"]*IDENTIFIED"));
        // The failure message shows the offending text from the script.
        QVERIFY2(!passwordInArguments.match(text).hasMatch(), qPrintable(passwordInArguments.match(text).captured()));

        // The own database starts empty because the first tool step creates its contents; the
        // other one is provisioned so there is something to try to reach.
        m_own = std::make_unique<test::TestDb>(test::TestDb::Empty);
        m_other = std::make_unique<test::TestDb>(test::TestDb::Provisioned);
        const quint32 tag = QRandomGenerator::global()->generate();
        // A random hex tag keeps the account name unique per run: a tag of 0x1a2b gives
        // "nvp_00001a2b"; the password is built the same way after "Pr1v-".
        m_account = QStringLiteral("nvp_%1").arg(tag, 8, 16, QLatin1Char('0'));
        m_password = QStringLiteral("Pr1v-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_host = test::serverParams().host == u"127.0.0.1" ? QStringLiteral("127.0.0.1") : QStringLiteral("%");
        const QString who = QStringLiteral("'%1'@'%2'").arg(m_account, m_host);
        db::exec(admin(), QStringLiteral("create user %1 identified by '%2'").arg(who, m_password));
        for (const auto &[privileges, on] : m_grants) {
            // The script's nomivar.* is mapped to this test's own database; any other target, such
            // as *.*, is used as written.
            const QString target = on == u"nomivar.*" ? QStringLiteral("`%1`.*").arg(m_own->name()) : on;
            const QString option = privileges.endsWith(QStringLiteral(" WITH GRANT OPTION")) ? QStringLiteral(" with grant option") : QString();
            // The grant option is cut from the privilege text and appended after the account,
            // where the statement needs it.
            db::exec(admin(), QStringLiteral("grant %1 on %2 to %3%4").arg(QString(privileges).remove(QStringLiteral(" WITH GRANT OPTION")), target, who, option));
        }

        db::ConnectionParams p = test::serverParams();
        p.user = m_account;
        p.password = m_password;
        p.database = m_own->name();
        // The account name in the connection name keeps it apart from any other connection of the
        // process.
        m_conn = QStringLiteral("restricted-") + m_account;
        QVERIFY(db::openConnection(p, m_conn).isOpen());
    }
    // Each step is guarded so a setup that failed halfway does not run statements with empty names
    // or a missing database.
    void cleanupTestCase()
    {
        if (!m_conn.isEmpty())
            db::closeConnection(m_conn);
        // Drops the user accounts the tool created for this database, such as the one from "user
        // add lectora", while m_own still exists.
        if (m_own)
            db::dropAccounts(admin(), m_own->name());
        if (m_own && !m_account.isEmpty())
            db::exec(admin(), QStringLiteral("drop user if exists '%1'@'%2'").arg(m_account, m_host));
        // The databases go last because admin() needs m_own for the statements above.
        m_other.reset();
        m_own.reset();
    }

    // Every command of the tool, in the order an office would use them,
    // run through the restricted account.
    void everyCommandOnItsOwnDatabase()
    {
        QTemporaryDir dir;
        const QString clockFile = QFINDTESTDATA("../fixtures/clock_checkinout.csv");
        QVERIFY(!clockFile.isEmpty());
        // Placeholder values for the command lines: a step with keep stores its trimmed standard
        // output under that name, and later steps write it as {NAME}.
        QMap<QString, QString> saved;     // outputs later steps use
        // One tool run: a name for failure messages, the command line, and the optional
        // placeholder that saves its output.
        struct Step
        {
            const char *name;
            QString line;
            const char *keep = nullptr;
        };
        const QList<Step> steps{
            {"create", QStringLiteral("db create --admin admin --demo")},
            {"upgrade", QStringLiteral("--user admin db upgrade")},
            {"status", QStringLiteral("--user admin db status")},
            {"department", QStringLiteral("--user admin department add Bodega"), "DEPT"},
            {"position", QStringLiteral("--user admin position add Bodeguero"), "PTO"},
            {"employee", QStringLiteral("--user admin employee add --apellido Prueba --nombre Ana --departamento {DEPT} --puesto {PTO} "
                                        "--puesto-jefe {PTO} --sueldo 4000 --fecha-ingreso 2025-01-02 --codmarcaje 123"),
             "EMP"},
            {"employees", QStringLiteral("--user admin employee list")},
            {"user add", QStringLiteral("--user admin user add lectora --name Lectora --grant 7,14")},
            {"user password", QStringLiteral("--user admin user password lectora")},
            {"users", QStringLiteral("--user admin user list")},
            {"user disable", QStringLiteral("--user admin user disable lectora")},
            {"new", QStringLiteral("--user admin payroll new --category SALARIOS --date 2026-06-30"), "PLA"},
            {"generate", QStringLiteral("--user admin payroll generate {PLA} --monthly")},
            {"add receipt", QStringLiteral("--user admin payroll add-receipt {PLA} --employee {EMP}")},
            {"set days", QStringLiteral("--user admin payroll set-days {PLA} --days 30")},
            {"recalc", QStringLiteral("--user admin payroll recalc {PLA}")},
            {"adjust", QStringLiteral("--user admin payroll adjust {PLA} --contribution lab")},
            {"clear adjustments", QStringLiteral("--user admin payroll clear-adjustments {PLA}")},
            {"copy transfer", QStringLiteral("--user admin payroll copy-transfer {PLA}")},
            {"corrections", QStringLiteral("--user admin payroll corrections {PLA}")},
            {"bank list", QStringLiteral("--user admin payroll bank-list {PLA} --debit-account 1 --pay-date 2026-06-30 --output {DIR}/banco.csv")},
            {"lines", QStringLiteral("--user admin payroll lines {PLA}")},
            {"show", QStringLiteral("--user admin payroll show {PLA}")},
            {"list", QStringLiteral("--user admin payroll list --year 2026")},
            {"approve", QStringLiteral("--user admin payroll approve {PLA} --as gerencia")},
            {"igss", QStringLiteral("--user admin igss return --year 2026 --month 6 --output {DIR}/igss.txt")},
            {"informe", QStringLiteral("--user admin report informe-empleador --year 2026 --output {DIR}/informe.xlsx")},
            {"historic", QStringLiteral("--user admin payroll historic {PLA}")},
            {"bono14 new", QStringLiteral("--user admin payroll new --category {B14} --date 2026-07-15"), "BONO"},
            {"bono14", QStringLiteral("--user admin payroll bono14 {BONO} --from 2025-07-01 --to 2026-06-30")},
            {"recalc bono14", QStringLiteral("--user admin payroll recalc-bono14 {BONO}")},
            {"aguinaldo new", QStringLiteral("--user admin payroll new --category {AGUI50} --date 2026-12-15"), "AGUI"},
            {"aguinaldo", QStringLiteral("--user admin payroll aguinaldo {AGUI} --from 2025-12-01 --to 2026-11-30")},
            {"delete lines", QStringLiteral("--user admin payroll delete-lines {AGUI}")},
            {"delete", QStringLiteral("--user admin payroll delete {AGUI}")},
            {"clock import", QStringLiteral("--user admin clock import {CLOCK} --preset checkinout --no-clock")},
            {"clock list", QStringLiteral("--user admin clock list --employee {EMP} --from 2024-01-01 --to 2026-12-31")},
            {"clock shift", QStringLiteral("--user admin clock shift --first-code 1 --last-code 1 --days 1")},
            {"settle", QStringLiteral("--user admin employee settle {EMP} --end 2026-06-30 --cause renuncia --dry-run")},
        };
        // Fixed placeholders: the output directory, two payroll category names and the clock
        // fixture file.
        saved.insert(QStringLiteral("DIR"), dir.path());
        saved.insert(QStringLiteral("B14"), QStringLiteral("BONO 14"));
        saved.insert(QStringLiteral("AGUI50"), QStringLiteral("AGUINALDO 50%"));
        saved.insert(QStringLiteral("CLOCK"), clockFile);
        for (const Step &step : steps) {
            // The line is split before placeholders are replaced, so a value with a space, like
            // "BONO 14", stays one argument, while literal words in a line can never contain a
            // space.
            QStringList args = step.line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (QString &word : args)
                for (auto it = saved.cbegin(); it != saved.cend(); ++it)
                    word.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
            // The same new password is handed to every step.
            const Run r = tool(args, QStringLiteral("Clave-Lectora1"));
            // The test stops at the first step that fails, showing its name, exit code and
            // standard error.
            QVERIFY2(r.code == 0, qPrintable(QStringLiteral("%1: exit %2\n%3").arg(QLatin1StringView(step.name)).arg(r.code).arg(r.err)));
            if (step.keep)
                saved.insert(QLatin1StringView(step.keep), r.out.trimmed());
        }
        // The Bono 14 payroll made through the restricted account has lines in detpla, checked
        // through the test's own connection.
        QVERIFY(db::scalar(admin(), QStringLiteral("select count(*) from detpla where PLAID = ?"), {saved.value(QStringLiteral("BONO"))}).toInt() > 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("banco.csv"))));
    }

    // What the account must not reach, each refused by the server.
    void nothingOutsideItsDatabase_data()
    {
        QTest::addColumn<QString>("sql");     // %1: own database, %2: other database, %3: a file
        QTest::addColumn<bool>("answered");   // answered with nothing instead of refused
        // load_file gives NULL when reading is refused, and coalesce turns that into the word
        // 'refused', so this row expects an answer, not an error.
        QTest::newRow("read a server file") << QStringLiteral("select coalesce(load_file('/etc/passwd'), 'refused')") << true;
        QTest::newRow("write a server file") << QStringLiteral("select 'x' into outfile '%3'") << false;
        QTest::newRow("dump a table to a file") << QStringLiteral("select * from emp into dumpfile '%3'") << false;
        QTest::newRow("load a server file") << QStringLiteral("load data infile '/etc/passwd' into table emp") << false;
        QTest::newRow("read another database") << QStringLiteral("select count(*) from `%2`.emp") << false;
        QTest::newRow("change another database") << QStringLiteral("delete from `%2`.emp") << false;
        QTest::newRow("create a database") << QStringLiteral("create database `%1_b`") << false;
        QTest::newRow("drop another database") << QStringLiteral("drop database `%2`") << false;
        QTest::newRow("read the accounts") << QStringLiteral("select count(*) from mysql.user") << false;
        // The account may create users but has no rights on the other database to give away.
        QTest::newRow("an account with rights elsewhere") << QStringLiteral("grant select on `%2`.* to 'intruso'@'%' identified by 'x'") << false;
        QTest::newRow("pass rights it lacks on") << QStringLiteral("grant select on `%2`.* to 'nomivar_test'@'127.0.0.1'") << false;
        QTest::newRow("read the passwords") << QStringLiteral("select count(*) from mysql.global_priv") << false;
        QTest::newRow("change a server setting") << QStringLiteral("set global max_connections = 10") << false;
        // With other sessions hidden, the count of processes of other users is 0 and the statement
        // still answers.
        QTest::newRow("see other sessions' statements") << QStringLiteral("select count(*) from information_schema.processlist where user <> substring_index(current_user(), '@', 1)") << true;
    }
    // Placeholders are replaced first; then a row marked answered must return 'refused' or '0',
    // and any other row must fail with a native error code, i.e. be refused by the server.
    void nothingOutsideItsDatabase()
    {
        QFETCH(QString, sql);
        QFETCH(bool, answered);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("fuga.txt"));
        QSqlQuery q(QSqlDatabase::database(m_conn));
        sql.replace(QStringLiteral("%1"), m_own->name()).replace(QStringLiteral("%2"), m_other->name()).replace(QStringLiteral("%3"), file);
        const bool ran = q.exec(sql);
        if (answered) {
            QVERIFY2(ran && q.next(), qPrintable(q.lastError().text()));
            const QVariant v = q.value(0);
            QVERIFY2(v.toString() == u"refused" || v.toString() == u"0", qPrintable(v.toString()));
        } else {
            QVERIFY2(!ran, qPrintable(sql));
            // A non-empty native code shows the server itself sent the error.
            QVERIFY2(!q.lastError().nativeErrorCode().isEmpty(), qPrintable(q.lastError().text()));
        }
        // Whatever happened, no file may have been written to the temporary directory.
        QVERIFY(!QFile::exists(file));
        // The other database must still exist after every row, checked through its own connection.
        QVERIFY(db::scalar(m_other->db(), QStringLiteral("select count(*) from information_schema.schemata where schema_name = ?"), {m_other->name()})
                    .toInt()
                == 1);
    }
};

QTEST_GUILESS_MAIN(TestDbPrivileges)
#include "tst_db_privileges.moc"
