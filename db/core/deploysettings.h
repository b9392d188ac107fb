#pragma once
#include "base/core/mail.h"

#include <QList>
#include <QString>

namespace nomivar::db {

struct DbAccount
{
    QString user;
    QString password;
};

// Deployment settings: the ordered database accounts the login tries, and
// the service account of the accounting link. They live in an INI file
// readable only by its owner:
//
//   [cuentas]
//   size=2
//   1\usuario=nomivar
//   1\password=...
//   2\usuario=root
//   2\password=...
//   [contabilidad]
//   usuario=...
//   password=...
//   [regional]
//   idioma=es_GT
//   [correo]
//   servidor=smtp.empresa.com.gt
//   puerto=587
//   seguridad=starttls          (ninguna, starttls o tls)
//   usuario=planillas@empresa.com.gt
//   password=...
//   remitente=planillas@empresa.com.gt
//   nombre_remitente="Empresa, S.A."
//   mensajes_por_minuto=30      (0 o ausente: sin límite)
//   certificado=/etc/nomivar/smtp.pem   (solo si el servidor usa un certificado propio)
//
// The file is the one named by NOMIVAR_SETTINGS, else
// ~/.config/nomivar/nomivar.ini, else /etc/nomivar/nomivar.ini.
struct DeploySettings
{
    QList<DbAccount> accounts;
    DbAccount accountingService;
    // Locale of numbers, dates, calendars and Qt's own texts.
    QString locale = QStringLiteral("es_GT");
    // The SMTP server the payroll receipts go through ([correo]).
    mail::SmtpSettings mail;
    // Set when [correo] holds a value that cannot be used: why, in Spanish.
    QString mailError;
    QString path;     // file the values came from; empty when none was found
    // Set when `path` exists but could not be read: why, in Spanish.
    QString readError;
    // The file holds passwords and others than its owner may read it.
    bool othersCanRead = false;

    static DeploySettings load(const QString &explicitPath = {});
    static QString userPath();
    void save(const QString &path) const;
};

} // namespace nomivar::db
