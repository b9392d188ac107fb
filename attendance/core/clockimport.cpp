#include "attendance/core/clockimport.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "db/core/session.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <optional>
#include <QSqlQuery>
#include <vector>

namespace nomivar::attendance {

namespace {

const QString kRule = QString(56, QLatin1Char('='));

// One number per employee, day and minute: the duplicate rule compares the
// day and the minute, not the seconds.
qint64 dayNumber(const QDate &d) { return (d.toJulianDay() - QDate(1900, 1, 1).toJulianDay()) & 0x1FFFF; }
qint64 dayKey(int codemp, const QDate &d) { return (qint64(codemp) << 17) | dayNumber(d); }
qint64 minuteKey(int codemp, const QDate &d, int minute) { return (dayKey(codemp, d) << 11) | minute; }

struct Employee
{
    int codemp = 0;
    int entryMinute = -1;   // hora_entrada as a minute of the day, -1 when unset
};

// Holds the database's import lease, so that one import at a time stores
// punches, whichever server of a cluster each one talks to (a named server
// lock would hold on one server only). The unique key of the punches keeps
// a punch from being stored twice in any case; the lease keeps two imports
// from refusing each other's batches.
class ImportLock
{
public:
    // Tries without waiting on the server, so the caller's window is never
    // held: between tries `waiting` (when given) lets the window run.
    ImportLock(const QSqlDatabase &db, const ImportOptions &options, const std::function<bool(int)> &waiting)
        : m_lease(db, importLeaseName(), options.leaseSeconds)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (m_lease.tryTake())
                return;
            const int seconds = int(waited.elapsed() / 1000);
            if (seconds >= options.lockWaitSeconds)
                throw RuleError(importBusyRefusal());
            if (waiting) {
                if (!waiting(seconds))
                    throw RuleError(importWaitCancelled());
            } else {
                QThread::msleep(100);
            }
        }
    }
    db::Lease &lease() { return m_lease; }

private:
    db::Lease m_lease;
};

