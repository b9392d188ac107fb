#pragma once
#include "reports/core/reportdata.h"

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// One employee's clock punches (--employee) between two dates (--from,
// --to, both included) or, without dates, of a month (--year, --month):
//   ingresos: Fecha, Dia (weekday, abbreviated), Hora (hh:mm:ss), Maquina,
//             Evento ("Entrada"/"Salida"), CODIGO
//   datos:    the company row
// Variables: CODEMP, nombres, Departamento, desde, hasta (the range
// printed).
ReportData punchListData(db::Session &session, const ReportArgs &args);

// Registers the punch list ("ingresos_empleado") and the month grid of
// punches ("marcaje1").
void registerPunchListReports();

} // namespace nomivar::reports
