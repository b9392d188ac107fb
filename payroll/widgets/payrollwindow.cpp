#include "payroll/widgets/payrollwindow.h"
#include "payroll/widgets/loanspage.h"
#include "payroll/widgets/receiptmaildialog.h"
#include "base/core/fileerrors.h"
#include "personnel/widgets/pickers.h"
#include "base/core/errors.h"
#include "payroll/core/adjustments.h"
#include "payroll/core/banklistwriter.h"
#include "payroll/core/bonus.h"
#include "payroll/core/generation.h"
#include "payroll/core/minimumwage.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "payroll/core/vacationpay.h"
#include "payroll/widgets/isrdialogs.h"
#include "payroll/widgets/linelist.h"
#include "payroll/widgets/payrolldialogs.h"
#include "reports/widgets/reportpreview.h"
#include "payroll/widgets/payrolllineeditor.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace nomivar::payroll {

using State = db::Dataset::State;

namespace {

const QString kNoReceipts = QStringLiteral("No hay recibos que modificar...");
const QString kNoColumns = QStringLiteral("No realízó la selecciona de ninguna columna...");

// A number box over a header field: typing writes the parsed number, and
// the box being typed into keeps its text while the record follows.
void bindNumber(ui::DataSource *source, QLineEdit *edit, const QString &field, bool whole, QWidget *errorParent)
{
    if (whole)
        edit->setValidator(new QIntValidator(edit));
    else {
        auto *v = new QDoubleValidator(edit);
        v->setLocale(QLocale::c());
        v->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(v);
    }
    edit->setAlignment(Qt::AlignRight);
    auto show = [source, edit, field, whole] {
        if (edit->property("writing").toBool())
            return;
        const db::Dataset *ds = source->dataset();
        const bool hasRow = ds && ds->isOpen() && (ds->currentRow() >= 0 || ds->state() == State::Insert);
        edit->setEnabled(hasRow);
        const QVariant v = hasRow ? ds->value(field) : QVariant();
        const QString text = v.isNull() || !v.isValid() ? QString()
                             : whole                    ? QString::number(v.toInt())
                                                        : QString::number(v.toDouble(), 'f', 2);
        if (edit->text() != text)
            edit->setText(text);
    };
    QObject::connect(source, &ui::DataSource::dataChanged, edit, show);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [=](const QString &text) {
        bool ok = true;
        const QString t = text.trimmed();
        const QVariant v = t.isEmpty() ? (whole ? QVariant(0) : QVariant(0.0))
                           : whole     ? QVariant(QLocale::c().toInt(t, &ok))
                                       : QVariant(QLocale::c().toDouble(t, &ok));
        if (!ok)
            return;
        edit->setProperty("writing", true);
        try {
            source->setValue(field, v);
        } catch (const RuleError &e) {
            edit->setProperty("writing", false);
            show();
            ui::errorBox(errorParent, e.message());
            return;
        }
        edit->setProperty("writing", false);
    });
    show();
}

// A check box the operator cannot change.
void readOnlyBox(QCheckBox *box)
{
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
}

// The inclusion flag is typed or picked from "SI" and "NO".
class InclusionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("SI"), QStringLiteral("NO")});
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

enum InclusionColumn { IncCodigo, IncFecha, IncTipo, IncAnio, IncMes, IncFlag, IncSalario };

} // namespace

