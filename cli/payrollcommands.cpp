/*
 * Implements the `payroll` subcommands: creating a payroll, generating receipts (monthly or
 * half-month, Bono 14, aguinaldo), editing lines, contribution adjustments, approvals and state
 * changes, and reading a payroll back as a bank-list file, NAME=VALUE lines or CSV. Each handler
 * first checks its options with dateOption, idList or departments and throws UsageError before any
 * core call. It then calls the payroll core and prints the returned count or id to ctx.out, with
 * warnings sent to ctx.err after an "Aviso:" prefix. Read commands call checkPayrollRead first and
 * format every value through text(). Generate and recalc end with the minimum-wage note.
 */
#include "cli/cli.h"
#include "base/core/fileerrors.h"
#include "base/core/csv.h"
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "payroll/core/adjustments.h"
#include "payroll/core/banklistwriter.h"
#include "payroll/core/bonus.h"
#include "payroll/core/generation.h"
#include "payroll/core/minimumwage.h"
#include "payroll/core/payrollaccess.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QFile>
#include <QSaveFile>
#include <QSqlRecord>

using namespace nomivar;
using namespace nomivar::cli;
using namespace nomivar::payroll;

namespace {

// After writing the lines of a "SALARIOS" payroll: one line telling that
// the minimum-wage review found something, never a failure.
void noteMinimumWage(Context &ctx, int id)
{
    // When detPermiso(7, false) reports no permission, the note is skipped, so the command still
    // succeeds without the extra line.
    if (!ctx.session.detPermiso(7, false))
        return;
    const MinimumWageReview review = reviewMinimumWage(ctx.session, id);
    // Example: three receipts below the minimum plus an overtime warning print "(3 recibos por
    // debajo, factor de horas extra menor que 1.5)". Without an overtime warning, the second
    // placeholder is empty.
    if (!review.isEmpty())
        ctx.out << QStringLiteral("Aviso: revise el salario mínimo (%1 recibos por debajo%2): nomivarctl payroll minimum-wage %3\n")
                       .arg(review.below.size())
                       .arg(review.overtimeWarning.isEmpty() ? QString() : QStringLiteral(", factor de horas extra menor que 1.5"))
                       .arg(id);
}

// Reads a required date option in strict AAAA-MM-DD form; required() handles a missing option, and
// any other bad value throws UsageError naming the option.
QDate dateOption(const Args &args, const QString &name)
{
    const QString text = args.required(name);
    // The whole value must be the date: anything after it is refused, not cut.
    static const QRegularExpression whole(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern checks only the shape, and fromString then rejects impossible days. "2024-02-30"
    // matches the pattern but still yields an invalid date and the same error, while "2024-1-5"
    // fails the pattern.
    const QDate d = whole.match(text).hasMatch() ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
    if (!d.isValid())
        throw UsageError(QStringLiteral("--%1 debe ser una fecha AAAA-MM-DD: %2").arg(name, text));
    return d;
}

// Parses a comma-separated list of integers and returns an empty list when the option is absent.
// Spaces around a part are trimmed and empty parts are skipped, so "1,,2" gives [1, 2]. A part
// that isn't an int, or doesn't fit one, is refused.
QList<int> idList(const Args &args, const QString &name)
{
    QList<int> ids;
    if (!args.has(name))
        return ids;
    for (const QString &part : args.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        ids << part.trimmed().toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--%1 espera números separados por comas: %2").arg(name, args.value(name)));
    }
    // An option that is given but holds no number, such as "--lines ,", is refused here rather
    // than treated as absent.
    if (ids.isEmpty())
        throw UsageError(QStringLiteral("--%1 no indica ningún número.").arg(name));
    return ids;
}

// Keeps absent apart from given: std::nullopt without --departments, otherwise the idList result,
// which is never empty.
std::optional<QList<int>> departments(const Args &args)
{
    if (!args.has(QStringLiteral("departments")))
        return std::nullopt;
    return idList(args, QStringLiteral("departments"));
}

// Stored text may hold line feeds and other control characters; one value
// must stay one output line, so they are written as escapes.
QString escapedControls(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format
                 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// NULL becomes an empty string, so NULL and empty text print alike. Doubles use the shortest
// digits that read back to the same value. A date-time at exactly midnight prints as a plain date:
// 2024-03-01T00:00 gives "2024-03-01", while 2024-03-01T08:30 gives "2024-03-01T08:30:00".
QString text(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate) : dt.toString(Qt::ISODate);
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

QString csvField(const QString &value)
{
    return csv::field(value);
}

int payrollNew(Context &ctx)
{
    // Stays an invalid QDate when --date is not given, and createPayroll receives it that way.
    QDate date;
    if (ctx.args.has(QStringLiteral("date")))
        date = dateOption(ctx.args, QStringLiteral("date"));
    const int id = createPayroll(ctx.session, ctx.args.required(QStringLiteral("category")), date, ctx.args.value(QStringLiteral("title")));
    // The new id is written alone to ctx.out and the same-month warning goes to ctx.err, so the
    // normal output holds nothing but the id.
    ctx.out << id << "\n";
    if (const QString warning = sameMonthSalariosWarning(ctx.session.db(), id); !warning.isEmpty())
        ctx.err << "Aviso: " << warning << "\n";
    return 0;
}

int payrollGenerate(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    const bool monthly = ctx.args.has(QStringLiteral("monthly"));
    const bool half = ctx.args.has(QStringLiteral("half-month"));
    // Exactly one period flag is required; giving both or giving neither hits this error.
    if (monthly == half)
        throw UsageError(QStringLiteral("Indique --monthly o --half-month."));
    // Without --departments, std::nullopt is passed on; --vacation-pay is passed as a plain on/off
    // flag.
    const int n = generatePayroll(ctx.session, id, half ? GenerationPeriod::HalfMonth : GenerationPeriod::Monthly, departments(ctx.args), {},
                                  ctx.args.has(QStringLiteral("vacation-pay")));
    ctx.out << n << " recibos generados.\n";
    // The review runs after the count is printed, so its note follows the result line.
    noteMinimumWage(ctx, id);
    return 0;
}

int payrollBono14(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    // Both dates are required, so a bad date aborts before any receipt is generated.
    const Period period{dateOption(ctx.args, QStringLiteral("from")), dateOption(ctx.args, QStringLiteral("to"))};
    ctx.out << generateBono14(ctx.session, id, period, departments(ctx.args)) << " recibos generados.\n";
    // The period is judged only after generation, and the warning never undoes or stops it;
    // aguinaldo does the same below.
    if (const QString warning = bono14PeriodWarning(period); !warning.isEmpty())
        ctx.err << "Aviso: " << warning << "\n";
    return 0;
}

int payrollAguinaldo(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    const Period period{dateOption(ctx.args, QStringLiteral("from")), dateOption(ctx.args, QStringLiteral("to"))};
    // Stays std::nullopt without --components. With the option, each listed name switches one flag
    // on, repeated names are harmless, and an unknown name aborts before anything is generated.
    std::optional<AguinaldoComponents> components;
    if (ctx.args.has(QStringLiteral("components"))) {
        AguinaldoComponents c;
        for (const QString &name : ctx.args.value(QStringLiteral("components")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString n = name.trimmed();
            if (n == QLatin1StringView("ordinario"))
                c.ordinario = true;
            else if (n == QLatin1StringView("extra"))
                c.extra = true;
            else if (n == QLatin1StringView("otras_boni"))
                c.otrasBoni = true;
            else if (n == QLatin1StringView("boni"))
                c.boni = true;
            else if (n == QLatin1StringView("ot_ing"))
                c.otIng = true;
            else
                throw UsageError(QStringLiteral("Componente desconocido: %1 (ordinario, extra, otras_boni, boni, ot_ing)").arg(n));
        }
        // A list made only of commas and spaces sets no flag but still yields a value, built from
        // AguinaldoComponents' defaults.
        components = c;
    }
    ctx.out << generateAguinaldo(ctx.session, id, period, components, departments(ctx.args)) << " recibos generados.\n";
    if (const QString warning = aguinaldoPeriodWarning(period); !warning.isEmpty())
        ctx.err << "Aviso: " << warning << "\n";
    return 0;
}

int payrollAddReceipt(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    ctx.out << addReceipt(ctx.session, id, ctx.args.intValue(QStringLiteral("employee"))) << "\n";
    return 0;
}

int payrollRecalc(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    ctx.out << recalculateAll(ctx.session, id) << " recibos actualizados.\n";
    noteMinimumWage(ctx, id);
    return 0;
}

int payrollRecalcBono14(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    // Without --lines, idList yields an empty list, which is passed on unchanged.
    ctx.out << recalculateBono14(ctx.session, id, idList(ctx.args, QStringLiteral("lines"))) << " recibos actualizados.\n";
    return 0;
}

int payrollSetDays(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    const QString days = ctx.args.required(QStringLiteral("days"));
    // The --days text is handed over unparsed; --lines behaves as in recalc-bono14.
    ctx.out << changeDaysWorked(ctx.session, id, days, idList(ctx.args, QStringLiteral("lines"))) << " recibos modificados.\n";
    return 0;
}

int payrollDeleteLines(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    // Without --lines, every line goes through deleteAllLines. With it, only the listed DETPLAID
    // values are deleted, and an option with no numbers is refused rather than read as "all".
    const int n = ctx.args.has(QStringLiteral("lines")) ? deleteLines(ctx.session, id, idList(ctx.args, QStringLiteral("lines")))
                                                        : deleteAllLines(ctx.session, id);
    ctx.out << n << " recibos eliminados.\n";
    return 0;
}

int payrollCopyTransfer(Context &ctx)
{
    ctx.out << copyTransferNumber(ctx.session, payrollIdArgument(ctx)) << " recibos modificados.\n";
    return 0;
}

int payrollInclusion(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    // The grid takes whatever is typed as NO unless it reads SI; a flag
    // given to the tool must say which.
    const QString flag = ctx.args.value(QStringLiteral("flag")).trimmed().toUpper();
    // The comparison runs on the trimmed, upper-cased text, so " si " is accepted as SI; the short
    // forms S and N are accepted too and passed on in that normalised form.
    if (flag != u"SI" && flag != u"NO" && flag != u"S" && flag != u"N")
        throw UsageError(QStringLiteral("--flag admite SI o NO: %1").arg(ctx.args.value(QStringLiteral("flag"))));
    ctx.out << setInclusion(ctx.session, id, ctx.args.intValue(QStringLiteral("line")), flag) << "\n";
    return 0;
}

int payrollAdjust(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    const QString name = ctx.args.required(QStringLiteral("contribution"));
    Contribution c;
    // Matching is case-sensitive, so "LAB" is refused like any other unknown word.
    if (name == QLatin1StringView("lab"))
        c = Contribution::Lab;
    else if (name == QLatin1StringView("pat"))
        c = Contribution::Pat;
    else if (name == QLatin1StringView("irtra"))
        c = Contribution::Irtra;
    else if (name == QLatin1StringView("intecap"))
        c = Contribution::Intecap;
    else
        throw UsageError(QStringLiteral("--contribution debe ser lab, pat, irtra o intecap: %1").arg(name));
    ctx.out << adjustContribution(ctx.session, id, c) << " recibos ajustados.\n";
    return 0;
}

int payrollClearAdjustments(Context &ctx)
{
    ctx.out << clearAdjustments(ctx.session, payrollIdArgument(ctx)) << " recibos sin ajustes.\n";
    return 0;
}

int payrollCorrections(Context &ctx)
{
    checkPayrollRead(ctx.session);
    const auto t = correctionTotalsOf(ctx.session.db(), payrollIdArgument(ctx));
    // A table of pointers to members keeps the printed names and their order in one place: 17
    // name=value lines.
    const std::pair<const char *, double CorrectionTotals::*> fields[] = {
        {"slab", &CorrectionTotals::slab},         {"sdlab", &CorrectionTotals::sdlab},
        {"porlab1", &CorrectionTotals::porlab1},   {"diflab", &CorrectionTotals::diflab},
        {"spat", &CorrectionTotals::spat},         {"sdpat", &CorrectionTotals::sdpat},
        {"porpat", &CorrectionTotals::porpat},     {"difpat", &CorrectionTotals::difpat},
        {"sirtra", &CorrectionTotals::sirtra},     {"sdirtra", &CorrectionTotals::sdirtra},
        {"porirtra", &CorrectionTotals::porirtra}, {"difirtra", &CorrectionTotals::difirtra},
        {"sintecap", &CorrectionTotals::sintecap}, {"sdintecap", &CorrectionTotals::sdintecap},
        {"porintecap", &CorrectionTotals::porintecap}, {"difintecap", &CorrectionTotals::difintecap},
        {"sbruto", &CorrectionTotals::sbruto}};
    // When correctionTotalsOf returns no totals, each name still prints with an empty value, so
    // the 17 lines appear whether or not corrections exist.
    for (const auto &[name, member] : fields)
        ctx.out << name << "=" << (t ? text(QVariant((*t).*member)) : QString()) << "\n";
    return 0;
}

int payrollBankList(Context &ctx)
{
    checkPayrollRead(ctx.session);
    const int id = payrollIdArgument(ctx);
    const QString path = ctx.args.required(QStringLiteral("output"));
    // Starts from regionalLocale(); --locale replaces it only after the check below.
    QLocale locale = regionalLocale();
    if (ctx.args.has(QStringLiteral("locale"))) {
        const QString name = ctx.args.value(QStringLiteral("locale"));
        // The check also needs the given name to begin with the language part of the resolved
        // name. For "es_GT", the resolved name's part before '_' is "es", which the given text
        // starts with, so it passes.
        locale = QLocale(name);
        // An unknown name falls back to the "C" locale without a word.
        if (locale.language() == QLocale::C || !name.startsWith(locale.name().section(QLatin1Char('_'), 0, 0)))
            throw UsageError(QStringLiteral("Configuración regional desconocida: %1").arg(name));
    }
    // The whole file is built in memory before the output path is touched, so an error inside
    // bankList leaves no file behind.
    const QByteArray bytes = bankList(ctx.session.db(), id, ctx.args.required(QStringLiteral("debit-account")),
                                      dateOption(ctx.args, QStringLiteral("pay-date")), locale);
    // QSaveFile writes to a temporary file and replaces the path only on commit(), so a failed or
    // short write throws and leaves any earlier file at that path intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw RuleError(QStringLiteral("No se pudo escribir %1: %2").arg(path, fileErrorText(file)));
    return 0;
}

int payrollHistoric(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    toggleHistoric(ctx.session, id);
    // The state is read back from the stored header after the toggle, so the output shows what was
    // saved rather than a guess.
    ctx.out << (requireHeader(ctx.session.db(), id).historic() ? "HISTORICA" : "EN EDICION") << "\n";
    return 0;
}

int payrollApprove(Context &ctx)
{
    const int id = payrollIdArgument(ctx);
    const QString as = ctx.args.required(QStringLiteral("as"));
    Approval a;
    if (as == QLatin1StringView("gerencia"))
        a = Approval::Gerencia;
    else if (as == QLatin1StringView("contabilidad"))
        a = Approval::Contabilidad;
    else if (as == QLatin1StringView("auditoria"))
        a = Approval::Auditoria;
    else
        throw UsageError(QStringLiteral("--as debe ser gerencia, contabilidad o auditoria: %1").arg(as));
    approve(ctx.session, id, a);
    return 0;
}

int payrollDelete(Context &ctx)
{
    deletePayroll(ctx.session, payrollIdArgument(ctx));
    return 0;
}

int payrollShow(Context &ctx)
{
    checkPayrollRead(ctx.session);
    const int id = payrollIdArgument(ctx);
    // Reads every column of the header row; headerColumns() then decides which of them print and
    // in what order.
    QSqlQuery q = db::exec(ctx.session.db(), QStringLiteral("select * from pla where IDPLA = ?"), {id});
    if (!q.next())
        throw RuleError(msg::noPayroll());
    for (const QString &c : headerColumns())
        ctx.out << c << "=" << escapedControls(text(q.value(c))) << "\n";
    return 0;
}

int payrollLines(Context &ctx)
{
    checkPayrollRead(ctx.session);
    const int id = payrollIdArgument(ctx);
    // Checked before the CSV header is written, so a missing payroll fails with no partial output.
    requireHeader(ctx.session.db(), id);
    ctx.out << lineColumns().join(QLatin1Char(',')) << "\n";
    for (const LineRow &row : readLines(ctx.session.db(), id)) {
        QStringList fields;
        // Every row prints the same lineColumns() in the header's order, each value run through
        // text() and then csvField.
        for (const QString &c : lineColumns())
            fields << csvField(text(row.value(c)));
        ctx.out << fields.join(QLatin1Char(',')) << "\n";
    }
    return 0;
}

int payrollList(Context &ctx)
{
    checkPayrollRead(ctx.session);
    QString sql = QStringLiteral("select IDPLA, FECHA, CODCATEGORIA, Titulo_Planilla, Operado from pla");
    QVariantList values;
    // The optional year filter is bound as a parameter and not pasted into the SQL text.
    if (ctx.args.has(QStringLiteral("year"))) {
        sql += QStringLiteral(" where Anio = ?");
        values << ctx.args.intValue(QStringLiteral("year"));
    }
    // Newest first; payrolls with the same date come in descending IDPLA order.
    QSqlQuery q = db::exec(ctx.session.db(), sql + QStringLiteral(" order by FECHA desc, IDPLA desc"), values);
    ctx.out << "IDPLA,FECHA,CODCATEGORIA,Titulo_Planilla,ESTADO\n";
    while (q.next())
        ctx.out << q.value(0).toInt() << "," << text(q.value(1)) << "," << csvField(q.value(2).toString()) << ","
                << csvField(q.value(3).toString()) << "," << (q.value(4).toInt() == 0 ? "EN EDICION" : "HISTORICA") << "\n";
    return 0;
}

// Builds a Command under the "payroll" word. The usage text is read as UTF-8 because it holds
// accented letters, while subcommand and option names are read as Latin-1.
Command cmd(const char *sub, const char *usage, std::function<int(Context &)> run, const QStringList &options = {})
{
    return Command{{QStringLiteral("payroll"), QString::fromLatin1(sub)}, QString::fromUtf8(usage), true, std::move(run), options};
}

QStringList opts(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *n : names)
        list << QString::fromLatin1(n);
    return list;
}

// Option names ending in "=" are the ones the handlers read with value() or required(); bare names
// such as "monthly" are only tested with has().
const Registrar registrar{
    cmd("new", "payroll new --category C [--date AAAA-MM-DD] [--title T]: crea una planilla e imprime su número", payrollNew, opts({"category=", "date=", "title="})),
    cmd("generate", "payroll generate ID --monthly|--half-month [--departments ID,...] [--vacation-pay]", payrollGenerate,
        opts({"monthly", "half-month", "departments=", "vacation-pay"})),
    cmd("bono14", "payroll bono14 ID --from AAAA-MM-DD --to AAAA-MM-DD [--departments ID,...]", payrollBono14, opts({"from=", "to=", "departments="})),
    cmd("aguinaldo", "payroll aguinaldo ID --from AAAA-MM-DD --to AAAA-MM-DD [--components ordinario,extra,otras_boni,boni,ot_ing] "
                     "[--departments ID,...]",
        payrollAguinaldo, opts({"from=", "to=", "components=", "departments="})),
    cmd("add-receipt", "payroll add-receipt ID --employee CODEMP: imprime el número del recibo", payrollAddReceipt, opts({"employee="})),
    cmd("recalc", "payroll recalc ID", payrollRecalc),
    cmd("recalc-bono14", "payroll recalc-bono14 ID [--lines DETPLAID,...]", payrollRecalcBono14, opts({"lines="})),
    cmd("set-days", "payroll set-days ID --days N [--lines DETPLAID,...]", payrollSetDays, opts({"days=", "lines="})),
    cmd("delete-lines", "payroll delete-lines ID [--lines DETPLAID,...] (todos sin --lines)", payrollDeleteLines, opts({"lines="})),
    cmd("copy-transfer", "payroll copy-transfer ID: copia el número de transferencia a todos los recibos", payrollCopyTransfer),
    cmd("include", "payroll include ID --line DETPLAID --flag SI|NO: incluir una línea en el Bono 14", payrollInclusion, opts({"line=", "flag="})),
    cmd("adjust", "payroll adjust ID --contribution lab|pat|irtra|intecap", payrollAdjust, opts({"contribution="})),
    cmd("clear-adjustments", "payroll clear-adjustments ID", payrollClearAdjustments),
    cmd("corrections", "payroll corrections ID", payrollCorrections),
    cmd("bank-list", "payroll bank-list ID --debit-account A --pay-date AAAA-MM-DD --output ARCHIVO [--locale es_GT]",
        payrollBankList, opts({"debit-account=", "pay-date=", "output=", "locale="})),
    cmd("historic", "payroll historic ID: cambia entre HISTORICA y EN EDICION", payrollHistoric),
    cmd("approve", "payroll approve ID --as gerencia|contabilidad|auditoria", payrollApprove, opts({"as="})),
    cmd("delete", "payroll delete ID", payrollDelete),
    cmd("show", "payroll show ID", payrollShow),
    cmd("lines", "payroll lines ID: los recibos en CSV", payrollLines),
    cmd("list", "payroll list [--year A]", payrollList, opts({"year="})),
};

} // namespace
