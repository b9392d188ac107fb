#include "base/core/mail.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>
#include <cstring>
#include <mutex>

namespace nomivar::mail {

bool securityFromText(const QString &text, Security &security)
{
    const QString t = text.trimmed().toLower();
    if (t == u"ninguna")
        security = Security::None;
    else if (t == u"starttls")
        security = Security::StartTls;
    else if (t == u"tls")
        security = Security::Tls;
    else
        return false;
    return true;
}

QString securityText(Security security)
{
    switch (security) {
    case Security::None:
        return QStringLiteral("ninguna");
    case Security::StartTls:
        return QStringLiteral("starttls");
    case Security::Tls:
        return QStringLiteral("tls");
    }
    return {};
}

int SmtpSettings::effectivePort() const
{
    if (port > 0)
        return port;
    switch (security) {
    case Security::None:
        return 25;
    case Security::StartTls:
        return 587;
    case Security::Tls:
        return 465;
    }
    return 25;
}

QString SmtpSettings::problem() const
{
    if (server.trimmed().isEmpty())
        return QStringLiteral("Falta el servidor de correo (servidor en la sección [correo] de la configuración).");
    if (sender.trimmed().isEmpty())
        return QStringLiteral("Falta la dirección del remitente (remitente en la sección [correo] de la configuración).");
    if (!isValidAddress(sender.trimmed()))
        return QStringLiteral("El remitente \"%1\" no es una dirección de correo válida.").arg(sender);
    if (port < 0 || port > 65535)
        return QStringLiteral("El puerto del servidor de correo debe estar entre 1 y 65535: %1").arg(port);
    if (perMinute < 0)
        return QStringLiteral("Los mensajes por minuto no pueden ser negativos: %1").arg(perMinute);
    // A password must never cross the network in clear.
    if (security == Security::None && !user.isEmpty())
        return QStringLiteral("Con seguridad=ninguna no se envían usuario ni contraseña; use starttls o tls.");
    return {};
}

bool isValidAddress(const QString &address)
{
    static const QRegularExpression form(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.[A-Za-z]{2,63}$"));
    if (address.size() > 254 || address.indexOf(QLatin1Char('@')) > 64)
        return false;
    return form.match(address).hasMatch();
}

namespace {

QByteArray oneLine(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.toUtf8();
}

bool plainAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            return false;
    return true;
}

// RFC 2047 encoded words of at most 75 characters, never splitting a
// character in two.
QByteArray encodedWords(const QString &text, bool always = false)
{
    const QByteArray utf8 = oneLine(text);
    if (!always && plainAscii(utf8))
        return utf8;
    QList<QByteArray> words;
    QString chunk;
    const QString clean = QString::fromUtf8(utf8);
    for (int i = 0; i < clean.size(); ++i) {
        chunk += clean.at(i);
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size())
            chunk += clean.at(++i);
        if (chunk.toUtf8().size() >= 39) {
            words << "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
    return words.join("\r\n ");
}

QByteArray mailbox(const QString &name, const QString &address)
{
    const QByteArray addr = oneLine(address.trimmed());
    const QString n = name.trimmed();
    if (n.isEmpty())
        return "<" + addr + ">";
    // A name of letters, digits and blanks goes as it is; anything else is
    // encoded so no character of it is read as syntax.
    static const QRegularExpression atoms(QStringLiteral("^[A-Za-z0-9 ]+$"));
    return (atoms.match(n).hasMatch() ? oneLine(n) : encodedWords(n, true)) + " <" + addr + ">";
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray safeFileName(const QString &name)
{
    QString n = name;
    n.remove(QRegularExpression(QStringLiteral("[\"\\\\\\r\\n/]")));
    return n.isEmpty() ? QByteArray("adjunto") : n.toUtf8();
}

} // namespace

QByteArray composeMessage(const SmtpSettings &settings, const Message &message, const QDateTime &date)
{
    const QByteArray boundary = "=_nomivar_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString domain = settings.sender.section(QLatin1Char('@'), 1);
    QByteArray m;
    m += "From: " + mailbox(settings.senderName, settings.sender) + "\r\n";
    m += "To: " + mailbox(message.toName, message.to) + "\r\n";
    m += "Subject: " + encodedWords(message.subject) + "\r\n";
    m += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1();
    const int offset = date.offsetFromUtc() / 60;
    m += QStringLiteral("%1%2%3").arg(offset < 0 ? u'-' : u'+').arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0')).arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0')).toLatin1()
         + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" + oneLine(domain) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    QString body = message.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m += base64Lines(body.toUtf8());
    for (const Attachment &a : message.attachments) {
        const QByteArray name = safeFileName(a.fileName);
        const QByteArray encodedName = plainAscii(name) ? name : "=?UTF-8?B?" + name.toBase64() + "?=";
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + (a.mimeType.isEmpty() ? QByteArray("application/octet-stream") : a.mimeType) + "; name=\"" + encodedName + "\"\r\n";
        m += "Content-Disposition: attachment; filename=\"" + encodedName + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(a.data);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

// ---- client

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload
{
    QByteArray data;
    qsizetype pos = 0;
    bool complete() const { return pos >= data.size(); }
};

size_t readPayload(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data.size() - u->pos);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, u->data.constData() + u->pos, size_t(n));
    u->pos += n;
    return size_t(n);
}

} // namespace

struct SmtpClient::Private
{
    SmtpSettings settings;
    CURL *curl = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastReply;       // last line the server sent
    Upload upload;
    const std::function<bool()> *keepGoing = nullptr;

