/*
 * Keeps employee loans and advances, their payments, and the link between installments and payroll
 * lines. Every read goes through one select whose subqueries total each loan's payments, so a Loan
 * carries its paid sum, interest, last carry and payroll count, and balance() follows from those.
 * Pure helpers turn a Loan into the installment due, a projected schedule, or charges fitted to
 * the deduction room. A payroll uses three steps in order: planInstallments edits the unsaved rows
 * and returns a plan, recordInstallments writes that plan once lines have a DETPLAID, and
 * followLines later makes recorded payments match amounts the operator edited. Cash payments and
 * final settlements add payments outside that cycle.
 */
#include "payroll/core/loans.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/linerecords.h"
#include "payroll/core/linecalc.h"

#include <QLocale>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace nomivar::payroll {

namespace {

// Half a cent: after round2, any amount below this counts as zero, and comparisons allow this much
// slack.
constexpr double kCent = 0.005;

// The English locale gives a comma for thousands and a point for decimals, so 1234.5 becomes "Q
// 1,234.50".
QString money(double v)
{
    return QStringLiteral("Q %1").arg(QLocale(QLocale::English).toString(v, 'f', 2));
}

// An invalid date stays invalid instead of being turned into some month.
QDate monthStart(const QDate &d)
{
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

// loanOf reads these columns by index. The subqueries sum the payments of every origin (paid and
// interest), take the carry of the latest payroll payment by IDPAGO, and count payroll payments;
// coalesce makes a loan with no payments read 0. Callers append their own where clause and the
// ordering.
const QString kLoanSelect = QStringLiteral(
    "select l.IDPRESTAMO, l.CODEMP, p.nombres, p.DEPTO, l.Tipo, l.Monto, l.Cuotas, l.Cuota, l.MesInicio, l.Interes, l.Nota,"
    " coalesce((select sum(g.Monto) from prestamos_pagos g where g.IDPRESTAMO = l.IDPRESTAMO), 0),"
    " coalesce((select sum(g.Interes) from prestamos_pagos g where g.IDPRESTAMO = l.IDPRESTAMO), 0),"
    " coalesce((select g.Arrastre from prestamos_pagos g where g.IDPRESTAMO = l.IDPRESTAMO and g.Origen = 'planilla'"
    "           order by g.IDPAGO desc limit 1), 0),"
    " (select count(*) from prestamos_pagos g where g.IDPRESTAMO = l.IDPRESTAMO and g.Origen = 'planilla')"
    " from prestamos l join pers p on p.CODEMP = l.CODEMP");

// An unrecognised Tipo reads as a loan; the summed amounts are rounded to cents so balance() works
// on cent values.
Loan loanOf(const QSqlQuery &q)
{
    Loan l;
    l.id = q.value(0).toInt();
    l.codemp = q.value(1).toInt();
    l.nombres = q.value(2).toString();
    l.depto = q.value(3).toInt();
    l.kind = parseLoanKind(q.value(4).toString()).value_or(LoanKind::Prestamo);
    l.amount = q.value(5).toDouble();
    l.installments = q.value(6).toInt();
    l.installment = q.value(7).toDouble();
    l.firstMonth = q.value(8).toDate();
    l.interest = q.value(9).toDouble();
    l.note = q.value(10).toString();
    l.paid = round2(q.value(11).toDouble());
    l.interestCharged = round2(q.value(12).toDouble());
    l.carried = round2(q.value(13).toDouble());
    l.payments = q.value(14).toInt();
    return l;
}

// `where` must start with a space and hold one ? per entry of `values`; an empty clause reads
// every loan. Results are ordered by employee name, then loan id.
QList<Loan> readLoans(const QSqlDatabase &db, const QString &where, const QVariantList &values)
{
    QSqlQuery q = db::exec(db, kLoanSelect + where + QStringLiteral(" order by p.nombres, l.IDPRESTAMO"), values);
    QList<Loan> list;
    while (q.next())
        list << loanOf(q);
    return list;
}

// n comma-separated placeholders for an in-list: 3 gives "?,?,?".
QString marks(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(QLatin1Char(','));
}

} // namespace

QString loanKindCode(LoanKind kind)
{
    return kind == LoanKind::Anticipo ? QStringLiteral("anticipo") : QStringLiteral("prestamo");
}

// Surrounding blanks and letter case are ignored, and the accented spelling is accepted; anything
// else yields no value.
std::optional<LoanKind> parseLoanKind(const QString &code)
{
    const QString c = code.trimmed().toLower();
    if (c == u"prestamo" || c == u"préstamo")
        return LoanKind::Prestamo;
    if (c == u"anticipo")
        return LoanKind::Anticipo;
    return std::nullopt;
}

QString loanKindLabel(LoanKind kind)
{
    return kind == LoanKind::Anticipo ? QStringLiteral("Anticipo") : QStringLiteral("Préstamo");
}

QString loanColumn(LoanKind kind)
{
    return kind == LoanKind::Anticipo ? QStringLiteral("eAnticipos") : QStringLiteral("ePrestamos");
}

// Clamped at zero so an overpaid loan shows no negative balance: amount 1000, interest 20, paid
// 1030 gives round2(-10), then 0.
double Loan::balance() const
{
    return std::max(0.0, round2(amount + interestCharged - paid));
}

QString Loan::state() const
{
    return settled() ? QStringLiteral("pagado") : QStringLiteral("activo");
}

// A count of zero or less gives 0. Example: 1000 in 3 is 33333.33 cents, raised to 33334, so
// 333.34; after two of those, dueInstallment caps the third at the remaining 333.32. Subtracting
// 1e-9 keeps an exact quotient such as 900 in 3 (30000 cents) from rising a cent on floating
// error.
double installmentFor(double amount, int count)
{
    if (count <= 0)
        return 0.0;
    // Up to the cent: a rounded-down installment would leave a few cents
    // for one more month.
    return std::ceil(round2(amount) * 100.0 / count - 1e-9) / 100.0;
}

// A settled balance (under half a cent) gives an empty Due. Interest is taken on the balance
// before this installment: balance 500 at 2 % gives 10, installment 100 gives 110; on a half
// month, 5 + 50 = 55, plus any carry.
Due dueInstallment(const Loan &loan, bool halfMonth)
{
    const double balance = loan.balance();
    if (balance < kCent)
        return {};
    double interest = round2(balance * loan.interest / 100.0);
    double base = loan.installment;
    if (halfMonth) {
        interest = round2(interest / 2.0);
        base = round2(base / 2.0);
    }
    // The carry is added after halving, so it is deducted whole; only the principal is capped at
    // the balance, so the amount may exceed the balance by the month's interest.
    const double principal = std::min(balance, round2(base + loan.carried));
    return {round2(principal + interest), interest};
}

// Payments are replayed from the amount lent, each lowering the balance by its principal (amount
// minus interest), so this running balance leaves out interest charged and is clamped at zero.
QList<ScheduleRow> loanSchedule(const Loan &loan, const QList<LoanPayment> &payments)
{
    QList<ScheduleRow> rows;
    double balance = round2(loan.amount);
    QDate lastMonth;
    int number = 0;
    for (const LoanPayment &p : payments) {
        ScheduleRow r;
        r.number = ++number;
        r.installment = p.amount;
        r.interest = p.interest;
        r.principal = round2(p.amount - p.interest);
        balance = std::max(0.0, round2(balance - r.principal));
        r.balance = balance;
        // Only payroll payments get a month and move the projection start; cash and settlement
        // rows keep a null month.
        if (p.origin == kOriginPayroll) {
            r.month = monthStart(p.date);
            lastMonth = std::max(lastMonth, r.month);
            r.state = p.closed ? QStringLiteral("pagada") : QStringLiteral("en planilla abierta");
        } else {
            r.state = p.origin == kOriginSettlement ? QStringLiteral("liquidación") : QStringLiteral("abono");
        }
        rows << r;
    }
    // Installments to come, at the agreed installment plus what the last one
    // carried.
    Loan ahead = loan;
    // The projection starts the month after the latest payroll payment, or at the loan's first
    // month when there is none; `ahead` keeps the loan's real carry, so only the first projected
    // installment includes it.
    QDate month = lastMonth.isValid() ? lastMonth.addMonths(1) : monthStart(loan.firstMonth);
    // A loan whose installment is smaller than its interest would never end:
    // the projection stops after 600 months.
    for (int guard = 0; ahead.balance() >= kCent && guard < 600; ++guard) {
        // Each step books the installment into the copy: its interest raises interestCharged and
        // its amount raises paid, so balance() falls by the principal alone, as with a real
        // payment.
        const Due due = dueInstallment(ahead, false);
        ScheduleRow r;
        r.number = ++number;
        r.month = month;
        r.installment = due.amount;
        r.interest = due.interest;
        r.principal = round2(due.amount - due.interest);
        ahead.interestCharged = round2(ahead.interestCharged + due.interest);
        ahead.paid = round2(ahead.paid + due.amount);
        // The carry belongs only to the last real payroll payment, so it is cleared once the first
        // projected installment has used it.
        ahead.carried = 0.0;
        r.balance = ahead.balance();
        r.state = QStringLiteral("pendiente");
        rows << r;
        month = month.addMonths(1);
    }
    return rows;
}

// Charges are served in list order, so earlier ones take the room first, and a negative room
// counts as 0. Example: room 150, dues 110 and 80: the first is charged 110 leaving 40, the second
// is charged 40 and carries 40.
QList<LoanCharge> fitToLimit(QList<LoanCharge> charges, double room)
{
    room = std::max(0.0, round2(room));
    for (LoanCharge &c : charges) {
        c.charged = std::min(c.due, room);
        room = round2(room - c.charged);
        c.carried = round2(c.due - c.charged);
        // The interest part never exceeds what is actually deducted, so a charge cut to 0 records
        // no interest.
        c.interest = std::min(c.interest, c.charged);
    }
    return charges;
}

// A non-number or a value outside 0 to 100 keeps the default of 20.
LoanSettings readLoanSettings(const QSqlDatabase &db)
{
    LoanSettings s;
    bool ok = false;
    const double v = db::scalar(db, QStringLiteral("select Ubicacion from configuraciones where ID = 'PRESTAMOS_LIMITE_PORCENTAJE'"))
                         .toString()
                         .trimmed()
                         .toDouble(&ok);
    if (ok && v >= 0.0 && v <= 100.0)
        s.limitPercent = v;
    return s;
}

// Checks run in order and the first failure throws before anything is written. The count is stored
// as NULL when a monthly installment was given, and hechopor takes the session user's code, or an
// empty string without a user.
int addLoan(const db::Session &session, const NewLoan &in)
{
    session.detPermiso(8, true);
    const QSqlDatabase db = session.db();
    if (!db::scalar(db, QStringLiteral("select count(*) from pers where CODEMP = ?"), {in.codemp}).toInt())
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(in.codemp));
    const double amount = round2(in.amount);
    if (!(amount > 0.0))
        throw RuleError(QStringLiteral("El monto debe ser mayor que cero."));
    // True when both or neither are positive; a negative count with a positive installment passes
    // here and is refused by the next check.
    if ((in.installments > 0) == (in.installment > 0.0))
        throw RuleError(QStringLiteral("Indique el número de cuotas o el monto de la cuota, uno de los dos."));
    if (in.installments < 0 || in.installment < 0.0)
        throw RuleError(QStringLiteral("Las cuotas no pueden ser negativas."));
    // With a count, the installment is derived: 1000 in 3 gives 333.34.
    const double installment = in.installments > 0 ? installmentFor(amount, in.installments) : round2(in.installment);
    // Half a cent of slack, so an installment equal to the amount after rounding is accepted.
    if (installment > amount + kCent)
        throw RuleError(QStringLiteral("La cuota no puede ser mayor que el monto."));
    if (!in.firstMonth.isValid())
        throw RuleError(QStringLiteral("Indique el mes de la primera planilla."));
    if (in.interest < 0.0)
        throw RuleError(QStringLiteral("El interés no puede ser negativo."));
    // Advances on pay never bear interest (Código de Trabajo art. 99).
    if (in.kind == LoanKind::Anticipo && in.interest > 0.0)
        throw RuleError(QStringLiteral("Los anticipos de salario no devengan intereses (Código de Trabajo, art. 99)."));
    const QString who = session.user() ? session.user()->code : QString();
    return db::exec(db,
                    QStringLiteral("insert into prestamos (CODEMP, Tipo, Monto, Cuotas, Cuota, MesInicio, Interes, Nota, hechopor, FechaRegistro)"
                                   " values (?, ?, ?, ?, ?, ?, ?, ?, ?, now())"),
                    {in.codemp, loanKindCode(in.kind), amount, in.installments > 0 ? QVariant(in.installments) : QVariant(),
                     installment, monthStart(in.firstMonth), in.interest, in.note.trimmed(), who})
        .lastInsertId()
        .toInt();
}

