#pragma once
#include "db/core/audit.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace nomivar::admin {

// "Auditoría": the user administrator reads the trail of changes to money
// and rights, filtered by table, user and dates, checks its chain and
// exports it, with the same rules as `nomivarctl audit list | verify`.
class AuditWindow : public ui::PlainChildWindow
{
    Q_OBJECT
public:
    AuditWindow(ui::ChildArea *area, ui::SessionData *datos);

    QLineEdit *tableFilter() const { return m_table; }
    QLineEdit *userFilter() const { return m_user; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *exportButton() const { return m_export; }
    QTableView *rows() const { return m_rows; }
    QLabel *status() const { return m_status; }

    // Where the export goes; a file dialog unless replaced (tests).
    using FileChooser = std::function<QString(QWidget *parent)>;
    void setFileChooser(FileChooser chooser) { m_choose = std::move(chooser); }

    void search();
    void verify();
    void exportRows();

private:
    db::AuditFilter filter() const;

    ui::SessionData *m_datos;
    QLineEdit *m_table = nullptr;
    QLineEdit *m_user = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_export = nullptr;
    // Made before the view and freed after it: the view's decoration
    // listens to the model.
    QStandardItemModel *m_model = nullptr;
    QTableView *m_rows = nullptr;
    QLabel *m_status = nullptr;
    QList<db::AuditRow> m_shown;
    FileChooser m_choose;
};

} // namespace nomivar::admin
