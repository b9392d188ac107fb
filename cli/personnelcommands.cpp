/*
 * Implements the `employee` add, set, list and delete commands, plus `department add` and
 * `position add`. A table maps each command-line option to a pers column and a parse kind.
 * employeeValues refuses unknown options and parses the given ones, and writeEmployee applies them
 * through the personnel dataset. After the dataset posts, requireExisting checks the department,
 * position and category ids. Add and set run all of this inside one transaction, so a failure in
 * any step throws before the commit.
 */
#include "cli/cli.h"
#include "base/core/csv.h"
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "personnel/core/employees.h"
#include "personnel/core/minimumwage.h"
#include "personnel/core/orgunits.h"

#include <QDate>
#include <QSqlQuery>

using namespace nomivar;
using namespace nomivar::cli;

namespace {

// Chooses how parsed() turns an option's text into the value stored in its column.
enum class Kind { Text, Int, Money, Date, Gender };

// Links one command-line option name to the pers column it sets and the Kind used to parse it.
struct EmployeeOption
{
    const char *option;
    const char *column;
    Kind kind;
};

// Every field the tool sets; an option not listed here is refused rather
// than silently ignored.
const EmployeeOption kEmployeeOptions[] = {
    {"apellido", "apellido", Kind::Text},          {"nombre", "nombre", Kind::Text},
    {"departamento", "DEPTO", Kind::Int},          {"puesto", "PUESTO", Kind::Int},
    {"puesto-jefe", "PUESTOJEFE", Kind::Int},      {"categoria", "codcategoria", Kind::Int},
    {"sueldo", "Sueldos", Kind::Money},            {"bonificacion", "Bonificacion", Kind::Money},
    {"otras-bonificaciones", "otBonificacion", Kind::Money}, {"desc-ley", "DescLey", Kind::Money},
    {"caja-ahorro", "caja_ahorro", Kind::Money},   {"per-base", "PerBase", Kind::Money},
    {"per-trab", "PerTrab", Kind::Money},          {"cuenta", "NoCuenta", Kind::Text},
    {"codmarcaje", "codmarcaje", Kind::Int},       {"codref", "CODREF", Kind::Text},
    {"genero", "Genero", Kind::Gender},            {"nacionalidad", "Nacionalidad", Kind::Text},
    {"dpi", "CedulaVecindad", Kind::Text},         {"igss", "NumeroIGSS", Kind::Text},
    {"nit", "NIT", Kind::Text},                    {"telefonos", "telefonos", Kind::Text},
    {"direccion", "direccion", Kind::Text},        {"profesion", "Profesion", Kind::Text},
    {"circunscripcion", "Circunscripcion", Kind::Text}, {"actividad", "ActividadEconomica", Kind::Text},
    {"fecha-ingreso", "FechaIngreso", Kind::Date}, {"fecha-nacimiento", "fechaNacimiento", Kind::Date},
    {"email", "email", Kind::Text},
};

// Options every command accepts besides its own; refuseUnknownOptions lets these through.
const QStringList kGlobalOptions{QStringLiteral("host"),    QStringLiteral("port"),     QStringLiteral("socket"),
                                 QStringLiteral("database"), QStringLiteral("db-user"), QStringLiteral("user"),
                                 QStringLiteral("settings"), QStringLiteral("help")};

// Throws on the first option found in neither list; positional arguments are not checked here.
void refuseUnknownOptions(const Args &args, const QStringList &own)
{
    for (auto it = args.options.cbegin(); it != args.options.cend(); ++it)
        if (!kGlobalOptions.contains(it.key()) && !own.contains(it.key()))
            throw UsageError(QStringLiteral("Opción desconocida: --%1").arg(it.key()));
}

// Text is returned unchanged, even when empty. Int and Money must parse completely, so "12a" is
// refused, and a Money value that isn't finite is refused too. A date becomes a QDateTime at
// midnight. Gender must be exactly "M" or "F", so "m" is refused.
QVariant parsed(const QString &option, const QString &text, Kind kind)
{
    bool ok = true;
    QVariant v;
    switch (kind) {
    case Kind::Text:
        return text;
    case Kind::Int:
        v = text.toInt(&ok);
        break;
    case Kind::Money:
        v = text.toDouble(&ok);
        ok = ok && qIsFinite(v.toDouble());
        break;
    case Kind::Date: {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        ok = d.isValid();
        v = QDateTime(d, QTime(0, 0));
        break;
    }
    case Kind::Gender:
        ok = text == u"M" || text == u"F";
        v = text;
        break;
    }
    if (!ok)
        throw UsageError(QStringLiteral("Valor no válido para --%1: %2").arg(option, text));
    return v;
}

// The pickers only offer existing entries; an id typed here must name one,
// or the employee would vanish from the lists that join them.
void requireExisting(const QSqlDatabase &db, const db::Dataset &pers)
{
    // Runs after the dataset has posted and before the caller commits. For each of the four
    // columns it counts rows with that id, and a count of 0 throws. For example, DEPTO 7 with no
    // deptos row gives "No existe el departamento 7." A NULL id matches no row under SQL "=", so
    // it is refused as well.
    struct Ref
    {
        const char *column, *table, *key, *what;
    };
    static const Ref refs[] = {{"DEPTO", "deptos", "DEPTOID", "el departamento"},
                               {"PUESTO", "pts", "PTOID", "el puesto"},
                               {"PUESTOJEFE", "pts", "PTOID", "el puesto"},
                               {"codcategoria", "pers_categorias", "codcategoria", "la categoría"}};
    for (const Ref &r : refs) {
        const QVariant id = pers.value(QLatin1StringView(r.column));
        const QVariant n = db::scalar(db, QStringLiteral("select count(*) from %1 where %2 = ?").arg(QLatin1StringView(r.table), QLatin1StringView(r.key)),
                                      {id});
        if (n.toLongLong() == 0)
            throw RuleError(QStringLiteral("No existe %1 %2.").arg(QLatin1StringView(r.what), id.toString()));
    }
}

// The fields the command line gives, by column. Anything but the
// employee options is refused. With `emptyClears` an empty text stores
// nothing (NULL) rather than an empty text.
QList<std::pair<QString, QVariant>> employeeValues(const Args &args, bool emptyClears)
{
    // The accepted names come from kEmployeeOptions, so the table is the single list the add and
    // set commands accept.
    QStringList own;
    for (const EmployeeOption &o : kEmployeeOptions)
        own << QLatin1StringView(o.option);
    refuseUnknownOptions(args, own);
    QList<std::pair<QString, QVariant>> values;
    // Values come out in table order, not command-line order. Only Text options can clear; with
    // emptyClears, an empty Int, Money or Date value still goes to parsed() and is refused there.
    for (const EmployeeOption &o : kEmployeeOptions) {
        const QString name = QLatin1StringView(o.option);
        if (!args.has(name))
            continue;
        const QString text = args.value(name);
        values.append({QLatin1StringView(o.column), emptyClears && o.kind == Kind::Text && text.trimmed().isEmpty()
                                                         ? QVariant(QMetaType(QMetaType::QString))
                                                         : parsed(name, text, o.kind)});
    }
    return values;
}

// Writes `values` to employee `codemp` through the personnel window's
// dataset and rules, inside the caller's transaction.
void writeEmployee(Context &ctx, int codemp, const QList<std::pair<QString, QVariant>> &values, const QString &unreadable)
{
    // Loads, edits and posts through the same dataset, so its own rules apply before
    // requireExisting looks at the posted values.
    auto pers = personnel::makePers(ctx.session);
    // A failed load throws with the caller's message, which lets add and set report the case in
    // their own words.
    if (!personnel::loadEmployee(*pers, codemp))
        throw RuleError(unreadable);
    pers->edit();
    for (const auto &[column, value] : values)
        pers->setValue(column, value);
    pers->post();
    requireExisting(ctx.session.db(), *pers);
}

int employeeAdd(Context &ctx)
{
    // All options are parsed before anything is created, so a bad value never reaches
    // createEmployee.
    const QList<std::pair<QString, QVariant>> values = employeeValues(ctx.args, false);
    if (!ctx.args.positionals.isEmpty())
        throw UsageError(QStringLiteral("Argumento inesperado: %1").arg(ctx.args.positionals.first()));

    // A refused save must not leave an empty employee behind.
    const QSqlDatabase db = ctx.session.db();
    db::Transaction tx(db);
    const int codemp = personnel::createEmployee(ctx.session);
    writeEmployee(ctx, codemp, values, QStringLiteral("No se pudo leer el empleado %1 recién creado.").arg(codemp));
    tx.commit();
    // The code is printed only after a successful commit; the salary warning for the current year
    // follows on ctx.err.
    ctx.out << codemp << "\n";
    // Saved all the same: the minimum wage only warns.
    const QString warning = personnel::employeeSalaryWarning(db, codemp, QDate::currentDate().year());
    if (!warning.isEmpty())
        ctx.err << "Aviso: " << warning << "\n";
    return 0;
}

// Changes the given fields of an existing employee; an empty value clears
// a text field.
int employeeSet(Context &ctx)
{
    // Parsed before the code is read, so an unknown option is reported first.
    const QList<std::pair<QString, QVariant>> values = employeeValues(ctx.args, true);
    bool ok = false;
    // A missing code reads as an empty string, which fails toInt and gives the same error as a
    // non-numeric one.
    const int codemp = ctx.args.positionals.value(0).toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("El código del empleado debe ser un entero: %1").arg(ctx.args.positionals.value(0)));
    // Giving no field to change is a usage error rather than a save with nothing in it.
    if (values.isEmpty())
        throw UsageError(QStringLiteral("Indique qué cambiar, por ejemplo: employee set %1 --email nombre@empresa.com").arg(codemp));
    db::Transaction tx(ctx.session.db());
    writeEmployee(ctx, codemp, values, QStringLiteral("No existe el empleado %1.").arg(codemp));
    tx.commit();
    ctx.out << "Empleado " << codemp << " actualizado.\n";
    return 0;
}

