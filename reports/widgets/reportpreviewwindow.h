#pragma once
#include "reports/core/reportengine.h"

#include <QMainWindow>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace nomivar::reports {

class ReportPageView;

// Preview of a prepared report: one page at a time at the chosen zoom, with
// page navigation, text search, print, page setup and export.
class ReportPreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ReportPreviewWindow(PreparedReport report, QWidget *parent = nullptr);
    ~ReportPreviewWindow() override;

    int currentPage() const { return m_page; }   // 0-based
    double zoom() const;
    const PreparedReport &report() const { return m_report; }

public slots:
    void showPage(int index);
    void setZoom(double factor);
    // Looks for `text` (ignoring case) from the page after the current one,
    // wrapping round; shows the page and returns its index, or -1.
    int findNext(const QString &text);
    // Writes the report to `path` in the format its extension names; shows
    // the operator any failure. Returns whether the file was written.
    bool exportTo(const QString &path);
    void print();
    void pageSetup();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void exportAs(const QString &filter, const QString &extension);
    void updateState();
    // The last page's index, laying out what is left first.
    int lastPage();

    PreparedReport m_report;
    int m_page = 0;
    ReportPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_findText = nullptr;
    QAction *m_first = nullptr, *m_previous = nullptr, *m_next = nullptr, *m_last = nullptr;
    QPrinter *m_printer = nullptr;
    QTimer *m_layoutTimer = nullptr;
};

} // namespace nomivar::reports
