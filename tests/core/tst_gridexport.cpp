#include "ui/core/gridexport.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;
using nomivar::GridTable;

namespace {

GridTable awkwardTable()
{
    return {{u"Nombre"_s, u"Categoría"_s, u"Sueldo"_s},
            {{u"Peña, José"_s, u"\"A\" & <B>"_s, u"1,234.50"_s},
             {u""_s, u"línea\ndos"_s, u"0"_s}}};
}

} // namespace

class TestGridExport : public QObject
{
    Q_OBJECT

private slots:
    void csvQuotesEveryValue()
    {
        const QString csv = nomivar::gridToCsv(awkwardTable());
        QCOMPARE(csv,
                 u"\"NOMBRE\",\"CATEGORÍA\",\"SUELDO\"\r\n"
                 "\"Peña, José\",\"\"\"A\"\" & <B>\",\"1,234.50\"\r\n"
                 "\"\",\"línea\ndos\",\"0\"\r\n"_s);
    }

    void csvBytesDecodeBack()
    {
        const QString csv = nomivar::gridToCsv(awkwardTable());
        QStringDecoder decoder(QStringConverter::System);
        QCOMPARE(QString(decoder.decode(nomivar::encodeGridCsv(csv))), csv);
    }

    void clipboardTabsAfterEveryValue()
    {
        QCOMPARE(nomivar::gridToClipboardText({{u"a"_s, u"b"_s}, {{u"1"_s, u"x\"y"_s}}}),
                 u"A\tB\t\r\n1\tx\"y\t\r\n"_s);
    }

    void htmlEscapesAndDeclaresLatin1()
    {
        const QString html = nomivar::gridToHtml(awkwardTable(), u"Planilla <enero> & \"bono\" — 2024"_s);
        QVERIFY(html.startsWith(u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\""_s));
        QVERIFY(html.contains(u"charset=iso-8859-1"_s));
        QVERIFY(html.contains(u"<title>Documento sin t&iacute;tulo</title>"_s));
        QVERIFY(html.contains(u"<h2>Planilla &lt;enero&gt; &amp; &quot;bono&quot; &#8212; 2024</h2>"_s));
        QVERIFY(html.contains(u"<table border=\"1\" cellspacing=\"0\""_s));
        QVERIFY(html.contains(u"<tr bgcolor=\"#CCCCCC\"><td>NOMBRE</td><td>CATEGORÍA</td><td>SUELDO</td></tr>"_s));
        QVERIFY(html.contains(
            u"<tr><td>Peña, José</td><td>&quot;A&quot; &amp; &lt;B&gt;</td><td>1,234.50</td></tr>"_s));
        // Nothing of the values is left unescaped, and the page is pure Latin-1.
        QVERIFY(!html.contains(u"<B>"_s));
        for (const QChar ch : html)
            QVERIFY(ch.unicode() < 0x100);
    }

    void htmlWritesCharactersBeyondLatin1AsReferences()
    {
        const QString html = nomivar::gridToHtml({{u"x"_s}, {{u"€ 😀"_s}}}, QString());
        QVERIFY(html.contains(u"<td>&#8364; &#128512;</td>"_s));
    }
};

QTEST_APPLESS_MAIN(TestGridExport)
#include "tst_gridexport.moc"
