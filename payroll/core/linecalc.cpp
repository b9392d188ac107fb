/*
 * Validates a payroll line's inputs, derives its amounts and rounds them for storage. validateLine
 * returns the first refusal text, or an empty string when the line is accepted. computeLine
 * derives ordinary and overtime pay, the worker's and employer's quotas on a base chosen by the
 * header's switches, and cent-exact totals. storeLine rounds the inputs and calls computeLine,
 * writes the stored quotas back into the inputs, then calls computeLine again so the derived
 * accumulated quotas include them.
 */
#include "payroll/core/linecalc.h"
#include "base/core/bounds.h"

#include <QtGlobal>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace nomivar::payroll {

namespace {

// Amounts in ten-thousandths. Sums of "each term to 4 decimals" are done in
// these units so that they are exact, as fixed-point money would be.
qint64 units4(double x)
{
    Q_ASSERT(std::isfinite(x));
    // Scaling in long double and rounding to the nearest unit, e.g. 1.23456 gives 12345.6, then
    // 12346 units, which is 1.2346.
    return static_cast<qint64>(std::nearbyintl(static_cast<long double>(x) * 10000.0L));
}

double fromUnits4(qint64 u)
{
    return static_cast<double>(u) / 10000.0;
}

double rateOf(double b, double rate)
{
    // A zero rate yields exactly zero without multiplying the base.
    return rate == 0.0 ? 0.0 : b * rate / 100.0;
}

bool factorsValid(const LineInputs &line)
{
    // A zero FactorBase is accepted only when FactorTrabajo is also zero, so the factor step in
    // computeLine, which divides by FactorBase, is never reached then.
    return line.FactorBase != 0 || line.FactorTrabajo == line.FactorBase;
}

} // namespace

double round4(double x)
{
    // Infinities and NaN are returned as they are, before units4's finiteness assertion.
    if (!std::isfinite(x))
        return x;
    return fromUnits4(units4(x));
}

double round2(double x)
{
    const long double cents = std::nearbyintl(static_cast<long double>(x) * 100.0L);
    return static_cast<double>(cents * 0.01L);
}

double storedRound(double x)
{
    // Rounding first to four decimals, then to cents, is the rounding every stored amount
    // receives.
    return round2(round4(x));
}

qint64 storedCents(double x)
{
    Q_ASSERT(std::isfinite(x));
    // Gives the cents that storedRound would keep, as an integer, so that sums of terms are exact.
    return static_cast<qint64>(std::nearbyintl(static_cast<long double>(round4(x)) * 100.0L));
}

double centsToAmount(qint64 cents)
{
    return static_cast<double>(static_cast<long double>(cents) * 0.01L);
}

