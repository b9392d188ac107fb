#pragma once
#include "payroll/core/loans.h"
#include "ui/widgets/recordpages.h"
#include "ui/widgets/sessiondata.h"

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace nomivar::payroll {

// "Préstamos" of the personnel window: the loaded employee's loans and
// advances with their balances, the schedule of the one selected (the
// installments each payroll deducted and those to come), a new loan and an
// early payment. Refusals are shown on the page's message line.
class LoansPage : public ui::RecordPage
{
    Q_OBJECT
public:
    LoansPage(ui::SessionData *data, QWidget *parent);
    void showRecord(int codemp) override;

    // "Registrar": a loan with the kind, amount, installments and first
    // month typed.
    void addLoan();
    // "Abonar": a payment of the amount typed to the selected loan.
    void paySelected();

    QTableView *loans() const { return m_loans; }
    QTableView *schedule() const { return m_schedule; }
    QComboBox *kindBox() const { return m_kind; }
    QDoubleSpinBox *amountBox() const { return m_amount; }
    QSpinBox *installmentsBox() const { return m_installments; }
    QDateEdit *firstMonthBox() const { return m_first; }
    QPushButton *addButton() const { return m_add; }
    QDoubleSpinBox *paymentBox() const { return m_payment; }
    QPushButton *payButton() const { return m_pay; }
    QLabel *message() const { return m_message; }

private:
    void refresh(int selectLoan = 0);
    void showSchedule();
    int selectedLoan() const;

    ui::SessionData *m_data;
    int m_codemp = 0;
    QStandardItemModel *m_loanRows = nullptr;
    QStandardItemModel *m_scheduleRows = nullptr;
    QTableView *m_loans = nullptr;
    QTableView *m_schedule = nullptr;
    QComboBox *m_kind = nullptr;
    QDoubleSpinBox *m_amount = nullptr;
    QSpinBox *m_installments = nullptr;
    QDateEdit *m_first = nullptr;
    QPushButton *m_add = nullptr;
    QDoubleSpinBox *m_payment = nullptr;
    QPushButton *m_pay = nullptr;
    QLabel *m_message = nullptr;
};

// Gives the personnel window its "Préstamos" tab.
void registerLoanPage();

} // namespace nomivar::payroll
