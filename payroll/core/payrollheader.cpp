#include "payroll/core/payrollheader.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "base/core/bounds.h"
#include "base/core/errors.h"
#include "base/core/textutil.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace nomivar::payroll {

namespace msg {
QString historic() { return QStringLiteral("PLANILLA HISTÓRICA, Imposible modificar, eliminar ..."); }
QString noWritePermission() { return QStringLiteral("No tiene permiso de escritura  ..."); }
QString noPostPermission() { return QStringLiteral("No tiene permiso para ejecutar ..."); }
QString noApprovePermission() { return QStringLiteral("No tiene permiso para aprobar planilla..."); }
QString noPayroll() { return QStringLiteral("No hay ninguna planilla seleccionada ..."); }
QString addPayrollFirst() { return QStringLiteral("PRIMERO AGREGUE UNA PLANILLA NUEVA POR FAVOR ..."); }
QString alreadyGenerated()
{
    return QStringLiteral("IMPOSIBLE volver a ingresar ya que los detalles de la planilla.  Ya fueron ingresados una vez");
}
QString noDepartment() { return QStringLiteral("Debe seleccionar por lo menos un departamento "); }
QString wrongDays() { return QStringLiteral("Usted ingresó un dato erroneo"); }
QString historicDeleteAll() { return QStringLiteral("Planilla HISTÓRICA,  Imposible modificar o eliminar ..."); }
QString notBono14()
{
    return QStringLiteral("No puede ingresar recibos para BONO 14 en una la planilla que no este marcada con la categoría "
                          "de esta manera, verifique ...");
}
} // namespace msg

const QStringList &categories()
{
    static const QStringList list{kSalarios, kBono14, kAguinaldo, QStringLiteral("LIQUIDACION"), QStringLiteral("VARIOS"),
                                  QStringLiteral("EXTRAS"), QStringLiteral("OTROS BONOS")};
    return list;
}

const QStringList &headerColumns()
{
    static const QStringList cols = QStringLiteral(
        "IDPLA,FECHA,Anio,Mes,Nota,Operado,PorLabIGSS,PorPatIGSS,ChOrd,ChExtra,ChVaca,ChAgui,ChBoni,ChOtros,ChBono14,"
        "DiasBase,HorasBase,ExtrasBase,Boni,PlanillaBono,PlanillaAguinaldo,Titulo_Planilla,CODCATEGORIA,"
        "bono_fecha_inicial,bono_fecha_final,ag_ordinario,ag_extra,ag_otras_boni,ag_boni,ag_ot_ing,transferencia,"
        "pIgss,pIrtra,pIntecap,hechopor,aprobado,verifContabilidad,verifGerencia,verifAuditoria")
                                        .split(QLatin1Char(','));
    return cols;
}

namespace {

std::optional<PayrollHeader> headerOf(const QSqlDatabase &db, int idpla, bool lock)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select * from pla where IDPLA = ?") + (lock ? QStringLiteral(" for update") : QString()),
                           {idpla});
    if (!q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    auto d = [&](const char *f) { return r.value(QLatin1StringView(f)).toDouble(); };
    auto i = [&](const char *f) { return r.value(QLatin1StringView(f)).toInt(); };
    PayrollHeader h;
    h.IDPLA = idpla;
    h.FECHA = r.value(QStringLiteral("FECHA")).toDate();
    h.Operado = i("Operado");
    h.rates.PorLabIGSS = d("PorLabIGSS");
    h.rates.PorPatIGSS = d("PorPatIGSS");
    h.rates.pIgss = d("pIgss");
    h.rates.pIrtra = d("pIrtra");
    h.rates.pIntecap = d("pIntecap");
    h.rates.DiasBase = i("DiasBase");
    h.rates.HorasBase = i("HorasBase");
    h.rates.ExtrasBase = d("ExtrasBase");
    h.rates.ChVaca = i("ChVaca");
    h.rates.ChAgui = i("ChAgui");
    h.rates.ChBoni = i("ChBoni");
    h.rates.ChOtros = i("ChOtros");
    h.rates.ChBono14 = i("ChBono14");
    h.rates.CODCATEGORIA = r.value(QStringLiteral("CODCATEGORIA")).toString();
    h.bonoFrom = r.value(QStringLiteral("bono_fecha_inicial")).toDate();
    h.bonoTo = r.value(QStringLiteral("bono_fecha_final")).toDate();
    h.agOrdinario = i("ag_ordinario") == 1;
    h.agExtra = i("ag_extra") == 1;
    h.agOtrasBoni = i("ag_otras_boni") == 1;
    h.agBoni = i("ag_boni") == 1;
    h.agOtIng = i("ag_ot_ing") == 1;
    h.transferencia = r.value(QStringLiteral("transferencia")).toString();
    return h;
}

} // namespace

std::optional<PayrollHeader> readHeader(const QSqlDatabase &db, int idpla)
{
    return headerOf(db, idpla, false);
}

