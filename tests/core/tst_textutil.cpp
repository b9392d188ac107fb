/*
 * A data-driven QtTest suite that checks the nomivar text and CSV helpers against fixed tables of
 * inputs and expected outputs. Each test slot has a matching _data slot that declares columns and
 * adds rows. QtTest runs the slot once per row, and QFETCH or QTEST read that row's values. init
 * and cleanup run around every row and save and restore the TEMP environment variable, so the
 * tempFolder rows that rewrite it leave the process unchanged. The expected strings pin exact
 * spacing, including doubled and trailing blanks, so any change in how the helpers join words
 * fails here.
 */
#include "base/core/csv.h"
#include "base/core/textutil.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
namespace text = nomivar::text;

// moc finds the private slots and runs them in declaration order, and a slot named X_data supplies
// the rows for slot X.
class TstTextUtil : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every data row of every test function and cleanup after it, not
    // once per slot.
    void init();
    void cleanup();

    // Cells a spreadsheet would run as formulas stay text; numbers stay numbers.
    void csvCells_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("comma");     // csv::field with ','
        QTest::addColumn<QString>("semicolon"); // csv::field with ';'
        // With a comma separator the embedded comma forces quoting. With ';' the same text has
        // nothing to quote and passes through unchanged.
        QTest::newRow("plain name") << u"PEREZ, ANA"_s << u"\"PEREZ, ANA\""_s << u"PEREZ, ANA"_s;
        // A leading '=' gets an apostrophe in front and the inner quotes are doubled. The
        // semicolon column is quoted too, so quote characters alone also trigger quoting, not just
        // the separator.
        QTest::newRow("hyperlink formula") << u"=HYPERLINK(\"http://x\",\"y\")"_s << u"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""_s
                                           << u"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""_s;
        QTest::newRow("plus") << u"+1+cmd"_s << u"'+1+cmd"_s << u"'+1+cmd"_s;
        QTest::newRow("minus text") << u"-2+3"_s << u"'-2+3"_s << u"'-2+3"_s;
        QTest::newRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s << u"'@SUM(A1)"_s;
        // A leading tab gets the apostrophe but needs no quotes, whereas the carriage return in
        // the next row forces quotes in both modes.
        QTest::newRow("tab first") << u"\t=1"_s << u"'\t=1"_s << u"'\t=1"_s;
        QTest::newRow("carriage return first") << u"\r=1"_s << u"\"'\r=1\""_s << u"\"'\r=1\""_s;
        // A minus followed by a plain number is left alone, unlike "-2+3" above, so the formula
        // guard tells amounts apart from expressions.
        QTest::newRow("negative amount") << u"-1250.50"_s << u"-1250.50"_s << u"-1250.50"_s;
        QTest::newRow("negative amount with thousands") << u"-1,250.50"_s << u"\"-1,250.50\""_s << u"-1,250.50"_s;
        // A null input must come back as an empty field, without an apostrophe or quotes.
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void csvCells()
    {
        QFETCH(QString, value);
        QTEST(nomivar::csv::field(value), "comma");
        QTEST(nomivar::csv::field(value, u';'), "semicolon");
        // quotedField is checked on every row, including the empty one, to always open with a
        // double quote.
        QVERIFY(nomivar::csv::quotedField(value).startsWith(u'"'));
    }

    // A date is read as the clerk typed it, separators or not; what is not
    // a date is refused, never turned into another date.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        // A default-constructed QDate is invalid, and that is what every refused input must
        // return.
        const QDate none;
        QTest::newRow("slashes") << u"30/11/2026"_s << QDate(2026, 11, 30);
        QTest::newRow("dashes") << u"30-11-2026"_s << QDate(2026, 11, 30);
        QTest::newRow("dots") << u"15.03.2026"_s << QDate(2026, 3, 15);
        QTest::newRow("bare digits") << u"30112026"_s << QDate(2026, 11, 30);
        // Six bare digits are read as ddmmyy: "010223" gives 1 February 2023.
        QTest::newRow("bare digits, short year") << u"010223"_s << QDate(2023, 2, 1);
        QTest::newRow("short year") << u"30/11/26"_s << QDate(2026, 11, 30);
        // With the reference date in December 2026, the rows expect "90" to become 1990 while "26"
        // and "46" become 2026 and 2046.
        QTest::newRow("short year of a birth date") << u"15/06/90"_s << QDate(1990, 6, 15);
        QTest::newRow("short year twenty years on") << u"01/01/46"_s << QDate(2046, 1, 1);
        QTest::newRow("one-digit day and month") << u"1/2/2023"_s << QDate(2023, 2, 1);
        QTest::newRow("blanks around") << u" 01/02/2023 "_s << QDate(2023, 2, 1);
        // An impossible day such as 31 February is refused rather than rolled over into March.
        QTest::newRow("no such day") << u"31/02/2026"_s << none;
        QTest::newRow("month 13") << u"01/13/2026"_s << none;
        QTest::newRow("day 0") << u"00/11/2026"_s << none;
        QTest::newRow("day and month only") << u"30/11"_s << none;
        QTest::newRow("three-digit year") << u"30/11/202"_s << none;
        // Bare digit runs are accepted only at six or eight digits, so seven is refused.
        QTest::newRow("seven digits") << u"3011202"_s << none;
        QTest::newRow("letters") << u"30/nov/2026"_s << none;
        QTest::newRow("two separators together") << u"30//11/2026"_s << none;
        QTest::newRow("empty") << QString() << none;
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        // A fixed reference date keeps the short-year rows from depending on the day the suite
        // runs.
        QCOMPARE(text::parseTypedDate(typed, QDate(2026, 12, 13)), expected);
    }

    void amountInWords_data();
    void amountInWords();
    void dateInWords_data();
    void dateInWords();
    void monthName_data();
    void monthName();
    void capitalsNoSmallAccents_data();
    void capitalsNoSmallAccents();
    void replaceUntilGone_data();
    void replaceUntilGone();
    void yesNo_data();
    void yesNo();
    void twoWord_data();
    void twoWord();
    void tempFolderFromTemp_data();
    void tempFolderFromTemp();
    void tempFolderFallback_data();
    void tempFolderFallback();

