#pragma once
#include "db/core/session.h"

#include <QDate>
#include <QList>
#include <QString>

// The calendar of the employer's periodic obligations, with the state of
// each for its current period as far as the payrolls tell it.

namespace nomivar::filings {

// One payroll as the calendar reads it.
struct PayrollFact
{
    QString category; // CODCATEGORIA
    QDate date;       // FECHA
    bool historic = false;
};

enum class ObligationState {
    NoPayroll,  // no payroll of that kind for the period yet
    InEdition,  // a payroll exists, still in edition
    Ready,      // every payroll of the period is historic
    Unknown     // the system cannot tell (filed outside it)
};

struct Obligation
{
    QString name;    // "Planilla del IGSS", ...
    QString period;  // "noviembre 2026", "2026", ...
    QDate due;
    QString rule;    // the legal basis and the deadline in words
    ObligationState state = ObligationState::Unknown;
    bool overdue = false; // past its due date and not Ready
    QString stateText() const;
};

// The obligations whose period is current on `today`, in due-date order:
// the IGSS return (20th of the next month) and the ISR withholding return
// (tenth business day of the next month) of the previous month, Bono 14
// (15 July), aguinaldo (15 December, or half then and half in the second
// half of January) and the Informe del Empleador (January and February, for
// the previous year). A payment due on a weekend or public holiday falls on
// the business day before it, a filing on the business day after it.
QList<Obligation> obligationsOn(const QDate &today, const QList<PayrollFact> &payrolls);

// The payrolls the calendar needs (those of the last fourteen months).
QList<PayrollFact> readPayrollFacts(const QSqlDatabase &db, const QDate &today);

} // namespace nomivar::filings
