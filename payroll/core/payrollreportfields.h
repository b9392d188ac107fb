#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Computed fields of the payroll reports. Pure arithmetic over the stored
// columns; nothing here reads the database or throws.
namespace nomivar::reports {

// Four-decimal fixed point that money steps work in (ties to even).
double currency(double x);
// Cents of the four-decimal amount, an exact half going to the even cent.
double cents(double x);

// The stored columns the computed fields read (NULL read as 0).
struct LineAmounts
{
    double iBase = 0, PerBase = 0, PerTrab = 0, HorasExtras = 0;
    double DiasBase = 0, HorasBase = 0, ExtrasBase = 0;
    double iVacaciones = 0, iAguinaldo = 0, iBonifi = 0, iOtrosIng = 0, iBono14 = 0;
    double eAnticipos = 0, ePrestamos = 0, eDescLey = 0, eDescCol = 0, eDescCamp = 0;
    double oOrdi = 0, oExtra = 0, oLab = 0, oPat = 0, onet = 0;
    double Igss = 0, Irtra = 0, Intecap = 0, Devengado = 0, Deducido = 0;
    double aLab = 0, aPat = 0, aIrtra = 0, aIntecap = 0;
    double eISR = 0, iOtBonifi = 0, Caja_Ahorro = 0;
};

// Payroll sheets and the bonus sheet (also used to fill the fields the
// other sheets and the salary history declare).
struct SheetFields
{
    double cOrdi = 0, cExtra = 0, cBruto = 0, cLab = 0, cPat = 0, cOtrosDesc = 0;
    double dev = 0, ded = 0, net = 0, cPatronal = 0, dailyWage = 0;
};
SheetFields sheetFields(const LineAmounts &a);

// Pay receipts: the employee quota is not rounded to cents and the employer
// quota leaves out its adjustment.
struct ReceiptFields
{
    double cOrdi = 0, cExtra = 0, cBruto = 0, cLab = 0, cPat = 0, cOtrosDesc = 0;
    double oDev = 0, oDed = 0;
};
ReceiptFields receiptFields(const LineAmounts &a);

// Salary book: the line's stored amounts, so that the book foots to the
// receipt; `cordi` stays empty when base salary or base period is 0.
struct BookFields
{
    std::optional<double> cordi;
    double cextra = 0, cbruto = 0, clab = 0, cpatronal = 0, cOtrosDesc = 0;
    double dev = 0, ded = 0, net = 0, iAguiBono = 0;
};
BookFields bookFields(const LineAmounts &a);

} // namespace nomivar::reports