private:
    // Tells an unset TEMP apart from an empty one, which qgetenv alone cannot do because both give
    // an empty array.
    bool m_hadTemp = false;
    QByteArray m_temp;
};

void TstTextUtil::init()
{
    m_hadTemp = qEnvironmentVariableIsSet("TEMP");
    m_temp = qgetenv("TEMP");
}

void TstTextUtil::cleanup()
{
    // Restores the exact prior state, so a test that sets TEMP to empty does not leave it defined
    // for later rows.
    if (m_hadTemp)
        qputenv("TEMP", m_temp);
    else
        qunsetenv("TEMP");
}

void TstTextUtil::amountInWords_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("expected");

    // The leading blank of the suffix is one of the blanks counted in the doubled-space
    // expectations below.
    const QString q = u" quetzales"_s;

    // Three blanks before the suffix ("cincuenta " + " " + " quetzales")
    // shrink to two in the single pass.
    QTest::newRow("1,250.50 quetzales exact keeps two blanks")
        << 1250.50 << q << true << u"un mil doscientos cincuenta  quetzales con 50/100"_s;
    // Below one, only the fraction and suffix appear, with no "con" and no whole-number words.
    QTest::newRow("0.75 quetzales is cents only") << 0.75 << q << false << u"75/100 quetzales"_s;
    QTest::newRow("negative net reads as negative") << -1250.50 << q << true << u"menos un mil doscientos cincuenta  quetzales con 50/100"_s;
    QTest::newRow("negative cents") << -0.75 << q << false << u"menos 75/100 quetzales"_s;
    // With a suffix, 21 ends as "veintiun". Without one, and exact, it reads "veintiuno exactos".
    QTest::newRow("21 quetzales not exact") << 21.0 << q << false << u"veintiun quetzales"_s;
    QTest::newRow("21 without suffix exact") << 21.0 << QString() << true << u"veintiuno exactos"_s;
    QTest::newRow("21,000,000 without suffix is singular millon")
        << 21'000'000.0 << QString() << false << u"veintiun millon"_s;

    QTest::newRow("100") << 100.0 << QString() << false << u"cien"_s;
    QTest::newRow("101") << 101.0 << QString() << false << u"ciento uno"_s;
    QTest::newRow("115") << 115.0 << QString() << false << u"ciento quince"_s;
    QTest::newRow("31") << 31.0 << QString() << false << u"treinta y uno"_s;
    QTest::newRow("45") << 45.0 << QString() << false << u"cuarenta y cinco"_s;
    QTest::newRow("1000") << 1000.0 << QString() << false << u"un mil"_s;
    // 1000 plus the suffix keeps two blanks, while 1001 in the next row has one, so the extra
    // blank follows the "mil" ending.
    QTest::newRow("1000 quetzales keeps two blanks") << 1000.0 << q << false << u"un mil  quetzales"_s;
    QTest::newRow("1001 quetzales") << 1001.0 << q << false << u"un mil un quetzales"_s;
    QTest::newRow("2001") << 2001.0 << QString() << false << u"dos mil uno"_s;
    QTest::newRow("21,000 thousands take un") << 21'000.0 << QString() << false << u"veintiun mil"_s;
    QTest::newRow("100,000") << 100'000.0 << QString() << false << u"cien mil"_s;
    QTest::newRow("999,999") << 999'999.0 << QString() << false
                             << u"novecientos noventa y nueve mil novecientos noventa y nueve"_s;
    QTest::newRow("1,000,000 without suffix") << 1'000'000.0 << QString() << false << u"un millon"_s;
    // The millions are counted without the suffix, so one million reads "un millon".
    QTest::newRow("1,000,000 quetzales exact, singular millon")
        << 1'000'000.0 << q << true << u"un millon  quetzales exactos"_s;
    QTest::newRow("123,456,789.99 quetzales")
        << 123'456'789.99 << q << true
        << u"ciento veintitres millones cuatrocientos cincuenta y seis mil setecientos ochenta y nueve quetzales con 99/100"_s;
    QTest::newRow("1,000,000,000 without suffix") << 1'000'000'000.0 << QString() << false << u"un billon"_s;
    // This is the top accepted amount. One cent more, as in the next row, gives "Fuera de Rango"
    // whatever the suffix or exact flag.
    QTest::newRow("2,147,000,000 is the largest")
        << 2'147'000'000.0 << QString() << false << u"dos billones ciento cuarenta y siete millones"_s;
    QTest::newRow("2,147,000,000.01 out of range") << 2'147'000'000.01 << q << true << u"Fuera de Rango"_s;
    QTest::newRow("3,000,000,000 out of range") << 3'000'000'000.0 << q << false << u"Fuera de Rango"_s;
    // Zero returns the bare word "cero", and the suffix and exact flag are dropped.
    QTest::newRow("0 is cero whatever the suffix") << 0.0 << q << true << u"cero"_s;
    // With a nonzero whole part the cents take two digits, "05/100", but below one they do not,
    // "5/100".
    QTest::newRow("5.05 one-digit cents get a leading zero")
        << 5.05 << q << true << u"cinco quetzales con 05/100"_s;
    QTest::newRow("0.05 below one has no leading zero") << 0.05 << q << true << u"5/100 quetzales"_s;
    // 0.29 is stored just under 0.29, so the cents come from rounding, not truncation.
    QTest::newRow("0.29 stored as 0.2899... gives 29") << 0.29 << q << false << u"29/100 quetzales"_s;
    // The half-cent rows expect the result to land on the even cent: 12.5 gives 12, 13.5 gives 14,
    // 101.5 gives 102 (1.02), and 200.5 gives 200.
    QTest::newRow("0.125 tie rounds down to even") << 0.125 << q << false << u"12/100 quetzales"_s;
    QTest::newRow("0.135 tie rounds up to even") << 0.135 << q << false << u"14/100 quetzales"_s;
    QTest::newRow("1.015 tie rounds up to even") << 1.015 << q << false << u"un quetzales con 02/100"_s;
    QTest::newRow("2.005 tie rounds to zero cents, exact") << 2.005 << QString() << true << u"dos exactos"_s;
    // Rounding can carry into the whole part: 0.995 becomes one with zero cents, so it reads
    // "exactos", and 1.995 becomes "dos".
    QTest::newRow("0.995 rounds up to one") << 0.995 << q << true << u"un quetzales exactos"_s;
    QTest::newRow("1.995 carries into the whole part") << 1.995 << q << false << u"dos quetzales"_s;
    // An amount that rounds to zero cents with no whole part is treated as zero and gives "cero".
    QTest::newRow("0.004 rounds to nothing: cero") << 0.004 << q << true << u"cero"_s;
    QTest::newRow("0.005 tie rounds to nothing: cero") << 0.005 << q << false << u"cero"_s;
    // The suffix is lowered before it is appended.
    QTest::newRow("suffix in capitals is lowered") << 2.0 << u" QUETZALES"_s << false << u"dos quetzales"_s;
}

