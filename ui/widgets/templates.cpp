/*
 * Hosts the application's child windows and gives its record windows, dialogs and entry boxes a
 * common behaviour. ChildArea keeps windows as pages of a stacked widget inside a scroll area,
 * with a tab bar above; tabs and pages are matched by window title. A ChildWindow resolves its
 * edited data sources before it may close, then leaves the area itself. RecordWindow binds a
 * toolbar of record actions to one DataSource and enables them by tag according to that source's
 * state, while StateCaption shows and blinks that state. The first show of a window or dialog runs
 * decorate or decorateEntries, which install event filters on grids and entry boxes.
 */
#include "ui/widgets/templates.h"
#include "base/core/errors.h"
#include "base/core/textutil.h"
#include "ui/widgets/actiontags.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QValidator>
#include <QWheelEvent>

namespace nomivar::ui {

using State = db::Dataset::State;

// ---- child area

ChildArea::ChildArea(QWidget *parent) : QWidget(parent)
{
    // The tab bar sits above the scroll area, and the scroll area takes all the spare height; with
    // zero margins the area fills its parent.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    // The tab bar stays hidden until makeCurrent adds the first tab, and removeTab hides it again
    // once the last tab is gone.
    m_tabs->hide();
    // The stack is created without a parent; setWidget below reparents it into the scroll area.
    m_stack = new QStackedWidget;
    // A window larger than the screen scrolls inside the area instead of
    // pushing the main window past the screen's edges.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("childScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget the stack grows to fill the viewport, and scroll bars appear only
    // when the current page's size hint is larger than the viewport.
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_stack);
    layout->addWidget(m_tabs);
    layout->addWidget(scroll, 1);

    // Only the window shown counts for the area's size: a tall window left
    // behind must not make the next one open scrolled away from its top.
    connect(m_stack, &QStackedWidget::currentChanged, this, [this, scroll](int current) {
        // Each page's own size policy is saved in the "ownSizePolicy" property the first time the
        // page is seen, so it can be restored when the page is shown again. Every other page gets
        // Ignored in both directions, so it adds nothing to the stack's size hint.
        for (int i = 0; i < m_stack->count(); ++i) {
            QWidget *w = m_stack->widget(i);
            if (!w->property("ownSizePolicy").isValid())
                w->setProperty("ownSizePolicy", QVariant::fromValue(w->sizePolicy()));
            w->setSizePolicy(i == current ? w->property("ownSizePolicy").value<QSizePolicy>()
                                          : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
        }
        // Once the hints change, updateGeometry makes the scroll area resize the stack, and both
        // scroll bars go back to the top-left corner.
        m_stack->updateGeometry();
        scroll->verticalScrollBar()->setValue(0);
        scroll->horizontalScrollBar()->setValue(0);
    });
    // Tabs are movable, so a tab's index says nothing about its page's place in the stack; showTab
    // finds the window by the tab's caption instead.
    connect(m_tabs, &QTabBar::currentChanged, this, &ChildArea::showTab);
    // A window may refuse the close request in its closeEvent. In that case its tab stays, because
    // only an accepted close calls removeTab.
    connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int index) {
        // Posted, so the window's own close handling runs outside the tab bar.
        if (ChildWindow *w = childByCaption(m_tabs->tabText(index)))
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    });
}

// The background is inserted as page 0 and shown at once only when no child window is open. It is
// also the page removeTab goes back to when the last tab closes.
void ChildArea::setBackground(QWidget *background)
{
    m_background = background;
    m_stack->insertWidget(0, background);
    if (children().isEmpty())
        m_stack->setCurrentWidget(background);
}

// Only ChildWindow pages are collected, in stack order, so the background page is never part of
// the result.
QList<ChildWindow *> ChildArea::children() const
{
    QList<ChildWindow *> out;
    for (int i = 0; i < m_stack->count(); ++i)
        if (auto *w = qobject_cast<ChildWindow *>(m_stack->widget(i)))
            out << w;
    return out;
}

// The first window in stack order whose title equals the caption wins, so two windows with one
// title both resolve to the earlier one. The result is nullptr when no window matches.
ChildWindow *ChildArea::childByCaption(const QString &caption) const
{
    for (ChildWindow *w : children())
        if (w->windowTitle() == caption)
            return w;
    return nullptr;
}

// The result is -1 when no tab has this caption, and makeCurrent and removeTab both test for that.
int ChildArea::tabIndex(const QString &caption) const
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabText(i) == caption)
            return i;
    return -1;
}

// The index is -1 when the tab bar has just lost its last tab; the background is then shown by
// removeTab instead.
void ChildArea::showTab(int index)
{
    if (index < 0)
        return;
    if (ChildWindow *w = childByCaption(m_tabs->tabText(index))) {
        m_stack->setCurrentWidget(w);
        // Each time a tab's window is brought forward, one level of the application's override
        // cursor is popped.
        QApplication::restoreOverrideCursor();
    }
}

