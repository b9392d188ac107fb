#pragma once
#include "db/core/session.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The employer's annual report to the labour ministry (Informe del
// Empleador, Código de Trabajo art. 61 a; filed in January and February for
// the previous year, as an Excel workbook, Acuerdo Ministerial 459-2021): a
// sheet for the employer and one row per worker of the year. Columns the
// system does not hold are written empty and listed.

namespace nomivar::filings {

struct ReportColumn
{
    QString title;  // the column heading of the ministry's form
    bool held;      // false: the system does not keep it, the cell stays empty
};

// The worker sheet's columns, in order.
const QList<ReportColumn> &workerColumns();
// The titles of the worker columns and employer fields left empty.
QStringList notHeld();

struct EmployerReport
{
    int year = 0;
    // Employer sheet: field title -> value, in order.
    QList<std::pair<QString, QVariant>> employer;
    // Worker sheet: one row per worker, one value per workerColumns() entry.
    QList<QVariantList> workers;
};

// Reads the year: every worker employed at some time of the year or paid on
// one of its payrolls, with the year's sums of the payroll lines; days worked
// are his days of employment within the months his ordinary payroll lines
// cover. A year without payrolls is refused. Needs permission 7 (payrolls,
// read only).
EmployerReport readEmployerReport(const db::Session &session, int year);

// Writes the workbook; throws RuleError when the file cannot be written.
void writeEmployerReport(const EmployerReport &report, const QString &path);

// Due date of the report for `year`: the last day of February of the next,
// or the first business day after it.
QDate employerReportDueDate(int year);

} // namespace nomivar::filings
