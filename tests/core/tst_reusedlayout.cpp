// Receipts drawn in the layout kept from the first receipt of their shape
// must print what laying each one out on its own prints: the same words at
// the same places and the same page picture, names that wrap included; a
// receipt that no longer fits the kept layout is laid out on its own.

#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

using namespace nomivar;
using namespace nomivar::reports;

namespace {

struct Word
{
    int page;
    double x, y;
    QString text;
};

// Every word of the PDF with its place, page by page in reading order.
std::vector<Word> words(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    std::vector<Word> result;
    int page = -1;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        result.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return result;
}

// The pages as grey pictures at a low resolution.
QList<QImage> pictures(const QString &pdf, const QString &dir)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
                                         dir + QStringLiteral("/pag")});
    if (!p.waitForFinished(60000))
        return {};
    QList<QImage> pages;
    for (int i = 1;; ++i) {
        QImage img;
        if (!img.load(QStringLiteral("%1/pag-%2.png").arg(dir).arg(i)) && !img.load(QStringLiteral("%1/pag-%2.png").arg(dir).arg(i, 2, 10, QLatin1Char('0'))))
            break;
        pages << img.convertToFormat(QImage::Format_Grayscale8);
    }
    return pages;
}

// Mean difference of two grey pictures, 0..255.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *ra = a.constScanLine(y), *rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(int(ra[x]) - int(rb[x]));
    }
    return sum / (a.width() * a.height());
}

const QStringList kFields{QStringLiteral("DETPLAID"), QStringLiteral("IDPLA"), QStringLiteral("FECHA"), QStringLiteral("cFecha"),
                          QStringLiteral("nombres"), QStringLiteral("PERSONAL"), QStringLiteral("NumeroIGSS"), QStringLiteral("Puesto"),
                          QStringLiteral("NIT"), QStringLiteral("Departamento"), QStringLiteral("CedulaVecindad"), QStringLiteral("NoCedulaDoc"),
                          QStringLiteral("PerTrab"), QStringLiteral("cOrdi"), QStringLiteral("HorasExtras"), QStringLiteral("cExtra"),
                          QStringLiteral("iBonifi"), QStringLiteral("iOtBonifi"), QStringLiteral("iOtrosIng"), QStringLiteral("iVacaciones"),
                          QStringLiteral("iAguinaldo"), QStringLiteral("iBono14"), QStringLiteral("oDev"), QStringLiteral("cLab"),
                          QStringLiteral("eISR"), QStringLiteral("eDescLey"), QStringLiteral("eDescCol"), QStringLiteral("eDescCamp"),
                          QStringLiteral("eAnticipos"), QStringLiteral("ePrestamos"), QStringLiteral("Caja_Ahorro"), QStringLiteral("oDed"),
                          QStringLiteral("onet"), QStringLiteral("Nota")};

QVariantList receipt(int id, const QString &name, double ordinary, const QString &note = {})
{
    const double bonus = 250, igss = std::round(ordinary * 4.83) / 100.0;
    const double earned = ordinary + bonus, net = earned - igss;
    return QVariantList{id, 7, QDate(2026, 11, 30), QStringLiteral("noviembre-2026"), name, id - 900, QStringLiteral("2001%1").arg(id),
                        QStringLiteral("Auxiliar de bodega"), QStringLiteral("%1-K").arg(id * 7), QStringLiteral("BODEGA"),
                        QStringLiteral("DPI"), QStringLiteral("2541 %1 0101").arg(id), 30.0, ordinary, 0, 0.0, bonus, 0.0, 0.0, 0.0,
                        0.0, 0.0, earned, igss, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, igss, net, note};
}

