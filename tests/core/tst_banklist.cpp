/*
 * Tests the payment list text that bankListText builds from a BankListInput, and the amounts that
 * formatCurrency writes. file compares whole outputs: a quoted header, then one CRLF-ended line
 * per row with the debit account, credit account, date as dd/MM/yyyy, a reference counting from 1,
 * the formatted amount and the name, and finally a row holding a sum formula over the amount
 * column. nameBytes checks how one name is encoded and quoted inside such a line. currency drives
 * formatCurrency with a CurrencyFormat built from each data row. No database or application object
 * is needed.
 */
#include "payroll/core/banklist.h"

#include <QTest>

// Lets BankListRow values, inside a QList, be stored as a QTest data column in file_data.
Q_DECLARE_METATYPE(nomivar::payroll::BankListRow)

using namespace Qt::Literals::StringLiterals;
using namespace nomivar::payroll;

namespace {

// Uses the same debit account and date as file, so a row's expected prefix is the same in both
// tests.
BankListInput oneRow(const QString &name)
{
    BankListInput in;
    in.debitAccount = u"0123456789"_s;
    in.paymentDate = QDate(2024, 3, 15);
    // A single row crediting 100.0 to account 3001234567, which formats as Q100.00.
    in.rows = {{u"3001234567"_s, 100.0, name}};
    return in;
}

} // namespace

class TestBankList : public QObject
{
    Q_OBJECT

private slots:
    void file_data();
    void file();
    void nameBytes_data();
    void nameBytes();
    void currency_data();
    void currency();
};

void TestBankList::file_data()
{
    QTest::addColumn<QList<BankListRow>>("rows");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("three lines")
        << QList<BankListRow>{{u"3001234567"_s, 4250.5, u"Pérez López, José Ángel"_s},
                              {QString(), 1234567.89, u"Ortiz, Juan \"Chepe\""_s},
                              {u"3009876543"_s, -12.3, u"Xol, María"_s}}
        << QByteArray("\"CUENTAADEBITAR\",\"CUENTAAACREDITAR\",\"FECHADEPAGO\",\"REFERENCIA\",\"MONTO\","
                      "\"NOMBRES\"\r\n"
                      "\"0123456789\",\"3001234567\",\"15/03/2024\",\"1\",\"Q4,250.50\","
                      "\"P\xE9rez L\xF3pez, Jos\xE9 \xC1ngel\"\r\n"
                      "\"0123456789\",\"\",\"15/03/2024\",\"2\",\"Q1,234,567.89\","
                      "\"Ortiz, Juan \"\"Chepe\"\"\"\r\n"
                      "\"0123456789\",\"3009876543\",\"15/03/2024\",\"3\",\"-Q12.30\",\"Xol, Mar\xED" "a\"\r\n"
                      "\"\",\"\",\"\",\"\",\"=suma(E2:E4)\"\r\n");
    // With no rows the formula still appears, over E2:E1.
    QTest::newRow("no lines")
        << QList<BankListRow>{}
        << QByteArray("\"CUENTAADEBITAR\",\"CUENTAAACREDITAR\",\"FECHADEPAGO\",\"REFERENCIA\",\"MONTO\","
                      "\"NOMBRES\"\r\n"
                      "\"\",\"\",\"\",\"\",\"=suma(E2:E1)\"\r\n");
}

// The fixed debit account and date match those written in the expected bytes.
void TestBankList::file()
{
    QFETCH(QList<BankListRow>, rows);
    QFETCH(QByteArray, bytes);

    BankListInput in;
    in.debitAccount = u"0123456789"_s;
    in.paymentDate = QDate(2024, 3, 15);
    in.rows = rows;
    QCOMPARE(bankListText(in), bytes);
}

