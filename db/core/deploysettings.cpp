#include "db/core/deploysettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace nomivar::db {

namespace {

// QSettings reads an unquoted value with commas as a list ("Empresa, S.A.").
QString textValue(const QSettings &ini, const QString &key)
{
    const QVariant v = ini.value(key);
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
}

// [correo]: the values that are there; the first unusable one is named in
// `error`.
void readMail(const QSettings &ini, mail::SmtpSettings &m, QString &error)
{
    const auto key = [](const char *name) { return QStringLiteral("correo/") + QLatin1StringView(name); };
    m.server = textValue(ini, key("servidor")).trimmed();
    m.user = textValue(ini, key("usuario")).trimmed();
    m.password = textValue(ini, key("password"));
    m.sender = textValue(ini, key("remitente")).trimmed();
    m.senderName = textValue(ini, key("nombre_remitente")).trimmed();
    m.certificateFile = textValue(ini, key("certificado")).trimmed();
    const QString security = textValue(ini, key("seguridad"));
    if (!security.trimmed().isEmpty() && !mail::securityFromText(security, m.security))
        error = QStringLiteral("seguridad de [correo] debe ser ninguna, starttls o tls: %1").arg(security);
    const auto number = [&](const char *name, int low, int high, int &target) {
        const QString text = textValue(ini, key(name)).trimmed();
        if (text.isEmpty())
            return;
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < low || n > high) {
            if (error.isEmpty())
                error = QStringLiteral("%1 de [correo] debe ser un número entre %2 y %3: %4").arg(QLatin1StringView(name)).arg(low).arg(high).arg(text);
            return;
        }
        target = n;
    };
    number("puerto", 1, 65535, m.port);
    number("mensajes_por_minuto", 0, 100000, m.perMinute);
}

} // namespace

QString DeploySettings::userPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/nomivar/nomivar.ini");
}

DeploySettings DeploySettings::load(const QString &explicitPath)
{
    QStringList candidates;
    if (!explicitPath.isEmpty())
        candidates << explicitPath;
    else {
        const QString env = qEnvironmentVariable("NOMIVAR_SETTINGS");
        if (!env.isEmpty())
            candidates << env;
        candidates << userPath() << QStringLiteral("/etc/nomivar/nomivar.ini");
    }
    DeploySettings s;
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        if (!info.exists()) {
            // A file named on purpose must be there; the defaults may be absent.
            if (path == explicitPath) {
                s.path = path;
                s.readError = QStringLiteral("el archivo no existe");
                break;
            }
            continue;
        }
        s.path = path;
        // An unreadable file would otherwise read as an empty one and the
        // login would fail without naming it.
        if (info.isDir()) {
            s.readError = QStringLiteral("es una carpeta, no un archivo");
            break;
        }
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            s.readError = info.isReadable() ? probe.errorString() : QStringLiteral("no hay permiso de lectura para este usuario");
            break;
        }
        probe.close();
        // A settings file is a few lines; anything far bigger is not one,
        // and reading it would hold the login.
        if (info.size() > 1024 * 1024) {
            s.readError = QStringLiteral("pasa de 1 MB y no puede ser un archivo de configuración");
            break;
        }
        s.othersCanRead = info.permissions() & (QFile::ReadGroup | QFile::ReadOther);
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            s.readError = QStringLiteral("no tiene el formato de un archivo de configuración");
            break;
        }
        const int n = ini.beginReadArray(QStringLiteral("cuentas"));
        constexpr int kMostAccounts = 100;
        if (n > kMostAccounts) {
            ini.endArray();
            s.readError = QStringLiteral("declara %1 cuentas de base de datos; admite como máximo %2").arg(n).arg(kMostAccounts);
            break;
        }
        for (int i = 0; i < n; ++i) {
            ini.setArrayIndex(i);
            DbAccount a{ini.value(QStringLiteral("usuario")).toString(), ini.value(QStringLiteral("password")).toString()};
            if (!a.user.isEmpty())
                s.accounts << a;
        }
        ini.endArray();
        s.accountingService.user = ini.value(QStringLiteral("contabilidad/usuario")).toString();
        s.accountingService.password = ini.value(QStringLiteral("contabilidad/password")).toString();
        s.locale = ini.value(QStringLiteral("regional/idioma"), s.locale).toString();
        readMail(ini, s.mail, s.mailError);
        break;
    }
    return s;
}

void DeploySettings::save(const QString &path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.clear();
        ini.beginWriteArray(QStringLiteral("cuentas"), int(accounts.size()));
        for (int i = 0; i < accounts.size(); ++i) {
            ini.setArrayIndex(i);
            ini.setValue(QStringLiteral("usuario"), accounts[i].user);
            ini.setValue(QStringLiteral("password"), accounts[i].password);
        }
        ini.endArray();
        if (!accountingService.user.isEmpty()) {
            ini.setValue(QStringLiteral("contabilidad/usuario"), accountingService.user);
            ini.setValue(QStringLiteral("contabilidad/password"), accountingService.password);
        }
        if (!mail.server.isEmpty()) {
            ini.beginGroup(QStringLiteral("correo"));
            ini.setValue(QStringLiteral("servidor"), mail.server);
            if (mail.port > 0)
                ini.setValue(QStringLiteral("puerto"), mail.port);
            ini.setValue(QStringLiteral("seguridad"), mail::securityText(mail.security));
            ini.setValue(QStringLiteral("usuario"), mail.user);
            ini.setValue(QStringLiteral("password"), mail.password);
            ini.setValue(QStringLiteral("remitente"), mail.sender);
            ini.setValue(QStringLiteral("nombre_remitente"), mail.senderName);
            ini.setValue(QStringLiteral("mensajes_por_minuto"), mail.perMinute);
            if (!mail.certificateFile.isEmpty())
                ini.setValue(QStringLiteral("certificado"), mail.certificateFile);
            ini.endGroup();
        }
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace nomivar::db