PayrollWindow::PayrollWindow(ui::ChildArea *area, db::Session &session) : ui::RecordWindow(area), m_session(session)
{
    setObjectName(QStringLiteral("PayrollWindow"));
    setWindowTitle(QStringLiteral("Planillas"));

    m_pla = makePlaDataset(session);
    m_pla->setParam(QStringLiteral("IDPLA"), -1);
    m_dsPla = new ui::DataSource(m_pla.get(), this);
    // A header saved with its date in a month that already has an ordinary
    // payroll: say so (see noteSameMonth).
    connect(m_dsPla, &ui::DataSource::stateChanged, this, [this, last = db::Dataset::State::Closed](db::Dataset::State state) mutable {
        const bool saved = (last == db::Dataset::State::Insert || last == db::Dataset::State::Edit) && state == db::Dataset::State::Browse;
        last = state;
        if (saved)
            noteSameMonth();
    });
    m_dsLines = new ui::DataSource(this);
    // A line saved in the editor or the grid: the review follows it.
    connect(m_dsLines, &ui::DataSource::stateChanged, this, [this](db::Dataset::State state) {
        const bool editing = state == db::Dataset::State::Edit || state == db::Dataset::State::Insert;
        const bool saved = m_linesEditing && !editing;
        m_linesEditing = editing;
        if (saved)
            followMinimumWageReview();
    });
    m_lineModel = new LineListModel(this);
    m_gau = new ProgressDialog(this);
    m_chooseFile = [](QWidget *parent) {
        QFileDialog save(parent);
        save.setObjectName(QStringLiteral("SaveDialog1"));
        save.setAcceptMode(QFileDialog::AcceptSave);
        save.setNameFilter(QStringLiteral("Formato Excel (*.CSV)"));
        save.setDefaultSuffix(QStringLiteral("CSV"));
        return save.exec() == QDialog::Accepted && !save.selectedFiles().isEmpty() ? save.selectedFiles().constFirst()
                                                                                  : QString();
    };

    showAction(QStringLiteral("buscar"));
    toolBar()->addSeparator();
    m_historic = new QAction(QStringLiteral("Histórica"), this);
    m_historic->setObjectName(QStringLiteral("historica"));
    m_historic->setToolTip(QStringLiteral("Volver histórica la planilla seleccionada"));
    m_historic->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    toolBar()->addAction(m_historic);
    connect(m_historic, &QAction::triggered, this, &PayrollWindow::toggleHistoric);
    buildPrintMenu();

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(4, 4, 4, 4);
    auto *buttons = new QHBoxLayout;
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setExclusive(true);
    const QStringList titles = {QStringLiteral("Configuración General de la Planilla"),
                                QStringLiteral("Autorización de la Planilla"), QStringLiteral("Corrección de la Planilla"),
                                QStringLiteral("Recibos Individuales Planilla")};
    for (int i = 0; i < titles.size(); ++i) {
        auto *b = new QToolButton(body());
        b->setText(titles[i]);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumHeight(28);
        m_pageGroup->addButton(b, i);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_pages = new QStackedWidget(body());
    layout->addWidget(m_pages, 1);
    for (int i = 0; i < titles.size(); ++i)
        m_pages->addWidget(new QWidget(m_pages));

    m_binder = new ui::FieldBinder(m_dsPla, this);
    buildConfiguration(m_pages->widget(Configuracion));
    buildAuthorisation(m_pages->widget(Autorizacion));
    buildCorrection(m_pages->widget(Correccion));
    buildReceipts(m_pages->widget(Recibos));

    connect(m_pageGroup, &QButtonGroup::idClicked, this, [this](int id) { showPage(Page(id)); });
    connect(m_dsPla, &ui::DataSource::dataChanged, this, &PayrollWindow::headerChanged);
    setDataSource(m_dsPla);

    // The window starts with no payroll: the header open on none, the
    // lines, totals and inclusion list empty.
    m_dsPla->open();
    reloadLines();
    reloadTotals();
    m_pageGroup->button(Configuracion)->setChecked(true);
    m_pages->setCurrentIndex(Configuracion);
    QApplication::restoreOverrideCursor();
}

PayrollWindow::~PayrollWindow()
{
    m_lineModel->setDataset(nullptr);
    m_dsLines->setDataset(nullptr);
    setDataSource(nullptr);
}

// ---- layout

void PayrollWindow::buildPrintMenu()
{
    m_printButton = new QToolButton(toolBar());
    m_printButton->setText(QStringLiteral("Impresiones"));
    m_printButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_printButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_printButton->setPopupMode(QToolButton::InstantPopup);
    m_printMenu = new QMenu(m_printButton);
    const QStringList entries = {QStringLiteral("Planilla de sueldos Formato 1"),
                                 QStringLiteral("Planilla de sueldos Formato 2"),
                                 QStringLiteral("Planilla de sueldos Formato 3"),
                                 {},
                                 QStringLiteral("Planilla de sueldos agrupada por departamentos"),
                                 QStringLiteral("Planilla de sueldos agrupada por puestos"),
                                 {},
                                 QStringLiteral("Imprimir todos los recibos de la planilla"),
                                 QStringLiteral("Imprimir Recibo seleccionado"),
                                 {},
                                 QStringLiteral("Base cálculo para planilla bono 14"),
                                 QStringLiteral("Planilla de Bono 14")};
    int report = 0;
    for (const QString &e : entries) {
        if (e.isEmpty()) {
            m_printMenu->addSeparator();
            continue;
        }
        QAction *a = m_printMenu->addAction(e);
        connect(a, &QAction::triggered, this, [this, report] { print(report); });
        ++report;
    }
    m_printButton->setMenu(m_printMenu);
    toolBar()->addWidget(m_printButton);
}

void PayrollWindow::buildConfiguration(QWidget *page)
{
    auto *outer = new QHBoxLayout(page);
    auto *left = new QGridLayout;
    outer->addLayout(left, 3);
    int row = 0;
    auto line = [this](const QString &field, int maxLength = 0, bool readOnly = false) {
        auto *e = new QLineEdit;
        e->setObjectName(field);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setReadOnly(readOnly);
        m_binder->bind(e, field);
        m_headerFields.insert(field, e);
        return e;
    };
    auto number = [this](const QString &field, bool whole = false) {
        auto *e = new QLineEdit;
        e->setObjectName(field);
        e->setMaximumWidth(90);
        bindNumber(m_dsPla, e, field, whole, this);
        m_headerFields.insert(field, e);
        return e;
    };
    auto date = [this](const QString &field) {
        auto *d = new QDateEdit;
        d->setObjectName(field);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setMinimumDate(QDate(1900, 1, 1));
        d->setSpecialValueText(QStringLiteral(" "));
        m_binder->bind(d, field);
        m_headerFields.insert(field, d);
        return d;
    };
    auto check = [this](const QString &caption, const QString &field, bool readOnly = false) {
        auto *c = new QCheckBox(caption);
        c->setObjectName(field);
        m_binder->bind(c, field);
        if (readOnly)
            readOnlyBox(c);
        m_headerFields.insert(field, c);
        return c;
    };
    auto label = [&](const QString &text, QWidget *w, int span = 1) {
        left->addWidget(new QLabel(text), row, 0);
        left->addWidget(w, row++, 1, 1, span);
    };

    label(QStringLiteral("Código"), line(QStringLiteral("IDPLA"), 0, true));
    label(QStringLiteral("Fecha"), date(QStringLiteral("FECHA")));
    label(QStringLiteral("Título de la Planilla"), line(QStringLiteral("Titulo_Planilla"), 125), 3);
    {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        auto *anio = line(QStringLiteral("Anio"), 0, true);
        auto *mes = line(QStringLiteral("Mes"), 0, true);
        anio->setMaximumWidth(70);
        mes->setMaximumWidth(50);
        h->addWidget(anio);
        h->addWidget(mes);
        h->addStretch(1);
        label(QStringLiteral("Año y mes de planilla:"), w);
    }
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("CODCATEGORIA"));
    m_category->addItems(categories());
    m_headerFields.insert(QStringLiteral("CODCATEGORIA"), m_category);
    connect(m_category, &QComboBox::activated, this, [this](int i) {
        try {
            m_dsPla->setValue(QStringLiteral("CODCATEGORIA"), m_category->itemText(i).toUpper());
        } catch (const RuleError &e) {
            headerChanged();
            ui::errorBox(this, e.message());
        }
    });
    label(QStringLiteral("Categoría de la Planilla"), m_category);
    label(QStringLiteral("Fecha inicial Bono/Aguinaldo"), date(QStringLiteral("bono_fecha_inicial")));
    label(QStringLiteral("Fecha Final Bono/Aguinaldo"), date(QStringLiteral("bono_fecha_final")));
    auto *nota = new QPlainTextEdit;
    nota->setObjectName(QStringLiteral("Nota"));
    nota->setMaximumHeight(70);
    m_binder->bind(nota, QStringLiteral("Nota"));
    m_headerFields.insert(QStringLiteral("Nota"), nota);
    label(QStringLiteral("Observaciones adicionales"), nota, 3);
    m_operado = check(QStringLiteral("¿Histórica?"), QStringLiteral("Operado"), true);
    m_operado->setAutoFillBackground(true);
    left->addWidget(m_operado, row++, 1);

    // Rates.
    left->addWidget(new QLabel(QStringLiteral("Los % de las Cuotas IGSS para Generar la Planilla son;")), row++, 0, 1, 4);
    {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(QStringLiteral("El % de Cuota Laboral IGSS es:")));
        h->addWidget(number(QStringLiteral("PorLabIGSS")));
        h->addSpacing(16);
        h->addWidget(new QLabel(QStringLiteral("IGSS Pat")));
        h->addWidget(number(QStringLiteral("pIgss")));
        h->addWidget(new QLabel(QStringLiteral("+")));
        h->addWidget(new QLabel(QStringLiteral("IRTRA")));
        h->addWidget(number(QStringLiteral("pIrtra")));
        h->addWidget(new QLabel(QStringLiteral("+")));
        h->addWidget(new QLabel(QStringLiteral("INTECAP")));
        h->addWidget(number(QStringLiteral("pIntecap")));
        h->addWidget(new QLabel(QStringLiteral("=")));
        h->addWidget(new QLabel(QStringLiteral("Total Patronal")));
        auto *total = number(QStringLiteral("PorPatIGSS"));
        h->addWidget(total);
        h->addStretch(1);
        left->addWidget(w, row++, 0, 1, 4);
    }
    left->addWidget(new QLabel(QStringLiteral("Para Calcular las Coutas IGSS se Incluye lo siguiente:")), row++, 0, 1, 4);
    {
        auto *w = new QWidget;
        auto *g = new QGridLayout(w);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(check(QStringLiteral("Se Incluye el Ordinario"), QStringLiteral("ChOrd"), true), 0, 0);
        g->addWidget(check(QStringLiteral("Se Incluye el Extraordinario"), QStringLiteral("ChExtra"), true), 0, 1);
        g->addWidget(check(QStringLiteral("También las Vacaciones"), QStringLiteral("ChVaca")), 0, 2);
        g->addWidget(check(QStringLiteral("Los Aguinaldos"), QStringLiteral("ChAgui")), 0, 3);
        g->addWidget(check(QStringLiteral("La Bonificación (Dto. 37-2001)"), QStringLiteral("ChBoni")), 1, 0);
        g->addWidget(check(QStringLiteral("Los Otros Ingresos"), QStringLiteral("ChOtros")), 1, 1);
        g->addWidget(check(QStringLiteral("El Bono 14"), QStringLiteral("ChBono14")), 1, 2);
        left->addWidget(w, row++, 0, 1, 4);
    }
    left->addWidget(new QLabel(QStringLiteral("Para Calcular el importe Extraordinario")), row++, 0, 1, 4);
    {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(QStringLiteral("El Sueldo Base se Divide en:")));
        h->addWidget(number(QStringLiteral("DiasBase"), true));
        h->addWidget(new QLabel(QStringLiteral("dias")));
        h->addSpacing(12);
        h->addWidget(new QLabel(QStringLiteral("El Resultado se Divide en: ")));
        h->addWidget(number(QStringLiteral("HorasBase"), true));
        h->addWidget(new QLabel(QStringLiteral("horas")));
        h->addSpacing(12);
        h->addWidget(new QLabel(QStringLiteral("El valor de la Hora Ordinaria se Multiplica por:")));
        h->addWidget(number(QStringLiteral("ExtrasBase")));
        h->addStretch(1);
        left->addWidget(w, row++, 0, 1, 4);
    }
    left->addWidget(new QLabel(QStringLiteral("El cálculo de aguinaldo incluye")), row++, 0, 1, 4);
    {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(check(QStringLiteral("Ag. Ordinario"), QStringLiteral("ag_ordinario")));
        h->addWidget(check(QStringLiteral("Ag. Extra"), QStringLiteral("ag_extra")));
        h->addWidget(check(QStringLiteral("Ag. Bonif. Extra"), QStringLiteral("ag_otras_boni")));
        h->addWidget(check(QStringLiteral("Ag. Bonificacion"), QStringLiteral("ag_boni")));
        h->addWidget(check(QStringLiteral("Ag. Otros Ingresos"), QStringLiteral("ag_ot_ing")));
        h->addStretch(1);
        left->addWidget(w, row++, 0, 1, 4);
    }
    {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(line(QStringLiteral("transferencia"), 225), 1);
        auto *apply = new QPushButton(QStringLiteral("Aplicar a todos los recibos"));
        m_transferButton = apply;
        connect(apply, &QPushButton::clicked, this, &PayrollWindow::applyTransfer);
        h->addWidget(apply);
        label(QStringLiteral("Número de transferencia"), w, 3);
    }
    left->setRowStretch(row, 1);

    auto *note = new QFrame;
    note->setObjectName(QStringLiteral("importante"));
    note->setFrameShape(QFrame::Box);
    auto *nl = new QVBoxLayout(note);
    auto *title = new QLabel(QStringLiteral("IMPORTANTE:"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    nl->addWidget(title);
    for (const QString &t : {QStringLiteral("Los cambios en la configuración solo tienen efecto antes de ingresar los recibos."),
                             QStringLiteral("Si ya los ingresó y necesita reconfigurar, dele clic en el botón de ACTUALIZAR en el área de")
                                 + QStringLiteral(" \"Recibos Individuales Planilla\"")}) {
        auto *l = new QLabel(t);
        l->setWordWrap(true);
        nl->addWidget(l);
    }
    nl->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(note);
    right->addStretch(1);
    outer->addLayout(right, 1);
}

void PayrollWindow::buildAuthorisation(QWidget *page)
{
    auto *g = new QGridLayout(page);
    auto field = [this](const QString &name) {
        auto *e = new QLineEdit;
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setMaximumWidth(200);
        m_binder->bind(e, name);
        m_headerFields.insert(name, e);
        return e;
    };
    g->addWidget(new QLabel(QStringLiteral("Elaborado:")), 0, 0);
    g->addWidget(field(QStringLiteral("hechopor")), 0, 1);
    const struct
    {
        const char *caption;
        const char *field;
        Approval approval;
    } stamps[] = {{"Gerencia", "aprobado", Approval::Gerencia},
                  {"Contabilidad", "verifContabilidad", Approval::Contabilidad},
                  {"Auditoría", "verifAuditoria", Approval::Auditoria}};
    int row = 1;
    for (const auto &s : stamps) {
        const QString caption = QString::fromUtf8(s.caption);
        g->addWidget(new QLabel(caption), row, 0);
        g->addWidget(field(QLatin1StringView(s.field)), row, 1);
        auto *b = new QPushButton(caption);
        b->setObjectName(QStringLiteral("stamp_") + QLatin1StringView(s.field));
        const int approval = int(s.approval);
        connect(b, &QPushButton::clicked, this, [this, approval] { stamp(approval); });
        m_stampButtons.insert(caption, b);
        g->addWidget(b, row++, 2);
    }
    g->setColumnStretch(3, 1);
    g->setRowStretch(row, 1);
}

void PayrollWindow::buildCorrection(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    m_correctionPanel = new QWidget(page);
    outer->addWidget(m_correctionPanel);
    outer->addStretch(1);
    auto *g = new QGridLayout(m_correctionPanel);
    const struct
    {
        const char *label;
        const char *fields[4];
        Contribution c;
    } rows[] = {{"IGSS Laboral", {"slab", "sdlab", "porlab1", "diflab"}, Contribution::Lab},
                {"IGSS Patronal", {"spat", "sdpat", "porpat", "difpat"}, Contribution::Pat},
                {"IRTRA", {"sirtra", "sdirtra", "porirtra", "difirtra"}, Contribution::Irtra},
                {"INTECAP", {"sintecap", "sdintecap", "porintecap", "difintecap"}, Contribution::Intecap}};
    auto box = [this](const QString &field) {
        auto *e = new QLineEdit;
        e->setObjectName(field);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(120);
        m_corrections.insert(field, e);
        return e;
    };
    int r = 0;
    for (const auto &row : rows) {
        g->addWidget(new QLabel(QLatin1StringView(row.label)), r * 2 + 1, 0);
        for (int k = 0; k < 4; ++k) {
            const QString f = QLatin1StringView(row.fields[k]);
            g->addWidget(new QLabel(f), r * 2, k + 1);
            g->addWidget(box(f), r * 2 + 1, k + 1);
        }
        auto *button = new QPushButton(QStringLiteral("Ajustar"));
        const Contribution c = row.c;
        connect(button, &QPushButton::clicked, this, [this, c] { adjust(c); });
        m_adjustButtons.insert(int(c), button);
        g->addWidget(button, r * 2 + 1, 5);
        if (r == 0) {
            auto *clear = new QPushButton(QStringLiteral("Eliminar Ajustes"));
            m_clearAdjust = clear;
            connect(clear, &QPushButton::clicked, this, &PayrollWindow::clearAdjustments);
            g->addWidget(clear, 1, 6);
        }
        ++r;
    }
    g->addWidget(new QLabel(QStringLiteral("sbruto")), r * 2, 1);
    g->addWidget(box(QStringLiteral("sbruto")), r * 2 + 1, 1);
    g->setColumnStretch(7, 1);
}

void PayrollWindow::buildReceipts(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_receiptsBar = new QToolBar(page);
    m_receiptsBar->setObjectName(QStringLiteral("receiptsToolBar"));
    m_receiptsBar->setIconSize(QSize(24, 24));
    layout->addWidget(m_receiptsBar);
    const struct
    {
        const char *hint; // nullptr: separator
        QStyle::StandardPixmap icon;
        void (PayrollWindow::*slot)();
    } buttons[] = {
        {"Generar Planilla Quincenal", QStyle::SP_FileDialogNewFolder, nullptr},
        {"Generar Planilla Mensual", QStyle::SP_FileDialogListView, nullptr},
        {"Generar Planilla de Bono 14", QStyle::SP_DriveHDIcon, &PayrollWindow::generateBono14},
        {"Generar Planilla de Aguinaldos", QStyle::SP_DriveNetIcon, &PayrollWindow::generateAguinaldo},
        {"Agregar recibo individual", QStyle::SP_FileIcon, &PayrollWindow::addReceipt},
        {nullptr, {}, nullptr},
        {"MODIFICAR el recibo seleccionado", QStyle::SP_FileDialogContentsView, &PayrollWindow::modifyReceipt},
        {nullptr, {}, nullptr},
        {"Eliminar seleccionados", QStyle::SP_DialogDiscardButton, &PayrollWindow::deleteSelected},
        {nullptr, {}, nullptr},
        {"Cambiar Dias Trabajados\nTodos los Seleccionados", QStyle::SP_FileDialogInfoView, &PayrollWindow::changeDays},
        {"Eliminar Todos los Recibos de la Planilla", QStyle::SP_TrashIcon, &PayrollWindow::deleteAll},
        {nullptr, {}, nullptr},
        {"Copiar datos al portapapeles", QStyle::SP_DialogSaveButton, &PayrollWindow::copyToClipboard},
        {nullptr, {}, nullptr},
        {"Enviar recibos por correo\nA cada empleado su recibo en PDF, protegido con su DPI o NIT", QStyle::SP_ArrowForward,
         &PayrollWindow::mailReceipts},
        {"Estado del envío por correo\nQué recibos se enviaron, cuáles fallaron y por qué; Reintentar", QStyle::SP_FileDialogInfoView,
         &PayrollWindow::showMailQueue},
        {nullptr, {}, nullptr},
        {"Actualizar todos los Recibos de la Planilla", QStyle::SP_BrowserReload, &PayrollWindow::recalculateAll},
        {"Calcular ISR de la planilla\nRetención del ISR según la proyección anual de cada empleado", QStyle::SP_FileDialogDetailedView,
         &PayrollWindow::withholdIsr},
        {nullptr, {}, nullptr},
        {"Exportar a excel", QStyle::SP_ArrowDown, &PayrollWindow::exportBankList},
        {"Ver detalle de recibo de aguinaldo", QStyle::SP_MessageBoxInformation, &PayrollWindow::showAguinaldoDetail},
        {"Recalcular Bono 14", QStyle::SP_MediaSeekForward, nullptr},
        {"Recalcular bono 14 Seleccionado", QStyle::SP_MediaSkipForward, nullptr},
    };
    for (const auto &b : buttons) {
        if (!b.hint) {
            m_receiptsBar->addSeparator();
            continue;
        }
        const QString hint = QString::fromUtf8(b.hint);
        QAction *a = m_receiptsBar->addAction(style()->standardIcon(b.icon), hint.section(QLatin1Char('\n'), 0, 0));
        a->setToolTip(hint);
        m_receiptActions.insert(hint.section(QLatin1Char('\n'), 0, 0), a);
        if (b.slot)
            connect(a, &QAction::triggered, this, b.slot);
    }
    connect(receiptAction(QStringLiteral("Generar Planilla Quincenal")), &QAction::triggered, this, [this] { generate(true); });
    connect(receiptAction(QStringLiteral("Generar Planilla Mensual")), &QAction::triggered, this, [this] { generate(false); });
    connect(receiptAction(QStringLiteral("Recalcular Bono 14")), &QAction::triggered, this, [this] { recalculateBono14(false); });
    connect(receiptAction(QStringLiteral("Recalcular bono 14 Seleccionado")), &QAction::triggered, this,
            [this] { recalculateBono14(true); });

    m_splitter = new QSplitter(Qt::Horizontal, page);
    layout->addWidget(m_splitter, 1);
    m_minimumWagePanel = new QGroupBox(QStringLiteral("Revisión del salario mínimo"), page);
    m_minimumWagePanel->setObjectName(QStringLiteral("panelSalarioMinimo"));
    auto *mwl = new QVBoxLayout(m_minimumWagePanel);
    m_minimumWageList = new QListWidget(m_minimumWagePanel);
    m_minimumWageList->setObjectName(QStringLiteral("listaSalarioMinimo"));
    m_minimumWageList->setWordWrap(true);
    m_minimumWageList->setMaximumHeight(120);
    mwl->addWidget(m_minimumWageList);
    m_minimumWagePanel->hide();
    layout->addWidget(m_minimumWagePanel);
    m_dbgrid = new DataGrid(m_splitter);
    m_dbgrid->setObjectName(QStringLiteral("gridLines"));
    // The clerk's columns, colours and search mode are kept under this name.
    m_dbgrid->setNombreUnicoArchivo(QStringLiteral("grid_6F778741-A55C-4DDF-9CEC-1F86619C739F"));
    m_dbgrid->setGuardaColumnasAutomatico(true);
    m_dbgrid->setModel(m_lineModel);
    m_dbgrid->setReadOnly(true);
    m_dbgrid->setShowFilter(true);
    m_dbgrid->setShowFooter(false);
    m_dbgrid->setRowSelect(true);
    m_grid = m_dbgrid->view();
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The data grid sorts by its titles itself.
    m_grid->setProperty("tag", 1);
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { modifyReceipt(); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (!current.isValid() || !m_dpla || m_dsLines->isEditing())
            return;
        const int row = sourceRow(current);
        if (row >= 0 && m_dpla->currentRow() != row) {
            m_dsLines->setCurrentRow(row);
            currentLineChanged();
        }
    });

    m_inclusionPanel = new QGroupBox(QStringLiteral("PLANILLAS QUE SE INCLUYEN"), m_splitter);
    auto *il = new QVBoxLayout(m_inclusionPanel);
    m_inclusion = new QStandardItemModel(this);
    m_inclusion->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Fecha"), QStringLiteral("Tipo"),
                                            QStringLiteral("Año"), QStringLiteral("Mes"),
                                            QStringLiteral("Incluir en el BONO 14"), QStringLiteral("Salario")});
    auto *incView = new QTableView(m_inclusionPanel);
    incView->setObjectName(QStringLiteral("gridInclusion"));
    incView->setModel(m_inclusion);
    incView->setItemDelegateForColumn(IncFlag, new InclusionDelegate(incView));
    incView->verticalHeader()->hide();
    incView->setProperty("tag", 1);
    il->addWidget(incView);
    connect(m_inclusion, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (!m_loadingInclusion && item->column() == IncFlag)
            storeInclusion(item->row());
    });
    m_splitter->addWidget(m_dbgrid);
    m_splitter->addWidget(m_inclusionPanel);
    m_splitter->setStretchFactor(0, 4);
    m_splitter->setStretchFactor(1, 1);
}

