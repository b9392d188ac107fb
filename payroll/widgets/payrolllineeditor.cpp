#include "payroll/widgets/payrolllineeditor.h"
#include "base/core/errors.h"
#include "payroll/widgets/linelist.h"
#include "ui/widgets/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nomivar::payroll {

using State = db::Dataset::State;

namespace {

const QDate kNoDate(1900, 1, 1);

QVariant nullOf(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

// A column of label/box rows.
class Column
{
public:
    explicit Column(QGridLayout *grid) : m_grid(grid) {}
    void add(const QString &label, QWidget *box)
    {
        auto *l = new QLabel(label);
        l->setBuddy(box);
        m_grid->addWidget(l, m_row, 0);
        m_grid->addWidget(box, m_row++, 1);
    }
    void note(const QString &text)
    {
        auto *l = new QLabel(text);
        m_grid->addWidget(l, m_row++, 0, 1, 2);
    }
    void widget(QWidget *w) { m_grid->addWidget(w, m_row++, 0, 1, 2); }
    void stretch() { m_grid->setRowStretch(m_row, 1); }

private:
    QGridLayout *m_grid;
    int m_row = 0;
};

} // namespace

PayrollLineEditor::PayrollLineEditor(ui::DataSource *lines, QWidget *parent) : QDialog(parent), m_lines(lines)
{
    setObjectName(QStringLiteral("PayrollLineEditor"));
    setWindowTitle(QStringLiteral("Recibos de Planilla"));
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    auto *leftGrid = new QGridLayout;
    auto *midGrid = new QGridLayout;
    auto *rightGrid = new QGridLayout;
    columns->addLayout(leftGrid);
    columns->addSpacing(12);
    columns->addLayout(midGrid);
    columns->addSpacing(12);
    columns->addLayout(rightGrid);

    Column left(leftGrid);
    left.add(QStringLiteral("Código"), addEdit(QStringLiteral("DETPLAID"), Kind::Whole, true));
    left.add(QStringLiteral("&Empleado"), addEdit(QStringLiteral("bPersonal"), Kind::Text, true));
    left.add(QStringLiteral("Puesto"), addEdit(QStringLiteral("bPuesto"), Kind::Text, true));
    left.add(QStringLiteral("Horas Extras Trab."), addEdit(QStringLiteral("HorasExtras"), Kind::Whole));
    left.add(QStringLiteral("Per/Días Base"), addEdit(QStringLiteral("PerBase"), Kind::Amount));
    left.add(QStringLiteral("Per/Dias Trabajados"), addEdit(QStringLiteral("PerTrab"), Kind::Amount));
    {
        auto *factors = new QWidget;
        auto *g = new QGridLayout(factors);
        g->setContentsMargins(0, 0, 0, 0);
        auto *fb = addEdit(QStringLiteral("FactorBase"), Kind::Whole);
        auto *ft = addEdit(QStringLiteral("FactorTrabajo"), Kind::Whole);
        auto *lb = new QLabel(QStringLiteral("Factor/Días base"));
        auto *lt = new QLabel(QStringLiteral("Factor/Días trabajados"));
        lb->setBuddy(fb);
        lt->setBuddy(ft);
        g->addWidget(lb, 0, 0);
        g->addWidget(fb, 0, 1);
        g->addWidget(lt, 1, 0);
        g->addWidget(ft, 1, 1);
        auto *note = new QLabel(QStringLiteral("Días y Periodos Base y\ntrabajados solo para los \nque están por periodos ==>"));
        note->setObjectName(QStringLiteral("factorNote"));
        g->addWidget(note, 0, 2, 2, 1);
        left.widget(factors);
    }
    left.note(QStringLiteral("Solo aplica si el Cálculo del % es Manual"));
    left.add(QStringLiteral("Igss Laboral"), addEdit(QStringLiteral("pIgss"), Kind::Amount));
    left.add(QStringLiteral("Irtra"), addEdit(QStringLiteral("pIrtra"), Kind::Amount));
    left.add(QStringLiteral("Intecap"), addEdit(QStringLiteral("pIntecap"), Kind::Amount));
    m_manual = new QCheckBox(QStringLiteral("CalculoManual"));
    left.widget(m_manual);
    m_altas = new QComboBox;
    m_altas->addItems({QString(), QStringLiteral("A"), QStringLiteral("B")});
    left.add(QStringLiteral("Altas"), m_altas);
    {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        m_fechaAltas = new QDateEdit;
        m_fechaAltas->setCalendarPopup(true);
        m_fechaAltas->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        m_fechaAltas->setMinimumDate(kNoDate);
        m_fechaAltas->setSpecialValueText(QStringLiteral(" "));
        m_quitar = new QPushButton(QStringLiteral("<=== Quitar"));
        m_quitar->setAutoDefault(false);
        h->addWidget(m_fechaAltas, 1);
        h->addWidget(m_quitar);
        left.add(QStringLiteral("FechaAltas"), row);
    }
    m_nota = new QPlainTextEdit;
    m_nota->setMaximumHeight(60);
    left.add(QStringLiteral("Notas:"), m_nota);
    left.stretch();

    Column mid(midGrid);
    mid.add(QStringLiteral("&Sueldo Base"), addEdit(QStringLiteral("iBase"), Kind::Amount));
    mid.add(QStringLiteral("Sueldo Ordinario"), addDerived(QStringLiteral("cOrdi")));
    mid.add(QStringLiteral("Monto Extraordinario"), addDerived(QStringLiteral("cExtra")));
    mid.add(QStringLiteral("Total Salario Bruto"), addDerived(QStringLiteral("cBruto")));
    mid.add(QStringLiteral("Vacaciones"), addEdit(QStringLiteral("iVacaciones"), Kind::Amount));
    mid.add(QStringLiteral("Bonificación (Dto. 37-2001)"), addEdit(QStringLiteral("iBonifi"), Kind::Amount));
    mid.add(QStringLiteral("Aguinaldo"), addEdit(QStringLiteral("iAguinaldo"), Kind::Amount));
    mid.add(QStringLiteral("Bono 14"), addEdit(QStringLiteral("iBono14"), Kind::Amount));
    mid.add(QStringLiteral("Otros Devengos"), addEdit(QStringLiteral("iOtrosIng"), Kind::Amount));
    mid.add(QStringLiteral("Otras bonificaciones"), addEdit(QStringLiteral("iOtBonifi"), Kind::Amount));
    mid.add(QStringLiteral("Total Devengado"), addDerived(QStringLiteral("Dev")));
    mid.stretch();

    Column right(rightGrid);
    right.add(QStringLiteral("&Anticipos"), addEdit(QStringLiteral("eAnticipos"), Kind::Amount));
    right.add(QStringLiteral("Préstamos"), addEdit(QStringLiteral("ePrestamos"), Kind::Amount));
    right.add(QStringLiteral("Descuentos Legales"), addEdit(QStringLiteral("eDescLey"), Kind::Amount));
    right.add(QStringLiteral("Descuentos Colegio"), addEdit(QStringLiteral("eDescCol"), Kind::Amount));
    right.add(QStringLiteral("Descuentos Campamento"), addEdit(QStringLiteral("eDescCamp"), Kind::Amount));
    right.add(QStringLiteral("Total Descuentos"), addDerived(QStringLiteral("cOtrosDesc")));
    right.add(QStringLiteral("Cuota Laboral IGSS"), addDerived(QStringLiteral("cLab")));
    right.add(QStringLiteral("ISR"), addEdit(QStringLiteral("eISR"), Kind::Amount));
    right.add(QStringLiteral("Total Deducciones"), addDerived(QStringLiteral("Ded")));
    right.add(QStringLiteral("Transferencia Bancaria"), addEdit(QStringLiteral("Transferencia"), Kind::Text));
    auto *net = addDerived(QStringLiteral("Net"));
    QFont bold = net->font();
    bold.setBold(true);
    net->setFont(bold);
    right.add(QStringLiteral("NETO A RECIBIR"), net);
    right.stretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("Guardar"));
    m_cancel = new QPushButton(QStringLiteral("Cancelar"));
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    outer->addLayout(buttons);
    m_status = new ui::StateCaption(lines, this);
    m_status->setMinimumHeight(20);
    outer->addWidget(m_status);

