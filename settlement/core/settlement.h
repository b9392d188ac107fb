#pragma once
#include "db/core/session.h"
#include "settlement/core/settlementcalc.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <optional>

// The settlement of one employee against the database: its inputs read from
// the personnel file and the payrolls, its settings, and its confirmation.
// Refusals throw RuleError with the operator's message, server errors
// DbError.

namespace nomivar::settlement {

inline const QString kLiquidacion = QStringLiteral("LIQUIDACION");

// Settings stored as configuraciones rows (ID, value in Ubicacion); a
// missing or unreadable row keeps the default.
SettlementSettings readSettings(const QSqlDatabase &db);

// What the operator chooses besides the employee.
struct SettlementRequest
{
    int codemp = 0;
    QDate end;
    Cause cause = Cause::Renuncia;
    QDate contractEnd;               // fixed-term contracts only
    // Untaken days of earlier service years; none: the vacation ledger's.
    std::optional<double> pendingVacationDays;
};

struct EmployeeSettlement
{
    int codemp = 0;
    QString nombres;
    bool working = false;
    double ledgerVacationDays = 0.0; // pending days of the vacation ledger on the end date
    Settlement settlement;
};

// Reads the employee, the pay history, the vacation ledger and the loans
// and computes the settlement.
// Needs permission 14 (personnel). Refuses an unknown employee and an input
// validateInput() refuses.
EmployeeSettlement prepareSettlement(const db::Session &session, const SettlementRequest &request);

struct ConfirmedSettlement
{
    int idliq = 0;
    int idpla = 0;
    int detplaid = 0;
};

// Confirms a settlement, in one transaction: a "LIQUIDACION" payroll dated
// the end date with one line computed by the payroll line rules (salary
// days, incentive, aguinaldo, Bono 14, vacation; indemnity and the other
// compensations as other income, outside the IGSS base), the employee marked
// as not working with the end date, and the settlement record. Needs
// permissions 8 (payroll) and 15 (personnel); refuses an employee who no
// longer works. `edited` amounts must come with a note (applyEdits), and so
// must pending vacation days other than the ledger's. The loans and advances
// deducted are recorded as paid by the settlement's line.
ConfirmedSettlement confirmSettlement(db::Session &session, const SettlementRequest &request, const QMap<QString, double> &edited = {},
                                      const QString &note = {});

} // namespace nomivar::settlement