// Without an employee code every loan is read.
QList<Loan> loans(const QSqlDatabase &db, std::optional<int> codemp)
{
    if (codemp)
        return readLoans(db, QStringLiteral(" where l.CODEMP = ?"), {*codemp});
    return readLoans(db, {}, {});
}

// Read through the shared select, so the loan comes with its payment totals.
std::optional<Loan> findLoan(const QSqlDatabase &db, int id)
{
    const QList<Loan> list = readLoans(db, QStringLiteral(" where l.IDPRESTAMO = ?"), {id});
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

Loan requireLoan(const QSqlDatabase &db, int id)
{
    const auto l = findLoan(db, id);
    if (!l)
        throw RuleError(QStringLiteral("No existe el préstamo %1.").arg(id));
    return *l;
}

// Payments with no matching payroll, such as cash payments without IDPLA, count as closed through
// coalesce(a.Operado, 1); the others are closed only when Operado is 1. A null IDPLA or DETPLAID
// reads as 0.
QList<LoanPayment> loanPayments(const QSqlDatabase &db, int id)
{
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select g.IDPAGO, coalesce(g.IDPLA, 0), coalesce(g.DETPLAID, 0), g.Fecha, g.Programado, g.Monto,"
                                          " g.Interes, g.InteresCuota, g.Arrastre, g.Origen, g.Nota, coalesce(a.Operado, 1)"
                                          " from prestamos_pagos g left join pla a on a.IDPLA = g.IDPLA"
                                          " where g.IDPRESTAMO = ? order by g.Fecha, g.IDPAGO"),
                           {id});
    QList<LoanPayment> list;
    while (q.next()) {
        LoanPayment p;
        p.id = q.value(0).toInt();
        p.idpla = q.value(1).toInt();
        p.detplaid = q.value(2).toInt();
        p.date = q.value(3).toDate();
        p.scheduled = q.value(4).toDouble();
        p.amount = q.value(5).toDouble();
        p.interest = q.value(6).toDouble();
        p.dueInterest = q.value(7).toDouble();
        p.carried = q.value(8).toDouble();
        p.origin = q.value(9).toString();
        p.note = q.value(10).toString();
        p.closed = q.value(11).toInt() == 1;
        list << p;
    }
    return list;
}

