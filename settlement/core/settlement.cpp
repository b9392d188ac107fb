#include "settlement/core/settlement.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/linecalc.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"

#include <QDateTime>
#include <QSqlQuery>

namespace nomivar::settlement {

namespace {

double settingNumber(const QHash<QString, QString> &rows, const QString &id, double fallback)
{
    if (!rows.contains(id))
        return fallback;
    const QString text = rows.value(id).trimmed();
    bool ok = false;
    double v = text.toDouble(&ok);
    // A fraction such as "1/12" reads as written.
    if (!ok && text.count(u'/') == 1) {
        bool okA = false, okB = false;
        const double a = text.section(u'/', 0, 0).toDouble(&okA);
        const double b = text.section(u'/', 1, 1).toDouble(&okB);
        ok = okA && okB && b != 0.0;
        v = ok ? a / b : 0.0;
    }
    return ok && qIsFinite(v) && v >= 0.0 ? v : fallback;
}

// Monthly pay (ordinary + overtime) of the employee's "SALARIOS" lines dated
// in (from, to]: the sum and the number of months with pay.
std::pair<double, int> payOfMonths(const QSqlDatabase &db, int codemp, const QDate &from, const QDate &to)
{
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select p.Anio, p.Mes, sum(coalesce(d.oOrdi, 0) + coalesce(d.oExtra, 0)) from detpla d"
                                          " join pla p on p.IDPLA = d.PLAID where d.PERSONAL = ? and p.CODCATEGORIA = 'SALARIOS'"
                                          " and p.FECHA > ? and p.FECHA < ? group by p.Anio, p.Mes"),
                           {codemp, QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
    double sum = 0.0;
    int months = 0;
    while (q.next()) {
        sum += q.value(2).toDouble();
        ++months;
    }
    return {sum, months};
}

// What the employee was paid of a bonus column on lines whose payroll
// belongs to [from, to]: a bonus payroll by the end of its period, any other
// by its date.
double paidFor(const QSqlDatabase &db, int codemp, const QString &column, const QDate &from, const QDate &to)
{
    return db::scalar(db,
                      QStringLiteral("select coalesce(sum(d.%1), 0) from detpla d join pla p on p.IDPLA = d.PLAID where d.PERSONAL = ?"
                                     " and date(coalesce(p.bono_fecha_final, p.FECHA)) between ? and ?")
                          .arg(column),
                      {codemp, from, to})
        .toDouble();
}

} // namespace

SettlementSettings readSettings(const QSqlDatabase &db)
{
    QHash<QString, QString> rows;
    QSqlQuery q = db::exec(db, QStringLiteral("select ID, Ubicacion from configuraciones where ID like 'LIQ\\_%'"));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    SettlementSettings s;
    s.bonusShare = settingNumber(rows, QStringLiteral("LIQ_FRACCION_BONOS"), s.bonusShare);
    s.probationMonths = int(settingNumber(rows, QStringLiteral("LIQ_PERIODO_PRUEBA_MESES"), s.probationMonths));
    s.vacationDaysPerYear = settingNumber(rows, QStringLiteral("LIQ_VACACIONES_DIAS"), s.vacationDaysPerYear);
    s.vacationMinDays = int(settingNumber(rows, QStringLiteral("LIQ_VACACIONES_MINIMO_DIAS"), s.vacationMinDays));
    s.igssOnVacation = settingNumber(rows, QStringLiteral("LIQ_IGSS_VACACIONES"), s.igssOnVacation ? 1 : 0) != 0.0;
    return s;
}

EmployeeSettlement prepareSettlement(const db::Session &session, const SettlementRequest &request)
{
    session.detPermiso(14, true);
    const QSqlDatabase db = session.db();
    QSqlQuery q = db::exec(db, QStringLiteral("select nombres, FechaIngreso, Sueldos, Bonificacion, Laborando from pers where CODEMP = ?"),
                           {request.codemp});
    if (!q.next())
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(request.codemp));
    EmployeeSettlement r;
    r.codemp = request.codemp;
    r.nombres = q.value(0).toString();
    r.working = q.value(4).toInt() == 1;

