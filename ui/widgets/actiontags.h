#pragma once
#include <QList>
#include <QString>

class QAction;

namespace nomivar::ui {

// Actions are enabled in groups by an integer tag kept in the "tag"
// property (0 when unset).
int tagOf(const QAction *action);
void setTag(QAction *action, int tag);

// Every action whose tag, written in decimal, occurs in `tags` gets
// `enable`; every other one the opposite. Tags of 999 and above are never
// touched.
void switchTags(const QList<QAction *> &actions, const QString &tags, bool enable);

} // namespace nomivar::ui
