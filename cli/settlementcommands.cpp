// Settling a leaving worker from the command line: the same breakdown the
// settlement window shows, and its confirmation.
#include "cli/cli.h"
#include "base/core/errors.h"
#include "settlement/core/settlement.h"

#include <QDate>

using namespace nomivar;
using namespace nomivar::cli;
using namespace nomivar::settlement;

namespace {

QDate dateArg(const Args &args, const QString &name, bool required)
{
    if (!args.has(name)) {
        if (required)
            throw UsageError(QStringLiteral("Falta --%1 AAAA-MM-DD").arg(name));
        return {};
    }
    const QDate d = QDate::fromString(args.value(name), Qt::ISODate);
    if (!d.isValid())
        throw UsageError(QStringLiteral("Fecha no válida para --%1: %2 (AAAA-MM-DD)").arg(name, args.value(name)));
    return d;
}

// "--amounts indemnizacion=15000,vacaciones=300.50"
QMap<QString, double> amountsArg(const Args &args)
{
    QMap<QString, double> map;
    if (!args.has(QStringLiteral("amounts")))
        return map;
    for (const QString &item : args.value(QStringLiteral("amounts")).split(u',', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0).trimmed();
        bool ok = false;
        const double v = item.section(u'=', 1).trimmed().toDouble(&ok);
        if (key.isEmpty() || !ok || !qIsFinite(v))
            throw UsageError(QStringLiteral("Monto no válido en --amounts: %1").arg(item));
        map.insert(key, v);
    }
    return map;
}

int employeeSettle(Context &ctx)
{
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique el CODEMP del empleado."));
    bool ok = false;
    SettlementRequest req;
    req.codemp = ctx.args.positionals.first().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("CODEMP no válido: %1").arg(ctx.args.positionals.first()));
    req.end = dateArg(ctx.args, QStringLiteral("end"), true);
    const auto cause = parseCause(ctx.args.required(QStringLiteral("cause")));
    if (!cause)
        throw UsageError(QStringLiteral("Causa no válida: %1 (despido|despido-justificado|renuncia|fin-plazo|muerte)")
                             .arg(ctx.args.value(QStringLiteral("cause"))));
    req.cause = *cause;
    req.contractEnd = dateArg(ctx.args, QStringLiteral("contract-end"), false);
    if (ctx.args.has(QStringLiteral("pending-vacation-days"))) {
        const double days = ctx.args.value(QStringLiteral("pending-vacation-days")).toDouble(&ok);
        req.pendingVacationDays = days;
        if (!ok || days < 0)
            throw UsageError(QStringLiteral("Días de vacaciones no válidos: %1").arg(ctx.args.value(QStringLiteral("pending-vacation-days"))));
    }
    const QMap<QString, double> amounts = amountsArg(ctx.args);
    const QString note = ctx.args.value(QStringLiteral("note"));

    EmployeeSettlement es = prepareSettlement(ctx.session, req);
    applyEdits(es.settlement, amounts, note);
    ctx.out << breakdownText(es.settlement, es.nombres);
    if (ctx.args.has(QStringLiteral("dry-run")))
        return 0;
    const ConfirmedSettlement done = confirmSettlement(ctx.session, req, amounts, note);
    ctx.out << QStringLiteral("Liquidación %1 confirmada: planilla %2, recibo %3\n").arg(done.idliq).arg(done.idpla).arg(done.detplaid);
    return 0;
}

const Registrar registrar{
    Command{{QStringLiteral("employee"), QStringLiteral("settle")},
            QStringLiteral("employee settle CODEMP --end AAAA-MM-DD --cause despido|despido-justificado|renuncia|fin-plazo|muerte "
                           "[--contract-end AAAA-MM-DD] [--pending-vacation-days N] [--amounts clave=monto,...] [--note T] [--dry-run]"),
            true, employeeSettle,
            {QStringLiteral("end="), QStringLiteral("cause="), QStringLiteral("contract-end="), QStringLiteral("pending-vacation-days="),
             QStringLiteral("amounts="), QStringLiteral("note="), QStringLiteral("dry-run")}},
};

} // namespace
