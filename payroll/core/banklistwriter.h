#pragma once
#include "db/core/session.h"
#include "payroll/core/banklist.h"

#include <QDate>
#include <QLocale>
#include <QString>

// The bank deposit list of a stored payroll, in the regional formats.

namespace nomivar::payroll {

// The locale whose currency the list uses: the "regional/locale"
// setting of the program's settings, Guatemala ("es_GT") unless set.
QLocale regionalLocale();
void setRegionalLocale(const QString &name);

// The short date the list writes: the "regional/fechaCorta" setting, else
// "dd/MM/yyyy", the regional short date of Guatemala (always four-digit
// years, which a bank reads without doubt).
QString regionalShortDate();

// Currency symbol, separators and decimals of `locale`.
CurrencyFormat currencyFormatOf(const QLocale &locale);

// The file's bytes for payroll `idpla`: every line whose employee exists,
// in employee name order. Refuses with the "no payroll" message, and when
// the debit account is longer than its 50 characters.
QByteArray bankList(const QSqlDatabase &db, int idpla, const QString &debitAccount, const QDate &paymentDate,
                    const QLocale &locale = regionalLocale(), const QString &dateFormat = regionalShortDate());

} // namespace nomivar::payroll
