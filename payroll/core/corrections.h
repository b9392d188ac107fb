#pragma once

#include <QList>

#include <optional>

// Cent corrections of a payroll's quotas: each line rounds its own quotas,
// so their sum can miss the quota of the payroll's total gross pay by a few
// cents. Pure arithmetic; amounts in quetzales, rates in percent. Nothing
// here throws.

namespace nomivar::payroll {

// The payroll columns the totals read, in percent.
struct CorrectionRates
{
    double PorLabIGSS = 0.0;
    double pIgss = 0.0;
    double pIrtra = 0.0;
    double pIntecap = 0.0;
};

// The stored columns of one line (`detpla`) the totals read.
struct CorrectionLine
{
    int DETPLAID = 0;
    double oLab = 0.0;
    double aLab = 0.0;
    double Igss = 0.0;
    double aPat = 0.0;
    double Irtra = 0.0;
    double aIrtra = 0.0;
    double Intecap = 0.0;
    double aIntecap = 0.0;
    double oBruto = 0.0;
};

struct CorrectionTotals
{
    double slab = 0.0;       // sum of oLab + aLab
    double spat = 0.0;       // sum of Igss + aPat
    double sirtra = 0.0;     // sum of Irtra + aIrtra
    double sintecap = 0.0;   // sum of Intecap + aIntecap
    double sbruto = 0.0;     // sum of oBruto
    double porlab1 = 0.0;    // PorLabIGSS / 100 (a fraction, not percent)
    double porpat = 0.0;     // pIgss / 100
    double porirtra = 0.0;   // pIrtra / 100
    double porintecap = 0.0; // pIntecap / 100
    double sdlab = 0.0;      // expected: round2(round4(rate) * round4(sbruto))
    double sdpat = 0.0;
    double sdirtra = 0.0;
    double sdintecap = 0.0;
    double diflab = 0.0;     // round2(expected - line sum)
    double difpat = 0.0;
    double difirtra = 0.0;
    double difintecap = 0.0;
};

// No value for a payroll without lines. The expected totals are on the gross
// pay alone, whatever the inclusion switches.
std::optional<CorrectionTotals> correctionTotals(const CorrectionRates &rates,
                                                 const QList<CorrectionLine> &lines);

enum class Contribution { Lab, Pat, Irtra, Intecap };

// The difference of a contribution: diflab, difpat, difirtra, difintecap.
double differenceOf(const CorrectionTotals &totals, Contribution c);

// A line to edit in an adjustment run and its new correction.
struct CorrectionWrite
{
    int DETPLAID = 0;
    double correction = 0.0;
};

// The adjustment run: the whole cents of `difference` are spread one cent
// per line over the first lines, in the order given (the line list's,
// employee name), each replacing the line's earlier correction; later lines
// keep theirs. Returns the lines to edit, in that order: the caller saves
// each through the line rules and stops at the first refusal. A difference
// of 0 gives nothing.
QList<CorrectionWrite> adjustmentRun(const QList<CorrectionLine> &lines, double difference);

} // namespace nomivar::payroll