QString validateLine(const LineInputs &line)
{
    if (!factorsValid(line))
        return u"El factor base no puede ser cero cuando el factor trabajado es distinto de cero ..."_s;

    using bounds::Sign;
    // Pay and bonuses are never below zero; other incomes and the deductions
    // may be (a correction, a refund), within what a money column holds.
    const struct
    {
        double value;
        const char16_t *caption;
        Sign sign;
    } amounts[] = {
        {line.iBase, u"Sueldo base", Sign::NonNegative},
        {line.iVacaciones, u"Vacaciones", Sign::NonNegative},
        {line.iAguinaldo, u"Aguinaldo", Sign::NonNegative},
        {line.iBonifi, u"Bonificación incentivo", Sign::NonNegative},
        {line.iBono14, u"Bono 14", Sign::NonNegative},
        {line.iOtBonifi, u"Otras bonificaciones", Sign::NonNegative},
        {line.iOtrosIng, u"Otros ingresos", Sign::Any},
        {line.eAnticipos, u"Anticipos", Sign::Any},
        {line.ePrestamos, u"Préstamos", Sign::Any},
        {line.eDescLey, u"Descuentos de ley", Sign::Any},
        {line.eDescCol, u"Descuento colegio", Sign::Any},
        {line.eDescCamp, u"Descuento campo", Sign::Any},
        {line.Caja_Ahorro, u"Caja de ahorro", Sign::Any},
        {line.eISR, u"ISR", Sign::Any},
    };
    // The first refusal in table order is returned, and the rest are not checked.
    for (const auto &a : amounts) {
        const QString refusal = bounds::money(a.value, QString::fromUtf16(a.caption), a.sign);
        if (!refusal.isEmpty())
            return refusal;
    }
    for (const QString &refusal : {bounds::baseDays(line.PerBase, u"Período base"_s, true),
                                   bounds::days(line.PerTrab, u"Período trabajado"_s),
                                   bounds::hours(line.HorasExtras, u"Horas extras"_s)})
        if (!refusal.isEmpty())
            return refusal;
    // The line's own rates are bounded only when CalculoManual is 1, the only case in which
    // computeLine uses them instead of the header's.
    if (line.CalculoManual == 1)
        for (const QString &refusal : {bounds::rate(line.pIgss, u"Cuota laboral del IGSS"_s),
                                       bounds::rate(line.pIrtra, u"Cuota del IRTRA"_s),
                                       bounds::rate(line.pIntecap, u"Cuota del INTECAP"_s)})
            if (!refusal.isEmpty())
                return refusal;
    return {};
}

LineDerived computeLine(const LineHeader &header, const LineInputs &line)
{
    LineDerived d;
    const double iBase = line.iBase;

    double ordi = iBase;
    // Pay is prorated by period: iBase 3000, PerBase 30, PerTrab 15 gives 1500; if either period
    // is zero, the full iBase counts.
    if (line.PerBase != 0.0 && line.PerTrab != 0.0)
        ordi = iBase == 0.0 ? 0.0 : iBase / line.PerBase * line.PerTrab;
    // Adds the pay of the factor difference: iBase 3000, FactorBase 30, FactorTrabajo 31 adds 100.
    if (line.FactorTrabajo != line.FactorBase && factorsValid(line))
        ordi = ordi + round4(iBase) / line.FactorBase * (line.FactorTrabajo - line.FactorBase);
    d.cOrdi = round4(ordi);

    // Hourly pay times the overtime multiplier times hours: 3000 / 30 / 8 = 12.5, times ExtrasBase
    // 1.5, times 10 hours gives 187.5; the amount stays zero when days or hours are zero.
    if (header.DiasBase != 0 && header.HorasBase != 0)
        d.cExtra = iBase / header.DiasBase / header.HorasBase * header.ExtrasBase * line.HorasExtras;

    d.cBonifi = line.iBonifi;
    d.cBruto = d.cOrdi + d.cExtra;

    // The quota base is gross pay plus each income whose header switch equals 1.
    double base = d.cBruto;
    if (header.ChVaca == 1)
        base += line.iVacaciones;
    if (header.ChAgui == 1)
        base += line.iAguinaldo;
    if (header.ChBoni == 1)
        base += d.cBonifi;
    if (header.ChOtros == 1)
        base += line.iOtrosIng;
    if (header.ChBono14 == 1)
        base += line.iBono14;

    const bool own = line.CalculoManual == 1;
    d.cLab = rateOf(base, own ? line.pIgss : header.PorLabIGSS);
    d.cIntecap = rateOf(base, own ? line.pIntecap : header.pIntecap);
    d.cIrtra = rateOf(base, own ? line.pIrtra : header.pIrtra);
    // The employer IGSS absorbs own IRTRA/INTECAP rates so that the employer
    // total stays at the payroll's rate.
    if (header.pIgss != 0.0)
        d.cIgssPat = base * header.PorPatIGSS / 100.0 - (d.cIrtra + d.cIntecap);

    // Every term counts as it will be stored, to the cent: the receipt's
    // totals then add up to the amounts printed above them.
    d.cPat = centsToAmount(storedCents(d.cIgssPat) + storedCents(d.cIntecap) + storedCents(d.cIrtra));
    d.cOtrosDesc = centsToAmount(storedCents(line.eDescLey) + storedCents(line.eDescCol) + storedCents(line.eDescCamp));

    // Net is the difference of the two cent sums, so Dev minus Ded equals Net exactly.
    const qint64 dev = storedCents(d.cOrdi) + storedCents(d.cExtra) + storedCents(d.cBonifi) + storedCents(line.iBono14)
                       + storedCents(line.iVacaciones) + storedCents(line.iOtrosIng) + storedCents(line.iAguinaldo)
                       + storedCents(line.iOtBonifi);
    const qint64 ded = storedCents(line.eAnticipos) + storedCents(line.eDescLey) + storedCents(line.eDescCol)
                       + storedCents(line.eDescCamp) + storedCents(line.ePrestamos) + storedCents(d.cLab) + storedCents(line.aLab)
                       + storedCents(line.Caja_Ahorro) + storedCents(line.eISR);
    d.Dev = centsToAmount(dev);
    d.Ded = centsToAmount(ded);
    d.Net = centsToAmount(dev - ded);

    d.cNota = line.Nota.left(255);
    // The accumulated quotas add the current and prior amounts in ten-thousandths, so the sums
    // carry no binary fraction error.
    d.cALab = fromUnits4(units4(line.oLab) + units4(line.aLab));
    d.cAPat = fromUnits4(units4(line.Igss) + units4(line.aPat));
    d.cAIrtra = fromUnits4(units4(line.Irtra) + units4(line.aIrtra));
    d.cAIntecap = fromUnits4(units4(line.Intecap) + units4(line.aIntecap));
    return d;
}

