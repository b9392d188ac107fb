// The upgrade run over databases in different states of their history.
#include "attendance/core/clockimport.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/provision.h"
#include "db/core/sqlscript.h"
#include "db/core/upgrades.h"
#include "tests/support/testdb.h"

#include <QtTest>

#include <algorithm>

using namespace nomivar;

namespace {

// Collects each upgrade code in the order db::upgradeList() gives them; the QCOMPAREs against
// r.applied therefore expect a full run to apply the upgrades in exactly that order.
QList<int> allCodes()
{
    QList<int> codes;
    for (const db::Upgrade &u : db::upgradeList())
        codes << u.code;
    return codes;
}

// Stores what runUpgrades reports through its callbacks; the lambdas capture this, so a Recorder
// must outlive any run given its callbacks.
struct Recorder
{
    QStringList waits, errors;
    QList<int> tried;
    db::UpgradeCallbacks callbacks()
    {
        db::UpgradeCallbacks cb;
        cb.wait = [this](const QString &t) { waits << t; };
        cb.error = [this](const QString &m) { errors << m; };
        // Only the upgrade's code is kept; the text passed as the second argument is ignored.
        cb.applied = [this](const db::Upgrade &u, const QString &) { tried << u.code; };
        return cb;
    }
};

// Creates the log table and writes one row per code from `from` to `to` inclusive, so logCodes(d,
// 1, 16) writes 16 rows and the run treats codes 1 to 16 as done; the CREATE TABLE has no IF NOT
// EXISTS, so call it once per database.
void logCodes(const QSqlDatabase &d, int from, int to)
{
    db::exec(d, QStringLiteral("CREATE TABLE actualizaciones (CODACTUALIZACION Integer NOT NULL, fecha Date, "
                               "descripcion varchar(250), PRIMARY KEY (CODACTUALIZACION))"));
    for (int c = from; c <= to; ++c)
        db::exec(d, QStringLiteral("insert into actualizaciones values (?, now(), 'x')"), {c});
}

} // namespace

