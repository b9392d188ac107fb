#pragma once
#include "reports/core/reportdata.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

class QSqlQuery;

// What every report definition builds its datasets with: select lists of
// named expressions run with bound parameters, computed fields appended to
// the rows, the company row and the grid filter. The subsystems own their
// reports; this kit knows no table but `datos`.
namespace nomivar::reports {

struct Col
{
    QString name; // as the template sees it
    QString expr; // SQL expression
};
using Cols = QList<Col>;

// alias.name for each name, under the name itself.
Cols qualified(const QString &alias, const QStringList &names);

// Throws DbError with the server's message of a failed query.
[[noreturn]] void queryFailed(const QSqlQuery &q);

// Runs "SELECT <cols> <rest>" with `binds` in order.
ReportDataset select(const QSqlDatabase &db, const QString &name, const Cols &cols, const QString &rest,
                     const QVariantList &binds);

// A select whose field names come from the server (every column of a table);
// the columns in `leaveOut` are dropped.
ReportDataset selectAll(const QSqlDatabase &db, const QString &name, const QString &sql, const QVariantList &binds,
                        const QStringList &leaveOut = {});

// The index of a field (exact name first, then ignoring case), or -1.
int column(const ReportDataset &ds, const QString &field);
// The number in column c of a row; 0 for a missing column.
double numberAt(const QVariantList &row, int c);
QDate dateOf(const QVariantList &row, int c);
QVariant yearOf(const QDate &d);

// Appends computed fields: `fill` gets each row and returns their values in
// the order of `names`.
template<typename Fill>
void addFields(ReportDataset &ds, const QStringList &names, Fill fill)
{
    ds.fields << names;
    for (QVariantList &row : ds.rows) {
        const QVariantList values = fill(std::as_const(row));
        row << values;
    }
}

void dropFields(ReportDataset &ds, const QStringList &names);

// The employee a report is asked for; refused when none is.
int requireEmployee(const ReportArgs &args);

// The company row, handed to every template as "datos".
ReportDataset companyDataset(const QSqlDatabase &db);

// `main` followed by the company row.
ReportData withCompany(const QSqlDatabase &db, QList<ReportDataset> main);

// Keeps the rows of `dataset` that pass a data grid's filter text. An empty
// text keeps every row. A text that is not a grid filter, or a condition on
// a field the dataset lacks, is refused with a RuleError, naming the field by
// its caption in `captions` (field -> the grid's column caption) when given.
void applyGridFilter(ReportDataset &dataset, const QString &filterText, const QHash<QString, QString> &captions = {});

// Upper bound of ids and codes when a report prints "all of them".
inline constexpr int kAllIds = 2147483647;

ReportEntry reportEntry(const char *name, const char *templ, const char *help, int permission,
                        std::function<ReportData(db::Session &, const ReportArgs &)> prepare);

} // namespace nomivar::reports
