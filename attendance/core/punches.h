#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"

#include <QDate>
#include <QStringList>
#include <memory>

namespace nomivar::attendance {

// Permission codes of the attendance windows.
constexpr int kPermImport = 9;
constexpr int kPermDateRepair = 10;
constexpr int kPermPermits = 15;
constexpr int kPermAttendanceReport = 16;
constexpr int kPermReview = 17;

inline QString reloadFirst() { return QStringLiteral("Primero seleccione un mes y presione el botón de RECARGAR por favor"); }
inline QString showAll() { return QStringLiteral("Mostrar todos"); }

// A punch time as the punch lists show it: hours, minutes and seconds on
// the 12-hour clock, "7:45:12 a. m.", "5:30:00 p. m."; empty for no time.
QString punchTimeText(const QVariant &hora);

// "Entrada" for event 1, "Salida" for anything else.
QString eventCaption(const QVariant &event);

// The time lateness counts from for an employee without an entry time:
// the attendance grid's "Hora Ref. Min. Tarde", kept in configuraciones
// (HORA_REF_TARDE, "HH:mm") so that the clock import stores the lateness the
// grid shows. 07:00 while none is kept or the kept text is not a time.
QTime lateReference(const QSqlDatabase &db);
// Throws DbError on a server error.
void saveLateReference(const QSqlDatabase &db, const QTime &time);

// Attendance grid of a month: one row per distinct punch of the working
// employees with a department whose minute of the day lies in [start, end];
// `mint` counts from `start`, `dia1` ... `dia31` hold the hour in the
// punch's day. `mintarde` is the lateness of the employee's first entry of
// the day (after the employee's entry time when set, else `lateReference`),
// on that entry's row only.
std::unique_ptr<db::Dataset> makeAttendanceGrid(const db::Session &session);
void loadAttendanceGrid(db::Dataset &grid, int year, int month, int startMinute, int endMinute, int lateReference);
// The day numbers of the month that fall on a Saturday or a Sunday (the
// grid paints their columns grey).
QList<int> weekendDays(int year, int month);
// "HH:mm" of a time box as a minute of the day; false when not a time.
bool minuteOfDay(const QString &text, int *minute);

// Department list of the report window: "Mostrar todos", then
// CodRef-Departamento by department name.
QStringList departmentChoices(const QSqlDatabase &db);
// Filter expression of a department choice: empty for "Mostrar todos",
// else codref = 'CODE' (quotes in the code doubled).
QString departmentFilter(const QString &choice);

// One employee's punches between two dates, both included.
std::unique_ptr<db::Dataset> makePunchesByDate(const db::Session &session);
void loadPunchesByDate(db::Dataset &ds, int codemp, const QDate &from, const QDate &to);
// One employee's punches of a month, one row per day 1..31 (days the month
// lacks keep an empty date) repeated once per punch; `d01` ... `d31` hold
// the punch time in the day's column.
std::unique_ptr<db::Dataset> makePunchesByMonth(const db::Session &session);
void loadPunchesByMonth(db::Dataset &ds, int codemp, int year, int month);

// Permits of an employee between two dates (compared by day). Inserting,
// editing and deleting need permission 15; every save keeps Anio, Mes and
// Dia equal to Fecha and AutorizadoPor in capitals.
std::unique_ptr<db::Dataset> makePermits(const db::Session &session);
void loadPermits(db::Dataset &ds, int codemp, const QDate &from, const QDate &to);
// Kinds of permit: letter and caption.
const QList<QPair<QString, QString>> &permitKinds();

// Review: the days of a year holding punches with their count, and one
// day's punches of known employees.
std::unique_ptr<db::Dataset> makeReviewDays(const db::Session &session);
void loadReviewDays(db::Dataset &ds, int year);
std::unique_ptr<db::Dataset> makeReviewRecords(const db::Session &session);
void loadReviewRecords(db::Dataset &ds, int year, int month, int day);

// Date repair: the punches with CODIGO in [first, last], editable.
std::unique_ptr<db::Dataset> makeRepairRecords(const db::Session &session);
void loadRepairRecords(db::Dataset &ds, int first, int last);
// Moves the punch date of every record in `codes` by `days` in one
// transaction (all or none); Dia, Mes and Anio follow Fecha. Needs
// permission 10. Returns the number of records moved.
int shiftPunchDates(const db::Session &session, const QList<int> &codes, int days);
// The CODIGO values of the records between two codes, in order.
QList<int> punchCodesBetween(const QSqlDatabase &db, int first, int last);
// Reads a whole number typed in a box; throws RuleError naming the box.
int wholeNumber(const QString &text, const QString &boxCaption);

} // namespace nomivar::attendance
