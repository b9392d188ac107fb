// A payroll worked end to end through the command-line tool, as the README
// walk-through shows it, with the refusals an operator meets on the way.
#include "db/core/connection.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;

class TestCliPayroll : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QTemporaryDir m_dir;

    test::CliRun as(const QString &user, QStringList args, const QString &password = QStringLiteral("Clave-Admin1"))
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), user} + args, password);
    }
    test::CliRun admin(const QString &line)
    {
        return as(QStringLiteral("admin"), line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    QMap<QString, double> corrections(const QString &id)
    {
        const test::CliRun r = admin(QStringLiteral("payroll corrections ") + id);
        QMap<QString, double> values;
        for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toDouble());
        return values;
    }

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

    void monthlyPayrollEndToEnd()
    {
        test::CliRun r = admin(QStringLiteral("payroll new --category SALARIOS --date 2026-11-30"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString id = r.out.trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+$")).match(id).hasMatch(), qPrintable(r.out));

        r = admin(QStringLiteral("payroll generate %1 --monthly").arg(id));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select count(*) from detpla where PLAID = ?"), {id}).toInt(), 20);
        r = admin(QStringLiteral("payroll lines %1").arg(id));
        QCOMPARE(r.out.count(QLatin1Char('\n')), 21);   // title line + 20 lines

        // The employee quota of the total differs from the sum of the lines by
        // a few cents; the adjustment spreads them and the difference vanishes.
        QMap<QString, double> c = corrections(id);
        QCOMPARE(c.value(QStringLiteral("sbruto")),
                 db::scalar(m_db->db(), QStringLiteral("select round(sum(oBruto), 2) from detpla where PLAID = ?"), {id}).toDouble());
        for (const QString &which : {QStringLiteral("lab"), QStringLiteral("pat")}) {
            r = admin(QStringLiteral("payroll adjust %1 --contribution %2").arg(id, which));
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
        c = corrections(id);
        QCOMPARE(c.value(QStringLiteral("diflab")), 0.0);
        QCOMPARE(c.value(QStringLiteral("difpat")), 0.0);

        const QString bank = m_dir.filePath(QStringLiteral("banco.csv"));
        r = admin(QStringLiteral("payroll bank-list %1 --debit-account 001-2345 --pay-date 2026-11-30 --output %2").arg(id, bank));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(bank);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.count("\r\n"), 22);            // header, 20 rows, closing line
        QVERIFY(bytes.contains("Castillo Aj\xfa, Mar\xed" "a Fernanda"));   // Latin-1 text

        r = admin(QStringLiteral("payroll historic %1").arg(id));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = admin(QStringLiteral("payroll recalc %1").arg(id));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("PLANILLA HISTÓRICA, Imposible modificar, eliminar ...")), qPrintable(r.err));
    }

    void bono14AveragesTheSalaryLines()
    {
        test::CliRun r = admin(QStringLiteral("payroll new --category SALARIOS --date 2026-05-31"));
        const QString may = r.out.trimmed();
        QVERIFY2(admin(QStringLiteral("payroll generate %1 --monthly").arg(may)).code == 0, "generate");
        r = as(QStringLiteral("admin"), {QStringLiteral("payroll"), QStringLiteral("new"), QStringLiteral("--category"),
                                             QStringLiteral("BONO 14"), QStringLiteral("--date"), QStringLiteral("2026-06-30")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString bono = r.out.trimmed();
        r = admin(QStringLiteral("payroll bono14 %1 --from 2026-05-01 --to 2026-05-31").arg(bono));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Each employee's Bono 14 is the ordinary pay of the period over 12.
        const double expected = db::scalar(m_db->db(), QStringLiteral("select round(oOrdi / 12, 2) from detpla d join pers p on p.CODEMP = d.PERSONAL "
                                                                      "where d.PLAID = ? and p.CODREF = 'E001'"), {may}).toDouble();
        const double got = db::scalar(m_db->db(), QStringLiteral("select iBono14 from detpla d join pers p on p.CODEMP = d.PERSONAL "
                                                                 "where d.PLAID = ? and p.CODREF = 'E001'"), {bono}).toDouble();
        QVERIFY(expected > 0);
        QCOMPARE(got, expected);
    }

    void refusalsCarryTheSystemsMessage()
    {
        db::createUser(m_db->db(), QStringLiteral("lector"), QStringLiteral("Solo lectura"), QStringLiteral("Lee-1234"));
        db::exec(m_db->db(), QStringLiteral("update emp set op7 = 1 where codemp = 'lector'"));
        test::CliRun r = as(QStringLiteral("lector"), {QStringLiteral("payroll"), QStringLiteral("new"), QStringLiteral("--category"),
                                                       QStringLiteral("SALARIOS")}, QStringLiteral("Lee-1234"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ...")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());

        r = admin(QStringLiteral("payroll generate 999999 --monthly"));
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.trimmed().isEmpty());

        r = admin(QStringLiteral("payroll set-days 1 --days treinta"));
        QVERIFY(r.code == 1 || r.code == 2);
        QVERIFY(!r.err.trimmed().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliPayroll)
#include "tst_cli_payroll.moc"
