/*
 * Builds and maintains the lines (detpla) of a payroll. generatePayroll and addReceipt build lines
 * from employee records, with addReceipt giving a year-end-bonus line on an aguinaldo payroll.
 * They plan loan installments on the built rows before saving and record them after the save;
 * generatePayroll does the same with vacation pay when asked. The other functions reread, edit,
 * delete or resave existing lines. Every writer opens a transaction and locks the header before it
 * reads lines, then checks the save, edit or delete rule against that locked header. The
 * generators, addReceipt and recalculateAll run under db::retrying, so a run refused at commit is
 * run again and reads everything afresh.
 */
#include "payroll/core/generation.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "base/core/errors.h"
#include "payroll/core/bonus.h"
#include "payroll/core/loans.h"
#include "payroll/core/vacationpay.h"

#include <QSet>

namespace nomivar::payroll {

namespace {

Employee employeeOf(const QSqlQuery &q)
{
    // Columns follow kEmployeeSelect and readEmployee's select, in the same order. Amounts are
    // rounded to four places.
    Employee e;
    e.CODEMP = q.value(0).toInt();
    e.DEPTO = q.value(1).toInt();
    e.nombres = q.value(2).toString();
    e.Laborando = q.value(3).toInt();
    e.Bonificacion = round4(q.value(4).toDouble());
    e.DescLey = round4(q.value(5).toDouble());
    e.PerTrab = round4(q.value(6).toDouble());
    e.PerBase = round4(q.value(7).toDouble());
    e.Sueldos = round4(q.value(8).toDouble());
    e.otbonificacion = round4(q.value(9).toDouble());
    e.caja_ahorro = round4(q.value(10).toDouble());
    return e;
}

// The inner join with pts leaves out employees whose PUESTO names no position. readEmployee uses
// its own select without this join.
const QString kEmployeeSelect = QStringLiteral(
    "select p.CODEMP, p.DEPTO, p.nombres, p.Laborando, p.Bonificacion, p.DescLey, p.PerTrab, p.PerBase, p.Sueldos,"
    " p.otBonificacion, p.caja_ahorro from pers p join pts t on t.PTOID = p.PUESTO");

// A half month halves DescLey, PerTrab, Bonificacion, caja_ahorro and otbonificacion; iBase
// (Sueldos) and PerBase stay whole. A PerTrab of 30 becomes 15, and a caja_ahorro of 25.5 becomes
// 12.75. pIgss takes the header's PorLabIGSS.
LineRow ordinaryLine(const PayrollHeader &header, const Employee &e, bool half)
{
    LineRow row = newLine(header.IDPLA);
    row.insert(QStringLiteral("PERSONAL"), e.CODEMP);
    row.insert(QStringLiteral("PerBase"), e.PerBase);
    row.insert(QStringLiteral("iBase"), e.Sueldos);
    row.insert(QStringLiteral("eDescLey"), half ? e.DescLey / 2 : e.DescLey);
    row.insert(QStringLiteral("PerTrab"), half ? e.PerTrab / 2 : e.PerTrab);
    row.insert(QStringLiteral("iBonifi"), half ? e.Bonificacion / 2 : e.Bonificacion);
    row.insert(QStringLiteral("Caja_Ahorro"), half ? round4(e.caja_ahorro / 2) : e.caja_ahorro);
    row.insert(QStringLiteral("iOtBonifi"), half ? round4(e.otbonificacion / 2) : e.otbonificacion);
    row.insert(QStringLiteral("pIgss"), header.rates.PorLabIGSS);
    row.insert(QStringLiteral("pIrtra"), header.rates.pIrtra);
    row.insert(QStringLiteral("pIntecap"), header.rates.pIntecap);
    row.insert(QStringLiteral("CalculoManual"), 0);
    return row;
}

// Inside a transaction the employees a generator pays are read under a
// shared lock: an employee cannot be deleted between being read and being
// paid (the delete waits, then finds the new line and refuses).
QString lockClause(const QSqlDatabase &db)
{
    // Outside a transaction the read is plain, with no lock.
    return db::inTransaction(db) ? QStringLiteral(" lock in share mode") : QString();
}

} // namespace

QList<int> departmentOrder(const QSqlDatabase &db)
{
    // Ordered by orden, then name, then id. This order decides which department's employees come
    // first.
    QSqlQuery q = db::exec(db, QStringLiteral("select DEPTOID from deptos order by orden, Departamento, DEPTOID"));
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

QList<Employee> workingEmployees(const QSqlDatabase &db, const QList<int> &ticked)
{
    const QList<int> order = departmentOrder(db);
    // A database with no department refuses even when no department was asked for.
    if (order.isEmpty())
        throw RuleError(msg::noDepartment());
    // The dialog only offers existing departments; an id given otherwise
    // must name one, or a typo would quietly pay nobody.
    for (int id : ticked)
        if (!order.contains(id))
            throw RuleError(QStringLiteral("No existe el departamento %1.").arg(id));
    // Duplicate ids collapse, and departments are read in departmentOrder, not in the order
    // ticked. An empty ticked list returns no employees and raises no error.
    const QSet<int> wanted(ticked.cbegin(), ticked.cend());
    QList<Employee> list;
    for (int dept : order) {
        if (!wanted.contains(dept))
            continue;
        // Only employees with Laborando = 1, by name and then code.
        QSqlQuery q = db::exec(db, kEmployeeSelect + QStringLiteral(" where p.DEPTO = ? and p.Laborando = 1 order by p.nombres, p.CODEMP")
                                   + lockClause(db),
                               {dept});
        while (q.next())
            list << employeeOf(q);
    }
    return list;
}

std::optional<Employee> readEmployee(const QSqlDatabase &db, int codemp)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select p.CODEMP, p.DEPTO, p.nombres, p.Laborando, p.Bonificacion, p.DescLey,"
                                              " p.PerTrab, p.PerBase, p.Sueldos, p.otBonificacion, p.caja_ahorro"
                                              " from pers p where p.CODEMP = ?")
                               + lockClause(db),
                           {codemp});
    // An unknown code gives no value. Laborando is not tested here, so addReceipt can pay an
    // employee who is not marked as working.
    if (!q.next())
        return std::nullopt;
    return employeeOf(q);
}

