#include "db/core/connection.h"
#include "db/core/connectattempt.h"
#include "db/core/cleartextguard.h"
#include "base/core/errors.h"
#include "db/core/guards.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <QSqlError>

namespace nomivar::db {

QString serverMessage(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

namespace {

ConnectAttempt tryOneServer(const ConnectionParams &params, const QString &name)
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    ConnectAttempt attempt;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    if (!db.isValid()) {
        attempt.message = QStringLiteral("No está instalado el controlador de MySQL/MariaDB para Qt (QMYSQL).");
        return attempt;
    }
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    QStringList options{QStringLiteral("CLIENT_COMPRESS=1"),
                        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(params.connectTimeoutSeconds),
                        QStringLiteral("MYSQL_OPT_READ_TIMEOUT=3600"),
                        QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=3600")};
    if (!params.socket.isEmpty())
        options << QStringLiteral("UNIX_SOCKET=%1").arg(params.socket);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    const QString where = params.socket.isEmpty() ? QStringLiteral("%1:%2").arg(params.host).arg(params.port) : params.socket;
    if (!installClearTextGuard()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        attempt.message = QStringLiteral("No se pudo asegurar que la contraseña no viaje en texto claro; no se conectó a %1.").arg(where);
        return attempt;
    }
    if (db.open()) {
        attempt.ok = true;
        // On a cluster a read waits until this server has applied what the
        // others committed before it: a guard checked here sees their rows.
        // A single server (or one without the cluster's variables) ignores it.
        QSqlQuery(db).exec(QStringLiteral("set session wsrep_sync_wait = 1"));
        return attempt;
    }
    const QString message = serverMessage(db.lastError());
    attempt.code = db.lastError().nativeErrorCode();
    // An account that does not exist is answered as if it had one of the
    // server's other ways of logging in, chosen at random: the same refusal
    // comes as 1698 (no password asked) now and then. Both mean the account
    // was refused.
    if (attempt.code == u"1698")
        attempt.code = QStringLiteral("1045");
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    // The usual reasons in the operator's words; the server's or the
    // client library's own text follows as detail.
    const QString &code = attempt.code;
    QString said;
    if (clearTextPasswordWasRequested())
        said = QStringLiteral("El servidor %1 pidió la contraseña en texto claro; no se le envió y no se conectó.").arg(where);
    else if (code == u"2002" || code == u"2003" || code == u"2005")
        said = QStringLiteral("No se pudo conectar con el servidor de base de datos en %1: no responde o no existe.").arg(where);
    else if (code == u"1045")
        said = QStringLiteral("El servidor de base de datos rechazó la cuenta %1 (usuario o contraseña de la base de datos).").arg(params.user);
    else if (code == u"1049")
        said = QStringLiteral("No existe la base de datos \"%1\" en el servidor %2.").arg(params.database, where);
    if (said.isEmpty())
        attempt.message = message.isEmpty() ? QStringLiteral("No se pudo conectar con el servidor de base de datos.") : message;
    else
        attempt.message = message.isEmpty() ? said : said + QStringLiteral(" Detalle: ") + message;
    return attempt;
}

// The refusals of a server that is not there or not serving (a server of a
// cluster cut off from the others answers 1047): the next one may be.
bool serverAbsent(const QString &code)
{
    return code == u"2002" || code == u"2003" || code == u"2005" || code == u"2006" || code == u"2013" || code == u"1047"
        || code == u"1053";
}

} // namespace

QList<ConnectionParams> serverList(const ConnectionParams &params)
{
    QList<ConnectionParams> servers;
    if (!params.socket.isEmpty() || !params.host.contains(QLatin1Char(','))) {
        servers << params;
        return servers;
    }
    for (const QString &entry : params.host.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        ConnectionParams one = params;
        const QString server = entry.trimmed();
        const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
        one.host = ok ? server.left(colon) : server;
        if (ok)
            one.port = port;
        servers << one;
    }
    return servers;
}

ConnectAttempt tryOpenConnection(const ConnectionParams &params, const QString &name)
{
    // Several servers: the first that answers. A refused account or a
    // missing database is the same on all of them and ends the search.
    ConnectAttempt attempt;
    for (const ConnectionParams &server : serverList(params)) {
        attempt = tryOneServer(server, name);
        if (attempt.ok || !serverAbsent(attempt.code))
            return attempt;
    }
    return attempt;
}

QSqlDatabase openConnection(const ConnectionParams &params, const QString &name)
{
    const ConnectAttempt attempt = tryOpenConnection(params, name);
    if (!attempt.ok)
        throw DbError(attempt.message);
    return QSqlDatabase::database(name, false);
}

void closeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

// The refusals an operator can cause by what they type, said in the
// system's words; anything else keeps the server's text.
QString operatorMessage(const QSqlDatabase &db, const QSqlError &error)
{
    const QString server = serverMessage(error);
    const QString code = error.nativeErrorCode();
    static const QRegularExpression columnName(QStringLiteral("column '([^']+)'"));
    const QString column = columnName.match(server).captured(1);
    if (code == u"1406" && !column.isEmpty()) {
        // Data too long: name the field and its limit.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select max(character_maximum_length) from information_schema.columns"
                                 " where table_schema = database() and column_name = ?"));
        q.addBindValue(column);
        const int limit = q.exec() && q.next() ? q.value(0).toInt() : 0;
        return limit > 0 ? QStringLiteral("El campo %1 admite como máximo %2 caracteres.").arg(column).arg(limit)
                         : QStringLiteral("El valor del campo %1 es demasiado largo.").arg(column);
    }
    if (code == u"1264" && !column.isEmpty())
        return QStringLiteral("El valor del campo %1 está fuera del rango permitido.").arg(column);
    if ((code == u"1292" || code == u"1366") && !column.isEmpty())
        return QStringLiteral("El valor del campo %1 no es válido.").arg(column);
    if (code == u"1213")
        return conflictMessage();
    if (code == u"1205")
        return QStringLiteral("Otro usuario está modificando estos datos; no se guardó nada. Intente de nuevo en unos momentos.");
    if (code == u"1062") {
        // Duplicate entry 'X' for key 'K'
        static const QRegularExpression value(QStringLiteral("entry '([^']*)'"));
        const QString v = value.match(server).captured(1);
        return v.isEmpty() ? QStringLiteral("Ya existe un registro con esos datos; no se guardó nada.")
                           : QStringLiteral("Ya existe un registro con el valor «%1»; no se guardó nada.").arg(v);
    }
    if (code == u"1451")
        return QStringLiteral("No se puede eliminar ni cambiar: otros registros dependen de este (detalle del servidor: %1).").arg(server);
    if (code == u"1452")
        return QStringLiteral("El registro hace referencia a un dato que no existe; no se guardó nada (detalle del servidor: %1).").arg(server);
    return server;
}

