#include "ui/widgets/recordtables.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>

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

namespace {

// One line whatever the message: a long one is cut with "…" where the page
// ends and read whole in its tooltip, so it never makes the page taller or
// wider than the window (which would scroll the child area).
class MessageLine : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {fontMetrics().averageCharWidth() * 20, lineHeight()}; }
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            const QString shown = elided();
            if (shown != text())
                QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QLabel::event(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), elided());
    }

private:
    int lineHeight() const { return fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom(); }
    QString elided() const
    {
        QString oneLine = text();
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return fontMetrics().elidedText(oneLine, Qt::ElideRight, contentsRect().width());
    }
};

} // namespace

QLabel *pageMessageLine(const QString &name, QWidget *parent)
{
    auto *label = new MessageLine(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("color: darkred;"));
    return label;
}

} // namespace nomivar::ui
