/*
 * Builds each employee's payroll receipt as a password-protected PDF and mails it, or in a dry run
 * writes the PDFs to a folder, tracking each receipt's delivery in recibos_correo. loadBatch reads
 * the payroll header, the company's mail settings, the Recibo1 report data and the employees once.
 * mailReceipts then renders one receipt per person through receiptPdf, protects it with the digits
 * receiptPassword picks and hands it to the SMTP client. Each send moves its row from pendiente to
 * enviando and then to enviado or fallido with conditional updates, so two runs on one payroll
 * cannot both take the same receipt. previewReceiptMail builds the first message without sending
 * it, and mailQueue lists each line with its stored state.
 */
#include "payroll/core/receiptmail.h"
#include "base/core/errors.h"
#include "base/core/pdfprotect.h"
#include "base/core/textutil.h"
#include "db/core/connection.h"
#include "payroll/core/payrollaccess.h"
#include "payroll/core/payrollheader.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

namespace nomivar::payroll {

// ---- password and text

namespace {

// Keeps only ASCII digits, so "1234 56789-0101" gives "1234567890101". Fewer than four digits, as
// in "12-3", gives an empty string, which callers treat as no document.
QString digitsOf(const QString &text)
{
    QString d;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            d += c;
    return d.size() >= 4 ? d : QString();
}

} // namespace

// The rule's document is tried first and the other one is the fallback. With rule Nit, NIT "K" and
// DPI "2345 67890 0101", the NIT yields no digits, so the password is "2345678900101" with
// document "DPI". When both are empty, the result has an empty password and an empty document.
ReceiptPassword receiptPassword(PasswordRule rule, const QString &dpi, const QString &nit)
{
    const QString fromDpi = digitsOf(dpi), fromNit = digitsOf(nit);
    const bool dpiFirst = rule == PasswordRule::Dpi;
    const QString first = dpiFirst ? fromDpi : fromNit, second = dpiFirst ? fromNit : fromDpi;
    const QString firstName = dpiFirst ? QStringLiteral("DPI") : QStringLiteral("NIT");
    const QString secondName = dpiFirst ? QStringLiteral("NIT") : QStringLiteral("DPI");
    if (!first.isEmpty())
        return {first, firstName};
    if (!second.isEmpty())
        return {second, secondName};
    return {};
}

// The placeholders here are the keys messageFor fills; {{documento}} tells the employee which
// document's digits open the PDF.
QString defaultMessageTemplate()
{
    return QStringLiteral("Estimado(a) {{nombre}}:\n\n"
                          "Le enviamos su recibo de pago de la planilla {{planilla}} ({{periodo}}).\n"
                          "Líquido a recibir: Q {{neto}}\n\n"
                          "El recibo va en el PDF adjunto, protegido con contraseña: ábralo con {{documento}}, "
                          "escrito solo con dígitos, sin guiones ni espacios.\n\n"
                          "Atentamente,\n{{empresa}}\n");
}

// Plain text replacement of every "{{key}}" occurrence, one key at a time in the hash's order;
// placeholders with no entry in values are left as written.
QString fillTemplate(QString text, const QHash<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QStringLiteral("{{") + it.key() + QStringLiteral("}}"), it.value());
    return text;
}

// Only the first datos row is read. The rule becomes Nit only when correo_clave, trimmed and
// upper-cased, is exactly "NIT"; any other value, a null or an empty table gives Dpi and an empty
// template.
MailCompanySettings loadMailCompanySettings(const QSqlDatabase &db)
{
    MailCompanySettings s;
    QSqlQuery q = db::exec(db, QStringLiteral("select correo_clave, correo_mensaje from datos limit 1"));
    if (q.next()) {
        s.rule = q.value(0).toString().trimmed().toUpper() == u"NIT" ? PasswordRule::Nit : PasswordRule::Dpi;
        s.messageTemplate = q.value(1).toString();
    }
    return s;
}

