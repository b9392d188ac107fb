#include "attendance/widgets/employeepunchtabs.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/datasource.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace nomivar::attendance {

void CellColourDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (!(opt.state & QStyle::State_Selected)) {
        const QVariant bg = index.data(Qt::BackgroundRole);
        if (bg.isValid())
            opt.backgroundBrush = bg.value<QBrush>();
        const QVariant fg = index.data(Qt::ForegroundRole);
        if (fg.isValid())
            opt.palette.setColor(QPalette::Text, fg.value<QBrush>().color());
    }
    const QWidget *w = option.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

namespace {

QDateEdit *dateBox(QWidget *parent)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}

void showError(QWidget *w, const RuleError &e) { ui::errorBox(w, e.message()); }

QString noEmployeeShown() { return QStringLiteral("No hay ningún registro seleccionado ..."); }

// The month view's colours: weekend day names red, other cells pale rose.
class MonthColours : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    int dayColumn = -1, weekdayColumn = -1;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole)
            return QColor(249, 236, 238);
        if (role == Qt::ForegroundRole && index.column() == dayColumn) {
            const int wd = QIdentityProxyModel::data(index.siblingAtColumn(weekdayColumn), Qt::EditRole).toInt();
            if (wd == 1 || wd == 7)
                return QColor(Qt::red);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// ---------------------------------------------------------------- by date

PunchesByDatePage::PunchesByDatePage(ui::SessionData *datos, QWidget *parent) : RecordPage(parent), m_datos(datos)
{
    setObjectName(QStringLiteral("IngresosPorFecha"));
    m_ds = makePunchesByDate(datos->session());
    m_model = new db::DatasetModel(*m_ds, this);
    m_model->setTitle(QStringLiteral("Fecha"), QStringLiteral("Fecha"));
    m_model->setTitle(QStringLiteral("dia"), QStringLiteral("Día"));
    m_model->setTitle(QStringLiteral("Hora"), QStringLiteral("Hora"));
    m_model->setTitle(QStringLiteral("evento"), QStringLiteral("Evento"));
    m_model->setTitle(QStringLiteral("FeIngreso"), QStringLiteral("Fecha Carga"));
    m_model->setDisplayText(QStringLiteral("Hora"), punchTimeText);

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_from = dateBox(this);
    m_to = dateBox(this);
    m_confirm = new QPushButton(QStringLiteral("Aceptar"), this);
    m_confirm->setObjectName(QStringLiteral("confirmarFechas"));
    m_report = new QPushButton(QStringLiteral("Reporte de ingresos"), this);
    // The employee's own times, edited here as on "Información laboral":
    // the personnel window binds them to its record.
    m_entry = new QTimeEdit(this);
    m_entry->setObjectName(QStringLiteral("horaEntradaIngresos"));
    m_entry->setProperty("personField", QStringLiteral("hora_entrada"));
    m_exit = new QTimeEdit(this);
    m_exit->setObjectName(QStringLiteral("horaSalidaIngresos"));
    m_exit->setProperty("personField", QStringLiteral("hora_salida"));
    for (QTimeEdit *t : {m_entry, m_exit}) {
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        t->setEnabled(false);
    }
    top->addWidget(new QLabel(QStringLiteral("Del"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("al"), this));
    top->addWidget(m_to);
    top->addWidget(m_confirm);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("Hora de Entrada"), this));
    top->addWidget(m_entry);
    top->addWidget(new QLabel(QStringLiteral("Hora de Salida"), this));
    top->addWidget(m_exit);
    top->addStretch();
    top->addWidget(m_report);
    v->addLayout(top);
    m_grid = new DataGrid(this);
    m_grid->setGuardaColumnasAutomatico(false);
    m_grid->setReadOnly(true);
    m_grid->setShowFilter(true);
    m_grid->setShowFooter(false);
    m_grid->setModel(m_model);
    v->addWidget(m_grid, 1);

    connect(m_confirm, &QPushButton::clicked, this, &PunchesByDatePage::reload);
    connect(m_report, &QPushButton::clicked, this, &PunchesByDatePage::printPunches);
}

PunchesByDatePage::~PunchesByDatePage() = default;

void PunchesByDatePage::showRecord(int key)
{
    m_codemp = key;
    // Read again only by the date panel.
    m_ds->close();
    m_model->reset();
}