// Employee values are CSV-escaped from their QVariant string form; a NULL prints as an empty
// field.
QString csvField(const QVariant &v)
{
    return csv::field(v.toString());
}

int employeeList(Context &ctx)
{
    // Only --inactive and the global options are accepted.
    refuseUnknownOptions(ctx.args, {QStringLiteral("inactive")});
    ctx.session.detPermiso(14);
    // Left joins: an employee whose position, department or category is
    // missing is still listed. Anything but 1 counts as not working.
    const QString where = ctx.args.has(QStringLiteral("inactive")) ? QStringLiteral("coalesce(p.Laborando, 0) <> 1")
                                                                   : QStringLiteral("p.Laborando = 1");
    // One query returns the 13 columns named in the header line below, in the same order.
    QSqlQuery q = db::exec(ctx.session.db(),
                           QStringLiteral("select p.CODEMP, p.CODREF, p.nombres, p.PUESTO, t.Puesto, p.DEPTO, d.Departamento, c.categoria,"
                                          " p.Laborando, p.Sueldos, p.Bonificacion, p.codmarcaje, p.NoCuenta"
                                          " from pers p left join pts t on t.PTOID = p.PUESTO left join deptos d on d.DEPTOID = p.DEPTO"
                                          " left join pers_categorias c on c.codcategoria = p.codcategoria where ")
                               + where + QStringLiteral(" order by p.nombres, p.CODEMP"));
    ctx.out << "CODEMP,CODREF,nombres,PUESTO,Puesto,DEPTO,Departamento,categoria,Laborando,Sueldos,Bonificacion,codmarcaje,NoCuenta\n";
    while (q.next()) {
        QStringList row;
        // The 13 here must match both the select list and the header line.
        for (int i = 0; i < 13; ++i)
            row << csvField(q.value(i));
        ctx.out << row.join(QLatin1Char(',')) << "\n";
    }
    return 0;
}

