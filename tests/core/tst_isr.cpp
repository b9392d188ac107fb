// ISR withholding: the annual scale and the projection over a table of
// employees' years, then the withholding run on stored payrolls.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/generation.h"
#include "payroll/core/isr.h"
#include "payroll/core/isrwithholding.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

// Registers both fact structs with the meta-type system so QTest data columns can carry them.
Q_DECLARE_METATYPE(nomivar::payroll::IsrEmployeeFacts)
Q_DECLARE_METATYPE(nomivar::payroll::IsrYearIncome)

namespace {

// Q10,000.00 a month plus the Q250.00 incentive, working since before the
// year, IGSS at 4.83 %: the figures of the usual worked example.
IsrEmployeeFacts fullYear(int month = 1)
{
    IsrEmployeeFacts f;
    f.year = 2026;
    f.month = month;
    // Hired before the year starts, so every month of the year is projected.
    f.hired = QDate(2020, 3, 1);
    // Amounts are integer cents: 10'000'00 is Q10,000.00. A year of these facts is 12 × 10,250 =
    // 123,000 of taxable pay and 4.83 % of 12 × 10,000 = 5,796 of IGSS.
    f.salary = 10'000'00;
    f.incentive = 250'00;
    f.igssRate = 4.83;
    return f;
}

// Runs f and returns the message of the RuleError it throws, or an empty string when it returns
// normally; any other exception reaches QTest.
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

// Pure checks of the tax scale and the year projections run first; the later slots run the
// withholding on a test database whose department, two employees and clerk session are created
// once in initTestCase and kept for the whole case.
class TstIsr : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // Session for every run that must be allowed, opened with the list {7, 8, 15, 19}; the refused
    // runs use shorter lists.
    std::unique_ptr<db::Session> m_clerk;
    int m_dept = 0;
    int m_computed = 0; // employee whose line starts empty
    int m_typed = 0;    // employee whose record carries a fixed deduction

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }
    // Reads one column of one employee's line in a payroll as a double; the column name is put
    // into the SQL text and the ids are bound.
    double line(int idpla, int codemp, const char *column) const
    {
        return value(u"select %1 from detpla where PLAID = ? and PERSONAL = ?"_s.arg(QLatin1StringView(column)), {idpla, codemp}).toDouble();
    }
    // Creates a SALARIOS payroll on date and generates lines for the test department only,
    // returning the new payroll id.
    int payroll(const QDate &date, GenerationPeriod period = GenerationPeriod::Monthly)
    {
        const int id = createPayroll(*m_clerk, u"SALARIOS"_s, date);
        generatePayroll(*m_clerk, id, period, QList<int>{m_dept});
        return id;
    }
    // An employee missing from the list stops the whole run through qFatal, so the reference
    // returned always points into list.
    const IsrEmployeeResult &resultOf(const QList<IsrEmployeeResult> &list, int codemp)
    {
        for (const IsrEmployeeResult &r : list)
            if (r.CODEMP == codemp)
                return r;
        qFatal("employee %d not in the ISR list", codemp);
    }