void PunchesByDatePage::reload()
{
    if (!m_codemp)
        return;
    try {
        loadPunchesByDate(*m_ds, m_codemp, m_from->date(), m_to->date());
    } catch (const RuleError &e) {
        showError(this, e);
    }
    m_model->reset();
}

QWidget *PunchesByDatePage::printPunches()
{
    if (!m_codemp) {
        ui::messageBox(this, noEmployeeShown());
        return nullptr;
    }
    reports::ReportArgs args;
    args.employee = m_codemp;
    args.from = m_from->date();
    args.to = m_to->date();
    return reports::previewReport(this, QStringLiteral("ingresos_empleado"), args, m_datos->session());
}

// ---------------------------------------------------------------- by month

PunchesByMonthPage::PunchesByMonthPage(ui::SessionData *datos, QWidget *parent) : RecordPage(parent), m_datos(datos)
{
    setObjectName(QStringLiteral("IngresosPorMes"));
    m_ds = makePunchesByMonth(datos->session());
    auto *model = new db::DatasetModel(*m_ds, this);
    model->setTitle(QStringLiteral("Fecha"), QStringLiteral("Fecha"));
    model->setTitle(QStringLiteral("dia"), QStringLiteral("DIA"));
    for (int d = 1; d <= 31; ++d)
        model->setTitle(QStringLiteral("d%1").arg(d, 2, 10, QLatin1Char('0')), QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')));
    auto *colours = new MonthColours(this);
    colours->setSourceModel(model);
    m_model = colours;

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_year = new QSpinBox(this);
    m_year->setRange(1990, 2100);
    m_year->setValue(QDate::currentDate().year());
    m_month = new QComboBox(this);
    m_month->addItems({QStringLiteral("ENERO"), QStringLiteral("FEBRERO"), QStringLiteral("MARZO"), QStringLiteral("ABRIL"),
                       QStringLiteral("MAYO"), QStringLiteral("JUNIO"), QStringLiteral("JULIO"), QStringLiteral("AGOSTO"),
                       QStringLiteral("SEPTIEMBRE"), QStringLiteral("OCTUBRE"), QStringLiteral("NOVIEMBRE"), QStringLiteral("DICIEMBRE")});
    m_month->setCurrentIndex(QDate::currentDate().month() - 1);
    m_search = new QPushButton(QStringLiteral("Buscar"), this);
    m_report = new QPushButton(QStringLiteral("Reporte de ingresos"), this);
    top->addWidget(m_year);
    top->addWidget(m_month);
    top->addWidget(m_search);
    top->addStretch();
    top->addWidget(m_report);
    v->addLayout(top);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setItemDelegate(new CellColourDelegate(m_grid));
    m_grid->setProperty("tag", 1);
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Highlight, QColor(0, 0, 128));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    m_grid->setPalette(pal);
    m_grid->verticalHeader()->hide();
    v->addWidget(m_grid, 1);

    connect(m_search, &QPushButton::clicked, this, &PunchesByMonthPage::reload);
    connect(m_report, &QPushButton::clicked, this, &PunchesByMonthPage::printPunches);
}

PunchesByMonthPage::~PunchesByMonthPage() = default;

void PunchesByMonthPage::showRecord(int key)
{
    m_codemp = key;
    m_ds->close();
    static_cast<db::DatasetModel *>(static_cast<QIdentityProxyModel *>(m_model)->sourceModel())->reset();
}

void PunchesByMonthPage::reload()
{
    if (!m_codemp)
        return;
    auto *source = static_cast<db::DatasetModel *>(static_cast<QIdentityProxyModel *>(m_model)->sourceModel());
    try {
        loadPunchesByMonth(*m_ds, m_codemp, m_year->value(), m_month->currentIndex() + 1);
    } catch (const RuleError &e) {
        showError(this, e);
    }
    source->reset();
    auto *colours = static_cast<MonthColours *>(m_model);
    colours->dayColumn = m_ds->fieldIndex(QStringLiteral("dia"));
    colours->weekdayColumn = m_ds->fieldIndex(QStringLiteral("ndia"));
    m_grid->setColumnHidden(m_ds->fieldIndex(QStringLiteral("ndia")), true);
    m_grid->setColumnHidden(m_ds->fieldIndex(QStringLiteral("coddia")), true);
    m_grid->resizeColumnsToContents();
}

QWidget *PunchesByMonthPage::printPunches()
{
    if (!m_codemp) {
        ui::messageBox(this, noEmployeeShown());
        return nullptr;
    }
    reports::ReportArgs args;
    args.employee = m_codemp;
    args.year = m_year->value();
    args.month = m_month->currentIndex() + 1;
    return reports::previewReport(this, QStringLiteral("ingresos_empleado"), args, m_datos->session());
}

