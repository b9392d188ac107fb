#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Text forms the report layouts print: month names in capitals, ages, the
// number of an identity document and short dates. Pure functions.
namespace nomivar::reports {

// Spanish month name in capitals ("ENERO" for 1); empty outside 1..12.
QString monthCaps(int month);

// Whole years between a stored date and `today` (absolute difference in
// days / 365.25, truncated). An empty date has no age: null.
QVariant wholeYears(const QVariant &date, const QDate &today);

// The identity number of a residence card text: what follows the first "("
// (the whole text when there is none), less its last character.
QString cedulaNumber(const QString &cedula);

// A stored date as the short date text, with the time only when it is not
// midnight; empty for an empty date.
QString shortDateText(const QVariant &value, const QString &dateFormat);

} // namespace nomivar::reports
