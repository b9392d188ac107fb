#include "cli/cli.h"
#include "base/core/csv.h"
#include "base/core/errors.h"
#include "payroll/core/isrwithholding.h"

#include <QDate>

using namespace nomivar;
using namespace nomivar::cli;
using namespace nomivar::payroll;

namespace {

int onePositional(const Context &ctx, const QString &what)
{
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique %1.").arg(what));
    bool ok = false;
    const int id = ctx.args.positionals.first().toInt(&ok);
    if (!ok || id <= 0)
        throw UsageError(QStringLiteral("%1 debe ser un entero positivo: %2").arg(what, ctx.args.positionals.first()));
    return id;
}

QString money(Cents c)
{
    return QString::number(fromCents(c), 'f', 2);
}

QString money(double q)
{
    return QString::number(q, 'f', 2);
}

QString csvField(const QString &value)
{
    return csv::field(value);
}

double amountOption(const Args &args, const QString &name, double fallback)
{
    if (!args.has(name))
        return fallback;
    bool ok = false;
    const double v = args.required(name).toDouble(&ok);
    if (!ok || !qIsFinite(v) || v < 0)
        throw UsageError(QStringLiteral("--%1 debe ser una cantidad no negativa: %2").arg(name, args.value(name)));
    return v;
}

int yearOption(const Args &args)
{
    const int year = args.intValue(QStringLiteral("year"));
    if (year < 2013 || year > 9999)
        throw UsageError(QStringLiteral("--year debe estar entre 2013 y 9999: %1").arg(year));
    return year;
}

int payrollIsr(Context &ctx)
{
    const int id = onePositional(ctx, QStringLiteral("el número de planilla (IDPLA)"));
    IsrRunOptions options;
    options.overwriteTyped = ctx.args.has(QStringLiteral("overwrite-typed"));
    options.halfMonth = ctx.args.has(QStringLiteral("half-month"));
    const QList<IsrEmployeeResult> results = withholdIsr(ctx.session, id, options);
    ctx.out << "CODEMP,nombres,NIT,DETPLAID,estado,ingresos_anuales,exento,deducciones,renta_imponible,impuesto_anual,"
               "retenido_antes,meses_restantes,cuota_mensual,esta_planilla,eISR_antes,eISR\n";
    for (const IsrEmployeeResult &r : results) {
        const IsrEmployeeProjection &p = r.projection;
        ctx.out << r.CODEMP << "," << csvField(r.nombres) << "," << csvField(r.NIT) << "," << r.DETPLAID << "," << isrStatusText(r.status)
                << "," << money(p.year.gross) << "," << money(p.year.exempt) << "," << money(p.year.deductions) << "," << money(p.year.net)
                << "," << money(p.year.tax) << "," << money(p.withheld) << "," << p.monthsLeft << "," << money(p.monthly) << ","
                << money(p.thisPayroll) << "," << money(r.before) << "," << money(r.after) << "\n";
    }
    return 0;
}

int employeeIsr(Context &ctx)
{
    const int codemp = onePositional(ctx, QStringLiteral("el código del empleado (CODEMP)"));
    const int year = yearOption(ctx.args);
    int month = isrMonthFor(year, QDate::currentDate());
    if (ctx.args.has(QStringLiteral("month"))) {
        month = ctx.args.intValue(QStringLiteral("month"));
        if (month < 1 || month > 12)
            throw UsageError(QStringLiteral("--month debe estar entre 1 y 12: %1").arg(month));
    }
    // Saving the inputs first, then showing the projection they give.
    const QStringList setters{QStringLiteral("previous-income"), QStringLiteral("previous-withheld"), QStringLiteral("other-income"),
                              QStringLiteral("withhold")};
    if (std::any_of(setters.cbegin(), setters.cend(), [&](const QString &o) { return ctx.args.has(o); })) {
        IsrInputs in = readIsrInputs(ctx.session.db(), codemp, year);
        in.IngresoOtroPatrono = amountOption(ctx.args, setters[0], in.IngresoOtroPatrono);
        in.RetencionOtroPatrono = amountOption(ctx.args, setters[1], in.RetencionOtroPatrono);
        in.OtrosIngresos = amountOption(ctx.args, setters[2], in.OtrosIngresos);
        if (ctx.args.has(setters[3])) {
            const QString w = ctx.args.required(setters[3]);
            if (w != QLatin1StringView("SI") && w != QLatin1StringView("NO"))
                throw UsageError(QStringLiteral("--withhold debe ser SI o NO: %1").arg(w));
            in.RetenerAqui = w == QLatin1StringView("SI");
        }
        saveIsrInputs(ctx.session, in);
    }
    const IsrEmployeeYear y = employeeIsrYear(ctx.session, codemp, year, month);
    const IsrEmployeeProjection &p = y.projection;
    const std::pair<const char *, QString> lines[] = {
        {"CODEMP", QString::number(codemp)},
        {"nombres", y.nombres},
        {"NIT", y.NIT},
        {"anio", QString::number(year)},
        {"mes", y.month > 12 ? QStringLiteral("cerrado") : QString::number(y.month)},
        {"retener_aqui", y.inputs.RetenerAqui ? QStringLiteral("SI") : QStringLiteral("NO")},
        {"ingreso_otro_patrono", money(y.inputs.IngresoOtroPatrono)},
        {"retencion_otro_patrono", money(y.inputs.RetencionOtroPatrono)},
        {"otros_ingresos", money(y.inputs.OtrosIngresos)},
        {"salario_mensual", money(p.income.monthlySalary)},
        {"ingresos_gravados", money(p.income.taxablePay)},
        {"aguinaldo", money(p.income.aguinaldo)},
        {"bono14", money(p.income.bono14)},
        {"ingresos_anuales", money(p.year.gross)},
        {"exento", money(p.year.exempt)},
        {"cuotas_igss", money(p.income.igss)},
        {"deducciones", money(p.year.deductions)},
        {"renta_imponible", money(p.year.net)},
        {"impuesto_anual", money(p.year.tax)},
        {"retenido_antes", money(p.withheld)},
        {"pendiente", money(p.pending)},
        {"meses_restantes", QString::number(p.monthsLeft)},
        {"cuota_mensual", money(p.monthly)},
        {"retenido_en_el_anio", money(y.withheldSoFar)},
    };
    for (const auto &[key, value] : lines)
        ctx.out << key << "=" << value << "\n";
    return 0;
}

const Registrar registrar{
    Command{{QStringLiteral("payroll"), QStringLiteral("isr")},
            QStringLiteral("payroll isr ID [--overwrite-typed] [--half-month]: retiene el ISR de cada recibo según la proyección anual"
                           " (--half-month: planilla quincenal, la mitad del mes; --overwrite-typed: reemplaza también lo escrito a mano)"),
            true, payrollIsr, {QStringLiteral("overwrite-typed"), QStringLiteral("half-month")}},
    Command{{QStringLiteral("employee"), QStringLiteral("isr")},
            QStringLiteral("employee isr CODEMP --year A [--month M] [--previous-income X] [--previous-withheld X] [--other-income X]"
                           " [--withhold SI|NO]: proyección del ISR del año y lo retenido; las opciones de cantidades la modifican"),
            true, employeeIsr,
            {QStringLiteral("year="), QStringLiteral("month="), QStringLiteral("previous-income="), QStringLiteral("previous-withheld="),
             QStringLiteral("other-income="), QStringLiteral("withhold=")}},
};

} // namespace
