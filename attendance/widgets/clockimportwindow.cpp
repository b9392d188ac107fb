#include "attendance/widgets/clockimportwindow.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace nomivar::attendance {

namespace {

// A log page of the import: a big file logs a line per record, more than a
// page can hold in memory. The page keeps its first lines, then says how
// many it leaves out and ends with the last ones (the summary among them).
class CappedLog
{
public:
    explicit CappedLog(QPlainTextEdit *page) : m_page(page) {}
    void add(const QString &line)
    {
        if (m_shown < kFirstLines) {
            m_page->appendPlainText(line);
            ++m_shown;
            return;
        }
        m_tail.append(line);
        if (m_tail.size() > kLastLines) {
            m_tail.removeFirst();
            ++m_left;
        }
    }
    void finish()
    {
        if (m_left > 0)
            m_page->appendPlainText(QStringLiteral("... %1 líneas más no se muestran ...").arg(m_left));
        for (const QString &line : std::as_const(m_tail))
            m_page->appendPlainText(line);
        m_tail.clear();
        m_left = 0;
    }

private:
    static constexpr int kFirstLines = 5000;
    static constexpr int kLastLines = 20;
    QPlainTextEdit *m_page;
    QStringList m_tail;
    int m_shown = 0;
    qint64 m_left = 0;
};

// The loaded sheet, read-only, every second record on light grey.
class SheetModel : public QAbstractTableModel
{
public:
    SheetModel(const ClockSheet *sheet, QObject *parent) : QAbstractTableModel(parent), m_sheet(sheet) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_sheet->rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_sheet->columnCount; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_sheet->cell(index.row(), index.column());
        if (role == Qt::BackgroundRole && (index.row() + 1) % 2 == 0)
            return QColor(240, 240, 240);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Vertical)
            return section + 1;
        return section < m_sheet->titles.size() ? m_sheet->titles.at(section) : QString::number(section);
    }
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const ClockSheet *m_sheet;
};

QSettings settings() { return QSettings(QStringLiteral("Nomivar"), QStringLiteral("Nomivar")); }

} // namespace

QString closeDuringImportQuestion()
{
    return QStringLiteral("Hay una carga de registros de reloj en curso. ¿Desea detenerla? Los registros ya guardados se quedan; "
                          "la ventana se cerrará al terminar el registro en curso.");
}

namespace {

} // namespace

