#include "ui/widgets/deskstyle.h"

#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyleFactory>

namespace nomivar::ui {

namespace {

class DeskStyle : public QProxyStyle
{
public:
    explicit DeskStyle(QStyle *base) : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QStyle *deskStyle(QStyle *base)
{
    return new DeskStyle(base);
}

} // namespace nomivar::ui
