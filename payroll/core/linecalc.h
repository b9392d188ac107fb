#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Arithmetic of one payroll line (`detpla`) against its payroll (`pla`).
// No database and no widgets: the payroll services map rows to these plain
// structs and back. Field names are the column names.
//
// Units: amounts in quetzales (double); rates in percent written as plain
// numbers (4.83 means 4.83 %); PerBase/PerTrab in periods or days;
// FactorBase/FactorTrabajo in whole days; HorasExtras in whole hours;
// DiasBase in days and HorasBase in hours. Flags are 1 = yes. A NULL column
// is passed as 0 (or an empty string). Nothing here throws.

namespace nomivar::payroll {

// Fixed point with 4 decimals: scaled by 10000, nearest integer, ties to even.
double round4(double x);
// Cents: x * 100 in long double, nearest integer with ties to even, * 0.01.
// Relies on the default FE_TONEAREST rounding mode, which nothing changes.
double round2(double x);
// What a stored result receives: round2(round4(x)); 0.12501 -> 0.1250 -> 0.12.
double storedRound(double x);
// storedRound(x) as a whole number of cents.
qint64 storedCents(double x);
// Cents back to quetzales, as round2 forms its result.
double centsToAmount(qint64 cents);

// The payroll columns a line reads.
struct LineHeader
{
    double PorLabIGSS = 0.0; // employee IGSS, percent
    double PorPatIGSS = 0.0; // employer total (pIgss + pIrtra + pIntecap), percent
    double pIgss = 0.0;      // employer IGSS, percent
    double pIrtra = 0.0;     // percent
    double pIntecap = 0.0;   // percent
    int DiasBase = 0;        // days the base salary is divided into for overtime
    int HorasBase = 0;       // hours the daily value is divided into
    double ExtrasBase = 0.0; // factor applied to the hourly value
    int ChVaca = 0;          // 1: iVacaciones enters the IGSS base
    int ChAgui = 0;          // 1: iAguinaldo enters the IGSS base
    int ChBoni = 0;          // 1: iBonifi enters the IGSS base
    int ChOtros = 0;         // 1: iOtrosIng enters the IGSS base
    int ChBono14 = 0;        // 1: iBono14 enters the IGSS base
    QString CODCATEGORIA;    // "BONO 14" lines recompute iBono14 on save
};

// The line columns the computation reads or the save writes back. The
// defaults are those of a new line.
struct LineInputs
{
    double iBase = 0.0;
    double PerBase = 0.0;
    double PerTrab = 0.0;
    int FactorBase = 30;    // days
    int FactorTrabajo = 30; // days
    int HorasExtras = 0;    // hours

    double iVacaciones = 0.0;
    double iAguinaldo = 0.0;
    double iBonifi = 0.0;
    double iOtrosIng = 0.0;
    double iBono14 = 0.0;
    double iOtBonifi = 0.0;

    double eAnticipos = 0.0;
    double ePrestamos = 0.0;
    double eDescLey = 0.0;
    double eDescCol = 0.0;
    double eDescCamp = 0.0;
    double Caja_Ahorro = 0.0;
    double eISR = 0.0;      // income tax withheld; never a legal deduction

    int CalculoManual = 0;  // 1: the three rates below replace the payroll's
    double pIgss = 0.0;     // employee IGSS rate of the line, percent
    double pIrtra = 0.0;    // percent
    double pIntecap = 0.0;  // percent

    // Stored quotas and their cent corrections (the latter written by the
    // adjustment run); read for the corrected quotas shown in the grid.
    double oLab = 0.0;
    double Igss = 0.0;
    double Irtra = 0.0;
    double Intecap = 0.0;
    double aLab = 0.0;
    double aPat = 0.0;
    double aIrtra = 0.0;
    double aIntecap = 0.0;

    QString Nota;
};

// Values derived from a line, recomputed whenever an input changes.
struct LineDerived
{
    double cOrdi = 0.0;      // ordinary pay, 4 decimals
    double cExtra = 0.0;     // overtime pay
    double cBonifi = 0.0;    // incentive bonus
    double cBruto = 0.0;     // cOrdi + cExtra
    double cLab = 0.0;       // employee IGSS quota
    double cIntecap = 0.0;
    double cIrtra = 0.0;
    double cIgssPat = 0.0;   // employer IGSS quota
    double cPat = 0.0;       // employer total, 4 decimals
    double cOtrosDesc = 0.0; // legal + school + camp deductions, each to the cent
    // The totals add up the amounts as they are stored (each to the cent), so
    // that a receipt foots: Net is exactly Dev - Ded.
    double Dev = 0.0;        // total earned
    double Ded = 0.0;        // total deducted (includes aLab and eISR)
    double Net = 0.0;        // Dev - Ded
    QString cNota;           // Nota cut to 255 characters
    double cALab = 0.0;      // oLab + aLab
    double cAPat = 0.0;      // Igss + aPat
    double cAIrtra = 0.0;    // Irtra + aIrtra
    double cAIntecap = 0.0;  // Intecap + aIntecap
};

// Results a save stores, besides the inputs it rewrites.
struct LineStored
{
    LineInputs inputs; // as saved: Bono 14 changes, rounded iBonifi, and the
                       // new oLab/Igss/Irtra/Intecap
    double oOrdi = 0.0;
    double oExtra = 0.0;
    double oBruto = 0.0;
    double oLab = 0.0;
    double oPat = 0.0;
    double Igss = 0.0;
    double Irtra = 0.0;
    double Intecap = 0.0;
    double Devengado = 0.0;
    double Deducido = 0.0;
    double onet = 0.0;
    LineDerived derived; // of the saved line, for display
};

// Empty when the line can be saved; otherwise the message refusing it. A
// FactorBase of 0 with another FactorTrabajo would divide by zero; amounts,
// days, hours and own rates must be within their bounds (salary and bonuses
// never negative).
QString validateLine(const LineInputs &line);

// The derived values, in the order and precisions of the line rules. An
// invalid day-factor pair (see validateLine) skips that correction.
LineDerived computeLine(const LineHeader &header, const LineInputs &line);

// The save of a line: on a "BONO 14" payroll iBono14 = round2(S / 12) with
// S = bono14Sum (the employee's included ordinary pay of the period; no value
// means an empty sum, 0), and eDescLey, iBonifi, iBase, iOtBonifi = 0; then
// every money input and every computed amount receive stored rounding, and
// the totals are sums of those stored amounts: oBruto = oOrdi + oExtra,
// oPat = Igss + Irtra + Intecap, Devengado and Deducido the stored incomes
// and deductions, onet = Devengado - Deducido. A "BONO 14" line shows
// iBono14 alone as Devengado (its net still counts every income).
// bono14Sum is ignored on other payrolls. Callers refuse the save first when
// validateLine() is not empty.
LineStored storeLine(const LineHeader &header, LineInputs line, std::optional<double> bono14Sum);

} // namespace nomivar::payroll