void saveMailCompanySettings(const db::Session &session, const MailCompanySettings &settings)
{
    checkPayrollRead(session);
    // A blank template, or one equal to the built-in text, is stored as SQL null, so loading it
    // back yields an empty template and messageFor uses defaultMessageTemplate().
    const QString text = settings.messageTemplate.trimmed().isEmpty() || settings.messageTemplate == defaultMessageTemplate()
                             ? QString()
                             : settings.messageTemplate;
    // The update has no where clause, so every datos row gets the same settings; a null string
    // variant writes SQL null rather than an empty string.
    db::exec(session.db(), QStringLiteral("update datos set correo_clave = ?, correo_mensaje = ?"),
             {settings.rule == PasswordRule::Nit ? QStringLiteral("NIT") : QStringLiteral("DPI"),
              text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text)});
}

// ---- the receipts of a request

namespace {

// One selected receipt line joined with its employee; row indexes the Recibo1 dataset so
// receiptPdf can cut out this person's receipt.
struct Person
{
    ReceiptRecipient who;
    QString firstNames;           // "Ana María López" for the greeting
    QString dpi;
    QString nit;
    // Taken from detpla.onet and shown in the message through amountText.
    double net = 0;
    int row = -1;                 // in the Recibo1 dataset
};

// Everything a run needs, read once: the receipt layout and data of every
// selected line, and who gets each one.
struct Batch
{
    reports::ReportTemplate layout;
    reports::ReportData data;
    QList<Person> people;         // in receipt order
    QString title;                // the payroll's title
    QString period;               // "noviembre de 2026"
    QString company;
    MailCompanySettings choices;
};

// Fixed English formatting with two decimals and group separators, whatever the user's locale:
// 1234.5 becomes "1,234.50".
QString amountText(double value)
{
    static const QLocale en(QLocale::English, QLocale::UnitedStates);
    return en.toString(value, 'f', 2);
}

// Throws RuleError when the payroll or the Recibo1 report entry is missing. The period is the
// month name plus " de " and the year. An empty payroll title falls back to the category code
// followed by the period.
Batch loadBatch(db::Session &session, const MailRequest &request)
{
    checkPayrollRead(session);
    Batch b;
    QSqlQuery h = db::exec(session.db(), QStringLiteral("select Titulo_Planilla, CODCATEGORIA, Mes, Anio from pla where IDPLA = ?"),
                           {request.payroll});
    if (!h.next())
        throw RuleError(msg::noPayroll());
    b.period = text::monthName(h.value(2).toInt()) + QStringLiteral(" de ") + h.value(3).toString();
    b.title = h.value(0).toString().trimmed();
    if (b.title.isEmpty())
        b.title = h.value(1).toString().trimmed() + QLatin1Char(' ') + b.period;
    b.choices = loadMailCompanySettings(session.db());

    const reports::ReportEntry *entry = reports::findReport(QStringLiteral("Recibo1"));
    if (!entry)
        throw RuleError(QStringLiteral("El reporte Recibo1 no está disponible."));
    // The layout is loaded from the startup directory, and the data comes from the catalogue
    // entry's own prepare, called with the request's payroll and employee.
    b.layout = reports::ReportTemplate::load(reports::templatePath(session.directorioArranque, entry->templateName));
    reports::ReportArgs args;
    args.payroll = request.payroll;
    args.employee = request.employee;
    b.data = entry->prepare(session, args);
    const reports::ReportDataset *receipts = b.data.dataset(QStringLiteral("Recibo1"));
    // The company name comes from the first row of the report's datos dataset; with no such
    // dataset or no rows it stays empty.
    if (const reports::ReportDataset *company = b.data.dataset(QStringLiteral("datos")); company && !company->rows.isEmpty())
        b.company = company->value(0, QStringLiteral("RazonSocial")).toString().trimmed();

    // Every line of the payroll, keyed by DETPLAID. The greeting name joins nombre and apellido
    // and falls back to nombres when both are blank.
    QHash<int, Person> byLine;
    QSqlQuery q = db::exec(session.db(),
                           QStringLiteral("select d.DETPLAID, d.PERSONAL, e.nombres, e.email, e.CedulaVecindad, e.NIT, d.onet, e.nombre, e.apellido"
                                          " from detpla d join pers e on e.CODEMP = d.PERSONAL where d.PLAID = ?"),
                           {request.payroll});
    while (q.next()) {
        Person p;
        p.who = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString().trimmed()};
        p.dpi = q.value(4).toString();
        p.nit = q.value(5).toString();
        p.net = q.value(6).toDouble();
        p.firstNames = (q.value(7).toString().trimmed() + QLatin1Char(' ') + q.value(8).toString().trimmed()).trimmed();
        if (p.firstNames.isEmpty())
            p.firstNames = p.who.name;
        byLine.insert(p.who.detplaid, p);
    }
    // The receipts' own order and rows: a line the receipt report leaves out
    // (no department or position) has no receipt to send either.
    const int idColumn = receipts ? receipts->fieldIndex(QStringLiteral("DETPLAID")) : -1;
    // Walks the receipt rows rather than byLine, so people keep the report's order. A row outside
    // a non-empty request.lines, or one with no matching detpla line, is dropped. A missing
    // receipts dataset yields no people.
    for (int r = 0; receipts && r < receipts->rows.size(); ++r) {
        const int id = receipts->rows.at(r).value(idColumn).toInt();
        if (!request.lines.isEmpty() && !request.lines.contains(id))
            continue;
        auto it = byLine.find(id);
        if (it == byLine.end())
            continue;
        it->row = r;
        b.people << *it;
    }
    return b;
}

