/*
 * Works out how far the quotas summed over a payroll's lines miss the quota of its total gross
 * pay, and which lines take a cent to close the gap. correctionTotals adds the line columns as
 * whole ten-thousandths, works out the expected quotas from the percent rates and keeps the
 * differences. differenceOf picks one of them, and adjustmentRun turns it into one-cent writes.
 */
#include "payroll/core/corrections.h"

#include "payroll/core/linecalc.h"

#include <cmath>

namespace nomivar::payroll {

namespace {

// The stored columns carry cents, so summing them as ten-thousandths is
// exact and the sums show no binary residue.
qint64 units4(double x)
{
    // Rounded to the nearest integer: 12.34 becomes 123400.
    return static_cast<qint64>(std::nearbyintl(static_cast<long double>(x) * 10000.0L));
}

double fromUnits4(qint64 u)
{
    return static_cast<double>(u) / 10000.0;
}

double expected(double rate, double sbruto)
{
    // Rate and gross are each rounded to four places before the product is rounded to cents. A
    // rate of 0.0483 on a gross of 10000.00 gives 483.00.
    return round2(round4(rate) * round4(sbruto));
}

} // namespace

std::optional<CorrectionTotals> correctionTotals(const CorrectionRates &rates,
                                                 const QList<CorrectionLine> &lines)
{
    if (lines.isEmpty())
        return std::nullopt;

    qint64 lab = 0, pat = 0, irtra = 0, intecap = 0, bruto = 0;
    for (const CorrectionLine &l : lines) {
        lab += units4(l.oLab) + units4(l.aLab);
        pat += units4(l.Igss) + units4(l.aPat);
        irtra += units4(l.Irtra) + units4(l.aIrtra);
        intecap += units4(l.Intecap) + units4(l.aIntecap);
        bruto += units4(l.oBruto);
    }

    CorrectionTotals t;
    t.slab = fromUnits4(lab);
    t.spat = fromUnits4(pat);
    t.sirtra = fromUnits4(irtra);
    t.sintecap = fromUnits4(intecap);
    t.sbruto = fromUnits4(bruto);
    // Percent becomes a fraction: 4.83 gives 0.0483.
    t.porlab1 = rates.PorLabIGSS / 100.0;
    t.porpat = rates.pIgss / 100.0;
    t.porirtra = rates.pIrtra / 100.0;
    t.porintecap = rates.pIntecap / 100.0;
    t.sdlab = expected(t.porlab1, t.sbruto);
    t.sdpat = expected(t.porpat, t.sbruto);
    t.sdirtra = expected(t.porirtra, t.sbruto);
    t.sdintecap = expected(t.porintecap, t.sbruto);
    // A positive difference means the lines together fall short of the expected quota.
    t.diflab = round2(t.sdlab - t.slab);
    t.difpat = round2(t.sdpat - t.spat);
    t.difirtra = round2(t.sdirtra - t.sirtra);
    t.difintecap = round2(t.sdintecap - t.sintecap);
    return t;
}

double differenceOf(const CorrectionTotals &totals, Contribution c)
{
    switch (c) {
    case Contribution::Lab:
        return totals.diflab;
    case Contribution::Pat:
        return totals.difpat;
    case Contribution::Irtra:
        return totals.difirtra;
    case Contribution::Intecap:
        return totals.difintecap;
    }
    return 0.0;
}

QList<CorrectionWrite> adjustmentRun(const QList<CorrectionLine> &lines, double difference)
{
    const double cent = difference < 0.0 ? -0.01 : 0.01;
    // Counted as a whole number: |0.07| * 100 is 7.000000000000001 in
    // binary and would correct an eighth line.
    const qint64 cents = std::llround(std::fabs(difference) * 100.0);

    QList<CorrectionWrite> writes;
    for (const CorrectionLine &l : lines) {
        // At most one write per line. For -0.03 over five lines, the first three get -0.01. With
        // more cents than lines, only as many writes as lines come out.
        if (writes.size() >= cents)
            break;
        writes.append({l.DETPLAID, cent});
    }
    return writes;
}

} // namespace nomivar::payroll
