#include "payroll/core/corrections.h"
#include "payroll/core/linecalc.h"

#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(nomivar::payroll::Contribution)

using namespace Qt::Literals::StringLiterals;
using namespace nomivar::payroll;

namespace {

CorrectionRates guatemalaRates()
{
    CorrectionRates r;
    r.PorLabIGSS = 4.83;
    r.pIgss = 10.67;
    r.pIrtra = 1.0;
    r.pIntecap = 1.0;
    return r;
}

// Ten employees whose own quotas, rounded line by line, overshoot the
// employee quota of the total gross pay by three cents.
QList<CorrectionLine> storedPayroll()
{
    static const double gross[] = {1071.97, 1382.68, 1050.44, 1087.73, 1089.55,
                                   1162.90, 1381.27, 1221.03, 1222.78, 1050.63};
    LineHeader h;
    h.PorLabIGSS = 4.83;
    h.pIgss = 10.67;
    h.pIrtra = 1.0;
    h.pIntecap = 1.0;
    h.PorPatIGSS = 12.67;
    h.CODCATEGORIA = u"SALARIOS"_s;

    QList<CorrectionLine> lines;
    int id = 100;
    for (double g : gross) {
        LineInputs in;
        in.iBase = g;
        const LineStored s = storeLine(h, in, std::nullopt);
        CorrectionLine l;
        l.DETPLAID = ++id;
        l.oLab = s.oLab;
        l.Igss = s.Igss;
        l.Irtra = s.Irtra;
        l.Intecap = s.Intecap;
        l.oBruto = s.oBruto;
        lines.append(l);
    }
    return lines;
}

double &column(CorrectionLine &line, Contribution c)
{
    switch (c) {
    case Contribution::Lab:
        return line.aLab;
    case Contribution::Pat:
        return line.aPat;
    case Contribution::Irtra:
        return line.aIrtra;
    case Contribution::Intecap:
        break;
    }
    return line.aIntecap;
}

// What the caller does with a run: save each written correction.
void apply(QList<CorrectionLine> &lines, const QList<CorrectionWrite> &writes, Contribution c)
{
    for (const CorrectionWrite &w : writes) {
        for (CorrectionLine &l : lines) {
            if (l.DETPLAID == w.DETPLAID)
                column(l, c) = w.correction;
        }
    }
}

QList<CorrectionLine> numberedLines(int count)
{
    QList<CorrectionLine> lines;
    for (int i = 1; i <= count; ++i) {
        CorrectionLine l;
        l.DETPLAID = i;
        l.aLab = 0.01; // an earlier correction, replaced when the run reaches it
        lines.append(l);
    }
    return lines;
}

// Four lines of 1000 whose employee quotas sum seven cents short.
QList<CorrectionLine> sevenCentsShort()
{
    QList<CorrectionLine> lines;
    const double oLab[] = {48.28, 48.28, 48.28, 48.29};
    for (int i = 0; i < 4; ++i) {
        CorrectionLine l;
        l.DETPLAID = i + 1;
        l.oLab = oLab[i];
        l.oBruto = 1000.0;
        lines.append(l);
    }
    return lines;
}

} // namespace

class TestCorrections : public QObject
{
    Q_OBJECT

private slots:
    void totals();
    void totalsRateToFourDecimals();
    void totalsWithoutRatesOrLines();
    void adjustmentRun_data();
    void adjustmentRun();
    void adjustmentClosesDifference_data();
    void adjustmentClosesDifference();
    void adjustmentLeavesRemainderAndRunsAgain();
};

void TestCorrections::totals()
{
    const QList<CorrectionLine> lines = storedPayroll();
    const std::optional<CorrectionTotals> t = correctionTotals(guatemalaRates(), lines);
    QVERIFY(t.has_value());

    QCOMPARE(t->sbruto, 11720.98);
    QCOMPARE(t->porlab1, 0.0483);
    QCOMPARE(t->porpat, 0.1067);
    QCOMPARE(t->porirtra, 0.01);
    QCOMPARE(t->porintecap, 0.01);
    QCOMPARE(t->sdlab, 566.12);      // 566.123334
    QCOMPARE(t->slab, 566.15);
    QCOMPARE(t->diflab, -0.03);
    QCOMPARE(t->sdirtra, 117.21);    // 117.2098
    QCOMPARE(t->sdintecap, 117.21);
    QCOMPARE(t->sdpat, 1250.63);     // 1250.628566
    QCOMPARE(t->difirtra, -0.01);
    QCOMPARE(t->difintecap, -0.01);
    // 1089.55 x 10.67 % = 116.254985 -> 116.2550, whose binary form lies
    // below the half: 116.25, so the lines sum 1250.61.
    QCOMPARE(t->spat, 1250.61);
    QCOMPARE(t->difpat, 0.02);
}

void TestCorrections::totalsRateToFourDecimals()
{
    CorrectionRates rates;
    rates.PorLabIGSS = 4.8375;
    CorrectionLine l;
    l.oLab = 483.75;
    l.aLab = 0.01;
    l.oBruto = 10000.0;

    const std::optional<CorrectionTotals> t = correctionTotals(rates, {l});
    QVERIFY(t.has_value());
    QCOMPARE(t->porlab1, 0.048375);
    QCOMPARE(t->slab, 483.76);
    QCOMPARE(t->sdlab, 484.0); // 0.0484 x 10000, not 483.75
    QCOMPARE(t->diflab, 0.24);
}

