#pragma once
#include "db/core/session.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// The vacation ledger of each employee (table `vacaciones`): per year of
// service counted from the hiring date's anniversary, the working days
// earned, taken and pending, and the requests that take them.
//
// Código de Trabajo: 15 working days after each year of continuous service
// (art. 130) for a worker with at least 150 days worked in that year
// (art. 131); rest days and public holidays are not vacation days
// (art. 130); vacations are not paid in money while the contract lasts
// (art. 136). Refusals throw RuleError with the operator's message.

namespace nomivar::personnel {

struct VacationSettings
{
    int daysPerYear = 15;     // working days earned per service year
    int minDaysWorked = 150;  // a service year with fewer earns nothing (0: no minimum)
};

// configuraciones rows VACACIONES_DIAS and VACACIONES_MINIMO_DIAS; missing or
// unreadable keeps the default.
VacationSettings readVacationSettings(const QSqlDatabase &db);

// Request states.
inline const QString kVacationRequested = QStringLiteral("solicitada");
inline const QString kVacationApproved = QStringLiteral("aprobada");

struct VacationRequest
{
    int id = 0;
    int codemp = 0;
    QString nombres;
    QString departamento;
    QDate from;       // first day of vacation
    int days = 0;     // working days
    QDate last;       // last day of vacation
    QDate back;       // day the employee returns
    QString state;
    QString note;
};

struct ServiceYear
{
    int number = 0;       // 1 = the first year of service
    QDate from, to;       // the year, both days included
    int daysWorked = 0;   // days of the year minus days away without pay
    int earned = 0;       // working days of vacation earned at its end
    int taken = 0;        // taken (requested or approved), oldest years first
    int pending = 0;
};

// --- arithmetic ---------------------------------------------------------

// Day `n` (1-based) of service year `year`'s start: the hiring date's
// anniversary. A hire on 29 February has its anniversary on 28 February in
// common years (the day the year of service is complete).
QDate serviceYearStart(const QDate &hired, int year);

// The last working day of `days` working days from `from`, and the return
// day (the next working day), skipping Saturdays, Sundays and the public
// holidays. `from` must itself be a working day.
struct VacationSpan
{
    QDate last;
    QDate back;
};
VacationSpan vacationSpan(const QDate &from, int days);

// The completed service years up to `asOf` (their last day on or before
// it), each with the days worked (`awayDays`: days without pay or absent,
// any order), earned by `settings`, and the requests' days taken from the
// oldest year with days pending on.
QList<ServiceYear> vacationLedger(const QDate &hired, const QDate &asOf, const QList<QDate> &awayDays, const QList<VacationRequest> &requests,
                                  const VacationSettings &settings = {});

int pendingDays(const QList<ServiceYear> &ledger);


// --- against the database -------------------------------------------------

struct EmployeeLedger
{
    int codemp = 0;
    QString nombres;
    QDate hired;
    QList<ServiceYear> years;
    QList<VacationRequest> requests;
    int pending() const { return pendingDays(years); }
};

// The service year whose days `request` takes (its first day): the days of
// the requests before it (by first day) are taken from the oldest years
// first, as the ledger counts them. Nullopt when no completed year has
// days for it (days typed before the ledger existed).
std::optional<ServiceYear> serviceYearOf(const EmployeeLedger &ledger, const VacationRequest &request);

// The ledger of an employee as of `asOf` (today when null). Days away are
// the dates of permits of kind "S" (without pay) and "F" (absence).
EmployeeLedger employeeLedger(const QSqlDatabase &db, int codemp, const QDate &asOf = {});

// Records a request. Needs permission 15. Refuses an unknown employee, one
// who is not working, a first day that is not a working day, fewer than one
// day, more days than pending at the first day, and a span that overlaps
// another request or a permit of the employee. Returns IDVACACION.
int requestVacation(const db::Session &session, int codemp, const QDate &from, int days, const QString &note = {});

// Approves a request. Needs permission 15. Refuses an unknown or already
// approved request.
VacationRequest approveVacation(const db::Session &session, int id);

// Deletes a request that is not yet approved. Needs permission 15.
void deleteVacationRequest(const db::Session &session, int id);

std::optional<VacationRequest> findVacationRequest(const QSqlDatabase &db, int id);

// The requests with a vacation day in the month, of one department when
// given, by department, name and first day.
QList<VacationRequest> vacationsInMonth(const QSqlDatabase &db, int year, int month, std::optional<int> depto = {});
// The same for the days from `from` to `to`, both included.
QList<VacationRequest> vacationsBetween(const QSqlDatabase &db, const QDate &from, const QDate &to, std::optional<int> depto = {});

// The vacation days (working days) of `request` from `from` to `to`, both
// included.
int vacationDaysBetween(const VacationRequest &request, const QDate &from, const QDate &to);

} // namespace nomivar::personnel
