#include "reports/widgets/reportpreviewwindow.h"
#include "base/core/errors.h"
#include "reports/core/reportexport.h"
#include "ui/widgets/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

namespace nomivar::reports {

// Paints one page of the report on a white sheet at the preview's zoom.
class ReportPageView : public QWidget
{
public:
    ReportPageView(const ReportDocument &doc, QWidget *parent) : QWidget(parent), m_doc(doc)
    {
        setObjectName(QStringLiteral("paginaReporte"));
        setBackgroundRole(QPalette::Dark);
        setAutoFillBackground(true);
        resizeToPage();
    }

    void setPage(int page)
    {
        m_page = page;
        update();
    }
    void setZoom(double zoom)
    {
        m_zoom = zoom;
        resizeToPage();
        update();
    }
    double zoom() const { return m_zoom; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QSizeF paper = m_doc.pageSizeUnits() * m_zoom;
        const QRectF sheet(QPointF(kGap, kGap), paper);
        p.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(sheet, Qt::white);
        p.translate(sheet.topLeft());
        p.scale(m_zoom, m_zoom);
        p.setClipRect(QRectF(QPointF(0, 0), m_doc.pageSizeUnits()));
        m_doc.paintPage(p, m_page);
    }

private:
    static constexpr int kGap = 12;
    void resizeToPage()
    {
        const QSizeF paper = m_doc.pageSizeUnits() * m_zoom;
        setFixedSize(int(paper.width()) + 2 * kGap + 4, int(paper.height()) + 2 * kGap + 4);
    }