// The row lock is taken before the loan is read, so a second payment waits and then sees the
// balance lowered by the first. An amount up to half a cent above the balance is accepted.
int payLoan(const db::Session &session, int id, double amount, const QString &note)
{
    session.detPermiso(8, true);
    db::Transaction tx(session.db());
    // Locked: two payments at once must not both fit the same balance.
    db::exec(session.db(), QStringLiteral("select IDPRESTAMO from prestamos where IDPRESTAMO = ? for update"), {id});
    const Loan loan = requireLoan(session.db(), id);
    amount = round2(amount);
    if (!(amount > 0.0))
        throw RuleError(QStringLiteral("El monto debe ser mayor que cero."));
    if (amount > loan.balance() + kCent)
        throw RuleError(QStringLiteral("El abono de %1 es mayor que el saldo de %2.").arg(money(amount), money(loan.balance())));
    // Stored as a cash payment with no payroll, interest or carry: it lowers the balance by the
    // whole amount and leaves the loan's carry, which reads payroll payments only, unchanged.
    const int pid = db::exec(session.db(),
                             QStringLiteral("insert into prestamos_pagos (IDPRESTAMO, Fecha, Programado, Monto, Interes, InteresCuota, Arrastre,"
                                            " Origen, Nota) values (?, curdate(), 0, ?, 0, 0, 0, ?, ?)"),
                             {id, amount, kOriginCash, note.trimmed()})
                        .lastInsertId()
                        .toInt();
    tx.commit();
    return pid;
}

