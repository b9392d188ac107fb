/*
 * Pure rounding helpers and the computed fields of payroll sheets, pay receipts and the salary
 * book, built from a line's stored amounts. Sheets round each term to four decimals with c4, and
 * round only the employee quota to cents. Receipts keep some amounts unrounded. The book sums
 * whole cents as integers, so its totals foot exactly.
 */
#include "payroll/core/payrollreportfields.h"

#include "base/core/textutil.h"
#include "payroll/core/linecalc.h"

#include <cmath>

namespace nomivar::reports {

double currency(double x)
{
    return payroll::round4(x);
}

double cents(double x)
{
    // Work on the four-decimal amount as whole ten-thousandths, so that a
    // value such as 10.005 (not exact in binary) is the half cent it stands for.
    const long long units = std::llrint(currency(x) * 10000.0);
    // For example, 10.005 gives 100050 units: 1000 whole cents and a rest of 50. 1000 is even, so
    // the result is 10.00. 10.015 gives 1001, which is odd, so it becomes 10.02. -10.015 gives
    // -1001 and a rest of -50, which becomes -10.02.
    long long whole = units / 100;
    const long long rest = units % 100;
    const long long away = units < 0 ? -1 : 1;
    if (std::llabs(rest) > 50 || (std::llabs(rest) == 50 && (whole % 2) != 0))
        whole += away;
    return double(whole) / 100.0;
}

namespace {

double c4(double x)
{
    return currency(x);
}

} // namespace

SheetFields sheetFields(const LineAmounts &a)
{
    SheetFields f;
    f.cOrdi = c4(a.oOrdi);
    f.cExtra = c4(a.oExtra);
    f.cBruto = f.cOrdi + f.cExtra;
    // Of the sheet fields, only the employee quota is rounded to cents.
    f.cLab = cents(c4(c4(a.oLab) + c4(a.aLab)));
    f.cPat = c4(c4(a.oPat) + c4(a.aPat));
    // This sum is not rounded.
    f.cOtrosDesc = a.eDescLey + a.eDescCol + a.eDescCamp;
    f.dev = c4(a.Devengado);
    f.ded = c4(a.Deducido);
    f.net = c4(a.onet);
    f.cPatronal = c4(c4(a.Igss) + c4(a.Irtra) + c4(a.Intecap) + c4(a.aPat) + c4(a.aIrtra) + c4(a.aIntecap));
    // A line that pays nothing (or has no base) shows no daily wage.
    if (f.net != 0 && a.PerTrab != 0 && a.iBase != 0 && a.PerBase != 0)
        f.dailyWage = c4(c4(a.iBase) / c4(a.PerBase));
    return f;
}

ReceiptFields receiptFields(const LineAmounts &a)
{
    ReceiptFields f;
    f.cOrdi = a.oOrdi;
    f.cExtra = a.oExtra;
    f.cBruto = f.cOrdi + f.cExtra;
    f.cLab = c4(c4(a.oLab) + c4(a.aLab));
    f.cPat = c4(a.oPat);
    f.cOtrosDesc = a.eDescLey + a.eDescCol + a.eDescCamp;
    f.oDev = c4(a.Devengado);
    f.oDed = c4(a.Deducido);
    return f;
}

BookFields bookFields(const LineAmounts &a)
{
    using payroll::centsToAmount;
    using payroll::storedCents;
    BookFields f;
    if (a.iBase != 0 && a.PerBase != 0)
        f.cordi = a.oOrdi;
    f.cextra = a.oExtra;
    f.cbruto = centsToAmount(storedCents(a.oOrdi) + storedCents(a.oExtra));
    const qint64 lab = storedCents(a.oLab) + storedCents(a.aLab);
    f.clab = centsToAmount(lab);
    f.cpatronal = c4(c4(a.Igss) + c4(a.Irtra) + c4(a.Intecap) + c4(a.aPat) + c4(a.aIrtra) + c4(a.aIntecap));
    const qint64 others = storedCents(a.eDescLey) + storedCents(a.eDescCol) + storedCents(a.eDescCamp);
    f.cOtrosDesc = centsToAmount(others);
    const qint64 dev = storedCents(a.oOrdi) + storedCents(a.oExtra) + storedCents(a.iBonifi) + storedCents(a.iBono14)
                       + storedCents(a.iVacaciones) + storedCents(a.iOtrosIng) + storedCents(a.iAguinaldo) + storedCents(a.iOtBonifi);
    const qint64 ded = lab + others + storedCents(a.eISR) + storedCents(a.eAnticipos) + storedCents(a.ePrestamos)
                       + storedCents(a.Caja_Ahorro);
    f.dev = centsToAmount(dev);
    f.ded = centsToAmount(ded);
    // Net is the cents difference of the recomputed totals, not the stored onet.
    f.net = centsToAmount(dev - ded);
    f.iAguiBono = centsToAmount(storedCents(a.iAguinaldo) + storedCents(a.iBono14));
    return f;
}

} // namespace nomivar::reports
