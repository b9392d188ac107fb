/*
 * Checks a custom PDF paint device against QPdfWriter by painting the same cases onto both and
 * comparing what the poppler command-line tools read back. Each PaintCase supplies a page count, a
 * per-page paint callback and a page layout. paintAll drives either device, scaling 1/96-inch
 * units to the device resolution. words() and rasters() turn each file into sorted word boxes and
 * 50 dpi grayscale pages, which must agree within fixed tolerances. The other tests check that
 * unsupported content is flagged, which producer the export path leaves in its files, and how an
 * unwritable path is reported.
 */
#include "base/core/errors.h"
#include "reports/core/pdfdevice.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

using namespace nomivar;
using namespace nomivar::reports;

namespace {

// What a case paints: page `index` of `pages`, in 1/96 inch.
struct PaintCase
{
    const char *name;
    // Called by paintAll on every loop test, so it must return the same count on each call.
    std::function<int()> pages;
    std::function<void(QPainter &, int)> paint;
    std::function<QPageLayout()> layout;
};

// Renders the parsed HTML with an empty ReportData and wraps the result so the case lambdas can
// share it.
std::shared_ptr<ReportDocument> documentFrom(const QString &html)
{
    return std::make_shared<ReportDocument>(renderReport(ReportTemplate::parse(html), ReportData()));
}

PaintCase reportCase(const char *name, const QString &html)
{
    // A shared slot holding a document pointer, captured by all three lambdas and by every copy of
    // the PaintCase, so the document is rendered at most once. Rendering waits until the first
    // call, so samePagesAsQt_data, which only reads the case names, renders nothing.
    auto doc = std::make_shared<std::shared_ptr<ReportDocument>>();
    const auto get = [doc, html] {
        // The first of pages, paint or layout to run fills the slot; later calls reuse that
        // document.
        if (!*doc)
            *doc = documentFrom(html);
        return *doc;
    };
    return {name, [get] { return get()->pageCount(); }, [get](QPainter &p, int i) { get()->paintPage(p, i); },
            [get] { return get()->pageLayout(); }};
}

// Builds a table with `rows` body rows plus a header and a total row, and puts `extraHead` inside
// the head before the style block.
QString tableHtml(int rows, const QString &extraHead = {})
{
    QString body;
    // Odd rows get no style and even rows a light background. Amounts use English grouping with
    // two decimals, e.g. row 3 gives 1234.5 × 3 = 3703.5, written "3,703.50".
    for (int i = 1; i <= rows; ++i)
        body += QStringLiteral("<tr%1><td>%2</td><td>Empleado Núñez Pérez %2</td><td class=\"n\">%3</td></tr>")
                    .arg(i % 2 ? QString() : QStringLiteral(" style=\"background-color:#e8eef8\""))
                    .arg(i)
                    .arg(QLocale(QLocale::English).toString(1234.5 * i, 'f', 2));
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Planilla</title>%1"
                          "<style>td.n { text-align: right; } th { background-color: #c0c8d8; font-weight: bold; }</style></head><body>"
                          "<header><p>Empresa Ejemplo, S.A. — Página {{pagina}} de {{paginas}}</p></header>"
                          "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-color:#444\">"
                          "<thead><tr><th>Código</th><th>Nombre</th><th>Líquido</th></tr></thead>%2"
                          "<tr><td colspan=\"2\"><b>¿Total a recibir?</b></td><td class=\"n\"><b>999,999.00</b></td></tr></table>"
                          "</body></html>")
        .arg(extraHead, body);
}

QImage translucentImage()
{
    // The image is 60×40. Red rises 4 per column, and green falls from 200 to 44 down the rows.
    // Alpha is 255 for x < 30, then drops 8 per column, so x = 59 gives 255 − 29 × 8 = 23. The
    // image therefore mixes opaque and translucent pixels.
    QImage image(60, 40, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, 200 - y * 4, 90, x < 30 ? 255 : 255 - (x - 30) * 8));
    return image;
}

