#pragma once
#include "ui/widgets/sessiondata.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace nomivar::personnel {

// "Vacaciones por departamento": who is on vacation in a month, of one
// department or of all, read from the vacation ledger; "Goce Lote" writes
// the notices of the approved requests of the department shown, one page
// each, and opens the document. Refusals are shown on its message line.
class DepartmentVacationsDialog : public QDialog
{
    Q_OBJECT
public:
    DepartmentVacationsDialog(ui::SessionData *data, QWidget *parent);

    // "Mostrar": the requests of the department and month chosen.
    void showMonth();
    // "Goce Lote": the notices of the department and month shown.
    void printNotices();
    void setDocumentOpener(std::function<void(const QString &)> opener) { m_openDocument = std::move(opener); }

    QComboBox *departmentBox() const { return m_department; }
    QDateEdit *monthBox() const { return m_month; }
    QPushButton *showButton() const { return m_show; }
    QPushButton *printButton() const { return m_print; }
    QTableView *list() const { return m_list; }
    QLabel *message() const { return m_message; }

private:
    ui::SessionData *m_data;
    QComboBox *m_department = nullptr;
    QDateEdit *m_month = nullptr;
    QPushButton *m_show = nullptr;
    QPushButton *m_print = nullptr;
    QStandardItemModel *m_rows = nullptr;
    QTableView *m_list = nullptr;
    QLabel *m_message = nullptr;
    std::function<void(const QString &)> m_openDocument;
};

} // namespace nomivar::personnel
