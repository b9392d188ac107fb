#pragma once
#include <optional>
#include "db/core/dataset.h"
#include "personnel/core/employees.h"
#include "personnel/widgets/recordgrid.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QSpinBox;
class QTableView;

namespace nomivar::personnel {

class PersonnelWindow;

// "Lista de edición de personal": every employee, working or gone, in one
// grid edited in place, with the payroll lines of the current one.
class PersonnelListEditor : public ui::RecordWindow
{
    Q_OBJECT
public:
    PersonnelListEditor(ui::ChildArea *area, ui::SessionData *datos);
    ~PersonnelListEditor() override;

    db::Dataset *employees() const { return m_list.get(); }
    ui::DataSource *source() const { return m_source; }
    RecordGrid *grid() const { return m_grid; }
    QCheckBox *onlyActiveBox() const { return m_onlyActive; }
    QLabel *rowLabel() const { return m_rowLabel; }
    QSpinBox *yearBox() const { return m_year; }
    db::Dataset *payrollLines() const { return m_lines.get(); }
    QTableView *payrollGrid() const { return m_linesGrid; }

    // "Ubicar ficha": the personnel window on the current employee.
    PersonnelWindow *locateRecord();
    // "Depto." and "Puesto": the picker, then the pick.
    void pick(PickTarget target);
    void pickId(PickTarget target, int id);
    // "Poner la nacionalidad en lote".
    void nationalityBatch();
    void refreshRecords() override;

    // Salary book buttons.
    void printBookHeader();      // "Encabezado"
    void bookLine();             // "Línea"
    void printBook(bool full);   // "Libro", "Libro Full"
    void bookMonths();           // "Sel Meses."
    void refreshBook();          // "Actualizar"
    // The month-list answer of "Sel Meses."; tests replace it.
    std::function<ui::MonthChoice()> chooseMonths;
    // The preview the last salary book button opened (nullptr after a refusal).
    QPointer<QWidget> lastPreview;

private:
    void loadLookups();
    void follow();
    void reloadLines();
    int currentEmployee() const;
    // Renumbers the current employee's book year; false (after the message)
    // when the lines list has no current row or the server refuses.
    bool renumberBook(const QString &noRowMessage);
    void printBookReport(const QString &report, const QString &filter, std::optional<int> line = {});

    ui::SessionData *m_datos;
    std::unique_ptr<db::Dataset> m_list;
    std::unique_ptr<db::Dataset> m_lines;
    ui::DataSource *m_source = nullptr;
    Lookup m_puestos, m_deptos, m_categorias;
    RecordGrid *m_grid = nullptr;
    QCheckBox *m_onlyActive = nullptr;
    QLabel *m_rowLabel = nullptr;
    QSpinBox *m_year = nullptr;
    QTableView *m_linesGrid = nullptr;
};

} // namespace nomivar::personnel
