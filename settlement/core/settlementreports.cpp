#include "settlement/core/settlementreports.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/session.h"
#include "reports/core/catalogue.h"
#include "payroll/core/payrollreportfields.h"
#include "reports/core/reportformat.h"
#include "reports/core/reportquery.h"
#include "settlement/core/settlementcalc.h"

#include <QSqlQuery>

namespace nomivar::reports {

namespace {

// Both papers are printed from the personnel window.
constexpr int kPersonnelRead = 14;

QString causeText(const QString &code)
{
    const auto cause = settlement::parseCause(code);
    return cause ? settlement::causeLabel(*cause) : code;
}

QString fullName(const QSqlQuery &q, int nombre, int apellido, int nombres)
{
    const QString full = (q.value(nombre).toString().trimmed() + QLatin1Char(' ') + q.value(apellido).toString().trimmed()).trimmed();
    return full.isEmpty() ? q.value(nombres).toString().trimmed() : full;
}

// The identity document as the personnel file holds it: the residence card
// text and the document number, whichever are filled.
QString identity(const QSqlQuery &q, int cedula, int documento)
{
    return (q.value(cedula).toString().trimmed() + QLatin1Char(' ') + q.value(documento).toString().trimmed()).trimmed();
}

// "45 días", "2.4986 años", "1.5 meses": whole quantities without decimals.
QString quantityText(double quantity, const QString &unit)
{
    const bool whole = qAbs(quantity - qRound64(quantity)) < 0.00005;
    const QString number = whole ? QString::number(qRound64(quantity)) : QString::number(quantity, 'f', unit == u"años" ? 4 : 2);
    return (number + QLatin1Char(' ') + unit).trimmed();
}

QVariant nullIfZero(double v)
{
    return qAbs(v) < 0.005 ? QVariant(QMetaType(QMetaType::Double)) : QVariant(v);
}

} // namespace

ReportData finiquitoData(db::Session &session, const ReportArgs &args)
{
    const int codemp = requireEmployee(args);
    const QSqlDatabase db = session.db();
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select l.IDLIQ, l.IDPLA, e.CODEMP, e.nombre, e.apellido, e.nombres, e.CedulaVecindad, e.NoCedulaDoc,"
                                          " e.NumeroIGSS, e.NIT, t.Puesto, dp.Departamento, l.FechaIngreso, l.FechaFin, l.Causa,"
                                          " l.AniosServicio, l.BaseIndemnizacion, l.Total, l.Nota, d.DETPLAID, d.oLab, d.aLab, d.eISR,"
                                          " d.Deducido, d.onet"
                                          " from liquidaciones l join pers e on e.CODEMP = l.CODEMP"
                                          " left join pts t on t.PTOID = e.PUESTO left join deptos dp on dp.DEPTOID = e.DEPTO"
                                          " left join detpla d on d.DETPLAID = l.DETPLAID"
                                          " where l.CODEMP = ? order by l.FechaFin desc, l.IDLIQ desc limit 1"),
                           {codemp});
    if (!q.next())
        throw RuleError(QStringLiteral("El empleado %1 no tiene una liquidación registrada.").arg(codemp));
    const int idliq = q.value(0).toInt();
    const QDate hired = q.value(12).toDate(), end = q.value(13).toDate();
    const double total = q.value(17).toDouble();
    // The settlement's payroll line holds what is withheld from it (the
    // employee quota, and any tax or other deduction entered on the line
    // since); without that line nothing is withheld.
    const bool hasLine = !q.value(19).isNull();
    LineAmounts a;
    a.oLab = q.value(20).toDouble();
    a.aLab = q.value(21).toDouble();
    a.eISR = q.value(22).toDouble();
    a.Deducido = q.value(23).toDouble();
    a.onet = q.value(24).toDouble();
    const SheetFields f = sheetFields(a);
    const double quota = hasLine ? f.cLab : 0.0;
    const double tax = hasLine ? cents(a.eISR) : 0.0;
    const double deducted = hasLine ? cents(f.ded) : 0.0;
    const double net = hasLine ? cents(f.net) : total;

    ReportDataset main;
    main.name = QStringLiteral("Finiquito");
    main.fields = QStringList{QStringLiteral("IDLIQ"), QStringLiteral("IDPLA"), QStringLiteral("CODEMP"), QStringLiteral("NomCompleto"),
                              QStringLiteral("Identificacion"), QStringLiteral("NumeroIGSS"), QStringLiteral("NIT"),
                              QStringLiteral("Puesto"), QStringLiteral("Departamento"), QStringLiteral("FechaIngreso"), QStringLiteral("FechaFin"),
                              QStringLiteral("Causa"), QStringLiteral("AniosServicio"), QStringLiteral("DiasServicio"),
                              QStringLiteral("BaseIndemnizacion"), QStringLiteral("TotalPrestaciones"), QStringLiteral("CuotaLaboral"),
                              QStringLiteral("DescuentosLey"), QStringLiteral("OtrosDescuentos"), QStringLiteral("TotalDescuentos"),
                              QStringLiteral("Liquido"), QStringLiteral("Nota")};
    main.rows << QVariantList{idliq,
                              q.value(1),
                              q.value(2),
                              fullName(q, 3, 4, 5),
                              identity(q, 6, 7),
                              q.value(8).toString(),
                              q.value(9).toString(),
                              q.value(10).toString(),
                              q.value(11).toString(),
                              hired,
                              end,
                              causeText(q.value(14).toString()),
                              QString::number(q.value(15).toDouble(), 'f', 4),
                              hired.isValid() && end.isValid() ? QVariant(int(hired.daysTo(end)) + 1) : QVariant(),
                              q.value(16).toDouble(),
                              total,
                              quota,
                              tax,
                              cents(deducted - quota - tax),
                              deducted,
                              net,
                              q.value(18).toString()};

    ReportDataset detail;
    detail.name = QStringLiteral("FiniquitoDetalle");
    detail.fields = QStringList{QStringLiteral("Orden"), QStringLiteral("Concepto"), QStringLiteral("Base"), QStringLiteral("Cantidad"),
                                QStringLiteral("Formula"), QStringLiteral("BaseLegal"), QStringLiteral("Monto")};
    QSqlQuery d = db::exec(db,
                           QStringLiteral("select Orden, Concepto, Base, Cantidad, Unidad, Formula, BaseLegal, Monto from liquidaciones_detalle"
                                          " where IDLIQ = ? order by Orden"),
                           {idliq});
    while (d.next())
        detail.rows << QVariantList{d.value(0).toInt(), d.value(1).toString(), d.value(2).toDouble(),
                                    quantityText(d.value(3).toDouble(), d.value(4).toString()), d.value(5).toString(), d.value(6).toString(),
                                    d.value(7).toDouble()};
    if (detail.rows.isEmpty()) {
        // Settlements confirmed before their components were kept one by
        // one: the amounts the settlement record holds.
        QSqlQuery s = db::exec(db,
                               QStringLiteral("select Salario, Bonificacion, Aguinaldo, Bono14, Vacaciones, DiasVacaciones, Indemnizacion, Otros"
                                              " from liquidaciones where IDLIQ = ?"),
                               {idliq});
        s.next();
        const struct
        {
            int column;
            const char *label;
        } parts[] = {{0, "Salario ordinario de días pendientes de pago"},
                     {1, "Bonificación incentivo de días pendientes"},
                     {2, "Aguinaldo"},
                     {3, "Bono 14"},
                     {4, "Vacaciones no gozadas"},
                     {6, "Indemnización por tiempo servido"},
                     {7, "Otras compensaciones"}};
        for (const auto &p : parts) {
            const double amount = s.value(p.column).toDouble();
            if (qAbs(amount) < 0.005)
                continue;
            const QString quantity = p.column == 4 ? quantityText(s.value(5).toDouble(), QStringLiteral("días")) : QString();
            detail.rows << QVariantList{int(detail.rows.size()) + 1, QString::fromUtf8(p.label), QVariant(QMetaType(QMetaType::Double)), quantity,
                                        QString(), QString(), amount};
        }
    }

    ReportData data;
    data.datasets << main << detail << companyDataset(db);
    return data;
}

