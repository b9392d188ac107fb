#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"
#include "personnel/widgets/recordgrid.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace nomivar::personnel {

// "Categorias de personas": the categories in an editable grid.
class CategoriesWindow : public ui::RecordWindow
{
    Q_OBJECT
public:
    CategoriesWindow(ui::ChildArea *area, ui::SessionData *datos);
    ~CategoriesWindow() override;

    db::Dataset *categories() const { return m_ds.get(); }
    RecordGrid *grid() const { return m_grid; }

private:
    std::unique_ptr<db::Dataset> m_ds;
    RecordGrid *m_grid = nullptr;
};

// "Salarios mínimos": the legal minimum wages by year, economic zone and
// activity in an editable grid (permission 6 to change them).
class MinimumWagesWindow : public ui::RecordWindow
{
    Q_OBJECT
public:
    MinimumWagesWindow(ui::ChildArea *area, ui::SessionData *datos);
    ~MinimumWagesWindow() override;

    db::Dataset *wages() const { return m_ds.get(); }
    RecordGrid *grid() const { return m_grid; }

private:
    std::unique_ptr<db::Dataset> m_ds;
    RecordGrid *m_grid = nullptr;
};

// "Configuración de los formatos a imprimir": the formats of formatosvarios,
// the location of each one's document and the placeholder names.
class FormatsWindow : public ui::ModalDialog
{
    Q_OBJECT
public:
    FormatsWindow(db::Session &session, QWidget *parent = nullptr);
    ~FormatsWindow() override;

    static const QStringList &placeholders();

    db::Dataset *formats() const { return m_ds.get(); }
    ui::DataSource *source() const { return m_source; }
    QListWidget *idList() const { return m_ids; }
    QListWidget *placeholderList() const { return m_fields; }
    QLineEdit *idEdit() const { return m_id; }
    QLineEdit *locationEdit() const { return m_location; }
    QPushButton *navButton(const QString &name) const;

    // Stores `path` as the current format's location and saves.
    void setLocation(const QString &path);
    // Puts the selected placeholder name on the clipboard.
    void copyPlaceholder();

private:
    void run(const std::function<void()> &op);
    void fillIds();

    std::unique_ptr<db::Dataset> m_ds;
    ui::DataSource *m_source = nullptr;
    QListWidget *m_ids = nullptr;
    QListWidget *m_fields = nullptr;
    QLineEdit *m_id = nullptr;
    QLineEdit *m_location = nullptr;
    QHash<QString, QPushButton *> m_nav;
};

} // namespace nomivar::personnel
