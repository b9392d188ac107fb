#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Averages of what an employee was paid on the "SALARIOS" payrolls, month
// by month: the base of the vacation pay, the indemnity and the bonuses
// owed at termination.

namespace nomivar::payroll {

// Sums over a line (detpla alias d) that the averages take.
inline const QString kOrdinaryAndOvertimePay = QStringLiteral("coalesce(d.oOrdi, 0) + coalesce(d.oExtra, 0)");
// A line's ordinary pay: its salary and the vacation pay the vacation
// ledger put on it, which took those days out of the salary. It is the base
// of Bono 14 and aguinaldo too, so that a month with vacations paid this way
// does not lower them. Vacation pay typed by hand counts as it always did:
// not at all.
inline const QString kOrdinaryPay = QStringLiteral(
    "(coalesce(d.oOrdi, 0) + coalesce((select sum(v.Monto) from vacaciones_pagos v where v.DETPLAID = d.DETPLAID), 0))");
// The vacation pay's own average counts the vacation pay of earlier
// vacations, which took those days out of the ordinary pay.
inline const QString kVacationAveragePay = QStringLiteral("coalesce(d.oOrdi, 0) + coalesce(d.oExtra, 0) + coalesce(d.iVacaciones, 0)");

struct MonthsPay
{
    double sum = 0.0;
    double months = 0.0;
    // The monthly average; 0 when no month was paid.
    double average() const { return months > 0.0 ? sum / months : 0.0; }
};

// Pay of the employee's "SALARIOS" lines dated in (from, to], `expr` one of
// the sums above: the total and the months it covers, each month counted by
// the part of it the worker was employed (hired .. end), so that a first or
// last half month does not pull the average down.
MonthsPay payOfMonths(const QSqlDatabase &db, int codemp, const QString &expr, const QDate &from, const QDate &to, const QDate &hired,
                      const QDate &end);

} // namespace nomivar::payroll