    connect(m_ok, &QPushButton::clicked, this, &PayrollLineEditor::accept);
    connect(m_cancel, &QPushButton::clicked, this, &PayrollLineEditor::reject);
    connect(m_quitar, &QPushButton::clicked, this, &PayrollLineEditor::quitarAltas);
    connect(m_manual, &QCheckBox::clicked, this,
            [this](bool on) { write(QStringLiteral("CalculoManual"), on ? 1 : 0, m_manual); });
    connect(m_altas, &QComboBox::activated, this, [this](int i) {
        const QString t = m_altas->itemText(i);
        write(QStringLiteral("Altas"), t.isEmpty() ? nullOf(QMetaType::QString) : QVariant(t), m_altas);
    });
    connect(m_fechaAltas, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        write(QStringLiteral("FechaAltas"), d == kNoDate ? nullOf(QMetaType::QDate) : QVariant(d), m_fechaAltas);
    });
    connect(m_nota, &QPlainTextEdit::textChanged, this,
            [this] { write(QStringLiteral("Nota"), m_nota->toPlainText(), m_nota); });
    connect(lines, &ui::DataSource::dataChanged, this, &PayrollLineEditor::load);

    load();
    ui::decorate(this);
    resize(sizeHint().expandedTo(QSize(1000, 560)));
}

PayrollLineEditor::~PayrollLineEditor()
{
    // However the editor goes, a change it did not save does not stay pending.
    if (m_lines && m_lines->isEditing())
        m_lines->cancel();
}

