// Clock punches from the command line: import a clock file, list an
// employee's punches, move the dates of a range of punches.
#include "attendance/core/clockimport.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "cli/cli.h"
#include "db/core/connection.h"

#include <QSqlQuery>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

// Options every command may take besides its own; refuseOthers lets them through whatever their
// value.
const QStringList kConnectionOptions{QStringLiteral("host"),    QStringLiteral("port"),     QStringLiteral("socket"),
                                     QStringLiteral("database"), QStringLiteral("db-user"), QStringLiteral("user"),
                                     QStringLiteral("settings"), QStringLiteral("help")};

// Checks each given option against declared, which follows the Command convention. A bare name is
// a flag and passes only with the value 1 that a bare --flag stores, so --dry-run=yes is refused.
// A name declared with '=' passes with any value.
void refuseOthers(const Args &args, const QStringList &declared)
{
    for (auto it = args.options.cbegin(); it != args.options.cend(); ++it) {
        if (kConnectionOptions.contains(it.key()))
            continue;
        if (declared.contains(it.key()) && it.value() == u"1")
            continue;   // a flag
        if (declared.contains(it.key() + QLatin1Char('=')))
            continue;
        throw UsageError(QStringLiteral("Opción desconocida: --%1").arg(it.key()));
    }
}

// Required and year-first only, unlike the audit commands: a missing option fails in required, and
// a day-first date is refused.
QDate dateOption(const Args &args, const QString &name)
{
    const QString text = args.required(name);
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError(QStringLiteral("--%1 debe ser una fecha AAAA-MM-DD: %2").arg(name, text));
    return d;
}

// "code=1,date=3,time=4,clock=0,event=2": the keys given replace those of
// the base map.
attendance::ColumnMap parsedMap(const QString &text, attendance::ColumnMap map)
{
    // SkipEmptyParts lets code=1,,date=3 or a trailing comma through; a text of only commas is
    // still empty.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw UsageError(QStringLiteral("--map está vacío"));
    for (const QString &part : parts) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = part.section(QLatin1Char('='), 1).trimmed();
        bool ok = false;
        const int column = value.toInt(&ok);
        // A part with no '=' or a column outside 0..999 is refused. A key given twice keeps its
        // last value, so code=1,code=2 sets code to 2.
        if (!ok || column < 0 || column > 999 || !part.contains(QLatin1Char('=')))
            throw UsageError(QStringLiteral("--map: columna no válida en \"%1\"").arg(part));
        if (key == u"code")
            map.code = column;
        else if (key == u"date")
            map.date = column;
        else if (key == u"time")
            map.time = column;
        else if (key == u"clock")
            map.clock = column;
        else if (key == u"event")
            map.event = column;
        else
            throw UsageError(QStringLiteral("--map: campo desconocido \"%1\" (code, date, time, clock, event)").arg(key));
    }
    return map;
}

// Shared by the registration and clockImport's own check, so both accept the same names.
const QStringList kImportOptions{QStringLiteral("preset="),   QStringLiteral("map="),         QStringLiteral("no-clock"),
                                 QStringLiteral("no-event"),  QStringLiteral("date-format="), QStringLiteral("dry-run"),
                                 QStringLiteral("first-line=")};

int clockImport(Context &ctx)
{
    // Unknown options are refused before the positional check and before any permission or file
    // work.
    refuseOthers(ctx.args, kImportOptions);
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique un archivo: clock import ARCHIVO"));
    if (ctx.args.has(QStringLiteral("preset")) && ctx.args.has(QStringLiteral("map")))
        throw UsageError(QStringLiteral("Use --preset o --map, no ambos"));
    // The import permission is asked for before the options are built or the file is opened.
    ctx.session.detPermiso(attendance::kPermImport);

    attendance::ImportOptions options;
    try {
        // Without --preset the reloj preset is used. The RuleError that clockPreset throws for an
        // unknown name becomes a usage error, exit code 2.
        options.format = attendance::clockPreset(ctx.args.value(QStringLiteral("preset"), QStringLiteral("reloj"))).format;
    } catch (const RuleError &e) {
        throw UsageError(e.message());
    }
    if (ctx.args.has(QStringLiteral("map")))
        options.format.map = parsedMap(ctx.args.value(QStringLiteral("map")), options.format.map);
    if (ctx.args.has(QStringLiteral("no-clock")))
        options.format.map.useClock = false;
    if (ctx.args.has(QStringLiteral("no-event")))
        options.format.map.useEvent = false;
    if (ctx.args.has(QStringLiteral("date-format"))) {
        const QString f = ctx.args.required(QStringLiteral("date-format"));
        // Only the presence of the letters d, M and y is checked, so yyyy-MM-dd and d-M-yy both
        // pass.
        if (!f.contains(QLatin1Char('d')) || !f.contains(QLatin1Char('M')) || !f.contains(QLatin1Char('y')))
            throw UsageError(QStringLiteral("--date-format debe tener día, mes y año (por ejemplo dd/MM/yyyy): %1").arg(f));
        options.format.dateFormat = f;
    }
    options.dryRun = ctx.args.has(QStringLiteral("dry-run"));

    attendance::FirstLine firstLine = attendance::FirstLine::Detect;
    // A word that parseFirstLine does not accept becomes a usage error naming it.
    if (ctx.args.has(QStringLiteral("first-line"))
        && !attendance::parseFirstLine(ctx.args.required(QStringLiteral("first-line")), &firstLine))
        throw UsageError(QStringLiteral("--first-line: detectar, titulos o registro: %1").arg(ctx.args.value(QStringLiteral("first-line"))));
    attendance::ImportHooks hooks;
    // Each line of the import log and its summary is written to standard output as it comes.
    hooks.log = [&](const QString &line) { ctx.out << line << "\n"; };
    attendance::importClockFile(ctx.session.db(), ctx.args.positionals.first(), firstLine, options, hooks);
    return 0;
}

