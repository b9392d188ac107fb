#include "settlement/core/settlement.h"
#include "base/core/bounds.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "payroll/core/isrwithholding.h"
#include "payroll/core/linecalc.h"
#include "payroll/core/loans.h"
#include "payroll/core/payaverage.h"
#include "payroll/core/vacationpay.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "personnel/core/vacations.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <QLocale>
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

using payroll::MonthsPay;
using payroll::payOfMonths;
const QString &kOrdinaryAndOvertime = payroll::kOrdinaryAndOvertimePay;
const QString &kOrdinary = payroll::kOrdinaryPay;

QString moneyText(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

// The year's definitive ISR with the settlement's amounts, into `s`.
void applyIsr(Settlement &s, const payroll::IsrSettlement &isr)
{
    s.isrTax = payroll::fromCents(isr.final.year.tax);
    s.isrWithheld = payroll::fromCents(isr.final.withheld);
    s.isrWithholdHere = isr.withholdHere;
    s.isrDifference = isr.withholdHere ? payroll::fromCents(isr.final.difference) : 0.0;
    if (!isr.withholdHere)
        s.notes << QStringLiteral("ISR: el empleado no tiene retención en esta empresa este año; la liquidación no retiene ISR.");
    else if (isr.final.difference > 0)
        s.notes << QStringLiteral("ISR definitivo del año: impuesto Q%1, retenido Q%2; la liquidación retiene Q%3.")
                       .arg(moneyText(s.isrTax), moneyText(s.isrWithheld), moneyText(s.isrDifference));
    else if (isr.final.difference < 0)
        s.notes << QStringLiteral("ISR definitivo del año: impuesto Q%1, retenido Q%2; se devuelven al trabajador Q%3 retenidos de más.")
                       .arg(moneyText(s.isrTax), moneyText(s.isrWithheld), moneyText(-s.isrDifference));
}

// The settlement's own amounts as the ISR counts them: the indemnity and the
// other compensations are exempt and stay out.
payroll::IsrYearIncome settlementIncome(double salary, double taxable, double aguinaldo, double bono14, double igss)
{
    payroll::IsrYearIncome i;
    i.monthlySalary = payroll::toCents(salary);
    i.taxablePay = payroll::toCents(taxable);
    i.aguinaldo = payroll::toCents(aguinaldo);
    i.bono14 = payroll::toCents(bono14);
    i.igss = payroll::toCents(igss);
    return i;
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
    const QString invalid = validateInput(in);
    if (!invalid.isEmpty())
        throw RuleError(invalid);
    // A settlement is made when the relation ends or is about to: an end
    // date far ahead is a typing slip that would pay months not worked.
    bounds::require(bounds::dateWithin(in.end, in.hired, QDate::currentDate().addMonths(1),
                                       QStringLiteral("Fecha de fin de la relación laboral")));
    // Days left of the service years completed by the end date, no more than
    // the years that may still be claimed (art. 136); the current year is
    // paid in proportion by the settlement itself.
    {
        const SettlementSettings limits = readSettings(db);
        r.ledgerVacationDays = std::clamp(double(personnel::employeeLedger(db, request.codemp, in.end).pending()), 0.0,
                                          limits.vacationYearsBack * limits.vacationDaysPerYear);
    }
    in.pendingVacationDays = request.pendingVacationDays.value_or(r.ledgerVacationDays);
    const QString badDays = validateInput(in);
    if (!badDays.isEmpty())
        throw RuleError(badDays);

    const MonthsPay six = payOfMonths(db, request.codemp, kOrdinaryAndOvertime, in.end.addMonths(-6), in.end, in.hired, in.end);
    in.vacationMonths = payroll::vacationAverageMonthsOf(db, request.codemp);
    const MonthsPay twelve =
        payOfMonths(db, request.codemp, kOrdinaryAndOvertime, in.end.addMonths(-in.vacationMonths), in.end, in.hired, in.end);
    in.pay6 = six.sum;
    in.months6 = six.months;
    in.pay12 = twelve.sum;
    in.months12 = twelve.months;
    in.paidThrough = db::scalar(db,
                                QStringLiteral("select date(max(p.FECHA)) from detpla d join pla p on p.IDPLA = d.PLAID"
                                               " where d.PERSONAL = ? and p.CODCATEGORIA = 'SALARIOS'"),
                                {request.codemp})
                         .toDate();
    const int agYear = in.end.month() == 12 ? in.end.year() : in.end.year() - 1;
    in.aguinaldoPaid = paidFor(db, request.codemp, QStringLiteral("iAguinaldo"), QDate(agYear, 12, 1), in.end);
    in.aguinaldoPrevPaid = paidFor(db, request.codemp, QStringLiteral("iAguinaldo"), QDate(agYear - 1, 12, 1), QDate(agYear, 11, 30));
    // Aguinaldo and Bono 14 are one month of the period's ordinary pay: its
    // average over the months worked in the period, as the bonus payrolls
    // sum it.
    auto periodAverage = [&](const QDate &from, const QDate &to) {
        return payOfMonths(db, request.codemp, kOrdinary, from.addDays(-1), to, in.hired, in.end).average();
    };
    in.aguinaldoBase = periodAverage(QDate(agYear, 12, 1), in.end);
    in.aguinaldoPrevBase = periodAverage(QDate(agYear - 1, 12, 1), QDate(agYear, 11, 30));
    const int b14Year = in.end.month() >= 7 ? in.end.year() : in.end.year() - 1;
    in.bono14Base = periodAverage(QDate(b14Year, 7, 1), in.end);
    in.bono14PrevBase = periodAverage(QDate(b14Year - 1, 7, 1), QDate(b14Year, 6, 30));
    in.bono14Paid = paidFor(db, request.codemp, QStringLiteral("iBono14"), QDate(b14Year, 7, 1), in.end);
    in.bono14PrevPaid = paidFor(db, request.codemp, QStringLiteral("iBono14"), QDate(b14Year - 1, 7, 1), QDate(b14Year, 6, 30));
    // Workers of the firm on the end date: those still working, and those
    // who left on or after it.
    in.workforce = db::scalar(db,
                              QStringLiteral("select count(*) from pers where (Laborando = 1 or date(FechaFin) >= ?)"
                                             " and (FechaIngreso is null or date(FechaIngreso) <= ?)"),
                              {in.end, in.end})
                       .toInt();
    const SettlementSettings settings = readSettings(db);
    r.settlement = computeSettlement(in, settings);
    // The year's ISR as it will stand: the employee quota of the settlement
    // estimated at a new payroll's rate (the confirmation uses the stored one).
    const Settlement &st = r.settlement;
    auto amount = [&st](const QString &key) {
        const Component *c = st.find(key);
        return c ? c->amount : 0.0;
    };
    const double rate = payroll::headerDefaults(in.end, {}).value(QStringLiteral("PorLabIGSS")).toDouble();
    const double igssBase = amount(QStringLiteral("salario")) + (settings.igssOnVacation ? amount(QStringLiteral("vacaciones")) : 0.0);
    const payroll::IsrYearIncome extra = settlementIncome(
        in.salary, amount(QStringLiteral("salario")) + amount(QStringLiteral("bonificacion")) + amount(QStringLiteral("vacaciones")),
        amount(QStringLiteral("aguinaldo")) + amount(QStringLiteral("aguinaldo_anterior")),
        amount(QStringLiteral("bono14")) + amount(QStringLiteral("bono14_anterior")), payroll::storedRound(igssBase * rate / 100.0));
    applyIsr(r.settlement, payroll::settlementIsr(db, request.codemp, in.end.year(), 0, extra));
    if (request.pendingVacationDays && std::abs(*request.pendingVacationDays - r.ledgerVacationDays) >= 0.005)
        r.settlement.notes << QStringLiteral("Días de vacaciones pendientes cambiados: el libro de vacaciones tiene %1, se liquidan %2.")
                                  .arg(r.ledgerVacationDays)
                                  .arg(*request.pendingVacationDays);
    const payroll::LoanBalances debts = payroll::balancesOf(db, request.codemp);
    deductDebts(r.settlement, debts.prestamos, debts.anticipos, payroll::readLoanSettings(db).limitPercent);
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
    if (request.pendingVacationDays && std::abs(*request.pendingVacationDays - es.ledgerVacationDays) >= 0.005 && note.trimmed().isEmpty())
        throw RuleError(QStringLiteral("Indique en la nota el motivo del cambio de los días de vacaciones pendientes."));
    // Edited amounts change the total the debts are deducted from.
    {
        const double loans = es.settlement.loanBalance, advances = es.settlement.advanceBalance;
        es.settlement.notes.removeIf([](const QString &n) { return n.startsWith(QStringLiteral("Deudas con el patrono")); });
        deductDebts(es.settlement, loans, advances, payroll::readLoanSettings(session.db()).limitPercent);
    }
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
    // Of two operators settling the same worker at once the second finds him
    // gone: on one server it waits for the locked row; on a cluster the first
    // commit wins, the other is refused and, run again, finds him gone.
    return db::retrying(db, [&]() -> ConfirmedSettlement {
        db::Transaction tx(db);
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
        // PerTrab keeps the days actually worked in the last month, which the
        // IGSS return reports.
        const double salary = amount(QStringLiteral("salario"));
        if (salary > 0.0) {
            const double days = s.salaryDays > 0 ? double(s.salaryDays) : 30.0;
            row.insert(QStringLiteral("iBase"), salary);
            row.insert(QStringLiteral("PerBase"), days);
            row.insert(QStringLiteral("PerTrab"), days);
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
        row.insert(QStringLiteral("ePrestamos"), s.loanDeducted);
        row.insert(QStringLiteral("eAnticipos"), s.advanceDeducted);
        QList<payroll::LineRow> rows{row};
        payroll::saveLines(db, header, rows);
        const int detplaid = db::scalar(db, QStringLiteral("select last_insert_id()")).toInt();
        payroll::settleLoans(db, request.codemp, idpla, detplaid, request.end, s.loanDeducted, s.advanceDeducted);

        // The year's definitive ISR on what was actually paid, the settlement's
        // stored line included: the difference is withheld on that line, or
        // given back on it when more was withheld during the year.
        {
            QList<payroll::LineRow> saved = payroll::readLines(db, idpla);
            if (!saved.isEmpty()) {
                payroll::LineRow &line = saved.first();
                auto v = [&line](const char *f) { return line.value(QLatin1StringView(f)).toDouble(); };
                const payroll::IsrYearIncome extra =
                    settlementIncome(s.input.salary, v("oOrdi") + v("oExtra") + v("iBonifi") + v("iOtBonifi") + v("iVacaciones"), v("iAguinaldo"),
                                     v("iBono14"), v("oLab") + v("aLab"));
                es.settlement.notes.removeIf([](const QString &n) { return n.startsWith(QStringLiteral("ISR")); });
                applyIsr(es.settlement, payroll::settlementIsr(db, request.codemp, request.end.year(), idpla, extra));
                if (es.settlement.isrDifference != 0.0) {
                    line.insert(QStringLiteral("eISR"), es.settlement.isrDifference);
                    payroll::saveLines(db, header, saved);
                }
            }
        }

        db::exec(db, QStringLiteral("update pers set Laborando = 0, FechaFin = ? where CODEMP = ?"),
                 {QDateTime(request.end, QTime(0, 0)), request.codemp});

        const QString code = session.user() ? session.user()->code : QString();
        db::exec(db,
                 QStringLiteral("insert into liquidaciones (CODEMP, FechaIngreso, FechaFin, Causa, IDPLA, DETPLAID, AniosServicio,"
                                " BaseIndemnizacion, Salario, Bonificacion, Aguinaldo, Bono14, Vacaciones, DiasVacaciones, Indemnizacion, Otros,"
                                " Total, Detalle, Nota, hechopor, FechaRegistro, ISR) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now(), ?)"),
                 {request.codemp, QDateTime(s.input.hired, QTime(0, 0)), QDateTime(request.end, QTime(0, 0)), causeCode(request.cause), idpla,
                  detplaid, s.serviceYears, s.indemnityBase, salary, amount(QStringLiteral("bonificacion")), row.value(QStringLiteral("iAguinaldo")),
                  row.value(QStringLiteral("iBono14")), amount(QStringLiteral("vacaciones")), quantity(QStringLiteral("vacaciones")), indemnity,
                  others, s.total(), breakdownText(s, es.nombres), note, code, s.isrDifference});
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
    });
}

} // namespace nomivar::settlement
