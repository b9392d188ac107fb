/*
 * Checks the per-line payroll arithmetic against fixed numbers. It covers the rounding helpers
 * round4, round2 and storedRound; computeLine, which derives the amounts the line editor shows;
 * storeLine, which turns a header and a line into whole-cent stored amounts and totals and takes
 * an optional Bono 14 sum; and validateLine. Each slot ending in _data fills a table of rows that
 * the slot of the same name fetches and checks. Amounts stored to the cent go through
 * COMPARE_EXACT, which demands exact equality. Shown values that carry four decimals use
 * QCOMPARE's fuzzy comparison.
 */
#include "payroll/core/linecalc.h"

#include <QTest>

#include <cmath>
#include <optional>

// These declarations let the header, the optional sum and the line be used as QTest columns and
// read back with QFETCH.
Q_DECLARE_METATYPE(nomivar::payroll::LineHeader)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(nomivar::payroll::LineInputs)

using namespace Qt::Literals::StringLiterals;
using namespace nomivar::payroll;

namespace {

// A new "SALARIOS" payroll: 4.83 % employee, 10.67 + 1 + 1 employer,
// overtime over 30 days of 8 hours at 1.5.
LineHeader salaryHeader()
{
    // The employer rate 12.67 is the sum of pIgss, pIrtra and pIntecap (10.67 + 1 + 1). On a base
    // of 1000 the employer share is therefore 126.7, split 106.7 + 10 + 10, as the contribution
    // rows expect.
    LineHeader h;
    h.PorLabIGSS = 4.83;
    h.pIgss = 10.67;
    h.pIrtra = 1.0;
    h.pIntecap = 1.0;
    h.PorPatIGSS = 12.67;
    // 30 days of 8 hours make 240 base hours, so a salary of 2400 earns 10 an hour, or 15 at the
    // 1.5 overtime factor.
    h.DiasBase = 30;
    h.HorasBase = 8;
    h.ExtrasBase = 1.5;
    h.CODCATEGORIA = u"SALARIOS"_s;
    return h;
}

LineHeader bono14Header()
{
    // No rates are set here, unlike salaryHeader. The "BONO 14" category is what makes storeLine
    // replace the line's incomes with the Bono 14 computed from the sum it is given.
    LineHeader h;
    h.DiasBase = 30;
    h.HorasBase = 8;
    h.ExtrasBase = 1.5;
    h.CODCATEGORIA = u"BONO 14"_s;
    return h;
}

// A line whose gross pay is exactly `base` (no periods, no overtime).
LineInputs lineWithBase(double base)
{
    // Only iBase is set. Every other input keeps the default from LineInputs.
    LineInputs l;
    l.iBase = base;
    return l;
}

// Stored amounts must be the exact double of their cents, not merely close.
bool sameBits(double a, double b)
{
    // Plain == is used instead of QCOMPARE, whose double comparison is fuzzy and would accept a
    // value that is off by one unit in the last place.
    return a == b;
}

QByteArray show(double actual, double expected)
{
    // 17 significant digits are enough to print two different doubles differently, so a failure
    // shows where they part.
    return QByteArray::number(actual, 'g', 17) + " != " + QByteArray::number(expected, 'g', 17);
}

// The macro evaluates each argument twice, once for the test and once for the message, so its
// arguments must not have side effects.
#define COMPARE_EXACT(actual, expected)                                                           \
    QVERIFY2(sameBits((actual), (expected)), show((actual), (expected)).constData())

} // namespace

class TestLineCalc : public QObject
{
    Q_OBJECT

private slots:
    void rounding_data();
    void rounding();
    void ordinaryPay_data();
    void ordinaryPay();
    void overtime_data();
    void overtime();
    void contributions_data();
    void contributions();
    void inclusionSwitches_data();
    void inclusionSwitches();
    void storedLine();
    void receiptsFoot_data();
    void receiptsFoot();
    void halfCentsStored_data();
    void halfCentsStored();
    void bono14_data();
    void bono14();
    void factorBaseZero_data();
    void factorBaseZero();
    void noteAndCorrectedQuotas();
};