// ---- pages and header

QAbstractButton *PayrollWindow::pageButton(Page page) const
{
    return m_pageGroup->button(page);
}

PayrollWindow::Page PayrollWindow::currentPage() const
{
    return Page(m_pages->currentIndex());
}

bool PayrollWindow::showPage(Page page)
{
    if (m_dsPla->isEditing()) {
        try {
            m_dsPla->post();
        } catch (const RuleError &e) {
            ui::messageBox(this, e.message());
            m_pageGroup->button(currentPage())->setChecked(true);
            return false;
        }
        reloadLines(currentDetplaid());
        reloadTotals();
    }
    m_pageGroup->button(page)->setChecked(true);
    m_pages->setCurrentIndex(page);
    return true;
}

QAction *PayrollWindow::receiptAction(const QString &hint) const
{
    return m_receiptActions.value(hint);
}

QAction *PayrollWindow::addReceiptsTool(const QString &hint, std::function<void()> run)
{
    QAction *a = m_receiptsBar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), hint);
    a->setToolTip(hint);
    m_receiptActions.insert(hint, a);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
}

void PayrollWindow::headerChanged()
{
    const bool loaded = m_pla->isOpen() && m_pla->currentRow() >= 0;
    const bool historic = loaded && m_pla->value(QStringLiteral("Operado")).toInt() == 1;
    QPalette p = m_operado->palette();
    p.setColor(QPalette::Window, historic ? QColor(Qt::yellow) : palette().color(QPalette::Button));
    m_operado->setPalette(p);
    const QString category = loaded ? m_pla->value(QStringLiteral("CODCATEGORIA")).toString() : QString();
    const int ci = m_category->findText(category);
    m_category->setCurrentIndex(ci);
    m_category->setEnabled(loaded);
    // Bonus payrolls bear no contributions: nothing to correct there.
    m_correctionPanel->setVisible(category != kBono14 && category != kAguinaldo);
    receiptAction(QStringLiteral("Recalcular Bono 14"))->setVisible(category == kBono14);
}