int generatePayroll(db::Session &session, int idpla, GenerationPeriod period, const std::optional<QList<int>> &departments,
                    const LineProgress &progress, bool vacationPay)
{
    session.detPermiso(8, true);
    requireHeader(session.db(), idpla, msg::addPayrollFirst());
    // The "already has lines" rule holds only if it is checked on the locked
    // header in the transaction that writes the lines: two generations at
    // once would otherwise both see an empty payroll. Of two at once on two
    // servers of a cluster one is refused at its commit; run again, it finds
    // the lines of the other.
    return db::retrying(session.db(), [&] {
        db::Transaction tx(session.db());
        const PayrollHeader header = lockHeader(session.db(), idpla, msg::addPayrollFirst());
        // Tested under the header lock, inside the same transaction that writes the lines.
        if (payrollHasLines(session.db(), idpla))
            throw RuleError(msg::alreadyGenerated());
        const QList<Employee> employees = workingEmployees(session.db(), departments.value_or(departmentOrder(session.db())));
        checkLineSave(session);
        QList<LineRow> rows;
        rows.reserve(employees.size());
        for (const Employee &e : employees)
            rows << ordinaryLine(header, e, period == GenerationPeriod::HalfMonth);
        const bool half = period == GenerationPeriod::HalfMonth;
        // Installments and vacation pay are planned on the unsaved rows, and recorded only after
        // saveLines has stored them.
        const auto installments = planInstallments(session.db(), header, rows, half);
        const QList<VacationCharge> vacations = vacationPay ? planVacationPay(session.db(), header, rows, half) : QList<VacationCharge>();
        saveLines(session.db(), header, rows, progress);
        recordInstallments(session.db(), header, installments);
        recordVacationPay(session.db(), header, vacations);
        tx.commit();
        return int(rows.size());
    });
}

int addReceipt(db::Session &session, int idpla, int codemp)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    return db::retrying(session.db(), [&] {
        db::Transaction tx(session.db());
        const PayrollHeader header = lockHeader(session.db(), idpla);
        const auto employee = readEmployee(session.db(), codemp);
        if (!employee)
            throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
        QList<LineRow> rows;
        // An aguinaldo payroll gets a year-end-bonus line computed from the header's period and
        // switches. Every other category gets a full-month ordinary line.
        if (header.category() == kAguinaldo) {
            const AguinaldoSums sums = aguinaldoSums(session.db(), header.bonoFrom, header.bonoTo).value(codemp);
            rows << aguinaldoLine(header, codemp, aguinaldoAmount(sums, header));
        } else {
            rows << ordinaryLine(header, *employee, false);
        }
        const auto installments = planInstallments(session.db(), header, rows, false);
        // There is no "already has lines" test here: a receipt is added to a payroll that already
        // holds lines.
        saveLines(session.db(), header, rows);
        // The id this connection was given: a cluster hands ids out in steps
        // and another server's line may have a higher one.
        const int id = db::scalar(session.db(), QStringLiteral("select last_insert_id()")).toInt();
        recordInstallments(session.db(), header, installments);
        tx.commit();
        return id;
    });
}

