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

} // namespace

class TstReusedLayout : public QObject
{
    Q_OBJECT

private slots:
    void receiptsPrintAsLaidOutOneByOne();
};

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