// ---------------------------------------------------------------- permits

PermitsPage::PermitsPage(ui::SessionData *datos, QWidget *parent) : RecordPage(parent), m_datos(datos)
{
    setObjectName(QStringLiteral("Permisos"));
    m_ds = makePermits(datos->session());
    m_source = new ui::DataSource(m_ds.get(), this);
    m_model = new db::DatasetModel(*m_ds, this);
    m_model->setTitle(QStringLiteral("Fecha"), QStringLiteral("Fecha"));
    m_model->setTitle(QStringLiteral("Hora"), QStringLiteral("Hora"));
    m_model->setTitle(QStringLiteral("AutorizadoPor"), QStringLiteral("Autorizado por"));

    auto *v = new QVBoxLayout(this);
    auto *filter = new QHBoxLayout;
    m_from = dateBox(this);
    m_to = dateBox(this);
    m_from->setObjectName(QStringLiteral("FechaInicial"));
    m_to->setObjectName(QStringLiteral("FechaFinal"));
    m_shownFrom = m_from->date();
    m_shownTo = m_to->date();
    filter->addWidget(new QLabel(QStringLiteral("Filtro ===>"), this));
    filter->addWidget(new QLabel(QStringLiteral("Fecha inicial"), this));
    filter->addWidget(m_from);
    filter->addWidget(new QLabel(QStringLiteral("Fecha final"), this));
    filter->addWidget(m_to);
    filter->addStretch();
    v->addLayout(filter);

    auto *middle = new QHBoxLayout;
    auto *form = new QFormLayout;
    m_fecha = dateBox(this);
    m_fecha->setObjectName(QStringLiteral("Fecha"));
    m_autorizado = new QLineEdit(this);
    m_autorizado->setObjectName(QStringLiteral("AutorizadoPor"));
    m_autorizado->setMaxLength(20);
    m_hora = new QLineEdit(this);
    m_hora->setObjectName(QStringLiteral("Hora"));
    m_hora->setMaxLength(100);
    m_tipo = new QComboBox(this);
    m_tipo->setObjectName(QStringLiteral("Tipo"));
    for (const auto &k : permitKinds())
        m_tipo->addItem(k.second, k.first);
    m_motivo = new QPlainTextEdit(this);
    m_motivo->setObjectName(QStringLiteral("Motivo"));
    m_motivo->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Fecha"), m_fecha);
    form->addRow(QStringLiteral("Autorizado por"), m_autorizado);
    form->addRow(QStringLiteral("Horas"), m_hora);
    form->addRow(QStringLiteral("Tipo"), m_tipo);
    form->addRow(QStringLiteral("Motivo"), m_motivo);
    middle->addLayout(form, 1);

    auto *right = new QVBoxLayout;
    auto *nav = new QHBoxLayout;
    const QList<QPair<QString, QString>> buttons{{QStringLiteral("insert"), QStringLiteral("Insertar")},
                                                 {QStringLiteral("delete"), QStringLiteral("Eliminar")},
                                                 {QStringLiteral("save"), QStringLiteral("Guardar")},
                                                 {QStringLiteral("cancel"), QStringLiteral("Cancelar")}};
    for (const auto &b : buttons) {
        auto *btn = new QPushButton(b.second, this);
        btn->setObjectName(b.first);
        btn->setAutoDefault(false);
        nav->addWidget(btn);
        m_buttons.insert(b.first, btn);
    }
    right->addLayout(nav);
    m_list = new QTableView(this);
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->installEventFilter(this);
    right->addWidget(m_list, 1);
    middle->addLayout(right, 1);
    v->addLayout(middle, 1);

    m_binder = new ui::FieldBinder(m_source, this);
    m_binder->bind(m_fecha, QStringLiteral("Fecha"));
    m_binder->bind(m_autorizado, QStringLiteral("AutorizadoPor"));
    m_binder->bind(m_hora, QStringLiteral("Hora"));
    m_binder->bind(m_motivo, QStringLiteral("Motivo"));

    connect(m_buttons[QStringLiteral("insert")], &QPushButton::clicked, this, [this] {
        if (m_codemp)
            act([this] { m_source->insert(); });
    });
    connect(m_buttons[QStringLiteral("delete")], &QPushButton::clicked, this, [this] {
        if (m_ds->isOpen() && !m_ds->isEmpty() && ui::confirm(this, QStringLiteral("Confirme que desea eliminar el permiso ...")))
            act([this] { m_source->remove(); });
    });
    connect(m_buttons[QStringLiteral("save")], &QPushButton::clicked, this, [this] {
        if (m_source->isEditing())
            act([this] {
                m_source->post();
                m_ds->refresh();
            });
    });
    connect(m_buttons[QStringLiteral("cancel")], &QPushButton::clicked, this, [this] {
        if (m_source->isEditing())
            act([this] { m_source->cancel(); });
    });
    connect(m_tipo, &QComboBox::activated, this, [this](int i) {
        if (m_showing || !m_ds->isOpen())
            return;
        act([this, i] { m_source->setValue(QStringLiteral("Tipo"), m_tipo->itemData(i)); });
    });
    connect(m_from, &QDateEdit::dateChanged, this, &PermitsPage::reload);
    connect(m_to, &QDateEdit::dateChanged, this, &PermitsPage::reload);
    connect(m_source, &ui::DataSource::dataChanged, this, &PermitsPage::showCurrent);
    connect(m_source, &ui::DataSource::stateChanged, this, &PermitsPage::showCurrent);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &i) {
        if (m_showing || !i.isValid() || i.row() == m_ds->currentRow())
            return;
        act([this, i] { m_source->setCurrentRow(i.row()); });
    });
    showCurrent();
}

