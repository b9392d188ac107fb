#include "settlement/widgets/settlementdialog.h"
#include "base/core/errors.h"
#include "payroll/core/linecalc.h"
#include "personnel/widgets/personnelwindow.h"
#include "reports/widgets/reportpreview.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nomivar::settlement {

namespace {

enum Column { Concept, Base, Quantity, Formula, Law, Computed, Amount, ColumnCount };

QLocale moneyLocale() { return QLocale(QLocale::Spanish, QLocale::Guatemala); }
QString money(double v) { return moneyLocale().toString(v, 'f', 2); }

std::optional<double> parseMoney(const QString &text)
{
    bool ok = false;
    double v = moneyLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(QString(text.trimmed()).remove(u','), &ok);
    if (!ok || !qIsFinite(v))
        return std::nullopt;
    return v;
}

QTableWidgetItem *readOnly(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(align);
    return item;
}

} // namespace

SettlementDialog::SettlementDialog(db::Session &session, int codemp, QWidget *parent)
    : ButtonDialog(parent), m_session(session), m_codemp(codemp)
{
    setObjectName(QStringLiteral("SettlementDialog"));
    setWindowTitle(QStringLiteral("Liquidación"));
    resize(1100, 560);
    btnaceptar()->setText(QStringLiteral("Confirmar liquidación"));

    auto *layout = new QVBoxLayout(body());
    m_heading = new QLabel(body());
    m_heading->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 16px;"));
    layout->addWidget(m_heading);

    auto *form = new QFormLayout;
    m_end = new QDateEdit(QDate::currentDate(), body());
    m_end->setObjectName(QStringLiteral("FechaFin"));
    m_end->setCalendarPopup(true);
    m_end->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    form->addRow(QStringLiteral("Fecha fin relación laboral:"), m_end);
    m_cause = new QComboBox(body());
    m_cause->setObjectName(QStringLiteral("Causa"));
    for (Cause c : allCauses())
        m_cause->addItem(causeLabel(c), causeCode(c));
    form->addRow(QStringLiteral("Causa:"), m_cause);
    m_fixedTerm = new QCheckBox(QStringLiteral("Contrato a plazo fijo hasta:"), body());
    m_contractEnd = new QDateEdit(QDate::currentDate(), body());
    m_contractEnd->setObjectName(QStringLiteral("FinContrato"));
    m_contractEnd->setCalendarPopup(true);
    m_contractEnd->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_contractEnd->setEnabled(false);
    form->addRow(m_fixedTerm, m_contractEnd);
    m_pending = new QDoubleSpinBox(body());
    m_pending->setObjectName(QStringLiteral("DiasPendientes"));
    m_pending->setRange(0, 75);
    m_pending->setDecimals(2);
    form->addRow(QStringLiteral("Días de vacaciones no gozados de años anteriores:"), m_pending);
    layout->addLayout(form);

    m_table = new QTableWidget(0, ColumnCount, body());
    m_table->setObjectName(QStringLiteral("Componentes"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Concepto"), QStringLiteral("Base"), QStringLiteral("Cantidad"), QStringLiteral("Fórmula"),
                                        QStringLiteral("Base legal"), QStringLiteral("Calculado"), QStringLiteral("A pagar")});
    m_table->horizontalHeader()->setSectionResizeMode(Formula, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(m_table, 1);
    m_notes = new QLabel(body());
    m_notes->setWordWrap(true);
    layout->addWidget(m_notes);
    m_total = new QLabel(body());
    m_total->setObjectName(QStringLiteral("Total"));
    m_total->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    layout->addWidget(m_total);
    auto *noteForm = new QFormLayout;
    m_note = new QLineEdit(body());
    m_note->setObjectName(QStringLiteral("Nota"));
    m_note->setPlaceholderText(QStringLiteral("Obligatoria si cambia algún monto"));
    noteForm->addRow(QStringLiteral("Nota:"), m_note);
    m_withCause = new QCheckBox(QStringLiteral("Incluir la causa de la terminación en la constancia de trabajo (solo si el trabajador lo pide)"),
                                body());
    m_withCause->setObjectName(QStringLiteral("IncluirCausa"));
    noteForm->addRow(m_withCause);
    layout->addLayout(noteForm);

    auto again = [this] { recompute(); };
    connect(m_end, &QDateEdit::dateChanged, this, again);
    connect(m_cause, &QComboBox::currentIndexChanged, this, again);
    connect(m_contractEnd, &QDateEdit::dateChanged, this, again);
    connect(m_pending, &QDoubleSpinBox::valueChanged, this, [this] {
        m_pendingTyped = true;
        recompute();
    });
    connect(m_fixedTerm, &QCheckBox::toggled, this, [this](bool on) {
        m_contractEnd->setEnabled(on);
        recompute();
    });
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == Amount)
            showTotal();
    });
    recompute();
}

SettlementRequest SettlementDialog::request() const
{
    SettlementRequest r;
    r.codemp = m_codemp;
    r.end = m_end->date();
    r.cause = parseCause(m_cause->currentData().toString()).value_or(Cause::Renuncia);
    r.contractEnd = m_fixedTerm->isChecked() ? m_contractEnd->date() : QDate();
    // Until the operator changes them, the days are the vacation ledger's.
    if (m_pendingTyped)
        r.pendingVacationDays = m_pending->value();
    return r;
}

