#pragma once
#include "filings/core/obligations.h"
#include "ui/widgets/templates.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace nomivar::ui {
class SessionData;
class WindowOpeners;
} // namespace nomivar::ui

namespace nomivar::filings {

// The calendar of obligations on the main window's start page: hidden while
// no session is open, re-read by refresh().
class ObligationsPanel : public QWidget
{
    Q_OBJECT
public:
    ObligationsPanel(ui::SessionData *datos, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }
    // The day the calendar is computed for; today by default.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

public slots:
    void refresh();

private:
    ui::SessionData *m_datos;
    QTableWidget *m_table;
    std::function<QDate()> m_today;
};

// Asks for a period (a year, and a month unless `withMonth` is false) and
// the file to write; "Aceptar" writes it. The IGSS return also opens the
// printed contributions report of the month in the preview. Used by the IGSS return and the
// Informe del Empleador.
class FilingDialog : public ui::ButtonDialog
{
    Q_OBJECT
public:
    enum Kind { IgssReturn, EmployerReport };
    FilingDialog(db::Session &session, Kind kind, QWidget *parent = nullptr);

    QSpinBox *year() const { return m_year; }
    QComboBox *month() const { return m_month; }
    // The file chooser; tests replace it. Returns an empty path on cancel.
    void setFileChooser(std::function<QString(const QString &suggested)> chooser) { m_choose = std::move(chooser); }
    QLabel *result() const { return m_result; }
    // The contributions report opened after the IGSS return was written
    // (owned by the dialog's parent), or nullptr.
    QWidget *preview() const { return m_preview; }

    void accept() override;

private:
    db::Session &m_session;
    Kind m_kind;
    QSpinBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    QLabel *m_result = nullptr;
    QPointer<QWidget> m_preview;
    std::function<QString(const QString &)> m_choose;
};

// Registers the main window's "Planilla del IGSS" and "Informe del
// Empleador" actions and the start page's calendar.
void registerFilingWindows(ui::WindowOpeners &main, ui::SessionData *datos);

} // namespace nomivar::filings
