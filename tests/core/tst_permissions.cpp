// What the server itself allows each user, through his own account: the
// roles of his permissions, the login against the server with its lock
// after repeated failures, and the chained trail of changes to money and
// rights that the triggers write.
#include "admin/core/useradmin.h"
#include "base/core/errors.h"
#include "db/core/accounts.h"
#include "db/core/audit.h"
#include "db/core/connection.h"
#include "db/core/login.h"
#include "db/core/users.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;

namespace {

const QString kPassword = QStringLiteral("Clave-Operador1");

} // namespace

class TestPermissions : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QTemporaryDir m_dir;
    QString m_settings;   // settings without database accounts: users log in with their own
    int m_payroll = 0;
    int m_line = 0;
    int m_employee = 0;

    QSqlDatabase admin() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(admin(), sql, args); }

    // A user with exactly these permission flags and his account.
    void makeUser(const QString &code, const QList<int> &flags, bool programmer = false)
    {
        db::createUser(admin(), code, code.toUpper(), kPassword, programmer);
        for (int f : flags)
            db::exec(admin(), QStringLiteral("update emp set op%1 = 1 where codemp = ?").arg(f), {code});
        db::syncAccount(admin(), code);
    }

    db::LoginRequest request(const QString &code, const QString &password) const
    {
        db::LoginRequest r;
        r.server = m_db->params().host;
        r.port = QString::number(m_db->params().port);
        r.database = m_db->name();
        r.userCode = code;
        r.password = password;
        return r;
    }

    // The login of the application and the tool without a named account.
    db::LoginOutcome login(db::Session &session, const QString &code, const QString &password) const
    {
        return db::login(session, QStringLiteral("perm-") + code, request(code, password), {});
    }

    test::CliRun ownAccountCli(const QString &code, const QStringList &args) const
    {
        const db::ConnectionParams p = m_db->params();
        return test::runCli(QStringList{QStringLiteral("--host"), p.host, QStringLiteral("--port"), QString::number(p.port),
                                        QStringLiteral("--database"), m_db->name(), QStringLiteral("--settings"), m_settings,
                                        QStringLiteral("--user"), code}
                                + args,
                            kPassword);
    }

    QList<QJsonObject> trail(const QString &table, const QString &key) const
    {
        QList<QJsonObject> out;
        QSqlQuery q = db::exec(admin(), QStringLiteral("select cambios, cuenta, operacion from auditoria where tabla = ? and clave = ? order by id"),
                               {table, key});
        while (q.next()) {
            QJsonObject o = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
            o.insert(QStringLiteral("@cuenta"), q.value(1).toString());
            o.insert(QStringLiteral("@operacion"), q.value(2).toString());
            out << o;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        QVERIFY(m_dir.isValid());
        m_settings = m_dir.filePath(QStringLiteral("operador.ini"));
        QFile f(m_settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[regional]\nidioma=es_GT\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(qputenv("TEMP", m_dir.path().toLocal8Bit()));

        m_db = std::make_unique<test::TestDb>();
        makeUser(QStringLiteral("nadie"), {});
        makeUser(QStringLiteral("lector"), {7});
        makeUser(QStringLiteral("planillero"), {7, 8});
        makeUser(QStringLiteral("personal"), {14, 15});
        makeUser(QStringLiteral("relojes"), {9, 16});
        makeUser(QStringLiteral("empresa"), {4});
        makeUser(QStringLiteral("config"), {6});
        makeUser(QStringLiteral("usuarios"), {5});
        makeUser(QStringLiteral("prog"), {}, true);

        db::exec(admin(), QStringLiteral("insert into deptos (Departamento, CodRef, Dias_Habiles, orden) values ('VENTAS', 'VEN', 15, 1)"));
        const int depto = value(QStringLiteral("select max(DEPTOID) from deptos")).toInt();
        db::exec(admin(), QStringLiteral("insert into pts (Puesto, Orden) values ('VENDEDOR', 1)"));
        const int puesto = value(QStringLiteral("select max(PTOID) from pts")).toInt();
        db::exec(admin(), QStringLiteral("insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, codcategoria, Sueldos, Bonificacion, DescLey, otBonificacion, "
                                         "caja_ahorro, PerBase, PerTrab, Laborando, NoCuenta, codmarcaje, FechaIngreso) "
                                         "values ('Prueba, Ana', 'Ana', 'Prueba', ?, ?, 3, 4000, 250, 0, 0, 0, 30, 30, 1, '3001', 77, '2024-01-01')"),
                 {depto, puesto});
        m_employee = value(QStringLiteral("select max(CODEMP) from pers")).toInt();
        db::exec(admin(), QStringLiteral("insert into pla (FECHA, Anio, Mes, Operado, CODCATEGORIA, Titulo_Planilla) values ('2026-06-30', 2026, 6, 0, 1, 'JUNIO')"));
        m_payroll = value(QStringLiteral("select max(IDPLA) from pla")).toInt();
        db::exec(admin(), QStringLiteral("insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab) values (?, ?, 4000, 30, 30)"),
                 {m_payroll, m_employee});
        m_line = value(QStringLiteral("select max(DETPLAID) from detpla")).toInt();
        db::exec(admin(), QStringLiteral("insert into velmoro_cnn (shost, sdatabase, sport, conectar) values ('127.0.0.1', 'conta', 3312, 0)"));
    }
    void cleanupTestCase() { m_db.reset(); }

    // Each statement run through the user's own account: what the roles of
    // his permissions allow, whatever client he uses.
    void serverRefusesWhatThePermissionsLack_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sql");   // %1: payroll, %2: line, %3: employee
        QTest::addColumn<bool>("allowed");
        const auto row = [](const char *name, const char *user, const char *sql, bool allowed) {
            QTest::newRow(name) << QString::fromLatin1(user) << QString::fromLatin1(sql) << allowed;
        };
        row("no permission: own user row", "nadie", "select Nombre, op7 from emp where codemp = 'nadie'", true);
        row("no permission: departments", "nadie", "select count(*) from deptos", true);
        row("no permission: payrolls", "nadie", "select count(*) from pla", false);
        row("no permission: payroll lines", "nadie", "select sum(oOrdi) from detpla", false);
        row("no permission: salaries", "nadie", "select Sueldos from pers", false);
        row("no permission: becomes programmer", "nadie", "update emp set Programador = 1 where codemp = 'nadie'", false);
        row("no permission: grants himself payrolls", "nadie", "update emp set op7 = 1 where codemp = 'nadie'", false);
        row("no permission: link settings", "nadie", "update velmoro_cnn set shost = 'otro'", false);
        row("no permission: password column", "nadie", "select contrasenia from emp", false);
        row("reader: payrolls", "lector", "select count(*) from pla", true);
        row("reader: lines", "lector", "select sum(oOrdi) from detpla", true);
        row("reader: edits a line", "lector", "update detpla set eAnticipos = 100 where DETPLAID = %2", false);
        row("reader: deletes a payroll", "lector", "delete from pla where IDPLA = %1", false);
        row("payroll clerk: edits a line", "planillero", "update detpla set eAnticipos = 0 where DETPLAID = %2", true);
        row("payroll clerk: changes a salary", "planillero", "update pers set Sueldos = 1 where CODEMP = %3", false);
        row("personnel: changes a salary", "personal", "update pers set Sueldos = Sueldos where CODEMP = %3", true);
        row("personnel: payrolls", "personal", "select count(*) from pla", false);
        row("attendance: names", "relojes", "select nombres, codmarcaje from pers", true);
        row("attendance: salaries", "relojes", "select Sueldos from pers", false);
        row("attendance: bank accounts", "relojes", "select NoCuenta from pers", false);
        row("company data: link settings", "empresa", "update velmoro_cnn set conectar = 0", false);
        row("settings: link settings", "config", "update velmoro_cnn set conectar = 0", true);
        row("settings: link password", "config", "select spassword from velmoro_cnn", true);
        row("users: grants a permission", "usuarios", "update emp set op7 = 0 where codemp = 'nadie'", true);
        row("users: makes himself programmer", "usuarios", "update emp set Programador = 1 where codemp = 'usuarios'", false);
        row("users: disables a programmer", "usuarios", "update emp set Activo = 0 where codemp = 'prog'", false);
        row("users: reads the trail", "usuarios", "select count(*) from auditoria", true);
        row("users: rewrites the trail", "usuarios", "update auditoria set cambios = '{}'", false);
        row("users: deletes the trail", "usuarios", "delete from auditoria", false);
        row("programmer: rewrites the trail", "prog", "update auditoria set cambios = '{}'", false);
        row("programmer: writes the trail", "prog", "insert into auditoria (id, fecha, cuenta, tabla, clave, operacion, cambios, hash_anterior, hash) "
                                                   "values (999999, now(), 'x', 'pla', '1', 'U', '{}', '', '')", false);
        row("programmer: payrolls", "prog", "select count(*) from pla", true);
    }
    void serverRefusesWhatThePermissionsLack()
    {
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        db::Session session;
        const db::LoginOutcome outcome = login(session, user, kPassword);
        QVERIFY2(outcome.status == db::LoginStatus::Open, qPrintable(outcome.message + outcome.detail));
        QCOMPARE(session.params().user, db::operatorAccount(m_db->name(), user));
        sql.replace(QStringLiteral("%1"), QString::number(m_payroll)).replace(QStringLiteral("%2"), QString::number(m_line))
            .replace(QStringLiteral("%3"), QString::number(m_employee));
        QSqlQuery q(session.db());
        const bool ran = q.exec(sql);
        db::closeConnection(session.connectionName());
        QVERIFY2(ran == allowed, qPrintable(sql + QStringLiteral(" -> ") + q.lastError().text()));
        if (!ran) {
            // The server's refusal, not a missing table or a typing error.
            const QString code = q.lastError().nativeErrorCode();
            QVERIFY2(code == u"1142" || code == u"1143" || code == u"1644" || code == u"1227", qPrintable(q.lastError().text()));
        }
    }

    // The user administrator's changes reach the server's roles at once;
    // a disabled user's account no longer opens.
    void permissionChangesChangeTheRoles()
    {
        makeUser(QStringLiteral("cambiante"), {7});
        db::Session admin5;
        QCOMPARE(login(admin5, QStringLiteral("usuarios"), kPassword).status, db::LoginStatus::Open);
        db::Session user;
        QCOMPARE(login(user, QStringLiteral("cambiante"), kPassword).status, db::LoginStatus::Open);
        QSqlQuery before(user.db());
        QVERIFY(before.exec(QStringLiteral("select count(*) from pla")));
        db::closeConnection(user.connectionName());

        db::exec(admin5.db(), QStringLiteral("update emp set op7 = 0, op14 = 1 where codemp = 'cambiante'"));
        db::syncAccount(admin5.db(), QStringLiteral("cambiante"));
        QCOMPARE(login(user, QStringLiteral("cambiante"), kPassword).status, db::LoginStatus::Open);
        QSqlQuery after(user.db());
        QVERIFY(!after.exec(QStringLiteral("select count(*) from pla")));
        QVERIFY2(after.exec(QStringLiteral("select count(*) from pers")), qPrintable(after.lastError().text()));
        db::closeConnection(user.connectionName());

        admin::disableUser(admin5, QStringLiteral("cambiante"));
        db::closeConnection(admin5.connectionName());
        db::ConnectionParams p = m_db->params();
        p.user = db::operatorAccount(m_db->name(), QStringLiteral("cambiante"));
        p.password = kPassword;
        QVERIFY_THROWS_EXCEPTION(DbError, db::openConnection(p, QStringLiteral("perm-disabled")));
        QCOMPARE(login(user, QStringLiteral("cambiante"), kPassword).status, db::LoginStatus::InvalidUser);
    }

    // The login asks the server: the password never comes from the table.
    void loginAgainstTheServer_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("right password") << QStringLiteral("lector") << kPassword << int(db::LoginStatus::Open);
        QTest::newRow("wrong password") << QStringLiteral("lector") << QStringLiteral("clave-operador1") << int(db::LoginStatus::InvalidUser);
        QTest::newRow("empty password") << QStringLiteral("lector") << QString() << int(db::LoginStatus::InvalidUser);
        QTest::newRow("unknown user") << QStringLiteral("fantasma") << kPassword << int(db::LoginStatus::InvalidUser);
    }
    void loginAgainstTheServer()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(int, status);
        db::Session session;
        const db::LoginOutcome outcome = login(session, code, password);
        QCOMPARE(int(outcome.status), status);
        if (outcome.status == db::LoginStatus::Open) {
            QCOMPARE(session.user()->code, code);
            db::closeConnection(session.connectionName());
        } else {
            QCOMPARE(outcome.message, db::invalidUserMessage());
        }
        QVERIFY(value(QStringLiteral("select count(*) from emp where contrasenia is not null")).toInt() == 0);
    }

    // Five failures in a row lock the account, on the server, for any
    // client; each further lock lasts twice as long; the user administrator
    // lifts it; every attempt is recorded.
    void lockoutAfterFiveFailures_data()
    {
        QTest::addColumn<QString>("attempts");   // r: right password, w: wrong
        QTest::addColumn<QString>("expected");   // o: open, x: refused
        QTest::addColumn<bool>("lockedAtEnd");
        QTest::newRow("four wrong, then right") << QStringLiteral("wwwwr") << QStringLiteral("xxxxo") << false;
        QTest::newRow("right resets the count") << QStringLiteral("wwwwrwwwwr") << QStringLiteral("xxxxoxxxxo") << false;
        QTest::newRow("fifth wrong locks") << QStringLiteral("wwwwwr") << QStringLiteral("xxxxxx") << true;
    }
    void lockoutAfterFiveFailures()
    {
        QFETCH(QString, attempts);
        QFETCH(QString, expected);
        QFETCH(bool, lockedAtEnd);
        static int n = 0;
        const QString code = QStringLiteral("bloq%1").arg(++n);
        makeUser(code, {7});
        QString got;
        for (QChar a : attempts) {
            db::Session s;
            const db::LoginOutcome o = login(s, code, a == u'r' ? kPassword : QStringLiteral("Incorrecta-1"));
            got += o.status == db::LoginStatus::Open ? QLatin1Char('o') : QLatin1Char('x');
            db::closeConnection(s.connectionName());
        }
        QCOMPARE(got, expected);
        QCOMPARE(value(QStringLiteral("select count(*) from accesos where codemp = ? and exito = 0"), {code}).toInt(),
                 int(attempts.count(u'w')));
        QCOMPARE(value(QStringLiteral("select count(*) from accesos where codemp = ? and exito = 1"), {code}).toInt(),
                 int(expected.count(u'o')));
        QCOMPARE(value(QStringLiteral("select count(*) from acceso_bloqueos where codemp = ? and bloqueado_hasta > now()"), {code}).toInt() == 1,
                 lockedAtEnd);
        if (!lockedAtEnd)
            return;
        // Locked on the server: the right password fails from any client.
        db::ConnectionParams p = m_db->params();
        p.user = db::operatorAccount(m_db->name(), code);
        p.password = kPassword;
        QVERIFY_THROWS_EXCEPTION(DbError, db::openConnection(p, QStringLiteral("perm-raw")));
        db::Session s;
        const db::LoginOutcome o = login(s, code, kPassword);
        QVERIFY2(o.detail.contains(QStringLiteral("bloqueada")), qPrintable(o.detail));

        // The user administrator lifts it.
        db::Session admin5;
        QCOMPARE(login(admin5, QStringLiteral("usuarios"), kPassword).status, db::LoginStatus::Open);
        admin::unlockUser(admin5, code);
        db::closeConnection(admin5.connectionName());
        QCOMPARE(login(s, code, kPassword).status, db::LoginStatus::Open);
        db::closeConnection(s.connectionName());
    }

    void eachLockLastsTwiceTheOneBefore()
    {
        makeUser(QStringLiteral("doble"), {});
        QList<qint64> minutes;
        for (int lock = 0; lock < 3; ++lock) {
            for (int i = 0; i < 5; ++i) {
                db::Session s;
                login(s, QStringLiteral("doble"), QStringLiteral("Incorrecta-1"));
            }
            minutes << value(QStringLiteral("select round(timestampdiff(second, now(), bloqueado_hasta) / 60) from acceso_bloqueos "
                                            "where codemp = 'doble'"))
                           .toLongLong();
            // The time passes: the next login lifts the lock by itself.
            db::exec(admin(), QStringLiteral("update acceso_bloqueos set bloqueado_hasta = now() - interval 1 second where codemp = 'doble'"));
            QVERIFY(!db::lockedUntil(admin(), QStringLiteral("doble")));
        }
        QCOMPARE(minutes, (QList<qint64>{5, 10, 20}));
        db::Session s;
        QCOMPARE(login(s, QStringLiteral("doble"), kPassword).status, db::LoginStatus::Open);
        db::closeConnection(s.connectionName());
    }

    // A salary change, a line edit, a recalculation and a permission
    // change, each on the trail with the account that made it and the old
    // and new values.
    void changesToMoneyAndRightsAreOnTheTrail()
    {
        const QString key = QString::number(m_employee);
        db::Session personnel;
        QCOMPARE(login(personnel, QStringLiteral("personal"), kPassword).status, db::LoginStatus::Open);
        db::exec(personnel.db(), QStringLiteral("update pers set Sueldos = 4500, NoCuenta = '3002' where CODEMP = ?"), {m_employee});
        db::closeConnection(personnel.connectionName());
        const QList<QJsonObject> salary = trail(QStringLiteral("pers"), key);
        QVERIFY(!salary.isEmpty());
        const QJsonObject s = salary.last();
        QCOMPARE(s.value(QStringLiteral("@operacion")).toString(), QStringLiteral("U"));
        QVERIFY2(s.value(QStringLiteral("@cuenta")).toString().startsWith(db::operatorAccount(m_db->name(), QStringLiteral("personal")) + u'@'),
                 qPrintable(s.value(QStringLiteral("@cuenta")).toString()));
        QCOMPARE(s.value(QStringLiteral("Sueldos")).toArray().at(0).toDouble(), 4000.0);
        QCOMPARE(s.value(QStringLiteral("Sueldos")).toArray().at(1).toDouble(), 4500.0);
        QCOMPARE(s.value(QStringLiteral("NoCuenta")).toArray().at(1).toString(), QStringLiteral("3002"));
        QVERIFY(!s.contains(QStringLiteral("nombres")));

        const QString line = QString::number(m_line);
        db::Session clerk;
        QCOMPARE(login(clerk, QStringLiteral("planillero"), kPassword).status, db::LoginStatus::Open);
        db::exec(clerk.db(), QStringLiteral("update detpla set eAnticipos = 125.5 where DETPLAID = ?"), {m_line});
        db::closeConnection(clerk.connectionName());
        const QJsonObject edit = trail(QStringLiteral("detpla"), line).last();
        QCOMPARE(edit.value(QStringLiteral("eAnticipos")).toArray().at(1).toDouble(), 125.5);
        QCOMPARE(edit.size(), 3);   // the one column, account and operation

        // The recalculation through the tool, with the clerk's own account.
        const test::CliRun r = ownAccountCli(QStringLiteral("planillero"), {QStringLiteral("payroll"), QStringLiteral("recalc"), QString::number(m_payroll)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject recalc = trail(QStringLiteral("detpla"), line).last();
        QVERIFY2(recalc.contains(QStringLiteral("oOrdi")), QJsonDocument(recalc).toJson().constData());
        QVERIFY(recalc.value(QStringLiteral("@cuenta")).toString().startsWith(db::operatorAccount(m_db->name(), QStringLiteral("planillero")) + u'@'));
        QCOMPARE(recalc.value(QStringLiteral("oOrdi")).toArray().at(1).toDouble(),
                 value(QStringLiteral("select oOrdi from detpla where DETPLAID = ?"), {m_line}).toDouble());

        qputenv("NOMIVAR_NEW_PASSWORD", "Clave-Nuevo1");
        const test::CliRun grant = ownAccountCli(QStringLiteral("usuarios"), {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("nuevo"),
                                                                              QStringLiteral("--name"), QStringLiteral("Nuevo"), QStringLiteral("--grant"), QStringLiteral("7")});
        QVERIFY2(grant.code == 0, qPrintable(grant.err));
        const QJsonObject added = trail(QStringLiteral("emp"), QStringLiteral("nuevo")).first();
        QCOMPARE(added.value(QStringLiteral("@operacion")).toString(), QStringLiteral("I"));
        QCOMPARE(added.value(QStringLiteral("op7")).toInt(), 1);
        QVERIFY(!added.contains(QStringLiteral("contrasenia")));
        QVERIFY(added.value(QStringLiteral("@cuenta")).toString().startsWith(db::operatorAccount(m_db->name(), QStringLiteral("usuarios")) + u'@'));
    }

    // The trail checks out untouched; a row the server's administrator
    // changed or removed is reported. Each case is undone afterwards.
    void verifyFindsTampering_data()
    {
        QTest::addColumn<QString>("tamper");   // %1: a row in the middle, %2: the last row
        QTest::addColumn<QString>("report");
        QTest::newRow("untouched") << QString() << QString();
        QTest::newRow("value changed") << QStringLiteral("update auditoria set cambios = concat(cambios, ' ') where id = %1")
                                       << QStringLiteral("fue modificado");
        QTest::newRow("account changed") << QStringLiteral("update auditoria set cuenta = 'otro@localhost' where id = %1") << QStringLiteral("fue modificado");
        QTest::newRow("row deleted") << QStringLiteral("delete from auditoria where id = %1") << QStringLiteral("Falta el registro");
        QTest::newRow("last row deleted") << QStringLiteral("delete from auditoria where id = %2") << QStringLiteral("Falta el registro");
    }
    void verifyFindsTampering()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, report);
        db::exec(admin(), QStringLiteral("update pers set Bonificacion = Bonificacion + 1 where CODEMP = ?"), {m_employee});
        const qint64 last = value(QStringLiteral("select max(id) from auditoria")).toLongLong();
        QVERIFY(last >= 3);
        db::exec(admin(), QStringLiteral("create temporary table auditoria_guardada as select * from auditoria"));
        if (!tamper.isEmpty())
            db::exec(admin(), tamper.arg(last - 1).arg(last));

        db::Session s;
        QCOMPARE(login(s, QStringLiteral("usuarios"), kPassword).status, db::LoginStatus::Open);
        const db::AuditCheck check = db::verifyAuditTrail(s.db());
        db::closeConnection(s.connectionName());
        db::exec(admin(), QStringLiteral("delete from auditoria"));
        db::exec(admin(), QStringLiteral("insert into auditoria select * from auditoria_guardada"));
        db::exec(admin(), QStringLiteral("drop temporary table auditoria_guardada"));
        QCOMPARE(check.ok(), report.isEmpty());
        QVERIFY(check.rows >= last - 1);
        if (!report.isEmpty())
            QVERIFY2(check.problems.join(u'\n').contains(report), qPrintable(check.problems.join(u'\n')));
    }

    // The accounting link's settings need the settings permission, in the
    // application as on the server.
    void linkSettingsNeedTheSettingsPermission_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("company data only") << QStringLiteral("empresa") << 1;
        QTest::newRow("no permission") << QStringLiteral("nadie") << 1;
        QTest::newRow("settings") << QStringLiteral("config") << 0;
    }
    void linkSettingsNeedTheSettingsPermission()
    {
        QFETCH(QString, user);
        QFETCH(int, exitCode);
        const test::CliRun r = ownAccountCli(user, {QStringLiteral("accounting"), QStringLiteral("set"), QStringLiteral("--host"), QStringLiteral("10.0.0.9"),
                                                    QStringLiteral("--port"), QStringLiteral("3312"), QStringLiteral("--database"), QStringLiteral("conta")});
        QCOMPARE(r.code, exitCode);
        QCOMPARE(value(QStringLiteral("select count(*) from velmoro_cnn where shost = '10.0.0.9'")).toInt(), exitCode == 0 ? 1 : 0);
        if (exitCode)
            QVERIFY2(r.err.contains(db::permissionRefusal()), qPrintable(r.err));
        db::exec(admin(), QStringLiteral("update velmoro_cnn set shost = '127.0.0.1'"));
    }

    // The tool: audit verify and audit list with its filters.
    void auditCommands()
    {
        const test::CliRun verify = ownAccountCli(QStringLiteral("usuarios"), {QStringLiteral("audit"), QStringLiteral("verify")});
        QVERIFY2(verify.code == 0, qPrintable(verify.err + verify.out));
        const test::CliRun refused = ownAccountCli(QStringLiteral("lector"), {QStringLiteral("audit"), QStringLiteral("verify")});
        QCOMPARE(refused.code, 1);
        QVERIFY(refused.err.contains(db::permissionRefusal()));

        const test::CliRun list = ownAccountCli(QStringLiteral("usuarios"), {QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--table"),
                                                                             QStringLiteral("pers"), QStringLiteral("--user"), QStringLiteral("personal")});
        QVERIFY2(list.code == 0, qPrintable(list.err));
        const QStringList lines = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(list.out));
        for (const QString &l : lines.mid(1))
            QVERIFY2(l.contains(QStringLiteral(",pers,")) && l.contains(QStringLiteral("personal")), qPrintable(l));
        const QString xlsx = m_dir.filePath(QStringLiteral("auditoria.xlsx"));
        const test::CliRun file = ownAccountCli(QStringLiteral("usuarios"), {QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--from"),
                                                                             QDate::currentDate().toString(Qt::ISODate), QStringLiteral("--output"), xlsx});
        QVERIFY2(file.code == 0, qPrintable(file.err));
        QVERIFY(QFileInfo(xlsx).size() > 0);
    }

    // An older database: each user gets his account; a password kept in
    // clear is carried over, a hashed one cannot be and waits for the user
    // administrator; no password stays in the table.
    void upgradeGivesEveryUserHisAccount()
    {
        test::TestDb old;
        db::exec(old.db(), QStringLiteral("insert into emp (codemp, Nombre, Activo, contrasenia, Programador, op7) values "
                                          "('claro', 'Claro', 1, 'Clave-Vieja1', 0, 1), ('cifrado', 'Cifrado', 1, ?, 0, 1), "
                                          "('baja', 'Baja', 0, 'Clave-Baja1', 0, 1)"),
                 {db::hashPassword(QStringLiteral("Clave-Cifrada1"))});
        db::exec(old.db(), QStringLiteral("call cuentas_migrar()"));
        QCOMPARE(db::scalar(old.db(), QStringLiteral("select count(*) from emp where contrasenia is not null")).toInt(), 0);
        const auto tryLogin = [&](const QString &code, const QString &password) {
            db::LoginRequest r = request(code, password);
            r.database = old.name();
            db::Session s;
            const db::LoginOutcome outcome = db::login(s, QStringLiteral("perm-old"), r, {});
            db::closeConnection(s.connectionName());
            return outcome;
        };
        const QString notCarried = QStringLiteral("no pasó a esta versión del sistema");
        QCOMPARE(tryLogin(QStringLiteral("claro"), QStringLiteral("Clave-Vieja1")).status, db::LoginStatus::Open);
        // A wrong password of a user whose password was carried is only wrong.
        QVERIFY(!tryLogin(QStringLiteral("claro"), QStringLiteral("Otra-Clave1")).detail.contains(notCarried));
        const db::LoginOutcome waiting = tryLogin(QStringLiteral("cifrado"), QStringLiteral("Clave-Cifrada1"));
        QCOMPARE(waiting.status, db::LoginStatus::InvalidUser);
        QVERIFY2(waiting.detail.contains(notCarried), qPrintable(waiting.detail));
        QCOMPARE(tryLogin(QStringLiteral("baja"), QStringLiteral("Clave-Baja1")).status, db::LoginStatus::InvalidUser);
        db::setPassword(old.db(), QStringLiteral("cifrado"), QStringLiteral("Clave-Nueva1"));
        QCOMPARE(tryLogin(QStringLiteral("cifrado"), QStringLiteral("Clave-Nueva1")).status, db::LoginStatus::Open);
        QVERIFY(!tryLogin(QStringLiteral("cifrado"), QStringLiteral("Clave-Cifrada1")).detail.contains(notCarried));
    }
};

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
