/*
 * Produces the employer's annual report as an xlsx workbook in two steps. readEmployerReport
 * gathers the employer's details and one row per worker from datos, pers, pts, the year's payroll
 * lines and liquidaciones. writeEmployerReport then writes them to three sheets with
 * libxlsxwriter. Worker rows are QVariantLists indexed by W, whose order must match workerColumns.
 * Columns not held, together with the employer fields from employerNotHeld, are listed on the
 * sheet of unregistered data. employerReportDueDate gives the filing deadline.
 */
#include "filings/core/employerreport.h"
#include "reports/core/reportexport.h"
#include "base/core/holidays.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "filings/core/igssreturn.h"
#include "payroll/core/linecalc.h"

#include <QSqlQuery>

#include <xlsxwriter.h>

namespace nomivar::filings {

using payroll::round2;

namespace {

// Worker columns; the order is the form's.
enum W {
    // These are indices into each worker row and into workerColumns, so a new column goes in both
    // at the same position. WCount stays last, where it doubles as the column count.
    WNumero, WPrimerNombre, WSegundoNombre, WPrimerApellido, WSegundoApellido, WApellidoCasada, WNacionalidad, WEstadoCivil,
    WTipoDocumento, WNumeroDocumento, WPaisOrigen, WLugarNacimiento, WNit, WIgss, WSexo, WFechaNacimiento, WHijos, WExtranjero,
    WOcupacionExtranjero, WPaisExtranjero, WPueblo, WComunidad, WIdiomas, WTemporalidad, WTipoContrato, WFechaInicio, WFechaReinicio,
    WFechaFin, WOcupacion, WJornada, WDias, WSalarioMensual, WSalarioAnual, WBonificacion, WHorasExtras, WValorHoraExtra, WAguinaldo,
    WBono14, WComisiones, WViaticos, WOtrasBonificaciones, WVacaciones, WIndemnizacion, WSucursal, WNivelAcademico, WProfesion, WCount
};

// A NULL date column becomes a default, invalid QDate, which the day count below tests with
// isValid.
QDate dateOf(const QVariant &v) { return v.isNull() ? QDate() : v.toDate(); }

} // namespace

const QList<ReportColumn> &workerColumns()
{
    // held false marks data the system does not store. The code never fills those cells, so they
    // stay empty, and notHeld lists their titles.
    static const QList<ReportColumn> list{
        {QStringLiteral("Número de trabajador"), true},
        {QStringLiteral("Primer nombre"), true},
        {QStringLiteral("Segundo nombre"), true},
        {QStringLiteral("Primer apellido"), true},
        {QStringLiteral("Segundo apellido"), true},
        {QStringLiteral("Apellido de casada"), false},
        {QStringLiteral("Nacionalidad"), true},
        {QStringLiteral("Estado civil"), true},
        {QStringLiteral("Documento de identificación"), false},
        {QStringLiteral("Número de documento"), true},
        {QStringLiteral("País de origen"), false},
        {QStringLiteral("Lugar de nacimiento"), true},
        {QStringLiteral("NIT"), true},
        {QStringLiteral("Número de afiliación IGSS"), true},
        {QStringLiteral("Sexo (M/F)"), true},
        {QStringLiteral("Fecha de nacimiento"), true},
        {QStringLiteral("Cantidad de hijos"), false},
        {QStringLiteral("Ha trabajado en el extranjero"), false},
        {QStringLiteral("Ocupación en el extranjero"), false},
        {QStringLiteral("País donde trabajó"), false},
        {QStringLiteral("Pueblo de pertenencia"), false},
        {QStringLiteral("Comunidad lingüística"), false},
        {QStringLiteral("Idiomas que domina"), true},
        {QStringLiteral("Temporalidad del contrato"), false},
        {QStringLiteral("Tipo de contrato"), false},
        {QStringLiteral("Fecha de inicio de labores"), true},
        {QStringLiteral("Fecha de reinicio de labores"), false},
        {QStringLiteral("Fecha de fin de labores"), true},
        {QStringLiteral("Ocupación (puesto)"), true},
        {QStringLiteral("Jornada de trabajo"), true},
        {QStringLiteral("Días laborados en el año"), true},
        {QStringLiteral("Salario mensual nominal"), true},
        {QStringLiteral("Salario anual nominal"), true},
        {QStringLiteral("Bonificación incentivo Decreto 37-2001"), true},
        {QStringLiteral("Total horas extras anuales"), true},
        {QStringLiteral("Valor de la hora extra"), true},
        {QStringLiteral("Aguinaldo Decreto 76-78"), true},
        {QStringLiteral("Bono 14 Decreto 42-92"), true},
        {QStringLiteral("Retribución por comisiones"), false},
        {QStringLiteral("Viáticos"), false},
        {QStringLiteral("Bonificaciones adicionales"), true},
        {QStringLiteral("Retribución por vacaciones"), true},
        {QStringLiteral("Indemnización (art. 82 Código de Trabajo)"), true},
        {QStringLiteral("Sucursal"), false},
        {QStringLiteral("Nivel académico"), true},
        {QStringLiteral("Profesión"), true},
    };
    // In debug builds this checks only that the titles and the W indices are equally many; their
    // order is not checked.
    Q_ASSERT(list.size() == WCount);
    return list;
}

namespace {
const QStringList &employerNotHeld()
{
    static const QStringList list{QStringLiteral("Actividad económica"), QStringLiteral("Correo electrónico"),
                                  QStringLiteral("Nombre del contacto"), QStringLiteral("Departamento y municipio")};
    return list;
}
} // namespace

QStringList notHeld()
{
    QStringList out;
    for (const ReportColumn &c : workerColumns())
        if (!c.held)
            out << c.title;
    // Worker titles come first, in form order, then the employer fields, as the "No registrado"
    // sheet lists them.
    return out + employerNotHeld();
}

EmployerReport readEmployerReport(const db::Session &session, int year)
{
    session.detPermiso(7, true);
    if (year < 1900 || year > 9999)
        throw RuleError(QStringLiteral("Año no válido."));
    const QSqlDatabase db = session.db();
    const QDate jan1(year, 1, 1), dec31(year, 12, 31);
    // Days and pay come from the year's payroll lines: without payrolls the
    // report would declare a year of work and no pay for everyone.
    if (db::scalar(db, QStringLiteral("select count(*) from pla where Anio = ?"), {year}).toInt() == 0)
        throw RuleError(QStringLiteral("No hay planillas del año %1: el informe se forma con sus recibos.").arg(year));
    EmployerReport r;
    r.year = year;

    QSqlQuery e = db::exec(db, QStringLiteral("select RazonSocial, NombrePatrono, nit, NumeroPatronal, Direccion, DireccionPatrono, Telefonos"
                                              " from datos order by CODEMPRESA limit 1"));
    // Without a datos row, every employer field from this query is left null instead of failing.
    const bool hasEmployer = e.next();
    auto ev = [&](int i) { return hasEmployer ? e.value(i) : QVariant(); };
    // Headcount: workers employed on the first and on the last day.
    const QString employedOn = QStringLiteral("select count(*) from pers where FechaIngreso is not null and date(FechaIngreso) <= ?"
                                              " and (FechaFin is null and Laborando = 1 or date(FechaFin) >= ?)");
    // Headcount example: a worker hired 2023-05-10 who left 2024-03-31 counts on 1 January 2024
    // but not on 31 December 2024. A worker with no FechaFin counts only while Laborando is 1.
    r.employer = {
        {QStringLiteral("Año del informe"), year},
        {QStringLiteral("Razón social"), ev(0)},
        {QStringLiteral("Nombre del patrono"), ev(1)},
        {QStringLiteral("NIT"), ev(2)},
        {QStringLiteral("Número patronal IGSS"), ev(3)},
        {QStringLiteral("Dirección de la empresa"), ev(4)},
        {QStringLiteral("Dirección del patrono"), ev(5)},
        {QStringLiteral("Teléfonos"), ev(6)},
        {QStringLiteral("Trabajadores al inicio del año"), db::scalar(db, employedOn, {jan1, jan1}).toInt()},
        {QStringLiteral("Trabajadores al final del año"), db::scalar(db, employedOn, {dec31, dec31}).toInt()},
    };
    // Fields the system does not hold are appended with null values, so the sheet shows their
    // titles beside empty cells.
    for (const QString &t : employerNotHeld())
        r.employer.append({t, QVariant()});

    // Parameters follow the placeholders' order: the year for the severance subquery, the year for
    // the payroll lines, then 31 December and 1 January for the employment test. A worker appears
    // when any of the year's lines pays him or when his employment overlaps the year. first_paid
    // and last_paid consider only SALARIOS payrolls, while the sums cover every payroll of the
    // year.
    QSqlQuery q = db::exec(
        db,
        QStringLiteral(
            "select pe.CODEMP, pe.nombre, pe.apellido, pe.nombres, pe.Nacionalidad, pe.EstadoCivil, pe.CedulaVecindad, pe.LugarNacimiento,"
            " pe.NIT, pe.NumeroIGSS, pe.Genero, date(pe.fechaNacimiento), pe.Idiomas, date(pe.FechaIngreso), date(pe.FechaFin), pe.Laborando,"
            " t.Puesto, pe.JornadaLaboral, pe.Sueldos, pe.UltimoGrado, pe.Profesion,"
            " coalesce(s.ordi, 0), coalesce(s.boni, 0), coalesce(s.horas, 0), coalesce(s.extra, 0), coalesce(s.agui, 0), coalesce(s.b14, 0),"
            " coalesce(s.otboni, 0), coalesce(s.vaca, 0), s.first_paid, s.last_paid,"
            " (select coalesce(sum(l.Indemnizacion), 0) from liquidaciones l where l.CODEMP = pe.CODEMP and year(l.FechaFin) = ?)"
            " from pers pe left join pts t on t.PTOID = pe.PUESTO"
            " left join (select d.PERSONAL, sum(d.oOrdi) ordi, sum(d.iBonifi) boni, sum(d.HorasExtras) horas, sum(d.oExtra) extra,"
            "   sum(d.iAguinaldo) agui, sum(d.iBono14) b14, sum(d.iOtBonifi) otboni, sum(d.iVacaciones) vaca,"
            "   date(min(case when p.CODCATEGORIA = 'SALARIOS' then p.FECHA end)) first_paid,"
            "   date(max(case when p.CODCATEGORIA = 'SALARIOS' then p.FECHA end)) last_paid"
            "   from detpla d join pla p on p.IDPLA = d.PLAID where p.Anio = ? group by d.PERSONAL) s on s.PERSONAL = pe.CODEMP"
            " where s.PERSONAL is not null or (pe.FechaIngreso is not null and date(pe.FechaIngreso) <= ?"
            "   and (pe.FechaFin is null and pe.Laborando = 1 or date(pe.FechaFin) >= ?))"
            " order by pe.nombres, pe.CODEMP"),
        {year, year, dec31, jan1});
    while (q.next()) {
        QVariantList row(WCount);
        QString nombre = q.value(1).toString(), apellido = q.value(2).toString();
        // Rows without a separate name and surname fall back on nombres read as "surnames, names".
        // The text before the first comma becomes the surname, and everything after it the name.
        if (nombre.isEmpty() && apellido.isEmpty()) {
            apellido = q.value(3).toString().section(u',', 0, 0);
            nombre = q.value(3).toString().section(u',', 1);
        }
        const auto [n1, n2] = splitTwo(nombre);
        const auto [a1, a2] = splitTwo(apellido);
        row[WNumero] = q.value(0).toInt();
        row[WPrimerNombre] = n1;
        row[WSegundoNombre] = n2;
        row[WPrimerApellido] = a1;
        row[WSegundoApellido] = a2;
        row[WNacionalidad] = q.value(4);
        row[WEstadoCivil] = q.value(5);
        row[WNumeroDocumento] = q.value(6);
        row[WLugarNacimiento] = q.value(7);
        row[WNit] = q.value(8);
        row[WIgss] = q.value(9);
        // Only F, in either case, gives F; anything else, empty included, is reported as M.
        row[WSexo] = q.value(10).toString().toUpper() == u"F" ? QStringLiteral("F") : QStringLiteral("M");
        row[WFechaNacimiento] = dateOf(q.value(11));
        row[WIdiomas] = q.value(12);
        const QDate hired = dateOf(q.value(13)), left = dateOf(q.value(14));
        row[WFechaInicio] = hired;
        // The end date is reported only for a worker no longer marked Laborando = 1.
        row[WFechaFin] = left.isValid() && q.value(15).toInt() != 1 ? QVariant(left) : QVariant();
        row[WOcupacion] = q.value(16);
        row[WJornada] = q.value(17);
        // Days worked: the days of employment within the months the year's
        // ordinary payrolls paid him; none when they paid him nothing.
        const QDate firstPaid = dateOf(q.value(29)), lastPaid = dateOf(q.value(30));
        row[WDias] = 0;
        // Example: first paid 15 March and last paid 30 November 2024, hired 10 March. from is 10
        // March, later than 1 March, and to is 30 November, so the count is 265 + 1 = 266 days. A
        // leaving date before from gives 0.
        if (firstPaid.isValid() && lastPaid.isValid()) {
            QDate from(firstPaid.year(), firstPaid.month(), 1);
            QDate to(lastPaid.year(), lastPaid.month(), lastPaid.daysInMonth());
            if (hired.isValid())
                from = std::max(from, hired);
            if (left.isValid() && q.value(15).toInt() != 1)
                to = std::min(to, left);
            row[WDias] = from <= to ? int(from.daysTo(to)) + 1 : 0;
        }
        // Monthly salary is the record's current Sueldos, while the annual salary below is what
        // the year's lines paid as ordinary pay.
        row[WSalarioMensual] = round2(q.value(18).toDouble());
        row[WNivelAcademico] = q.value(19);
        row[WProfesion] = q.value(20);
        row[WSalarioAnual] = round2(q.value(21).toDouble());
        row[WBonificacion] = round2(q.value(22).toDouble());
        const double hours = q.value(23).toDouble(), overtime = q.value(24).toDouble();
        row[WHorasExtras] = hours;
        // Average pay per overtime hour: 1,500.00 over 120 hours gives 12.50. No hours gives 0
        // instead of a division by zero.
        row[WValorHoraExtra] = hours > 0 ? round2(overtime / hours) : 0.0;
        row[WAguinaldo] = round2(q.value(25).toDouble());
        row[WBono14] = round2(q.value(26).toDouble());
        row[WOtrasBonificaciones] = round2(q.value(27).toDouble());
        row[WVacaciones] = round2(q.value(28).toDouble());
        row[WIndemnizacion] = round2(q.value(31).toDouble());
        r.workers << row;
    }
    return r;
}

void writeEmployerReport(const EmployerReport &report, const QString &path)
{
    // The path uses the local 8-bit encoding, so the C library opens the same file name the user
    // chose.
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        throw RuleError(QStringLiteral("No se puede escribir el archivo %1").arg(path));
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");

    // Writes a cell according to the variant's type: integers as plain numbers, doubles with the
    // two-decimal money format (overtime hours included), dates as spreadsheet dates, and anything
    // else as UTF-8 text. Null and invalid variants, such as every column not held, leave the cell
    // empty.
    auto write = [&](lxw_worksheet *ws, int row, int col, const QVariant &v) {
        if (v.isNull() || !v.isValid())
            return;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
            break;
        case QMetaType::Double:
            worksheet_write_number(ws, row, col, v.toDouble(), money);
            break;
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            // lxw_datetime needs all six fields, so the time is set to midnight.
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            worksheet_write_datetime(ws, row, col, &dt, date);
            break;
        }
        default:
            worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr);
        }
    };

    lxw_worksheet *emp = workbook_add_worksheet(wb, "Empleador");
    worksheet_set_column(emp, 0, 0, 34, nullptr);
    worksheet_set_column(emp, 1, 1, 40, nullptr);
    int row = 0;
    for (const auto &[title, value] : report.employer) {
        worksheet_write_string(emp, row, 0, title.toUtf8().constData(), bold);
        write(emp, row, 1, value);
        ++row;
    }

    lxw_worksheet *ws = workbook_add_worksheet(wb, "Empleados");
    const QList<ReportColumn> &cols = workerColumns();
    for (int c = 0; c < cols.size(); ++c)
        worksheet_write_string(ws, 0, c, cols[c].title.toUtf8().constData(), bold);
    // Keeps the title row visible while scrolling.
    worksheet_freeze_panes(ws, 1, 0);
    // Data rows start below the titles. Both bounds keep a short row from being read past its end.
    for (int r = 0; r < report.workers.size(); ++r)
        for (int c = 0; c < cols.size() && c < report.workers[r].size(); ++c)
            write(ws, r + 1, c, report.workers[r][c]);

    lxw_worksheet *missing = workbook_add_worksheet(wb, "No registrado");
    worksheet_write_string(missing, 0, 0, "Datos que el sistema no registra (complételos antes de presentar el informe)", bold);
    row = 1;
    for (const QString &t : notHeld())
        worksheet_write_string(missing, row++, 0, t.toUtf8().constData(), nullptr);

    // libxlsxwriter writes the file only when the workbook is closed, so errors such as an
    // unwritable path surface here; workbookErrorText turns them into text.
    if (const lxw_error err = workbook_close(wb); err != LXW_NO_ERROR)
        throw RuleError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, reports::workbookErrorText(err)));
}

// The day before 1 March of the next year handles leap years. The 2023 report starts from 29
// February 2024 and the 2024 report from 28 February 2025, before the business-day shift.
QDate employerReportDueDate(int year)
{
    // End of February; a filing due on a holiday or weekend moves to the
    // next business day.
    return calendar::businessDayOnOrAfter(QDate(year + 1, 3, 1).addDays(-1));
}

} // namespace nomivar::filings
