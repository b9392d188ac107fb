// ISR withholding through the command-line tool: the payroll run and its
// list, the employee's projection and inputs, and the refusals.
#include "db/core/connection.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;

// One demo database shared by both tests, with TEMP pointed at a folder that lives as long as the
// test object.
class TestCliIsr : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // Created with the object and removed with it; initTestCase points TEMP here.
    QTemporaryDir m_dir;

    // Runs the tool as admin with the demo password; the string overload splits on single spaces,
    // so a value that holds a space needs the list form.
    test::CliRun admin(const QStringList &args)
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), QStringLiteral("admin")} + args,
                            QStringLiteral("Clave-Admin1"));
    }
    test::CliRun admin(const QString &line) { return admin(line.split(QLatin1Char(' '), Qt::SkipEmptyParts)); }
    // One CSV record: quoted fields may hold commas and doubled quotes.
    static QStringList csvFields(const QString &line)
    {
        // Starts with one empty field, so an empty line yields {""}; for `a,"b,""c"""` the quoted
        // comma is kept and "" becomes one quote, giving {"a", `b,"c"`}.
        QStringList fields{QString()};
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                fields.last() += line[++i];
            else if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (c == QLatin1Char(',') && !quoted)
                fields << QString();
            else
                fields.last() += c;
        }
        return fields;
    }
    // The key is the text before the first '=' and the value everything after it, so a value may
    // itself hold '='; a repeated key keeps its last value.
    QMap<QString, QString> keyValues(const QString &out)
    {
        QMap<QString, QString> values;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        return values;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        // TEMP is set before the database is made and before any tool run, and processes started
        // from this one inherit it.
        qputenv("TEMP", m_dir.path().toLocal8Bit());
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        const test::CliRun r = test::createDemoDatabase(m_db->name());
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    void cleanupTestCase() { m_db.reset(); }

    void payrollRunListsAndWritesEachLine()
    {
        test::CliRun r = admin(QStringLiteral("payroll new --category SALARIOS --date 2026-01-31"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString id = r.out.trimmed();
        QVERIFY2(admin(QStringLiteral("payroll generate %1 --monthly").arg(id)).code == 0, "generate");

        r = admin(QStringLiteral("payroll isr %1 --overwrite-typed").arg(id));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int employees = db::scalar(m_db->db(), QStringLiteral("select count(distinct PERSONAL) from detpla where PLAID = ?"), {id}).toInt();
        // The output is a header line plus one CSV record for each distinct employee with lines in
        // this payroll.
        QCOMPARE(lines.size(), employees + 1);
        // The header is split on plain commas, while each record goes through csvFields because
        // its fields may be quoted.
        const QStringList header = lines.first().split(QLatin1Char(','));
        const int codempCol = int(header.indexOf(QStringLiteral("CODEMP")));
        const int thisCol = int(header.indexOf(QStringLiteral("esta_planilla")));
        const int afterCol = int(header.indexOf(QStringLiteral("eISR")));
        QVERIFY(codempCol >= 0 && thisCol >= 0 && afterCol >= 0);
        // Each listed amount is the one stored in the employee's line, and
        // somebody in the demo company earns enough to pay.
        double total = 0;
        for (const QString &line : lines.mid(1)) {
            const QStringList f = csvFields(line);
            QCOMPARE(f.size(), header.size());
            const double stored = db::scalar(m_db->db(), QStringLiteral("select sum(eISR) from detpla where PLAID = ? and PERSONAL = ?"),
                                             {id, f[codempCol]})
                                      .toDouble();
            // Both amount columns must equal the sum of eISR stored for that employee in this
            // payroll.
            QCOMPARE(f[afterCol].toDouble(), stored);
            QCOMPARE(f[thisCol].toDouble(), stored);
            total += stored;
        }
        QVERIFY(total > 0);

        // The employee's year as the tool shows it, after setting an input.
        const QString codemp = csvFields(lines.at(1)).at(codempCol);
        r = admin({QStringLiteral("employee"), QStringLiteral("isr"), codemp, QStringLiteral("--year"), QStringLiteral("2026"),
                   QStringLiteral("--month"), QStringLiteral("2"), QStringLiteral("--other-income"), QStringLiteral("1200.50")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QMap<QString, QString> kv = keyValues(r.out);
        QCOMPARE(kv.value(QStringLiteral("otros_ingresos")), QStringLiteral("1200.50"));
        // For --month 2 the tool has to report 11 remaining months.
        QCOMPARE(kv.value(QStringLiteral("meses_restantes")), QStringLiteral("11"));
        QCOMPARE(kv.value(QStringLiteral("retenido_en_el_anio")).toDouble(),
                 db::scalar(m_db->db(), QStringLiteral("select sum(eISR) from detpla where PERSONAL = ?"), {codemp}).toDouble());
        // The --other-income value is stored in isr_proyeccion for 2026 as well as shown in the
        // output.
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select OtrosIngresos from isr_proyeccion where CODEMP = ? and Anio = 2026"), {codemp})
                     .toDouble(),
                 1200.5);

        // Historic payrolls are never touched.
        QVERIFY2(admin(QStringLiteral("payroll historic %1").arg(id)).code == 0, "historic");
        // Once the payroll is historic, `payroll isr` has to fail with exit 1 and name the
        // historic state.
        r = admin(QStringLiteral("payroll isr %1").arg(id));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("PLANILLA HISTÓRICA")), qPrintable(r.err));
    }

    void wrongUseIsRefused_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("code");
        // Exit 2 is expected for malformed usage and 1 for a payroll or employee id that does not
        // exist.
        QTest::newRow("unknown option") << QStringLiteral("payroll isr 1 --overwrite") << 2;
        QTest::newRow("flag given a value") << QStringLiteral("payroll isr 1 --half-month=2") << 2;
        QTest::newRow("no payroll") << QStringLiteral("payroll isr") << 2;
        QTest::newRow("payroll not a number") << QStringLiteral("payroll isr uno") << 2;
        QTest::newRow("missing year") << QStringLiteral("employee isr 1") << 2;
        QTest::newRow("year without value") << QStringLiteral("employee isr 1 --year") << 2;
        QTest::newRow("month out of range") << QStringLiteral("employee isr 1 --year 2026 --month 13") << 2;
        QTest::newRow("negative income") << QStringLiteral("employee isr 1 --year 2026 --previous-income -5") << 2;
        QTest::newRow("switch neither SI nor NO") << QStringLiteral("employee isr 1 --year 2026 --withhold talvez") << 2;
        QTest::newRow("payroll that does not exist") << QStringLiteral("payroll isr 999999") << 1;
        QTest::newRow("employee that does not exist") << QStringLiteral("employee isr 999999 --year 2026") << 1;
    }
    void wrongUseIsRefused()
    {
        QFETCH(QString, line);
        QFETCH(int, code);
        const test::CliRun r = admin(line);
        QCOMPARE(r.code, code);
        // Every refusal has to explain itself on stderr and print nothing on stdout.
        QVERIFY(!r.err.trimmed().isEmpty());
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliIsr)
#include "tst_cli_isr.moc"