// Receipts of the shipped template for three employees.
PaintCase receiptsCase()
{
    // Uses the same lazy shared slot as reportCase, so the template is loaded and rendered once
    // per set of case copies.
    auto doc = std::make_shared<std::shared_ptr<ReportDocument>>();
    const auto get = [doc] {
        if (*doc)
            return *doc;
        ReportData data;
        ReportDataset lines;
        lines.name = QStringLiteral("Recibo1");
        lines.fields = QStringList{QStringLiteral("DETPLAID"), QStringLiteral("IDPLA"), QStringLiteral("FECHA"), QStringLiteral("PERSONAL"),
                                   QStringLiteral("nombres"), QStringLiteral("Puesto"), QStringLiteral("Departamento"), QStringLiteral("PerTrab"),
                                   QStringLiteral("HorasExtras"), QStringLiteral("cOrdi"), QStringLiteral("cExtra"), QStringLiteral("iBonifi"),
                                   QStringLiteral("cLab"), QStringLiteral("eISR"), QStringLiteral("oDev"), QStringLiteral("oDed"), QStringLiteral("onet")};
        // Three rows whose values follow the order of `lines.fields` one for one; a row with a
        // different length would misalign the columns.
        lines.rows << QVariantList{501, 7, QDate(2026, 11, 30), 12, QStringLiteral("María José Núñez Ávila"), QStringLiteral("Contadora"),
                                   QStringLiteral("Administración"), 30, 4.5, 6500.0, 243.75, 250.0, 313.95, 0.0, 6993.75, 313.95, 6679.8}
                   << QVariantList{502, 7, QDate(2026, 11, 30), 13, QStringLiteral("José Peña Gómez"), QStringLiteral("Bodeguero"),
                                   QStringLiteral("Logística"), 28, 0.0, 3200.0, 0.0, 250.0, 154.56, 0.0, 3450.0, 154.56, 3295.44}
                   << QVariantList{503, 7, QDate(2026, 11, 30), 14, QStringLiteral("Ángel Ruíz"), QStringLiteral("Piloto"),
                                   QStringLiteral("Logística"), 30, 10.0, 4100.0, 512.5, 250.0, 222.77, 12.5, 4862.5, 235.27, 4627.23};
        ReportDataset company;
        company.name = QStringLiteral("datos");
        company.fields = QStringList{QStringLiteral("RazonSocial"), QStringLiteral("nit"), QStringLiteral("NombrePatrono")};
        company.rows << QVariantList{QStringLiteral("Café La Montaña, S.A."), QStringLiteral("1234567-8"), QStringLiteral("Ana Pérez")};
        data.datasets << lines << company;
        *doc = std::make_shared<ReportDocument>(
            renderReport(ReportTemplate::load(QStringLiteral(NOMIVAR_SOURCE_DIR "/payroll/templates/recibo1.html")), data));
        return *doc;
    };
    return {"recibos de la plantilla", [get] { return get()->pageCount(); }, [get](QPainter &p, int i) { get()->paintPage(p, i); },
            [get] { return get()->pageLayout(); }};
}

