#include "ui/core/gridtext.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace nomivar {

QString formatGridTotal(double amount)
{
    if (!std::isfinite(amount))
        return QString::number(amount);
    const bool negative = std::signbit(amount);
    // Decimal digits of |amount| to 15 significant places: "d.dddd...e+XX".
    const QString sci = QString::number(std::fabs(amount), 'e', 14);
    const qsizetype e = sci.indexOf(u'e');
    QString digits = sci.left(e);
    digits.remove(u'.');
    const int exponent = sci.mid(e + 1).toInt();

    // Position of the decimal point inside `digits`, padded so that at least
    // one integer digit and three decimals exist.
    int point = exponent + 1;
    if (point < 1) {
        digits.prepend(QString(1 - point, u'0'));
        point = 1;
    }
    while (digits.size() < point + 3)
        digits.append(u'0');

    QString integer = digits.left(point);
    QString decimals = digits.mid(point, 2);
    if (digits.at(point + 2) >= u'5') {
        // Carry the rounding through decimals and integer digits.
        QString all = integer + decimals;
        qsizetype i = all.size() - 1;
        while (i >= 0 && all.at(i) == u'9') {
            all[i] = u'0';
            --i;
        }
        if (i < 0)
            all.prepend(u'1');
        else
            all[i] = QChar(all.at(i).unicode() + 1);
        integer = all.left(all.size() - 2);
        decimals = all.right(2);
    }
    while (integer.size() > 1 && integer.front() == u'0')
        integer.remove(0, 1);

    QString grouped;
    for (qsizetype i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped += u',';
        grouped += integer.at(i);
    }
    const bool zero = integer == u"0" && decimals == u"00";
    return (negative && !zero ? u"-"_s : QString()) + grouped + u'.' + decimals;
}

double gridValueAsAmount(const QVariant &value)
{
    if (value.isNull())
        return 0.0;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString gridRecordCounterText(GridRecordState state, int recordNo, int recordCount)
{
    switch (state) {
    case GridRecordState::NoDataSource:
        return u"DataSource No Asignado ..."_s;
    case GridRecordState::NoDataSet:
        return u"DataSet No Asignado ..."_s;
    case GridRecordState::Inactive:
        return u"  Inactivo  ..."_s;
    case GridRecordState::Edit:
        return u"  En edición ..."_s;
    case GridRecordState::Insert:
        return u"  Adicionando registro ..."_s;
    case GridRecordState::Browse:
        break;
    }
    return u"  Registro: "_s + QString::number(recordNo) + u'/' + QString::number(recordCount);
}

QStringList splitFieldList(const QString &list)
{
    QStringList out;
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

QList<GridDrawRule> parseDrawFields(const QString &text)
{
    QList<GridDrawRule> rules;
    for (const QString &pair : text.split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString field = pair.left(eq).trimmed();
        if (field.isEmpty())
            continue;
        rules << GridDrawRule{field, pair.mid(eq + 1).trimmed()};
    }
    return rules;
}

bool drawRuleMatches(const QList<GridDrawRule> &rules, const QString &field, const QVariant &value)
{
    if (rules.isEmpty())
        return false;
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    for (const GridDrawRule &rule : rules) {
        if (rule.field.compare(field, Qt::CaseInsensitive) == 0
            && rule.value.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace nomivar