// The window becomes a page if it is not one yet, and it gets a tab the first time its caption is
// seen. The stack is set explicitly as well, because setCurrentIndex emits nothing when that tab
// is already current.
void ChildArea::makeCurrent(ChildWindow *child)
{
    if (m_stack->indexOf(child) < 0)
        m_stack->addWidget(child);
    int index = tabIndex(child->windowTitle());
    if (index < 0) {
        index = m_tabs->addTab(child->windowTitle());
        m_tabs->show();
    }
    m_tabs->setCurrentIndex(index);
    m_stack->setCurrentWidget(child);
}

// A caption without a tab is ignored, but the empty-bar check still runs, so the background comes
// back whenever no tab is left.
void ChildArea::removeTab(const QString &caption)
{
    const int index = tabIndex(caption);
    if (index >= 0)
        m_tabs->removeTab(index);
    if (m_tabs->count() == 0) {
        m_tabs->hide();
        if (m_background)
            m_stack->setCurrentWidget(m_background);
    }
}

// Every edit is cancelled before each close. That leaves settleUnsaved with nothing to ask about,
// and the windows close without a question.
void ChildArea::discardAll()
{
    for (ChildWindow *w : children()) {
        for (DataSource *s : w->unsavedSources())
            s->cancel();
        w->close();
    }
}

// The loop stops at the first window that refuses to close, and returns false; windows before it
// are already closed. With no child windows the result is true.
bool ChildArea::closeAll()
{
    for (ChildWindow *w : children())
        if (!w->close())
            return false;
    return true;
}

// ---- ChildWindow

ChildWindow::ChildWindow(ChildArea *area) : QWidget(area ? area->stack() : nullptr), m_area(area)
{
    // An accepted close deletes the window later. Until then it stays owned by the stack, its
    // parent.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without an area the window has no parent and is a top-level window, which activate simply
    // shows.
    if (area)
        area->stack()->addWidget(this);
}

// Inside an area, activating means getting a page and tab and being made current; outside one, it
// means showing the window.
void ChildWindow::activate()
{
    if (m_area)
        m_area->makeCurrent(this);
    else
        show();
}

// Decoration waits for the first show, so the widgets a subclass builds in its constructor already
// exist when decorate looks for them, and it runs only once.
void ChildWindow::showEvent(QShowEvent *event)
{
    if (!m_decorated) {
        decorate(this);
        m_decorated = true;
    }
    QWidget::showEvent(event);
}

// All DataSource descendants are searched, not only direct children. Each one in edit is listed
// once.
QList<DataSource *> ChildWindow::unsavedSources() const
{
    QList<DataSource *> out;
    const auto sources = findChildren<DataSource *>();
    for (DataSource *s : sources)
        if (s->isEditing() && !out.contains(s))
            out << s;
    return out;
}

