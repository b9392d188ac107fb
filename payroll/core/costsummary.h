#pragma once
#include "reports/core/reportdata.h"

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// Payroll cost summary: for one payroll (--payroll), the cost by department
// (gross pay, employer quotas, total) and the payroll cost of the twelve
// months that end with the payroll's month.
//   CostoDepto:   DEPTOID, Departamento, Empleados, Bruto, CuotasPatronales, Total
//   CostoMensual: Anio, Mes, NombreMes, Periodo ("DIC-24"), Bruto, CuotasPatronales, Total
//   datos:        the company row
// Variables: IDPLA, Titulo_Planilla, Anio, Mes, FECHA.
ReportData costSummaryData(db::Session &session, const ReportArgs &args);

void registerCostSummaryReports();

} // namespace nomivar::reports
