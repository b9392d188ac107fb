#pragma once
#include "payroll/core/isrwithholding.h"
#include "ui/widgets/templates.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace nomivar::payroll {

// Asked before the ISR run of a payroll: half-month payroll or not, and
// whether amounts typed by hand are replaced too.
class IsrRunDialog : public ui::ButtonDialog
{
    Q_OBJECT
public:
    IsrRunDialog(bool halfMonthGuess, QWidget *parent = nullptr);
    QCheckBox *halfMonth() const { return m_half; }
    QCheckBox *overwriteTyped() const { return m_overwrite; }
    IsrRunOptions options() const;

private:
    QCheckBox *m_half = nullptr;
    QCheckBox *m_overwrite = nullptr;
};

// The employees' projections a run produced, one row each.
class IsrResultDialog : public ui::ModalDialog
{
    Q_OBJECT
public:
    explicit IsrResultDialog(const QList<IsrEmployeeResult> &results, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};

// "Proyección del ISR" of one employee and year: the inputs, editable and
// saved with "Guardar", the projection they give, and the printed
// projection and retention certificate of the year.
class IsrProjectionDialog : public ui::ButtonDialog
{
    Q_OBJECT
public:
    IsrProjectionDialog(db::Session &session, int codemp, QWidget *parent = nullptr);
    QSpinBox *year() const { return m_year; }
    QDoubleSpinBox *previousIncome() const { return m_prevIncome; }
    QDoubleSpinBox *previousWithheld() const { return m_prevWithheld; }
    QDoubleSpinBox *otherIncome() const { return m_other; }
    QCheckBox *withholdHere() const { return m_withhold; }
    QTableWidget *projection() const { return m_table; }
    QPushButton *printProjection() const { return m_printProjection; }
    QPushButton *printCertificate() const { return m_printCertificate; }
    // Saves the inputs and shows the new projection; false (message shown)
    // when refused.
    bool saveInputs();
    void accept() override;

private:
    void load();
    void showProjection();

    void print(const QString &report);

    db::Session &m_session;
    int m_codemp;
    QPushButton *m_printProjection = nullptr;
    QPushButton *m_printCertificate = nullptr;
    QLabel *m_heading = nullptr;
    QSpinBox *m_year = nullptr;
    QDoubleSpinBox *m_prevIncome = nullptr;
    QDoubleSpinBox *m_prevWithheld = nullptr;
    QDoubleSpinBox *m_other = nullptr;
    QCheckBox *m_withhold = nullptr;
    QTableWidget *m_table = nullptr;
};

// Adds "Proyección del ISR" to the personnel window's employee actions.
void registerIsrEmployeeAction();

} // namespace nomivar::payroll