// Settled loans add nothing because balance() is never below zero; each sum is rounded once at the
// end.
LoanBalances balancesOf(const QSqlDatabase &db, int codemp)
{
    LoanBalances b;
    for (const Loan &l : loans(db, codemp))
        (l.kind == LoanKind::Anticipo ? b.anticipos : b.prestamos) += l.balance();
    b.prestamos = round2(b.prestamos);
    b.anticipos = round2(b.anticipos);
    return b;
}

// Settled loans are skipped, so an employee who owes nothing gets no row. Balances add up per
// employee, with the name and department taken from their loans.
QList<EmployeeLoanBalance> loanBalancesByDepartment(const QSqlDatabase &db, std::optional<int> depto)
{
    QHash<int, EmployeeLoanBalance> byEmployee;
    for (const Loan &l : depto ? readLoans(db, QStringLiteral(" where p.DEPTO = ?"), {*depto}) : readLoans(db, {}, {})) {
        if (l.settled())
            continue;
        EmployeeLoanBalance &b = byEmployee[l.codemp];
        b.codemp = l.codemp;
        b.nombres = l.nombres;
        b.depto = l.depto;
        (l.kind == LoanKind::Anticipo ? b.balances.anticipos : b.balances.prestamos) += l.balance();
    }
    // Departments in their order; an employee without one goes last.
    QHash<int, std::pair<int, QString>> order;
    QSqlQuery q = db::exec(db, QStringLiteral("select DEPTOID, Departamento from deptos order by orden, Departamento, DEPTOID"));
    // Each department's position in the ordered query becomes its sort key.
    for (int i = 0; q.next(); ++i)
        order.insert(q.value(0).toInt(), {i, q.value(1).toString()});
    QList<EmployeeLoanBalance> list;
    for (EmployeeLoanBalance b : std::as_const(byEmployee)) {
        // An employee whose department is not in deptos gets an empty department name.
        b.departamento = order.value(b.depto, {0, QString()}).second;
        b.balances.prestamos = round2(b.balances.prestamos);
        b.balances.anticipos = round2(b.balances.anticipos);
        list << b;
    }
    // Unknown departments sort at position size(), after every known one; ties go by name, then
    // employee code.
    const int last = int(order.size());
    std::sort(list.begin(), list.end(), [&](const EmployeeLoanBalance &a, const EmployeeLoanBalance &b) {
        const int oa = order.contains(a.depto) ? order.value(a.depto).first : last;
        const int ob = order.contains(b.depto) ? order.value(b.depto).first : last;
        return std::tie(oa, a.nombres, a.codemp) < std::tie(ob, b.nombres, b.codemp);
    });
    return list;
}