    SettlementInput in;
    in.hired = q.value(1).toDate();
    in.end = request.end;
    in.cause = request.cause;
    in.salary = payroll::round4(q.value(2).toDouble());
    in.incentive = payroll::round4(q.value(3).toDouble());
    in.contractEnd = request.contractEnd;
    in.pendingVacationDays = request.pendingVacationDays;
    const QString invalid = validateInput(in);
    if (!invalid.isEmpty())
        throw RuleError(invalid);

    std::tie(in.pay6, in.months6) = payOfMonths(db, request.codemp, in.end.addMonths(-6), in.end);
    std::tie(in.pay12, in.months12) = payOfMonths(db, request.codemp, in.end.addMonths(-12), in.end);
    in.paidThrough = db::scalar(db,
                                QStringLiteral("select date(max(p.FECHA)) from detpla d join pla p on p.IDPLA = d.PLAID"
                                               " where d.PERSONAL = ? and p.CODCATEGORIA = 'SALARIOS'"),
                                {request.codemp})
                         .toDate();
    const int agYear = in.end.month() == 12 ? in.end.year() : in.end.year() - 1;
    in.aguinaldoPaid = paidFor(db, request.codemp, QStringLiteral("iAguinaldo"), QDate(agYear, 12, 1), in.end);
    in.aguinaldoPrevPaid = paidFor(db, request.codemp, QStringLiteral("iAguinaldo"), QDate(agYear - 1, 12, 1), QDate(agYear, 11, 30));
    const int b14Year = in.end.month() >= 7 ? in.end.year() : in.end.year() - 1;
    in.bono14Paid = paidFor(db, request.codemp, QStringLiteral("iBono14"), QDate(b14Year, 7, 1), in.end);
    in.bono14PrevPaid = paidFor(db, request.codemp, QStringLiteral("iBono14"), QDate(b14Year - 1, 7, 1), QDate(b14Year, 6, 30));
    // Workers of the firm on the end date: those still working, and those
    // who left on or after it.
    in.workforce = db::scalar(db,
                              QStringLiteral("select count(*) from pers where (Laborando = 1 or date(FechaFin) >= ?)"
                                             " and (FechaIngreso is null or date(FechaIngreso) <= ?)"),
                              {in.end, in.end})
                       .toInt();
    r.settlement = computeSettlement(in, readSettings(db));
    return r;
}

