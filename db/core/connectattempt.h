#pragma once
#include "db/core/connection.h"

namespace nomivar::db {

// One try at opening a connection, keeping the server's error number: the
// login tells a refused password (1045) and a locked account (4151) from a
// server that is not there.
struct ConnectAttempt
{
    bool ok = false;
    QString code;       // the server's or the client library's error number
    QString message;    // in the operator's words, as openConnection() throws it
};

// Tries each server of `params` in turn (see serverList) and keeps the
// first that answers.
ConnectAttempt tryOpenConnection(const ConnectionParams &params, const QString &name);

// The servers `params` names: its host may list several, "host:port,host:port"
// (the servers of a cluster, in the order to try them; a server without a
// port takes params.port). One entry when it names one.
QList<ConnectionParams> serverList(const ConnectionParams &params);

} // namespace nomivar::db