ClockImportWindow::ClockImportWindow(ui::ChildArea *area, ui::SessionData *datos) : ChildWindow(area), m_datos(datos)
{
    setObjectName(QStringLiteral("Tfingreg2"));
    setWindowTitle(QStringLiteral("Carga de registros desde reloj"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_loadAction = bar->addAction(QStringLiteral("Cargar archivo"), this, &ClockImportWindow::chooseFile);
    m_loadAction->setToolTip(QStringLiteral("CARGAR Archivo CSV con datos"));
    m_importAction = bar->addAction(QStringLiteral("Trasladar"), this, [this] { importSheet(false); });
    m_importAction->setToolTip(QStringLiteral("Trasladar a la base de datos"));
    m_checkAction = bar->addAction(QStringLiteral("Revisar sin guardar"), this, [this] { importSheet(true); });
    m_checkAction->setToolTip(QStringLiteral("Revisar el archivo y mostrar los registros sin guardar nada"));
    bar->addSeparator();
    auto *escLabel = new QLabel(QStringLiteral("ESC para parar ciclo"), bar);
    escLabel->setStyleSheet(QStringLiteral("color: navy; padding-left: 8px;"));
    bar->addWidget(escLabel);
    outer->addWidget(bar);

    // Column map.
    auto *mapPanel = new QWidget(this);
    auto *grid = new QGridLayout(mapPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    m_preset = new QComboBox(mapPanel);
    m_preset->setObjectName(QStringLiteral("formato"));
    for (const ClockPreset &p : clockPresets())
        m_preset->addItem(p.caption, p.name);
    grid->addWidget(new QLabel(QStringLiteral("Formato del archivo:"), mapPanel), 0, 0);
    grid->addWidget(m_preset, 0, 1, 1, 5);
    m_useClock = new QCheckBox(QStringLiteral("Usar"), mapPanel);
    m_useClock->setObjectName(QStringLiteral("usarReloj"));
    m_useEvent = new QCheckBox(QStringLiteral("Usar"), mapPanel);
    m_useEvent->setObjectName(QStringLiteral("usarEvento"));
    grid->addWidget(m_useClock, 1, 4);
    grid->addWidget(m_useEvent, 1, 5);
    struct Box { const char *name; const char *caption; const char *colour; };
    const Box boxes[] = {{"code", "Código Empleado", "yellow"}, {"date", "Fecha:", "aqua"}, {"time", "Hora:", "silver"},
                         {"clock", "Reloj:", "red"},           {"event", "Evento:", "grey"}};
    int col = 1;
    for (const Box &b : boxes) {
        auto *box = new QSpinBox(mapPanel);
        box->setObjectName(QLatin1StringView(b.name));
        box->setRange(0, 999);
        box->setStyleSheet(QStringLiteral("QSpinBox { background: %1; }").arg(QLatin1StringView(b.colour)));
        m_columns.insert(QLatin1StringView(b.name), box);
        auto *cell = new QVBoxLayout;
        cell->addWidget(new QLabel(QString::fromUtf8(b.caption), mapPanel));
        cell->addWidget(box);
        grid->addLayout(cell, 2, col++);
    }
    m_firstLine = new QComboBox(mapPanel);
    m_firstLine->setObjectName(QStringLiteral("primeraLinea"));
    m_firstLine->addItem(QStringLiteral("Detectar si es de títulos"), int(FirstLine::Detect));
    m_firstLine->addItem(QStringLiteral("Títulos de columnas"), int(FirstLine::Titles));
    m_firstLine->addItem(QStringLiteral("Un marcaje"), int(FirstLine::Record));
    grid->addWidget(new QLabel(QStringLiteral("Primera línea:"), mapPanel), 0, 6);
    grid->addWidget(m_firstLine, 0, 7);
    grid->addWidget(new QLabel(QStringLiteral("Formato de fecha:"), mapPanel), 2, 0);
    m_dateFormat = new QLineEdit(mapPanel);
    m_dateFormat->setObjectName(QStringLiteral("formatoFecha"));
    m_dateFormat->setMaximumWidth(120);
    m_dateFormat->setToolTip(QStringLiteral("Por ejemplo dd/MM/yyyy o yyyy-MM-dd"));
    grid->addWidget(m_dateFormat, 3, 0);
    grid->setColumnStretch(8, 1);
    outer->addWidget(mapPanel);

    // Sheet.
    m_model = new SheetModel(&m_sheet, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("hoja"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setDefaultSectionSize(150);
    m_view->setProperty("tag", 1);
    outer->addWidget(m_view, 3);
    auto *status = new QHBoxLayout;
    m_total = new QLabel(this);
    m_progressText = new QLineEdit(this);
    m_progressText->setReadOnly(true);
    m_progressText->setMaximumWidth(260);
    m_gauge = new QProgressBar(this);
    m_gauge->setVisible(false);
    status->addWidget(m_total);
    status->addStretch();
    status->addWidget(m_gauge, 1);
    status->addWidget(m_progressText);
    outer->addLayout(status);

    // Logs.
    m_logTabs = new QTabWidget(this);
    m_logs = new QPlainTextEdit(m_logTabs);
    m_logs->setReadOnly(true);
    m_logTabs->addTab(m_logs, QStringLiteral("Logs"));
    auto *nfPage = new QWidget(m_logTabs);
    auto *nfv = new QVBoxLayout(nfPage);
    auto *notice = new QLabel(QStringLiteral("IMPORTANTE:\nEn la ficha de personal debe crear el código en la casilla:  ")
                                  + QStringLiteral("\"Código para Marcar Asistencia\""),
                              nfPage);
    notice->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_notFound = new QPlainTextEdit(nfPage);
    m_notFound->setReadOnly(true);
    nfv->addWidget(notice);
    nfv->addWidget(m_notFound, 1);
    m_logTabs->addTab(nfPage, QStringLiteral("Códigos no encontrados"));
    outer->addWidget(m_logTabs, 2);

    showColumnMap(readColumnMap(columnMapPath()));
    m_dateFormat->setText(regionalShortDate());
    connect(m_preset, &QComboBox::activated, this, &ClockImportWindow::applyPreset);
    connect(m_firstLine, &QComboBox::activated, this, [this] { readAgain(); });
}

ClockImportWindow::~ClockImportWindow() = default;

QSpinBox *ClockImportWindow::columnBox(const QString &name) const { return m_columns.value(name); }

ColumnMap ClockImportWindow::columnMap() const
{
    ColumnMap m;
    m.code = m_columns[QStringLiteral("code")]->value();
    m.date = m_columns[QStringLiteral("date")]->value();
    m.time = m_columns[QStringLiteral("time")]->value();
    m.clock = m_columns[QStringLiteral("clock")]->value();
    m.event = m_columns[QStringLiteral("event")]->value();
    m.useClock = m_useClock->isChecked();
    m.useEvent = m_useEvent->isChecked();
    return m;
}

ClockFormat ClockImportWindow::format() const
{
    const int i = std::max(0, m_preset->currentIndex());
    ClockFormat f = clockPresets().at(i).format;
    f.map = columnMap();
    f.dateFormat = m_dateFormat->text().trimmed();
    return f;
}

void ClockImportWindow::showColumnMap(const ColumnMap &map)
{
    m_columns[QStringLiteral("code")]->setValue(map.code);
    m_columns[QStringLiteral("date")]->setValue(map.date);
    m_columns[QStringLiteral("time")]->setValue(map.time);
    m_columns[QStringLiteral("clock")]->setValue(map.clock);
    m_columns[QStringLiteral("event")]->setValue(map.event);
    m_useClock->setChecked(map.useClock);
    m_useEvent->setChecked(map.useEvent);
}

void ClockImportWindow::applyPreset(int index)
{
    if (index < 0 || index >= clockPresets().size())
        return;
    const ClockPreset &p = clockPresets().at(index);
    showColumnMap(p.format.map);
    m_dateFormat->setText(p.format.dateFormat.isEmpty() ? regionalShortDate() : p.format.dateFormat);
    // Whether the first line reads as a punch depends on the format.
    readAgain();
}

FirstLine ClockImportWindow::firstLine() const { return FirstLine(m_firstLine->currentData().toInt()); }

void ClockImportWindow::readAgain()
{
    if (!m_loaded || m_path.isEmpty() || m_importing)
        return;
    try {
        m_sheet = readClockSheet(m_path, format(), firstLine(), kShownSheetBytes);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_logs->clear();
    m_logs->appendPlainText(firstLineLog(m_sheet));
    showSheet();
}

void ClockImportWindow::chooseFile()
{
    if (m_importing)
        return;
    if (m_loaded && ui::messageBox(this, QStringLiteral("Desea cerrar la hoja de datos que tiene abierta?"), QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Question)
                        != ui::ResultOk)
        return;
    const QString start = settings().value(QStringLiteral("reloj/carpeta"), QDir::homePath()).toString();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Cargar"), start,
                                                      QStringLiteral("Archivos CSV (*.csv);;Archivos TEXTO (*.txt);;Archivos de reloj (*.dat);;Todos (*)"));
    if (path.isEmpty())
        return;
    settings().setValue(QStringLiteral("reloj/carpeta"), QFileInfo(path).absolutePath());
    m_loaded = false;   // confirmed above
    loadFile(path);
}

bool ClockImportWindow::loadFile(const QString &path)
{
    if (m_importing)
        return false;
    if (m_loaded && ui::messageBox(this, QStringLiteral("Desea cerrar la hoja de datos que tiene abierta?"), QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Question)
                        != ui::ResultOk)
        return false;
    m_logs->clear();
    m_notFound->clear();
    m_loaded = false;
    m_sheet = ClockSheet();
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_sheet = readClockSheet(path, format(), firstLine(), kShownSheetBytes);
        QApplication::restoreOverrideCursor();
    } catch (const RuleError &e) {
        QApplication::restoreOverrideCursor();
        showSheet();
        ui::errorBox(this, e.message());
        return false;
    }
    m_path = path;
    m_loaded = true;
    m_logs->appendPlainText(firstLineLog(m_sheet));
    showSheet();
    return true;
}

QString ClockImportWindow::recordsCaption() const
{
    QString text = QString::number(m_sheet.recordCount) + QStringLiteral(" registros ...");
    if (m_sheet.shortened)
        text += QStringLiteral(" (se muestran los primeros %1; se cargan todos)").arg(m_sheet.rows.size());
    return text;
}

void ClockImportWindow::showSheet()
{
    static_cast<SheetModel *>(m_model)->reload();
    for (int c = 0; c < m_sheet.columnCount; ++c)
        m_view->setColumnWidth(c, 150);
    const qsizetype n = m_sheet.recordCount;
    m_total->setText(m_loaded ? recordsCaption() : QString());
    m_progressText->setText(m_loaded ? QStringLiteral("TOTAL REGISTROS: ") + QString::number(n) : QString());
}

void ClockImportWindow::importSheet(bool dryRun)
{
    if (m_importing)
        return;
    if (!m_loaded || m_sheet.rows.isEmpty()) {
        ui::messageBox(this, emptySheetRefusal());
        return;
    }
    if (!m_datos->session().detPermiso(kPermImport, false)) {
        ui::errorBox(this, db::permissionRefusal());
        return;
    }
    m_logs->clear();
    m_notFound->clear();
    m_gauge->setRange(0, int(m_sheet.recordCount) - 1);
    m_gauge->setValue(0);
    m_gauge->setVisible(true);
    m_progressText->clear();
    m_stop = false;
    m_importing = true;
    for (QAction *a : {m_loadAction, m_importAction, m_checkAction})
        a->setEnabled(false);

    ImportOptions options;
    options.format = format();
    options.dryRun = dryRun;
    ImportHooks hooks;
    CappedLog logs(m_logs), notFound(m_notFound);
    hooks.log = [&logs](const QString &line) { logs.add(line); };
    hooks.notFound = [&notFound](const QString &line) { notFound.add(line); };
    QElapsedTimer tick;
    tick.start();
    hooks.progress = [&](int current, int total) {
        // Repaint and read the keyboard a few times a second, so Escape is
        // seen and the gauge moves without slowing the import down.
        if (current == 1 || current == total || tick.elapsed() >= 40) {
            m_gauge->setValue(current - 1);
            m_progressText->setText(QStringLiteral("PROCESANDO : %1 / %2").arg(current).arg(total));
            QApplication::processEvents();
            tick.restart();
        }
        return !m_stop;
    };
    // Another import holds the database: say so and keep the window alive
    // between tries; Escape gives up.
    hooks.waitingForLock = [this](int waited) {
        m_progressText->setText(QStringLiteral("ESPERANDO OTRA CARGA : %1 s").arg(waited));
        m_progressText->setCursorPosition(0);
        m_total->setText(QStringLiteral("Otra carga de registros de reloj está en curso en esta base de datos; se espera a que "
                                        "termine (ESC para cancelar) ..."));
        QEventLoop pause;
        QTimer::singleShot(250, &pause, &QEventLoop::quit);
        pause.exec();
        return !m_stop;
    };
    QString failure;
    // Escape pressed anywhere in the window stops the import; the keyboard
    // is brought into the window (the clerk clicked a toolbar button or the
    // ribbon, which keep no focus here).
    if (!isAncestorOf(QApplication::focusWidget()))
        m_view->setFocus();
    qApp->installEventFilter(this);
    try {
        // The file itself, read again as it goes: the sheet may show only
        // its first records.
        importClockFile(m_datos->session().db(), m_path, firstLine(), options, hooks);
    } catch (const RuleError &e) {
        failure = e.message();
    }
    qApp->removeEventFilter(this);
    logs.finish();
    notFound.finish();
    m_importing = false;
    m_gauge->setVisible(false);
    m_total->setText(recordsCaption());
    for (QAction *a : {m_loadAction, m_importAction, m_checkAction})
        a->setEnabled(true);
    if (!failure.isEmpty())
        ui::errorBox(this, failure);
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        setProperty("closingWhenDone", QVariant());
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

bool ClockImportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_importing && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            m_stop = true;
            return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

void ClockImportWindow::closeEvent(QCloseEvent *event)
{
    if (m_importing) {
        // Records may be in the middle of being stored: the clerk decides,
        // and the window closes once the import has let go.
        event->ignore();
        if (m_closeWhenStopped)
            return;
        if (ui::messageBox(this, closeDuringImportQuestion(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) == ui::ResultYes
            && m_importing) {
            m_stop = true;
            m_closeWhenStopped = true;
            m_progressText->setText(QStringLiteral("DETENIENDO LA CARGA ..."));
            // Closing the database or the program waits for this window.
            setProperty("closingWhenDone", QStringLiteral("La carga de registros de reloj se está deteniendo; se espera a que "
                                                          "termine el registro en curso ..."));
        }
        return;
    }
    writeColumnMap(columnMapPath(), columnMap());
    ChildWindow::closeEvent(event);
}

} // namespace nomivar::attendance
