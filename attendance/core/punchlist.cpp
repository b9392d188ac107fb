#include "attendance/core/punchlist.h"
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

// The month grid of punches, one column per day, as the attendance grid
// shows it.
ReportData punchGrid(db::Session &s, const ReportArgs &args)
{
    const QDate today = QDate::currentDate();
    const int year = args.year.value_or(today.year());
    const int month = args.month.value_or(today.month());
    Cols c = qualified(QStringLiteral("g"), {QStringLiteral("CODEMP"), QStringLiteral("nombres"), QStringLiteral("Anio"),
                                             QStringLiteral("Mes"), QStringLiteral("shora"), QStringLiteral("Evento"),
                                             QStringLiteral("CodRef"), QStringLiteral("mint")});
    for (int d = 1; d <= 31; ++d)
        c << Col{QStringLiteral("dia%1").arg(d), QStringLiteral("CASE WHEN g.Dia = %1 THEN g.shora ELSE 0 END").arg(d)};
    c << qualified(QStringLiteral("g"), {QStringLiteral("Dia"), QStringLiteral("Fecha"), QStringLiteral("Hora")});
    const QString rest = QStringLiteral(
        " FROM (SELECT e.CODEMP, e.nombres, r.Anio, r.Mes, r.Evento, dp.CodRef, r.Dia, r.Fecha, r.Hora,"
        "        COALESCE(r.H, HOUR(r.Hora)) AS shora, SUM(r.hmin - ?) AS mint"
        "       FROM deptos dp JOIN pers e ON e.DEPTO = dp.DEPTOID"
        "       LEFT JOIN regingresos r ON r.CodEmp = e.CODEMP"
        "       WHERE e.Laborando = 1 AND r.Anio = ? AND r.Mes = ? AND r.hmin BETWEEN ? AND ?"
        "       GROUP BY e.CODEMP, e.nombres, r.Anio, r.Mes, r.Evento, dp.CodRef, r.Dia,"
        "                COALESCE(r.H, HOUR(r.Hora)), r.Fecha, r.Hora) g"
        " ORDER BY g.nombres, g.Anio, g.Mes, g.Dia, g.shora, g.Evento, g.CODEMP");
    ReportDataset ds = select(s.db(), QStringLiteral("marcaje1"), c, rest,
                              {args.fromMinute, year, month, args.fromMinute, args.toMinute});
    applyGridFilter(ds, args.filter);
    ReportData data = withCompany(s.db(), {ds});
    data.variables.insert(QStringLiteral("anio"), year);
    data.variables.insert(QStringLiteral("mes"), month);
    data.variables.insert(QStringLiteral("cmes"), monthCaps(month));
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
