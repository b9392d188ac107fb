/*
 * Exercises the report engine on data built in memory, with no database. ReportTemplate::parse
 * reads a template, renderReport fills it into a ReportDocument, and the tests check its page text
 * and its list of unknown names. exportReport then writes that document to PDF, XLSX, CSV, ODT and
 * HTML files in a temporary directory. The files are read back through the external pdftotext and
 * unzip programs, which must be found on the path. payrollFixture and kGroupedTemplate are shared
 * by several tests, and the last test checks the catalogue's lookup by name.
 */
#include "base/core/errors.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace nomivar;
using namespace nomivar::reports;

namespace {

// A small payroll: two departments, three lines, and the company row.
ReportData payrollFixture()
{
    // PlanillaF1 holds the lines and datos holds the company row, which templates reach as
    // datos_primero.
    ReportData data;
    ReportDataset lines;
    lines.name = QStringLiteral("PlanillaF1");
    lines.fields = QStringList{QStringLiteral("CODEMP"), QStringLiteral("NOMBRES"), QStringLiteral("DEPTO"),
                               QStringLiteral("Departamento"), QStringLiteral("LIQUIDO"), QStringLiteral("FechaIngreso")};
    // The rows cover what the exports must handle: accented names, a ';' inside one name, double
    // quotes inside another and a null date. Ventas' LIQUIDO is 1250.5 + 2000.25 = 3250.75 and
    // Bodega's 3100, together 6350.75.
    lines.rows << QVariantList{101, QStringLiteral("Ana López"), 1, QStringLiteral("Ventas"), 1250.5, QDate(2020, 3, 15)}
               << QVariantList{102, QStringLiteral("Luis Pérez; hijo"), 1, QStringLiteral("Ventas"), 2000.25, QVariant(QMetaType(QMetaType::QDate))}
               << QVariantList{205, QStringLiteral("Marta \"Tita\" Cruz"), 2, QStringLiteral("Bodega"), 3100.0, QDate(2019, 1, 2)};
    ReportDataset company;
    company.name = QStringLiteral("datos");
    company.fields = QStringList{QStringLiteral("RazonSocial"), QStringLiteral("nit")};
    company.rows << QVariantList{QStringLiteral("Empresa Ejemplo, S.A."), QStringLiteral("1234567-8")};
    data.datasets << lines << company;
    // A variable outside every dataset, which {{IDPLA}} prints as 7.
    data.variables.insert(QStringLiteral("IDPLA"), 7);
    return data;
}

// The meta tags set paper, orientation and margin, and the header and footer repeat on each page
// with {{pagina}} of {{paginas}}. {{#PlanillaF1_por_DEPTO}} walks groups of rows that share DEPTO.
// Inside a group, a plain field reads the group's first row, {{_cuenta}} gives its row count,
// {{#filas}} its rows and {{total.X}} its sum. {{PlanillaF1_total.X}} and {{PlanillaF1_cuenta}}
// cover the whole dataset.
const char *kGroupedTemplate = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Planilla de prueba</title>
<meta name="papel" content="carta"><meta name="orientacion" content="horizontal"><meta name="margenes" content="5">
<style> td.n { text-align: right; } </style></head>
<body>
<header><p>{{datos_primero.RazonSocial}} NIT {{datos_primero.nit}} - {{titulo}} - Pagina {{pagina}} de {{paginas}}</p></header>
<footer><p>Impreso {{fecha_impresion}} {{hora_impresion}} - {{PlanillaF1_cuenta}} lineas</p></footer>
<table width="100%">
<thead><tr><th>Codigo</th><th>Nombre</th><th>Liquido</th></tr></thead>
{{#PlanillaF1_por_DEPTO}}
<tr><td colspan="3">DEPTO {{Departamento}} ({{_cuenta}})</td></tr>
{{#filas}}<tr><td>{{CODEMP}}</td><td>{{NOMBRES}}</td><td class="n">{{LIQUIDO}}</td></tr>{{/filas}}
<tr><td colspan="2">SUMA {{Departamento}}</td><td class="n">{{total.LIQUIDO}}</td></tr>
{{/PlanillaF1_por_DEPTO}}
<tr><td colspan="2">TOTAL PLANILLA {{IDPLA}}</td><td class="n">{{PlanillaF1_total.LIQUIDO}}</td></tr>
</table>
</body></html>)";

QString allText(const ReportDocument &doc)
{
    // Joins every page's text, then simplifies it so runs of white space, line breaks included,
    // become one space and assertions can match text that spans lines.
    QString s;
    for (int i = 0; i < doc.pageCount(); ++i)
        s += doc.pageText(i) + QLatin1Char('\n');
    return s.simplified();
}

QString pdfText(const QString &path)
{
    // Runs pdftotext -layout and returns its output, with pages separated by form feeds. On a 30
    // second timeout or a non-zero exit it returns a marker holding the tool's error text, so the
    // checks that follow fail and print it.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falló: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void groupsAndSums();
    void formatting_data();
    void formatting();
    void unknownNamesAreListed();
    void templateErrors_data();
    void templateErrors();
    void pageSetupFromMeta();
    void pageBreaksAndBands();
    void emptyDatasetStillPrints();
    void wideTableFitsThePage();
    void longReportIsLaidOutAsAsked();
    void csvBytes_data();
    void csvBytes();
    void exportsReadBack();
    void catalogueIgnoresCase();
};

void TstReportEngine::groupsAndSums()
{
    // Expects one page. Groups keep the data's order, Ventas first, and each closes with its own
    // sum, formatted with thousands separators and two decimals; the total line shows the IDPLA
    // variable and 6,350.75.
    const ReportDocument doc = renderReport(ReportTemplate::parse(QString::fromUtf8(kGroupedTemplate)), payrollFixture());
    QVERIFY2(doc.unknownNames().isEmpty(), qPrintable(doc.unknownNames().join(u',')));
    QCOMPARE(doc.pageCount(), 1);
    const QString text = allText(doc);
    // Each group: its header from the first row, its rows, its own sum.
    QVERIFY2(text.contains(QStringLiteral("DEPTO Ventas (2)")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("SUMA Ventas 3,250.75")));
    QVERIFY(text.contains(QStringLiteral("DEPTO Bodega (1)")));
    QVERIFY(text.contains(QStringLiteral("SUMA Bodega 3,100.00")));
    QVERIFY(text.contains(QStringLiteral("TOTAL PLANILLA 7 6,350.75")));
    // Ana's row comes before the Ventas sum and Marta's Bodega row after it, so rows print inside
    // their own group.
    QVERIFY(text.indexOf(QStringLiteral("Ana López")) < text.indexOf(QStringLiteral("SUMA Ventas")));
    QVERIFY(text.indexOf(QStringLiteral("SUMA Ventas")) < text.indexOf(QStringLiteral("Marta \"Tita\" Cruz")));
}

void TstReportEngine::formatting_data()
{
    // Each row gives a value, a tag and the text it must print. Decimals are grouped and rounded
    // to cents, and -0.001 loses its sign; whole numbers are not grouped. Dates print as
    // day/month/year, a date-time at midnight as the date only, and null as nothing. The suffixes
    // give words, a rounded whole (1250.5 to 1,251), the unrounded value, four decimals and an
    // emptiness test.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("decimal grouped") << QVariant(1234567.5) << "{{V}}" << "1,234,567.50";
    QTest::newRow("decimal rounds to cents") << QVariant(10.006) << "{{V}}" << "10.01";
    QTest::newRow("negative") << QVariant(-1250.5) << "{{V}}" << "-1,250.50";
    QTest::newRow("negative zero") << QVariant(-0.001) << "{{V}}" << "0.00";
    QTest::newRow("whole number ungrouped") << QVariant(20240) << "{{V}}" << "20240";
    QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << "{{V}}" << "05/03/2024";
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 7))) << "{{V}}" << "05/03/2024 08:07";
    QTest::newRow("midnight is a day") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << "{{V}}" << "05/03/2024";
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Double)) << "[{{V}}]" << "[]";
    QTest::newRow("bool") << QVariant(true) << "{{#V}}si{{/V}}" << "si";
    // Escaping happens in the HTML; the page's plain text shows the characters themselves.
    QTest::newRow("html escaped") << QVariant(QStringLiteral("<b>&")) << "{{V}}" << "<b>&";
    QTest::newRow("words") << QVariant(1250.5) << "{{V_letras}}" << "UN MIL DOSCIENTOS CINCUENTA QUETZALES CON 50/100";
    QTest::newRow("whole") << QVariant(1250.5) << "{{V_entero}}" << "1,251";
    QTest::newRow("raw keeps decimals") << QVariant(10.005) << "{{V_crudo}}" << "10.005";
    QTest::newRow("four decimals") << QVariant(1250.5) << "{{V_4}}" << "1,250.5000";
    QTest::newRow("empty test on empty") << QVariant(QString()) << "{{#V_vacio}}nada{{/V_vacio}}" << "nada";
    QTest::newRow("empty test on text") << QVariant(QStringLiteral("x")) << "{{^V_vacio}}hay {{V}}{{/V_vacio}}" << "hay x";
}

