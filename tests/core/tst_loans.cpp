// Loans and advances repaid by installments: the arithmetic of the schedule,
// the installments the payrolls deduct by themselves within the legal limit,
// lines changed by hand, recalculation, and the tool.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "payroll/core/generation.h"
#include "payroll/core/loans.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "reports/core/catalogue.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs f and returns the message of any RuleError it throws. It returns an empty string when f
// completes. Exceptions of other types are not caught.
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

} // namespace

// The arithmetic slots need no database. The database slots depend on initTestCase having created
// m_db, which it skips when no server is configured, and each of them starts with
// NOMIVAR_REQUIRE_SERVER.
class TstLoans : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    // This session is made from m_db with the role list {7, 8, 14, 15}. cleanupTestCase resets it
    // before m_db.
    std::unique_ptr<db::Session> m_admin;
    int m_dept = 0, m_position = 0;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    // Inserts an employee with 30 base and worked periods, a bonus of 250 and Laborando set to 1,
    // in the test department and position. It returns the new CODEMP read from lastInsertId.
    int employee(const QString &nombres, double sueldo)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                        " PerBase, PerTrab, Laborando, FechaIngreso) values (?, ?, ?, ?, ?, 250, 0, 0, 0, 30, 30, 1, '2020-01-01')"_s,
                        {nombres, m_dept, m_position, m_position, sueldo})
            .lastInsertId()
            .toInt();
    }

    // Builds a NewLoan with no explicit installment amount, so the installment comes from the
    // count. It returns the id that addLoan gives back.
    int loan(int codemp, LoanKind kind, double amount, int count, const QDate &from, double interest = 0.0)
    {
        NewLoan in;
        in.codemp = codemp;
        in.kind = kind;
        in.amount = amount;
        in.installments = count;
        in.firstMonth = from;
        in.interest = interest;
        return addLoan(*m_admin, in);
    }

    // A "SALARIOS" payroll of the month generated for the test department.
    int payrollOf(const QDate &date, GenerationPeriod period = GenerationPeriod::Monthly)
    {
        // The payroll is generated only for m_dept, the department that employee() uses.
        const int id = createPayroll(*m_admin, kSalarios, date);
        generatePayroll(*m_admin, id, period, QList<int>{m_dept});
        return id;
    }

    QVariant lineValue(int idpla, int codemp, const QString &column) const
    {
        // The column name is spliced into the SQL text, while the payroll id and the employee are
        // bound as parameters.
        return value(u"select %1 from detpla where PLAID = ? and PERSONAL = ?"_s.arg(column), {idpla, codemp});
    }

    void clearPayrolls()
    {
        // Child rows are deleted first: lines refer to payrolls, and payments refer to loans and
        // payrolls. Setting Laborando to 0 leaves only the employees that the current test inserts
        // marked as working.
        db::exec(db(), u"delete from detpla"_s);
        db::exec(db(), u"delete from pla"_s);
        db::exec(db(), u"delete from prestamos_pagos"_s);
        db::exec(db(), u"delete from prestamos"_s);
        db::exec(db(), u"update pers set Laborando = 0"_s);
    }

