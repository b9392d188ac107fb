#include "reports/core/reportquery.h"

#include "base/core/errors.h"
#include "db/core/connection.h"
#include "ui/core/gridfilter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nomivar::reports {

Cols qualified(const QString &alias, const QStringList &names)
{
    Cols out;
    for (const QString &n : names)
        out << Col{n, alias + QLatin1Char('.') + n};
    return out;
}

void queryFailed(const QSqlQuery &q)
{
    throw DbError(db::serverMessage(q.lastError()));
}


ReportDataset select(const QSqlDatabase &db, const QString &name, const Cols &cols, const QString &rest,
                     const QVariantList &binds)
{
    QStringList exprs;
    ReportDataset ds;
    ds.name = name;
    for (const Col &c : cols) {
        exprs << c.expr + QStringLiteral(" AS `") + c.name + QLatin1Char('`');
        ds.fields << c.name;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT ") + exprs.join(QStringLiteral(", ")) + rest))
        queryFailed(q);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        queryFailed(q);
    const int n = int(cols.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n + 16);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        ds.rows << row;
    }
    return ds;
}

ReportDataset selectAll(const QSqlDatabase &db, const QString &name, const QString &sql, const QVariantList &binds,
                        const QStringList &leaveOut)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        queryFailed(q);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        queryFailed(q);
    ReportDataset ds;
    ds.name = name;
    const QSqlRecord rec = q.record();
    QList<int> keep;
    for (int i = 0; i < rec.count(); ++i) {
        if (leaveOut.contains(rec.fieldName(i), Qt::CaseInsensitive))
            continue;
        keep << i;
        ds.fields << rec.fieldName(i);
    }
    while (q.next()) {
        QVariantList row;
        for (int i : keep)
            row << q.value(i);
        ds.rows << row;
    }
    return ds;
}

int column(const ReportDataset &ds, const QString &field)
{
    const int exact = ds.fields.indexOf(field);
    if (exact >= 0)
        return exact;
    for (qsizetype i = 0; i < ds.fields.size(); ++i)
        if (ds.fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

double numberAt(const QVariantList &row, int c)
{
    return c < 0 ? 0.0 : row.value(c).toDouble();
}

void dropFields(ReportDataset &ds, const QStringList &names)
{
    for (const QString &n : names) {
        const int c = ds.fields.indexOf(n);
        if (c < 0)
            continue;
        ds.fields.removeAt(c);
        for (QVariantList &row : ds.rows)
            row.removeAt(c);
    }
}

QDate dateOf(const QVariantList &row, int c)
{
    return c < 0 ? QDate() : row.value(c).toDateTime().date();
}

QVariant yearOf(const QDate &d)
{
    return d.isValid() ? QVariant(d.year()) : QVariant();
}


int requireEmployee(const ReportArgs &args)
{
    if (!args.employee || *args.employee <= 0)
        throw RuleError(QStringLiteral("No hay ningún registro seleccionado ..."));
    return *args.employee;
}

ReportData withCompany(const QSqlDatabase &db, QList<ReportDataset> main)
{
    ReportData data;
    data.datasets = std::move(main);
    data.datasets << companyDataset(db);
    return data;
}

ReportEntry reportEntry(const char *name, const char *templ, const char *help, int permission,
                        std::function<ReportData(db::Session &, const ReportArgs &)> prepare)
{
    return ReportEntry{QString::fromUtf8(name), QString::fromUtf8(templ), QString::fromUtf8(help), permission,
                       std::move(prepare)};
}

ReportDataset companyDataset(const QSqlDatabase &db)
{
    return selectAll(db, QStringLiteral("datos"), QStringLiteral("SELECT * FROM datos ORDER BY CODEMPRESA LIMIT 1"), {});
}

void applyGridFilter(ReportDataset &dataset, const QString &filterText, const QHash<QString, QString> &captions)
{
    if (filterText.trimmed().isEmpty())
        return;
    const std::optional<GridFilter> filter = GridFilter::fromText(filterText);
    if (!filter)
        throw RuleError(QStringLiteral("El filtro de la lista no se puede aplicar al reporte: %1").arg(filterText));
    for (const GridCondition &c : filter->conditions()) {
        if (column(dataset, c.field) >= 0)
            continue;
        QString caption;
        for (auto it = captions.cbegin(); it != captions.cend() && caption.isEmpty(); ++it)
            if (it.key().compare(c.field, Qt::CaseInsensitive) == 0)
                caption = it.value();
        if (!caption.isEmpty())
            throw RuleError(QStringLiteral("El filtro de la lista usa la columna \"%1\", por la que este reporte no puede filtrar: "
                                           "quite ese filtro e imprima de nuevo.")
                                .arg(caption));
        throw RuleError(QStringLiteral("El filtro usa el campo \"%1\", que el reporte %2 no tiene.").arg(c.field, dataset.name));
    }
    const BoundGridFilter bound(*filter, dataset.fields);
    QList<QVariantList> kept;
    for (const QVariantList &row : std::as_const(dataset.rows))
        if (bound.accepts(row))
            kept << row;
    dataset.rows = std::move(kept);
}

} // namespace nomivar::reports
