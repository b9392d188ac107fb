#include "cli/cli.h"
#include "base/core/csv.h"
#include "base/core/errors.h"
#include "db/core/deploysettings.h"
#include "payroll/core/receiptmail.h"

#include <QDir>

using namespace nomivar;
using namespace nomivar::cli;
using namespace nomivar::payroll;

namespace {

mail::SmtpSettings mailSettings(const Args &args)
{
    const db::DeploySettings s = deploySettings(args);
    if (!s.mailError.isEmpty())
        throw RuleError(QStringLiteral("El archivo de configuración %1: %2").arg(s.path, s.mailError));
    return s.mail;
}

int mailReceiptsCommand(Context &ctx)
{
    MailRequest request;
    request.payroll = payrollIdArgument(ctx);
    if (ctx.args.has(QStringLiteral("employee")))
        request.employee = ctx.args.intValue(QStringLiteral("employee"));
    request.retry = ctx.args.has(QStringLiteral("retry"));
    request.unconfirmed = ctx.args.has(QStringLiteral("unconfirmed"));
    const bool dryRun = ctx.args.has(QStringLiteral("dry-run"));
    if (dryRun != ctx.args.has(QStringLiteral("output")))
        throw UsageError(QStringLiteral("--dry-run y --output CARPETA van juntos: la prueba escribe los PDF en esa carpeta."));
    if (dryRun && (request.retry || request.unconfirmed))
        throw UsageError(QStringLiteral("Una prueba (--dry-run) no envía nada: no admite --retry ni --unconfirmed."));
    if (dryRun)
        request.dryRunFolder = ctx.args.required(QStringLiteral("output"));

    const mail::SmtpSettings settings = dryRun ? mail::SmtpSettings{} : mailSettings(ctx.args);
    const MailSummary sum = mailReceipts(ctx.session, settings, request);
    if (dryRun)
        ctx.out << "Carpeta: " << QDir::toNativeSeparators(request.dryRunFolder) << "\n";
    for (const QString &line : summaryLines(sum, dryRun))
        (line.startsWith(QStringLiteral("Envío detenido")) ? ctx.err : ctx.out) << line << "\n";
    return sum.stopped || sum.failed > 0 ? 1 : 0;
}

int mailStatusCommand(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    ctx.out << "DETPLAID,CODEMP,nombres,email,estado,respuesta,fecha,intentos\n";
    for (const MailQueueEntry &e : mailQueue(ctx.session, id))
        ctx.out << e.detplaid << "," << e.codemp << "," << csv::field(e.name) << "," << csv::field(e.address) << "," << csv::field(e.state) << ","
                << csv::field(e.answer) << "," << (e.when.isValid() ? e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()) << ","
                << e.attempts << "\n";
    return 0;
}

const Registrar registrar{
    {{QStringLiteral("payroll"), QStringLiteral("mail-receipts")},
     QStringLiteral("payroll mail-receipts ID [--employee CODEMP] [--dry-run --output CARPETA] [--retry] [--unconfirmed]: "
                    "envía a cada empleado su recibo en PDF protegido (servidor en [correo] de la configuración)"),
     true, mailReceiptsCommand,
     {QStringLiteral("employee="), QStringLiteral("dry-run"), QStringLiteral("output="), QStringLiteral("retry"), QStringLiteral("unconfirmed")}},
    {{QStringLiteral("payroll"), QStringLiteral("mail-status")},
     QStringLiteral("payroll mail-status ID: el estado del envío de cada recibo por correo, en CSV"), true, mailStatusCommand, {}},
};

} // namespace
