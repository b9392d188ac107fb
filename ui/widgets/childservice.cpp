#include "ui/widgets/childservice.h"

namespace nomivar::ui {

Tftemp2 *openChild(ChildArea *area, const QMetaObject &type, const std::function<Tftemp2 *()> &create)
{
    wait::show(QStringLiteral("Espere por favor"));
    QWidget *top = area->window();
    top->setUpdatesEnabled(false);
    struct Restore
    {
        QWidget *top;
        ~Restore()
        {
            top->setUpdatesEnabled(true);
            wait::close();
        }
    } restore{top};

    for (Tftemp2 *w : area->children()) {
        if (w->metaObject() == &type) {
            w->activate();
            return w;
        }
    }
    Tftemp2 *w = create();
    w->activate();
    return w;
}

} // namespace nomivar::ui
