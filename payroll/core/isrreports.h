#pragma once
#include "reports/core/reportdata.h"

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// ISR withholding reports (payroll read permission, 7).
//
// proyeccion_isr --employee CODEMP --year A [--month M]: the employee's
// annual projection made in month M (the current month of the current year
// when not given).
//   ProyeccionISR: Concepto, Monto
//   Variables: CODEMP, nombres, NIT, Anio, Mes, MesesRestantes, CuotaMensual
//
// constancia_retencion_isr --employee CODEMP --year A: the retention
// certificate: income and ISR withheld month by month, and the year's
// computation on what was actually paid.
//   RetencionesMes: Mes, NombreMes, IngresoGravado, ISRRetenido
//   ResumenISR:     Concepto, Monto
//   Variables: CODEMP, nombres, NIT, Anio, TotalRetenido
//
// anexo_retenciones_isr --year A --month M: the monthly withholding annex
// (exported as a spreadsheet for the monthly return).
//   AnexoISR: NIT, Nombre, CODEMP, IngresoGravado, ISRRetenido
//   Variables: Anio, Mes, NombreMes
ReportData isrProjectionData(db::Session &session, const ReportArgs &args);
ReportData isrCertificateData(db::Session &session, const ReportArgs &args);
ReportData isrAnnexData(db::Session &session, const ReportArgs &args);

void registerIsrReports();

} // namespace nomivar::reports
