#pragma once
#include "ui/widgets/datasource.h"

#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QAction;
class QFrame;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolBar;
class QVBoxLayout;

class QDateEdit;

namespace nomivar::ui {

class ChildWindow;

// The tab bar of child windows over the area that shows them. A child's tab
// is found by the child's caption; the bar is hidden while no child is open.
class ChildArea : public QWidget
{
    Q_OBJECT
public:
    explicit ChildArea(QWidget *parent = nullptr);

    QTabBar *tabBar() const { return m_tabs; }
    QStackedWidget *stack() const { return m_stack; }
    // Shown while no child window is open.
    void setBackground(QWidget *background);

    QList<ChildWindow *> children() const;
    ChildWindow *childByCaption(const QString &caption) const;

    // Selects the tab with `child`'s caption (adding it when missing) and
    // shows the child.
    void makeCurrent(ChildWindow *child);
    void removeTab(const QString &caption);
    // Closes every child window; each runs its own close handling. False
    // when one of them stayed open (the operator cancelled its closing).
    bool closeAll();
    // Closes every child window, dropping unsaved changes without asking.
    void discardAll();

private:
    int tabIndex(const QString &caption) const;
    void showTab(int index);

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_background = nullptr;
};

// Tabbed child window of the main window. Freed when it closes.
class ChildWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ChildWindow(ChildArea *area);
    ChildArea *area() const { return m_area; }
    // Shows the window and makes its tab current.
    void activate();

    // The window's data sources holding a record in edit or insert.
    virtual QList<DataSource *> unsavedSources() const;
    // Asks "¿Desea guardar los cambios?" when a record is pending: Sí saves
    // (false when the save is refused), No cancels the changes, Cancelar
    // keeps the window open (false). True when nothing is pending.
    bool settleUnsaved();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<ChildArea> m_area;
    bool m_decorated = false;
};

// Tabbed child window without toolbar.
class PlainChildWindow : public ChildWindow
{
    Q_OBJECT
public:
    using ChildWindow::ChildWindow;
};

// Tabbed record window: the record toolbar over the data source ds1.
class RecordWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit RecordWindow(ChildArea *area);

    void setDataSource(DataSource *source);
    DataSource *ds1() const { return m_ds1; }
    // Actions by name: new, save, properties, delete, cancel, refresh,
    // popmenu, copiar, buscar, imprimir.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QToolBar *toolBar() const { return m_toolBar; }
    // Where a concrete window puts its controls.
    QWidget *body() const { return m_body; }

    // Hides an action and its button for good (the tag switch cannot show it).
    void hideAction(const QString &name);
    void showAction(const QString &name);

    // ds1 (also when it is shared) and the window's own sources.
    QList<DataSource *> unsavedSources() const override;

public:
    virtual void newRecord();
    virtual void saveRecord();
    virtual void cancelRecord();
    virtual void deleteRecord();
    virtual void refreshRecords();
    virtual void search() {}

protected:
    void updateToolBar();

private:
    QAction *addAction(const QString &name, const QString &caption, const QString &hint, const QKeySequence &key, int tag);

    QPointer<DataSource> m_ds1;
    QHash<QString, QAction *> m_actions;
    QToolBar *m_toolBar = nullptr;
    QWidget *m_body = nullptr;
};

// Modal dialog placed at 15, 15 of the screen whenever it is shown.
class ModalDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ModalDialog(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_entriesDecorated = false;
};

// Modal dialog with "Aceptar" and "Cancelar" along the bottom.
class ButtonDialog : public ModalDialog
{
    Q_OBJECT
public:
    explicit ButtonDialog(QWidget *parent = nullptr);
    QWidget *body() const { return m_body; }
    QPushButton *btnaceptar() const { return m_ok; }
    QPushButton *btncancelar() const { return m_cancel; }

private:
    QWidget *m_body = nullptr;
    QFrame *m_panel = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Plain window; its close button closes it.
class PlainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PlainWindow(QWidget *parent = nullptr);
};

// The blinking state caption of the small record windows (InfoLabel).
class StateCaption : public QLabel
{
    Q_OBJECT
public:
    explicit StateCaption(DataSource *source, QWidget *parent = nullptr);
    bool isBlinking() const;
    bool isHighlighted() const { return m_on; }

private:
    void follow(db::Dataset::State state);
    void paintBackground();

    QTimer *m_timer = nullptr;
    bool m_on = false;
};

// Applies the common look and behaviour to a window and every control in
// it: Tahoma; in grids, title-click sorting (ascending, then descending),
// alternate row colours, Enter saves and moves on, the wheel moves two
// rows; edit boxes select their text when entered. A grid with the
// property "tag" other than 0 is left alone; a grid may carry its DataSource
// in the property "dataSource".
void decorate(QWidget *root);

// Only the entry behaviour of decorate(): amount, number and text boxes
// select their whole text when entered by mouse or keyboard; date boxes
// accept dd/MM/yyyy typed into them, empty or not, and open their calendar
// at the box's date or today. Once per root; for dialogs outside the
// window templates.
void decorateEntries(QWidget *root);
// The same for one date box made later, such as a grid cell's editor; the
// box owns what it needs.
void decorateDateBox(QDateEdit *box);
// Reads at once a date still being typed into a box decorated by
// decorateDateBox (a cell editor about to hand its date to the grid);
// nothing happens when nothing is being typed.
void finishTypedDate(QDateEdit *box);

} // namespace nomivar::ui
