/*
 * Dialogs around ISR withholding, plus the hook that adds the projection dialog to the personnel
 * window. IsrRunDialog only holds two checkboxes and turns them into IsrRunOptions for the caller.
 * IsrResultDialog shows a read-only grid with one row per employee result and can copy it to the
 * clipboard. IsrProjectionDialog loads an employee's saved inputs for the chosen year, shows the
 * projection employeeIsrYear computes, saves edited inputs, and previews two reports for the
 * employee and year. Changing the year reloads both inputs and projection; saving keeps the dialog
 * open and redraws the projection.
 */
#include "payroll/widgets/isrdialogs.h"
#include "base/core/errors.h"
#include "personnel/widgets/personnelwindow.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QCheckBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nomivar::payroll {

namespace {

QString money(double v)
{
    // Both overloads format through the Guatemalan Spanish locale with two decimals; Cents go
    // through fromCents first, so grid amounts look alike whatever type they come in.
    return QLocale(QLocale::Spanish, QLocale::Guatemala).toString(v, 'f', 2);
}
QString money(Cents c)
{
    return money(fromCents(c));
}

QTableWidgetItem *cell(const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    // Every grid cell is read-only; number cells are right-aligned and text cells left-aligned.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

QDoubleSpinBox *amountBox(const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(2);
    // Only non-negative amounts up to 999,999,999.99 can be entered; arrows are hidden, so values
    // are typed.
    box->setRange(0.0, 999'999'999.99);
    box->setGroupSeparatorShown(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setLocale(QLocale(QLocale::Spanish, QLocale::Guatemala));
    return box;
}

} // namespace

IsrRunDialog::IsrRunDialog(bool halfMonthGuess, QWidget *parent) : ButtonDialog(parent)
{
    setObjectName(QStringLiteral("IsrRunDialog"));
    setWindowTitle(QStringLiteral("Retención del ISR"));
    auto *layout = new QVBoxLayout(body());
    auto *text = new QLabel(QStringLiteral("Se calculará el ISR de cada recibo según la proyección anual de cada empleado "
                                           "y se escribirá en la columna ISR (descuentos de ley)."),
                            body());
    text->setWordWrap(true);
    layout->addWidget(text);
    m_half = new QCheckBox(QStringLiteral("Planilla &quincenal: retener la mitad de la cuota del mes"), body());
    m_half->setObjectName(QStringLiteral("quincenal"));
    // The caller's guess only preselects the box; options() reports what the operator leaves
    // checked.
    m_half->setChecked(halfMonthGuess);
    layout->addWidget(m_half);
    m_overwrite = new QCheckBox(QStringLiteral("&Reemplazar también los montos de ISR escritos a mano"), body());
    m_overwrite->setObjectName(QStringLiteral("reemplazar"));
    layout->addWidget(m_overwrite);
    resize(520, 180);
}

IsrRunOptions IsrRunDialog::options() const
{
    IsrRunOptions o;
    // Reads the checkboxes when called, so it is meant for after the dialog has closed.
    o.halfMonth = m_half->isChecked();
    o.overwriteTyped = m_overwrite->isChecked();
    return o;
}

IsrResultDialog::IsrResultDialog(const QList<IsrEmployeeResult> &results, QWidget *parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("IsrResultDialog"));
    setWindowTitle(QStringLiteral("Proyección del ISR de la planilla"));
    auto *layout = new QVBoxLayout(this);
    const QStringList titles{QStringLiteral("Código"),        QStringLiteral("Empleado"),       QStringLiteral("NIT"),
                             QStringLiteral("Estado"),        QStringLiteral("Ingresos del año"), QStringLiteral("Exento"),
                             QStringLiteral("Deducciones"),   QStringLiteral("Renta imponible"), QStringLiteral("Impuesto anual"),
                             QStringLiteral("Retenido antes"), QStringLiteral("Meses"),          QStringLiteral("Cuota mensual"),
                             QStringLiteral("Esta planilla"), QStringLiteral("ISR del recibo")};
    // Rows and columns are sized up front; the 14 titles must stay in the same order as the 14
    // items built per row, or values land under the wrong heading.
    m_table = new QTableWidget(int(results.size()), int(titles.size()), this);
    m_table->setObjectName(QStringLiteral("gridIsr"));
    m_table->setHorizontalHeaderLabels(titles);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int r = 0; r < results.size(); ++r) {
        const IsrEmployeeResult &e = results[r];
        const IsrEmployeeProjection &p = e.projection;
        // The last column is the result's after amount; the others come from the employee's yearly
        // projection.
        const QList<QTableWidgetItem *> items{cell(QString::number(e.CODEMP), true), cell(e.nombres), cell(e.NIT),
                                              cell(isrStatusText(e.status)),      cell(money(p.year.gross), true),
                                              cell(money(p.year.exempt), true),   cell(money(p.year.deductions), true),
                                              cell(money(p.year.net), true),      cell(money(p.year.tax), true),
                                              cell(money(p.withheld), true),      cell(QString::number(p.monthsLeft), true),
                                              cell(money(p.monthly), true),       cell(money(p.thisPayroll), true),
                                              cell(money(e.after), true)};
        for (int c = 0; c < items.size(); ++c)
            m_table->setItem(r, c, items[c]);
    }
    // Column widths are fitted once, after every cell is filled.
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table, 1);
    auto *close = new QPushButton(QStringLiteral("&Cerrar"), this);
    close->setObjectName(QStringLiteral("btncerrar"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *copy = new QPushButton(QStringLiteral("C&opiar al portapapeles"), this);
    copy->setObjectName(QStringLiteral("btncopiar"));
    // Copy sends the whole table through ui::gridToClipboard, headings included as that helper
    // formats them.
    connect(copy, &QPushButton::clicked, this, [this] { ui::gridToClipboard(m_table); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Enter closes the dialog.
    close->setDefault(true);
    resize(1200, 500);
}

IsrProjectionDialog::IsrProjectionDialog(db::Session &session, int codemp, QWidget *parent)
    : ButtonDialog(parent), m_session(session), m_codemp(codemp)
{
    setObjectName(QStringLiteral("IsrProjectionDialog"));
    setWindowTitle(QStringLiteral("Proyección del ISR"));
    // The accept button is relabelled Guardar, and accept() is overridden below so it saves
    // without closing.
    btnaceptar()->setText(QStringLiteral("&Guardar"));
    btncancelar()->setText(QStringLiteral("&Cerrar"));
    auto *layout = new QVBoxLayout(body());
    m_heading = new QLabel(body());
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    layout->addWidget(m_heading);

    auto *form = new QFormLayout;
    m_year = new QSpinBox(body());
    m_year->setObjectName(QStringLiteral("Anio"));
    // The range has to be set before the value: a spin box defaults to 0–99, so setting the
    // current year first would clamp it to 99.
    m_year->setRange(2013, 9999);
    m_year->setValue(QDate::currentDate().year());
    form->addRow(QStringLiteral("&Año:"), m_year);
    m_prevIncome = amountBox(QStringLiteral("IngresoOtroPatrono"), body());
    form->addRow(QStringLiteral("Ingresos con &otro patrono este año:"), m_prevIncome);
    m_prevWithheld = amountBox(QStringLiteral("RetencionOtroPatrono"), body());
    form->addRow(QStringLiteral("ISR &retenido por ese patrono:"), m_prevWithheld);
    m_other = amountBox(QStringLiteral("OtrosIngresos"), body());
    form->addRow(QStringLiteral("Otros &ingresos gravados esperados:"), m_other);
    m_withhold = new QCheckBox(QStringLiteral("Este patrono &retiene el ISR"), body());
    m_withhold->setObjectName(QStringLiteral("RetenerAqui"));
    form->addRow(QString(), m_withhold);
    layout->addLayout(form);

    m_table = new QTableWidget(0, 2, body());
    m_table->setObjectName(QStringLiteral("gridProyeccion"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Concepto"), QStringLiteral("Monto")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_table, 1);
    auto *prints = new QHBoxLayout;
    m_printProjection = new QPushButton(QStringLiteral("Imprimir &proyección"), body());
    m_printProjection->setObjectName(QStringLiteral("btnproyeccion"));
    m_printCertificate = new QPushButton(QStringLiteral("Cons&tancia de retención"), body());
    m_printCertificate->setObjectName(QStringLiteral("btnconstancia"));
    prints->addStretch(1);
    prints->addWidget(m_printProjection);
    prints->addWidget(m_printCertificate);
    layout->addLayout(prints);
    connect(m_printProjection, &QPushButton::clicked, this, [this] { print(QStringLiteral("proyeccion_isr")); });
    connect(m_printCertificate, &QPushButton::clicked, this, [this] { print(QStringLiteral("constancia_retencion_isr")); });
    // Connected after the initial setValue and before load(), so construction loads only once and
    // each later year change reloads.
    connect(m_year, &QSpinBox::valueChanged, this, [this] { load(); });
    resize(560, 640);
    load();
}

void IsrProjectionDialog::load()
{
    try {
        // On a RuleError the message is shown and the boxes keep their previous values; the
        // projection is still redrawn.
        const IsrInputs in = readIsrInputs(m_session.db(), m_codemp, m_year->value());
        m_prevIncome->setValue(in.IngresoOtroPatrono);
        m_prevWithheld->setValue(in.RetencionOtroPatrono);
        m_other->setValue(in.OtrosIngresos);
        m_withhold->setChecked(in.RetenerAqui);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    // The projection is computed from the session and year alone, not from the boxes, so unsaved
    // edits do not show until saved.
    showProjection();
}

void IsrProjectionDialog::showProjection()
{
    // Cleared first, so a failure leaves an empty table with the error message in the heading.
    m_table->setRowCount(0);
    IsrEmployeeYear y;
    try {
        // isrMonthFor picks the projection month from the chosen year and today.
        y = employeeIsrYear(m_session, m_codemp, m_year->value(), isrMonthFor(m_year->value(), QDate::currentDate()));
    } catch (const RuleError &e) {
        m_heading->setText(e.message());
        return;
    }
    m_heading->setText(QStringLiteral("%1  —  NIT %2").arg(y.nombres, y.NIT.isEmpty() ? QStringLiteral("(sin NIT)") : y.NIT));
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Mes de la proyección"), y.month > 12 ? QStringLiteral("año cerrado") : QString::number(y.month)},
        {QStringLiteral("Meses restantes"), QString::number(y.projection.monthsLeft)}};
    // Projection lines follow the two fixed rows in the order isrProjectionLines returns them.
    for (const IsrProjectionLine &line : isrProjectionLines(y))
        rows.append({line.label, money(line.amount)});
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        m_table->setItem(r, 0, cell(rows[r].first));
        m_table->setItem(r, 1, cell(rows[r].second, true));
    }
}

bool IsrProjectionDialog::saveInputs()
{
    // Built entirely from the widgets, year included, so the save applies to the year currently
    // shown.
    IsrInputs in;
    in.CODEMP = m_codemp;
    in.Anio = m_year->value();
    in.IngresoOtroPatrono = m_prevIncome->value();
    in.RetencionOtroPatrono = m_prevWithheld->value();
    in.OtrosIngresos = m_other->value();
    in.RetenerAqui = m_withhold->isChecked();
    try {
        saveIsrInputs(m_session, in);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return false;
    }
    // Redrawn only after a successful save; on refusal the table keeps the previous projection.
    showProjection();
    return true;
}

void IsrProjectionDialog::print(const QString &report)
{
    // Reports get only the employee and year, so they print what is stored, not unsaved edits.
    reports::ReportArgs args;
    args.employee = m_codemp;
    args.year = m_year->value();
    reports::previewReport(this, report, args, m_session);
}

void IsrProjectionDialog::accept()
{
    // Saving keeps the dialog open, so the operator sees the new projection.
    saveInputs();
}

void registerIsrEmployeeAction()
{
    // Each click opens a new modal dialog, owned by the window, on that window's session for the
    // selected employee.
    personnel::PersonnelWindow::addEmployeeAction(QStringLiteral("Proyección del ISR"), QStringLiteral("proyeccionIsr"),
                                                  [](personnel::PersonnelWindow *window, int codemp) {
                                                      ui::openModal(new IsrProjectionDialog(window->sessionData()->session(), codemp, window));
                                                  });
}

} // namespace nomivar::payroll
