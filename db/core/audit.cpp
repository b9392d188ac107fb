#include "db/core/audit.h"
#include "base/core/errors.h"
#include "db/core/connection.h"

#include <QSqlQuery>

namespace nomivar::db {

namespace {

struct AuditedTable
{
    QString table;
    QString key;          // column naming the row; empty: the table has one row
    QStringList only;     // columns followed; empty: every column but `skipped`
    QStringList skipped;
};

// Money and rights: payrolls and their lines, what an employee is paid and
// where, the company's data and minimum wages, settlements, loans and their installments, the users and
// their permissions, the accounting link and its mapping. Secrets are never
// copied into the trail.
const QList<AuditedTable> &auditedTables()
{
    static const QList<AuditedTable> tables{
        {QStringLiteral("pla"), QStringLiteral("IDPLA"), {}, {}},
        {QStringLiteral("detpla"), QStringLiteral("DETPLAID"), {}, {}},
        {QStringLiteral("pers"), QStringLiteral("CODEMP"),
         {QStringLiteral("Sueldos"), QStringLiteral("Bonificacion"), QStringLiteral("DescLey"), QStringLiteral("NoCuenta"),
          QStringLiteral("otBonificacion"), QStringLiteral("caja_ahorro")},
         {}},
        {QStringLiteral("datos"), QStringLiteral("CODEMPRESA"), {}, {}},
        {QStringLiteral("salarios_minimos"), QStringLiteral("ID"), {}, {}},
        {QStringLiteral("liquidaciones"), QStringLiteral("IDLIQ"), {}, {}},
        {QStringLiteral("prestamos"), QStringLiteral("IDPRESTAMO"), {}, {}},
        {QStringLiteral("prestamos_pagos"), QStringLiteral("IDPAGO"), {}, {}},
        {QStringLiteral("emp"), QStringLiteral("codemp"), {}, {QStringLiteral("contrasenia"), QStringLiteral("codunico")}},
        {QStringLiteral("velmoro_cnn"), QString(), {}, {QStringLiteral("spassword")}},
        {QStringLiteral("velmoro_config"), QStringLiteral("codconfig"), {}, {QStringLiteral("velmoro_password")}},
    };
    return tables;
}

QStringList followedColumns(const QSqlDatabase &db, const AuditedTable &t)
{
    QSqlQuery q = exec(db, QStringLiteral("select column_name from information_schema.columns where table_schema = database() "
                                          "and table_name = ? and data_type not like '%blob' order by ordinal_position"),
                       {t.table});
    QStringList columns;
    while (q.next()) {
        const QString c = q.value(0).toString();
        const bool wanted = t.only.isEmpty() ? !t.skipped.contains(c, Qt::CaseInsensitive) : t.only.contains(c, Qt::CaseInsensitive);
        if (wanted)
            columns << c;
    }
    return columns;
}

QString quoted(const QString &column)
{
    return QLatin1Char('`') + column + QLatin1Char('`');
}

QString keyOf(const AuditedTable &t, const QString &row)
{
    return t.key.isEmpty() ? QStringLiteral("''") : QStringLiteral("coalesce(%1.%2, '')").arg(row, quoted(t.key));
}

// JSON object of the row's followed columns: name -> value.
QString rowObject(const QStringList &columns, const QString &row)
{
    QStringList pairs;
    for (const QString &c : columns)
        pairs << QStringLiteral("'%1', %2.%3").arg(c, row, quoted(c));
    return QStringLiteral("json_object(%1)").arg(pairs.join(QStringLiteral(", ")));
}

} // namespace

void installAuditTriggers(const QSqlDatabase &db)
{
    for (const AuditedTable &t : auditedTables()) {
        const QStringList columns = followedColumns(db, t);
        if (columns.isEmpty())
            continue;   // a table this database does not have
        const QString table = quoted(t.table);
        for (const char *suffix : {"ai", "au", "ad"})
            exec(db, QStringLiteral("drop trigger if exists %1").arg(quoted(t.table + QStringLiteral("_aud_") + QLatin1String(suffix))));

        exec(db, QStringLiteral("create trigger %1 after insert on %2 for each row call auditar('%3', %4, 'I', %5)")
                     .arg(quoted(t.table + QStringLiteral("_aud_ai")), table, t.table, keyOf(t, QStringLiteral("new")),
                          rowObject(columns, QStringLiteral("new"))));
        exec(db, QStringLiteral("create trigger %1 after delete on %2 for each row call auditar('%3', %4, 'D', %5)")
                     .arg(quoted(t.table + QStringLiteral("_aud_ad")), table, t.table, keyOf(t, QStringLiteral("old")),
                          rowObject(columns, QStringLiteral("old"))));

        // An update records only the columns whose value changed, each with
        // its old and new value; one that changes none records nothing.
        QString body = QStringLiteral("begin\n  declare c longtext default '{}';\n");
        for (const QString &c : columns)
            body += QStringLiteral("  if not (old.%1 <=> new.%1) then set c = json_insert(c, '$.%2', json_array(old.%1, new.%1)); end if;\n")
                        .arg(quoted(c), c);
        body += QStringLiteral("  if c <> '{}' then call auditar('%1', %2, 'U', c); end if;\nend")
                    .arg(t.table, keyOf(t, QStringLiteral("new")));
        exec(db, QStringLiteral("create trigger %1 after update on %2 for each row %3")
                     .arg(quoted(t.table + QStringLiteral("_aud_au")), table, body));
    }
}

QList<AuditRow> auditRows(const QSqlDatabase &db, const AuditFilter &f)
{
    QString sql = QStringLiteral("select id, fecha, cuenta, usuario, tabla, clave, operacion, cambios from auditoria where 1 = 1");
    QVariantList values;
    if (!f.table.isEmpty()) {
        sql += QStringLiteral(" and tabla = ?");
        values << f.table;
    }
    if (!f.user.isEmpty()) {
        sql += QStringLiteral(" and (usuario = ? or substring_index(cuenta, '@', 1) = ?)");
        values << f.user << f.user;
    }
    if (f.from.isValid()) {
        sql += QStringLiteral(" and fecha >= ?");
        values << QDateTime(f.from, QTime(0, 0));
    }
    if (f.to.isValid()) {
        sql += QStringLiteral(" and fecha < ?");
        values << QDateTime(f.to.addDays(1), QTime(0, 0));
    }
    sql += QStringLiteral(" order by id");
    QSqlQuery q = exec(db, sql, values);
    QList<AuditRow> rows;
    while (q.next()) {
        AuditRow r;
        r.id = q.value(0).toLongLong();
        r.fecha = q.value(1).toDateTime();
        r.cuenta = q.value(2).toString();
        r.usuario = q.value(3).toString();
        r.tabla = q.value(4).toString();
        r.clave = q.value(5).toString();
        r.operacion = q.value(6).toString();
        r.cambios = q.value(7).toString();
        rows << r;
    }
    return rows;
}

AuditCheck verifyAuditTrail(const QSqlDatabase &db)
{
    AuditCheck check;
    const QString origin(64, QLatin1Char('0'));
    QSqlQuery q = exec(db, QStringLiteral("select id, hash_anterior, hash, f_auditoria_hash(id, fecha, cuenta, usuario, tabla, clave, "
                                          "operacion, cambios, hash_anterior) from auditoria order by id"));
    qint64 expected = 1;
    QString previous = origin;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        ++check.rows;
        if (id > expected)
            check.problems << (id == expected + 1 ? QStringLiteral("Falta el registro %1 de la bitácora.").arg(expected)
                                                  : QStringLiteral("Faltan los registros %1 a %2 de la bitácora.").arg(expected).arg(id - 1));
        if (q.value(1).toString() != previous)
            check.problems << QStringLiteral("El registro %1 no sigue al anterior: la cadena está rota.").arg(id);
        if (q.value(3).toString() != q.value(2).toString())
            check.problems << QStringLiteral("El registro %1 fue modificado después de escrito.").arg(id);
        previous = q.value(2).toString();
        expected = id + 1;
    }
    // The chain's own row says how far the trail went: rows removed at its
    // end show there.
    QSqlQuery last = exec(db, QStringLiteral("select ultimo_id, ultimo_hash from auditoria_cadena where id = 1"));
    if (!last.next()) {
        check.problems << QStringLiteral("Falta el registro de control de la bitácora.");
    } else {
        const qint64 lastId = last.value(0).toLongLong();
        if (lastId >= expected)
            check.problems << (lastId == expected ? QStringLiteral("Falta el registro %1 de la bitácora.").arg(lastId)
                                                  : QStringLiteral("Faltan los registros %1 a %2 de la bitácora.").arg(expected).arg(lastId));
        else if (lastId == expected - 1 && last.value(1).toString() != previous)
            check.problems << QStringLiteral("El último registro de la bitácora no es el que se escribió.");
    }
    return check;
}

} // namespace nomivar::db