ReportData workCertificateData(db::Session &session, const ReportArgs &args)
{
    const int codemp = requireEmployee(args);
    const QSqlDatabase db = session.db();
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select e.CODEMP, e.nombre, e.apellido, e.nombres, e.CedulaVecindad, e.NoCedulaDoc, t.Puesto, e.Funciones,"
                                          " e.FechaIngreso, e.FechaFin, e.Laborando, e.Sueldos"
                                          " from pers e left join pts t on t.PTOID = e.PUESTO where e.CODEMP = ?"),
                           {codemp});
    if (!q.next())
        throw RuleError(QStringLiteral("No existe el empleado %1.").arg(codemp));
    if (q.value(10).toInt() == 1)
        throw RuleError(QStringLiteral("El empleado todavía está laborando: la constancia de trabajo se extiende al terminar la relación laboral."));
    QDate hired = q.value(8).toDate(), end = q.value(9).toDate();
    QString cause;
    QSqlQuery l = db::exec(db,
                           QStringLiteral("select FechaIngreso, FechaFin, Causa from liquidaciones where CODEMP = ?"
                                          " order by FechaFin desc, IDLIQ desc limit 1"),
                           {codemp});
    if (l.next()) {
        // The settlement's dates are the ones the employment ended with.
        hired = l.value(0).isNull() ? hired : l.value(0).toDate();
        end = l.value(1).toDate();
        cause = causeText(l.value(2).toString());
    }
    if (args.withCause && cause.isEmpty())
        throw RuleError(QStringLiteral("El empleado no tiene una liquidación registrada: no se conoce la causa de la terminación."));
    if (!end.isValid())
        throw RuleError(QStringLiteral("El empleado no tiene registrada la fecha en que terminó la relación laboral."));

    // The pay of the last pay period: the last salary payroll that paid
    // the worker (the settlement's own payroll is not one).
    QVariant lastDate;
    double ordinary = 0.0, overtime = 0.0;
    QSqlQuery p = db::exec(db,
                           QStringLiteral("select date(max(p.FECHA)), sum(coalesce(d.oOrdi, 0)), sum(coalesce(d.oExtra, 0)) from detpla d"
                                          " join pla p on p.IDPLA = d.PLAID where d.PERSONAL = ? and p.CODCATEGORIA = 'SALARIOS'"
                                          " group by p.IDPLA order by max(p.FECHA) desc, p.IDPLA desc limit 1"),
                           {codemp});
    if (p.next()) {
        lastDate = p.value(0).toDate();
        ordinary = cents(p.value(1).toDouble());
        overtime = cents(p.value(2).toDouble());
    }

    ReportDataset ds;
    ds.name = QStringLiteral("ConstanciaTrabajo");
    ds.fields = QStringList{QStringLiteral("CODEMP"),       QStringLiteral("NomCompleto"), QStringLiteral("Identificacion"),
                            QStringLiteral("Puesto"),       QStringLiteral("Funciones"),
                            QStringLiteral("FechaIngreso"), QStringLiteral("FechaFin"),        QStringLiteral("UltimoPago"),
                            QStringLiteral("SalarioOrdinario"), QStringLiteral("SalarioExtraordinario"), QStringLiteral("SueldoMensual"),
                            QStringLiteral("Causa")};
    ds.rows << QVariantList{q.value(0),
                            fullName(q, 1, 2, 3),
                            identity(q, 4, 5),
                            q.value(6).toString(),
                            q.value(7).toString().trimmed(),
                            hired,
                            end,
                            lastDate,
                            lastDate.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(ordinary),
                            lastDate.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(overtime),
                            nullIfZero(q.value(11).toDouble()),
                            args.withCause ? cause : QString()};
    ReportData data;
    data.datasets << ds << companyDataset(db);
    return data;
}

void registerSettlementReports()
{
    registerReport({QStringLiteral("finiquito"), QStringLiteral("rptFiniquito"), QStringLiteral("--employee CODEMP"), kPersonnelRead,
                    finiquitoData});
    registerReport({QStringLiteral("constancia_trabajo"), QStringLiteral("rptConstanciaTrabajo"),
                    QStringLiteral("--employee CODEMP [--with-cause]"), kPersonnelRead, workCertificateData});
}

} // namespace nomivar::reports
