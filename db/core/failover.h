#pragma once
#include "db/core/session.h"

#include <QString>

namespace nomivar::db {

// "host:port" of the server the connection is open on.
QString connectedServer(const QSqlDatabase &db);

// Between two operations: when the session's connection no longer answers
// (its server died or left its cluster), opens it again on the first of the
// session's servers that answers (ConnectionParams::host may list several).
// Returns what the status line says about it, or an empty text when the
// connection answered. Throws DbError when no server answers. What was
// running when the server died was not done and can be run again.
QString reconnectIfLost(Session &session);

} // namespace nomivar::db
