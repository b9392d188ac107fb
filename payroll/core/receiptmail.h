#pragma once
#include "base/core/mail.h"
#include "db/core/session.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Payroll receipts by e-mail: one message per employee with his receipt as
// a PDF that only his own document number opens, sent through the
// deployment's SMTP server. Each receipt's state is kept in recibos_correo
// so that a stopped or broken run goes on where it was, never sending a
// receipt twice.
namespace nomivar::payroll {

// Which document's digits open an employee's PDF (datos.correo_clave).
enum class PasswordRule { Dpi, Nit };

struct ReceiptPassword
{
    QString password;   // empty: the employee has neither document
    QString document;   // "DPI" or "NIT": the one whose digits were used
};

// The digits of the document the rule names, or of the other one when that
// one has none. A document with fewer than 4 digits counts as missing.
ReceiptPassword receiptPassword(PasswordRule rule, const QString &dpi, const QString &nit);

// The company's choices, kept in datos.
struct MailCompanySettings
{
    PasswordRule rule = PasswordRule::Dpi;
    QString messageTemplate;   // empty: defaultMessageTemplate()
};
MailCompanySettings loadMailCompanySettings(const QSqlDatabase &db);
// Needs the payroll permission (7).
void saveMailCompanySettings(const db::Session &session, const MailCompanySettings &settings);

// The message text with {{nombre}}, {{planilla}}, {{periodo}}, {{neto}},
// {{documento}} and {{empresa}}.
QString defaultMessageTemplate();
// `text` with each {{name}} of `values` replaced; other braces stay.
QString fillTemplate(QString text, const QHash<QString, QString> &values);

// States of recibos_correo.estado.
namespace mailstate {
inline const QString pending = QStringLiteral("pendiente");
inline const QString sending = QStringLiteral("enviando");   // handed to the server, no answer known yet
inline const QString sent = QStringLiteral("enviado");
inline const QString failed = QStringLiteral("fallido");
} // namespace mailstate

struct MailRequest
{
    int payroll = 0;                  // IDPLA
    QList<int> lines;                 // DETPLAID; empty: every receipt of the payroll
    std::optional<int> employee;      // CODEMP
    bool retry = false;               // also send those that failed
    // Also send those left "enviando" by a run that broke off: the employee
    // may then get that receipt twice. Only after checking with him.
    bool unconfirmed = false;
    QString dryRunFolder;             // set: write the PDFs there; nothing is sent or queued
};

struct MailProgress
{
    int done = 0;
    int total = 0;
    int sent = 0;
    int failed = 0;
    QString current;                  // employee being sent
};
// Called between messages and while one waits; returning false stops the
// run (the message under way is finished or not sent at all).
using MailProgressFn = std::function<bool(const MailProgress &)>;

struct ReceiptRecipient
{
    int detplaid = 0;
    int codemp = 0;
    QString name;                     // pers.nombres
    QString address;                  // as typed (empty or not valid)
};

struct MailSummary
{
    int sent = 0;
    int failed = 0;
    int written = 0;                  // dry run: PDFs written
    int alreadySent = 0;              // skipped: sent before
    int failedBefore = 0;             // skipped: failed before, not retried
    int unconfirmed = 0;              // left "enviando": not known whether they arrived
    int remaining = 0;                // still waiting when the run stopped
    QList<ReceiptRecipient> withoutAddress;
    bool stopped = false;
    QString stopReason;
};

// Sends (or with dryRunFolder writes) the selected receipts. Throws
// RuleError when the settings cannot send, the payroll does not exist or
// the receipt layout cannot be read; one message's failure is recorded in
// its row and the run goes on; a server that cannot be reached stops it.
MailSummary mailReceipts(db::Session &session, const mail::SmtpSettings &settings, const MailRequest &request,
                         const MailProgressFn &progress = {});

// What a run did, one line each, for the clerk (window and nomivarctl).
QStringList summaryLines(const MailSummary &summary, bool dryRun);

// The first message the request would send, as the employee will get it,
// and the document whose digits open it; nullopt when no selected receipt
// has an address.
struct PreparedReceiptMail
{
    ReceiptRecipient recipient;
    mail::Message message;
    QString document;
};
std::optional<PreparedReceiptMail> previewReceiptMail(db::Session &session, const MailRequest &request);

// A payroll's receipts with their mail state: recibos_correo.estado, or
// "sin correo" (no valid address) or "sin enviar" (never queued).
struct MailQueueEntry
{
    int detplaid = 0;
    int codemp = 0;
    QString name;
    QString address;
    QString state;
    QString answer;                   // the server's answer, or why it failed
    QDateTime when;
    int attempts = 0;
};
QList<MailQueueEntry> mailQueue(const db::Session &session, int payroll);

inline const QString kNoAddressState = QStringLiteral("sin correo");
inline const QString kNotQueuedState = QStringLiteral("sin enviar");

} // namespace nomivar::payroll
