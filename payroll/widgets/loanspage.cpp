#include "payroll/widgets/loanspage.h"
#include "base/core/errors.h"
#include "ui/widgets/recordtables.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace nomivar::payroll {

namespace {

void put(QStandardItemModel *m, int row, int col, const QString &text, bool number = false)
{
    auto *item = new QStandardItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m->setItem(row, col, item);
}

QString amount(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

QString month(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("MM/yyyy")) : QString();
}

} // namespace

LoansPage::LoansPage(ui::SessionData *data, QWidget *parent) : ui::RecordPage(parent), m_data(data)
{
    auto *v = new QVBoxLayout(this);
    m_loanRows = new QStandardItemModel(this);
    m_scheduleRows = new QStandardItemModel(this);
    m_loans = ui::readOnlyTable(m_loanRows, {QStringLiteral("Número"), QStringLiteral("Tipo"), QStringLiteral("Monto"), QStringLiteral("Cuota"), QStringLiteral("Desde"),
                     QStringLiteral("Pagado"), QStringLiteral("Saldo"), QStringLiteral("Estado")},
                    QStringLiteral("Prestamos"), this);
    v->addWidget(m_loans, 1);
    m_schedule = ui::readOnlyTable(m_scheduleRows, {QStringLiteral("No."), QStringLiteral("Mes"), QStringLiteral("Cuota"), QStringLiteral("Interés"), QStringLiteral("Capital"),
                        QStringLiteral("Saldo"), QStringLiteral("Estado")},
                       QStringLiteral("PlanDePagos"), this);
    v->addWidget(m_schedule, 1);

    auto *form = new QHBoxLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("TipoPrestamo"));
    m_kind->addItem(loanKindLabel(LoanKind::Prestamo), loanKindCode(LoanKind::Prestamo));
    m_kind->addItem(loanKindLabel(LoanKind::Anticipo), loanKindCode(LoanKind::Anticipo));
    form->addWidget(m_kind);
    form->addWidget(new QLabel(QStringLiteral("Monto:"), this));
    m_amount = new QDoubleSpinBox(this);
    m_amount->setObjectName(QStringLiteral("MontoPrestamo"));
    m_amount->setRange(0, 9999999.99);
    m_amount->setDecimals(2);
    form->addWidget(m_amount);
    form->addWidget(new QLabel(QStringLiteral("Cuotas:"), this));
    m_installments = new QSpinBox(this);
    m_installments->setObjectName(QStringLiteral("CuotasPrestamo"));
    m_installments->setRange(1, 600);
    form->addWidget(m_installments);
    form->addWidget(new QLabel(QStringLiteral("Primera planilla:"), this));
    m_first = new QDateEdit(QDate::currentDate(), this);
    m_first->setObjectName(QStringLiteral("MesInicioPrestamo"));
    m_first->setDisplayFormat(QStringLiteral("MM/yyyy"));
    form->addWidget(m_first);
    m_add = new QPushButton(QStringLiteral("Registrar"), this);
    m_add->setObjectName(QStringLiteral("RegistrarPrestamo"));
    form->addWidget(m_add);
    form->addSpacing(20);
    form->addWidget(new QLabel(QStringLiteral("Abono:"), this));
    m_payment = new QDoubleSpinBox(this);
    m_payment->setObjectName(QStringLiteral("MontoAbono"));
    m_payment->setRange(0, 9999999.99);
    m_payment->setDecimals(2);
    form->addWidget(m_payment);
    m_pay = new QPushButton(QStringLiteral("Abonar"), this);
    m_pay->setObjectName(QStringLiteral("AbonarPrestamo"));
    form->addWidget(m_pay);
    form->addStretch(1);
    v->addLayout(form);
    m_message = ui::pageMessageLine(QStringLiteral("MensajePrestamos"), this);
    v->addWidget(m_message);

    connect(m_add, &QPushButton::clicked, this, &LoansPage::addLoan);
    connect(m_pay, &QPushButton::clicked, this, &LoansPage::paySelected);
    connect(m_loans->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &LoansPage::showSchedule);
    showRecord(0);
}

