#pragma once
#include "reports/core/reportdata.h"

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// The IGSS contributions of a month (--year, --month), read as the monthly
// return reads them, so its totals are the return's and the payrolls' to
// the cent.
//   CuotasIGSS: NumeroIGSS, CODEMP, Nombres, Dias, Salario, CuotaLaboral,
//               CuotaPatronal, IRTRA, INTECAP, TotalCuotas
//   datos:      the company row
// Variables: anio, mes, cmes, vence (the return's due date), planillas (the
// payrolls counted), and the month's totals TotalSalario, TotalLaboral,
// TotalPatronal, TotalIrtra, TotalIntecap, TotalCuotas.
ReportData contributionsData(db::Session &session, const ReportArgs &args);

void registerContributionsReports();

} // namespace nomivar::reports
