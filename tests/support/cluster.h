#pragma once
#include "db/core/connection.h"

#include <QList>
#include <QString>

namespace nomivar::test {

// The test cluster: NOMIVAR_TEST_CLUSTER lists its servers
// ("host:port,host:port,host:port", the test account of NOMIVAR_TEST_DB_USER
// on all of them) and NOMIVAR_TEST_CLUSTER_DIR is the folder scripts/cluster
// started it in. scripts/test starts one and sets both.
bool clusterConfigured();
QList<db::ConnectionParams> clusterNodes();

// scripts/cluster on the test cluster: kills server n (1-based) at once, or
// starts again the servers that are not running. Whether it worked.
bool killClusterNode(int n);
bool restartClusterNodes();

} // namespace nomivar::test

// Skips the current test function when no cluster was given.
#define NOMIVAR_REQUIRE_CLUSTER()                                                                          \
    do {                                                                                                   \
        if (!nomivar::test::clusterConfigured())                                                           \
            QSKIP("NOMIVAR_TEST_CLUSTER no está definido: no hay grupo de servidores de prueba (scripts/test lo inicia)"); \
    } while (0)
