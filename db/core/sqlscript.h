#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace nomivar::db {

// Splits a script into statements at semicolons. A routine or trigger body
// from "begin" to its matching "end;" stays one statement; quoted text and
// "--" comments are respected.
QStringList splitScript(const QString &script);

// Called for each statement the server rejects: the statement and the
// server's message. The script goes on with its next statement.
using StatementFailure = std::function<void(const QString &statement, const QString &message)>;

// Runs every statement of the script in order. Returns the number of
// statements that failed.
int runScript(const QSqlDatabase &db, const QString &script, const StatementFailure &onFailure);

} // namespace nomivar::db