PayrollHeader lockHeader(const QSqlDatabase &db, int idpla, const QString &missingMessage)
{
    if (!db::inTransaction(db))
        throw DbError(QStringLiteral("El bloqueo de la planilla %1 necesita una transacción abierta.").arg(idpla));
    auto h = headerOf(db, idpla, true);
    if (!h)
        throw RuleError(missingMessage);
    // The locking read holds on this server only; the guard row makes two
    // operators on two servers of a cluster collide as well.
    db::claimGuard(db, QStringLiteral("pla.%1").arg(idpla));
    return *h;
}

PayrollHeader requireHeader(const QSqlDatabase &db, int idpla, const QString &missingMessage)
{
    auto h = readHeader(db, idpla);
    if (!h)
        throw RuleError(missingMessage);
    return *h;
}

void checkHeaderInsert(const db::Session &session)
{
    session.detPermiso(8, true);
}

void checkHeaderEdit(const db::Session &session, int operado)
{
    if (session.detPermiso(8, false) || session.b_mpla) {
        if (operado == 1)
            throw DbError(msg::historic());
        return;
    }
    throw RuleError(msg::noWritePermission());
}

void checkHeaderPost(const db::Session &session)
{
    if (!session.detPermiso(8, false) && !session.b_mpla)
        throw RuleError(msg::noPostPermission());
}

void checkHeaderDelete(const db::Session &session, int operado)
{
    session.detPermiso(8, true);
    if (operado == 1)
        throw DbError(msg::historic());
}

QVariantMap headerDefaults(const QDate &today, const QString &userCode)
{
    return {
        {QStringLiteral("FECHA"), today},
        {QStringLiteral("Anio"), today.year()},
        {QStringLiteral("Mes"), today.month()},
        {QStringLiteral("hechopor"), userCode},
        {QStringLiteral("CODCATEGORIA"), kSalarios},
        {QStringLiteral("Operado"), 0},
        {QStringLiteral("PlanillaBono"), 0},
        {QStringLiteral("PlanillaAguinaldo"), 0},
        {QStringLiteral("ChOrd"), 1},
        {QStringLiteral("ChExtra"), 1},
        {QStringLiteral("ChVaca"), 0},
        {QStringLiteral("ChAgui"), 0},
        {QStringLiteral("ChBoni"), 0},
        {QStringLiteral("ChOtros"), 0},
        {QStringLiteral("ChBono14"), 0},
        {QStringLiteral("DiasBase"), 30},
        {QStringLiteral("HorasBase"), 8},
        {QStringLiteral("ExtrasBase"), 1.5},
        {QStringLiteral("Boni"), 250.0},
        {QStringLiteral("PorLabIGSS"), 4.83},
        {QStringLiteral("PorPatIGSS"), 12.67},
        {QStringLiteral("pIgss"), 10.67},
        {QStringLiteral("pIrtra"), 1.0},
        {QStringLiteral("pIntecap"), 1.0},
        {QStringLiteral("ag_ordinario"), 1},
        {QStringLiteral("ag_extra"), 0},
        {QStringLiteral("ag_otras_boni"), 0},
        {QStringLiteral("ag_boni"), 0},
        {QStringLiteral("ag_ot_ing"), 0},
    };
}

std::unique_ptr<db::Dataset> makePlaDataset(db::Session &session)
{
    auto ds = std::make_unique<db::Dataset>(session.db(), QStringLiteral("select * from pla where IDPLA = :IDPLA"));
    ds->setTable(QStringLiteral("pla"), QStringLiteral("IDPLA"), headerColumns());
    ds->setParam(QStringLiteral("IDPLA"), -1);
    auto &h = ds->hooks();
    auto deleted = std::make_shared<QVariant>();
    h.beforeInsert = [&session](db::Dataset &) { checkHeaderInsert(session); };
    h.afterInsert = [&session](db::Dataset &d) {
        const QVariantMap defaults = headerDefaults(QDate::currentDate(), session.user() ? session.user()->code : QString());
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            d.setValue(it.key(), it.value());
    };
    h.beforeEdit = [&session](db::Dataset &d) { checkHeaderEdit(session, d.value(QStringLiteral("Operado")).toInt()); };
    h.beforePost = [&session](db::Dataset &d) {
        checkHeaderPost(session);
        const QDate date = d.value(QStringLiteral("FECHA")).toDate();
        // A payroll of a year far off is a typing slip: its lines would land in
        // a year no return or book reads.
        if (date.isValid())
            bounds::require(bounds::dateWithin(date, QDate(2000, 1, 1), QDate(QDate::currentDate().year() + 1, 12, 31),
                                               QStringLiteral("Fecha de la planilla")));
        d.setValue(QStringLiteral("Anio"), date.isValid() ? QVariant(date.year()) : QVariant(QMetaType(QMetaType::Int)));
        d.setValue(QStringLiteral("Mes"), date.isValid() ? QVariant(date.month()) : QVariant(QMetaType(QMetaType::Int)));
        d.setValue(QStringLiteral("PorPatIGSS"), d.value(QStringLiteral("pIgss")).toDouble() + d.value(QStringLiteral("pIrtra")).toDouble()
                                                     + d.value(QStringLiteral("pIntecap")).toDouble());
    };
    h.beforeDelete = [&session, deleted](db::Dataset &d) {
        checkHeaderDelete(session, d.value(QStringLiteral("Operado")).toInt());
        *deleted = d.value(QStringLiteral("IDPLA"));
    };
    // Lines without their header would vanish from every view yet stay in
    // the table; they go with it.
    h.afterDelete = [deleted](db::Dataset &d) {
        db::exec(d.database(), QStringLiteral("delete from detpla where PLAID = ?"), {*deleted});
    };
    return ds;
}