void TstReportEngine::formatting()
{
    QFETCH(QVariant, value);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    ReportData data;
    ReportDataset ds;
    ds.name = QStringLiteral("D");
    ds.fields = QStringList{QStringLiteral("V")};
    ds.rows << QVariantList{value};
    data.datasets << ds;
    // Row value and the same value as a single variable print alike.
    data.variables.insert(QStringLiteral("V"), value);
    // Places the tag once inside a section over D and once outside it, so the page text must be
    // the expected text twice, one paragraph each.
    const QString body = QStringLiteral("<p>{{#D}}%1{{/D}}</p><p>%1</p>").arg(tag);
    const ReportDocument doc = renderReport(ReportTemplate::parse(QStringLiteral("<html><body>%1</body></html>").arg(body)), data);
    QVERIFY2(doc.unknownNames().isEmpty(), qPrintable(doc.unknownNames().join(u',')));
    QCOMPARE(doc.pageText(0).trimmed(), expected + QLatin1Char('\n') + expected);
}

void TstReportEngine::unknownNamesAreListed()
{
    ReportData data = payrollFixture();
    // Uses a misspelled field inside the section, a misspelled member of datos_primero and a
    // section with no dataset; NOMBRES resolves.
    const ReportTemplate t = ReportTemplate::parse(QStringLiteral(
        "<html><body>{{#PlanillaF1}}{{NOMBRES}} {{LIQUIDOS}}{{/PlanillaF1}} {{datos_primero.RazonSocail}} {{#NoExiste}}x{{/NoExiste}}</body></html>"));
    const ReportDocument doc = renderReport(t, data);
    QStringList names = doc.unknownNames();
    // The names are sorted because their order is not compared; LIQUIDOS, met once per row, is
    // listed only once.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("LIQUIDOS"), QStringLiteral("NoExiste"), QStringLiteral("datos_primero.RazonSocail")}));
}