// left[0] holds the loans' share and left[1] the advances'. The employee's loans are drained in
// loans() order, each taking up to its balance: 300 against balances 200 and 150 gives 200, then
// 100. A share below half a cent is skipped, and Programado records the balance before the
// deduction.
void settleLoans(const QSqlDatabase &db, int codemp, int idpla, int detplaid, const QDate &date, double loans, double advances)
{
    double left[2] = {round2(loans), round2(advances)};
    for (const Loan &l : payroll::loans(db, codemp)) {
        double &rest = left[l.kind == LoanKind::Anticipo ? 1 : 0];
        const double take = std::min(rest, l.balance());
        if (take < kCent)
            continue;
        rest = round2(rest - take);
        db::exec(db,
                 QStringLiteral("insert into prestamos_pagos (IDPRESTAMO, IDPLA, DETPLAID, Fecha, Programado, Monto, Interes, InteresCuota, Arrastre,"
                                " Origen, Nota) values (?, ?, ?, ?, ?, ?, 0, 0, 0, ?, 'Descontado en la liquidación')"),
                 {l.id, idpla, detplaid, date, l.balance(), take, kOriginSettlement});
    }
}

// Nothing is planned for a non-salary payroll or empty rows. Rows are changed in place, so the
// caller saves the edited rows and keeps the returned plan for recordInstallments.
QList<std::pair<int, LoanCharge>> planInstallments(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows,
                                                   bool halfMonth)
{
    QList<std::pair<int, LoanCharge>> plan;
    if (header.category() != kSalarios || rows.isEmpty())
        return plan;
    // The last line of each employee carries the installments.
    QHash<int, qsizetype> lineOf;
    // A later row of the same employee overwrites the index, so each employee maps to their last
    // row.
    for (qsizetype i = 0; i < rows.size(); ++i)
        lineOf.insert(rows[i].value(QStringLiteral("PERSONAL")).toInt(), i);
    // Only loans started by the payroll's month and with no payment yet on this IDPLA are read, so
    // planning the same payroll again charges no loan twice.
    const QList<Loan> due = readLoans(db,
                                      QStringLiteral(" where l.MesInicio <= ? and not exists (select 1 from prestamos_pagos g"
                                                     " where g.IDPRESTAMO = l.IDPRESTAMO and g.IDPLA = ?)"),
                                      {monthStart(header.FECHA), header.IDPLA});
    QHash<int, QList<LoanCharge>> byEmployee;
    QList<int> order;
    for (const Loan &l : due) {
        // Loans of employees without a row here, and settled loans, are skipped.
        if (!lineOf.contains(l.codemp) || l.settled())
            continue;
        const Due d = dueInstallment(l, halfMonth);
        // `order` keeps employees in first-seen order of readLoans (by name), so rows are
        // processed in a fixed order.
        if (!byEmployee.contains(l.codemp))
            order << l.codemp;
        byEmployee[l.codemp] << LoanCharge{l.id, l.kind, d.amount, d.interest, 0.0, 0.0};
    }
    if (order.isEmpty())
        return plan;
    const LoanSettings settings = readLoanSettings(db);
    for (int codemp : order) {
        LineRow &row = rows[lineOf.value(codemp)];
        QList<LoanCharge> charges = byEmployee.value(codemp);
        // Within one employee, lower loan ids claim the room first.
        std::sort(charges.begin(), charges.end(), [](const LoanCharge &a, const LoanCharge &b) { return a.loanId < b.loanId; });
        const double ordinary = computeLine(header.rates, inputsOf(row)).cOrdi;
        const double already = row.value(QStringLiteral("ePrestamos")).toDouble() + row.value(QStringLiteral("eAnticipos")).toDouble();
        // The room is the limit share of the line's ordinary pay minus loan and advance amounts
        // already on it: ordinary 3000 at 20 % gives 600, and with 100 already deducted, 500
        // remain.
        const double room = round2(ordinary * settings.limitPercent / 100.0 - already);
        charges = fitToLimit(charges, room);
        QStringList notes;
        for (const LoanCharge &c : charges) {
            const QString col = loanColumn(c.kind);
            // Added to what the column already holds rather than replacing it.
            row.insert(col, round2(row.value(col).toDouble() + c.charged));
            // A note is written only when at least half a cent was carried.
            if (c.carried >= kCent)
                notes << QStringLiteral("%1 %2: cuota de %3, se descuentan %4 por el límite legal de descuentos (%5 % del salario ordinario);"
                                        " %6 pasan a la siguiente cuota.")
                             .arg(loanKindLabel(c.kind))
                             .arg(c.loanId)
                             .arg(money(c.due), money(c.charged), QLocale(QLocale::English).toString(settings.limitPercent, 'g', 6),
                                  money(c.carried));
            // Every charge enters the plan, even one charged 0, so its carry is still recorded as
            // a payment.
            plan << std::pair{codemp, c};
        }
        if (!notes.isEmpty()) {
            const QString old = row.value(QStringLiteral("Nota")).toString().trimmed();
            // New notes follow any existing note on a new line.
            row.insert(QStringLiteral("Nota"), (old.isEmpty() ? QString() : old + QLatin1Char('\n')) + notes.join(QLatin1Char('\n')));
        }
    }
    return plan;
}

