#pragma once
#include "db/core/dataset.h"
#include "ui/widgets/templates.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;

namespace nomivar {
class DataGrid;
namespace ui {
class SessionData;
}
}

namespace nomivar::attendance {

// "Reportes de marcaje": the month's punches of every working employee
// spread over the days, filtered by department and name.
class AttendanceReportWindow : public ui::ChildWindow
{
    Q_OBJECT
public:
    AttendanceReportWindow(ui::ChildArea *area, ui::SessionData *datos);
    ~AttendanceReportWindow() override;

    void reload();        // "Recargar"
    void copyGrid();      // "Copiar"
    void applyFilter();   // on a change of the department or the name
    // "Reporte": the loaded month in the preview, limited to the rows on
    // screen. Returns the preview, or nullptr when refused.
    QWidget *printMonth();
    // The rows on screen as a grid filter text the report understands: the
    // grid's own filter boxes, the department and the name.
    QString reportFilterText() const;
    bool isLoaded() const { return m_loaded; }
    QString filterExpression() const { return m_expression; }

    QSpinBox *yearBox() const { return m_year; }
    QSpinBox *monthBox() const { return m_month; }
    QLineEdit *nameBox() const { return m_name; }
    QComboBox *departmentList() const { return m_department; }
    QLineEdit *startBox() const { return m_start; }
    QLineEdit *endBox() const { return m_end; }
    QLineEdit *lateBox() const { return m_late; }
    QPushButton *reloadButton() const { return m_reload; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *reportButton() const { return m_report; }
    DataGrid *grid() const { return m_grid; }
    QLabel *filterLabel() const { return m_filterLabel; }

private:
    ui::SessionData *m_datos;
    std::unique_ptr<db::Dataset> m_ds;
    db::DatasetModel *m_model = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    DataGrid *m_grid = nullptr;
    QSpinBox *m_year = nullptr;
    QSpinBox *m_month = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_department = nullptr;
    QLineEdit *m_start = nullptr;
    QLineEdit *m_end = nullptr;
    QLineEdit *m_late = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_report = nullptr;
    QLabel *m_filterLabel = nullptr;
    QString m_expression;
    bool m_loaded = false;
    // What the grid was loaded with; the report prints the same month.
    int m_loadedYear = 0, m_loadedMonth = 0, m_loadedStart = 0, m_loadedEnd = 0;
};

} // namespace nomivar::attendance