// The result is true when the window may close. Yes posts each pending source and stops at the
// first RuleError with false. No cancels every pending source. Any other answer, such as Cancel or
// dismissing the box, keeps the window open.
bool ChildWindow::settleUnsaved()
{
    const QList<DataSource *> pending = unsavedSources();
    // Nobody can be asked about a window on no screen.
    if (pending.isEmpty() || !window()->isVisible())
        return true;
    // The window is brought forward first, so the question appears over the window it concerns.
    activate();
    const int answer = messageBox(this, QStringLiteral("¿Desea guardar los cambios?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
    if (answer == ResultYes) {
        for (DataSource *s : pending) {
            try {
                // Each source is checked again right before posting, since it may have left edit
                // after the list was taken.
                if (s->isEditing())
                    s->post();
            } catch (const RuleError &e) {
                // The record stays in edit and the window open, so nothing is lost.
                messageBox(this, e.message());
                return false;
            }
        }
        return true;
    }
    if (answer == ResultNo) {
        for (DataSource *s : pending)
            if (s->isEditing())
                s->cancel();
        return true;
    }
    return false;
}

// A false result from settleUnsaved ignores the event, so the window stays open and keeps its tab.
void ChildWindow::closeEvent(QCloseEvent *event)
{
    if (!settleUnsaved()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // The base handler may leave the event ignored, which is why it is tested before the window
    // leaves the area.
    if (event->isAccepted() && m_area) {
        // Out of the area at once: the window is freed later, but it no
        // longer counts as open.
        m_area->stack()->removeWidget(this);
        m_area->removeTab(windowTitle());
    }
}

// ---- RecordWindow

RecordWindow::RecordWindow(ChildArea *area) : ChildWindow(area)
{
    // The toolbar sits on top and m_body takes the remaining height; m_body is the widget that
    // content goes into.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBarMdiBarra1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setStyleSheet(QStringLiteral(
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(button), stop:1 silver); }"
        " QToolButton { min-width: 53px; min-height: 36px; }"));
    layout->addWidget(m_toolBar);
    m_body = new QWidget(this);
    layout->addWidget(m_body, 1);

    // Tags group the actions for updateToolBar: tag 1 goes with the Edit and Insert states, tag 0
    // with the other open states.
    auto *newAct = addAction(QStringLiteral("new"), QStringLiteral("Adicionar"), QStringLiteral("Crear nuevo registro"),
                             QKeySequence(Qt::CTRL | Qt::Key_N), 0);
    auto *save = addAction(QStringLiteral("save"), QStringLiteral("Guardar"), QStringLiteral("Guardar cambios"),
                           QKeySequence(Qt::CTRL | Qt::Key_G), 1);
    auto *props = addAction(QStringLiteral("properties"), QStringLiteral("properties"), QStringLiteral("Modificar"),
                            QKeySequence(Qt::CTRL | Qt::Key_M), 0);
    auto *del = addAction(QStringLiteral("delete"), QStringLiteral("Eliminar"), QStringLiteral("Eliminar registro seleccionado"),
                          {}, 0);
    auto *cancel = addAction(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QStringLiteral("Cancelar cambios"),
                             QKeySequence(Qt::Key_Escape), 1);
    auto *refresh = addAction(QStringLiteral("refresh"), QStringLiteral("Refrescar"), QStringLiteral("Refrescar datos"),
                              QKeySequence(Qt::Key_F5), 0);
    // These three actions are registered and can be reached by name through action(), but they are
    // never placed on the toolbar.
    addAction(QStringLiteral("popmenu"), QStringLiteral("popmenu"), {}, {}, 0);
    addAction(QStringLiteral("copiar"), QStringLiteral("copiar"), QStringLiteral("Copiar"), {}, 0);
    auto *buscar = addAction(QStringLiteral("buscar"), QStringLiteral("Buscar"), QStringLiteral("Buscar"),
                             QKeySequence(Qt::CTRL | Qt::Key_B), 0);
    addAction(QStringLiteral("imprimir"), QStringLiteral("imprimir"), QStringLiteral("Imprimir"), {}, 0);

    m_toolBar->addAction(buscar);
    // The separator after "buscar" is hidden, so that action sits right against "Adicionar" once
    // showAction reveals it.
    m_toolBar->addSeparator()->setVisible(false);
    m_toolBar->addAction(newAct);
    m_toolBar->addAction(props);
    m_toolBar->addAction(save);
    m_toolBar->addSeparator();
    m_toolBar->addAction(cancel);
    m_toolBar->addAction(del);
    m_toolBar->addSeparator();
    m_toolBar->addAction(refresh);

    // hideAction does not refresh the toolbar itself; the updateToolBar at the end of the
    // constructor disables these two actions.
    hideAction(QStringLiteral("properties"));
    hideAction(QStringLiteral("buscar"));

    connect(newAct, &QAction::triggered, this, &RecordWindow::newRecord);
    connect(save, &QAction::triggered, this, &RecordWindow::saveRecord);
    connect(cancel, &QAction::triggered, this, &RecordWindow::cancelRecord);
    connect(del, &QAction::triggered, this, &RecordWindow::deleteRecord);
    connect(refresh, &QAction::triggered, this, &RecordWindow::refreshRecords);
    connect(buscar, &QAction::triggered, this, &RecordWindow::search);
    updateToolBar();
}

// Each action is added to the window and stored under its name. The WidgetWithChildrenShortcut
// context lets a key such as Escape or F5 act only in the window holding focus, even though every
// record window defines the same keys.
QAction *RecordWindow::addAction(const QString &name, const QString &caption, const QString &hint, const QKeySequence &key,
                               int tag)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    setTag(a, tag);
    QWidget::addAction(a);
    m_actions.insert(name, a);
    return a;
}

// The "hidden" property outlives later calls to updateToolBar, which would otherwise enable the
// action again through its tag.
void RecordWindow::hideAction(const QString &name)
{
    if (QAction *a = action(name)) {
        a->setVisible(false);
        a->setProperty("hidden", true);
    }
}

// updateToolBar runs so the action shown again takes the enabled state that the current data state
// gives it.
void RecordWindow::showAction(const QString &name)
{
    if (QAction *a = action(name)) {
        a->setVisible(true);
        a->setProperty("hidden", false);
    }
    updateToolBar();
}

// m_ds1 may not be a QObject descendant of the window, so it is added here and put first, which
// makes settleUnsaved post it before the others.
QList<DataSource *> RecordWindow::unsavedSources() const
{
    QList<DataSource *> out = ChildWindow::unsavedSources();
    if (m_ds1 && m_ds1->isEditing() && !out.contains(m_ds1.data()))
        out.prepend(m_ds1.data());
    return out;
}

// Every connection from the old source to this window is dropped, so a source that is replaced
// stops driving the toolbar.
void RecordWindow::setDataSource(DataSource *source)
{
    if (m_ds1)
        disconnect(m_ds1, nullptr, this, nullptr);
    m_ds1 = source;
    if (source)
        connect(source, &DataSource::dataChanged, this, &RecordWindow::updateToolBar);
    updateToolBar();
}

