#pragma once
#include "ui/widgets/dialogs.h"
#include "ui/widgets/templates.h"

#include <QWidget>
#include <functional>

namespace nomivar::ui {

// Opens the child window of class `type` as a tab of `area`: the one open
// window of that class is brought forward, otherwise `create` makes it.
// Errors of `create` propagate after the wait window is gone.
Tftemp2 *openChild(ChildArea *area, const QMetaObject &type, const std::function<Tftemp2 *()> &create);

template <class W, class... Args>
W *openChild(ChildArea *area, Args &&...args)
{
    return static_cast<W *>(openChild(area, W::staticMetaObject, [&]() -> Tftemp2 * {
        return new W(area, std::forward<Args>(args)...);
    }));
}

} // namespace nomivar::ui
