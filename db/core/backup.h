#pragma once
#include "db/core/connection.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>

// A copy of one company's database that can be kept and brought back.
//
// The copy is the server's own dump (mariadb-dump) taken in one snapshot
// transaction, so operators keep working while it runs and every table is
// seen as of the same instant; triggers and routines go with it. It is kept
// gzip-compressed, one row per INSERT, and ends with a manifest line: the
// rows of every table as dumped and the SHA-256 of everything before it, so
// a damaged or altered copy is refused before anything is restored. The
// server account's password reaches the client programs through a private
// options file, never on their command line.
//
// Refusals throw RuleError with the operator's message; the server's or the
// program's own text, when there is one, follows as detail.

namespace nomivar::db {

struct BackupManifest
{
    QString database;            // the company's database the copy was taken from
    QDateTime taken;             // when the dump started (local time)
    QMap<QString, qint64> rows;  // table -> rows in the copy
    QString sha256;              // of the uncompressed dump before the manifest line
};

// Writes the copy of params.database to `file` (written beside it first and
// renamed when whole: a failed copy never replaces a good one). `progress`,
// when set, hears the bytes dumped so far. Returns the manifest written.
BackupManifest backupDatabase(const ConnectionParams &params, const QString &file,
                              const std::function<void(qint64)> &progress = {});

// The name a copy of `database` taken at `when` gets in a folder of copies:
// database-AAAAMMDD-HHMMSS.sql.gz.
QString backupFileName(const QString &database, const QDateTime &when);
// Keeps the `keep` newest copies of `database` in `folder` (by the time in
// their names) and deletes the rest; returns the files deleted.
QStringList rotateBackups(const QString &folder, const QString &database, int keep);

// Reads the copy and checks it against its manifest; throws RuleError when
// it is not a whole copy (unreadable, cut, altered, no manifest).
BackupManifest verifyBackup(const QString &file);

// Restores a checked copy into the new database `database` on the server of
// `params` (which must not exist yet), then compares each table's rows with
// the manifest. A failure drops what the restore created.
BackupManifest restoreBackup(const ConnectionParams &params, const QString &file, const QString &database);

} // namespace nomivar::db
