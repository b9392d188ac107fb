// Clock-file import: field readers, the column map file, the import's logs
// and counts, stops and errors, two imports at once, the export formats.
#include "attendance/core/clockimport.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "db/core/upgrades.h"
#include "tests/support/testdb.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace nomivar;
using namespace nomivar::attendance;

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Collected
{
    QStringList logs, notFound;
    ImportHooks hooks()
    {
        ImportHooks h;
        h.log = [this](const QString &l) { logs << l; };
        h.notFound = [this](const QString &l) { notFound << l; };
        return h;
    }
};

ClockSheet sheetOf(const QByteArray &text) { return parseClockText(text, true); }

} // namespace

class TestClock : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    int m_a = 0, m_b = 0;   // clock codes 123 and 77

    int count(const QString &sql, const QVariantList &v = {}) const { return db::scalar(m_db->db(), sql, v).toInt(); }
    int addEmployee(const QString &name, int clockCode, const QVariant &entry = {})
    {
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("insert into pers (nombres, codmarcaje, Laborando, hora_entrada) values (?, ?, 1, ?)"),
                               {name, clockCode, entry});
        return q.lastInsertId().toInt();
    }
    ImportOptions reloj() const
    {
        ImportOptions o;
        o.format = clockPreset(QStringLiteral("reloj")).format;
        o.loadDate = QDate(2024, 3, 9);
        return o;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_a = addEmployee(QStringLiteral("ALFA, ANA"), 123);
        m_b = addEmployee(QStringLiteral("BETA, BRUNO"), 77, QTime(8, 0));
        addEmployee(QStringLiteral("CERO, CARLA"), 0);
        addEmployee(QStringLiteral("DOBLE, UNO"), 555);
        addEmployee(QStringLiteral("DOBLE, DOS"), 555);
    }
    void init() { if (m_db) db::exec(m_db->db(), QStringLiteral("delete from regingresos")); }
    void cleanupTestCase() { m_db.reset(); }

    void clockCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("digits");
        QTest::newRow("leading zeros") << QStringLiteral("00123") << true << qint64(123) << QStringLiteral("00123");
        QTest::newRow("prefix") << QStringLiteral("ID-123") << true << qint64(123) << QStringLiteral("123");
        QTest::newRow("zero") << QStringLiteral("0") << true << qint64(0) << QStringLiteral("0");
        QTest::newRow("no digit") << QStringLiteral("ABC") << false << qint64(0) << QString();
        QTest::newRow("empty") << QString() << false << qint64(0) << QString();
    }
    void clockCodes()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        qint64 code = -1;
        QString digits;
        QCOMPARE(parseClockCode(text, &code, &digits), ok);
        QTEST(digits, "digits");
        if (ok)
            QTEST(code, "code");
    }

    void clockTimes_data()
    {
        const QString nbsp(QChar(0x00A0));
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");   // invalid: refused
        QTest::newRow("p. m. plain space") << QStringLiteral("05:30 p. m.") << QTime(17, 30);
        QTest::newRow("p. m. no-break space") << (QStringLiteral("05:30 p.") + nbsp + QStringLiteral("m.")) << QTime(17, 30);
        QTest::newRow("no-break before designator") << (QStringLiteral("05:30") + nbsp + QStringLiteral("p.m.")) << QTime(17, 30);
        QTest::newRow("a.m.") << QStringLiteral("05:30 a.m.") << QTime(5, 30);
        QTest::newRow("12 a. m. is midnight") << QStringLiteral("12:05 a. m.") << QTime(0, 5);
        QTest::newRow("pm glued") << QStringLiteral("5:30pm") << QTime(17, 30);
        QTest::newRow("24-hour with seconds") << QStringLiteral("17:30:12") << QTime(17, 30, 12);
        QTest::newRow("one-digit hour") << QStringLiteral("7:05") << QTime(7, 5);
        QTest::newRow("hour out of range") << QStringLiteral("25:00") << QTime();
        QTest::newRow("13 p. m.") << QStringLiteral("13:00 p. m.") << QTime();
        QTest::newRow("words") << QStringLiteral("tarde") << QTime();
        QTest::newRow("one-digit minute") << QStringLiteral("7:5") << QTime();
        QTest::newRow("blanks around") << QStringLiteral(" 07:45:12 ") << QTime(7, 45, 12);
        QTest::newRow("seconds out of range") << QStringLiteral("07:45:60") << QTime();
        QTest::newRow("trailing junk") << QStringLiteral("07:45:12x") << QTime();
    }
    void clockTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QTime got;
        QCOMPARE(parseClockTime(text, &got), time.isValid());
        if (time.isValid())
            QCOMPARE(got, time);
    }

    void clockDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("date");
        QTest::newRow("regional") << QStringLiteral("05/03/2024") << QStringLiteral("dd/MM/yyyy") << QDate(2024, 3, 5);
        QTest::newRow("regional without zeros") << QStringLiteral("5/3/2024") << QStringLiteral("dd/MM/yyyy") << QDate(2024, 3, 5);
        QTest::newRow("month first") << QStringLiteral("03/05/2024") << QStringLiteral("MM/dd/yyyy") << QDate(2024, 3, 5);
        QTest::newRow("iso") << QStringLiteral("2024-03-05") << QStringLiteral("yyyy-MM-dd") << QDate(2024, 3, 5);
        QTest::newRow("31 of February") << QStringLiteral("31/02/2024") << QStringLiteral("dd/MM/yyyy") << QDate();
        QTest::newRow("iso under regional") << QStringLiteral("2024-03-05") << QStringLiteral("dd/MM/yyyy") << QDate();
        QTest::newRow("two-digit year under yyyy") << QStringLiteral("05/03/24") << QStringLiteral("dd/MM/yyyy") << QDate();
        QTest::newRow("dots") << QStringLiteral("05.03.2024") << QStringLiteral("dd.MM.yyyy") << QDate(2024, 3, 5);
        QTest::newRow("month name") << QStringLiteral("05-mar-2024") << QStringLiteral("dd-MMM-yyyy") << QDate(2024, 3, 5);
        QTest::newRow("trailing junk") << QStringLiteral("05/03/2024x") << QStringLiteral("dd/MM/yyyy") << QDate();
    }
    void clockDates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QFETCH(QString, format);
        QDate got;
        QCOMPARE(parseClockDate(text, format, &got), date.isValid());
        if (date.isValid())
            QCOMPARE(got, date);
    }

    void columnMapFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("planilladefs"));
        QCOMPARE(readColumnMap(path), ColumnMap{});   // no file: the window's defaults
        const ColumnMap custom{5, 0, 2, 7, 3, false, true};
        QVERIFY(writeColumnMap(path, custom));
        QCOMPARE(readColumnMap(path), custom);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("s1=5\ns2=0\ns3=2\ns4=7\ns5=3\nsu1=0\nsu2=1\n"));
        f.close();
        // Unreadable values give 0 and cleared switches.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("s1=x\ns2=4\nsu1=si\n");
        f.close();
        QCOMPARE(readColumnMap(path), (ColumnMap{0, 4, 0, 0, 0, false, false}));

        qputenv("TEMP", "/tmp/algo-");
        QCOMPARE(columnMapPath(), QStringLiteral("/tmp/algo-planilladefs"));
    }

    // The import's rules over one quoted ";" file, which stays untouched.
    void importEdgeCases()
    {
        const QString fixture = QFINDTESTDATA("../fixtures/clock_reloj.csv");
        QVERIFY(!fixture.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("20240305.csv"));
        QVERIFY(QFile::copy(fixture, path));
        const QByteArray before = fileHash(path);

        const ClockSheet sheet = readClockFile(path, true);
        QCOMPARE(sheet.rows.size(), 7);
        QCOMPARE(sheet.titles.first(), QStringLiteral("Reloj"));
        QCOMPARE(sheet.cell(1, 4), QStringLiteral("05:30 p. m."));
        Collected c;
        const ImportCounts n = importClockSheet(m_db->db(), sheet, reloj(), c.hooks());
        QCOMPARE(fileHash(path), before);

        QCOMPARE(n.stored, 3);
        QCOMPARE(n.notFound, 2);
        QCOMPARE(n.several, 1);
        QCOMPARE(n.alreadyEntered, 1);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 3);
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select H, M, S, hmin, Evento, Maquina, Anio, Mes, Dia, date(FeIngreso), time(Hora) "
                                                          "from regingresos where CodEmp = ? order by hmin"),
                               {m_a});
        QVERIFY(q.next());
        QCOMPARE(q.value(3).toInt(), 7 * 60 + 45);
        QCOMPARE(q.value(2).toInt(), 12);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 17);
        QCOMPARE(q.value(1).toInt(), 30);
        QCOMPARE(q.value(3).toInt(), 1050);
        QCOMPARE(q.value(4).toInt(), 2);
        QCOMPARE(q.value(5).toString(), QStringLiteral("1"));
        QCOMPARE(q.value(6).toInt() * 10000 + q.value(7).toInt() * 100 + q.value(8).toInt(), 20240305);
        QCOMPARE(q.value(9).toDate(), QDate(2024, 3, 9));
        QCOMPARE(q.value(10).toTime(), QTime(17, 30));
        QVERIFY(!q.next());

        const QString rule(56, QLatin1Char('='));
        const QStringList expectedLogs{
            QStringLiteral("Cod Reloj: 999 Cod. Trabajador:  -  NO ENCONTRADO "),
            QStringLiteral("Cod Reloj: 0 Cod. Trabajador:  -  NO ENCONTRADO "),
            QStringLiteral("555 -  VARIOS TRABAJADORES TIENEN EL MISMO CODIGO - REVISAR  "),
            QStringLiteral("CodReloj: 123- Cod. Persona: %1 -  YA FUE INGRESADO   HORA: 07:45:40 - FECHA: 05/03/2024").arg(m_a),
            QString(), QString(), rule,
            QStringLiteral("Ingresados: 3 de: 7"),
            QStringLiteral("Códigos No Encontrados: 2"),
            QStringLiteral("Registros que ya se habían ingresado: 1"),
            rule};
        QCOMPARE(c.logs, expectedLogs);
        QCOMPARE(c.notFound, (QStringList{expectedLogs[0], expectedLogs[1], rule, QStringLiteral("Códigos No Encontrados: 2"), rule}));

        // The same sheet again: every punch is already there.
        Collected again;
        const ImportCounts m = importClockSheet(m_db->db(), sheet, reloj(), again.hooks());
        QCOMPARE(m.stored, 0);
        QCOMPARE(m.alreadyEntered, 4);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 3);
    }

    void switchesCleared()
    {
        ImportOptions o = reloj();
        o.format.map.useClock = false;
        o.format.map.useEvent = false;
        const ClockSheet sheet = sheetOf("R,C,E,F,H\nRELOJ-9,123,x,05/03/2024,07:00\n");   // event not read at all
        const ImportCounts n = importClockSheet(m_db->db(), sheet, o, {});
        QCOMPARE(n.stored, 1);
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select Evento, Maquina from regingresos"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toString(), QString());
    }

    void emptySheetRefused()
    {
        QVERIFY_THROWS_EXCEPTION(RuleError, importClockSheet(m_db->db(), sheetOf("R,C,E,F,H\n"), reloj(), {}));
    }

    // A record that cannot be read refuses the whole file, even when the
    // records before it fill batches: nothing is stored and the message
    // says so.
    void conversionErrorStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("badLine");
        QTest::addColumn<QString>("message");
        QTest::newRow("time") << QByteArray("1,123,1,06/03/2024,7h30") << QStringLiteral("'7h30' no es una hora válida (registro 4).");
        QTest::newRow("date") << QByteArray("1,123,1,32/03/2024,07:30") << QStringLiteral("'32/03/2024' no es una fecha válida (registro 4).");
        QTest::newRow("code") << QByteArray("1,N/A,1,06/03/2024,07:30") << QStringLiteral("'N/A' no es un código de reloj válido (registro 4).");
        QTest::newRow("event") << QByteArray("1,123,E,06/03/2024,07:30")
                               << QStringLiteral("'E' no es un número de evento válido (registro 4).");
    }
    void conversionErrorStoresNothing()
    {
        QFETCH(QByteArray, badLine);
        const ClockSheet sheet = sheetOf("R,C,E,F,H\n1,123,1,05/03/2024,07:00\n1,123,2,05/03/2024,12:00\n1,77,1,05/03/2024,07:10\n" + badLine
                                         + "\n1,77,2,05/03/2024,17:00\n");
        ImportOptions o = reloj();
        o.batchRows = 2;
        Collected c;
        try {
            importClockSheet(m_db->db(), sheet, o, c.hooks());
            QFAIL("the import should have stopped");
        } catch (const RuleError &e) {
            QFETCH(QString, message);
            QCOMPARE(e.message(), message + QLatin1Char('\n') + nothingStoredNote());
        }
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);
        QVERIFY(c.logs.isEmpty());   // no summary
    }

    // Escape after n records: n records stored, the summary counts them.
    void stopAfterRows_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("batch");
        QTest::newRow("inside a batch") << 3 << 2;
        QTest::newRow("at a batch end") << 4 << 2;
        QTest::newRow("before any") << 0 << 500;
    }
    void stopAfterRows()
    {
        QFETCH(int, n);
        QFETCH(int, batch);
        QByteArray text("R,C,E,F,H\n");
        for (int i = 0; i < 10; ++i)
            text += QByteArray("1,123,1,05/03/2024,07:") + QByteArray::number(10 + i) + '\n';
        ImportOptions o = reloj();
        o.batchRows = batch;
        Collected c;
        ImportHooks h = c.hooks();
        h.progress = [n](int current, int total) {
            Q_ASSERT(total == 10);
            return current <= n;
        };
        const ImportCounts counts = importClockSheet(m_db->db(), sheetOf(text), o, h);
        QVERIFY(counts.stopped);
        QCOMPARE(counts.processed, n);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), n);
        QVERIFY(c.logs.contains(QStringLiteral("Ingresados: %1 de: 10").arg(n)));
    }

    void dryRunStoresNothing()
    {
        ImportOptions o = reloj();
        o.dryRun = true;
        Collected c;
        const ImportCounts n = importClockSheet(m_db->db(), readClockFile(QFINDTESTDATA("../fixtures/clock_reloj.csv"), true), o, c.hooks());
        QCOMPARE(n.stored, 3);
        QCOMPARE(n.alreadyEntered, 1);   // the same minute twice inside the file
        QVERIFY(c.logs.contains(QStringLiteral("Ingresados: 3 de: 7")));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);
    }

    // Two imports of one file at the same time store each punch once.
    void twoImportsAtOnce()
    {
        QByteArray text("R,C,E,F,H\n");
        for (int d = 1; d <= 28; ++d)
            for (int m = 0; m < 40; ++m)
                text += QStringLiteral("1,%1,1,%2/02/2024,%3:%4\n")
                            .arg(m % 2 ? 123 : 77)
                            .arg(d, 2, 10, QLatin1Char('0'))
                            .arg(6 + m / 10)
                            .arg(m % 10 * 5, 2, 10, QLatin1Char('0'))
                            .toLatin1();
        const ClockSheet sheet = sheetOf(text);
        ImportOptions o = reloj();
        o.batchRows = 50;
        std::atomic<int> stored{0}, failures{0};
        auto run = [&](int i) {
            const QString name = QStringLiteral("clock-concurrent-%1").arg(i);
            {
                QSqlDatabase db = db::openConnection(m_db->params(), name);
                try {
                    stored += importClockSheet(db, sheet, o, {}).stored;
                } catch (const RuleError &) {
                    ++failures;
                }
            }
            db::closeConnection(name);
        };
        std::thread t1(run, 1), t2(run, 2);
        t1.join();
        t2.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(stored.load(), 28 * 40);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 28 * 40);
        QCOMPARE(count(QStringLiteral("select count(*) from (select 1 from regingresos group by CodEmp, Anio, Mes, Dia, H, M having count(*) > 1) x")),
                 0);
    }

    // While another import holds the database the import waits without
    // holding its caller: it tries again between calls of the hook, goes on
    // once the other lets go, gives up when the hook says so or the wait is
    // over, and stores nothing meanwhile.
    void waitingForAnotherImport()
    {
        const QString name = QStringLiteral("clock-holder");
        {
            QSqlDatabase other = db::openConnection(m_db->params(), name);
            db::Lease holder(other, importLeaseName(), 60);
            QVERIFY(holder.tryTake());
            const ClockSheet sheet = sheetOf("R,C,E,F,H\n1,123,1,05/03/2024,07:45\n");

            int calls = 0;
            ImportHooks giveUp;
            giveUp.waitingForLock = [&](int) { return ++calls < 3; };
            try {
                importClockSheet(m_db->db(), sheet, reloj(), giveUp);
                QFAIL("the import should give up");
            } catch (const RuleError &e) {
                QCOMPARE(e.message(), importWaitCancelled());
            }
            QCOMPARE(calls, 3);
            QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);

            calls = 0;
            ImportHooks wait;
            wait.waitingForLock = [&](int) {
                if (++calls == 2)
                    holder.release();
                return true;
            };
            QCOMPARE(importClockSheet(m_db->db(), sheet, reloj(), wait).stored, 1);
            QCOMPARE(calls, 2);

            QVERIFY(holder.tryTake());
            ImportOptions brief = reloj();
            brief.lockWaitSeconds = 1;
            QElapsedTimer timer;
            timer.start();
            QVERIFY_THROWS_EXCEPTION(RuleError, importClockSheet(m_db->db(), sheet, brief, {}));
            QVERIFY(timer.elapsed() >= 1000);
            holder.release();
        }
        db::closeConnection(name);
    }

    // A server error in the middle of an import says how much was stored.
    void serverErrorSaysWhatWasStored()
    {
        db::exec(m_db->db(), QStringLiteral("CREATE TRIGGER regingresos_prueba BEFORE INSERT ON regingresos FOR EACH ROW "
                                            "begin if new.hmin = 999 then signal sqlstate '45000' set message_text = 'fallo de prueba'; "
                                            "end if; end"));
        const ClockSheet sheet = sheetOf("R,C,E,F,H\n1,123,1,05/03/2024,07:45\n1,123,2,05/03/2024,12:00\n1,77,1,05/03/2024,07:50\n"
                                         "1,77,2,05/03/2024,16:39\n1,123,1,06/03/2024,07:40\n");
        ImportOptions o = reloj();
        o.batchRows = 2;
        QString message;
        try {
            importClockSheet(m_db->db(), sheet, o, {});
        } catch (const DbError &e) {
            message = e.message();
        }
        db::exec(m_db->db(), QStringLiteral("DROP TRIGGER regingresos_prueba"));
        QVERIFY2(message.contains(QStringLiteral("fallo de prueba")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Se guardaron 2 de 5 registros antes del error")), qPrintable(message));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 2);
    }

    // Each export format over its small fixture.
    void presets_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QDateTime>("firstHora");
        QTest::addColumn<int>("firstEvent");
        QTest::addColumn<QString>("firstMachine");
        QTest::addColumn<int>("secondEvent");
        QTest::newRow("own clock") << QStringLiteral("reloj") << QStringLiteral("clock_reloj.csv") << 3
                                   << QDateTime(QDate(1899, 12, 30), QTime(7, 45, 12)) << 1 << QStringLiteral("1") << 2;
        QTest::newRow("attlog") << QStringLiteral("attlog") << QStringLiteral("clock_attlog.dat") << 3
                                << QDateTime(QDate(2024, 3, 6), QTime(7, 2, 11)) << 1 << QString() << 2;
        QTest::newRow("checkinout") << QStringLiteral("checkinout") << QStringLiteral("clock_checkinout.csv") << 3
                                    << QDateTime(QDate(2024, 3, 7), QTime(7, 15)) << 1 << QStringLiteral("101") << 2;
    }
    void presets()
    {
        QFETCH(QString, preset);
        QFETCH(QString, file);
        const ClockPreset &p = clockPreset(preset);
        ImportOptions o = reloj();
        o.format = p.format;
        const ClockSheet sheet = readClockFile(QFINDTESTDATA(QStringLiteral("../fixtures/") + file), p.format.header);
        QTEST(importClockSheet(m_db->db(), sheet, o, {}).stored, "stored");
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select Hora, Evento, Maquina, Fecha from regingresos where CodEmp = ? order by CODIGO"),
                               {m_a});
        QVERIFY(q.next());
        QTEST(q.value(0).toDateTime(), "firstHora");
        QTEST(q.value(1).toInt(), "firstEvent");
        QTEST(q.value(2).toString(), "firstMachine");
        QVERIFY(q.next());
        QTEST(q.value(1).toInt(), "secondEvent");
        QVERIFY_THROWS_EXCEPTION(RuleError, clockPreset(QStringLiteral("nada")));
    }

    // Whether a file starts with a title line is read from the line itself
    // unless the operator says; the log says which, and no punch is lost.
    void firstLine_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("choice");   // FirstLine
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstCode");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("stored");
        const int detect = int(FirstLine::Detect), titles = int(FirstLine::Titles), record = int(FirstLine::Record);
        const QString detectedTitles = QStringLiteral("Primera línea del archivo: títulos de columnas (no se lee como un marcaje); no se importa.");
        const QString detectedPunch = QStringLiteral("Primera línea del archivo: un marcaje (el archivo no trae títulos); se importa.");
        QTest::newRow("own clock with titles") << QStringLiteral("reloj") << QStringLiteral("clock_reloj.csv") << detect << 7
                                               << QStringLiteral("00123") << detectedTitles << 3;
        QTest::newRow("own clock without titles") << QStringLiteral("reloj") << QStringLiteral("clock_reloj_sin_titulos.csv") << detect << 7
                                                  << QStringLiteral("00123") << detectedPunch << 3;
        QTest::newRow("attlog, never titles") << QStringLiteral("attlog") << QStringLiteral("clock_attlog.dat") << detect << 3
                                              << QStringLiteral("123") << detectedPunch << 3;
        QTest::newRow("checkinout with titles") << QStringLiteral("checkinout") << QStringLiteral("clock_checkinout.csv") << detect << 3
                                                << QStringLiteral("123") << detectedTitles << 3;
        QTest::newRow("titles said of a punch") << QStringLiteral("reloj") << QStringLiteral("clock_reloj_sin_titulos.csv") << titles << 6
                                                << QStringLiteral("ID-123")
                                                << QStringLiteral("Primera línea del archivo: títulos de columnas, como se indicó; no se importa.")
                                                << 3;
        QTest::newRow("a punch said of the attlog's first line")
            << QStringLiteral("attlog") << QStringLiteral("clock_attlog.dat") << record << 3 << QStringLiteral("123")
            << QStringLiteral("Primera línea del archivo: un marcaje, como se indicó; se importa.") << 3;
    }
    void firstLine()
    {
        QFETCH(QString, preset);
        QFETCH(QString, file);
        QFETCH(int, choice);
        const ClockPreset &p = clockPreset(preset);
        const ClockSheet sheet = readClockSheet(QFINDTESTDATA(QStringLiteral("../fixtures/") + file), p.format, FirstLine(choice));
        QTEST(int(sheet.rows.size()), "rows");
        QTEST(sheet.cell(0, p.format.map.code).trimmed(), "firstCode");
        ImportOptions o = reloj();
        o.format = p.format;
        Collected c;
        QTEST(importClockSheet(m_db->db(), sheet, o, c.hooks()).stored, "stored");
        QVERIFY(!c.logs.isEmpty());
        QTEST(c.logs.first(), "logLine");
    }

    void firstLineWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("expected");
        QTest::newRow("detectar") << QStringLiteral("detectar") << true << int(FirstLine::Detect);
        QTest::newRow("titulos") << QStringLiteral("titulos") << true << int(FirstLine::Titles);
        QTest::newRow("Títulos") << QStringLiteral("Títulos") << true << int(FirstLine::Titles);
        QTest::newRow("registro") << QStringLiteral("registro") << true << int(FirstLine::Record);
        QTest::newRow("other") << QStringLiteral("si") << false << -1;
    }
    void firstLineWords()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        FirstLine f = FirstLine(-1);
        QTEST(parseFirstLine(text, &f), "read");
        QCOMPARE(int(f), expected);
    }

    // The day's first entry carries its minutes after the employee's entry
    // time, or after the reference when the employee has none.
    void latenessOfFirstEntry()
    {
        const ClockSheet sheet = sheetOf("R,C,E,F,H\n1,123,1,05/03/2024,07:45\n1,123,1,05/03/2024,07:50\n1,123,2,05/03/2024,17:00\n"
                                         "1,77,1,05/03/2024,08:10\n1,77,1,06/03/2024,07:55\n");
        importClockSheet(m_db->db(), sheet, reloj(), {});
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select CodEmp, Dia, hmin, tarde, minutos_atrasados from regingresos order by CODIGO"));
        const QList<QList<int>> expected{{m_a, 5, 465, 1, 45}, {m_a, 5, 470, 0, 0}, {m_a, 5, 1020, 0, 0}, {m_b, 5, 490, 1, 10}, {m_b, 6, 475, 0, 0}};
        for (const QList<int> &row : expected) {
            QVERIFY(q.next());
            for (int i = 0; i < row.size(); ++i)
                QCOMPARE(q.value(i).toInt(), row[i]);
        }
        QVERIFY(!q.next());
    }

    // A day keeps one first entry: an earlier entry read after the first
    // (from another file, a later row or a later batch) takes its place and
    // the former first loses its lateness; the day's minutes late count once.
    void earlierEntryReadLater_data()
    {
        QTest::addColumn<QByteArray>("firstFile");
        QTest::addColumn<QByteArray>("secondFile");
        QTest::addColumn<int>("batchRows");
        QTest::addColumn<QStringList>("expected");   // "hmin tarde minutos_atrasados" by hmin
        QTest::addColumn<int>("alreadyEntered");
        const QByteArray head = "R,C,E,F,H\n";
        const QByteArray at0810 = head + "1,123,1,05/03/2024,08:10\n";
        const QByteArray at0750 = head + "1,123,1,05/03/2024,07:50\n";
        const QStringList earlierWins{QStringLiteral("470 1 50"), QStringLiteral("490 0 0")};
        QTest::newRow("earlier entry in another file") << at0810 << at0750 << 500 << earlierWins << 0;
        QTest::newRow("earlier entry in a later row")
            << QByteArray() << QByteArray(head + "1,123,1,05/03/2024,08:10\n1,123,1,05/03/2024,07:50\n") << 500 << earlierWins << 0;
        QTest::newRow("earlier entry in a later batch")
            << QByteArray() << QByteArray(head + "1,123,1,05/03/2024,08:10\n1,123,1,05/03/2024,07:50\n") << 1 << earlierWins << 0;
        QTest::newRow("later entry in another file") << at0750 << at0810 << 500 << earlierWins << 0;
        QTest::newRow("earlier exit changes nothing")
            << at0810 << QByteArray(head + "1,123,2,05/03/2024,07:50\n") << 500
            << QStringList{QStringLiteral("470 0 0"), QStringLiteral("490 1 70")} << 0;
        QTest::newRow("same minute is a duplicate")
            << at0810 << QByteArray(head + "1,123,1,05/03/2024,08:10:30\n") << 500 << QStringList{QStringLiteral("490 1 70")} << 1;
    }
    void earlierEntryReadLater()
    {
        QFETCH(QByteArray, firstFile);
        QFETCH(QByteArray, secondFile);
        QFETCH(int, batchRows);
        QFETCH(QStringList, expected);
        QFETCH(int, alreadyEntered);
        ImportOptions o = reloj();
        o.batchRows = batchRows;
        if (!firstFile.isEmpty())
            importClockSheet(m_db->db(), sheetOf(firstFile), o, {});
        const ImportCounts n = importClockSheet(m_db->db(), sheetOf(secondFile), o, {});
        QCOMPARE(n.alreadyEntered, alreadyEntered);
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select hmin, tarde, minutos_atrasados from regingresos where CodEmp = ? order by hmin"),
                               {m_a});
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
        QCOMPARE(rows, expected);
    }

    // An old database that holds repeated punches still takes the upgrade.
    void upgradeKeepsRepeatedPunches()
    {
        test::TestDb &t = *m_db;
        // As it was before the punches' unique key (upgrade 42, which then
        // removes the repeats).
        db::exec(t.db(), QStringLiteral("drop index U_regingresos_minuto on regingresos"));
        db::exec(t.db(), QStringLiteral("drop index I_regingresos_marca on regingresos"));
        db::exec(t.db(), QStringLiteral("delete from actualizaciones where codactualizacion = 35"));
        for (int i = 0; i < 3; ++i)
            db::exec(t.db(), QStringLiteral("insert into regingresos (Fecha, Hora, H, M, S, hmin, CodEmp) values ('2020-01-02', '1899-12-30 07:00:00', 7, 0, 0, 420, 1)"));
        QStringList errors;
        db::UpgradeCallbacks cb;
        cb.error = [&](const QString &m) { errors << m; };
        const db::UpgradeResult r = db::runUpgrades(t.db(), t.params(), cb);
        QCOMPARE(r.applied, QList<int>{35});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select count(*) from regingresos")).toInt(), 3);
        QCOMPARE(db::scalar(t.db(), QStringLiteral("select count(*) from information_schema.statistics where table_schema = database() "
                                                   "and index_name = 'I_regingresos_marca'"))
                     .toInt(),
                 4);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
