#include "personnel/core/personnelreports.h"

#include "db/core/session.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportformat.h"
#include "reports/core/reportquery.h"

#include <QDate>

namespace nomivar::reports {

namespace {

// The permission that opens the personnel window.
constexpr int kPersonnelRead = 14;

ReportData recordCard(db::Session &s, const ReportArgs &args)
{
    const int codemp = requireEmployee(args);
    // The photograph stays out: it is no text a layout or an export prints.
    ReportDataset ds = selectAll(s.db(), QStringLiteral("FichaPersonal"),
                                 QStringLiteral("SELECT e.*, t.Puesto AS bPuesto, tj.Puesto AS bPtsJefe,"
                                                " dp.Departamento AS bDepto FROM pers e"
                                                " LEFT JOIN pts t ON t.PTOID = e.PUESTO"
                                                " LEFT JOIN pts tj ON tj.PTOID = e.PUESTOJEFE"
                                                " LEFT JOIN deptos dp ON dp.DEPTOID = e.DEPTO WHERE e.CODEMP = ?"),
                                 {codemp}, {QStringLiteral("Foto")});
    const int lab = column(ds, QStringLiteral("Laborando")), nombres = column(ds, QStringLiteral("nombres")),
              nombre = column(ds, QStringLiteral("nombre")), apellido = column(ds, QStringLiteral("apellido")),
              genero = column(ds, QStringLiteral("Genero")), nac = column(ds, QStringLiteral("fechaNacimiento"));
    const QDate today = QDate::currentDate();
    addFields(ds,
              {QStringLiteral("claborando"), QStringLiteral("NomCompleto"), QStringLiteral("cActivo"),
               QStringLiteral("Sexo_empleado"), QStringLiteral("edad")},
              [&](const QVariantList &row) {
                  const bool active = row.value(lab).toInt() == 1;
                  QString full = (row.value(nombre).toString() + QLatin1Char(' ') + row.value(apellido).toString()).trimmed();
                  if (full.isEmpty())
                      full = row.value(nombres).toString();
                  const QString g = row.value(genero).toString().trimmed().toUpper();
                  const QString sex = g == QLatin1String("M")   ? QStringLiteral("Masculino")
                                      : g == QLatin1String("F") ? QStringLiteral("Femenino")
                                                                : QString();
                  return QVariantList{active ? QStringLiteral("SI") : QStringLiteral("NO"), full,
                                      active ? QStringLiteral("Activo") : QStringLiteral("Inactivo"), sex,
                                      wholeYears(row.value(nac), today)};
              });
    return withCompany(s.db(), {ds});
}

ReportData activeList(db::Session &s, const ReportArgs &)
{
    ReportDataset ds = select(s.db(), QStringLiteral("PersonalActivo"),
                              qualified(QStringLiteral("e"), {QStringLiteral("CODEMP"), QStringLiteral("CODREF"),
                                                              QStringLiteral("nombres"), QStringLiteral("NoCuenta"),
                                                              QStringLiteral("Laborando")}),
                              QStringLiteral(" FROM pers e WHERE e.Laborando = 1 ORDER BY e.nombres, e.CODEMP"), {});
    return withCompany(s.db(), {ds});
}

ReportData activeByPosition(db::Session &s, const ReportArgs &)
{
    Cols c = qualified(QStringLiteral("e"), {QStringLiteral("CODEMP"), QStringLiteral("CODREF"), QStringLiteral("nombres"),
                                             QStringLiteral("NoCuenta"), QStringLiteral("Laborando")});
    c << qualified(QStringLiteral("t"), {QStringLiteral("PTOID"), QStringLiteral("Puesto"), QStringLiteral("Orden")});
    ReportDataset ds = select(s.db(), QStringLiteral("PersonalActivoxPuesto"), c,
                              QStringLiteral(" FROM pers e JOIN pts t ON t.PTOID = e.PUESTO WHERE e.Laborando = 1"
                                             " ORDER BY t.Orden, t.Puesto, e.nombres, e.CODEMP"),
                              {});
    return withCompany(s.db(), {ds});
}

ReportData activeByDepartment(db::Session &s, const ReportArgs &)
{
    Cols c{{QStringLiteral("CODEMP"), QStringLiteral("e.CODEMP")},
           {QStringLiteral("Departamento"), QStringLiteral("dp.Departamento")},
           {QStringLiteral("CODREF"), QStringLiteral("dp.CodRef")}};
    c << qualified(QStringLiteral("e"), {QStringLiteral("nombres"), QStringLiteral("Laborando"), QStringLiteral("direccion"),
                                         QStringLiteral("telefonos"), QStringLiteral("NIT"), QStringLiteral("DEPTO")});
    c << Col{QStringLiteral("Puesto"), QStringLiteral("e.PUESTO")};
    c << qualified(QStringLiteral("e"),
                   {QStringLiteral("ESTADO"), QStringLiteral("PUESTOJEFE"), QStringLiteral("fechaNacimiento"),
                    QStringLiteral("LugarNacimiento"), QStringLiteral("CedulaVecindad"), QStringLiteral("ExtensionCedula"),
                    QStringLiteral("NumeroIGSS"), QStringLiteral("NoCedulaDoc"), QStringLiteral("EstadoCivil"),
                    QStringLiteral("Profesion"), QStringLiteral("UltimoGrado"), QStringLiteral("FechaIngreso"),
                    QStringLiteral("Sueldos"), QStringLiteral("NombreJefe"), QStringLiteral("Horario"),
                    QStringLiteral("Observaciones"), QStringLiteral("FechaFin"), QStringLiteral("Titulos"),
                    QStringLiteral("ExperienciaLaboral"), QStringLiteral("OtrosConocimientos"), QStringLiteral("Idiomas"),
                    QStringLiteral("PaqCompu"), QStringLiteral("EquipoManeja"), QStringLiteral("PerTrab"),
                    QStringLiteral("PerBase"), QStringLiteral("Bonificacion"), QStringLiteral("DescLey"),
                    QStringLiteral("NoCuenta")});
    c << Col{QStringLiteral("orden"), QStringLiteral("dp.orden")} << Col{QStringLiteral("DEPTOID"), QStringLiteral("dp.DEPTOID")};
    // The position's name, for layouts that print it beside the employee.
    c << Col{QStringLiteral("NombrePuesto"), QStringLiteral("t.Puesto")};
    ReportDataset ds = select(s.db(), QStringLiteral("PersonalActivoxDepto"), c,
                              QStringLiteral(" FROM pers e JOIN deptos dp ON dp.DEPTOID = e.DEPTO"
                                             " LEFT JOIN pts t ON t.PTOID = e.PUESTO WHERE e.Laborando = 1"
                                             " ORDER BY dp.orden, dp.Departamento, dp.DEPTOID, e.nombres, e.CODEMP"),
                              {});
    const int nac = column(ds, QStringLiteral("fechaNacimiento")), ing = column(ds, QStringLiteral("FechaIngreso"));
    const QDate today = QDate::currentDate();
    addFields(ds, {QStringLiteral("cedad"), QStringLiteral("ctpo")}, [&](const QVariantList &row) {
        return QVariantList{wholeYears(row.value(nac), today), wholeYears(row.value(ing), today)};
    });
    return withCompany(s.db(), {ds});
}

ReportData birthdays(db::Session &s, const ReportArgs &)
{
    Cols c{{QStringLiteral("CODEMP"), QStringLiteral("e.CODEMP")},
           {QStringLiteral("Mes"), QStringLiteral("MONTH(e.fechaNacimiento)")},
           {QStringLiteral("Dia"), QStringLiteral("DAYOFMONTH(e.fechaNacimiento)")}};
    c << qualified(QStringLiteral("e"), {QStringLiteral("nombres"), QStringLiteral("Laborando"), QStringLiteral("fechaNacimiento")});
    ReportDataset ds = select(s.db(), QStringLiteral("ListaCumpleaneros"), c,
                              QStringLiteral(" FROM pers e WHERE e.Laborando = 1 ORDER BY MONTH(e.fechaNacimiento),"
                                             " DAYOFMONTH(e.fechaNacimiento), e.nombres, e.CODEMP"),
                              {});
    const int mes = column(ds, QStringLiteral("Mes"));
    addFields(ds, {QStringLiteral("cmes")}, [&](const QVariantList &row) {
        return QVariantList{row.value(mes).isNull() ? QString() : monthCaps(row.value(mes).toInt())};
    });
    return withCompany(s.db(), {ds});
}

} // namespace

void registerPersonnelReports()
{
    const ReportEntry entries[] = {
        reportEntry("ficha_personal", "rptFichaPersonal", "--employee CODEMP", kPersonnelRead, recordCard),
        reportEntry("personal_activo", "rptPersonalActivo", "", kPersonnelRead, activeList),
        reportEntry("personal_activoxpuesto", "rptPersonalActivoxPuesto", "", kPersonnelRead, activeByPosition),
        reportEntry("personal_activoxdepto", "rptPersonalActivoxDepto", "", kPersonnelRead, activeByDepartment),
        reportEntry("personal_activoxdeptosSalarios", "rptPersonalActivoxDeptoSSalarios", "", kPersonnelRead, activeByDepartment),
        reportEntry("lista_cumpleaneros", "rptListaCumpleaneros", "", kPersonnelRead, birthdays),
    };
    for (const ReportEntry &e : entries)
        registerReport(e);
}

} // namespace nomivar::reports
