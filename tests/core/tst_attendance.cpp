// Reading punches back: the month's attendance grid, an employee's punches
// by date and by month, permits, the review lists, the date repair, and the
// clock commands of nomivarctl.
#include "attendance/core/clockimport.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QSqlQuery>
#include <QtTest>

using namespace nomivar;
using namespace nomivar::attendance;

class TestAttendance : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    int m_depto = 0, m_ana = 0, m_gone = 0, m_nodept = 0, m_late = 0;

    int count(const QString &sql, const QVariantList &v = {}) const { return db::scalar(m_db->db(), sql, v).toInt(); }
    int addEmployee(const QString &name, int laborando, const QVariant &depto, const QVariant &entry = {})
    {
        return db::exec(m_db->db(), QStringLiteral("insert into pers (nombres, Laborando, DEPTO, hora_entrada) values (?, ?, ?, ?)"),
                        {name, laborando, depto, entry})
            .lastInsertId()
            .toInt();
    }
    int punch(int codemp, const QDate &d, const QTime &t, int event = 1)
    {
        return db::exec(m_db->db(),
                        QStringLiteral("insert into regingresos (Fecha, Hora, H, M, S, hmin, CodEmp, Evento, Maquina, FeIngreso) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, '1', '2024-04-01')"),
                        {QDateTime(d, QTime(0, 0)), QDateTime(QDate(1899, 12, 30), t), t.hour(), t.minute(), t.second(),
                         t.hour() * 60 + t.minute(), codemp, event})
            .lastInsertId()
            .toInt();
    }
    test::CliRun ctl(const QStringList &args) const
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), QStringLiteral("jefa")} + args,
                            QStringLiteral("Clave-9"));
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_depto = db::exec(m_db->db(), QStringLiteral("insert into deptos (Departamento, CodRef) values ('VENTAS', 'V''1')")).lastInsertId().toInt();
        m_ana = addEmployee(QStringLiteral("ALFA, ANA"), 1, m_depto);
        m_gone = addEmployee(QStringLiteral("BAJA, BETO"), 0, m_depto);
        m_nodept = addEmployee(QStringLiteral("SIN DEPTO, CIRO"), 1, QVariant());
        m_late = addEmployee(QStringLiteral("TARDE, TITO"), 1, m_depto, QTime(8, 0));
        db::createUser(m_db->db(), QStringLiteral("jefa"), QStringLiteral("Jefa"), QStringLiteral("Clave-9"), true);
    }
    void init() { if (m_db) db::exec(m_db->db(), QStringLiteral("delete from regingresos")); }
    void cleanupTestCase() { m_db.reset(); }

    // Window 07:00-09:00 of March 2024 (the 2nd, 3rd, 9th ... are weekend days).
    void attendanceGrid()
    {
        const QDate d5(2024, 3, 5), d6(2024, 3, 6), d7(2024, 3, 7);
        punch(m_ana, d5, QTime(7, 45));
        punch(m_ana, d6, QTime(6, 59));          // before the window
        punch(m_ana, d7, QTime(8, 0));
        // The same punch twice: the database keeps one punch per minute.
        QVERIFY_THROWS_EXCEPTION(DbError, punch(m_ana, d7, QTime(8, 0)));
        punch(m_ana, d7, QTime(8, 30), 2);
        punch(m_gone, d5, QTime(7, 30));
        punch(m_nodept, d5, QTime(7, 30));
        punch(m_late, d5, QTime(8, 20));
        punch(m_ana, QDate(2024, 4, 5), QTime(7, 30));   // another month

        const db::Session s = m_db->session({kPermAttendanceReport});
        auto grid = makeAttendanceGrid(s);
        loadAttendanceGrid(*grid, 2024, 3, 7 * 60, 9 * 60, 7 * 60);
        struct Row { int codemp, dia, shora, mint, evento, mintarde; };
        const QList<Row> expected{{m_ana, 5, 7, 45, 1, 45}, {m_ana, 7, 8, 60, 1, 60}, {m_ana, 7, 8, 90, 2, 0}, {m_late, 5, 8, 80, 1, 20}};
        QCOMPARE(grid->rowCount(), expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            const Row &e = expected[r];
            QCOMPARE(grid->valueAt(r, QStringLiteral("CODEMP")).toInt(), e.codemp);
            QCOMPARE(grid->valueAt(r, QStringLiteral("Dia")).toInt(), e.dia);
            QCOMPARE(grid->valueAt(r, QStringLiteral("shora")).toInt(), e.shora);
            QCOMPARE(grid->valueAt(r, QStringLiteral("mint")).toInt(), e.mint);
            QCOMPARE(grid->valueAt(r, QStringLiteral("Evento")).toInt(), e.evento);
            QCOMPARE(grid->valueAt(r, QStringLiteral("mintarde")).toInt(), e.mintarde);
            QCOMPARE(grid->valueAt(r, QStringLiteral("CodRef")).toString(), QStringLiteral("V'1"));
            for (int d = 1; d <= 31; ++d)
                QCOMPARE(grid->valueAt(r, QStringLiteral("dia%1").arg(d)).toInt(), d == e.dia ? e.shora : 0);
        }
        QCOMPARE(weekendDays(2024, 3), (QList<int>{2, 3, 9, 10, 16, 17, 23, 24, 30, 31}));
        QCOMPARE(weekendDays(2023, 2), (QList<int>{4, 5, 11, 12, 18, 19, 25, 26}));
    }

    // The import stores the lateness the grid shows: the day's first entry
    // only, never an exit, counted from the employee's entry time or else
    // from the grid's "Hora Ref. Min. Tarde", which both read from one place.
    void importedLatenessIsTheGrids()
    {
        QSqlDatabase db = m_db->db();
        db::exec(db, QStringLiteral("update pers set codmarcaje = 501 where CODEMP = ?"), {m_ana});
        db::exec(db, QStringLiteral("update pers set codmarcaje = 502 where CODEMP = ?"), {m_late});
        QCOMPARE(lateReference(db), QTime(7, 0));
        saveLateReference(db, QTime(7, 30));
        QCOMPARE(lateReference(db), QTime(7, 30));

        ImportOptions o;
        o.format = clockPreset(QStringLiteral("reloj")).format;
        const ClockSheet sheet = parseClockText("R,C,E,F,H\n"
                                                "1,501,1,05/03/2024,07:50\n1,501,2,05/03/2024,17:05\n"
                                                "1,502,1,05/03/2024,08:20\n1,502,2,05/03/2024,17:05\n"
                                                "1,501,2,06/03/2024,17:05\n",
                                                true);
        QCOMPARE(importClockSheet(db, sheet, o, {}).stored, 5);

        // codemp, day, minute of the day -> minutes late
        QMap<QString, int> stored;
        QSqlQuery q = db::exec(db, QStringLiteral("select CodEmp, Dia, hmin, tarde, minutos_atrasados from regingresos"));
        while (q.next()) {
            QCOMPARE(q.value(3).toInt(), q.value(4).toInt() > 0 ? 1 : 0);
            stored.insert(QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt()),
                          q.value(4).toInt());
        }
        const QMap<QString, int> expected{{QStringLiteral("%1 5 470").arg(m_ana), 20},  {QStringLiteral("%1 5 1025").arg(m_ana), 0},
                                          {QStringLiteral("%1 5 500").arg(m_late), 20}, {QStringLiteral("%1 5 1025").arg(m_late), 0},
                                          {QStringLiteral("%1 6 1025").arg(m_ana), 0}};
        QCOMPARE(stored, expected);

        const db::Session s = m_db->session({kPermAttendanceReport});
        auto grid = makeAttendanceGrid(s);
        const QTime ref = lateReference(db);
        loadAttendanceGrid(*grid, 2024, 3, 0, 23 * 60 + 59, ref.hour() * 60 + ref.minute());
        QMap<QString, int> shown;
        for (int r = 0; r < grid->rowCount(); ++r)
            shown.insert(QStringLiteral("%1 %2 %3")
                             .arg(grid->valueAt(r, QStringLiteral("CODEMP")).toInt())
                             .arg(grid->valueAt(r, QStringLiteral("Dia")).toInt())
                             .arg(grid->valueAt(r, QStringLiteral("mint")).toInt()),
                         grid->valueAt(r, QStringLiteral("mintarde")).toInt());
        QCOMPARE(shown, expected);
        db::exec(db, QStringLiteral("delete from configuraciones where ID = 'HORA_REF_TARDE'"));
        db::exec(db, QStringLiteral("update pers set codmarcaje = 0 where CODEMP in (?, ?)"), {m_ana, m_late});
    }

    void timeBoxes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minute");   // -1: refused
        QTest::newRow("start default") << QStringLiteral("00:01") << 1;
        QTest::newRow("end default") << QStringLiteral("23:59") << 1439;
        QTest::newRow("half typed") << QStringLiteral("7_:__") << -1;
        QTest::newRow("out of range") << QStringLiteral("24:10") << -1;
    }
    void timeBoxes()
    {
        QFETCH(int, minute);
        QFETCH(QString, text);
        int got = -1;
        QCOMPARE(minuteOfDay(text, &got), minute >= 0);
        if (minute >= 0)
            QCOMPARE(got, minute);
    }

    void departmentFilters_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("filter");
        QTest::newRow("all") << QStringLiteral("Mostrar todos") << QString();
        QTest::newRow("plain") << QStringLiteral("V1-VENTAS") << QStringLiteral("codref = 'V1'");
        QTest::newRow("quote doubled") << QStringLiteral("V'1-VENTAS") << QStringLiteral("codref = 'V''1'");
        QTest::newRow("name with dash") << QStringLiteral(" AD -ADMIN-GENERAL") << QStringLiteral("codref = 'AD'");
    }
    void departmentFilters()
    {
        QFETCH(QString, choice);
        QTEST(departmentFilter(choice), "filter");
    }

    void punchesByMonthListsEveryDayNumber()
    {
        punch(m_ana, QDate(2023, 2, 3), QTime(7, 5));
        punch(m_ana, QDate(2023, 2, 3), QTime(17, 0), 2);
        const db::Session s = m_db->session({});
        auto ds = makePunchesByMonth(s);
        loadPunchesByMonth(*ds, m_ana, 2023, 2);
        QCOMPARE(ds->rowCount(), 32);   // 31 day rows, the 3rd twice
        QCOMPARE(ds->valueAt(2, QStringLiteral("d03")).toTime(), QTime(7, 5));
        QCOMPARE(ds->valueAt(3, QStringLiteral("d03")).toTime(), QTime(17, 0));
        QVERIFY(ds->valueAt(2, QStringLiteral("d04")).isNull());
        QCOMPARE(ds->valueAt(2, QStringLiteral("dia")).toString(), QStringLiteral("vie"));
        QCOMPARE(ds->valueAt(3, QStringLiteral("ndia")).toInt(), 6);
        for (int row : {29, 30, 31}) {
            QCOMPARE(ds->valueAt(row, QStringLiteral("coddia")).toInt(), row);
            QVERIFY(ds->valueAt(row, QStringLiteral("Fecha")).isNull());
        }
        QCOMPARE(ds->valueAt(28, QStringLiteral("Fecha")).toDate(), QDate(2023, 2, 28));

        auto byDate = makePunchesByDate(s);
        loadPunchesByDate(*byDate, m_ana, QDate(2023, 2, 3), QDate(2023, 2, 3));
        QCOMPARE(byDate->rowCount(), 2);
        QCOMPARE(byDate->valueAt(1, QStringLiteral("evento")).toString(), QStringLiteral("Salida"));
    }

    // Permits need permission 15 for every change; a save keeps the date's
    // parts and the capitals.
    void permits_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("with permission 15") << true;
        QTest::newRow("without permission 15") << false;
    }
    void permits()
    {
        QFETCH(bool, allowed);
        db::exec(m_db->db(), QStringLiteral("delete from permisos"));
        const db::Session s = m_db->session(allowed ? QList<int>{kPermPermits} : QList<int>{14, 16});
        auto ds = makePermits(s);
        loadPermits(*ds, m_ana, QDate(2024, 1, 1), QDate(2024, 1, 31));
        if (!allowed) {
            try {
                ds->insert();
                QFAIL("inserting should be refused");
            } catch (const RuleError &e) {
                QCOMPARE(e.message(), db::permissionRefusal());
            }
            db::exec(m_db->db(), QStringLiteral("insert into permisos (CodPersonal, Fecha, AutorizadoPor) values (?, '2024-01-10', 'X')"), {m_ana});
            ds->refresh();
            QCOMPARE(ds->rowCount(), 1);
            QVERIFY_THROWS_EXCEPTION(RuleError, ds->edit());
            QVERIFY_THROWS_EXCEPTION(RuleError, ds->remove());
            QCOMPARE(count(QStringLiteral("select count(*) from permisos")), 1);
            return;
        }
        ds->insert();
        QCOMPARE(ds->value(QStringLiteral("Tipo")).toString(), QStringLiteral("G"));
        QCOMPARE(ds->value(QStringLiteral("GoceDeSalario")).toInt(), 1);
        QCOMPARE(ds->value(QStringLiteral("Anio")).toInt(), QDate::currentDate().year());
        ds->setValue(QStringLiteral("Fecha"), QDateTime(QDate(2024, 1, 31), QTime(15, 20)));
        ds->setValue(QStringLiteral("AutorizadoPor"), QStringLiteral("jperez"));
        ds->setValue(QStringLiteral("Tipo"), QStringLiteral("T"));
        ds->post();
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select Anio, Mes, Dia, AutorizadoPor, CodPersonal, Categoria, Tipo from permisos"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2024);
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), 31);
        QCOMPARE(q.value(3).toString(), QStringLiteral("JPEREZ"));
        QCOMPARE(q.value(4).toInt(), m_ana);
        QCOMPARE(q.value(5).toInt(), 0);
        QCOMPARE(q.value(6).toString(), QStringLiteral("T"));
        // Listed by day: the afternoon of the last day is inside the range.
        ds->refresh();
        QCOMPARE(ds->rowCount(), 1);
        loadPermits(*ds, m_ana, QDate(2024, 2, 1), QDate(2024, 2, 29));
        QCOMPARE(ds->rowCount(), 0);
    }

    void reviewLists()
    {
        punch(m_ana, QDate(2024, 3, 5), QTime(7, 0));
        const int ghost = punch(99999, QDate(2024, 3, 5), QTime(7, 5));   // nobody's
        punch(m_ana, QDate(2024, 3, 6), QTime(7, 0));
        const db::Session s = m_db->session({kPermReview});
        auto days = makeReviewDays(s);
        loadReviewDays(*days, 2024);
        QCOMPARE(days->rowCount(), 2);
        QCOMPARE(days->valueAt(0, QStringLiteral("total")).toInt(), 2);
        loadReviewDays(*days, 2023);
        QCOMPARE(days->rowCount(), 0);
        auto records = makeReviewRecords(s);
        loadReviewRecords(*records, 2024, 3, 5);
        QCOMPARE(records->rowCount(), 1);
        QVERIFY(records->valueAt(0, QStringLiteral("CODIGO")).toInt() != ghost);
        QCOMPARE(records->valueAt(0, QStringLiteral("cevento")).toString(), QStringLiteral("Entrada"));
    }

    // "Adelantar": all listed records move, Dia/Mes/Anio follow the date.
    void dateRepair()
    {
        const int a = punch(m_ana, QDate(2024, 2, 28), QTime(7, 0));
        const int b = punch(m_ana, QDate(2024, 12, 31), QTime(7, 0));
        const db::Session s = m_db->session({kPermDateRepair});
        auto ds = makeRepairRecords(s);
        loadRepairRecords(*ds, a, b);
        QList<int> listed;
        for (int r = 0; r < ds->rowCount(); ++r)
            listed << ds->valueAt(r, QStringLiteral("CODIGO")).toInt();
        QCOMPARE(listed, (QList<int>{a, b}));
        QCOMPARE(shiftPunchDates(s, listed, 1), 2);
        QCOMPARE(shiftPunchDates(s, listed, 1), 2);
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select date(Fecha), Anio, Mes, Dia from regingresos order by CODIGO"));
        for (const QDate &want : {QDate(2024, 3, 1), QDate(2025, 1, 2)}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toDate(), want);
            QCOMPARE(q.value(1).toInt() * 10000 + q.value(2).toInt() * 100 + q.value(3).toInt(), want.year() * 10000 + want.month() * 100 + want.day());
        }
        // A reversed range lists nothing and moves nothing.
        loadRepairRecords(*ds, b, a);
        QCOMPARE(ds->rowCount(), 0);
        QCOMPARE(shiftPunchDates(s, punchCodesBetween(m_db->db(), b, a), 5), 0);
        // Without permission 10 nothing moves.
        const db::Session reader = m_db->session({17});
        QVERIFY_THROWS_EXCEPTION(RuleError, shiftPunchDates(reader, listed, 1));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where date(Fecha) = '2024-03-01'")), 1);
        QVERIFY_THROWS_EXCEPTION(RuleError, wholeNumber(QStringLiteral("1,5"), QStringLiteral("Dias que se adelanta")));
        QCOMPARE(wholeNumber(QStringLiteral(" -3 "), QStringLiteral("Dias que se adelanta")), -3);
    }

    // Hours typed into the repair grid carry the minute of the day and the
    // time with them; an hour that does not exist is refused.
    void repairGridKeepsTheMinuteOfTheDay_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("hmin");      // -1: refused
        QTest::addColumn<QTime>("hora");
        QTest::newRow("hour changed") << 17 << 5 << 17 * 60 + 5 << QTime(17, 5, 9);
        QTest::newRow("midnight") << 0 << 0 << 0 << QTime(0, 0, 9);
        QTest::newRow("hour 24") << 24 << 0 << -1 << QTime(7, 5, 9);
        QTest::newRow("minute 60") << 7 << 60 << -1 << QTime(7, 5, 9);
    }
    void repairGridKeepsTheMinuteOfTheDay()
    {
        QFETCH(int, h);
        QFETCH(int, m);
        QFETCH(int, hmin);
        QFETCH(QTime, hora);
        const int code = punch(m_ana, QDate(2024, 2, 28), QTime(7, 5, 9));
        const db::Session s = m_db->session({kPermDateRepair});
        auto ds = makeRepairRecords(s);
        loadRepairRecords(*ds, code, code);
        ds->edit();
        ds->setValue(QStringLiteral("H"), h);
        ds->setValue(QStringLiteral("M"), m);
        if (hmin < 0) {
            QVERIFY_THROWS_EXCEPTION(RuleError, ds->post());
            ds->cancel();
            hmin = 7 * 60 + 5;
        } else {
            ds->post();
        }
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select hmin, time(Hora), date(Hora) from regingresos where CODIGO = ?"), {code});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), hmin);
        QCOMPARE(q.value(1).toTime(), hora);
        QCOMPARE(q.value(2).toDate(), QDate(1899, 12, 30));
    }

    void punchTimes_data()
    {
        QTest::addColumn<QVariant>("hora");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning, time alone") << QVariant(QDateTime(QDate(1899, 12, 30), QTime(7, 45, 12))) << QStringLiteral("7:45:12 a. m.");
        QTest::newRow("afternoon") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(17, 30))) << QStringLiteral("5:30:00 p. m.");
        QTest::newRow("noon") << QVariant(QTime(12, 0, 1)) << QStringLiteral("12:00:01 p. m.");
        QTest::newRow("midnight") << QVariant(QTime(0, 5)) << QStringLiteral("12:05:00 a. m.");
        QTest::newRow("none") << QVariant() << QString();
    }
    void punchTimes()
    {
        QFETCH(QVariant, hora);
        QTEST(punchTimeText(hora), "text");
    }

    void clockCommands()
    {
        const QString file = QFINDTESTDATA("../fixtures/clock_checkinout.csv");
        db::exec(m_db->db(), QStringLiteral("update pers set codmarcaje = 123 where CODEMP = ?"), {m_ana});
        test::CliRun r = ctl({QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--preset"), QStringLiteral("checkinout"),
                              QStringLiteral("--dry-run")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Ingresados: 2 de: 3")), qPrintable(r.out));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);

        r = ctl({QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--preset"), QStringLiteral("checkinout"),
                 QStringLiteral("--no-clock")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("Cod Reloj: 77 Cod. Trabajador:  -  NO ENCONTRADO ")));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where CodEmp = ? and Maquina = ''"), {m_ana}), 2);

        r = ctl({QStringLiteral("clock"), QStringLiteral("list"), QStringLiteral("--employee"), QString::number(m_ana), QStringLiteral("--from"),
                 QStringLiteral("2024-03-07"), QStringLiteral("--to"), QStringLiteral("2024-03-07")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].contains(QStringLiteral(",2024-03-07,jue,07:15:00,,Entrada,")), qPrintable(lines[1]));

        const int first = count(QStringLiteral("select min(CODIGO) from regingresos"));
        r = ctl({QStringLiteral("clock"), QStringLiteral("shift"), QStringLiteral("--first-code"), QString::number(first),
                 QStringLiteral("--last-code"), QString::number(first + 10), QStringLiteral("--days"), QStringLiteral("-7")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("2"));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where Dia = 29 and Mes = 2")), 2);
    }

    // The tool reads whether a file has a title line unless told, and says
    // what it took the first line for.
    void clockImportFirstLine_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("summary");
        QTest::newRow("detected") << QStringList() << QStringLiteral("Primera línea del archivo: un marcaje (el archivo no trae títulos); se importa.")
                                  << QStringLiteral("Ingresados: 2 de: 7");
        QTest::newRow("said to be titles") << QStringList{QStringLiteral("--first-line"), QStringLiteral("titulos")}
                                           << QStringLiteral("Primera línea del archivo: títulos de columnas, como se indicó; no se importa.")
                                           << QStringLiteral("Ingresados: 2 de: 6");
    }
    void clockImportFirstLine()
    {
        QFETCH(QStringList, options);
        db::exec(m_db->db(), QStringLiteral("update pers set codmarcaje = 123 where CODEMP = ?"), {m_ana});
        const test::CliRun r = ctl(QStringList{QStringLiteral("clock"), QStringLiteral("import"),
                                               QFINDTESTDATA("../fixtures/clock_reloj_sin_titulos.csv")}
                                   + options);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFETCH(QString, said);
        QVERIFY2(r.out.startsWith(said), qPrintable(r.out));
        QFETCH(QString, summary);
        QVERIFY2(r.out.contains(summary), qPrintable(r.out));
        db::exec(m_db->db(), QStringLiteral("update pers set codmarcaje = 0 where CODEMP = ?"), {m_ana});
    }

    // Junk on the command line is refused with a usage error.
    void clockCommandRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString file = QFINDTESTDATA("../fixtures/clock_reloj.csv");
        QTest::newRow("map letter") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--map"), QStringLiteral("code=x")};
        QTest::newRow("map field") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--map"), QStringLiteral("codigo=1")};
        QTest::newRow("preset and map") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--preset"),
                                                       QStringLiteral("reloj"), QStringLiteral("--map"), QStringLiteral("code=1")};
        QTest::newRow("unknown preset") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--preset"), QStringLiteral("x")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--rapido")};
        QTest::newRow("no file") << QStringList{QStringLiteral("clock"), QStringLiteral("import")};
        QTest::newRow("date format") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--date-format"), QStringLiteral("xx")};
        QTest::newRow("first line") << QStringList{QStringLiteral("clock"), QStringLiteral("import"), file, QStringLiteral("--first-line"), QStringLiteral("si")};
        QTest::newRow("list date") << QStringList{QStringLiteral("clock"), QStringLiteral("list"), QStringLiteral("--employee"), QStringLiteral("1"),
                                                  QStringLiteral("--from"), QStringLiteral("05/03/2024"), QStringLiteral("--to"), QStringLiteral("2024-03-05")};
        QTest::newRow("shift days") << QStringList{QStringLiteral("clock"), QStringLiteral("shift"), QStringLiteral("--first-code"), QStringLiteral("1"),
                                                   QStringLiteral("--last-code"), QStringLiteral("2"), QStringLiteral("--days"), QStringLiteral("uno")};
    }
    void clockCommandRefusals()
    {
        QFETCH(QStringList, args);
        const test::CliRun r = ctl(args);
        QVERIFY2(r.code == 2, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);
    }
};

QTEST_GUILESS_MAIN(TestAttendance)
#include "tst_attendance.moc"