private slots:
    // --- arithmetic --------------------------------------------------------

    void installment_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("installment");
        QTest::newRow("exacta") << 3000.0 << 6 << 500.0;
        // 1000 / 3 = 333.333…, which rounds up to 333.34. Two such installments are 666.68, so the
        // third is 333.32.
        QTest::newRow("redondeo hacia arriba") << 1000.0 << 3 << 333.34;
        QTest::newRow("una sola") << 250.5 << 1 << 250.5;
    }
    void installment()
    {
        QFETCH(double, amount);
        QFETCH(int, count);
        QFETCH(double, installment);
        QCOMPARE(installmentFor(amount, count), installment);
        // The installments repay the amount in `count` months, never one more.
        Loan l;
        l.amount = amount;
        l.installment = installmentFor(amount, count);
        l.firstMonth = QDate(2026, 1, 1);
        // The empty payment list gives a schedule with nothing paid yet. The last row must bring
        // the balance to zero in exactly `count` monthly rows.
        const QList<ScheduleRow> rows = loanSchedule(l, {});
        QCOMPARE(rows.size(), count);
        QCOMPARE(rows.last().balance, 0.0);
        QCOMPARE(rows.last().month, QDate(2026, 1, 1).addMonths(count - 1));
    }

    void due_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("carried");
        QTest::addColumn<double>("interest");
        QTest::addColumn<bool>("half");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("interestPart");
        // Loan of 3000 in installments of 500.
        QTest::newRow("primera cuota") << 0.0 << 0.0 << 0.0 << false << 500.0 << 0.0;
        QTest::newRow("media cuota") << 0.0 << 0.0 << 0.0 << true << 250.0 << 0.0;
        // The carried 100 is added to the installment of 500. On a half-month payroll only the
        // installment is halved (250), and the carry is still added in full, giving 350.
        QTest::newRow("con arrastre") << 400.0 << 100.0 << 0.0 << false << 600.0 << 0.0;
        QTest::newRow("arrastre entero en quincena") << 400.0 << 100.0 << 0.0 << true << 350.0 << 0.0;
        // With 2800 paid, only 200 of the 3000 is left, so the installment is capped at the
        // balance.
        QTest::newRow("no más que el saldo") << 2800.0 << 0.0 << 0.0 << false << 200.0 << 0.0;
        // The balance after 1000 paid is 2000. 1.5 % of 2000 is 30, which is added to the 500
        // installment.
        QTest::newRow("interés sobre el saldo") << 1000.0 << 0.0 << 1.5 << false << 530.0 << 30.0;
        QTest::newRow("pagado") << 3000.0 << 0.0 << 0.0 << false << 0.0 << 0.0;
    }
    void due()
    {
        QFETCH(double, paid);
        QFETCH(double, carried);
        QFETCH(double, interest);
        QFETCH(bool, half);
        QFETCH(double, amount);
        QFETCH(double, interestPart);
        Loan l;
        l.amount = 3000;
        l.installment = 500;
        l.paid = paid;
        l.carried = carried;
        l.interest = interest;
        const Due d = dueInstallment(l, half);
        QCOMPARE(d.amount, amount);
        QCOMPARE(d.interest, interestPart);
    }

    void fitToLimit_data()
    {
        QTest::addColumn<double>("room");
        QTest::addColumn<QList<double>>("charged");
        QTest::addColumn<QList<double>>("carried");
        // Two installments of 500 and 300, in that order.
        QTest::newRow("caben") << 1000.0 << QList<double>{500, 300} << QList<double>{0, 0};
        QTest::newRow("la segunda no cabe entera") << 600.0 << QList<double>{500, 100} << QList<double>{0, 200};
        QTest::newRow("sin espacio") << -20.0 << QList<double>{0, 0} << QList<double>{500, 300};
    }
    void fitToLimit()
    {
        QFETCH(double, room);
        QFETCH(QList<double>, charged);
        QFETCH(QList<double>, carried);
        // The charges are fitted in list order. With 600 of room, the 500 fits whole and the 300
        // gets only the remaining 100, carrying 200. With negative room nothing is charged and
        // both installments are carried in full.
        const QList<LoanCharge> out = payroll::fitToLimit({LoanCharge{1, LoanKind::Prestamo, 500, 0, 0, 0}, LoanCharge{2, LoanKind::Anticipo, 300, 0, 0, 0}}, room);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(out[i].charged, charged[i]);
            QCOMPARE(out[i].carried, carried[i]);
        }
    }

    // --- against the database ------------------------------------------------

    void initTestCase()
    {
        if (!test::serverConfigured())
            return;
        // When no server is configured this returns early and m_db stays null. init and the
        // database slots rely on that.
        m_db = std::make_unique<test::TestDb>();
        m_admin = std::make_unique<db::Session>(m_db->session({7, 8, 14, 15}));
        // This department and position are shared by every employee the tests insert.
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('COBROS', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('COBRADOR', 1)"_s).lastInsertId().toInt();
    }
    void cleanupTestCase()
    {
        m_admin.reset();
        m_db.reset();
    }
    void init()
    {
        // Clearing before each slot lets counts such as the number of loans or payments start from
        // zero.
        if (m_db)
            clearPayrolls();
    }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("installment");
        QTest::addColumn<double>("interest");
        QTest::addColumn<QString>("message");
        QTest::newRow("anticipo con interés") << u"anticipo"_s << 1000.0 << 5 << 0.0 << 1.0
                                              << u"Los anticipos de salario no devengan intereses (Código de Trabajo, art. 99)."_s;
        QTest::newRow("cuotas y monto de cuota") << u"prestamo"_s << 1000.0 << 5 << 200.0 << 0.0
                                                 << u"Indique el número de cuotas o el monto de la cuota, uno de los dos."_s;
        QTest::newRow("sin cuotas") << u"prestamo"_s << 1000.0 << 0 << 0.0 << 0.0
                                    << u"Indique el número de cuotas o el monto de la cuota, uno de los dos."_s;
        QTest::newRow("monto cero") << u"prestamo"_s << 0.0 << 5 << 0.0 << 0.0 << u"El monto debe ser mayor que cero."_s;
        QTest::newRow("cuota mayor que el monto") << u"prestamo"_s << 100.0 << 0 << 200.0 << 0.0 << u"La cuota no puede ser mayor que el monto."_s;
    }
    void addRefusals()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QString, kind);
        QFETCH(double, amount);
        QFETCH(int, count);
        QFETCH(double, installment);
        QFETCH(double, interest);
        QFETCH(QString, message);
        const int codemp = employee(u"RECHAZO, A"_s, 4000);
        // The fields are given in order: employee, kind, amount, installment count, installment
        // amount, first month, interest, and a last field left empty.
        NewLoan in{codemp, *parseLoanKind(kind), amount, count, installment, QDate(2026, 1, 1), interest, {}};
        QCOMPARE(refusal([&] { addLoan(*m_admin, in); }), message);
        // A refused loan must leave no row behind.
        QCOMPARE(value(u"select count(*) from prestamos"_s).toInt(), 0);
        // Payroll editing is needed.
        const db::Session reader = m_db->session({7});
        in = NewLoan{codemp, LoanKind::Prestamo, 1000, 5, 0, QDate(2026, 1, 1), 0, {}};
        // This session is opened with {7} alone and must get db::permissionRefusal() instead of a
        // rule message.
        QCOMPARE(refusal([&] { addLoan(reader, in); }), db::permissionRefusal());
    }

    // A generated payroll deducts each active installment in its column,
    // half of it on a half-month payroll, never more than the legal share of
    // the ordinary pay: the rest moves to the next installment, and the line
    // says so.
    void generationCharges_data()
    {
        QTest::addColumn<double>("salary");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("half");
        QTest::addColumn<double>("charged");
        QTest::addColumn<double>("carried");
        // Loans of 3000 in 6 installments of 500 from January; limit 20 %.
        QTest::newRow("préstamo mensual") << 5000.0 << u"prestamo"_s << false << 500.0 << 0.0;
        QTest::newRow("anticipo mensual") << 5000.0 << u"anticipo"_s << false << 500.0 << 0.0;
        QTest::newRow("quincena: media cuota") << 5000.0 << u"prestamo"_s << true << 250.0 << 0.0;
        // 20 % of 2000 is 400: 100 wait for February.
        QTest::newRow("límite legal") << 2000.0 << u"prestamo"_s << false << 400.0 << 100.0;
        // Half month: 20 % of 1000 ordinary pay is 200 of the 250 due.
        QTest::newRow("límite legal en quincena") << 2000.0 << u"prestamo"_s << true << 200.0 << 50.0;
    }
    void generationCharges()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(double, salary);
        QFETCH(QString, kind);
        QFETCH(bool, half);
        QFETCH(double, charged);
        QFETCH(double, carried);
        const LoanKind k = *parseLoanKind(kind);
        // The data tag goes into the name, so each row inserts a distinct employee.
        const int codemp = employee(u"CUOTA, %1"_s.arg(QString::fromUtf8(QTest::currentDataTag())), salary);
        // The first month is dated 20 January, so a December payroll must not charge it yet.
        const int id = loan(codemp, k, 3000, 6, QDate(2026, 1, 20));
        // Not yet due in December.
        const int december = payrollOf(QDate(2025, 12, 31));
        QCOMPARE(lineValue(december, codemp, loanColumn(k)).toDouble(), 0.0);

        const int january = payrollOf(QDate(2026, 1, 31), half ? GenerationPeriod::HalfMonth : GenerationPeriod::Monthly);
        QCOMPARE(lineValue(january, codemp, loanColumn(k)).toDouble(), charged);
        // Each kind is deducted in its own column, and the other kind's column must stay at zero.
        const QString other = loanColumn(k == LoanKind::Prestamo ? LoanKind::Anticipo : LoanKind::Prestamo);
        QCOMPARE(lineValue(january, codemp, other).toDouble(), 0.0);
        // The line's totals include it.
        QCOMPARE(lineValue(january, codemp, u"Deducido"_s).toDouble() >= charged, true);
        Loan l = requireLoan(db(), id);
        QCOMPARE(l.balance(), 3000.0 - charged);
        QCOMPARE(l.carried, carried);
        const QString note = lineValue(january, codemp, u"Nota"_s).toString();
        // The line's note mentions the carry only when something was carried.
        QCOMPARE(note.contains(u"pasan a la siguiente cuota"_s), carried > 0);

        // February's installment carries what January could not deduct.
        const int february = payrollOf(QDate(2026, 2, 28));
        // Programado is the amount planned for the loan on that payroll: 500 plus whatever January
        // carried.
        const double due = value(u"select Programado from prestamos_pagos where IDPRESTAMO = ? and IDPLA = ?"_s, {id, february}).toDouble();
        QCOMPARE(due, 500.0 + carried);
    }

    // The operator changes an installment on the line: the loan follows the
    // line (balance, installments left); recalculating charges nothing twice.
    void handChangedInstallment()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"MANO, CAMBIO"_s, 5000);
        const int id = loan(codemp, LoanKind::Prestamo, 3000, 6, QDate(2026, 1, 1));
        const int january = payrollOf(QDate(2026, 1, 31));
        QCOMPARE(lineValue(january, codemp, u"ePrestamos"_s).toDouble(), 500.0);

        // Through the line editor's dataset.
        auto lines = makeDPlaDataset(*m_admin, january);
        lines->open();
        QVERIFY(lines->locate(u"PERSONAL"_s, codemp));
        lines->edit();
        lines->setValue(u"ePrestamos"_s, 200.0);
        lines->post();
        QCOMPARE(value(u"select Monto from prestamos_pagos where IDPRESTAMO = ?"_s, {id}).toDouble(), 200.0);
        Loan l = requireLoan(db(), id);
        QCOMPARE(l.balance(), 2800.0);
        // 2800 at 500 a month: six more installments, the last of 300.
        QList<ScheduleRow> schedule = loanSchedule(l, loanPayments(db(), id));
        // The first row is January's payment of 200, still on an open payroll. It is followed by
        // six installments for the 2800 left: five of 500 and one of 300.
        QCOMPARE(schedule.size(), 7);
        QCOMPARE(schedule.first().state, u"en planilla abierta"_s);
        QCOMPARE(schedule.last().installment, 300.0);

        // Recalculating keeps the operator's amount and records no second
        // installment.
        recalculateAll(*m_admin, january);
        QCOMPARE(lineValue(january, codemp, u"ePrestamos"_s).toDouble(), 200.0);
        QCOMPARE(value(u"select count(*) from prestamos_pagos where IDPRESTAMO = ?"_s, {id}).toInt(), 1);
        QCOMPARE(requireLoan(db(), id).balance(), 2800.0);

        // Through a bulk save of the lines (days worked changed): the same.
        changeDaysWorked(*m_admin, january, u"20"_s);
        QCOMPARE(value(u"select Monto from prestamos_pagos where IDPRESTAMO = ?"_s, {id}).toDouble(), 200.0);

        // A historic payroll closes its installment.
        db::exec(db(), u"update pla set Operado = 1 where IDPLA = ?"_s, {january});
        QCOMPARE(loanSchedule(requireLoan(db(), id), loanPayments(db(), id)).first().state, u"pagada"_s);
    }

    // Deleting the lines of a payroll takes back their installments.
    void deletedLinesGiveBack()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"BORRADO, LINEA"_s, 5000);
        const int id = loan(codemp, LoanKind::Anticipo, 1000, 2, QDate(2026, 1, 1));
        const int january = payrollOf(QDate(2026, 1, 31));
        // 1000 in 2 installments gives 500 each, so January leaves 500 owing.
        QCOMPARE(requireLoan(db(), id).balance(), 500.0);
        deleteAllLines(*m_admin, january);
        QCOMPARE(requireLoan(db(), id).balance(), 1000.0);
        QCOMPARE(value(u"select count(*) from prestamos_pagos"_s).toInt(), 0);
        // Generated again, it is charged once.
        generatePayroll(*m_admin, january, GenerationPeriod::Monthly, QList<int>{m_dept});
        QCOMPARE(requireLoan(db(), id).balance(), 500.0);
    }

    // An early payment lowers the balance; paying it all ends the
    // installments.
    void earlyPayment()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"ABONO, TEMPRANO"_s, 5000);
        const int id = loan(codemp, LoanKind::Prestamo, 1200, 4, QDate(2026, 1, 1));
        payrollOf(QDate(2026, 1, 31));
        // After January's installment of 1200 / 4 = 300, the balance is 900, so a payment of 1000
        // is refused. The message shows amounts with thousands separators and two decimals.
        QCOMPARE(refusal([&] { payLoan(*m_admin, id, 1000, {}); }), u"El abono de Q 1,000.00 es mayor que el saldo de Q 900.00."_s);
        QCOMPARE(refusal([&] { payLoan(*m_admin, id, 0, {}); }), u"El monto debe ser mayor que cero."_s);
        // 900 − 600 leaves 300. February's payroll deducts exactly that, after which the loan is
        // paid and March deducts nothing.
        payLoan(*m_admin, id, 600, u"Abono en caja"_s);
        QCOMPARE(requireLoan(db(), id).balance(), 300.0);
        // February deducts only what is left.
        const int february = payrollOf(QDate(2026, 2, 28));
        QCOMPARE(lineValue(february, codemp, u"ePrestamos"_s).toDouble(), 300.0);
        QCOMPARE(requireLoan(db(), id).state(), u"pagado"_s);
        const int march = payrollOf(QDate(2026, 3, 31));
        QCOMPARE(lineValue(march, codemp, u"ePrestamos"_s).toDouble(), 0.0);
        QCOMPARE(balancesOf(db(), codemp).total(), 0.0);
    }

    // What each employee owes, by department in the departments' order;
    // a loan paid off is left out.
    void balancesByDepartment()
    {
        NOMIVAR_REQUIRE_SERVER();
        // ARCHIVO has orden 0, so it sorts before COBROS with orden 1, whatever the employees'
        // names.
        const int first = db::exec(db(), u"insert into deptos (Departamento, orden) values ('ARCHIVO', 0)"_s).lastInsertId().toInt();
        const int cobros = employee(u"BALANCE, BETO"_s, 5000);
        const int archivo = employee(u"ZAPATA, ZOILA"_s, 5000);
        db::exec(db(), u"update pers set DEPTO = ? where CODEMP = ?"_s, {first, archivo});
        loan(cobros, LoanKind::Prestamo, 1000, 4, QDate(2026, 1, 1));
        loan(cobros, LoanKind::Anticipo, 300, 1, QDate(2026, 1, 1));
        loan(archivo, LoanKind::Prestamo, 600, 2, QDate(2026, 1, 1));
        // This 200 loan is paid in full, so it is left out. The 500 loan, with 150 paid, adds 350
        // to the 1000, giving 1350 in loans for COBROS.
        payLoan(*m_admin, loan(archivo, LoanKind::Prestamo, 200, 1, QDate(2026, 1, 1)), 200);
        payLoan(*m_admin, loan(cobros, LoanKind::Prestamo, 500, 1, QDate(2026, 1, 1)), 150);

        const QList<EmployeeLoanBalance> all = loanBalancesByDepartment(db());
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].nombres, u"ZAPATA, ZOILA"_s);
        QCOMPARE(all[0].departamento, u"ARCHIVO"_s);
        QCOMPARE(all[0].balances.prestamos, 600.0);
        QCOMPARE(all[1].departamento, u"COBROS"_s);
        QCOMPARE(all[1].balances.prestamos, 1350.0);
        QCOMPARE(all[1].balances.anticipos, 300.0);
        // Passing a department limits the list to its employees.
        const QList<EmployeeLoanBalance> one = loanBalancesByDepartment(db(), m_dept);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].codemp, cobros);

        // The printed report: a row per employee, the departments' and the
        // grand totals.
        const reports::ReportEntry *entry = reports::findReport(u"saldos_prestamos"_s);
        QVERIFY(entry);
        const reports::ReportData data = entry->prepare(*m_admin, {});
        QCOMPARE(data.dataset(u"SaldosPrestamos"_s)->rows.size(), 2);
        const reports::ReportDataset *departments = data.dataset(u"SaldosDepto"_s);
        QCOMPARE(departments->rows.size(), 2);
        QCOMPARE(departments->value(1, u"Departamento"_s).toString(), u"COBROS"_s);
        QCOMPARE(departments->value(1, u"Saldo"_s).toDouble(), 1650.0);
        // The grand totals are 600 + 1350 = 1950 in loans, 300 in advances and 2250 in all.
        QCOMPARE(data.dataset(u"SaldosTotal"_s)->rows, (QList<QVariantList>{{2, 1950.0, 300.0, 2250.0}}));

        db::createUser(db(), u"saldos"_s, u"Saldos"_s, u"Clave-9"_s, true);
        // The command-line tool prints tab-separated rows with thousands separators. It runs as a
        // newly created user whose password is passed to runCli.
        const test::CliRun r = test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"saldos"_s, u"loan"_s, u"balances"_s},
                                            u"Clave-9"_s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"ARCHIVO\t%1\tZAPATA, ZOILA\t600.00\t0.00\t600.00\n"_s.arg(archivo)), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"COBROS\t%1\tBALANCE, BETO\t1,350.00\t300.00\t1,650.00\n"_s.arg(cobros)), qPrintable(r.out));
        QVERIFY2(r.out.endsWith(u"Total\t\t\t1,950.00\t300.00\t2,250.00\n"_s), qPrintable(r.out));
    }

    void tool()
    {
        NOMIVAR_REQUIRE_SERVER();
        db::createUser(db(), u"cajera"_s, u"Cajera"_s, u"Clave-9"_s, true);
        const int codemp = employee(u"HERRAMIENTA, USO"_s, 5000);
        auto ctl = [&](const QStringList &args) {
            return test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"cajera"_s} + args, u"Clave-9"_s);
        };
        // 1000 in 3 installments gives 333.34 each, starting from the month 2026-01.
        test::CliRun r = ctl({u"loan"_s, u"add"_s, QString::number(codemp), u"--kind"_s, u"prestamo"_s, u"--amount"_s, u"1000"_s,
                              u"--installments"_s, u"3"_s, u"--from"_s, u"2026-01"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const int id = value(u"select max(IDPRESTAMO) from prestamos"_s).toInt();
        QVERIFY(r.out.contains(u"Préstamo %1 registrado: 1,000.00 en cuotas de 333.34 desde 2026-01"_s.arg(id)));

        // After a payment of 400 the balance is 600. The schedule then lists the payment first,
        // followed by 333.34 and the 266.66 that is left.
        r = ctl({u"loan"_s, u"pay"_s, QString::number(id), u"--amount"_s, u"400"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"600.00"_s));
        r = ctl({u"loan"_s, u"schedule"_s, QString::number(id)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The payment, then 333.34 and 266.66.
        QVERIFY2(r.out.contains(u"2\t2026-01\t333.34\t0.00\t333.34\t266.66\tpendiente"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"3\t2026-02\t266.66\t0.00\t266.66\t0.00\tpendiente"_s), qPrintable(r.out));
        r = ctl({u"loan"_s, u"list"_s, u"--employee"_s, QString::number(codemp)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"HERRAMIENTA, USO\tprestamo\t1,000.00\t333.34\t2026-01\t400.00\t600.00\tactivo"_s));

        // An unknown kind ends the tool with exit code 2.
        r = ctl({u"loan"_s, u"add"_s, QString::number(codemp), u"--kind"_s, u"regalo"_s, u"--amount"_s, u"1"_s, u"--installments"_s, u"1"_s,
                 u"--from"_s, u"2026-01"_s});
        QCOMPARE(r.code, 2);
        // 700 exceeds the 600 balance, so the payment is refused with a nonzero exit code and the
        // balance message.
        r = ctl({u"loan"_s, u"pay"_s, QString::number(id), u"--amount"_s, u"700"_s});
        QVERIFY(r.code != 0);
        QVERIFY(r.err.contains(u"mayor que el saldo"_s));
    }
};

QTEST_GUILESS_MAIN(TstLoans)
#include "tst_loans.moc"