QString dateLiteral(const QDate &d) { return QString::asprintf("'%04d-%02d-%02d'", d.year(), d.month(), d.day()); }
QString dateTimeLiteral(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QString::asprintf("'%04d-%02d-%02d %02d:%02d:%02d'", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

struct NewPunch
{
    ClockPunch punch;
    int codemp;
    int late;   // minutes late, 0 when on time or not the day's first entry
};

// A stored punch that was the day's first entry until an earlier one was
// read: it loses its lateness when the earlier one is written.
struct FormerFirst
{
    int codemp;
    QDate date;
    int minute;
};

// Where a day's first entry is: already in the table (batch -1) or waiting
// in the batch being filled, at `index`.
struct FirstEntry
{
    int minute = 0;
    int batch = -1;
    std::size_t index = 0;
};

class Writer
{
public:
    Writer(const QSqlDatabase &db, const QDate &loadDate, db::Lease *lease) : m_db(db), m_load(dateLiteral(loadDate)), m_lease(lease) {}

    // Writes the rows in one statement, and clears the lateness of the
    // entries they displace as the day's first, in one transaction; returns
    // how many rows were written.
    int write(const std::vector<NewPunch> &rows, const std::vector<FormerFirst> &displaced)
    {
        if (rows.empty())
            return 0;
        QString clear;
        for (const FormerFirst &f : displaced) {
            clear += clear.isEmpty() ? QStringLiteral("update regingresos set tarde = 0, minutos_atrasados = 0 where (CodEmp, Anio, Mes, Dia, H, M) in (")
                                     : QStringLiteral(",");
            clear += QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                         .arg(f.codemp)
                         .arg(f.date.year())
                         .arg(f.date.month())
                         .arg(f.date.day())
                         .arg(f.minute / 60)
                         .arg(f.minute % 60);
        }
        QString sql = QStringLiteral("insert into regingresos (Fecha, Dia, Mes, Anio, Hora, H, M, S, hmin, CodEmp, Maquina, Evento, "
                                     "FeIngreso, tarde, minutos_atrasados) values ");
        sql.reserve(sql.size() + int(rows.size()) * 110);
        QVariantList binds;
        bool first = true;
        for (const NewPunch &r : rows) {
            const ClockPunch &p = r.punch;
            const int h = p.time.hour(), m = p.time.minute();
            if (!first)
                sql += QLatin1Char(',');
            first = false;
            sql += QLatin1Char('(') + dateLiteral(p.date) + QLatin1Char(',') + QString::number(p.date.day()) + QLatin1Char(',')
                   + QString::number(p.date.month()) + QLatin1Char(',') + QString::number(p.date.year()) + QLatin1Char(',')
                   + dateTimeLiteral(p.hora) + QLatin1Char(',') + QString::number(h) + QLatin1Char(',') + QString::number(m)
                   + QLatin1Char(',') + QString::number(p.time.second()) + QLatin1Char(',') + QString::number(h * 60 + m)
                   + QLatin1Char(',') + QString::number(r.codemp) + QLatin1Char(',');
            if (p.machine.isEmpty()) {
                sql += QStringLiteral("''");
            } else {
                sql += QLatin1Char('?');
                binds << p.machine;
            }
            sql += QLatin1Char(',') + QString::number(p.event) + QLatin1Char(',') + m_load + QLatin1Char(',')
                   + QString::number(r.late > 0 ? 1 : 0) + QLatin1Char(',') + QString::number(r.late) + QLatin1Char(')');
        }
        // A batch refused for another change to the same rows at once was
        // rolled back whole: written again, it is stored once.
        return db::retrying(m_db, [&] {
            db::Transaction t(m_db);
            if (m_lease)
                m_lease->renew();
            if (!clear.isEmpty())
                db::exec(m_db, clear + QLatin1Char(')'));
            db::exec(m_db, sql, binds);
            t.commit();
            return int(rows.size());
        });
    }

private:
    QSqlDatabase m_db;
    QString m_load;
    db::Lease *m_lease;
};

bool isEntry(int event) { return event == 1 || event == 0; }

// The records to import, read once to check them and once to store them.
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    virtual void rewind() = 0;
    // The next record's fields; nullptr after the last.
    virtual const QStringList *next() = 0;
};

class SheetSource : public RecordSource
{
public:
    explicit SheetSource(const ClockSheet &sheet) : m_sheet(sheet) {}
    void rewind() override { m_row = 0; }
    const QStringList *next() override { return m_row < m_sheet.rows.size() ? &m_sheet.rows.at(m_row++) : nullptr; }

private:
    const ClockSheet &m_sheet;
    qsizetype m_row = 0;
};

class FileSource : public RecordSource
{
public:
    FileSource(const QString &path, const ClockFormat &format, FirstLine firstLine) : m_reader(path)
    {
        // What the first line is, as readClockSheet decides it.
        m_header.firstLineRead = true;
        m_header.firstLineDetected = firstLine == FirstLine::Detect;
        QStringList first;
        if (m_reader.next(&first)) {
            if (firstLine == FirstLine::Detect) {
                ClockPunch punch;
                QString error;
                m_skipFirst = !readPunch(first, 1, format, &punch, &error);
            } else {
                m_skipFirst = firstLine == FirstLine::Titles;
            }
        }
        m_header.firstLineTitles = m_skipFirst;
        rewind();
    }
    const ClockSheet &header() const { return m_header; }
    void rewind() override
    {
        m_reader.rewind();
        if (m_skipFirst)
            m_reader.next(&m_fields);
    }
    const QStringList *next() override { return m_reader.next(&m_fields) ? &m_fields : nullptr; }

private:
    ClockFileReader m_reader;
    ClockSheet m_header;   // no rows: only what the first line was taken for
    QStringList m_fields;
    bool m_skipFirst = false;
};

ImportCounts importRecords(const QSqlDatabase &db, RecordSource &source, const ClockSheet &header, const ImportOptions &options,
                           const ImportHooks &hooks);

} // namespace

QStringList importSummary(const ImportCounts &c)
{
    return {QString(), QString(), kRule, QStringLiteral("Ingresados: %1 de: %2").arg(c.stored).arg(c.records),
            QStringLiteral("Códigos No Encontrados: %1").arg(c.notFound),
            QStringLiteral("Registros que ya se habían ingresado: %1").arg(c.alreadyEntered), kRule};
}

