#include "base/core/textutil.h"

#include <QDir>
#include <QLocale>
#include <QStringList>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nomivar::text {

namespace {

constexpr double kLargestAmount = 2'147'000'000.0;
constexpr int kMaxReplaceRounds = 1001;

// Words of 2..19; index 0 and 1 are never used (1 depends on the suffix).
const std::array<QString, 20> kSmall = {
    QString(), QString(), u"dos"_s, u"tres"_s, u"cuatro"_s, u"cinco"_s, u"seis"_s,
    u"siete"_s, u"ocho"_s, u"nueve"_s, u"diez"_s, u"once"_s, u"doce"_s, u"trece"_s,
    u"catorce"_s, u"quince"_s, u"dieciseis"_s, u"diecisiete"_s, u"dieciocho"_s,
    u"diecinueve"_s,
};

// Tens 40..90 by tens digit.
const std::array<QString, 10> kTens = {
    QString(), QString(), QString(), QString(), u"cuarenta"_s, u"cincuenta"_s,
    u"sesenta"_s, u"setenta"_s, u"ochenta"_s, u"noventa"_s,
};

// Hundreds 200..900 by hundreds digit.
const std::array<QString, 10> kHundreds = {
    QString(), QString(), u"doscientos "_s, u"trescientos "_s, u"cuatrocientos "_s,
    u"quinientos "_s, u"seiscientos "_s, u"setecientos "_s, u"ochocientos "_s,
    u"novecientos "_s,
};

QString replaceFirst(QString text, const QString &from, const QString &to)
{
    const qsizetype at = text.indexOf(from);
    if (at >= 0)
        text.replace(at, from.size(), to);
    return text;
}

// Words of the whole part, piece by piece from the largest. Some pieces end
// with a blank and some do not; the caller's single pass over double blanks
// makes the final spacing, so none is tidied here.
QString wholeWords(qint64 r, bool suffixGiven)
{
    QString out;
    while (r > 0) {
        if (r == 1) {
            out += suffixGiven ? u"un"_s : u"uno"_s;
            r = 0;
        } else if (r < 20) {
            out += kSmall[r];
            r = 0;
        } else if (r == 20) {
            out += u"veinte "_s;
            r = 0;
        } else if (r < 30) {
            out += u"veinti"_s;
            r -= 20;
        } else if (r == 30) {
            out += u"treinta "_s;
            r = 0;
        } else if (r < 40) {
            out += u"treinta y "_s;
            r -= 30;
        } else if (r < 100) {
            const qint64 tens = r / 10;
            if (r % 10 == 0) {
                out += kTens[tens] + u' ';
                r = 0;
            } else {
                out += kTens[tens] + u" y "_s;
                r -= tens * 10;
            }
        } else if (r == 100) {
            out += u"cien "_s;
            r = 0;
        } else if (r < 200) {
            out += u"ciento "_s;
            r -= 100;
        } else if (r < 1000) {
            out += kHundreds[r / 100];
            r %= 100;
        } else if (r < 2000) {
            out += u"un mil "_s;
            r -= 1000;
        } else if (r < 1'000'000) {
            const qint64 thousands = r / 1000;
            out += replaceFirst(wholeWords(thousands, suffixGiven), u"uno"_s, u"un"_s) + u" mil "_s;
            r -= thousands * 1000;
        } else if (r < 1'000'000'000) {
            const qint64 millions = r / 1'000'000;
            const QString words = wholeWords(millions, false);
            if (words.contains(u"uno"_s))
                out += replaceFirst(words, u"uno"_s, u"un"_s) + u" millon "_s;
            else
                out += words + u" millones "_s;
            r -= millions * 1'000'000;
        } else if (r <= static_cast<qint64>(kLargestAmount)) {
            const qint64 billions = r / 1'000'000'000;
            const QString words = wholeWords(billions, false);
            if (words.contains(u"uno"_s))
                out += replaceFirst(words, u"uno"_s, u"un"_s) + u" billon "_s;
            else
                out += words + u" billones "_s;
            r -= billions * 1'000'000'000;
        } else {
            r = 0;
        }
    }
    return out;
}

// Cents (0..100) of |amount|, from the shortest decimal text that reads back
// as the same double: 0.29 is stored as 0.28999..., and 1.015 as 1.01499...,
// but the user typed 0.29 and 1.015, so those digits are what gets rounded
// (ties to even, so 1.015 gives 2 and 1.025 gives 2).
int centsOf(double amount)
{
    const QString digits = QString::number(std::fabs(amount), 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = digits.indexOf(u'.');
    if (dot < 0)
        return 0;
    const QString fraction = digits.mid(dot + 1);
    const auto digitAt = [&fraction](qsizetype i) {
        return i < fraction.size() ? fraction.at(i).digitValue() : 0;
    };
    int cents = digitAt(0) * 10 + digitAt(1);
    const int next = digitAt(2);
    bool beyondHalf = false;
    for (qsizetype i = 3; i < fraction.size(); ++i) {
        if (digitAt(i) != 0) {
            beyondHalf = true;
            break;
        }
    }
    if (next > 5 || (next == 5 && (beyondHalf || cents % 2 == 1)))
        ++cents;
    return cents;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

} // namespace

QString amountInWords(double amount, const QString &suffix, bool exact)
{
    if (!std::isfinite(amount) || amount > kLargestAmount)
        return u"Fuera de Rango"_s;
    if (amount == 0.0)
        return u"cero"_s;
    // A negative amount (a net pay below zero) reads as such, never as the
    // positive one.
    if (amount < 0) {
        const QString positive = amountInWords(-amount, suffix, exact);
        return positive == u"cero"_s ? positive : u"menos "_s + positive;
    }

    qint64 whole = amount > 0 ? static_cast<qint64>(std::trunc(amount)) : 0;
    int cents = amount > 0 ? centsOf(amount) : -centsOf(amount);
    // Cents that round up to a whole unit carry into it (1.995 is two, not
    // one and 100/100), and an amount that rounds to nothing reads as 0 does
    // rather than as an empty text.
    if (cents >= 100) {
        whole += cents / 100;
        cents %= 100;
    }
    if (amount > 0 && whole == 0 && cents == 0)
        return u"cero"_s;
    const bool belowOne = amount > 0 && whole == 0;

    QString text = wholeWords(whole, !suffix.isEmpty());
    if (!belowOne)
        text += u' ' + suffix;
    if (cents > 0) {
        if (belowOne)
            text = QString::number(cents) + u"/100 "_s + suffix;
        else
            text += u" con "_s + (cents < 10 ? u"0"_s : QString()) + QString::number(cents) + u"/100"_s;
    } else if (cents == 0 && exact) {
        text += u" exactos"_s;
    }

    // One pass only: a run of three blanks keeps two.
    text.replace(u"  "_s, u" "_s);
    return trimBlanks(text).toLower();
}

QString dateInWords(const QDate &date)
{
    if (!date.isValid())
        return {};
    QString text = amountInWords(date.day(), QString(), true) + u"de "_s + monthName(date.month())
                   + u" de "_s + amountInWords(date.year(), QString(), true);
    text.replace(u"uno"_s, u"un"_s);
    text.remove(u"exactos"_s);
    return text;
}

QString monthName(int month)
{
    static const std::array<QString, 12> names = {
        u"Enero"_s, u"Febrero"_s, u"Marzo"_s, u"Abril"_s, u"Mayo"_s, u"Junio"_s,
        u"Julio"_s, u"Agosto"_s, u"Septiembre"_s, u"Octubre"_s, u"Noviembre"_s, u"Diciembre"_s,
    };
    if (month < 1 || month > 12)
        return {};
    return names[month - 1].toLower();
}

QString capitalsNoSmallAccents(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            c = QChar(char16_t(u - u'a' + u'A'));
            continue;
        }
        switch (u) {
        case u'à': case u'á': case u'ä': c = u'Á'; break;
        case u'è': case u'é': case u'ë': c = u'É'; break;
        case u'ì': case u'í': case u'ï': c = u'Í'; break;
        case u'ò': case u'ó': case u'ö': c = u'Ó'; break;
        case u'ù': case u'ú': case u'ü': c = u'Ú'; break;
        case u'ñ': c = u'Ñ'; break;
        default: break;
        }
    }
    return out;
}

