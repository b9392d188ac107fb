#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QString>
#include <memory>
#include <optional>

// The legal minimum wage (Código de Trabajo arts. 103–115: fixed each year
// by acuerdo gubernativo for each economic zone and activity; since 2023 the
// zones are CE1, departamento de Guatemala, and CE2, the rest of the
// country). The amounts exclude the incentive bonus of Decreto 78-89, which
// is paid on top. Amounts are whole cents (qint64): the table keeps them as
// DECIMAL and every comparison is made in cents, never in floating point.
// The checks only warn: nothing here refuses a save.

namespace nomivar::personnel {

struct MinimumWage
{
    int year = 0; // the year of the table row that applies
    QString zone, activity;
    qint64 dailyCents = 0, monthlyCents = 0;
    QString acuerdo;
};

// The row in force in `year`: the table's latest year not after `year` (an
// acuerdo rules until the next one replaces it). Nullopt when the table has
// none for the zone and activity.
std::optional<MinimumWage> minimumWageInForce(const QSqlDatabase &db, int year, const QString &zone, const QString &activity);

// Where an employee's minimum is looked up: the workplace's zone and the
// activity. The company's come from the company settings (CE1, no agrícola
// when blank); an employee's override each of them when not NULL.
struct WagePlace
{
    QString zone, activity;
};
WagePlace companyWagePlace(const QSqlDatabase &db);
WagePlace employeeWagePlace(const QSqlDatabase &db, int codemp);

// Amount to whole cents, half away from zero (amounts stored as double are
// already rounded to cents, so this only removes the binary noise).
qint64 toCents(double amount);
// "Q4,002.28"
QString formatCents(qint64 cents);

// The warning for a monthly salary below the minimum of `year` at `place`;
// empty when the salary reaches it, when no minimum is on record, or when
// the salary is 0 (not entered yet).
QString salaryBelowMinimumWarning(const QSqlDatabase &db, qint64 salaryCents, const WagePlace &place, int year);

// The same for a stored employee with its Sueldos, zone and activity: an
// employee who no longer works (Laborando <> 1) is not checked.
QString employeeSalaryWarning(const QSqlDatabase &db, int codemp, int year);

// "Salarios mínimos": the table by year, zone and activity. Inserting,
// editing and deleting need permission 6 (Configuraciones Varias); a row
// needs a year from 2000 on, a known zone and activity and amounts above 0.
std::unique_ptr<db::Dataset> makeMinimumWages(const db::Session &session);

namespace msg {
inline QString minimumWageYear() { return QStringLiteral("El año del salario mínimo debe estar entre 2000 y 2100 ..."); }
inline QString minimumWageZone() { return QStringLiteral("La circunscripción económica debe ser CE1 o CE2 ..."); }
inline QString minimumWageActivity()
{
    return QStringLiteral("La actividad debe ser AGRICOLA, NO AGRICOLA o MAQUILA ...");
}
inline QString minimumWageAmount() { return QStringLiteral("Los salarios diario y mensual deben ser mayores que cero ..."); }
} // namespace msg

} // namespace nomivar::personnel
