#pragma once
// Driving modal dialogs from GUI tests: the action runs once the dialog is
// the active modal widget, from inside its own event loop.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <deque>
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

// Plays the operator's part in the modal windows that open next, one
// handler per window, in order.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;
    explicit ModalScript(std::initializer_list<Step> steps) : m_steps(steps)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || w == m_last || m_steps.empty() || (m_ignore && m_ignore(w)))
                return;
            m_last = w;
            Step step = m_steps.front();
            m_steps.pop_front();
            step(w);
        });
        m_timer.start(15);
    }
    bool done() const { return m_steps.empty(); }
    // Windows that come and go on their own (a progress window) and take no
    // step.
    void ignore(std::function<bool(QWidget *)> which) { m_ignore = std::move(which); }

private:
    std::function<bool(QWidget *)> m_ignore;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// A step that notes a message box's text and answers it.
inline ModalScript::Step answer(QString *text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    return [text, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            *text = QStringLiteral("<no message box: %1>").arg(QString::fromLatin1(w->metaObject()->className()));
            w->close();
            return;
        }
        *text = box->text();
        box->button(button)->click();
    };
}

// A step for a window of class D.
template <class D>
ModalScript::Step with(std::function<void(D *)> act)
{
    return [act](QWidget *w) {
        auto *d = qobject_cast<D *>(w);
        if (!d) {
            qWarning("unexpected modal window %s", w->metaObject()->className());
            w->close();
            return;
        }
        act(d);
    };
}

} // namespace nomivar::test
