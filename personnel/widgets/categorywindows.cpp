/*
 * Builds two editable grid windows and one modal dialog, each owning its dataset through a
 * unique_ptr wrapped in a ui::DataSource that is parented to the window. The two grid windows, for
 * person categories and for minimum wages, give that source to a RecordGridModel and open it only
 * after the grid exists, showing any RuleError in an error box. The formats dialog pairs a list of
 * format IDs with a form bound to the current record, five navigation buttons and a list of
 * placeholder names to copy. In that dialog every dataset operation goes through run(), which
 * turns a RuleError into a message box. fillIds rebuilds the ID list each time the source reports
 * changed data.
 */
#include "personnel/widgets/categorywindows.h"
#include "db/core/companysettings.h"
#include "base/core/errors.h"
#include "personnel/core/minimumwage.h"
#include "personnel/core/siderecords.h"
#include "ui/widgets/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace nomivar::personnel {

// ---- categories

CategoriesWindow::CategoriesWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_ds(makePerscat(datos->session()))
{
    setWindowTitle(QStringLiteral("Categorias de personas"));
    auto *source = new ui::DataSource(m_ds.get(), this);
    setDataSource(source);
    // Each column gives the field name, the header caption, a flag, an optional lookup and a list
    // of allowed values. Here both columns use the same flag and have neither a lookup nor a value
    // list.
    auto *model = new RecordGridModel(source,
                                      {{QStringLiteral("codcategoria"), QStringLiteral("Código"), true, nullptr, {}},
                                       {QStringLiteral("categoria"), QStringLiteral("Categoría"), true, nullptr, {}}},
                                      this);
    // Rows alternate between a pale blue and white.
    model->setRowColours(QColor(240, 251, 255), Qt::white);
    m_grid = new RecordGrid(model, body());
    m_grid->setAppendOnDown(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    auto *v = new QVBoxLayout(body());
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(m_grid);
    // The source is opened last, once the model and grid are connected to it. If opening fails
    // with a RuleError, the window is still built and the error is shown in an error box.
    try {
        source->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

CategoriesWindow::~CategoriesWindow() = default;

// ---- minimum wages

MinimumWagesWindow::MinimumWagesWindow(ui::ChildArea *area, ui::SessionData *datos)
    : RecordWindow(area), m_ds(makeMinimumWages(datos->session()))
{
    setWindowTitle(QStringLiteral("Salarios mínimos"));
    auto *source = new ui::DataSource(m_ds.get(), this);
    setDataSource(source);
    // The two choice lists take the first element of each pair, in the order that db::wageZones()
    // and db::wageActivities() return them. They feed the zone and activity columns, which offer
    // those values.
    QStringList zones, activities;
    for (const auto &entry : db::wageZones())
        zones << entry.first;
    for (const auto &entry : db::wageActivities())
        activities << entry.first;
    auto *model = new RecordGridModel(source,
                                      {{QStringLiteral("Anio"), QStringLiteral("Año"), true, nullptr, {}},
                                       {QStringLiteral("Circunscripcion"), QStringLiteral("Circunscripción"), true, nullptr, zones},
                                       {QStringLiteral("Actividad"), QStringLiteral("Actividad"), true, nullptr, activities},
                                       {QStringLiteral("Diario"), QStringLiteral("Salario diario"), true, nullptr, {}},
                                       {QStringLiteral("Mensual"), QStringLiteral("Salario mensual"), true, nullptr, {}},
                                       {QStringLiteral("Acuerdo"), QStringLiteral("Acuerdo gubernativo"), true, nullptr, {}}},
                                      this);
    model->setRowColours(QColor(240, 251, 255), Qt::white);
    m_grid = new RecordGrid(model, body());
    m_grid->setAppendOnDown(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The label sits above the grid and explains the zone codes that appear in the Circunscripcion
    // column.
    auto *note = new QLabel(QStringLiteral("Salarios sin la bonificación incentivo. CE1: departamento de Guatemala; CE2: resto del país."),
                            body());
    auto *v = new QVBoxLayout(body());
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(note);
    v->addWidget(m_grid);
    try {
        source->open();
    } catch (const RuleError &e) {
        ui::errorBox(this, e.message());
    }
}

MinimumWagesWindow::~MinimumWagesWindow() = default;

// ---- formats

const QStringList &FormatsWindow::placeholders()
{
    // The list is a function-local static, built once on the first call. Every caller gets a
    // reference to that same list of 22 names, which the dialog shows for pasting into HTML format
    // documents.
    static const QStringList names{
        QStringLiteral("RNOMBREEMPLEADO"), QStringLiteral("RPROFESION"), QStringLiteral("REDAD"), QStringLiteral("RESTADOCIVIL"),
        QStringLiteral("RPUESTO"), QStringLiteral("RNACIONALIDAD"), QStringLiteral("RCEDULA"), QStringLiteral("REXTENSIONCEDULA"),
        QStringLiteral("RDIRECCION"), QStringLiteral("RSALARIOLETRAS"), QStringLiteral("RSALARIONUMEROS"), QStringLiteral("RFECHAINGRESO"),
        QStringLiteral("RFECHAINGRESOCORTA"), QStringLiteral("RFECHACONTRATO"), QStringLiteral("RBONIFICACIONLETRAS"),
        QStringLiteral("RBONIFICACIONNUMEROS"), QStringLiteral("RHORARIO"), QStringLiteral("RGENERO"), QStringLiteral("RJORNADA"),
        QStringLiteral("RFUNCIONES"), QStringLiteral("RNOMBRE"), QStringLiteral("RAPELLIDO")};
    return names;
}

FormatsWindow::FormatsWindow(db::Session &session, QWidget *parent) : ModalDialog(parent), m_ds(db::makeFormatsDataset(session))
{
    setWindowTitle(QStringLiteral("Configuración de los formatos a imprimir"));
    resize(760, 480);
    m_source = new ui::DataSource(m_ds.get(), this);
    // The binder keeps each bound line edit in step with its field on the source's current record.
    // The edit captioned as the location is bound to the Descripcion field.
    auto *binder = new ui::FieldBinder(m_source, this);

    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_ids = new QListWidget(this);
    left->addWidget(new QLabel(QStringLiteral("Formatos"), this));
    left->addWidget(m_ids, 1);
    outer->addLayout(left, 1);

    auto *middle = new QVBoxLayout;
    auto *nav = new QHBoxLayout;
    // These keys are the names under which the buttons are stored in m_nav. The signal connections
    // and navButton() look the buttons up by these names.
    const QList<std::pair<QString, QString>> navs{{QStringLiteral("insert"), QStringLiteral("Nuevo")},
                                                  {QStringLiteral("delete"), QStringLiteral("Eliminar")},
                                                  {QStringLiteral("post"), QStringLiteral("Guardar")},
                                                  {QStringLiteral("cancel"), QStringLiteral("Cancelar")},
                                                  {QStringLiteral("refresh"), QStringLiteral("Refrescar")}};
    for (const auto &[name, caption] : navs) {
        auto *b = new QPushButton(caption, this);
        // Turning off auto-default keeps the Enter key in the line edits from pressing one of
        // these buttons, such as Nuevo.
        b->setAutoDefault(false);
        m_nav.insert(name, b);
        nav->addWidget(b);
    }
    middle->addLayout(nav);
    auto *form = new QFormLayout;
    m_id = new QLineEdit(this);
    m_id->setMaxLength(255);
    binder->bind(m_id, QStringLiteral("ID"));
    form->addRow(QStringLiteral("ID"), m_id);
    m_location = new QLineEdit(this);
    binder->bind(m_location, QStringLiteral("Descripcion"));
    form->addRow(QStringLiteral("Ubicacion"), m_location);
    middle->addLayout(form);
    auto *load = new QPushButton(QStringLiteral("Cargar ubicación"), this);
    load->setAutoDefault(false);
    middle->addWidget(load, 0, Qt::AlignLeft);
    middle->addStretch();
    outer->addLayout(middle, 2);

    auto *right = new QVBoxLayout;
    auto *hint = new QLabel(QStringLiteral("Copie de aquí los campos que necesita y peguelos en el formato HTML"), this);
    hint->setWordWrap(true);
    right->addWidget(hint);
    m_fields = new QListWidget(this);
    m_fields->addItems(placeholders());
    // With ActionsContextMenu, a right click on the placeholder list shows the widget's own
    // actions, so the menu holds just Copiar.
    m_fields->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(QStringLiteral("Copiar"), m_fields);
    // The action carries the platform's Copy key with window scope. It is added both to the list
    // and to the dialog, so the key copies the selected name while the dialog's window is active.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    m_fields->addAction(copy);
    addAction(copy);
    right->addWidget(m_fields, 1);
    outer->addLayout(right, 1);

    connect(copy, &QAction::triggered, this, &FormatsWindow::copyPlaceholder);
    connect(m_nav.value(QStringLiteral("insert")), &QPushButton::clicked, this, [this] { run([this] { m_source->insert(); }); });
    connect(m_nav.value(QStringLiteral("delete")), &QPushButton::clicked, this, [this] {
        // Deleting refuses outright when the dataset has no current row. Otherwise the user must
        // confirm before the removal runs.
        if (m_ds->currentRow() < 0) {
            ui::errorBox(this, QStringLiteral("No hay ningún registro seleccionado ..."));
            return;
        }
        if (ui::confirm(this, QStringLiteral("Confirme que desea ELIMINAR el registro seleccionado, no es posible revertir el proceso")))
            run([this] { m_source->remove(); });
    });
    connect(m_nav.value(QStringLiteral("post")), &QPushButton::clicked, this, [this] { run([this] { m_source->post(); }); });
    connect(m_nav.value(QStringLiteral("cancel")), &QPushButton::clicked, this, [this] { run([this] { m_source->cancel(); }); });
    connect(m_nav.value(QStringLiteral("refresh")), &QPushButton::clicked, this, [this] {
        run([this] {
            // Any pending edit is cancelled before the dataset is refreshed. The refresh goes to
            // the dataset directly rather than through the source, so notify() is called
            // afterwards to bring the bound widgets up to date.
            if (m_source->isEditing())
                m_source->cancel();
            m_ds->refresh();
            m_source->notify();
        });
    });
    connect(load, &QPushButton::clicked, this, [this] {
        // A location can only be loaded when there is a record to hold it: either a current row,
        // or a record being inserted. Otherwise the button does nothing.
        if (m_ds->currentRow() < 0 && m_ds->state() != db::Dataset::State::Insert)
            return;
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Cargar documento HTML"), QString(),
                                                          QStringLiteral("Documento HTM (*.htm);;Documentos HTML (*.html);;Todos los archivos (*)"));
        // Cancelling the file dialog returns an empty path, and nothing is changed in that case.
        if (!path.isEmpty())
            setLocation(path);
    });
    connect(m_ids, &QListWidget::currentRowChanged, this, [this](int row) {
        // A negative row comes from a cleared list, and the dataset's own row needs no move, so
        // both are ignored. If moving the source fails with a RuleError, the error is shown and
        // fillIds puts the selection back on the row the dataset actually kept.
        if (row < 0 || row == m_ds->currentRow())
            return;
        try {
            m_source->setCurrentRow(row);
        } catch (const RuleError &e) {
            ui::messageBox(this, e.message());
            fillIds();
        }
    });
    // Every data change rebuilds the ID list, so inserts, deletes, saves and refreshes all appear
    // there.
    connect(m_source, &ui::DataSource::dataChanged, this, &FormatsWindow::fillIds);
    // The source is opened only after every connection is made.
    run([this] { m_source->open(); });
}

FormatsWindow::~FormatsWindow() = default;

QPushButton *FormatsWindow::navButton(const QString &name) const
{
    return m_nav.value(name);
}

void FormatsWindow::run(const std::function<void()> &op)
{
    // Only RuleError is caught and reported. Any other exception passes to the caller.
    try {
        op();
    } catch (const RuleError &e) {
        ui::messageBox(this, e.message());
    }
}

void FormatsWindow::fillIds()
{
    // Blocking signals stops the clear, add and select calls below from reaching the
    // currentRowChanged handler, which would otherwise try to move the source.
    const QSignalBlocker block(m_ids);
    m_ids->clear();
    for (int r = 0; r < m_ds->rowCount(); ++r)
        m_ids->addItem(m_ds->valueAt(r, QStringLiteral("ID")).toString());
    // While a record is being inserted, no list entry is selected. The list is disabled during
    // editing, so the user cannot switch records mid-edit.
    if (m_ds->state() != db::Dataset::State::Insert)
        m_ids->setCurrentRow(m_ds->currentRow());
    m_ids->setEnabled(!m_source->isEditing());
}

void FormatsWindow::setLocation(const QString &path)
{
    run([&] {
        // The path goes into the Descripcion field and is saved at once. A RuleError from either
        // step is shown as a message.
        m_source->setValue(QStringLiteral("Descripcion"), path);
        m_source->post();
    });
}

void FormatsWindow::copyPlaceholder()
{
    // When no placeholder is selected, the clipboard is left as it is.
    if (QListWidgetItem *item = m_fields->currentItem())
        QApplication::clipboard()->setText(item->text());
}

} // namespace nomivar::personnel
