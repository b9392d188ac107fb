#include "cli/cli.h"
#include "base/core/errors.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"

#include <QDate>
#include <QDir>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

QDate dateOption(const Args &args, const QString &name)
{
    const QString text = args.value(name).trimmed();
    if (text.isEmpty())
        return {};
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy")}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    throw UsageError(QStringLiteral("--%1 debe ser una fecha AAAA-MM-DD o DD/MM/AAAA: %2").arg(name, text));
}

int reportList(Context &ctx)
{
    for (const reports::ReportEntry &e : reports::allReports())
        ctx.out << e.name << (e.argumentsHelp.isEmpty() ? QString() : QStringLiteral("  ") + e.argumentsHelp) << "\n";
    return 0;
}

int reportRun(Context &ctx)
{
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique un reporte: report NOMBRE --output ARCHIVO (vea report list)"));
    const QString name = ctx.args.positionals.first();
    const reports::ReportEntry *entry = reports::findReport(name);
    if (!entry)
        throw RuleError(QStringLiteral("No existe el reporte \"%1\" (vea report list).").arg(name));
    const QString output = ctx.args.required(QStringLiteral("output"));
    const reports::ExportFormat format = reports::formatForFile(output);

    reports::ReportArgs args;
    if (ctx.args.has(QStringLiteral("payroll")))
        args.payroll = ctx.args.intValue(QStringLiteral("payroll"));
    if (ctx.args.has(QStringLiteral("employee")))
        args.employee = ctx.args.intValue(QStringLiteral("employee"));
    if (ctx.args.has(QStringLiteral("mapping")))
        args.mapping = ctx.args.intValue(QStringLiteral("mapping"));
    if (ctx.args.has(QStringLiteral("line")))
        args.line = ctx.args.intValue(QStringLiteral("line"));
    if (ctx.args.has(QStringLiteral("year")))
        args.year = ctx.args.intValue(QStringLiteral("year"));
    if (ctx.args.has(QStringLiteral("month"))) {
        args.month = ctx.args.intValue(QStringLiteral("month"));
        if (*args.month < 1 || *args.month > 12)
            throw UsageError(QStringLiteral("--month debe ser un mes entre 1 y 12: %1").arg(*args.month));
    }
    args.from = dateOption(ctx.args, QStringLiteral("from"));
    args.to = dateOption(ctx.args, QStringLiteral("to"));
    args.filter = ctx.args.value(QStringLiteral("filter"));
    args.withCause = ctx.args.has(QStringLiteral("with-cause"));

    reports::PreparedReport report = reports::prepareReport(ctx.session, *entry, args);
    reports::exportReport(report.document, report.data, output, format);
    ctx.out << QDir::toNativeSeparators(output) << ": " << report.document.pageCount()
            << (report.document.pageCount() == 1 ? " página" : " páginas") << "\n";
    return 0;
}

Registrar reg{
    {{QStringLiteral("report"), QStringLiteral("list")}, QStringLiteral("report list  (reportes y sus argumentos)"), false, reportList, {}},
    {{QStringLiteral("report")},
     QStringLiteral("report NOMBRE [--payroll ID] [--mapping CODCONFIG] [--employee CODEMP] [--year A] [--month M] [--from FECHA --to FECHA] "
                    "[--filter TEXTO] [--line DETPLAID] [--with-cause] --output ARCHIVO  (.pdf, .xlsx, .csv, .odt o .html)"),
     true, reportRun,
     {QStringLiteral("payroll="), QStringLiteral("mapping="), QStringLiteral("employee="), QStringLiteral("year="), QStringLiteral("month="),
      QStringLiteral("from="), QStringLiteral("to="), QStringLiteral("filter="), QStringLiteral("line="), QStringLiteral("with-cause"),
      QStringLiteral("output=")}},
};

} // namespace
