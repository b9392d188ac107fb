#include "base/core/holidays.h"

#include <algorithm>

namespace nomivar::calendar {

QDate easterSunday(int year)
{
    // Anonymous Gregorian computus.
    const int a = year % 19, b = year / 100, c = year % 100;
    const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

namespace {

// Army Day is enjoyed on the Monday before when it falls on a Tuesday or
// Wednesday, and on the Monday after when it falls from Thursday to Sunday.
QDate armyDay(int year)
{
    const QDate d(year, 6, 30);
    const int dow = d.dayOfWeek();
    if (dow == 1)
        return d;
    if (dow <= 3)
        return d.addDays(1 - dow);
    return d.addDays(8 - dow);
}

} // namespace

QList<Holiday> publicHolidays(int year)
{
    const QDate easter = easterSunday(year);
    QList<Holiday> list{
        {QDate(year, 1, 1), QStringLiteral("Año Nuevo")},
        {easter.addDays(-3), QStringLiteral("Jueves Santo")},
        {easter.addDays(-2), QStringLiteral("Viernes Santo")},
        {easter.addDays(-1), QStringLiteral("Sábado Santo")},
        {QDate(year, 5, 1), QStringLiteral("Día del Trabajo")},
        {armyDay(year), QStringLiteral("Día del Ejército")},
        {QDate(year, 9, 15), QStringLiteral("Día de la Independencia")},
        {QDate(year, 10, 20), QStringLiteral("Día de la Revolución")},
        {QDate(year, 11, 1), QStringLiteral("Día de Todos los Santos")},
        {QDate(year, 12, 25), QStringLiteral("Navidad")},
    };
    std::sort(list.begin(), list.end(), [](const Holiday &a, const Holiday &b) { return a.date < b.date; });
    return list;
}

bool isPublicHoliday(const QDate &date)
{
    if (!date.isValid())
        return false;
    const QList<Holiday> list = publicHolidays(date.year());
    return std::any_of(list.cbegin(), list.cend(), [&](const Holiday &h) { return h.date == date; });
}

bool isBusinessDay(const QDate &date)
{
    return date.isValid() && date.dayOfWeek() <= 5 && !isPublicHoliday(date);
}

QDate businessDayOnOrBefore(QDate date)
{
    while (date.isValid() && !isBusinessDay(date))
        date = date.addDays(-1);
    return date;
}

QDate businessDayOnOrAfter(QDate date)
{
    while (date.isValid() && !isBusinessDay(date))
        date = date.addDays(1);
    return date;
}

QDate nthBusinessDay(int year, int month, int n)
{
    QDate d = businessDayOnOrAfter(QDate(year, month, 1));
    for (int i = 1; i < n; ++i)
        d = businessDayOnOrAfter(d.addDays(1));
    return d;
}

} // namespace nomivar::calendar
