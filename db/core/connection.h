#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace nomivar::db {

struct ConnectionParams
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString socket;          // local socket path; when set it wins over host/port
    QString database;
    QString user;
    QString password;
    int connectTimeoutSeconds = 10;
};

// Opens a MySQL/MariaDB connection under `name` with the compressed protocol.
// Returns the open database; throws DbError with the server's message.
QSqlDatabase openConnection(const ConnectionParams &params, const QString &name);

// Closes and unregisters a connection made by openConnection().
void closeConnection(const QString &name);

// Runs one parameterised statement; values are bound positionally to "?".
// Throws DbError carrying the server's message.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// First column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// For batched writes: a number or NULL produced by the program is written
// as an exact SQL literal (doubles as the shortest text that reads back
// to the same value); any other
// value becomes a "?" mark and is appended to `binds`. Text never becomes
// part of the statement.
QString literalOrMark(const QVariant &value, QVariantList &binds);

// Whether the current database's `table` has `column`.
bool columnExists(const QSqlDatabase &db, const QString &table, const QString &column);

// Error text of a failed query, as the server worded it.
QString serverMessage(const QSqlError &error);

// Quotes an identifier built by the program itself (database names given to
// the tool); refuses anything but letters, digits and underscore.
QString checkedIdentifier(const QString &name);

} // namespace nomivar::db
