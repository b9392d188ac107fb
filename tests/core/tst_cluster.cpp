// Operators on different servers of a cluster (the three of scripts/cluster,
// which scripts/test starts). Each server takes writes and knows nothing of
// the other servers' locks until a transaction commits: nothing may be paid
// or stored twice all the same, a change refused by the cluster is run again
// without losing the other operator's, and a server that dies costs only the
// operation it was running.
#include "attendance/core/clockimport.h"
#include "base/core/errors.h"
#include "db/core/connectattempt.h"
#include "db/core/connection.h"
#include "db/core/failover.h"
#include "db/core/guards.h"
#include "db/core/provision.h"
#include "db/core/users.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "settlement/core/settlement.h"
#include "tests/support/cli.h"
#include "tests/support/cluster.h"
#include "tests/support/testdb.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <thread>

using namespace nomivar;
using namespace nomivar::payroll;

namespace {

const QString kPassword = QStringLiteral("Clave-Grupo1");

// February of 2024: `codes` punch 40 times a day, five minutes apart.
attendance::ClockSheet punchSheet(const QList<int> &codes, int month)
{
    QByteArray text("R,C,E,F,H\n");
    for (int d = 1; d <= 28; ++d)
        for (int code : codes)
            for (int m = 0; m < 40; ++m)
                text += QStringLiteral("1,%1,%2,%3/%4/2024,%5:%6\n")
                            .arg(code)
                            .arg(m == 0 ? 1 : 2)
                            .arg(d, 2, 10, QLatin1Char('0'))
                            .arg(month, 2, 10, QLatin1Char('0'))
                            .arg(6 + m / 10)
                            .arg(m % 10 * 5, 2, 10, QLatin1Char('0'))
                            .toLatin1();
    return attendance::parseClockText(text, true);
}

attendance::ImportOptions relojOptions()
{
    attendance::ImportOptions o;
    o.format = attendance::clockPreset(QStringLiteral("reloj")).format;
    o.loadDate = QDate(2024, 3, 9);
    o.batchRows = 100;
    return o;
}

} // namespace