void TestLineCalc::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("to4");
    QTest::addColumn<double>("to2");
    QTest::addColumn<double>("stored");

    // Each row gives the input, then the results of round4, round2 and storedRound. Ties at the
    // rounding digit go to the even neighbour, including for negative values.
    QTest::newRow("exact half cent goes down to even") << 0.125 << 0.125 << 0.12 << 0.12;
    QTest::newRow("exact half cent goes up to even") << 0.375 << 0.375 << 0.38 << 0.38;
    QTest::newRow("negative half cent to even") << -0.125 << -0.125 << -0.12 << -0.12;
    // storedRound rounds to four decimals first and then to cents. 0.12501 becomes 0.1250, an
    // exact half cent, which goes to the even 0.12. round2 alone sees a value above the half and
    // gives 0.13.
    QTest::newRow("two roundings in a row") << 0.12501 << 0.125 << 0.13 << 0.12;
    QTest::newRow("exact half of 4th decimal down to even") << 1.03125 << 1.0312 << 1.03 << 1.03;
    QTest::newRow("exact half of 4th decimal up to even") << 1.09375 << 1.0938 << 1.09 << 1.09;
    // The double nearest 2.675 lies just below it, so it rounds down to 2.67 without any tie. The
    // double nearest 0.005 lies just above it, so it rounds up to 0.01.
    QTest::newRow("2.675 lies below the half in binary") << 2.675 << 2.675 << 2.67 << 2.67;
    QTest::newRow("0.005 lies above the half in binary") << 0.005 << 0.005 << 0.01 << 0.01;
    QTest::newRow("large amount half cent") << 1234567.125 << 1234567.125 << 1234567.12 << 1234567.12;
    // 0.1 + 0.2 evaluates to 0.30000000000000004, and every rounding must bring it back to the
    // exact double 0.3.
    QTest::newRow("binary residue of a sum") << (0.1 + 0.2) << 0.3 << 0.3 << 0.3;
}

void TestLineCalc::rounding()
{
    QFETCH(double, value);
    QFETCH(double, to4);
    QFETCH(double, to2);
    QFETCH(double, stored);

    COMPARE_EXACT(round4(value), to4);
    COMPARE_EXACT(round2(value), to2);
    COMPARE_EXACT(storedRound(value), stored);
}

void TestLineCalc::ordinaryPay_data()
{
    QTest::addColumn<double>("iBase");
    QTest::addColumn<double>("perBase");
    QTest::addColumn<double>("perTrab");
    QTest::addColumn<int>("factorBase");
    QTest::addColumn<int>("factorTrabajo");
    QTest::addColumn<double>("cOrdi");

    // The expected values follow iBase × PerTrab / PerBase plus (FactorTrabajo − FactorBase) days
    // at iBase / FactorBase, taken to four decimals. For example, 3000 × 15 / 30 = 1500, plus one
    // day at 3000 / 30 = 100, gives 1600. Zero periods on either side pay the whole iBase.
    QTest::newRow("half of the days") << 1000.0 << 30.0 << 15.0 << 30 << 30 << 500.0;
    QTest::newRow("no base periods pays the whole salary") << 1000.0 << 0.0 << 15.0 << 30 << 30 << 1000.0;
    QTest::newRow("no periods worked pays the whole salary") << 1000.0 << 30.0 << 0.0 << 30 << 30 << 1000.0;
    QTest::newRow("no salary") << 0.0 << 30.0 << 15.0 << 30 << 30 << 0.0;
    QTest::newRow("28 of 30 factor days") << 3000.0 << 30.0 << 30.0 << 30 << 28 << 2800.0;
    QTest::newRow("31 of 30 factor days on half the days") << 3000.0 << 30.0 << 15.0 << 30 << 31 << 1600.0;
    QTest::newRow("taken to 4 decimals") << 1000.0 << 30.0 << 7.0 << 30 << 30 << 233.3333;
    // With FactorBase at zero, the day correction is left out instead of dividing by zero, so the
    // whole 3000 is paid.
    QTest::newRow("factor base zero skips the correction") << 3000.0 << 30.0 << 30.0 << 0 << 30 << 3000.0;
}