void TestBankList::nameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("quoted");

    // Each character is expected as one byte of the Windows-1252 code page, as the row names say.
    // A character outside it, or outside the basic plane, becomes a single question mark.
    QTest::newRow("eñe and accents") << u"Núñez, Ángela"_s << QByteArray("\"N\xFA\xF1" "ez, \xC1ngela\"");
    QTest::newRow("typographic apostrophe is Windows-1252")
        << u"D’Angelo, Luis"_s << QByteArray("\"D\x92" "Angelo, Luis\"");
    QTest::newRow("euro sign") << u"Caja €"_s << QByteArray("\"Caja \x80\"");
    QTest::newRow("outside the code page") << u"Łukasz"_s << QByteArray("\"?ukasz\"");
    QTest::newRow("outside the basic plane is one mark") << u"Ana 😀"_s << QByteArray("\"Ana ?\"");
    QTest::newRow("control character of Latin-1") << u"A\u0085B"_s << QByteArray("\"A?B\"");
    QTest::newRow("embedded quotes doubled") << u"\"Chepe\""_s << QByteArray("\"\"\"Chepe\"\"\"");
    QTest::newRow("comma kept inside the quotes") << u"Ruiz, Eva"_s << QByteArray("\"Ruiz, Eva\"");
    // The carriage return and line feed collapse into the single space after the comma.
    QTest::newRow("line break would split the row") << u"Ruiz,\r\nEva"_s << QByteArray("\"Ruiz, Eva\"");
}

void TestBankList::nameBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, quoted);

    const QByteArray text = bankListText(oneRow(name));
    const QByteArray row = "\"0123456789\",\"3001234567\",\"15/03/2024\",\"1\",\"Q100.00\"," + quoted + "\r\n";
    QVERIFY2(text.contains(row), text.constData());
    // Header, row and sum line make three CRLFs, so a line break inside a name must not add
    // another.
    QCOMPARE(text.count("\r\n"), 3);
}

// Each row gives the parts of a CurrencyFormat and the text expected.
void TestBankList::currency_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    const QString q = u"Q"_s, comma = u","_s, dot = u"."_s;
    QTest::newRow("zero") << 0.0 << q << comma << dot << 2 << u"Q0.00"_s;
    QTest::newRow("below a thousand") << 999.5 << q << comma << dot << 2 << u"Q999.50"_s;
    QTest::newRow("thousands") << 4250.5 << q << comma << dot << 2 << u"Q4,250.50"_s;
    QTest::newRow("millions") << 1234567.89 << q << comma << dot << 2 << u"Q1,234,567.89"_s;
    QTest::newRow("exact hundred thousand") << 100000.0 << q << comma << dot << 2 << u"Q100,000.00"_s;
    // 999.999 rounds to 1000.00, which then gains a thousands separator.
    QTest::newRow("rounds up into a new group") << 999.999 << q << comma << dot << 2 << u"Q1,000.00"_s;
    QTest::newRow("negative") << -1234.5 << q << comma << dot << 2 << u"-Q1,234.50"_s;
    // -0.001 rounds to 0.00 and prints without the minus sign.
    QTest::newRow("negative rounding to zero") << -0.001 << q << comma << dot << 2 << u"Q0.00"_s;
    // A dot groups thousands and a comma separates decimals; with 0 decimals, 1234567.5 rounds to
    // 1234568.
    QTest::newRow("other format, no decimals")
        << 1234567.5 << u"$"_s << dot << comma << 0 << u"$1.234.568"_s;
    // An empty thousands string means no grouping; at 3 decimals, 1234.5678 rounds to 1234,568.
    QTest::newRow("no grouping, three decimals") << 1234.5678 << u"US$"_s << QString() << comma << 3
                                                  << u"US$1234,568"_s;
}

void TestBankList::currency()
{
    QFETCH(double, amount);
    QFETCH(QString, symbol);
    QFETCH(QString, thousands);
    QFETCH(QString, decimal);
    QFETCH(int, decimals);
    QFETCH(QString, text);

    CurrencyFormat f;
    f.symbol = symbol;
    // An empty thousands string becomes a null QChar. decimal is taken as its first character, so
    // every row must supply one.
    f.thousands = thousands.isEmpty() ? QChar() : thousands.at(0);
    f.decimal = decimal.at(0);
    f.decimals = decimals;
    QCOMPARE(formatCurrency(amount, f), text);
}

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestBankList)
#include "tst_banklist.moc"