// With no source bound the state counts as Closed, and both tag groups are switched off.
void RecordWindow::updateToolBar()
{
    const QList<QAction *> acts = m_actions.values();
    const State s = m_ds1 ? m_ds1->state() : State::Closed;
    if (s == State::Closed)
        switchTags(acts, QStringLiteral(" 0 1 "), false);
    else if (s == State::Edit || s == State::Insert)
        switchTags(acts, QStringLiteral(" 1 "), true);
    else
        switchTags(acts, QStringLiteral(" 0 "), true);
    // A hidden action stays out of reach whatever its tag says.
    for (QAction *a : acts)
        if (a->property("hidden").toBool())
            a->setEnabled(false);
}

// A new record needs an open source. A RuleError from insert is shown in an error box.
void RecordWindow::newRecord()
{
    if (!m_ds1 || m_ds1->state() == State::Closed)
        return;
    try {
        m_ds1->insert();
    } catch (const RuleError &e) {
        errorBox(this, e.message());
    }
}

// Posting happens only in edit or insert. A rule failure is shown and the record stays as typed.
void RecordWindow::saveRecord()
{
    if (!m_ds1 || !m_ds1->isEditing())
        return;
    try {
        m_ds1->post();
    } catch (const RuleError &e) {
        messageBox(this, e.message());
    }
}

void RecordWindow::cancelRecord()
{
    if (m_ds1 && m_ds1->isEditing())
        m_ds1->cancel();
}

// A delete needs an open dataset with a current row, and the user must confirm it before remove
// runs.
void RecordWindow::deleteRecord()
{
    if (!m_ds1 || !m_ds1->dataset())
        return;
    const db::Dataset *ds = m_ds1->dataset();
    if (!ds->isOpen() || ds->currentRow() < 0) {
        errorBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
        return;
    }
    if (!confirm(this, QStringLiteral("Confirme que desea ELIMINAR el registro seleccionado, no es posible revertir el proceso")))
        return;
    try {
        m_ds1->remove();
    } catch (const RuleError &e) {
        messageBox(this, e.message());
    }
}

// A pending edit is cancelled without asking, the source is reopened, and the old row is restored
// within the new row count. For example, if row 7 was current and 5 rows come back, row 4 becomes
// current.
void RecordWindow::refreshRecords()
{
    if (!m_ds1 || m_ds1->state() == State::Closed)
        return;
    try {
        if (m_ds1->isEditing())
            m_ds1->cancel();
        const int row = m_ds1->dataset()->currentRow();
        m_ds1->close();
        m_ds1->open();
        if (row >= 0)
            m_ds1->setCurrentRow(qMin(row, m_ds1->dataset()->rowCount() - 1));
    } catch (const RuleError &e) {
        errorBox(this, e.message());
    }
}

// ---- dialogs

ModalDialog::ModalDialog(QWidget *parent) : QDialog(parent) {}

// Entry decoration runs once, on the first show. The dialog is then moved to (15, 15) on every
// show, after the base handler.
void ModalDialog::showEvent(QShowEvent *event)
{
    if (!m_entriesDecorated) {
        decorateEntries(this);
        m_entriesDecorated = true;
    }
    QDialog::showEvent(event);
    move(15, 15);
}

// The body gets all the stretch, and the button panel sits under it. "Aceptar" is the default
// button, so Enter accepts the dialog.
ButtonDialog::ButtonDialog(QWidget *parent) : ModalDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_body = new QWidget(this);
    layout->addWidget(m_body, 1);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("paneldialogo1"));
    auto *row = new QHBoxLayout(m_panel);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), m_panel);
    m_cancel->setObjectName(QStringLiteral("btncancelar"));
    m_ok = new QPushButton(QStringLiteral("Aceptar"), m_panel);
    m_ok->setObjectName(QStringLiteral("btnaceptar"));
    m_ok->setDefault(true);
    // "Aceptar | Cancelar", as in every dialog of the system.
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    row->addStretch();
    layout->addWidget(m_panel);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Qt::Window makes this a top-level window even when it has a parent, and closing it deletes it.
PlainWindow::PlainWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

// ---- state caption

StateCaption::StateCaption(DataSource *source, QWidget *parent) : QLabel(parent)
{
    // The text is bold red, and the background fill is switched by paintBackground.
    setObjectName(QStringLiteral("InfoLabel"));
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::red);
    setPalette(p);
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    // Each 500 ms tick flips m_on, so the yellow background comes and goes once a second.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_on = !m_on;
        paintBackground();
    });
    // The source must not be null: the constructor connects to it and reads its current state at
    // once.
    connect(source, &DataSource::stateChanged, this, &StateCaption::follow);
    follow(source->state());
}

bool StateCaption::isBlinking() const
{
    return m_timer->isActive();
}

