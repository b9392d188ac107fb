#pragma once
#include "settlement/core/settlement.h"
#include "ui/widgets/templates.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nomivar::ui {
class WindowOpeners;
}

namespace nomivar::settlement {

// "Liquidación": the settlement of one employee. The operator picks the end
// date and the cause; every component is listed with its base, days and
// formula, its amount editable (a changed amount needs a note); "Aceptar"
// confirms it after a question.
class SettlementDialog : public ui::ButtonDialog
{
    Q_OBJECT
public:
    SettlementDialog(db::Session &session, int codemp, QWidget *parent = nullptr);

    QDateEdit *endDate() const { return m_end; }
    QComboBox *cause() const { return m_cause; }
    QCheckBox *fixedTerm() const { return m_fixedTerm; }
    QDateEdit *contractEnd() const { return m_contractEnd; }
    QDoubleSpinBox *pendingDays() const { return m_pending; }
    QTableWidget *components() const { return m_table; }
    QLineEdit *note() const { return m_note; }
    QLabel *total() const { return m_total; }
    // Whether the work certificate states the cause (only at the worker's request).
    QCheckBox *withCause() const { return m_withCause; }
    // The previews of the finiquito and the work certificate opened once the
    // settlement was confirmed (owned by the dialog's parent).
    const QList<QWidget *> &previews() const { return m_previews; }
    // The settlement confirmed by this dialog (idliq 0 while none).
    const ConfirmedSettlement &confirmed() const { return m_confirmed; }
    // Recomputes from the current choices; false (with the message shown)
    // when the settlement cannot be computed.
    bool recompute();

    void accept() override;

private:
    SettlementRequest request() const;
    QMap<QString, double> editedAmounts() const;
    void showTotal();

    db::Session &m_session;
    int m_codemp;
    EmployeeSettlement m_current;
    ConfirmedSettlement m_confirmed;
    QLabel *m_heading = nullptr;
    QDateEdit *m_end = nullptr;
    QComboBox *m_cause = nullptr;
    QCheckBox *m_fixedTerm = nullptr;
    QDateEdit *m_contractEnd = nullptr;
    QDoubleSpinBox *m_pending = nullptr;
    bool m_pendingTyped = false; // the operator changed the ledger's pending days
    QTableWidget *m_table = nullptr;
    QLabel *m_notes = nullptr;
    QLabel *m_total = nullptr;
    QLineEdit *m_note = nullptr;
    QCheckBox *m_withCause = nullptr;
    QList<QWidget *> m_previews;
    bool m_filling = false;
};

// Open the papers of the employee's last settlement in the report preview,
// or show the operator why they cannot be printed; nullptr then.
QWidget *previewFiniquito(QWidget *parent, db::Session &session, int codemp);
QWidget *previewWorkCertificate(QWidget *parent, db::Session &session, int codemp, bool withCause);

// Adds "Liquidar", "Imprimir finiquito" and "Constancia de trabajo" to the
// personnel window's toolbar.
void registerSettlementWindows(ui::WindowOpeners &main);

} // namespace nomivar::settlement
