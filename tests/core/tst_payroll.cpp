/*
 * Exercises the payroll module against a test database created once per run: header defaults and
 * refusals, the line dataset and its locks, generation, bulk recalculation, line deletion, the
 * transfer number, Bono 14 and year-end bonus, contribution corrections and the bank list.
 * initTestCase builds the shared database, an administrator session and a position. Helpers insert
 * departments and employees directly through SQL. Each test makes its own department and generates
 * only for that department, so rows other tests leave behind stay out of its payrolls. Refusals
 * are turned into their messages by refusal(), and results are read back from pla and detpla with
 * value() and lineValue().
 */
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "payroll/core/adjustments.h"
#include "payroll/core/banklistwriter.h"
#include "payroll/core/bonus.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs `f` and returns the message it was refused with, or "" when it went through.
template <typename F>
QString refusal(F &&f)
{
    // Only RuleError is caught, so any other exception still fails the test. Because success
    // returns an empty string, a data row can expect QString() to mean "allowed".
    try {
        f();
    } catch (const RuleError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Slots run in declaration order against one shared database. Most tests leave their payrolls and
// employees in place, so each test works with its own department and payroll date.
class TstPayroll : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase; the database every helper below reads and writes.
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_admin; // permission 8 and the stamps, not a programmer
    // Default position for employee(). An employee given another puesto, such as 999999, is left
    // out of generation and out of the bulk operations' line list.
    int m_position = 0;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    // Returns the new department's id. Generation orders departments by orden, not by the order in
    // which their ids are passed, so the orden values chosen here set the line order.
    int department(const QString &name, int orden)
    {
        return db::exec(db(), u"insert into deptos (Departamento, orden) values (?, ?)"_s, {name, orden}).lastInsertId().toInt();
    }

    // Defaults give an active employee earning 3000 with a 250 bonus on a 30/30 period and no
    // savings. An empty account is stored as a typed NULL, which the bank list later prints as an
    // empty field, and puesto -1 stands for m_position.
    int employee(int dept, const QString &nombres, double sueldo = 3000, int laborando = 1, double bonificacion = 250,
                 int puesto = -1, double cajaAhorro = 0, const QString &cuenta = {})
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                        " PerBase, PerTrab, Laborando, NoCuenta) values (?, ?, ?, ?, ?, 0, 0, ?, 30, 30, ?, ?)"_s,
                        {nombres, dept, puesto < 0 ? m_position : puesto, sueldo, bonificacion, cajaAhorro, laborando,
                         cuenta.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(cuenta)})
            .lastInsertId()
            .toInt();
    }

    // Ordering by DETPLAID gives insertion order, so the list shows the order in which generation
    // wrote the lines.
    QList<int> linePersonal(int idpla) const
    {
        QList<int> ids;
        QSqlQuery q = db::exec(db(), u"select PERSONAL from detpla where PLAID = ? order by DETPLAID"_s, {idpla});
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }

    // Counts the payroll's stored lines; a deleted or unknown payroll gives 0.
    int lineCount(int idpla) const { return value(u"select count(*) from detpla where PLAID = ?"_s, {idpla}).toInt(); }

    // The column name is spliced into the SQL text, so it is first checked against lineColumns().
    // Q_ASSERT does nothing in release builds. A missing line reads as 0.
    double lineValue(int idpla, int personal, const QString &column) const
    {
        static const QStringList allowed = lineColumns();
        Q_ASSERT(allowed.contains(column));
        return value(u"select %1 from detpla where PLAID = ? and PERSONAL = ?"_s.arg(column), {idpla, personal}).toDouble();
    }

    // A payroll with one line per given employee of `dept`, generated monthly.
    int generated(int dept, const QDate &date, const QString &category = u"SALARIOS"_s)
    {
        // The payroll is always created as SALARIOS with that category's creation defaults; any
        // other category is set afterwards through editHeader.
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, date);
        if (category != u"SALARIOS"_s)
            editHeader(*m_admin, id, {{u"CODCATEGORIA"_s, category}});
        // Generation is monthly and limited to the one department.
        generatePayroll(*m_admin, id, GenerationPeriod::Monthly, QList<int>{dept});
        return id;
    }