LineStored storeLine(const LineHeader &header, LineInputs line, std::optional<double> bono14Sum)
{
    const bool bono14 = header.CODCATEGORIA == u"BONO 14"_s;
    if (bono14) {
        // On a "BONO 14" payroll the amount is a twelfth of bono14Sum, or zero without one: 36000
        // gives 3000. The other pay inputs are cleared.
        line.iBono14 = round2(bono14Sum.value_or(0.0) / 12.0);
        line.eDescLey = 0.0;
        line.iBonifi = 0.0;
        line.iBase = 0.0;
        line.iOtBonifi = 0.0;
    }

    // Money inputs are kept to the cent, as they print.
    for (double *amount : {&line.iBonifi, &line.iVacaciones, &line.iAguinaldo, &line.iOtrosIng, &line.iBono14, &line.iOtBonifi,
                           &line.eAnticipos, &line.ePrestamos, &line.eDescLey, &line.eDescCol, &line.eDescCamp, &line.Caja_Ahorro,
                           &line.eISR, &line.aLab})
        *amount = storedRound(*amount);
    const LineDerived d = computeLine(header, line);

    LineStored s;
    s.Intecap = storedRound(d.cIntecap);
    s.Irtra = storedRound(d.cIrtra);
    s.Igss = storedRound(d.cIgssPat);
    s.oOrdi = storedRound(d.cOrdi);
    s.oExtra = storedRound(d.cExtra);
    s.Devengado = d.Dev;
    s.Deducido = d.Ded;
    s.onet = d.Net;
    s.oPat = d.cPat;
    s.oLab = storedRound(d.cLab);
    // Gross pay is rebuilt from the stored ordinary and overtime amounts, so it equals their
    // printed sum.
    s.oBruto = centsToAmount(storedCents(s.oOrdi) + storedCents(s.oExtra));
    if (bono14)
        s.Devengado = line.iBono14;

    // The stored quotas go back into the inputs, and the second computeLine then adds them to the
    // accumulated quotas.
    line.oLab = s.oLab;
    line.Igss = s.Igss;
    line.Irtra = s.Irtra;
    line.Intecap = s.Intecap;
    s.inputs = line;
    s.derived = computeLine(header, line);
    return s;
}

} // namespace nomivar::payroll
