/*
 * Edits personnel in a grid alongside a list of the selected employee's payroll lines for a chosen
 * year, and prints the salary book from those lines. m_source wraps the personnel list m_list.
 * Each dataChanged from it runs follow, which updates the row counter and calls reloadLines.
 * reloadLines reopens m_lines for the current employee and the year spin box, but only when one of
 * them has changed. The position, department and category lookups are members that grid columns
 * point at, and refreshRecords reloads them. The salary book actions first renumber the selected
 * employee's book through renumberBook, then open a preview through printBookReport.
 */
#include "personnel/widgets/personnellisteditor.h"
#include "base/core/errors.h"
#include "personnel/core/employeelists.h"
#include "personnel/core/orgunits.h"
#include "personnel/core/siderecords.h"
#include "personnel/widgets/pickers.h"
#include "personnel/widgets/personnelwindow.h"
#include "personnel/core/salarybook.h"
#include "reports/widgets/reportpreview.h"
#include "ui/core/gridfilter.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/dialogs.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace nomivar::personnel {

namespace {

// Shows every cell of the payroll lines grid through displayValue, ignoring the view's locale.
class ValueDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override { return displayValue(value); }
};

} // namespace

PersonnelListEditor::PersonnelListEditor(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Lista de edición de personal"));
    const db::Session &session = datos->session();
    m_list = makePersList(session, true);
    m_lines = makeEmployeePayrollLines(session);
    m_source = new ui::DataSource(m_list.get(), this);
    setDataSource(m_source);
    // The inherited "new" action is hidden.
    hideAction(QStringLiteral("new"));
    // The lookups are loaded before the columns are built. The columns keep the members' addresses
    // rather than copies, so a later reload replaces what those columns refer to.
    loadLookups();

    using C = RecordGridModel::Column;
    // PUESTO and DEPTO each appear twice: once as the raw code with the flag false, and once
    // through its lookup with the flag true.
    QList<C> columns{
        {QStringLiteral("CODEMP"), QStringLiteral("Código"), false, nullptr, {}},
        {QStringLiteral("codmarcaje"), QStringLiteral("Cód. Para Marcar"), true, nullptr, {}},
        {QStringLiteral("folio"), QStringLiteral("Folio"), true, nullptr, {}},
        {QStringLiteral("fechaNacimiento"), QStringLiteral("Fecha Nac."), true, nullptr, {}},
        {QStringLiteral("apellido"), QStringLiteral("Apellidos"), true, nullptr, {}},
        {QStringLiteral("nombre"), QStringLiteral("Nombres"), true, nullptr, {}},
        {QStringLiteral("NumeroIGSS"), QStringLiteral("Número IGSS"), true, nullptr, {}},
        {QStringLiteral("CedulaVecindad"), QStringLiteral("Identificación"), true, nullptr, {}},
        {QStringLiteral("Genero"), QStringLiteral("Género"), true, nullptr, {QStringLiteral("M"), QStringLiteral("F")}},
        {QStringLiteral("Nacionalidad"), QStringLiteral("Nacionalidad"), true, nullptr, {}},
        {QStringLiteral("FechaIngreso"), QStringLiteral("Fecha Ingreso"), true, nullptr, {}},
        {QStringLiteral("Profesion"), QStringLiteral("Profesión"), true, nullptr, {}},
        {QStringLiteral("Sueldos"), QStringLiteral("Sueldo"), true, nullptr, {}},
        {QStringLiteral("Bonificacion"), QStringLiteral("Bonificación"), true, nullptr, {}},
        {QStringLiteral("otBonificacion"), QStringLiteral("Otras Bonificaciones"), true, nullptr, {}},
        {QStringLiteral("DescLey"), QStringLiteral("Desc. de Ley"), true, nullptr, {}},
        {QStringLiteral("PerBase"), QStringLiteral("Días base"), true, nullptr, {}},
        {QStringLiteral("PerTrab"), QStringLiteral("Días Trab."), true, nullptr, {}},
        {QStringLiteral("NoCuenta"), QStringLiteral("Cuenta bancaria"), true, nullptr, {}},
        {QStringLiteral("Horario"), QStringLiteral("Horario"), true, nullptr, {}},
        {QStringLiteral("CarnetIrtra"), QStringLiteral("Carnet IRTRA"), true, nullptr, {}},
        {QStringLiteral("PUESTO"), QStringLiteral("Cód. Puesto"), false, nullptr, {}},
        {QStringLiteral("PUESTO"), QStringLiteral("Puesto de trabajo"), true, &m_puestos, {}},
        {QStringLiteral("DEPTO"), QStringLiteral("Cód. Depto."), false, nullptr, {}},
        {QStringLiteral("DEPTO"), QStringLiteral("Departamento"), true, &m_deptos, {}},
        {QStringLiteral("codcategoria"), QStringLiteral("Categoría"), true, &m_categorias, {}}};
    auto *model = new RecordGridModel(m_source, columns, this);
    db::Dataset *list = m_list.get();
    // Rows whose Laborando value is not 1 get grey text. Rows at or past the dataset's row count
    // keep the default colour. For other roles, Genero is magenta for F and cyan for anything
    // else, and folio is yellow. An invalid QColor leaves every other cell unchanged.
    model->setCellColour([model, list](int row, const QString &field, int role) -> QColor {
        if (role == Qt::ForegroundRole) {
            const QVariant working = model->cell(row, QStringLiteral("Laborando"));
            return row < list->rowCount() && working.toInt() != 1 ? QColor(128, 128, 128) : QColor();
        }
        if (field == u"Genero")
            return model->cell(row, field).toString() == u"F" ? QColor(255, 0, 255) : QColor(0, 255, 255);
        if (field == u"folio")
            return QColor(Qt::yellow);
        return {};
    });

    auto *split = new QSplitter(body());
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    m_onlyActive = new QCheckBox(QStringLiteral("SOLO ACTIVOS"), body());
    m_onlyActive->setChecked(true);
    top->addWidget(m_onlyActive);
    top->addStretch();
    outer->addLayout(top);
    outer->addWidget(split, 1);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    m_grid = new RecordGrid(model, left);
    lv->addWidget(m_grid, 1);
    m_rowLabel = new QLabel(left);
    lv->addWidget(m_rowLabel);

    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Lista de Planillas"), right), 1);
    m_year = new QSpinBox(right);
    m_year->setRange(1900, 9999);
    m_year->setValue(QDate::currentDate().year());
    head->addWidget(m_year);
    rv->addLayout(head);
    auto *linesModel = new db::DatasetModel(*m_lines, this);
    linesModel->setTitle(QStringLiteral("IDPLA"), QStringLiteral("Código"));
    linesModel->setTitle(QStringLiteral("CODCATEGORIA"), QStringLiteral("Tipo"));
    linesModel->setTitle(QStringLiteral("FECHA"), QStringLiteral("Fecha"));
    linesModel->setTitle(QStringLiteral("onet"), QStringLiteral("Neto a recibir"));
    m_linesGrid = new QTableView(right);
    m_linesGrid->setModel(linesModel);
    m_linesGrid->setItemDelegate(new ValueDelegate(m_linesGrid));
    m_linesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_linesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_linesGrid->verticalHeader()->hide();
    rv->addWidget(m_linesGrid, 1);
    // With stretch factors of 4 to 1, the personnel grid gets four fifths of any extra width.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    // Toolbar of this window.
    toolBar()->addSeparator();
    toolBar()->addAction(QStringLiteral("Ubicar ficha"), this, [this] { locateRecord(); });
    toolBar()->addAction(QStringLiteral("Depto."), this, [this] { pick(PickTarget::Depto); });
    toolBar()->addAction(QStringLiteral("Puesto"), this, [this] { pick(PickTarget::Puesto); });
    auto *varios = new QToolButton(toolBar());
    varios->setText(QStringLiteral("Varios"));
    varios->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(varios);
    menu->addAction(QStringLiteral("Poner la nacionalidad en lote"), this, &PersonnelListEditor::nationalityBatch);
    varios->setMenu(menu);
    toolBar()->addWidget(varios);

    // Salary book.
    toolBar()->addSeparator();
    const QString book = QStringLiteral("LIBRO DE SALARIOS:\n\n");
    // The helper adds a toolbar action with a tooltip and an object name, so each book action can
    // be found by its name.
    auto bookAction = [this](const QString &caption, const QString &hint, const QString &name, auto slot) {
        QAction *a = toolBar()->addAction(caption, this, slot);
        a->setToolTip(hint);
        a->setObjectName(name);
        return a;
    };
    bookAction(QStringLiteral("Encabezado"), QString(), QStringLiteral("libroEncabezado"), [this] { printBookHeader(); });
    bookAction(QStringLiteral("Línea"), book + QStringLiteral("Imprimir la línea seleccionada"), QStringLiteral("libroLinea"),
               [this] { bookLine(); });
    bookAction(QStringLiteral("Libro"), book + QStringLiteral("Previsualizar libro completo del año seleccionado"),
               QStringLiteral("libroLibro"), [this] { printBook(false); });
    bookAction(QStringLiteral("Sel Meses."), QString(), QStringLiteral("libroMeses"), [this] { bookMonths(); });
    bookAction(QStringLiteral("Actualizar"), QStringLiteral("Refrescar los datos de la tabla de empleados."),
               QStringLiteral("libroActualizar"), [this] { refreshBook(); });
    bookAction(QStringLiteral("Libro Full"), QString(), QStringLiteral("libroFull"), [this] { printBook(true); });
    // The month chooser is a replaceable function and defaults to ui::pickMonths.
    chooseMonths = [this] { return ui::pickMonths(this); };
    connect(m_linesGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        // Selecting a row in the lines grid moves m_lines to that row. The book actions read the
        // selected line from there.
        if (current.isValid() && current.row() < m_lines->rowCount())
            m_lines->setCurrentRow(current.row());
    });

    connect(m_source, &ui::DataSource::dataChanged, this, &PersonnelListEditor::follow);
    connect(m_year, &QSpinBox::valueChanged, this, [this] { reloadLines(); });
    connect(m_onlyActive, &QCheckBox::toggled, this, [this](bool on) {
        // A pending edit is submitted first. If the source is still editing afterwards, the submit
        // failed. The checkbox is then switched back with its signals blocked, so this handler
        // does not run again, and the list is not reopened.
        if (m_source->isEditing())
            m_grid->recordModel()->submit();
        if (m_source->isEditing()) {
            const QSignalBlocker block(m_onlyActive);
            m_onlyActive->setChecked(!on);
            return;
        }
        // Checked sets Laborando to 1 and unchecked sets it to 0. The list is then reopened with
        // that parameter.
        m_list->setParam(QStringLiteral("Laborando"), on ? 1 : 0);
        try {
            m_source->open();
        } catch (const RuleError &e) {
            ui::errorBox(this, e.message());
        }
    });
    // The list is opened only after every connection is made, and the columns are sized to what it
    // loaded.
    try {
        m_source->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_grid->resizeColumnsToContents();
}

