// The accounting link: its settings row, the read-only connection and its
// reads, the account mapping, and the payroll journal entry checked against
// sums the server computes from the stored lines.
#include "accounting/core/accountinglink.h"
#include "accounting/core/journal.h"
#include "accounting/core/mapping.h"
#include "base/core/errors.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "tests/support/accountingdb.h"
#include "tests/support/fakedbserver.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;
using namespace nomivar::accounting;

namespace {

struct Posted
{
    QString account;
    QString debitSql;    // SQL over detpla of the payroll; empty: 0
    QString creditSql;
};

const char *kEarningsParts = "sum(oOrdi) + sum(oExtra) + sum(iAguinaldo) + sum(iBonifi) + sum(iOtrosIng) + sum(iOtBonifi) + "
                             "sum(iBono14) + sum(iVacaciones)";

} // namespace

Q_DECLARE_METATYPE(Posted)

class TestAccounting : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<test::AccountingDb> m_acc;
    int m_idpla = 0;

    db::DbAccount service() const
    {
        return {test::serverParams().user, test::serverParams().password};
    }
    LinkSettings fixtureSettings() const
    {
        LinkSettings s;
        s.host = test::serverParams().host;
        s.port = test::serverParams().port;
        s.database = m_acc->name();
        return s;
    }
    qint64 sqlCents(const QString &expr) const
    {
        if (expr.isEmpty())
            return 0;
        const QVariant v = db::scalar(m_db->db(), QStringLiteral("select round(%1, 2) from detpla where PLAID = ?").arg(expr), {m_idpla});
        return std::llround(v.toDouble() * 100.0);
    }
    int mappingWith(const QList<QPair<QString, QString>> &accounts)
    {
        const int id = addMapping(m_db->db(), 7, 1, QStringLiteral("prueba"));
        QList<QPair<QString, QString>> values;
        for (const auto &[column, code] : accounts) {
            values << qMakePair(column, code);
            for (const MappingColumn &c : mappingColumns())
                if (c.account == column)
                    values << qMakePair(c.flag, QStringLiteral("1"));
        }
        setMappingValues(m_db->db(), id, values);
        return id;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_acc = std::make_unique<test::AccountingDb>();
        // A payroll of three receipts as stored: the second one's total
        // earned is a cent above its parts (each total is rounded on its
        // own); quota corrections on the first.
        m_idpla = db::exec(m_db->db(), QStringLiteral("insert into pla (FECHA, Titulo_Planilla, CODCATEGORIA) values "
                                                      "('2026-11-30', 'PLANILLA, NOVIEMBRE', 'SALARIOS')"))
                      .lastInsertId()
                      .toInt();
        const QString cols = QStringLiteral("PLAID, PERSONAL, oOrdi, oExtra, oBruto, iAguinaldo, iBonifi, iOtrosIng, iOtBonifi, iBono14, "
                                            "iVacaciones, Devengado, oLab, aLab, eAnticipos, ePrestamos, eDescLey, eDescCol, eDescCamp, "
                                            "Caja_Ahorro, Deducido, onet, Igss, aPat, Irtra, aIrtra, Intecap, aIntecap");
        const QList<QVariantList> lines{
            {m_idpla, 1, 3000.00, 150.25, 3150.25, 0, 250, 100, 50, 0, 200, 3750.25, 152.16, 0.01, 100, 50, 25, 10, 5, 20, 362.17,
             3388.08, 333.93, -0.01, 31.50, 0.01, 31.50, 0},
            {m_idpla, 2, 2833.33, 93.75, 2927.08, 0, 250, 0, 0, 0, 0, 3177.09, 141.37, 0, 0, 0, 0, 0, 0, 0, 141.37, 3035.72, 310.37,
             0, 29.27, 0, 29.27, 0.02},
            {m_idpla, 3, 1500.00, 0, 1500.00, 125.50, 250, 0, 0, 0, 0, 1875.50, 72.45, 0, 0, 0, 0, 0, 0, 0, 72.45, 1803.05, 159.00,
             0.01, 15.00, 0, 15.00, 0},
        };
        for (const QVariantList &l : lines)
            db::exec(m_db->db(), QStringLiteral("insert into detpla (%1) values (%2)").arg(cols, QStringList(l.size(), QStringLiteral("?")).join(u',')), l);
    }
    void cleanupTestCase()
    {
        m_acc.reset();
        m_db.reset();
    }

    void savingWritesTheServiceUserAndNeverAPassword_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("tabla vacía") << QString();
        QTest::newRow("fila antigua con contraseña") << QStringLiteral("insert into velmoro_cnn values ('viejo', 'cat', 3312, 'Clave-Antigua-22', 'olduser', 1)");
        QTest::newRow("fila con otro usuario") << QStringLiteral("insert into velmoro_cnn values ('h', 'd', 1, null, 'otro', 0)");
    }
    void savingWritesTheServiceUserAndNeverAPassword()
    {
        QFETCH(QString, before);
        db::exec(m_db->db(), QStringLiteral("delete from velmoro_cnn"));
        if (!before.isEmpty())
            db::exec(m_db->db(), before);
        const db::DbAccount svc{QStringLiteral("svc_conta"), QStringLiteral("secreto-de-despliegue")};
        for (int i = 0; i < 2; ++i) {
            LinkSettings s = readLinkSettings(m_db->db());
            s.host = QStringLiteral("contabilidad.local");
            s.database = QStringLiteral("conta");
            s.port = 3312 + i;
            saveLinkSettings(m_db->db(), s, svc);
        }
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select count(*), max(suser), max(spassword), max(shost), max(sport) from velmoro_cnn"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), svc.user);
        QVERIFY(q.value(2).isNull());
        QCOMPARE(q.value(3).toString(), QStringLiteral("contabilidad.local"));
        QCOMPARE(q.value(4).toInt(), 3313);
    }

    void connectionPasswordComesFromTheRowOrTheDeployment_data()
    {
        QTest::addColumn<QString>("rowUser");
        QTest::addColumn<QString>("rowPassword");
        QTest::addColumn<QString>("expectedPassword");
        QTest::newRow("fila guardada: la del despliegue") << QStringLiteral("svc") << QString() << QStringLiteral("pw-despliegue");
        QTest::newRow("fila antigua: la suya") << QStringLiteral("olduser") << QStringLiteral("pw-vieja") << QStringLiteral("pw-vieja");
        QTest::newRow("fila nueva sin guardar: ninguna") << QString() << QString() << QString();
        QTest::newRow("otro usuario: ninguna") << QStringLiteral("otro") << QString() << QString();
    }
    void connectionPasswordComesFromTheRowOrTheDeployment()
    {
        QFETCH(QString, rowUser);
        QFETCH(QString, rowPassword);
        QFETCH(QString, expectedPassword);
        LinkSettings s;
        s.host = QStringLiteral("h");
        s.user = rowUser;
        s.password = rowPassword;
        const db::ConnectionParams p = linkParams(s, {QStringLiteral("svc"), QStringLiteral("pw-despliegue")});
        QCOMPARE(p.user, rowUser);
        QCOMPARE(p.password, expectedPassword);
    }

    void anOldRowWithItsPasswordStillConnects()
    {
        NOMIVAR_REQUIRE_SERVER();
        db::exec(m_db->db(), QStringLiteral("delete from velmoro_cnn"));
        db::exec(m_db->db(), QStringLiteral("insert into velmoro_cnn values (?, ?, ?, ?, ?, 1)"),
                 {test::serverParams().host, m_acc->name(), test::serverParams().port, test::serverParams().password,
                  test::serverParams().user});
        AccountingLink link(QStringLiteral("acc-old-row"));
        // The deployment names no service account at all.
        QCOMPARE(accounting::startupConnect(m_db->db(), link, {}), QString());
        QVERIFY(link.isOpen());
        QCOMPARE(link.companies().size(), 3);
    }

    void testingANewRowBeforeItsFirstSaveFails()
    {
        NOMIVAR_REQUIRE_SERVER();
        LinkSettings s = fixtureSettings();   // typed, not saved: no user yet
        AccountingLink link(QStringLiteral("acc-unsaved"));
        QVERIFY_THROWS_EXCEPTION(DbError, testConnection(link, s, service()));
        QVERIFY(!link.isOpen());
        saveLinkSettings(m_db->db(), s, service());
        testConnection(link, s, service());
        QVERIFY(link.isOpen());
    }

    void startupConnectOutcomes_data()
    {
        QTest::addColumn<int>("conectar");
        QTest::addColumn<bool>("wrongServer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("open");
        QTest::newRow("sin conectar al inicio") << 0 << true << false << false;
        QTest::newRow("servidor equivocado") << 1 << true << true << false;
        QTest::newRow("servidor correcto") << 1 << false << false << true;
    }
    void startupConnectOutcomes()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(int, conectar);
        QFETCH(bool, wrongServer);
        QFETCH(bool, fails);
        QFETCH(bool, open);
        db::exec(m_db->db(), QStringLiteral("delete from velmoro_cnn"));
        LinkSettings s = fixtureSettings();
        if (wrongServer)
            s.port = 1;   // nothing listens there
        s.conectar = conectar;
        saveLinkSettings(m_db->db(), s, service());
        AccountingLink link(QStringLiteral("acc-startup"));
        const QString error = accounting::startupConnect(m_db->db(), link, service());
        QCOMPARE(!error.isEmpty(), fails);
        QCOMPARE(link.isOpen(), open);
    }

    void readsListBranchesAndCategoryZeroAccountsOnly()
    {
        NOMIVAR_REQUIRE_SERVER();
        AccountingLink link(QStringLiteral("acc-reads"));
        link.connect(linkParams([&] {
            LinkSettings s = fixtureSettings();
            s.user = service().user;
            return s;
        }(), service()));
        QStringList rows;
        for (const CompanyBranch &c : link.companies())
            rows << QStringLiteral("%1 %2 %3 %4").arg(c.codempresa).arg(c.sempresa).arg(c.codsuc).arg(c.ssucursal);
        QCOMPARE(rows, (QStringList{QStringLiteral("7 Alfa Comercial 1 Central"), QStringLiteral("7 Alfa Comercial 2 Norte"),
                                    QStringLiteral("5 Beta Servicios 1 Zona 4")}));
        QStringList accounts;
        for (const Account &a : link.accounts(7))
            accounts << a.codcuenta;
        // by description: Horas extra, IGSS por pagar, Sueldos ordinarios, Sueldos por pagar
        QCOMPARE(accounts, (QStringList{QStringLiteral("5102"), QStringLiteral("2101"), QStringLiteral("5101"), QStringLiteral("2110")}));
        QCOMPARE(link.accounts(9).size(), 0);
    }

    void theConnectionCannotWrite()
    {
        NOMIVAR_REQUIRE_SERVER();
        AccountingLink link(QStringLiteral("acc-readonly"));
        LinkSettings s = fixtureSettings();
        s.user = service().user;
        link.connect(linkParams(s, service()));
        QVERIFY_THROWS_EXCEPTION(DbError, db::exec(link.database(), QStringLiteral("insert into cuentas values ('9', 7, 'x', 0)")));
        QCOMPARE(db::scalar(m_acc->db(), QStringLiteral("select count(*) from cuentas where codcuenta = '9'")).toInt(), 0);
    }

    // A machine posing as the accounting server asks for the password in
    // clear text, at the greeting or by switching methods after the answer.
    void thePasswordIsNeverSentInClearText_data()
    {
        QTest::addColumn<QByteArray>("greetingMethod");
        QTest::addColumn<QByteArray>("switchMethod");
        QTest::addColumn<bool>("answers");   // whether the client answers the greeting
        QTest::newRow("switch to clear password") << QByteArray("mysql_native_password") << QByteArray("mysql_clear_password") << true;
        QTest::newRow("switch to dialog") << QByteArray("mysql_native_password") << QByteArray("dialog") << true;
        QTest::newRow("clear password at the greeting") << QByteArray("mysql_clear_password") << QByteArray() << false;
    }
    void thePasswordIsNeverSentInClearText()
    {
        QFETCH(QByteArray, greetingMethod);
        QFETCH(QByteArray, switchMethod);
        QFETCH(bool, answers);
        test::FakeDbServer fake(greetingMethod, switchMethod);
        QVERIFY2(fake.port() != 0, qPrintable(fake.error()));
        db::ConnectionParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = fake.port();
        p.database = QStringLiteral("contabilidad");
        p.user = QStringLiteral("enlace_planillas");
        p.password = QStringLiteral("Secreto-Del-Enlace-7431");
        p.connectTimeoutSeconds = 5;
        AccountingLink link(QStringLiteral("acc-fake"));
        QString refused;
        try {
            link.connect(p);
        } catch (const DbError &e) {
            refused = e.message();
        }
        const QByteArray got = fake.received();
        QVERIFY(!got.contains("Secreto-Del-Enlace-7431"));
        // Where the method is switched, the client did answer the greeting
        // (its answer names the account) before it was asked for the password.
        QCOMPARE(got.contains("enlace_planillas"), answers);
        QVERIFY(!link.isOpen());
        QVERIFY2(refused.contains(QStringLiteral("texto claro")), qPrintable(refused));
    }

    void aNewMappingRowHasEveryFlagAtZero()
    {
        auto names = std::make_shared<AccountNames>(AccountNames{{QStringLiteral("5101"), QStringLiteral("Sueldos ordinarios")}});
        auto ds = mappingDataset(m_db->db(), names);
        ds->open();
        ds->insert();
        ds->setValue(QStringLiteral("nombre"), QStringLiteral("nueva"));
        ds->setValue(QStringLiteral("col_ordinario"), QStringLiteral("5101"));
        ds->setValue(QStringLiteral("col_descuentos_ley"), QStringLiteral("no-existe"));
        ds->post();
        QVERIFY(ds->value(QStringLiteral("codconfig")).toInt() > 0);
        for (const MappingColumn &c : mappingColumns())
            QCOMPARE(ds->value(c.flag).toInt(), 0);
        QCOMPARE(ds->value(QStringLiteral("codempresa")).toInt(), 0);
        QCOMPARE(ds->value(QStringLiteral("bcol_ordinario")).toString(), QStringLiteral("Sueldos ordinarios"));
        QCOMPARE(ds->value(QStringLiteral("bcol_deescuentos_ley")).toString(), QString());
        const int id = addMapping(m_db->db(), 7, 2, QStringLiteral("por la herramienta"));
        const MappingRow row = readMapping(m_db->db(), id);
        for (const MappingColumn &c : mappingColumns())
            QCOMPARE(row.values.value(c.flag).toInt(), 0);
    }

    void settingMappingColumns_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("cuenta") << QStringLiteral("col_ordinario") << QStringLiteral("5101") << true;
        QTest::newRow("marca irtra") << QStringLiteral("col_irta_aplica") << QStringLiteral("1") << true;
        QTest::newRow("cuenta por pagar") << QStringLiteral("col_irtra_pagar") << QStringLiteral("2112") << true;
        QTest::newRow("columna desconocida") << QStringLiteral("col_inventada") << QStringLiteral("1") << false;
        QTest::newRow("columna de la tabla no editable") << QStringLiteral("codempresa") << QStringLiteral("1") << false;
        QTest::newRow("inyección") << QStringLiteral("nombre = 'x', col_ordinario") << QStringLiteral("1") << false;
        QTest::newRow("marca distinta de 0 y 1") << QStringLiteral("col_bono14_aplica") << QStringLiteral("2") << false;
        QTest::newRow("código demasiado largo") << QStringLiteral("col_bono14") << QString(21, u'9') << false;
    }
    void settingMappingColumns()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        const int id = addMapping(m_db->db(), 7, 1, QStringLiteral("orig"));
        bool refused = false;
        try {
            // A good column first: a refusal must leave it unwritten too.
            setMappingValues(m_db->db(), id, {{QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}, {column, value}});
        } catch (const RuleError &) {
            refused = true;
        }
        QCOMPARE(!refused, accepted);
        const MappingRow row = readMapping(m_db->db(), id);
        QCOMPARE(row.values.value(QStringLiteral("col_neto_a_recibir")).toString(), accepted ? QStringLiteral("2110") : QString());
        if (accepted)
            QCOMPARE(row.values.value(column).toString(), value);
        QCOMPARE(row.nombre, QStringLiteral("orig"));
    }

    void journalEntry_data()
    {
        QTest::addColumn<QList<QPair<QString, QString>>>("accounts");
        QTest::addColumn<QList<Posted>>("expected");     // empty: refused
        QTest::addColumn<QStringList>("named");          // what the refusal names
        QTest::addColumn<QString>("differenceSql");      // the difference it states

        const QList<QPair<QString, QString>> byTotals{
            {QStringLiteral("col_devengado"), QStringLiteral("5100")},         {QStringLiteral("col_cuota_laboral"), QStringLiteral("2101")},
            {QStringLiteral("col_anticipos"), QStringLiteral("1105")},         {QStringLiteral("col_prestamos"), QStringLiteral("1106")},
            {QStringLiteral("col_descuentos_ley"), QStringLiteral("2102")},    {QStringLiteral("col_otros_descuentos"), QStringLiteral("2103")},
            {QStringLiteral("col_descuentos_campamentos"), QStringLiteral("2103")}, {QStringLiteral("col_caja_ahorro"), QStringLiteral("2105")},
            {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")},    {QStringLiteral("col_cuota_patronal"), QStringLiteral("5201")},
            {QStringLiteral("col_cuota_patronal_pagar"), QStringLiteral("2101")}, {QStringLiteral("col_irtra"), QStringLiteral("5202")},
            {QStringLiteral("col_irtra_pagar"), QStringLiteral("2112")},       {QStringLiteral("col_intecap"), QStringLiteral("5203")},
            {QStringLiteral("col_intecap_pagar"), QStringLiteral("2113")}};
        QTest::newRow("devengado, deducciones por partes, aportes con ajustes")
            << byTotals
            << QList<Posted>{{QStringLiteral("5100"), QStringLiteral("sum(Devengado)"), {}},
                             {QStringLiteral("5201"), QStringLiteral("sum(Igss) + sum(aPat)"), {}},
                             {QStringLiteral("5202"), QStringLiteral("sum(Irtra) + sum(aIrtra)"), {}},
                             {QStringLiteral("5203"), QStringLiteral("sum(Intecap) + sum(aIntecap)"), {}},
                             // the employee and employer quotas share the IGSS account
                             {QStringLiteral("2101"), {}, QStringLiteral("sum(oLab) + sum(aLab) + sum(Igss) + sum(aPat)")},
                             {QStringLiteral("1105"), {}, QStringLiteral("sum(eAnticipos)")},
                             {QStringLiteral("1106"), {}, QStringLiteral("sum(ePrestamos)")},
                             {QStringLiteral("2102"), {}, QStringLiteral("sum(eDescLey)")},
                             {QStringLiteral("2103"), {}, QStringLiteral("sum(eDescCol) + sum(eDescCamp)")},
                             {QStringLiteral("2105"), {}, QStringLiteral("sum(Caja_Ahorro)")},
                             {QStringLiteral("2110"), {}, QStringLiteral("sum(onet)")},
                             {QStringLiteral("2112"), {}, QStringLiteral("sum(Irtra) + sum(aIrtra)")},
                             {QStringLiteral("2113"), {}, QStringLiteral("sum(Intecap) + sum(aIntecap)")}}
            << QStringList() << QString();

        QList<QPair<QString, QString>> byParts{
            {QStringLiteral("col_ordinario"), QStringLiteral("5101")},  {QStringLiteral("col_extraordinario"), QStringLiteral("5102")},
            {QStringLiteral("col_aguinaldo"), QStringLiteral("5103")},  {QStringLiteral("col_bonificacion"), QStringLiteral("5104")},
            {QStringLiteral("col_otras_bonificaciones"), QStringLiteral("5104")}, {QStringLiteral("col_bono14"), QStringLiteral("5106")},
            {QStringLiteral("col_vacaciones"), QStringLiteral("5107")}, {QStringLiteral("col_total_deducido"), QStringLiteral("2100")},
            {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}};
        QTest::newRow("partes del devengado sin cuenta de redondeo")
            << byParts << QList<Posted>{} << QStringList{QStringLiteral("col_redondeo")}
            << QStringLiteral("%1 - sum(Deducido) - sum(onet)").arg(QLatin1StringView(kEarningsParts));
        byParts << qMakePair(QStringLiteral("col_redondeo"), QStringLiteral("5999"));
        QTest::newRow("partes del devengado con redondeo")
            << byParts
            << QList<Posted>{{QStringLiteral("5101"), QStringLiteral("sum(oOrdi)"), {}},
                             {QStringLiteral("5102"), QStringLiteral("sum(oExtra)"), {}},
                             {QStringLiteral("5103"), QStringLiteral("sum(iAguinaldo)"), {}},
                             {QStringLiteral("5104"), QStringLiteral("sum(iBonifi) + sum(iOtrosIng) + sum(iOtBonifi)"), {}},
                             {QStringLiteral("5107"), QStringLiteral("sum(iVacaciones)"), {}},
                             {QStringLiteral("5999"), QStringLiteral("sum(Deducido) + sum(onet) - (%1)").arg(QLatin1StringView(kEarningsParts)), {}},
                             {QStringLiteral("2100"), {}, QStringLiteral("sum(Deducido)")},
                             {QStringLiteral("2110"), {}, QStringLiteral("sum(onet)")}}
            << QStringList() << QString();

        QTest::newRow("total aplicado con sus partes")
            << QList<QPair<QString, QString>>{{QStringLiteral("col_devengado"), QStringLiteral("5100")},
                                              {QStringLiteral("col_ordinario"), QStringLiteral("5101")},
                                              {QStringLiteral("col_total_deducido"), QStringLiteral("2100")},
                                              {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}}
            << QList<Posted>{} << QStringList{QStringLiteral("col_devengado"), QStringLiteral("col_ordinario")}
            << QStringLiteral("sum(oOrdi)");

        QList<QPair<QString, QString>> noPayable = byTotals;
        noPayable.removeIf([](const auto &p) { return p.first == u"col_irtra_pagar"; });
        QTest::newRow("aporte sin cuenta por pagar")
            << noPayable << QList<Posted>{} << QStringList{QStringLiteral("col_irtra"), QStringLiteral("col_irtra_pagar")}
            << QStringLiteral("sum(Irtra) + sum(aIrtra)");

        QList<QPair<QString, QString>> noSavings = byTotals;
        noSavings.removeIf([](const auto &p) { return p.first == u"col_caja_ahorro"; });
        QTest::newRow("deducción con importe sin aplicar")
            << noSavings << QList<Posted>{} << QStringList{QStringLiteral("col_caja_ahorro")} << QStringLiteral("sum(Caja_Ahorro)");
    }
    // Lines saved by the line rules foot to the cent, so the entry of their
    // payroll balances with no rounding account; ISR withheld goes to its own
    // account when the mapping has one, else with the legal deductions.
    void journalOfSavedLinesBalances_data()
    {
        QTest::addColumn<QList<QPair<QString, QString>>>("accounts");
        QTest::addColumn<QString>("isrAccount");
        QTest::addColumn<QString>("legalSql");
        const QList<QPair<QString, QString>> byParts{
            {QStringLiteral("col_ordinario"), QStringLiteral("5101")},  {QStringLiteral("col_extraordinario"), QStringLiteral("5102")},
            {QStringLiteral("col_bonificacion"), QStringLiteral("5104")}, {QStringLiteral("col_otras_bonificaciones"), QStringLiteral("5104")},
            {QStringLiteral("col_total_deducido"), QStringLiteral("2100")}, {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}};
        QTest::newRow("total deducido, sin cuenta de redondeo") << byParts << QString() << QString();
        QList<QPair<QString, QString>> deductions{
            {QStringLiteral("col_devengado"), QStringLiteral("5100")},      {QStringLiteral("col_cuota_laboral"), QStringLiteral("2101")},
            {QStringLiteral("col_anticipos"), QStringLiteral("1105")},      {QStringLiteral("col_prestamos"), QStringLiteral("1106")},
            {QStringLiteral("col_descuentos_ley"), QStringLiteral("2102")}, {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}};
        QTest::newRow("ISR con los descuentos de ley") << deductions << QString() << QStringLiteral("sum(eDescLey) + sum(eISR)");
        deductions << qMakePair(QStringLiteral("col_isr"), QStringLiteral("2104"));
        QTest::newRow("ISR en su cuenta") << deductions << QStringLiteral("2104") << QStringLiteral("sum(eDescLey)");
    }
    void journalOfSavedLinesBalances()
    {
        using Accounts = QList<QPair<QString, QString>>;
        QFETCH(Accounts, accounts);
        QFETCH(QString, isrAccount);
        QFETCH(QString, legalSql);
        static int idpla = 0;
        if (idpla == 0) {
            db::Session clerk = m_db->session({7, 8});
            idpla = payroll::createPayroll(clerk, QStringLiteral("SALARIOS"), QDate(2026, 12, 15));
            // Amounts whose four-decimal totals used to round away from the
            // sum of their printed cents.
            const QList<QVariantMap> inputs{
                {{QStringLiteral("iBase"), 300.012}, {QStringLiteral("PerBase"), 3.0}, {QStringLiteral("PerTrab"), 1.0},
                 {QStringLiteral("eAnticipos"), 5.003}, {QStringLiteral("ePrestamos"), 5.003}},
                {{QStringLiteral("iBase"), 1000.01}, {QStringLiteral("PerBase"), 2.0}, {QStringLiteral("PerTrab"), 1.0},
                 {QStringLiteral("iBonifi"), 125.005}, {QStringLiteral("eISR"), 12.345}, {QStringLiteral("eDescLey"), 10.0}},
                {{QStringLiteral("iBase"), 3877.77}, {QStringLiteral("PerBase"), 30.0}, {QStringLiteral("PerTrab"), 30.0},
                 {QStringLiteral("HorasExtras"), 7}, {QStringLiteral("iBonifi"), 250.0}, {QStringLiteral("iOtBonifi"), 33.333},
                 {QStringLiteral("eISR"), 101.27}}};
            QList<payroll::LineRow> rows;
            int personal = 100;
            for (const QVariantMap &in : inputs) {
                payroll::LineRow row = payroll::newLine(idpla);
                row.insert(QStringLiteral("PERSONAL"), ++personal);
                for (auto it = in.cbegin(); it != in.cend(); ++it)
                    row.insert(it.key(), it.value());
                rows << row;
            }
            payroll::saveLinesAtomically(m_db->db(), payroll::requireHeader(m_db->db(), idpla), rows);
        }
        auto cents = [&](const QString &expr) {
            return std::llround(db::scalar(m_db->db(), QStringLiteral("select round(%1, 2) from detpla where PLAID = ?").arg(expr), {idpla})
                                    .toDouble()
                                * 100.0);
        };
        JournalEntry entry;
        try {
            entry = accounting::journalEntry(m_db->db(), idpla, mappingWith(accounts));
        } catch (const RuleError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(entry.totalDebit, entry.totalCredit);
        QCOMPARE(entry.totalCredit, cents(QStringLiteral("sum(Devengado)")));
        QMap<QString, qint64> credit;
        for (const JournalLine &l : entry.lines)
            credit[l.account] += l.credit;
        QVERIFY(!credit.contains(QStringLiteral("5999")));
        if (!isrAccount.isEmpty())
            QCOMPARE(credit.value(isrAccount), cents(QStringLiteral("sum(eISR)")));
        if (!legalSql.isEmpty())
            QCOMPARE(credit.value(QStringLiteral("2102")), cents(legalSql));
    }

    void journalEntry()
    {
        using Accounts = QList<QPair<QString, QString>>;
        QFETCH(Accounts, accounts);
        QFETCH(QList<Posted>, expected);
        QFETCH(QStringList, named);
        QFETCH(QString, differenceSql);
        const int id = mappingWith(accounts);
        if (expected.isEmpty()) {
            QString message;
            try {
                accounting::journalEntry(m_db->db(), m_idpla, id);
            } catch (const RuleError &e) {
                message = e.message();
            }
            QVERIFY2(!message.isEmpty(), "the entry should have been refused");
            for (const QString &n : named)
                QVERIFY2(message.contains(n), qPrintable(message));
            const QString difference = QStringLiteral("diferencia ") + formatCents(sqlCents(differenceSql));
            QVERIFY2(message.contains(difference), qPrintable(difference + QStringLiteral(" / ") + message));
            return;
        }
        const JournalEntry entry = accounting::journalEntry(m_db->db(), m_idpla, id);
        QMap<QString, QPair<qint64, qint64>> got;
        for (const JournalLine &l : entry.lines) {
            QVERIFY2((l.debit == 0) != (l.credit == 0), qPrintable(l.account));
            got[l.account].first += l.debit;
            got[l.account].second += l.credit;
        }
        qint64 debit = 0, credit = 0;
        for (const Posted &p : expected) {
            const qint64 d = sqlCents(p.debitSql), c = sqlCents(p.creditSql);
            QVERIFY2(got.contains(p.account), qPrintable(p.account));
            QCOMPARE(got.value(p.account).first, d);
            QCOMPARE(got.value(p.account).second, c);
            debit += d;
            credit += c;
        }
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(entry.totalDebit, debit);
        QCOMPARE(entry.totalCredit, credit);
        QCOMPARE(debit, credit);
    }

    void journalExports()
    {
        const int id = mappingWith({{QStringLiteral("col_devengado"), QStringLiteral("5100")},
                                    {QStringLiteral("col_total_deducido"), QStringLiteral("2100")},
                                    {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}});
        const JournalEntry entry = accounting::journalEntry(m_db->db(), m_idpla, id);
        QTemporaryDir dir;
        const QString csvPath = dir.filePath(QStringLiteral("partida.csv"));
        exportJournal(entry, csvPath);
        QFile f(csvPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("fecha,cuenta,descripcion,debe,haber,referencia"));
        QCOMPARE(lines.size(), 4);
        const QString reference = QStringLiteral("\"%1 - PLANILLA, NOVIEMBRE\"").arg(m_idpla);
        QCOMPARE(lines[1], QStringLiteral("2026-11-30,5100,Devengado,%1,0.00,%2")
                               .arg(QString::number(sqlCents(QStringLiteral("sum(Devengado)")) / 100.0, 'f', 2), reference));
        QCOMPARE(lines[3], QStringLiteral("2026-11-30,2110,Neto a Recibir,0.00,%1,%2")
                               .arg(QString::number(sqlCents(QStringLiteral("sum(onet)")) / 100.0, 'f', 2), reference));

        const QString xlsxPath = dir.filePath(QStringLiteral("partida.xlsx"));
        exportJournal(entry, xlsxPath);
        QFile x(xlsxPath);
        QVERIFY(x.open(QIODevice::ReadOnly));
        const QByteArray bytes = x.readAll();
        QVERIFY(bytes.startsWith("PK"));
        QVERIFY(bytes.contains("xl/worksheets/sheet1.xml"));
        QVERIFY_THROWS_EXCEPTION(RuleError, exportJournal(entry, dir.filePath(QStringLiteral("partida.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestAccounting)
#include "tst_accounting.moc"
