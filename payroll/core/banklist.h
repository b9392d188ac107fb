#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// The bank deposit list of a payroll: a comma-separated file for the bank's
// payment upload. Pure text building; the caller reads the lines and writes
// the bytes to the file the user picks. Nothing here throws.

namespace nomivar::payroll {

// How amounts are written; the defaults are Guatemala's (Q1,234.56).
struct CurrencyFormat
{
    QString symbol = QStringLiteral("Q"); // written before the amount, no blank
    QChar thousands = u',';               // a null QChar writes no grouping
    QChar decimal = u'.';
    int decimals = 2;                     // 0 to 9
};

// Rounded to `decimals` places, halves away from zero; negatives as -Q1.00.
QString formatCurrency(double amount, const CurrencyFormat &format = {});

// One payroll line of the list.
struct BankListRow
{
    QString NoCuenta; // the employee's account to credit; may be empty
    double onet = 0.0; // net pay, quetzales
    QString nombres;  // the employee's name
};

struct BankListInput
{
    QString debitAccount; // "Cuenta a Debitar", the same on every row
    QDate paymentDate;    // "Fecha de Pago"
    QString dateFormat = QStringLiteral("dd/MM/yyyy"); // short date; cut to 10 characters
    CurrencyFormat currency;
    QList<BankListRow> rows; // in file order; REFERENCIA numbers them from 1
};

// The file's bytes: a header, one row per line, a closing row summing
// column E, every value quoted (an embedded quote doubled, a line break
// turned into a blank), CR LF after every row, Windows-1252 with '?' for
// what it cannot hold.
QByteArray bankListText(const BankListInput &input);

} // namespace nomivar::payroll