PersonnelListEditor::~PersonnelListEditor() = default;

void PersonnelListEditor::loadLookups()
{
    const db::Session &session = m_datos->session();
    try {
        auto pts = makePts(session);
        pts->open();
        // Each dataset is opened and turned into a Lookup from its id field to its name field. If
        // one step throws, the lookups assigned before it keep their new values and the later ones
        // keep their old values.
        m_puestos = Lookup::fromDataset(*pts, QStringLiteral("PTOID"), QStringLiteral("Puesto"));
        auto deptos = makeDeptos(session);
        deptos->open();
        m_deptos = Lookup::fromDataset(*deptos, QStringLiteral("DEPTOID"), QStringLiteral("Departamento"));
        auto cats = makePerscat(session);
        cats->open();
        m_categorias = Lookup::fromDataset(*cats, QStringLiteral("codcategoria"), QStringLiteral("categoria"));
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void PersonnelListEditor::follow()
{
    const int row = m_grid->recordModel()->recordRow();
    // The counter is one-based. For example, record row 0 of 25 shows "1 / 25", and no record row
    // (-1) shows "0 / 25".
    m_rowLabel->setText(QStringLiteral("%1 / %2").arg(row + 1).arg(m_list->rowCount()));
    reloadLines();
}

void PersonnelListEditor::reloadLines()
{
    // An employee code is used only for a saved current row. With no row, or while inserting, the
    // code is 0.
    const bool onRow = m_list->isOpen() && m_list->currentRow() >= 0 && m_list->state() != db::Dataset::State::Insert;
    const QVariant code = onRow ? m_list->valueAt(m_list->currentRow(), QStringLiteral("CODEMP")) : QVariant(0);
    // If the lines are already open for the same code and year, nothing is requeried. This makes
    // moving around the grid cheap, but a forced reload requires closing m_lines first.
    if (m_lines->isOpen() && m_lines->param(QStringLiteral("CODEMP")) == code
        && m_lines->param(QStringLiteral("Anio")).toInt() == m_year->value())
        return;
    m_lines->setParam(QStringLiteral("CODEMP"), code);
    m_lines->setParam(QStringLiteral("Anio"), m_year->value());
    try {
        m_lines->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

PersonnelWindow *PersonnelListEditor::locateRecord()
{
    if (m_list->currentRow() < 0) {
        ui::errorBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
        return nullptr;
    }
    const int code = m_list->valueAt(m_list->currentRow(), QStringLiteral("CODEMP")).toInt();
    // ui::openChild may return null. In that case no employee is shown and null is returned.
    auto *win = ui::openChild<PersonnelWindow>(area(), m_datos);
    if (win)
        win->showEmployee(code);
    return win;
}

void PersonnelListEditor::pick(PickTarget target)
{
    // Nothing happens without a current record. The picker type follows the target, and a cancel
    // or a picked id of 0 changes nothing.
    if (m_list->currentRow() < 0)
        return;
    std::unique_ptr<RowPicker> picker;
    if (target == PickTarget::Depto)
        picker = std::make_unique<DepartmentPicker>(m_datos->session(), this);
    else
        picker = std::make_unique<PositionPicker>(m_datos->session(), this);
    if (picker->exec() != QDialog::Accepted || picker->pickedId() == 0)
        return;
    pickId(target, picker->pickedId());
}

void PersonnelListEditor::pickId(PickTarget target, int id)
{
    try {
        pickInto(*m_list, target, id);
    } catch (const RuleError &e) {
        // notify runs on both paths, so the grid shows whatever pickInto changed before it failed.
        m_source->notify();
        ui::messageBox(this, e.message());
        return;
    }
    m_source->notify();
}

void PersonnelListEditor::nationalityBatch()
{
    // A pending edit must submit successfully before the batch runs. If the user presses OK with
    // an empty answer, that text is passed on as given.
    if (m_source->isEditing() && !m_grid->recordModel()->submit())
        return;
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("Ingreso nacionalidad"),
                                                 QStringLiteral("Ingrese la nacionalidad que va a poner en lote"), QLineEdit::Normal,
                                                 QString(), &ok);
    if (!ok)
        return;
    try {
        setNationalityBatch(*m_list, answer);
    } catch (const RuleError &e) {
        m_source->notify();
        ui::errorBox(this, e.message());
        return;
    }
    m_source->notify();
}

int PersonnelListEditor::currentEmployee() const
{
    // Returns 0 when there is no saved current record, which the book actions treat as no
    // employee.
    if (!m_list->isOpen() || m_list->currentRow() < 0 || m_list->state() == db::Dataset::State::Insert)
        return 0;
    return m_list->valueAt(m_list->currentRow(), QStringLiteral("CODEMP")).toInt();
}

bool PersonnelListEditor::renumberBook(const QString &noRowMessage)
{
    const int employee = currentEmployee();
    // Renumbering needs an open lines list, a selected line and a saved employee. The year comes
    // from the selected line, not from the spin box.
    if (!m_lines->isOpen() || m_lines->currentRow() < 0 || employee <= 0) {
        ui::errorBox(this, noRowMessage);
        return false;
    }
    const int year = m_lines->valueAt(m_lines->currentRow(), QStringLiteral("Anio")).toInt();
    // The selected line's DETPLAID is remembered so that the same line can be selected again once
    // the reopened list is in place. If the line is not found, the result is still true.
    const QVariant keep = m_lines->valueAt(m_lines->currentRow(), QStringLiteral("DETPLAID"));
    try {
        personnel::renumberSalaryBook(m_datos->session().db(), employee, year);
        m_lines->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return false;
    }
    if (m_lines->locate(QStringLiteral("DETPLAID"), keep))
        m_linesGrid->selectRow(m_lines->currentRow());
    return true;
}

void PersonnelListEditor::printBookHeader()
{
    if (currentEmployee() <= 0) {
        ui::errorBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
        return;
    }
    printBookReport(QStringLiteral("LibroSalariosEncabezado"), {});
}

void PersonnelListEditor::bookLine()
{
    if (!m_lines->isOpen() || m_lines->currentRow() < 0) {
        ui::errorBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
        return;
    }
    // The line id is read before renumbering, which reopens m_lines and may change the current
    // row.
    const double line = m_lines->valueAt(m_lines->currentRow(), QStringLiteral("DETPLAID")).toDouble();
    ui::wait::show(QStringLiteral("Espere por favor"));
    const bool done = renumberBook(QStringLiteral("No hay ningun registro seleccionado ..."));
    // The wait indicator is closed before the result is checked, so it also closes when
    // renumbering is refused.
    ui::wait::close();
    if (!done)
        return;
    // The chosen line alone, at its numbered position on the sheet.
    printBookReport(QStringLiteral("LibroSalariosContenido"), {}, int(line));
}

void PersonnelListEditor::printBook(bool full)
{
    if (!renumberBook(QStringLiteral("No hay ningun registro seleccionado ...")))
        return;
    printBookReport(full ? QStringLiteral("LibroSalariosCompleto") : QStringLiteral("LibroSalariosContenido"), {});
}

void PersonnelListEditor::bookMonths()
{
    if (!m_lines->isOpen() || m_lines->currentRow() < 0) {
        ui::errorBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
        return;
    }
    const ui::MonthChoice choice = chooseMonths();
    if (!choice.accepted)
        return;
    QList<double> months;
    // The months are comma-separated numbers, and anything outside 1 to 12 is dropped. For
    // example, "1, 3,13,x" keeps 1 and 3.
    for (const QString &part : choice.text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int m = part.trimmed().toInt(&ok);
        if (ok && m >= 1 && m <= 12)
            months << m;
    }
    ui::wait::show(QStringLiteral("Espere por favor"));
    const bool done = renumberBook(QStringLiteral("No hay ningun registro seleccionado ..."));
    ui::wait::close();
    if (!done)
        return;
    // After renumbering, the selection moves to the next line when there is one.
    if (m_lines->currentRow() + 1 < m_lines->rowCount()) {
        m_lines->setCurrentRow(m_lines->currentRow() + 1);
        m_linesGrid->selectRow(m_lines->currentRow());
    }
    // When no valid month remains, the book has still been renumbered, but nothing is printed.
    if (months.isEmpty())
        return;
    GridCondition chosen;
    chosen.kind = GridCondition::NumberAnyOf;
    chosen.field = QStringLiteral("pMes");
    chosen.numbers = months;
    printBookReport(QStringLiteral("LibroSalariosContenido"), GridFilter({chosen}).text());
}

void PersonnelListEditor::refreshBook()
{
    renumberBook(QStringLiteral("No hay ningun registro seleccionado ..."));
}

void PersonnelListEditor::printBookReport(const QString &report, const QString &filter, std::optional<int> line)
{
    reports::ReportArgs args;
    // The employee comes from the current record and the year from the spin box. The preview is
    // kept in lastPreview.
    args.employee = currentEmployee();
    args.year = m_year->value();
    args.filter = filter;
    args.line = line;
    lastPreview = reports::previewReport(this, report, args, m_datos->session());
}

void PersonnelListEditor::refreshRecords()
{
    loadLookups();
    RecordWindow::refreshRecords();
    // Closing m_lines defeats the unchanged-parameters shortcut in reloadLines, which forces the
    // lines to be requeried.
    m_lines->close();
    reloadLines();
}

} // namespace nomivar::personnel
