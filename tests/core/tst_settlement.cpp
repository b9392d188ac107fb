// Final settlement: the amounts owed for each cause and its confirmation
// against the payrolls and the personnel file.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "payroll/core/generation.h"
#include "payroll/core/isrwithholding.h"
#include "payroll/core/loans.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "personnel/core/vacations.h"
#include "settlement/core/settlement.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::settlement;
using namespace Qt::Literals::StringLiterals;

namespace {

template <typename F>
QString refusal(F &&f)
{
    try {
        f();
    } catch (const RuleError &e) {
        return e.message();
    }
    return {};
}

// "indemnizacion=17500;aguinaldo=424.66" -> map
QMap<QString, double> amounts(const QString &text)
{
    QMap<QString, double> m;
    for (const QString &item : text.split(u';', Qt::SkipEmptyParts))
        m.insert(item.section(u'=', 0, 0), item.section(u'=', 1).toDouble());
    return m;
}

} // namespace

class TstSettlement : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_admin;
    int m_dept = 0, m_position = 0;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    int employee(const QString &nombres, double sueldo, const QDate &hired, int laborando = 1)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                        " PerBase, PerTrab, Laborando, FechaIngreso, NumeroIGSS) values (?, ?, ?, ?, ?, 250, 0, 0, 0, 30, 30, ?, ?, '1234')"_s,
                        {nombres, m_dept, m_position, m_position, sueldo, laborando, QDateTime(hired, QTime(0, 0))})
            .lastInsertId()
            .toInt();
    }