// One employee's receipt as a PDF file's bytes, laid out as the printed one.
QByteArray receiptPdf(const Batch &b, const Person &p, const QString &workFile)
{
    // Copies every dataset as it is except Recibo1, which is cut down to the single row p.row, so
    // the layout renders this employee only.
    reports::ReportData one;
    one.variables = b.data.variables;
    for (const reports::ReportDataset &ds : b.data.datasets) {
        if (ds.name != u"Recibo1") {
            one.datasets << ds;
            continue;
        }
        reports::ReportDataset single;
        single.name = ds.name;
        single.fields = ds.fields;
        single.rows << ds.rows.at(p.row);
        one.datasets << single;
    }
    const reports::ReportDocument document = reports::renderReport(b.layout, one);
    // The export goes to the shared workFile, which is overwritten for each employee, and the
    // whole file is read back as the attachment bytes.
    reports::exportReport(document, one, workFile, reports::ExportFormat::Pdf);
    QFile f(workFile);
    if (!f.open(QIODevice::ReadOnly))
        throw RuleError(QStringLiteral("No se pudo leer el recibo generado: %1").arg(f.errorString()));
    return f.readAll();
}

// The wording for {{documento}}: any value other than "NIT", including an empty one, gets the DPI
// wording.
QString documentWords(const QString &document)
{
    return document == u"NIT" ? QStringLiteral("su número de NIT") : QStringLiteral("su número de DPI (CUI)");
}

mail::Message messageFor(const Batch &b, const Person &p, const QString &document)
{
    mail::Message m;
    m.to = p.who.address;
    m.toName = p.firstNames;
    m.subject = QStringLiteral("Recibo de pago - ") + b.title;
    // A blank stored template falls back to the built-in one, matching how saveMailCompanySettings
    // stores the default as null.
    const QString tmpl = b.choices.messageTemplate.trimmed().isEmpty() ? defaultMessageTemplate()
                                                                                : b.choices.messageTemplate;
    m.body = fillTemplate(tmpl, {{QStringLiteral("nombre"), p.firstNames},
                                 {QStringLiteral("planilla"), b.title},
                                 {QStringLiteral("periodo"), b.period},
                                 {QStringLiteral("neto"), amountText(p.net)},
                                 {QStringLiteral("documento"), documentWords(document)},
                                 {QStringLiteral("empresa"), b.company}});
    return m;
}

