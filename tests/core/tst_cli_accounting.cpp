// The accounting commands of the tool against a payroll database and an
// accounting database on the test server.
#include "accounting/core/journal.h"
#include "db/core/connection.h"
#include "tests/support/accountingdb.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;

class TestCliAccounting : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // The accounting database that accounting set points the tool at. The company and account
    // listings below are read from it.
    std::unique_ptr<test::AccountingDb> m_acc;
    // Holds the settings ini and the journal CSV file, and also serves as TEMP for every tool run.
    QTemporaryDir m_dir;
    QString m_settings;

    // Every run passes the settings file and --user admin before the caller's own arguments, with
    // Clave-Admin1 as the password given to test::runCli.
    test::CliRun admin(const QStringList &args)
    {
        return test::runCli(test::cliServer(m_db->name())
                                + QStringList{QStringLiteral("--settings"), m_settings, QStringLiteral("--user"), QStringLiteral("admin")}
                                + args,
                            QStringLiteral("Clave-Admin1"));
    }
    // Splits on single spaces and drops empty parts. An argument given through this overload
    // therefore cannot contain a space.
    test::CliRun admin(const QString &line) { return admin(line.split(QLatin1Char(' '), Qt::SkipEmptyParts)); }
    // Evaluates an SQL aggregate over one payroll's detpla lines, rounded to two decimals, and
    // renders it with accounting::formatCents so it can be compared with the tool's text. llround
    // after scaling by 100 keeps a value such as 0.29, held as 0.28999…, at 29 cents where
    // truncation would give 28.
    QString money(const QString &sql, const QString &idpla)
    {
        const QVariant v = db::scalar(m_db->db(), QStringLiteral("select round(%1, 2) from detpla where PLAID = ?").arg(sql), {idpla});
        return accounting::formatCents(std::llround(v.toDouble() * 100.0));
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        qputenv("TEMP", m_dir.path().toLocal8Bit());
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        m_acc = std::make_unique<test::AccountingDb>();
        m_settings = m_dir.filePath(QStringLiteral("nomivar.ini"));
        {
            // The ini is written in its own scope so QSettings flushes it to disk when it goes out
            // of scope, before the permissions change and before the tool reads the file.
            QSettings ini(m_settings, QSettings::IniFormat);
            ini.setValue(QStringLiteral("contabilidad/usuario"), test::serverParams().user);
            ini.setValue(QStringLiteral("contabilidad/password"), test::serverParams().password);
        }
        // It holds a password: owner only, as deployed.
        QFile::setPermissions(m_settings, QFile::ReadOwner | QFile::WriteOwner);
        // Builds the demo payroll database through the tool. Every slot below works on this
        // database.
        const test::CliRun r = test::createDemoDatabase(m_db->name());
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    void cleanupTestCase()
    {
        m_acc.reset();
        m_db.reset();
    }

    void connectionSettingsAndReads()
    {
        test::CliRun r = admin(QStringLiteral("accounting test"));
        QCOMPARE(r.code, 1);   // no settings yet
        // A failure must be reported on standard error with the ERROR: prefix.
        QVERIFY2(r.err.startsWith(QStringLiteral("ERROR: ")), qPrintable(r.err));

        // After the command words --host, --port and --database name the
        // accounting server; before them, the payroll database.
        const db::ConnectionParams p = test::serverParams();
        // Here --connect-at-start takes yes. The end of this slot checks that a value the tool
        // does not accept gives code 2.
        r = admin({QStringLiteral("accounting"), QStringLiteral("set"), QStringLiteral("--host"), p.host, QStringLiteral("--port"),
                   QString::number(p.port), QStringLiteral("--database"), m_acc->name(), QStringLiteral("--connect-at-start"),
                   QStringLiteral("yes")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The settings are stored in the velmoro_cnn table of the payroll database. Host, port and
        // database must be as given, the user must equal the one in the ini, the password column
        // must stay null, and conectar must be 1 because of --connect-at-start yes.
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select shost, sport, sdatabase, suser, spassword, conectar from velmoro_cnn"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), p.host);
        QCOMPARE(q.value(1).toInt(), p.port);
        QCOMPARE(q.value(2).toString(), m_acc->name());
        QCOMPARE(q.value(3).toString(), p.user);
        QVERIFY(q.value(4).isNull());
        QCOMPARE(q.value(5).toInt(), 1);

        r = admin(QStringLiteral("accounting test"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // With the connection set, the test command prints one LISTO line.
        QCOMPARE(r.out.trimmed(), QStringLiteral("LISTO:  conectividad probada ..."));

        r = admin(QStringLiteral("accounting companies"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Output is CSV with a header row. The expected rows are compared as an exact list, so
        // their order (company 7's two branches before company 5) is part of the check.
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("codempresa,sempresa,nit,codsuc,ssucursal"), QStringLiteral("7,Alfa Comercial,1234567-8,1,Central"),
                              QStringLiteral("7,Alfa Comercial,1234567-8,2,Norte"), QStringLiteral("5,Beta Servicios,7654321-0,1,Zona 4")}));
        r = admin(QStringLiteral("accounting accounts --company 5"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // With --company 5 only that company's accounts are listed, again in the tool's order:
        // 6201 before 6101.
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("codcuenta,descripcion"), QStringLiteral("6201,Beta aguinaldos"), QStringLiteral("6101,Beta sueldos")}));

        // --empresa is not an option this command takes, so it is a usage error with code 2.
        r = admin(QStringLiteral("accounting companies --empresa 7"));
        QCOMPARE(r.code, 2);
        r = admin(QStringLiteral("accounting set --host h --port 1 --database d --connect-at-start tal-vez"));
        QCOMPARE(r.code, 2);
    }

    void mappingAndJournal()
    {
        test::CliRun r = admin(QStringLiteral("accounting mapping add --company 7 --branch 1 --name Principal"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // mapping add prints nothing but the new mapping's numeric id, which every later command
        // here takes.
        const QString mapping = r.out.trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+$")).match(mapping).hasMatch(), qPrintable(r.out));

        // Sets accounts and aplica flags as COLUMNA=VALOR pairs. col_irtra gets an account but
        // col_irtra_pagar is not set yet, and the first journal below fails on that.
        r = admin(QStringLiteral("accounting mapping set %1 col_devengado=5100 col_devengado_aplica=1 col_total_deducido=2100 "
                                 "col_total_deducido_aplica=1 col_neto_a_recibir=2110 col_neto_a_recibir_aplica=1 "
                                 "col_cuota_patronal=5201 col_cuota_patronal_aplica=1 col_cuota_patronal_pagar=2101 "
                                 "col_irtra=5202 col_irta_aplica=1 col_intecap=5203 col_intecap_aplica=1 col_intecap_pagar=2113 "
                                 "col_redondeo=5999")
                      .arg(mapping));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // An unknown column such as col_sueldo makes the command exit 1 and is named in the error.
        r = admin(QStringLiteral("accounting mapping set %1 col_devengado=5100 col_sueldo=1").arg(mapping));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("col_sueldo")), qPrintable(r.err));

        r = admin(QStringLiteral("accounting mapping set %1 5100").arg(mapping));
        QCOMPARE(r.code, 2);   // not a COLUMNA=VALOR pair
        QVERIFY2(r.err.contains(QStringLiteral("5100")), qPrintable(r.err));

        r = admin(QStringLiteral("accounting mapping list"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("\n%1,7,1,Principal,").arg(mapping)), qPrintable(r.out));

        r = admin(QStringLiteral("payroll new --category SALARIOS --date 2026-11-30 --title NOVIEMBRE"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // payroll new prints the id of the new payroll, which generate and journal take.
        const QString payroll = r.out.trimmed();
        r = admin(QStringLiteral("payroll generate %1 --monthly").arg(payroll));
        QVERIFY2(r.code == 0, qPrintable(r.err));

        // IRTRA applies but has no payable account yet.
        r = admin(QStringLiteral("payroll journal %1 --mapping %2").arg(payroll, mapping));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("col_irtra_pagar")), qPrintable(r.err));
        // The IRTRA left without its payable, plus whatever the receipts'
        // own rounding leaves between earned, deducted and net.
        const QString difference = money(QStringLiteral("sum(Irtra) + sum(aIrtra) + sum(Devengado) - sum(Deducido) - sum(onet)"), payroll);
        // The difference in the error must equal the amount computed here from detpla. money
        // renders it, so the test and the tool use the same number format.
        QVERIFY2(r.err.contains(QStringLiteral("diferencia ") + difference), qPrintable(difference + QLatin1Char(' ') + r.err));

        r = admin(QStringLiteral("accounting mapping set %1 col_irtra_pagar=2112").arg(mapping));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = admin(QStringLiteral("payroll journal %1 --mapping %2").arg(payroll, mapping));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The Devengado line debits account 5100 with the payroll's total. The amount may be
        // written quoted or bare depending on how the CSV writer treats it, so both forms pass.
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(QStringLiteral("5100,Devengado,\"%1\",0.00").arg(money(QStringLiteral("sum(Devengado)"), payroll)))
                     || lines.contains(QStringLiteral("5100,Devengado,%1,0.00").arg(money(QStringLiteral("sum(Devengado)"), payroll))),
                 qPrintable(r.out));
        // The last line has the form TOTALES,,"A","B". Splitting it at the quote-comma gives two
        // parts, and the text inside the first pair of quotes of each part is one total. The two
        // totals must be equal, so debits match credits.
        const QStringList totals = lines.last().split(QStringLiteral("\","));
        QVERIFY2(lines.last().startsWith(QStringLiteral("TOTALES,,")), qPrintable(lines.last()));
        QCOMPARE(totals.size(), 2);
        QCOMPARE(totals[0].section(u'"', 1, 1), totals[1].section(u'"', 1, 1));

        const QString file = m_dir.filePath(QStringLiteral("partida.csv"));
        // With --output the journal goes to the file. The file's first line must be the
        // fecha,cuenta,descripcion,debe,haber,referencia header.
        r = admin(QStringLiteral("payroll journal %1 --mapping %2 --output %3").arg(payroll, mapping, file));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readLine().startsWith("fecha,cuenta,descripcion,debe,haber,referencia"));
        // A mapping id that does not exist makes journal exit 1.
        r = admin(QStringLiteral("payroll journal %1 --mapping 999999").arg(payroll));
        QCOMPARE(r.code, 1);
    }
};

QTEST_GUILESS_MAIN(TestCliAccounting)
#include "tst_cli_accounting.moc"
