#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace nomivar::db {

// The trail of changes to money and rights, written by the database itself:
// triggers on the audited tables call auditar(), which chains each row to
// the one before it by a hash over both. Nobody's role may change it.

// (Re)creates the trail's triggers on every audited table from the table's
// current columns. Throws DbError.
void installAuditTriggers(const QSqlDatabase &db);

struct AuditRow
{
    qint64 id = 0;
    QDateTime fecha;
    QString cuenta;      // server account that made the change, as user@host
    QString usuario;     // system user code, when known
    QString tabla;
    QString clave;       // key of the changed row
    QString operacion;   // I, U or D
    QString cambios;     // JSON: column -> [old, new] (U), column -> value (I, D)
};

struct AuditFilter
{
    QString table;
    QString user;        // system user code or server account
    QDate from, to;      // inclusive; null: open
};

// Rows of the trail matching `filter`, oldest first. Throws DbError.
QList<AuditRow> auditRows(const QSqlDatabase &db, const AuditFilter &filter = {});

struct AuditCheck
{
    qint64 rows = 0;
    QStringList problems;   // one line per row changed, removed or out of the chain
    bool ok() const { return problems.isEmpty(); }
};

// Recomputes every row's hash and follows the chain from the first row to
// the last one recorded. Throws DbError.
AuditCheck verifyAuditTrail(const QSqlDatabase &db);

} // namespace nomivar::db
