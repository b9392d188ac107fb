#pragma once
#include "base/core/mail.h"
#include "db/core/session.h"
#include "payroll/core/receiptmail.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace nomivar::payroll {

// The [correo] settings of the deployment file; `problem` says why they
// cannot send (empty when they can).
mail::SmtpSettings deployedMailSettings(QString *problem);

// Runs a request behind a progress window whose "Cancelar" stops it after
// the message under way. Refusals go to the error box (nullopt); otherwise
// the summary is shown and returned.
std::optional<MailSummary> runReceiptMail(QWidget *parent, db::Session &session, const mail::SmtpSettings &settings,
                                          const MailRequest &request);

// "Enviar recibos por correo": the selected receipts or all of the payroll,
// the document whose digits open the PDFs and the message text (the
// company's, saved when sent), a preview of the first message, a trial
// that writes the PDFs to a folder, and the sending itself.
class ReceiptMailDialog : public QDialog
{
    Q_OBJECT
public:
    ReceiptMailDialog(db::Session &session, int payroll, const QList<int> &selected, QWidget *parent = nullptr);

    // Asks for the trial's folder; empty: cancelled. A folder dialog unless
    // replaced.
    std::function<QString(QWidget *)> chooseFolder;

    QRadioButton *selectedChoice() const { return m_selected; }
    QRadioButton *allChoice() const { return m_all; }
    QComboBox *passwordChoice() const { return m_rule; }
    QPlainTextEdit *messageEdit() const { return m_text; }
    QPlainTextEdit *previewBox() const { return m_preview; }
    QPushButton *previewButton() const { return m_previewButton; }
    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *trialButton() const { return m_trialButton; }
    QLabel *serverLabel() const { return m_server; }

private:
    MailRequest request() const;
    bool saveChoices();
    void showPreview();
    void send();
    void trial();

    db::Session &m_session;
    int m_payroll;
    QList<int> m_selectedLines;
    mail::SmtpSettings m_settings;
    QRadioButton *m_selected = nullptr;
    QRadioButton *m_all = nullptr;
    QComboBox *m_rule = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    QPushButton *m_previewButton = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_trialButton = nullptr;
    QLabel *m_server = nullptr;
};

// "Envío de recibos por correo": each receipt of the payroll with its state,
// the server's answer or why it failed; "Reintentar" sends what is pending
// or failed.
class ReceiptMailQueueDialog : public QDialog
{
    Q_OBJECT
public:
    ReceiptMailQueueDialog(db::Session &session, int payroll, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QLabel *totalsLabel() const { return m_totals; }
    QPushButton *retryButton() const { return m_retry; }
    void reload();

private:
    void retry();

    db::Session &m_session;
    int m_payroll;
    QTableWidget *m_table = nullptr;
    QLabel *m_totals = nullptr;
    QPushButton *m_retry = nullptr;
};

} // namespace nomivar::payroll