    const ReportDocument &m_doc;
    int m_page = 0;
    double m_zoom = 1.0;
};

ReportPreviewWindow::ReportPreviewWindow(PreparedReport report, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_report(std::move(report))
{
    setObjectName(QStringLiteral("ReportPreviewWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = m_report.document.title().isEmpty() ? m_report.entry.name : m_report.document.title();
    setWindowTitle(QStringLiteral("Vista previa - %1").arg(title));
    // As wide as a page at 100 % needs (a letter landscape sheet too), as
    // tall as the screen allows; a smaller screen shows the page's width.
    const QSizeF paper = m_report.document.pageSizeUnits();
    const QScreen *shown = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = shown ? shown->availableGeometry() : QRect(0, 0, 1000, 720);
    resize(std::min(qRound(paper.width()) + 80, room.width() - 16), std::min(qRound(paper.height()) + 140, room.height() - 40));

    m_view = new ReportPageView(m_report.document, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_view);
    setCentralWidget(m_scroll);

    QToolBar *bar = addToolBar(QStringLiteral("Vista previa"));
    bar->setObjectName(QStringLiteral("barraVistaPrevia"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    QAction *printAction = bar->addAction(QStringLiteral("Imprimir"), this, &ReportPreviewWindow::print);
    printAction->setObjectName(QStringLiteral("actImprimir"));
    printAction->setShortcut(QKeySequence::Print);
    printAction->setToolTip(QStringLiteral("Imprimir"));
    QAction *setupAction = bar->addAction(QStringLiteral("Configurar página"), this, &ReportPreviewWindow::pageSetup);
    setupAction->setObjectName(QStringLiteral("actConfigurarPagina"));
    setupAction->setToolTip(QStringLiteral("Configuración de Impresión"));

    auto *exportButton = new QToolButton(bar);
    exportButton->setObjectName(QStringLiteral("btnExportar"));
    exportButton->setText(QStringLiteral("Exportar"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    const QList<QPair<QString, QString>> formats{{QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")},
                                                 {QStringLiteral("Excel (*.xlsx)"), QStringLiteral("xlsx")},
                                                 {QStringLiteral("CSV separado por punto y coma (*.csv)"), QStringLiteral("csv")},
                                                 {QStringLiteral("Documento de texto (*.odt)"), QStringLiteral("odt")},
                                                 {QStringLiteral("Página web (*.html)"), QStringLiteral("html")}};
    for (const auto &f : formats) {
        QAction *a = exportMenu->addAction(f.first, this, [this, f] { exportAs(f.first, f.second); });
        a->setObjectName(QStringLiteral("actExportar_") + f.second);
    }
    exportButton->setMenu(exportMenu);
    bar->addWidget(exportButton);
    bar->addSeparator();

    m_first = bar->addAction(QStringLiteral("|<"), this, [this] { showPage(0); });
    m_first->setToolTip(QStringLiteral("Primera página"));
    m_previous = bar->addAction(QStringLiteral("<"), this, [this] { showPage(m_page - 1); });
    m_previous->setToolTip(QStringLiteral("Página anterior"));
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("numeroPagina"));
    m_pageBox->setRange(1, std::max(1, m_report.document.pagesLaidOut()));
    m_pageBox->setToolTip(QStringLiteral("Página"));
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    m_next = bar->addAction(QStringLiteral(">"), this, [this] { showPage(m_page + 1); });
    m_next->setToolTip(QStringLiteral("Siguiente página"));
    m_last = bar->addAction(QStringLiteral(">|"), this, [this] { showPage(lastPage()); });
    m_last->setToolTip(QStringLiteral("Última página"));
    bar->addSeparator();

    bar->addAction(QStringLiteral("-"), this, [this] { setZoom(zoom() / 1.25); })->setToolTip(QStringLiteral("Alejar (Ctrl+-)"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    m_zoomBox->setEditable(false);
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    m_zoomBox->addItem(QStringLiteral("Ancho de página"), -1.0);
    m_zoomBox->setItemData(m_zoomBox->count() - 1, QStringLiteral("Zoom al ancho"), Qt::ToolTipRole);
    m_zoomBox->addItem(QStringLiteral("Página completa"), -2.0);
    m_zoomBox->setItemData(m_zoomBox->count() - 1, QStringLiteral("Zoom al alto"), Qt::ToolTipRole);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        const QSizeF page = m_report.document.pageSizeUnits();
        const double across = (m_scroll->viewport()->width() - 30) / std::max(1.0, page.width());
        if (z > 0)
            setZoom(z);
        else if (z > -1.5)
            setZoom(across);
        else // the whole sheet in view, as it will be printed
            setZoom(std::min(across, (m_scroll->viewport()->height() - 30) / std::max(1.0, page.height())));
    });
    bar->addWidget(m_zoomBox);
    bar->addAction(QStringLiteral("+"), this, [this] { setZoom(zoom() * 1.25); })->setToolTip(QStringLiteral("Acercar (Ctrl++)"));
    bar->addSeparator();

    m_findText = new QLineEdit(bar);
    m_findText->setObjectName(QStringLiteral("textoBuscar"));
    m_findText->setPlaceholderText(QStringLiteral("Buscar texto"));
    m_findText->setClearButtonEnabled(true);
    m_findText->setMaximumWidth(200);
    bar->addWidget(m_findText);
    QAction *findAction = bar->addAction(QStringLiteral("Buscar"), this, [this] { findNext(m_findText->text()); });
    findAction->setObjectName(QStringLiteral("actBuscar"));
    findAction->setShortcut(QKeySequence::FindNext);
    findAction->setToolTip(QStringLiteral("Buscar el texto desde la página siguiente (F3)"));
    connect(m_findText, &QLineEdit::returnPressed, findAction, &QAction::trigger);
    auto *focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    connect(focusFind, &QAction::triggered, this, [this] {
        m_findText->setFocus();
        m_findText->selectAll();
    });
    addAction(focusFind);
    bar->addSeparator();
    QAction *closeAction = bar->addAction(QStringLiteral("Cerrar"), this, &QWidget::close);
    closeAction->setObjectName(QStringLiteral("actCerrar"));

    const double fit = (width() - 80) / std::max(1.0, paper.width());
    setZoom(std::min(1.0, fit));
    showPage(0);

    // The first page shows at once; the rest of a long report is laid out
    // while the operator reads, a slice at a time between his clicks.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, [this] {
        QElapsedTimer slice;
        slice.start();
        while (!m_report.document.isLaidOut() && slice.elapsed() < 40)
            m_report.document.layOutMore(1);
        if (m_report.document.isLaidOut())
            m_layoutTimer->stop();
        updateState();
    });
    if (!m_report.document.isLaidOut())
        m_layoutTimer->start();
}

int ReportPreviewWindow::lastPage()
{
    if (!m_report.document.isLaidOut()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_report.document.pageCount();
        QApplication::restoreOverrideCursor();
    }
    return m_report.document.pageCount() - 1;
}

ReportPreviewWindow::~ReportPreviewWindow()
{
    delete m_printer;
}

double ReportPreviewWindow::zoom() const
{
    return m_view->zoom();
}

void ReportPreviewWindow::showPage(int index)
{
    m_report.document.hasPage(index);   // lays it out when not yet done
    const int pages = m_report.document.pagesLaidOut();
    m_page = std::clamp(index, 0, std::max(0, pages - 1));
    m_view->setPage(m_page);
    {
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setValue(m_page + 1);
    }
    m_scroll->verticalScrollBar()->setValue(0);
    updateState();
}

void ReportPreviewWindow::setZoom(double factor)
{
    m_view->setZoom(std::clamp(factor, 0.25, 4.0));
    const int percent = qRound(zoom() * 100);
    const int i = m_zoomBox->findData(percent / 100.0);
    const QSignalBlocker block(m_zoomBox);
    if (i >= 0) {
        m_zoomBox->setCurrentIndex(i);
    } else {
        m_zoomBox->setEditable(true);
        m_zoomBox->setEditText(QStringLiteral("%1 %").arg(percent));
        m_zoomBox->setEditable(false);
    }
    updateState();
}

void ReportPreviewWindow::updateState()
{
    const int pages = m_report.document.pagesLaidOut();
    const bool counted = m_report.document.isLaidOut();
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < pages - 1 || !counted);
    m_last->setEnabled(m_page < pages - 1 || !counted);
    {
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setMaximum(std::max(1, pages));
    }
    // While the rest is laid out the count shown is what is known so far.
    m_pageCount->setText(counted ? QStringLiteral(" de %1 ").arg(pages) : QStringLiteral(" de %1… ").arg(pages));
    const QString of = counted ? QString::number(pages) : QStringLiteral("%1 (contando páginas…)").arg(pages);
    statusBar()->showMessage(QStringLiteral("Página %1 de %2 · Zoom %3 %").arg(m_page + 1).arg(of).arg(qRound(zoom() * 100)));
}

int ReportPreviewWindow::findNext(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    const int pages = lastPage() + 1;
    for (int step = 1; step <= pages; ++step) {
        const int page = (m_page + step) % pages;
        if (m_report.document.pageText(page).contains(wanted, Qt::CaseInsensitive)) {
            showPage(page);
            statusBar()->showMessage(QStringLiteral("\"%1\" está en la página %2.").arg(wanted).arg(page + 1));
            return page;
        }
    }
    statusBar()->showMessage(QStringLiteral("No se encontró \"%1\" en el reporte.").arg(wanted));
    return -1;
}

void ReportPreviewWindow::exportAs(const QString &filter, const QString &extension)
{
    QString base = m_report.entry.name.isEmpty() ? QStringLiteral("reporte") : m_report.entry.name;
    const QString suggested = QDir::home().filePath(base + QLatin1Char('.') + extension);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar el reporte"), suggested, filter);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        path += QLatin1Char('.') + extension;
    if (exportTo(path))
        statusBar()->showMessage(QStringLiteral("Reporte exportado a %1").arg(QDir::toNativeSeparators(path)));
}

bool ReportPreviewWindow::exportTo(const QString &path)
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        exportReport(m_report.document, m_report.data, path, formatForFile(path));
        QApplication::restoreOverrideCursor();
        return true;
    } catch (const RuleError &e) {
        QApplication::restoreOverrideCursor();
        ui::errorBox(this, e.message());
        return false;
    }
}

void ReportPreviewWindow::pageSetup()
{
    if (!m_printer) {
        m_printer = new QPrinter(QPrinter::HighResolution);
        m_printer->setPageLayout(m_report.document.pageLayout());
    }
    QPageSetupDialog dialog(m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Configurar página"));
    dialog.exec();
}

void ReportPreviewWindow::print()
{
    if (!m_printer) {
        m_printer = new QPrinter(QPrinter::HighResolution);
        m_printer->setPageLayout(m_report.document.pageLayout());
    }
    QPrintDialog dialog(m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir el reporte"));
    dialog.setMinMax(1, lastPage() + 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 0, to = m_report.document.pageCount() - 1;
    if (m_printer->printRange() == QPrinter::PageRange && m_printer->fromPage() > 0) {
        from = m_printer->fromPage() - 1;
        to = std::min(to, m_printer->toPage() - 1);
    } else if (m_printer->printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    QPainter painter;
    if (!painter.begin(m_printer)) {
        ui::errorBox(this, QStringLiteral("No se pudo iniciar la impresión en %1.").arg(m_printer->printerName()));
        return;
    }
    // The report keeps its own margins: each page is scaled to the paper
    // the printer offers, keeping its proportions.
    const QRectF paper = m_printer->paperRect(QPrinter::DevicePixel);
    const QRectF printable = m_printer->pageRect(QPrinter::DevicePixel);
    const QSizeF page = m_report.document.pageSizeUnits();
    const double scale = std::min(paper.width() / page.width(), paper.height() / page.height());
    for (int i = from; i <= to; ++i) {
        if (i > from)
            m_printer->newPage();
        painter.save();
        painter.translate(-printable.left(), -printable.top());
        painter.scale(scale, scale);
        m_report.document.paintPage(painter, i);
        painter.restore();
    }
    painter.end();
    statusBar()->showMessage(QStringLiteral("Reporte enviado a %1").arg(m_printer->printerName()));
}

void ReportPreviewWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: showPage(m_page + 1); return;
    case Qt::Key_PageUp: showPage(m_page - 1); return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier || !m_findText->hasFocus()) {
            showPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier || !m_findText->hasFocus()) {
            showPage(lastPage());
            return;
        }
        break;
    case Qt::Key_Escape: close(); return;
    default:
        if (event->matches(QKeySequence::ZoomIn)) {
            setZoom(zoom() * 1.25);
            return;
        }
        if (event->matches(QKeySequence::ZoomOut)) {
            setZoom(zoom() / 1.25);
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace nomivar::reports
