#include "db/core/accounts.h"
#include "base/core/errors.h"
#include "db/core/connection.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace nomivar::db {

QString operatorAccount(const QString &database, const QString &code)
{
    return database + QLatin1Char('.') + code;
}

QString gateAccount(const QString &database)
{
    return database + QStringLiteral(":acceso");
}

QString serverPasswordHash(const QString &password)
{
    const QByteArray once = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1);
    return QLatin1Char('*') + QString::fromLatin1(QCryptographicHash::hash(once, QCryptographicHash::Sha1).toHex().toUpper());
}

bool hasOperatorAccounts(const QSqlDatabase &db)
{
    // Upgrade 40 is recorded only once every account and role was made.
    if (scalar(db, QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                  "and table_name = 'actualizaciones'"))
            .toInt()
        == 0)
        return false;
    return scalar(db, QStringLiteral("select count(*) from actualizaciones where codactualizacion = 40")).toInt() > 0;
}

void setAccountPassword(const QSqlDatabase &db, const QString &code, const QString &password)
{
    exec(db, QStringLiteral("call cuenta_crear(?, ?)"), {code, serverPasswordHash(password)});
}

void syncAccount(const QSqlDatabase &db, const QString &code)
{
    exec(db, QStringLiteral("call cuenta_sincronizar(?)"), {code});
}

void unlockAccount(const QSqlDatabase &db, const QString &code)
{
    exec(db, QStringLiteral("call cuenta_desbloquear(?)"), {code});
}

std::optional<QDateTime> lockedUntil(const QSqlDatabase &db, const QString &code)
{
    exec(db, QStringLiteral("call acceso_estado(?)"), {code});
    const QVariant until = scalar(db, QStringLiteral("select f_acceso_bloqueado_hasta(?)"), {code});
    if (until.isNull())
        return std::nullopt;
    return until.toDateTime();
}

void recordFailedLogin(const QSqlDatabase &db, const QString &code)
{
    exec(db, QStringLiteral("call acceso_fallido(?)"), {code});
}

void recordLogin(const QSqlDatabase &db, const QString &code)
{
    exec(db, QStringLiteral("call acceso_correcto(?)"), {code});
}

void dropAccounts(const QSqlDatabase &db, const QString &database)
{
    checkedIdentifier(database);
    QSqlQuery q = exec(db, QStringLiteral("select User, Host from mysql.user where left(User, ?) in (?, ?, ?)"),
                       {database.size() + 1, database + QLatin1Char('.'), database + QLatin1Char('#'), database + QLatin1Char(':')});
    QStringList statements;
    while (q.next()) {
        const QString user = q.value(0).toString(), host = q.value(1).toString();
        // Names come from codes and database names, which hold no quote.
        statements << (host.isEmpty() ? QStringLiteral("drop role if exists '%1'").arg(user)
                                      : QStringLiteral("drop user if exists '%1'@'%2'").arg(user, host));
    }
    for (const QString &statement : statements)
        exec(db, statement);
}

} // namespace nomivar::db
