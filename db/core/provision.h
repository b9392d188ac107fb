#pragma once
#include "db/core/connection.h"
#include "db/core/upgrades.h"

#include <QSqlDatabase>
#include <QString>

namespace nomivar::db {

// Creates the database `name` on the server reached by `server` (whose
// database field is ignored) when it does not exist yet. Throws DbError.
void createDatabaseIfMissing(const ConnectionParams &server, const QString &name);

// The base tables alone, as the oldest databases have them. Throws DbError.
void createBaseTables(const QSqlDatabase &db);

// Number of tables in the database of `db`.
int tableCount(const QSqlDatabase &db);

// Base tables, every upgrade in order and the employee-creation function.
// Refuses (RuleError) when the database already holds tables.
UpgradeResult provisionSchema(const QSqlDatabase &db, const ConnectionParams &params, const UpgradeCallbacks &callbacks = {});

// Creation in steps that survive an interruption: beginCreation() refuses a
// database holding tables unless an earlier creation left its mark
// unfinished (then it clears that database's tables and starts again), and
// sets the mark; finishCreation() removes the mark once the database is
// usable (schema, first user, demo data).
void beginCreation(const QSqlDatabase &db, const QString &name);
void finishCreation(const QSqlDatabase &db);

// Installs (or replaces) f_crear_persona(). Throws DbError.
void installFunctions(const QSqlDatabase &db);

// A small realistic company: employer row, three departments, five
// positions and twenty employees. Throws DbError.
void createDemoData(const QSqlDatabase &db);

} // namespace nomivar::db
