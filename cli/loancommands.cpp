// Loans and advances repaid by payroll installments, and the vacation
// ledger, from the command line.
#include "cli/cli.h"
#include "base/core/errors.h"
#include "payroll/core/loans.h"
#include "payroll/core/vacationpay.h"
#include "personnel/core/vacations.h"

#include <QDate>
#include <QLocale>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

QString amountText(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

int wholeArg(const Context &ctx, const QString &what)
{
    bool ok = false;
    const int v = ctx.args.positionals.value(0).toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 debe ser un entero: %2").arg(what, ctx.args.positionals.value(0)));
    return v;
}

double amountOption(const Args &args, const QString &name)
{
    bool ok = false;
    const double v = args.required(name).toDouble(&ok);
    if (!ok || !qIsFinite(v))
        throw UsageError(QStringLiteral("Monto no válido para --%1: %2").arg(name, args.value(name)));
    return v;
}

// "2026-03" -> 1 March 2026
QDate monthOption(const Args &args, const QString &name)
{
    const QDate d = QDate::fromString(args.required(name) + QStringLiteral("-01"), Qt::ISODate);
    if (!d.isValid())
        throw UsageError(QStringLiteral("Mes no válido para --%1: %2 (AAAA-MM)").arg(name, args.value(name)));
    return d;
}

QString monthText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM")) : QStringLiteral("-");
}

int loanAdd(Context &ctx)
{
    payroll::NewLoan in;
    in.codemp = wholeArg(ctx, QStringLiteral("El código del empleado"));
    const auto kind = payroll::parseLoanKind(ctx.args.value(QStringLiteral("kind"), QStringLiteral("prestamo")));
    if (!kind)
        throw UsageError(QStringLiteral("Tipo no válido: %1 (prestamo|anticipo)").arg(ctx.args.value(QStringLiteral("kind"))));
    in.kind = *kind;
    in.amount = amountOption(ctx.args, QStringLiteral("amount"));
    if (ctx.args.has(QStringLiteral("installments")))
        in.installments = ctx.args.intValue(QStringLiteral("installments"));
    if (ctx.args.has(QStringLiteral("installment")))
        in.installment = amountOption(ctx.args, QStringLiteral("installment"));
    in.firstMonth = monthOption(ctx.args, QStringLiteral("from"));
    if (ctx.args.has(QStringLiteral("interest")))
        in.interest = amountOption(ctx.args, QStringLiteral("interest"));
    in.note = ctx.args.value(QStringLiteral("note"));
    const int id = payroll::addLoan(ctx.session, in);
    const payroll::Loan loan = payroll::requireLoan(ctx.session.db(), id);
    ctx.out << QStringLiteral("%1 %2 registrado: %3 en cuotas de %4 desde %5\n")
                   .arg(payroll::loanKindLabel(loan.kind))
                   .arg(id)
                   .arg(amountText(loan.amount), amountText(loan.installment), monthText(loan.firstMonth));
    return 0;
}

int loanList(Context &ctx)
{
    std::optional<int> codemp;
    if (ctx.args.has(QStringLiteral("employee")))
        codemp = ctx.args.intValue(QStringLiteral("employee"));
    ctx.out << QStringLiteral("ID\tCODEMP\tEmpleado\tTipo\tMonto\tCuota\tDesde\tPagado\tSaldo\tEstado\n");
    for (const payroll::Loan &l : payroll::loans(ctx.session.db(), codemp))
        ctx.out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\n")
                       .arg(l.id)
                       .arg(l.codemp)
                       .arg(l.nombres, payroll::loanKindCode(l.kind), amountText(l.amount), amountText(l.installment), monthText(l.firstMonth),
                            amountText(l.paid), amountText(l.balance()))
                       .arg(l.state());
    return 0;
}

int loanBalances(Context &ctx)
{
    std::optional<int> depto;
    if (ctx.args.has(QStringLiteral("department")))
        depto = ctx.args.intValue(QStringLiteral("department"));
    ctx.out << QStringLiteral("Departamento\tCODEMP\tEmpleado\tPréstamos\tAnticipos\tSaldo\n");
    payroll::LoanBalances total;
    for (const payroll::EmployeeLoanBalance &b : payroll::loanBalancesByDepartment(ctx.session.db(), depto)) {
        ctx.out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                       .arg(b.departamento)
                       .arg(b.codemp)
                       .arg(b.nombres, amountText(b.balances.prestamos), amountText(b.balances.anticipos), amountText(b.balances.total()));
        total.prestamos += b.balances.prestamos;
        total.anticipos += b.balances.anticipos;
    }
    ctx.out << QStringLiteral("Total\t\t\t%1\t%2\t%3\n").arg(amountText(total.prestamos), amountText(total.anticipos), amountText(total.total()));
    return 0;
}