// Builds a fresh list on every call. The data rows store only positions in this list, so the order
// of the push_back calls must stay the same between samePagesAsQt_data and samePagesAsQt.
std::vector<PaintCase> paintCases()
{
    std::vector<PaintCase> cases;
    cases.push_back(receiptsCase());
    cases.push_back(reportCase("tabla con fondos, bordes y montos", tableHtml(12)));
    cases.push_back(reportCase("acentos y eñes",
                               QStringLiteral("<html><body><p>¿Líquido a recibir? Señor Núñez, año 2026: ÁÉÍÓÚ áéíóú ñÑ ü «cómo» — fin.</p>"
                                              "<p><i>Cursiva señalada</i> y <b>negrita acentuada: Añil</b>; <u>subrayado</u>, "
                                              "<s>tachado</s>.</p></body></html>")));
    cases.push_back(reportCase("párrafo justificado",
                               QStringLiteral("<html><body><p align=\"justify\" style=\"font-size:11pt\">%1</p></body></html>")
                                   .arg(QStringLiteral("El trabajador recibirá el pago de su salario en moneda de curso legal, "
                                                       "en el lugar donde presta sus servicios y dentro de las horas de trabajo. ")
                                            .repeated(4))));
    cases.push_back(reportCase("varias páginas", tableHtml(140)));
    cases.push_back(reportCase("tabla ancha reducida",
                               QStringLiteral("<html><head><meta name=\"papel\" content=\"carta\"></head><body><table border=\"1\"><tr>%1</tr>"
                                              "<tr>%2</tr></table></body></html>")
                                   .arg(QStringLiteral("<th>COLUMNA ANCHA</th>").repeated(16), QStringLiteral("<td>12,345,678.90</td>").repeated(16))));
    // A two-page case painted directly, without a report. It draws no text, which is why the word
    // check later exempts it.
    cases.push_back({"figuras, imagen y recortes", [] { return 2; },
                     [](QPainter &p, int page) {
                         // The rectangle is half transparent on page 0 and opaque on page 1, so
                         // both alpha paths get compared.
                         p.fillRect(QRectF(40, 40, 300, 120), QColor(30, 90, 160, page ? 255 : 120));
                         QPen dashed(QColor(200, 30, 30), 3, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
                         p.setPen(dashed);
                         p.drawLine(QPointF(40, 200), QPointF(500, 260));
                         p.setPen(QPen(Qt::darkGreen, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                         p.setBrush(QColor(250, 200, 40));
                         p.drawPolygon(QPolygonF({QPointF(400, 40), QPointF(520, 90), QPointF(460, 180)}));
                         QPainterPath pie;
                         pie.moveTo(200, 400);
                         pie.arcTo(QRectF(100, 300, 200, 200), 30, 250);
                         pie.closeSubpath();
                         p.setBrush(QColor(120, 40, 160));
                         // Width 0 makes a cosmetic pen, drawn one device pixel wide whatever the
                         // scale.
                         p.setPen(QPen(Qt::black, 0));
                         p.drawPath(pie);
                         p.save();
                         p.translate(350, 320);
                         // The 60×40 image ends up 150×100 units on the page.
                         p.scale(2.5, 2.5);
                         p.drawImage(QPointF(0, 0), translucentImage());
                         p.restore();
                         p.save();
                         p.setClipRect(QRectF(60, 560, 200, 50));
                         // The clip is the intersection of both rectangles, x 100–260 and y
                         // 560–590, so only a 160×30 patch of the large dark red fill shows.
                         p.setClipRect(QRectF(100, 540, 300, 50), Qt::IntersectClip);
                         p.fillRect(QRectF(0, 500, 600, 200), Qt::darkRed);
                         p.restore();
                         // Opacity stays at 0.5 for the rest of the page, which here means only
                         // the ellipse.
                         p.setOpacity(0.5);
                         p.setPen(QPen(Qt::blue, 6));
                         p.drawEllipse(QRectF(420, 520, 160, 100));
                     },
                     [] { return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()); }});
    return cases;
}

// Paints a case onto a device at the resolution the export uses.
template<typename Device>
void paintAll(Device &device, const PaintCase &c)
{
    QPainter painter(&device);
    // At 1200 dpi the scale is 12.5, so 96 units become 1200 device pixels, one inch.
    const double scale = device.resolution() / 96.0;
    for (int i = 0; i < c.pages(); ++i) {
        // The device starts on page one when the painter begins, so a new page is opened only
        // before the second and later pages.
        if (i > 0)
            device.newPage();
        // Saving and restoring around each page stops the scale from compounding and keeps state a
        // case changes from leaking onto the next page.
        painter.save();
        painter.scale(scale, scale);
        c.paint(painter, i);
        painter.restore();
    }
    // Ending the painter finishes the file before anyone reads it.
    painter.end();
}

// Returns stdout followed by stderr. If the program hasn't finished within 60 s, the result is
// empty and `exitCode` is left as the caller set it.
QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// `page` counts from 0. `box` holds the coordinates pdftotext prints with -bbox.
struct Word
{
    int page;
    QString text;
    QRectF box;
};

QList<Word> words(const QString &pdf)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // One alternation matches either a page start or a word element, so a single pass knows which
    // page each word belongs to.
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> list;
    // Starts at −1 so that the first page marker brings it to 0.
    int page = -1;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        // Qt writes ligatures, we the letters: compare what they read as.
        list.append({page, m.captured(5).normalized(QString::NormalizationForm_KC), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    // Sorts by page, then text, then top and left for repeated words. Both files then yield lists
    // that line up word by word, whatever order each writer put its text in.
    std::sort(list.begin(), list.end(), [](const Word &a, const Word &b) {
        return std::tie(a.page, a.text) < std::tie(b.page, b.text)
               || (a.page == b.page && a.text == b.text && std::make_pair(a.box.top(), a.box.left()) < std::make_pair(b.box.top(), b.box.left()));
    });
    return list;
}

// pdftoppm writes one PGM per page named after `prefix` plus "-" and a number. Those files are
// collected in name order. If the tool fails, the list is empty and the page-count check catches
// it.
QList<QImage> rasters(const QString &pdf, const QString &prefix)
{
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf, prefix});
    QList<QImage> pages;
    const QFileInfo info(prefix);
    const QStringList files = QDir(info.path()).entryList({info.fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        pages.append(QImage(info.path() + QLatin1Char('/') + f).convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

// Mean absolute gray difference per pixel, from 0 to 255. Both images must be the same size in
// Grayscale8; the caller compares sizes first. A letter page at 50 dpi is 425×550, so a single
// pixel differing by 255 adds only about 0.001.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *la = a.constScanLine(y), *lb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(int(la[x]) - int(lb[x]));
    }
    return sum / (double(a.width()) * a.height());
}

// Takes the rest of the "Producer:" line from pdfinfo. The dot doesn't cross the newline, and the
// result is empty if the line is missing.
QString producer(const QString &pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    static const QRegularExpression re(QStringLiteral("Producer:\\s*(.*)"));
    return re.match(info).captured(1).trimmed();
}

} // namespace

// QTest runs the private slots in declaration order. Each `_data` slot fills the rows for the slot
// of the same name.
class TstPdfDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void samePagesAsQt_data();
    void samePagesAsQt();
    void unsupportedContentIsReported_data();
    void unsupportedContentIsReported();
    void exportFallsBackForWhatItCannotWrite();
    void unwritableFileIsAnError();
};

void TstPdfDevice::initTestCase()
{
    // Skipping inside initTestCase skips every test. qpdf is optional and is checked later on its
    // own.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("poppler-utils no está instalado");
}

void TstPdfDevice::samePagesAsQt_data()
{
    // Rows carry only an index into paintCases(), which samePagesAsQt rebuilds.
    QTest::addColumn<int>("index");
    const std::vector<PaintCase> cases = paintCases();
    for (size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

void TstPdfDevice::samePagesAsQt()
{
    QFETCH(int, index);
    const PaintCase c = paintCases().at(index);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("propio.pdf"));
    const QString qts = dir.filePath(QStringLiteral("qt.pdf"));
    {
        // The inner scope closes the writer before its file is read below.
        QPdfWriter writer(qts);
        writer.setPageLayout(c.layout());
        // Margins go to zero after the layout is applied, so the writer's origin is the page
        // corner.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Uses the same 1200 dpi as the PdfDevice below, so paintAll scales both by 12.5.
        writer.setResolution(1200);
        paintAll(writer, c);
    }
    // The first string must show up in pdfinfo's output further down, accented letters included.
    PdfDevice device(ours, QStringLiteral("Prueba ñandú"), QStringLiteral("Nomivar"), c.layout(), 1200);
    paintAll(device, c);
    // ok() reports write failures, while unsupported() reports content the device can't reproduce.
    // Both must be clean for a matching case.
    QVERIFY2(device.ok(), qPrintable(device.errorString()));
    QVERIFY2(!device.unsupported(), qPrintable(device.unsupportedReason()));

    // A structural check runs only where qpdf is installed. Its exit code must be 0, and its
    // output becomes the failure message.
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) {
        int code = -1;
        const QByteArray check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), ours}, &code);
        QVERIFY2(code == 0, check.constData());
    }
    QVERIFY(run(QStringLiteral("pdfinfo"), {ours}).contains("Prueba ñandú"));

    const QList<Word> expected = words(qts);
    const QList<Word> got = words(ours);
    // The temporary directory deletes both files on exit. Setting PDFDEVICE_KEEP copies them to
    // the system temp directory, named by case index, for inspection.
    if (qEnvironmentVariableIsSet("PDFDEVICE_KEEP")) {
        QFile::copy(ours, QDir::temp().filePath(QStringLiteral("propio-%1.pdf").arg(index)));
        QFile::copy(qts, QDir::temp().filePath(QStringLiteral("qt-%1.pdf").arg(index)));
    }
    // Every case except the figures one must yield words; otherwise the comparison below would
    // pass on two empty lists.
    QVERIFY(!expected.isEmpty() || QByteArray(c.name).startsWith("figuras"));
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        const Word &a = got.at(i), &b = expected.at(i);
        QCOMPARE(a.text, b.text);
        QCOMPARE(a.page, b.page);
        // `off` is the largest deviation among the four edges. For example, left edges of 72.0 and
        // 72.3 with the other edges equal give 0.3, which passes the 0.5 limit.
        const double off = std::max({std::abs(a.box.left() - b.box.left()), std::abs(a.box.right() - b.box.right()),
                                     std::abs(a.box.top() - b.box.top()), std::abs(a.box.bottom() - b.box.bottom())});
        QVERIFY2(off <= 0.5, qPrintable(QStringLiteral("«%1» página %2 se corre %3 pt: (%4 %5 %6 %7) en vez de (%8 %9 %10 %11)")
                                            .arg(a.text).arg(a.page + 1).arg(off)
                                            .arg(a.box.left()).arg(a.box.top()).arg(a.box.right()).arg(a.box.bottom())
                                            .arg(b.box.left()).arg(b.box.top()).arg(b.box.right()).arg(b.box.bottom())));
    }

    // The prefixes "p" and "q" keep the two sets of page files apart in the same directory.
    const QList<QImage> mine = rasters(ours, dir.filePath(QStringLiteral("p")));
    const QList<QImage> theirs = rasters(qts, dir.filePath(QStringLiteral("q")));
    QCOMPARE(mine.size(), c.pages());
    QCOMPARE(mine.size(), theirs.size());
    for (int i = 0; i < mine.size(); ++i) {
        QCOMPARE(mine.at(i).size(), theirs.at(i).size());
        const double diff = meanDifference(mine.at(i), theirs.at(i));
        // The average gray difference must stay under 1 per pixel on each page.
        QVERIFY2(diff < 1.0, qPrintable(QStringLiteral("página %1 difiere en %2 por punto").arg(i + 1).arg(diff)));
    }
}

