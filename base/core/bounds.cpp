#include "base/core/bounds.h"
#include "base/core/errors.h"

#include <QLocale>

#include <cmath>

namespace nomivar::bounds {

namespace {

QString amountText(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

QString numberText(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', v == std::trunc(v) ? 0 : 2);
}

QString within(double value, double low, double high, const QString &field, const QString &unit)
{
    if (std::isfinite(value) && value >= low && value <= high)
        return {};
    return QStringLiteral("El valor de «%1» debe estar entre %2 y %3%4.").arg(field, numberText(low), numberText(high), unit);
}

} // namespace

QString money(double value, const QString &field, Sign sign)
{
    const double low = sign == Sign::NonNegative ? 0.0 : -kMoneyLimit;
    if (std::isfinite(value) && value >= low && value <= kMoneyLimit)
        return {};
    if (sign == Sign::NonNegative && std::isfinite(value) && value < 0 && value >= -kMoneyLimit)
        return QStringLiteral("El valor de «%1» no puede ser negativo.").arg(field);
    return QStringLiteral("El valor de «%1» debe estar entre %2 y %3.").arg(field, amountText(low), amountText(kMoneyLimit));
}

QString days(double value, const QString &field)
{
    return within(value, 0, 31, field, QStringLiteral(" días"));
}

QString baseDays(double value, const QString &field, bool zeroMeansNone)
{
    if (zeroMeansNone && value == 0.0)
        return {};
    const QString refusal = within(value, 1, 31, field, QStringLiteral(" días"));
    return refusal.isEmpty() || !zeroMeansNone ? refusal : refusal.chopped(1) + QStringLiteral(" (0: sin prorrateo).");
}

QString dayCount(double value, const QString &field)
{
    return within(value, 0, 366, field, QStringLiteral(" días"));
}

QString hours(double value, const QString &field)
{
    return within(value, 0, 744, field, QStringLiteral(" horas"));
}

QString rate(double value, const QString &field)
{
    return within(value, 0, 100, field, QStringLiteral(" %"));
}

QString dateWithin(const QDate &value, const QDate &from, const QDate &to, const QString &field)
{
    if (value.isValid() && value >= from && value <= to)
        return {};
    const QString f = QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("El valor de «%1» debe estar entre el %2 y el %3.").arg(field, from.toString(f), to.toString(f));
}

QString yearPeriod(const QDate &from, const QDate &to, const QString &what)
{
    if (!from.isValid() || !to.isValid())
        return QStringLiteral("Indique las fechas inicial y final %1.").arg(what);
    if (to <= from)
        return QStringLiteral("La fecha final %1 debe ser posterior a la inicial.").arg(what);
    if (to >= from.addYears(1))
        return QStringLiteral("El período %1 no puede pasar de doce meses.").arg(what);
    return {};
}

void require(const QString &refusal)
{
    if (!refusal.isEmpty())
        throw RuleError(refusal);
}

} // namespace nomivar::bounds
