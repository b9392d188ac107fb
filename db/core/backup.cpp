#include "db/core/backup.h"
#include "base/core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

#include <cstdio>
#include <zlib.h>

namespace nomivar::db {

namespace {

const QByteArray kManifestTag = QByteArrayLiteral("-- nomivar-manifest ");

// Database names the copy handles: those the system creates. Anything else
// would reach the client programs' command line.
void checkDatabaseName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!valid.match(name).hasMatch())
        throw RuleError(QStringLiteral("El nombre de base de datos \"%1\" no es válido: use letras, dígitos y _ (hasta 64).").arg(name));
}

QString detail(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QString() : QStringLiteral("\nDetalle: ") + t.left(800);
}

// The account for the client programs, in an options file only the owner
// reads, removed when it goes out of scope.
class ClientOptions
{
public:
    explicit ClientOptions(const ConnectionParams &p)
        : m_file(QDir::temp().filePath(QStringLiteral("nomivar-cliente-XXXXXX.cnf")))
    {
        if (!m_file.open())
            throw RuleError(QStringLiteral("No se pudo preparar la conexión para la copia de seguridad en %1.").arg(QDir::tempPath()));
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auto quoted = [](QString v) {
            v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
            return QLatin1Char('"') + v + QLatin1Char('"');
        };
        QString text = QStringLiteral("[client]\nuser=%1\npassword=%2\n").arg(quoted(p.user), quoted(p.password));
        if (!p.socket.isEmpty())
            text += QStringLiteral("socket=%1\n").arg(quoted(p.socket));
        else
            text += QStringLiteral("host=%1\nport=%2\nprotocol=TCP\n").arg(quoted(p.host)).arg(p.port);
        m_file.write(text.toUtf8());
        m_file.flush();
    }
    QString argument() const { return QStringLiteral("--defaults-file=") + m_file.fileName(); }

private:
    QTemporaryFile m_file;
};

// Line-by-line reading of a gzip file in bounded memory.
class GzLines
{
public:
    explicit GzLines(const QString &path)
        : m_path(path)
    {
        m_gz = gzopen(QFile::encodeName(path).constData(), "rb");
        if (!m_gz)
            throw RuleError(QStringLiteral("No se pudo abrir la copia de seguridad %1.").arg(path));
    }
    ~GzLines() { gzclose(m_gz); }
    GzLines(const GzLines &) = delete;
    GzLines &operator=(const GzLines &) = delete;