    // Only what the server says is kept; what we send (the login among it)
    // is never looked at.
    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        if (type != CURLINFO_HEADER_IN)
            return 0;
        auto *p = static_cast<Private *>(user);
        for (const QByteArray &line : QByteArray(data, qsizetype(size)).split('\n')) {
            const QByteArray l = line.trimmed();
            // 221 answers the QUIT of a connection being closed, which
            // says nothing about the message.
            if (!l.isEmpty() && !l.startsWith("221"))
                p->lastReply = l;
        }
        return 0;
    }

    static int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *p = static_cast<Private *>(user);
        // Once the message is handed over whole, wait for the server's word:
        // stopping then would leave it unknown whether it went.
        if (p->upload.complete() || !p->keepGoing || !*p->keepGoing)
            return 0;
        return (*p->keepGoing)() ? 0 : 1;
    }
};

SmtpClient::SmtpClient(const SmtpSettings &settings) : d(std::make_unique<Private>())
{
    globalInit();
    d->settings = settings;
}

SmtpClient::~SmtpClient()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
}

namespace {

int replyCode(const QByteArray &reply)
{
    bool ok = false;
    const int code = reply.left(3).toInt(&ok);
    return ok ? code : 0;
}

} // namespace

SendResult SmtpClient::send(const Message &message, const std::function<bool()> &keepGoing)
{
    const SmtpSettings &s = d->settings;
    SendResult r;
    if (!isValidAddress(message.to)) {
        r.outcome = SendResult::Refused;
        r.error = QStringLiteral("La dirección \"%1\" no es válida.").arg(message.to);
        return r;
    }
    if (!d->curl) {
        d->curl = curl_easy_init();
        if (!d->curl) {
            r.error = QStringLiteral("No se pudo preparar el envío de correo.");
            return r;
        }
    }
    CURL *c = d->curl;
    // Options are set again for each message; the connection itself stays
    // open between messages to the same server.
    curl_easy_reset(c);
    QString host = s.server.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = (s.security == Security::Tls ? QByteArray("smtps://") : QByteArray("smtp://")) + host.toUtf8() + ":"
                           + QByteArray::number(s.effectivePort());
    const QByteArray from = "<" + s.sender.trimmed().toUtf8() + ">";
    const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8(), ca = s.certificateFile.toLocal8Bit();
    curl_slist *rcpt = curl_slist_append(nullptr, ("<" + message.to.trimmed().toUtf8() + ">").constData());

    d->upload = Upload{composeMessage(s, message), 0};
    d->lastReply.clear();
    d->errorBuffer[0] = 0;
    d->keepGoing = &keepGoing;

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(s.security == Security::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(d->upload.data.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &d->upload);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(s.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(s.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorBuffer);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Private::debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, d.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Private::progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, d.get());

    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(rcpt);
    d->keepGoing = nullptr;
    const bool complete = d->upload.complete();
    d->upload = Upload{};
    r.reply = QString::fromUtf8(d->lastReply);
    const QString detail = QString::fromUtf8(d->errorBuffer).trimmed();
    const QString where = QStringLiteral("%1:%2").arg(s.server).arg(s.effectivePort());

    if (code == CURLE_OK) {
        r.outcome = SendResult::Sent;
        return r;
    }
    // After a refusal the server may still hold the half-done transaction;
    // the next message starts on a new connection.
    const QByteArray lastReply = d->lastReply;
    curl_easy_cleanup(d->curl);
    d->curl = nullptr;
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        r.outcome = SendResult::Cancelled;
        r.error = QStringLiteral("Envío detenido.");
        return r;
    case CURLE_COULDNT_RESOLVE_HOST:
        r.error = QStringLiteral("No se encontró el servidor de correo %1.").arg(s.server);
        return r;
    case CURLE_COULDNT_CONNECT:
        r.error = QStringLiteral("No se pudo conectar con el servidor de correo %1.").arg(where);
        return r;
    case CURLE_LOGIN_DENIED:
        r.error = QStringLiteral("El servidor de correo rechazó el usuario o la contraseña: %1").arg(r.reply);
        return r;
    case CURLE_USE_SSL_FAILED:
        r.error = QStringLiteral("El servidor de correo %1 no ofrece STARTTLS; sin él no se envía nada.").arg(where);
        return r;
    case CURLE_PEER_FAILED_VERIFICATION:
        r.error = QStringLiteral("El certificado del servidor de correo %1 no es de confianza (%2). Si el servidor usa un certificado "
                                 "propio, indique su archivo en certificado de la sección [correo].")
                      .arg(where, detail);
        return r;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
        r.error = QStringLiteral("No se pudo cifrar la conexión con el servidor de correo %1: %2").arg(where, detail);
        return r;
    default:
        break;
    }
    const int replied = replyCode(lastReply);
    if (replied >= 400) {
        // The server said no to this message; the session is still good.
        r.outcome = SendResult::Refused;
        r.error = QStringLiteral("El servidor de correo rechazó el mensaje: %1").arg(r.reply);
        return r;
    }
    if (complete) {
        r.outcome = SendResult::Uncertain;
        r.error = QStringLiteral("Se perdió la conexión después de entregar el mensaje, sin respuesta del servidor (%1).").arg(detail);
        return r;
    }
    if (code == CURLE_OPERATION_TIMEDOUT)
        r.error = QStringLiteral("El servidor de correo %1 no respondió a tiempo.").arg(where);
    else
        r.error = QStringLiteral("Falló la conexión con el servidor de correo %1: %2").arg(where, detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail);
    return r;
}

} // namespace nomivar::mail