QString attachmentName(int payroll, const Person &p)
{
    // Payroll 42 and employee 1007 give "recibo-42-1007.pdf"; this name is used both for the
    // attachment and for the dry-run file.
    return QStringLiteral("recibo-%1-%2.pdf").arg(payroll).arg(p.who.codemp);
}

QString noPasswordReason()
{
    return QStringLiteral("El empleado no tiene DPI ni NIT con que proteger el PDF; no se envió.");
}

// The row moves from `from` to `to` only if no one else moved it first.
bool moveState(const QSqlDatabase &db, int detplaid, const QString &from, const QString &to, const QString &answer)
{
    // The "and estado = ?" condition makes this a compare-and-set. When another run already moved
    // the row, nothing changes and false comes back. The answer is cut to 500 characters.
    QSqlQuery q = db::exec(db, QStringLiteral("update recibos_correo set estado = ?, respuesta = ?, fecha = now() where DETPLAID = ? and estado = ?"),
                           {to, answer.left(500), detplaid, from});
    return q.numRowsAffected() == 1;
}

// A new attempt at a receipt, to the address the employee has now, by
// `user`; moved as moveState() does.
bool takeForAttempt(const QSqlDatabase &db, const ReceiptRecipient &who, const QString &from, const QString &to, const QString &answer,
                    const QString &user)
{
    // Same compare-and-set as moveState. It also counts the attempt, records the user (cut to 50
    // characters) and replaces the stored address with the one loaded for this run.
    QSqlQuery q = db::exec(db,
                           QStringLiteral("update recibos_correo set estado = ?, respuesta = ?, fecha = now(), intentos = intentos + 1, usuario = ?,"
                                          " email = ? where DETPLAID = ? and estado = ?"),
                           {to, answer.left(500), user.left(50), who.address, who.detplaid, from});
    return q.numRowsAffected() == 1;
}

} // namespace

// ---- sending