private slots:
    // --- the computation -------------------------------------------------

    void components_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("paidThrough");
        QTest::addColumn<double>("salary");
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("workforce");
        QTest::addColumn<double>("pendingDays");
        QTest::addColumn<QDate>("contractEnd");
        QTest::addColumn<double>("aguinaldoPrevPaid");
        QTest::addColumn<QString>("expected"); // key=amount of the components checked
        QTest::addColumn<QString>("absent");   // keys that must not be owed

        const double twelfth = 1.0 / 12.0;
        // Three years exactly: 5000 x 3 without the bonus shares; with them the
        // base is 5000 + 2 x 5000/12.
        QTest::newRow("despido 3 años, fracción 1/12")
            << u"despido"_s << QDate(2023, 1, 1) << QDate(2025, 12, 31) << QDate(2025, 12, 31) << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 5000.0 << u"indemnizacion=17500;aguinaldo=424.66;bono14=2520.55;vacaciones=2500"_s << u"salario;aguinaldo_anterior"_s;
        QTest::newRow("despido 3 años, fracción 0")
            << u"despido"_s << QDate(2023, 1, 1) << QDate(2025, 12, 31) << QDate(2025, 12, 31) << 5000.0 << 0.0 << 10 << 0.0 << QDate()
            << 5000.0 << u"indemnizacion=15000"_s << QString();
        QTest::newRow("renuncia: sin indemnización")
            << u"renuncia"_s << QDate(2023, 1, 1) << QDate(2025, 12, 31) << QDate(2025, 12, 31) << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 5000.0 << u"bono14=2520.55;vacaciones=2500"_s << u"indemnizacion"_s;
        QTest::newRow("despido justificado: sin indemnización")
            << u"despido-justificado"_s << QDate(2023, 1, 1) << QDate(2025, 12, 31) << QDate(2025, 12, 31) << 5000.0 << twelfth << 10 << 0.0
            << QDate() << 5000.0 << u"aguinaldo=424.66"_s << u"indemnizacion"_s;
        // 184 days: indemnity 5833.33 x 184/365, vacation 15 x 184/365 days.
        QTest::newRow("despido antes del año")
            << u"despido"_s << QDate(2025, 3, 1) << QDate(2025, 8, 31) << QDate(2025, 8, 31) << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 0.0 << u"indemnizacion=2940.64;aguinaldo=2520.55;bono14=849.32;vacaciones=1260.27"_s << QString();
        QTest::newRow("exactamente un año")
            << u"despido"_s << QDate(2025, 3, 1) << QDate(2026, 2, 28) << QDate(2026, 2, 28) << 5000.0 << 0.0 << 10 << 0.0 << QDate() << 0.0
            << u"indemnizacion=5000;vacaciones=2500"_s << QString();
        QTest::newRow("despido en el período de prueba")
            << u"despido"_s << QDate(2025, 1, 1) << QDate(2025, 2, 15) << QDate(2025, 2, 15) << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 0.0 << u"vacaciones=315.07"_s << u"indemnizacion"_s;
        // Hired 15 July, leaves 26 December: 165 days of the Bono 14 period;
        // half the previous aguinaldo (139 days) was paid in December.
        QTest::newRow("ingreso después del 1 de julio")
            << u"renuncia"_s << QDate(2026, 7, 15) << QDate(2026, 12, 26) << QDate(2026, 12, 26) << 4500.0 << twelfth << 10 << 0.0 << QDate()
            << 856.85 << u"bono14=2034.25;aguinaldo=320.55;aguinaldo_anterior=856.85;vacaciones=1017.12"_s << QString();
        // 139 days: the time worked is paid whatever its length,
        // 5000 / 30 x 15 x 139 / 365.
        QTest::newRow("menos de 150 días: vacaciones proporcionales")
            << u"renuncia"_s << QDate(2026, 7, 15) << QDate(2026, 11, 30) << QDate(2026, 11, 30) << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 0.0 << u"vacaciones=952.05"_s << QString();
        // 100 pending days are limited to five years (75), plus 15 x 181/365.
        QTest::newRow("vacaciones de años anteriores")
            << u"renuncia"_s << QDate(2020, 1, 1) << QDate(2025, 6, 30) << QDate(2025, 6, 30) << 5000.0 << twelfth << 10 << 100.0 << QDate()
            << 0.0 << u"vacaciones=13739.73"_s << QString();
        QTest::newRow("salario y bonificación pendientes")
            << u"renuncia"_s << QDate(2020, 1, 1) << QDate(2025, 11, 15) << QDate(2025, 10, 31) << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 0.0 << u"salario=2500;bonificacion=125"_s << QString();
        // No ordinary payroll on record: only the days of the last month.
        QTest::newRow("sin planillas registradas")
            << u"renuncia"_s << QDate(2020, 1, 1) << QDate(2025, 11, 15) << QDate() << 5000.0 << twelfth << 10 << 0.0 << QDate()
            << 0.0 << u"salario=2500;bonificacion=125"_s << QString();
        QTest::newRow("sin planillas, ingreso en el mes")
            << u"renuncia"_s << QDate(2025, 11, 6) << QDate(2025, 11, 15) << QDate() << 3000.0 << twelfth << 10 << 0.0 << QDate()
            << 0.0 << u"salario=1000"_s << QString();
        QTest::newRow("muerte, empresa de 25 trabajadores")
            << u"muerte"_s << QDate(2005, 1, 1) << QDate(2024, 12, 31) << QDate(2024, 12, 31) << 5000.0 << 0.0 << 25 << 0.0 << QDate() << 5000.0
            << u"muerte=75000"_s << u"indemnizacion"_s;
        QTest::newRow("muerte, empresa de 8 trabajadores")
            << u"muerte"_s << QDate(2005, 1, 1) << QDate(2024, 12, 31) << QDate(2024, 12, 31) << 5000.0 << 0.0 << 8 << 0.0 << QDate() << 5000.0
            << u"muerte=50000"_s << u"indemnizacion"_s;
        QTest::newRow("muerte, bajo el tope")
            << u"muerte"_s << QDate(2022, 1, 1) << QDate(2024, 12, 31) << QDate(2024, 12, 31) << 5000.0 << 0.0 << 8 << 0.0 << QDate() << 5000.0
            << u"muerte=15000"_s << QString();
        QTest::newRow("fin de plazo anticipado: un día por mes")
            << u"fin-plazo"_s << QDate(2025, 1, 1) << QDate(2025, 6, 30) << QDate(2025, 6, 30) << 5000.0 << twelfth << 10 << 0.0
            << QDate(2025, 12, 31) << 0.0 << u"danios=1000"_s << u"indemnizacion"_s;
        QTest::newRow("fin de plazo en su fecha")
            << u"fin-plazo"_s << QDate(2025, 1, 1) << QDate(2025, 6, 30) << QDate(2025, 6, 30) << 5000.0 << twelfth << 10 << 0.0
            << QDate(2025, 6, 30) << 0.0 << QString() << u"danios;indemnizacion"_s;
    }

    void components()
    {
        QFETCH(QString, cause);
        QFETCH(QDate, hired);
        QFETCH(QDate, end);
        QFETCH(QDate, paidThrough);
        QFETCH(double, salary);
        QFETCH(double, share);
        QFETCH(int, workforce);
        QFETCH(double, pendingDays);
        QFETCH(QDate, contractEnd);
        QFETCH(double, aguinaldoPrevPaid);
        QFETCH(QString, expected);
        QFETCH(QString, absent);

        SettlementInput in;
        in.cause = *parseCause(cause);
        in.hired = hired;
        in.end = end;
        in.paidThrough = paidThrough;
        in.salary = salary;
        in.incentive = 250;
        in.workforce = workforce;
        in.pendingVacationDays = pendingDays;
        in.contractEnd = contractEnd;
        in.aguinaldoPrevPaid = aguinaldoPrevPaid;
        SettlementSettings settings;
        settings.bonusShare = share;
        const Settlement s = computeSettlement(in, settings);

        double sum = 0.0;
        for (const Component &c : s.components)
            sum += c.amount;
        QCOMPARE(s.total(), payroll::round2(sum));
        const QMap<QString, double> want = amounts(expected);
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const Component *c = s.find(it.key());
            QVERIFY2(c, qPrintable(u"falta "_s + it.key()));
            QCOMPARE(c->amount, it.value());
        }
        for (const QString &key : absent.split(u';', Qt::SkipEmptyParts))
            QVERIFY2(!s.find(key), qPrintable(u"sobra "_s + key));
    }

    // A company that keeps the 150 days of the service year sets them.
    void vacationMinimumIsASetting()
    {
        SettlementInput in;
        in.cause = Cause::Renuncia;
        in.hired = QDate(2026, 7, 15);
        in.end = QDate(2026, 11, 30);
        in.paidThrough = in.end;
        in.salary = 5000;
        QCOMPARE(computeSettlement(in).find(u"vacaciones"_s)->amount, 952.05);
        SettlementSettings gate;
        gate.vacationMinDays = 150;
        const Settlement s = computeSettlement(in, gate);
        QVERIFY(!s.find(u"vacaciones"_s));
        QVERIFY(s.notes.join(u'\n').contains(u"150 días"_s));
    }

    void commercialDays_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("days");
        QTest::newRow("mes de 31 días") << QDate(2025, 10, 31) << QDate(2025, 11, 30) << 30;
        QTest::newRow("febrero completo") << QDate(2025, 1, 31) << QDate(2025, 2, 28) << 30;
        QTest::newRow("media quincena") << QDate(2025, 10, 31) << QDate(2025, 11, 15) << 15;
        QTest::newRow("hasta el 31") << QDate(2025, 2, 28) << QDate(2025, 3, 31) << 30;
        QTest::newRow("ya pagado") << QDate(2025, 11, 30) << QDate(2025, 11, 15) << 0;
    }
    void commercialDays()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, days);
        QCOMPARE(settlement::commercialDays(from, to), days);
    }

    void invalidInput_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("sin ingreso") << QDate() << QDate(2025, 1, 1) << u"El empleado no tiene fecha de ingreso; regístrela antes de liquidarlo."_s;
        QTest::newRow("fin antes del ingreso") << QDate(2025, 1, 2) << QDate(2025, 1, 1)
                                               << u"La fecha de fin de la relación laboral es anterior a la fecha de ingreso."_s;
    }
    void invalidInput()
    {
        QFETCH(QDate, hired);
        QFETCH(QDate, end);
        QFETCH(QString, message);
        SettlementInput in;
        in.hired = hired;
        in.end = end;
        QCOMPARE(validateInput(in), message);
        QVERIFY(computeSettlement(in).components.isEmpty());
    }

    // Advances are settled in full, loans only up to the attachable share of
    // the settlement; neither beyond what it pays.
    void deductDebts_data()
    {
        QTest::addColumn<double>("loans");
        QTest::addColumn<double>("advances");
        QTest::addColumn<double>("loanDeducted");
        QTest::addColumn<double>("advanceDeducted");
        QTest::addColumn<double>("owed");
        // The settlement below pays 17500 + 424.66 + 2520.55 + 2500 = 22945.21;
        // 20 % of it is 4589.04.
        QTest::newRow("préstamo dentro del límite") << 3000.0 << 0.0 << 3000.0 << 0.0 << 0.0;
        QTest::newRow("préstamo sobre el límite") << 6000.0 << 0.0 << 4589.04 << 0.0 << 1410.96;
        QTest::newRow("anticipo completo") << 0.0 << 8000.0 << 0.0 << 8000.0 << 0.0;
        QTest::newRow("anticipo mayor que la liquidación") << 1000.0 << 30000.0 << 0.0 << 22945.21 << 8054.79;
        QTest::newRow("sin deudas") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void deductDebts()
    {
        QFETCH(double, loans);
        QFETCH(double, advances);
        QFETCH(double, loanDeducted);
        QFETCH(double, advanceDeducted);
        QFETCH(double, owed);
        SettlementInput in;
        in.cause = Cause::Despido;
        in.hired = QDate(2023, 1, 1);
        in.end = QDate(2025, 12, 31);
        in.paidThrough = in.end;
        in.salary = 5000;
        in.incentive = 250;
        in.workforce = 10;
        in.aguinaldoPrevPaid = 5000;
        Settlement s = computeSettlement(in);
        QCOMPARE(s.total(), 22945.21);
        settlement::deductDebts(s, loans, advances, 20.0);
        QCOMPARE(s.loanDeducted, loanDeducted);
        QCOMPARE(s.advanceDeducted, advanceDeducted);
        QCOMPARE(s.owedAfter(), owed);
        QCOMPARE(s.notes.join(u'\n').contains(u"quedan pendientes"_s), owed > 0);
    }

    void editsNeedANote()
    {
        SettlementInput in;
        in.cause = Cause::Despido;
        in.hired = QDate(2023, 1, 1);
        in.end = QDate(2025, 12, 31);
        in.paidThrough = in.end;
        in.salary = 5000;
        Settlement s = computeSettlement(in);
        QCOMPARE(refusal([&] { applyEdits(s, {{u"indemnizacion"_s, 16000.0}}, u"  "_s); }),
                 u"Indique en la nota el motivo del cambio de los montos."_s);
        QVERIFY(!refusal([&] { applyEdits(s, {{u"salario"_s, 10.0}}, u"x"_s); }).isEmpty());
        QVERIFY(!refusal([&] { applyEdits(s, {{u"vacaciones"_s, -1.0}}, u"x"_s); }).isEmpty());
        // The same amount as computed is no change and needs no note.
        QCOMPARE(refusal([&] { applyEdits(s, {{u"indemnizacion"_s, 17500.0}}, {}); }), QString());
        const double before = s.total();
        applyEdits(s, {{u"indemnizacion"_s, 16000.0}}, u"Acuerdo en la Inspección de Trabajo"_s);
        QCOMPARE(s.total(), payroll::round2(before - 1500.0));
        QVERIFY(s.find(u"indemnizacion"_s)->edited());
        QCOMPARE(s.find(u"indemnizacion"_s)->computed, 17500.0);
    }

    // --- against the database ---------------------------------------------

    void initTestCase()
    {
        if (!test::serverConfigured())
            return;
        m_db = std::make_unique<test::TestDb>();
        m_admin = std::make_unique<db::Session>(m_db->session({8, 14, 15}));
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('VENTAS', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('VENDEDOR', 1)"_s).lastInsertId().toInt();
    }
    void cleanupTestCase()
    {
        m_admin.reset();
        m_db.reset();
    }

    void confirmWritesPayrollLineAndLeaves()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"GARCIA, ANA"_s, 6000, QDate(2024, 1, 1));
        // October's payroll pays the salary through 31 October.
        const int october = payroll::createPayroll(*m_admin, payroll::kSalarios, QDate(2025, 10, 31));
        payroll::addReceipt(*m_admin, october, codemp);

        SettlementRequest req{codemp, QDate(2025, 11, 15), Cause::Despido, {}, {}};
        const EmployeeSettlement prepared = prepareSettlement(*m_admin, req);
        const Settlement &s = prepared.settlement;
        QCOMPARE(s.input.months6, 1.0);
        QCOMPARE(s.input.paidThrough, QDate(2025, 10, 31));
        QCOMPARE(s.find(u"salario"_s)->amount, 3000.0);

        const ConfirmedSettlement done = confirmSettlement(*m_admin, req);
        QCOMPARE(value(u"select CODCATEGORIA from pla where IDPLA = ?"_s, {done.idpla}).toString(), kLiquidacion);
        QCOMPARE(value(u"select date(FECHA) from pla where IDPLA = ?"_s, {done.idpla}).toDate(), QDate(2025, 11, 15));
        // The line pays exactly the settlement, computed by the line rules:
        // salary and vacation bear the employee quota, the indemnity does not.
        QSqlQuery line = db::exec(db(), u"select Devengado, oOrdi, iOtrosIng, iVacaciones, oLab, bono14_incluir from detpla where DETPLAID = ?"_s,
                                  {done.detplaid});
        QVERIFY(line.next());
        QCOMPARE(line.value(0).toDouble(), s.total());
        QCOMPARE(line.value(1).toDouble(), 3000.0);
        QCOMPARE(line.value(2).toDouble(), s.find(u"indemnizacion"_s)->amount);
        const double vacation = s.find(u"vacaciones"_s)->amount;
        QCOMPARE(line.value(3).toDouble(), vacation);
        QCOMPARE(line.value(4).toDouble(), payroll::storedRound((3000.0 + vacation) * 4.83 / 100));
        QCOMPARE(line.value(5).toString(), u"NO"_s);
        QCOMPARE(value(u"select Laborando from pers where CODEMP = ?"_s, {codemp}).toInt(), 0);
        QCOMPARE(value(u"select date(FechaFin) from pers where CODEMP = ?"_s, {codemp}).toDate(), QDate(2025, 11, 15));
        QCOMPARE(value(u"select Total from liquidaciones where IDLIQ = ?"_s, {done.idliq}).toDouble(), s.total());
        QCOMPARE(value(u"select Causa from liquidaciones where IDLIQ = ?"_s, {done.idliq}).toString(), u"despido"_s);

        // A second settlement of the same worker is refused and writes nothing.
        const int payrolls = value(u"select count(*) from pla"_s).toInt();
        QCOMPARE(refusal([&] { confirmSettlement(*m_admin, req); }), u"El empleado ya no está laborando; no se puede liquidar de nuevo."_s);
        QCOMPARE(value(u"select count(*) from pla"_s).toInt(), payrolls);
    }

    // The pending days come from the vacation ledger (the operator may change
    // them, with a note); the loans are deducted as far as the law allows
    // and the rest stays owed.
    void ledgerAndLoans()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"LIBRO, PRESTAMO"_s, 4000, QDate(2022, 1, 3));
        // Two service years earned by November 2023... and 2024: 60 days
        // by 30 November 2026 minus the 10 taken.
        const int request = personnel::requestVacation(*m_admin, codemp, QDate(2025, 3, 3), 10);
        personnel::approveVacation(*m_admin, request);
        payroll::NewLoan loan{codemp, payroll::LoanKind::Prestamo, 20000, 20, 0, QDate(2026, 1, 1), 0, {}};
        const int loanId = payroll::addLoan(*m_admin, loan);
        payroll::NewLoan advance{codemp, payroll::LoanKind::Anticipo, 500, 1, 0, QDate(2026, 11, 1), 0, {}};
        payroll::addLoan(*m_admin, advance);

        SettlementRequest req{codemp, QDate(2026, 11, 30), Cause::Renuncia, {}, {}};
        const EmployeeSettlement prepared = prepareSettlement(*m_admin, req);
        QCOMPARE(prepared.ledgerVacationDays, 50.0);
        QCOMPARE(prepared.settlement.input.pendingVacationDays, 50.0);
        const Settlement &s = prepared.settlement;
        QCOMPARE(s.advanceDeducted, 500.0);
        QCOMPARE(s.loanDeducted, payroll::round2(s.total() * 0.2));
        QVERIFY(s.owedAfter() > 0);

        // Other days than the ledger's need a note.
        SettlementRequest typed = req;
        typed.pendingVacationDays = 40.0;
        QCOMPARE(refusal([&] { confirmSettlement(*m_admin, typed); }), u"Indique en la nota el motivo del cambio de los días de vacaciones pendientes."_s);
        QCOMPARE(prepareSettlement(*m_admin, typed).settlement.input.pendingVacationDays, 40.0);

        const ConfirmedSettlement done = confirmSettlement(*m_admin, req);
        QCOMPARE(value(u"select ePrestamos from detpla where DETPLAID = ?"_s, {done.detplaid}).toDouble(), s.loanDeducted);
        QCOMPARE(value(u"select eAnticipos from detpla where DETPLAID = ?"_s, {done.detplaid}).toDouble(), 500.0);
        QCOMPARE(payroll::requireLoan(db(), loanId).balance(), payroll::round2(20000 - s.loanDeducted));
        QCOMPARE(payroll::balancesOf(db(), codemp).anticipos, 0.0);
    }

    // "2024-12-31:4000:30;..." -> one "SALARIOS" payroll a month paying the
    // employee that salary for that many days of 30.
    void payMonths(int codemp, const QString &plan, bool withholdIsr = false)
    {
        for (const QString &month : plan.split(u';', Qt::SkipEmptyParts)) {
            const QStringList part = month.split(u':');
            db::exec(db(), u"update pers set Sueldos = ? where CODEMP = ?"_s, {part[1].toDouble(), codemp});
            const int id = payroll::createPayroll(*m_admin, payroll::kSalarios, QDate::fromString(part[0], Qt::ISODate));
            payroll::addReceipt(*m_admin, id, codemp);
            QList<payroll::LineRow> rows = payroll::readLines(db(), id);
            for (payroll::LineRow &row : rows)
                row.insert(u"PerTrab"_s, part[2].toDouble());
            payroll::saveLinesAtomically(db(), payroll::requireHeader(db(), id), rows);
            if (withholdIsr)
                payroll::withholdIsr(*m_admin, id, {});
        }
    }

    // The bonuses and averages follow the pay of their period, months
    // brought to full months by the days employed in them.
    void basesFollowThePay_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("expected");
        // Q4,000 December to March, Q6,000 April and May: the bonuses use the
        // period's average 4,666.67, not the last salary.
        QTest::newRow("aumento en el período") << QDate(2024, 1, 1) << u"renuncia"_s
                                               << u"2024-12-31:4000:30;2025-01-31:4000:30;2025-02-28:4000:30;2025-03-31:4000:30;"
                                                  "2025-04-30:6000:30;2025-05-31:6000:30"_s
                                               << u"aguinaldo=2710.5;bono14=4666.67;vacaciones=1157.08;salario=6000"_s;
        // Hired 16 January: half of January paid, which counts as 16/31 of
        // a month in the six-month average (4,982.14, not 4,500).
        QTest::newRow("medio mes") << QDate(2025, 1, 16) << u"despido"_s
                                   << u"2025-01-31:5000:15;2025-02-28:5000:30;2025-03-31:5000:30;2025-04-30:5000:30;2025-05-31:5000:30"_s
                                   << u"indemnizacion=2644.85"_s;
        // 100 days worked: the proportional vacation is paid.
        QTest::newRow("100 días trabajados") << QDate(2025, 3, 23) << u"renuncia"_s
                                             << u"2025-03-31:5000:9;2025-04-30:5000:30;2025-05-31:5000:30"_s << u"vacaciones=687.83"_s;
    }
    void basesFollowThePay()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QDate, hired);
        QFETCH(QString, cause);
        QFETCH(QString, plan);
        QFETCH(QString, expected);
        const int codemp = employee(u"BASES, %1"_s.arg(QString::fromLatin1(QTest::currentDataTag())), 5000, hired);
        payMonths(codemp, plan);
        const Settlement s = prepareSettlement(*m_admin, {codemp, QDate(2025, 6, 30), *parseCause(cause), {}, 0.0}).settlement;
        const QMap<QString, double> want = amounts(expected);
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const Component *c = s.find(it.key());
            QVERIFY2(c, qPrintable(u"falta "_s + it.key()));
            QCOMPARE(c->amount, it.value());
        }
    }

    // Untaken vacation is paid at the average of the last year, or of the
    // last three months for agricultural work (the employee's activity).
    void vacationAverageByActivity_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<double>("base");
        QTest::addColumn<QString>("formula");
        // Q4,000 December to March, Q6,000 April and May.
        QTest::newRow("no agrícola") << u"NO AGRICOLA"_s << 28000.0 / 6 << u"promedio mensual último año / 30"_s;
        QTest::newRow("agrícola") << u"AGRICOLA"_s << 16000.0 / 3 << u"promedio mensual últimos 3 meses / 30"_s;
    }
    void vacationAverageByActivity()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QString, activity);
        QFETCH(double, base);
        QFETCH(QString, formula);
        const int codemp = employee(u"ACTIVIDAD, %1"_s.arg(activity), 5000, QDate(2024, 1, 1));
        db::exec(db(), u"update pers set ActividadEconomica = ? where CODEMP = ?"_s, {activity, codemp});
        payMonths(codemp, u"2024-12-31:4000:30;2025-01-31:4000:30;2025-02-28:4000:30;2025-03-31:4000:30;2025-04-30:6000:30;2025-05-31:6000:30"_s);
        const Settlement s = prepareSettlement(*m_admin, {codemp, QDate(2025, 6, 30), Cause::Renuncia, {}, 0.0}).settlement;
        const Component *c = s.find(u"vacaciones"_s);
        QVERIFY(c);
        QCOMPARE(c->base, base);
        QVERIFY2(c->formula.startsWith(formula), qPrintable(c->formula));
        QCOMPARE(c->amount, payroll::round2(base / 30.0 * c->quantity));
    }

    // At the end of the job the year's tax is settled on what was actually
    // paid: the settlement line withholds what is missing, or gives back
    // what this employer withheld in excess, so that the year's withholding
    // equals the year's tax.
    void definitiveIsr_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("lastDays");
        QTest::newRow("junio: retiene") << u"2026-01-31:30000:30;2026-02-28:30000:30;2026-03-31:30000:30;2026-04-30:30000:30;"
                                           "2026-05-31:30000:30"_s
                                        << QDate(2026, 6, 30) << 1 << 30;
        QTest::newRow("marzo: devuelve") << u"2026-01-31:30000:30;2026-02-28:30000:30"_s << QDate(2026, 3, 10) << -1 << 10;
    }
    void definitiveIsr()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QString, plan);
        QFETCH(QDate, end);
        QFETCH(int, sign);
        QFETCH(int, lastDays);
        const int codemp = employee(u"ISR, %1"_s.arg(QString::fromLatin1(QTest::currentDataTag())), 30000, QDate(2020, 1, 1));
        payMonths(codemp, plan, true);
        const double withheld = value(u"select sum(eISR) from detpla where PERSONAL = ?"_s, {codemp}).toDouble();
        QVERIFY(withheld > 0);

        const SettlementRequest req{codemp, end, Cause::Renuncia, {}, 0.0};
        const Settlement preview = prepareSettlement(*m_admin, req).settlement;
        QCOMPARE(preview.isrDifference > 0 ? 1 : -1, sign);
        // No pending vacation days typed (the ledger holds years of them), so
        // the year's income is what the payrolls paid; a change needs a note.
        const ConfirmedSettlement done = confirmSettlement(*m_admin, req, {}, u"Vacaciones gozadas"_s);
        QSqlQuery line = db::exec(db(), u"select eISR, Devengado, Deducido, onet, PerTrab from detpla where DETPLAID = ?"_s, {done.detplaid});
        QVERIFY(line.next());
        const double isr = line.value(0).toDouble();
        QCOMPARE(isr > 0 ? 1 : -1, sign);
        QCOMPARE(value(u"select ISR from liquidaciones where IDLIQ = ?"_s, {done.idliq}).toDouble(), isr);
        QCOMPARE(payroll::round2(line.value(1).toDouble() - line.value(2).toDouble()), line.value(3).toDouble());
        // The IGSS return reads the days actually worked in the last month.
        QCOMPARE(line.value(4).toInt(), lastDays);
        // A refund gives back no more than this employer withheld.
        QVERIFY(withheld + isr >= 0);
        // Settled again on the stored year, nothing is left to withhold or
        // give back: the year's withholding is the year's tax.
        payroll::IsrYearIncome limit;
        limit.monthlySalary = 30'000'00; // the exempt ceiling of aguinaldo and Bono 14
        const payroll::IsrSettlement again = payroll::settlementIsr(db(), codemp, end.year(), 0, limit);
        QCOMPARE(again.final.difference, payroll::Cents(0));
        QCOMPARE(payroll::toCents(withheld + isr), again.final.year.tax);
        QVERIFY(value(u"select Detalle from liquidaciones where IDLIQ = ?"_s, {done.idliq}).toString().contains(
            sign > 0 ? u"la liquidación retiene"_s : u"se devuelven al trabajador"_s));
    }

    void refusedConfirmWritesNothing_data()
    {
        QTest::addColumn<QList<int>>("permissions");
        QTest::addColumn<QString>("amountsEdited");
        QTest::addColumn<QString>("message");
        QTest::newRow("sin permiso de planillas") << QList<int>{14, 15} << QString() << db::permissionRefusal();
        QTest::newRow("sin permiso de personal") << QList<int>{8, 14} << QString() << db::permissionRefusal();
        QTest::newRow("monto cambiado sin nota") << QList<int>{8, 14, 15} << u"vacaciones=1"_s
                                                 << u"Indique en la nota el motivo del cambio de los montos."_s;
    }
    void refusedConfirmWritesNothing()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QList<int>, permissions);
        QFETCH(QString, amountsEdited);
        QFETCH(QString, message);
        const int codemp = employee(u"LOPEZ, LUIS"_s, 4000, QDate(2023, 5, 1));
        db::Session session = m_db->session(permissions);
        const int payrolls = value(u"select count(*) from pla"_s).toInt();
        QCOMPARE(refusal([&] { confirmSettlement(session, {codemp, QDate(2025, 9, 30), Cause::Renuncia, {}, 0.0}, amounts(amountsEdited)); }),
                 message);
        QCOMPARE(value(u"select count(*) from pla"_s).toInt(), payrolls);
        QCOMPARE(value(u"select count(*) from liquidaciones where CODEMP = ?"_s, {codemp}).toInt(), 0);
        QCOMPARE(value(u"select Laborando from pers where CODEMP = ?"_s, {codemp}).toInt(), 1);
    }

    void bonusShareSetting()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"PEREZ, EVA"_s, 5000, QDate(2022, 1, 1));
        SettlementRequest req{codemp, QDate(2024, 12, 31), Cause::Despido, {}, 0.0};
        QCOMPARE(prepareSettlement(*m_admin, req).settlement.find(u"indemnizacion"_s)->amount, 17500.0);
        db::exec(db(), u"update configuraciones set Ubicacion = '0' where ID = 'LIQ_FRACCION_BONOS'"_s);
        QCOMPARE(prepareSettlement(*m_admin, req).settlement.find(u"indemnizacion"_s)->amount, 15000.0);
        db::exec(db(), u"update configuraciones set Ubicacion = '1/12' where ID = 'LIQ_FRACCION_BONOS'"_s);
        QCOMPARE(prepareSettlement(*m_admin, req).settlement.find(u"indemnizacion"_s)->amount, 17500.0);
    }

    void toolDryRunAndConfirm()
    {
        NOMIVAR_REQUIRE_SERVER();
        db::createUser(db(), u"rrhh"_s, u"RRHH"_s, u"Clave-9"_s, true);
        const int codemp = employee(u"RUIZ, ROSA"_s, 5000, QDate(2022, 1, 1));
        const QStringList base = test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"rrhh"_s, u"employee"_s, u"settle"_s,
                                                                               QString::number(codemp), u"--end"_s, u"2024-12-31"_s};
        test::CliRun r = test::runCli(base + QStringList{u"--cause"_s, u"despido"_s, u"--dry-run"_s}, u"Clave-9"_s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"Indemnización por tiempo servido"_s) && r.out.contains(u"Q17,500.00"_s), qPrintable(r.out));
        QCOMPARE(value(u"select Laborando from pers where CODEMP = ?"_s, {codemp}).toInt(), 1);

        r = test::runCli(base + QStringList{u"--cause"_s, u"despedido"_s}, u"Clave-9"_s);
        QCOMPARE(r.code, 2);
        r = test::runCli(base + QStringList{u"--cause"_s, u"renuncia"_s, u"--bogus"_s, u"1"_s}, u"Clave-9"_s);
        QCOMPARE(r.code, 2);

        r = test::runCli(base + QStringList{u"--cause"_s, u"despido"_s}, u"Clave-9"_s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(value(u"select Laborando from pers where CODEMP = ?"_s, {codemp}).toInt(), 0);
        QCOMPARE(value(u"select count(*) from liquidaciones where CODEMP = ?"_s, {codemp}).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TstSettlement)
#include "tst_settlement.moc"
