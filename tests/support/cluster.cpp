#include "tests/support/cluster.h"
#include "tests/support/testdb.h"

#include <QProcess>

namespace nomivar::test {

bool clusterConfigured()
{
    return !qEnvironmentVariable("NOMIVAR_TEST_CLUSTER").isEmpty() && !qEnvironmentVariable("NOMIVAR_TEST_CLUSTER_DIR").isEmpty();
}

QList<db::ConnectionParams> clusterNodes()
{
    QList<db::ConnectionParams> nodes;
    const QStringList servers = qEnvironmentVariable("NOMIVAR_TEST_CLUSTER").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &server : servers) {
        db::ConnectionParams p = serverParams();
        const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
        p.host = colon < 0 ? server.trimmed() : server.left(colon).trimmed();
        p.port = colon < 0 ? 3306 : server.mid(colon + 1).toInt();
        p.connectTimeoutSeconds = 3;
        nodes << p;
    }
    return nodes;
}

namespace {

bool runClusterScript(const QStringList &args)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(QStringLiteral(NOMIVAR_SOURCE_DIR "/scripts/cluster"),
               QStringList{args.first(), qEnvironmentVariable("NOMIVAR_TEST_CLUSTER_DIR")} + args.mid(1));
    return proc.waitForFinished(300000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

} // namespace

bool killClusterNode(int n)
{
    return runClusterScript({QStringLiteral("kill"), QString::number(n)});
}

bool restartClusterNodes()
{
    return runClusterScript({QStringLiteral("start")});
}

} // namespace nomivar::test