void LoansPage::showRecord(int codemp)
{
    m_codemp = codemp;
    m_message->clear();
    refresh();
}

int LoansPage::selectedLoan() const
{
    const int row = m_loans->currentIndex().row();
    return row >= 0 ? m_loanRows->index(row, 0).data().toInt() : 0;
}

void LoansPage::refresh(int selectLoan)
{
    m_loanRows->setRowCount(0);
    m_scheduleRows->setRowCount(0);
    const bool loaded = m_codemp > 0;
    m_add->setEnabled(loaded);
    m_pay->setEnabled(loaded);
    if (!loaded)
        return;
    QList<Loan> list;
    try {
        list = payroll::loans(m_data->session().db(), m_codemp);
    } catch (const RuleError &e) {
        m_message->setText(e.message());
        return;
    }
    m_loanRows->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const Loan &l = list[i];
        put(m_loanRows, i, 0, QString::number(l.id), true);
        put(m_loanRows, i, 1, loanKindLabel(l.kind));
        put(m_loanRows, i, 2, amount(l.amount), true);
        put(m_loanRows, i, 3, amount(l.installment), true);
        put(m_loanRows, i, 4, month(l.firstMonth));
        put(m_loanRows, i, 5, amount(l.paid), true);
        put(m_loanRows, i, 6, amount(l.balance()), true);
        put(m_loanRows, i, 7, l.state());
        if (l.id == selectLoan)
            m_loans->setCurrentIndex(m_loanRows->index(i, 0));
    }
}

void LoansPage::showSchedule()
{
    m_scheduleRows->setRowCount(0);
    const int id = selectedLoan();
    if (!id)
        return;
    QList<ScheduleRow> rows;
    try {
        const auto loan = findLoan(m_data->session().db(), id);
        if (!loan)
            return;
        rows = loanSchedule(*loan, loanPayments(m_data->session().db(), id));
    } catch (const RuleError &e) {
        m_message->setText(e.message());
        return;
    }
    m_scheduleRows->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const ScheduleRow &r = rows[i];
        put(m_scheduleRows, i, 0, QString::number(r.number), true);
        put(m_scheduleRows, i, 1, month(r.month));
        put(m_scheduleRows, i, 2, amount(r.installment), true);
        put(m_scheduleRows, i, 3, amount(r.interest), true);
        put(m_scheduleRows, i, 4, amount(r.principal), true);
        put(m_scheduleRows, i, 5, amount(r.balance), true);
        put(m_scheduleRows, i, 6, r.state);
    }
}

void LoansPage::addLoan()
{
    try {
        NewLoan in;
        in.codemp = m_codemp;
        in.kind = parseLoanKind(m_kind->currentData().toString()).value_or(LoanKind::Prestamo);
        in.amount = m_amount->value();
        in.installments = m_installments->value();
        in.firstMonth = m_first->date();
        const int id = payroll::addLoan(m_data->session(), in);
        refresh(id);
        m_message->setText(QStringLiteral("%1 %2 registrado.").arg(loanKindLabel(in.kind)).arg(id));
    } catch (const RuleError &e) {
        m_message->setText(e.message());
    }
}

void LoansPage::paySelected()
{
    const int id = selectedLoan();
    if (!id) {
        m_message->setText(QStringLiteral("Seleccione el préstamo que desea abonar."));
        return;
    }
    try {
        payLoan(m_data->session(), id, m_payment->value());
        refresh(id);
        m_message->setText(QStringLiteral("Abono registrado."));
    } catch (const RuleError &e) {
        m_message->setText(e.message());
    }
}

void registerLoanPage()
{
    ui::registerRecordPage(QStringLiteral("PersonnelWindow"), QStringLiteral("Préstamos"),
                           [](ui::SessionData *data, QWidget *parent) { return new LoansPage(data, parent); });
}

} // namespace nomivar::payroll
