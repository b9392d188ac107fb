#pragma once
#include "db/core/session.h"
#include "payroll/core/linecalc.h"
#include "personnel/core/minimumwage.h"

#include <QList>
#include <QString>
#include <QStringList>

// The minimum-wage review of a "SALARIOS" payroll: the lines whose ordinary
// pay is below the legal minimum for the days they pay, and an overtime
// factor below the legal one. It only informs: the payroll is generated,
// recalculated and paid as the operator left it.

namespace nomivar::payroll {

// Código de Trabajo art. 121: overtime is paid at least 50 % above the
// ordinary wage, so the payroll's ExtrasBase factor must be at least 1.5.
inline constexpr qint64 kMinimumOvertimeFactorThousandths = 1500;

// The monthly minimum for the days a line pays, prorated the way the line
// computation prorates the salary (see computeLine): monthly ×
// (PerTrab / PerBase + (FactorTrabajo − FactorBase) / FactorBase); without
// PerBase or PerTrab the line pays the whole salary, and an invalid
// FactorBase of 0 skips that correction. Whole cents, cut to the cent (a
// tie such as half of 3,409.73 demands 1,704.86); never below 0.
qint64 proratedMinimumCents(qint64 monthlyCents, const LineInputs &line);

// Whether ordinary pay of `payCents` for those days falls below the
// prorated minimum (a cent below is below; the minimum itself is not).
bool belowProratedMinimum(qint64 payCents, qint64 monthlyMinimumCents, const LineInputs &line);

struct MinimumWageLine
{
    int DETPLAID = 0;
    int CODEMP = 0;
    QString nombres;
    personnel::WagePlace place;
    double PerTrab = 0, PerBase = 0;
    qint64 payCents = 0;     // the line's stored ordinary pay (oOrdi)
    qint64 minimumCents = 0; // the minimum prorated to the line's days
    int minimumYear = 0;     // the table year that applied
};

struct MinimumWageReview
{
    int IDPLA = 0;
    int year = 0;
    bool salaryPayroll = false; // only "SALARIOS" payrolls are reviewed
    QList<MinimumWageLine> below;
    // Zone/activity pairs of the payroll's employees with no minimum on
    // record for the year: their lines could not be checked.
    QStringList unknownPlaces;
    // Empty unless ExtrasBase is below 1.5.
    QString overtimeWarning;

    bool isEmpty() const { return below.isEmpty() && unknownPlaces.isEmpty() && overtimeWarning.isEmpty(); }
    // One text per finding, as the window and the tool list them.
    QStringList texts() const;
};

// Reviews the listed lines of payroll `idpla` against the minimum in force
// in the payroll's year (pla.Anio, else the year of its date) at each
// employee's zone and activity. Lines with no salary (iBase 0) are not
// checked. Needs the payroll read permission.
MinimumWageReview reviewMinimumWage(const db::Session &session, int idpla);

} // namespace nomivar::payroll
