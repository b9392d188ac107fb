/*
 * Builds the monthly IGSS return from stored payroll lines. readIgssMonth loads the employer from
 * the first company row and the month's payrolls that carry an IGSS percentage. It then adds up
 * each employee's quota base and quotas over all of that month's lines into one IgssEmployeeMonth
 * per employee, rounding each employee's sums to cents. igssReturnText turns that IgssMonth into
 * the sectioned pipe-separated text. The IgssMonth totals add up the employee values that were
 * already rounded. igssDueDate gives the filing deadline.
 */
#include "filings/core/igssreturn.h"
#include "base/core/holidays.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/linecalc.h"

#include <QMap>
#include <QSqlQuery>

namespace nomivar::filings {

using payroll::round2;

namespace {

// An invalid date, such as an alta or baja outside the month, becomes an empty field rather than
// text.
QString dmy(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
// Always two decimals after rounding, so 12.5 is written as "12.50".
QString amount(double v) { return QString::number(round2(v), 'f', 2); }

// A field of the return: the separator and line ends cannot appear inside.
QString field(const QString &text)
{
    QString t = text;
    // A stray pipe would shift every later field of the line, and a line break would split the
    // record, so both become spaces.
    t.replace(u'|', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return t.trimmed();
}

template <typename F>
double sumOf(const QList<IgssEmployeeMonth> &list, F f)
{
    // The total is rounded again after adding, so the month totals are cent values like the
    // per-employee figures they add up.
    double t = 0.0;
    for (const IgssEmployeeMonth &e : list)
        t += f(e);
    return round2(t);
}

} // namespace

double IgssMonth::base() const { return sumOf(employees, [](const auto &e) { return e.base; }); }
double IgssMonth::laboral() const { return sumOf(employees, [](const auto &e) { return e.laboral; }); }
double IgssMonth::patronal() const { return sumOf(employees, [](const auto &e) { return e.patronal; }); }
double IgssMonth::irtra() const { return sumOf(employees, [](const auto &e) { return e.irtra; }); }
double IgssMonth::intecap() const { return sumOf(employees, [](const auto &e) { return e.intecap; }); }

// simplified() collapses runs of blanks first, so "  JUAN   CARLOS ALBERTO " gives {"JUAN",
// "CARLOS ALBERTO"}. A single word gives an empty second part.
std::pair<QString, QString> splitTwo(const QString &words)
{
    const QString t = words.simplified();
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0)
        return {t, QString()};
    return {t.left(blank), t.mid(blank + 1)};
}

IgssMonth readIgssMonth(const db::Session &session, int year, int month)
{
    // Permission is checked before the arguments, so a caller without it is stopped even for an
    // invalid month.
    session.detPermiso(7, true);
    if (month < 1 || month > 12 || year < 1900 || year > 9999)
        throw RuleError(QStringLiteral("Mes o año no válido."));
    const QSqlDatabase db = session.db();
    IgssMonth m;
    m.year = year;
    m.month = month;

    // Only the lowest CODEMPRESA row is used. With no row, the employer fields stay empty and the
    // return is still built.
    QSqlQuery e = db::exec(db, QStringLiteral("select NumeroPatronal, RazonSocial, NombrePatrono, nit, Direccion, Telefonos from datos"
                                              " order by CODEMPRESA limit 1"));
    if (e.next()) {
        m.employer.numeroPatronal = e.value(0).isNull() ? QString() : e.value(0).toString();
        // RazonSocial wins unless it is blank or only spaces, in which case NombrePatrono is used.
        m.employer.nombre = e.value(1).toString().trimmed().isEmpty() ? e.value(2).toString() : e.value(1).toString();
        m.employer.nit = e.value(3).toString();
        m.employer.direccion = e.value(4).toString();
        m.employer.telefonos = e.value(5).toString();
    }
    // When the setting is missing or empty, a fixed default layout version is written.
    m.employer.version = db::scalar(db, QStringLiteral("select Ubicacion from configuraciones where ID = 'IGSS_VERSION_ARCHIVO'")).toString();
    if (m.employer.version.isEmpty())
        m.employer.version = QStringLiteral("2.2.0");

    // Uses the same payroll filter as the line query below, so m.payrolls lists exactly the
    // payrolls whose lines are summed.
    QSqlQuery p = db::exec(db, QStringLiteral("select IDPLA from pla where Anio = ? and Mes = ? and (coalesce(PorLabIGSS, 0) <> 0 or"
                                              " coalesce(pIgss, 0) <> 0) order by IDPLA"),
                           {year, month});
    while (p.next())
        m.payrolls << p.value(0).toInt();
    // The month is zero-padded in the message, so month 3 reads "03/yyyy".
    if (m.payrolls.isEmpty())
        throw RuleError(QStringLiteral("No hay planillas con cuotas del IGSS en %1/%2.").arg(month, 2, 10, QLatin1Char('0')).arg(year));

    // The base follows the line rules: ordinary and overtime pay always,
    // the other income where the payroll's switches put it.
    const QDate first(year, month, 1);
    const QDate last(year, month, first.daysInMonth());
    // Lines are ordered by name, then employee, then line, so employees are first appended in name
    // order. The left join keeps lines whose employee has no pers row; those get empty names and
    // numbers.
    QSqlQuery q = db::exec(
        db, QStringLiteral("select d.PERSONAL, pe.nombres, pe.nombre, pe.apellido, pe.NumeroIGSS, pe.NIT, date(pe.FechaIngreso), date(pe.FechaFin),"
                           " coalesce(d.oOrdi, 0) + coalesce(d.oExtra, 0)"
                           " + if(p.ChVaca = 1, coalesce(d.iVacaciones, 0), 0) + if(p.ChAgui = 1, coalesce(d.iAguinaldo, 0), 0)"
                           " + if(p.ChBoni = 1, coalesce(d.iBonifi, 0), 0) + if(p.ChOtros = 1, coalesce(d.iOtrosIng, 0), 0)"
                           " + if(p.ChBono14 = 1, coalesce(d.iBono14, 0), 0),"
                           " coalesce(d.oLab, 0) + coalesce(d.aLab, 0), coalesce(d.Igss, 0) + coalesce(d.aPat, 0),"
                           " coalesce(d.Irtra, 0) + coalesce(d.aIrtra, 0), coalesce(d.Intecap, 0) + coalesce(d.aIntecap, 0),"
                           " coalesce(d.PerTrab, 0), coalesce(d.PerBase, 0)"
                           " from detpla d join pla p on p.IDPLA = d.PLAID left join pers pe on pe.CODEMP = d.PERSONAL"
                           " where p.Anio = ? and p.Mes = ? and (coalesce(p.PorLabIGSS, 0) <> 0 or coalesce(p.pIgss, 0) <> 0)"
                           " order by pe.nombres, d.PERSONAL, d.DETPLAID"),
        {year, month});
    QMap<int, int> index;
    while (q.next()) {
        const int codemp = q.value(0).toInt();
        // The first line of an employee creates his record. Every later line only adds to it
        // through the index map.
        if (!index.contains(codemp)) {
            IgssEmployeeMonth r;
            r.codemp = codemp;
            r.nombres = q.value(1).toString();
            QString nombre = q.value(2).toString(), apellido = q.value(3).toString();
            // With no separate name fields, nombres in "APELLIDOS, NOMBRES" form is split at the
            // comma. For example, "PEREZ LOPEZ, JUAN CARLOS" gives apellido "PEREZ LOPEZ" and
            // nombre " JUAN CARLOS", and splitTwo trims the blank.
            if (nombre.isEmpty() && apellido.isEmpty()) {
                apellido = r.nombres.section(u',', 0, 0);
                nombre = r.nombres.section(u',', 1);
            }
            std::tie(r.primerNombre, r.segundoNombre) = splitTwo(nombre);
            std::tie(r.primerApellido, r.segundoApellido) = splitTwo(apellido);
            r.numeroIGSS = q.value(4).toString().trimmed();
            r.nit = q.value(5).toString().trimmed();
            // Hiring and end dates are kept only when they fall inside the month; otherwise they
            // stay invalid and are written as empty fields.
            const QDate alta = q.value(6).toDate(), baja = q.value(7).toDate();
            if (alta >= first && alta <= last)
                r.alta = alta;
            if (baja >= first && baja <= last)
                r.baja = baja;
            index.insert(codemp, int(m.employees.size()));
            m.employees << r;
        }
        IgssEmployeeMonth &r = m.employees[index.value(codemp)];
        r.base += q.value(8).toDouble();
        r.laboral += q.value(9).toDouble();
        r.patronal += q.value(10).toDouble();
        r.irtra += q.value(11).toDouble();
        r.intecap += q.value(12).toDouble();
        // Example: two day-based lines with PerTrab 15 and 20 give min(30, 35) = 30 days.
        const double perTrab = q.value(13).toDouble(), perBase = q.value(14).toDouble();
        // Days only where the line counts days (PerBase 30); class periods of
        // teachers are not days.
        if (perBase == 30.0)
            r.dias = std::min(30, r.dias + int(perTrab));
    }
    // Rounding happens once per employee, after all lines are added, so cents are not lost line by
    // line.
    for (IgssEmployeeMonth &r : m.employees) {
        r.base = round2(r.base);
        r.laboral = round2(r.laboral);
        r.patronal = round2(r.patronal);
        r.irtra = round2(r.irtra);
        r.intecap = round2(r.intecap);
    }
    return m;
}

QString igssReturnText(const IgssMonth &m, const QDate &generated)
{
    // Each line, including the last, ends in CRLF.
    const QString crlf = QStringLiteral("\r\n");
    const QDate first(m.year, m.month, 1);
    const QDate last(m.year, m.month, first.daysInMonth());
    QStringList out;
    // Header: version, date generated, employer number, month, year, name,
    // NIT, e-mail (not held), kind of return (0 = ordinary).
    out << QStringList{field(m.employer.version), dmy(generated), field(m.employer.numeroPatronal), QString::number(m.month),
                       QString::number(m.year), field(m.employer.nombre), field(m.employer.nit), QString(), QStringLiteral("0")}
               .join(u'|');
    // One work centre: code, name, address, zone, telephone, fax, contact,
    // e-mail, department, municipality, activity (the last ones not held).
    out << QStringLiteral("[centros]");
    // The single work centre has code 1, and every employee line below refers to it.
    out << QStringList{QStringLiteral("1"), field(m.employer.nombre), field(m.employer.direccion), QString(), field(m.employer.telefonos),
                       QString(), QString(), QString(), QString(), QString(), QString()}
               .join(u'|');
    // One kind of return: code, name, affiliate kind, period, department,
    // activity, class, contract time (not held: left empty).
    out << QStringLiteral("[tiposplanilla]");
    out << QStringList{QStringLiteral("1"), QStringLiteral("PLANILLA MENSUAL"), QString(), QStringLiteral("M"), QString(), QString(), QString(),
                       QString(), QString()}
               .join(u'|');
    // One settlement period: the calendar month, original (O).
    out << QStringLiteral("[liquidaciones]");
    // Settlement 1 covers the whole calendar month, from the first to the last day. The employee
    // lines refer to it by that number.
    out << QStringList{QStringLiteral("1"), QStringLiteral("1"), dmy(first), dmy(last), QStringLiteral("O"), QString()}.join(u'|');
    // Employees, 19 fields: settlement number, affiliation number, first and
    // second name, first and second surname, married surname, salary, date
    // of hiring and of leaving within the month, work centre, NIT,
    // occupation code, labour condition, deductions, salary kind, hours
    // worked, contract time, days worked.
    out << QStringLiteral("[empleados]");
    // Each employee is written in settlement 1 and work centre 1, with the rounded base and the
    // capped day count.
    for (const IgssEmployeeMonth &e : m.employees)
        out << QStringList{QStringLiteral("1"), field(e.numeroIGSS), field(e.primerNombre), field(e.segundoNombre), field(e.primerApellido),
                           field(e.segundoApellido), QString(), amount(e.base), dmy(e.alta), dmy(e.baja), QStringLiteral("1"),
                           field(e.nit), QString(), QString(), QString(), QString(), QString(), QString(), QString::number(e.dias)}
                   .join(u'|');
    // These sections are written as headings only, with no lines under them.
    out << QStringLiteral("[suspendidos]");
    out << QStringLiteral("[licencias]");
    out << QStringLiteral("[juramento]");
    out << QStringLiteral("BAJO MI EXCLUSIVA Y ABSOLUTA RESPONSABILIDAD, DECLARO QUE LA INFORMACION QUE AQUI CONSIGNO ES FIEL Y EXACTA, QUE ESTA "
                          "PLANILLA INCLUYE A TODOS LOS TRABAJADORES QUE ESTUVIERON A MI SERVICIO Y QUE SUS SALARIOS SON LOS EFECTIVAMENTE "
                          "DEVENGADOS, DURANTE EL MES ARRIBA INDICADO");
    out << QStringLiteral("[finplanilla]");
    return out.join(crlf) + crlf;
}

// The first of the month, plus one month, plus 19 days gives the 20th of the next month; a
// month-12 return rolls into the next year.
QDate igssDueDate(int year, int month)
{
    // A return: when the 20th is not a business day, the next one.
    return calendar::businessDayOnOrAfter(QDate(year, month, 1).addMonths(1).addDays(19));
}

} // namespace nomivar::filings