int recalculateAll(db::Session &session, int idpla, const LineProgress &progress)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    return db::retrying(session.db(), [&] {
        db::Transaction tx(session.db());
        const PayrollHeader header = lockHeader(session.db(), idpla);
        // Reads every line of the payroll, each to be saved again unchanged.
        QList<LineRow> rows = readLines(session.db(), idpla, true);
        // An empty payroll returns 0 before the edit rule is checked.
        if (rows.isEmpty())
            return 0;
        checkLineEdit(session, header);
        saveLines(session.db(), header, rows, progress);
        tx.commit();
        return int(rows.size());
    });
}

QList<LineRow> pickLines(const QSqlDatabase &db, int idpla, const QList<int> &lineIds)
{
    QList<LineRow> all = readLines(db, idpla, true);
    // An empty id list means every line.
    if (lineIds.isEmpty())
        return all;
    QList<LineRow> picked;
    QSet<int> found;
    // Picked rows keep the payroll's line order, not the order of lineIds. An id given twice
    // yields one row.
    for (const LineRow &row : all) {
        const int id = row.value(QStringLiteral("DETPLAID")).toInt();
        if (lineIds.contains(id)) {
            picked << row;
            found.insert(id);
        }
    }
    // Any id not found on this payroll refuses the whole call.
    for (int id : lineIds)
        if (!found.contains(id))
            throw RuleError(QStringLiteral("El recibo %1 no pertenece a la planilla %2.").arg(id).arg(idpla));
    return picked;
}

int changeDaysWorked(db::Session &session, int idpla, const QString &answer, const QList<int> &lineIds)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    // An empty answer changes nothing. Permission has already been checked, so even that refuses a
    // user without permission 8.
    if (answer.isEmpty())
        return 0;
    bool ok = false;
    const int days = answer.toInt(&ok);
    // Only a whole number from 1 to 31 is accepted; "0" or "abc" is refused.
    if (!ok || days < 1 || days > 31)
        throw RuleError(msg::wrongDays());
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    QList<LineRow> rows = pickLines(session.db(), idpla, lineIds);
    if (rows.isEmpty())
        return 0;
    checkLineEdit(session, header);
    for (LineRow &row : rows)
        row.insert(QStringLiteral("PerTrab"), double(days));
    saveLines(session.db(), header, rows);
    tx.commit();
    return int(rows.size());
}

int deleteLines(db::Session &session, int idpla, const QList<int> &lineIds)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    const QList<LineRow> rows = pickLines(session.db(), idpla, lineIds);
    if (rows.isEmpty())
        return 0;
    checkLineDelete(session, header);
    // Ids go in batches of 1000 placeholders to keep each statement bounded: 2500 lines make
    // statements of 1000, 1000 and 500. PLAID is matched too, so only this payroll's lines go.
    constexpr qsizetype batch = 1000;
    for (qsizetype start = 0; start < rows.size(); start += batch) {
        const qsizetype n = std::min(batch, rows.size() - start);
        QVariantList values{idpla};
        for (qsizetype i = start; i < start + n; ++i)
            values << rows[i].value(QStringLiteral("DETPLAID"));
        db::exec(session.db(), QStringLiteral("delete from detpla where PLAID = ? and DETPLAID in (%1)")
                                   .arg(QStringList(n, QStringLiteral("?")).join(QLatin1Char(','))),
                 values);
    }
    tx.commit();
    return int(rows.size());
}

int deleteAllLines(db::Session &session, int idpla)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    // A historic payroll refuses a full delete. No line-delete rule is checked here, and the count
    // comes from the affected rows.
    if (header.historic())
        throw RuleError(msg::historicDeleteAll());
    const int n = db::exec(session.db(), QStringLiteral("delete from detpla where PLAID = ?"), {idpla}).numRowsAffected();
    tx.commit();
    return n;
}

int copyTransferNumber(db::Session &session, int idpla)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(8, true);
    db::Transaction tx(session.db());
    const PayrollHeader header = lockHeader(session.db(), idpla);
    // The trimmed transfer number of the header is written to every line. MySQL counts only
    // changed rows, so lines that already hold it are not counted.
    const int n = db::exec(session.db(), QStringLiteral("update detpla set Transferencia = ? where PLAID = ?"),
                           {header.transferencia.trimmed(), idpla})
                      .numRowsAffected();
    tx.commit();
    return n;
}

// Each payroll of the year, by IDPLA, is resaved in its own recalculateAll with its own
// transaction. A refusal stops the run and leaves earlier payrolls resaved. step is called with
// (0, total) first, then after each payroll.
void resaveYear(db::Session &session, int year, const LineProgress &step)
{
    QList<int> payrolls;
    QSqlQuery q = db::exec(session.db(), QStringLiteral("select IDPLA from pla where Anio = ? order by IDPLA"), {year});
    while (q.next())
        payrolls << q.value(0).toInt();
    const int total = int(payrolls.size());
    if (step)
        step(0, total);
    for (int i = 0; i < total; ++i) {
        recalculateAll(session, payrolls[i]);
        if (step)
            step(i + 1, total);
    }
}

} // namespace nomivar::payroll
