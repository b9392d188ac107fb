#pragma once
#include "attendance/core/clockfile.h"

#include <QSqlDatabase>
#include <functional>
#include <optional>

namespace nomivar::attendance {

inline QString emptySheetRefusal() { return QStringLiteral("Primero cargue una hoja de datos por favor ..."); }
inline QString importBusyRefusal()
{
    return QStringLiteral("Otra carga de registros de reloj está en curso en esta base de datos; intente de nuevo cuando termine.");
}
inline QString importWaitCancelled()
{
    return QStringLiteral("Se canceló la espera: otra carga de registros de reloj seguía en curso en esta base de datos. No se guardó ningún registro.");
}

// The row of candados an import holds (db::Lease) while it stores punches.
inline QString importLeaseName() { return QStringLiteral("regingresos"); }

inline QString nothingStoredNote()
{
    return QStringLiteral("No se guardó ningún registro del archivo: corríjalo y cárguelo de nuevo.");
}

struct ImportOptions
{
    ClockFormat format;
    bool dryRun = false;          // read, resolve and log; store nothing
    QDate loadDate = QDate::currentDate();
    // Lateness is counted from the employee's entry time when set, else
    // from this reference; without one, from the attendance grid's kept
    // reference (lateReference() of punches.h), so both show the same.
    std::optional<QTime> lateReference;
    int batchRows = 500;          // punches per insert statement
    int lockWaitSeconds = 60;     // wait for another import on the same database
    // The import's hold on the database lasts this long after each batch: an
    // import whose machine or server died lets the next one in after it.
    int leaseSeconds = 30;
};

struct ImportCounts
{
    int records = 0;        // records of the sheet
    int processed = 0;      // records looked at before the end or a stop
    int stored = 0;         // punches written (would be written, in a dry run)
    int notFound = 0;
    int alreadyEntered = 0;
    int several = 0;        // codes shared by several employees
    bool stopped = false;
};

// Where the import reports. `log` receives the lines of the "Logs" page,
// `notFound` those of "Códigos no encontrados"; `progress` is called once
// per record (1-based) and returns false to stop after the records before it.
struct ImportHooks
{
    std::function<void(const QString &)> log;
    std::function<void(const QString &)> notFound;
    std::function<bool(int current, int total)> progress;
    // Called while another import holds the database, with the seconds
    // waited so far; it lets the window breathe for a moment (the wait
    // never blocks the caller for more than that moment) and returns false
    // to give up. Without it the import pauses briefly between tries.
    std::function<bool(int waitedSeconds)> waitingForLock;
};

// Imports the records of `sheet` into regingresos. Clock codes and the
// punches already stored in the file's date range are read once; new
// punches go in multi-row inserts, each its own transaction, so a stop or an
// error keeps every batch written before it. The whole import holds the
// database's import lease (importLeaseName()), renewed by every batch, so two
// imports into one database, on one server or on several servers of a
// cluster, run one after the other; the unique key of the punches never lets
// one be stored twice.
// Only the day's first entry of an employee carries `tarde` and
// `minutos_atrasados`: an earlier entry read later takes over, and the
// former first is cleared in the transaction of the batch that writes it.
//
// Every record is read before anything is stored: a record that cannot be
// read refuses the whole file with RuleError (its message, then
// nothingStoredNote()); nothing is stored and no summary is written. A server error
// ends it with DbError, whose message says how many punches were stored
// before it. Otherwise (also after a stop) the summary is written. While
// another import holds the database it waits up to lockWaitSeconds, trying
// again and again without blocking (RuleError importBusyRefusal() after
// that, importWaitCancelled() when waitingForLock gives up).
ImportCounts importClockSheet(const QSqlDatabase &db, const ClockSheet &sheet, const ImportOptions &options, const ImportHooks &hooks);

// The same for a clock file read as it goes (ClockFileReader), twice: once
// to check every record, once to store. The memory taken does not grow with
// the file's size, only with the punches stored. Also throws the reader's
// RuleError for a line over the limit or a file that is not text, before
// anything is stored.
ImportCounts importClockFile(const QSqlDatabase &db, const QString &path, FirstLine firstLine, const ImportOptions &options,
                             const ImportHooks &hooks);

// The summary lines of each page.
QStringList importSummary(const ImportCounts &counts);
QStringList notFoundSummary(const ImportCounts &counts);

} // namespace nomivar::attendance
