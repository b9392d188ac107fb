/*
 * Builds the dialogs that mail payroll receipts and show their mail queue. deployedMailSettings
 * reads the SMTP settings from the deployment configuration and reports the first problem found.
 * runReceiptMail runs mailReceipts behind a cancellable progress dialog and then shows the
 * summary. ReceiptMailDialog turns its radio choice into a MailRequest and saves the password rule
 * and message template as company settings before each preview, trial or send.
 * ReceiptMailQueueDialog lists each receipt's mail state with totals per state; its retry reads
 * the settings again, sends, and reloads the list.
 */
#include "payroll/widgets/receiptmaildialog.h"
#include "base/core/errors.h"
#include "db/core/deploysettings.h"
#include "ui/widgets/dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nomivar::payroll {

// The problem is chosen in order: a configuration read error first, then a mail section error,
// then whatever the settings themselves report. The settings are returned even when there is a
// problem, so callers must check the string; `problem` may be null when the caller does not want
// it.
mail::SmtpSettings deployedMailSettings(QString *problem)
{
    const db::DeploySettings deploy = db::DeploySettings::load();
    QString why;
    if (!deploy.readError.isEmpty())
        why = QStringLiteral("No se puede leer el archivo de configuración %1: %2.").arg(deploy.path, deploy.readError);
    else if (!deploy.mailError.isEmpty())
        why = QStringLiteral("El archivo de configuración %1: %2").arg(deploy.path, deploy.mailError);
    else
        why = deploy.mail.problem();
    if (problem)
        *problem = why;
    return deploy.mail;
}

