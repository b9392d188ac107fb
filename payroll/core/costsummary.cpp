/*
 * Builds the data of the "costo_planilla" report for one payroll. It sets header variables and
 * fills a by-department cost dataset and a twelve-month cost dataset, followed by the company
 * dataset. Every query goes through run, which binds its values in order and turns a prepare or
 * execute failure into a DbError. Amounts are rounded to cents by cents() before they enter a row,
 * and each Total is the rounded sum of the rounded gross and quotas.
 */
#include "payroll/core/costsummary.h"
#include "base/core/errors.h"
#include "base/core/textutil.h"
#include "db/core/session.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportquery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace nomivar::reports {

namespace {

QSqlQuery run(db::Session &session, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(session.db());
    // Each result is read once, front to back, so a forward-only query suffices.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError().text());
    return q;
}

double cents(double v)
{
    // Rounds to the nearest cent, halves away from zero: 1234.567 gives 1234.57.
    return std::round(v * 100.0) / 100.0;
}

} // namespace

ReportData costSummaryData(db::Session &session, const ReportArgs &args)
{
    if (!args.payroll)
        throw RuleError(QStringLiteral("No hay ninguna planilla seleccionada ..."));
    QSqlQuery head = run(session, QStringLiteral("SELECT IDPLA, Titulo_Planilla, Anio, Mes, FECHA FROM pla WHERE IDPLA = ?"), {*args.payroll});
    if (!head.next())
        throw RuleError(QStringLiteral("No existe la planilla %1.").arg(*args.payroll));
    ReportData data;
    data.variables.insert(QStringLiteral("IDPLA"), head.value(0));
    data.variables.insert(QStringLiteral("Titulo_Planilla"), head.value(1).toString());
    const int year = head.value(2).toInt();
    const int month = head.value(3).toInt();
    data.variables.insert(QStringLiteral("Anio"), year);
    data.variables.insert(QStringLiteral("Mes"), month);
    // The month name passes through text::capitalsNoSmallAccents, the same form the monthly rows
    // use.
    data.variables.insert(QStringLiteral("NombreMes"), text::capitalsNoSmallAccents(text::monthName(month)));
    data.variables.insert(QStringLiteral("FECHA"), head.value(4).toDate());

    // Lines whose employee or department is gone still cost money: they
    // count under an empty department instead of dropping out of the total.
    ReportDataset dep;
    dep.name = QStringLiteral("CostoDepto");
    dep.fields = QStringList{QStringLiteral("DEPTOID"), QStringLiteral("Departamento"), QStringLiteral("Empleados"),
                             QStringLiteral("Bruto"), QStringLiteral("CuotasPatronales"), QStringLiteral("Total")};
    // Employer quotas add oPat, aPat, aIrtra and aIntecap, with nulls as 0. COUNT(*) counts lines,
    // not distinct employees. d.orden is grouped on so the ordering can use it, giving the
    // department order of the payroll screens.
    QSqlQuery q = run(session, QStringLiteral(
        "SELECT d.DEPTOID, d.Departamento, COUNT(*), "
        "       SUM(COALESCE(l.Devengado, 0)), "
        "       SUM(COALESCE(l.oPat, 0) + COALESCE(l.aPat, 0) + COALESCE(l.aIrtra, 0) + COALESCE(l.aIntecap, 0)) "
        "FROM detpla l LEFT JOIN pers p ON p.CODEMP = l.PERSONAL LEFT JOIN deptos d ON d.DEPTOID = p.DEPTO "
        "WHERE l.PLAID = ? "
        "GROUP BY d.DEPTOID, d.Departamento, d.orden ORDER BY d.orden, d.Departamento, d.DEPTOID"), {*args.payroll});
    while (q.next()) {
        const double gross = cents(q.value(3).toDouble());
        const double quotas = cents(q.value(4).toDouble());
        dep.rows << QVariantList{q.value(0), q.value(1).toString(), q.value(2).toInt(), gross, quotas, cents(gross + quotas)};
    }

    ReportDataset months;
    months.name = QStringLiteral("CostoMensual");
    months.fields = QStringList{QStringLiteral("Anio"), QStringLiteral("Mes"), QStringLiteral("NombreMes"),
                                QStringLiteral("Periodo"), QStringLiteral("Bruto"), QStringLiteral("CuotasPatronales"), QStringLiteral("Total")};
    // Months are counted as year * 12 + month - 1, so the range can cross a year. A payroll for
    // March of year Y gives last = Y * 12 + 2, and last - 11 is April of Y - 1. The month is the
    // header's Anio/Mes, not FECHA, and payrolls of every category are summed.
    const int last = year * 12 + (month - 1);
    QHash<int, QPair<double, double>> byMonth;
    QSqlQuery m = run(session, QStringLiteral(
        "SELECT h.Anio, h.Mes, SUM(COALESCE(l.Devengado, 0)), "
        "       SUM(COALESCE(l.oPat, 0) + COALESCE(l.aPat, 0) + COALESCE(l.aIrtra, 0) + COALESCE(l.aIntecap, 0)) "
        "FROM pla h JOIN detpla l ON l.PLAID = h.IDPLA "
        "WHERE h.Anio * 12 + h.Mes - 1 BETWEEN ? AND ? GROUP BY h.Anio, h.Mes"), {last - 11, last});
    while (m.next())
        byMonth.insert(m.value(0).toInt() * 12 + m.value(1).toInt() - 1, {m.value(2).toDouble(), m.value(3).toDouble()});
    // Each of the twelve months gets a row, with zeros where no payroll exists. k / 12 and k % 12
    // + 1 recover the year and month.
    for (int k = last - 11; k <= last; ++k) {
        const QPair<double, double> v = byMonth.value(k, {0.0, 0.0});
        const int mm = k % 12 + 1;
        const QString shortName = text::capitalsNoSmallAccents(text::monthName(mm)).left(3);
        // Periodo is the first three letters of the month name, a dash and the year's last two
        // digits, zero-padded, so a year ending in 05 shows "05".
        months.rows << QVariantList{k / 12, mm, text::capitalsNoSmallAccents(text::monthName(mm)),
                                    QStringLiteral("%1-%2").arg(shortName).arg(k / 12 % 100, 2, 10, QLatin1Char('0')), cents(v.first), cents(v.second), cents(v.first + v.second)};
    }

    data.datasets << dep << months << companyDataset(session.db());
    return data;
}

void registerCostSummaryReports()
{
    ReportEntry e;
    e.name = QStringLiteral("costo_planilla");
    e.templateName = QStringLiteral("rptCostoPlanilla");
    e.argumentsHelp = QStringLiteral("--payroll ID");
    e.prepare = costSummaryData;
    // The report is allowed only to holders of permission 7.
    e.permission = 7; // what the payroll cost is, is payroll data
    registerReport(e);
}

} // namespace nomivar::reports