private slots:
    // All tests here need the database, so the server requirement sits in initTestCase.
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        // This session holds permissions 7, 8, 11, 12, 13 and 19: writing payrolls (8), the stamps
        // and the historic switch (19).
        m_admin = std::make_unique<db::Session>(m_db->session({7, 8, 11, 12, 13, 19}));
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('PUESTO', 1)"_s).lastInsertId().toInt();
    }

    void cleanupTestCase()
    {
        m_admin.reset();
        m_db.reset();
    }

    // --- header ---------------------------------------------------------

    void creationDefaults_data()
    {
        // The expected rates are per data row. The employer rate 12.67 equals 10.67 + 1 + 1, the
        // sum of the three employer parts, and the bonus categories carry zero in every rate.
        QTest::addColumn<QString>("category");
        QTest::addColumn<double>("porLab");
        QTest::addColumn<double>("pIgss");
        QTest::addColumn<double>("pIrtra");
        QTest::addColumn<double>("pIntecap");
        QTest::addColumn<double>("porPat");
        QTest::newRow("salarios keeps the rates") << u"SALARIOS"_s << 4.83 << 10.67 << 1.0 << 1.0 << 12.67;
        QTest::newRow("bono 14 bears no contributions") << u"BONO 14"_s << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("aguinaldo bears no contributions") << u"AGUINALDO 50%"_s << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }
    // QTEST compares each field of the freshly created row against the named column of the current
    // data row. The remaining checks hold for every category: year and month come from the date,
    // hechopor holds the creator's code, the payroll starts in edition (Operado 0), and the
    // overtime factor starts at 1.5.
    void creationDefaults()
    {
        QFETCH(QString, category);
        const int id = createPayroll(*m_admin, category, QDate(2024, 3, 15), u"Marzo"_s);
        QSqlQuery q = db::exec(db(), u"select * from pla where IDPLA = ?"_s, {id});
        QVERIFY(q.next());
        auto d = [&](const char *f) { return q.value(QLatin1StringView(f)).toDouble(); };
        QTEST(d("PorLabIGSS"), "porLab");
        QTEST(d("pIgss"), "pIgss");
        QTEST(d("pIrtra"), "pIrtra");
        QTEST(d("pIntecap"), "pIntecap");
        QTEST(d("PorPatIGSS"), "porPat");
        QCOMPARE(q.value(u"CODCATEGORIA"_s).toString(), category);
        QCOMPARE(q.value(u"Anio"_s).toInt(), 2024);
        QCOMPARE(q.value(u"Mes"_s).toInt(), 3);
        QCOMPARE(q.value(u"hechopor"_s).toString(), m_admin->user()->code);
        QCOMPARE(q.value(u"Operado"_s).toInt(), 0);
        QCOMPARE(d("ExtrasBase"), 1.5);
        QCOMPARE(q.value(u"ag_ordinario"_s).toInt(), 1);
        QCOMPARE(q.value(u"ag_extra"_s).toInt(), 0);
    }

    // The typed PorPatIGSS of 99 does not survive the save: with pIrtra set to 0 the stored rate
    // is 10.67 + 0 + 1 = 11.67. Moving FECHA to 2024-11-02 also moves Anio and Mes, read here as
    // 2024 * 100 + 11 = 202411.
    void saveSetsYearMonthAndEmployerRate()
    {
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 3, 15));
        editHeader(*m_admin, id, {{u"pIrtra"_s, 0.0}, {u"PorPatIGSS"_s, 99.0}, {u"FECHA"_s, QDate(2024, 11, 2)}});
        const PayrollHeader h = requireHeader(db(), id);
        QCOMPARE(h.rates.PorPatIGSS, 11.67);
        QCOMPARE(value(u"select Anio * 100 + Mes from pla where IDPLA = ?"_s, {id}).toInt(), 202411);
    }

    void headerRefusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<int>>("permissions");
        QTest::addColumn<bool>("historic");
        QTest::addColumn<QString>("message");
        // The generic refusal is taken from db so the rows follow its wording. Editing without 8
        // has a message of its own.
        const QString perm = db::permissionRefusal();
        const QString hist = u"PLANILLA HISTÓRICA, Imposible modificar, eliminar ..."_s;
        QTest::newRow("new without 8") << u"new"_s << QList<int>{7} << false << perm;
        QTest::newRow("edit without 8") << u"edit"_s << QList<int>{7} << false << u"No tiene permiso de escritura  ..."_s;
        QTest::newRow("edit historic") << u"edit"_s << QList<int>{8} << true << hist;
        QTest::newRow("delete without 8") << u"delete"_s << QList<int>{7} << false << perm;
        QTest::newRow("delete historic") << u"delete"_s << QList<int>{8} << true << hist;
        QTest::newRow("historic switch without 19") << u"historic"_s << QList<int>{8} << false << perm;
        // Permissions 8, 11 and 13 together still do not allow the management stamp.
        QTest::newRow("stamp without 12") << u"gerencia"_s << QList<int>{8, 11, 13} << false
                                          << u"No tiene permiso para aprobar planilla..."_s;
        // On a historic payroll the historic message wins even for the stamp.
        QTest::newRow("stamp historic") << u"auditoria"_s << QList<int>{13} << true << hist;
        // 987654 stands for a payroll id that does not exist.
        QTest::newRow("no payroll") << u"missing"_s << QList<int>{8, 19} << false << u"No hay ninguna planilla seleccionada ..."_s;
    }
    void headerRefusals()
    {
        QFETCH(QString, operation);
        QFETCH(QList<int>, permissions);
        QFETCH(bool, historic);
        QFETCH(QString, message);
        int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 1, 31));
        // The payroll is made historic with the admin session, before the restricted session is
        // built.
        if (historic)
            toggleHistoric(*m_admin, id);
        db::Session s = m_db->session(permissions);
        // Title, both approvals and Operado are joined into one string so that a single comparison
        // after the attempt proves none of them changed.
        const QString before = value(u"select concat_ws('|', Titulo_Planilla, aprobado, verifAuditoria, Operado) from pla where IDPLA = ?"_s, {id}).toString();
        const QString got = refusal([&] {
            if (operation == u"new"_s)
                createPayroll(s, u"SALARIOS"_s);
            else if (operation == u"edit"_s)
                editHeader(s, id, {{u"Titulo_Planilla"_s, u"cambiado"_s}});
            else if (operation == u"delete"_s)
                deletePayroll(s, id);
            else if (operation == u"historic"_s)
                toggleHistoric(s, id);
            else if (operation == u"gerencia"_s)
                approve(s, id, Approval::Gerencia);
            else if (operation == u"auditoria"_s)
                approve(s, id, Approval::Auditoria);
            else if (operation == u"missing"_s)
                toggleHistoric(s, 987654);
        });
        QCOMPARE(got, message);
        // The refused session's b_mpla flag must stay false after any of these operations.
        QVERIFY(!s.b_mpla);
        QCOMPARE(value(u"select concat_ws('|', Titulo_Planilla, aprobado, verifAuditoria, Operado) from pla where IDPLA = ?"_s, {id}).toString(), before);
    }

    // Permission 11 alone is enough to place the accounting stamp, which stores the stamping
    // user's code in verifContabilidad.
    void stampWithoutWritePermission()
    {
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 2, 29));
        db::Session accountant = m_db->session({11});
        approve(accountant, id, Approval::Contabilidad);
        QCOMPARE(value(u"select verifContabilidad from pla where IDPLA = ?"_s, {id}).toString(), accountant.user()->code);
        QVERIFY(!accountant.b_mpla);
        // The stamp lifted the write rule only for itself.
        QCOMPARE(refusal([&] { editHeader(accountant, id, {{u"Nota"_s, u"x"_s}}); }), u"No tiene permiso de escritura  ..."_s);
    }

    // Each toggle flips Operado, 0 → 1 → 0, and the second toggle needs no special permission
    // beyond the admin's.
    void historicSwitchTwiceReturnsToEdition()
    {
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 2, 29));
        toggleHistoric(*m_admin, id);
        QCOMPARE(requireHeader(db(), id).Operado, 1);
        toggleHistoric(*m_admin, id);
        QCOMPARE(requireHeader(db(), id).Operado, 0);
    }

    // Deleting the header also removes its detpla lines; readHeader gives an empty result for the
    // deleted id.
    void deletingHeaderDeletesItsLines()
    {
        const int dept = department(u"BORRAR"_s, 90);
        employee(dept, u"Borrado, Uno"_s);
        const int id = generated(dept, QDate(2024, 4, 30));
        QCOMPARE(lineCount(id), 1);
        deletePayroll(*m_admin, id);
        QVERIFY(!readHeader(db(), id));
        QCOMPARE(lineCount(id), 0);
    }

    // --- one line through the shared dataset ----------------------------

    void lineDatasetComputesAndStores()
    {
        const int dept = department(u"LINEA"_s, 91);
        // The bonus is 0, so gross and net below come from salary and overtime alone.
        const int emp = employee(dept, u"Linea, Una"_s, 3000, 1, 0);
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 5, 31));
        auto lines = makeDPlaDataset(*m_admin, id);
        lines->open();
        lines->insert();
        lines->setValue(u"PERSONAL"_s, emp);
        lines->setValue(u"iBase"_s, 3000.0);
        lines->setValue(u"PerBase"_s, 30.0);
        lines->setValue(u"PerTrab"_s, 30.0);
        // FactorTrabajo 28 on a base factor of 30 scales ordinary pay: 3000 × 28 / 30 = 2800.
        lines->setValue(u"FactorTrabajo"_s, 28);
        lines->setValue(u"HorasExtras"_s, 10);
        // cOrdi is already computed while the record is being edited, before post().
        QCOMPARE(lines->value(u"cOrdi"_s).toDouble(), 2800.0);
        lines->post();
        QCOMPARE(lineValue(id, emp, u"oOrdi"_s), 2800.0);
        QCOMPARE(lineValue(id, emp, u"oExtra"_s), 187.5);   // 3000 / 30 / 8 * 1.5 * 10
        QCOMPARE(lineValue(id, emp, u"oBruto"_s), 2987.5);
        QCOMPARE(lineValue(id, emp, u"oLab"_s), 144.3);     // 2987.5 * 4.83 % = 144.296...
        // Net is gross minus the employee's IGSS: 2987.5 − 144.3 = 2843.2.
        QCOMPARE(lineValue(id, emp, u"onet"_s), 2843.2);

        // A zero base factor would divide by zero: refused, nothing stored.
        lines->edit();
        lines->setValue(u"FactorBase"_s, 0);
        const QString message = refusal([&] { lines->post(); });
        QVERIFY2(message.contains(u"factor base"_s, Qt::CaseInsensitive), qPrintable(message));
        // cancel() drops the refused edit, so the stored FactorBase is still 30.
        lines->cancel();
        QCOMPARE(lineValue(id, emp, u"FactorBase"_s), 30.0);
    }

    void lineLocks_data()
    {
        QTest::addColumn<QList<int>>("permissions");
        QTest::addColumn<bool>("historic");
        // actualizando is the session flag that the bulk re-save sets.
        QTest::addColumn<bool>("actualizando");
        QTest::addColumn<QString>("editRefusal");
        QTest::addColumn<QString>("deleteRefusal");
        const QString perm = db::permissionRefusal();
        const QString hist = u"PLANILLA HISTÓRICA, Imposible modificar, eliminar ..."_s;
        QTest::newRow("in edition, permission 8") << QList<int>{8} << false << false << QString() << QString();
        QTest::newRow("in edition, no permission") << QList<int>{7} << false << false << perm << perm;
        QTest::newRow("historic is tested first") << QList<int>{7} << true << false << hist << hist;
        QTest::newRow("historic, permission 8") << QList<int>{8} << true << false << hist << hist;
        // With actualizando set, a historic line can be edited but still not deleted.
        QTest::newRow("bulk re-save lifts the edit lock only") << QList<int>{8} << true << true << QString() << hist;
    }
    void lineLocks()
    {
        QFETCH(QList<int>, permissions);
        QFETCH(bool, historic);
        QFETCH(bool, actualizando);
        // Every data row makes its own department, so the single line opened below belongs to this
        // row.
        const int dept = department(u"BLOQUEO"_s, 92);
        const int emp = employee(dept, u"Bloqueo, Uno"_s, 2000);
        const int id = generated(dept, QDate(2024, 6, 30));
        if (historic)
            toggleHistoric(*m_admin, id);
        // The restricted session is built after the historic switch, which needs the admin's
        // permissions.
        db::Session s = m_db->session(permissions);
        // The flag is set directly on this session for the whole slot.
        s.actualizando = actualizando;
        auto lines = makeDPlaDataset(s, id);
        lines->open();
        QCOMPARE(lines->rowCount(), 1);
        QTEST(refusal([&] {
                  lines->edit();
                  lines->setValue(u"iBase"_s, 2500.0);
                  lines->post();
              }),
              "editRefusal");
        // The refused edit is cancelled so that remove() works on the unedited row.
        lines->cancel();
        QTEST(refusal([&] { lines->remove(); }), "deleteRefusal");
        // Only the first data row is allowed to delete, leaving 0 lines; every other row keeps its
        // line.
        QCOMPARE(lineCount(id), qstrcmp(QTest::currentDataTag(), "in edition, permission 8") == 0 ? 0 : 1);
        // Recalculating asks for permission 8 before it reaches the lines.
        if (permissions.contains(8) && lineCount(id) == 1) {
            QTEST(refusal([&] { recalculateAll(s, id); }), "editRefusal");
            // In the bulk re-save row the earlier edit to 2500 went through and recalculation is
            // allowed; in the other rows the base is still the generated 2000.
            QCOMPARE(lineValue(id, emp, u"iBase"_s), qstrcmp(QTest::currentDataTag(), "bulk re-save lifts the edit lock only") == 0 ? 2500.0 : 2000.0);
        }
    }

    // --- generation and line operations ---------------------------------

    void generationOrderAndFilters()
    {
        // The orden values 101, 100 and 99 are chosen so that the id order and the generation
        // order differ.
        const int second = department(u"GEN SEGUNDO"_s, 101);
        const int first = department(u"GEN PRIMERO"_s, 100);
        const int unticked = department(u"GEN SIN MARCA"_s, 99);
        const int b = employee(first, u"Beta, B"_s);
        const int a = employee(first, u"Alfa, A"_s);
        // Inactive (Laborando 0), so no line.
        employee(first, u"Aaron, No Labora"_s, 3000, 0);
        const int z = employee(second, u"Zeta, Z"_s);
        // Position 999999 keeps this employee out.
        employee(second, u"Omega, Sin Puesto"_s, 3000, 1, 250, 999999);
        employee(unticked, u"Marcado, No"_s);
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 7, 31));
        QList<QPair<int, int>> steps;
        // Only the two departments passed are generated, first (orden 100) before second, giving
        // three lines. The callback records each (done, total) pair.
        QCOMPARE(generatePayroll(*m_admin, id, GenerationPeriod::Monthly, QList<int>{second, first},
                                 [&](int done, int total) { steps << qMakePair(done, total); }),
                 3);
        // The gauge moves forward and ends full: three lines computed, then written.
        QVERIFY(steps.size() >= 2);
        // Three lines computed plus three written give a total of 6.
        QCOMPARE(steps.last(), qMakePair(6, 6));
        for (qsizetype i = 1; i < steps.size(); ++i)
            QVERIFY(steps[i].first > steps[i - 1].first);
        // Lines follow department orden, then name: Alfa and Beta of the first department, then
        // Zeta.
        QCOMPARE(linePersonal(id), (QList<int>{a, b, z}));
        QCOMPARE(lineValue(id, a, u"pIgss"_s), 4.83);
        QCOMPARE(lineValue(id, a, u"iBonifi"_s), 250.0);
        QCOMPARE(lineValue(id, a, u"Devengado"_s), 3250.0);
        // Each generated line is included in Bono 14 by default.
        QCOMPARE(value(u"select count(*) from detpla where PLAID = ? and bono14_incluir = 'SI'"_s, {id}).toInt(), 3);
        // A second generation on the same payroll is refused and adds nothing, even for one
        // department.
        QCOMPARE(refusal([&] { generatePayroll(*m_admin, id, GenerationPeriod::Monthly, QList<int>{first}); }),
                 u"IMPOSIBLE volver a ingresar ya que los detalles de la planilla.  Ya fueron ingresados una vez"_s);
        QCOMPARE(lineCount(id), 3);
    }

    void halfMonthGeneration()
    {
        const int dept = department(u"QUINCENA"_s, 102);
        // A savings amount of 100.0002 tests rounding to the cent when it is halved.
        const int emp = employee(dept, u"Quincena, Una"_s, 3000, 1, 250, -1, 100.0002);
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 8, 15));
        generatePayroll(*m_admin, id, GenerationPeriod::HalfMonth, QList<int>{dept});
        QCOMPARE(lineValue(id, emp, u"PerBase"_s), 30.0);
        // A half month keeps the 30-day base and works 15 days, so ordinary pay is 3000 × 15 / 30
        // = 1500 and the bonus is 250 / 2 = 125.
        QCOMPARE(lineValue(id, emp, u"PerTrab"_s), 15.0);
        QCOMPARE(lineValue(id, emp, u"iBase"_s), 3000.0);
        QCOMPARE(lineValue(id, emp, u"iBonifi"_s), 125.0);
        QCOMPARE(lineValue(id, emp, u"oOrdi"_s), 1500.0);
        // Half of 100.0002, kept to the cent as every amount of a line.
        QCOMPARE(lineValue(id, emp, u"Caja_Ahorro"_s), 50.0);

        // A single receipt carries the full monthly values.
        addReceipt(*m_admin, id, emp);
        // The receipt adds a second line whose PerTrab is the full 30.
        QCOMPARE(value(u"select max(PerTrab) from detpla where PLAID = ?"_s, {id}).toDouble(), 30.0);
        QCOMPARE(lineCount(id), 2);
    }

    void generationRefusals()
    {
        const int dept = department(u"REHUSA"_s, 103);
        employee(dept, u"Rehusa, Uno"_s);
        db::Session reader = m_db->session({7});
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 9, 30));
        // A reader with permission 7 only is refused before the payroll id is looked at.
        QCOMPARE(refusal([&] { generatePayroll(reader, id, GenerationPeriod::Monthly); }), db::permissionRefusal());
        // A payroll id that does not exist gets a message that asks for a new payroll first.
        QCOMPARE(refusal([&] { generatePayroll(*m_admin, 987654, GenerationPeriod::Monthly); }),
                 u"PRIMERO AGREGUE UNA PLANILLA NUEVA POR FAVOR ..."_s);
        QCOMPARE(lineCount(id), 0);
    }

    void interruptedGenerationLeavesNoLine()
    {
        const int first = department(u"CORTE UNO"_s, 104);
        const int second = department(u"CORTE DOS"_s, 105);
        employee(first, u"Corte, Primero"_s);
        const int failing = employee(second, u"Corte, Ultimo"_s);
        // The trigger fails the insert only for the employee of the second department, so
        // generation breaks partway through.
        db::exec(db(), u"create trigger detpla_test_fail before insert on detpla for each row"
                       " begin if new.PERSONAL = %1 then signal sqlstate '45000' set message_text = 'falla de prueba'; end if; end"_s
                           .arg(failing));
        const int id = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2024, 10, 31));
        const QString message = refusal([&] { generatePayroll(*m_admin, id, GenerationPeriod::Monthly, QList<int>{first, second}); });
        // The trigger is dropped before any check, so a failing check cannot leave it in place for
        // later tests.
        db::exec(db(), u"drop trigger detpla_test_fail"_s);
        QVERIFY2(message.contains(u"falla de prueba"_s), qPrintable(message));
        // Not even the first department's line remains: generation writes all of its lines or
        // none.
        QCOMPARE(lineCount(id), 0);
    }

    // The year re-save brings locked payrolls of a year to their header's
    // current rates, but only while the bulk re-save flag lifts the lock.
    void yearResaveRecomputesHistoricPayrolls()
    {
        const int dept = department(u"RESAVE"_s, 106);
        const int emp = employee(dept, u"Resave, Una"_s);
        // Generated in 2019 with the default 4.83 rate.
        const int id = generated(dept, QDate(2019, 3, 31));
        QCOMPARE(lineValue(id, emp, u"oLab"_s), 144.9);    // 3000 * 4.83 %
        // The rate change and the lock are written straight into pla, bypassing the header rules.
        db::exec(db(), u"update pla set PorLabIGSS = 5, Operado = 1 where IDPLA = ?"_s, {id});

        // Without the flag the locked payroll is refused and its line keeps 144.9.
        QVERIFY(refusal([&] { resaveYear(*m_admin, 2019, {}); }).startsWith(u"PLANILLA HIST"_s));
        QCOMPARE(lineValue(id, emp, u"oLab"_s), 144.9);

        QList<int> steps;
        {
            // FlagGuard sets actualizando for this block and restores it at the block's end, which
            // the last check confirms.
            db::FlagGuard lift(m_admin->actualizando, true);
            resaveYear(*m_admin, 2019, [&](int done, int) { steps << done; });
        }
        // The line now follows the header: 3000 × 5 % = 150. The one 2019 payroll gives progress 0
        // and then 1.
        QCOMPARE(lineValue(id, emp, u"oLab"_s), 150.0);
        QCOMPARE(steps, (QList<int>{0, 1}));
        QVERIFY(!m_admin->actualizando);
    }

    void batchSaveMatchesDatasetSave()
    {
        const int dept = department(u"LOTE"_s, 106);
        // Odd cent amounts and a bonus of 250.5 make rounding differences show up if the two save
        // paths differ.
        for (double s : {3123.45, 2999.99, 4100.01, 1234.56})
            employee(dept, u"Lote, %1"_s.arg(s), s, 1, 250.5);
        const int id = generated(dept, QDate(2024, 11, 30));
        // The test expects ChBoni 1 to add the bonus to the IGSS base, as the last check computes.
        editHeader(*m_admin, id, {{u"PorLabIGSS"_s, 5.0}, {u"ChBoni"_s, 1}});
        // The batch path recalculates all four lines and returns their count.
        QCOMPARE(recalculateAll(*m_admin, id), 4);
        const QList<LineRow> batch = readLines(db(), id);

        auto lines = makeDPlaDataset(*m_admin, id);
        lines->open();
        // Editing and posting each line without changes recomputes it through the dataset path.
        for (bool more = lines->first(); more; more = lines->next()) {
            lines->edit();
            lines->post();
        }
        const QList<LineRow> single = readLines(db(), id);
        QCOMPARE(single.size(), 4);
        // The two saves must agree on every column of lineColumns(), line by line, in the same
        // order.
        for (int i = 0; i < single.size(); ++i)
            for (const QString &c : lineColumns())
                QVERIFY2(single[i].value(c) == batch[i].value(c),
                         qPrintable(u"%1: %2 != %3"_s.arg(c, single[i].value(c).toString(), batch[i].value(c).toString())));
        QVERIFY(single[0].value(u"oLab"_s).toDouble() > 0);
        // With ChBoni set, oLab is 5 % of gross plus bonus, rounded the way stored amounts are.
        QCOMPARE(single[0].value(u"oLab"_s).toDouble(),
                 storedRound((single[0].value(u"oBruto"_s).toDouble() + single[0].value(u"iBonifi"_s).toDouble()) * 5.0 / 100.0));
    }

    // The bulk operations walk the line list: a line whose employee lost its
    // position is not listed, so it is neither counted nor recomputed.
    void bulkSavesSkipUnlistedLines_data()
    {
        // orden is 120, 121 or 122 and also picks the payroll month below.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("orden");
        QTest::newRow("recalculate all") << u"all"_s << 120;
        QTest::newRow("recalculate bono 14") << u"bono14"_s << 121;
        QTest::newRow("change days of every line") << u"days"_s << 122;
    }

    void bulkSavesSkipUnlistedLines()
    {
        QFETCH(QString, operation);
        QFETCH(int, orden);
        const int dept = department(u"LISTA %1"_s.arg(operation), orden);
        const int listed = employee(dept, u"Lista, Con Puesto"_s);
        const int unlisted = employee(dept, u"Lista, Sin Puesto"_s);
        // Month 1 + orden − 120 gives January, February or March 2023; day 28 exists in each.
        const int id = generated(dept, QDate(2023, 1 + orden - 120, 28));
        QCOMPARE(lineValue(id, unlisted, u"oLab"_s), 144.9); // 3000 * 4.83 %
        // Taking away the position drops the line from the line list without deleting it.
        db::exec(db(), u"update pers set PUESTO = 999999 where CODEMP = ?"_s, {unlisted});
        editHeader(*m_admin, id, {{u"PorLabIGSS"_s, 5.0}});

        int saved = 0;
        if (operation == u"all"_s)
            saved = recalculateAll(*m_admin, id);
        else if (operation == u"bono14"_s)
            saved = recalculateBono14(*m_admin, id);
        else
            saved = payroll::changeDaysWorked(*m_admin, id, u"30"_s);
        QCOMPARE(saved, 1);
        QCOMPARE(lineValue(id, listed, u"oLab"_s), 150.0);
        // The unlisted line keeps the old 4.83 rate: 3000 × 4.83 % = 144.9.
        QCOMPARE(lineValue(id, unlisted, u"oLab"_s), 144.9);
    }

    void changeDaysWorked_data()
    {
        // The answer is the typed day count. Anything outside 1 to 31, or not a whole number, is
        // refused, and an empty answer changes nothing.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("perTrab");
        QTest::newRow("zero") << u"0"_s << u"Usted ingresó un dato erroneo"_s << 30.0;
        QTest::newRow("thirty-two") << u"32"_s << u"Usted ingresó un dato erroneo"_s << 30.0;
        QTest::newRow("letters") << u"diez"_s << u"Usted ingresó un dato erroneo"_s << 30.0;
        QTest::newRow("fraction") << u"1.5"_s << u"Usted ingresó un dato erroneo"_s << 30.0;
        QTest::newRow("empty answer does nothing") << QString() << QString() << 30.0;
        QTest::newRow("thirty-one") << u"31"_s << QString() << 31.0;
        QTest::newRow("one") << u"1"_s << QString() << 1.0;
    }
    void changeDaysWorked()
    {
        QFETCH(QString, answer);
        QFETCH(double, perTrab);
        const int dept = department(u"DIAS"_s, 107);
        const int picked = employee(dept, u"Dias, Elegido"_s, 3100);
        const int other = employee(dept, u"Dias, Otro"_s, 3100);
        const int id = generated(dept, QDate(2024, 12, 31));
        const int line = value(u"select DETPLAID from detpla where PLAID = ? and PERSONAL = ?"_s, {id, picked}).toInt();
        // Only the picked line is passed by its DETPLAID, so the other line must keep 30 days.
        QTEST(refusal([&] { payroll::changeDaysWorked(*m_admin, id, answer, {line}); }), "message");
        QCOMPARE(lineValue(id, picked, u"PerTrab"_s), perTrab);
        // Ordinary pay follows the new days, for example 3100 / 30 × 31 = 3203.33 after rounding.
        QCOMPARE(lineValue(id, picked, u"oOrdi"_s), storedRound(3100.0 / 30.0 * perTrab));
        QCOMPARE(lineValue(id, other, u"PerTrab"_s), 30.0);
    }

    void deletingLines()
    {
        const int dept = department(u"ELIMINA"_s, 108);
        const int a = employee(dept, u"Elimina, A"_s);
        const int b = employee(dept, u"Elimina, B"_s);
        const int c = employee(dept, u"Elimina, C"_s);
        const int id = generated(dept, QDate(2025, 1, 31));
        const int lineB = value(u"select DETPLAID from detpla where PLAID = ? and PERSONAL = ?"_s, {id, b}).toInt();
        // Deleting by line id returns the number removed.
        QCOMPARE(deleteLines(*m_admin, id, {lineB}), 1);
        QCOMPARE(linePersonal(id), (QList<int>{a, c}));

        toggleHistoric(*m_admin, id);
        // Even an empty list is refused once the payroll is historic, so the historic test comes
        // first.
        QCOMPARE(refusal([&] { deleteLines(*m_admin, id, {}); }), u"PLANILLA HISTÓRICA, Imposible modificar, eliminar ..."_s);
        // Deleting all lines has its own wording of the historic message.
        QCOMPARE(refusal([&] { deleteAllLines(*m_admin, id); }), u"Planilla HISTÓRICA,  Imposible modificar o eliminar ..."_s);
        QCOMPARE(lineCount(id), 2);
        toggleHistoric(*m_admin, id);
        // Back in edition, deleting all lines returns the two that are left.
        QCOMPARE(deleteAllLines(*m_admin, id), 2);
        QCOMPARE(lineCount(id), 0);
    }

    void copyTransferNumber()
    {
        const int dept = department(u"TRANSFER"_s, 109);
        employee(dept, u"Transfer, A"_s);
        employee(dept, u"Transfer, B"_s);
        const int id = generated(dept, QDate(2025, 2, 28));
        // The number is padded with spaces and contains quotes, to show what is copied into the
        // lines.
        editHeader(*m_admin, id, {{u"transferencia"_s, u"  TR-0'1 \"x\"  "_s}});
        db::Session reader = m_db->session({7});
        QCOMPARE(refusal([&] { payroll::copyTransferNumber(reader, id); }), db::permissionRefusal());
        // Both lines receive the number. The surrounding spaces are dropped and the quotes are
        // kept.
        QCOMPARE(payroll::copyTransferNumber(*m_admin, id), 2);
        QCOMPARE(value(u"select group_concat(distinct Transferencia) from detpla where PLAID = ?"_s, {id}).toString(), u"TR-0'1 \"x\""_s);
    }

    // --- Bono 14 and year-end bonus -------------------------------------

    void bonusPayrolls()
    {
        const int dept = department(u"BONO"_s, 110);
        const int full = employee(dept, u"Bono, Todo el Año"_s);
        // Inactive at first; made active from the seventh monthly payroll, so only six of the
        // twelve months count for this employee.
        const int half = employee(dept, u"Bono, Medio Año"_s, 3000, 0);
        QList<int> monthly;
        for (int m = 0; m < 12; ++m) {
            // For m = 0 the date is 2024-08-01 minus one day, so it is the last day of July.
            const QDate end = QDate(2024, 7, 1).addMonths(m + 1).addDays(-1); // 2024-07-31 .. 2025-06-30
            if (m == 6)
                db::exec(db(), u"update pers set Laborando = 1 where CODEMP = ?"_s, {half});
            monthly << generated(dept, end);
        }
        // Outside the period, and a category that never counts.
        generated(dept, QDate(2025, 7, 1));
        // A VARIOS payroll inside the period whose lines are forced to bono14_incluir SI, which
        // the generator must still leave out.
        const int varios = generated(dept, QDate(2025, 1, 15), u"VARIOS"_s);
        db::exec(db(), u"update detpla set bono14_incluir = 'SI' where PLAID = ?"_s, {varios});
        // Some overtime in one month for the year-end bonus.
        db::exec(db(), u"update detpla set HorasExtras = 10 where PLAID = ? and PERSONAL = ?"_s, {monthly[3], full});
        // Recalculating turns the 10 overtime hours into pay: 3000 / 30 / 8 × 1.5 × 10 = 187.5.
        recalculateAll(*m_admin, monthly[3]);
        QCOMPARE(lineValue(monthly[3], full, u"oExtra"_s), 187.5);

        const Period period{QDate(2024, 7, 1), QDate(2025, 6, 30)};

        // Only a "BONO 14" payroll takes the Bono 14 generator.
        const int salarios = createPayroll(*m_admin, u"SALARIOS"_s, QDate(2025, 6, 30));
        // The refusal leaves the SALARIOS payroll with no lines and its 4.83 rate untouched.
        QCOMPARE(refusal([&] { generateBono14(*m_admin, salarios, period, QList<int>{dept}); }),
                 u"No puede ingresar recibos para BONO 14 en una la planilla que no este marcada con la categoría de esta manera, verifique ..."_s);
        QCOMPARE(lineCount(salarios), 0);
        QCOMPARE(requireHeader(db(), salarios).rates.PorLabIGSS, 4.83);

        const int bono = createPayroll(*m_admin, u"BONO 14"_s, QDate(2025, 7, 10));
        // Two lines are generated. Twelve months at 3000 give a full 3000; six months give 1500.
        // The bonus bears no employee IGSS.
        QCOMPARE(generateBono14(*m_admin, bono, period, QList<int>{dept}), 2);
        QCOMPARE(lineValue(bono, full, u"iBono14"_s), 3000.0);
        QCOMPARE(lineValue(bono, full, u"Devengado"_s), 3000.0);
        QCOMPARE(lineValue(bono, half, u"iBono14"_s), 1500.0);
        QCOMPARE(lineValue(bono, full, u"oLab"_s), 0.0);
        QCOMPARE(value(u"select PlanillaBono from pla where IDPLA = ?"_s, {bono}).toInt(), 1);
        QCOMPARE(requireHeader(db(), bono).bonoTo, period.to);

        // Excluding one month and recalculating.
        const QList<InclusionRow> inclusion = inclusionList(db(), full, period.from, period.to);
        // The inclusion list shows the VARIOS line too, although it does not count toward the
        // amount.
        QCOMPARE(inclusion.size(), 13); // twelve monthly lines and the "VARIOS" one
        QCOMPARE(inclusion.first().salario, 3000.0);
        // "n" is stored as NO and excludes the first month: 3000 × 11 / 12 = 2750.
        QCOMPARE(setInclusion(*m_admin, bono, inclusion.first().DETPLAID, u"n"_s), u"NO"_s);
        QCOMPARE(recalculateBono14(*m_admin, bono), 2);
        QCOMPARE(lineValue(bono, full, u"iBono14"_s), 2750.0);
        const double before = lineValue(bono, full, u"onet"_s);
        // A second recalculation must not change net or amount: recalculating can be repeated
        // safely.
        recalculateBono14(*m_admin, bono);
        QCOMPARE(lineValue(bono, full, u"onet"_s), before);
        QCOMPARE(lineValue(bono, full, u"iBono14"_s), 2750.0);
        // Typed "s" counts the month again.
        QCOMPARE(setInclusion(*m_admin, bono, inclusion.first().DETPLAID, u"s"_s), u"SI"_s);
        // "s" is stored in full as SI.
        QCOMPARE(value(u"select bono14_incluir from detpla where DETPLAID = ?"_s, {inclusion.first().DETPLAID}).toString(), u"SI"_s);
        recalculateBono14(*m_admin, bono);
        QCOMPARE(lineValue(bono, full, u"iBono14"_s), 3000.0);

        // Year-end bonus: ordinary pay alone, then with overtime.
        const int agui = createPayroll(*m_admin, u"AGUINALDO 50%"_s, QDate(2025, 12, 10));
        // The first component only: ordinary pay, 36000 / 12 / 2 = 1500, recorded with 31 days
        // worked.
        generateAguinaldo(*m_admin, agui, period, AguinaldoComponents{true}, QList<int>{dept});
        QCOMPARE(lineValue(agui, full, u"iAguinaldo"_s), 1500.0);
        QCOMPARE(lineValue(agui, full, u"Devengado"_s), 1500.0);
        QCOMPARE(lineValue(agui, full, u"PerTrab"_s), 31.0);
        QCOMPARE(value(u"select PlanillaAguinaldo from pla where IDPLA = ?"_s, {agui}).toInt(), 1);
        const int agui2 = createPayroll(*m_admin, u"AGUINALDO 50%"_s, QDate(2025, 12, 11));
        generateAguinaldo(*m_admin, agui2, period, AguinaldoComponents{true, true}, QList<int>{dept});
        // The detail lists twelve rows for the full-year employee, where the inclusion list had
        // thirteen.
        QCOMPARE(lineValue(agui2, full, u"iAguinaldo"_s), 1507.81); // (36000 + 187.5) / 12 / 2
        QCOMPARE(aguinaldoDetail(db(), full, period.from, period.to).size(), 12);
    }

    // --- corrections ------------------------------------------------------

    void adjustEmployeeQuota()
    {
        // Ten gross amounts with no bonus, chosen so that each line's rounding leaves the payroll
        // total three cents away, at −0.03.
        const int dept = department(u"AJUSTE DIEZ"_s, 111);
        static const double gross[] = {1071.97, 1382.68, 1050.44, 1087.73, 1089.55, 1162.90, 1381.27, 1221.03, 1222.78, 1050.63};
        QList<int> emps;
        for (int i = 0; i < 10; ++i)
            emps << employee(dept, u"Ajuste, %1"_s.arg(QChar(u'A' + i)), gross[i], 1, 0);
        const int id = generated(dept, QDate(2025, 3, 31));
        QCOMPARE(correctionTotalsOf(db(), id)->diflab, -0.03);

        // Three lines each take −0.01, which closes the difference.
        QCOMPARE(adjustContribution(*m_admin, id, Contribution::Lab), 3);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(lineValue(id, emps[i], u"aLab"_s), i < 3 ? -0.01 : 0.0);
        QCOMPARE(correctionTotalsOf(db(), id)->diflab, 0.0);
        // aLab counts in what the employee is deducted.
        QCOMPARE(lineValue(id, emps[0], u"Deducido"_s), storedRound(lineValue(id, emps[0], u"oLab"_s) - 0.01));
        // The correction counts in deductions and in net: the deduction is oLab − 0.01 and the net
        // is gross − oLab + 0.01.
        QCOMPARE(lineValue(id, emps[0], u"onet"_s), storedRound(gross[0] - lineValue(id, emps[0], u"oLab"_s) + 0.01));

        // Clearing returns the three adjusted lines, and the three-cent difference comes back.
        QCOMPARE(clearAdjustments(*m_admin, id), 3);
        QCOMPARE(value(u"select count(*) from detpla where PLAID = ? and aLab <> 0"_s, {id}).toInt(), 0);
        QCOMPARE(lineValue(id, emps[0], u"Deducido"_s), lineValue(id, emps[0], u"oLab"_s));
        QCOMPARE(correctionTotalsOf(db(), id)->diflab, -0.03);

        // Once historic, both adjusting and clearing are refused and no adjustment reappears.
        toggleHistoric(*m_admin, id);
        const QString hist = u"PLANILLA HISTÓRICA, Imposible modificar, eliminar ..."_s;
        QCOMPARE(refusal([&] { adjustContribution(*m_admin, id, Contribution::Lab); }), hist);
        QCOMPARE(refusal([&] { clearAdjustments(*m_admin, id); }), hist);
        QCOMPARE(value(u"select count(*) from detpla where PLAID = ? and aLab <> 0"_s, {id}).toInt(), 0);
    }

    void adjustMoreCentsThanLines()
    {
        const int dept = department(u"AJUSTE CUATRO"_s, 112);
        QList<int> emps;
        for (int i = 0; i < 4; ++i)
            emps << employee(dept, u"Cuatro, %1"_s.arg(QChar(u'A' + i)), 1000, 1, 0);
        const int id = generated(dept, QDate(2025, 4, 30));
        // A line with its own IRTRA rate leaves the payroll seven cents short.
        auto lines = makeDPlaDataset(*m_admin, id);
        // The fourth employee's line is edited by hand to an IRTRA rate of 0.993, which leaves the
        // payroll seven cents short.
        lines->open();
        QVERIFY(lines->locate(u"PERSONAL"_s, emps[3]));
        lines->edit();
        lines->setValue(u"CalculoManual"_s, 1);
        lines->setValue(u"pIgss"_s, 4.83);
        lines->setValue(u"pIrtra"_s, 0.993);
        lines->setValue(u"pIntecap"_s, 1.0);
        lines->post();
        QCOMPARE(correctionTotalsOf(db(), id)->difirtra, 0.07);

        db::Session reader = m_db->session({7});
        QCOMPARE(refusal([&] { adjustContribution(reader, id, Contribution::Irtra); }), db::permissionRefusal());
        // Seven cents over four lines: in both runs each line holds one cent and 0.03 stays open.
        // The second run reports three lines and adds nothing more.
        for (int run = 1; run <= 2; ++run) {
            QCOMPARE(adjustContribution(*m_admin, id, Contribution::Irtra), run == 1 ? 4 : 3);
            for (int e : emps)
                QCOMPARE(lineValue(id, e, u"aIrtra"_s), 0.01);
            QCOMPARE(correctionTotalsOf(db(), id)->difirtra, 0.03);
        }
        // IRTRA corrections stay out of the employee's totals.
        QCOMPARE(lineValue(id, emps[0], u"Deducido"_s), lineValue(id, emps[0], u"oLab"_s));
    }

    void bankDepositList()
    {
        const int dept = department(u"BANCO"_s, 113);
        // The employee earning 12000 has account 3010001; the second employee has none.
        employee(dept, u"Banco, Con Cuenta"_s, 12000, 1, 0, -1, 0, u"3010001"_s);
        employee(dept, u"Banco, Sin Cuenta"_s, 3000, 1, 0);
        employee(dept, u"Banco, Tercero"_s, 3000, 1, 0, -1, 0, u"3010003"_s);
        const int id = generated(dept, QDate(2025, 5, 31));
        const double net = value(u"select onet from detpla d join pers p on p.CODEMP = d.PERSONAL where d.PLAID = ? and p.NoCuenta = '3010001'"_s, {id}).toDouble();
        // 12000 × 4.83 % = 579.60, so net is 11420.40.
        QCOMPARE(net, 11420.4); // 12000 - 579.60 IGSS
        // Amounts are formatted in the es_GT locale and dates as dd/MM/yyyy.
        const QByteArray text = bankList(db(), id, u"900-1"_s, QDate(2025, 6, 5), QLocale(u"es_GT"_s), u"dd/MM/yyyy"_s);
        const QList<QByteArray> rows = text.split('\n');
        // Rows end in CR LF, so splitting on LF leaves a CR on each row and an empty last piece.
        QCOMPARE(rows.size(), 6); // header, three rows, sum row, and nothing after the last CR LF
        // Fields: account of the list, employee account, date, sequence number, amount, name.
        QCOMPARE(rows[1], QByteArray("\"900-1\",\"3010001\",\"05/06/2025\",\"1\",\"Q11,420.40\",\"Banco, Con Cuenta\"\r"));
        // A missing account is written as an empty field.
        QVERIFY(rows[2].startsWith("\"900-1\",\"\",\"05/06/2025\",\"2\","));
        // The sum row adds column E over the three data rows.
        QVERIFY(rows[4].contains("=suma(E2:E4)"));
        // An unknown payroll is refused before anything is written.
        QCOMPARE(refusal([&] { bankList(db(), 987654, u"900-1"_s, QDate(2025, 6, 5)); }), u"No hay ninguna planilla seleccionada ..."_s);
    }
};

// Provides main() without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TstPayroll)
#include "tst_payroll.moc"