// Blinking runs only in Edit and Insert. Starting the timer only when it is idle keeps the blink
// phase while moving between those two states. Any other state stops it and leaves the plain
// background.
void StateCaption::follow(State state)
{
    switch (state) {
    case State::Closed:
        setText(QStringLiteral("Tabla Inactiva"));
        break;
    case State::Edit:
        setText(QStringLiteral("Registro En Edición Debe Guardar o Cancelar"));
        break;
    case State::Insert:
        setText(QStringLiteral("Registro Nuevo Debe Guardar o Cancelar"));
        break;
    default:
        setText(QString());
    }
    if (state == State::Edit || state == State::Insert) {
        if (!m_timer->isActive())
            m_timer->start();
    } else {
        m_timer->stop();
        m_on = false;
    }
    paintBackground();
}

void StateCaption::paintBackground()
{
    QPalette p = palette();
    // The off colour is the application palette's Button colour, not this label's palette colour.
    p.setColor(QPalette::Window, m_on ? QColor(Qt::yellow) : QApplication::palette().color(QPalette::Button));
    setPalette(p);
}

// ---- decoration

namespace {

// One Decorator is created per decorate call, as a child of the root. Wheel events reach a view's
// viewport, so m_grids maps each viewport back to its view.
class Decorator : public QObject
{
public:
    using QObject::QObject;

    void attachGrid(QAbstractItemView *view)
    {
        m_grids.insert(view->viewport(), view);
        view->viewport()->installEventFilter(this);
        // The view itself is filtered too, because key presses reach the view, not its viewport.
        view->installEventFilter(this);
        if (auto *table = qobject_cast<QTableView *>(view)) {
            // Names are read whole: columns take the width of their content
            // whenever the rows are loaded again.
            if (QAbstractItemModel *model = table->model()) {
                auto fit = [table] {
                    table->resizeColumnsToContents();
                };
                // Columns are fitted again after each reset or layout change of the model, and
                // once at once. A model set on the table later is not connected.
                connect(model, &QAbstractItemModel::modelReset, table, fit);
                connect(model, &QAbstractItemModel::layoutChanged, table, fit);
                fit();
            }
            // A table with "ownTitleClick" set keeps its own header click handling.
            if (!table->property("ownTitleClick").toBool()) {
                QHeaderView *header = table->horizontalHeader();
                header->setSectionsClickable(true);
                connect(header, &QHeaderView::sectionClicked, table, [table](int column) { sortByTitle(table, column); });
            }
        }
        // Without "ownDrawing", rows alternate white and a light pink. Selection is drawn white
        // with black text, so a selected row looks like a plain row.
        if (!view->property("ownDrawing").toBool()) {
            view->setAlternatingRowColors(true);
            QPalette p = view->palette();
            p.setColor(QPalette::AlternateBase, QColor(249, 236, 238));
            p.setColor(QPalette::Base, Qt::white);
            p.setColor(QPalette::Text, Qt::black);
            p.setColor(QPalette::Highlight, Qt::white);
            p.setColor(QPalette::HighlightedText, Qt::black);
            view->setPalette(p);
        }
    }

    // The last sort is kept in the table's "sortColumn" and "sortAscending" properties. For
    // example, a first click on column 2 sorts ascending, a second one descending, and a third
    // ascending again. On a fresh table, column 0 reads as column 0 but not ascending, so it
    // starts ascending too.
    static void sortByTitle(QTableView *table, int column)
    {
        QAbstractItemModel *model = table->model();
        if (!model)
            return;
        // Ascending first; the same title again flips the order.
        const bool wasAscending = table->property("sortColumn").toInt() == column
            && table->property("sortAscending").toBool();
        const Qt::SortOrder order = wasAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
        model->sort(column, order);
        table->setProperty("sortColumn", column);
        table->setProperty("sortAscending", order == Qt::AscendingOrder);
        table->horizontalHeader()->setSortIndicatorShown(true);
        table->horizontalHeader()->setSortIndicator(column, order);
    }

    // The new row is clamped to the model's rows. With no current index the count starts from row
    // 0, so a delta of 2 gives row 2. A DataSource set in the view's "dataSource" property follows
    // the row, and a RuleError from it is ignored, leaving the grid moved anyway.
    static void moveRows(QAbstractItemView *view, int delta)
    {
        QAbstractItemModel *model = view->model();
        if (!model || model->rowCount() == 0)
            return;
        const QModelIndex cur = view->currentIndex();
        const int row = qBound(0, (cur.isValid() ? cur.row() : 0) + delta, model->rowCount() - 1);
        view->setCurrentIndex(model->index(row, cur.isValid() ? cur.column() : 0));
        if (auto *src = qobject_cast<DataSource *>(view->property("dataSource").value<QObject *>())) {
            try {
                src->setCurrentRow(row);
            } catch (const RuleError &) {
            }
        }
    }

