/*
 * Registers the commands that store and test the link to the accounting database, list its
 * companies, branches and accounts, keep the mapping configurations whose named columns are set
 * one by one, and build a payroll's journal entry. Commands that reach the accounting server read
 * the stored link settings and test a fresh AccountingLink through connectStored before querying
 * it, using the service account from the deployment settings. Listings go to ctx.out as CSV,
 * header first, with text fields passed through csv(). The static registrar adds every command at
 * load time.
 */
#include "cli/cli.h"
#include "accounting/core/accountinglink.h"
#include "accounting/core/journal.h"
#include "accounting/core/mapping.h"
#include "base/core/errors.h"
#include "db/core/deploysettings.h"

using namespace nomivar;
using namespace nomivar::cli;
using namespace nomivar::accounting;

namespace {

// Read on each call from --settings or the default places; deploySettings throws RuleError when
// that file exists but cannot be read.
db::DbAccount serviceAccount(const Args &args)
{
    return deploySettings(args).accountingService;
}

// Quotes only fields holding a comma, double quote or line feed, and doubles the inner quotes:
// a"b,c becomes "a""b,c". Any other text, empty included, is written as it stands.
QString csv(const QString &v)
{
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\n')))
        return v;
    QString q = v;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Only checks that the text parses as an int, so "12" gives 12 while "12a" or an empty text throws
// UsageError naming what and the text.
int positiveInt(const QString &text, const QString &what)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 debe ser un número entero: %2").arg(what, text));
    return v;
}

// The accounting connection as the stored settings describe it.
void connectStored(Context &ctx, AccountingLink &link)
{
    // Read on every call, so a change saved by accounting set is used by the next command.
    const LinkSettings s = readLinkSettings(ctx.session.db());
    testConnection(link, s, serviceAccount(ctx.args));
}

int accountingSet(Context &ctx)
{
    // Starts from the stored settings, so fields not on the command line keep their saved values,
    // such as conectar when --connect-at-start is absent.
    LinkSettings s = readLinkSettings(ctx.session.db());
    s.host = ctx.args.required(QStringLiteral("host"));
    s.database = ctx.args.required(QStringLiteral("database"));
    s.port = ctx.args.intValue(QStringLiteral("port"));
    if (ctx.args.has(QStringLiteral("connect-at-start"))) {
        const QString v = ctx.args.value(QStringLiteral("connect-at-start"));
        // Only the exact words yes and no pass; YES or 1 is a usage error.
        if (v != u"yes" && v != u"no")
            throw UsageError(QStringLiteral("--connect-at-start admite yes o no: %1").arg(v));
        s.conectar = v == u"yes" ? 1 : 0;
    }
    saveLinkSettings(ctx.session, s, serviceAccount(ctx.args));
    return 0;
}

int accountingTest(Context &ctx)
{
    AccountingLink link(QStringLiteral("nomivarctl_contabilidad"));
    try {
        connectStored(ctx, link);
    } catch (const RuleError &e) {
        // Flushes standard output first so anything already printed appears before the error. Only
        // a RuleError gives exit code 1 here; other errors leave the command.
        ctx.out.flush();
        ctx.err << "ERROR: " << e.message() << "\n";
        return 1;
    }
    ctx.out << connectionTestedMessage() << "\n";
    return 0;
}

int accountingCompanies(Context &ctx)
{
    AccountingLink link(QStringLiteral("nomivarctl_contabilidad"));
    // Unlike accounting test, a failed connection is not caught here and leaves the command as an
    // error.
    connectStored(ctx, link);
    ctx.out << "codempresa,sempresa,nit,codsuc,ssucursal\n";
    for (const CompanyBranch &c : link.companies())
        ctx.out << c.codempresa << "," << csv(c.sempresa) << "," << csv(c.nit) << "," << c.codsuc << "," << csv(c.ssucursal) << "\n";
    return 0;
}

int accountingAccounts(Context &ctx)
{
    // Read before connecting, so a missing --company is refused without reaching the server.
    const int company = ctx.args.intValue(QStringLiteral("company"));
    AccountingLink link(QStringLiteral("nomivarctl_contabilidad"));
    connectStored(ctx, link);
    ctx.out << "codcuenta,descripcion\n";
    for (const Account &a : link.accounts(company))
        ctx.out << csv(a.codcuenta) << "," << csv(a.descripcion) << "\n";
    return 0;
}

int mappingList(Context &ctx)
{
    // The first four columns are written from codconfig, codempresa, codsucursal and nombre, and
    // every later column is looked up by name in r.values, so the column list must keep that
    // order.
    const QStringList columns = mappingTableColumns();
    ctx.out << columns.join(QLatin1Char(',')) << "\n";
    for (const MappingRow &r : readMappings(ctx.session.db())) {
        QStringList fields{QString::number(r.codconfig), QString::number(r.codempresa), QString::number(r.codsucursal), csv(r.nombre)};
        for (const QString &c : columns.mid(4))
            fields << csv(r.values.value(c).isNull() ? QString() : r.values.value(c).toString());
        ctx.out << fields.join(QLatin1Char(',')) << "\n";
    }
    return 0;
}

int mappingAdd(Context &ctx)
{
    const int id = addMapping(ctx.session.db(), ctx.args.intValue(QStringLiteral("company")), ctx.args.intValue(QStringLiteral("branch")),
                              ctx.args.required(QStringLiteral("name")));
    ctx.out << id << "\n";
    return 0;
}

int mappingSet(Context &ctx)
{
    if (ctx.args.positionals.size() < 2)
        throw UsageError(QStringLiteral("Indique el código de la configuración y al menos una columna=valor."));
    const int id = positiveInt(ctx.args.positionals.first(), QStringLiteral("El código de la configuración"));
    QList<QPair<QString, QString>> values;
    for (const QString &pair : ctx.args.positionals.mid(1)) {
        // Splits at the first '=': a=b=c sets column a to b=c, and col= sets an empty value. eq <=
        // 0 refuses a pair with no '=' or with an empty column name.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError(QStringLiteral("Se esperaba columna=valor: %1").arg(pair));
        values << qMakePair(pair.left(eq), pair.mid(eq + 1));
    }
    setMappingValues(ctx.session.db(), id, values);
    return 0;
}

int payrollJournal(Context &ctx)
{
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique el número de planilla (IDPLA)."));
    const int id = positiveInt(ctx.args.positionals.first(), QStringLiteral("El número de planilla"));
    const int mapping = ctx.args.intValue(QStringLiteral("mapping"));
    // The entry shows every total of the payroll: reading payrolls (7).
    ctx.session.detPermiso(7, true);
    const JournalEntry entry = journalEntry(ctx.session.db(), id, mapping);
    // With --output the entry goes only to the file and nothing is printed.
    if (ctx.args.has(QStringLiteral("output"))) {
        exportJournal(entry, ctx.args.required(QStringLiteral("output")));
        return 0;
    }
    ctx.out << "Partida de planilla " << entry.reference() << ", " << entry.date.toString(Qt::ISODate) << ", configuración "
            << entry.codconfig << "\n";
    ctx.out << "cuenta,descripcion,debe,haber\n";
    for (const JournalLine &l : entry.lines)
        ctx.out << csv(l.account) << "," << csv(l.description) << "," << csv(formatCents(l.debit)) << "," << csv(formatCents(l.credit))
                << "\n";
    ctx.out << "TOTALES,," << csv(formatCents(entry.totalDebit)) << "," << csv(formatCents(entry.totalCredit)) << "\n";
    return 0;
}

Command cmd(QStringList words, const char *usage, QStringList options, std::function<int(Context &)> run)
{
    return Command{std::move(words), QString::fromUtf8(usage), true, std::move(run), std::move(options)};
}

const QString A = QStringLiteral("accounting");

// mapping set declares no options, so any --option given to it is refused; its values come as
// positionals.
const Registrar registrar{
    cmd({A, QStringLiteral("set")},
        "accounting set --host H --port P --database D [--connect-at-start yes|no] (conexión contable)",
        {QStringLiteral("host="), QStringLiteral("port="), QStringLiteral("database="),
         QStringLiteral("connect-at-start=")},
        accountingSet),
    cmd({A, QStringLiteral("test")}, "accounting test (prueba la conexión contable guardada)", {}, accountingTest),
    cmd({A, QStringLiteral("companies")}, "accounting companies (empresas y sucursales contables)", {}, accountingCompanies),
    cmd({A, QStringLiteral("accounts")}, "accounting accounts --company N (cuentas de categoría 0 de una empresa)",
        {QStringLiteral("company=")}, accountingAccounts),
    cmd({A, QStringLiteral("mapping"), QStringLiteral("list")}, "accounting mapping list (configuraciones de partidas)", {}, mappingList),
    cmd({A, QStringLiteral("mapping"), QStringLiteral("add")},
        "accounting mapping add --company N --branch N --name T (imprime el código nuevo)",
        {QStringLiteral("company="), QStringLiteral("branch="), QStringLiteral("name=")}, mappingAdd),
    cmd({A, QStringLiteral("mapping"), QStringLiteral("set")},
        "accounting mapping set CODCONFIG COLUMNA=VALOR... (cuentas y marcas: col_ordinario=5101 col_ordinario_aplica=1)", {},
        mappingSet),
    cmd({QStringLiteral("payroll"), QStringLiteral("journal")},
        "payroll journal ID --mapping CODCONFIG [--output ARCHIVO.csv|.xlsx] (partida de planilla)",
        {QStringLiteral("mapping="), QStringLiteral("output=")}, payrollJournal),
};

} // namespace