void TestLineCalc::ordinaryPay()
{
    QFETCH(double, iBase);
    QFETCH(double, perBase);
    QFETCH(double, perTrab);
    QFETCH(int, factorBase);
    QFETCH(int, factorTrabajo);
    QFETCH(double, cOrdi);

    LineInputs l;
    l.iBase = iBase;
    l.PerBase = perBase;
    l.PerTrab = perTrab;
    l.FactorBase = factorBase;
    l.FactorTrabajo = factorTrabajo;
    const LineDerived d = computeLine(salaryHeader(), l);
    COMPARE_EXACT(d.cOrdi, cOrdi);
}

void TestLineCalc::overtime_data()
{
    QTest::addColumn<int>("diasBase");
    QTest::addColumn<int>("horasBase");
    QTest::addColumn<double>("extrasBase");
    QTest::addColumn<int>("hours");
    QTest::addColumn<double>("cExtra");

    // The hourly rate is 2400 / (30 × 8) = 10. Ten hours at 1.5 give 150, and four hours at 2.0
    // give 80. A zero in base days, base hours or overtime hours gives no overtime pay.
    QTest::newRow("ten hours at time and a half") << 30 << 8 << 1.5 << 10 << 150.0;
    QTest::newRow("double time") << 30 << 8 << 2.0 << 4 << 80.0;
    QTest::newRow("no base days") << 0 << 8 << 1.5 << 10 << 0.0;
    QTest::newRow("no base hours") << 30 << 0 << 1.5 << 10 << 0.0;
    QTest::newRow("no overtime hours") << 30 << 8 << 1.5 << 0 << 0.0;
}

void TestLineCalc::overtime()
{
    QFETCH(int, diasBase);
    QFETCH(int, horasBase);
    QFETCH(double, extrasBase);
    QFETCH(int, hours);
    QFETCH(double, cExtra);

    LineHeader h = salaryHeader();
    h.DiasBase = diasBase;
    h.HorasBase = horasBase;
    h.ExtrasBase = extrasBase;
    LineInputs l = lineWithBase(2400.0);
    l.HorasExtras = hours;
    const LineDerived d = computeLine(h, l);
    QCOMPARE(d.cExtra, cExtra);
    // Overtime is added to the ordinary pay to make the gross pay.
    QCOMPARE(d.cBruto, 2400.0 + cExtra);
}

