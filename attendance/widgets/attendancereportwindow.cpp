/*
 * Loads a month's attendance grid into a dataset, shows it through a DatasetModel and an
 * AttendanceFilter proxy in a read-only DataGrid, and lets the user narrow, copy and print it.
 * reload() must run first: it checks the three time boxes, stores a changed late reference, fills
 * the dataset, and records what was loaded. It then configures the proxy's filter columns and
 * weekend colouring before calling applyFilter(). applyFilter() and printMonth() refuse with a
 * message until m_loaded is set. The report receives the loaded month and minutes, not the current
 * box values, plus the filter built by reportFilterText().
 */
#include "attendance/widgets/attendancereportwindow.h"
#include "attendance/core/punches.h"
#include "attendance/widgets/employeepunchtabs.h"
#include "base/core/errors.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::attendance {

namespace {

// Rows of one department (and, while the name box holds text, of the
// names containing it); weekend day columns on light grey.
class AttendanceFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QString codRef;      // empty: every department
    QString name;        // empty: every name
    // Source columns set by reload from the dataset's field indexes; -1 until then, which switches
    // the matching test off.
    int codRefColumn = -1, nameColumn = -1;
    // Only the month's real days are entered, so in a 30-day month dia31 has no key and keeps the
    // default background.
    QHash<int, bool> dayColumns;   // model column -> weekend

    void refilter() { invalidateFilter(); }
    // Colours only the day columns: grey for a weekend day, white for any other day; every other
    // column and role goes to the base class.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole) {
            const auto it = dayColumns.constFind(mapToSource(index).column());
            if (it != dayColumns.constEnd())
                return it.value() ? QColor(241, 241, 241) : QColor(Qt::white);
        }
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    // A row must pass both tests: exact match of the department code, and a case-insensitive
    // substring match of the name, both read as EditRole text.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QAbstractItemModel *m = sourceModel();
        if (!codRef.isNull() && codRefColumn >= 0 && m->index(row, codRefColumn, parent).data(Qt::EditRole).toString() != codRef)
            return false;
        if (!name.isEmpty() && nameColumn >= 0
            && !m->index(row, nameColumn, parent).data(Qt::EditRole).toString().contains(name, Qt::CaseInsensitive))
            return false;
        return true;
    }
};

// The mask only shapes typing as two-digit hours and minutes with '_' for blanks; it does not
// check the range, so reload checks the text with minuteOfDay.
QLineEdit *timeBox(const QString &value, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setInputMask(QStringLiteral("90:00;_"));
    e->setText(value);
    e->setMaximumWidth(70);
    return e;
}

} // namespace

