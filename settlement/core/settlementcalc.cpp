#include "settlement/core/settlementcalc.h"
#include "base/core/bounds.h"
#include "base/core/errors.h"
#include "payroll/core/linecalc.h"

#include <QLocale>

#include <algorithm>

namespace nomivar::settlement {

using payroll::round2;

namespace {

QString money(double v)
{
    return QStringLiteral("Q%1").arg(QLocale(QLocale::English).toString(v, 'f', 2));
}

QString num(double v, int decimals = 4)
{
    QString s = QString::number(v, 'f', decimals);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

// Days of [from, to], both included; 0 when from is after to.
int daysIncluded(const QDate &from, const QDate &to)
{
    return from > to ? 0 : int(from.daysTo(to)) + 1;
}

// Months with fraction from `hired` to `end` (remaining days / 30).
double monthsWorked(const QDate &hired, const QDate &end)
{
    const QDate after = end.addDays(1);
    int n = 0;
    while (hired.addMonths(n + 1) <= after)
        ++n;
    return n + hired.addMonths(n).daysTo(after) / 30.0;
}

// Start of the current service year: the last anniversary of hiring on or
// before `end`; when the end date completes a year exactly, that year.
QDate serviceYearStart(const QDate &hired, const QDate &end)
{
    const QDate after = end.addDays(1);
    int n = 0;
    while (hired.addYears(n + 1) <= after)
        ++n;
    if (n > 0 && hired.addYears(n) == after)
        --n;
    return hired.addYears(n);
}

// A proportional bonus of one monthly pay per period (aguinaldo:
// 1 December - 30 November, Decreto 76-78 art. 1; Bono 14: 1 July - 30 June,
// Decreto 42-92 arts. 1 and 2): the period's average ordinary pay x days of
// the period worked / 365, less what was paid for the period.
struct Proportional
{
    int days = 0;
    double owed = 0.0;
};

Proportional proportional(double salary, const QDate &hired, const QDate &periodStart, const QDate &periodEnd, double paid)
{
    Proportional p;
    p.days = std::min(365, daysIncluded(std::max(hired, periodStart), periodEnd));
    p.owed = round2(std::max(0.0, salary * p.days / 365.0 - paid));
    return p;
}

} // namespace

QString causeCode(Cause cause)
{
    switch (cause) {
    case Cause::Despido: return QStringLiteral("despido");
    case Cause::DespidoJustificado: return QStringLiteral("despido-justificado");
    case Cause::Renuncia: return QStringLiteral("renuncia");
    case Cause::FinPlazo: return QStringLiteral("fin-plazo");
    case Cause::Muerte: return QStringLiteral("muerte");
    }
    return {};
}

std::optional<Cause> parseCause(const QString &code)
{
    for (Cause c : allCauses())
        if (causeCode(c) == code.trimmed().toLower())
            return c;
    return std::nullopt;
}

QString causeLabel(Cause cause)
{
    switch (cause) {
    case Cause::Despido: return QStringLiteral("Despido injustificado");
    case Cause::DespidoJustificado: return QStringLiteral("Despido con causa justificada");
    case Cause::Renuncia: return QStringLiteral("Renuncia");
    case Cause::FinPlazo: return QStringLiteral("Fin de contrato a plazo fijo");
    case Cause::Muerte: return QStringLiteral("Muerte del trabajador");
    }
    return {};
}

QList<Cause> allCauses()
{
    return {Cause::Despido, Cause::DespidoJustificado, Cause::Renuncia, Cause::FinPlazo, Cause::Muerte};
}

double Settlement::total() const
{
    double t = 0.0;
    for (const Component &c : components)
        t += c.amount;
    return round2(t);
}

double Settlement::owedAfter() const
{
    return round2(loanBalance + advanceBalance - loanDeducted - advanceDeducted);
}

void deductDebts(Settlement &s, double loans, double advances, double limitPercent)
{
    s.loanBalance = round2(std::max(0.0, loans));
    s.advanceBalance = round2(std::max(0.0, advances));
    const double total = s.total();
    s.advanceDeducted = std::min(s.advanceBalance, total);
    s.loanDeducted = std::min({s.loanBalance, round2(total * limitPercent / 100.0), round2(total - s.advanceDeducted)});
    s.loanDeducted = std::max(0.0, s.loanDeducted);
    if (s.loanBalance + s.advanceBalance < 0.005)
        return;
    QString note = QStringLiteral("Deudas con el patrono: anticipos %1, préstamos %2; se descuentan %3 y %4 (préstamos hasta el %5 % de la"
                                  " liquidación, Código de Trabajo arts. 96 y 99)")
                       .arg(money(s.advanceBalance), money(s.loanBalance), money(s.advanceDeducted), money(s.loanDeducted), num(limitPercent));
    if (s.owedAfter() >= 0.005)
        note += QStringLiteral("; quedan pendientes %1").arg(money(s.owedAfter()));
    s.notes << note + QLatin1Char('.');
}

const Component *Settlement::find(const QString &key) const
{
    for (const Component &c : components)
        if (c.key == key)
            return &c;
    return nullptr;
}

QString validateInput(const SettlementInput &input)
{
    if (!input.hired.isValid())
        return QStringLiteral("El empleado no tiene fecha de ingreso; regístrela antes de liquidarlo.");
    if (!input.end.isValid())
        return QStringLiteral("Indique la fecha de fin de la relación laboral.");
    if (input.end < input.hired)
        return QStringLiteral("La fecha de fin de la relación laboral es anterior a la fecha de ingreso.");
    if (!(input.salary >= 0.0) || !qIsFinite(input.salary))
        return QStringLiteral("El salario del empleado no es válido.");
    if (const QString refusal = bounds::dayCount(input.pendingVacationDays, QStringLiteral("Días de vacaciones pendientes"));
        !refusal.isEmpty())
        return refusal;
    return bounds::money(input.salary, QStringLiteral("Salario del empleado"));
}

double serviceYears(const QDate &hired, const QDate &end)
{
    if (!hired.isValid() || !end.isValid() || end < hired)
        return 0.0;
    const QDate after = end.addDays(1);
    int n = 0;
    while (hired.addYears(n + 1) <= after)
        ++n;
    return n + hired.addYears(n).daysTo(after) / 365.0;
}

int commercialDays(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid() || to <= from)
        return 0;
    auto day = [](const QDate &d) { return d.day() == d.daysInMonth() ? 30 : std::min(d.day(), 30); };
    return (to.year() - from.year()) * 360 + (to.month() - from.month()) * 30 + day(to) - day(from);
}

Settlement computeSettlement(const SettlementInput &in, const SettlementSettings &s)
{
    Settlement r;
    r.input = in;
    if (!validateInput(in).isEmpty())
        return r;
    r.serviceDays = daysIncluded(in.hired, in.end);
    r.serviceYears = serviceYears(in.hired, in.end);

    const double avg6 = in.months6 > 0 ? in.pay6 / in.months6 : in.salary;
    const double avg12 = in.months12 > 0 ? in.pay12 / in.months12 : in.salary;
    // Indemnity base (art. 82): average pay of the last six months, plus the
    // monthly shares of aguinaldo and Bono 14 (one ordinary salary each a year).
    r.indemnityBase = avg6 + 2.0 * s.bonusShare * in.salary;

    auto add = [&r](Component c) {
        c.computed = round2(c.computed);
        c.amount = c.computed;
        if (c.computed > 0.0)
            r.components << c;
    };

    // Salary days not yet paid, at the monthly salary / 30 (art. 88 ff.).
    // Without any ordinary payroll on record the earlier months were paid
    // outside the system: only the days of the last month are owed.
    const QDate lastMonthEnd = QDate(in.end.year(), in.end.month(), 1).addDays(-1);
    const QDate paidThrough = std::max(in.paidThrough.isValid() ? in.paidThrough : lastMonthEnd, in.hired.addDays(-1));
    if (!in.paidThrough.isValid())
        r.notes << QStringLiteral("No hay planillas ordinarias del empleado: se supone pagado el salario hasta el mes anterior al fin.");
    const int salaryDays = commercialDays(paidThrough, in.end);
    r.salaryDays = std::max(salaryDays, 0);
    if (salaryDays > 0) {
        add({QStringLiteral("salario"), QStringLiteral("Salario ordinario de días pendientes de pago"), in.salary, double(salaryDays),
             QStringLiteral("días"), QStringLiteral("salario / 30 × días"), QStringLiteral("Código de Trabajo art. 88"),
             in.salary / 30.0 * salaryDays});
        // The incentive bonus follows the days paid (Decreto 37-2001 art. 1).
        add({QStringLiteral("bonificacion"), QStringLiteral("Bonificación incentivo de días pendientes"), in.incentive, double(salaryDays),
             QStringLiteral("días"), QStringLiteral("bonificación / 30 × días"), QStringLiteral("Decreto 37-2001 art. 1"),
             in.incentive / 30.0 * salaryDays});
    }

    // Aguinaldo: period 1 December - 30 November.
    const int agYear = in.end.month() == 12 ? in.end.year() : in.end.year() - 1;
    const QDate agStart(agYear, 12, 1);
    auto baseOr = [&in](double average) { return average > 0.0 ? average : in.salary; };
    const double agBase = baseOr(in.aguinaldoBase);
    const Proportional ag = proportional(agBase, in.hired, agStart, in.end, in.aguinaldoPaid);
    add({QStringLiteral("aguinaldo"), QStringLiteral("Aguinaldo proporcional"), agBase, double(ag.days), QStringLiteral("días"),
         QStringLiteral("salario ordinario promedio × días / 365 − pagado (%1)").arg(money(in.aguinaldoPaid)),
         QStringLiteral("Decreto 76-78 arts. 1 y 4"), ag.owed});
    // The previous period's second half is paid in January: a worker leaving
    // before then is still owed what was not paid.
    if (in.end < QDate(agYear + 1, 2, 1)) {
        const double prevBase = baseOr(in.aguinaldoPrevBase);
        const Proportional prev = proportional(prevBase, in.hired, agStart.addYears(-1), agStart.addDays(-1), in.aguinaldoPrevPaid);
        add({QStringLiteral("aguinaldo_anterior"), QStringLiteral("Aguinaldo pendiente del período anterior"), prevBase, double(prev.days),
             QStringLiteral("días"), QStringLiteral("salario ordinario promedio × días / 365 − pagado (%1)").arg(money(in.aguinaldoPrevPaid)),
             QStringLiteral("Decreto 76-78 arts. 1 y 2"), prev.owed});
    }

    // Bono 14: period 1 July - 30 June, paid in the first half of July.
    const int b14Year = in.end.month() >= 7 ? in.end.year() : in.end.year() - 1;
    const QDate b14Start(b14Year, 7, 1);
    const double b14Base = baseOr(in.bono14Base);
    const Proportional b14 = proportional(b14Base, in.hired, b14Start, in.end, in.bono14Paid);
    add({QStringLiteral("bono14"), QStringLiteral("Bono 14 proporcional"), b14Base, double(b14.days), QStringLiteral("días"),
         QStringLiteral("salario ordinario promedio × días / 365 − pagado (%1)").arg(money(in.bono14Paid)),
         QStringLiteral("Decreto 42-92 arts. 1, 2 y 3"), b14.owed});
    if (in.end.month() == 7 && in.end.day() <= 15) {
        const double prevBase = baseOr(in.bono14PrevBase);
        const Proportional prev = proportional(prevBase, in.hired, b14Start.addYears(-1), b14Start.addDays(-1), in.bono14PrevPaid);
        add({QStringLiteral("bono14_anterior"), QStringLiteral("Bono 14 pendiente del período anterior"), prevBase, double(prev.days),
             QStringLiteral("días"), QStringLiteral("salario ordinario promedio × días / 365 − pagado (%1)").arg(money(in.bono14PrevPaid)),
             QStringLiteral("Decreto 42-92 art. 2"), prev.owed});
    }

    // Vacation: the current service year pro rata (the company may set a
    // minimum of days worked, art. 131), plus the untaken days of earlier
    // years, at most five years back (art. 136); paid at the average
    // ordinary + overtime pay of the last year, or of the last three months
    // for agricultural work, / 30 a day (art. 134).
    const QDate yearStart = serviceYearStart(in.hired, in.end);
    const int yearDays = std::min(365, daysIncluded(yearStart, in.end));
    const double currentDays = yearDays >= s.vacationMinDays ? s.vacationDaysPerYear * yearDays / 365.0 : 0.0;
    if (currentDays == 0.0 && yearDays > 0)
        r.notes << QStringLiteral("El último año de servicio no llega a %1 días trabajados: no se pagan vacaciones proporcionales.")
                       .arg(s.vacationMinDays);
    const double maxPending = s.vacationDaysPerYear * std::max(0, s.vacationYearsBack);
    const double pending = std::min(in.pendingVacationDays, maxPending);
    if (in.pendingVacationDays > maxPending)
        r.notes << QStringLiteral("Los días de vacaciones de años anteriores se limitaron a %1 (cinco años).").arg(num(maxPending));
    const double vacationDays = currentDays + pending;
    add({QStringLiteral("vacaciones"), QStringLiteral("Vacaciones no gozadas"), avg12, vacationDays, QStringLiteral("días"),
         (in.vacationMonths == 12 ? QStringLiteral("promedio mensual último año") : QStringLiteral("promedio mensual últimos %1 meses").arg(in.vacationMonths))
             + QStringLiteral(" / 30 × (%1 × %2 / 365 + %3 pendientes)")
             .arg(num(s.vacationDaysPerYear), QString::number(yearDays), num(pending)),
         QStringLiteral("Código de Trabajo arts. 130, 131, 134 y 136"), avg12 / 30.0 * vacationDays});

    const bool pastProbation = in.end >= in.hired.addMonths(s.probationMonths);
    switch (in.cause) {
    case Cause::Despido:
        if (pastProbation) {
            add({QStringLiteral("indemnizacion"), QStringLiteral("Indemnización por tiempo servido"), r.indemnityBase, r.serviceYears,
                 QStringLiteral("años"),
                 QStringLiteral("(promedio 6 meses %1 + aguinaldo y Bono 14 %2 × salario × 2) × años").arg(money(avg6), num(s.bonusShare, 6)),
                 QStringLiteral("Código de Trabajo art. 82; Decreto 76-78 art. 9; Decreto 42-92 art. 4"), r.indemnityBase * r.serviceYears});
        } else {
            r.notes << QStringLiteral("Terminó dentro del período de prueba: no hay indemnización.");
        }
        break;
    case Cause::FinPlazo:
        // Ended by the employer before the agreed date: at least one day's
        // pay per month worked (art. 84).
        if (in.contractEnd.isValid() && in.end < in.contractEnd) {
            const double months = monthsWorked(in.hired, in.end);
            add({QStringLiteral("danios"), QStringLiteral("Daños y perjuicios por terminación anticipada"), in.salary, months,
                 QStringLiteral("meses"), QStringLiteral("salario / 30 × meses trabajados (mínimo legal)"),
                 QStringLiteral("Código de Trabajo art. 84"), in.salary / 30.0 * months});
        }
        break;
    case Cause::Muerte: {
        // One month per year of service, capped by the firm's size (art. 85 a).
        const int cap = in.workforce >= s.largeFirmWorkers ? s.deathCapLargeFirm : s.deathCapSmallFirm;
        const double months = std::min(r.serviceYears, double(cap));
        add({QStringLiteral("muerte"), QStringLiteral("Prestación post mortem a los dependientes"), r.indemnityBase, months,
             QStringLiteral("meses"), QStringLiteral("base × años de servicio, máximo %1 meses (%2 trabajadores)").arg(cap).arg(in.workforce),
             QStringLiteral("Código de Trabajo art. 85 a"), r.indemnityBase * months});
        r.notes << QStringLiteral("La prestación post mortem se paga en mensualidades iguales al salario mensual (%1), y solo si los dependientes "
                                  "no reciben beneficios del IGSS.")
                       .arg(money(in.salary));
        break;
    }
    case Cause::DespidoJustificado:
    case Cause::Renuncia:
        break;
    }
    return r;
}

void applyEdits(Settlement &settlement, const QMap<QString, double> &amounts, const QString &note)
{
    bool changed = false;
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (!(it.value() >= 0.0) || !qIsFinite(it.value()))
            throw RuleError(QStringLiteral("El monto de %1 no es válido.").arg(it.key()));
        bounds::require(bounds::money(it.value(), QStringLiteral("Monto de %1").arg(it.key())));
        auto c = std::find_if(settlement.components.begin(), settlement.components.end(), [&](const Component &x) { return x.key == it.key(); });
        if (c == settlement.components.end())
            throw RuleError(QStringLiteral("La liquidación no tiene el componente %1.").arg(it.key()));
        c->amount = round2(it.value());
        changed = changed || c->edited();
    }
    if (changed && note.trimmed().isEmpty())
        throw RuleError(QStringLiteral("Indique en la nota el motivo del cambio de los montos."));
}