MailSummary mailReceipts(db::Session &session, const mail::SmtpSettings &settings, const MailRequest &request,
                         const MailProgressFn &progress)
{
    // A dry run never talks to the server, so its settings are not checked.
    const bool dryRun = !request.dryRunFolder.isEmpty();
    if (!dryRun) {
        const QString problem = settings.problem();
        if (!problem.isEmpty())
            throw RuleError(problem);
    }
    Batch b = loadBatch(session, request);
    MailSummary sum;
    QList<const Person *> reachable;
    // Empty or invalid addresses are set aside in withoutAddress before anything else. reachable
    // points into b.people, which stays unchanged for the rest of the call.
    for (const Person &p : std::as_const(b.people)) {
        if (mail::isValidAddress(p.who.address))
            reachable << &p;
        else
            sum.withoutAddress << p.who;
    }

    // The temporary directory holds the single working PDF and is removed along with work when the
    // function returns.
    QTemporaryDir work;
    if (!work.isValid())
        throw RuleError(QStringLiteral("No se pudo crear una carpeta temporal: %1").arg(work.errorString()));
    const QString workFile = work.filePath(QStringLiteral("recibo.pdf"));
    MailProgress pr;
    // Without a callback the run never stops on its own; with one, a false return stops it.
    const auto keepGoing = [&] { return !progress || progress(pr); };

    // Each reachable receipt is written, protected, to the folder; nothing is queued or sent. A
    // person with no password counts as failed and gets no file, and a write error throws and ends
    // the run.
    if (dryRun) {
        if (!QDir().mkpath(request.dryRunFolder))
            throw RuleError(QStringLiteral("No se pudo crear la carpeta %1.").arg(QDir::toNativeSeparators(request.dryRunFolder)));
        pr.total = int(reachable.size());
        for (const Person *p : std::as_const(reachable)) {
            pr.current = p->who.name;
            if (!keepGoing()) {
                sum.stopped = true;
                sum.stopReason = QStringLiteral("Detenido por el usuario.");
                break;
            }
            const ReceiptPassword pw = receiptPassword(b.choices.rule, p->dpi, p->nit);
            if (pw.password.isEmpty()) {
                ++sum.failed;
            } else {
                const QString path = QDir(request.dryRunFolder).filePath(attachmentName(request.payroll, *p));
                QFile out(path);
                if (!out.open(QIODevice::WriteOnly) || out.write(pdf::protect(receiptPdf(b, *p, workFile), pw.password)) < 0)
                    throw RuleError(QStringLiteral("No se pudo escribir %1: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
                ++sum.written;
            }
            ++pr.done;
        }
        return sum;
    }

    // Queue what is not queued yet, a few hundred rows a statement. A receipt
    // takes the address the employee has when it goes (takeForAttempt).
    const QSqlDatabase db = session.db();
    // Batches of 500 rows keep each statement to 2,500 parameters. "insert ignore" leaves rows
    // already queued untouched, so earlier states and attempt counts survive a new run.
    for (qsizetype from = 0; from < reachable.size(); from += 500) {
        QStringList rows;
        QVariantList values;
        for (const Person *p : reachable.mid(from, 500)) {
            rows << QStringLiteral("(?, ?, ?, ?, ?)");
            values << p->who.detplaid << request.payroll << p->who.codemp << p->who.address << mailstate::pending;
        }
        db::exec(db, QStringLiteral("insert ignore into recibos_correo (DETPLAID, IDPLA, CODEMP, email, estado) values ") + rows.join(QLatin1Char(',')),
                 values);
    }
    QHash<int, QString> states;
    QSqlQuery q = db::exec(db, QStringLiteral("select DETPLAID, estado from recibos_correo where IDPLA = ?"), {request.payroll});
    while (q.next())
        states.insert(q.value(0).toInt(), q.value(1).toString());

    // Each receipt is skipped or taken by its stored state. Sent ones are always skipped, fallido
    // only when retry is off and enviando only when unconfirmed is off; pendiente and any other
    // state go on.
    QList<std::pair<const Person *, QString>> todo;   // with the state it is taken from
    for (const Person *p : std::as_const(reachable)) {
        const QString state = states.value(p->who.detplaid);
        if (state == mailstate::sent)
            ++sum.alreadySent;
        else if (state == mailstate::failed && !request.retry)
            ++sum.failedBefore;
        else if (state == mailstate::sending && !request.unconfirmed)
            ++sum.unconfirmed;
        else
            todo.append({p, state});
    }

    const QString user = session.user() ? session.user()->code : QString();
    mail::SmtpClient client(settings);
    QElapsedTimer clock;
    clock.start();
    // Milliseconds between messages, rounded up: perMinute 7 gives (60000 + 6) / 7 = 8572 ms, and
    // zero or less means no wait.
    const qint64 interval = settings.perMinute > 0 ? (60000 + settings.perMinute - 1) / settings.perMinute : 0;
    qint64 nextAt = 0;
    pr.total = int(todo.size());
    const auto stop = [&](const QString &why) {
        sum.stopped = true;
        sum.stopReason = why;
    };
    for (const auto &[p, from] : std::as_const(todo)) {
        pr.current = p->who.name;
        if (!keepGoing()) {
            stop(QStringLiteral("Envío detenido por el usuario."));
            break;
        }
        // Servers that limit senders: the next message waits its turn.
        while (interval > 0 && clock.elapsed() < nextAt && !sum.stopped) {
            if (!keepGoing())
                stop(QStringLiteral("Envío detenido por el usuario."));
            else
                QThread::msleep(std::min<qint64>(50, nextAt - clock.elapsed()));
        }
        if (sum.stopped)
            break;

        const ReceiptPassword pw = receiptPassword(b.choices.rule, p->dpi, p->nit);
        if (pw.password.isEmpty()) {
            // A receipt with no document to protect it is marked fallido with the reason, but it
            // is counted only if this run won the row.
            if (takeForAttempt(db, p->who, from, mailstate::failed, noPasswordReason(), user)) {
                ++sum.failed;
                ++pr.failed;
            }
            ++pr.done;
            continue;
        }
        // The message and its PDF are fully built before the row is taken, so a rendering error
        // throws while the row still has its earlier state.
        mail::Message message = messageFor(b, *p, pw.document);
        message.attachments << mail::Attachment{attachmentName(request.payroll, *p), QByteArrayLiteral("application/pdf"),
                                                pdf::protect(receiptPdf(b, *p, workFile), pw.password)};
        // Taken before it goes: a run that breaks off leaves it "enviando",
        // which no later run sends again unless told to.
        if (!takeForAttempt(db, p->who, from, mailstate::sending, QString(), user)) {
            ++pr.done;
            continue;
        }
        // The next slot is counted from the start of this send, not from its end.
        nextAt = clock.elapsed() + interval;
        const mail::SendResult r = client.send(message, keepGoing);
        switch (r.outcome) {
        case mail::SendResult::Sent:
            moveState(db, p->who.detplaid, mailstate::sending, mailstate::sent, r.reply);
            ++sum.sent;
            ++pr.sent;
            break;
        case mail::SendResult::Refused:
            moveState(db, p->who.detplaid, mailstate::sending, mailstate::failed, r.error);
            ++sum.failed;
            ++pr.failed;
            break;
        case mail::SendResult::ServerProblem:
            moveState(db, p->who.detplaid, mailstate::sending, mailstate::failed, r.error);
            ++sum.failed;
            ++pr.failed;
            stop(r.error);
            break;
        // The server may or may not have the message. The row stays enviando with the error as its
        // answer, and the run stops.
        case mail::SendResult::Uncertain:
            db::exec(db, QStringLiteral("update recibos_correo set respuesta = ? where DETPLAID = ?"), {r.error.left(500), p->who.detplaid});
            ++sum.unconfirmed;
            stop(r.error);
            break;
        // The attempt counter is also put back, never below zero, and an empty earlier state
        // becomes pendiente.
        case mail::SendResult::Cancelled:
            // Not delivered: it goes back to what it was.
            db::exec(db, QStringLiteral("update recibos_correo set estado = ?, intentos = greatest(intentos - 1, 0) where DETPLAID = ? and estado = ?"),
                     {from.isEmpty() ? mailstate::pending : from, p->who.detplaid, mailstate::sending});
            stop(QStringLiteral("Envío detenido por el usuario."));
            break;
        }
        // A cancelled receipt is not counted as done, so it adds to remaining.
        if (r.outcome != mail::SendResult::Cancelled)
            ++pr.done;
        if (sum.stopped)
            break;
    }
    // With 10 receipts to do and a stop after 4 are counted as done, remaining is 6.
    sum.remaining = int(todo.size()) - pr.done;
    // A last progress call reports the final counts; its return value is ignored.
    if (progress)
        progress(pr);
    return sum;
}

// dryRun chooses which counters are reported; the lines for missing addresses and for a stop
// follow in either case.
QStringList summaryLines(const MailSummary &sum, bool dryRun)
{
    QStringList lines;
    if (dryRun) {
        lines << QStringLiteral("PDF escritos: %1").arg(sum.written);
        if (sum.failed > 0)
            lines << QStringLiteral("Sin DPI ni NIT para la contraseña: %1").arg(sum.failed);
    } else {
        lines << QStringLiteral("Enviados: %1").arg(sum.sent) << QStringLiteral("Fallidos: %1").arg(sum.failed);
        if (sum.alreadySent > 0)
            lines << QStringLiteral("Ya enviados antes: %1").arg(sum.alreadySent);
        if (sum.failedBefore > 0)
            lines << QStringLiteral("Fallidos antes, sin reintentar: %1 (use Reintentar)").arg(sum.failedBefore);
        if (sum.unconfirmed > 0)
            lines << QStringLiteral("Sin confirmar: %1 (el envío se interrumpió al entregarlos; verifique con el empleado antes de "
                                    "enviarlos de nuevo)")
                         .arg(sum.unconfirmed);
        if (sum.remaining > 0)
            lines << QStringLiteral("Pendientes: %1").arg(sum.remaining);
    }
    if (!sum.withoutAddress.isEmpty()) {
        lines << QStringLiteral("Sin correo: %1").arg(sum.withoutAddress.size());
        // Each line shows the code and name, and quotes the typed address only when one was given,
        // since it was then not valid.
        for (const ReceiptRecipient &r : sum.withoutAddress)
            lines << QStringLiteral("  %1 %2%3").arg(r.codemp).arg(r.name, r.address.isEmpty() ? QString()
                                                                                              : QStringLiteral(" (\"%1\" no es válida)").arg(r.address));
    }
    if (sum.stopped)
        lines << QStringLiteral("Envío detenido: %1").arg(sum.stopReason);
    return lines;
}

std::optional<PreparedReceiptMail> previewReceiptMail(db::Session &session, const MailRequest &request)
{
    // Only the first person with a valid address is used. A person with no password still gets a
    // preview with the DPI wording, and the returned document is empty.
    const Batch b = loadBatch(session, request);
    for (const Person &p : b.people) {
        if (!mail::isValidAddress(p.who.address))
            continue;
        const ReceiptPassword pw = receiptPassword(b.choices.rule, p.dpi, p.nit);
        PreparedReceiptMail out;
        out.recipient = p.who;
        out.message = messageFor(b, p, pw.document.isEmpty() ? QStringLiteral("DPI") : pw.document);
        // The attachment has its name and type but no bytes, because no PDF is rendered for a
        // preview.
        out.message.attachments << mail::Attachment{attachmentName(request.payroll, p), QByteArrayLiteral("application/pdf"), {}};
        out.document = pw.document;
        return out;
    }
    return std::nullopt;
}

// ---- state

QList<MailQueueEntry> mailQueue(const db::Session &session, int payroll)
{
    checkPayrollRead(session);
    QSqlQuery q = db::exec(session.db(),
                           QStringLiteral("select d.DETPLAID, d.PERSONAL, e.nombres, e.email, c.email, c.estado, c.respuesta, c.fecha, c.intentos"
                                          " from detpla d join pers e on e.CODEMP = d.PERSONAL"
                                          " left join recibos_correo c on c.DETPLAID = d.DETPLAID"
                                          " where d.PLAID = ? order by e.nombres, d.DETPLAID"),
                           {payroll});
    QList<MailQueueEntry> list;
    while (q.next()) {
        MailQueueEntry e;
        e.detplaid = q.value(0).toInt();
        e.codemp = q.value(1).toInt();
        e.name = q.value(2).toString();
        // A null estado means the left join found no recibos_correo row, so the receipt was never
        // queued.
        const bool queued = !q.value(5).isNull();
        // A queued receipt shows the address stored with it, which takeForAttempt updates at each
        // attempt; otherwise the employee's current address is shown.
        e.address = queued ? q.value(4).toString() : q.value(3).toString().trimmed();
        e.state = queued ? q.value(5).toString() : mail::isValidAddress(e.address) ? kNotQueuedState : kNoAddressState;
        e.answer = q.value(6).toString();
        e.when = q.value(7).toDateTime();
        e.attempts = q.value(8).toInt();
        list << e;
    }
    return list;
}

} // namespace nomivar::payroll