class TestUpgrades : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one first passes the server check in
    // NOMIVAR_REQUIRE_SERVER.
    void init() { NOMIVAR_REQUIRE_SERVER(); }

    // Three runs share one database: the first applies every listed upgrade, the second applies
    // none, and the third applies only code 10 after its log row is deleted, so each run's result
    // shows what the previous one logged.
    void freshDatabaseGetsEveryUpgradeOnce()
    {
        test::TestDb t(test::TestDb::Empty);
        db::createBaseTables(t.db());
        Recorder first;
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), first.callbacks());
        QVERIFY(r.connected);
        QVERIFY(!r.stopped);
        QCOMPARE(r.applied, allCodes());
        QCOMPARE(db::appliedUpgrades(t.db()), allCodes());
        // Code 10 meets the key that code 3 made in the same run: expected on
        // a new database, so nothing is reported.
        QVERIFY2(first.errors.isEmpty(), qPrintable(first.errors.join(QLatin1Char('\n'))));
        // The first wait text is the one for opening the connection, ending in " ... 1".
        QCOMPARE(first.waits.first(), QStringLiteral("Abriendo conexión ... 1"));

        Recorder second;
        const db::UpgradeResult again = db::runUpgrades(t.db(), t.params(), second.callbacks());
        QVERIFY(again.applied.isEmpty());
        QVERIFY(second.errors.isEmpty());
        // Even with nothing to apply, a wait text is sent for each listed upgrade plus the
        // connection line, e.g. 45 listed upgrades would give 46 waits.
        QCOMPARE(second.waits.size(), db::upgradeList().size() + 1);

        // An older database whose key came from an earlier run still hears
        // about the refused statement, and the run goes on.
        db::exec(t.db(), QStringLiteral("delete from actualizaciones where codactualizacion = 10"));
        Recorder third;
        const db::UpgradeResult old = db::runUpgrades(t.db(), t.params(), third.callbacks());
        // Only code 10 is missing from the log, so it is the only one applied again.
        QCOMPARE(old.applied, QList<int>{10});
        // Only the words "primary key" are matched, in any case, so the rest of the server's
        // message may vary.
        const bool keyReported = std::any_of(third.errors.cbegin(), third.errors.cend(), [](const QString &e) {
            return e.contains(QLatin1StringView("primary key"), Qt::CaseInsensitive);
        });
        QVERIFY2(keyReported, qPrintable(third.errors.join(QLatin1Char('\n'))));
    }

    // The expected list is compared exactly and in order, so an upgrade added to upgradeList must
    // also be added to this list.
    void logWithOneToSixteenRunsOnlyTheRest()
    {
        test::TestDb t(test::TestDb::Empty);
        db::createBaseTables(t.db());
        logCodes(t.db(), 1, 16);
        Recorder rec;
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), rec.callbacks());
        QCOMPARE(r.applied, (QList<int>{17, 18, 19, 20, 21, 22, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45}));
        QVERIFY2(rec.errors.isEmpty(), qPrintable(rec.errors.join(QLatin1Char('\n'))));
        // The run must leave exactly 15 rows in pers_categorias; changing the seeded categories
        // changes this count.
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select count(*) from pers_categorias")).toInt(), 15);
    }

    // What earlier withholding runs wrote into the legal deductions moves to
    // the ISR column when the line still holds the run's own amount; a
    // garnishment, or an amount typed over the run's, stays where it is.
    void isrLeavesTheLegalDeductions()
    {
        // The database is first brought fully up to date, then set back to how it stood before
        // upgrade 38.
        test::TestDb t(test::TestDb::Empty);
        db::createBaseTables(t.db());
        Recorder setup;
        db::runUpgrades(t.db(), t.params(), setup.callbacks());
        // Removing log rows 38 and up and dropping the columns makes the run add them again; the
        // setting is put to '150' so that the final check can see the run write '0'.
        for (const char *sql : {"delete from actualizaciones where codactualizacion >= 38", "alter table detpla drop column eISR",
                                "alter table velmoro_config drop column col_isr, drop column col_isr_aplica",
                                "alter table liquidaciones drop column ISR",
                                "update configuraciones set Ubicacion = '150' where ID = 'LIQ_VACACIONES_MINIMO_DIAS'"})
            db::exec(t.db(), QString::fromLatin1(sql));
        // Nor has such a database the trail's triggers, which name every column.
        for (const char *table : {"detpla", "velmoro_config", "liquidaciones"})
            for (const char *suffix : {"ai", "au", "ad"})
                db::exec(t.db(), QStringLiteral("drop trigger %1_aud_%2").arg(QLatin1StringView(table), QLatin1StringView(suffix)));
        // run's amount / garnishment / typed over the run's
        const QList<QVariantList> lines{{1, 288.35, 288.35}, {2, 500.0, QVariant()}, {3, 100.0, 288.35}};
        for (const QVariantList &l : lines) {
            db::exec(t.db(), QStringLiteral("insert into detpla (DETPLAID, PLAID, PERSONAL, eDescLey, Deducido) values (?, 1, ?, ?, 700)"),
                     {l[0], l[0], l[1]});
            // A null third value means the line gets no isr_lineas row, as for a garnishment.
            if (!l[2].isNull())
                db::exec(t.db(), QStringLiteral("insert into isr_lineas (DETPLAID, ISRCalculado) values (?, ?)"), {l[0], l[2]});
        }
        Recorder rec;
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), rec.callbacks());
        // contains is used, not an exact list, because the codes after 38 are applied again in the
        // same run.
        QVERIFY(r.applied.contains(38));
        QVERIFY2(rec.errors.isEmpty(), qPrintable(rec.errors.join(QLatin1Char('\n'))));
        // Reads one column of one detpla line as a double; the column name is spliced into the
        // SQL, and the line id is bound.
        auto column = [&](const char *c, int id) {
            return db::scalar(t.db(), QStringLiteral("select %1 from detpla where DETPLAID = ?").arg(QLatin1StringView(c)), {id}).toDouble();
        };
        QCOMPARE(column("eISR", 1), 288.35);
        QCOMPARE(column("eDescLey", 1), 0.0);
        QCOMPARE(column("eISR", 2), 0.0);
        QCOMPARE(column("eDescLey", 2), 500.0);
        QCOMPARE(column("eISR", 3), 0.0);
        QCOMPARE(column("eDescLey", 3), 100.0);
        // Totals are not recomputed: both columns are deductions.
        QCOMPARE(column("Deducido", 1), 700.0);
        // A deleted line takes its ISR record with it.
        db::exec(t.db(), QStringLiteral("delete from detpla where DETPLAID = 1"));
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select count(*) from isr_lineas where DETPLAID = 1")).toInt(), 0);
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select count(*) from isr_lineas")).toInt(), 1);
        // The '150' written before the run now reads '0'.
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select Ubicacion from configuraciones where ID = 'LIQ_VACACIONES_MINIMO_DIAS'")).toString(),
                 QStringLiteral("0"));
    }

    // A database that took the punch triggers in their load-date form keeps
    // the load date in Anio, Mes and Dia; the upgrade makes the triggers
    // anew and reads the stored parts again from the punch date, so a file
    // imported again on a later day finds its punches already there.
    void punchDatesFollowFecha()
    {
        test::TestDb t(test::TestDb::Empty);
        db::createBaseTables(t.db());
        Recorder setup;
        db::runUpgrades(t.db(), t.params(), setup.callbacks());
        db::exec(t.db(), QStringLiteral("delete from actualizaciones where codactualizacion = 39"));
        // Each entry pairs the trigger's name suffix ("bi" or "bu", taken from the first word)
        // with its timing clause. The triggers are replaced with versions that set anio, mes and
        // dia from feingreso.
        for (const char *trigger : {"bi BEFORE INSERT", "bu BEFORE UPDATE"}) {
            db::exec(t.db(), QStringLiteral("DROP TRIGGER IF EXISTS regingresos_%1").arg(QString::fromLatin1(trigger).section(QLatin1Char(' '), 0, 0)));
            db::exec(t.db(), QStringLiteral("CREATE TRIGGER regingresos_%1 ON regingresos FOR EACH ROW begin "
                                            "if new.feingreso is not null then "
                                            "set new.anio = year(new.feingreso), new.mes = month(new.feingreso), new.dia = day(new.feingreso); "
                                            "end if; end")
                                 .arg(QString::fromLatin1(trigger)));
        }
        // The clock code 123 is the same one used in the C column of the sheet imported at the
        // end.
        const int codemp = db::exec(t.db(), QStringLiteral("insert into pers (nombres, codmarcaje, Laborando) values ('ALFA, ANA', 123, 1)"))
                               .lastInsertId()
                               .toInt();
        // Two punches dated 2024-03-05 and loaded 2024-04-09. Hora holds the time on the day
        // 1899-12-30, and H, M, S and hmin come from the same text, e.g. 07:45:12 gives hmin 7 *
        // 60 + 45 = 465. Each time string is bound six times, once for each placeholder before
        // CodEmp.
        for (const char *time : {"07:45:12", "17:30:00"})
            db::exec(t.db(), QStringLiteral("insert into regingresos (Fecha, Hora, H, M, S, hmin, CodEmp, Evento, FeIngreso) values "
                                            "('2024-03-05', concat('1899-12-30 ', ?), hour(?), minute(?), second(?), "
                                            "hour(?) * 60 + minute(?), ?, 1, '2024-04-09')"),
                     {QString::fromLatin1(time), QString::fromLatin1(time), QString::fromLatin1(time), QString::fromLatin1(time),
                      QString::fromLatin1(time), QString::fromLatin1(time), codemp});
        // A punch without a date keeps what it has.
        db::exec(t.db(), QStringLiteral("insert into regingresos (Fecha, H, M, CodEmp, FeIngreso) values (null, 8, 0, ?, '2024-04-09')"), {codemp});
        // Joins the Anio-Mes-Dia of every punch in CODIGO order, so each position in the expected
        // string is one row.
        const QString parts = QStringLiteral("select group_concat(concat_ws('-', Anio, Mes, Dia) order by CODIGO separator ' ') from regingresos");
        // Under the load-date triggers, all three rows carry the load date 2024-4-9, including the
        // one with no Fecha.
        QCOMPARE(db::scalar(t.db(), parts).toString(), QStringLiteral("2024-4-9 2024-4-9 2024-4-9"));

        Recorder rec;
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), rec.callbacks());
        // Only code 39 was removed from the log, so it is the only one applied.
        QCOMPARE(r.applied, QList<int>{39});
        QVERIFY2(rec.errors.isEmpty(), qPrintable(rec.errors.join(QLatin1Char('\n'))));
        // The two dated punches now show their Fecha (2024-3-5), while the dateless punch keeps
        // 2024-4-9.
        QCOMPARE(db::scalar(t.db(), parts).toString(), QStringLiteral("2024-3-5 2024-3-5 2024-4-9"));

        // New and moved punches take their parts from their own date.
        db::exec(t.db(), QStringLiteral("insert into regingresos (Fecha, H, M, CodEmp, FeIngreso) values ('2024-03-06', 7, 0, ?, '2024-04-10')"),
                 {codemp});
        // The update trigger recomputes the moved 17:30 punch as 2024-2-29, and the new row takes
        // 2024-3-6 from its own Fecha rather than its 2024-04-10 load date.
        db::exec(t.db(), QStringLiteral("update regingresos set Fecha = '2024-02-29' where H = 17"));
        QCOMPARE(db::scalar(t.db(), parts).toString(), QStringLiteral("2024-3-5 2024-2-29 2024-4-9 2024-3-6"));

        // The same file read again on a later day stores nothing twice.
        attendance::ImportOptions o;
        o.format = attendance::clockPreset(QStringLiteral("reloj")).format;
        // A third load date, later than both earlier ones; under the old triggers the stored parts
        // would differ from those of the existing rows.
        o.loadDate = QDate(2024, 4, 11);
        // A header and two punches for code 123: 05/03/2024 07:45:12 is already stored, and
        // 06/03/2024 07:00 matches the row inserted above with H 7, M 0.
        const attendance::ClockSheet sheet = attendance::parseClockText("R,C,E,F,H\n1,123,1,05/03/2024,07:45:12\n1,123,1,06/03/2024,07:00\n", true);
        const attendance::ImportCounts n = attendance::importClockSheet(t.db(), sheet, o, {});
        QCOMPARE(n.stored, 0);
        // Both rows are counted as already entered, and none is stored again.
        QCOMPARE(n.alreadyEntered, 2);
    }

    // Logs codes 1 to 18, so 19 is the first to run; it fails on the column added beforehand, and
    // the run stops right there. Nothing is applied, exactly one error is reported, neither 19 nor
    // 20 is logged, and the last wait text is 19's.
    void failingStoppingUpgradeEndsTheRun()
    {
        test::TestDb t(test::TestDb::Empty);
        db::createBaseTables(t.db());
        db::exec(t.db(), QStringLiteral("ALTER TABLE pers ADD COLUMN codcategoria int DEFAULT 0"));
        logCodes(t.db(), 1, 18);
        Recorder rec;
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), rec.callbacks());
        QVERIFY(r.stopped);
        QVERIFY(r.applied.isEmpty());
        QCOMPARE(rec.errors.size(), 1);
        QVERIFY(!db::appliedUpgrades(t.db()).contains(19));
        QVERIFY(!db::appliedUpgrades(t.db()).contains(20));
        // The wait text keeps the double space before " ... 19".
        QCOMPARE(rec.waits.last(), QStringLiteral("Pers Codcategoria  ... 19"));
    }

    // emp.op19 exists before the run, yet the run reports no error and upgrade 17 is both returned
    // as applied and logged.
    void separateStatementFailsSilently()
    {
        test::TestDb t(test::TestDb::Empty);
        db::createBaseTables(t.db());
        db::exec(t.db(), QStringLiteral("ALTER TABLE emp ADD COLUMN op19 int DEFAULT 0"));
        logCodes(t.db(), 1, 16);
        Recorder rec;
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), rec.callbacks());
        QVERIFY(rec.errors.isEmpty());
        QVERIFY(r.applied.contains(17));
        QVERIFY(db::appliedUpgrades(t.db()).contains(17));
    }

    // The run opens its own connection from the params it is given; with a wrong password it
    // returns not connected before sending any wait text, and the open t.db() shows that no table
    // was created.
    void noSeparateConnectionRunsNothing()
    {
        test::TestDb t(test::TestDb::Empty);
        db::ConnectionParams wrong = t.params();
        wrong.password += QStringLiteral("-wrong");
        Recorder rec;
        const db::UpgradeResult r = db::runUpgrades(t.db(), wrong, rec.callbacks());
        QVERIFY(!r.connected);
        QVERIFY(rec.waits.isEmpty());
        // TestDb::Empty starts with no tables, so 0 means the run wrote nothing.
        QCOMPARE(db::tableCount(t.db()), 0);
    }

    void waitTextKeepsTheDescriptionsBlank()
    {
        const auto &list = db::upgradeList();
        const auto it = std::find_if(list.begin(), list.end(), [](const db::Upgrade &u) { return u.code == 4; });
        QVERIFY(it != list.end());
        // The wait text is the description followed by " ... " and the code; the doubled space is
        // part of the expected text.
        QCOMPARE(db::upgradeWaitText(*it), QStringLiteral("Indices pers  ... 4"));
    }

    // Each row gives a script and the number of statements splitScript must return. Semicolons
    // inside quotes, inside a begin ... end body or in a "--" comment do not split, so the trigger
    // row gives 3. An identifier such as fin_end does not count as a block end.
    void scriptSplitterKeepsRoutineBodiesWhole_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << QStringLiteral("select 1; select 2;") << 2;
        QTest::newRow("no final semicolon") << QStringLiteral("select 1; select 2") << 2;
        QTest::newRow("semicolon in text") << QStringLiteral("insert into t values ('a;b'); select 1;") << 2;
        QTest::newRow("trigger body") << QStringLiteral("drop trigger if exists x; create trigger x before insert on t for each row "
                                                        "begin if new.a = 1 then set new.b = 2; end if; set new.c = 3; end; select 1;")
                                      << 3;
        QTest::newRow("comment") << QStringLiteral("-- a; b\nselect 1;") << 1;
        QTest::newRow("end in a name") << QStringLiteral("alter table t add column fin_end int; select 1;") << 2;
    }
    void scriptSplitterKeepsRoutineBodiesWhole()
    {
        QFETCH(QString, script);
        QFETCH(int, count);
        // Only the number of statements is checked, not their text.
        QCOMPARE(db::splitScript(script).size(), count);
    }

    // A database that stored a punch twice before the unique key: the
    // upgrade keeps the first one, then the key refuses another.
    void repeatedPunchesKeepTheFirst()
    {
        // The default TestDb, unlike Empty, already has regingresos and its key
        // U_regingresos_minuto, which is dropped here so that duplicates can be stored.
        test::TestDb t;
        db::exec(t.db(), QStringLiteral("drop index U_regingresos_minuto on regingresos"));
        db::exec(t.db(), QStringLiteral("delete from actualizaciones where codactualizacion = 42"));
        // %1 is the minute and %2 the second, each used in Fecha and in the M or S column. The
        // rows 07:45:10, 07:45:50 and 07:46:00 give two punches in minute 45.
        const QString punch = QStringLiteral("insert into regingresos (Fecha, H, M, S, CodEmp, Evento) values ('2024-02-01 07:%1:%2', 7, %1, %2, 5, 1)");
        for (const auto &[minute, second] : std::initializer_list<std::pair<int, int>>{{45, 10}, {45, 50}, {46, 0}})
            db::exec(t.db(), punch.arg(minute).arg(second));
        // Called without callbacks; only code 42 is missing from the log.
        QCOMPARE(db::runUpgrades(t.db(), t.params()).applied, QList<int>{42});
        // The later punch of minute 45 is gone, and the earlier one stays.
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select group_concat(concat(M, ':', S) order by CODIGO) from regingresos")).toString(),
                 QStringLiteral("45:10,46:0"));
        // With the key back in place, a second punch in minute 46 is refused with DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, db::exec(t.db(), punch.arg(46).arg(30)));
    }
};

QTEST_GUILESS_MAIN(TestUpgrades)
#include "tst_upgrades.moc"