QString replaceUntilGone(QString text, const QString &pattern, const QString &replacement)
{
    if (pattern.isEmpty())
        return text;
    const int rounds = replacement.contains(pattern, Qt::CaseInsensitive) ? 1 : kMaxReplaceRounds;
    for (int round = 0; round < rounds && text.contains(pattern, Qt::CaseInsensitive); ++round)
        text.replace(pattern, replacement, Qt::CaseInsensitive);
    return text;
}

QString yesNo(const QString &text)
{
    const QString upper = text.toUpper();
    return upper == u"S"_s || upper == u"SI"_s ? u"SI"_s : u"NO"_s;
}

QString twoWord(const QString &first, const QString &second, const QString &typed)
{
    const QString one = first.toUpper();
    const QString two = second.toUpper();
    QString answer = typed.toUpper();
    if (answer == one.left(1))
        answer = one;
    else if (answer == two.left(1))
        answer = two;
    return answer == two ? two : one;
}

QDate parseTypedDate(const QString &typed, const QDate &today)
{
    const QString text = typed.trimmed();
    QStringList parts;
    bool separated = false;
    QString part;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            part += c;
        } else if (c == u'/' || c == u'-' || c == u'.' || c.isSpace()) {
            separated = true;
            if (part.isEmpty())
                return {};   // "30//11" or a leading separator
            parts << part;
            part.clear();
        } else {
            return {};
        }
    }
    if (!part.isEmpty())
        parts << part;
    if (!separated) {
        // Bare digits: ddMMyyyy or ddMMyy.
        if (text.size() != 8 && text.size() != 6)
            return {};
        parts = {text.left(2), text.mid(2, 2), text.mid(4)};
    }
    if (parts.size() != 3)
        return {};
    const QString &yearText = parts.at(2);
    if (parts.at(0).size() > 2 || parts.at(1).size() > 2 || (yearText.size() != 2 && yearText.size() != 4))
        return {};
    const int day = parts.at(0).toInt();
    const int month = parts.at(1).toInt();
    int year = yearText.toInt();
    if (yearText.size() == 2) {
        const int last = today.year() + 20;
        year += (last / 100) * 100;
        if (year > last)
            year -= 100;
    }
    if (!QDate::isValid(year, month, day))
        return {};
    return QDate(year, month, day);
}

QString tempFolder()
{
    QString path = qEnvironmentVariable("TEMP");
    if (path.isEmpty())
        return QDir::tempPath();
    // Keep a bare root ("/", "C:\") whole: without its separator it would
    // name something else.
    const auto isDriveRoot = [](const QString &p) { return p.size() == 3 && p.at(1) == u':'; };
    while (path.size() > 1 && isSeparator(path.back()) && !isDriveRoot(path))
        path.chop(1);
    return path;
}

} // namespace nomivar::text
