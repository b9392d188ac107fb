#include "ui/widgets/datasource.h"
#include "base/core/errors.h"
#include "ui/widgets/dialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace nomivar::ui {

using State = db::Dataset::State;

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(db::Dataset *dataset, QObject *parent) : QObject(parent), m_dataset(dataset) {}

void DataSource::setDataset(db::Dataset *dataset)
{
    m_dataset = dataset;
    notify();
}

State DataSource::state() const
{
    return m_dataset ? m_dataset->state() : State::Closed;
}

bool DataSource::isEditing() const
{
    return state() == State::Edit || state() == State::Insert;
}

template <class F>
void DataSource::run(F &&f)
{
    if (!m_dataset)
        return;
    // Announce even when the dataset refuses: a half-done operation may
    // still have moved the row or state.
    struct Announce
    {
        DataSource *s;
        ~Announce() { s->notify(); }
    } announce{this};
    f(*m_dataset);
}

void DataSource::open() { run([](db::Dataset &d) { d.open(); }); }
void DataSource::close() { run([](db::Dataset &d) { d.close(); }); }
void DataSource::insert() { run([](db::Dataset &d) { d.insert(); }); }
void DataSource::edit() { run([](db::Dataset &d) { d.edit(); }); }
void DataSource::post() { run([](db::Dataset &d) { d.post(); }); }
void DataSource::cancel() { run([](db::Dataset &d) { d.cancel(); }); }
void DataSource::remove() { run([](db::Dataset &d) { d.remove(); }); }
void DataSource::setCurrentRow(int row) { run([row](db::Dataset &d) { d.setCurrentRow(row); }); }

bool DataSource::next()
{
    bool moved = false;
    run([&moved](db::Dataset &d) { moved = d.next(); });
    return moved;
}

void DataSource::setValue(const QString &field, const QVariant &value)
{
    run([&](db::Dataset &d) {
        if (d.state() == State::Browse)
            d.edit();
        d.setValue(field, value);
    });
}

void DataSource::notify()
{
    const State s = state();
    if (s != m_lastState) {
        m_lastState = s;
        emit stateChanged(s);
    }
    emit dataChanged();
}

// ---- field binder

FieldBinder::FieldBinder(DataSource *source, QObject *parent) : QObject(parent), m_source(source)
{
    connect(source, &DataSource::dataChanged, this, &FieldBinder::load);
}

void FieldBinder::write(const QString &field, const QVariant &value)
{
    if (m_loading)
        return;
    try {
        m_source->setValue(field, value);
    } catch (const RuleError &e) {
        load();
        QWidget *w = nullptr;
        for (const Binding &b : std::as_const(m_bindings))
            if (b.field == field)
                w = b.widget;
        errorBox(w ? w->window() : nullptr, e.message());
    }
}

void FieldBinder::load()
{
    m_loading = true;
    const db::Dataset *ds = m_source->dataset();
    const bool hasRow = ds && ds->isOpen() && (ds->currentRow() >= 0 || ds->state() == State::Insert);
    for (const Binding &b : std::as_const(m_bindings)) {
        if (!b.widget)
            continue;
        b.show(hasRow ? ds->value(b.field) : QVariant());
        b.widget->setEnabled(hasRow);
    }
    m_loading = false;
}

void FieldBinder::bind(QLineEdit *edit, const QString &field)
{
    m_bindings.append({edit, field, [edit](const QVariant &v) { edit->setText(v.toString()); }});
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &t) { write(field, t); });
    load();
}

void FieldBinder::bind(QPlainTextEdit *edit, const QString &field)
{
    m_bindings.append({edit, field, [edit](const QVariant &v) {
                           if (edit->toPlainText() != v.toString())
                               edit->setPlainText(v.toString());
                       }});
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, field] { write(field, edit->toPlainText()); });
    load();
}

void FieldBinder::bind(QCheckBox *box, const QString &field)
{
    m_bindings.append({box, field, [box](const QVariant &v) { box->setChecked(v.toInt() != 0); }});
    connect(box, &QCheckBox::clicked, this, [this, field](bool on) { write(field, on ? 1 : 0); });
    load();
}

void FieldBinder::bind(QSpinBox *box, const QString &field)
{
    m_bindings.append({box, field, [box](const QVariant &v) { box->setValue(v.toInt()); }});
    connect(box, &QSpinBox::valueChanged, this, [this, field](int v) { write(field, v); });
    load();
}

void FieldBinder::bind(QDoubleSpinBox *box, const QString &field)
{
    m_bindings.append({box, field, [box](const QVariant &v) { box->setValue(v.toDouble()); }});
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, field](double v) { write(field, v); });
    load();
}

void FieldBinder::bind(QDateEdit *edit, const QString &field)
{
    m_bindings.append({edit, field, [edit](const QVariant &v) {
                           edit->setDate(v.toDate().isValid() ? v.toDate() : edit->minimumDate());
                       }});
    // The blank minimum date stands for NULL and is written back as NULL.
    connect(edit, &QDateEdit::dateChanged, this, [this, edit, field](const QDate &d) {
        const bool blank = !edit->specialValueText().isEmpty() && d == edit->minimumDate();
        // The box reading its own text again (Enter, leaving it) gives the
        // date it holds: that is no change to the record.
        if (const db::Dataset *ds = m_source->dataset(); ds && ds->isOpen() && ds->currentRow() >= 0) {
            const QVariant current = ds->value(field);
            if (blank ? current.isNull() : (!current.isNull() && current.toDate() == d))
                return;
        }
        write(field, blank ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(d));
    });
    load();
}

} // namespace nomivar::ui