    // The next line with its "\n"; false at the end of the file.
    bool next(QByteArray &line)
    {
        for (;;) {
            const qsizetype nl = m_buffer.indexOf('\n', m_pos);
            if (nl >= 0) {
                line = m_buffer.mid(m_pos, nl - m_pos + 1);
                m_pos = nl + 1;
                return true;
            }
            if (m_eof) {
                if (m_pos >= m_buffer.size())
                    return false;
                line = m_buffer.mid(m_pos);
                m_pos = m_buffer.size();
                return true;
            }
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            char chunk[1 << 16];
            const int n = gzread(m_gz, chunk, sizeof chunk);
            if (n < 0) {
                int code = 0;
                throw RuleError(QStringLiteral("La copia de seguridad %1 está dañada: no se puede descomprimir.").arg(m_path)
                                + detail(QString::fromLatin1(gzerror(m_gz, &code))));
            }
            if (n == 0) {
                m_eof = true;
                // A file cut short ends without the gzip trailer.
                int code = 0;
                gzerror(m_gz, &code);
                if (code != Z_OK && code != Z_STREAM_END)
                    throw RuleError(QStringLiteral("La copia de seguridad %1 está dañada o incompleta.").arg(m_path));
            }
            m_buffer.append(chunk, n);
        }
    }

private:
    QString m_path;
    gzFile m_gz = nullptr;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

// The table a dump line creates or fills, if any.
QString tableOf(const QByteArray &line, const QByteArray &prefix)
{
    if (!line.startsWith(prefix))
        return {};
    const qsizetype end = line.indexOf('`', prefix.size());
    return end < 0 ? QString() : QString::fromUtf8(line.mid(prefix.size(), end - prefix.size()));
}

void countLine(const QByteArray &line, QMap<QString, qint64> &rows)
{
    static const QByteArray create = QByteArrayLiteral("CREATE TABLE `");
    static const QByteArray insert = QByteArrayLiteral("INSERT INTO `");
    if (const QString t = tableOf(line, insert); !t.isEmpty())
        ++rows[t];
    else if (const QString c = tableOf(line, create); !c.isEmpty())
        rows.insert(c, rows.value(c));
}

QByteArray manifestLine(const BackupManifest &m)
{
    QJsonObject tables;
    for (auto it = m.rows.cbegin(); it != m.rows.cend(); ++it)
        tables.insert(it.key(), it.value());
    const QJsonObject o{{QStringLiteral("formato"), 1},
                        {QStringLiteral("base"), m.database},
                        {QStringLiteral("fecha"), m.taken.toString(Qt::ISODate)},
                        {QStringLiteral("filas"), tables},
                        {QStringLiteral("sha256"), m.sha256}};
    return kManifestTag + QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

BackupManifest parseManifest(const QByteArray &line, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.mid(kManifestTag.size()).trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.object().value(QStringLiteral("formato")).toInt() != 1)
        throw RuleError(QStringLiteral("La copia de seguridad %1 tiene un manifiesto ilegible.").arg(path));
    const QJsonObject o = doc.object();
    BackupManifest m;
    m.database = o.value(QStringLiteral("base")).toString();
    m.taken = QDateTime::fromString(o.value(QStringLiteral("fecha")).toString(), Qt::ISODate);
    m.sha256 = o.value(QStringLiteral("sha256")).toString();
    const QJsonObject tables = o.value(QStringLiteral("filas")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it)
        m.rows.insert(it.key(), it.value().toInteger());
    return m;
}

// Reads the whole copy: checks the hash and the counts against the manifest
// and hands every dump line to `line` (may be empty).
BackupManifest readBackup(const QString &path, const std::function<void(const QByteArray &)> &line)
{
    GzLines lines(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QMap<QString, qint64> rows;
    std::optional<BackupManifest> manifest;
    QByteArray l;
    while (lines.next(l)) {
        if (manifest)
            throw RuleError(QStringLiteral("La copia de seguridad %1 tiene datos después de su manifiesto: no es una copia íntegra.").arg(path));
        if (l.startsWith(kManifestTag)) {
            manifest = parseManifest(l, path);
            continue;
        }
        hash.addData(l);
        countLine(l, rows);
        if (line)
            line(l);
    }
    if (!manifest)
        throw RuleError(QStringLiteral("La copia de seguridad %1 está incompleta: no termina con su manifiesto.").arg(path));
    if (QString::fromLatin1(hash.result().toHex()) != manifest->sha256 || rows != manifest->rows)
        throw RuleError(QStringLiteral("La copia de seguridad %1 fue alterada o está dañada: su contenido no coincide con su manifiesto.").arg(path));
    return *manifest;
}

} // namespace

QString backupFileName(const QString &database, const QDateTime &when)
{
    return QStringLiteral("%1-%2.sql.gz").arg(database, when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QStringList rotateBackups(const QString &folder, const QString &database, int keep)
{
    const QRegularExpression name(QStringLiteral("^%1-\\d{8}-\\d{6}\\.sql\\.gz$").arg(QRegularExpression::escape(database)));
    QStringList copies;
    for (const QString &f : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (name.match(f).hasMatch())
            copies << f;
    // The names sort by time: the newest last.
    QStringList removed;
    for (qsizetype i = 0; i + std::max(keep, 1) < copies.size(); ++i) {
        const QString path = QDir(folder).filePath(copies[i]);
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}

BackupManifest backupDatabase(const ConnectionParams &params, const QString &file, const std::function<void(qint64)> &progress)
{
    checkDatabaseName(params.database);
    BackupManifest m;
    m.database = params.database;
    m.taken = QDateTime::currentDateTime();

    const QString part = file + QStringLiteral(".parte");
    gzFile out = gzopen(QFile::encodeName(part).constData(), "wb6");
    if (!out)
        throw RuleError(QStringLiteral("No se pudo crear el archivo %1 para la copia de seguridad.").arg(part));
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto fail = [&](const QString &message) {
        gzclose(out);
        QFile::remove(part);
        throw RuleError(message);
    };

    ClientOptions options(params);
    QProcess dump;
    dump.start(QStringLiteral("mariadb-dump"),
               {options.argument(), QStringLiteral("--single-transaction"), QStringLiteral("--routines"), QStringLiteral("--triggers"),
                QStringLiteral("--skip-extended-insert"), QStringLiteral("--hex-blob"), QStringLiteral("--no-tablespaces"),
                QStringLiteral("--default-character-set=utf8mb4"), params.database});
    if (!dump.waitForStarted())
        fail(QStringLiteral("No se pudo ejecutar mariadb-dump (paquete mariadb-client) para la copia de seguridad."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 bytes = 0;
    auto take = [&](const QByteArray &line) {
        hash.addData(line);
        countLine(line, m.rows);
        if (gzwrite(out, line.constData(), unsigned(line.size())) != int(line.size()))
            fail(QStringLiteral("No se pudo escribir la copia de seguridad en %1 (¿disco lleno?).").arg(part));
        bytes += line.size();
    };
    for (;;) {
        while (dump.canReadLine())
            take(dump.readLine());
        if (dump.state() == QProcess::NotRunning)
            break;
        dump.waitForReadyRead(500);
        if (progress)
            progress(bytes);
    }
    const QByteArray rest = dump.readAll();
    if (!rest.isEmpty())
        take(rest);
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        fail(QStringLiteral("No se pudo hacer la copia de seguridad de %1.").arg(params.database)
             + detail(QString::fromLocal8Bit(dump.readAllStandardError())));
    if (m.rows.isEmpty())
        fail(QStringLiteral("La copia de seguridad de %1 salió vacía: la base de datos no tiene tablas.").arg(params.database));

    m.sha256 = QString::fromLatin1(hash.result().toHex());
    const QByteArray tail = manifestLine(m);
    if (gzwrite(out, tail.constData(), unsigned(tail.size())) != int(tail.size()) || gzclose(out) != Z_OK) {
        QFile::remove(part);
        throw RuleError(QStringLiteral("No se pudo terminar la copia de seguridad en %1 (¿disco lleno?).").arg(part));
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(part);
        throw RuleError(QStringLiteral("No se pudo guardar la copia de seguridad como %1.").arg(file));
    }
    return m;
}

BackupManifest verifyBackup(const QString &file)
{
    return readBackup(file, {});
}

BackupManifest restoreBackup(const ConnectionParams &params, const QString &file, const QString &database)
{
    checkDatabaseName(database);
    // Checked whole before anything is created.
    const BackupManifest manifest = verifyBackup(file);

    ConnectionParams server = params;
    server.database = QStringLiteral("information_schema");
    const QString conn = QStringLiteral("restore-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    struct Closer
    {
        QString name;
        ~Closer() { closeConnection(name); }
    } closer{conn};
    QSqlDatabase admin = openConnection(server, conn);
    if (scalar(admin, QStringLiteral("select count(*) from SCHEMATA where SCHEMA_NAME = ?"), {database}).toInt() > 0)
        throw RuleError(QStringLiteral("La base de datos %1 ya existe: restaure la copia en una base de datos nueva.").arg(database));
    exec(admin, QStringLiteral("create database `%1` character set utf8mb4").arg(database));
    auto dropAndFail = [&](const QString &message) {
        try {
            exec(admin, QStringLiteral("drop database if exists `%1`").arg(database));
        } catch (const DbError &) {
        }
        throw RuleError(message);
    };

    ClientOptions options(params);
    QProcess client;
    client.setProcessChannelMode(QProcess::SeparateChannels);
    client.start(QStringLiteral("mariadb"),
                 {options.argument(), QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--database=") + database});
    if (!client.waitForStarted())
        dropAndFail(QStringLiteral("No se pudo ejecutar el cliente mariadb (paquete mariadb-client) para restaurar la copia."));
    try {
        readBackup(file, [&](const QByteArray &line) {
            client.write(line);
            while (client.bytesToWrite() > (1 << 20))
                if (!client.waitForBytesWritten(30000))
                    throw RuleError(QStringLiteral("El servidor dejó de recibir la copia."));
        });
    } catch (const RuleError &e) {
        client.kill();
        client.waitForFinished();
        dropAndFail(e.message());
    }
    client.closeWriteChannel();
    client.waitForFinished(-1);
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        dropAndFail(QStringLiteral("No se pudo restaurar la copia en %1.").arg(database)
                    + detail(QString::fromLocal8Bit(client.readAllStandardError())));

    for (auto it = manifest.rows.cbegin(); it != manifest.rows.cend(); ++it) {
        const qint64 n = scalar(admin, QStringLiteral("select count(*) from `%1`.`%2`").arg(database, QString(it.key()).replace(u'`', QStringLiteral("``"))))
                             .toLongLong();
        if (n != it.value())
            dropAndFail(QStringLiteral("La restauración en %1 no quedó completa: la tabla %2 tiene %3 filas y la copia %4.")
                            .arg(database, it.key())
                            .arg(n)
                            .arg(it.value()));
    }
    return manifest;
}

} // namespace nomivar::db
