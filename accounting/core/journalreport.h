#pragma once
#include "reports/core/reportdata.h"

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// "Partida de planilla": the journal entry of one payroll (--payroll) under
// one account mapping (--mapping), as the accounting dialog shows it.
//   Partida: Cuenta, Descripcion, Debe, Haber (empty where the row has none)
//   datos:   the company row
// Variables: IDPLA, Titulo_Planilla, FECHA, Referencia, CODCONFIG,
// Configuracion, TotalDebe, TotalHaber, Renglones.
// Refuses, with the accounting rules' own message, a mapping that cannot
// balance: nothing is printed for an entry that does not add up.
ReportData journalReportData(db::Session &session, const ReportArgs &args);

void registerJournalReports();

} // namespace nomivar::reports
