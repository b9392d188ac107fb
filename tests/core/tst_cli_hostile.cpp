// The tool facing hostile or careless input: values with junk after them,
// ids that name nothing, text with control characters, users without the
// right to read or upgrade, and a creation interrupted half way. Each is
// refused in the system's words or handled so that nothing is lost.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/login.h"
#include "db/core/provision.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QtTest>

using namespace nomivar;

namespace {

// The admin password: `db create --admin admin` in initTestCase sets it, and `as` uses it as the
// default, so every call made as admin without a password argument logs in with it.
const QString kAdminPassword = QStringLiteral("Clave-Admin1");

// Splits on single spaces and drops empty pieces, so "payroll  list" gives {"payroll", "list"}; no
// argument built this way can hold a space, which is why `titles` builds its argument list by
// hand.
QStringList words(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Every test shares one database that initTestCase creates, plus the payroll it opens there. Slots
// run in declaration order, and some of them add payrolls and users that later slots can see.
class TestCliHostile : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // The id that `payroll new` printed in initTestCase, trimmed of its line end; each "%1" in the
    // data tables is replaced with it, so every data-driven test needs initTestCase to have
    // succeeded.
    QString m_payroll;

    // Puts the server arguments for this database and `--user <user>` in front of the command
    // words, then runs the tool with the given password.
    test::CliRun as(const QString &user, const QStringList &args, const QString &password = kAdminPassword)
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), user} + args, password);
    }
    // Returns the single value of a count query as an int; the tests take one before and one after
    // a tool run to show that nothing was written.
    int count(const QString &sql, const QVariantList &values = {})
    {
        return db::scalar(m_db->db(), sql, values).toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        // Starts empty so that `db create` finds no tables to refuse; interruptedCreationIsRedone
        // shows that a database with tables of its own gets refused.
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        test::CliRun r = test::runCli(test::cliServer(m_db->name()) + words(QStringLiteral("db create --admin admin --demo")), kAdminPassword);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // This payroll's category is SALARIOS, not Bono 14, and the last refusedInput row relies
        // on that to get its refusal.
        r = as(QStringLiteral("admin"), words(QStringLiteral("payroll new --category SALARIOS --date 2026-10-31")));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        m_payroll = r.out.trimmed();
        // Readers with and without the payroll and personnel permissions.
        db::createUser(m_db->db(), QStringLiteral("nadie"), QStringLiteral("Sin permisos"), QStringLiteral("Clave-Nadie1"), false);
        // Both users start without permissions; only lector is then given op7 and op14, which
        // receiptsFollowTheWindow links to payrolls and personnel, while nadie keeps neither.
        db::createUser(m_db->db(), QStringLiteral("lector"), QStringLiteral("Lector"), QStringLiteral("Clave-Lector1"), false);
        db::exec(m_db->db(), QStringLiteral("update emp set op7 = 1, op14 = 1 where codemp = 'lector'"));
    }
    void cleanupTestCase() { m_db.reset(); }

    void refusedInput_data()
    {
        // refusedInput replaces the placeholder before it splits the line into words.
        QTest::addColumn<QString>("line");     // %1: the payroll
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Each row's message only has to appear somewhere in stderr, so a row can give just the
        // start of the text, as the pay-date row does; the SQL-like value has no blanks, so
        // words() passes it as one argument after --from.
        QTest::newRow("SQL after a date") << QStringLiteral("payroll bono14 %1 --from 2025-07-01';DROP-TABLE-pla;-- --to 2026-06-30") << 2
                                          << QStringLiteral("--from debe ser una fecha AAAA-MM-DD");
        QTest::newRow("time after a date") << QStringLiteral("payroll new --category SALARIOS --date 2026-01-31T10:00:00") << 2
                                           << QStringLiteral("--date debe ser una fecha AAAA-MM-DD");
        QTest::newRow("date with a blank after it") << QStringLiteral("payroll bank-list %1 --debit-account 1 --pay-date 2026-01-31x --output x.csv")
                                                    << 2 << QStringLiteral("--pay-date debe ser una fecha");
        QTest::newRow("unknown department") << QStringLiteral("payroll generate %1 --monthly --departments 999") << 1
                                            << QStringLiteral("No existe el departamento 999.");
        QTest::newRow("unknown locale") << QStringLiteral("payroll bank-list %1 --debit-account 1 --pay-date 2026-01-31 --output x.csv --locale xx_YY")
                                        << 2 << QStringLiteral("Configuración regional desconocida: xx_YY");
        QTest::newRow("employee that does not exist") << QStringLiteral("employee delete 999999") << 1 << QStringLiteral("No existe el empleado 999999.");
        QTest::newRow("employee code with junk") << QStringLiteral("employee delete 3;") << 2
                                                 << QStringLiteral("El código del empleado debe ser un entero: 3;");
        QTest::newRow("workbook under a PDF name") << QStringLiteral("report informe-empleador --year 2026 --output informe.pdf") << 2
                                                   << QStringLiteral("el archivo debe terminar en .xlsx");
        QTest::newRow("backup under another name") << QStringLiteral("db backup --output copia.zip") << 2
                                                   << QStringLiteral("el archivo debe terminar en .sql.gz");
        QTest::newRow("inclusion flag that is neither") << QStringLiteral("payroll include %1 --line 1 --flag MAYBE") << 2
                                                      << QStringLiteral("--flag admite SI o NO: MAYBE");
        // -2147483648 is the smallest 32-bit int; the row expects the tool to refuse it as out of
        // range rather than accept it.
        QTest::newRow("shift by the smallest integer") << QStringLiteral("clock shift --first-code 1 --last-code 2 --days -2147483648") << 2
                                                       << QStringLiteral("--days fuera de rango: -2147483648");
        QTest::newRow("accounting port out of range") << QStringLiteral("accounting set --host 127.0.0.1 --port 70000 --database contab") << 1
                                                      << QStringLiteral("El puerto del servidor contable debe estar entre 1 y 65535: 70000");
        // The PDF and the workbook writers report the same missing folder in different words, and
        // both exit with 1.
        QTest::newRow("PDF into a folder that does not exist") << QStringLiteral("report planilla1 --payroll %1 --output /no-existe-nvt/hoja.pdf")
                                                              << 1 << QStringLiteral("la carpeta /no-existe-nvt no existe");
        QTest::newRow("workbook into a folder that does not exist")
            << QStringLiteral("report planilla1 --payroll %1 --output /no-existe-nvt/hoja.xlsx") << 1
            << QStringLiteral("no se pudo crear el archivo (verifique que la carpeta exista y que tenga permiso de escritura)");
        QTest::newRow("include a receipt of no Bono 14 payroll") << QStringLiteral("payroll include %1 --line 1 --flag SI") << 1
                                                                 << QStringLiteral("La planilla seleccionada no es de BONO 14");
    }
    void refusedInput()
    {
        QFETCH(QString, line);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The pla and detpla counts are taken before the run so the test can show that a refusal
        // adds or drops no payroll and no line.
        const int payrolls = count(QStringLiteral("select count(*) from pla"));
        const int lines = count(QStringLiteral("select count(*) from detpla"));
        // Rows without "%1" pass through unchanged; the copy is what gets rewritten.
        const test::CliRun r = as(QStringLiteral("admin"), words(QString(line).replace(QStringLiteral("%1"), m_payroll)));
        QVERIFY2(r.code == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("select count(*) from pla")), payrolls);
        QCOMPARE(count(QStringLiteral("select count(*) from detpla")), lines);
    }

    // A field too long for its column is named with its limit, not with the
    // server's English text.
    void tooLongInSystemWords()
    {
        // One argument of 300 'D' characters; the test expects exit 1 and the length limit in
        // Spanish, with no trace of the server's own error text.
        const test::CliRun r = as(QStringLiteral("admin"), QStringList{QStringLiteral("department"), QStringLiteral("add"), QString(300, QLatin1Char('D'))});
        QCOMPARE(r.code, 1);
        QVERIFY2(!r.err.contains(QLatin1StringView("Data too long")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("admite como máximo")), qPrintable(r.err));
    }

    // A duplicate key is said in the system's words, naming the value.
    void duplicateInSystemWords()
    {
        // This goes straight through db::exec rather than the tool, so the duplicate-key wording
        // checked below comes from the db layer's DbError.
        db::exec(m_db->db(), QStringLiteral("insert into configuraciones (ID, Ubicacion) values ('PRUEBA_DUPLICADA', '1')"));
        try {
            // This second insert has to throw; if it returns, QFAIL ends the test.
            db::exec(m_db->db(), QStringLiteral("insert into configuraciones (ID, Ubicacion) values ('PRUEBA_DUPLICADA', '2')"));
            QFAIL("a second row with the same key was stored");
        } catch (const DbError &e) {
            // The whole message is compared, including the quoted key and the statement that
            // nothing was saved.
            QCOMPARE(e.message(), QStringLiteral("Ya existe un registro con el valor «PRUEBA_DUPLICADA»; no se guardó nada."));
        }
        // After the refused insert exactly one row with the key remains.
        QCOMPARE(count(QStringLiteral("select count(*) from configuraciones where ID = 'PRUEBA_DUPLICADA'")), 1);
    }

    // Titles are counted in characters, and whatever they hold, one value
    // stays on one line of `payroll show`.
    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("shown");
        // The line feed has to come out as the two characters backslash and n; otherwise
        // "Operado=0" would show up as a line of its own, looking like a separate field.
        QTest::newRow("line feed forging a field") << QStringLiteral("Octubre\nOperado=0") << 0 << QStringLiteral("Titulo_Planilla=Octubre\\nOperado=0\n");
        QTest::newRow("tab and carriage return") << QStringLiteral("A\tB\rC") << 0 << QStringLiteral("Titulo_Planilla=A\\tB\\rC\n");
        // 125 'ñ' are accepted and 126 'x' are refused, so the limit sits between 125 and 126
        // characters.
        QTest::newRow("125 accented characters") << QString(125, QChar(0x00F1)) << 0 << QStringLiteral("Titulo_Planilla=") + QString(125, QChar(0x00F1)) + QLatin1Char('\n');
        QString faces;
        for (int i = 0; i < 125; ++i)
            faces += QString::fromUcs4(U"\U0001F600", 1);     // two UTF-16 units each
        QTest::newRow("125 characters outside the basic plane") << faces << 0 << QStringLiteral("Titulo_Planilla=") + faces + QLatin1Char('\n');
        // The shown text is empty because titles() returns before `payroll show` when the expected
        // exit is non-zero.
        QTest::newRow("126 characters") << QString(126, QLatin1Char('x')) << 1 << QString();
    }
    void titles()
    {
        QFETCH(QString, title);
        QFETCH(int, exitCode);
        QFETCH(QString, shown);
        // The arguments are listed one by one so the title reaches the tool as a single argument,
        // exactly as given.
        test::CliRun r = as(QStringLiteral("admin"), {QStringLiteral("payroll"), QStringLiteral("new"), QStringLiteral("--category"),
                                                      QStringLiteral("SALARIOS"), QStringLiteral("--title"), title});
        QVERIFY2(r.code == exitCode, qPrintable(r.err));
        if (exitCode != 0)
            return;
        // `payroll new` prints the new payroll's id on stdout, which is passed to `show`.
        r = as(QStringLiteral("admin"), {QStringLiteral("payroll"), QStringLiteral("show"), r.out.trimmed()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(shown), qPrintable(r.out));
        // An unescaped line feed in the title would raise this count to 40.
        QCOMPARE(r.out.count(QLatin1Char('\n')), 39);   // one line per header column
    }

    // Payroll and personnel reads need the permissions that open their windows.
    void readsNeedPermission_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("list") << QStringLiteral("payroll list");
        QTest::newRow("show") << QStringLiteral("payroll show %1");
        QTest::newRow("lines") << QStringLiteral("payroll lines %1");
        QTest::newRow("corrections") << QStringLiteral("payroll corrections %1");
        // %2 and %3 become paths in a temporary folder made for each row, so the files these
        // commands write go there and are removed with it.
        QTest::newRow("bank-list") << QStringLiteral("payroll bank-list %1 --debit-account 1 --pay-date 2026-10-31 --output %2");
        QTest::newRow("employees") << QStringLiteral("employee list");
        QTest::newRow("payroll cost report") << QStringLiteral("report costo_planilla --payroll %1 --output %3");
    }
    void readsNeedPermission()
    {
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString args = QString(line)
                                 .replace(QStringLiteral("%1"), m_payroll)
                                 .replace(QStringLiteral("%2"), dir.filePath(QStringLiteral("banco.csv")))
                                 .replace(QStringLiteral("%3"), dir.filePath(QStringLiteral("costo.pdf")));
        // The refused user must get exit 1, the refusal text, and an empty stdout, so a refused
        // read prints none of the data.
        test::CliRun r = as(QStringLiteral("nadie"), words(args), QStringLiteral("Clave-Nadie1"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ...")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // The same arguments succeed for lector, which shows the refusal above came from the
        // missing permissions and not from the arguments.
        r = as(QStringLiteral("lector"), words(args), QStringLiteral("Clave-Lector1"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    // Receipts follow the window they are printed from: a payroll's need the
    // payroll permission, all of one employee's the personnel one.
    void receiptsFollowTheWindow_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("personnel: one employee's") << QStringLiteral("personal") << QStringLiteral("--employee 1") << true;
        QTest::newRow("personnel: a payroll's") << QStringLiteral("personal") << QStringLiteral("--payroll %1") << false;
        QTest::newRow("payrolls: a payroll's") << QStringLiteral("planillas") << QStringLiteral("--payroll %1") << true;
        QTest::newRow("payrolls: one employee's") << QStringLiteral("planillas") << QStringLiteral("--employee 1") << false;
    }
    void receiptsFollowTheWindow()
    {
        QFETCH(QString, user);
        QFETCH(QString, line);
        QFETCH(bool, allowed);
        // The two users are created on the first row that runs and found by the count on later
        // rows, so each row works alone or after the others; personal gets op14 and planillas gets
        // op7, both with the same password.
        for (const auto &[code, flag] : {std::pair{QStringLiteral("personal"), QStringLiteral("op14")},
                                         std::pair{QStringLiteral("planillas"), QStringLiteral("op7")}})
            if (db::scalar(m_db->db(), QStringLiteral("select count(*) from emp where codemp = ?"), {code}).toInt() == 0) {
                db::createUser(m_db->db(), code, code, QStringLiteral("Clave-Recibos1"), false);
                db::exec(m_db->db(), QStringLiteral("update emp set %1 = 1 where codemp = ?").arg(flag), {code});
            }
        QTemporaryDir dir;
        // For example "report Recibo1 --payroll <id> --output <dir>/recibos.pdf"; the output goes
        // into this row's temporary folder.
        const QString args = QStringLiteral("report Recibo1 ") + QString(line).replace(QStringLiteral("%1"), m_payroll)
                             + QStringLiteral(" --output ") + dir.filePath(QStringLiteral("recibos.pdf"));
        const test::CliRun r = as(user, words(args), QStringLiteral("Clave-Recibos1"));
        // Allowed rows check only the exit code; refused ones also need the start of the refusal
        // text in stderr.
        if (allowed) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
        } else {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QStringLiteral("Su perfil no cuenta con el permiso")), qPrintable(r.err));
        }
    }

    // The settings file holds the database passwords: one others can read
    // is warned about, one that cannot be read is named with the reason.
    void settingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        // settingsFile fills in %1 with message.arg(path); an empty message means stderr must stay
        // empty.
        QTest::addColumn<QString>("message");     // %1: the file
        QTest::newRow("owner only") << QStringLiteral("0600") << 0 << QString();
        QTest::newRow("readable by others") << QStringLiteral("0644") << 0
                                            << QStringLiteral("Aviso: el archivo de configuración %1 contiene contraseñas y otros usuarios pueden leerlo");
        QTest::newRow("a folder") << QStringLiteral("folder") << 1
                                  << QStringLiteral("No se puede leer el archivo de configuración %1: es una carpeta, no un archivo.");
        QTest::newRow("missing") << QStringLiteral("missing") << 1
                                 << QStringLiteral("No se puede leer el archivo de configuración %1: el archivo no existe.");
        // The file declares size=99999999 accounts while holding only one, and the row expects it
        // refused by its declared count.
        QTest::newRow("a hundred million accounts") << QStringLiteral("count") << 1
                                                    << QStringLiteral("No se puede leer el archivo de configuración %1: declara 99999999 cuentas "
                                                                      "de base de datos; admite como máximo 100.");
        // An operator's settings hold no database account: he logs in with
        // his own.
        QTest::newRow("no accounts in it") << QStringLiteral("binary") << 0
                                           << QStringLiteral("Aviso: el archivo de configuración %1 contiene contraseñas y otros usuarios pueden leerlo");
        QTest::newRow("two megabytes") << QStringLiteral("big") << 1
                                       << QStringLiteral("No se puede leer el archivo de configuración %1: pasa de 1 MB y no puede ser un "
                                                         "archivo de configuración.");
    }
    void settingsFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nomivar.ini"));
        // "folder" puts a directory where the file would be; "missing" creates nothing at the
        // path.
        if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind != u"missing") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // arg() with three strings fills %1, %2 and %3 in order, so the file holds one account
            // made from the server's user and password, with size=1 except in the "count" row.
            f.write(QStringLiteral("[cuentas]\nsize=%3\n1\\usuario=%1\n1\\password=%2\n")
                        .arg(test::serverParams().user, test::serverParams().password, kind == u"count" ? QStringLiteral("99999999") : QStringLiteral("1"))
                        .toUtf8());
            // Appends 2 MiB of ';' after valid content, so the file is too big even though it
            // begins well formed.
            if (kind == u"big")
                f.write(QByteArray(2 * 1024 * 1024, ';'));
            // Empties the file and writes 3000 bytes made from (i*7919+13)%251, for example 13 for
            // i=0 and 151 for i=1; no account can be read from it, yet the row expects success.
            if (kind == u"binary") {
                f.resize(0);
                f.seek(0);
                QByteArray noise(3000, '\0');
                for (int i = 0; i < noise.size(); ++i)
                    noise[i] = char((i * 7919 + 13) % 251);
                f.write(noise);
            }
            f.close();
            // Only the "0600" row keeps the file owner-only; every other written file, the binary
            // one included, is also readable by group and others, which is why those rows see the
            // warning.
            QVERIFY(f.setPermissions(kind == u"0600" ? QFile::ReadOwner | QFile::WriteOwner
                                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        QStringList args = test::cliServer(m_db->name());
        // The --db-user pair is removed so that no database account comes from the command line;
        // the tool gets its settings from the file given with --settings.
        const int user = int(args.indexOf(QStringLiteral("--db-user")));
        args.remove(user, 2);
        args << QStringLiteral("--settings") << path << QStringLiteral("--user") << QStringLiteral("admin") << words(QStringLiteral("payroll list"));
        const test::CliRun r = test::runCli(args, kAdminPassword);
        QVERIFY2(r.code == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
        if (message.isEmpty())
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        else
            QVERIFY2(r.err.contains(message.arg(path)), qPrintable(r.err));
        // The payroll id shows up in stdout exactly when the run succeeds.
        QCOMPARE(r.out.contains(m_payroll), exitCode == 0);
    }

    // Upgrading happens after the login and needs the updates permission.
    void upgradeAfterLogin()
    {
        // The number of recorded upgrades is taken first; deleting the record of upgrade 30 leaves
        // one upgrade pending for `db upgrade` to apply.
        const int recorded = count(QStringLiteral("select count(*) from actualizaciones"));
        db::exec(m_db->db(), QStringLiteral("delete from actualizaciones where codactualizacion = 30"));
        // With a wrong password the count must stay one short, which shows the upgrade does not
        // run before the login is checked.
        test::CliRun r = as(QStringLiteral("admin"), words(QStringLiteral("db upgrade")), QStringLiteral("no-es-la-clave"));
        QCOMPARE(r.code, 1);
        QCOMPARE(count(QStringLiteral("select count(*) from actualizaciones")), recorded - 1);
        // lector can log in but lacks the updates permission, so the upgrade is refused and still
        // nothing is recorded.
        r = as(QStringLiteral("lector"), words(QStringLiteral("db upgrade")), QStringLiteral("Clave-Lector1"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Su perfil no cuenta con el permiso")), qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("select count(*) from actualizaciones")), recorded - 1);
        // Only the admin run puts the count back to its starting value.
        r = as(QStringLiteral("admin"), words(QStringLiteral("db upgrade")));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("select count(*) from actualizaciones")), recorded);
    }

    // The login window's "update" box likewise: the upgrades run only for a
    // user whose password was checked and who may run them.
    void loginUpgradesAfterTheUser_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("upgraded");
        QTest::addColumn<bool>("refusal");
        QTest::newRow("wrong password") << QStringLiteral("admin") << QStringLiteral("no-es-la-clave") << false << false << false;
        QTest::newRow("user without the updates permission") << QStringLiteral("lector") << QStringLiteral("Clave-Lector1") << true << false << true;
        QTest::newRow("programmer") << QStringLiteral("admin") << kAdminPassword << true << true << false;
    }
    void loginUpgradesAfterTheUser()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, opened);
        QFETCH(bool, upgraded);
        QFETCH(bool, refusal);
        // Each row starts with upgrade 30 pending, so `upgraded` shows whether this login applied
        // it.
        db::exec(m_db->db(), QStringLiteral("delete from actualizaciones where codactualizacion = 30"));
        const db::ConnectionParams server = test::serverParams();
        db::LoginRequest req;
        req.server = server.host;
        req.port = QString::number(server.port);
        req.database = m_db->name();
        req.userCode = user;
        req.password = password;
        // Asks login() to run the upgrades, as the window's box does; the outcome depends on the
        // user, as the table's columns show.
        req.upgrade = true;
        QStringList errors;
        db::UpgradeCallbacks cb;
        // Collects each error that the upgrade step reports, so the test can look for the
        // permission refusal among them.
        cb.error = [&](const QString &m) { errors << m; };
        db::Session session;
        // One database account is offered, the server's own, under the connection name
        // "hostile-login".
        const db::LoginOutcome outcome = db::login(session, QStringLiteral("hostile-login"), req, {{server.user, server.password}}, cb);
        // The named connection is closed before the checks, so the next row opens a new one under
        // the same name.
        db::closeConnection(QStringLiteral("hostile-login"));
        QCOMPARE(outcome.status == db::LoginStatus::Open, opened);
        QCOMPARE(count(QStringLiteral("select count(*) from actualizaciones where codactualizacion = 30")), upgraded ? 1 : 0);
        // Only the row without the permission expects the refusal text among the reported errors.
        QCOMPARE(errors.contains(db::permissionRefusal()), refusal);
        // When this row left upgrade 30 pending, the admin's `db upgrade` applies it again so the
        // database is complete for later slots.
        if (!upgraded) {
            const test::CliRun r = as(QStringLiteral("admin"), words(QStringLiteral("db upgrade")));
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
    }

    // A password kept in clear by an older version is compared exactly; a
    // near miss neither logs in nor replaces the stored password.
    void legacyPasswordExact_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper case") << QStringLiteral("SECRET2") << false;
        QTest::newRow("lower case") << QStringLiteral("secret2") << false;
        QTest::newRow("trailing blank") << QStringLiteral("Secret2 ") << false;
        QTest::newRow("exact") << QStringLiteral("Secret2") << true;
    }
    void legacyPasswordExact()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // The static counter gives each row its own code (antiguo1, antiguo2, and so on), so every
        // row starts with a fresh user whose password is the clear text 'Secret2'.
        static int n = 0;
        const QString code = QStringLiteral("antiguo%1").arg(++n);
        db::exec(m_db->db(), QStringLiteral("insert into emp (codemp, Nombre, Activo, contrasenia, Programador) values (?, 'Antigua', 1, 'Secret2', 0)"),
                 {code});
        QCOMPARE(db::authenticate(m_db->db(), code, typed).has_value(), accepted);
        const QString stored = db::scalar(m_db->db(), QStringLiteral("select contrasenia from emp where codemp = ?"), {code}).toString();
        // After a near miss, the clear-text value must be unchanged and must still accept the
        // exact password.
        if (!accepted) {
            QCOMPARE(stored, QStringLiteral("Secret2"));
            QVERIFY(db::authenticate(m_db->db(), code, QStringLiteral("Secret2")).has_value());
            return;
        }
        // An accepted clear-text password is replaced by a hash, and the hash must still verify
        // 'Secret2'.
        QVERIFY(db::isPasswordHash(stored));
        QVERIFY(db::verifyPassword(stored, QStringLiteral("Secret2")));
    }

    // A creation stopped after its first steps is finished by the next one;
    // a database with data of its own is still refused.
    void interruptedCreationIsRedone()
    {
        // A separate empty database that belongs to this test alone.
        test::TestDb target(test::TestDb::Empty);
        // Only the first two creation steps are run, leaving a database partly created.
        db::beginCreation(target.db(), target.name());
        db::createBaseTables(target.db());
        // The same argument list is used for both attempts so that the second one differs only in
        // what the database already holds.
        const QStringList create = test::cliServer(target.name()) + words(QStringLiteral("db create --admin jefa"));
        test::CliRun r = test::runCli(create, kAdminPassword);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // jefa logs in with the password given to `db create`, and the status has to report
        // exactly one emp row.
        r = test::runCli(test::cliServer(target.name()) + words(QStringLiteral("--user jefa db status")), kAdminPassword);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QLatin1StringView("emp: 1\n")));
        // Now that creation has finished, the same command is refused with exit 1 because the
        // database already contains tables.
        r = test::runCli(create, kAdminPassword);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1StringView("ya contiene tablas")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "tst_cli_hostile.moc"
