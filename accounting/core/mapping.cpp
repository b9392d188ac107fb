#include "accounting/core/mapping.h"
#include "base/core/errors.h"
#include "db/core/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace nomivar::accounting {

namespace {

MappingColumn column(const char *name, const char *flag, const char *label, EntrySide side)
{
    const QString account = QString::fromLatin1(name);
    return MappingColumn{account, QString::fromLatin1(flag), QString::fromUtf8(label), QStringLiteral("b") + account, side};
}

} // namespace

const QList<MappingColumn> &mappingColumns()
{
    using S = EntrySide;
    static const QList<MappingColumn> list = [] {
        QList<MappingColumn> l{
            column("col_ordinario", "col_ordinario_aplica", "Ordinario", S::Debit),
            column("col_extraordinario", "col_extraordinario_aplica", "Estraordinario", S::Debit),
            column("col_importe_bruto", "col_importe_bruto_aplica", "Importe Bruto", S::Debit),
            column("col_aguinaldo", "col_aguinaldo_aplica", "Aguinaldo", S::Debit),
            column("col_bonificacion", "col_bonificacion_aplica", "Bonificación", S::Debit),
            column("col_otras_bonificaciones", "col_otras_bonificaciones_aplica", "Otras Bonif.", S::Debit),
            column("col_bono14", "col_bono14_aplica", "Bono 14", S::Debit),
            column("col_devengado", "col_devengado_aplica", "Devengado", S::Debit),
            column("col_cuota_laboral", "col_cuota_laboral_aplica", "Cuota Laboral", S::Credit),
            column("col_anticipos", "col_anticipos_aplica", "Anticipos", S::Credit),
            column("col_prestamos", "col_prestamos_aplica", "Préstamos", S::Credit),
            column("col_descuentos_ley", "col_descuentos_ley_aplica", "Descuentos de Ley", S::Credit),
            column("col_otros_descuentos", "col_otros_descuentos_aplica", "Otros Descuentos", S::Credit),
            column("col_descuentos_campamentos", "col_descuentos_campamentos_aplica", "Desc. Campamentos", S::Credit),
            column("col_total_deducido", "col_total_deducido_aplica", "Total Deducido", S::Credit),
            column("col_neto_a_recibir", "col_neto_a_recibir_aplica", "Neto a Recibir", S::Credit),
            column("col_cuota_patronal", "col_cuota_patronal_aplica", "Cuota Patronal", S::Debit),
            column("col_irtra", "col_irta_aplica", "IRTRA", S::Debit),
            column("col_intecap", "col_intecap_aplica", "INTECAP", S::Debit),
            column("col_vacaciones", "col_vacaciones_aplica", "Vacaciones", S::Debit),
            column("col_caja_ahorro", "col_caja_ahorro_aplica", "Caja de Ahorro", S::Credit),
            column("col_isr", "col_isr_aplica", "ISR Retenido", S::Credit),
        };
        // The companion of the legal deductions is spelt this way by the
        // editors that show it.
        l[11].companion = QStringLiteral("bcol_deescuentos_ley");
        return l;
    }();
    return list;
}

const QList<ExtraAccount> &extraAccounts()
{
    static const QList<ExtraAccount> list{
        {QStringLiteral("col_cuota_patronal_pagar"), QStringLiteral("Cuota Patronal por Pagar"), QStringLiteral("bcol_cuota_patronal_pagar")},
        {QStringLiteral("col_irtra_pagar"), QStringLiteral("IRTRA por Pagar"), QStringLiteral("bcol_irtra_pagar")},
        {QStringLiteral("col_intecap_pagar"), QStringLiteral("INTECAP por Pagar"), QStringLiteral("bcol_intecap_pagar")},
        {QStringLiteral("col_redondeo"), QStringLiteral("Diferencia de Redondeo"), QStringLiteral("bcol_redondeo")},
    };
    return list;
}

const QStringList &mappingTableColumns()
{
    static const QStringList list = [] {
        QStringList l{QStringLiteral("codconfig"), QStringLiteral("codempresa"), QStringLiteral("codsucursal"), QStringLiteral("nombre")};
        for (const MappingColumn &c : mappingColumns())
            l << c.account << c.flag;
        for (const ExtraAccount &e : extraAccounts())
            l << e.account;
        return l;
    }();
    return list;
}

bool isFlagColumn(const QString &name)
{
    for (const MappingColumn &c : mappingColumns())
        if (c.flag == name)
            return true;
    return false;
}