ReportData receipts()
{
    ReportDataset lines;
    lines.name = QStringLiteral("Recibo1");
    lines.fields = kFields;
    lines.rows << receipt(1001, QStringLiteral("Ana López"), 3500)
               << receipt(1002, QStringLiteral("Velásquez Morales, Ana Beatriz"), 4275.5)
               << receipt(1003, QStringLiteral("Pérez, Luis"), 12500.75)
               << receipt(1004, QStringLiteral("Castañeda Hernández, María José"), 3120)
               // Too long for one line and broken only at its hyphens.
               << receipt(1005, QStringLiteral("Gutiérrez-Monterroso-Estrada-Villatoro, Ana"), 3000)
               // Three lines where the kept layout has two.
               << receipt(1006, QStringLiteral("Castañeda Hernández de Ruiz de la Cruz, María José de los Ángeles"), 2950)
               << receipt(1007, QStringLiteral("Xol, Q'anil"), 3333.33, QStringLiteral("Incluye ajuste de octubre."))
               << receipt(1008, QStringLiteral("Ramírez, Ñeco"), 99999.99)
               << receipt(1009, QStringLiteral("López, José"), 3100)
               << receipt(1010, QStringLiteral("Monterroso Estrada, Juan Carlos"), 5100.1);
    ReportDataset company;
    company.name = QStringLiteral("datos");
    company.fields = QStringList{QStringLiteral("RazonSocial"), QStringLiteral("NombrePatrono"), QStringLiteral("DireccionPatrono"),
                                 QStringLiteral("nit"), QStringLiteral("NumeroPatronal")};
    company.rows << QVariantList{QStringLiteral("Empresa Ejemplo, S.A."), QStringLiteral("Juan Patrono"),
                                 QStringLiteral("5a. avenida 10-20 zona 1, Guatemala"), QStringLiteral("1234567-8"), 123456};
    ReportData data;
    data.datasets << lines << company;
    data.variables.insert(QStringLiteral("IDPLA"), 7);
    return data;
}

// A payroll sheet of `lines` lines in three departments; names of one line
// on the sheet, or of two or three.
ReportData sheet(int lines, bool longNames)
{
    const QStringList amounts{QStringLiteral("oOrdi"), QStringLiteral("oExtra"), QStringLiteral("iBonifi"), QStringLiteral("iOtrosIng"),
                              QStringLiteral("iVacaciones"), QStringLiteral("iAguinaldo"), QStringLiteral("iBono14"), QStringLiteral("Devengado"),
                              QStringLiteral("oLab"), QStringLiteral("eISR"), QStringLiteral("eDescLey"), QStringLiteral("ePrestamos"),
                              QStringLiteral("eAnticipos"), QStringLiteral("eDescCol"), QStringLiteral("Deducido"), QStringLiteral("onet")};
    ReportDataset ds;
    ds.name = QStringLiteral("PlanillaF1");
    ds.fields = QStringList{QStringLiteral("IDPLA"), QStringLiteral("pFecha"), QStringLiteral("PorLabIGSS"), QStringLiteral("PorPatIGSS"),
                            QStringLiteral("Departamento"), QStringLiteral("Nom"), QStringLiteral("Puesto"), QStringLiteral("PerTrab"),
                            QStringLiteral("HorasExtras")}
                + amounts;
    const QStringList departments{QStringLiteral("ADMINISTRACIÓN"), QStringLiteral("BODEGA"), QStringLiteral("VENTAS")};
    for (int i = 0; i < lines; ++i) {
        const QString name = longNames ? QStringLiteral("Apellido%1 Segundo, Nombre %1").arg(i + 1)
                                       : QStringLiteral("Pérez, Ana %1").arg(i + 1);
        QVariantList row{7, QStringLiteral("30/11/2026"), 4.83, 12.67, departments.at(i * 3 / lines), name,
                         i % 11 == 3 ? QStringLiteral("GERENTE GENERAL") : QStringLiteral("Auxiliar %1").arg(i % 5), 30.0, i % 4};
        const double base = 3000 + (i * 137) % 9000;
        for (int a = 0; a < amounts.size(); ++a)
            row << (a == 0 ? base : a == 7 ? base + 250 : a == 15 ? base * 0.95 : double((i * (a + 3)) % 400));
        ds.rows << row;
    }
    ReportDataset company;
    company.name = QStringLiteral("datos");
    company.fields = QStringList{QStringLiteral("RazonSocial"), QStringLiteral("Direccion"), QStringLiteral("Telefonos"), QStringLiteral("nit")};
    company.rows << QVariantList{QStringLiteral("Empresa Ejemplo, S.A."), QStringLiteral("5a. avenida 10-20 zona 1"), QStringLiteral("2222-3333"),
                                 QStringLiteral("1234567-8")};
    ReportData data;
    data.datasets << ds << company;
    return data;
}

struct Printed
{
    int pages = 0;
    int reused = 0;
    QString pdf;
};

