#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace nomivar::test {

// A real SMTP server on loopback (tests/support/smtpsink.py on Debian's
// aiosmtpd), started here and stopped on destruction. Every message it
// takes is stored and read back with messages().
class SmtpSink
{
public:
    struct Options
    {
        QString refuse;            // recipients containing this are refused (550)
        QString certificateFile;   // with keyFile: STARTTLS offered and required
        QString keyFile;
    };
    explicit SmtpSink(const Options &options);
    SmtpSink() : SmtpSink(Options{}) {}
    ~SmtpSink();

    bool isRunning() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }

    struct Received
    {
        QString mailFrom;
        QStringList recipients;    // envelope
        QString from, to, subject, body;
        QStringList attachmentNames;
        QStringList attachmentPaths;
        bool tls = false;
    };
    // What arrived so far, in arrival order.
    QList<Received> messages() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

// A self-signed certificate for 127.0.0.1 made with openssl in `folder`.
bool makeSelfSignedCertificate(const QString &folder, QString *certificate, QString *key);

// The text of a PDF opened with `password` (pdftotext); false when it does
// not open.
bool pdfText(const QString &path, const QString &password, QString *text);

} // namespace nomivar::test
