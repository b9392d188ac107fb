#pragma once
#include "db/core/dataset.h"
#include "ui/widgets/recordpages.h"

#include <QDate>
#include <QStyledItemDelegate>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace nomivar {
class DataGrid;
namespace ui {
class DataSource;
class FieldBinder;
class SessionData;
}
}

namespace nomivar::attendance {

// Paints a cell on the model's background and text colours when it gives
// them (the grid's own delegate paints rows only).
class CellColourDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// "Ingresos por fecha": the employee's punches between two dates.
class PunchesByDatePage : public ui::RecordPage
{
    Q_OBJECT
public:
    PunchesByDatePage(ui::SessionData *datos, QWidget *parent);
    ~PunchesByDatePage() override;
    void showRecord(int key) override;
    QDateEdit *fromBox() const { return m_from; }
    QDateEdit *toBox() const { return m_to; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *reportButton() const { return m_report; }
    // "Hora de Entrada", "Hora de Salida": the employee's own times.
    QTimeEdit *entryEditor() const { return m_entry; }
    QTimeEdit *exitEditor() const { return m_exit; }
    DataGrid *grid() const { return m_grid; }
    db::Dataset *punches() const { return m_ds.get(); }
    void reload();
    // "Reporte de ingresos": the employee's punches between the two dates in
    // the preview. Returns the preview, or nullptr when refused.
    QWidget *printPunches();

private:
    ui::SessionData *m_datos;
    std::unique_ptr<db::Dataset> m_ds;
    db::DatasetModel *m_model = nullptr;
    DataGrid *m_grid = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_report = nullptr;
    QTimeEdit *m_entry = nullptr;
    QTimeEdit *m_exit = nullptr;
    int m_codemp = 0;
};

// "Ingresos por mes": the employee's punches of a month, one row per day.
class PunchesByMonthPage : public ui::RecordPage
{
    Q_OBJECT
public:
    PunchesByMonthPage(ui::SessionData *datos, QWidget *parent);
    ~PunchesByMonthPage() override;
    void showRecord(int key) override;
    QSpinBox *yearBox() const { return m_year; }
    QComboBox *monthList() const { return m_month; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *reportButton() const { return m_report; }
    QTableView *grid() const { return m_grid; }
    void reload();
    // "Reporte de ingresos": the employee's punches of the chosen month in
    // the preview. Returns the preview, or nullptr when refused.
    QWidget *printPunches();

private:
    ui::SessionData *m_datos;
    std::unique_ptr<db::Dataset> m_ds;
    QAbstractItemModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QSpinBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_report = nullptr;
    int m_codemp = 0;
};

// "Permisos, faltas y otros eventos": the employee's permits between two
// dates, with their editors and navigator.
class PermitsPage : public ui::RecordPage
{
    Q_OBJECT
public:
    PermitsPage(ui::SessionData *datos, QWidget *parent);
    ~PermitsPage() override;
    void showRecord(int key) override;
    QDateEdit *fromBox() const { return m_from; }
    QDateEdit *toBox() const { return m_to; }
    QDateEdit *dateEditor() const { return m_fecha; }
    QLineEdit *authorisedBy() const { return m_autorizado; }
    QLineEdit *hoursEditor() const { return m_hora; }
    QComboBox *kindList() const { return m_tipo; }
    QPlainTextEdit *reasonEditor() const { return m_motivo; }
    QPushButton *button(const QString &name) const;
    QTableView *list() const { return m_list; }
    db::Dataset *permits() const { return m_ds.get(); }
    void reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void act(const std::function<void()> &f);
    void showCurrent();
    bool settlePending();
    ui::SessionData *m_datos;
    std::unique_ptr<db::Dataset> m_ds;
    ui::DataSource *m_source = nullptr;
    ui::FieldBinder *m_binder = nullptr;
    db::DatasetModel *m_model = nullptr;
    QTableView *m_list = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QDateEdit *m_fecha = nullptr;
    QDate m_shownFrom, m_shownTo;   // the filter the list shows
    QLineEdit *m_autorizado = nullptr;
    QLineEdit *m_hora = nullptr;
    QComboBox *m_tipo = nullptr;
    QPlainTextEdit *m_motivo = nullptr;
    QHash<QString, QPushButton *> m_buttons;
    int m_codemp = 0;
    bool m_showing = false;
};

} // namespace nomivar::attendance
