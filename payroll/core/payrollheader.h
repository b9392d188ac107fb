#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"
#include "payroll/core/linecalc.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

// The payroll header (`pla`): its rules, the shared `Pla` dataset that
// carries them, and the operations on a header. Every function here throws
// RuleError with the operator's message when a rule refuses, or DbError with
// the server's text.

namespace nomivar::payroll {

namespace msg {
QString historic();          // "PLANILLA HISTÓRICA, Imposible modificar, eliminar ..."
QString noWritePermission(); // header edit without permission 8
QString noPostPermission();  // header save without permission 8
QString noApprovePermission();
QString noPayroll();         // "No hay ninguna planilla seleccionada ..."
QString addPayrollFirst();   // generators with no payroll
QString alreadyGenerated();  // generators on a payroll with lines
QString noDepartment();      // "Debe seleccionar por lo menos un departamento "
QString wrongDays();         // days worked not 1 to 31
QString historicDeleteAll(); // delete all lines of a historic payroll
QString notBono14();         // Bono 14 generator on another category
} // namespace msg

inline const QString kSalarios = QStringLiteral("SALARIOS");
inline const QString kBono14 = QStringLiteral("BONO 14");
inline const QString kAguinaldo = QStringLiteral("AGUINALDO 50%");

// The seven categories in the order the lists offer them.
const QStringList &categories();

// The columns of `pla` in statement order.
const QStringList &headerColumns();

// What the other services read of a header.
struct PayrollHeader
{
    int IDPLA = 0;
    QDate FECHA;
    int Operado = 0;            // 1 = historic
    LineHeader rates;           // rates, overtime formula, switches, category
    QDate bonoFrom, bonoTo;     // bono_fecha_inicial/final; null when empty
    bool agOrdinario = false, agExtra = false, agOtrasBoni = false, agBoni = false, agOtIng = false;
    QString transferencia;
    QString category() const { return rates.CODCATEGORIA; }
    bool historic() const { return Operado == 1; }
};

std::optional<PayrollHeader> readHeader(const QSqlDatabase &db, int idpla);
// The header, or RuleError(missingMessage) when no such payroll exists
// (the operations' "no payroll loaded").
PayrollHeader requireHeader(const QSqlDatabase &db, int idpla, const QString &missingMessage = msg::noPayroll());

// Reads the header and locks its row until the open transaction ends (the
// caller holds a db::Transaction). Every write to a payroll's lines takes
// this lock first, so two operators' bulk work on one payroll runs one after
// the other, and rules read from the header (historic, "already has lines")
// still hold when the write lands.
PayrollHeader lockHeader(const QSqlDatabase &db, int idpla, const QString &missingMessage = msg::noPayroll());

// Header rules, shared by the dataset hooks and the services.
void checkHeaderInsert(const db::Session &session);
void checkHeaderEdit(const db::Session &session, int operado);
void checkHeaderPost(const db::Session &session);
void checkHeaderDelete(const db::Session &session, int operado);
// Creation defaults of a new header dated `today`, made by `userCode`.
QVariantMap headerDefaults(const QDate &today, const QString &userCode);

// The shared `Pla` dataset: one payroll (param IDPLA) with the rules as
// hooks. Deleting its payroll also deletes the payroll's lines; callers
// that need both to go together wrap remove() in a Transaction (as
// deletePayroll() does). `session` must outlive the dataset.
std::unique_ptr<db::Dataset> makePlaDataset(db::Session &session);

// A new payroll of category "SALARIOS", "BONO 14" or "AGUINALDO 50%" (the
// bonus ones bear no contributions); `date` defaults to today. Returns IDPLA.
int createPayroll(db::Session &session, const QString &category, const QDate &date = {}, const QString &title = {});

// Empty unless payroll `idpla` is a "SALARIOS" payroll and another one of the
// same month exists; then a warning naming those (number and date), since a
// second payroll of a month pays everyone again unless it is the other half
// of a half-month pair.
QString sameMonthSalariosWarning(const QSqlDatabase &db, int idpla);

// Edits and saves the header through the header rules.
void editHeader(db::Session &session, int idpla, const QVariantMap &changes);

// Switches between historic and in edition (permission 19), bypassing the
// edit rules.
void toggleHistoric(db::Session &session, int idpla);

enum class Approval { Gerencia, Contabilidad, Auditoria };
// Writes the user's login code into aprobado / verifContabilidad /
// verifAuditoria (permissions 12, 11, 13). b_mpla is back to false after.
void approve(db::Session &session, int idpla, Approval approval);

// Deletes the header and its lines in one transaction.
void deletePayroll(db::Session &session, int idpla);

} // namespace nomivar::payroll
