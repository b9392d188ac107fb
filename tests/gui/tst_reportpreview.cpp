// The report preview as a clerk uses it: page through, search, zoom, export;
// and the print step refusing with a message and no preview.
#include "base/core/errors.h"
#include "db/core/session.h"
#include "reports/core/reportengine.h"
#include "reports/widgets/reportpreview.h"
#include "reports/widgets/reportpreviewwindow.h"
#include "tests/support/modal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QComboBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace nomivar;
using namespace nomivar::reports;

namespace {

// Builds one dataset named Recibo1 with the fields NOMBRES and onet and one row per employee,
// counted from 1. For example, lines(3) gives Empleado 1/100, Empleado 2/200 and Empleado 3/300,
// the rows the CSV export below expects.
ReportData lines(int count)
{
    ReportData data;
    ReportDataset ds;
    ds.name = QStringLiteral("Recibo1");
    ds.fields = QStringList{QStringLiteral("NOMBRES"), QStringLiteral("onet")};
    for (int i = 1; i <= count; ++i)
        ds.rows << QVariantList{QStringLiteral("Empleado %1").arg(i), 100.0 * i};
    data.datasets << ds;
    return data;
}

// Receipt template with a page header that counts pages. The tests built on it expect one page per
// row: prepared(4) must give four pages.
const QString kReceipts = QStringLiteral(
    "<html><head><title>Recibos</title></head><body><header><p>Pagina {{pagina}} de {{paginas}}</p></header>"
    "{{#Recibo1}}<p>RECIBO DE {{NOMBRES}} POR {{onet}}</p>{{^_ultimo}}<!-- salto -->{{/_ultimo}}{{/Recibo1}}</body></html>");

// Renders the template once here, so the preview gets both the rendered document and the rows it
// came from. The CSV export below writes those rows.
PreparedReport prepared(int count)
{
    PreparedReport r;
    r.entry.name = QStringLiteral("recibos_prueba");
    r.data = lines(count);
    r.document = renderReport(ReportTemplate::parse(kReceipts), r.data);
    return r;
}

// Finds a button by the text of its action, searching every toolbar of the window, and returns
// nullptr when no action has that text. Texts such as ">" and ">|" are action texts; the tooltips
// are checked separately in hintsInSpanish.
QWidget *toolButton(QWidget *window, const QString &text)
{
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (a->text() == text)
                return bar->widgetForAction(a);
    return nullptr;
}

} // namespace

class TstReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void pageWidthShowsWhole_data();
    void pageWidthShowsWhole();
    void pagesSearchAndZoom();
    void longReportShowsFirstPageWhileCounting();
    void exportFromPreview();
    void hintsInSpanish_data();
    void hintsInSpanish();
    void refusalsShowMessageAndNoPreview_data();
    void refusalsShowMessageAndNoPreview();
};

// A preview opens with the whole width of its page in sight, a letter
// landscape sheet too: at 100 % where the screen holds it, smaller where not.
void TstReportPreview::pageWidthShowsWhole_data()
{
    // Each orientation is written into the orientacion meta tag of the letter-size template in the
    // test below.
    QTest::addColumn<QString>("orientation");
    QTest::newRow("vertical") << QStringLiteral("vertical");
    QTest::newRow("horizontal") << QStringLiteral("horizontal");
}

void TstReportPreview::pageWidthShowsWhole()
{
    QFETCH(QString, orientation);
    PreparedReport r;
    r.entry.name = QStringLiteral("hoja_prueba");
    r.data = lines(3);
    r.document = renderReport(ReportTemplate::parse(QStringLiteral("<html><head><meta name=\"papel\" content=\"carta\">"
                                                                    "<meta name=\"orientacion\" content=\"%1\"></head><body>"
                                                                    "{{#Recibo1}}<p>{{NOMBRES}}</p>{{/Recibo1}}</body></html>")
                                                         .arg(orientation)),
                              r.data);
    // The cast assumes showPreview returned a ReportPreviewWindow, which the later calls to zoom()
    // need.
    auto *w = static_cast<ReportPreviewWindow *>(showPreview(nullptr, std::move(r)));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *scroll = w->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // A horizontal scroll bar maximum of 0 means the page width fits the viewport and there is
    // nothing to scroll sideways.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    // The opening zoom may drop below 100 % to fit the width, but not below 25 %.
    QVERIFY(w->zoom() <= 1.0 && w->zoom() >= 0.25);
    // The window must fit the available screen width. On failure the message prints the frame
    // width, the minimum size hint width and the screen width, to show which one overflowed.
    QVERIFY2(w->frameGeometry().width() <= w->screen()->availableGeometry().width(), qPrintable(QStringLiteral("%1 %2 %3").arg(w->frameGeometry().width()).arg(w->minimumSizeHint().width()).arg(w->screen()->availableGeometry().width())));
    w->close();
}

