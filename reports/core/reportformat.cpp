#include "reports/core/reportformat.h"

#include "base/core/textutil.h"

#include <cmath>

namespace nomivar::reports {

QString monthCaps(int month)
{
    return text::monthName(month).toUpper();
}

QVariant wholeYears(const QVariant &date, const QDate &today)
{
    if (date.isNull())
        return {};
    const QDateTime when = date.toDateTime();
    if (!when.isValid())
        return {};
    const qint64 ms = std::llabs(when.msecsTo(today.startOfDay()));
    return int(double(ms) / (365.25 * 86400000.0));
}

QString cedulaNumber(const QString &cedula)
{
    const qsizetype open = cedula.indexOf(QLatin1Char('('));
    QString rest = open < 0 ? cedula : cedula.mid(open + 1);
    rest.chop(1);
    return rest;
}

QString shortDateText(const QVariant &value, const QString &dateFormat)
{
    if (value.isNull())
        return {};
    const QDateTime when = value.toDateTime();
    if (!when.isValid())
        return {};
    QString out = when.date().toString(dateFormat);
    if (when.time() != QTime(0, 0))
        out += QLatin1Char(' ') + when.time().toString(QStringLiteral("HH:mm:ss"));
    return out;
}

} // namespace nomivar::reports
