#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "db/core/connection.h"

#include <QSqlQuery>
#include <QTime>

namespace nomivar::attendance {

namespace {

// Spanish weekday abbreviations, whatever language the server speaks.
const char *const kWeekday = "elt(dayofweek(%1), 'dom', 'lun', 'mar', 'mié', 'jue', 'vie', 'sáb')";

QString weekday(const QString &expr) { return QString::fromUtf8(kWeekday).arg(expr); }

void requirePermission(db::Dataset &ds, const db::Session *s, int code)
{
    auto &h = ds.hooks();
    h.beforeInsert = [s, code](db::Dataset &) { s->detPermiso(code); };
    h.beforeEdit = [s, code](db::Dataset &) { s->detPermiso(code); };
    h.beforeDelete = [s, code](db::Dataset &) { s->detPermiso(code); };
}

int dayNumber(const QDate &d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

} // namespace

QString punchTimeText(const QVariant &hora)
{
    if (hora.isNull())
        return {};
    const QTime t = hora.metaType().id() == QMetaType::QTime ? hora.toTime() : hora.toDateTime().time();
    if (!t.isValid())
        return {};
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(h12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
}

QString eventCaption(const QVariant &event)
{
    return event.toInt() == 1 ? QStringLiteral("Entrada") : QStringLiteral("Salida");
}

namespace {
const QString kLateReferenceId = QStringLiteral("HORA_REF_TARDE");
}

QTime lateReference(const QSqlDatabase &db)
{
    const QString text = db::scalar(db, QStringLiteral("select Ubicacion from configuraciones where ID = ?"), {kLateReferenceId}).toString();
    int minute = 0;
    if (!minuteOfDay(text, &minute))
        return QTime(7, 0);
    return QTime(minute / 60, minute % 60);
}

void saveLateReference(const QSqlDatabase &db, const QTime &time)
{
    db::exec(db, QStringLiteral("insert into configuraciones (ID, Ubicacion) values (?, ?) on duplicate key update Ubicacion = values(Ubicacion)"),
             {kLateReferenceId, time.toString(QStringLiteral("HH:mm"))});
}

std::unique_ptr<db::Dataset> makeAttendanceGrid(const db::Session &session)
{
    QString days;
    for (int d = 1; d <= 31; ++d)
        days += QStringLiteral(" max(case when r.Dia = %1 then r.H else 0 end) as dia%1,").arg(d);
    // The day's first entry of each employee (event 1, or none recorded).
    const QString sql =
        QStringLiteral("select p.CODEMP, p.nombres, r.Anio, r.Mes, r.Dia, r.H as shora, r.Fecha, r.Hora, sum(r.hmin - :INI) as mint, r.Evento,")
        + days
        + QStringLiteral(" d.CodRef,"
                         " max(case when r.Evento in (0, 1) and r.hmin = f.primera"
                         " then greatest(0, r.hmin - coalesce(hour(p.hora_entrada) * 60 + minute(p.hora_entrada), :REF)) else 0 end) as mintarde"
                         " from regingresos r"
                         " join pers p on p.CODEMP = r.CodEmp"
                         " join deptos d on d.DEPTOID = p.DEPTO"
                         " left join (select CodEmp, Dia, min(hmin) as primera from regingresos"
                         "   where Anio = :ANIO and Mes = :MES and Evento in (0, 1) and hmin between :INI and :FIN"
                         "   group by CodEmp, Dia) f on f.CodEmp = r.CodEmp and f.Dia = r.Dia"
                         " where p.Laborando = 1 and r.Anio = :ANIO and r.Mes = :MES and r.hmin between :INI and :FIN"
                         " group by p.CODEMP, r.Anio, r.Mes, r.Evento, d.CodRef, r.Dia, r.H, r.Fecha, r.Hora"
                         // The punch's time and the employee's code only settle
                         // ties: punches of one hour in the order they were made,
                         // two employees of one name each together.
                         " order by p.nombres, r.Anio, r.Mes, r.Dia, r.H, r.Evento, r.Hora, p.CODEMP");
    return std::make_unique<db::Dataset>(session.db(), sql);
}

void loadAttendanceGrid(db::Dataset &grid, int year, int month, int startMinute, int endMinute, int lateReference)
{
    grid.setParam(QStringLiteral("ANIO"), year);
    grid.setParam(QStringLiteral("MES"), month);
    grid.setParam(QStringLiteral("INI"), startMinute);
    grid.setParam(QStringLiteral("FIN"), endMinute);
    grid.setParam(QStringLiteral("REF"), lateReference);
    grid.close();
    grid.open();
}

QList<int> weekendDays(int year, int month)
{
    QList<int> days;
    const QDate first(year, month, 1);
    for (int d = 1; first.isValid() && d <= first.daysInMonth(); ++d)
        if (QDate(year, month, d).dayOfWeek() >= 6)
            days << d;
    return days;
}

bool minuteOfDay(const QString &text, int *minute)
{
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    if (!t.isValid())
        return false;
    *minute = t.hour() * 60 + t.minute();
    return true;
}

QStringList departmentChoices(const QSqlDatabase &db)
{
    QStringList list{showAll()};
    QSqlQuery q = db::exec(db, QStringLiteral("select CodRef, Departamento from deptos order by Departamento"));
    while (q.next())
        list << q.value(0).toString() + QLatin1Char('-') + q.value(1).toString();
    return list;
}

QString departmentFilter(const QString &choice)
{
    if (choice == showAll() || choice.isEmpty())
        return {};
    QString code = choice.section(QLatin1Char('-'), 0, 0).trimmed();
    code.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("codref = '") + code + QLatin1Char('\'');
}

std::unique_ptr<db::Dataset> makePunchesByDate(const db::Session &session)
{
    return std::make_unique<db::Dataset>(
        session.db(), QStringLiteral("select Fecha, ") + weekday(QStringLiteral("Fecha"))
                          + QStringLiteral(" as dia, Hora, Maquina, if(Evento = 1, 'Entrada', 'Salida') as evento, FeIngreso, CODIGO"
                                           " from regingresos where CodEmp = :CODEMP and Fecha >= :DESDE and Fecha < :HASTA"
                                           " order by Fecha, CODIGO, H, M, S"));
}

void loadPunchesByDate(db::Dataset &ds, int codemp, const QDate &from, const QDate &to)
{
    ds.setParam(QStringLiteral("CODEMP"), codemp);
    ds.setParam(QStringLiteral("DESDE"), QDateTime(from, QTime(0, 0)));
    ds.setParam(QStringLiteral("HASTA"), QDateTime(to.addDays(1), QTime(0, 0)));
    ds.close();
    ds.open();
}

std::unique_ptr<db::Dataset> makePunchesByMonth(const db::Session &session)
{
    QString columns;
    for (int d = 1; d <= 31; ++d)
        columns += QStringLiteral(", if(x.coddia = %1, time(r.Hora), null) as d%2").arg(d).arg(d, 2, 10, QLatin1Char('0'));
    const QString first = QStringLiteral("(makedate(:ANIO, 1) + interval (:MES - 1) month)");
    const QString sql = QStringLiteral("select x.Fecha, ") + weekday(QStringLiteral("x.Fecha"))
                        + QStringLiteral(" as dia, dayofweek(x.Fecha) as ndia, x.coddia") + columns
                        + QStringLiteral(" from (select coddia, if(coddia <= day(last_day(%1)), %1 + interval (coddia - 1) day, null) as Fecha"
                                         " from dias) x"
                                         " left join regingresos r on r.CodEmp = :CODEMP and r.Anio = :ANIO and r.Mes = :MES and r.Dia = x.coddia"
                                         " order by x.coddia, r.CODIGO")
                              .arg(first);
    return std::make_unique<db::Dataset>(session.db(), sql);
}

void loadPunchesByMonth(db::Dataset &ds, int codemp, int year, int month)
{
    ds.setParam(QStringLiteral("CODEMP"), codemp);
    ds.setParam(QStringLiteral("ANIO"), year);
    ds.setParam(QStringLiteral("MES"), month);
    ds.close();
    ds.open();
}

const QList<QPair<QString, QString>> &permitKinds()
{
    static const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("G"), QStringLiteral("Permiso con goce de salario")},
        {QStringLiteral("S"), QStringLiteral("Permiso SIN goce de salario")},
        {QStringLiteral("F"), QStringLiteral("Falta")},
        {QStringLiteral("T"), QStringLiteral("Llegada Tarde")},
    };
    return kinds;
}

std::unique_ptr<db::Dataset> makePermits(const db::Session &session)
{
    auto ds = std::make_unique<db::Dataset>(
        session.db(), QStringLiteral("select ID, CodPersonal, Fecha, Hora, Motivo, GoceDeSalario, AutorizadoPor, Anio, Mes, Dia, Categoria, Tipo"
                                     " from permisos where CodPersonal = :COD"
                                     " and year(Fecha) * 10000 + month(Fecha) * 100 + day(Fecha) between :DESDE and :HASTA"
                                     " order by Fecha, ID"));
    ds->setTable(QStringLiteral("permisos"), QStringLiteral("ID"),
                 {QStringLiteral("ID"), QStringLiteral("CodPersonal"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Motivo"),
                  QStringLiteral("GoceDeSalario"), QStringLiteral("AutorizadoPor"), QStringLiteral("Anio"), QStringLiteral("Mes"),
                  QStringLiteral("Dia"), QStringLiteral("Categoria"), QStringLiteral("Tipo")});
    requirePermission(*ds, &session, kPermPermits);
    auto &h = ds->hooks();
    h.afterInsert = [](db::Dataset &d) {
        const QDate today = QDate::currentDate();
        d.setValue(QStringLiteral("Fecha"), QDateTime(today, QTime(0, 0)));
        d.setValue(QStringLiteral("Anio"), today.year());
        d.setValue(QStringLiteral("Mes"), today.month());
        d.setValue(QStringLiteral("Dia"), today.day());
        d.setValue(QStringLiteral("GoceDeSalario"), 1);
        d.setValue(QStringLiteral("CodPersonal"), d.param(QStringLiteral("COD")));
        d.setValue(QStringLiteral("Categoria"), 0);
        d.setValue(QStringLiteral("Tipo"), QStringLiteral("G"));
    };
    h.beforePost = [&session](db::Dataset &d) {
        // Checked again at the save itself: the rights may have changed.
        session.detPermiso(kPermPermits);
        const QDate f = d.value(QStringLiteral("Fecha")).toDate();
        if (!f.isValid())
            throw RuleError(QStringLiteral("Indique la fecha del permiso ..."));
        d.setValue(QStringLiteral("Anio"), f.year());
        d.setValue(QStringLiteral("Mes"), f.month());
        d.setValue(QStringLiteral("Dia"), f.day());
        d.setValue(QStringLiteral("AutorizadoPor"), d.value(QStringLiteral("AutorizadoPor")).toString().toUpper());
    };
    return ds;
}

void loadPermits(db::Dataset &ds, int codemp, const QDate &from, const QDate &to)
{
    ds.setParam(QStringLiteral("COD"), codemp);
    ds.setParam(QStringLiteral("DESDE"), dayNumber(from));
    ds.setParam(QStringLiteral("HASTA"), dayNumber(to));
    ds.close();
    ds.open();
}

std::unique_ptr<db::Dataset> makeReviewDays(const db::Session &session)
{
    return std::make_unique<db::Dataset>(session.db(), QStringLiteral("select Anio, Mes, Dia, count(*) as total from regingresos where Anio = :ANIO"
                                                                      " group by Anio, Mes, Dia order by Anio, Mes, Dia"));
}

void loadReviewDays(db::Dataset &ds, int year)
{
    ds.setParam(QStringLiteral("ANIO"), year);
    ds.close();
    ds.open();
}

std::unique_ptr<db::Dataset> makeReviewRecords(const db::Session &session)
{
    return std::make_unique<db::Dataset>(
        session.db(), QStringLiteral("select r.CODIGO, r.CodEmp, p.nombres, r.Fecha, r.Hora, r.Maquina,"
                                     " if(r.Evento = 1, 'Entrada', 'Salida') as cevento, r.FeIngreso"
                                     " from regingresos r join pers p on p.CODEMP = r.CodEmp"
                                     " where r.Anio = :ANIO and r.Mes = :MES and r.Dia = :DIA order by r.CODIGO"));
}

void loadReviewRecords(db::Dataset &ds, int year, int month, int day)
{
    ds.setParam(QStringLiteral("ANIO"), year);
    ds.setParam(QStringLiteral("MES"), month);
    ds.setParam(QStringLiteral("DIA"), day);
    ds.close();
    ds.open();
}

std::unique_ptr<db::Dataset> makeRepairRecords(const db::Session &session)
{
    const QStringList columns{QStringLiteral("CODIGO"), QStringLiteral("Fecha"), QStringLiteral("Dia"),     QStringLiteral("Mes"),
                              QStringLiteral("Anio"),   QStringLiteral("Hora"),  QStringLiteral("H"),       QStringLiteral("M"),
                              QStringLiteral("S"),      QStringLiteral("CodEmp"), QStringLiteral("Maquina"), QStringLiteral("Evento"),
                              QStringLiteral("FeIngreso")};
    auto ds = std::make_unique<db::Dataset>(session.db(), QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                                                              + QStringLiteral(", hmin from regingresos where CODIGO between :A and :B order by CODIGO"));
    ds->setTable(QStringLiteral("regingresos"), QStringLiteral("CODIGO"), columns + QStringList{QStringLiteral("hmin")});
    requirePermission(*ds, &session, kPermDateRepair);
    // The minute of the day and the time follow the hour, minute and second
    // typed into the grid.
    ds->hooks().beforePost = [](db::Dataset &d) {
        const QVariant h = d.value(QStringLiteral("H")), m = d.value(QStringLiteral("M")), sec = d.value(QStringLiteral("S"));
        if (h.isNull() || m.isNull())
            return;
        const QTime t(h.toInt(), m.toInt(), sec.isNull() ? 0 : sec.toInt());
        if (!t.isValid())
            throw RuleError(QStringLiteral("La hora %1:%2:%3 no existe: H va de 0 a 23, M y S de 0 a 59.")
                                .arg(h.toInt())
                                .arg(m.toInt(), 2, 10, QLatin1Char('0'))
                                .arg(sec.toInt(), 2, 10, QLatin1Char('0')));
        d.setValue(QStringLiteral("hmin"), t.hour() * 60 + t.minute());
        const QVariant hora = d.value(QStringLiteral("Hora"));
        const QDate day = hora.isNull() ? QDate(1899, 12, 30) : hora.toDateTime().date();
        d.setValue(QStringLiteral("Hora"), QDateTime(day, t));
    };
    return ds;
}

void loadRepairRecords(db::Dataset &ds, int first, int last)
{
    ds.setParam(QStringLiteral("A"), first);
    ds.setParam(QStringLiteral("B"), last);
    ds.close();
    ds.open();
}

QList<int> punchCodesBetween(const QSqlDatabase &db, int first, int last)
{
    QList<int> codes;
    QSqlQuery q = db::exec(db, QStringLiteral("select CODIGO from regingresos where CODIGO between ? and ? order by CODIGO"), {first, last});
    while (q.next())
        codes << q.value(0).toInt();
    return codes;
}

int shiftPunchDates(const db::Session &session, const QList<int> &codes, int days)
{
    session.detPermiso(kPermDateRepair);
    if (codes.isEmpty())
        return 0;
    db::Transaction t(session.db());
    // In slices, so a long list never makes one huge statement.
    constexpr int kSlice = 1000;
    for (int i = 0; i < codes.size(); i += kSlice) {
        QStringList list;
        for (int c : codes.mid(i, kSlice))
            list << QString::number(c);
        db::exec(session.db(),
                               QStringLiteral("update regingresos set Fecha = date_add(Fecha, interval ? day) where CODIGO in (%1)")
                                   .arg(list.join(QLatin1Char(','))),
                               {days});
    }
    t.commit();
    return int(codes.size());
}

int wholeNumber(const QString &text, const QString &boxCaption)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw RuleError(QStringLiteral("'%1' no es un número entero válido en \"%2\".").arg(text, boxCaption));
    return v;
}

} // namespace nomivar::attendance
