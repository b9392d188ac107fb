#include "ui/widgets/actiontags.h"

#include <QAction>

namespace nomivar::ui {

int tagOf(const QAction *action)
{
    return action->property("tag").toInt();
}

void setTag(QAction *action, int tag)
{
    action->setProperty("tag", tag);
}

void switchTags(const QList<QAction *> &actions, const QString &tags, bool enable)
{
    for (QAction *a : actions) {
        const int tag = tagOf(a);
        if (tag >= 999)
            continue;
        a->setEnabled(tags.contains(QString::number(tag)) ? enable : !enable);
    }
}

} // namespace nomivar::ui