bool SettlementDialog::recompute()
{
    m_filling = true;
    m_table->setRowCount(0);
    m_notes->clear();
    m_total->clear();
    try {
        m_current = prepareSettlement(m_session, request());
    } catch (const RuleError &e) {
        m_current = {};
        m_notes->setText(e.message());
        m_filling = false;
        btnaceptar()->setEnabled(false);
        return false;
    }
    if (!m_pendingTyped) {
        const QSignalBlocker quiet(m_pending);
        m_pending->setValue(m_current.ledgerVacationDays);
    }
    const Settlement &s = m_current.settlement;
    m_heading->setText(QStringLiteral("%1 — ingreso %2, salario Q%3, %4 años de servicio")
                           .arg(m_current.nombres, s.input.hired.toString(QStringLiteral("dd/MM/yyyy")), money(s.input.salary),
                                QString::number(s.serviceYears, 'f', 4)));
    m_table->setRowCount(int(s.components.size()));
    for (int i = 0; i < s.components.size(); ++i) {
        const Component &c = s.components[i];
        m_table->setItem(i, Concept, readOnly(c.label));
        m_table->setItem(i, Base, readOnly(money(c.base), Qt::AlignRight | Qt::AlignVCenter));
        m_table->setItem(i, Quantity, readOnly(QStringLiteral("%1 %2").arg(QString::number(c.quantity, 'f', 4), c.unit), Qt::AlignRight | Qt::AlignVCenter));
        m_table->setItem(i, Formula, readOnly(c.formula));
        m_table->setItem(i, Law, readOnly(c.law));
        m_table->setItem(i, Computed, readOnly(money(c.computed), Qt::AlignRight | Qt::AlignVCenter));
        auto *amount = new QTableWidgetItem(money(c.amount));
        amount->setData(Qt::UserRole, c.key);
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(i, Amount, amount);
    }
    m_table->resizeColumnsToContents();
    m_notes->setText(s.notes.join(QLatin1Char('\n')));
    if (!m_current.working)
        m_notes->setText(m_notes->text() + QStringLiteral("\nEl empleado ya no está laborando; no se puede liquidar de nuevo."));
    btnaceptar()->setEnabled(m_current.working);
    m_filling = false;
    showTotal();
    return true;
}

QMap<QString, double> SettlementDialog::editedAmounts() const
{
    QMap<QString, double> map;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, Amount);
        const auto v = parseMoney(item->text());
        if (!v)
            throw RuleError(QStringLiteral("El monto de %1 no es un número válido.").arg(m_table->item(row, Concept)->text()));
        map.insert(item->data(Qt::UserRole).toString(), *v);
    }
    return map;
}

void SettlementDialog::showTotal()
{
    double total = 0.0;
    bool valid = true;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto v = parseMoney(m_table->item(row, Amount)->text());
        valid = valid && v.has_value();
        total += v.value_or(0.0);
    }
    m_total->setText(valid ? QStringLiteral("Total a pagar: Q%1").arg(money(payroll::round2(total)))
                           : QStringLiteral("Total a pagar: hay un monto que no es un número válido"));
}

void SettlementDialog::accept()
{
    try {
        const QMap<QString, double> amounts = editedAmounts();
        Settlement check = m_current.settlement;
        applyEdits(check, amounts, m_note->text());
        if (!ui::confirm(this, QStringLiteral("Confirme que desea LIQUIDAR a %1 por Q%2. El empleado quedará como no laborando.")
                                   .arg(m_current.nombres, money(check.total()))))
            return;
        m_confirmed = confirmSettlement(m_session, request(), amounts, m_note->text().trimmed());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return;
    }
    ui::messageBox(this, QStringLiteral("Liquidación registrada en la planilla %1. Se abren el finiquito y la constancia de trabajo para imprimirlos.")
                             .arg(m_confirmed.idpla));
    ButtonDialog::accept();
    // The previews outlive this dialog: they belong to the window it was
    // opened from.
    QWidget *owner = parentWidget();
    for (QWidget *w : {previewFiniquito(owner, m_session, m_codemp), previewWorkCertificate(owner, m_session, m_codemp, m_withCause->isChecked())})
        if (w)
            m_previews << w;
}

QWidget *previewFiniquito(QWidget *parent, db::Session &session, int codemp)
{
    reports::ReportArgs args;
    args.employee = codemp;
    return reports::previewReport(parent, QStringLiteral("finiquito"), args, session);
}

QWidget *previewWorkCertificate(QWidget *parent, db::Session &session, int codemp, bool withCause)
{
    reports::ReportArgs args;
    args.employee = codemp;
    args.withCause = withCause;
    return reports::previewReport(parent, QStringLiteral("constancia_trabajo"), args, session);
}

void registerSettlementWindows(ui::WindowOpeners &)
{
    personnel::PersonnelWindow::addEmployeeAction(QStringLiteral("Liquidar"), QStringLiteral("liquidar"),
                                                  [](personnel::PersonnelWindow *window, int codemp) {
                                                      auto *dlg = new SettlementDialog(window->sessionData()->session(), codemp, window);
                                                      if (ui::openModal(dlg) == QDialog::Accepted)
                                                          window->showEmployee(codemp);
                                                  });
    personnel::PersonnelWindow::addEmployeeAction(QStringLiteral("Imprimir finiquito"), QStringLiteral("finiquito"),
                                                  [](personnel::PersonnelWindow *window, int codemp) {
                                                      previewFiniquito(window, window->sessionData()->session(), codemp);
                                                  });
    personnel::PersonnelWindow::addEmployeeAction(
        QStringLiteral("Constancia de trabajo"), QStringLiteral("constancia"), [](personnel::PersonnelWindow *window, int codemp) {
            const int answer = ui::messageBox(window,
                                              QStringLiteral("¿Incluir en la constancia la causa de la terminación? "
                                                             "Solo se incluye cuando el trabajador lo pide."),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
            if (answer == ui::ResultCancel)
                return;
            previewWorkCertificate(window, window->sessionData()->session(), codemp, answer == ui::ResultYes);
        });
}

} // namespace nomivar::settlement