void TstReportPreview::pagesSearchAndZoom()
{
    auto *w = static_cast<ReportPreviewWindow *>(showPreview(nullptr, prepared(4)));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // currentPage() counts from 0, so the first of the four pages is 0.
    QCOMPARE(w->report().document.pageCount(), 4);
    QCOMPARE(w->currentPage(), 0);

    QWidget *next = toolButton(w, QStringLiteral(">"));
    QVERIFY(next);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(w->currentPage(), 1);
    // The page box numbers pages from 1, so page index 1 reads 2.
    QCOMPARE(w->findChild<QSpinBox *>(QStringLiteral("numeroPagina"))->value(), 2);
    QTest::mouseClick(toolButton(w, QStringLiteral(">|")), Qt::LeftButton);
    QCOMPARE(w->currentPage(), 3);
    // On the last page, index 3, the next button is disabled.
    QVERIFY(!toolButton(w, QStringLiteral(">"))->isEnabled());
    // PageUp on the window steps back one page, from index 3 to 2.
    QTest::keyClick(w, Qt::Key_PageUp);
    QCOMPARE(w->currentPage(), 2);

    // The clerk types a name and presses Enter: the page holding it shows.
    auto *find = w->findChild<QLineEdit *>(QStringLiteral("textoBuscar"));
    QTest::mouseClick(find, Qt::LeftButton);
    // Typed in lower case, the text still finds "Empleado 2", which is on page index 1.
    QTest::keyClicks(find, QStringLiteral("empleado 2"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(w->currentPage(), 1);
    // findNext returns -1 when no page holds the text and leaves the current page where it was.
    QCOMPARE(w->findNext(QStringLiteral("no aparece")), -1);
    QCOMPARE(w->currentPage(), 1);

    const double before = w->zoom();
    QTest::mouseClick(toolButton(w, QStringLiteral("+")), Qt::LeftButton);
    QVERIFY(w->zoom() > before);
    // The whole sheet in view: the page fits the view both ways.
    auto *zoomBox = w->findChild<QComboBox *>(QStringLiteral("zoom"));
    QVERIFY(zoomBox);
    // findText gives -1 when the entry is missing, and the next check rejects that before the loop
    // relies on the index.
    const int whole = zoomBox->findText(QStringLiteral("Página completa"));
    QVERIFY(whole >= 0);
    zoomBox->setFocus();
    // Steps with the Down key, as the clerk would, until the whole-page entry is current.
    while (zoomBox->currentIndex() != whole)
        QTest::keyClick(zoomBox, Qt::Key_Down);
    auto *view = w->findChild<QScrollArea *>();
    QVERIFY(view);
    // The scaled page height must not exceed the viewport height, so the sheet is in sight
    // vertically too. The failure message prints the zoom.
    QVERIFY2(w->zoom() * 1056 <= view->viewport()->height(), qPrintable(QString::number(w->zoom())));
    QTest::keyClick(w, Qt::Key_Escape);
    // QTRY_VERIFY keeps checking, because the window need not be hidden at once after Escape.
    QTRY_VERIFY(!w->isVisible());
}

// A long report opens on its first page before the rest is laid out; the
// count grows while the clerk reads and "Última página" reaches the end.
void TstReportPreview::longReportShowsFirstPageWhileCounting()
{
    PreparedReport r;
    r.entry.name = QStringLiteral("recibos_largos");
    // With one page per receipt, 600 rows give 600 pages, enough that counting is still under way
    // when the window first shows.
    r.data = lines(600);
    r.document = renderReport(ReportTemplate::parse(QStringLiteral(
        "<html><head><title>Recibos</title></head><body><header><p>Hoja {{pagina}}</p></header>"
        "{{#Recibo1}}<p>RECIBO DE {{NOMBRES}} POR {{onet}}</p>{{^_ultimo}}<!-- salto -->{{/_ultimo}}{{/Recibo1}}</body></html>")), r.data);
    auto *w = static_cast<ReportPreviewWindow *>(showPreview(nullptr, std::move(r)));
    QLabel *count = nullptr;
    // The total-pages label is found by its " de " prefix; if several labels matched, the last one
    // found would be kept.
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral(" de ")))
            count = l;
    QVERIFY(count);
    // While pages are still being counted, the total shows with an ellipsis.
    QVERIFY2(count->text().contains(QStringLiteral("…")), qPrintable(count->text()));
    QCOMPARE(w->currentPage(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Paging forward already works before counting ends.
    QTest::mouseClick(toolButton(w, QStringLiteral(">")), Qt::LeftButton);
    QCOMPARE(w->currentPage(), 1);
    // Waits up to 30000 ms for the count to reach 600.
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral(" de 600 "), 30000);
    QTest::mouseClick(toolButton(w, QStringLiteral(">|")), Qt::LeftButton);
    // The last-page button goes to index 599, whose text holds the 600th employee.
    QCOMPARE(w->currentPage(), 599);
    QVERIFY(w->report().document.pageText(599).contains(QStringLiteral("Empleado 600")));
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!w->isVisible());
}

