// The minimum-wage review through the command-line tool: the hint after
// generating, the list of `payroll minimum-wage` (information: exit 0) and
// its refusals.
#include "db/core/connection.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;

class TestCliMinimumWage : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QTemporaryDir m_dir;

    test::CliRun as(const QString &user, const QString &password, const QString &line)
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), user}
                                + line.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                            password);
    }
    test::CliRun admin(const QString &line) { return as(QStringLiteral("admin"), QStringLiteral("Clave-Admin1"), line); }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        qputenv("TEMP", m_dir.path().toLocal8Bit());
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        const test::CliRun r = test::createDemoDatabase(m_db->name());
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    void cleanupTestCase() { m_db.reset(); }

    void listsTheLineBelowTheMinimumAndExitsZero()
    {
        // Everyone above CE1 no agrícola 2026 (Q4,002.28) but one employee.
        const QSqlDatabase d = m_db->db();
        if (db::scalar(d, QStringLiteral("select count(*) from datos")).toInt() == 0)
            db::exec(d, QStringLiteral("insert into datos (RazonSocial) values ('EMPRESA')"));
        db::exec(d, QStringLiteral("update datos set Circunscripcion = 'CE1', ActividadEconomica = 'NO AGRICOLA'"));
        db::exec(d, QStringLiteral("update pers set Sueldos = 5000, PerBase = 30, PerTrab = 30, Circunscripcion = null, ActividadEconomica = null"));
        const int low = db::scalar(d, QStringLiteral("select min(CODEMP) from pers where Laborando = 1")).toInt();
        db::exec(d, QStringLiteral("update pers set Sueldos = 4002.27 where CODEMP = ?"), {low});

        test::CliRun r = admin(QStringLiteral("payroll new --category SALARIOS --date 2026-02-28"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString id = r.out.trimmed();
        r = admin(QStringLiteral("payroll generate %1 --monthly").arg(id));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("payroll minimum-wage %1").arg(id)), qPrintable(r.out));

        r = admin(QStringLiteral("payroll minimum-wage %1").arg(id));
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Planilla %1, año 2026: 1 recibos bajo el salario mínimo.").arg(id));
        QVERIFY2(lines[1].contains(QStringLiteral(", %1 (").arg(low)), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(QStringLiteral("Q4,002.27")) && lines[1].contains(QStringLiteral("Q4,002.28")), qPrintable(lines[1]));

        // Paid the minimum, the list is empty and the recalculation says nothing.
        db::exec(d, QStringLiteral("update pers set Sueldos = 4002.28 where CODEMP = ?"), {low});
        db::exec(d, QStringLiteral("update detpla set iBase = 4002.28 where PLAID = ? and PERSONAL = ?"), {id, low});
        r = admin(QStringLiteral("payroll recalc %1").arg(id));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("minimum-wage")), qPrintable(r.out));
        r = admin(QStringLiteral("payroll minimum-wage %1").arg(id));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Planilla %1, año 2026: 0 recibos bajo el salario mínimo.").arg(id));
    }

    void employeeAddedBelowTheMinimumIsSavedWithAWarning()
    {
        const QSqlDatabase d = m_db->db();
        const QString dept = db::scalar(d, QStringLiteral("select min(DEPTOID) from deptos")).toString();
        const QString position = db::scalar(d, QStringLiteral("select min(PTOID) from pts")).toString();
        const QString add = QStringLiteral("employee add --apellido BAJO --nombre BETO --departamento %1 --puesto %2 --puesto-jefe %2 --sueldo %3")
                                .arg(dept, position);
        test::CliRun r = admin(add.arg(QStringLiteral("3000")));
        QCOMPARE(r.code, 0);
        const int codemp = r.out.trimmed().toInt();
        QCOMPARE(db::scalar(d, QStringLiteral("select Sueldos from pers where CODEMP = ?"), {codemp}).toDouble(), 3000.0);
        QVERIFY2(r.err.startsWith(QStringLiteral("Aviso: El salario mensual Q3,000.00 es menor")), qPrintable(r.err));

        r = admin(add.arg(QStringLiteral("9000")));
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    }

    // The workplace's zone and activity decide which minimum applies; an
    // unknown code is refused and leaves no employee behind.
    void employeeZoneAndActivity_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("warned");
        // Q3,300 is above CE2 maquila 2026 (Q3,221.10), below the company's CE1 no agrícola.
        QTest::newRow("company's zone") << QString() << 0 << QStringLiteral("|") << true;
        QTest::newRow("own zone, lower case") << QStringLiteral("--circunscripcion ce2 --actividad maquila") << 0 << QStringLiteral("CE2|MAQUILA") << false;
        QTest::newRow("unknown zone") << QStringLiteral("--circunscripcion CE9") << 1 << QString() << false;
        QTest::newRow("unknown activity") << QStringLiteral("--actividad MINERA") << 1 << QString() << false;
    }
    void employeeZoneAndActivity()
    {
        QFETCH(QString, options);
        QFETCH(int, code);
        QFETCH(QString, stored);
        QFETCH(bool, warned);
        const QSqlDatabase d = m_db->db();
        const QString dept = db::scalar(d, QStringLiteral("select min(DEPTOID) from deptos")).toString();
        const QString position = db::scalar(d, QStringLiteral("select min(PTOID) from pts")).toString();
        const int before = db::scalar(d, QStringLiteral("select count(*) from pers")).toInt();
        const test::CliRun r = admin(QStringLiteral("employee add --apellido ZONA --nombre ZOE --departamento %1 --puesto %2 --puesto-jefe %2 "
                                                    "--sueldo 3300 %3")
                                         .arg(dept, position, options));
        QCOMPARE(r.code, code);
        if (code != 0) {
            QVERIFY2(r.err.startsWith(QStringLiteral("La circunscripción económica debe ser")) || r.err.startsWith(QStringLiteral("La actividad debe ser")),
                     qPrintable(r.err));
            QCOMPARE(db::scalar(d, QStringLiteral("select count(*) from pers")).toInt(), before);
            return;
        }
        const int codemp = r.out.trimmed().toInt();
        QCOMPARE(db::scalar(d, QStringLiteral("select concat(coalesce(Circunscripcion, ''), '|', coalesce(ActividadEconomica, '')) from pers "
                                              "where CODEMP = ?"),
                            {codemp})
                     .toString(),
                 stored);
        QCOMPARE(r.err.startsWith(QStringLiteral("Aviso:")), warned);
    }

    void refusals()
    {
        test::CliRun r = admin(QStringLiteral("payroll minimum-wage uno"));
        QCOMPARE(r.code, 2);
        r = admin(QStringLiteral("payroll minimum-wage 999999"));
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.trimmed().isEmpty());

        r = admin(QStringLiteral("payroll new --category SALARIOS --date 2026-03-31"));
        const QString id = r.out.trimmed();
        db::createUser(m_db->db(), QStringLiteral("personal"), QStringLiteral("Solo personal"), QStringLiteral("Per-1234"));
        db::exec(m_db->db(), QStringLiteral("update emp set op15 = 1 where codemp = 'personal'"));
        r = as(QStringLiteral("personal"), QStringLiteral("Per-1234"), QStringLiteral("payroll minimum-wage %1").arg(id));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ...")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliMinimumWage)
#include "tst_cli_minimumwage.moc"