QStringList notFoundSummary(const ImportCounts &c)
{
    return {kRule, QStringLiteral("Códigos No Encontrados: %1").arg(c.notFound), kRule};
}

ImportCounts importClockSheet(const QSqlDatabase &db, const ClockSheet &sheet, const ImportOptions &options, const ImportHooks &hooks)
{
    SheetSource source(sheet);
    return importRecords(db, source, sheet, options, hooks);
}

ImportCounts importClockFile(const QSqlDatabase &db, const QString &path, FirstLine firstLine, const ImportOptions &options,
                             const ImportHooks &hooks)
{
    FileSource source(path, options.format, firstLine);
    return importRecords(db, source, source.header(), options, hooks);
}

namespace {

ImportCounts importRecords(const QSqlDatabase &db, RecordSource &source, const ClockSheet &header, const ImportOptions &options,
                           const ImportHooks &hooks)
{
    auto log = [&](const QString &line) { if (hooks.log) hooks.log(line); };
    auto notFoundLog = [&](const QString &line) { if (hooks.notFound) hooks.notFound(line); };

    // The regional date format is read once, not once per record.
    ClockFormat format = options.format;
    if (format.dateFormat.isEmpty())
        format.dateFormat = regionalShortDate();

    // Every record is read before anything is stored: a file with a record
    // that cannot be read is refused whole, so the clerk corrects it and
    // loads it again without wondering which part went in. The first pass
    // also finds the dates the file covers.
    ImportCounts counts;
    QDate from, to;
    {
        source.rewind();
        ClockPunch p;
        QString readError;
        while (const QStringList *fields = source.next()) {
            ++counts.records;
            if (!readPunch(*fields, counts.records, format, &p, &readError))
                throw RuleError(readError + QLatin1Char('\n') + nothingStoredNote());
            if (!from.isValid() || p.date < from)
                from = p.date;
            if (!to.isValid() || p.date > to)
                to = p.date;
        }
    }
    if (counts.records == 0)
        throw RuleError(emptySheetRefusal());
    if (const QString firstLine = firstLineLog(header); !firstLine.isEmpty())
        log(firstLine);

    std::optional<ImportLock> lock;
    if (!options.dryRun)
        lock.emplace(db, options, hooks.waitingForLock);

    // Employees by clock code; a code 0 belongs to nobody.
    QHash<qint64, QList<Employee>> byCode;
    {
        QSqlQuery q = db::exec(db, QStringLiteral("select codmarcaje, CODEMP, hora_entrada from pers where codmarcaje <> 0"));
        while (q.next()) {
            Employee e;
            e.codemp = q.value(1).toInt();
            if (!q.value(2).isNull()) {
                const QTime t = q.value(2).toTime();
                if (t.isValid())
                    e.entryMinute = t.hour() * 60 + t.minute();
            }
            byCode[q.value(0).toLongLong()].append(e);
        }
    }

    // Punches already stored in the file's dates, and each day's first entry.
    QSet<qint64> stored;
    QHash<qint64, FirstEntry> firstEntry;
    if (from.isValid()) {
        QSqlQuery q = db::exec(db,
                               QStringLiteral("select CodEmp, Anio, Mes, Dia, H, M, Evento from regingresos "
                                              "where Fecha >= ? and Fecha < ? and CodEmp is not null"),
                               {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
        while (q.next()) {
            const QDate d(q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt());
            if (!d.isValid())
                continue;
            const int codemp = q.value(0).toInt();
            const int minute = q.value(4).toInt() * 60 + q.value(5).toInt();
            stored.insert(minuteKey(codemp, d, minute));
            if (isEntry(q.value(6).toInt())) {
                auto it = firstEntry.find(dayKey(codemp, d));
                if (it == firstEntry.end())
                    firstEntry.insert(dayKey(codemp, d), FirstEntry{minute});
                else if (minute < it->minute)
                    it->minute = minute;
            }
        }
    }
    const QTime referenceTime = options.lateReference ? *options.lateReference : lateReference(db);
    const int reference = referenceTime.hour() * 60 + referenceTime.minute();

    Writer writer(db, options.loadDate, lock ? &lock->lease() : nullptr);
    std::vector<NewPunch> pending;
    pending.reserve(options.batchRows);
    std::vector<FormerFirst> displaced;   // stored first entries the batch replaces
    int batch = 0;
    auto flush = [&] {
        if (!options.dryRun) {
            try {
                counts.stored += writer.write(pending, displaced);
            } catch (const DbError &e) {
                // The batches before this one are stored; this one is not.
                throw DbError(e.message() + QStringLiteral("\nSe guardaron %1 de %2 registros antes del error; los demás no se guardaron.")
                                                .arg(counts.stored)
                                                .arg(counts.records));
            }
        } else {
            counts.stored += int(pending.size());
        }
        pending.clear();
        displaced.clear();
        ++batch;
    };

    source.rewind();
    for (int r = 0; r < counts.records; ++r) {
        const QStringList *fields = source.next();
        if (!fields)
            throw RuleError(QStringLiteral("El archivo cambió mientras se cargaba; se guardaron %1 de %2 registros.").arg(counts.stored).arg(counts.records));
        if (hooks.progress && !hooks.progress(r + 1, counts.records)) {
            counts.stopped = true;
            break;
        }
        ClockPunch p;
        QString readError;
        if (!readPunch(*fields, r + 1, format, &p, &readError))
            throw RuleError(readError + QStringLiteral("\nEl archivo cambió mientras se cargaba; se guardaron %1 de %2 registros.")
                                            .arg(counts.stored)
                                            .arg(counts.records));
        counts.processed = r + 1;
        const auto found = byCode.constFind(p.code);
        if (found == byCode.constEnd()) {
            const QString line = QStringLiteral("Cod Reloj: ") + p.digits + QStringLiteral(" Cod. Trabajador: ") + QStringLiteral(" - ")
                                 + QStringLiteral(" NO ENCONTRADO ");
            log(line);
            notFoundLog(line);
            ++counts.notFound;
            continue;
        }
        if (found->size() > 1) {
            log(p.digits + QStringLiteral(" - ") + QStringLiteral(" VARIOS TRABAJADORES TIENEN EL MISMO CODIGO - REVISAR  "));
            ++counts.several;
            continue;
        }
        const Employee &e = found->constFirst();
        const int minute = p.time.hour() * 60 + p.time.minute();
        const qint64 key = minuteKey(e.codemp, p.date, minute);
        if (stored.contains(key)) {
            const ColumnMap &m = options.format.map;
            log(QStringLiteral("CodReloj: ") + p.digits + QStringLiteral("- Cod. Persona: ") + QString::number(e.codemp) + QStringLiteral(" - ")
                + QStringLiteral(" YA FUE INGRESADO   HORA: ") + fieldAt(*fields, m.time) + QStringLiteral(" - FECHA: ") + fieldAt(*fields, m.date));
            ++counts.alreadyEntered;
            continue;
        }
        stored.insert(key);
        int late = 0;
        if (isEntry(p.event)) {
            const qint64 day = dayKey(e.codemp, p.date);
            auto it = firstEntry.find(day);
            if (it == firstEntry.end() || minute < it->minute) {
                // An earlier entry read later takes the first's place: the
                // former first is no longer late, so a day counts its
                // lateness once.
                if (it != firstEntry.end()) {
                    if (it->batch == batch)
                        pending[it->index].late = 0;
                    else
                        displaced.push_back({e.codemp, p.date, it->minute});
                }
                firstEntry.insert(day, FirstEntry{minute, batch, pending.size()});
                late = std::max(0, minute - (e.entryMinute >= 0 ? e.entryMinute : reference));
            }
        }
        pending.push_back({std::move(p), e.codemp, late});
        if (int(pending.size()) >= options.batchRows)
            flush();
    }
    flush();

    for (const QString &line : importSummary(counts))
        log(line);
    for (const QString &line : notFoundSummary(counts))
        notFoundLog(line);
    if (options.dryRun)
        log(QStringLiteral("Prueba sin guardar: no se guardó ningún registro."));
    return counts;
}

} // namespace

} // namespace nomivar::attendance
