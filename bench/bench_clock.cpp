// Clock import on a year-sized file: 100,000 punches of 300 employees.
// Prints the import time, the statements sent per punch, the ratio to a
// bulk load of the same rows into an empty copy of the table, and the time
// of a second import of the same file (every punch already stored).
#include "attendance/core/clockimport.h"
#include "db/core/connection.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

using namespace nomivar;
using namespace nomivar::attendance;

namespace {

constexpr int kEmployees = 300;
constexpr int kPunches = 100000;

qint64 questions(const QSqlDatabase &db)
{
    QSqlQuery q = db::exec(db, QStringLiteral("show session status like 'Questions'"));
    return q.next() ? q.value(1).toLongLong() : 0;
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("%s %.4f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!test::serverConfigured()) {
        std::fprintf(stderr, "NOMIVAR_TEST_DB_HOST no está definido\n");
        return 1;
    }
    test::TestDb t;
    const QSqlDatabase db = t.db();
    {
        QString sql = QStringLiteral("insert into pers (nombres, codmarcaje, Laborando) values ");
        for (int e = 1; e <= kEmployees; ++e)
            sql += QStringLiteral("%1('EMPLEADO %2', %2, 1)").arg(e > 1 ? QStringLiteral(",") : QString()).arg(e);
        db::exec(db, sql);
    }

    // Four punches a day per employee, day after day, in clock order.
    QTemporaryDir dir;
    const QString clockPath = dir.filePath(QStringLiteral("reloj.csv"));
    {
        QFile f(clockPath);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        out << "Reloj,Codigo,Evento,Fecha,Hora\n";
        const QTime times[] = {QTime(7, 2), QTime(12, 1), QTime(13, 0), QTime(17, 4)};
        int n = 0;
        for (QDate d(2023, 1, 1); n < kPunches; d = d.addDays(1))
            for (int slot = 0; slot < 4 && n < kPunches; ++slot)
                for (int e = 1; e <= kEmployees && n < kPunches; ++e, ++n)
                    out << (e % 3 + 1) << ',' << e << ',' << (slot % 2 ? 2 : 1) << ',' << d.toString(QStringLiteral("dd/MM/yyyy")) << ','
                        << times[slot].addSecs(e % 50).toString(QStringLiteral("HH:mm:ss")) << '\n';
    }

    ImportOptions options;
    options.format = clockPreset(QStringLiteral("reloj")).format;
    options.format.dateFormat = QStringLiteral("dd/MM/yyyy");

    QElapsedTimer timer;
    timer.start();
    // Read as the tool and the window read it: the first line detected.
    const ClockSheet sheet = readClockSheet(clockPath, options.format, FirstLine::Detect);
    const qint64 before = questions(db);
    const ImportCounts first = importClockSheet(db, sheet, options, {});
    const qint64 statements = questions(db) - before - 1;
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    if (first.stored != kPunches) {
        std::fprintf(stderr, "se guardaron %d de %d marcajes\n", first.stored, kPunches);
        return 1;
    }
    figure("clock_import_seconds", importSeconds, "s");
    figure("clock_statements_per_punch", double(statements) / kPunches, "statements");

    // The same rows, as stored, loaded in bulk into an empty copy.
    const QString loadPath = dir.filePath(QStringLiteral("filas.tsv"));
    {
        QFile f(loadPath);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        QSqlQuery q = db::exec(db, QStringLiteral("select Fecha, Dia, Mes, Anio, Hora, H, M, S, hmin, CodEmp, Maquina, Evento, FeIngreso, tarde, "
                                                  "minutos_atrasados from regingresos"));
        while (q.next()) {
            for (int c = 0; c < 15; ++c) {
                const QVariant v = q.value(c);
                out << (c ? "\t" : "")
                    << (v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : v.toString());
            }
            out << '\n';
        }
    }
    db::exec(db, QStringLiteral("create table regingresos_copia like regingresos"));
    const QString columns = QStringLiteral("(Fecha, Dia, Mes, Anio, Hora, H, M, S, hmin, CodEmp, Maquina, Evento, FeIngreso, tarde, minutos_atrasados)");
    double bulkSeconds = 0;
    {
        QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench-local-infile"));
        const db::ConnectionParams p = t.params();
        local.setHostName(p.host);
        local.setPort(p.port);
        local.setUserName(p.user);
        local.setPassword(p.password);
        local.setDatabaseName(p.database);
        local.setConnectOptions(QStringLiteral("MYSQL_OPT_LOCAL_INFILE=1"));
        bool loaded = false;
        if (local.open()) {
            QSqlQuery q(local);
            timer.restart();
            loaded = q.exec(QStringLiteral("load data local infile '%1' into table regingresos_copia %2").arg(loadPath, columns));
            bulkSeconds = timer.nsecsElapsed() / 1e9;
            if (!loaded)
                std::fprintf(stderr, "LOAD DATA LOCAL INFILE rechazado: %s\n", qPrintable(q.lastError().text()));
            local.close();
        }
        if (!loaded) {
            // Without local files: the same rows in one multi-row insert.
            db::exec(db, QStringLiteral("truncate table regingresos_copia"));
            timer.restart();
            db::exec(db, QStringLiteral("insert into regingresos_copia %1 select Fecha, Dia, Mes, Anio, Hora, H, M, S, hmin, CodEmp, Maquina, "
                                        "Evento, FeIngreso, tarde, minutos_atrasados from regingresos")
                             .arg(columns));
            bulkSeconds = timer.nsecsElapsed() / 1e9;
            std::printf("clock_bulk_method insert_select 0 -\n");
        } else {
            std::printf("clock_bulk_method load_data_local_infile 1 -\n");
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-local-infile"));
    const int copied = db::scalar(db, QStringLiteral("select count(*) from regingresos_copia")).toInt();
    if (copied != kPunches) {
        std::fprintf(stderr, "la copia tiene %d filas\n", copied);
        return 1;
    }
    figure("clock_bulk_load_seconds", bulkSeconds, "s");
    figure("clock_vs_load_data_ratio", importSeconds / bulkSeconds, "x");

    // The same file again: every punch is already there.
    timer.restart();
    const ClockSheet again = readClockSheet(clockPath, options.format, FirstLine::Detect);
    const ImportCounts second = importClockSheet(db, again, options, {});
    const double reimportSeconds = timer.nsecsElapsed() / 1e9;
    if (second.alreadyEntered != kPunches || second.stored != 0) {
        std::fprintf(stderr, "la segunda carga guardó %d\n", second.stored);
        return 1;
    }
    figure("clock_reimport_seconds", reimportSeconds, "s");
    figure("clock_reimport_vs_import_ratio", reimportSeconds / importSeconds, "x");
    return 0;
}
