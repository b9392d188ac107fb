#include "tests/support/smtpsink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nomivar::test {

namespace {

// Debian's interpreter, which has python3-aiosmtpd; another one first on
// the PATH may not.
QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

} // namespace

SmtpSink::SmtpSink(const Options &options) : m_process(std::make_unique<QProcess>())
{
    QStringList args{QStringLiteral(NOMIVAR_SOURCE_DIR "/tests/support/smtpsink.py"), m_dir.path()};
    if (!options.refuse.isEmpty())
        args << QStringLiteral("--refuse") << options.refuse;
    if (!options.certificateFile.isEmpty())
        args << QStringLiteral("--tls") << options.certificateFile << options.keyFile;
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(python(), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        return;
    }
    QByteArray line;
    while (!line.contains('\n') && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(200);
        line += m_process->readAllStandardOutput();
        if (m_process->state() != QProcess::Running)
            break;
    }
    bool ok = false;
    m_port = line.trimmed().toInt(&ok);
    if (!ok) {
        m_port = 0;
        m_error = QString::fromLocal8Bit(m_process->readAllStandardError() + line);
    }
}

SmtpSink::~SmtpSink()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

QList<SmtpSink::Received> SmtpSink::messages() const
{
    QList<Received> list;
    const QDir dir(m_dir.path());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        Received r;
        r.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("rcpt_tos")).toArray())
            r.recipients << v.toString();
        r.from = o.value(QStringLiteral("from")).toString();
        r.to = o.value(QStringLiteral("to")).toString();
        r.subject = o.value(QStringLiteral("subject")).toString();
        r.body = o.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QJsonValue &v : o.value(QStringLiteral("attachments")).toArray()) {
            r.attachmentNames << v.toObject().value(QStringLiteral("filename")).toString();
            r.attachmentPaths << v.toObject().value(QStringLiteral("path")).toString();
        }
        r.tls = o.value(QStringLiteral("tls")).toBool();
        list << r;
    }
    return list;
}

bool makeSelfSignedCertificate(const QString &folder, QString *certificate, QString *key)
{
    *certificate = QDir(folder).filePath(QStringLiteral("servidor.pem"));
    *key = QDir(folder).filePath(QStringLiteral("servidor.key"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), *key, QStringLiteral("-out"), *certificate, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool pdfText(const QString &path, const QString &password, QString *text)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-upw"), password, QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (text)
        *text = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

} // namespace nomivar::test