Printed print(const ReportTemplate &tmpl, const ReportData &data, bool reuse, const QString &pdf)
{
    setLayoutReuse(reuse);
    const ReportDocument doc = renderReport(tmpl, data, QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    exportReport(doc, data, pdf, ExportFormat::Pdf);
    setLayoutReuse(true);
    return {doc.pageCount(), doc.reusedPieces(), pdf};
}

// The words of both PDFs, at the same places (within `tolerance` points),
// and their pages' pictures alike; of the first `pages` pages when given.
void compareOutputs(const QString &expectedPdf, const QString &actualPdf, double tolerance, int pages = -1)
{
    auto firstPages = [pages](std::vector<Word> all) {
        if (pages > 0)
            all.erase(std::remove_if(all.begin(), all.end(), [pages](const Word &w) { return w.page >= pages; }), all.end());
        return all;
    };
    const std::vector<Word> expected = firstPages(words(expectedPdf)), actual = firstPages(words(actualPdf));
    QVERIFY(expected.size() > 200);
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Word &e = expected[i], &a = actual[i];
        QVERIFY2(a.page == e.page && a.text == e.text && std::fabs(a.x - e.x) < tolerance && std::fabs(a.y - e.y) < tolerance,
                 qPrintable(QStringLiteral("página %1: \"%2\" en %3,%4; se esperaba \"%5\" en %6,%7 (página %8)")
                                .arg(a.page + 1).arg(a.text).arg(a.x).arg(a.y).arg(e.text).arg(e.x).arg(e.y).arg(e.page + 1)));
    }
    QTemporaryDir a, b;
    const QList<QImage> expectedPages = pictures(expectedPdf, a.path()), actualPages = pictures(actualPdf, b.path());
    QVERIFY(!expectedPages.isEmpty());
    if (pages < 0)
        QCOMPARE(actualPages.size(), expectedPages.size());
    for (int i = 0; i < (pages > 0 ? pages : expectedPages.size()); ++i)
        QVERIFY2(meanDifference(expectedPages.at(i), actualPages.at(i)) < 0.5,
                 qPrintable(QStringLiteral("página %1: diferencia %2").arg(i + 1).arg(meanDifference(expectedPages.at(i), actualPages.at(i)))));
}

} // namespace

class TstReusedLayout : public QObject
{
    Q_OBJECT

private slots:
    void receiptsPrintAsLaidOutOneByOne();
    void sheetPrintsAsLaidOutWhole();
    void sheetRowsNeverBreakAcrossPages();
};

void TstReusedLayout::sheetPrintsAsLaidOutWhole()
{
    const ReportTemplate tmpl = ReportTemplate::load(QStringLiteral(NOMIVAR_SOURCE_DIR "/payroll/templates/planillaf1.html"));
    const ReportData data = sheet(250, false);
    QTemporaryDir dir;
    const Printed whole = print(tmpl, data, false, dir.filePath(QStringLiteral("whole.pdf")));
    const Printed byRows = print(tmpl, data, true, dir.filePath(QStringLiteral("rows.pdf")));
    QCOMPARE(whole.reused, 0);
    QCOMPARE(byRows.reused, 1);
    // Rich text lets a row's bottom border run past the page's end (it is
    // cut there); here the row goes to the next page. So pages may break a
    // row apart, but the rows, their columns and the first page agree.
    QVERIFY(std::abs(byRows.pages - whole.pages) <= 1);
    compareOutputs(whole.pdf, byRows.pdf, 0.6, 1);
    auto rows = [](const std::vector<Word> &all) {
        // The words under each page's caption rows and above its footer.
        std::vector<Word> body;
        for (const Word &w : all)
            if (w.y > 95 && w.y < 585)
                body.push_back(w);
        return body;
    };
    std::vector<Word> expected = rows(words(whole.pdf)), actual = rows(words(byRows.pdf));
    // Pages broken elsewhere change the reading order: words by text and place.
    for (std::vector<Word> *list : {&expected, &actual})
        std::sort(list->begin(), list->end(), [](const Word &a, const Word &b) { return std::make_pair(a.text, a.x) < std::make_pair(b.text, b.x); });
    QVERIFY(expected.size() > 5000);
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(actual[i].text == expected[i].text && std::fabs(actual[i].x - expected[i].x) < 0.6,
                 qPrintable(QStringLiteral("\"%1\" en x %2; se esperaba \"%3\" en x %4")
                                .arg(actual[i].text).arg(actual[i].x).arg(expected[i].text).arg(expected[i].x)));
}

