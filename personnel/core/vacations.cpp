#include "personnel/core/vacations.h"
#include "base/core/errors.h"
#include "base/core/holidays.h"
#include "db/core/connection.h"

#include <QSet>
#include <algorithm>
#include <QSqlQuery>

namespace nomivar::personnel {

namespace {

int settingInt(const QSqlDatabase &db, const QString &id, int fallback)
{
    bool ok = false;
    const int v = db::scalar(db, QStringLiteral("select Ubicacion from configuraciones where ID = ?"), {id}).toString().trimmed().toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

const QString kRequestSelect = QStringLiteral(
    "select v.IDVACACION, v.CODEMP, p.nombres, coalesce(d.Departamento, ''), v.Desde, v.Dias, v.Hasta, v.Retorno, v.Estado, v.Nota"
    " from vacaciones v join pers p on p.CODEMP = v.CODEMP left join deptos d on d.DEPTOID = p.DEPTO");

QList<VacationRequest> readRequests(const QSqlDatabase &db, const QString &where, const QVariantList &values, const QString &order)
{
    QSqlQuery q = db::exec(db, kRequestSelect + where + order, values);
    QList<VacationRequest> list;
    while (q.next()) {
        VacationRequest r;
        r.id = q.value(0).toInt();
        r.codemp = q.value(1).toInt();
        r.nombres = q.value(2).toString();
        r.departamento = q.value(3).toString();
        r.from = q.value(4).toDate();
        r.days = q.value(5).toInt();
        r.last = q.value(6).toDate();
        r.back = q.value(7).toDate();
        r.state = q.value(8).toString();
        r.note = q.value(9).toString();
        list << r;
    }
    return list;
}

QString dmy(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

VacationSettings readVacationSettings(const QSqlDatabase &db)
{
    VacationSettings s;
    s.daysPerYear = settingInt(db, QStringLiteral("VACACIONES_DIAS"), s.daysPerYear);
    s.minDaysWorked = settingInt(db, QStringLiteral("VACACIONES_MINIMO_DIAS"), s.minDaysWorked);
    return s;
}

QDate serviceYearStart(const QDate &hired, int year)
{
    // Always from the hiring date, never from the previous anniversary: a
    // hire on 29 February keeps the 29th in leap years.
    return hired.addYears(year - 1);
}

VacationSpan vacationSpan(const QDate &from, int days)
{
    QDate d = from;
    int counted = 0;
    for (;;) {
        if (calendar::isBusinessDay(d) && ++counted == days)
            break;
        d = d.addDays(1);
    }
    return {d, calendar::businessDayOnOrAfter(d.addDays(1))};
}

QList<ServiceYear> vacationLedger(const QDate &hired, const QDate &asOf, const QList<QDate> &awayDays, const QList<VacationRequest> &requests,
                                  const VacationSettings &settings)
{
    QList<ServiceYear> years;
    if (!hired.isValid() || !asOf.isValid())
        return years;
    const QSet<QDate> away(awayDays.cbegin(), awayDays.cend());
    for (int n = 1;; ++n) {
        ServiceYear y;
        y.number = n;
        y.from = serviceYearStart(hired, n);
        y.to = serviceYearStart(hired, n + 1).addDays(-1);
        if (y.to > asOf)
            break;
        int absent = 0;
        for (const QDate &d : away)
            if (d >= y.from && d <= y.to)
                ++absent;
        y.daysWorked = int(y.from.daysTo(y.to)) + 1 - absent;
        y.earned = y.daysWorked >= settings.minDaysWorked ? settings.daysPerYear : 0;
        y.pending = y.earned;
        years << y;
    }
    int toTake = 0;
    for (const VacationRequest &r : requests)
        toTake += r.days;
    for (ServiceYear &y : years) {
        const int take = std::min(toTake, y.pending);
        y.taken = take;
        y.pending -= take;
        toTake -= take;
    }
    // Days taken beyond what the years earned (typed before the ledger
    // existed) show on the last year as a negative balance.
    if (toTake > 0 && !years.isEmpty()) {
        years.last().taken += toTake;
        years.last().pending -= toTake;
    }
    return years;
}

int pendingDays(const QList<ServiceYear> &ledger)
{
    int sum = 0;
    for (const ServiceYear &y : ledger)
        sum += y.pending;
    return sum;
}

EmployeeLedger employeeLedger(const QSqlDatabase &db, int codemp, const QDate &asOf)
{
    QSqlQuery e = db::exec(db, QStringLiteral("select nombres, date(FechaIngreso) from pers where CODEMP = ?"), {codemp});
    if (!e.next())
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
    EmployeeLedger l;
    l.codemp = codemp;
    l.nombres = e.value(0).toString();
    l.hired = e.value(1).toDate();
    if (!l.hired.isValid())
        throw RuleError(QStringLiteral("El empleado no tiene fecha de ingreso; regístrela para llevar sus vacaciones."));
    QList<QDate> away;
    QSqlQuery q = db::exec(db, QStringLiteral("select distinct date(Fecha) from permisos where CodPersonal = ? and Tipo in ('S', 'F')"
                                              " and Fecha is not null"),
                           {codemp});
    while (q.next())
        away << q.value(0).toDate();
    l.requests = readRequests(db, QStringLiteral(" where v.CODEMP = ?"), {codemp}, QStringLiteral(" order by v.Desde, v.IDVACACION"));
    l.years = vacationLedger(l.hired, asOf.isValid() ? asOf : QDate::currentDate(), away, l.requests, readVacationSettings(db));
    return l;
}

std::optional<ServiceYear> serviceYearOf(const EmployeeLedger &ledger, const VacationRequest &request)
{
    int before = 0;
    for (const VacationRequest &r : ledger.requests)
        if (r.id != request.id && (r.from < request.from || (r.from == request.from && r.id < request.id)))
            before += r.days;
    int earned = 0;
    for (const ServiceYear &y : ledger.years) {
        earned += y.earned;
        if (earned > before)
            return y;
    }
    return std::nullopt;
}

int requestVacation(const db::Session &session, int codemp, const QDate &from, int days, const QString &note)
{
    session.detPermiso(15, true);
    const QSqlDatabase db = session.db();
    db::Transaction tx(db);
    // The employee's row is locked: two requests at once must not both fit
    // the same pending days.
    QSqlQuery e = db::exec(db, QStringLiteral("select Laborando from pers where CODEMP = ? for update"), {codemp});
    if (!e.next())
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
    if (e.value(0).toInt() != 1)
        throw RuleError(QStringLiteral("El empleado no está laborando."));
    if (!from.isValid())
        throw RuleError(QStringLiteral("Indique el primer día de vacaciones."));
    if (days < 1)
        throw RuleError(QStringLiteral("Indique por lo menos un día de vacaciones."));
    if (!calendar::isBusinessDay(from))
        throw RuleError(QStringLiteral("El %1 no es día hábil; las vacaciones empiezan en un día hábil.").arg(dmy(from)));
    const EmployeeLedger ledger = employeeLedger(db, codemp, from);
    if (days > ledger.pending())
        throw RuleError(QStringLiteral("El empleado tiene %1 día(s) de vacaciones pendientes al %2; no puede tomar %3.")
                            .arg(ledger.pending())
                            .arg(dmy(from))
                            .arg(days));
    const VacationSpan span = vacationSpan(from, days);
    for (const VacationRequest &r : ledger.requests)
        if (r.from <= span.last && from <= r.last)
            throw RuleError(QStringLiteral("Las fechas se traslapan con las vacaciones del %1 al %2.").arg(dmy(r.from), dmy(r.last)));
    const QVariant permit = db::scalar(db,
                                       QStringLiteral("select min(date(Fecha)) from permisos where CodPersonal = ? and date(Fecha) between ? and ?"),
                                       {codemp, from, span.last});
    if (!permit.isNull())
        throw RuleError(QStringLiteral("Las fechas se traslapan con un permiso del %1.").arg(dmy(permit.toDate())));
    const QString who = session.user() ? session.user()->code : QString();
    const int id = db::exec(db,
                            QStringLiteral("insert into vacaciones (CODEMP, Desde, Dias, Hasta, Retorno, Estado, Nota, hechopor, FechaRegistro)"
                                           " values (?, ?, ?, ?, ?, ?, ?, ?, now())"),
                            {codemp, from, days, span.last, span.back, kVacationRequested, note.trimmed(), who})
                       .lastInsertId()
                       .toInt();
    tx.commit();
    return id;
}

std::optional<VacationRequest> findVacationRequest(const QSqlDatabase &db, int id)
{
    const QList<VacationRequest> list = readRequests(db, QStringLiteral(" where v.IDVACACION = ?"), {id}, {});
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

VacationRequest approveVacation(const db::Session &session, int id)
{
    session.detPermiso(15, true);
    db::Transaction tx(session.db());
    db::exec(session.db(), QStringLiteral("select IDVACACION from vacaciones where IDVACACION = ? for update"), {id});
    auto r = findVacationRequest(session.db(), id);
    if (!r)
        throw RuleError(QStringLiteral("No existe la solicitud de vacaciones %1.").arg(id));
    if (r->state == kVacationApproved)
        throw RuleError(QStringLiteral("La solicitud de vacaciones %1 ya está aprobada.").arg(id));
    const QString who = session.user() ? session.user()->code : QString();
    db::exec(session.db(), QStringLiteral("update vacaciones set Estado = ?, aprobadapor = ?, FechaAprobacion = now() where IDVACACION = ?"),
             {kVacationApproved, who, id});
    tx.commit();
    r->state = kVacationApproved;
    return *r;
}

void deleteVacationRequest(const db::Session &session, int id)
{
    session.detPermiso(15, true);
    const auto r = findVacationRequest(session.db(), id);
    if (!r)
        throw RuleError(QStringLiteral("No existe la solicitud de vacaciones %1.").arg(id));
    if (r->state == kVacationApproved)
        throw RuleError(QStringLiteral("La solicitud de vacaciones %1 ya está aprobada; no se puede eliminar.").arg(id));
    db::exec(session.db(), QStringLiteral("delete from vacaciones where IDVACACION = ? and Estado <> ?"), {id, kVacationApproved});
}

QList<VacationRequest> vacationsInMonth(const QSqlDatabase &db, int year, int month, std::optional<int> depto)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        throw RuleError(QStringLiteral("Mes no válido."));
    return vacationsBetween(db, first, first.addMonths(1).addDays(-1), depto);
}

QList<VacationRequest> vacationsBetween(const QSqlDatabase &db, const QDate &from, const QDate &to, std::optional<int> depto)
{
    QString where = QStringLiteral(" where v.Desde <= ? and v.Hasta >= ?");
    QVariantList values{to, from};
    if (depto) {
        where += QStringLiteral(" and p.DEPTO = ?");
        values << *depto;
    }
    return readRequests(db, where, values, QStringLiteral(" order by d.orden, d.Departamento, p.nombres, v.Desde"));
}

int vacationDaysBetween(const VacationRequest &request, const QDate &from, const QDate &to)
{
    int days = 0;
    for (QDate d = std::max(request.from, from); d <= std::min(request.last, to); d = d.addDays(1))
        if (calendar::isBusinessDay(d))
            ++days;
    return days;
}

} // namespace nomivar::personnel
