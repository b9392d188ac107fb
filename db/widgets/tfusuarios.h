#pragma once
#include "db/core/dataset.h"
#include "db/core/session.h"
#include "ui/widgets/datos1.h"
#include "ui/widgets/templates.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace nomivar {
class tDBGrid7;
}

namespace nomivar::db {

// "Usuarios del sistema": creates users and ticks their permissions.
class Tfusuarios : public ui::Tamdibarra
{
    Q_OBJECT
public:
    Tfusuarios(ui::ChildArea *area, ui::TDatos1 *datos);
    ~Tfusuarios() override;

    Dataset *dataset() const { return m_emp.get(); }
    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_password; }
    QCheckBox *activeBox() const { return m_active; }
    // Permission check boxes in the order they are shown, with their columns.
    QList<QCheckBox *> permissionBoxes() const { return m_boxes; }

    // Loads the user with this code.
    void loadUser(const QString &code);

    void saveRecord() override;
    void cancelRecord() override;
    void search() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    ui::TDatos1 *m_datos;
    std::unique_ptr<Dataset> m_emp;
    ui::DataSource *m_source = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_active = nullptr;
    QList<QCheckBox *> m_boxes;
    bool m_opened = false;
};

// "Seleccionar usuarios": lists the users who are not programmers, the
// active or the inactive ones.
class Tfselusuarios : public ui::Tadibtns
{
    Q_OBJECT
public:
    explicit Tfselusuarios(Session &session, QWidget *parent = nullptr);
    ~Tfselusuarios() override;

    void reload();
    QString pickedCode() const;
    tDBGrid7 *grid() const { return m_grid; }
    QTableView *view() const;
    QCheckBox *onlyActiveBox() const { return m_onlyActive; }
    QPushButton *reloadButton() const { return m_reload; }
    // Closes with OK when `row` holds a user.
    void pickRow(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Session &m_session;
    std::unique_ptr<Dataset> m_list;
    DatasetModel *m_model = nullptr;
    tDBGrid7 *m_grid = nullptr;
    QCheckBox *m_onlyActive = nullptr;
    QPushButton *m_reload = nullptr;
};

} // namespace nomivar::db
