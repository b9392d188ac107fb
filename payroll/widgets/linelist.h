#pragma once
#include "db/core/dataset.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The payroll line list as the payroll window shows and copies it.

namespace nomivar::payroll {

struct LineColumn
{
    QString title;
    QString field;
};

// The columns of the line grid, in grid order.
const QList<LineColumn> &lineGridColumns();

// "###,###,##0.00;(###,###,##0.00);   -   ": cents with thousands
// separators, negatives in parentheses, an amount that shows as 0.00 as a
// dash between three blanks on each side.
QString formatAmount(double amount);

// A value as the clipboard copy writes it: trimmed, commas turned into
// blanks, then every pair of blanks into one (a single pass, so four blanks
// become two). A null value gives "".
QString copyValue(const QVariant &value);

// The clipboard text: the titles in capitals, then one text line per row;
// every value is followed by a tab and every text line, the last included,
// by CR LF. `rows` hold the plain values of the chosen columns in order.
QString copyText(const QStringList &titles, const QList<QVariantList> &rows);

// The line dataset as the grid shows it: the grid columns in order, amounts
// through formatAmount() for display and plain for editing roles. Follows
// the dataset's resets and row changes.
class LineListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit LineListModel(QObject *parent = nullptr);
    ~LineListModel() override;

    // Not owned; nullptr shows nothing.
    void setDataset(db::Dataset *dataset);
    db::Dataset *dataset() const { return m_ds; }
    void reset();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    db::Dataset *m_ds = nullptr;
};

} // namespace nomivar::payroll
