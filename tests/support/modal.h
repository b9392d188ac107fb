#pragma once
// Driving modal dialogs from GUI tests: the action runs once the dialog is
// the active modal widget, from inside its own event loop.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace nomivar::test {

inline void whenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Answers the next message box with `button` and keeps its text.
inline void answerBox(QString *text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    whenModal([text, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, "a message box was expected");
        *text = box->text();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->accept();
    });
}

} // namespace nomivar::test