void TstPdfDevice::unsupportedContentIsReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("unsupported");
    // Kind 0 is the baseline that must stay supported. Every other kind adds one kind of content
    // that must set the unsupported flag.
    QTest::newRow("texto y rellenos sólidos") << 0 << false;
    QTest::newRow("degradado") << 1 << true;
    QTest::newRow("ideograma que la letra no tiene") << 2 << true;
    QTest::newRow("modo de composición") << 3 << true;
    QTest::newRow("trama") << 4 << true;
    QTest::newRow("versalitas") << 5 << true;
}

void TstPdfDevice::unsupportedContentIsReported()
{
    QFETCH(int, kind);
    QFETCH(bool, unsupported);
    QTemporaryDir dir;
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF());
    PdfDevice device(dir.filePath(QStringLiteral("x.pdf")), QString(), QString(), layout, 1200);
    QPainter p(&device);
    // 12.5 matches the 1200/96 scale that paintAll applies.
    p.scale(12.5, 12.5);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    p.drawText(QPointF(50, 50), QStringLiteral("Salario líquido"));
    p.fillRect(QRectF(50, 60, 100, 10), Qt::gray);
    switch (kind) {
    case 1: {
        QLinearGradient g(0, 0, 100, 0);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::blue);
        p.fillRect(QRectF(50, 80, 100, 20), g);
        break;
    }
    case 2:
        p.drawText(QPointF(50, 120), QStringLiteral("薪水"));
        break;
    case 3:
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(QRectF(50, 80, 100, 20), Qt::red);
        break;
    case 4:
        p.fillRect(QRectF(50, 80, 100, 20), QBrush(Qt::red, Qt::DiagCrossPattern));
        break;
    case 5: {
        QFont caps(QStringLiteral("DejaVu Sans"), 10);
        caps.setCapitalization(QFont::SmallCaps);
        p.setFont(caps);
        p.drawText(QPointF(50, 120), QStringLiteral("Planilla de enero"));
        break;
    }
    }
    // Unsupported content must not make end() fail or clear ok(); it is reported separately.
    QVERIFY(p.end());
    QVERIFY2(device.ok(), qPrintable(device.errorString()));
    QCOMPARE(device.unsupported(), unsupported);
    // A reason is present exactly when the flag is set.
    QCOMPARE(device.unsupportedReason().isEmpty(), !unsupported);
}

