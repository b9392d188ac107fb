// Backup and restore of a company's database: a round trip that keeps every
// row and value, copies that are damaged or cut refused before anything is
// created, the rotation of a folder of copies, and the tool's commands.
#include "base/core/errors.h"
#include "db/core/backup.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs f and returns the message of the RuleError it throws, or an empty string when f returns
// normally; any other exception passes through. Callers treat a non-empty result as a refusal and
// compare its text.
template <typename F>
QString refusal(F &&f)
{
    try {
        f();
    } catch (const RuleError &e) {
        return e.message();
    }
    // Reached only when f finished without throwing.
    return {};
}

} // namespace

// The slots share one TestDb created in initTestCase and the copy at m_copy.
// roundTripKeepsEveryRowAndValue writes that copy, and
// damagedCopiesAreRefusedBeforeAnythingIsCreated reuses it or takes it again when it is missing,
// so that test can also run alone.
class TstBackup : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // Holds every copy and scratch file of the run; QTemporaryDir removes it together with the
    // test object by default.
    QTemporaryDir m_dir;
    // Path of the shared copy, set in initTestCase; the file exists only after a test has taken
    // it.
    QString m_copy;
    QStringList m_restored; // databases to drop at the end

    QSqlDatabase db() const { return m_db->db(); }
    // Builds a database name from the test database's name and the suffix, e.g. a test database
    // "t" and suffix "r" give "t_r". The name is recorded before any restore runs, so
    // cleanupTestCase drops it even when a test fails after the database was created.
    QString restoredName(const QString &suffix)
    {
        const QString name = m_db->name() + u"_"_s + suffix;
        m_restored << name;
        return name;
    }
    // True when information_schema lists exactly one schema with that name, read over the test
    // database's own connection.
    bool databaseExists(const QString &name) const
    {
        return db::scalar(db(), u"select count(*) from information_schema.SCHEMATA where SCHEMA_NAME = ?"_s, {name}).toInt() == 1;
    }
    // What the company holds, read the same way from the original and a copy.
    QString fingerprint(const QString &database) const
    {
        // Concatenates the row count, the salary sum (0 for an empty table) and, ordered by
        // CODEMP, each name, note and photo. NULL notes are written as NULL and photos as hex, so
        // binary bytes and missing values compare as text. The database name goes into the query
        // in backquotes, so any database on the server can be read this way.
        return db::scalar(db(), u"select concat(count(*), '|', coalesce(sum(Sueldos), 0), '|', group_concat(nombres, '/', coalesce(Observaciones, 'NULL'), '/', coalesce(hex(Foto), '')"
                                  " order by CODEMP separator ';')) from `%1`.pers"_s.arg(database))
            .toString();
    }
    // A missing or unreadable file reads as an empty array rather than failing the test.
    QByteArray fileBytes(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Truncates before writing, so shorter content fully replaces a longer file.
    void writeBytes(const QString &path, const QByteArray &bytes) const
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // The three rows inserted below are the only ones roundTripKeepsEveryRowAndValue expects in
    // pers; the copy itself is not taken here.
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<test::TestDb>();
        // Names and notes a careless dump would break: quotes, a backslash,
        // a line feed, accents; a salary with many decimals and a NULL.
        // A photo with every byte value.
        QByteArray photo;
        // 256 bytes, 0 through 255 in order.
        for (int b = 0; b < 256; ++b)
            photo.append(char(b));
        // Each list binds in the order of the insert below: nombres, Sueldos, Observaciones, Foto.
        // An empty QVariant binds NULL.
        const QList<QVariantList> people{
            {u"O'Connor \"Pepe\", Ana"_s, 3500.125, u"línea 1\nlínea 2 \\ fin"_s, photo},
            {u"Núñez, José"_s, 1234567.89, QVariant(), QVariant()},
            {u"Pérez; López, María"_s, 0.1 + 0.2, u"50 % ; -- no es comentario"_s, QVariant()},
        };
        for (const QVariantList &p : people)
            db::exec(db(), u"insert into pers (nombres, Sueldos, Observaciones, Foto, Laborando) values (?, ?, ?, ?, 1)"_s, p);
        m_copy = m_dir.filePath(u"empresa.sql.gz"_s);
    }
    void cleanupTestCase()
    {
        // m_db is null when initTestCase stopped before creating it, and there is then nothing to
        // drop.
        if (!m_db)
            return;
        // The drops run on m_db's connection, so they must come before m_db is reset.
        for (const QString &name : m_restored)
            db::exec(db(), u"drop database if exists `%1`"_s.arg(name));
        m_db.reset();
    }

    void roundTripKeepsEveryRowAndValue()
    {
        NOMIVAR_REQUIRE_SERVER();
        // The manifest carries the row count of each table and the file's sha256.
        const db::BackupManifest taken = db::backupDatabase(m_db->params(), m_copy);
        QCOMPARE(taken.rows.value(u"pers"_s), 3);
        QVERIFY(taken.rows.contains(u"detpla"_s)); // empty tables are in the manifest too
        QCOMPARE(taken.rows.value(u"detpla"_s), 0);
        // After a successful copy, no file with the ".parte" suffix is left beside it.
        QVERIFY(!QFile::exists(m_copy + u".parte"_s));
        // Masks the read bits of group and others; the result must be the empty set, so neither
        // group nor others may read the copy.
        QCOMPARE(QFile(m_copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        // Verifying re-reads the file and must arrive at the same checksum the backup reported.
        QCOMPARE(db::verifyBackup(m_copy).sha256, taken.sha256);

        const QString target = restoredName(u"r"_s);
        // Restores into the new name; the manifest it returns must list the same tables and counts
        // as the one taken.
        const db::BackupManifest restored = db::restoreBackup(m_db->params(), m_copy, target);
        QCOMPARE(restored.rows, taken.rows);
        QCOMPARE(fingerprint(target), fingerprint(m_db->name()));
        // Triggers and functions come back with the tables.
        QVERIFY(db::scalar(db(), u"select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = ? and TRIGGER_NAME = 'detpla_bi'"_s,
                           {target})
                    .toInt()
                == 1);
        // Compares only how many routines each schema holds, not their bodies.
        QCOMPARE(db::scalar(db(), u"select count(*) from information_schema.ROUTINES where ROUTINE_SCHEMA = ?"_s, {target}).toInt(),
                 db::scalar(db(), u"select count(*) from information_schema.ROUTINES where ROUTINE_SCHEMA = ?"_s, {m_db->name()}).toInt());

        // Never over a database that exists.
        QCOMPARE(refusal([&] { db::restoreBackup(m_db->params(), m_copy, target); }),
                 u"La base de datos %1 ya existe: restaure la copia en una base de datos nueva."_s.arg(target));
    }

    // Each row names one way the copy at m_copy is spoiled in the test below.
    void damagedCopiesAreRefusedBeforeAnythingIsCreated_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("bytes changed in the middle") << u"flip"_s;
        QTest::newRow("cut in half") << u"cut"_s;
        QTest::newRow("a row added, the manifest kept") << u"edit"_s;
        QTest::newRow("not a copy at all") << u"text"_s;
    }
    void damagedCopiesAreRefusedBeforeAnythingIsCreated()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QString, damage);
        // Takes the copy when roundTripKeepsEveryRowAndValue has not, e.g. when only this test is
        // run.
        if (!QFile::exists(m_copy))
            db::backupDatabase(m_db->params(), m_copy);
        QByteArray bytes = fileBytes(m_copy);
        // Each kind gets its own file, e.g. "flip.sql.gz", so the good copy stays untouched.
        const QString bad = m_dir.filePath(damage + u".sql.gz"_s);
        if (damage == u"flip") {
            // XORs the 8 bytes starting at the middle with 0x5a; in a 1000-byte file, bytes 500 to
            // 507 change. The file must hold at least 16 bytes for this to stay in range.
            for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
        } else if (damage == u"cut") {
            // Keeps only the first half, e.g. 500 of 1000 bytes.
            bytes.truncate(bytes.size() / 2);
        } else if (damage == u"edit") {
            // Re-compressed with one more row: the gzip is sound, the
            // content no longer matches its manifest.
            const QString plain = m_dir.filePath(u"plain.sql"_s);
            QProcess gunzip;
            gunzip.setStandardOutputFile(plain);
            // gzip -dc writes the decompressed dump to standard output, which goes to plain.
            gunzip.start(u"gzip"_s, {u"-dc"_s, m_copy});
            QVERIFY(gunzip.waitForFinished());
            QByteArray text = fileBytes(plain);
            // at must be above 0, so the pers insert cannot be the very first byte; the extra
            // deptos row goes just before it.
            const qsizetype at = text.indexOf("INSERT INTO `pers`");
            QVERIFY(at > 0);
            text.insert(at, "INSERT INTO `deptos` VALUES (999,'INTRUSO',NULL,NULL);\n");
            writeBytes(plain, text);
            QProcess gzip;
            gzip.setStandardOutputFile(bad);
            gzip.start(u"gzip"_s, {u"-c"_s, plain});
            QVERIFY(gzip.waitForFinished());
            // Reads the recompressed file back, so the common write below writes the same bytes
            // again.
            bytes = fileBytes(bad);
        } else {
            // Plain text with no gzip framing at all.
            bytes = "-- a plain text file\nselect 1;\n";
        }
        writeBytes(bad, bytes);

        // Registered before the restore, so cleanupTestCase drops the database should the restore
        // create it anyway.
        const QString target = restoredName(damage);
        // verifyBackup alone must refuse each kind of damage.
        QVERIFY(!refusal([&] { db::verifyBackup(bad); }).isEmpty());
        const QString message = refusal([&] { db::restoreBackup(m_db->params(), bad, target); });
        QVERIFY2(message.contains(u"copia de seguridad"_s), qPrintable(message));
        // The refusal must come before the target database is created.
        QVERIFY(!databaseExists(target));
    }

    // A copy taken while a payroll is being generated holds the payroll
    // whole or not at all, and what it holds adds up as the original does.
    void copyDuringAGenerationIsConsistent()
    {
        NOMIVAR_REQUIRE_SERVER();
        // An Empty TestDb starts without tables; createDemoDatabase fills it through the tool and
        // must exit with 0.
        test::TestDb demo(test::TestDb::Empty);
        const test::CliRun made = test::createDemoDatabase(demo.name());
        QVERIFY2(made.code == 0, qPrintable(made.err));
        // About 2,500 working employees, so that the generation takes a while.
        for (int i = 0; i < 7; ++i)
            db::exec(demo.db(), u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Bonificacion, PerBase, PerTrab, Laborando, codcategoria)"
                                " select concat(nombres, ' ', CODEMP), DEPTO, PUESTO, Sueldos, Bonificacion, PerBase, PerTrab, Laborando, codcategoria"
                                " from pers where Laborando = 1"_s);
        // Server arguments for the tool with the admin user; the admin password is passed
        // separately to each run.
        const QStringList server = test::cliServer(demo.name()) + QStringList{u"--user"_s, u"admin"_s};
        const test::CliRun created = test::runCli(server + QStringList{u"payroll"_s, u"new"_s, u"--category"_s, u"SALARIOS"_s,
                                                                       u"--date"_s, u"2026-11-30"_s},
                                                  u"Clave-Admin1"_s);
        QVERIFY2(created.code == 0, qPrintable(created.err));
        // payroll new prints the id of the new payroll on standard output.
        const int idpla = created.out.trimmed().toInt();

        // The generation runs as a separate process with both passwords in its environment. It is
        // not waited for, so the backup below runs while it works.
        QProcess generation;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"NOMIVAR_DB_PASSWORD"_s, test::serverParams().password);
        env.insert(u"NOMIVAR_PASSWORD"_s, u"Clave-Admin1"_s);
        generation.setProcessEnvironment(env);
        generation.start(QStringLiteral(NOMIVARCTL_PATH), server + QStringList{u"payroll"_s, u"generate"_s, QString::number(idpla), u"--monthly"_s});
        QVERIFY(generation.waitForStarted());
        const QString copy = m_dir.filePath(u"durante.sql.gz"_s);
        const db::BackupManifest taken = db::backupDatabase(demo.params(), copy);
        // Waits up to 300000 ms, five minutes, for the generation, which must end with exit code
        // 0.
        QVERIFY(generation.waitForFinished(300000));
        QCOMPARE(generation.exitCode(), 0);

        const QString target = restoredName(u"durante"_s);
        db::restoreBackup(demo.params(), copy, target);
        // Reads, in the given database, this payroll's line count and its sum of onet rounded to 2
        // decimals, e.g. "0|0" when it has no lines.
        auto lines = [&](const QString &database) {
            return db::scalar(demo.db(), u"select concat(count(*), '|', coalesce(round(sum(onet), 2), 0)) from `%1`.detpla where PLAID = ?"_s.arg(database),
                              {idpla})
                .toString();
        };
        const QString restored = lines(target);
        // The restored copy must hold either no lines of the payroll or exactly the original's
        // final count and sum; any state in between fails.
        QVERIFY2(restored.startsWith(u"0|"_s) || restored == lines(demo.name()), qPrintable(restored + u" / "_s + lines(demo.name())));
        // The manifest counts the whole detpla table, while the restored count covers this payroll
        // only. The two match only while the demo database holds no other detpla rows.
        QCOMPARE(taken.rows.value(u"detpla"_s), restored.section(u'|', 0, 0).toLongLong());
    }

    // Needs no server: only files are made and removed.
    void rotationKeepsTheNewest()
    {
        const QString folder = m_dir.filePath(u"copias"_s);
        QVERIFY(QDir().mkpath(folder));
        // With the loop below, gives four names for 1 to 4 December 2026 at 02:00, one day apart.
        const QDateTime first(QDate(2026, 12, 1), QTime(2, 0));
        for (int day = 0; day < 4; ++day)
            writeBytes(QDir(folder).filePath(db::backupFileName(u"empresa"_s, first.addDays(day))), "x");
        writeBytes(QDir(folder).filePath(u"otra-20261201-020000.sql.gz"_s), "x"); // another company's copy
        writeBytes(QDir(folder).filePath(u"notas.txt"_s), "x");
        // Keeps 2 of the 4 copies of "empresa": those of 1 and 2 December go. The older copy of
        // "otra" and notas.txt stay, because their names do not belong to "empresa".
        const QStringList removed = db::rotateBackups(folder, u"empresa"_s, 2);
        QCOMPARE(removed.size(), 2);
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"empresa-20261203-020000.sql.gz"_s, u"empresa-20261204-020000.sql.gz"_s, u"notas.txt"_s,
                              u"otra-20261201-020000.sql.gz"_s}));
    }

    void toolBacksUpAndRestoresForTheProgrammerOnly()
    {
        NOMIVAR_REQUIRE_SERVER();
        const QString password = u"Clave-Copia-1"_s;
        // Both users get the same password and differ only in the last argument; the test expects
        // progra to be allowed and oficina refused.
        db::createUser(db(), u"progra"_s, u"Programador"_s, password, true);
        db::createUser(db(), u"oficina"_s, u"Oficinista"_s, password, false);
        auto run = [&](const QString &user, const QStringList &args) {
            // Each run connects to the test database as the given user, with the shared password.
            return test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, user} + args, password);
        };
        const QString folder = m_dir.filePath(u"tool"_s);
        QVERIFY(QDir().mkpath(folder));
        // Here --output names a folder, so the tool chooses the copy's file name; exactly one
        // .sql.gz file must appear.
        test::CliRun r = run(u"progra"_s, {u"db"_s, u"backup"_s, u"--output"_s, folder, u"--keep"_s, u"3"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"tablas: "_s));
        const QStringList copies = QDir(folder).entryList({u"*.sql.gz"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = QDir(folder).filePath(copies.first());
        // The server account's password is in neither the copy nor its name.
        QProcess gunzip;
        gunzip.start(u"gzip"_s, {u"-dc"_s, copy});
        QVERIFY(gunzip.waitForFinished());
        // Searches the whole decompressed dump for the bytes of the server password.
        QVERIFY(!gunzip.readAllStandardOutput().contains(test::serverParams().password.toUtf8()));

        r = run(u"progra"_s, {u"db"_s, u"verify-backup"_s, copy});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString target = restoredName(u"tool"_s);
        r = run(u"progra"_s, {u"db"_s, u"restore"_s, copy, u"--database"_s, target});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(fingerprint(target), fingerprint(m_db->name()));

        const QString refused = m_dir.filePath(u"x.sql.gz"_s);
        // A refused backup exits with code 1 and leaves no file at the requested path.
        r = run(u"oficina"_s, {u"db"_s, u"backup"_s, u"--output"_s, refused});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"Solo un usuario programador"_s), qPrintable(r.err));
        QVERIFY(!QFile::exists(refused));
        // An output path ending in .pdf ends with exit code 2, distinct from the 1 of a refusal.
        r = run(u"progra"_s, {u"db"_s, u"backup"_s, u"--output"_s, m_dir.filePath(u"x.pdf"_s)});
        QCOMPARE(r.code, 2);
    }
};

// Runs the slots under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
