// Receipts by e-mail through nomivarctl: addresses set with "employee set",
// the [correo] settings of the deployment file, a trial to a folder, the
// sending to a real SMTP server on loopback and the state of each receipt.
#include "db/core/connection.h"
#include "tests/support/cli.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;
using namespace Qt::StringLiterals;

class TestCliMail : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QTemporaryDir m_dir;
    QString m_payroll;
    QStringList m_codes;   // CODEMP of the demo employees

    test::CliRun admin(const QStringList &args)
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"admin"_s} + args, u"Clave-Admin1"_s);
    }
    test::CliRun admin(const QString &line) { return admin(line.split(u' ', Qt::SkipEmptyParts)); }

    // A deployment file holding only [correo].
    QString settingsFile(const QString &name, const QString &correo)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write((u"[correo]\n"_s + correo).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        qputenv("TEMP", m_dir.path().toLocal8Bit());
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        test::CliRun r = test::createDemoDatabase(m_db->name());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = admin(u"employee list"_s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts).mid(1))
            m_codes << line.section(u',', 0, 0);
        QVERIFY(m_codes.size() >= 5);
        r = admin(u"payroll new --category SALARIOS --date 2026-11-30 --title Noviembre"_s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        m_payroll = r.out.trimmed();
        r = admin(u"payroll generate %1 --monthly"_s.arg(m_payroll));
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    void cleanupTestCase() { m_db.reset(); }

    // "employee set" keeps an address of the usual form, clears it with an
    // empty value and refuses anything else.
    void employeeAddress()
    {
        const QString code = m_codes.at(0);
        test::CliRun r = admin({u"employee"_s, u"set"_s, code, u"--email"_s, u"ana@@empresa"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"no es válida"_s), qPrintable(r.err));
        r = admin({u"employee"_s, u"set"_s, code, u"--email"_s, u" ana.lopez@empresa.com.gt "_s, u"--dpi"_s, u"2456 78901 0101"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(db::scalar(m_db->db(), u"select email from pers where CODEMP = ?"_s, {code}).toString(), u"ana.lopez@empresa.com.gt"_s);
        r = admin({u"employee"_s, u"set"_s, code, u"--email"_s, u""_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(db::scalar(m_db->db(), u"select email from pers where CODEMP = ?"_s, {code}).isNull());
        r = admin({u"employee"_s, u"set"_s, code});
        QCOMPARE(r.code, 2);
    }

    // Settings that cannot send are named before anything happens.
    void unusableSettings_data()
    {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("sin servidor") << u"remitente=planillas@empresa.com.gt\n"_s << u"Falta el servidor"_s;
        QTest::newRow("seguridad desconocida") << u"servidor=smtp.empresa.gt\nremitente=planillas@empresa.com.gt\nseguridad=ssl\n"_s
                                               << u"ninguna, starttls o tls"_s;
        QTest::newRow("puerto") << u"servidor=smtp.empresa.gt\nremitente=planillas@empresa.com.gt\npuerto=99999\n"_s << u"puerto"_s;
        QTest::newRow("contraseña sin cifrar")
            << u"servidor=smtp.empresa.gt\nremitente=planillas@empresa.com.gt\nseguridad=ninguna\nusuario=x\npassword=y\n"_s
            << u"seguridad=ninguna"_s;
    }
    void unusableSettings()
    {
        QFETCH(QString, correo);
        QFETCH(QString, refusal);
        const QString file = settingsFile(u"malo.ini"_s, correo);
        const test::CliRun r = admin({u"--settings"_s, file, u"payroll"_s, u"mail-receipts"_s, m_payroll});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(refusal), qPrintable(r.err));
        QCOMPARE(db::scalar(m_db->db(), u"select count(*) from recibos_correo"_s).toInt(), 0);
    }

    // Three employees with an address: a trial writes their PDFs, the run
    // sends them, a second run sends nothing and the state lists everyone.
    void trialSendAndState()
    {
        for (int i = 1; i <= 3; ++i) {
            const test::CliRun r = admin({u"employee"_s, u"set"_s, m_codes.at(i), u"--email"_s, u"empleado%1@empresa.com.gt"_s.arg(i),
                                          u"--dpi"_s, u"%1 55555 0101"_s.arg(1000 + i)});
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
        const int lines = db::scalar(m_db->db(), u"select count(*) from detpla where PLAID = ?"_s, {m_payroll}).toInt();

        const QString folder = m_dir.filePath(u"prueba"_s);
        test::CliRun r = admin(u"payroll mail-receipts %1 --dry-run --output %2"_s.arg(m_payroll, folder));
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QVERIFY2(r.out.contains(u"PDF escritos: 3"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"Sin correo: %1"_s.arg(lines - 3)), qPrintable(r.out));
        QCOMPARE(QDir(folder).entryList({u"*.pdf"_s}).size(), 3);
        QVERIFY(test::pdfText(QDir(folder).filePath(u"recibo-%1-%2.pdf"_s.arg(m_payroll, m_codes.at(1))), u"1001555550101"_s, nullptr));
        r = admin(u"payroll mail-receipts %1 --dry-run"_s.arg(m_payroll));
        QCOMPARE(r.code, 2);

        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        const QString file = settingsFile(u"correo.ini"_s, u"servidor=127.0.0.1\npuerto=%1\nseguridad=ninguna\n"
                                                           "remitente=planillas@empresa.com.gt\nnombre_remitente=\"Comercializadora, S.A.\"\n"_s
                                                               .arg(sink.port()));
        r = admin({u"--settings"_s, file, u"payroll"_s, u"mail-receipts"_s, m_payroll});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QVERIFY2(r.out.contains(u"Enviados: 3\n"_s), qPrintable(r.out));
        QList<test::SmtpSink::Received> got = sink.messages();
        QCOMPARE(got.size(), 3);
        QVERIFY2(got.first().from.contains(u"Comercializadora, S.A."_s), qPrintable(got.first().from));
        QVERIFY(got.first().subject.contains(u"Noviembre"_s));

        r = admin({u"--settings"_s, file, u"payroll"_s, u"mail-receipts"_s, m_payroll, u"--retry"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QVERIFY2(r.out.contains(u"Enviados: 0\n"_s) && r.out.contains(u"Ya enviados antes: 3"_s), qPrintable(r.out));
        QCOMPARE(sink.messages().size(), 3);

        r = admin(u"payroll mail-status %1"_s.arg(m_payroll));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList rows = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.first(), u"DETPLAID,CODEMP,nombres,email,estado,respuesta,fecha,intentos"_s);
        QCOMPARE(rows.size(), lines + 1);
        QCOMPARE(rows.filter(u",enviado,250"_s).size(), 3);
        QCOMPARE(rows.filter(u",sin correo,"_s).size(), lines - 3);
    }
};

QTEST_GUILESS_MAIN(TestCliMail)
#include "tst_cli_mail.moc"