int employeeDelete(Context &ctx)
{
    bool ok = false;
    const int codemp = ctx.args.positionals.value(0).toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("El código del empleado debe ser un entero: %1").arg(ctx.args.positionals.value(0)));
    // The same dataset and rules as the personnel window: permission 15,
    // refused while the employee has payroll lines, checked and deleted in
    // one transaction.
    auto pers = personnel::makePers(ctx.session);
    if (!personnel::loadEmployee(*pers, codemp))
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
    // Removing goes through the dataset, whose rules apply as the comment above describes; the
    // success line prints only if remove() returns normally.
    pers->remove();
    ctx.out << "Empleado " << codemp << " eliminado.\n";
    return 0;
}

// Takes no options and exactly one positional. An unquoted two-word name such as Ventas Norte
// arrives as two positionals and is refused.
QString singleName(const Context &ctx)
{
    refuseUnknownOptions(ctx.args, {});
    if (ctx.args.positionals.size() != 1)
        throw UsageError(QStringLiteral("Indique el nombre entre comillas, como un solo argumento."));
    return ctx.args.positionals.first();
}

int departmentAdd(Context &ctx)
{
    ctx.out << personnel::addDepartment(ctx.session, singleName(ctx)) << "\n";
    return 0;
}

int positionAdd(Context &ctx)
{
    ctx.out << personnel::addPosition(ctx.session, singleName(ctx)) << "\n";
    return 0;
}

