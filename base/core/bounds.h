#pragma once
#include <QDate>
#include <QString>

// The limits of each kind of value the operator types or a tool passes: one
// rule per kind, shared by the windows, the tool and the payroll rules. Each
// check returns the refusal in Spanish, naming the field (its caption on the
// form, as «Sueldo») and the limit, or an empty text when the value is
// acceptable; require() turns a refusal into a RuleError.
namespace nomivar::bounds {

// The largest amount a money column holds (decimal 10,2).
inline constexpr double kMoneyLimit = 99'999'999.99;

enum class Sign { NonNegative, Any };

// A finite amount within ±kMoneyLimit; NonNegative also refuses amounts
// below zero (salaries, bonuses, incomes that cannot be negative).
QString money(double value, const QString &field, Sign sign = Sign::NonNegative);

// Days worked or paid in a month: 0 to 31.
QString days(double value, const QString &field);

// The days a salary is spread over: 1 to 31, or 0 where 0 means "not
// prorated" (`zeroMeansNone`).
QString baseDays(double value, const QString &field, bool zeroMeansNone);

// A count of days of several months or years (pending vacation): 0 to 366.
QString dayCount(double value, const QString &field);

// Hours in a month: 0 to 744 (31 × 24).
QString hours(double value, const QString &field);

// A percentage rate: 0 to 100.
QString rate(double value, const QString &field);

// A date between `from` and `to` inclusive.
QString dateWithin(const QDate &value, const QDate &from, const QDate &to, const QString &field);

// A period [from, to] whose end comes after its start and that lasts at most
// twelve months.
QString yearPeriod(const QDate &from, const QDate &to, const QString &what);

// Throws RuleError(refusal) when the refusal is not empty.
void require(const QString &refusal);

} // namespace nomivar::bounds
