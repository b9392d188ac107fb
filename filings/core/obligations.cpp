/*
 * Derives the list of upcoming payroll filings and payments and how far along each one is.
 * readPayrollFacts loads every payroll dated from 1 January of the previous year on, each with its
 * category, date and whether it is historic (Operado = 1). obligationsOn matches those facts by
 * category and date window against each obligation, marks the late ones and sorts the list by due
 * date. stateText renders the state for display.
 */
#include "filings/core/obligations.h"
#include "db/core/connection.h"
#include "filings/core/employerreport.h"
#include "filings/core/igssreturn.h"
#include "base/core/holidays.h"

#include <QLocale>
#include <QSqlQuery>

#include <algorithm>

namespace nomivar::filings {

namespace {

QString monthYear(const QDate &d)
{
    // Gives the Spanish month name in lower case, followed by the year.
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::Spanish).standaloneMonthName(d.month()).toLower()).arg(d.year());
}

// A payroll counts when its category matches exactly and its date falls in the closed window. The
// state is Ready only when every counted payroll is historic. For example, three counted with two
// historic gives InEdition, and none counted gives NoPayroll.
ObligationState stateOf(const QList<PayrollFact> &payrolls, const QString &category, const QDate &from, const QDate &to)
{
    int count = 0, historic = 0;
    for (const PayrollFact &p : payrolls)
        if (p.category == category && p.date >= from && p.date <= to) {
            ++count;
            historic += p.historic ? 1 : 0;
        }
    if (count == 0)
        return ObligationState::NoPayroll;
    return historic == count ? ObligationState::Ready : ObligationState::InEdition;
}

} // namespace

QString Obligation::stateText() const
{
    QString text;
    switch (state) {
    case ObligationState::NoPayroll: text = QStringLiteral("Sin planilla"); break;
    case ObligationState::InEdition: text = QStringLiteral("Planilla en edición"); break;
    case ObligationState::Ready: text = QStringLiteral("Planilla histórica: lista"); break;
    case ObligationState::Unknown: text = QStringLiteral("Verifique su presentación"); break;
    }
    // The overdue suffix is added to whatever the state text is.
    return overdue ? text + QStringLiteral(" (vencida)") : text;
}

QList<Obligation> obligationsOn(const QDate &today, const QList<PayrollFact> &payrolls)
{
    QList<Obligation> list;
    const QString salarios = QStringLiteral("SALARIOS");

    // Returns of the previous month: its ordinary payrolls are what they declare.
    const QDate prev = today.addMonths(-1);
    const QDate prevFirst(prev.year(), prev.month(), 1);
    const QDate prevLast(prev.year(), prev.month(), prevFirst.daysInMonth());
    const ObligationState prevState = stateOf(payrolls, salarios, prevFirst, prevLast);
    // The IGSS return and the ISR declaration share the state of the previous month's SALARIOS
    // payrolls. ISR is due on the 10th business day of the current month.
    list << Obligation{QStringLiteral("Planilla del IGSS"), monthYear(prev), igssDueDate(prev.year(), prev.month()),
                       QStringLiteral("Cuotas del mes, a más tardar el 20 del mes siguiente (IGSS)"), prevState};
    list << Obligation{QStringLiteral("Declaración mensual de retenciones del ISR"), monthYear(prev),
                       calendar::nthBusinessDay(today.year(), today.month(), 10),
                       QStringLiteral("Retenciones del mes, dentro de los primeros 10 días hábiles del mes siguiente"), prevState};

    // Bono 14: paid in the first half of July (Decreto 42-92 art. 3).
    const int b14Year = today <= QDate(today.year(), 7, 31) ? today.year() : today.year() + 1;
    // Once July is over, the next year's Bono 14 is shown. Its payrolls are looked for from 1 June
    // to 31 July.
    list << Obligation{QStringLiteral("Bono 14"), monthYear(QDate(b14Year, 7, 1)), calendar::businessDayOnOrBefore(QDate(b14Year, 7, 15)),
                       QStringLiteral("Pago a más tardar el 15 de julio (Decreto 42-92 art. 3)"),
                       stateOf(payrolls, QStringLiteral("BONO 14"), QDate(b14Year, 6, 1), QDate(b14Year, 7, 31))};

    // Aguinaldo: all by 15 December, or half then and the other half in the
    // second half of January, by its last day (Decreto 76-78 art. 2).
    const bool january = today.month() == 1;
    // In January the obligation still refers to the previous December, with the due date moved to
    // 31 January for the second half. The window from 15 November to 31 January covers both
    // halves.
    const int agYear = january ? today.year() - 1 : today.year();
    list << Obligation{QStringLiteral("Aguinaldo"), QStringLiteral("diciembre %1").arg(agYear),
                       calendar::businessDayOnOrBefore(january ? QDate(today.year(), 1, 31) : QDate(agYear, 12, 15)),
                       QStringLiteral("Pago a más tardar el 15 de diciembre, o 50 % en diciembre y 50 % en la segunda quincena de enero "
                                      "(Decreto 76-78 art. 2)"),
                       stateOf(payrolls, QStringLiteral("AGUINALDO 50%"), QDate(agYear, 11, 15), QDate(agYear + 1, 1, 31))};

    // Informe del Empleador: the first two months of each year, for the
    // previous one (Código de Trabajo art. 61 a).
    const int reportYear = today.month() <= 2 ? today.year() - 1 : today.year();
    // In January and February the report is for the previous year; from March on it is for the
    // current year. Its state is always Unknown, so it is never marked overdue.
    list << Obligation{QStringLiteral("Informe del Empleador"), QString::number(reportYear), employerReportDueDate(reportYear),
                       QStringLiteral("Enero y febrero, por el año anterior (Código de Trabajo art. 61 a; Acuerdo Ministerial 459-2021)"),
                       ObligationState::Unknown};

    // Only obligations still missing a payroll, or with payrolls still in edition, become overdue.
    // Ready and Unknown never do.
    for (Obligation &o : list)
        o.overdue = today > o.due && (o.state == ObligationState::NoPayroll || o.state == ObligationState::InEdition);
    // The stable sort keeps the building order among obligations with the same due date.
    std::stable_sort(list.begin(), list.end(), [](const Obligation &a, const Obligation &b) { return a.due < b.due; });
    return list;
}

QList<PayrollFact> readPayrollFacts(const QSqlDatabase &db, const QDate &today)
{
    QList<PayrollFact> list;
    // Reading from 1 January of the previous year covers every window used above, including the
    // aguinaldo window that starts in the previous November when today is in January.
    QSqlQuery q = db::exec(db, QStringLiteral("select CODCATEGORIA, date(FECHA), Operado from pla where FECHA >= ? order by FECHA"),
                           {QDateTime(QDate(today.year() - 1, 1, 1), QTime(0, 0))});
    while (q.next())
        list << PayrollFact{q.value(0).toString(), q.value(1).toDate(), q.value(2).toInt() == 1};
    return list;
}

} // namespace nomivar::filings
