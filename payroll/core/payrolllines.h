#pragma once
#include <functional>
#include "db/core/dataset.h"
#include "db/core/session.h"
#include "payroll/core/linecalc.h"
#include "payroll/core/payrollheader.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <memory>
#include <optional>

// Payroll lines (`detpla`): the line rules, the shared `DPla` dataset that
// carries them, and the batch save the bulk operations use. A line row is a
// map of detpla column name to value. Refusals throw RuleError/DbError with
// the operator's message.

namespace nomivar::payroll {

// The columns of `detpla` in statement order.
const QStringList &lineColumns();

using LineRow = QVariantMap;

// A new line of payroll `idpla` with the defaults of a new line.
LineRow newLine(int idpla);

LineInputs inputsOf(const LineRow &row);

// Line rules, shared by the dataset hooks and the bulk operations. The
// historic test comes before the permission test; `actualizando` lifts the
// historic lock of an edit, never of a delete.
void checkLineEdit(const db::Session &session, const PayrollHeader &header);
void checkLineDelete(const db::Session &session, const PayrollHeader &header);
void checkLineSave(const db::Session &session);

// The included ordinary pay of employee `personal` over [from, to] on
// "SALARIOS" payrolls (query qpromsal); 0 when the period is empty.
double bono14Sum(const QSqlDatabase &db, int personal, const QDate &from, const QDate &to);
// The same for every employee with lines in the period.
QHash<int, double> bono14Sums(const QSqlDatabase &db, const QDate &from, const QDate &to);

// Computes the stored results of `row` as its save does. `bono14Sum` is the
// employee's sum on a "BONO 14" payroll. Throws RuleError for a line that
// cannot be computed (FactorBase 0 with another FactorTrabajo).
void computeStored(const PayrollHeader &header, LineRow &row, double bono14Sum);

// Saves rows of one payroll as their save does (computation, Bono 14 sum),
// without the permission and historic tests, which the caller makes once.
// Rows without DETPLAID are inserted in order (so they receive increasing
// DETPLAID), the others are rewritten; both in batches. Every row is
// computed before anything is written. Runs inside the caller's transaction.
// Told how many of `total` lines are computed or written, so a window can
// move its gauge and repaint between batches.
using LineProgress = std::function<void(int done, int total)>;

void saveLines(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows, const LineProgress &progress = {});

// saveLines in one transaction: every line is written or none is.
void saveLinesAtomically(const QSqlDatabase &db, const PayrollHeader &header, QList<LineRow> &rows,
                         const LineProgress &progress = {});

// Whether the payroll already holds lines.
bool payrollHasLines(const QSqlDatabase &db, int idpla);

// Every line of the payroll, in line-list order (employee name, then
// DETPLAID). `listedOnly` keeps only the lines the line list shows (employee,
// position, department and employee category all present).
QList<LineRow> readLines(const QSqlDatabase &db, int idpla, bool listedOnly = false);

// The shared `DPla` dataset of payroll `idpla` (param IDPLA): every detpla
// column plus the joined employee columns, with the line rules as hooks and
// the derived values as calc fields. `session` must outlive the dataset.
std::unique_ptr<db::Dataset> makeDPlaDataset(db::Session &session, int idpla);

} // namespace nomivar::payroll