int loanSchedule(Context &ctx)
{
    const payroll::Loan loan = payroll::requireLoan(ctx.session.db(), wholeArg(ctx, QStringLiteral("El número de préstamo")));
    ctx.out << QStringLiteral("%1 %2 de %3: %4, cuota %5, interés %6 % mensual, saldo %7\n")
                   .arg(payroll::loanKindLabel(loan.kind))
                   .arg(loan.id)
                   .arg(loan.nombres, amountText(loan.amount), amountText(loan.installment), QString::number(loan.interest),
                        amountText(loan.balance()));
    ctx.out << QStringLiteral("No.\tMes\tCuota\tInterés\tCapital\tSaldo\tEstado\n");
    for (const payroll::ScheduleRow &r : payroll::loanSchedule(loan, payroll::loanPayments(ctx.session.db(), loan.id)))
        ctx.out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                       .arg(r.number)
                       .arg(monthText(r.month), amountText(r.installment), amountText(r.interest), amountText(r.principal),
                            amountText(r.balance), r.state);
    return 0;
}

int loanPay(Context &ctx)
{
    const int id = wholeArg(ctx, QStringLiteral("El número de préstamo"));
    payroll::payLoan(ctx.session, id, amountOption(ctx.args, QStringLiteral("amount")), ctx.args.value(QStringLiteral("note")));
    const payroll::Loan loan = payroll::requireLoan(ctx.session.db(), id);
    ctx.out << QStringLiteral("Abono registrado. Saldo de %1 %2: %3 (%4)\n")
                   .arg(payroll::loanKindLabel(loan.kind).toLower())
                   .arg(id)
                   .arg(amountText(loan.balance()), loan.state());
    return 0;
}

QString dateText(const QDate &d)
{
    return d.toString(Qt::ISODate);
}

int vacationBalance(Context &ctx)
{
    QDate asOf = QDate::currentDate();
    if (ctx.args.has(QStringLiteral("date"))) {
        asOf = QDate::fromString(ctx.args.value(QStringLiteral("date")), Qt::ISODate);
        if (!asOf.isValid())
            throw UsageError(QStringLiteral("Fecha no válida para --date: %1 (AAAA-MM-DD)").arg(ctx.args.value(QStringLiteral("date"))));
    }
    const personnel::EmployeeLedger l = personnel::employeeLedger(ctx.session.db(), wholeArg(ctx, QStringLiteral("El código del empleado")), asOf);
    ctx.out << QStringLiteral("%1 (ingreso %2), al %3: %4 día(s) pendientes\n").arg(l.nombres, dateText(l.hired), dateText(asOf)).arg(l.pending());
    ctx.out << QStringLiteral("Año\tDesde\tHasta\tTrabajados\tGanados\tTomados\tPendientes\n");
    for (const personnel::ServiceYear &y : l.years)
        ctx.out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                       .arg(y.number)
                       .arg(dateText(y.from), dateText(y.to))
                       .arg(y.daysWorked)
                       .arg(y.earned)
                       .arg(y.taken)
                       .arg(y.pending);
    return 0;
}

void printRequest(QTextStream &out, const personnel::VacationRequest &r)
{
    out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
               .arg(r.id)
               .arg(r.codemp)
               .arg(r.nombres, dateText(r.from))
               .arg(r.days)
               .arg(dateText(r.last), dateText(r.back), r.state);
}

const QString kRequestHeader = QStringLiteral("ID\tCODEMP\tEmpleado\tDesde\tDías\tÚltimo día\tRetorno\tEstado\n");

int vacationRequest(Context &ctx)
{
    const int codemp = wholeArg(ctx, QStringLiteral("El código del empleado"));
    const QDate from = QDate::fromString(ctx.args.required(QStringLiteral("from")), Qt::ISODate);
    if (!from.isValid())
        throw UsageError(QStringLiteral("Fecha no válida para --from: %1 (AAAA-MM-DD)").arg(ctx.args.value(QStringLiteral("from"))));
    const int id = personnel::requestVacation(ctx.session, codemp, from, ctx.args.intValue(QStringLiteral("days")),
                                              ctx.args.value(QStringLiteral("note")));
    ctx.out << kRequestHeader;
    printRequest(ctx.out, *personnel::findVacationRequest(ctx.session.db(), id));
    return 0;
}