void TstReportEngine::templateErrors_data()
{
    // Each template must raise a RuleError whose message contains the given text. The last one has
    // 100 mm margins and a 60 pt header of six lines, which leave no room for the body.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unclosed section") << "<html><body>{{#PlanillaF1}}x</body></html>" << "La plantilla del reporte tiene un error en el cuerpo";
    QTest::newRow("unknown paper") << R"(<html><head><meta name="papel" content="servilleta"></head><body>x</body></html>)"
                                   << "La plantilla del reporte indica un papel que no se conoce: \"servilleta\"";
    QTest::newRow("unknown orientation") << R"(<html><head><meta name="orientacion" content="diagonal"></head><body>x</body></html>)"
                                         << "La plantilla del reporte indica una orientación que no se conoce";
    QTest::newRow("bad margins") << R"(<html><head><meta name="margenes" content="5 5"></head><body>x</body></html>)"
                                 << "La plantilla del reporte indica márgenes que no se entienden";
    QTest::newRow("header fills the page")
        << R"(<html><head><meta name="margenes" content="100"></head><body><header><p style="font-size: 60pt">A<br>B<br>C<br>D<br>E<br>F</p></header>x</body></html>)"
        << "no dejan lugar";
}

void TstReportEngine::templateErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Errors may come from parsing or from layout, so both calls sit in the try; QFAIL marks a
    // template that raised nothing.
    try {
        renderReport(ReportTemplate::parse(text), payrollFixture());
        QFAIL("se esperaba un error");
    } catch (const RuleError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void TstReportEngine::pageSetupFromMeta()
{
    const ReportTemplate t = ReportTemplate::parse(QString::fromUtf8(kGroupedTemplate));
    // carta is Letter, horizontal is landscape, and one margin figure applies to all four sides.
    QCOMPARE(t.title, QStringLiteral("Planilla de prueba"));
    QCOMPARE(t.orientation, QPageLayout::Landscape);
    QCOMPARE(t.pageSize.id(), QPageSize::Letter);
    QCOMPARE(t.marginsMm, QMarginsF(5, 5, 5, 5));
    const ReportDocument doc = renderReport(t, payrollFixture());
    // Letter landscape: 11 x 8.5 inches in 1/96 inch.
    QCOMPARE(doc.pageSizeUnits().toSize(), QSize(1056, 816));

    // Gives the paper as width x height in millimetres, and reads four margins as top, right,
    // bottom, left, so 10 5 12 7 becomes left 7, top 10, right 5 and bottom 12.
    const ReportTemplate four = ReportTemplate::parse(QStringLiteral(
        R"(<html><head><meta name="papel" content="216x140"><meta name="margenes" content="10 5 12 7"></head><body>x</body></html>)"));
    QCOMPARE(four.marginsMm, QMarginsF(7, 10, 5, 12));
    QCOMPARE(four.pageSize.size(QPageSize::Millimeter), QSizeF(216, 140));
}

void TstReportEngine::pageBreaksAndBands()
{
    // Five receipts, two per page: three pages; the header counts them.
    ReportData data;
    ReportDataset ds;
    ds.name = QStringLiteral("Recibo1");
    ds.fields = QStringList{QStringLiteral("NOMBRES"), QStringLiteral("onet")};
    for (int i = 1; i <= 5; ++i)
        ds.rows << QVariantList{QStringLiteral("Empleado %1").arg(i), 100.0 * i};
    data.datasets << ds;
    // {{_n}} numbers rows from 1 and {{#_par}} is true on even rows, so the salto comment after
    // rows 2 and 4 starts a new page: the pages hold rows 1–2, 3–4 and 5.
    const ReportTemplate t = ReportTemplate::parse(QStringLiteral(
        "<html><head><title>Recibos</title></head><body><header><p>Pagina {{pagina}} de {{paginas}}</p></header>"
        "<footer><p>Fin de {{titulo}}</p></footer>"
        "{{#Recibo1}}<table><tr><td>RECIBO {{_n}} {{NOMBRES}}</td><td>{{onet}}</td></tr></table>{{#_par}}<!-- salto -->{{/_par}}{{/Recibo1}}"
        "</body></html>"));
    const ReportDocument doc = renderReport(t, data);
    QCOMPARE(doc.pageCount(), 3);
    QVERIFY(doc.pageText(0).contains(QStringLiteral("RECIBO 1 Empleado 1")));
    QVERIFY(doc.pageText(0).contains(QStringLiteral("RECIBO 2 Empleado 2")));
    QVERIFY(!doc.pageText(0).contains(QStringLiteral("Empleado 3")));
    QVERIFY(doc.pageText(2).contains(QStringLiteral("RECIBO 5 Empleado 5")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("recibos.pdf"));
    exportReport(doc, data, pdf, ExportFormat::Pdf);
    // The PDF must repeat the header and footer on each page, with the right page number and the
    // title.
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(pages.at(i).contains(QStringLiteral("Pagina %1 de 3").arg(i + 1)), qPrintable(pages.at(i)));
        QVERIFY(pages.at(i).contains(QStringLiteral("Fin de Recibos")));
    }

    // A long table continues on further pages with its header row repeated.
    ReportData many;
    ReportDataset rows;
    rows.name = QStringLiteral("D");
    rows.fields = QStringList{QStringLiteral("N")};
    for (int i = 1; i <= 150; ++i)
        rows.rows << QVariantList{i};
    many.datasets << rows;
    // The 150 rows overflow the page, so each PDF page must show the thead row again and the last
    // page must show the last row.
    const ReportDocument longDoc = renderReport(ReportTemplate::parse(QStringLiteral(
        "<html><body><table><thead><tr><th>ENCABEZADO DE COLUMNA</th></tr></thead>{{#D}}<tr><td>renglon {{N}}</td></tr>{{/D}}</table></body></html>")), many);
    QVERIFY(longDoc.pageCount() >= 3);
    const QString longPdf = dir.filePath(QStringLiteral("largo.pdf"));
    exportReport(longDoc, many, longPdf, ExportFormat::Pdf);
    const QStringList longPages = pdfText(longPdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(longPages.size(), longDoc.pageCount());
    for (const QString &page : longPages)
        QVERIFY2(page.contains(QStringLiteral("ENCABEZADO DE COLUMNA")), qPrintable(page));
    QVERIFY2(longPages.last().contains(QStringLiteral("renglon 150")), qPrintable(longPages.last()));
}

// A report of many pages lays out only what is asked of it: the first page
// at once, further pages on demand, the whole when counted or exported; a
// page drawn again after others were laid out still holds its own text.
void TstReportEngine::longReportIsLaidOutAsAsked()
{
    ReportData data;
    ReportDataset ds;
    ds.name = QStringLiteral("Recibo1");
    ds.fields = QStringList{QStringLiteral("NOMBRES"), QStringLiteral("onet")};
    for (int i = 1; i <= 400; ++i)
        ds.rows << QVariantList{QStringLiteral("Empleado %1").arg(i), 10.0 * i};
    data.datasets << ds;
    // {{^_ultimo}} renders for every row but the last, so each receipt ends in a page break,
    // giving 400 pages.
    const ReportTemplate t = ReportTemplate::parse(QStringLiteral(
        "<html><head><title>Recibos</title></head><body><header><p>Hoja {{pagina}}</p></header>"
        "{{#Recibo1}}<table><tr><td>RECIBO {{_n}} {{NOMBRES}}</td><td>{{onet}}</td></tr></table>{{^_ultimo}}<!-- salto -->{{/_ultimo}}{{/Recibo1}}"
        "</body></html>"));

    const ReportDocument doc = renderReport(t, data);
    // Right after rendering, fewer than ten pages exist; asking for page 249 lays out that far but
    // not all 400.
    QVERIFY(!doc.isLaidOut());
    QVERIFY2(doc.pagesLaidOut() >= 1 && doc.pagesLaidOut() < 10, qPrintable(QString::number(doc.pagesLaidOut())));
    QVERIFY(doc.hasPage(249));
    QVERIFY(doc.pagesLaidOut() < 400);
    QVERIFY2(doc.pageText(249).contains(QStringLiteral("RECIBO 250 Empleado 250")), qPrintable(doc.pageText(249)));
    // Page 0 is drawn again after later pages were laid out and must still hold its own receipt.
    QVERIFY2(doc.pageText(0).contains(QStringLiteral("RECIBO 1 Empleado 1")), qPrintable(doc.pageText(0)));
    // Asking past the end lays out everything, after which the page count is final.
    QVERIFY(!doc.hasPage(400));
    QVERIFY(doc.isLaidOut());
    QCOMPARE(doc.pageCount(), 400);
    QVERIFY(doc.pageText(399).contains(QStringLiteral("RECIBO 400 Empleado 400")));

    // Exported straight after it is filled: every page reaches the file.
    const ReportDocument fresh = renderReport(t, data);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("recibos.pdf"));
    // Exporting a fresh document lays out all of it, which leaves isLaidOut true.
    exportReport(fresh, data, pdf, ExportFormat::Pdf);
    QVERIFY(fresh.isLaidOut());
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 400);
    QVERIFY2(pages.at(0).contains(QStringLiteral("Hoja 1")) && pages.at(0).contains(QStringLiteral("RECIBO 1 Empleado 1")), qPrintable(pages.at(0)));
    QVERIFY2(pages.at(399).contains(QStringLiteral("Hoja 400")) && pages.at(399).contains(QStringLiteral("Empleado 400")), qPrintable(pages.at(399)));
}

