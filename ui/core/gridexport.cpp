#include "ui/core/gridexport.h"
#include "base/core/csv.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace nomivar {

namespace {

QString csvValue(const QString &value)
{
    return csv::quotedField(value);
}

QString csvLine(const QStringList &values)
{
    QStringList quotedValues;
    quotedValues.reserve(values.size());
    for (const QString &v : values)
        quotedValues << csvValue(v);
    return quotedValues.join(u',') + u"\r\n"_s;
}

QString htmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        switch (ch.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        default:
            if (ch.unicode() < 0x100) {
                out += ch;
            } else {
                char32_t code = ch.unicode();
                if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                    code = QChar::surrogateToUcs4(ch, text.at(i + 1));
                    ++i;
                }
                out += u"&#"_s + QString::number(code) + u';';
            }
        }
    }
    return out;
}

QStringList capitals(const QStringList &titles)
{
    QStringList out;
    out.reserve(titles.size());
    for (const QString &t : titles)
        out << t.toUpper();
    return out;
}

} // namespace

QString gridToClipboardText(const GridTable &table)
{
    QString out;
    const auto line = [&out](const QStringList &values) {
        for (const QString &v : values)
            out += v + u'\t';
        out += u"\r\n"_s;
    };
    line(capitals(table.titles));
    for (const QStringList &row : table.rows)
        line(row);
    return out;
}

QString gridToCsv(const GridTable &table)
{
    QString out = csvLine(capitals(table.titles));
    for (const QStringList &row : table.rows)
        out += csvLine(row);
    return out;
}

QByteArray encodeGridCsv(const QString &csv)
{
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(csv);
}

QString gridToHtml(const GridTable &table, const QString &heading)
{
    QString out;
    out += u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
           "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
           "<html>\r\n<head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
           "<title>Documento sin t&iacute;tulo</title>\r\n"
           "</head>\r\n<body>\r\n"_s;
    out += u"<h2>"_s + htmlText(heading) + u"</h2>\r\n"_s;
    out += u"<table border=\"1\" cellspacing=\"0\" style=\"font-size: 8pt\">\r\n"_s;
    const auto row = [&out](const QStringList &values, bool header) {
        out += header ? u"<tr bgcolor=\"#CCCCCC\">"_s : u"<tr>"_s;
        for (const QString &v : values)
            out += u"<td>"_s + htmlText(v) + u"</td>"_s;
        out += u"</tr>\r\n"_s;
    };
    row(capitals(table.titles), true);
    for (const QStringList &r : table.rows)
        row(r, false);
    out += u"</table>\r\n</body>\r\n</html>\r\n"_s;
    return out;
}

} // namespace nomivar