ConfirmedSettlement confirmSettlement(db::Session &session, const SettlementRequest &request, const QMap<QString, double> &edited,
                                      const QString &note)
{
    session.detPermiso(8, true);
    session.detPermiso(15, true);
    EmployeeSettlement es = prepareSettlement(session, request);
    if (!es.working)
        throw RuleError(QStringLiteral("El empleado ya no está laborando; no se puede liquidar de nuevo."));
    applyEdits(es.settlement, edited, note);
    const Settlement &s = es.settlement;
    const SettlementSettings settings = readSettings(session.db());
    auto amount = [&s](const QString &key) {
        const Component *c = s.find(key);
        return c ? c->amount : 0.0;
    };
    auto quantity = [&s](const QString &key) {
        const Component *c = s.find(key);
        return c ? c->quantity : 0.0;
    };

    const QSqlDatabase db = session.db();
    db::Transaction tx(db);
    // Locks the employee's row: of two operators settling the same worker at
    // once, the second finds the worker already gone.
    if (db::scalar(db, QStringLiteral("select Laborando from pers where CODEMP = ? for update"), {request.codemp}).toInt() != 1)
        throw RuleError(QStringLiteral("El empleado ya no está laborando; no se puede liquidar de nuevo."));
    // A payroll of its own, so the settlement enters the salary book, the
    // quotas and the journal like any payroll. Created as "SALARIOS" (the
    // rates a salary bears) and then relabelled.
    const int idpla = payroll::createPayroll(session, payroll::kSalarios, request.end,
                                             QStringLiteral("Liquidación %1").arg(es.nombres).left(125));
    payroll::editHeader(session, idpla,
                        {{QStringLiteral("CODCATEGORIA"), kLiquidacion},
                         {QStringLiteral("ChVaca"), settings.igssOnVacation ? 1 : 0},
                         {QStringLiteral("Nota"), note}});
    const payroll::PayrollHeader header = payroll::requireHeader(db, idpla);

    payroll::LineRow row = payroll::newLine(idpla);
    row.insert(QStringLiteral("PERSONAL"), request.codemp);
    // The salary component may have been edited: the line pays it as an
    // amount over 30 days, so the line's ordinary pay is exactly that amount.
    const double salary = amount(QStringLiteral("salario"));
    if (salary > 0.0) {
        row.insert(QStringLiteral("iBase"), salary);
        row.insert(QStringLiteral("PerBase"), 30.0);
        row.insert(QStringLiteral("PerTrab"), 30.0);
    }
    row.insert(QStringLiteral("iBonifi"), amount(QStringLiteral("bonificacion")));
    row.insert(QStringLiteral("iAguinaldo"), payroll::round2(amount(QStringLiteral("aguinaldo")) + amount(QStringLiteral("aguinaldo_anterior"))));
    row.insert(QStringLiteral("iBono14"), payroll::round2(amount(QStringLiteral("bono14")) + amount(QStringLiteral("bono14_anterior"))));
    row.insert(QStringLiteral("iVacaciones"), amount(QStringLiteral("vacaciones")));
    const double indemnity = amount(QStringLiteral("indemnizacion"));
    const double others = payroll::round2(amount(QStringLiteral("danios")) + amount(QStringLiteral("muerte")));
    // Indemnity and the other compensations are not salary: other income,
    // which the payroll's switches keep outside the IGSS base.
    row.insert(QStringLiteral("iOtrosIng"), payroll::round2(indemnity + others));
    row.insert(QStringLiteral("pIgss"), header.rates.PorLabIGSS);
    row.insert(QStringLiteral("pIrtra"), header.rates.pIrtra);
    row.insert(QStringLiteral("pIntecap"), header.rates.pIntecap);
    row.insert(QStringLiteral("Nota"), QStringLiteral("Liquidación: %1").arg(causeLabel(request.cause)));
    QList<payroll::LineRow> rows{row};
    payroll::saveLines(db, header, rows);
    const int detplaid = db::scalar(db, QStringLiteral("select max(DETPLAID) from detpla where PLAID = ?"), {idpla}).toInt();

    db::exec(db, QStringLiteral("update pers set Laborando = 0, FechaFin = ? where CODEMP = ?"),
             {QDateTime(request.end, QTime(0, 0)), request.codemp});

    const QString code = session.user() ? session.user()->code : QString();
    db::exec(db,
             QStringLiteral("insert into liquidaciones (CODEMP, FechaIngreso, FechaFin, Causa, IDPLA, DETPLAID, AniosServicio,"
                            " BaseIndemnizacion, Salario, Bonificacion, Aguinaldo, Bono14, Vacaciones, DiasVacaciones, Indemnizacion, Otros,"
                            " Total, Detalle, Nota, hechopor, FechaRegistro) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now())"),
             {request.codemp, QDateTime(s.input.hired, QTime(0, 0)), QDateTime(request.end, QTime(0, 0)), causeCode(request.cause), idpla,
              detplaid, s.serviceYears, s.indemnityBase, salary, amount(QStringLiteral("bonificacion")), row.value(QStringLiteral("iAguinaldo")),
              row.value(QStringLiteral("iBono14")), amount(QStringLiteral("vacaciones")), quantity(QStringLiteral("vacaciones")), indemnity,
              others, s.total(), breakdownText(s, es.nombres), note, code});
    const int idliq = db::scalar(db, QStringLiteral("select last_insert_id()")).toInt();
    // Each component as confirmed, so the finiquito prints what was agreed
    // whatever the pay history holds later.
    for (int i = 0; i < s.components.size(); ++i) {
        const Component &c = s.components[i];
        db::exec(db,
                 QStringLiteral("insert into liquidaciones_detalle (IDLIQ, Orden, Clave, Concepto, Base, Cantidad, Unidad, Formula, BaseLegal,"
                                " Calculado, Monto) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {idliq, i + 1, c.key, c.label, c.base, c.quantity, c.unit, c.formula, c.law, c.computed, c.amount});
    }
    tx.commit();
    return {idliq, idpla, detplaid};
}

} // namespace nomivar::settlement
