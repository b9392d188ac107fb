#include "payroll/core/banklist.h"

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace nomivar::payroll {

namespace {

// Windows-1252 differs from Latin-1 in 0x80-0x9F; a typographic apostrophe
// in a name must reach the bank as itself, not as '?'.
char cp1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    switch (cp) {
    case 0x20AC: return '\x80';
    case 0x201A: return '\x82';
    case 0x0192: return '\x83';
    case 0x201E: return '\x84';
    case 0x2026: return '\x85';
    case 0x2020: return '\x86';
    case 0x2021: return '\x87';
    case 0x02C6: return '\x88';
    case 0x2030: return '\x89';
    case 0x0160: return '\x8A';
    case 0x2039: return '\x8B';
    case 0x0152: return '\x8C';
    case 0x017D: return '\x8E';
    case 0x2018: return '\x91';
    case 0x2019: return '\x92';
    case 0x201C: return '\x93';
    case 0x201D: return '\x94';
    case 0x2022: return '\x95';
    case 0x2013: return '\x96';
    case 0x2014: return '\x97';
    case 0x02DC: return '\x98';
    case 0x2122: return '\x99';
    case 0x0161: return '\x9A';
    case 0x203A: return '\x9B';
    case 0x0153: return '\x9C';
    case 0x017E: return '\x9E';
    case 0x0178: return '\x9F';
    default: return '?';
    }
}

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4())
        out.append(cp1252Byte(cp));
    return out;
}

QString quoted(QString value)
{
    value.replace(u"\r\n"_s, u" "_s);
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    value.replace(u"\""_s, u"\"\""_s);
    return u'"' + value + u'"';
}

QString row(const QStringList &values)
{
    QStringList q;
    q.reserve(values.size());
    for (const QString &v : values)
        q.append(quoted(v));
    return q.join(u',') + u"\r\n"_s;
}

} // namespace

QString formatCurrency(double amount, const CurrencyFormat &format)
{
    const int decimals = qBound(0, format.decimals, 9);
    long double scale = 1.0L;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0L;
    const long long units = std::llroundl(static_cast<long double>(amount) * scale);
    const unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                                   : static_cast<unsigned long long>(units);
    const unsigned long long divisor = static_cast<unsigned long long>(scale);

    const QString whole = QString::number(magnitude / divisor);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0 && !format.thousands.isNull())
            grouped += format.thousands;
        grouped += whole.at(i);
    }

    QString text = units < 0 ? u"-"_s : QString();
    text += format.symbol + grouped;
    if (decimals > 0)
        text += format.decimal + QString::number(magnitude % divisor).rightJustified(decimals, u'0');
    return text;
}

QByteArray bankListText(const BankListInput &input)
{
    QString text = row({u"CUENTAADEBITAR"_s, u"CUENTAAACREDITAR"_s, u"FECHADEPAGO"_s, u"REFERENCIA"_s,
                        u"MONTO"_s, u"NOMBRES"_s});
    const QString date = input.paymentDate.toString(input.dateFormat).left(10);
    qsizetype reference = 0;
    for (const BankListRow &r : input.rows) {
        ++reference;
        text += row({input.debitAccount, r.NoCuenta, date, QString::number(reference),
                     formatCurrency(r.onet, input.currency), r.nombres});
    }
    text += row({QString(), QString(), QString(), QString(),
                 u"=suma(E2:E"_s + QString::number(input.rows.size() + 1) + u')'});
    return toCp1252(text);
}

} // namespace nomivar::payroll