// Must run after the lines are saved: each payment goes to the employee's highest DETPLAID on the
// payroll. Inserts go in batches of 400 rows of 9 parameters each.
void recordInstallments(const QSqlDatabase &db, const PayrollHeader &header, const QList<std::pair<int, LoanCharge>> &plan)
{
    if (plan.isEmpty())
        return;
    const QHash<int, int> lineOf = lastLineOfEach(db, header.IDPLA);
    constexpr qsizetype batch = 400;
    for (qsizetype start = 0; start < plan.size(); start += batch) {
        const qsizetype n = std::min(batch, plan.size() - start);
        QStringList tuples;
        QVariantList values;
        for (qsizetype i = start; i < start + n; ++i) {
            const auto &[codemp, c] = plan[i];
            tuples << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, 'planilla')");
            // The charge's interest fills both Interes and InteresCuota; the installment due goes
            // to Programado.
            values << c.loanId << header.IDPLA << lineOf.value(codemp) << header.FECHA << c.due << c.charged << c.interest << c.interest
                   << c.carried;
        }
        db::exec(db,
                 QStringLiteral("insert into prestamos_pagos (IDPRESTAMO, IDPLA, DETPLAID, Fecha, Programado, Monto, Interes, InteresCuota,"
                                " Arrastre, Origen) values ")
                     + tuples.join(QLatin1Char(',')),
                 values);
    }
}

