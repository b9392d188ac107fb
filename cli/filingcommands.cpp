// What the employer files: the IGSS monthly return and the annual report to
// the labour ministry.
#include "cli/cli.h"
#include "base/core/errors.h"
#include "filings/core/employerreport.h"
#include "filings/core/igssreturn.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"

#include <QFile>
#include <QSaveFile>

using namespace nomivar;
using namespace nomivar::cli;
using namespace nomivar::filings;

namespace {

// QSaveFile writes to a temporary file and replaces path only when commit succeeds, so a failed
// write leaves an existing file untouched. Any failure is one RuleError naming the path.
void writeText(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw RuleError(QStringLiteral("No se puede escribir el archivo %1").arg(path));
}

// Two fixed decimals and no thousands separator: 1234.5 gives 1234.50.
QString money(double v) { return QString::number(v, 'f', 2); }

int igssReturn(Context &ctx)
{
    // No range check is made here on year or month.
    const int year = ctx.args.intValue(QStringLiteral("year"));
    const int month = ctx.args.intValue(QStringLiteral("month"));
    const QString output = ctx.args.required(QStringLiteral("output"));
    // The printed contributions report, in the format the file's extension
    // names; a name it cannot write is refused before anything is written.
    const QString reportPath = ctx.args.value(QStringLiteral("report"));
    const bool withReport = !reportPath.isEmpty();
    // formatForFile runs before the month is read or any file is written; without --report the
    // format is a default and unused.
    const reports::ExportFormat format = withReport ? reports::formatForFile(reportPath) : reports::ExportFormat{};
    const IgssMonth m = readIgssMonth(ctx.session, year, month);
    // The return text is given today's date.
    writeText(output, igssReturnText(m, QDate::currentDate()));
    if (withReport) {
        reports::ReportArgs args;
        args.year = year;
        args.month = month;
        // The cuotas_igss catalogue report is prepared with the same year and month as the return.
        const reports::PreparedReport report = reports::prepareReport(ctx.session, *reports::findReport(QStringLiteral("cuotas_igss")), args);
        reports::exportReport(report.document, report.data, reportPath, format);
    }
    // The summary comes from the IgssMonth read above and is printed after both files are written.
    ctx.out << "Empleados: " << m.employees.size() << "\n"
            << "Salarios: " << money(m.base()) << "\n"
            << "Cuota laboral: " << money(m.laboral()) << "\n"
            << "Cuota patronal: " << money(m.patronal()) << "\n"
            << "IRTRA: " << money(m.irtra()) << "\n"
            << "INTECAP: " << money(m.intecap()) << "\n"
            << "Vence: " << igssDueDate(year, month).toString(QStringLiteral("dd/MM/yyyy")) << "\n";
    return 0;
}

int informeEmpleador(Context &ctx)
{
    const int year = ctx.args.intValue(QStringLiteral("year"));
    const QString output = ctx.args.required(QStringLiteral("output"));
    // The ministry's form is a workbook: a name that says otherwise is a mistake.
    if (!output.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        throw UsageError(QStringLiteral("El Informe del Empleador es un libro de Excel: el archivo debe terminar en .xlsx (%1).").arg(output));
    // The report is read in full before the workbook is written.
    const EmployerReport r = readEmployerReport(ctx.session, year);
    writeEmployerReport(r, output);
    ctx.out << "Trabajadores: " << r.workers.size() << "\n";
    // notHeld names what the system does not record, joined with semicolons.
    ctx.out << "Sin registrar en el sistema (quedan en blanco): " << notHeld().join(QStringLiteral("; ")) << "\n";
    return 0;
}

const Registrar registrar{
    Command{{QStringLiteral("igss"), QStringLiteral("return")},
            QStringLiteral("igss return --year A --month M --output ARCHIVO [--report ARCHIVO.pdf]: planilla electrónica del IGSS y reporte de "
                           "cuotas (.pdf, .xlsx, .csv, .odt o .html)"),
            true, igssReturn,
            {QStringLiteral("year="), QStringLiteral("month="), QStringLiteral("output="), QStringLiteral("report=")}},
    Command{{QStringLiteral("report"), QStringLiteral("informe-empleador")},
            QStringLiteral("report informe-empleador --year A --output ARCHIVO.xlsx: Informe del Empleador del año"), true, informeEmpleador,
            {QStringLiteral("year="), QStringLiteral("output=")}},
};

} // namespace