void TestLineCalc::contributions_data()
{
    QTest::addColumn<LineHeader>("header");
    QTest::addColumn<int>("manual");
    QTest::addColumn<double>("ownIgss");
    QTest::addColumn<double>("ownIrtra");
    QTest::addColumn<double>("ownIntecap");
    QTest::addColumn<double>("cLab");
    QTest::addColumn<double>("cIrtra");
    QTest::addColumn<double>("cIntecap");
    QTest::addColumn<double>("cIgssPat");
    QTest::addColumn<double>("cPat");

    const LineHeader gt = salaryHeader();
    // With CalculoManual at zero, the line's own rates are ignored and the header's rates apply to
    // a base of 1000. That gives 48.3 for the employee, 10 each for IRTRA and INTECAP, and 106.7
    // IGSS, for a total of 126.7.
    QTest::newRow("payroll rates") << gt << 0 << 0.0 << 0.0 << 0.0 << 48.3 << 10.0 << 10.0 << 106.7 << 126.7;
    QTest::newRow("own rates ignored without manual calculation")
        << gt << 0 << 3.0 << 0.0 << 0.0 << 48.3 << 10.0 << 10.0 << 106.7 << 126.7;
    QTest::newRow("own employee rate") << gt << 1 << 3.0 << 1.0 << 1.0 << 30.0 << 10.0 << 10.0 << 106.7 << 126.7;
    // With own IRTRA and INTECAP rates at zero, their 20 moves into the employer IGSS (106.7 + 20
    // = 126.7), so the employer total stays at 12.67 %.
    QTest::newRow("own IRTRA and INTECAP at zero keep the employer total")
        << gt << 1 << 4.83 << 0.0 << 0.0 << 48.3 << 0.0 << 0.0 << 126.7 << 126.7;

    // The employer IGSS rate is zero and PorPatIGSS is 2. The first row shows IRTRA and INTECAP
    // still charged and the employer total becoming their 20. The second row shows that with own
    // zero rates nothing moves into the zero IGSS.
    LineHeader noIgss = gt;
    noIgss.pIgss = 0.0;
    noIgss.PorPatIGSS = 2.0;
    QTest::newRow("employer IGSS at zero still charges IRTRA")
        << noIgss << 0 << 0.0 << 0.0 << 0.0 << 48.3 << 10.0 << 10.0 << 0.0 << 20.0;
    QTest::newRow("employer IGSS at zero absorbs nothing from own rates")
        << noIgss << 1 << 4.83 << 0.0 << 0.0 << 48.3 << 0.0 << 0.0 << 0.0 << 0.0;

    LineHeader bonus = gt;
    bonus.PorLabIGSS = bonus.pIgss = bonus.pIrtra = bonus.pIntecap = bonus.PorPatIGSS = 0.0;
    QTest::newRow("bonus payroll without rates") << bonus << 0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

// The expected columns are checked twice: first on computeLine's derived amounts, then on
// storeLine's stored amounts, which must equal them exactly after rounding to cents.
void TestLineCalc::contributions()
{
    QFETCH(LineHeader, header);
    QFETCH(int, manual);
    QFETCH(double, ownIgss);
    QFETCH(double, ownIrtra);
    QFETCH(double, ownIntecap);

    LineInputs l = lineWithBase(1000.0);
    l.CalculoManual = manual;
    l.pIgss = ownIgss;
    l.pIrtra = ownIrtra;
    l.pIntecap = ownIntecap;
    const LineDerived d = computeLine(header, l);
    QTEST(d.cLab, "cLab");
    QTEST(d.cIrtra, "cIrtra");
    QTEST(d.cIntecap, "cIntecap");
    QTEST(d.cIgssPat, "cIgssPat");
    QTEST(d.cPat, "cPat");

    // std::nullopt gives no Bono 14 sum. On a "SALARIOS" header that sum does not affect the line.
    const LineStored s = storeLine(header, l, std::nullopt);
    QFETCH(double, cLab);
    QFETCH(double, cIgssPat);
    QFETCH(double, cPat);
    COMPARE_EXACT(s.oLab, cLab);
    COMPARE_EXACT(s.Igss, cIgssPat);
    COMPARE_EXACT(s.oPat, cPat);
}

void TestLineCalc::inclusionSwitches_data()
{
    QTest::addColumn<QString>("switchName");
    QTest::addColumn<double>("base");

    // Income: vacation 100, year-end 200, incentive 250, other 300,
    // Bono 14 400, other bonuses 500, on a salary of 1000.
    QTest::newRow("none") << QString() << 1000.0;
    QTest::newRow("vacation") << u"ChVaca"_s << 1100.0;
    QTest::newRow("year-end bonus") << u"ChAgui"_s << 1200.0;
    QTest::newRow("incentive bonus") << u"ChBoni"_s << 1250.0;
    QTest::newRow("other income") << u"ChOtros"_s << 1300.0;
    QTest::newRow("Bono 14") << u"ChBono14"_s << 1400.0;
    QTest::newRow("all, other bonuses never") << u"all"_s << 2250.0;
}

void TestLineCalc::inclusionSwitches()
{
    QFETCH(QString, switchName);
    QFETCH(double, base);

    LineHeader h = salaryHeader();
    // A 10 % employee rate makes the expected quota simply a tenth of the base: for example, 1250
    // × 0.10 = 125 with only the incentive switch on.
    h.PorLabIGSS = 10.0;
    const bool all = switchName == u"all"_s;
    h.ChVaca = all || switchName == u"ChVaca"_s;
    h.ChAgui = all || switchName == u"ChAgui"_s;
    h.ChBoni = all || switchName == u"ChBoni"_s;
    h.ChOtros = all || switchName == u"ChOtros"_s;
    // The "all" row turns every switch on. The base is then 1000 + 100 + 200 + 250 + 300 + 400 =
    // 2250, because the 500 of other bonuses has no switch.
    h.ChBono14 = all || switchName == u"ChBono14"_s;

    LineInputs l = lineWithBase(1000.0);
    l.iVacaciones = 100.0;
    l.iAguinaldo = 200.0;
    l.iBonifi = 250.0;
    l.iOtrosIng = 300.0;
    l.iBono14 = 400.0;
    l.iOtBonifi = 500.0;

    const LineDerived d = computeLine(h, l);
    QCOMPARE(d.cLab, base * 0.10);
    QCOMPARE(d.cIrtra, base * 0.01);
    // Every income is earned whatever the switches say.
    QCOMPARE(d.Dev, 2750.0);
    // Net is earned minus the employee quota alone, because the line has no other deduction.
    QCOMPARE(d.Net, 2750.0 - d.cLab);
}

void TestLineCalc::storedLine()
{
    LineInputs l;
    l.iBase = 2500.0;
    l.PerBase = 30.0;
    l.PerTrab = 30.0;
    l.HorasExtras = 8;
    l.iBonifi = 250.0;
    l.eAnticipos = 100.0;
    l.ePrestamos = 50.25;
    l.eDescLey = 10.5;
    l.eDescCol = 5.0;
    l.eDescCamp = 2.25;
    l.Caja_Ahorro = 20.0;
    l.aLab = -0.01;
    l.aPat = 0.01;
    l.aIrtra = 0.01;

    // Overtime is 2500 / 240 × 1.5 × 8 = 125. The 36000 Bono 14 sum is passed on a "SALARIOS"
    // header.
    const LineStored s = storeLine(salaryHeader(), l, 36000.0);

    // Gross 2500 + 125 overtime; IGSS base 2625 (incentive bonus excluded).
    COMPARE_EXACT(s.oOrdi, 2500.0);
    COMPARE_EXACT(s.oExtra, 125.0);
    COMPARE_EXACT(s.oBruto, 2625.0);
    // 2625 × 4.83 % = 126.7875, stored as 126.79.
    COMPARE_EXACT(s.oLab, 126.79);     // 126.7875
    COMPARE_EXACT(s.Irtra, 26.25);
    COMPARE_EXACT(s.Intecap, 26.25);
    // 12.67 % of 2625 is 332.5875. Taking away IRTRA and INTECAP at 26.25 each leaves 280.0875,
    // which is stored as 280.09.
    COMPARE_EXACT(s.Igss, 280.09);     // 332.5875 - 52.5
    COMPARE_EXACT(s.oPat, 332.59);
    COMPARE_EXACT(s.Devengado, 2875.0);
    // 100 + 17.75 + 50.25 + 126.7875 - 0.01 + 20; aPat and aIrtra stay out.
    COMPARE_EXACT(s.Deducido, 314.78);
    COMPARE_EXACT(s.onet, 2560.22);   // 2875 - 314.7775

    // The Bono 14 sum only matters on a "BONO 14" payroll.
    COMPARE_EXACT(s.inputs.iBono14, 0.0);
    COMPARE_EXACT(s.inputs.iBase, 2500.0);

    // The saved line shows its stored quotas with their corrections.
    COMPARE_EXACT(s.inputs.oLab, 126.79);
    // Each corrected quota is the stored quota plus its correction: 126.79 − 0.01, 280.09 + 0.01
    // and 26.25 + 0.01. INTECAP has no correction and stays at 26.25.
    QCOMPARE(s.derived.cALab, 126.78);
    QCOMPARE(s.derived.cAPat, 280.10);
    QCOMPARE(s.derived.cAIrtra, 26.26);
    QCOMPARE(s.derived.cAIntecap, 26.25);
}

// Every stored total is the sum of the stored amounts above it on the
// receipt, so Devengado - Deducido is the net to the cent; the old totals,
// each rounded on its own from four decimals, could miss it by a cent.
void TestLineCalc::receiptsFoot_data()
{
    QTest::addColumn<LineHeader>("header");
    QTest::addColumn<LineInputs>("line");

    const LineHeader salary = salaryHeader();
    LineInputs l;

    // Ordinary pay 100.004 (down to 100.00) against two deductions of 5.003
    // that summed first made 10.006 (up to 10.01): 89.99 printed, 90.00 paid.
    l = LineInputs{};
    // 300.012 × 1 / 3 = 100.004.
    l.iBase = 300.012;
    l.PerBase = 3.0;
    l.PerTrab = 1.0;
    l.eAnticipos = 5.003;
    l.ePrestamos = 5.003;
    QTest::newRow("terms rounded apart") << salary << l;

    // Half a cent in the ordinary pay and in the quota.
    l = LineInputs{};
    // 1000.01 / 2 = 500.005, which is half a cent in the ordinary pay.
    l.iBase = 1000.01;
    l.PerBase = 2.0;
    l.PerTrab = 1.0;
    l.iBonifi = 125.005;
    QTest::newRow("halves at 0.005") << salary << l;

    // The demo payroll's kind of line: salary, incentive, overtime hours at
    // 1.5 and the quota over the gross pay.
    l = LineInputs{};
    l.iBase = 3877.77;
    l.PerBase = 30.0;
    l.PerTrab = 30.0;
    l.HorasExtras = 7;
    l.iBonifi = 250.0;
    l.ePrestamos = 75.33;
    QTest::newRow("overtime fractions") << salary << l;

    l = LineInputs{};
    l.iBase = 4321.09;
    l.PerBase = 30.0;
    l.PerTrab = 17.0;
    // Only FactorTrabajo is set, so the day correction runs against the FactorBase default.
    l.FactorTrabajo = 29;
    l.CalculoManual = 1;
    l.pIgss = 3.55;
    l.pIrtra = 0.5;
    l.pIntecap = 0.0;
    l.iOtrosIng = 33.333;
    QTest::newRow("own rates and day factor") << salary << l;

    l = LineInputs{};
    l.iBase = 2999.99;
    l.PerBase = 30.0;
    l.PerTrab = 30.0;
    l.aLab = -0.01;
    l.eDescLey = 123.456;
    l.eISR = 12.345;
    l.Caja_Ahorro = 10.005;
    QTest::newRow("correction, garnishment and ISR") << salary << l;
}

void TestLineCalc::receiptsFoot()
{
    QFETCH(LineHeader, header);
    QFETCH(LineInputs, line);

    const LineStored s = storeLine(header, line, std::nullopt);
    const LineInputs &in = s.inputs;
    // Converting to integer cents lets totals be summed and compared without floating-point drift.
    auto cents = [](double v) { return std::llround(v * 100.0); };
    // Everything stored is whole cents.
    for (double v : {s.oOrdi, s.oExtra, s.oBruto, s.oLab, s.oPat, s.Igss, s.Irtra, s.Intecap, s.Devengado, s.Deducido, s.onet,
                     in.iBonifi, in.iVacaciones, in.iAguinaldo, in.iOtrosIng, in.iBono14, in.iOtBonifi, in.eAnticipos,
                     in.ePrestamos, in.eDescLey, in.eDescCol, in.eDescCamp, in.Caja_Ahorro, in.eISR})
        QCOMPARE(v * 100.0, double(cents(v)));

    // Earned is the sum of all eight income columns in cents. Deducted includes the employee quota
    // and its correction aLab, but no employer correction.
    const qint64 earned = cents(s.oOrdi) + cents(s.oExtra) + cents(in.iBonifi) + cents(in.iBono14) + cents(in.iVacaciones)
                          + cents(in.iOtrosIng) + cents(in.iAguinaldo) + cents(in.iOtBonifi);
    const qint64 deducted = cents(in.eAnticipos) + cents(in.ePrestamos) + cents(in.eDescLey) + cents(in.eDescCol) + cents(in.eDescCamp)
                            + cents(s.oLab) + cents(in.aLab) + cents(in.Caja_Ahorro) + cents(in.eISR);
    QCOMPARE(cents(s.Devengado), earned);
    QCOMPARE(cents(s.Deducido), deducted);
    QCOMPARE(cents(s.onet), cents(s.Devengado) - cents(s.Deducido));
    QCOMPARE(cents(s.oBruto), cents(s.oOrdi) + cents(s.oExtra));
    // The employer total must equal its three stored parts to the cent.
    QCOMPARE(cents(s.oPat), cents(s.Igss) + cents(s.Irtra) + cents(s.Intecap));
    // What the line editor shows before saving is what is stored.
    const LineDerived shown = computeLine(header, line);
    QCOMPARE(cents(shown.Dev), cents(s.Devengado));
    QCOMPARE(cents(shown.Ded), cents(s.Deducido));
    QCOMPARE(cents(shown.Net), cents(s.onet));
}

void TestLineCalc::halfCentsStored_data()
{
    QTest::addColumn<double>("iBonifi");
    QTest::addColumn<double>("stored");

    QTest::newRow("0.125 stores 0.12") << 0.125 << 0.12;
    QTest::newRow("0.375 stores 0.38") << 0.375 << 0.38;
    // 0.12501 goes to 0.1250 at four decimals and then to the even cent 0.12, the same two-step
    // path that storedRound takes.
    QTest::newRow("0.12501 stores 0.12") << 0.12501 << 0.12;
}

void TestLineCalc::halfCentsStored()
{
    QFETCH(double, iBonifi);
    QFETCH(double, stored);

    LineHeader h = salaryHeader();
    // ChBoni puts the incentive into the quota base, so a rounding difference would also show up
    // in the quota.
    h.ChBoni = 1;
    LineInputs l = lineWithBase(1000.0);
    l.iBonifi = iBonifi;
    const LineStored s = storeLine(h, l, std::nullopt);
    COMPARE_EXACT(s.inputs.iBonifi, stored);
    // The rounded bonus, not the typed one, is what the line earns and what
    // bears the quota.
    COMPARE_EXACT(s.derived.cBonifi, stored);
    COMPARE_EXACT(s.Devengado, 1000.0 + stored);
}

void TestLineCalc::bono14_data()
{
    QTest::addColumn<std::optional<double>>("sum");
    QTest::addColumn<double>("iBono14");
    QTest::addColumn<double>("onet");

    // The line also carries a year-end bonus of 80 and an advance of 30.
    QTest::newRow("twelve months of 3000") << std::optional<double>(36000.0) << 3000.0 << 3050.0;
    QTest::newRow("six months of 3000") << std::optional<double>(18000.0) << 1500.0 << 1550.0;
    QTest::newRow("to cents without 4-decimal step") << std::optional<double>(36000.5) << 3000.04 << 3050.04;
    QTest::newRow("empty period") << std::optional<double>() << 0.0 << 50.0;
}

void TestLineCalc::bono14()
{
    QFETCH(std::optional<double>, sum);
    QFETCH(double, iBono14);
    QFETCH(double, onet);

    // iBono14 is typed as 999, but on a "BONO 14" payroll it is replaced by the sum divided by 12
    // and taken to cents. For example, 36000 / 12 = 3000 and 36000.5 / 12 ≈ 3000.0417, which
    // becomes 3000.04. With no sum, the Bono 14 is 0.
    LineInputs l;
    l.iBase = 3000.0;
    l.PerBase = 30.0;
    l.PerTrab = 30.0;
    l.iBonifi = 250.0;
    l.iOtBonifi = 100.0;
    l.eDescLey = 40.0;
    l.iAguinaldo = 80.0;
    l.eAnticipos = 30.0;
    l.iBono14 = 999.0;

    const LineStored first = storeLine(bono14Header(), l, sum);
    COMPARE_EXACT(first.inputs.iBono14, iBono14);
    COMPARE_EXACT(first.inputs.iBase, 0.0);
    COMPARE_EXACT(first.inputs.iBonifi, 0.0);
    COMPARE_EXACT(first.inputs.iOtBonifi, 0.0);
    // The base salary, the incentive, the other bonuses and eDescLey are zeroed in the stored
    // inputs. The year-end bonus and the advance stay, giving a net of 3000 + 80 − 30 = 3050.
    COMPARE_EXACT(first.inputs.eDescLey, 0.0);
    COMPARE_EXACT(first.oOrdi, 0.0);
    // Earned is the Bono 14 alone; net still counts every income column.
    COMPARE_EXACT(first.Devengado, iBono14);
    COMPARE_EXACT(first.onet, onet);

    // Feeding the stored inputs back into storeLine must change nothing, so saving a Bono 14 line
    // twice gives the same line.
    const LineStored second = storeLine(bono14Header(), first.inputs, sum);
    COMPARE_EXACT(second.inputs.iBono14, first.inputs.iBono14);
    COMPARE_EXACT(second.oOrdi, first.oOrdi);
    COMPARE_EXACT(second.oBruto, first.oBruto);
    COMPARE_EXACT(second.oLab, first.oLab);
    COMPARE_EXACT(second.oPat, first.oPat);
    COMPARE_EXACT(second.Devengado, first.Devengado);
    COMPARE_EXACT(second.Deducido, first.Deducido);
    COMPARE_EXACT(second.onet, first.onet);
}

void TestLineCalc::factorBaseZero_data()
{
    QTest::addColumn<int>("factorBase");
    QTest::addColumn<int>("factorTrabajo");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<double>("cOrdi");

    // validateLine refuses a zero FactorBase only while FactorTrabajo is nonzero. In every row,
    // computeLine must still give finite amounts.
    QTest::newRow("zero base, days worked") << 0 << 30 << true << 3000.0;
    QTest::newRow("zero base, negative days") << 0 << -2 << true << 3000.0;
    QTest::newRow("both zero") << 0 << 0 << false << 3000.0;
    QTest::newRow("defaults") << 30 << 30 << false << 3000.0;
    // 3000 minus 30 days at 3000 / 30 = 100 leaves 0.
    QTest::newRow("nothing worked") << 30 << 0 << false << 0.0;
}

void TestLineCalc::factorBaseZero()
{
    QFETCH(int, factorBase);
    QFETCH(int, factorTrabajo);
    QFETCH(bool, refused);
    QFETCH(double, cOrdi);

    LineInputs l;
    l.iBase = 3000.0;
    l.PerBase = 30.0;
    l.PerTrab = 30.0;
    l.FactorBase = factorBase;
    l.FactorTrabajo = factorTrabajo;

    const QString message = validateLine(l);
    if (refused)
        QCOMPARE(message,
                 u"El factor base no puede ser cero cuando el factor trabajado es distinto de cero ..."_s);
    else
        QVERIFY2(message.isEmpty(), qPrintable(message));

    const LineDerived d = computeLine(salaryHeader(), l);
    QVERIFY(std::isfinite(d.cOrdi));
    QCOMPARE(d.cOrdi, cOrdi);
    QVERIFY(std::isfinite(d.Net));
}

void TestLineCalc::noteAndCorrectedQuotas()
{
    LineInputs l = lineWithBase(1000.0);
    // The note is 301 characters. Only the first 255 are kept, so the trailing non-ASCII character
    // is dropped.
    l.Nota = QString(300, u'x') + u'ñ';
    l.oLab = 48.3;
    l.aLab = -0.01;
    l.Igss = 106.7;
    l.aPat = 0.01;
    l.Irtra = 10.0;
    l.Intecap = 10.0;
    l.aIntecap = -0.01;

    const LineDerived d = computeLine(salaryHeader(), l);
    QCOMPARE(d.cNota, QString(255, u'x'));
    // Each corrected quota is its stored quota plus its correction, for example 48.3 − 0.01 =
    // 48.29. IRTRA has no correction and stays at 10.
    QCOMPARE(d.cALab, 48.29);
    QCOMPARE(d.cAPat, 106.71);
    QCOMPARE(d.cAIrtra, 10.0);
    QCOMPARE(d.cAIntecap, 9.99);
    // Only the employee correction is deducted.
    QCOMPARE(d.Ded, 48.29);
}

// No application object is created.
QTEST_APPLESS_MAIN(TestLineCalc)
#include "tst_linecalc.moc"
