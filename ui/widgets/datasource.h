#pragma once
#include "db/core/dataset.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace nomivar::ui {

// Presents a Dataset to the widgets of a window: every operation made
// through it announces the change, so toolbars, bound fields and state
// captions follow the dataset. Several windows may share one source.
// Operations throw what the dataset throws (RuleError, DbError).
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(db::Dataset *dataset, QObject *parent = nullptr);

    void setDataset(db::Dataset *dataset);
    db::Dataset *dataset() const { return m_dataset; }
    db::Dataset::State state() const;
    bool isEditing() const;

    void open();
    void close();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove();
    void setCurrentRow(int row);
    bool next();
    // Puts a browsing record in edit state first.
    void setValue(const QString &field, const QVariant &value);

    // Announces a change made on the dataset directly.
    void notify();

signals:
    void stateChanged(nomivar::db::Dataset::State state);
    void dataChanged();

private:
    template <class F>
    void run(F &&f);

    db::Dataset *m_dataset = nullptr;
    db::Dataset::State m_lastState = db::Dataset::State::Closed;
};

// Binds edit widgets to fields of a DataSource: the widgets show the current
// record, and typing into one puts the record in edit state and writes the
// field. A refusal (a hook's RuleError) is shown and the widget goes back to
// the record's value.
class FieldBinder : public QObject
{
    Q_OBJECT
public:
    explicit FieldBinder(DataSource *source, QObject *parent = nullptr);

    void bind(QLineEdit *edit, const QString &field);
    void bind(QPlainTextEdit *edit, const QString &field);
    // Ticked is 1, not ticked is 0.
    void bind(QCheckBox *box, const QString &field);
    void bind(QSpinBox *box, const QString &field);
    void bind(QDoubleSpinBox *box, const QString &field);
    void bind(QDateEdit *edit, const QString &field);

    // Shows the current record in every bound widget.
    void load();

private:
    struct Binding
    {
        QPointer<QWidget> widget;
        QString field;
        std::function<void(const QVariant &)> show;
    };
    void write(const QString &field, const QVariant &value);

    DataSource *m_source;
    QList<Binding> m_bindings;
    bool m_loading = false;
};

} // namespace nomivar::ui
