#include "admin/core/audittrail.h"
#include "base/core/csv.h"
#include "base/core/errors.h"
#include "base/core/savefile.h"

#include <QFileInfo>
#include <xlsxwriter.h>

namespace nomivar::admin {

namespace {

constexpr int kUsersPermission = 5;

QStringList cells(const db::AuditRow &r)
{
    return {QString::number(r.id), r.fecha.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.cuenta, r.usuario, r.tabla, r.clave,
            r.operacion, r.cambios};
}

void writeXlsx(const QList<db::AuditRow> &rows, const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        throw RuleError(QStringLiteral("No se pudo crear el archivo %1.").arg(path));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Auditoria");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    const QStringList header = auditHeader();
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c].toUtf8().constData(), bold);
    lxw_row_t row = 1;
    for (const db::AuditRow &r : rows) {
        const QStringList values = cells(r);
        worksheet_write_number(ws, row, 0, double(r.id), nullptr);
        for (int c = 1; c < values.size(); ++c)
            worksheet_write_string(ws, row, lxw_col_t(c), values[c].toUtf8().constData(), nullptr);
        ++row;
    }
    worksheet_set_column(ws, 1, 1, 20, nullptr);
    worksheet_set_column(ws, 2, 2, 30, nullptr);
    worksheet_set_column(ws, 7, 7, 80, nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw RuleError(QStringLiteral("No se pudo escribir el archivo %1.").arg(path));
}

} // namespace

QList<db::AuditRow> listAudit(const db::Session &session, const db::AuditFilter &filter)
{
    session.detPermiso(kUsersPermission, true);
    return db::auditRows(session.db(), filter);
}

db::AuditCheck verifyAudit(const db::Session &session)
{
    session.detPermiso(kUsersPermission, true);
    return db::verifyAuditTrail(session.db());
}

QStringList auditHeader()
{
    return {QStringLiteral("id"), QStringLiteral("fecha"), QStringLiteral("cuenta"), QStringLiteral("usuario"), QStringLiteral("tabla"),
            QStringLiteral("clave"), QStringLiteral("operacion"), QStringLiteral("cambios")};
}

QString auditCsv(const QList<db::AuditRow> &rows)
{
    QString out = auditHeader().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const db::AuditRow &r : rows) {
        QStringList line;
        for (const QString &c : cells(r))
            line << csv::field(c);
        out += line.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

void exportAudit(const QList<db::AuditRow> &rows, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx") {
        writeXlsx(rows, path);
        return;
    }
    if (suffix != u"csv")
        throw RuleError(QStringLiteral("El archivo debe terminar en .csv o .xlsx: %1").arg(path));
    saveFile(path, auditCsv(rows).toUtf8());
}

} // namespace nomivar::admin
