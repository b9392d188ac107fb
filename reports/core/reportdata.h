#pragma once
#include <QDate>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace nomivar::db {
class Session;
}

namespace nomivar::reports {

// One named dataset handed to a template ("datos", "PlanillaF1", "Recibo1"...):
// the field names in order, computed fields included, and one list of values
// per row, in the order the report prints them.
struct ReportDataset
{
    QString name;
    QStringList fields;
    QList<QVariantList> rows;

    int fieldIndex(const QString &field) const { return fields.indexOf(field); }
    QVariant value(int row, const QString &field) const
    {
        const int c = fieldIndex(field);
        return c < 0 ? QVariant() : rows.at(row).value(c);
    }
};

// Everything one report prints. The first dataset is the main one: the
// spreadsheet and CSV exports carry it as a table.
struct ReportData
{
    QList<ReportDataset> datasets;
    QVariantMap variables;   // single values: parameters, titles, filter text

    const ReportDataset *dataset(const QString &name) const
    {
        for (const ReportDataset &d : datasets)
            if (d.name == name)
                return &d;
        return nullptr;
    }
};

// The arguments a report may take; each report says which it needs.
struct ReportArgs
{
    std::optional<int> payroll;    // IDPLA
    std::optional<int> employee;   // CODEMP
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> line;       // DETPLAID: one receipt
    std::optional<int> mapping;    // codconfig: the account mapping of a journal entry
    QDate from;
    QDate to;
    QString filter;                // a data grid's filter text, applied in memory
    // The grid's column captions by field name, so that a filter the report
    // cannot apply is refused naming the column the clerk sees.
    QHash<QString, QString> filterCaptions;
    // The work certificate states why the employment ended only when the
    // worker asks for it.
    bool withCause = false;
    // Minutes of the day the punch grid covers (00:01 to 23:59 unless set).
    int fromMinute = 1;
    int toMinute = 23 * 60 + 59;
};

// One printable report: its name (the print procedure without "print_"),
// the template's base name under `reportes`, a line of help on its
// arguments, the permission it needs (0 = none) and how its data is read.
// prepare() throws RuleError with the operator's message when it refuses.
struct ReportEntry
{
    QString name;
    QString templateName;
    QString argumentsHelp;
    int permission = 0;
    std::function<ReportData(db::Session &, const ReportArgs &)> prepare;
};

} // namespace nomivar::reports