class TestCluster : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;   // on the first server
    QList<db::ConnectionParams> m_nodes;
    int m_working = 0;

    int count(const QString &sql, const QVariantList &values = {}) const { return db::scalar(m_db->db(), sql, values).toInt(); }

    // A session of the test's user on server `node` (0-based), its own connection.
    db::Session sessionOn(int node, const QString &name, const db::Session &like)
    {
        db::ConnectionParams p = m_nodes[node];
        p.database = m_db->name();
        db::openConnection(p, name);
        db::Session s(name, p);
        s.setUser(*like.user());
        return s;
    }

    test::CliRun runToolOn(int node, const QStringList &args)
    {
        return test::runCli(test::cliServer(m_db->name(), QString::number(m_nodes[node].port)) + QStringList{QStringLiteral("--user"), QStringLiteral("admin")}
                                + args,
                            kPassword);
    }

    int duplicatePunches() const
    {
        return count(QStringLiteral("select count(*) from (select 1 from regingresos group by CodEmp, Anio, Mes, Dia, H, M having count(*) > 1) x"));
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_CLUSTER();
        m_nodes = test::clusterNodes();
        QCOMPARE(m_nodes.size(), 3);
        m_db = std::make_unique<test::TestDb>(test::TestDb::Provisioned, m_nodes[0]);
        db::createDemoData(m_db->db());
        db::createUser(m_db->db(), QStringLiteral("admin"), QStringLiteral("Administrador"), kPassword, true);
        m_working = count(QStringLiteral("select count(*) from pers where Laborando = 1"));
        QVERIFY(m_working > 0);
    }
    void cleanupTestCase() { m_db.reset(); }

    // Each table has a primary key: the cluster replicates a row by it.
    void everyTableHasAKey()
    {
        const QString missing = db::scalar(m_db->db(), QStringLiteral(
            "select group_concat(t.table_name) from information_schema.tables t where t.table_schema = database()"
            " and t.table_type = 'BASE TABLE' and not exists (select 1 from information_schema.table_constraints c"
            " where c.table_schema = t.table_schema and c.table_name = t.table_name and c.constraint_type = 'PRIMARY KEY')")).toString();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // A list of servers: the first that answers is used; a refused account
    // is the same on every server and ends the search.
    void severalServersTheFirstThatAnswers()
    {
        db::ConnectionParams p = m_nodes[1];
        p.database = m_db->name();
        p.host = QStringLiteral("%1:%2, %3:%4").arg(p.host).arg(m_nodes[0].port + 7).arg(p.host).arg(m_nodes[1].port);
        QCOMPARE(db::serverList(p).size(), 2);
        QVERIFY(db::tryOpenConnection(p, QStringLiteral("several")).ok);
        QCOMPARE(db::scalar(db::openConnection(p, QStringLiteral("several")), QStringLiteral("select @@port")).toInt(), m_nodes[1].port);
        db::closeConnection(QStringLiteral("several"));
        p.password += QStringLiteral("-mal");
        p.host = QStringLiteral("%1:%2,%1:%3").arg(m_nodes[0].host).arg(m_nodes[0].port).arg(m_nodes[1].port);
        const db::ConnectAttempt refused = db::tryOpenConnection(p, QStringLiteral("several"));
        QVERIFY(!refused.ok);
        QCOMPARE(refused.code, QStringLiteral("1045"));
        QVERIFY2(refused.message.contains(p.user), qPrintable(refused.message));
    }

    // Two operators generate one payroll, each on his own server. The first
    // is still inside his transaction when the second one's commit lands:
    // the first is refused at his commit and, trying again, finds the
    // payroll generated. Then the tool twice at once, a few times over.
    void twoServersGenerateOnePayroll()
    {
        db::Session admin = m_db->session({}, true);
        db::Session a = sessionOn(0, QStringLiteral("gen-a"), admin);
        db::Session b = sessionOn(1, QStringLiteral("gen-b"), admin);
        auto close = qScopeGuard([] {
            db::closeConnection(QStringLiteral("gen-a"));
            db::closeConnection(QStringLiteral("gen-b"));
        });
        const int id = createPayroll(a, kSalarios, QDate(2026, 6, 30), QStringLiteral("Dos oficinas"));
        {
            db::Transaction first(a.db());
            QCOMPARE(generatePayroll(a, id, GenerationPeriod::Monthly), m_working);
            QCOMPARE(generatePayroll(b, id, GenerationPeriod::Monthly), m_working);
            try {
                first.commit();
                QFAIL("both generations were committed");
            } catch (const db::ConflictError &e) {
                QCOMPARE(e.message(), db::conflictMessage());
            }
        }
        try {
            generatePayroll(a, id, GenerationPeriod::Monthly);
            QFAIL("the payroll was generated twice");
        } catch (const RuleError &e) {
            QCOMPARE(e.message(), msg::alreadyGenerated());
        }
        QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}), m_working);

        for (int round = 0; round < 3; ++round) {
            const int again = createPayroll(a, kSalarios, QDate(2026, 7, 31), QStringLiteral("Vuelta %1").arg(round));
            test::CliRun one, two;
            std::thread t1([&] { one = runToolOn(0, {QStringLiteral("payroll"), QStringLiteral("generate"), QString::number(again), QStringLiteral("--monthly")}); });
            std::thread t2([&] { two = runToolOn(1, {QStringLiteral("payroll"), QStringLiteral("generate"), QString::number(again), QStringLiteral("--monthly")}); });
            t1.join();
            t2.join();
            QVERIFY2((one.code == 0) != (two.code == 0), qPrintable(one.err + two.err));
            const test::CliRun &refused = one.code == 0 ? two : one;
            QCOMPARE(refused.code, 1);
            QVERIFY2(refused.err.contains(msg::alreadyGenerated()), qPrintable(refused.err));
            QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {again}), m_working);
            QCOMPARE(count(QStringLiteral("select count(distinct PERSONAL) from detpla where PLAID = ?"), {again}), m_working);
        }
    }

    // The second operator changes the payroll on his server while the
    // first one's recalculation is half done on his: the cluster refuses the
    // recalculation, which runs again by itself on the changed lines.
    void refusedRecalculationRunsAgain()
    {
        db::Session admin = m_db->session({}, true);
        db::Session a = sessionOn(0, QStringLiteral("recalc-a"), admin);
        db::Session b = sessionOn(1, QStringLiteral("recalc-b"), admin);
        auto close = qScopeGuard([] {
            db::closeConnection(QStringLiteral("recalc-a"));
            db::closeConnection(QStringLiteral("recalc-b"));
        });
        const int id = createPayroll(a, kSalarios, QDate(2026, 8, 31), QStringLiteral("Recalculo"));
        generatePayroll(a, id, GenerationPeriod::Monthly);
        int runs = 0;
        const int n = recalculateAll(a, id, [&](int, int) {
            if (++runs == 1)
                changeDaysWorked(b, id, QStringLiteral("15"));
            return true;
        });
        QCOMPARE(n, m_working);
        QVERIFY2(runs > 1, "the recalculation was not refused");
        QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ? and PerTrab = 15"), {id}), m_working);
    }

    // Two imports of one clock file, on two servers at once: every punch
    // is stored once, and the punches say so to anyone who tries again.
    void twoServersImportOneFile()
    {
        const QList<int> codemps = [&] {
            QList<int> ids;
            QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select CODEMP from pers where Laborando = 1 order by CODEMP limit 3"));
            while (q.next())
                ids << q.value(0).toInt();
            return ids;
        }();
        QCOMPARE(codemps.size(), 3);
        for (int i = 0; i < 3; ++i)
            db::exec(m_db->db(), QStringLiteral("update pers set codmarcaje = ? where CODEMP = ?"), {9100 + i, codemps[i]});
        const attendance::ClockSheet sheet = punchSheet({9100, 9101, 9102}, 2);
        const int punches = 28 * 3 * 40;

        std::atomic<int> stored{0};
        QString failures;
        std::mutex failuresMutex;
        auto run = [&](int node) {
            const QString name = QStringLiteral("import-%1").arg(node);
            {
                db::ConnectionParams p = m_nodes[node];
                p.database = m_db->name();
                QSqlDatabase db = db::openConnection(p, name);
                try {
                    stored += attendance::importClockSheet(db, sheet, relojOptions(), {}).stored;
                } catch (const RuleError &e) {
                    const std::lock_guard lock(failuresMutex);
                    failures += e.message();
                }
            }
            db::closeConnection(name);
        };
        std::thread t1(run, 0), t2(run, 1);
        t1.join();
        t2.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        QCOMPARE(stored.load(), punches);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), punches);
        QCOMPARE(duplicatePunches(), 0);

        // The database itself refuses a punch of a minute already stored,
        // whichever server it is given to.
        db::ConnectionParams third = m_nodes[2];
        third.database = m_db->name();
        {
            QSqlDatabase db = db::openConnection(third, QStringLiteral("punch-3"));
            QVERIFY_THROWS_EXCEPTION(DbError, db::exec(db, QStringLiteral("insert into regingresos (Fecha, Dia, Mes, Anio, H, M, S, CodEmp, Evento)"
                                                                          " values ('2024-02-01 06:00:30', 1, 2, 2024, 6, 0, 30, ?, 2)"),
                                                      {codemps[0]}));
            const attendance::ImportCounts again = attendance::importClockSheet(db, sheet, relojOptions(), {});
            QCOMPARE(again.stored, 0);
            QCOMPARE(again.alreadyEntered, punches);
        }
        db::closeConnection(QStringLiteral("punch-3"));
    }

    // The third server dies while a generation on it is not yet committed,
    // a settlement on it waits for that generation's locks and an import on
    // it is half stored. The first two leave nothing; the import keeps the
    // batches stored before. Run again on the first server, each one is done
    // once.
    void serverDiesDuringOperations()
    {
        db::Session admin = m_db->session({8, 14, 15}, true);
        const int id = createPayroll(admin, kSalarios, QDate(2026, 9, 30), QStringLiteral("Servidor caido"));
        const int leaving = count(QStringLiteral("select max(CODEMP) from pers where Laborando = 1"));
        const settlement::SettlementRequest request{leaving, QDate(2026, 9, 30), settlement::Cause::Renuncia, {}, std::nullopt};
        const int clockCode = 9200;
        db::exec(m_db->db(), QStringLiteral("update pers set codmarcaje = ? where CODEMP = ?"), {clockCode, leaving});
        const attendance::ClockSheet sheet = punchSheet({clockCode}, 3);
        const int punches = 28 * 40;
        const int before = count(QStringLiteral("select count(*) from regingresos"));

        auto restart = qScopeGuard([] { test::restartClusterNodes(); });
        // An operator whose session names the third server first and the
        // first one after it.
        db::ConnectionParams both = m_nodes[2];
        both.database = m_db->name();
        both.host = QStringLiteral("%1:%2,%3:%4").arg(m_nodes[2].host).arg(m_nodes[2].port).arg(m_nodes[0].host).arg(m_nodes[0].port);
        db::openConnection(both, QStringLiteral("dies-moving"));
        db::Session moving(QStringLiteral("dies-moving"), both);
        QCOMPARE(db::scalar(moving.db(), QStringLiteral("select @@port")).toInt(), m_nodes[2].port);
        db::Session gen = sessionOn(2, QStringLiteral("dies-gen"), admin);
        db::Session imp = sessionOn(2, QStringLiteral("dies-import"), admin);
        bool killed = false;
        QString settleError;
        {
            db::Transaction genTx(gen.db());
            QCOMPARE(generatePayroll(gen, id, GenerationPeriod::Monthly), m_working);

            std::atomic<bool> settling{false};
            std::thread settler([&] {
                {
                    db::Session s = sessionOn(2, QStringLiteral("dies-settle"), admin);
                    settling = true;
                    try {
                        settlement::confirmSettlement(s, request);
                        settleError = QStringLiteral("(hecha)");
                    } catch (const RuleError &e) {
                        settleError = e.message();
                    }
                }
                db::closeConnection(QStringLiteral("dies-settle"));
            });
            QTRY_VERIFY(settling.load());
            QTest::qWait(500);

            attendance::ImportOptions o = relojOptions();
            o.leaseSeconds = 2;
            attendance::ImportHooks hooks;
            hooks.progress = [&](int current, int) {
                if (current == 250)
                    killed = test::killClusterNode(3);
                return true;
            };
            QVERIFY_THROWS_EXCEPTION(DbError, attendance::importClockSheet(imp.db(), sheet, o, hooks));
            settler.join();
            QVERIFY(killed);
            QVERIFY_THROWS_EXCEPTION(DbError, genTx.commit());
        }
        db::closeConnection(QStringLiteral("dies-gen"));
        db::closeConnection(QStringLiteral("dies-import"));
        // Between two operations the session goes on with the first server,
        // and says so.
        const QString said = db::reconnectIfLost(moving);
        QVERIFY2(said.contains(QStringLiteral("%1:%2").arg(m_nodes[0].host).arg(m_nodes[0].port)), qPrintable(said));
        QCOMPARE(db::scalar(moving.db(), QStringLiteral("select @@port")).toInt(), m_nodes[0].port);
        QCOMPARE(db::reconnectIfLost(moving), QString());
        db::closeConnection(QStringLiteral("dies-moving"));
        QVERIFY2(!settleError.isEmpty() && settleError != u"(hecha)", qPrintable(settleError));

        QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}), 0);
        QCOMPARE(count(QStringLiteral("select Laborando from pers where CODEMP = ?"), {leaving}), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from liquidaciones where CODEMP = ?"), {leaving}), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")) - before, 200);

        QCOMPARE(generatePayroll(admin, id, GenerationPeriod::Monthly), m_working);
        settlement::confirmSettlement(admin, request);
        const attendance::ImportCounts rest = attendance::importClockSheet(m_db->db(), sheet, relojOptions(), {});
        QCOMPARE(rest.stored, punches - 200);
        QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}), m_working);
        QCOMPARE(count(QStringLiteral("select count(*) from liquidaciones where CODEMP = ?"), {leaving}), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")) - before, punches);
        QCOMPARE(duplicatePunches(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCluster)
#include "tst_cluster.moc"
