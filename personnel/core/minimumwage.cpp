#include "personnel/core/minimumwage.h"
#include "base/core/errors.h"
#include "db/core/companysettings.h"
#include "db/core/connection.h"

#include <QDate>
#include <QLocale>
#include <QSqlQuery>
#include <cmath>

namespace nomivar::personnel {

namespace {

constexpr int kPermSettings = 6;

QString textOr(const QVariant &v, const QString &fallback)
{
    const QString t = v.toString().trimmed();
    return v.isNull() || t.isEmpty() ? fallback : t;
}

} // namespace

std::optional<MinimumWage> minimumWageInForce(const QSqlDatabase &db, int year, const QString &zone, const QString &activity)
{
    // The DECIMAL amounts are read as whole cents by the server, so no
    // binary fraction ever enters a comparison.
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select Anio, cast(round(Diario * 100) as signed), cast(round(Mensual * 100) as signed), Acuerdo"
                                          " from salarios_minimos where Anio <= ? and Circunscripcion = ? and Actividad = ?"
                                          " order by Anio desc limit 1"),
                           {year, zone, activity});
    if (!q.next())
        return std::nullopt;
    MinimumWage w;
    w.year = q.value(0).toInt();
    w.zone = zone;
    w.activity = activity;
    w.dailyCents = q.value(1).toLongLong();
    w.monthlyCents = q.value(2).toLongLong();
    w.acuerdo = q.value(3).toString();
    return w;
}

WagePlace companyWagePlace(const QSqlDatabase &db)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select Circunscripcion, ActividadEconomica from datos order by CODEMPRESA limit 1"));
    WagePlace p{QStringLiteral("CE1"), QStringLiteral("NO AGRICOLA")};
    if (q.next()) {
        p.zone = textOr(q.value(0), p.zone);
        p.activity = textOr(q.value(1), p.activity);
    }
    return p;
}

WagePlace employeeWagePlace(const QSqlDatabase &db, int codemp)
{
    WagePlace p = companyWagePlace(db);
    QSqlQuery q = db::exec(db, QStringLiteral("select Circunscripcion, ActividadEconomica from pers where CODEMP = ?"), {codemp});
    if (q.next()) {
        p.zone = textOr(q.value(0), p.zone);
        p.activity = textOr(q.value(1), p.activity);
    }
    return p;
}

qint64 toCents(double amount)
{
    return qint64(std::llround(static_cast<long double>(amount) * 100.0L));
}

QString formatCents(qint64 cents)
{
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    const qint64 whole = std::abs(cents) / 100;
    const qint64 part = std::abs(cents) % 100;
    return QStringLiteral("%1Q%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString(), c.toString(whole), QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0')));
}

QString salaryBelowMinimumWarning(const QSqlDatabase &db, qint64 salaryCents, const WagePlace &place, int year)
{
    if (salaryCents == 0)
        return {};
    const auto minimum = minimumWageInForce(db, year, place.zone, place.activity);
    if (!minimum || salaryCents >= minimum->monthlyCents)
        return {};
    return QStringLiteral("El salario mensual %1 es menor que el salario mínimo de %2 para %3, actividad %4: %5 al mes (%6 diarios, "
                          "sin la bonificación incentivo; %7). El registro quedó guardado.")
        .arg(formatCents(salaryCents), QString::number(year), db::wageZoneCaption(place.zone),
             db::wageActivityCaption(place.activity).toLower(), formatCents(minimum->monthlyCents), formatCents(minimum->dailyCents),
             minimum->acuerdo);
}

QString employeeSalaryWarning(const QSqlDatabase &db, int codemp, int year)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select Sueldos, Laborando from pers where CODEMP = ?"), {codemp});
    if (!q.next() || q.value(1).toInt() != 1)
        return {};
    return salaryBelowMinimumWarning(db, toCents(q.value(0).toDouble()), employeeWagePlace(db, codemp), year);
}

std::unique_ptr<db::Dataset> makeMinimumWages(const db::Session &session)
{
    auto ds = std::make_unique<db::Dataset>(
        session.db(), QStringLiteral("select ID, Anio, Circunscripcion, Actividad, Diario, Mensual, Acuerdo from salarios_minimos"
                                     " order by Anio desc, Circunscripcion, Actividad"));
    ds->setTable(QStringLiteral("salarios_minimos"), QStringLiteral("ID"),
                 {QStringLiteral("ID"), QStringLiteral("Anio"), QStringLiteral("Circunscripcion"), QStringLiteral("Actividad"),
                  QStringLiteral("Diario"), QStringLiteral("Mensual"), QStringLiteral("Acuerdo")});
    const db::Session *s = &session;
    auto &h = ds->hooks();
    h.beforeInsert = [s](db::Dataset &) { s->detPermiso(kPermSettings); };
    h.beforeEdit = [s](db::Dataset &) { s->detPermiso(kPermSettings); };
    h.beforeDelete = [s](db::Dataset &) { s->detPermiso(kPermSettings); };
    h.afterInsert = [](db::Dataset &d) {
        d.setValue(QStringLiteral("Anio"), QDate::currentDate().year());
        d.setValue(QStringLiteral("Circunscripcion"), QStringLiteral("CE1"));
        d.setValue(QStringLiteral("Actividad"), QStringLiteral("NO AGRICOLA"));
    };
    h.beforePost = [s](db::Dataset &d) {
        s->detPermiso(kPermSettings);
        const int year = d.value(QStringLiteral("Anio")).toInt();
        if (year < 2000 || year > 2100)
            throw RuleError(msg::minimumWageYear());
        const QString zone = d.value(QStringLiteral("Circunscripcion")).toString().trimmed().toUpper();
        if (!db::isWageCode(db::wageZones(), zone))
            throw RuleError(msg::minimumWageZone());
        const QString activity = d.value(QStringLiteral("Actividad")).toString().trimmed().toUpper();
        if (!db::isWageCode(db::wageActivities(), activity))
            throw RuleError(msg::minimumWageActivity());
        d.setValue(QStringLiteral("Circunscripcion"), zone);
        d.setValue(QStringLiteral("Actividad"), activity);
        const qint64 daily = toCents(d.value(QStringLiteral("Diario")).toDouble());
        const qint64 monthly = toCents(d.value(QStringLiteral("Mensual")).toDouble());
        if (daily <= 0 || monthly <= 0)
            throw RuleError(msg::minimumWageAmount());
    };
    return ds;
}

} // namespace nomivar::personnel
