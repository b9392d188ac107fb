#pragma once
#include "db/core/audit.h"
#include "db/core/session.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace nomivar::admin {

// The trail of changes as the user administrator reads it. Every operation
// asks for permission 5 first (RuleError with the standard refusal).

QList<db::AuditRow> listAudit(const db::Session &session, const db::AuditFilter &filter);
db::AuditCheck verifyAudit(const db::Session &session);

// Column captions of a listing, in order.
QStringList auditHeader();
// The rows as CSV (UTF-8, CRLF line ends, cells safe for a spreadsheet).
QString auditCsv(const QList<db::AuditRow> &rows);
// Writes the listing as CSV or as an XLSX workbook by the file name's
// extension. Throws RuleError when the file cannot be written or the
// extension is neither.
void exportAudit(const QList<db::AuditRow> &rows, const QString &path);

} // namespace nomivar::admin