void TstTextUtil::amountInWords()
{
    QFETCH(double, amount);
    QFETCH(QString, suffix);
    QFETCH(bool, exact);
    QFETCH(QString, expected);

    QCOMPARE(text::amountInWords(amount, suffix, exact), expected);
}

void TstTextUtil::dateInWords_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    // Every valid date in words ends with a trailing blank, which the expected strings keep.
    QTest::newRow("15 March 2024 ends with a blank")
        << QDate(2024, 3, 15) << u"quince de marzo de dos mil veinticuatro "_s;
    QTest::newRow("1st of the month reads un de")
        << QDate(2001, 1, 1) << u"un de enero de dos mil un "_s;
    QTest::newRow("21 December 1999")
        << QDate(1999, 12, 21) << u"veintiun de diciembre de un mil novecientos noventa y nueve "_s;
    // "veinte " and "dos mil " end with a blank, which leaves two after
    // "exactos" is taken out.
    QTest::newRow("20 June 2010 has two blanks after the day")
        << QDate(2010, 6, 20) << u"veinte  de junio de dos mil diez "_s;
    QTest::newRow("31 October 2000 ends with two blanks")
        << QDate(2000, 10, 31) << u"treinta y un de octubre de dos mil  "_s;
    // An invalid date gives an empty string, not a spelled-out default.
    QTest::newRow("invalid date") << QDate() << QString();
}

