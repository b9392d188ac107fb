#pragma once
#include <QString>
#include <QStringList>

class QLabel;
class QStandardItemModel;
class QTableView;
class QWidget;

namespace nomivar::ui {

// A list a record page shows and never edits: whole rows selected, one at a
// time, no row numbers. The model must be the page's, made before the view:
// it then goes first when the page is destroyed, while its view can still
// hear it.
QTableView *readOnlyTable(QStandardItemModel *model, const QStringList &headers, const QString &name, QWidget *parent);

// The line under a record page where its refusals and results are read:
// one line high, a message longer than the page cut short with its whole
// text in the tooltip (text() keeps it whole).
QLabel *pageMessageLine(const QString &name, QWidget *parent);

} // namespace nomivar::ui