[[noreturn]] void fail(const QSqlDatabase &db, const QSqlError &error)
{
    if (error.nativeErrorCode() == u"1213")
        throw ConflictError(conflictMessage());
    throw DbError(operatorMessage(db, error));
}

} // namespace

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (values.isEmpty()) {
        if (!q.exec(sql))
            fail(db, q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        fail(db, q.lastError());   // a cluster may refuse the transaction as early as here
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(db, q.lastError());
    return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = exec(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

bool columnExists(const QSqlDatabase &db, const QString &table, const QString &column)
{
    return scalar(db, QStringLiteral("select count(*) from information_schema.columns where table_schema = database() "
                                     "and table_name = ? and column_name = ?"),
                  {table, column}).toInt() > 0;
}

QString literalOrMark(const QVariant &value, QVariantList &binds)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        return QString::number(value.toLongLong());
    case QMetaType::Double: case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d)) {
            // The shortest text that reads back as the same double; "e" makes
            // the server read a double, never an exact decimal.
            QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
            if (!text.contains(QLatin1Char('e')))
                text += QStringLiteral("e0");
            return text;
        }
        break;
    }
    default:
        break;
    }
    binds << value;
    return QStringLiteral("?");
}

QString checkedIdentifier(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!valid.match(name).hasMatch())
        throw RuleError(QStringLiteral("Nombre no válido: \"%1\". Use solo letras, dígitos y guion bajo.").arg(name));
    return QLatin1Char('`') + name + QLatin1Char('`');
}

} // namespace nomivar::db