// Only rows with a DETPLAID take part. Their payments are read in batches of 1000 ids and grouped
// by line and kind; a group is rewritten only when its total differs from the line's column by
// half a cent or more.
void followLines(const QSqlDatabase &db, const QList<LineRow> &rows)
{
    QHash<int, const LineRow *> byId;
    for (const LineRow &row : rows) {
        const QVariant id = row.value(QStringLiteral("DETPLAID"));
        if (!id.isNull())
            byId.insert(id.toInt(), &row);
    }
    if (byId.isEmpty())
        return;
    struct Paid
    {
        int id, loan, line;
        LoanKind kind;
        double amount, dueInterest, cap;
    };
    QList<Paid> paid;
    const QList<int> ids = byId.keys();
    constexpr qsizetype batch = 1000;
    for (qsizetype start = 0; start < ids.size(); start += batch) {
        const qsizetype n = std::min(batch, ids.size() - start);
        QVariantList values;
        for (qsizetype i = start; i < start + n; ++i)
            values << ids[i];
        // cap: what the loan owes without this payment (the interest of
        // its installment included).
        QSqlQuery q = db::exec(db,
                               QStringLiteral("select g.IDPAGO, g.IDPRESTAMO, g.DETPLAID, l.Tipo, g.Monto, g.InteresCuota,"
                                              " l.Monto + g.InteresCuota + coalesce((select sum(o.Interes - o.Monto) from prestamos_pagos o"
                                              "   where o.IDPRESTAMO = g.IDPRESTAMO and o.IDPAGO <> g.IDPAGO), 0)"
                                              " from prestamos_pagos g join prestamos l on l.IDPRESTAMO = g.IDPRESTAMO"
                                              " where g.DETPLAID in (%1) order by g.DETPLAID, g.IDPRESTAMO")
                                   .arg(marks(n)),
                               values);
        // Rows arrive by line, then loan id, so each group lists its payments in loan order.
        // Worked cap: lent 1000, another payment of 120 with 20 interest, this installment's
        // interest 18, gives 1000 + 18 - 100 = 918.
        while (q.next())
            paid << Paid{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), parseLoanKind(q.value(3).toString()).value_or(LoanKind::Prestamo),
                         round2(q.value(4).toDouble()), round2(q.value(5).toDouble()), round2(q.value(6).toDouble())};
    }
    // Per line and kind: the line's amount against the payments recorded.
    QHash<QPair<int, int>, QList<const Paid *>> groups;
    // Groups hold pointers into `paid`, which is not changed after this point.
    for (const Paid &p : paid)
        groups[{p.line, int(p.kind)}] << &p;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const LineRow &row = *byId.value(it.key().first);
        const LoanKind kind = LoanKind(it.key().second);
        // The line's column for this kind is compared with the sum of its recorded payments.
        const double onLine = round2(row.value(loanColumn(kind)).toDouble());
        double recorded = 0.0;
        for (const Paid *p : it.value())
            recorded += p->amount;
        // Within half a cent the recorded payments stand, carries included.
        if (std::abs(round2(recorded) - onLine) < kCent)
            continue;
        // The operator's amount wins: spread over the loans of the line in
        // order, none above what it owes; nothing is carried.
        double left = std::max(0.0, onLine);
        // A negative column counts as 0. Each payment takes up to its cap in loan-id order, its
        // interest is capped at the installment's interest, and its carry is set to 0.
        for (const Paid *p : it.value()) {
            const double take = std::min(left, std::max(0.0, p->cap));
            left = round2(left - take);
            db::exec(db,
                     QStringLiteral("update prestamos_pagos set Monto = ?, Interes = ?, Arrastre = 0,"
                                    " Nota = 'Cuota cambiada en el recibo' where IDPAGO = ?"),
                     {take, std::min(take, p->dueInterest), p->id});
        }
    }
}

} // namespace nomivar::payroll