bool isSettableColumn(const QString &name)
{
    if (isFlagColumn(name))
        return true;
    for (const MappingColumn &c : mappingColumns())
        if (c.account == name)
            return true;
    for (const ExtraAccount &e : extraAccounts())
        if (e.account == name)
            return true;
    return false;
}

std::unique_ptr<db::Dataset> mappingDataset(const QSqlDatabase &db, std::shared_ptr<const AccountNames> names)
{
    auto ds = std::make_unique<db::Dataset>(db, QStringLiteral("select * from velmoro_config order by codconfig"));
    ds->setTable(QStringLiteral("velmoro_config"), QStringLiteral("codconfig"), mappingTableColumns(), true);
    ds->hooks().afterInsert = [](db::Dataset &d) {
        d.zeroRecord();
        for (const QString &c : mappingTableColumns())
            if (!isFlagColumn(c) && c != u"codconfig" && c != u"codempresa" && c != u"codsucursal" && d.fieldIndex(c) >= 0)
                d.setValue(c, QVariant());
    };
    ds->hooks().calcFields = [names](db::Dataset &d) {
        auto describe = [&](const QString &account, const QString &companion) {
            const QString code = d.value(account).toString();
            d.setCalc(companion, names && !code.isEmpty() ? names->value(code) : QString());
        };
        for (const MappingColumn &c : mappingColumns())
            describe(c.account, c.companion);
        for (const ExtraAccount &e : extraAccounts())
            describe(e.account, e.companion);
    };
    return ds;
}

namespace {

MappingRow rowFrom(const QSqlQuery &q)
{
    MappingRow r;
    r.codconfig = q.value(QStringLiteral("codconfig")).toInt();
    r.codempresa = q.value(QStringLiteral("codempresa")).toInt();
    r.codsucursal = q.value(QStringLiteral("codsucursal")).toInt();
    r.nombre = q.value(QStringLiteral("nombre")).toString();
    for (const QString &c : mappingTableColumns())
        if (isSettableColumn(c))
            r.values.insert(c, q.value(c));
    return r;
}

} // namespace

QList<MappingRow> readMappings(const QSqlDatabase &db)
{
    QList<MappingRow> list;
    QSqlQuery q = db::exec(db, QStringLiteral("select * from velmoro_config order by codconfig"));
    while (q.next())
        list << rowFrom(q);
    return list;
}

MappingRow readMapping(const QSqlDatabase &db, int codconfig)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select * from velmoro_config where codconfig = ?"), {codconfig});
    if (!q.next())
        throw RuleError(QStringLiteral("No existe la configuración de partidas %1.").arg(codconfig));
    return rowFrom(q);
}

int addMapping(const QSqlDatabase &db, int codempresa, int codsucursal, const QString &nombre)
{
    QStringList cols{QStringLiteral("codempresa"), QStringLiteral("codsucursal"), QStringLiteral("nombre")};
    QVariantList values{codempresa, codsucursal, nombre};
    for (const MappingColumn &c : mappingColumns()) {
        cols << c.flag;
        values << 0;
    }
    QStringList marks(cols.size(), QStringLiteral("?"));
    QSqlQuery q = db::exec(db, QStringLiteral("insert into velmoro_config (%1) values (%2)").arg(cols.join(QStringLiteral(", ")),
                                                                                              marks.join(QStringLiteral(", "))),
                           values);
    return q.lastInsertId().toInt();
}

void setMappingValues(const QSqlDatabase &db, int codconfig, const QList<QPair<QString, QString>> &values)
{
    if (values.isEmpty())
        throw RuleError(QStringLiteral("Indique al menos una columna con su valor (columna=valor)."));
    QStringList sets;
    QVariantList binds;
    for (const auto &[name, text] : values) {
        // Column names come from the operator: only the mapping's own
        // columns may ever reach the statement.
        if (!isSettableColumn(name))
            throw RuleError(QStringLiteral("Columna desconocida en la configuración de partidas: %1").arg(name));
        if (isFlagColumn(name)) {
            if (text != u"0" && text != u"1")
                throw RuleError(QStringLiteral("La columna %1 solo admite 0 o 1: %2").arg(name, text));
            binds << text.toInt();
        } else {
            if (text.size() > 20)
                throw RuleError(QStringLiteral("El código de cuenta de %1 excede 20 caracteres: %2").arg(name, text));
            binds << (text.isEmpty() ? QVariant() : QVariant(text));
        }
        sets << name + QStringLiteral(" = ?");
    }
    readMapping(db, codconfig);
    binds << codconfig;
    db::exec(db, QStringLiteral("update velmoro_config set %1 where codconfig = ?").arg(sets.join(QStringLiteral(", "))), binds);
}

} // namespace nomivar::accounting
