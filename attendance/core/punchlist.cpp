#include "attendance/core/punchlist.h"
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/session.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportformat.h"
#include "reports/core/reportquery.h"

#include <QSqlQuery>

namespace nomivar::reports {

namespace {

// The punch tabs belong to the personnel window: whoever may open it may
// print what its tabs show.
constexpr int kPersonnelRead = 14;
// The attendance reports window.
constexpr int kPunchReports = 16;

// The weekday as the punch tab "Ingresos por fecha" shows it.
QString weekdayName(const QDate &d)
{
    static const char *const names[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
    return d.isValid() ? QString::fromUtf8(names[d.dayOfWeek() - 1]) : QString();
}

// "07:45" of a punch's time.
QString hourMinute(const QVariant &hora)
{
    QTime t = hora.toDateTime().time();
    if (!t.isValid())
        t = hora.toTime();
    return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

// The month grid of punches as the attendance grid shows it: the grid's own
// rows (its query, its lateness after the kept reference), with the grid's
// filter applied. Beside the grid's fields the print gets each punch's time
// as "hh:mm", in `hhora` and in `hdia1` ... `hdia31` (the punch's day, empty
// in the others), and `mintarde`, the day's lateness on the row of its first
// entry, so the page can sum it per employee and in all.
ReportData punchGrid(db::Session &s, const ReportArgs &args)
{
    const QDate today = QDate::currentDate();
    const int year = args.year.value_or(today.year());
    const int month = args.month.value_or(today.month());
    const QTime reference = attendance::lateReference(s.db());
    std::unique_ptr<db::Dataset> grid = attendance::makeAttendanceGrid(s);
    attendance::loadAttendanceGrid(*grid, year, month, args.fromMinute, args.toMinute, reference.hour() * 60 + reference.minute());

    ReportDataset ds;
    ds.name = QStringLiteral("marcaje1");
    const QStringList gridFields{QStringLiteral("CODEMP"), QStringLiteral("nombres"), QStringLiteral("Anio"),   QStringLiteral("Mes"),
                                 QStringLiteral("shora"),  QStringLiteral("Evento"),  QStringLiteral("CodRef"), QStringLiteral("mint")};
    ds.fields = gridFields;
    for (int d = 1; d <= 31; ++d)
        ds.fields << QStringLiteral("dia%1").arg(d);
    ds.fields << QStringLiteral("Dia") << QStringLiteral("Fecha") << QStringLiteral("Hora") << QStringLiteral("hhora")
              << QStringLiteral("mintarde");
    for (int d = 1; d <= 31; ++d)
        ds.fields << QStringLiteral("hdia%1").arg(d);
    for (int r = 0; r < grid->rowCount(); ++r) {
        QVariantList row;
        for (const QString &f : gridFields)
            row << grid->valueAt(r, f);
        row[gridFields.indexOf(QStringLiteral("mint"))] = grid->valueAt(r, QStringLiteral("mint")).toLongLong();   // whole minutes
        for (int d = 1; d <= 31; ++d)
            row << grid->valueAt(r, QStringLiteral("dia%1").arg(d));
        const int day = grid->valueAt(r, QStringLiteral("Dia")).toInt();
        const QString time = hourMinute(grid->valueAt(r, QStringLiteral("Hora")));
        row << day << grid->valueAt(r, QStringLiteral("Fecha")) << grid->valueAt(r, QStringLiteral("Hora")) << time
            << grid->valueAt(r, QStringLiteral("mintarde")).toInt();
        for (int d = 1; d <= 31; ++d)
            row << (d == day ? time : QString());
        ds.rows << row;
    }
    applyGridFilter(ds, args.filter);
    ReportData data = withCompany(s.db(), {ds});
    data.variables.insert(QStringLiteral("anio"), year);
    data.variables.insert(QStringLiteral("mes"), month);
    data.variables.insert(QStringLiteral("cmes"), monthCaps(month));
    data.variables.insert(QStringLiteral("hora_ref_tarde"), reference.toString(QStringLiteral("HH:mm")));
    return data;
}

} // namespace

ReportData punchListData(db::Session &session, const ReportArgs &args)
{
    requireEmployee(args);
    QDate from = args.from, to = args.to;
    if (!from.isValid() || !to.isValid()) {
        if (!args.year || !args.month)
            throw RuleError(QStringLiteral("Indique las fechas inicial y final, o el año y el mes de los ingresos."));
        from = QDate(*args.year, *args.month, 1);
        to = from.addMonths(1).addDays(-1);
    }
    if (to < from)
        throw RuleError(QStringLiteral("La fecha final es anterior a la inicial."));
    const QSqlDatabase db = session.db();

    QSqlQuery who = db::exec(db, QStringLiteral("select e.CODEMP, e.nombres, d.Departamento from pers e"
                                                " left join deptos d on d.DEPTOID = e.DEPTO where e.CODEMP = ?"),
                             {*args.employee});
    if (!who.next())
        throw RuleError(QStringLiteral("No hay ningún registro seleccionado ..."));

    ReportDataset ds;
    ds.name = QStringLiteral("ingresos");
    ds.fields = QStringList{QStringLiteral("Fecha"),   QStringLiteral("Dia"),    QStringLiteral("Hora"),
                            QStringLiteral("Maquina"), QStringLiteral("Evento"), QStringLiteral("CODIGO")};
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select Fecha, Hora, H, M, S, Maquina, Evento, CODIGO from regingresos"
                                          " where CodEmp = ? and Fecha >= ? and Fecha < ? order by Fecha, H, M, S, CODIGO"),
                           {*args.employee, QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
    while (q.next()) {
        const QDate date = q.value(0).toDate();
        // H, M and S are what the import read; Hora may hold a date part.
        const QTime time = q.value(2).isNull() ? q.value(1).toTime() : QTime(q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt());
        ds.rows << QVariantList{date,
                                weekdayName(date),
                                time.toString(QStringLiteral("HH:mm:ss")),
                                q.value(5).toString(),
                                q.value(6).toInt() == 1 ? QStringLiteral("Entrada") : QStringLiteral("Salida"),
                                q.value(7).toInt()};
    }

    ReportData data;
    data.datasets << ds << companyDataset(db);
    data.variables.insert(QStringLiteral("CODEMP"), who.value(0).toInt());
    data.variables.insert(QStringLiteral("nombres"), who.value(1).toString());
    data.variables.insert(QStringLiteral("Departamento"), who.value(2).toString());
    data.variables.insert(QStringLiteral("desde"), from);
    data.variables.insert(QStringLiteral("hasta"), to);
    return data;
}

void registerPunchListReports()
{
    registerReport({QStringLiteral("ingresos_empleado"), QStringLiteral("rptIngresosEmpleado"),
                    QStringLiteral("--employee CODEMP (--from FECHA --to FECHA | --year A --month M)"), kPersonnelRead,
                    punchListData});
    registerReport(reportEntry("marcaje1", "rptMarcaje1", "--year Y --month M [--filter TEXT]", kPunchReports, punchGrid));
}

} // namespace nomivar::reports
