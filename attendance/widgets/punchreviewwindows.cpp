#include "attendance/widgets/punchreviewwindows.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "personnel/widgets/recordgrid.h"
#include "ui/widgets/datasource.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::attendance {

namespace {

QTableView *readOnlyGrid(QAbstractItemModel *model, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void hideActions(ui::RecordWindow *w, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        w->hideAction(QLatin1StringView(n));
}

} // namespace

// ---------------------------------------------------------------- review

PunchReviewWindow::PunchReviewWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_datos(datos)
{
    setObjectName(QStringLiteral("PunchReviewWindow"));
    setWindowTitle(QStringLiteral("Revisión de ingresos de registros"));
    hideActions(this, {"new", "save", "properties", "delete", "cancel", "popmenu", "copiar", "buscar", "imprimir"});
    const db::Session &s = datos->session();
    m_days = makeReviewDays(s);
    m_records = makeReviewRecords(s);
    m_dayModel = new db::DatasetModel(*m_days, this);
    m_dayModel->setTitle(QStringLiteral("Anio"), QStringLiteral("Año"));
    m_dayModel->setTitle(QStringLiteral("Mes"), QStringLiteral("Mes"));
    m_dayModel->setTitle(QStringLiteral("Dia"), QStringLiteral("Dia"));
    m_dayModel->setTitle(QStringLiteral("total"), QStringLiteral("Total Registros"));
    m_recordModel = new db::DatasetModel(*m_records, this);
    m_recordModel->setTitle(QStringLiteral("CODIGO"), QStringLiteral("Código"));
    m_recordModel->setTitle(QStringLiteral("CodEmp"), QStringLiteral("Empleado"));
    m_recordModel->setTitle(QStringLiteral("nombres"), QStringLiteral("Nombres"));
    m_recordModel->setTitle(QStringLiteral("cevento"), QStringLiteral("Evento"));
    m_recordModel->setDisplayText(QStringLiteral("Hora"), punchTimeText);

    m_pages = new QStackedWidget(body());
    auto *fechas = new QWidget(m_pages);
    fechas->setObjectName(QStringLiteral("fechas"));
    auto *fv = new QVBoxLayout(fechas);
    auto *heading = new QLabel(QStringLiteral("SELECCIONE UNA FECHA DE CARGA DE REGISTROS ..."), fechas);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_year = new QSpinBox(fechas);
    m_year->setRange(1990, 2100);
    m_year->setValue(QDate::currentDate().year());
    auto *top = new QHBoxLayout;
    top->addWidget(heading);
    top->addStretch();
    top->addWidget(m_year);
    fv->addLayout(top);
    m_dayGrid = readOnlyGrid(m_dayModel, fechas);
    fv->addWidget(m_dayGrid, 1);

    auto *registros = new QWidget(m_pages);
    registros->setObjectName(QStringLiteral("registros"));
    auto *rv = new QVBoxLayout(registros);
    m_recordGrid = readOnlyGrid(m_recordModel, registros);
    m_back = new QPushButton(QStringLiteral("<=== Volver"), registros);
    rv->addWidget(m_recordGrid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_back);
    bottom->addStretch();
    rv->addLayout(bottom);
    m_pages->addWidget(fechas);
    m_pages->addWidget(registros);
    auto *v = new QVBoxLayout(body());
    v->addWidget(m_pages);

    connect(m_year, &QSpinBox::valueChanged, this, &PunchReviewWindow::loadDays);
    connect(m_dayGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            openDay(i.row());
    });
    connect(m_dayGrid, &QTableView::activated, this, [this](const QModelIndex &i) {
        if (i.isValid())
            openDay(i.row());
    });
    connect(m_recordGrid, &QTableView::doubleClicked, this, &PunchReviewWindow::refreshRecords);
    connect(m_back, &QPushButton::clicked, this, &PunchReviewWindow::back);
    loadDays();
}

PunchReviewWindow::~PunchReviewWindow() = default;