void TestCorrections::totalsWithoutRatesOrLines()
{
    QVERIFY(!correctionTotals(guatemalaRates(), {}).has_value());

    // A bonus payroll: no rates, so no quotas and nothing to correct.
    CorrectionLine l;
    l.oBruto = 3000.0;
    const std::optional<CorrectionTotals> t = correctionTotals(CorrectionRates{}, {l, l});
    QVERIFY(t.has_value());
    QCOMPARE(t->sbruto, 6000.0);
    for (double v : {t->sdlab, t->sdpat, t->sdirtra, t->sdintecap, t->diflab, t->difpat, t->difirtra,
                     t->difintecap})
        QCOMPARE(v, 0.0);
}

void TestCorrections::adjustmentRun_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<double>("difference");
    QTest::addColumn<int>("written");
    QTest::addColumn<double>("cent");

    QTest::newRow("-0.03 over 10 lines") << 10 << -0.03 << 3 << -0.01;
    QTest::newRow("0.05 over 10 lines") << 10 << 0.05 << 5 << 0.01;
    QTest::newRow("-0.05 over 10 lines") << 10 << -0.05 << 5 << -0.01;
    QTest::newRow("0.07 over 4 lines") << 4 << 0.07 << 4 << 0.01;
    QTest::newRow("0.07 over 10 lines, not an eighth") << 10 << 0.07 << 7 << 0.01;
    QTest::newRow("0.29 over 40 lines") << 40 << 0.29 << 29 << 0.01;
    QTest::newRow("-1.13 over 200 lines") << 200 << -1.13 << 113 << -0.01;
    QTest::newRow("no difference") << 10 << 0.0 << 0 << 0.0;
    QTest::newRow("no lines") << 0 << 0.05 << 0 << 0.0;
}

void TestCorrections::adjustmentRun()
{
    QFETCH(int, lineCount);
    QFETCH(double, difference);
    QFETCH(int, written);
    QFETCH(double, cent);

    const QList<CorrectionWrite> writes = nomivar::payroll::adjustmentRun(numberedLines(lineCount), difference);
    QCOMPARE(writes.size(), written);
    for (int i = 0; i < writes.size(); ++i) {
        QCOMPARE(writes.at(i).DETPLAID, i + 1);
        QCOMPARE(writes.at(i).correction, cent);
    }
}

void TestCorrections::adjustmentClosesDifference_data()
{
    QTest::addColumn<Contribution>("contribution");

    QTest::newRow("employee IGSS") << Contribution::Lab;
    QTest::newRow("employer IGSS") << Contribution::Pat;
    QTest::newRow("IRTRA") << Contribution::Irtra;
    QTest::newRow("INTECAP") << Contribution::Intecap;
}

void TestCorrections::adjustmentClosesDifference()
{
    QFETCH(Contribution, contribution);

    QList<CorrectionLine> lines = storedPayroll();
    const double before = differenceOf(*correctionTotals(guatemalaRates(), lines), contribution);
    QVERIFY2(before != 0.0, "the payroll must have something to correct");

    const QList<CorrectionWrite> writes = nomivar::payroll::adjustmentRun(lines, before);
    QCOMPARE(writes.size(), qRound(std::abs(before) * 100.0));
    apply(lines, writes, contribution);

    const CorrectionTotals after = *correctionTotals(guatemalaRates(), lines);
    QCOMPARE(differenceOf(after, contribution), 0.0);
    // The other contributions are untouched.
    for (Contribution other : {Contribution::Lab, Contribution::Pat, Contribution::Irtra, Contribution::Intecap}) {
        if (other != contribution)
            QCOMPARE(differenceOf(after, other),
                     differenceOf(*correctionTotals(guatemalaRates(), storedPayroll()), other));
    }
}

void TestCorrections::adjustmentLeavesRemainderAndRunsAgain()
{
    QList<CorrectionLine> lines = sevenCentsShort();
    const CorrectionRates rates = guatemalaRates();
    QCOMPARE(correctionTotals(rates, lines)->diflab, 0.07);

    apply(lines, nomivar::payroll::adjustmentRun(lines, 0.07), Contribution::Lab);
    const CorrectionTotals first = *correctionTotals(rates, lines);
    QCOMPARE(first.slab, 193.17);
    QCOMPARE(first.diflab, 0.03);

    // The second run sees the three cents left and sets the first three
    // lines again to one cent, not two.
    const QList<CorrectionWrite> again = nomivar::payroll::adjustmentRun(lines, first.diflab);
    QCOMPARE(again.size(), 3);
    apply(lines, again, Contribution::Lab);
    for (const CorrectionLine &l : lines)
        QCOMPARE(l.aLab, 0.01);
    QCOMPARE(correctionTotals(rates, lines)->diflab, 0.03);
}

QTEST_APPLESS_MAIN(TestCorrections)
#include "tst_corrections.moc"