QString breakdownText(const Settlement &s, const QString &employeeName)
{
    QString out;
    out += QStringLiteral("Liquidación de %1\n").arg(employeeName);
    out += QStringLiteral("Causa: %1\n").arg(causeLabel(s.input.cause));
    out += QStringLiteral("Ingreso: %1  Fin: %2  Días de servicio: %3  Años: %4\n")
               .arg(s.input.hired.toString(QStringLiteral("dd/MM/yyyy")), s.input.end.toString(QStringLiteral("dd/MM/yyyy")))
               .arg(s.serviceDays)
               .arg(num(s.serviceYears));
    for (const Component &c : s.components) {
        out += QStringLiteral("%1: base %2, %3 %4, %5 = %6").arg(c.label, money(c.base), num(c.quantity), c.unit, c.formula, money(c.amount));
        if (c.edited())
            out += QStringLiteral(" (calculado %1)").arg(money(c.computed));
        out += QStringLiteral(" [%1]\n").arg(c.law);
    }
    out += QStringLiteral("Total: %1\n").arg(money(s.total()));
    if (s.advanceDeducted + s.loanDeducted >= 0.005)
        out += QStringLiteral("Descuento de anticipos y préstamos: %1  Líquido: %2\n")
                   .arg(money(s.advanceDeducted + s.loanDeducted), money(round2(s.total() - s.advanceDeducted - s.loanDeducted)));
    for (const QString &n : s.notes)
        out += QStringLiteral("Nota: %1\n").arg(n);
    return out;
}

} // namespace nomivar::settlement