PermitsPage::~PermitsPage() = default;

bool PermitsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the list moves to the next permit.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_ds->isOpen() && !m_source->isEditing()) {
            act([this] { m_source->next(); });
            return true;
        }
    }
    return RecordPage::eventFilter(watched, event);
}

QPushButton *PermitsPage::button(const QString &name) const { return m_buttons.value(name); }

void PermitsPage::act(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RuleError &e) {
        showError(this, e);
    }
    showCurrent();
}

void PermitsPage::showRecord(int key)
{
    if (m_source->isEditing())
        m_source->cancel();
    m_codemp = key;
    reload();
}

bool PermitsPage::settlePending()
{
    if (!m_source->isEditing())
        return true;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *child = qobject_cast<ui::ChildWindow *>(w))
            return child->settleUnsaved();
    m_source->cancel();
    return true;
}

void PermitsPage::reload()
{
    // A permit being typed is not dropped by a change of the filter: the
    // closing question decides, and Cancelar keeps the filter as it was.
    if (!settlePending()) {
        const QSignalBlocker blockFrom(m_from), blockTo(m_to);
        m_from->setDate(m_shownFrom);
        m_to->setDate(m_shownTo);
        showCurrent();
        return;
    }
    if (m_source->isEditing())
        m_source->cancel();
    m_shownFrom = m_from->date();
    m_shownTo = m_to->date();
    try {
        if (m_codemp)
            loadPermits(*m_ds, m_codemp, m_from->date(), m_to->date());
        else
            m_ds->close();
    } catch (const RuleError &e) {
        showError(this, e);
    }
    m_model->reset();
    m_source->notify();
}

void PermitsPage::showCurrent()
{
    m_showing = true;
    m_binder->load();
    const bool editing = m_source->isEditing();
    const bool open = m_ds->isOpen() && (m_ds->currentRow() >= 0 || editing);
    const QString kind = open ? m_ds->value(QStringLiteral("Tipo")).toString() : QString();
    m_tipo->setCurrentIndex(open ? m_tipo->findData(kind) : -1);
    m_buttons[QStringLiteral("insert")]->setEnabled(m_codemp && !editing);
    m_buttons[QStringLiteral("delete")]->setEnabled(open && !editing);
    m_buttons[QStringLiteral("save")]->setEnabled(editing);
    m_buttons[QStringLiteral("cancel")]->setEnabled(editing);
    for (QWidget *w : std::initializer_list<QWidget *>{m_fecha, m_autorizado, m_hora, m_tipo, m_motivo})
        w->setEnabled(open);
    if (m_ds->isOpen() && m_ds->currentRow() >= 0 && m_ds->currentRow() < m_model->rowCount())
        m_list->setCurrentIndex(m_model->index(m_ds->currentRow(), 0));
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString f = m_model->fieldAt(c);
        m_list->setColumnHidden(c, !(f == u"Fecha" || f == u"Hora" || f == u"GoceDeSalario" || f == u"AutorizadoPor"));
    }
    m_showing = false;
}

} // namespace nomivar::attendance