// The hints of the preview's buttons, as the system words them.
void TstReportPreview::hintsInSpanish_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    QTest::newRow("print") << QStringLiteral("Imprimir") << QStringLiteral("Imprimir");
    QTest::newRow("page setup") << QStringLiteral("Configurar página") << QStringLiteral("Configuración de Impresión");
    QTest::newRow("first") << QStringLiteral("|<") << QStringLiteral("Primera página");
    QTest::newRow("previous") << QStringLiteral("<") << QStringLiteral("Página anterior");
    QTest::newRow("next") << QStringLiteral(">") << QStringLiteral("Siguiente página");
    QTest::newRow("last") << QStringLiteral(">|") << QStringLiteral("Última página");
}

void TstReportPreview::hintsInSpanish()
{
    QFETCH(QString, button);
    QFETCH(QString, hint);
    // Each data row opens its own two-page preview and closes it at the end.
    auto *w = static_cast<ReportPreviewWindow *>(showPreview(nullptr, prepared(2)));
    QWidget *b = toolButton(w, button);
    QVERIFY(b);
    // Compared with the tooltip, not the action text: page setup is labelled "Configurar página"
    // but hinted "Configuración de Impresión".
    QCOMPARE(b->toolTip(), hint);
    w->close();
}

void TstReportPreview::exportFromPreview()
{
    auto *w = static_cast<ReportPreviewWindow *>(showPreview(nullptr, prepared(3)));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("recibos.csv"));
    QVERIFY(w->exportTo(csv));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The header comes from the field names, with ';' between values and CRLF after each line. The
    // amounts 100.0, 200.0 and 300.0 are written without decimals.
    QCOMPARE(f.readAll(), QByteArray("NOMBRES;onet\r\nEmpleado 1;100\r\nEmpleado 2;200\r\nEmpleado 3;300\r\n"));

    // A folder that does not exist: the clerk reads why, nothing is written.
    QString message;
    // answerBox keeps the text of the next message box in message.
    test::answerBox(&message);
    // The "no/hay" folders do not exist inside the temporary directory, so the save fails and
    // exportTo returns false.
    QVERIFY(!w->exportTo(dir.filePath(QStringLiteral("no/hay/recibos.pdf"))));
    QVERIFY2(message.startsWith(QStringLiteral("No se pudo guardar el archivo")), qPrintable(message));
    w->close();
}

void TstReportPreview::refusalsShowMessageAndNoPreview_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    // The message for a missing template is only a prefix, because the check below uses
    // startsWith.
    QTest::newRow("missing template") << "no_hay_tal_plantilla" << QString() << "No se encuentra la plantilla del reporte: ";
    QTest::newRow("database error") << "rptCostoPlanilla" << "Table 'x.detpla' doesn't exist" << "Table 'x.detpla' doesn't exist";
    QTest::newRow("refused by its rules") << "rptCostoPlanilla" << "No hay ninguna planilla seleccionada ..." << "No hay ninguna planilla seleccionada ...";
}

void TstReportPreview::refusalsShowMessageAndNoPreview()
{
    QFETCH(QString, templateName);
    QFETCH(QString, failure);
    QFETCH(QString, message);
    ReportEntry entry;
    entry.name = QStringLiteral("prueba");
    entry.templateName = templateName;
    // The failure text decides what prepare does. Text starting with "Table" throws DbError, any
    // other non-empty text throws RuleError, and empty text returns one row. That leaves the
    // missing template as the only cause of refusal in that row.
    entry.prepare = [failure](db::Session &, const ReportArgs &) -> ReportData {
        if (failure.startsWith(QLatin1String("Table")))
            throw DbError(failure);
        if (!failure.isEmpty())
            throw RuleError(failure);
        return lines(1);
    };
    db::Session session;
    // directorioArranque is the program's folder, where the shipped layouts are copied, ending in
    // a separator.
    session.directorioArranque = QCoreApplication::applicationDirPath() + QDir::separator();
    QString shown;
    test::answerBox(&shown);
    // Each row expects a refusal: no widget comes back, and the message shown is kept in shown.
    QWidget *preview = previewReport(nullptr, entry, ReportArgs{}, session);
    QVERIFY(!preview);
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    // Adds 1 for each top-level widget that is a preview window and is visible; none may remain.
    int open = 0;
    for (QWidget *t : QApplication::topLevelWidgets())
        open += qobject_cast<ReportPreviewWindow *>(t) && t->isVisible();
    QCOMPARE(open, 0);
}

QTEST_MAIN(TstReportPreview)
#include "tst_reportpreview.moc"
