#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Sending mail through an SMTP server (libcurl): the server settings, the
// message as the recipient's program reads it, and a client that keeps one
// connection open across messages.
namespace nomivar::mail {

enum class Security {
    None,       // plain text; no user name or password is sent this way
    StartTls,   // plain connection turned to TLS before anything else (port 587)
    Tls         // TLS from the first byte (port 465)
};

// "ninguna", "starttls", "tls"; nullopt-like false for anything else.
bool securityFromText(const QString &text, Security &security);
QString securityText(Security security);

struct SmtpSettings
{
    QString server;
    int port = 0;                    // 0: the usual port of `security`
    Security security = Security::StartTls;
    QString user;                    // empty: the server takes mail without a login
    QString password;
    QString sender;                  // address of the From line and the envelope
    QString senderName;
    int perMinute = 0;               // most messages a minute; 0: no limit
    // A PEM file with the certificates to trust besides the system's, for a
    // server whose certificate no public authority signed.
    QString certificateFile;
    int timeoutSeconds = 30;

    int effectivePort() const;
    // Why these settings cannot send, in Spanish; empty when they can.
    QString problem() const;
};

// Whether `address` has the form local@domain.tld (no blanks, no display
// name, no brackets): what a clerk types for an employee.
bool isValidAddress(const QString &address);

struct Attachment
{
    QString fileName;
    QByteArray mimeType;
    QByteArray data;
};

struct Message
{
    QString to;
    QString toName;
    QString subject;
    QString body;                    // plain text
    QList<Attachment> attachments;
};

// The message as sent: headers (non-ASCII words encoded), a UTF-8 text part
// and the attachments in base64, CRLF line ends.
QByteArray composeMessage(const SmtpSettings &settings, const Message &message,
                          const QDateTime &date = QDateTime::currentDateTime());

struct SendResult
{
    enum Outcome {
        Sent,          // the server took the message
        Refused,       // the server refused this message (recipient, size...); others may go
        ServerProblem, // no connection, login refused, TLS failure: nothing more can go now
        Uncertain,     // the connection broke after the whole message was handed over
        Cancelled      // stopped before the message was complete; it was not delivered
    };
    Outcome outcome = ServerProblem;
    QString reply;     // the server's last answer ("250 2.0.0 Ok: queued as ...")
    QString error;     // why it did not go, in Spanish
};

// One SMTP session; successive messages reuse the connection.
class SmtpClient
{
public:
    explicit SmtpClient(const SmtpSettings &settings);
    ~SmtpClient();
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Sends one message. `keepGoing` is asked while the transfer waits;
    // returning false stops it unless the message was already handed over
    // whole (then the server's answer is awaited, so the outcome is known).
    SendResult send(const Message &message, const std::function<bool()> &keepGoing = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace nomivar::mail