void PunchReviewWindow::loadDays()
{
    try {
        loadReviewDays(*m_days, m_year->value());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_dayModel->reset();
    m_pages->setCurrentIndex(0);
}

void PunchReviewWindow::openDay(int row)
{
    if (!m_days->isOpen() || row < 0 || row >= m_days->rowCount())
        return;
    m_dayYear = m_days->valueAt(row, QStringLiteral("Anio")).toInt();
    m_dayMonth = m_days->valueAt(row, QStringLiteral("Mes")).toInt();
    m_dayDay = m_days->valueAt(row, QStringLiteral("Dia")).toInt();
    refreshRecords();
    m_pages->setCurrentIndex(1);
    m_recordGrid->setFocus();
}

void PunchReviewWindow::refreshRecords()
{
    if (m_pages->currentIndex() == 0 && !m_dayYear) {
        loadDays();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        loadReviewRecords(*m_records, m_dayYear, m_dayMonth, m_dayDay);
    } catch (const RuleError &e) {
        QApplication::restoreOverrideCursor();
        ui::errorBox(this, e.message());
        return;
    }
    m_recordModel->reset();
    QApplication::restoreOverrideCursor();
}

void PunchReviewWindow::back()
{
    m_pages->setCurrentIndex(0);
    m_dayGrid->setFocus();
}

// ---------------------------------------------------------------- date repair

DateRepairWindow::DateRepairWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_datos(datos)
{
    setObjectName(QStringLiteral("DateRepairWindow"));
    setWindowTitle(QStringLiteral("Reparación de fechas"));
    hideActions(this, {"new", "properties", "delete", "popmenu", "copiar", "buscar", "imprimir"});
    m_ds = makeRepairRecords(datos->session());
    m_source = new ui::DataSource(m_ds.get(), this);
    setDataSource(m_source);

    auto *top = new QHBoxLayout;
    m_first = new QLineEdit(body());
    m_first->setObjectName(QStringLiteral("PrimerCodigo"));
    m_last = new QLineEdit(body());
    m_last->setObjectName(QStringLiteral("UltimoCodigo"));
    m_daysBox = new QLineEdit(QStringLiteral("0"), body());
    m_daysBox->setObjectName(QStringLiteral("DiasQueSeAdelanta"));
    for (QLineEdit *e : {m_first, m_last, m_daysBox})
        e->setMaximumWidth(100);
    m_find = new QPushButton(QStringLiteral("&Buscar"), body());
    m_advance = new QPushButton(QStringLiteral("Adelantar"), body());
    top->addWidget(new QLabel(QStringLiteral("Primer codigo"), body()));
    top->addWidget(m_first);
    top->addWidget(new QLabel(QStringLiteral("Ultimo codigo"), body()));
    top->addWidget(m_last);
    top->addWidget(new QLabel(QStringLiteral("Dias que se adelanta"), body()));
    top->addWidget(m_daysBox);
    top->addWidget(m_find);
    top->addWidget(m_advance);
    top->addStretch();

    QList<personnel::RecordGridModel::Column> columns;
    const QStringList fields{QStringLiteral("CODIGO"), QStringLiteral("Fecha"),   QStringLiteral("Dia"),    QStringLiteral("Mes"),
                             QStringLiteral("Anio"),   QStringLiteral("Hora"),    QStringLiteral("H"),      QStringLiteral("M"),
                             QStringLiteral("S"),      QStringLiteral("CodEmp"),  QStringLiteral("Maquina"), QStringLiteral("Evento"),
                             QStringLiteral("FeIngreso")};
    for (const QString &f : fields)
        columns.append({f, f, f != u"CODIGO", nullptr, {}});
    auto *model = new personnel::RecordGridModel(m_source, columns, this);
    m_grid = new personnel::RecordGrid(model, body());
    auto *v = new QVBoxLayout(body());
    v->addLayout(top);
    v->addWidget(m_grid, 1);

    connect(m_find, &QPushButton::clicked, this, &DateRepairWindow::find);
    connect(m_advance, &QPushButton::clicked, this, &DateRepairWindow::advance);
}

DateRepairWindow::~DateRepairWindow() = default;

void DateRepairWindow::find()
{
    if (m_first->text().trimmed().isEmpty())
        m_first->setText(QStringLiteral("0"));
    if (m_last->text().trimmed().isEmpty())
        m_last->setText(QStringLiteral("0"));
    try {
        const int first = wholeNumber(m_first->text(), QStringLiteral("Primer codigo"));
        const int last = wholeNumber(m_last->text(), QStringLiteral("Ultimo codigo"));
        if (m_source->isEditing())
            m_source->cancel();
        loadRepairRecords(*m_ds, first, last);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_source->notify();
}

void DateRepairWindow::advance()
{
    if (!m_ds->isOpen() || m_ds->isEmpty())
        return;
    try {
        const int days = wholeNumber(m_daysBox->text(), QStringLiteral("Dias que se adelanta"));
        if (m_source->isEditing())
            m_source->post();
        QList<int> codes;
        for (int r = 0; r < m_ds->rowCount(); ++r)
            codes << m_ds->valueAt(r, QStringLiteral("CODIGO")).toInt();
        shiftPunchDates(m_datos->session(), codes, days);
        m_ds->refresh();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_source->notify();
}

void DateRepairWindow::refreshRecords()
{
    if (!m_ds->isOpen())
        return;
    try {
        if (m_source->isEditing())
            m_source->cancel();
        m_ds->refresh();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_source->notify();
}

} // namespace nomivar::attendance