void TstTextUtil::dateInWords()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);

    QCOMPARE(text::dateInWords(date), expected);
}

void TstTextUtil::monthName_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1") << 1 << u"enero"_s;
    QTest::newRow("3") << 3 << u"marzo"_s;
    QTest::newRow("9") << 9 << u"septiembre"_s;
    QTest::newRow("12") << 12 << u"diciembre"_s;
    // Months outside 1 to 12, zero and negatives included, give an empty string.
    QTest::newRow("0 is empty") << 0 << QString();
    QTest::newRow("13 is empty") << 13 << QString();
    QTest::newRow("negative is empty") << -1 << QString();
}

void TstTextUtil::monthName()
{
    QFETCH(int, month);
    QFETCH(QString, expected);

    QCOMPARE(text::monthName(month), expected);
}

void TstTextUtil::capitalsNoSmallAccents_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("niña ágil") << u"niña ágil"_s << u"NIÑA ÁGIL"_s;
    QTest::newRow("río") << u"río"_s << u"RÍO"_s;
    // Grave, acute and diaeresis vowels all map to the acute capital, so "à", "á" and "ä" each
    // become "Á".
    QTest::newRow("grave, acute and diaeresis become acute capitals")
        << u"àáäèéëìíïòóöùúüñ"_s << u"ÁÁÁÉÉÉÍÍÍÓÓÓÚÚÚÑ"_s;
    // Only letters in that set are changed. Other letters such as "ç", "â" and "ß" stay lower
    // case, while a plain "x" is still raised to "X".
    QTest::newRow("other characters stay")
        << u"ç â 12-ß Éx ÀÜ"_s << u"ç â 12-ß ÉX ÀÜ"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TstTextUtil::capitalsNoSmallAccents()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    const QString result = text::capitalsNoSmallAccents(input);
    QCOMPARE(result, expected);
    // The length check makes sure the mapping is one character to one, for example that "ß" is not
    // expanded to two letters.
    QCOMPARE(result.size(), input.size());
}

void TstTextUtil::replaceUntilGone_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    // Repeated rounds shrink the five-blank run: each pass halves pairs until no double blank is
    // left.
    QTest::newRow("blank runs collapse") << u"a  b     c"_s << u"  "_s << u" "_s << u"a b c"_s;
    QTest::newRow("case is ignored") << u"FooBARbar"_s << u"bar"_s << u"x"_s << u"Fooxx"_s;
    // Removing "ab" from "aabb" forms a new "ab", which the next round removes, leaving empty.
    QTest::newRow("occurrences formed by a round go too") << u"aabb"_s << u"ab"_s << QString() << QString();
    QTest::newRow("absent pattern") << u"hola"_s << u"x"_s << u"y"_s << u"hola"_s;
    // An empty pattern returns the input unchanged instead of looping.
    QTest::newRow("empty pattern leaves the text") << u"hola"_s << QString() << u"y"_s << u"hola"_s;
    // Each round turns the single "ab" into "b" and uses up one 'a'. After the 1001-round cap,
    // 1005 − 1001 = 4 a's remain, giving "aaaab".
    QTest::newRow("stops after 1001 rounds")
        << QString(1005, u'a') + u'b' << u"ab"_s << u"b"_s << u"aaaab"_s;
    // When the replacement contains the pattern, only one round runs, because repeating would grow
    // the text forever.
    QTest::newRow("replacement holding the pattern makes one round")
        << u"banana"_s << u"a"_s << u"aa"_s << u"baanaanaa"_s;
    // The containment check ignores case, so "Ab" holding "A" still limits the work to one round.
    QTest::newRow("replacement holding the pattern in other case makes one round")
        << u"xAy"_s << u"a"_s << u"Ab"_s << u"xAby"_s;
}

