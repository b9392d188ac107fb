#pragma once
#include "db/core/dataset.h"
#include "personnel/core/employees.h"
#include "personnel/widgets/recordgrid.h"
#include "ui/widgets/recordpages.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <QHash>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace nomivar::personnel {

class DepartmentVacationsDialog;
class VacationsPage;

// A list of records of the loaded employee (duties, subordinates) with its
// grid and its add and remove buttons.
class EmployeeSidePanel : public QWidget
{
    Q_OBJECT
public:
    EmployeeSidePanel(std::unique_ptr<db::Dataset> ds, const QString &param, QList<RecordGridModel::Column> columns, QWidget *parent);
    ~EmployeeSidePanel() override;

    // Shows the records of `codemp` (0: none).
    void showEmployee(int codemp);
    db::Dataset *dataset() const { return m_ds.get(); }
    ui::DataSource *source() const { return m_source; }
    RecordGrid *grid() const { return m_grid; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }

private:
    std::unique_ptr<db::Dataset> m_ds;
    QString m_param;
    ui::DataSource *m_source = nullptr;
    RecordGrid *m_grid = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
};

// "Personal": one employee at a time, edited on nine tabs.
class PersonnelWindow : public ui::RecordWindow
{
    Q_OBJECT
public:
    PersonnelWindow(ui::ChildArea *area, ui::SessionData *datos);
    ~PersonnelWindow() override;

    // Loads the employee and shows the first tab; false when it cannot be
    // loaded (the window is then empty).
    bool showEmployee(int codemp);
    int loadedCode() const;
    // Entry `title` of "Reportes": the preview it opened, or nullptr after
    // a refusal.
    QWidget *printReport(const QString &title);

    void search() override;
    void newRecord() override;
    void deleteRecord() override;
    void refreshRecords() override;
    // Saves, then warns (without holding the window) when a working
    // employee's monthly salary is below this year's minimum wage.
    void saveRecord() override;

    // The ellipsis buttons: the picker, then the pick.
    void pick(PickTarget target);
    void pickId(PickTarget target, int id);
    void loadPhotoFrom(const QString &path);
    void deletePhoto();
    // "Goce de Vac.": asks for the year, writes the notice and opens it.
    void vacationNotice();
    // Opens a written document; by default the desktop's program for it.
    // Opens the documents the window writes (the notices of its vacation
    // tab and of "Goce Lote" too).
    void setDocumentOpener(std::function<void(const QString &)> opener);
    // "Goce Lote": the department view of the month's vacations, which
    // prints the notices of a department at once.
    DepartmentVacationsDialog *departmentVacations();

    // What other subsystems do with the loaded employee (the final
    // settlement): each becomes a toolbar button of the personnel windows
    // built afterwards, and runs with the loaded employee's code.
    using EmployeeAction = std::function<void(PersonnelWindow *window, int codemp)>;
    static void addEmployeeAction(const QString &caption, const QString &objectName, EmployeeAction action);

    ui::SessionData *sessionData() const { return m_datos; }
    db::Dataset *pers() const { return m_pers.get(); }
    QTabWidget *tabs() const { return m_tabs; }
    QLabel *heading() const { return m_heading; }
    QLabel *photo() const { return m_photo; }
    QToolButton *reportsButton() const { return m_reports; }
    EmployeeSidePanel *duties() const { return m_duties; }
    EmployeeSidePanel *subordinates() const { return m_subordinates; }
    // The editor of a column (object name = column name).
    QWidget *editor(const QString &field) const;

private:
    QWidget *buildBasics();
    QWidget *buildWork();
    QWidget *buildStudies();
    QWidget *memoTab(const QString &field);
    QWidget *pendingTab(const QString &caption);
    QWidget *pickRow(const QString &nameField, PickTarget target);
    void writeField(const QString &field, const QVariant &value);
    void follow();
    void showPhoto();

    ui::SessionData *m_datos;
    std::unique_ptr<db::Dataset> m_pers;
    ui::DataSource *m_source = nullptr;
    ui::FieldBinder *m_binder = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_photo = nullptr;
    QLabel *m_age = nullptr;
    QComboBox *m_estadoCivil = nullptr;
    QComboBox *m_sexo = nullptr;
    QComboBox *m_zone = nullptr;     // workplace's economic zone; first entry: the company's
    QComboBox *m_activity = nullptr; // minimum-wage activity; first entry: the company's
    QTimeEdit *m_entrada = nullptr;
    QTimeEdit *m_salida = nullptr;
    QToolButton *m_reports = nullptr;
    EmployeeSidePanel *m_duties = nullptr;
    EmployeeSidePanel *m_subordinates = nullptr;
    Lookup m_employeeNames;
    std::function<void(const QString &)> m_openDocument;
    bool m_loading = false;
    QList<ui::RecordPage *> m_pages;   // tabs other subsystems add
    VacationsPage *m_vacations = nullptr;
    DepartmentVacationsDialog *m_departmentVacations = nullptr;
    QList<QTimeEdit *> m_timeEditors;  // the pages' editors of the employee's times
    int m_pagesCode = -1;
};

} // namespace nomivar::personnel