QLineEdit *PayrollLineEditor::addEdit(const QString &field, Kind kind, bool readOnly)
{
    auto *e = new QLineEdit;
    e->setObjectName(field);
    e->setMinimumWidth(kind == Kind::Text ? 180 : 110);
    m_edits.insert(field, e);
    m_kinds.insert(field, kind);
    if (readOnly) {
        e->setReadOnly(true);
        return e;
    }
    if (kind == Kind::Amount) {
        auto *v = new QDoubleValidator(e);
        v->setLocale(QLocale::c());
        v->setNotation(QDoubleValidator::StandardNotation);
        e->setValidator(v);
        e->setAlignment(Qt::AlignRight);
    } else if (kind == Kind::Whole) {
        e->setValidator(new QIntValidator(e));
        e->setAlignment(Qt::AlignRight);
    }
    connect(e, &QLineEdit::textEdited, this, [this, e, field, kind](const QString &text) {
        const QString t = text.trimmed();
        if (kind == Kind::Text) {
            write(field, text, e);
            return;
        }
        bool ok = true;
        QVariant v;
        if (t.isEmpty())
            v = kind == Kind::Amount ? QVariant(0.0) : QVariant(0);
        else if (kind == Kind::Amount)
            v = QLocale::c().toDouble(t, &ok);
        else
            v = QLocale::c().toInt(t, &ok);
        // A half-typed number ("-", ".") waits for the next keystroke.
        if (ok)
            write(field, v, e);
    });
    return e;
}

QLineEdit *PayrollLineEditor::addDerived(const QString &field)
{
    auto *e = new QLineEdit;
    e->setObjectName(field);
    e->setReadOnly(true);
    e->setMinimumWidth(110);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    e->setPalette(p);
    m_derived.insert(field, e);
    return e;
}

void PayrollLineEditor::write(const QString &field, const QVariant &value, QWidget *from)
{
    if (m_loading || !m_lines)
        return;
    m_writing = from;
    try {
        m_lines->setValue(field, value);
    } catch (const RuleError &e) {
        m_writing = nullptr;
        load();
        ui::errorBox(this, e.message());
        return;
    }
    m_writing = nullptr;
}

void PayrollLineEditor::load()
{
    const db::Dataset *ds = m_lines ? m_lines->dataset() : nullptr;
    const bool hasRow = ds && ds->isOpen() && (ds->currentRow() >= 0 || ds->state() == State::Insert);
    auto value = [&](const QString &f) { return hasRow ? ds->value(f) : QVariant(); };
    m_loading = true;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        QLineEdit *e = it.value();
        e->setEnabled(hasRow);
        if (e == m_writing)
            continue;
        const QVariant v = value(it.key());
        QString text;
        if (!v.isNull() && v.isValid())
            text = m_kinds.value(it.key()) == Kind::Amount ? QString::number(v.toDouble(), 'f', 2) : v.toString();
        if (e->text() != text)
            e->setText(text);
    }
    for (auto it = m_derived.cbegin(); it != m_derived.cend(); ++it) {
        const QVariant v = value(it.key());
        it.value()->setText(v.isValid() ? formatAmount(v.toDouble()) : QString());
    }
    if (m_writing != m_manual)
        m_manual->setChecked(value(QStringLiteral("CalculoManual")).toInt() == 1);
    if (m_writing != m_altas)
        m_altas->setCurrentIndex(qMax(0, m_altas->findText(value(QStringLiteral("Altas")).toString())));
    if (m_writing != m_fechaAltas) {
        const QDate d = value(QStringLiteral("FechaAltas")).toDate();
        m_fechaAltas->setDate(d.isValid() ? d : kNoDate);
    }
    if (m_writing != m_nota && m_nota->toPlainText() != value(QStringLiteral("Nota")).toString())
        m_nota->setPlainText(value(QStringLiteral("Nota")).toString());
    for (QWidget *w : {static_cast<QWidget *>(m_manual), static_cast<QWidget *>(m_altas),
                       static_cast<QWidget *>(m_fechaAltas), static_cast<QWidget *>(m_nota),
                       static_cast<QWidget *>(m_quitar)})
        w->setEnabled(hasRow);
    m_loading = false;
}

void PayrollLineEditor::accept()
{
    if (m_lines && m_lines->isEditing()) {
        try {
            m_lines->post();
        } catch (const RuleError &e) {
            ui::messageBox(this, QStringLiteral("ERROR: ") + e.message());
            return;
        }
    }
    QDialog::accept();
}

void PayrollLineEditor::reject()
{
    if (m_lines && m_lines->isEditing())
        m_lines->cancel();
    QDialog::reject();
}

void PayrollLineEditor::quitarAltas()
{
    if (!m_lines)
        return;
    try {
        m_lines->setValue(QStringLiteral("FechaAltas"), nullOf(QMetaType::QDate));
        m_lines->setValue(QStringLiteral("Altas"), nullOf(QMetaType::QString));
        m_lines->post();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

} // namespace nomivar::payroll
