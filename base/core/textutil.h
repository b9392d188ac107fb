#pragma once

#include <QDate>
#include <QString>

// Text helpers shared by every window and report: amounts and dates in
// Spanish words, capitals for printed forms, small normalisers for typed
// answers. Pure functions; none of them throws.
namespace nomivar::text {

// Amount in lower-case Spanish words, as printed on cheques and receipts:
// 1250.50 with " quetzales" gives "un mil doscientos cincuenta  quetzales con
// 50/100". `suffix` is the currency words (usually with a leading blank); when
// it is non-empty a final one is written "un" instead of "uno". `exact`
// appends "exactos" when there are no cents. Cents are the fractional part as
// written in decimal, rounded to two places with ties to even; cents that
// round to 100 carry into the whole part. Amounts above 2,147,000,000 (and
// NaN or infinities) give "Fuera de Rango"; 0, and any amount that rounds to
// 0.00, gives "cero".
// A negative amount reads as "menos " and the words of its absolute value.
QString amountInWords(double amount, const QString &suffix, bool exact);

// Date as "quince de marzo de dos mil veinticuatro " (note the final blank;
// the 1st of a month reads "un de ..."). An invalid date gives an empty text.
QString dateInWords(const QDate &date);

// Lower-case Spanish month name for 1..12, empty text for any other number.
QString monthName(int month);

// Same-length text with a..z and the Spanish accented small letters (grave,
// acute or diaeresis on a vowel, and ñ) turned into capitals; an accented
// vowel always becomes its acute capital. Every other character is kept.
QString capitalsNoSmallAccents(const QString &text);

// Replaces `pattern` (ignoring case) until it no longer occurs, at most 1001
// rounds, so replacements that make new occurrences are handled too. An empty
// pattern leaves the text unchanged. When `replacement` itself contains the
// pattern it can never disappear and each round would grow the text, so only
// one round is made.
QString replaceUntilGone(QString text, const QString &pattern, const QString &replacement);

// "SI" when the text in capitals is exactly "S" or "SI", otherwise "NO".
QString yesNo(const QString &text);

// Normalises a typed answer to one of two words, all in capitals: the typed
// text may be a word or its initial (the first word wins a shared initial);
// anything that is not the second word gives the first word.
QString twoWord(const QString &first, const QString &second, const QString &typed);

// A date as a clerk types it: day, month and year, with "/", "-", "." or
// blanks between them ("30/11/2026", "30-11-2026", "1/2/26") or as bare
// digits ("30112026", "301126"). A two-digit year is taken in the hundred
// years that end twenty years after `today`'s year. Anything else, and a day
// or month that does not exist (31/02/2026), gives an invalid QDate.
QDate parseTypedDate(const QString &typed, const QDate &today);

// The TEMP environment variable without a trailing separator; when TEMP is
// unset or empty, the system temporary folder (QDir::tempPath()).
QString tempFolder();

} // namespace nomivar::text
