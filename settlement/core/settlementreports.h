#pragma once
#include "reports/core/reportdata.h"

namespace nomivar::db {
class Session;
}

// The papers of a confirmed settlement, both for one employee (--employee)
// and his last settlement.
namespace nomivar::reports {

// Finiquito: what the worker receives, component by component, less the
// deductions of the settlement's payroll line.
//   Finiquito:        one row: IDLIQ, IDPLA, CODEMP, NomCompleto, Identificacion,
//                     NumeroIGSS, NIT, Puesto, Departamento,
//                     FechaIngreso, FechaFin, Causa, AniosServicio, DiasServicio,
//                     BaseIndemnizacion, TotalPrestaciones, CuotaLaboral,
//                     DescuentosLey, OtrosDescuentos, TotalDescuentos, Liquido, Nota
//   FiniquitoDetalle: Orden, Concepto, Base, Cantidad, Formula, BaseLegal, Monto
//                     (Cantidad is text: "45 días", "2.4986 años")
// Refuses an employee without a settlement.
ReportData finiquitoData(db::Session &session, const ReportArgs &args);

// Work certificate (Código de Trabajo art. 87): dates of entry and exit,
// the work done and the pay of the last pay period; the cause of the end
// only with `args.withCause`.
//   ConstanciaTrabajo: one row: CODEMP, NomCompleto, Identificacion, Puesto, Funciones, FechaIngreso, FechaFin, UltimoPago (date
//                      of the last salary payroll), SalarioOrdinario,
//                      SalarioExtraordinario, SueldoMensual, Causa (empty unless asked)
// Refuses an employee who still works, and the cause when no settlement
// records it.
ReportData workCertificateData(db::Session &session, const ReportArgs &args);

void registerSettlementReports();

} // namespace nomivar::reports