AttendanceReportWindow::AttendanceReportWindow(ui::ChildArea *area, ui::SessionData *datos) : ChildWindow(area), m_datos(datos)
{
    setObjectName(QStringLiteral("Tfrepmarcaje"));
    setWindowTitle(QStringLiteral("Reportes de marcaje"));
    // Starts empty; rows only arrive through loadAttendanceGrid in reload.
    m_ds = makeAttendanceGrid(datos->session());
    m_model = new db::DatasetModel(*m_ds, this);
    m_model->setTitle(QStringLiteral("CODEMP"), QStringLiteral("Código"));
    m_model->setTitle(QStringLiteral("nombres"), QStringLiteral("Nombres del trabajador"));
    m_model->setTitle(QStringLiteral("Dia"), QStringLiteral("Dia"));
    m_model->setTitle(QStringLiteral("shora"), QStringLiteral("Hora"));
    m_model->setTitle(QStringLiteral("mint"), QStringLiteral("Min. T."));
    m_model->setTitle(QStringLiteral("CodRef"), QStringLiteral("Cod. Depto"));
    m_model->setTitle(QStringLiteral("mintarde"), QStringLiteral("Min. Tarde"));
    for (int d = 1; d <= 31; ++d)
        m_model->setTitle(QStringLiteral("dia%1").arg(d), QString::number(d));
    m_filter = new AttendanceFilter(this);
    m_filter->setSourceModel(m_model);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *top = new QGridLayout;
    const QDate today = QDate::currentDate();
    m_year = new QSpinBox(this);
    m_year->setRange(1990, 2100);
    m_year->setValue(today.year());
    m_month = new QSpinBox(this);
    m_month->setRange(1, 12);
    m_month->setValue(today.month());
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("filtroNombre"));
    m_department = new QComboBox(this);
    m_department->setObjectName(QStringLiteral("filtroDepartamento"));
    m_department->setMinimumWidth(220);
    // "00:01" is minute 1 and "23:59" is minute 1439, so with these defaults a punch at exactly
    // 00:00 falls outside [start, end].
    m_start = timeBox(QStringLiteral("00:01"), this);
    m_end = timeBox(QStringLiteral("23:59"), this);
    // Placeholder only; replaced below by the kept reference when it can be read.
    m_late = timeBox(QStringLiteral("07:00"), this);
    m_reload = new QPushButton(QStringLiteral("Recargar"), this);
    m_copy = new QPushButton(QStringLiteral("Copiar"), this);
    m_report = new QPushButton(QStringLiteral("Reporte"), this);
    top->addWidget(new QLabel(QStringLiteral("Año:"), this), 0, 0);
    top->addWidget(m_year, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Mes:"), this), 0, 2);
    top->addWidget(m_month, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Filtro x nombre empleado"), this), 0, 4);
    top->addWidget(m_name, 0, 5);
    top->addWidget(new QLabel(QStringLiteral("Filtro por departamento"), this), 0, 6);
    top->addWidget(m_department, 0, 7);
    top->addWidget(new QLabel(QStringLiteral("Hora inicial"), this), 1, 0);
    top->addWidget(m_start, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Hora final"), this), 1, 2);
    top->addWidget(m_end, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Hora Ref. Min. Tarde:"), this), 1, 4);
    top->addWidget(m_late, 1, 5);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_reload);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_report);
    top->addLayout(buttons, 1, 6, 1, 2);
    top->setColumnStretch(8, 1);
    outer->addLayout(top);

    auto *pages = new QTabWidget(this);
    auto *page = new QWidget(pages);
    auto *pv = new QVBoxLayout(page);
    m_grid = new DataGrid(page);
    m_grid->setGuardaColumnasAutomatico(false);
    m_grid->setReadOnly(true);
    m_grid->setShowFilter(true);
    m_grid->setShowFooter(true);
    // The footer totals lateness columns over the rows the proxy lets through.
    m_grid->setSumFields(QStringLiteral("mint;mintarde"));
    m_grid->setModel(m_filter);
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->view()->setItemDelegate(new CellColourDelegate(m_grid->view()));
    m_grid->view()->setProperty("tag", 1);
    m_filterLabel = new QLabel(page);
    m_filterLabel->setObjectName(QStringLiteral("etiquetaFiltro"));
    pv->addWidget(m_grid, 1);
    pv->addWidget(m_filterLabel);
    pages->addTab(page, QStringLiteral("Registro de horas de ingreso"));
    outer->addWidget(pages, 1);

    // On a RuleError the window still opens with the 07:00 default and whatever departments were
    // added before the error.
    try {
        m_late->setText(lateReference(datos->session().db()).toString(QStringLiteral("HH:mm")));
        m_department->addItems(departmentChoices(datos->session().db()));
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    connect(m_reload, &QPushButton::clicked, this, &AttendanceReportWindow::reload);
    connect(m_copy, &QPushButton::clicked, this, &AttendanceReportWindow::copyGrid);
    connect(m_report, &QPushButton::clicked, this, &AttendanceReportWindow::printMonth);
    // activated and textEdited fire on user actions only, not on programmatic changes such as
    // setText.
    connect(m_department, &QComboBox::activated, this, &AttendanceReportWindow::applyFilter);
    connect(m_name, &QLineEdit::textEdited, this, &AttendanceReportWindow::applyFilter);
}

AttendanceReportWindow::~AttendanceReportWindow() = default;

void AttendanceReportWindow::reload()
{
    int start = 0, end = 0, late = 0;
    // Boxes are checked in the order start, end, late; the first bad one gets focus and nothing is
    // loaded or saved.
    for (auto [box, minute] : {std::pair{m_start, &start}, std::pair{m_end, &end}, std::pair{m_late, &late}}) {
        if (!minuteOfDay(box->text(), minute)) {
            ui::errorBox(this, QStringLiteral("'%1' no es una hora válida.").arg(box->text()));
            box->setFocus();
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The clock import counts lateness from the same reference.
        const QSqlDatabase db = m_datos->session().db();
        // Writes only when the value differs, e.g. late = 450 compares and saves QTime(7, 30).
        if (lateReference(db) != QTime(late / 60, late % 60))
            saveLateReference(db, QTime(late / 60, late % 60));
        loadAttendanceGrid(*m_ds, m_year->value(), m_month->value(), start, end, late);
    } catch (const RuleError &e) {
        QApplication::restoreOverrideCursor();
        ui::errorBox(this, e.message());
        return;
    }
    // The model is reset after the dataset is refilled so the grid reads the new rows.
    m_model->reset();
    // Kept so that "Reporte" prints what the grid shows even if the boxes change later; the late
    // reference needs no copy because it was just stored.
    m_loadedYear = m_year->value();
    m_loadedMonth = m_month->value();
    m_loadedStart = start;
    m_loadedEnd = end;
    auto *f = static_cast<AttendanceFilter *>(m_filter);
    f->codRefColumn = m_ds->fieldIndex(QStringLiteral("CodRef"));
    f->nameColumn = m_ds->fieldIndex(QStringLiteral("nombres"));
    f->dayColumns.clear();
    const QList<int> weekend = weekendDays(m_year->value(), m_month->value());
    // For example, February 2024 gives 29, so only dia1 to dia29 get a weekend flag.
    const int days = QDate(m_year->value(), m_month->value(), 1).daysInMonth();
    for (int d = 1; d <= days; ++d)
        f->dayColumns.insert(m_ds->fieldIndex(QStringLiteral("dia%1").arg(d)), weekend.contains(d));
    // Must be set before applyFilter below, which refuses while it is false.
    m_loaded = true;
    // Fields without a caption stay out of sight (and out of the copy).
    for (const char *hidden : {"Anio", "Mes", "Fecha", "Hora", "Evento"})
        m_grid->view()->setColumnHidden(m_ds->fieldIndex(QLatin1StringView(hidden)), true);
    for (int d = 1; d <= 31; ++d)
        m_grid->view()->setColumnWidth(m_ds->fieldIndex(QStringLiteral("dia%1").arg(d)), 28);
    // The employee's name reads whole (within reason); the grid's default
    // width cut it after a dozen letters.
    const int nameColumn = m_ds->fieldIndex(QStringLiteral("nombres"));
    // The clamp keeps the width between 160 and 280: content needing 350 gets 280, and content
    // needing 100 gets 160.
    m_grid->view()->resizeColumnToContents(nameColumn);
    m_grid->view()->setColumnWidth(nameColumn, std::clamp(m_grid->view()->columnWidth(nameColumn), 160, 280));
    // Short numbers take little room, so more days of the month show.
    for (const char *narrow : {"CODEMP", "Dia", "shora", "mint"})
        if (const int c = m_ds->fieldIndex(QLatin1StringView(narrow)); c >= 0)
            m_grid->view()->setColumnWidth(c, 62);
    applyFilter();
    QApplication::restoreOverrideCursor();
}

// Runs on a department choice or on typing in the name box, and at the end of reload.
void AttendanceReportWindow::applyFilter()
{
    if (!m_loaded) {
        ui::messageBox(this, reloadFirst());
        return;
    }
    auto *f = static_cast<AttendanceFilter *>(m_filter);
    const QString name = m_name->text().trimmed();
    const QString expression = departmentFilter(m_department->currentText());
    // The code is the text before the first '-' of a "CodRef-Departamento" entry, e.g. "A1-Ventas"
    // gives "A1".
    f->codRef = expression.isEmpty() ? QString() : m_department->currentText().section(QLatin1Char('-'), 0, 0).trimmed();
    f->name = name;
    f->refilter();
    QStringList parts;
    if (!expression.isEmpty())
        parts << expression;
    if (!name.isEmpty())
        parts << QStringLiteral("nombres contiene '%1'").arg(name);
    // Display text only, shown under the grid and returned by filterExpression(); the report uses
    // reportFilterText instead.
    m_expression = parts.join(QStringLiteral(" y "));
    m_filterLabel->setText(m_expression);
}

// Combines the grid's own filter boxes with a one-value TextAnyOf condition for the department and
// a "*name*" TextLike condition for the name, so the printed rows match the rows on screen.
QString AttendanceReportWindow::reportFilterText() const
{
    QList<GridCondition> conditions = m_grid->filter().conditions();
    const auto *f = static_cast<const AttendanceFilter *>(m_filter);
    if (!f->codRef.isNull()) {
        GridCondition department;
        department.kind = GridCondition::TextAnyOf;
        department.field = QStringLiteral("CodRef");
        department.texts = {f->codRef};
        conditions << department;
    }
    if (!f->name.isEmpty()) {
        GridCondition name;
        name.kind = GridCondition::TextLike;
        name.field = QStringLiteral("nombres");
        name.pattern = QLatin1Char('*') + f->name + QLatin1Char('*');
        conditions << name;
    }
    return GridFilter(conditions).text();
}

// The grid filter, loaded month and minute range go to the "marcaje1" report, which reloads the
// same grid itself.
QWidget *AttendanceReportWindow::printMonth()
{
    if (!m_loaded) {
        ui::messageBox(this, reloadFirst());
        return nullptr;
    }
    reports::ReportArgs args;
    args.year = m_loadedYear;
    args.month = m_loadedMonth;
    args.fromMinute = m_loadedStart;
    args.toMinute = m_loadedEnd;
    args.filter = reportFilterText();
    return reports::previewReport(this, QStringLiteral("marcaje1"), args, m_datos->session());
}

// Works whether or not a month is loaded; afterwards it moves the current cell to the first row
// when there is one.
void AttendanceReportWindow::copyGrid()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui::gridToClipboard(m_grid->view());
    if (m_grid->view()->model()->rowCount() > 0)
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(0, 0));
    QApplication::restoreOverrideCursor();
}

} // namespace nomivar::attendance
