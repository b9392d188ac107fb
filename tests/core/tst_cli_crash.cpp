// The tool killed (SIGKILL) in the middle of its work: waiting for a lock
// inside its transaction, after part of the lines were written, or after a
// random short delay. Afterwards the data is whole (all of the work or none
// of it, nothing duplicated, the header agreeing with the lines) and the
// same command run again finishes the job.
#include "db/core/connection.h"
#include "db/core/provision.h"
#include "db/core/users.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "personnel/core/employees.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace nomivar;

namespace {

// Password of the admin user created in initTestCase. The tool receives it through
// NOMIVAR_PASSWORD, which start sets.
const QString kPassword = QStringLiteral("Clave-Crash1");
// Enough employees for several insert batches, so a kill can land between them.
constexpr int kDoublings = 6;

// The tool commands that get killed. Each one is prepared in killedAndRunAgain and then checked
// for its own all-or-nothing state.
enum class Work { Generate, Recalc, Bono14, DeleteLines, DeleteEmployee, CreateDb };
// Where the kill lands: while the tool waits for a lock another connection
// holds inside the tool's transaction; once part of its writes are there
// (uncommitted); after a random delay.
enum class Point { Waiting, Written, Random };

} // namespace

// The enums must be declared as metatypes so QTest::addColumn and QFETCH can carry them as data
// columns.
Q_DECLARE_METATYPE(Work)
Q_DECLARE_METATYPE(Point)

