/*
 * Two commands over the audit trail. audit list narrows the trail by table, user and date range,
 * then prints the rows as CSV or writes them to a file. audit verify prints each problem
 * admin::verifyAudit reports and exits 1 when the check is not ok.
 */
#include "admin/core/audittrail.h"
#include "base/core/errors.h"
#include "cli/cli.h"

using namespace nomivar;
using namespace nomivar::cli;

namespace {

// An absent option gives a null QDate, which leaves that end of the range open. The text is tried
// year first and then day first (dd/MM/yyyy); a text that neither reads is a usage error.
QDate dateOption(const Context &ctx, const QString &name)
{
    if (!ctx.args.has(name))
        return {};
    const QString text = ctx.args.value(name);
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy")}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    throw UsageError(QStringLiteral("--%1 debe ser una fecha AAAA-MM-DD o DD/MM/AAAA: %2").arg(name, text));
}

int auditList(Context &ctx)
{
    db::AuditFilter filter;
    filter.table = ctx.args.value(QStringLiteral("table"));
    filter.user = ctx.args.value(QStringLiteral("user"));
    filter.from = dateOption(ctx, QStringLiteral("from"));
    filter.to = dateOption(ctx, QStringLiteral("to"));
    // Compared only when both ends are given; equal dates pass.
    if (filter.from.isValid() && filter.to.isValid() && filter.to < filter.from)
        throw UsageError(QStringLiteral("--to no puede ser anterior a --from."));
    const QList<db::AuditRow> rows = admin::listAudit(ctx.session, filter);
    if (ctx.args.has(QStringLiteral("output"))) {
        admin::exportAudit(rows, ctx.args.value(QStringLiteral("output")));
        // When writing to a file, only the count of rows is printed.
        ctx.out << rows.size() << " registro(s) escritos en " << ctx.args.value(QStringLiteral("output")) << ".\n";
    } else {
        ctx.out << admin::auditCsv(rows);
    }
    return 0;
}

int auditVerify(Context &ctx)
{
    const db::AuditCheck check = admin::verifyAudit(ctx.session);
    ctx.out << "registros: " << check.rows << "\n";
    for (const QString &p : check.problems)
        ctx.out << p << "\n";
    if (!check.ok()) {
        // The problems go to standard output and this summary to standard error.
        ctx.err << "La bitácora de auditoría fue alterada: " << check.problems.size() << " problema(s).\n";
        return 1;
    }
    ctx.out << "La bitácora de auditoría está completa y sin cambios.\n";
    return 0;
}

Registrar reg{
    {{QStringLiteral("audit"), QStringLiteral("list")},
     QStringLiteral("audit list [--table T] [--user U] [--from FECHA] [--to FECHA] [--output ARCHIVO.csv|.xlsx]  "
                    "(cambios a dinero y permisos; administrador de usuarios)"),
     true, auditList,
     {QStringLiteral("table="), QStringLiteral("user="), QStringLiteral("from="), QStringLiteral("to="), QStringLiteral("output=")}},
    {{QStringLiteral("audit"), QStringLiteral("verify")},
     QStringLiteral("audit verify  (comprueba que ningún registro de la bitácora fue cambiado ni borrado)"), true, auditVerify, {}},
};

} // namespace