int clockList(Context &ctx)
{
    refuseOthers(ctx.args, {QStringLiteral("employee="), QStringLiteral("from="), QStringLiteral("to=")});
    if (!ctx.args.positionals.isEmpty())
        throw UsageError(QStringLiteral("clock list no recibe valores sueltos: %1").arg(ctx.args.positionals.join(QLatin1Char(' '))));
    const int codemp = ctx.args.intValue(QStringLiteral("employee"));
    const QDate from = dateOption(ctx.args, QStringLiteral("from"));
    const QDate to = dateOption(ctx.args, QStringLiteral("to"));
    // Equal dates list a single day.
    if (to < from)
        throw UsageError(QStringLiteral("--to es anterior a --from"));
    ctx.session.detPermiso(attendance::kPermAttendanceReport);
    auto ds = attendance::makePunchesByDate(ctx.session);
    attendance::loadPunchesByDate(*ds, codemp, from, to);
    ctx.out << "CODIGO,Fecha,Dia,Hora,Maquina,Evento,FeIngreso\n";
    for (int r = 0; r < ds->rowCount(); ++r) {
        QString machine = ds->valueAt(r, QStringLiteral("Maquina")).toString();
        // Commas in the machine name become spaces so each row keeps seven columns; the other
        // fields are written without quoting.
        machine.replace(QLatin1Char(','), QLatin1Char(' '));
        ctx.out << ds->valueAt(r, QStringLiteral("CODIGO")).toString() << ','
                << ds->valueAt(r, QStringLiteral("Fecha")).toDate().toString(QStringLiteral("yyyy-MM-dd")) << ','
                << ds->valueAt(r, QStringLiteral("dia")).toString() << ','
                << ds->valueAt(r, QStringLiteral("Hora")).toTime().toString(QStringLiteral("HH:mm:ss")) << ',' << machine << ','
                << ds->valueAt(r, QStringLiteral("evento")).toString() << ','
                << ds->valueAt(r, QStringLiteral("FeIngreso")).toDate().toString(QStringLiteral("yyyy-MM-dd")) << "\n";
    }
    return 0;
}

int clockShift(Context &ctx)
{
    refuseOthers(ctx.args, {QStringLiteral("first-code="), QStringLiteral("last-code="), QStringLiteral("days=")});
    if (!ctx.args.positionals.isEmpty())
        throw UsageError(QStringLiteral("clock shift no recibe valores sueltos: %1").arg(ctx.args.positionals.join(QLatin1Char(' '))));
    const int first = ctx.args.intValue(QStringLiteral("first-code"));
    const int last = ctx.args.intValue(QStringLiteral("last-code"));
    const int days = ctx.args.intValue(QStringLiteral("days"));
    // 36600 days is about a century either way; a larger shift is refused before any punch is
    // read.
    if (days < -36600 || days > 36600)
        throw UsageError(QStringLiteral("--days fuera de rango: %1").arg(days));
    // Picks the punch codes from first to last code and shifts their dates; the count printed is
    // what shiftPunchDates reports.
    const int moved = attendance::shiftPunchDates(ctx.session, attendance::punchCodesBetween(ctx.session.db(), first, last), days);
    ctx.out << moved << "\n";
    return 0;
}

// Each option list matches the one its command passes to refuseOthers.
Registrar reg{
    {{QStringLiteral("clock"), QStringLiteral("import")},
     QStringLiteral("clock import ARCHIVO [--preset reloj|attlog|checkinout | --map code=1,date=3,time=4,clock=0,event=2] [--no-clock] "
                    "[--no-event] [--date-format F] [--first-line detectar|titulos|registro] [--dry-run]  "
                    "(escribe el registro de la carga y su resumen; sin --first-line, la primera línea es de títulos cuando "
                    "no se lee como un marcaje)"),
     true, clockImport, kImportOptions},
    {{QStringLiteral("clock"), QStringLiteral("list")},
     QStringLiteral("clock list --employee CODEMP --from AAAA-MM-DD --to AAAA-MM-DD  (CSV de los marcajes)"), true, clockList,
     {QStringLiteral("employee="), QStringLiteral("from="), QStringLiteral("to=")}},
    {{QStringLiteral("clock"), QStringLiteral("shift")},
     QStringLiteral("clock shift --first-code A --last-code B --days N  (mueve la fecha de esos marcajes; escribe cuántos)"), true, clockShift,
     {QStringLiteral("first-code="), QStringLiteral("last-code="), QStringLiteral("days=")}},
};

} // namespace