// A table of more columns than the page holds is drawn smaller, whole: its
// last column reaches the PDF and nothing passes the right margin.
void TstReportEngine::wideTableFitsThePage()
{
    QString head, cells;
    // Builds 30 columns, each cell a grouped amount whose last two digits are the column number
    // padded with a zero: column 1 ends .01 and column 30 ends .30.
    for (int c = 1; c <= 30; ++c) {
        head += QStringLiteral("<th>COLUMNA%1</th>").arg(c);
        cells += QStringLiteral("<td>99,999,999.%1</td>").arg(c, 2, 10, QLatin1Char('0'));
    }
    const ReportTemplate t = ReportTemplate::parse(QStringLiteral(
        "<html><head><meta name=\"papel\" content=\"carta\"><meta name=\"margenes\" content=\"10\"></head><body>"
        "<table><thead><tr>%1</tr></thead><tr>%2</tr></table></body></html>").arg(head, cells));
    const ReportDocument doc = renderReport(t, ReportData());
    QCOMPARE(doc.pageCount(), 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ancho.pdf"));
    exportReport(doc, ReportData(), pdf, ExportFormat::Pdf);
    QProcess p;
    // The -bbox option writes each word with its bounding box in points.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(boxes.contains(QStringLiteral("COLUMNA30")) && boxes.contains(QStringLiteral("99,999,999.30")), qPrintable(boxes.left(400)));
    // Letter is 612 points wide; the margin leaves 612 - 28.35 for the text.
    static const QRegularExpression right(QStringLiteral("xMax=\"([\\d.]+)\""));
    // Using 28.3 instead of 28.35 (10 mm) leaves five hundredths of a point for rounding.
    for (auto m = right.globalMatch(boxes); m.hasNext();)
        QVERIFY(m.next().captured(1).toDouble() <= 612 - 28.3);
}

void TstReportEngine::emptyDatasetStillPrints()
{
    ReportData data = payrollFixture();
    // The lines dataset is emptied but kept, so the template still has a name to walk.
    data.datasets[0].rows.clear();
    const ReportDocument doc = renderReport(ReportTemplate::parse(QString::fromUtf8(kGroupedTemplate)), data);
    QCOMPARE(doc.pageCount(), 1);
    const QString text = allText(doc);
    // No group prints, yet the total line with IDPLA and the table's column captions still do.
    QVERIFY(!text.contains(QStringLiteral("DEPTO")));
    QVERIFY2(text.contains(QStringLiteral("TOTAL PLANILLA 7")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Codigo Nombre Liquido")));
}

void TstReportEngine::csvBytes_data()
{
    // Each row gives a value and its CSV bytes. Text is written in Windows-1252, with characters
    // outside it as '?'. A cell is quoted only for the ';' separator, a double quote (which is
    // doubled) or a line break, so a comma stays bare. Numbers are written unrounded and
    // ungrouped, dates as day/month/year, and null as nothing.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("plain text") << QVariant(QStringLiteral("Ana")) << QByteArray("Ana");
    QTest::newRow("accents in Windows-1252") << QVariant(QStringLiteral("Peñate Ávila")) << QByteArray("Pe\xf1" "ate \xc1vila");
    QTest::newRow("euro sign") << QVariant(QStringLiteral("€")) << QByteArray("\x80");
    QTest::newRow("not in the code page") << QVariant(QStringLiteral("漢")) << QByteArray("?");
    QTest::newRow("separator quoted") << QVariant(QStringLiteral("a;b")) << QByteArray("\"a;b\"");
    QTest::newRow("quote doubled") << QVariant(QStringLiteral("5\" x")) << QByteArray("\"5\"\" x\"");
    QTest::newRow("line break quoted") << QVariant(QStringLiteral("a\nb")) << QByteArray("\"a\nb\"");
    QTest::newRow("comma not quoted") << QVariant(QStringLiteral("a,b")) << QByteArray("a,b");
    QTest::newRow("decimal plain") << QVariant(1234.5) << QByteArray("1234.5");
    QTest::newRow("decimal exact") << QVariant(10.005) << QByteArray("10.005");
    QTest::newRow("whole") << QVariant(42) << QByteArray("42");
    QTest::newRow("date") << QVariant(QDate(2024, 12, 1)) << QByteArray("01/12/2024");
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Double)) << QByteArray("");
}

void TstReportEngine::csvBytes()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, cell);
    ReportDataset ds;
    ds.name = QStringLiteral("D");
    ds.fields = QStringList{QStringLiteral("CODEMP"), QStringLiteral("Valor")};
    ds.rows << QVariantList{7, value};
    // Expects a header line from the field names, ';' between cells and CRLF after each line, with
    // the value in the second column.
    QCOMPARE(reports::csvBytes(ds), QByteArray("CODEMP;Valor\r\n7;") + cell + QByteArray("\r\n"));
}