namespace {

std::unique_ptr<db::Dataset> openPla(db::Session &session, int idpla)
{
    auto pla = makePlaDataset(session);
    pla->setParam(QStringLiteral("IDPLA"), idpla);
    pla->open();
    if (pla->isEmpty())
        throw RuleError(msg::noPayroll());
    return pla;
}

} // namespace

int createPayroll(db::Session &session, const QString &category, const QDate &date, const QString &title)
{
    const QString cat = category.toUpper();
    if (cat != kSalarios && cat != kBono14 && cat != kAguinaldo)
        throw RuleError(QStringLiteral("Categoría de planilla no válida: %1").arg(category));
    if (title.toUcs4().size() > 125)
        throw RuleError(QStringLiteral("El título de la planilla admite como máximo 125 caracteres."));
    auto pla = makePlaDataset(session);
    pla->open();
    pla->insert();
    pla->setValue(QStringLiteral("CODCATEGORIA"), cat);
    if (cat != kSalarios) {
        for (const char *f : {"PorPatIGSS", "PorLabIGSS", "pIrtra", "pIntecap", "pIgss"})
            pla->setValue(QLatin1StringView(f), 0.0);
    }
    if (date.isValid())
        pla->setValue(QStringLiteral("FECHA"), date);
    if (!title.isEmpty())
        pla->setValue(QStringLiteral("Titulo_Planilla"), title);
    pla->post();
    return pla->value(QStringLiteral("IDPLA")).toInt();
}

QString sameMonthSalariosWarning(const QSqlDatabase &db, int idpla)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select o.IDPLA, date(o.FECHA) from pla p join pla o on o.CODCATEGORIA = p.CODCATEGORIA"
                                              " and o.Anio = p.Anio and o.Mes = p.Mes and o.IDPLA <> p.IDPLA"
                                              " where p.IDPLA = ? and p.CODCATEGORIA = ? order by o.FECHA, o.IDPLA"),
                           {idpla, kSalarios});
    QStringList others;
    QDate month;
    while (q.next()) {
        others << QStringLiteral("%1 del %2").arg(q.value(0).toInt()).arg(q.value(1).toDate().toString(QStringLiteral("dd/MM/yyyy")));
        month = q.value(1).toDate();
    }
    if (others.isEmpty())
        return {};
    const QString which = others.size() > 1 ? QStringLiteral("Ya existen en %1 %2 las planillas de SALARIOS %3.")
                                            : QStringLiteral("Ya existe en %1 %2 la planilla de SALARIOS %3.");
    return which.arg(text::monthName(month.month()), QString::number(month.year()), others.join(QStringLiteral(", ")))
        + QStringLiteral(" Verifique que no se pague dos veces el mismo período (las dos quincenas de un mes sí son correctas).");
}

void editHeader(db::Session &session, int idpla, const QVariantMap &changes)
{
    auto pla = openPla(session, idpla);
    pla->edit();
    try {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            pla->setValue(it.key(), it.value());
        pla->post();
    } catch (...) {
        pla->cancel();
        throw;
    }
}

void toggleHistoric(db::Session &session, int idpla)
{
    requireHeader(session.db(), idpla);
    session.detPermiso(19, true);
    // Waits for any line work running on the payroll, which holds the row.
    db::Transaction tx(session.db());
    lockHeader(session.db(), idpla);
    db::exec(session.db(), QStringLiteral("update pla set Operado = case when Operado = 1 then 0 else 1 end where IDPLA = ?"), {idpla});
    tx.commit();
}

void approve(db::Session &session, int idpla, Approval approval)
{
    requireHeader(session.db(), idpla);
    int code = 12;
    QString column = QStringLiteral("aprobado");
    if (approval == Approval::Contabilidad) {
        code = 11;
        column = QStringLiteral("verifContabilidad");
    } else if (approval == Approval::Auditoria) {
        code = 13;
        column = QStringLiteral("verifAuditoria");
    }
    if (!session.detPermiso(code, false))
        throw RuleError(msg::noApprovePermission());
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{session.b_mpla};
    session.b_mpla = true;
    editHeader(session, idpla, {{column, session.user() ? session.user()->code : QString()}});
}

void deletePayroll(db::Session &session, int idpla)
{
    auto pla = openPla(session, idpla);
    db::Transaction tx(session.db());
    pla->remove();
    tx.commit();
}

} // namespace nomivar::payroll