    // A wheel turn away from the user (negative y) moves two rows down, and the opposite turn two
    // rows up; the event is consumed, so the grid does not scroll. Enter posts an editing source
    // and then moves one row down. A failed post shows its message and keeps the row.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            if (QAbstractItemView *view = m_grids.value(watched)) {
                moveRows(view, static_cast<QWheelEvent *>(event)->angleDelta().y() < 0 ? 2 : -2);
                view->viewport()->update();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *view = qobject_cast<QAbstractItemView *>(watched);
            if (view && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !view->property("ownKeyPress").toBool()) {
                if (auto *src = qobject_cast<DataSource *>(view->property("dataSource").value<QObject *>());
                    src && src->isEditing()) {
                    try {
                        src->post();
                    } catch (const RuleError &e) {
                        messageBox(view->window(), e.message());
                        return true;
                    }
                }
                moveRows(view, 1);
                return true;
            }
        }
        return false;
    }

private:
    QHash<QObject *, QAbstractItemView *> m_grids;
};

// A box with special value text shows that text at its minimum date, so such a box at its minimum
// counts as empty.
bool isNullDate(const QDateEdit *edit)
{
    return !edit->specialValueText().isEmpty() && edit->date() == edit->minimumDate();
}

// Entering a box selects its whole text, by mouse as by keyboard, so what is
// typed replaces the value instead of joining it (a click before "0.00" and
// "3500" typed must not give 35,000.00). A date box keeps what is typed as
// plain text until Enter, Tab or leaving the box and only then reads it as
// a date, with or without separators; a text that is no date is refused
// with a message and the box keeps its date. The calendar opens at the
// box's date or, when empty, at today's month, and marks today.
class EntryBehaviour : public QObject
{
public:
    using QObject::QObject;

    void attach(QWidget *w)
    {
        // The widget itself is filtered for focus, mouse and key events.
        w->installEventFilter(this);
        if (auto *box = qobject_cast<QAbstractSpinBox *>(w)) {
            // The clicks land on the box's own edit.
            if (auto *inner = box->findChild<QLineEdit *>()) {
                m_owner.insert(inner, box);
                inner->installEventFilter(this);
            }
        }
        // The calendar popup is filtered for its Show event, where it is opened at the right month
        // and today is marked again.
        if (auto *date = qobject_cast<QDateEdit *>(w); date && date->calendarPopup()) {
            QCalendarWidget *calendar = date->calendarWidget();
            m_calendars.insert(calendar, date);
            calendar->installEventFilter(this);
            markToday(calendar);
        }
    }

    // A date still being typed is read now.
    void finish(QDateEdit *date)
    {
        if (m_typing.contains(date))
            finishTyping(date);
    }