std::optional<MailSummary> runReceiptMail(QWidget *parent, db::Session &session, const mail::SmtpSettings &settings,
                                          const MailRequest &request)
{
    // A non-empty dryRunFolder means a trial that writes the protected PDFs into a folder; here it
    // only changes the progress wording and the summary text.
    const bool trial = !request.dryRunFolder.isEmpty();
    // A range of 0 to 0 shows a busy bar until the first progress report sets the real maximum.
    QProgressDialog progress(trial ? QStringLiteral("Escribiendo los recibos...") : QStringLiteral("Enviando los recibos por correo..."),
                             QStringLiteral("Cancelar"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("progresoCorreo"));
    progress.setWindowTitle(QStringLiteral("Recibos por correo"));
    progress.setWindowModality(Qt::WindowModal);
    // With auto reset and auto close off, reaching the maximum neither resets nor hides the
    // dialog, so it stays up until the explicit close calls below.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // A minimum duration of 0 shows the dialog at once instead of after Qt's default delay.
    progress.setMinimumDuration(0);
    progress.show();
    std::optional<MailSummary> summary;
    try {
        // Each report only touches the maximum, value and label when they differ, which avoids
        // needless repaints; the returned bool tells mailReceipts whether to go on, and it turns
        // false once Cancelar is pressed.
        summary = mailReceipts(session, settings, request, [&progress](const MailProgress &p) {
            if (progress.maximum() != p.total)
                progress.setMaximum(p.total);
            if (progress.value() != p.done)
                progress.setValue(p.done);
            // The label counts the receipt in progress as done + 1, capped at the total: with
            // total 10, done 3 shows "4 de 10", and done 10 shows "10 de 10" rather than "11 de
            // 10".
            const QString label = QStringLiteral("%1 de %2: %3\nEnviados %4, fallidos %5").arg(p.done + 1 > p.total ? p.total : p.done + 1)
                                      .arg(p.total).arg(p.current).arg(p.sent).arg(p.failed);
            if (progress.labelText() != label)
                progress.setLabelText(label);
            // Sending runs on this thread, so events are processed here to let the Cancelar click
            // and repaints get through.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    } catch (const RuleError &e) {
        progress.close();
        ui::errorBox(parent, e.message());
        return std::nullopt;
    }
    progress.close();
    // The summary box uses the warning icon when the run was stopped or any receipt failed, and
    // the information icon otherwise.
    ui::messageBox(parent, summaryLines(*summary, trial).join(QLatin1Char('\n')), QMessageBox::Ok,
                   summary->stopped || summary->failed > 0 ? QMessageBox::Warning : QMessageBox::Information);
    return summary;
}

// ---- sending

ReceiptMailDialog::ReceiptMailDialog(db::Session &session, int payroll, const QList<int> &selected, QWidget *parent)
    : QDialog(parent), m_session(session), m_payroll(payroll), m_selectedLines(selected)
{
    setWindowTitle(QStringLiteral("Enviar recibos por correo"));
    setObjectName(QStringLiteral("EnviarRecibosCorreo"));
    // This default folder chooser is a public member, so it can be replaced, for instance to pick
    // a folder without a dialog.
    chooseFolder = [](QWidget *p) {
        return QFileDialog::getExistingDirectory(p, QStringLiteral("Carpeta para los recibos de prueba"));
    };
    QString problem;
    // The problem text decides three things below: the server label's text, its red colour, and
    // whether Enviar is enabled; Vista previa and the trial stay enabled either way.
    m_settings = deployedMailSettings(&problem);

    auto *layout = new QVBoxLayout(this);
    m_server = new QLabel(this);
    m_server->setObjectName(QStringLiteral("servidor"));
    m_server->setWordWrap(true);
    if (problem.isEmpty())
        m_server->setText(QStringLiteral("Servidor: %1:%2 (%3). Remitente: %4")
                              .arg(m_settings.server)
                              .arg(m_settings.effectivePort())
                              .arg(mail::securityText(m_settings.security), m_settings.sender));
    else
        m_server->setText(problem);
    m_server->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("color: #b00020;"));
    layout->addWidget(m_server);

    auto *which = new QGroupBox(QStringLiteral("Recibos"), this);
    auto *wl = new QVBoxLayout(which);
    m_selected = new QRadioButton(QStringLiteral("Recibos seleccionados (%1)").arg(selected.size()), which);
    m_all = new QRadioButton(QStringLiteral("Todos los recibos de la planilla"), which);
    m_selected->setEnabled(!selected.isEmpty());
    (selected.size() > 1 ? m_selected : m_all)->setChecked(true);
    wl->addWidget(m_selected);
    wl->addWidget(m_all);
    layout->addWidget(which);

    const MailCompanySettings company = loadMailCompanySettings(session.db());
    auto *form = new QFormLayout;
    m_rule = new QComboBox(this);
    m_rule->setObjectName(QStringLiteral("contrasena"));
    m_rule->addItem(QStringLiteral("Número de DPI (CUI) del empleado"), int(PasswordRule::Dpi));
    m_rule->addItem(QStringLiteral("NIT del empleado"), int(PasswordRule::Nit));
    // Any saved rule other than Nit selects the DPI entry.
    m_rule->setCurrentIndex(company.rule == PasswordRule::Nit ? 1 : 0);
    form->addRow(QStringLiteral("Contraseña del PDF"), m_rule);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("mensaje"));
    // A template that is empty or only whitespace falls back to the default template.
    m_text->setPlainText(company.messageTemplate.trimmed().isEmpty() ? defaultMessageTemplate() : company.messageTemplate);
    m_text->setToolTip(QStringLiteral("Campos: {{nombre}}, {{planilla}}, {{periodo}}, {{neto}}, {{documento}}, {{empresa}}"));
    form->addRow(QStringLiteral("Mensaje"), m_text);
    layout->addLayout(form);

    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("vistaPrevia"));
    m_preview->setReadOnly(true);
    m_preview->setPlaceholderText(QStringLiteral("Vista previa del primer mensaje"));
    layout->addWidget(m_preview);

    auto *buttons = new QHBoxLayout;
    m_previewButton = new QPushButton(QStringLiteral("Vista previa"), this);
    m_trialButton = new QPushButton(QStringLiteral("Prueba en carpeta..."), this);
    m_trialButton->setToolTip(QStringLiteral("Escribe los PDF protegidos en una carpeta, sin enviar nada"));
    m_sendButton = new QPushButton(QStringLiteral("Enviar"), this);
    m_sendButton->setEnabled(problem.isEmpty());
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    buttons->addWidget(m_previewButton);
    buttons->addWidget(m_trialButton);
    buttons->addStretch();
    buttons->addWidget(m_sendButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_previewButton, &QPushButton::clicked, this, &ReceiptMailDialog::showPreview);
    connect(m_trialButton, &QPushButton::clicked, this, &ReceiptMailDialog::trial);
    connect(m_sendButton, &QPushButton::clicked, this, &ReceiptMailDialog::send);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 560);
}

MailRequest ReceiptMailDialog::request() const
{
    MailRequest r;
    r.payroll = m_payroll;
    if (m_selected->isChecked())
        r.lines = m_selectedLines;
    return r;
}

// Each action calls this first so that previews and sends use the rule and text now on screen; on
// a RuleError the error is shown and false stops the action.
bool ReceiptMailDialog::saveChoices()
{
    MailCompanySettings s;
    s.rule = PasswordRule(m_rule->currentData().toInt());
    s.messageTemplate = m_text->toPlainText();
    try {
        saveMailCompanySettings(m_session, s);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        return false;
    }
    return true;
}

