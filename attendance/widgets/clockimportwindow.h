#pragma once
#include "attendance/core/clockimport.h"
#include "ui/widgets/templates.h"

class QAbstractTableModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace nomivar::ui {
class SessionData;
}

namespace nomivar::attendance {

// Asked when the import window is closed (also by closing the database or
// the program) while an import runs.
QString closeDuringImportQuestion();

// "Carga de registros desde reloj": a clock file shown as a sheet, the
// column map, and the import of the sheet into the punches with its logs.
class ClockImportWindow : public ui::ChildWindow
{
    Q_OBJECT
public:
    ClockImportWindow(ui::ChildArea *area, ui::SessionData *datos);
    ~ClockImportWindow() override;

    // Loads the file into the sheet (after the confirmation when a sheet is
    // open); false when nothing was loaded.
    bool loadFile(const QString &path);
    // Imports the sheet; with `dryRun` nothing is stored.
    void importSheet(bool dryRun = false);
    // Asks the running import to stop after the record in progress.
    void requestStop() { m_stop = true; }
    bool isImporting() const { return m_importing; }

    ColumnMap columnMap() const;
    ClockFormat format() const;
    const ClockSheet &sheet() const { return m_sheet; }
    QTableView *sheetView() const { return m_view; }
    QPlainTextEdit *logPage() const { return m_logs; }
    QPlainTextEdit *notFoundPage() const { return m_notFound; }
    QLineEdit *progressText() const { return m_progressText; }
    QProgressBar *gauge() const { return m_gauge; }
    QLabel *totalLabel() const { return m_total; }
    QComboBox *presetList() const { return m_preset; }
    // "Primera línea:": detected, titles or a punch; choosing reads the
    // file again.
    QComboBox *firstLineList() const { return m_firstLine; }
    FirstLine firstLine() const;
    QSpinBox *columnBox(const QString &name) const;
    QCheckBox *useClock() const { return m_useClock; }
    QCheckBox *useEvent() const { return m_useEvent; }
    QLineEdit *dateFormatBox() const { return m_dateFormat; }
    QAction *loadAction() const { return m_loadAction; }
    QAction *importAction() const { return m_importAction; }
    QAction *checkAction() const { return m_checkAction; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseFile();
    void applyPreset(int index);
    void showColumnMap(const ColumnMap &map);
    void showSheet();
    void readAgain();
    QString recordsCaption() const;

    // The memory the shown sheet may take; a bigger file shows its first
    // records and is imported whole from the file.
    static constexpr qsizetype kShownSheetBytes = 16 * 1024 * 1024;

    ui::SessionData *m_datos;
    ClockSheet m_sheet;
    QString m_path;
    bool m_loaded = false;
    bool m_importing = false;
    bool m_stop = false;
    bool m_closeWhenStopped = false;
    QAbstractTableModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QPlainTextEdit *m_logs = nullptr;
    QPlainTextEdit *m_notFound = nullptr;
    QTabWidget *m_logTabs = nullptr;
    QLineEdit *m_progressText = nullptr;
    QProgressBar *m_gauge = nullptr;
    QLabel *m_total = nullptr;
    QComboBox *m_preset = nullptr;
    QComboBox *m_firstLine = nullptr;
    QHash<QString, QSpinBox *> m_columns;
    QCheckBox *m_useClock = nullptr;
    QCheckBox *m_useEvent = nullptr;
    QLineEdit *m_dateFormat = nullptr;
    QAction *m_loadAction = nullptr;
    QAction *m_importAction = nullptr;
    QAction *m_checkAction = nullptr;
};

} // namespace nomivar::attendance