class TestCliCrash : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QString m_probe;     // reads what other transactions have not committed yet
    QString m_holder;    // holds the lock the tool waits for
    // Employees with Laborando = 1 after the doublings. A finished generate, bono14 or recalc must
    // leave exactly one detpla line for each of them.
    int m_working = 0;

    // Reads committed data through the test database's own connection.
    int count(const QString &sql, const QVariantList &values = {}) const { return db::scalar(m_db->db(), sql, values).toInt(); }
    // Like count, but reads through the probe connection. Its read uncommitted isolation shows the
    // tool's writes before the tool commits them.
    int dirty(const QString &sql, const QVariantList &values = {}) const
    {
        return db::scalar(QSqlDatabase::database(m_probe), sql, values).toInt();
    }

    // Launches the tool on the given database with the server password and the admin password in
    // its environment. The write channel is closed at once, so standard input is at end of file
    // and the tool cannot block waiting for typed input.
    std::unique_ptr<QProcess> start(const QString &database, const QStringList &args) const
    {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NOMIVAR_DB_PASSWORD"), test::serverParams().password);
        env.insert(QStringLiteral("NOMIVAR_PASSWORD"), kPassword);
        proc->setProcessEnvironment(env);
        proc->start(QStringLiteral(NOMIVARCTL_PATH), test::cliServer(database) + args);
        proc->closeWriteChannel();
        return proc;
    }

    // Whether a session of the tool on `database` is waiting for a row lock.
    // The server refreshes this table only after 0.1 s without readers, so
    // it is polled slowly.
    bool toolWaits(const QString &database) const
    {
        // Joins each open InnoDB transaction to its session so the result can be limited to
        // sessions on the given database. LOCK WAIT is the state of a transaction blocked on a row
        // lock.
        return dirty(QStringLiteral("select count(*) from information_schema.innodb_trx t join information_schema.processlist p"
                                    " on p.id = t.trx_mysql_thread_id where p.db = ? and t.trx_state = 'LOCK WAIT'"),
                     {database})
               > 0;
    }

    // Polls `reached` until it holds or the tool ends; then kills the tool.
    // Returns whether the tool was still running when killed.
    static bool killWhen(QProcess &proc, const std::function<bool()> &reached, int pollMs = 1)
    {
        // waitForFinished(pollMs) acts as the pause between checks and returns early if the tool
        // exits. After 20 s the kill comes whether or not the condition has been reached.
        QElapsedTimer clock;
        clock.start();
        while (proc.state() != QProcess::NotRunning && !reached() && clock.elapsed() < 20000)
            proc.waitForFinished(pollMs);
        const bool running = proc.state() != QProcess::NotRunning;
        proc.kill();
        proc.waitForFinished(10000);
        // If the tool exited on its own between the last check and kill(), its exit status is
        // normal and the result is false. Only a tool that was still running and killed by the
        // signal counts.
        return running && proc.exitStatus() == QProcess::CrashExit;
    }

    int newPayroll(const QString &category, const QDate &date)
    {
        // Creates the payroll header through the library and returns its id, which the tool
        // commands are then given.
        db::Session s = m_db->session({}, true);
        return payroll::createPayroll(s, category, date);
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        db::createDemoData(m_db->db());
        db::createUser(m_db->db(), QStringLiteral("admin"), QStringLiteral("Administrador"), kPassword, true);
        // CODEMP, CODREF and codmarcaje are removed from the copied columns by a negative
        // lookahead, so the copies do not repeat the originals' values in those columns. Every
        // other pers column is copied.
        const QStringList copied = personnel::persColumns().filter(QRegularExpression(QStringLiteral("^(?!CODEMP$|CODREF$|codmarcaje$)")));
        // Each insert … select doubles pers, so six rounds multiply it by 64. For example, 20 rows
        // become 1280, which gives the size the next check demands and enough rows for several
        // insert batches.
        for (int i = 0; i < kDoublings; ++i)
            db::exec(m_db->db(), QStringLiteral("insert into pers (%1) select %1 from pers").arg(copied.join(QLatin1Char(','))));
        m_working = count(QStringLiteral("select count(*) from pers where Laborando = 1"));
        QVERIFY(m_working > 1000);

        db::ConnectionParams p = m_db->params();
        // The probe is a second connection named after the database. The session-level read
        // uncommitted setting is what lets dirty see uncommitted rows.
        m_probe = QStringLiteral("probe-") + p.database;
        QVERIFY(db::openConnection(p, m_probe).isOpen());
        db::exec(QSqlDatabase::database(m_probe), QStringLiteral("set session transaction isolation level read uncommitted"));
        // The holder is a third connection. In the Waiting case it takes the lock the tool then
        // waits on.
        m_holder = QStringLiteral("holder-") + p.database;
        QVERIFY(db::openConnection(p, m_holder).isOpen());
    }
    void cleanupTestCase()
    {
        // A connection is closed only if initTestCase got far enough to give it a name.
        if (!m_probe.isEmpty())
            db::closeConnection(m_probe);
        if (!m_holder.isEmpty())
            db::closeConnection(m_holder);
        m_db.reset();
    }

    void killedAndRunAgain_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<Point>("point");
        // Rows are every work crossed with every kill point, 18 combinations in all. The three
        // skipped below leave 15.
        const std::pair<const char *, Work> works[] = {{"generate", Work::Generate},
                                                       {"recalc", Work::Recalc},
                                                       {"bono14", Work::Bono14},
                                                       {"delete-lines", Work::DeleteLines},
                                                       {"employee delete", Work::DeleteEmployee},
                                                       {"db create", Work::CreateDb}};
        const std::pair<const char *, Point> points[] = {{"waiting for a lock", Point::Waiting},
                                                         {"part written", Point::Written},
                                                         {"random delay", Point::Random}};
        for (const auto &[workName, work] : works)
            for (const auto &[pointName, point] : points) {
                // A delete is one statement: nothing to catch half way.
                if (point == Point::Written && (work == Work::DeleteLines || work == Work::DeleteEmployee))
                    continue;
                // Creating a database takes no row locks.
                if (point == Point::Waiting && work == Work::CreateDb)
                    continue;
                QTest::addRow("%s, %s", workName, pointName) << work << point;
            }
    }
    void killedAndRunAgain()
    {
        QFETCH(Work, work);
        QFETCH(Point, point);
        const QStringList asAdmin{QStringLiteral("--user"), QStringLiteral("admin")};
        std::unique_ptr<test::TestDb> target;     // db create's own database
        // For db create this switches to the fresh empty database. Every other work runs against
        // m_db.
        QString database = m_db->name();
        QStringList command;
        // id holds the payroll's IDPLA for the payroll works and the employee's CODEMP for
        // employee delete. It stays 0 for db create.
        int id = 0;
        switch (work) {
        case Work::Generate:
            id = newPayroll(payroll::kSalarios, QDate(2026, 6, 30));
            command = asAdmin + QStringList{QStringLiteral("payroll"), QStringLiteral("generate"), QString::number(id), QStringLiteral("--monthly")};
            break;
        case Work::Recalc: {
            id = newPayroll(payroll::kSalarios, QDate(2026, 5, 31));
            db::Session s = m_db->session({}, true);
            // The payroll is first generated in-process and must give one line per working
            // employee before the tool recalculates it.
            QCOMPARE(payroll::generatePayroll(s, id, payroll::GenerationPeriod::Monthly), m_working);
            // Stale amounts the recalculation puts right on every line.
            db::exec(m_db->db(), QStringLiteral("update detpla set Devengado = 0, onet = 0 where PLAID = ?"), {id});
            command = asAdmin + QStringList{QStringLiteral("payroll"), QStringLiteral("recalc"), QString::number(id)};
            break;
        }
        case Work::Bono14:
            id = newPayroll(payroll::kBono14, QDate(2026, 7, 15));
            command = asAdmin + QStringList{QStringLiteral("payroll"), QStringLiteral("bono14"), QString::number(id), QStringLiteral("--from"),
                                            QStringLiteral("2025-07-01"), QStringLiteral("--to"), QStringLiteral("2026-06-30")};
            break;
        case Work::DeleteLines: {
            id = newPayroll(payroll::kSalarios, QDate(2026, 4, 30));
            db::Session s = m_db->session({}, true);
            QCOMPARE(payroll::generatePayroll(s, id, payroll::GenerationPeriod::Monthly), m_working);
            command = asAdmin + QStringList{QStringLiteral("payroll"), QStringLiteral("delete-lines"), QString::number(id)};
            break;
        }
        case Work::DeleteEmployee:
            // Adds an employee with Laborando 0, so m_working does not change. The department,
            // position, boss position and category are copied from the row with the lowest CODEMP.
            db::exec(m_db->db(), QStringLiteral("insert into pers (nombres, apellido, nombre, DEPTO, PUESTO, PUESTOJEFE, codcategoria, Laborando)"
                                                " select 'BAJA, PRUEBA', 'BAJA', 'PRUEBA', DEPTO, PUESTO, PUESTOJEFE, codcategoria, 0"
                                                " from pers order by CODEMP limit 1"));
            // The new employee's code is read back as the highest CODEMP.
            id = count(QStringLiteral("select max(CODEMP) from pers"));
            command = asAdmin + QStringList{QStringLiteral("employee"), QStringLiteral("delete"), QString::number(id)};
            break;
        case Work::CreateDb:
            target = std::make_unique<test::TestDb>(test::TestDb::Empty);
            database = target->name();
            // Takes --admin naming the user to create, rather than the --user options the other
            // commands get.
            command = {QStringLiteral("db"), QStringLiteral("create"), QStringLiteral("--admin"), QStringLiteral("admin"), QStringLiteral("--demo")};
            break;
        }
        // Counts the target database's tables through the probe. It serves the Written kill point
        // and the check of whether db create finished.
        const auto tables = [&] {
            return dirty(QStringLiteral("select count(*) from information_schema.tables where table_schema = ?"), {database});
        };

        // The holder takes the lock the tool's transaction needs first: the
        // payroll's header, or the employee's row.
        QSqlDatabase holder = QSqlDatabase::database(m_holder);
        const bool holding = point == Point::Waiting;
        if (holding) {
            // The share lock lasts until the rollback that follows the kill. The tool's
            // transaction needs the same row and so blocks behind it.
            QVERIFY(holder.transaction());
            if (work == Work::DeleteEmployee)
                db::exec(holder, QStringLiteral("select CODEMP from pers where CODEMP = ? lock in share mode"), {id});
            else
                db::exec(holder, QStringLiteral("select IDPLA from pla where IDPLA = ? lock in share mode"), {id});
        }
        std::unique_ptr<QProcess> proc = start(database, command);
        bool killed = false;
        // A delay from 0 to 349 ms, drawn afresh for each row.
        const int delay = int(QRandomGenerator::global()->bounded(350));
        switch (point) {
        case Point::Waiting:
            // Polled every 150 ms because of the slow refresh described at toolWaits. The holder
            // releases its lock only after the kill, so the killed tool never got past the wait.
            killed = killWhen(*proc, [&] { return toolWaits(database); }, 150);
            holder.rollback();
            break;
        case Point::Written:
            // Polls every 1 ms with dirty reads for the first sign of uncommitted work. For
            // generate and bono14 that is any line; for recalc it is a line whose Devengado is no
            // longer 0; for db create it is at least 10 tables.
            killed = killWhen(*proc, [&] {
                switch (work) {
                case Work::Generate:
                case Work::Bono14:
                    return dirty(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}) > 0;
                case Work::Recalc:
                    return dirty(QStringLiteral("select count(*) from detpla where PLAID = ? and Devengado <> 0"), {id}) > 0;
                case Work::CreateDb:
                    return tables() >= 10;
                default:
                    return true;
                }
            });
            break;
        case Point::Random: {
            QElapsedTimer clock;
            clock.start();
            // The result is ignored, because with a random delay the tool may already have
            // finished and that is a valid outcome.
            killWhen(*proc, [&] { return clock.elapsed() >= delay; });
            qInfo("killed after %d ms", delay);
            break;
        }
        }
        // For the Waiting and Written points the kill must land while the tool still runs,
        // otherwise the row tested nothing.
        if (point != Point::Random)
            QVERIFY2(killed, "the tool finished before the kill point");

        // Whole after the kill: all of the work or none of it.
        const int lines = id > 0 && work != Work::DeleteEmployee ? count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}) : 0;
        const int distinct = id > 0 ? count(QStringLiteral("select count(distinct PERSONAL) from detpla where PLAID = ?"), {id}) : 0;
        // Equal counts mean no employee has two lines in the payroll, so nothing was duplicated.
        QCOMPARE(distinct, lines);
        // No detpla line anywhere may refer to an employee missing from pers. This catches an
        // employee delete that left its lines behind.
        QCOMPARE(count(QStringLiteral("select count(*) from detpla d left join pers p on p.CODEMP = d.PERSONAL where p.CODEMP is null")), 0);
        bool done = false;     // whether the killed run had committed its work
        switch (work) {
        case Work::Generate:
        case Work::Bono14: {
            // A killed generation leaves either no lines or one line per working employee. Lines
            // that are present mean the run had committed.
            QVERIFY2(lines == 0 || lines == m_working, qPrintable(QString::number(lines)));
            done = lines > 0;
            if (work == Work::Bono14) {
                // The header must agree with the lines. It must be marked as a bono payroll with
                // bono_fecha_inicial set exactly when the lines exist.
                const int marked = count(QStringLiteral("select count(*) from pla where IDPLA = ? and PlanillaBono = 1 and bono_fecha_inicial is not null"), {id});
                QCOMPARE(marked, done ? 1 : 0);
            }
            break;
        }
        case Work::Recalc: {
            // Recalc never removes lines. done stays false because the rerun of a recalculation is
            // expected to exit 0 either way.
            QCOMPARE(lines, m_working);
            const int stale = count(QStringLiteral("select count(*) from detpla where PLAID = ? and Devengado = 0"), {id});
            // Every line still at zero means the recalc had not committed, and none at zero means
            // it had. Any count in between fails the check.
            QVERIFY2(stale == 0 || stale == m_working, qPrintable(QString::number(stale)));
            break;
        }
        case Work::DeleteLines:
            // Either every line or none remains. done stays false because deleting the lines again
            // is expected to exit 0.
            QVERIFY2(lines == 0 || lines == m_working, qPrintable(QString::number(lines)));
            break;
        case Work::DeleteEmployee:
            // The employee is gone only if the delete had committed.
            done = count(QStringLiteral("select count(*) from pers where CODEMP = ?"), {id}) == 0;
            break;
        case Work::CreateDb:
            // db create counts as finished when tables exist and creacion_en_curso is gone. Tables
            // that exist while creacion_en_curso is still there count as an interrupted creation,
            // which the rerun must complete with exit 0.
            done = count(QStringLiteral("select count(*) from information_schema.tables where table_schema = ? and table_name = 'creacion_en_curso'"),
                         {database})
                       == 0
                   && tables() > 0;
            break;
        }

        // The same command again finishes the job, or says it was done.
        std::unique_ptr<QProcess> again = start(database, command);
        // The rerun gets up to 60 s because it may redo the whole job over the doubled staff.
        QVERIFY(again->waitForFinished(60000));
        const QString err = QString::fromUtf8(again->readAllStandardError());
        // Unfinished work must complete with exit 0. Work the killed run had committed must be
        // refused with exit 1 and a message on standard error.
        if (!done) {
            QVERIFY2(again->exitCode() == 0, qPrintable(err));
        } else {
            QCOMPARE(again->exitCode(), 1);
            QVERIFY2(!err.isEmpty(), "refused without a word");
        }
        switch (work) {
        case Work::Generate:
        case Work::Bono14:
            // Exactly one line per working employee, however the work was split between the two
            // runs.
            QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}), m_working);
            QCOMPARE(count(QStringLiteral("select count(distinct PERSONAL) from detpla where PLAID = ?"), {id}), m_working);
            if (done)
                QVERIFY2(err.contains(payroll::msg::alreadyGenerated()), qPrintable(err));
            break;
        case Work::Recalc:
            QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ? and Devengado = 0"), {id}), 0);
            break;
        case Work::DeleteLines:
            QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}), 0);
            break;
        case Work::DeleteEmployee:
            QCOMPARE(count(QStringLiteral("select count(*) from pers where CODEMP = ?"), {id}), 0);
            break;
        case Work::CreateDb: {
            // Checks db create through db status, logging in as the admin it created with
            // kPassword. The counts must match a complete demo creation: 1 emp row and 20 pers
            // rows.
            const test::CliRun status = test::runCli(test::cliServer(database) + asAdmin + QStringList{QStringLiteral("db"), QStringLiteral("status")}, kPassword);
            QVERIFY2(status.code == 0, qPrintable(status.err));
            QVERIFY2(status.out.contains(QLatin1StringView("\nemp: 1\n")) && status.out.contains(QLatin1StringView("\npers: 20\n")),
                     qPrintable(status.out));
            break;
        }
        }
    }
};

QTEST_GUILESS_MAIN(TestCliCrash)
#include "tst_cli_crash.moc"