void ReceiptMailDialog::showPreview()
{
    if (!saveChoices())
        return;
    try {
        // The preview is of the first message the request would produce; nullopt means none of the
        // chosen receipts has a mail address.
        const std::optional<PreparedReceiptMail> m = previewReceiptMail(m_session, request());
        if (!m) {
            m_preview->setPlainText(QStringLiteral("Ninguno de los recibos elegidos tiene dirección de correo."));
            return;
        }
        QStringList attachments;
        for (const mail::Attachment &a : m->message.attachments)
            attachments << a.fileName;
        // When the prepared mail names no document, the hint says the PDF opens with the DPI
        // digits.
        m_preview->setPlainText(QStringLiteral("De: %1 <%2>\nPara: %3 <%4>\nAsunto: %5\nAdjunto: %6 (se abre con los dígitos de su %7)\n\n%8")
                                    .arg(m_settings.senderName, m_settings.sender, m->message.toName, m->message.to, m->message.subject,
                                         attachments.join(QStringLiteral(", ")), m->document.isEmpty() ? QStringLiteral("DPI") : m->document,
                                         m->message.body));
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

void ReceiptMailDialog::send()
{
    if (!saveChoices())
        return;
    const MailRequest r = request();
    // An empty line list is worded as the whole payroll; for example, three selected lines give "3
    // recibos seleccionados".
    const QString what = r.lines.isEmpty() ? QStringLiteral("todos los recibos de la planilla %1").arg(m_payroll)
                                           : QStringLiteral("%1 recibos seleccionados").arg(r.lines.size());
    if (!ui::confirm(this, QStringLiteral("Confirme que desea enviar por correo %1. Los ya enviados no se envían de nuevo.").arg(what)))
        return;
    // The dialog closes only when runReceiptMail returns a summary, which includes a run stopped
    // by Cancelar; a RuleError leaves it open.
    if (runReceiptMail(this, m_session, m_settings, r))
        accept();
}

void ReceiptMailDialog::trial()
{
    if (!saveChoices())
        return;
    // A missing chooser or a cancelled folder dialog gives an empty folder, and nothing runs.
    const QString folder = chooseFolder ? chooseFolder(this) : QString();
    if (folder.isEmpty())
        return;
    MailRequest r = request();
    r.dryRunFolder = folder;
    // The trial's result is ignored and the dialog stays open, so the clerk can still send for
    // real afterwards.
    runReceiptMail(this, m_session, m_settings, r);
}

// ---- the queue

ReceiptMailQueueDialog::ReceiptMailQueueDialog(db::Session &session, int payroll, QWidget *parent)
    : QDialog(parent), m_session(session), m_payroll(payroll)
{
    setWindowTitle(QStringLiteral("Envío de recibos por correo - planilla %1").arg(payroll));
    setObjectName(QStringLiteral("EstadoRecibosCorreo"));
    auto *layout = new QVBoxLayout(this);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("totales"));
    layout->addWidget(m_totals);
    m_table = new QTableWidget(this);
    m_table->setColumnCount(7);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Recibo"), QStringLiteral("Código"), QStringLiteral("Empleado"), QStringLiteral("Correo"),
                                        QStringLiteral("Estado"), QStringLiteral("Fecha"), QStringLiteral("Respuesta del servidor")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    m_retry = new QPushButton(QStringLiteral("Reintentar"), this);
    m_retry->setToolTip(QStringLiteral("Envía los recibos pendientes y los fallidos; nunca los ya enviados"));
    auto *refresh = new QPushButton(QStringLiteral("Actualizar"), this);
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    buttons->addWidget(m_retry);
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_retry, &QPushButton::clicked, this, &ReceiptMailQueueDialog::retry);
    connect(refresh, &QPushButton::clicked, this, &ReceiptMailQueueDialog::reload);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 480);
    reload();
}

// On a RuleError the list stays empty, so the table is cleared and the totals read that the
// payroll has no receipts.
void ReceiptMailQueueDialog::reload()
{
    QList<MailQueueEntry> entries;
    try {
        entries = mailQueue(m_session, m_payroll);
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_table->setRowCount(int(entries.size()));
    QMap<QString, int> counts;
    for (int r = 0; r < entries.size(); ++r) {
        const MailQueueEntry &e = entries.at(r);
        ++counts[e.state];
        const QStringList cells{QString::number(e.detplaid), QString::number(e.codemp), e.name, e.address, e.state,
                                e.when.isValid() ? e.when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(),
                                e.state == mailstate::sending && e.answer.isEmpty()
                                    ? QStringLiteral("Sin respuesta del servidor: verifique con el empleado antes de enviarlo de nuevo")
                                    : e.answer};
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    m_table->resizeColumnsToContents();
    QStringList parts;
    // Totals follow this fixed order and skip states with no entries; an entry whose state is not
    // in this list still gets its table row but no total.
    for (const QString &state : {mailstate::sent, mailstate::pending, mailstate::failed, mailstate::sending, kNoAddressState, kNotQueuedState})
        if (counts.value(state) > 0)
            parts << QStringLiteral("%1: %2").arg(state).arg(counts.value(state));
    m_totals->setText(parts.isEmpty() ? QStringLiteral("La planilla no tiene recibos.") : parts.join(QStringLiteral(" · ")));
}

// The settings are read again from the deployment configuration, and any problem stops before
// anything is sent.
void ReceiptMailQueueDialog::retry()
{
    QString problem;
    const mail::SmtpSettings settings = deployedMailSettings(&problem);
    if (!problem.isEmpty()) {
        ui::errorBox(this, problem);
        return;
    }
    MailRequest r;
    r.payroll = m_payroll;
    // With retry set and no lines, the request covers the whole payroll; the button's hint says
    // pending and failed receipts go out and sent ones never do.
    r.retry = true;
    runReceiptMail(this, m_session, settings, r);
    // The list is reloaded after every run, whether it finished, was cancelled or was refused, so
    // the states shown match the queue.
    reload();
}

} // namespace nomivar::payroll
