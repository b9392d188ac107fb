#pragma once
#include "db/core/session.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"

#include <QDate>
#include <QList>

// Vacation pay (`iVacaciones`) of the approved vacation requests, written on
// a "SALARIOS" payroll when the operator asks for it.
//
// Código de Trabajo art. 134: the pay of the vacation is the average of the
// ordinary and overtime pay of the last three months for work in an
// agricultural or livestock enterprise, of the last year otherwise. The
// worker's activity is the minimum wage's (pers.ActividadEconomica, else the
// company's). The days paid are the working days of the request that fall
// in the payroll's period (the ledger counts working days, art. 130), at
// the monthly average / 30 a day, as the settlement pays untaken days; those
// days leave the days worked of the line (PerTrab), so a vacation day is
// paid once, at the average, and the rest days inside the vacation stay
// paid with the salary. The average counts the vacation pay of earlier
// months with the ordinary pay it replaced. Each payment is recorded against the line that
// carries it (`vacaciones_pagos`): asking again, or another payroll of the
// same days, never pays them twice, and a deleted line takes its payment
// back.

namespace nomivar::payroll {

// The days a payroll pays: the month of its date, or on a half-month
// payroll the half that holds its date (1–15, 16–end of month).
struct PayPeriod
{
    QDate from, to;
};
PayPeriod payPeriod(const QDate &payrollDate, bool halfMonth);

// Months of pay the average takes: 3 for agricultural work, 12 otherwise.
int vacationAverageMonths(bool agricultural);
// The same for employee `codemp`, by the activity its minimum wage is
// looked up with (the settlement's untaken days too).
int vacationAverageMonthsOf(const QSqlDatabase &db, int codemp);

// `days` of vacation at the monthly average pay: average / 30 × days, to
// the cent.
double vacationAmount(double monthlyAverage, int days);

struct VacationCharge
{
    int requestId = 0;
    int codemp = 0;
    int detplaid = 0;         // 0 until the line is written
    QDate from, to;           // the request's days inside the payroll's period
    int days = 0;             // working days paid
    int months = 12;          // months the average takes
    double average = 0.0;     // monthly average (the salary when no month was paid)
    bool fromSalary = false;  // no payroll in those months
    double amount = 0.0;
};

// Adds to the last line of each employee of `rows` the pay of the approved
// requests with working days in the payroll's period not paid yet: the
// amount into iVacaciones, the days out of PerTrab, and a note saying how
// it was computed. A line that cannot lose the days (no base period, or
// fewer days worked than vacation days) is left alone with a note. Only on
// "SALARIOS" payrolls. Call before the lines are saved; then
// recordVacationPay() once they have their DETPLAID.
// The approved requests with working days in the period of a payroll
// dated `payrollDate` that no payroll paid yet.
int vacationsToPay(const QSqlDatabase &db, const QDate &payrollDate, bool halfMonth);

QList<VacationCharge> planVacationPay(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows, bool halfMonth);
void recordVacationPay(const QSqlDatabase &db, const PayrollHeader &header, const QList<VacationCharge> &plan);

// Pays the vacations on the lines a payroll already has (the same rules as
// at generation). Needs permission 8 and an open payroll; one transaction.
// Returns the requests paid (0 when there was nothing left to pay).
QList<VacationCharge> payVacations(db::Session &session, int idpla, bool halfMonth);

} // namespace nomivar::payroll