private slots:
    // --- the scale and the projection -----------------------------------

    void annualTax_data()
    {
        QTest::addColumn<qint64>("net");
        QTest::addColumn<qint64>("tax");
        QTest::newRow("nothing") << qint64(0) << qint64(0);
        // Negative net income is clamped to no tax.
        QTest::newRow("negative reads as nothing") << qint64(-500'00) << qint64(0);
        // 5 % of 69,204.00 is 3,460.20.
        QTest::newRow("worked example") << qint64(69'204'00) << qint64(3'460'20);
        // The first bracket taxes 5 %, so 300,000 gives 15,000; above it 7 % falls on the excess,
        // as 400,000 gives 15,000 + 7,000. One cent over adds 0.07 of a cent, which rounds away.
        QTest::newRow("top of the first bracket") << qint64(300'000'00) << qint64(15'000'00);
        QTest::newRow("one cent above it") << qint64(300'000'01) << qint64(15'000'00);
        QTest::newRow("second bracket") << qint64(400'000'00) << qint64(22'000'00);
    }
    void annualTax()
    {
        QFETCH(qint64, net);
        QFETCH(qint64, tax);
        QCOMPARE(isr::annualTax(net), tax);
    }

    void projectYear_data()
    {
        QTest::addColumn<IsrYearIncome>("income");
        QTest::addColumn<qint64>("exempt");
        QTest::addColumn<qint64>("net");
        QTest::addColumn<qint64>("tax");
        // Exempt is the aguinaldo plus Bono 14, each up to one monthly salary; net is taxable pay
        // plus any excess, less IGSS and 48,000: 123,000 − 5,796 − 48,000 = 69,204.
        IsrYearIncome example;
        example.monthlySalary = 10'000'00;
        example.taxablePay = 123'000'00;
        example.aguinaldo = 10'000'00;
        example.bono14 = 10'000'00;
        example.igss = 5'796'00;
        QTest::newRow("worked example") << example << qint64(20'000'00) << qint64(69'204'00) << qint64(3'460'20);
        IsrYearIncome bigAguinaldo = example;
        bigAguinaldo.aguinaldo = 15'000'00;
        // The 5,000 above one salary joins net: 74,204, taxed 3,710.20.
        QTest::newRow("aguinaldo above one month: the excess is taxed") << bigAguinaldo << qint64(20'000'00) << qint64(74'204'00)
                                                                          << qint64(3'710'20);
        IsrYearIncome bigBono = example;
        bigBono.bono14 = 12'500'00;
        // An excess of 2,500 gives net 71,704 and tax 3,585.20.
        QTest::newRow("Bono 14 above one month") << bigBono << qint64(20'000'00) << qint64(71'704'00) << qint64(3'585'20);
        IsrYearIncome small;
        small.monthlySalary = 3'000'00;
        small.taxablePay = 39'000'00;
        small.aguinaldo = 3'000'00;
        small.bono14 = 3'000'00;
        small.igss = 1'738'80;
        // 39,000 − 1,738.80 − 48,000 is below zero, so net and tax stay at 0.
        QTest::newRow("below the deductions: no tax") << small << qint64(6'000'00) << qint64(0) << qint64(0);
    }
    void projectYear()
    {
        QFETCH(IsrYearIncome, income);
        QFETCH(qint64, exempt);
        QFETCH(qint64, net);
        QFETCH(qint64, tax);
        const IsrYearProjection p = payroll::projectYear(income);
        QCOMPARE(p.exempt, exempt);
        QCOMPARE(p.net, net);
        QCOMPARE(p.tax, tax);
    }

    void projectEmployee_data()
    {
        // net is the year's projected taxable income, monthsLeft the months still paid counting
        // this one (13 − month in every row), monthly the installment for each of them, and
        // thisPayroll what the current payroll withholds.
        QTest::addColumn<IsrEmployeeFacts>("facts");
        QTest::addColumn<bool>("halfMonth");
        QTest::addColumn<qint64>("net");
        QTest::addColumn<int>("monthsLeft");
        QTest::addColumn<qint64>("monthly");
        QTest::addColumn<qint64>("thisPayroll");

        // 3,460.20 over 12 months is 288.35 a month.
        QTest::newRow("worked example, January") << fullYear() << false << qint64(69'204'00) << 12 << qint64(288'35) << qint64(288'35);

        IsrEmployeeFacts second = fullYear();
        second.salary = 30'000'00;
        second.incentive = 0;
        second.igssRate = 0;
        second.otherIncome = 88'000'00;
        // 360,000 of salary plus 88,000 of other income less 48,000 is 400,000, taxed 22,000, or
        // 1,833.33 over 12 months.
        QTest::newRow("second bracket: Q22,000 over 12 months") << second << false << qint64(400'000'00) << 12 << qint64(1'833'33)
                                                                << qint64(1'833'33);

        // Six months of pay, a proportional aguinaldo (exempt), no Bono 14
        // yet, the whole personal deduction.
        IsrEmployeeFacts july = fullYear(7);
        // Six months at 10,250, less 6 × 483 of IGSS and 48,000, leaves 10,602; its 530.10 of tax
        // over 6 months is 88.35.
        july.hired = QDate(2026, 7, 1);
        QTest::newRow("hired in July") << july << false << qint64(10'602'00) << 6 << qint64(88'35) << qint64(88'35);

        IsrEmployeeFacts previous = july;
        previous.previousEmployerIncome = 60'000'00;
        previous.previousEmployerWithheld = 300'00;
        // The previous employer's 60,000 raises net to 70,602 and tax to 3,530.10; the 300 it
        // withheld is taken off before spreading: (3,530.10 − 300) / 6 = 538.35.
        QTest::newRow("hired in July after another job") << previous << false << qint64(70'602'00) << 6 << qint64(538'35)
                                                         << qint64(538'35);

        // Eight months paid at Q10,250 with Q288.35 withheld each, the Bono
        // 14 paid in July; from September Q15,000 + Q250.
        IsrEmployeeFacts raise = fullYear(9);
        // Net is 82,000 paid plus 4 × 15,250 still due, less 3,864 paid and 4 × 724.50 still due
        // of IGSS, less 48,000: 88,238. Its 4,411.90 of tax less 2,306.80 withheld is 2,105.10,
        // which over 4 months is 526.275, rounded to 526.28.
        raise.salary = 15'000'00;
        raise.paidTaxable = 82'000'00;
        raise.paidBono14 = 10'000'00;
        raise.paidIgss = 3'864'00;
        raise.withheldBefore = 2'306'80;
        QTest::newRow("raise in September spreads the difference") << raise << false << qint64(88'238'00) << 4 << qint64(526'28)
                                                                   << qint64(526'28);

        // Half of this year's aguinaldo already paid: the year still holds
        // one aguinaldo, not the half plus a whole one still expected.
        IsrEmployeeFacts aguinaldo = fullYear(2);
        aguinaldo.paidTaxable = 10'250'00;
        aguinaldo.paidIgss = 483'00;
        aguinaldo.paidAguinaldo = 5'000'00;
        aguinaldo.withheldBefore = 288'35;
        // (3,460.20 − 288.35) / 11 = 288.35, the same installment as January.
        QTest::newRow("aguinaldo counted once") << aguinaldo << false << qint64(69'204'00) << 11 << qint64(288'35) << qint64(288'35);

        // A bigger aguinaldo than one salary is taxed on the excess.
        IsrEmployeeFacts bigger = aguinaldo;
        // Net 74,204 is taxed 3,710.20; (3,710.20 − 288.35) / 11 = 311.077, rounded to 311.08.
        bigger.paidAguinaldo = 15'000'00;
        QTest::newRow("aguinaldo above one month") << bigger << false << qint64(74'204'00) << 11 << qint64(311'08) << qint64(311'08);

        // A half-month payroll withholds half of 288.35; 144.175 rounds up to 144.18.
        QTest::newRow("half-month, first half") << fullYear() << true << qint64(69'204'00) << 12 << qint64(288'35) << qint64(144'18);
        IsrEmployeeFacts secondHalf = fullYear();
        secondHalf.withheldThisMonth = 144'18;
        // The second half takes what the month still lacks, 288.35 − 144.18 = 144.17, so the
        // halves add up exactly.
        QTest::newRow("half-month, second half completes the month") << secondHalf << true << qint64(69'204'00) << 12 << qint64(288'35)
                                                                     << qint64(144'17);
        IsrEmployeeFacts monthDone = fullYear();
        monthDone.withheldThisMonth = 288'35;
        // The projection is unchanged; only this payroll's amount drops to zero.
        QTest::newRow("month already withheld by another payroll") << monthDone << false << qint64(69'204'00) << 12 << qint64(288'35)
                                                                   << qint64(0);

        IsrEmployeeFacts elsewhere = fullYear();
        elsewhere.withholdHere = false;
        // With withholdHere off the year is still projected, but nothing is withheld here.
        QTest::newRow("withheld by another employer") << elsewhere << false << qint64(69'204'00) << 12 << qint64(288'35) << qint64(0);

        IsrEmployeeFacts over = fullYear(11);
        over.paidTaxable = 102'500'00;
        over.paidIgss = 4'830'00;
        over.paidBono14 = 10'000'00;
        over.withheldBefore = 3'500'00;
        // The 3,500 already withheld exceeds the year's 3,460.20, so the installment is zero
        // rather than negative.
        QTest::newRow("withheld beyond the tax: nothing more") << over << false << qint64(69'204'00) << 2 << qint64(0) << qint64(0);

        // Month 13 lies past the year: nothing is projected or withheld.
        QTest::newRow("closed year") << fullYear(13) << false << qint64(0) << 0 << qint64(0) << qint64(0);
    }
    void projectEmployee()
    {
        QFETCH(IsrEmployeeFacts, facts);
        QFETCH(bool, halfMonth);
        QFETCH(qint64, net);
        QFETCH(int, monthsLeft);
        QFETCH(qint64, monthly);
        QFETCH(qint64, thisPayroll);
        const IsrEmployeeProjection p = payroll::projectEmployee(facts, halfMonth);
        QCOMPARE(p.year.net, net);
        QCOMPARE(p.monthsLeft, monthsLeft);
        QCOMPARE(p.monthly, monthly);
        QCOMPARE(p.thisPayroll, thisPayroll);
    }

    // --- the withholding run on stored payrolls -------------------------

    void initTestCase()
    {
        if (!test::serverConfigured())
            return; // the pure cases above still run
        // Builds the database and the clerk session, then one position, one department and two
        // employees at 10,000 + 250 hired 2020-03-01, the second with 500 of DescLey on the
        // record.
        m_db = std::make_unique<test::TestDb>();
        m_clerk = std::make_unique<db::Session>(m_db->session({7, 8, 15, 19}));
        const int position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('PUESTO', 1)"_s).lastInsertId().toInt();
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('ISR', 1)"_s).lastInsertId().toInt();
        auto employee = [&](const QString &name, double descLey) {
            return db::exec(db(),
                            u"insert into pers (nombres, NIT, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                            " PerBase, PerTrab, Laborando, FechaIngreso) values (?, '1234567-8', ?, ?, 10000, 250, ?, 0, 0, 30, 30, 1, '2020-03-01')"_s,
                            {name, m_dept, position, descLey})
                .lastInsertId()
                .toInt();
        };
        m_computed = employee(u"CALCULADO, ANA"_s, 0);
        m_typed = employee(u"FIJO, BETO"_s, 500);
    }
    void cleanupTestCase()
    {
        // The session is reset before the database it was opened from.
        m_clerk.reset();
        m_db.reset();
    }

    void runWritesThroughTheLineSaveAndKeepsTypedAmounts()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int january = payroll(QDate(2026, 1, 31));
        // Deducido before the run, to show the run adds exactly the tax.
        const double deducted = line(january, m_computed, "Deducido");
        // With empty options both department employees come back, each with a computed amount.
        QList<IsrEmployeeResult> list = withholdIsr(*m_clerk, january, {});
        QCOMPARE(list.size(), 2);
        QCOMPARE(resultOf(list, m_computed).status, IsrLineStatus::Computed);
        QCOMPARE(resultOf(list, m_computed).projection.year.net, Cents(69'204'00));
        // The same 288.35 as the pure January example, for the same salary, incentive and hire
        // date.
        QCOMPARE(line(january, m_computed, "eISR"), 288.35);
        // The save's totals follow: deducted and net pay move by the tax.
        QCOMPARE(line(january, m_computed, "Deducido"), round2(deducted + 288.35));
        QCOMPARE(line(january, m_computed, "onet"), round2(line(january, m_computed, "Devengado") - line(january, m_computed, "Deducido")));
        // A garnishment copied from the employee record stays a legal
        // deduction: it is not tax already withheld.
        QCOMPARE(resultOf(list, m_typed).status, IsrLineStatus::Computed);
        // The record's 500 stays in eDescLey and the ISR is still 288.35, so the two Deducido
        // totals differ by just that 500.
        QCOMPARE(line(january, m_typed, "eDescLey"), 500.0);
        QCOMPARE(line(january, m_typed, "eISR"), 288.35);
        QCOMPARE(line(january, m_typed, "Deducido"), round2(line(january, m_computed, "Deducido") + 500.0));

        // Run again: the computed amount is still the run's, not typed.
        list = withholdIsr(*m_clerk, january, {});
        QCOMPARE(resultOf(list, m_computed).status, IsrLineStatus::Computed);

        // The operator types an amount through the line save: kept, until
        // asked to overwrite.
        QList<LineRow> rows = readLines(db(), january);
        for (LineRow &row : rows)
            if (row.value(u"PERSONAL"_s).toInt() == m_computed)
                row.insert(u"eISR"_s, 100.0);
        saveLinesAtomically(db(), requireHeader(db(), january), rows);
        list = withholdIsr(*m_clerk, january, {});
        QCOMPARE(resultOf(list, m_computed).status, IsrLineStatus::KeptTyped);
        QCOMPARE(line(january, m_computed, "eISR"), 100.0);

        IsrRunOptions overwrite;
        overwrite.overwriteTyped = true;
        list = withholdIsr(*m_clerk, january, overwrite);
        QCOMPARE(line(january, m_computed, "eISR"), 288.35);
        // before reports what the line held before the overwrite.
        QCOMPARE(resultOf(list, m_computed).before, 100.0);
        QCOMPARE(line(january, m_typed, "eDescLey"), 500.0);

        // February reads January's stored lines: the same installment.
        const int february = payroll(QDate(2026, 2, 28));
        withholdIsr(*m_clerk, february, overwrite);
        QCOMPARE(line(february, m_computed, "eISR"), 288.35);

        // A half-month pair in March splits the month's amount.
        IsrRunOptions half = overwrite;
        half.halfMonth = true;
        // Both halves are HalfMonth payrolls run with halfMonth; the second sees the first's
        // 144.18 as already withheld this month.
        const int firstHalf = payroll(QDate(2026, 3, 15), GenerationPeriod::HalfMonth);
        withholdIsr(*m_clerk, firstHalf, half);
        const int secondHalf = payroll(QDate(2026, 3, 31), GenerationPeriod::HalfMonth);
        withholdIsr(*m_clerk, secondHalf, half);
        QCOMPARE(line(firstHalf, m_computed, "eISR"), 144.18);
        QCOMPARE(line(secondHalf, m_computed, "eISR"), 144.17);

        // The employee's year: three months withheld, the same projection.
        const IsrEmployeeYear y = employeeIsrYear(*m_clerk, m_computed, 2026, 4);
        QCOMPARE(y.withheldSoFar, 865.05);
        QCOMPARE(y.projection.monthly, Cents(288'35));
        QCOMPARE(y.NIT, u"1234567-8"_s);
    }

    // The aguinaldo paid half in December and half in January belongs to the
    // year its period ends: February's projection holds one aguinaldo.
    void aguinaldoHalfInJanuaryCountsInItsYear()
    {
        NOMIVAR_REQUIRE_SERVER();
        // A second-half aguinaldo payroll dated January 2025 whose bonus period ends in November
        // 2024, with one line of 5,000.
        const int second = createPayroll(*m_clerk, u"AGUINALDO 50%"_s, QDate(2025, 1, 15));
        editHeader(*m_clerk, second, {{u"bono_fecha_inicial"_s, QDate(2023, 12, 1)}, {u"bono_fecha_final"_s, QDate(2024, 11, 30)}});
        LineRow half = newLine(second);
        half.insert(u"PERSONAL"_s, m_computed);
        half.insert(u"iAguinaldo"_s, 5000.0);
        QList<LineRow> rows{half};
        saveLinesAtomically(db(), requireHeader(db(), second), rows);
        // January 2025 is run first so February has a stored month behind it.
        withholdIsr(*m_clerk, payroll(QDate(2025, 1, 31)), {});

        const QList<IsrEmployeeResult> list = withholdIsr(*m_clerk, payroll(QDate(2025, 2, 28)), {});
        const IsrEmployeeProjection &p = resultOf(list, m_computed).projection;
        // The January half belongs to 2024, so 2025 still expects a whole 10,000 aguinaldo and the
        // worked figures hold.
        QCOMPARE(p.income.aguinaldo, Cents(10'000'00));
        QCOMPARE(p.year.net, Cents(69'204'00));
        QCOMPARE(p.thisPayroll, Cents(288'35));
        // The year the half belongs to counts it.
        QCOMPARE(employeeIsrYear(*m_clerk, m_computed, 2024, 13).projection.income.aguinaldo, Cents(5'000'00));
    }

    void inputsEnterTheProjection()
    {
        NOMIVAR_REQUIRE_SERVER();
        // The employee's ISR inputs for 2027 start with RetenerAqui set.
        IsrInputs in = readIsrInputs(db(), m_typed, 2027);
        QVERIFY(in.RetenerAqui);
        in.IngresoOtroPatrono = 60000;
        in.RetencionOtroPatrono = 300;
        saveIsrInputs(*m_clerk, in);
        const IsrEmployeeYear y = employeeIsrYear(*m_clerk, m_typed, 2027, 1);
        // 69,204 plus the other employer's 60,000 is 129,204, and its 300 counts as withheld.
        QCOMPARE(y.projection.year.net, Cents(129'204'00));
        QCOMPARE(y.projection.withheld, Cents(300'00));

        in.RetenerAqui = false;
        saveIsrInputs(*m_clerk, in);
        // With RetenerAqui off even an overwriting run leaves eISR at 0 and reports NotWithheld.
        const int id = payroll(QDate(2027, 1, 31));
        IsrRunOptions overwrite;
        overwrite.overwriteTyped = true;
        const QList<IsrEmployeeResult> list = withholdIsr(*m_clerk, id, overwrite);
        QCOMPARE(resultOf(list, m_typed).status, IsrLineStatus::NotWithheld);
        QCOMPARE(line(id, m_typed, "eISR"), 0.0);

        // A negative other income is refused, and so is a save from a session opened with only {7,
        // 8}.
        in.OtrosIngresos = -1;
        QVERIFY(!refusal([&] { saveIsrInputs(*m_clerk, in); }).isEmpty());
        db::Session noRights = m_db->session({7, 8});
        in.OtrosIngresos = 0;
        QVERIFY(!refusal([&] { saveIsrInputs(noRights, in); }).isEmpty());
    }

    void refusals()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int id = payroll(QDate(2026, 5, 31));
        // Kept to show the refused runs below change nothing.
        const double before = line(id, m_typed, "eISR");

        db::Session reader = m_db->session({7});
        // A session opened with {7} alone may not run the withholding.
        QVERIFY(!refusal([&] { withholdIsr(reader, id, {}); }).isEmpty());

        // Once the payroll is toggled historic the run is refused with the historic message, also
        // while actualizando is set.
        toggleHistoric(*m_clerk, id);
        IsrRunOptions overwrite;
        overwrite.overwriteTyped = true;
        QCOMPARE(refusal([&] { withholdIsr(*m_clerk, id, overwrite); }), msg::historic());
        m_clerk->actualizando = true;
        QCOMPARE(refusal([&] { withholdIsr(*m_clerk, id, overwrite); }), msg::historic());
        // Cleared so later slots run with the flag off.
        m_clerk->actualizando = false;
        QCOMPARE(line(id, m_typed, "eISR"), before);

        // Only SALARIOS payrolls take ISR; a BONO 14 payroll is refused with this message.
        const int bono = createPayroll(*m_clerk, u"BONO 14"_s, QDate(2026, 6, 30));
        QCOMPARE(refusal([&] { withholdIsr(*m_clerk, bono, {}); }), u"El ISR se calcula solamente en planillas de SALARIOS."_s);
    }
};

QTEST_GUILESS_MAIN(TstIsr)
#include "tst_isr.moc"