int vacationApprove(Context &ctx)
{
    const personnel::VacationRequest r = personnel::approveVacation(ctx.session, wholeArg(ctx, QStringLiteral("El número de solicitud")));
    ctx.out << kRequestHeader;
    printRequest(ctx.out, r);
    return 0;
}

int vacationList(Context &ctx)
{
    const QDate month = monthOption(ctx.args, QStringLiteral("month"));
    std::optional<int> depto;
    if (ctx.args.has(QStringLiteral("department")))
        depto = ctx.args.intValue(QStringLiteral("department"));
    ctx.out << kRequestHeader;
    for (const personnel::VacationRequest &r : personnel::vacationsInMonth(ctx.session.db(), month.year(), month.month(), depto))
        printRequest(ctx.out, r);
    return 0;
}

// Pays the approved vacations of the payroll's period on its lines.
int vacationPay(Context &ctx)
{
    const QList<payroll::VacationCharge> paid =
        payroll::payVacations(ctx.session, wholeArg(ctx, QStringLiteral("El número de planilla")), ctx.args.has(QStringLiteral("half-month")));
    if (paid.isEmpty()) {
        ctx.out << QStringLiteral("No hay vacaciones aprobadas por pagar en el período de la planilla.\n");
        return 0;
    }
    ctx.out << QStringLiteral("Solicitud\tCODEMP\tDesde\tHasta\tDías\tMeses\tPromedio\tMonto\n");
    for (const payroll::VacationCharge &c : paid)
        ctx.out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                       .arg(c.requestId)
                       .arg(c.codemp)
                       .arg(dateText(c.from), dateText(c.to))
                       .arg(c.days)
                       .arg(c.months)
                       .arg(amountText(c.average), amountText(c.amount));
    return 0;
}

const Registrar registrar{
    Command{{QStringLiteral("loan"), QStringLiteral("add")},
            QStringLiteral("loan add CODEMP --kind prestamo|anticipo --amount X (--installments N | --installment X) --from AAAA-MM "
                           "[--interest PORCENTAJE] [--note T]"),
            true, loanAdd,
            {QStringLiteral("kind="), QStringLiteral("amount="), QStringLiteral("installments="), QStringLiteral("installment="),
             QStringLiteral("from="), QStringLiteral("interest="), QStringLiteral("note=")}},
    Command{{QStringLiteral("loan"), QStringLiteral("list")}, QStringLiteral("loan list [--employee CODEMP]"), true, loanList,
            {QStringLiteral("employee=")}},
    Command{{QStringLiteral("loan"), QStringLiteral("schedule")}, QStringLiteral("loan schedule ID"), true, loanSchedule, {}},
    Command{{QStringLiteral("loan"), QStringLiteral("balances")}, QStringLiteral("loan balances [--department DEPTOID]"), true, loanBalances,
            {QStringLiteral("department=")}},
    Command{{QStringLiteral("loan"), QStringLiteral("pay")}, QStringLiteral("loan pay ID --amount X [--note T]"), true, loanPay,
            {QStringLiteral("amount="), QStringLiteral("note=")}},
    Command{{QStringLiteral("vacation"), QStringLiteral("balance")}, QStringLiteral("vacation balance CODEMP [--date AAAA-MM-DD]"), true,
            vacationBalance, {QStringLiteral("date=")}},
    Command{{QStringLiteral("vacation"), QStringLiteral("request")},
            QStringLiteral("vacation request CODEMP --from AAAA-MM-DD --days N [--note T]"), true, vacationRequest,
            {QStringLiteral("from="), QStringLiteral("days="), QStringLiteral("note=")}},
    Command{{QStringLiteral("vacation"), QStringLiteral("approve")}, QStringLiteral("vacation approve ID"), true, vacationApprove, {}},
    Command{{QStringLiteral("vacation"), QStringLiteral("list")}, QStringLiteral("vacation list --month AAAA-MM [--department DEPTOID]"), true,
            vacationList, {QStringLiteral("month="), QStringLiteral("department=")}},
    Command{{QStringLiteral("vacation"), QStringLiteral("pay")}, QStringLiteral("vacation pay IDPLA [--half-month]"), true, vacationPay,
            {QStringLiteral("half-month")}},
};

} // namespace
