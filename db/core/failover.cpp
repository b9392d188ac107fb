#include "db/core/failover.h"
#include "db/core/connectattempt.h"
#include "base/core/errors.h"

#include <QSqlQuery>

namespace nomivar::db {

QString connectedServer(const QSqlDatabase &db)
{
    return db.connectOptions().contains(QLatin1StringView("UNIX_SOCKET=")) ? db.connectOptions().section(QStringLiteral("UNIX_SOCKET="), 1)
                                                                             : QStringLiteral("%1:%2").arg(db.hostName()).arg(db.port());
}

QString reconnectIfLost(Session &session)
{
    {
        QSqlDatabase db = session.db();
        if (db.isOpen() && QSqlQuery(db).exec(QStringLiteral("select 1")))
            return {};
    }
    const QString lost = connectedServer(session.db());
    closeConnection(session.connectionName());
    const ConnectAttempt attempt = tryOpenConnection(session.params(), session.connectionName());
    if (!attempt.ok)
        throw DbError(QStringLiteral("Se perdió la conexión con el servidor de base de datos %1 y ningún otro respondió. %2").arg(lost, attempt.message));
    return QStringLiteral("Se perdió la conexión con el servidor %1; conectado ahora al servidor %2. Lo que estaba en curso no se guardó: "
                          "puede hacerlo de nuevo.")
        .arg(lost, connectedServer(session.db()));
}

} // namespace nomivar::db