void TstPdfDevice::exportFallsBackForWhatItCannotWrite()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("simple.pdf"));
    const ReportDocument simple = renderReport(ReportTemplate::parse(tableHtml(3)), ReportData());
    // A plain table must come out with "Nomivar" as producer and with its text extractable.
    exportReport(simple, ReportData(), plain, ExportFormat::Pdf);
    QCOMPARE(producer(plain), QStringLiteral("Nomivar"));
    QVERIFY(run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}).contains("Empleado Núñez Pérez 3"));

    const QString odd = dir.filePath(QStringLiteral("ideogramas.pdf"));
    const ReportDocument withIdeograms = renderReport(
        ReportTemplate::parse(QStringLiteral("<html><body><p>Recibo de salario 薪水 de Peña</p></body></html>")), ReportData());
    // For this document the producer must be some other non-empty name, so another writer made the
    // file, and its Latin text must still be readable.
    exportReport(withIdeograms, ReportData(), odd, ExportFormat::Pdf);
    QVERIFY(!producer(odd).isEmpty());
    QVERIFY(producer(odd) != QStringLiteral("Nomivar"));
    QVERIFY(run(QStringLiteral("pdftotext"), {odd, QStringLiteral("-")}).contains("Recibo de salario"));
}

void TstPdfDevice::unwritableFileIsAnError()
{
    QTemporaryDir dir;
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF());
    // The subdirectories don't exist inside the temporary directory, so the file can't be created.
    PdfDevice device(dir.filePath(QStringLiteral("no/existe/x.pdf")), QString(), QString(), layout, 1200);
    QPainter p;
    // begin() fails, and ok() and errorString() must then report it.
    QVERIFY(!p.begin(&device));
    QVERIFY(!device.ok());
    QVERIFY(!device.errorString().isEmpty());

    try {
        // The export must raise RuleError for a path in a missing directory rather than return
        // quietly.
        exportReport(renderReport(ReportTemplate::parse(tableHtml(1)), ReportData()), ReportData(), dir.filePath(QStringLiteral("no/x.pdf")),
                     ExportFormat::Pdf);
        // Reached only if exportReport returned without throwing.
        QFAIL("se esperaba un error");
    } catch (const RuleError &e) {
        // Only the leading part of the message is checked, since the full text may include the
        // path.
        QVERIFY2(e.message().contains(QStringLiteral("No se pudo guardar el archivo")), qPrintable(e.message()));
    }
}

int main(int argc, char **argv)
{
    // Pages are laid out and painted with QtGui; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication must exist before any fonts or painters are used.
    QGuiApplication app(argc, argv);
    TstPdfDevice t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pdfdevice.moc"