    // Every branch returns false except two: dateKey's result for key presses on date boxes, and
    // an early false on releases while a date is being typed. Otherwise the widgets handle every
    // event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            auto *w = qobject_cast<QWidget *>(watched);
            // The inner edits of spin boxes are skipped here, because their box receives its own
            // focus event.
            if (!w || m_owner.contains(watched))
                break;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // A mouse click would move the cursor and undo a selection made now, so the selection
            // waits for the release. Other focus reasons select on the next turn of the event
            // loop, after the widget's own focus handling. Returning from a popup or from another
            // window selects nothing.
            if (reason == Qt::MouseFocusReason)
                m_clicked.insert(w);   // selected once the click is over
            else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                QTimer::singleShot(0, w, [w] { selectWhole(w); });
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click into the text keeps typing; the arrow (on the box
            // itself) opens the calendar over the date the box holds.
            if (auto *date = qobject_cast<QDateEdit *>(watched); date && m_typing.contains(date))
                cancelTyping(date);
            break;
        case QEvent::MouseButtonRelease: {
            // A release on a spin box's inner edit counts as a release on the box.
            QWidget *w = m_owner.contains(watched) ? m_owner.value(watched) : qobject_cast<QWidget *>(watched);
            if (auto *date = qobject_cast<QDateEdit *>(w); date && m_typing.contains(date))
                return false;
            if (w && m_clicked.remove(w))
                selectWhole(w);
            else if (auto *stamp = qobject_cast<QDateTimeEdit *>(w); stamp && !stamp->isReadOnly()) {
                // A click into a date already being edited picks the day,
                // month or year under the mouse, to be typed over.
                auto *date = qobject_cast<QDateEdit *>(w);
                if (!(date && isNullDate(date)))
                    stamp->setSelectedSection(stamp->currentSection());
            }
            break;
        }
        case QEvent::FocusOut:
            m_clicked.remove(qobject_cast<QWidget *>(watched));
            if (auto *date = qobject_cast<QDateEdit *>(watched); date && m_typing.contains(date)) {
                // Focus leaves for the popup when the calendar opens, so the typed text is dropped
                // and the calendar shows the stored date. Any other loss of focus reads the text.
                if (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
                    cancelTyping(date);
                else
                    finishTyping(date);
            }
            break;
        case QEvent::KeyPress:
            // Every key on a date box goes through dateKey, which decides whether the box sees it.
            if (auto *date = qobject_cast<QDateEdit *>(watched))
                return dateKey(date, static_cast<QKeyEvent *>(event));
            break;
        case QEvent::Show:
            if (QDateEdit *date = m_calendars.value(watched)) {
                auto *calendar = static_cast<QCalendarWidget *>(watched);
                markToday(calendar);
                if (isNullDate(date)) {
                    const QDate today = QDate::currentDate();
                    calendar->setCurrentPage(today.year(), today.month());
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The typed text is held here, together with the validator taken off the box's edit while
    // typing, so partial text such as "3011" is accepted. QPointer turns null if that validator is
    // destroyed in the meantime.
    struct Typing
    {
        QString text;
        QPointer<const QValidator> validator;
    };

    // Disabled widgets are left alone. Date and time boxes select their first section, but an
    // empty date box gets no selection, and other boxes and line edits select all their text
    // unless read-only.
    static void selectWhole(QWidget *w)
    {
        if (!w->isEnabled())
            return;
        if (auto *stamp = qobject_cast<QDateTimeEdit *>(w)) {
            // Dates and times are typed over from their first section on.
            auto *date = qobject_cast<QDateEdit *>(w);
            if (!stamp->isReadOnly() && !(date && isNullDate(date)))
                stamp->setSelectedSection(stamp->sectionAt(0));
            return;
        }
        if (auto *box = qobject_cast<QAbstractSpinBox *>(w)) {
            if (!box->isReadOnly())
                box->selectAll();
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !edit->isReadOnly())
            edit->selectAll();
    }

    // The "todayMarked" property remembers the day marked last. When the date has changed since
    // then, that day's format is cleared before today is marked.
    static void markToday(QCalendarWidget *calendar)
    {
        const QDate today = QDate::currentDate();
        if (calendar->property("todayMarked").toDate() == today)
            return;
        if (const QDate before = calendar->property("todayMarked").toDate(); before.isValid())
            calendar->setDateTextFormat(before, QTextCharFormat());
        QTextCharFormat mark;
        mark.setFontWeight(QFont::Bold);
        mark.setForeground(QColor(0, 0, 128));
        mark.setBackground(QColor(255, 236, 150));
        calendar->setDateTextFormat(today, mark);
        calendar->setProperty("todayMarked", today);
    }

    // The check passes only for a single digit, '/', '-' or '.'.
    static bool isDateCharacter(const QString &text)
    {
        if (text.size() != 1)
            return false;
        const QChar c = text.front();
        return c.isDigit() || c == u'/' || c == u'-' || c == u'.';
    }

    // A full date matches either as eight digits, such as "30112026", or as day and month of one
    // or two digits with a four-digit year, such as "1/2/2026" or "30-11-2026". "301120" does not
    // match.
    static bool isWholeDate(const QString &text)
    {
        static const QRegularExpression whole(QStringLiteral("^(\\d{8}|\\d{1,2}[/.-]\\d{1,2}[/.-]\\d{4})$"));
        return whole.match(text).hasMatch();
    }

    // The date box's own edit shows the typed text as it stands; the box's
    // section parser must not see it until it is read as a whole.
    void showTyped(QDateEdit *date)
    {
        auto *edit = date->findChild<QLineEdit *>();
        if (!edit)
            return;
        // Signals are blocked, so the box's own parser never reacts to the half-typed text.
        const QSignalBlocker block(edit);
        edit->setText(m_typing.value(date).text);
        edit->setCursorPosition(edit->text().size());
    }

    // A date box that has no inner edit never enters typing.
    void startTyping(QDateEdit *date)
    {
        auto *edit = date->findChild<QLineEdit *>();
        if (!edit)
            return;
        m_typing.insert(date, {QString(), edit->validator()});
        edit->setValidator(nullptr);
        // The destroyed connection is made once per box, so a box deleted while typing leaves no
        // entry behind.
        if (!m_watchedDates.contains(date)) {
            m_watchedDates.insert(date);
            connect(date, &QObject::destroyed, this, [this, date] {
                m_typing.remove(date);
                m_watchedDates.remove(date);
            });
        }
    }

    // Ends typing without reading the text: the box shows its date again.
    void cancelTyping(QDateEdit *date)
    {
        // The saved validator goes back on before setDate, so the box's own text is validated as
        // usual again.
        const Typing typing = m_typing.take(date);
        if (auto *edit = date->findChild<QLineEdit *>())
            edit->setValidator(typing.validator);
        date->setDate(date->date());   // writes the date's text back
    }

    // Empty text clears a box that can be blank, setting it to its minimum, and keeps the date of
    // any other box. Parsed text counts only when it falls within the box's range. When the box
    // can be blank, its minimum is refused as well, because that value means empty. Any other text
    // restores the date and shows a warning.
    void finishTyping(QDateEdit *date)
    {
        const Typing typing = m_typing.take(date);
        if (auto *edit = date->findChild<QLineEdit *>())
            edit->setValidator(typing.validator);
        const QString typed = typing.text.trimmed();
        const bool blankAllowed = !date->specialValueText().isEmpty();
        if (typed.isEmpty()) {
            date->setDate(blankAllowed ? date->minimumDate() : date->date());
            return;
        }
        // The current date is passed as the reference date for parsing.
        const QDate parsed = text::parseTypedDate(typed, QDate::currentDate());
        const bool inRange = parsed.isValid() && parsed >= date->minimumDate() && parsed <= date->maximumDate()
            && !(blankAllowed && parsed == date->minimumDate());
        if (inRange) {
            date->setDate(parsed);
            return;
        }
        date->setDate(date->date());
        messageBox(date->window(),
                   QStringLiteral("La fecha \"%1\" no es válida. Escriba el día, el mes y el año, por ejemplo 30/11/2026 o 30112026.")
                       .arg(typed),
                   QMessageBox::Ok, QMessageBox::Warning);
    }

    // The result is true when the key was used and the box must not see it. Outside typing, only a
    // digit pressed without Ctrl or Alt starts a date, and that digit then falls through to the
    // character branch. For example, typing 3, 0, 1, 1, 2, 0, 2, 6 reads the date as soon as the
    // eighth digit arrives.
    bool dateKey(QDateEdit *date, QKeyEvent *key)
    {
        if (date->isReadOnly())
            return false;
        const bool typing = m_typing.contains(date);
        if (!typing) {
            // A digit starts a new date; separators alone start nothing.
            const QString text = key->text();
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier) || text.size() != 1 || !text.front().isDigit())
                return false;
            startTyping(date);
        }
        switch (key->key()) {
        case Qt::Key_Backspace:
            // Backspace on empty typed text leaves it empty, and typing stays on.
            m_typing[date].text.chop(1);
            showTyped(date);
            return true;
        case Qt::Key_Escape:
            cancelTyping(date);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finishTyping(date);
            return false;   // the box and its window see Enter as usual
        default:
            break;
        }
        if (isDateCharacter(key->text()) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Typed text is capped at 12 characters. Date characters beyond that are consumed but
            // dropped.
            if (m_typing.value(date).text.size() < 12)
                m_typing[date].text += key->text();
            showTyped(date);
            // A date whose four-digit year is typed is whole: nothing can
            // follow it, so it is read at once.
            if (isWholeDate(m_typing.value(date).text))
                finishTyping(date);
            return true;
        }
        // Keys without text include arrows, page keys and function keys. Like Tab, they read the
        // date first and are then passed on.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->text().isEmpty()) {
            // Moving on (Tab, arrows, page keys) reads the date first.
            finishTyping(date);
            return false;
        }
        return true;   // letters and the like are not part of a date
    }

    // m_calendars maps each calendar popup to its date box.
    QHash<QObject *, QDateEdit *> m_calendars;
    QHash<QObject *, QAbstractSpinBox *> m_owner;   // a spin box's own edit -> the box
    // This set holds the widgets focused by a mouse click whose release is still pending, since
    // they get their whole-text selection only then.
    QSet<QWidget *> m_clicked;
    QHash<QDateEdit *, Typing> m_typing;
    QSet<QDateEdit *> m_watchedDates;
};

} // namespace

