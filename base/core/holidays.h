#pragma once
#include <QDate>
#include <QList>
#include <QString>

// Guatemala's national public holidays and the business days they leave,
// for due dates of payments and filings. The local fair of each town is not
// known here; the half days of 24 and 31 December keep their morning and
// count as business days.
namespace nomivar::calendar {

struct Holiday
{
    QDate date;
    QString name;
};

// Easter Sunday of a Gregorian year.
QDate easterSunday(int year);

// The national holidays of `year` in date order: 1 January, Holy Thursday,
// Friday and Saturday, 1 May, 30 June (moved to a Monday as the domestic
// tourism law moves it), 15 September, 20 October, 1 November and
// 25 December.
QList<Holiday> publicHolidays(int year);

bool isPublicHoliday(const QDate &date);

// Monday to Friday and not a public holiday.
bool isBusinessDay(const QDate &date);

// The day itself when it is a business day, else the nearest business day
// before it (payments) or after it (filings).
QDate businessDayOnOrBefore(QDate date);
QDate businessDayOnOrAfter(QDate date);

// The n-th business day (1-based) of a month.
QDate nthBusinessDay(int year, int month, int n);

} // namespace nomivar::calendar