void TstTextUtil::replaceUntilGone()
{
    QFETCH(QString, input);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);

    QCOMPARE(text::replaceUntilGone(input, pattern, replacement), expected);
}

void TstTextUtil::yesNo_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("s") << u"s"_s << u"SI"_s;
    QTest::newRow("S") << u"S"_s << u"SI"_s;
    QTest::newRow("si") << u"si"_s << u"SI"_s;
    QTest::newRow("Si") << u"Si"_s << u"SI"_s;
    QTest::newRow("SI") << u"SI"_s << u"SI"_s;
    QTest::newRow("n") << u"n"_s << u"NO"_s;
    QTest::newRow("NO") << u"NO"_s << u"NO"_s;
    QTest::newRow("empty") << QString() << u"NO"_s;
    // The input is not trimmed, and the accented "sí" is not accepted, so both read "NO".
    QTest::newRow("blank around is not trimmed") << u" si"_s << u"NO"_s;
    QTest::newRow("sí with accent") << u"sí"_s << u"NO"_s;
    QTest::newRow("sin") << u"sin"_s << u"NO"_s;
}

void TstTextUtil::yesNo()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QCOMPARE(text::yesNo(input), expected);
}

void TstTextUtil::twoWord_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("initial of second") << u"Mensual"_s << u"Quincenal"_s << u"q"_s << u"QUINCENAL"_s;
    QTest::newRow("second in full") << u"Mensual"_s << u"Quincenal"_s << u"quincenal"_s << u"QUINCENAL"_s;
    QTest::newRow("initial of first") << u"Mensual"_s << u"Quincenal"_s << u"M"_s << u"MENSUAL"_s;
    QTest::newRow("first in full") << u"Mensual"_s << u"Quincenal"_s << u"MENSUAL"_s << u"MENSUAL"_s;
    // Any answer other than the second word's initial or the full second word, case ignored,
    // selects the first word in upper case.
    QTest::newRow("anything else is first") << u"Mensual"_s << u"Quincenal"_s << u"x"_s << u"MENSUAL"_s;
    QTest::newRow("empty is first") << u"Mensual"_s << u"Quincenal"_s << QString() << u"MENSUAL"_s;
    QTest::newRow("part of second is first") << u"Mensual"_s << u"Quincenal"_s << u"quin"_s << u"MENSUAL"_s;
    // When both words share an initial, the first word wins.
    QTest::newRow("shared initial goes to first") << u"si"_s << u"solo"_s << u"s"_s << u"SI"_s;
}

void TstTextUtil::twoWord()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    QCOMPARE(text::twoWord(first, second, typed), expected);
}

void TstTextUtil::tempFolderFromTemp_data()
{
    QTest::addColumn<QByteArray>("temp");
    QTest::addColumn<QString>("expected");

    // Trailing slashes or backslashes are stripped, however many there are, but a bare root or
    // drive root is kept as given.
    QTest::newRow("no trailing separator") << QByteArray("/var/tmp") << u"/var/tmp"_s;
    QTest::newRow("trailing slash") << QByteArray("/var/tmp/nomivar/") << u"/var/tmp/nomivar"_s;
    QTest::newRow("several trailing slashes") << QByteArray("/var/tmp//") << u"/var/tmp"_s;
    QTest::newRow("trailing backslash") << QByteArray("C:\\Users\\ana\\Temp\\") << u"C:\\Users\\ana\\Temp"_s;
    QTest::newRow("root stays") << QByteArray("/") << u"/"_s;
    QTest::newRow("drive root stays") << QByteArray("C:\\") << u"C:\\"_s;
}

void TstTextUtil::tempFolderFromTemp()
{
    QFETCH(QByteArray, temp);
    QFETCH(QString, expected);

    // Sets TEMP for this row only, and cleanup puts back the saved value afterwards.
    qputenv("TEMP", temp);
    QCOMPARE(text::tempFolder(), expected);
}

void TstTextUtil::tempFolderFallback_data()
{
    QTest::addColumn<bool>("set");

    QTest::newRow("TEMP unset") << false;
    QTest::newRow("TEMP empty") << true;
}

void TstTextUtil::tempFolderFallback()
{
    QFETCH(bool, set);

    // Both an empty and an unset TEMP must fall back to Qt's own temporary path.
    if (set)
        qputenv("TEMP", QByteArray());
    else
        qunsetenv("TEMP");
    QCOMPARE(text::tempFolder(), QDir::tempPath());
}

// Builds a main function around a QCoreApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstTextUtil)
#include "tst_textutil.moc"
