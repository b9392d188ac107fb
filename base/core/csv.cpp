#include "base/core/csv.h"

#include <QRegularExpression>

namespace nomivar::csv {

QString neutralised(const QString &value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return value;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9][0-9.,]*([eE][+-]?[0-9]+)?$"));
    if (number.match(value).hasMatch())
        return value;
    return QLatin1Char('\'') + value;
}

QString quotedField(const QString &value)
{
    QString q = neutralised(value);
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString field(const QString &value, QChar separator)
{
    const QString v = neutralised(value);
    if (!v.contains(separator) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\n')) && !v.contains(QLatin1Char('\r')))
        return v;
    return quotedField(v);
}

} // namespace nomivar::csv
