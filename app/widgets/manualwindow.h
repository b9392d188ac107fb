#pragma once
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

namespace nomivar::ui {

// Said when neither the chapters nor the PDF are beside the program.
QString manualMissingText();

// "Manual de Usuario" inside the program: the chapters the PDF is built
// from (NN-name.html, in name order, their pictures beside them in
// ../screenshots), a list of chapters and a search box. The PDF stays one
// button away; when no program can show it, the window says so.
class ManualWindow : public QWidget
{
    Q_OBJECT
public:
    // `chapters`: the folder of the chapter files; `pdf`: the PDF file.
    ManualWindow(const QString &chapters, const QString &pdf, QWidget *parent = nullptr);

    // Whether any chapter was found.
    bool hasChapters() const { return !m_files.isEmpty(); }
    // How the PDF is handed to the system; by default the desktop's
    // viewer. Returns false when nothing could open it.
    void setPdfOpener(std::function<bool(const QUrl &)> opener) { m_openPdf = std::move(opener); }

    QListWidget *chapterList() const { return m_list; }
    QTextBrowser *page() const { return m_page; }
    QLineEdit *searchBox() const { return m_search; }
    QPushButton *pdfButton() const { return m_pdfButton; }
    QLabel *searchResult() const { return m_found; }

    // Shows chapter `index` (0-based, in the list's order).
    void showChapter(int index);
    // Lists only the chapters holding `text` (accents and case ignored),
    // shows the first and marks the text there; an empty text lists all.
    void search(const QString &text);
    // Opens the PDF with the system's viewer, or says why it cannot.
    void openPdf();

private:
    QStringList m_files;
    QStringList m_plain;   // each chapter's text, folded for the search
    QString m_pdf;
    std::function<bool(const QUrl &)> m_openPdf;
    QListWidget *m_list = nullptr;
    QTextBrowser *m_page = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_pdfButton = nullptr;
    QLabel *m_found = nullptr;
};

} // namespace nomivar::ui
