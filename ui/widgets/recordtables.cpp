#include "ui/widgets/recordtables.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>

namespace nomivar::ui {

QTableView *readOnlyTable(QStandardItemModel *model, const QStringList &headers, const QString &name, QWidget *parent)
{
    model->setHorizontalHeaderLabels(headers);
    auto *t = new QTableView(parent);
    t->setObjectName(name);
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    return t;
}

QLabel *pageMessageLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: darkred;"));
    return label;
}

} // namespace nomivar::ui