void TstReportEngine::exportsReadBack()
{
    const ReportData data = payrollFixture();
    const ReportDocument doc = renderReport(ReportTemplate::parse(QString::fromUtf8(kGroupedTemplate)), data);
    QTemporaryDir dir;

    const QString pdf = dir.filePath(QStringLiteral("planilla.pdf"));
    // formatForFile chooses the format by extension in any case, so planilla.XLSX is taken as XLSX
    // below.
    exportReport(doc, data, pdf, formatForFile(pdf));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Ana López")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("6,350.75")));
    QVERIFY(text.contains(QStringLiteral("Empresa Ejemplo, S.A.")));

    // The spreadsheet: first the report as laid out, its printed amounts as
    // numbers; then the main dataset.
    const QString xlsx = dir.filePath(QStringLiteral("planilla.XLSX"));
    exportReport(doc, data, xlsx, formatForFile(xlsx));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString laidOut = QString::fromUtf8(unzip.readAllStandardOutput());
    // The laid-out total must be stored as the number 6350.75, and the first row must be frozen.
    QVERIFY2(laidOut.contains(QStringLiteral("<v>6350.75</v>")), qPrintable(laidOut.left(3000)));
    QVERIFY2(laidOut.contains(QStringLiteral("<pane ")), "the caption row is frozen");
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/workbook.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString book = QString::fromUtf8(unzip.readAllStandardOutput());
    // The workbook must have two sheets, Reporte and Datos.
    QVERIFY2(book.contains(QStringLiteral("name=\"Reporte\"")) && book.contains(QStringLiteral("name=\"Datos\"")), qPrintable(book));
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet2.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    // Datos has a header row, so Ana's LIQUIDO, the fifth field, is in E2 and Marta's CODEMP in
    // A4; either form of numeric cell is accepted.
    QVERIFY2(sheet.contains(QStringLiteral("<c r=\"E2\" t=\"n\"><v>1250.5</v></c>")) || sheet.contains(QStringLiteral("<c r=\"E2\"><v>1250.5</v></c>")),
             qPrintable(sheet.left(2000)));
    QVERIFY(sheet.contains(QStringLiteral("<c r=\"A4\"><v>205</v></c>")) || sheet.contains(QStringLiteral("<c r=\"A4\" t=\"n\"><v>205</v></c>")));
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    // Text cells go to shared strings: the field names and the name holding ';'.
    for (const QString &s : {QStringLiteral("CODEMP"), QStringLiteral("LIQUIDO"), QStringLiteral("Luis Pérez; hijo")})
        QVERIFY2(strings.contains(s), qPrintable(s));

    // A sum with binary noise is written as stored, to four decimals.
    ReportData noisy;
    ReportDataset n;
    n.name = QStringLiteral("Suma");
    n.fields = QStringList{QStringLiteral("oLab")};
    // nextafter(544.81, 0.0) is the double just below 544.81; after export it must read back as
    // 544.81 exactly.
    n.rows << QVariantList{std::nextafter(544.81, 0.0)};
    noisy.datasets << n;
    const QString noisyXlsx = dir.filePath(QStringLiteral("suma.xlsx"));
    exportReport(renderReport(ReportTemplate::parse(QStringLiteral("<html><body>{{#Suma}}{{oLab}}{{/Suma}}</body></html>")), noisy), noisy,
                 noisyXlsx, ExportFormat::Xlsx);
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), noisyXlsx, QStringLiteral("xl/worksheets/sheet2.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString data2 = QString::fromUtf8(unzip.readAllStandardOutput());
    const QRegularExpressionMatch stored = QRegularExpression(QStringLiteral("<c r=\"A2\"[^>]*><v>([^<]+)</v>")).match(data2);
    QVERIFY2(stored.hasMatch(), qPrintable(data2));
    // Read back, the very value of 544.81 (compared exactly, not fuzzily).
    QVERIFY2(stored.captured(1).toDouble() == 544.81, qPrintable(stored.captured(1)));

    const QString csv = dir.filePath(QStringLiteral("planilla.csv"));
    // The CSV holds the first dataset only. It starts with the header, then Ana's row with ó as
    // one Windows-1252 byte, and it holds Luis' row, quoted for its ';' and ending empty for the
    // null date.
    exportReport(doc, data, csv, formatForFile(csv));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("CODEMP;NOMBRES;DEPTO;Departamento;LIQUIDO;FechaIngreso\r\n101;Ana L\xf3pez;1;Ventas;1250.5;15/03/2020\r\n"));
    QVERIFY(bytes.contains("102;\"Luis P\xe9rez; hijo\";1;Ventas;2000.25;\r\n"));

    const QString html = dir.filePath(QStringLiteral("planilla.html"));
    exportReport(doc, data, html, formatForFile(html));
    QFile h(html);
    QVERIFY(h.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(h.readAll());
    // The HTML must keep the template's title and escape the quotes in Marta's name.
    QVERIFY(page.contains(QStringLiteral("<title>Planilla de prueba</title>")));
    QVERIFY(page.contains(QStringLiteral("Marta &quot;Tita&quot; Cruz")));

    const QString odt = dir.filePath(QStringLiteral("planilla.odt"));
    exportReport(doc, data, odt, formatForFile(odt));
    // The ODT's content.xml must carry the formatted total.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("content.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains(QStringLiteral("6,350.75")));

    try {
        // An unknown extension is refused with a message naming the supported ones.
        formatForFile(dir.filePath(QStringLiteral("planilla.docx")));
        QFAIL("se esperaba un error");
    } catch (const RuleError &e) {
        QCOMPARE(e.message(), QStringLiteral("No se puede exportar a \"planilla.docx\": use un archivo .pdf, .xlsx, .csv, .odt o .html."));
    }
    try {
        // A path whose folders do not exist cannot be saved, and raises a RuleError instead of
        // failing quietly.
        exportReport(doc, data, dir.filePath(QStringLiteral("no/existe/planilla.csv")), ExportFormat::Csv);
        QFAIL("se esperaba un error");
    } catch (const RuleError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo guardar el archivo")), qPrintable(e.message()));
    }
}

void TstReportEngine::catalogueIgnoresCase()
{
    // Registering twice under one name replaces the entry. Lookups ignore case, the second
    // template name wins, and exactly one entry in allReports matches the name in any case. An
    // unregistered name finds nothing.
    ReportEntry e;
    e.name = QStringLiteral("PruebaCatalogo");
    e.templateName = QStringLiteral("prueba");
    registerReport(e);
    const ReportEntry *found = findReport(QStringLiteral("pruebacatalogo"));
    QVERIFY(found);
    QCOMPARE(found->templateName, QStringLiteral("prueba"));
    e.templateName = QStringLiteral("otra");
    registerReport(e);
    QCOMPARE(findReport(QStringLiteral("PRUEBACATALOGO"))->templateName, QStringLiteral("otra"));
    int count = 0;
    for (const ReportEntry &r : allReports())
        count += r.name.compare(QStringLiteral("pruebacatalogo"), Qt::CaseInsensitive) == 0;
    QCOMPARE(count, 1);
    QVERIFY(!findReport(QStringLiteral("no_existe")));
}

int main(int argc, char **argv)
{
    // The engine lays out text with QtGui; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TstReportEngine t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reportengine.moc"
