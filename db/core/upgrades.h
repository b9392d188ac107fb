#pragma once
#include "db/core/connection.h"

#include <QList>
#include <QString>
#include <functional>

namespace nomivar::db {

enum class UpgradeKind {
    Script,             // statements on the main connection, failures reported, run goes on
    SeparateStatement,  // one statement on the separate connection, failure silent
    StoppingStatement   // one statement on the main connection; failure stops the run
};

struct Upgrade
{
    int code;
    QString description;    // shown in the wait window; a trailing blank belongs to it
    UpgradeKind kind;
    QString resource;       // script file in the resources
};

// Every upgrade in the order it runs.
const QList<Upgrade> &upgradeList();

// Text of the wait window while an upgrade is considered: "Indices emp ... 3".
QString upgradeWaitText(const Upgrade &upgrade);

struct UpgradeCallbacks
{
    std::function<void(const QString &text)> wait;                               // wait-window text
    std::function<void(const QString &message)> error;                           // standard error box
    std::function<void(const Upgrade &upgrade, const QString &outcome)> applied; // one line per upgrade tried
};

struct UpgradeResult
{
    bool connected = false;      // the separate connection could be opened
    bool stopped = false;        // a stopping upgrade failed
    QList<int> applied;          // codes run (and recorded) in this run
    int failedStatements = 0;
};

// Brings the database on `main` up to date. `params` opens the separate
// connection to the same server and database. Never throws for a failing
// upgrade statement; those go to callbacks.error.
UpgradeResult runUpgrades(const QSqlDatabase &main, const ConnectionParams &params,
                          const UpgradeCallbacks &callbacks = {});

// Codes recorded in actualizaciones (empty when the table is missing).
QList<int> appliedUpgrades(const QSqlDatabase &db);

} // namespace nomivar::db