// A row whose name takes several lines and reaches the page's end goes
// whole to the next page, under the caption rows: every name's lines are on
// one page. (Laid out as one rich-text table, such a row was cut: its first
// line at the foot of one page and again above the captions of the next,
// the rest under them.)
void TstReusedLayout::sheetRowsNeverBreakAcrossPages()
{
    const ReportTemplate tmpl = ReportTemplate::load(QStringLiteral(NOMIVAR_SOURCE_DIR "/payroll/templates/planillaf1.html"));
    const ReportData data = sheet(150, true);
    QTemporaryDir dir;
    const Printed byRows = print(tmpl, data, true, dir.filePath(QStringLiteral("rows.pdf")));
    QCOMPARE(byRows.reused, 1);
    const std::vector<Word> printed = words(byRows.pdf);
    QVERIFY(printed.size() > 1000);
    // Page of each line's first and last name word; and the caption row
    // ("Nombres") above the first row of every page.
    std::map<QString, int> surnamePage, givenPage;
    std::map<int, double> captionY, firstRowY;
    for (size_t i = 0; i < printed.size(); ++i) {
        const Word &w = printed[i];
        if (w.text.startsWith(QStringLiteral("Apellido"))) {
            surnamePage[w.text.mid(8)] = w.page;
            firstRowY.try_emplace(w.page, w.y);
        } else if (w.text == QStringLiteral("Nombre") && i + 1 < printed.size()) {
            givenPage[printed[i + 1].text] = w.page;
        } else if (w.text == QStringLiteral("Nombres")) {
            captionY[w.page] = w.y;
        }
    }
    QCOMPARE(int(surnamePage.size()), 150);
    QCOMPARE(int(givenPage.size()), 150);
    for (const auto &[number, page] : surnamePage)
        QVERIFY2(givenPage[number] == page, qPrintable(QStringLiteral("línea %1: páginas %2 y %3").arg(number).arg(page + 1).arg(givenPage[number] + 1)));
    QVERIFY(firstRowY.size() > 2);
    for (const auto &[page, y] : firstRowY)
        QVERIFY2(captionY.count(page) && captionY[page] < y, qPrintable(QStringLiteral("página %1").arg(page + 1)));
}

void TstReusedLayout::receiptsPrintAsLaidOutOneByOne()
{
    const ReportTemplate tmpl = ReportTemplate::load(QStringLiteral(NOMIVAR_SOURCE_DIR "/payroll/templates/recibo1.html"));
    const ReportData data = receipts();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own.pdf")), kept = dir.filePath(QStringLiteral("kept.pdf"));

    setLayoutReuse(false);
    const ReportDocument alone = renderReport(tmpl, data, QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    exportReport(alone, data, own, ExportFormat::Pdf);
    setLayoutReuse(true);
    const ReportDocument reused = renderReport(tmpl, data, QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    exportReport(reused, data, kept, ExportFormat::Pdf);

    QCOMPARE(reused.pageCount(), alone.pageCount());
    QCOMPARE(alone.reusedPieces(), 0);
    // Pages of two receipts: the first page gives the layout for the second
    // and the last; the third (a name broken at hyphens, a name of three
    // lines) is laid out on its own, and the fourth, with a note, is of
    // another shape.
    QCOMPARE(reused.reusedPieces(), 2);
    for (int i = 0; i < alone.pageCount(); ++i)
        QCOMPARE(reused.pageText(i).simplified(), alone.pageText(i).simplified());

    const std::vector<Word> expected = words(own), actual = words(kept);
    QVERIFY(expected.size() > 300);
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Word &e = expected[i], &a = actual[i];
        QVERIFY2(a.page == e.page && a.text == e.text && std::fabs(a.x - e.x) < 0.6 && std::fabs(a.y - e.y) < 0.6,
                 qPrintable(QStringLiteral("página %1: \"%2\" en %3,%4; se esperaba \"%5\" en %6,%7")
                                .arg(a.page + 1).arg(a.text).arg(a.x).arg(a.y).arg(e.text).arg(e.x).arg(e.y)));
    }
    // The wrapped names really are on two lines.
    const auto second = std::find_if(actual.cbegin(), actual.cend(), [](const Word &w) { return w.text == QStringLiteral("Beatriz"); });
    const auto first = std::find_if(actual.cbegin(), actual.cend(), [](const Word &w) { return w.text == QStringLiteral("Velásquez"); });
    QVERIFY(first != actual.cend() && second != actual.cend());
    QVERIFY(second->y > first->y + 5);

    QTemporaryDir a, b;
    const QList<QImage> ownPages = pictures(own, a.path()), keptPages = pictures(kept, b.path());
    QCOMPARE(keptPages.size(), alone.pageCount());
    QCOMPARE(ownPages.size(), keptPages.size());
    for (int i = 0; i < ownPages.size(); ++i)
        QVERIFY2(meanDifference(ownPages.at(i), keptPages.at(i)) < 0.5,
                 qPrintable(QStringLiteral("página %1: diferencia %2").arg(i + 1).arg(meanDifference(ownPages.at(i), keptPages.at(i)))));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TstReusedLayout t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reusedlayout.moc"