// Each table option with "=" appended, so add and set declare exactly the options kEmployeeOptions
// holds.
QStringList employeeAddOptions()
{
    QStringList list;
    for (const EmployeeOption &o : kEmployeeOptions)
        list << QLatin1StringView(o.option) + QLatin1Char('=');
    return list;
}

// The add and set entries share employeeAddOptions(); list declares only --inactive, and delete,
// department add and position add declare none.
Registrar reg{
    {{QStringLiteral("employee"), QStringLiteral("add")},
     QStringLiteral("employee add --apellido A --nombre N --departamento ID --puesto ID --puesto-jefe ID [--categoria ID] [--sueldo X] "
                    "[--bonificacion X] [--otras-bonificaciones X] [--desc-ley X] [--caja-ahorro X] [--per-base X] [--per-trab X] "
                    "[--cuenta C] [--codmarcaje N] [--codref C] [--genero M|F] [--nacionalidad T] [--dpi T] [--igss T] [--nit T] "
                    "[--telefonos T] [--direccion T] [--profesion T] [--fecha-ingreso AAAA-MM-DD] [--fecha-nacimiento AAAA-MM-DD] "
                    "[--circunscripcion CE1|CE2] [--actividad AGRICOLA|\"NO AGRICOLA\"|MAQUILA] [--email CORREO]  "
                    "(escribe el CODEMP nuevo)"),
     true, employeeAdd, employeeAddOptions()},
    {{QStringLiteral("employee"), QStringLiteral("set")},
     QStringLiteral("employee set CODEMP [--email CORREO] [las mismas opciones de employee add]  (un valor vacío borra un texto)"), true,
     employeeSet, employeeAddOptions()},
    {{QStringLiteral("employee"), QStringLiteral("list")},
     QStringLiteral("employee list [--inactive]  (CSV; --inactive: quienes ya no laboran)"), true, employeeList, {QStringLiteral("inactive")}},
    {{QStringLiteral("employee"), QStringLiteral("delete")},
     QStringLiteral("employee delete CODEMP  (se rechaza si tiene recibos en alguna planilla)"), true, employeeDelete, {}},
    {{QStringLiteral("department"), QStringLiteral("add")}, QStringLiteral("department add NOMBRE  (escribe el DEPTOID nuevo)"), true,
     departmentAdd, {}},
    {{QStringLiteral("position"), QStringLiteral("add")}, QStringLiteral("position add NOMBRE  (escribe el PTOID nuevo)"), true, positionAdd, {}},
};

} // namespace
