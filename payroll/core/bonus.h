#pragma once
#include "db/core/session.h"
#include "payroll/core/generation.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// The "BONO 14" and "AGUINALDO 50%" payrolls: their generators, the
// year-end-bonus receipt, the Bono 14 inclusion list and the recalculation
// of Bono 14 lines. Refusals as in generation.h.

namespace nomivar::payroll {

struct Period
{
    QDate from, to; // both days included
};

// A bonus period runs forward and lasts at most twelve months; refused with
// a RuleError otherwise.
void requireBonusPeriod(const Period &period);

// Empty for the legal period (Bono 14: 1 July to 30 June; aguinaldo:
// 1 December to 30 November), else a warning naming it; the payroll is still
// generated, as an employer may pay a shorter period to a newcomer.
QString bono14PeriodWarning(const Period &period);
QString aguinaldoPeriodWarning(const Period &period);

// Year-end-bonus components (pla.ag_*); true = counted.
struct AguinaldoComponents
{
    bool ordinario = false, extra = false, otrasBoni = false, boni = false, otIng = false;
};

// Sums of one employee's lines on "SALARIOS" payrolls of a period (qagui2).
struct AguinaldoSums
{
    double sordi1 = 0, sextra1 = 0, sboni1 = 0, soting1 = 0, sotboni1 = 0;
};
QHash<int, AguinaldoSums> aguinaldoSums(const QSqlDatabase &db, const QDate &from, const QDate &to);

// iAguinaldo of an employee: half of one twelfth of the counted sums, in cents.
double aguinaldoAmount(const AguinaldoSums &sums, const PayrollHeader &header);

// The year-end-bonus line of an employee, not yet computed or saved.
LineRow aguinaldoLine(const PayrollHeader &header, int codemp, double amount);

// Bono 14 generator. The header loses its rates and gets PlanillaBono once
// the checks pass, even when a later step refuses; `period` is then saved
// in the header as the period dialog does. Returns the number of lines.
int generateBono14(db::Session &session, int idpla, const Period &period,
                   const std::optional<QList<int>> &departments = {}, const LineProgress &progress = {});

// Year-end bonus generator. `period` and `components`, when given, are saved
// in the header with PlanillaAguinaldo = 1 and the rates at 0; without
// components the header's switches stand.
int generateAguinaldo(db::Session &session, int idpla, const std::optional<Period> &period,
                      const std::optional<AguinaldoComponents> &components,
                      const std::optional<QList<int>> &departments = {}, const LineProgress &progress = {});

// Saves the given lines (all when empty) again, marking each as changed,
// so that a "BONO 14" payroll recomputes its Bono 14 amounts.
int recalculateBono14(db::Session &session, int idpla, const QList<int> &lineIds = {}, const LineProgress &progress = {});


// One row of the inclusion list (qincbono14).
struct InclusionRow
{
    int IDPLA = 0;
    QDate FECHA;
    int Anio = 0, Mes = 0;
    QString CODCATEGORIA;
    int DETPLAID = 0;
    int PERSONAL = 0;
    QString bono14_incluir;
    double salario = 0; // oBruto + iOtBonifi
};
// The employee's lines on payrolls of any category within the period, by payroll number.
QList<InclusionRow> inclusionList(const QSqlDatabase &db, int personal, const QDate &from, const QDate &to);

// Stores the normalised flag of line `detplaid`, whatever its payroll's
// state. Needs a loaded payroll (`idpla`) and permission 8. Returns the
// stored flag.
QString setInclusion(db::Session &session, int idpla, int detplaid, const QString &typed);

// One row of the year-end-bonus detail: the employee's lines on "SALARIOS"
// payrolls of the period, by date.
struct AguinaldoDetailRow
{
    int anioMes = 0; // year * 100 + month
    QDate FECHA;
    double oOrdi = 0, oExtra = 0, iBonifi = 0, iOtrosIng = 0, iOtBonifi = 0;
};
QList<AguinaldoDetailRow> aguinaldoDetail(const QSqlDatabase &db, int personal, const QDate &from, const QDate &to);

} // namespace nomivar::payroll
