#pragma once
#include "personnel/core/vacations.h"
#include "ui/widgets/recordpages.h"
#include "ui/widgets/sessiondata.h"

#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace nomivar::personnel {

// "Vacaciones" of the personnel window: the loaded employee's ledger by
// service year, the requests, and the request and approval of vacations.
// Approving a request writes its "Goce de vacaciones" notice and opens it;
// "Imprimir goce" does the same for the selected request. Refusals are
// shown on the page's message line.
class VacationsPage : public ui::RecordPage
{
    Q_OBJECT
public:
    VacationsPage(ui::SessionData *data, QWidget *parent);
    void showRecord(int codemp) override;

    // "Solicitar": the first day and the working days typed.
    void requestVacation();
    // "Aprobar": the request selected in the requests list.
    void approveSelected();
    // "Imprimir goce": the notice of the selected request.
    void printSelected();
    // Opens a written document (the desktop's program by default).
    void setDocumentOpener(std::function<void(const QString &)> opener) { m_openDocument = std::move(opener); }

    QTableView *ledger() const { return m_ledger; }
    QTableView *requests() const { return m_requests; }
    QDateEdit *fromBox() const { return m_from; }
    QSpinBox *daysBox() const { return m_days; }
    QPushButton *requestButton() const { return m_request; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *printButton() const { return m_print; }
    QLabel *message() const { return m_message; }
    QLabel *pendingLabel() const { return m_pending; }

private:
    void refresh();
    int selectedRequest();
    // Writes and opens the notice of request `id`; the text says why not.
    QString printNotice(int id);

    ui::SessionData *m_data;
    int m_codemp = 0;
    QStandardItemModel *m_ledgerRows = nullptr;
    QStandardItemModel *m_requestRows = nullptr;
    QTableView *m_ledger = nullptr;
    QTableView *m_requests = nullptr;
    QDateEdit *m_from = nullptr;
    QSpinBox *m_days = nullptr;
    QPushButton *m_request = nullptr;
    QPushButton *m_approve = nullptr;
    QPushButton *m_print = nullptr;
    std::function<void(const QString &)> m_openDocument;
    QLabel *m_message = nullptr;
    QLabel *m_pending = nullptr;
};

} // namespace nomivar::personnel