// The "entriesDecorated" property limits each root to one EntryBehaviour, even though both
// ModalDialog and decorate call this. Only widgets already present are attached, and a spin box's
// inner edit is reached through its box.
void decorateEntries(QWidget *root)
{
    if (root->property("entriesDecorated").toBool())
        return;
    root->setProperty("entriesDecorated", true);
    auto *behaviour = new EntryBehaviour(root);
    const auto boxes = root->findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *b : boxes)
        behaviour->attach(b);
    const auto edits = root->findChildren<QLineEdit *>();
    for (QLineEdit *e : edits) {
        // A spin box's own edit follows its box.
        if (e->parent() && e->parent()->inherits("QAbstractSpinBox"))
            continue;
        behaviour->attach(e);
    }
}

// A single date box gets its own behaviour. The object name lets finishTypedDate find that
// behaviour among the box's direct children.
void decorateDateBox(QDateEdit *box)
{
    auto *behaviour = new EntryBehaviour(box);
    behaviour->setObjectName(QStringLiteral("tecleoDeFecha"));
    behaviour->attach(box);
}

// Text still being typed in the box is read into its date now. A box without a behaviour named
// this way is left as it is.
void finishTypedDate(QDateEdit *box)
{
    if (QObject *behaviour = box->findChild<QObject *>(QStringLiteral("tecleoDeFecha"), Qt::FindDirectChildrenOnly))
        static_cast<EntryBehaviour *>(behaviour)->finish(box);
}

// Only item views not placed directly in a DataGrid and whose "tag" property is 0 or unset get
// grid behaviour. The fonts, the grid filters and the entry behaviour are all applied under this
// root.
void decorate(QWidget *root)
{
    QFont f = root->font();
    f.setFamily(QStringLiteral("Tahoma"));
    root->setFont(f);
    auto *decorator = new Decorator(root);
    const auto views = root->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *v : views) {
        // The data grid sorts and colours its rows itself.
        if (qobject_cast<DataGrid *>(v->parentWidget()))
            continue;
        if (v->property("tag").toInt() == 0)
            decorator->attachGrid(v);
    }
    decorateEntries(root);
}

} // namespace nomivar::ui