void PayrollWindow::openPayroll(int idpla)
{
    if (m_minimumWageList && idpla != m_idpla) {
        m_minimumWageList->clear();
        m_minimumWagePanel->hide();
        m_reviewFollowsLines = false;
    }
    m_idpla = idpla;
    m_pla->setParam(QStringLiteral("IDPLA"), idpla);
    if (m_pla->isOpen() && m_dsPla->isEditing())
        m_dsPla->cancel();
    m_dsPla->open();
    if (m_pla->isEmpty())
        m_idpla = 0;
    reloadLines();
    reloadTotals();
    m_inclusionFor = -1;
    reloadInclusion();
}

void PayrollWindow::reloadHeader()
{
    if (m_dsPla->isEditing())
        m_dsPla->cancel();
    m_dsPla->open();
}

void PayrollWindow::reloadLines(int keepDetplaid)
{
    // Every reload stays on the line the clerk was on while it still exists.
    if (keepDetplaid <= 0)
        keepDetplaid = currentDetplaid();
    auto ds = makeDPlaDataset(m_session, m_idpla > 0 ? m_idpla : -1);
    try {
        ds->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
    m_lineModel->setDataset(ds.get());
    m_dsLines->setDataset(ds.get());
    m_dpla = std::move(ds);
    m_grid->resizeColumnsToContents();
    int row = 0;
    if (keepDetplaid > 0 && m_dpla->locate(QStringLiteral("DETPLAID"), keepDetplaid))
        row = m_dpla->currentRow();
    if (m_dpla->rowCount() > 0)
        setCurrentLine(row);
    currentLineChanged();
}

void PayrollWindow::reloadTotals()
{
    std::optional<CorrectionTotals> t;
    if (m_idpla > 0) {
        try {
            t = correctionTotalsOf(m_session.db(), m_idpla);
        } catch (const RuleError &e) {
            ui::errorBox(this, e.message());
        }
    }
    const std::pair<const char *, double CorrectionTotals::*> amounts[] = {
        {"slab", &CorrectionTotals::slab},         {"spat", &CorrectionTotals::spat},
        {"sirtra", &CorrectionTotals::sirtra},     {"sintecap", &CorrectionTotals::sintecap},
        {"sbruto", &CorrectionTotals::sbruto},     {"sdlab", &CorrectionTotals::sdlab},
        {"sdpat", &CorrectionTotals::sdpat},       {"sdirtra", &CorrectionTotals::sdirtra},
        {"sdintecap", &CorrectionTotals::sdintecap}, {"diflab", &CorrectionTotals::diflab},
        {"difpat", &CorrectionTotals::difpat},     {"difirtra", &CorrectionTotals::difirtra},
        {"difintecap", &CorrectionTotals::difintecap}};
    for (const auto &[name, member] : amounts)
        m_corrections.value(QLatin1StringView(name))->setText(t ? formatAmount((*t).*member) : QString());
    const std::pair<const char *, double CorrectionTotals::*> rates[] = {{"porlab1", &CorrectionTotals::porlab1},
                                                                         {"porpat", &CorrectionTotals::porpat},
                                                                         {"porirtra", &CorrectionTotals::porirtra},
                                                                         {"porintecap", &CorrectionTotals::porintecap}};
    for (const auto &[name, member] : rates)
        m_corrections.value(QLatin1StringView(name))->setText(t ? QString::number((*t).*member, 'f', 4) : QString());
    // Lines were added, changed or deleted.
    followMinimumWageReview();
}

void PayrollWindow::currentLineChanged()
{
    reloadInclusion();
}

void PayrollWindow::reloadInclusion()
{
    // Only a Bono 14 payroll shows whose lines count; on the others the
    // list keeps what it last showed.
    if (m_idpla <= 0 || !m_pla->isOpen() || m_pla->currentRow() < 0
        || m_pla->value(QStringLiteral("CODCATEGORIA")).toString() != kBono14)
        return;
    const int personal = m_dpla && m_dpla->currentRow() >= 0 ? m_dpla->value(QStringLiteral("PERSONAL")).toInt() : 0;
    m_loadingInclusion = true;
    m_inclusion->removeRows(0, m_inclusion->rowCount());
    const QList<InclusionRow> rows = inclusionList(m_session.db(), personal, m_pla->value(QStringLiteral("bono_fecha_inicial")).toDate(),
                                                   m_pla->value(QStringLiteral("bono_fecha_final")).toDate());
    for (const InclusionRow &r : rows) {
        auto ro = [](const QVariant &v) {
            auto *i = new QStandardItem;
            i->setData(v, Qt::DisplayRole);
            i->setEditable(false);
            return i;
        };
        auto *code = ro(r.IDPLA);
        code->setData(r.DETPLAID, Qt::UserRole);
        auto *flag = new QStandardItem(r.bono14_incluir);
        m_inclusion->appendRow({code, ro(r.FECHA.toString(QStringLiteral("dd/MM/yyyy"))), ro(r.CODCATEGORIA), ro(r.Anio),
                                ro(r.Mes), flag, ro(formatAmount(r.salario))});
    }
    m_inclusionFor = personal;
    m_loadingInclusion = false;
}

void PayrollWindow::storeInclusion(int row)
{
    QStandardItem *flag = m_inclusion->item(row, IncFlag);
    const int detplaid = m_inclusion->item(row, IncCodigo)->data(Qt::UserRole).toInt();
    QString stored;
    try {
        stored = setInclusion(m_session, m_idpla, detplaid, flag->text());
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
        reloadInclusion();
        return;
    }
    m_loadingInclusion = true;
    flag->setText(stored);
    m_loadingInclusion = false;
}

int PayrollWindow::currentDetplaid() const
{
    return m_dpla && m_dpla->currentRow() >= 0 ? m_dpla->value(QStringLiteral("DETPLAID")).toInt() : -1;
}

QList<int> PayrollWindow::selectedDetplaids() const
{
    QList<int> ids;
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    if (rows.size() < 2) {
        if (currentDetplaid() > 0)
            ids << currentDetplaid();
        return ids;
    }
    for (const QModelIndex &i : rows)
        ids << m_dpla->valueAt(sourceRow(i), QStringLiteral("DETPLAID")).toInt();
    return ids;
}

int PayrollWindow::sourceRow(const QModelIndex &viewIndex) const
{
    return m_dbgrid->proxyModel()->mapToSource(viewIndex).row();
}

void PayrollWindow::setCurrentLine(int row)
{
    if (!m_dpla || row < 0 || row >= m_dpla->rowCount())
        return;
    if (m_dpla->currentRow() != row)
        m_dsLines->setCurrentRow(row);
    const QModelIndex shown = m_dbgrid->proxyModel()->mapFromSource(m_lineModel->index(row, 0));
    if (shown.isValid())
        m_grid->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentLineChanged();
}

bool PayrollWindow::requirePayroll()
{
    if (m_idpla > 0)
        return true;
    ui::errorBox(this, msg::noPayroll());
    return false;
}

template <class F>
bool PayrollWindow::run(F &&f)
{
    try {
        f();
        return true;
    } catch (const RuleError &e) {
        QApplication::restoreOverrideCursor();
        ui::errorBox(this, e.message());
        return false;
    }
}

// ---- record toolbar

void PayrollWindow::newRecord()
{
    if (!run([this] { m_session.detPermiso(8, true); }))
        return;
    PayrollTypeDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString category = dialog.chosen();
    if (m_dsPla->isEditing())
        m_dsPla->cancel();
    int id = 0;
    if (!run([&] { id = createPayroll(m_session, category); }))
        return;
    showPage(Configuracion);
    openPayroll(id);
    noteSameMonth();
}

void PayrollWindow::noteSameMonth()
{
    // Once per payroll and month: a payroll added for a month that already
    // has one, or moved into such a month. The clerk may be starting the
    // second half-month, so it is a notice, not a question.
    if (m_idpla <= 0)
        return;
    const QString key = QStringLiteral("%1-%2-%3").arg(m_idpla).arg(m_pla->value(QStringLiteral("Anio")).toInt()).arg(m_pla->value(QStringLiteral("Mes")).toInt());
    if (key == m_sameMonthNoted)
        return;
    m_sameMonthNoted = key;
    const QString warning = payroll::sameMonthSalariosWarning(m_session.db(), m_idpla);
    if (!warning.isEmpty())
        showNotice(QStringLiteral("SameMonthWarning"), warning);
}

void PayrollWindow::deleteRecord()
{
    ui::RecordWindow::deleteRecord();
    if (m_pla->isEmpty() && m_idpla > 0) {
        m_idpla = 0;
        reloadLines();
        reloadTotals();
    }
}

void PayrollWindow::refreshRecords()
{
    if (m_idpla <= 0) {
        reloadHeader();
        return;
    }
    const int keep = currentDetplaid();
    reloadHeader();
    reloadLines(keep);
    reloadTotals();
}

void PayrollWindow::search()
{
    PayrollPicker dialog(m_session.db(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int id = dialog.chosenId();
    if (id > 0)
        openPayroll(id);
}

void PayrollWindow::toggleHistoric()
{
    if (run([this] { payroll::toggleHistoric(m_session, m_idpla); }))
        reloadHeader();
}

void PayrollWindow::stamp(int approval)
{
    if (m_dsPla->isEditing())
        m_dsPla->cancel();
    run([this, approval] { approve(m_session, m_idpla, Approval(approval)); });
    reloadHeader();
}

// ---- receipts

std::optional<QList<int>> PayrollWindow::departmentsToGenerate()
{
    if (!run([this] { m_session.detPermiso(8, true); }))
        return std::nullopt;
    if (m_idpla <= 0) {
        ui::messageBox(this, msg::addPayrollFirst(), QMessageBox::Ok, QMessageBox::Information);
        return std::nullopt;
    }
    if (m_dpla->rowCount() > 0) {
        ui::errorBox(this, msg::alreadyGenerated());
        return std::nullopt;
    }
    personnel::DepartmentSelectionDialog dialog(m_session, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.tickedIds();
}

void PayrollWindow::generate(bool halfMonth)
{
    const std::optional<QList<int>> departments = departmentsToGenerate();
    if (!departments)
        return;
    const QList<int> ticked = *departments;
    // Approved vacations of the period are paid only when the operator says so.
    bool vacationPay = false;
    if (m_pla->value(QStringLiteral("CODCATEGORIA")).toString() == kSalarios) {
        int pending = 0;
        run([&] { pending = vacationsToPay(m_session.db(), m_pla->value(QStringLiteral("FECHA")).toDate(), halfMonth); });
        if (pending > 0)
            vacationPay = ui::messageBox(this,
                                         QStringLiteral("Hay %1 solicitud(es) de vacaciones aprobadas con días en el período de la planilla."
                                                        " ¿Desea pagarlas en esta planilla?")
                                             .arg(pending),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
                          == ui::ResultYes;
    }
    m_gau->start(QStringLiteral("Ingresando Planilla Normal ....    Un momento por favor!!!"), int(ticked.size()));
    const bool ok = run([&] {
        generatePayroll(m_session, m_idpla, halfMonth ? GenerationPeriod::HalfMonth : GenerationPeriod::Monthly, ticked,
                        m_gau->tracker(), vacationPay);
    });
    m_gau->finish();
    reloadTotals();
    reloadLines();
    if (ok) {
        showPage(Recibos);
        showMinimumWageReview();
    }
}

void PayrollWindow::generateBono14()
{
    if (!run([this] { m_session.detPermiso(8, true); }))
        return;
    if (m_idpla <= 0 || m_pla->value(QStringLiteral("CODCATEGORIA")).toString() != kBono14) {
        ui::errorBox(this, msg::notBono14());
        return;
    }
    if (m_dpla->rowCount() > 0) {
        ui::errorBox(this, msg::alreadyGenerated());
        return;
    }
    personnel::DepartmentSelectionDialog departments(m_session, this);
    if (departments.exec() != QDialog::Accepted)
        return;
    const QList<int> ticked = departments.tickedIds();
    BonusPeriodDialog dates(m_dsPla, this);
    if (dates.exec() != QDialog::Accepted)
        return;
    const Period period{m_pla->value(QStringLiteral("bono_fecha_inicial")).toDate(),
                        m_pla->value(QStringLiteral("bono_fecha_final")).toDate()};
    ui::wait::show(QStringLiteral("Espere por favor"));
    const bool ok = run([&] { payroll::generateBono14(m_session, m_idpla, period, ticked); });
    ui::wait::close();
    reloadHeader();
    reloadTotals();
    reloadLines();
    if (const QString warning = payroll::bono14PeriodWarning(period); ok && !warning.isEmpty())
        showNotice(QStringLiteral("BonusPeriodWarning"), warning);
}

void PayrollWindow::showNotice(const QString &name, const QString &text)
{
    // Said without stopping the clerk or taking his keyboard: the work is
    // done, the notice only asks him to look again.
    auto *box = new QMessageBox(QMessageBox::Warning, ui::applicationTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->show();
}

void PayrollWindow::generateAguinaldo()
{
    const std::optional<QList<int>> departments = departmentsToGenerate();
    if (!departments)
        return;
    const QList<int> ticked = *departments;
    m_gau->start(QStringLiteral("Ingresando Planilla de Aguinaldos ....    Un momento por favor!!!"), int(ticked.size()));
    const bool ok = run([&] {
        payroll::generateAguinaldo(m_session, m_idpla, std::nullopt, std::nullopt, ticked, m_gau->tracker());
    });
    m_gau->finish();
    reloadHeader();
    reloadTotals();
    reloadLines();
    if (ok)
        showPage(Recibos);
}

void PayrollWindow::addReceipt()
{
    if (!requirePayroll() || !run([this] { m_session.detPermiso(8, true); }))
        return;
    EmployeeChoice dialog(m_session.db(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenCode() <= 0)
        return;
    if (dialog.chosenLaborando() == 0
        && ui::messageBox(this, QStringLiteral("El trabajador no está LABORANDO actualmente, desea agregarlo de todos modos??"),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question)
               != ui::ResultOk)
        return;
    int id = 0;
    if (!run([&] { id = payroll::addReceipt(m_session, m_idpla, dialog.chosenCode()); }))
        return;
    reloadLines(id);
    PayrollLineEditor editor(m_dsLines, this);
    editor.exec();
    reloadTotals();
    reloadLines(id);
}

void PayrollWindow::modifyReceipt()
{
    if (!m_dpla || m_dpla->rowCount() == 0) {
        ui::messageBox(this, kNoReceipts);
        return;
    }
    const int keep = currentDetplaid();
    PayrollLineEditor editor(m_dsLines, this);
    editor.exec();
    reloadTotals();
    if (m_dpla->currentRow() < 0)
        reloadLines(keep);
}

void PayrollWindow::deleteSelected()
{
    if (!requirePayroll() || !run([this] { m_session.detPermiso(8, true); }))
        return;
    if (!ui::confirm(this, QStringLiteral("Confirme que desea ELIMINAR todos los recibos seleccionados. No podrá Recuperar la información ELIMINADA...")))
        return;
    const QList<int> ids = selectedDetplaids();
    run([&] { deleteLines(m_session, m_idpla, ids); });
    reloadTotals();
    reloadLines();
}

void PayrollWindow::deleteCurrentByKey()
{
    if (currentDetplaid() <= 0)
        return;
    if (ui::messageBox(this, QStringLiteral("CONFIRME QUE REALMENTE DESEA ELIMINAR EL RECIBO SELECCIONADO ???"),
                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question)
        != ui::ResultOk)
        return;
    const int id = currentDetplaid();
    run([&] { deleteLines(m_session, m_idpla, {id}); });
    reloadTotals();
    reloadLines();
}

void PayrollWindow::changeDays()
{
    if (!requirePayroll() || !run([this] { m_session.detPermiso(8, true); }))
        return;
    if (!ui::confirm(this, QStringLiteral("Confirme que desea MOFICIAR todos los recibos seleccionados...")))
        return;
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("Modificar en lote"),
                                                 QStringLiteral("Ingrese los días de trabajo de todos los seleccionados por favor"),
                                                 QLineEdit::Normal, {}, &ok);
    if (!ok || answer.isEmpty())
        return;
    const QList<int> ids = selectedDetplaids();
    if (ids.isEmpty())
        return;
    const int keep = currentDetplaid();
    run([&] { changeDaysWorked(m_session, m_idpla, answer, ids); });
    reloadTotals();
    reloadLines(keep);
}

void PayrollWindow::deleteAll()
{
    if (!requirePayroll() || !run([this] { m_session.detPermiso(8, true); }))
        return;
    if (ui::messageBox(this, QStringLiteral("CONFIRME QUE REALMENTE DESEA ELIMINAR TODOS LOS RECIBOS  DE LA PLANILLA ???"),
                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question)
        != ui::ResultOk)
        return;
    const bool ok = run([this] { deleteAllLines(m_session, m_idpla); });
    reloadTotals();
    reloadLines();
    if (ok)
        ui::messageBox(this, QStringLiteral("Listo !!!"), QMessageBox::Ok, QMessageBox::Information);
}

void PayrollWindow::copyToClipboard()
{
    // The columns as the grid shows them: in their current order, without
    // the hidden ones.
    QStringList titles;
    QList<int> columns;
    const QHeaderView *header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= lineGridColumns().size() || header->isSectionHidden(logical))
            continue;
        titles << lineGridColumns().at(logical).title;
        columns << logical;
    }
    CopyColumnsDialog dialog(titles, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> ticked;
    for (int i : dialog.ticked())
        ticked << columns.at(i);
    if (ticked.isEmpty()) {
        ui::messageBox(this, kNoColumns);
        return;
    }
    QStringList chosen;
    for (int i : ticked)
        chosen << lineGridColumns().at(i).title;
    QList<QVariantList> rows;
    for (int r = 0; m_dpla && r < m_dpla->rowCount(); ++r) {
        QVariantList row;
        for (int i : ticked)
            row << m_dpla->valueAt(r, lineGridColumns().at(i).field);
        rows << row;
    }
    QApplication::clipboard()->setText(copyText(chosen, rows));
    if (m_dpla && m_dpla->rowCount() > 0 && !m_dsLines->isEditing())
        setCurrentLine(0);
}

void PayrollWindow::recalculateAll()
{
    if (!requirePayroll() || !run([this] { m_session.detPermiso(8, true); }))
        return;
    const int keep = currentDetplaid();
    const int count = m_dpla->rowCount();
    m_gau->start(QStringLiteral("Actualizando ...     Espere un momento por favor"), count);
    const bool ok = run([&] {
        payroll::recalculateAll(m_session, m_idpla, m_gau->tracker());
    });
    m_gau->finish();
    reloadTotals();
    reloadLines(keep);
    if (ok)
        showMinimumWageReview();
}

void PayrollWindow::followMinimumWageReview()
{
    if (m_reviewFollowsLines)
        showMinimumWageReview();
}

void PayrollWindow::showMinimumWageReview()
{
    m_reviewFollowsLines = true;
    m_minimumWageList->clear();
    m_minimumWagePanel->hide();
    // Information only, for whoever may read the payroll.
    if (!m_session.detPermiso(7, false))
        return;
    MinimumWageReview review;
    if (!run([&] { review = reviewMinimumWage(m_session, m_idpla); }) || review.isEmpty())
        return;
    m_minimumWageList->addItems(review.texts());
    m_minimumWagePanel->setTitle(QStringLiteral("Revisión del salario mínimo (%1): %2 recibos por debajo")
                                     .arg(review.year)
                                     .arg(review.below.size()));
    m_minimumWagePanel->show();
}

void PayrollWindow::withholdIsr()
{
    if (!requirePayroll() || !run([this] { m_session.detPermiso(8, true); }))
        return;
    // Generated half-month lines carry half the employee's days: the
    // likely answer, which the operator confirms or changes.
    bool half = m_dpla && m_dpla->rowCount() > 0;
    for (int r = 0; half && r < m_dpla->rowCount(); ++r) {
        const double base = m_dpla->valueAt(r, QStringLiteral("PerBase")).toDouble();
        half = base > 0 && m_dpla->valueAt(r, QStringLiteral("PerTrab")).toDouble() * 2 <= base;
    }
    IsrRunDialog ask(half, this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const int keep = currentDetplaid();
    QList<IsrEmployeeResult> results;
    const bool done = run([&] { results = payroll::withholdIsr(m_session, m_idpla, ask.options()); });
    reloadTotals();
    reloadLines(keep);
    if (!done)
        return;
    IsrResultDialog list(results, this);
    list.exec();
}

void PayrollWindow::exportBankList()
{
    if (!requirePayroll())
        return;
    BankListSettingsDialog config(this);
    if (config.exec() != QDialog::Accepted)
        return;
    QByteArray bytes;
    if (!run([&] { bytes = bankList(m_session.db(), m_idpla, config.cuenta()->text(), config.fecha()->date()); }))
        return;
    const QString path = m_chooseFile(this);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ui::errorBox(this, QStringLiteral("No se pudo escribir el archivo %1: %2").arg(file.fileName(), fileErrorText(file)));
}

void PayrollWindow::showAguinaldoDetail()
{
    if (!requirePayroll())
        return;
    if (currentDetplaid() <= 0) {
        ui::messageBox(this, kNoReceipts);
        return;
    }
    QList<AguinaldoDetailRow> rows;
    if (!run([&] {
            rows = aguinaldoDetail(m_session.db(), m_dpla->value(QStringLiteral("PERSONAL")).toInt(),
                                   m_pla->value(QStringLiteral("bono_fecha_inicial")).toDate(),
                                   m_pla->value(QStringLiteral("bono_fecha_final")).toDate());
        }))
        return;
    AguinaldoDetailDialog detail(rows, this);
    detail.exec();
}

void PayrollWindow::recalculateBono14(bool currentOnly)
{
    if (!requirePayroll())
        return;
    const int keep = currentDetplaid();
    QList<int> ids;
    if (currentOnly) {
        if (keep <= 0)
            return;
        ids << keep;
    }
    run([&] { payroll::recalculateBono14(m_session, m_idpla, ids); });
    reloadLines(currentOnly ? keep : -1);
}

void PayrollWindow::applyTransfer()
{
    if (!ui::confirm(this, QStringLiteral("Confirme que desea aplicar este código de transferencia bancaria a TODOS LOS RECIBOS de la planilla?")))
        return;
    // The copy reads the stored header: a transfer number just typed goes first.
    if (m_dsPla->isEditing() && !run([this] { m_dsPla->post(); }))
        return;
    if (!run([this] { copyTransferNumber(m_session, m_idpla); }))
        return;
    reloadLines(currentDetplaid());
    ui::messageBox(this, QStringLiteral("Hecho !!!"));
}

void PayrollWindow::adjust(Contribution contribution)
{
    if (!requirePayroll())
        return;
    const int keep = currentDetplaid();
    run([&] { adjustContribution(m_session, m_idpla, contribution); });
    reloadTotals();
    reloadLines(keep);
}

void PayrollWindow::clearAdjustments()
{
    if (!requirePayroll())
        return;
    const int keep = currentDetplaid();
    run([&] { payroll::clearAdjustments(m_session, m_idpla); });
    reloadTotals();
    reloadLines(keep);
}

QWidget *PayrollWindow::print(int report)
{
    // Reports 0 to 6 are the sheets and receipts, 7 the Bono 14 base, 8 the
    // Bono 14 sheet.
    if (report <= 6) {
        if (!m_dpla || m_dpla->rowCount() == 0) {
            ui::messageBox(this, msg::noPayroll());
            return nullptr;
        }
    } else if (report == 7) {
        if (m_idpla <= 0) {
            ui::messageBox(this, msg::noPayroll());
            return nullptr;
        }
        if (m_pla->value(QStringLiteral("CODCATEGORIA")).toString() != kBono14) {
            ui::messageBox(this, QStringLiteral("La planilla seleccionada no es de BONO 14"));
            return nullptr;
        }
    } else if (m_idpla <= 0) {
        ui::messageBox(this, msg::noPayroll());
        return nullptr;
    }
    static const char *const names[] = {"planilla1", "planilla2",          "planilla3",
                                        "planillaDep", "planillaPts",      "Recibo1",
                                        "Recibo1",   "base_caculo_bono14", "planilla_bono14"};
    if (report < 0 || report > 8)
        return nullptr;
    reports::ReportArgs args;
    args.payroll = m_idpla;
    if (report == 5 && m_dbgrid->isFilterActive()) {
        args.filter = m_dbgrid->filterText(); // the receipts of the rows on screen
        args.filterCaptions = m_dbgrid->captionsByField();
    }
    if (report == 6)
        args.line = currentDetplaid();
    return reports::previewReport(this, QString::fromLatin1(names[report]), args, m_session);
}

// ---- receipts by e-mail

void PayrollWindow::mailReceipts()
{
    if (m_idpla <= 0 || !m_dpla || m_dpla->rowCount() == 0) {
        ui::messageBox(this, msg::noPayroll());
        return;
    }
    ReceiptMailDialog dialog(m_session, m_idpla, selectedDetplaids(), this);
    dialog.exec();
}

void PayrollWindow::showMailQueue()
{
    if (m_idpla <= 0) {
        ui::messageBox(this, msg::noPayroll());
        return;
    }
    ReceiptMailQueueDialog dialog(m_session, m_idpla, this);
    dialog.exec();
}

// ---- keys

bool PayrollWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            modifyReceipt();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            deleteCurrentByKey();
            return true;
        }
    }
    return ui::RecordWindow::eventFilter(watched, event);
}

void installPayrollWindows(ui::WindowOpeners &window, QList<PayrollWindowExtension> extensions)
{
    registerIsrEmployeeAction();
    registerLoanPage();
    window.setOpener(QStringLiteral("Planillas"), [extensions](ui::ChildArea *area, ui::SessionData *data) {
        PayrollWindow *w = ui::openChild<PayrollWindow>(area, data->session());
        if (!w || w->property("extended").toBool())
            return;
        w->setProperty("extended", true);
        for (const PayrollWindowExtension &extend : extensions)
            extend(w);
    });
}

} // namespace nomivar::payroll
