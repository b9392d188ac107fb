#pragma once
// A clerk's mouse in GUI tests.
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace nomivar::test {

// Clicks into a box near its left edge, where a click puts the cursor
// before the text, as a clerk's click does; the box's window is made the
// active one first.
inline void clickInto(QWidget *box)
{
    QWidget *target = box;
    if (qobject_cast<QAbstractSpinBox *>(box))
        target = box->findChild<QLineEdit *>();
    QVERIFY(target);
    QVERIFY(target->isVisible());
    if (!box->window()->isActiveWindow()) {
        box->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box->window()));
    }
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(3, target->height() / 2));
    QVERIFY(box->hasFocus());
}

} // namespace nomivar::test
