#include "admin/widgets/companywindow.h"
#include "base/core/errors.h"
#include "db/core/companysettings.h"
#include "ui/widgets/dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace nomivar::admin {

using namespace db;

namespace {

// Reopens the shared row each time a window over it is first shown, so it
// shows what other operators saved meanwhile.
void reopen(ui::SessionData *datos, QWidget *window)
{
    try {
        if (datos->dsDG()->isEditing())
            return;
        datos->dsDG()->close();
        datos->dsDG()->open();
    } catch (const RuleError &e) {
        ui::errorBox(window, e.message());
    }
}

} // namespace

CompanyWindow::CompanyWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Datos Empresa"));
    hideAction(QStringLiteral("new"));
    hideAction(QStringLiteral("delete"));
    auto *form = new QFormLayout(body());
    auto *binder = new ui::FieldBinder(datos->dsDG(), this);
    const struct { const char *caption; const char *column; bool bold; } fields[] = {
        {"RazonSocial", "RazonSocial", true},       {"Direccion", "Direccion", false},
        {"Telefonos", "Telefonos", false},          {"NombrePatrono", "NombrePatrono", false},
        {"NumeroPatronal", "NumeroPatronal", false}, {"DireccionPatrono", "DireccionPatrono", false},
        {"ApPostal", "ApPostal", false},            {"NIT", "nit", true}};
    for (const auto &f : fields) {
        auto *label = new QLabel(QString::fromLatin1(f.caption), body());
        auto *edit = new QLineEdit(body());
        const QString column = QString::fromLatin1(f.column);
        edit->setObjectName(column);
        if (f.bold) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            edit->setFont(bold);
        }
        form->addRow(label, edit);
        binder->bind(edit, column);
        m_fields.insert(column, edit);
    }
    // Where the minimum wage of the employees is looked up unless an
    // employee's own workplace or activity says otherwise.
    const struct { QComboBox **box; const char *column; const char *caption; const QList<QPair<QString, QString>> &choices; } choices[] = {
        {&m_zone, "Circunscripcion", "Circunscripción económica", db::wageZones()},
        {&m_activity, "ActividadEconomica", "Actividad económica", db::wageActivities()}};
    for (const auto &c : choices) {
        auto *box = new QComboBox(body());
        const QString column = QString::fromLatin1(c.column);
        box->setObjectName(column);
        for (const auto &[code, caption] : c.choices)
            box->addItem(caption, code);
        connect(box, &QComboBox::activated, this, [this, box, column](int i) {
            try {
                m_datos->dsDG()->setValue(column, box->itemData(i));
            } catch (const RuleError &e) {
                ui::errorBox(this, e.message());
                showChoices();
            }
        });
        form->addRow(QString::fromUtf8(c.caption), box);
        *c.box = box;
    }
    connect(datos->dsDG(), &ui::DataSource::dataChanged, this, &CompanyWindow::showChoices);
    connect(datos->dsDG(), &ui::DataSource::stateChanged, this, &CompanyWindow::showChoices);
    setDataSource(datos->dsDG());
    showChoices();
}

void CompanyWindow::showChoices()
{
    db::Dataset *ds = m_datos->dsDG()->dataset();
    const bool row = ds && ds->isOpen() && (ds->currentRow() >= 0 || ds->state() == db::Dataset::State::Insert);
    for (QComboBox *box : {m_zone, m_activity}) {
        const int at = row ? box->findData(ds->value(box->objectName()).toString()) : -1;
        box->setCurrentIndex(at);
        box->setEnabled(row);
    }
}

void CompanyWindow::showEvent(QShowEvent *event)
{
    RecordWindow::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        reopen(m_datos, this);
    }
}

SettingsWindow::SettingsWindow(ui::ChildArea *area, ui::SessionData *datos) : RecordWindow(area)
{
    setWindowTitle(QStringLiteral("Configuraciones varias"));
    hideAction(QStringLiteral("new"));
    hideAction(QStringLiteral("delete"));
    auto *form = new QFormLayout(body());
    auto *binder = new ui::FieldBinder(datos->dsDG(), this);
    m_height = new QSpinBox(body());
    m_height->setObjectName(QStringLiteral("AltoLineaLibroSalarios"));
    m_height->setRange(0, 100000);
    m_lines = new QSpinBox(body());
    m_lines->setObjectName(QStringLiteral("NumeroLineasLibroSalarios"));
    m_lines->setRange(0, 100000);
    form->addRow(QStringLiteral("Alto de línea libro de salarios"), m_height);
    form->addRow(QStringLiteral("Número de líneas reporte libro de salarios"), m_lines);
    binder->bind(m_height, QStringLiteral("AltoLineaLibroSalarios"));
    binder->bind(m_lines, QStringLiteral("NumeroLineasLibroSalarios"));
    setDataSource(datos->dsDG());
}

} // namespace nomivar::admin
