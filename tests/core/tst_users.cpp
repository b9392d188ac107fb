// Who may log in, what each user may do, and how the login picks its
// database account.
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "db/core/login.h"
#include "db/core/users.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QtTest>

using namespace nomivar;

// Works on one TestDb shared across tests, with ana active, beto inactive and viejo holding a
// clear password. Slots run in declaration order: loginRule uses viejo's clear password before
// clearPasswordIsHashedAtFirstLogin replaces it with a hash.
class TestUsers : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;

    // The port is passed as text, which lets loginRefusals put a non-number such as "tres" in it.
    db::LoginRequest request(const QString &user, const QString &password) const
    {
        db::LoginRequest r;
        r.server = m_db->params().host;
        r.port = QString::number(m_db->params().port);
        r.database = m_db->name();
        r.userCode = user;
        r.password = password;
        return r;
    }
    // The server account from the test params, the only one that can connect.
    db::DbAccount goodAccount() const { return {m_db->params().user, m_db->params().password}; }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        const QSqlDatabase d = m_db->db();
        db::createUser(d, QStringLiteral("ana"), QStringLiteral("Ana Pérez"), QStringLiteral("Clave-1"));
        db::createUser(d, QStringLiteral("beto"), QStringLiteral("Beto"), QStringLiteral("Clave-2"));
        db::exec(d, QStringLiteral("update emp set Activo = 0 where codemp = 'beto'"));
        // A row written by an older version, password in clear.
        db::exec(d, QStringLiteral("insert into emp (codemp, Nombre, Activo, contrasenia, Programador) values ('viejo', 'Viejo', 1, 'abc123', 0)"));
        // Gives the tests their own TEMP directory, created on the next line; QVERIFY checks that
        // setting the variable succeeded.
        QVERIFY(qputenv("TEMP", QDir::tempPath().toLocal8Bit() + "/nomivar-tst-users"));
        QDir().mkpath(QDir::tempPath() + QStringLiteral("/nomivar-tst-users"));
    }
    void cleanupTestCase() { m_db.reset(); }

    void loginRule_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << QStringLiteral("ana") << QStringLiteral("Clave-1") << true;
        QTest::newRow("wrong password") << QStringLiteral("ana") << QStringLiteral("clave-1") << false;
        // QString() is a null password.
        QTest::newRow("empty password") << QStringLiteral("ana") << QString() << false;
        QTest::newRow("inactive user") << QStringLiteral("beto") << QStringLiteral("Clave-2") << false;
        QTest::newRow("unknown user") << QStringLiteral("nadie") << QStringLiteral("Clave-1") << false;
        QTest::newRow("clear password, wrong") << QStringLiteral("viejo") << QStringLiteral("abc124") << false;
    }
    void loginRule()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        db::Session s;
        // The connection is closed before the QCOMPARE, because a failing QCOMPARE returns from
        // the function and would leave it open.
        const db::LoginOutcome out = db::login(s, QStringLiteral("login-rule"), request(code, password), {goodAccount()});
        db::closeConnection(QStringLiteral("login-rule"));
        QCOMPARE(out.status == db::LoginStatus::Open, accepted);
    }

    // The server keeps the passwords: the table holds none, not even a hash.
    void storedPasswordsAreNotInTheTable()
    {
        // ana was created through createUser, so the column stays NULL.
        QVERIFY(db::scalar(m_db->db(), QStringLiteral("select contrasenia from emp where codemp = 'ana'")).isNull());
    }

    void clearPasswordIsHashedAtFirstLogin()
    {
        // The clear password is accepted once; afterwards the column holds a hash.
        const auto user = db::authenticate(m_db->db(), QStringLiteral("viejo"), QStringLiteral("abc123"));
        QVERIFY(user.has_value());
        QCOMPARE(user->name, QStringLiteral("Viejo"));
        const QString stored = db::scalar(m_db->db(), QStringLiteral("select contrasenia from emp where codemp = 'viejo'")).toString();
        QVERIFY(db::isPasswordHash(stored));
        QVERIFY(db::authenticate(m_db->db(), QStringLiteral("viejo"), QStringLiteral("abc123")).has_value());
        // Logging in with the stored hash string itself fails, so the hash is not usable as a
        // password.
        QVERIFY(!db::authenticate(m_db->db(), QStringLiteral("viejo"), stored).has_value());
    }

    void newUserHoldsNothingButMayLogIn()
    {
        db::Session s;
        QCOMPARE(db::login(s, QStringLiteral("login-new"), request(QStringLiteral("ana"), QStringLiteral("Clave-1")), {goodAccount()}).status,
                 db::LoginStatus::Open);
        db::closeConnection(QStringLiteral("login-new"));
        // Passing false asks without throwing; a new user has none of the codes 1 to 19.
        for (int code = 1; code <= 19; ++code)
            QVERIFY2(!s.detPermiso(code, false), qPrintable(QString::number(code)));
    }

    // Any non-zero flag grants the permission, 0 or NULL refuses it, and a programmer is granted
    // it whatever the flag.
    void detPermiso_data()
    {
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<bool>("programmer");
        QTest::addColumn<bool>("granted");
        QTest::newRow("flag 1") << QVariant(1) << false << true;
        QTest::newRow("flag other than 0") << QVariant(-1) << false << true;
        QTest::newRow("flag 0") << QVariant(0) << false << false;
        QTest::newRow("flag NULL") << QVariant() << false << false;
        QTest::newRow("programmer, flag 0") << QVariant(0) << true << true;
        QTest::newRow("programmer, flag NULL") << QVariant() << true << true;
    }
    void detPermiso()
    {
        QFETCH(QVariant, flag);
        QFETCH(bool, programmer);
        QFETCH(bool, granted);
        db::User u;
        u.programmer = programmer;
        // Only permission 8 gets a flag; 7 is left unset and is checked at the end.
        u.flags[8] = flag;
        db::Session s;
        s.setUser(u);
        QCOMPARE(s.detPermiso(8, false), granted);
        // With true, a refusal throws RuleError with the fixed message instead of returning false.
        if (granted) {
            QVERIFY(s.detPermiso(8, true));
        } else {
            try {
                s.detPermiso(8, true);
                QFAIL("refusal expected");
            } catch (const RuleError &e) {
                QCOMPARE(e.message(), QStringLiteral("Su perfil no cuenta con el permiso para efectuar esta operación ..."));
            }
        }
        // Permission 7 has no flag, so only a programmer has it.
        QCOMPARE(s.detPermiso(7, false), programmer);
    }

    void loginTriesAccountsAndRemembersTheGoodOne()
    {
        QFile::remove(db::lastGoodAccountFile());
        // Two accounts that cannot connect come before the good one, so the first login must reach
        // index 2.
        const QList<db::DbAccount> accounts{{QStringLiteral("nadie1"), QStringLiteral("x")},
                                            {QStringLiteral("nadie2"), QStringLiteral("y")}, goodAccount()};
        db::Session s;
        db::LoginOutcome out = db::login(s, QStringLiteral("login-test"), request(QStringLiteral("ana"), QStringLiteral("Clave-1")), accounts);
        QCOMPARE(out.status, db::LoginStatus::Open);
        QCOMPARE(out.accountIndex, 2);
        QCOMPARE(db::readLastGoodAccount(), 2);
        // The start directory is kept with a trailing separator.
        QVERIFY(s.directorioArranque.endsWith(QDir::separator()));
        QCOMPARE(s.user()->code, QStringLiteral("ana"));

        // The next login starts with the remembered account.
        QStringList waits;
        db::UpgradeCallbacks cb;
        cb.wait = [&](const QString &t) { waits << t; };
        // The remembered index 2 is tried first, so "Procesando conectividad ..." is sent only
        // once.
        out = db::login(s, QStringLiteral("login-test"), request(QStringLiteral("ana"), QStringLiteral("Clave-1")), accounts, cb);
        QCOMPARE(out.accountIndex, 2);
        QCOMPARE(waits.count(QStringLiteral("Procesando conectividad ...")), 1);
        db::closeConnection(QStringLiteral("login-test"));
    }

    // The remembered account is written to a new file renamed into place,
    // readable by its owner only: a link planted under its name is replaced,
    // and the file it pointed to stays as it was.
    void rememberedAccountFileIsPrivateAndFollowsNoLink()
    {
        // A file of other content is made, and a symlink to it is planted where the remembered
        // account is written.
        const QString path = db::lastGoodAccountFile();
        QFile::remove(path);
        const QString victim = path + QStringLiteral(".victima");
        {
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("contenido ajeno\n");
        }
        QVERIFY(QFile::link(victim, path));
        db::Session s;
        const db::LoginOutcome out =
            db::login(s, QStringLiteral("login-test"), request(QStringLiteral("ana"), QStringLiteral("Clave-1")), {goodAccount()});
        QCOMPARE(out.status, db::LoginStatus::Open);
        db::closeConnection(QStringLiteral("login-test"));
        QVERIFY(!QFileInfo(path).isSymLink());
        // Only one account is offered, so index 0 is remembered.
        QCOMPARE(db::readLastGoodAccount(), 0);
        // Masks out the owner and current-user read and write bits; any bit left over, such as
        // group, other or execute, fails the compare.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        // The linked-to file still holds exactly what it held before the login.
        QCOMPARE(v.readAll(), QByteArray("contenido ajeno\n"));
        v.close();
        QFile::remove(victim);
    }

    // Letters, digits, dot, dash and underscore are accepted; a line feed, escape, space or
    // accented letter is refused, as is this 16-character code.
    void userCodesAreLettersDigitsAndDots_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters and dot") << QStringLiteral("m.lopez") << true;
        QTest::newRow("dash and underscore") << QStringLiteral("caja_1-b") << true;
        QTest::newRow("line feed") << QStringLiteral("ana\nroot") << false;
        QTest::newRow("escape") << QStringLiteral("ana\x1b[2J") << false;
        QTest::newRow("blank") << QStringLiteral("ana perez") << false;
        QTest::newRow("accent") << QStringLiteral("josé") << false;
        QTest::newRow("too long") << QStringLiteral("a234567890123456") << false;
    }
    // createUser is called for a non-programmer; a refusal must throw RuleError and add no row,
    // and an accepted code adds exactly one.
    void userCodesAreLettersDigitsAndDots()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        const int before = db::scalar(m_db->db(), QStringLiteral("select count(*) from emp")).toInt();
        QString message;
        try {
            db::createUser(m_db->db(), code, QStringLiteral("Prueba"), QStringLiteral("Clave-9"), false);
        } catch (const RuleError &e) {
            message = e.message();
        }
        QCOMPARE(message.isEmpty(), accepted);
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select count(*) from emp")).toInt(), before + (accepted ? 1 : 0));
        // A refused code must not carry a line feed or ESC into the message.
        if (!accepted)
            QVERIFY2(!message.contains(QLatin1Char('\n')) && !message.contains(QChar(0x1b)), qPrintable(message));
    }

    void loginRefusals_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The port of the test server, written as text like the other rows' port.
        const QString port = QString::number(test::serverParams().port);
        QTest::newRow("port not a number") << QStringLiteral("tres") << QStringLiteral("ana") << QStringLiteral("Clave-1")
                                           << int(db::LoginStatus::NoConnection)
                                           << QStringLiteral("No se ha podido establecer la conectividad con las credenciales dadas ...");
        QTest::newRow("wrong password") << port << QStringLiteral("ana") << QStringLiteral("mala") << int(db::LoginStatus::InvalidUser)
                                        << QStringLiteral("CREDENCIALES INVÁLIDAS O USUARIO INACTIVO ...");
        QTest::newRow("inactive") << port << QStringLiteral("beto") << QStringLiteral("Clave-2") << int(db::LoginStatus::InvalidUser)
                                  << QStringLiteral("CREDENCIALES INVÁLIDAS O USUARIO INACTIVO ...");
    }
    void loginRefusals()
    {
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Non-numeric content in the remembered-account file; the outcome must still match the
        // row.
        QFile f(db::lastGoodAccountFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no es un número\n");
        f.close();
        db::LoginRequest r = request(user, password);
        r.port = port;
        db::Session s;
        const db::LoginOutcome out = db::login(s, QStringLiteral("login-test"), r, {goodAccount()});
        QCOMPARE(int(out.status), status);
        QCOMPARE(out.message, message);
        // A refused login leaves the session without a user.
        QVERIFY(!s.user().has_value());
        db::closeConnection(QStringLiteral("login-test"));
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
