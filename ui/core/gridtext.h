#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small texts of the data grid: footer totals, the record counter, the field
// lists the grid's properties hold.
namespace nomivar {

// "###,##0.00": thousands with ",", two decimals after ".", a leading "-"
// for negatives. The amount is first taken to 15 significant digits, as it
// is written in decimal, and then rounded half away from zero, so 1.005
// shows 1.01 although its binary value lies just below.
QString formatGridTotal(double amount);

// Sum of a column's values; null, empty and non-numeric values count 0.
double gridValueAsAmount(const QVariant &value);

// What the grid is bound to and what its data is doing.
enum class GridRecordState {
    NoDataSource, // no model
    NoDataSet,    // a proxy model without a source model
    Inactive,     // the dataset behind the model is closed
    Browse,
    Edit,
    Insert,
};

// The text under the grid: "  Registro: 3/120" while browsing (`recordNo`
// counts from 1, 0 when there is no current record), "  En edición ...",
// "  Adicionando registro ...", "  Inactivo  ...", "DataSet No Asignado ...",
// "DataSource No Asignado ...".
QString gridRecordCounterText(GridRecordState state, int recordNo, int recordCount);

// "a, B ,c" -> {"a", "B", "c"}: comma-separated field names, blanks and empty
// entries dropped.
QStringList splitFieldList(const QString &list);

// `DrawFields`: comma-separated field=value pairs; a cell of that field
// (name ignoring case) whose value, trimmed, equals the pair's value ignoring
// case is written in red.
struct GridDrawRule
{
    QString field;
    QString value;
};
QList<GridDrawRule> parseDrawFields(const QString &text);
bool drawRuleMatches(const QList<GridDrawRule> &rules, const QString &field, const QVariant &value);

} // namespace nomivar
