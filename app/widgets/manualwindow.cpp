#include "app/widgets/manualwindow.h"
#include "ui/core/gridfilter.h"
#include "ui/widgets/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace nomivar::ui {

namespace {

// The chapter's title: the text of its first <h1>.
QString titleOf(const QString &html, const QString &fallback)
{
    static const QRegularExpression h1(QStringLiteral("<h1[^>]*>(.*?)</h1>"),
                                       QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = h1.match(html);
    if (!m.hasMatch())
        return fallback;
    QTextDocument doc;
    doc.setHtml(m.captured(1));
    return doc.toPlainText().simplified();
}

} // namespace

QString manualMissingText()
{
    return QStringLiteral("El manual no se encuentra, quizá la reinstalación del sistema pueda solucionar el "
                          "problema, o contacte al administrador del sistema por favor ...");
}

ManualWindow::ManualWindow(const QString &chapters, const QString &pdf, QWidget *parent)
    : QWidget(parent, Qt::Window), m_pdf(pdf), m_openPdf([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("ManualWindow"));
    setWindowTitle(QStringLiteral("Manual de Usuario"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Buscar en el manual:"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("buscarManual"));
    m_search->setClearButtonEnabled(true);
    top->addWidget(m_search, 1);
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("resultadoBusqueda"));
    top->addWidget(m_found);
    m_pdfButton = new QPushButton(QStringLiteral("Abrir el manual en PDF"), this);
    m_pdfButton->setObjectName(QStringLiteral("abrirPdf"));
    m_pdfButton->setAutoDefault(false);
    top->addWidget(m_pdfButton);
    outer->addLayout(top);

    auto *split = new QSplitter(this);
    m_list = new QListWidget(split);
    m_list->setObjectName(QStringLiteral("capitulos"));
    m_list->setWordWrap(true);   // long chapter titles show whole
    m_page = new QTextBrowser(split);
    m_page->setObjectName(QStringLiteral("pagina"));
    m_page->setOpenExternalLinks(false);
    split->addWidget(m_list);
    split->addWidget(m_page);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 880});
    outer->addWidget(split, 1);

    const QDir dir(chapters);
    for (const QString &name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.readAll());
        QTextDocument doc;
        doc.setHtml(html);
        m_files << dir.filePath(name);
        m_plain << searchFold(doc.toPlainText());
        auto *item = new QListWidgetItem(titleOf(html, QFileInfo(name).completeBaseName()), m_list);
        item->setData(Qt::UserRole, int(m_files.size() - 1));
    }

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QListWidgetItem *item = m_list->item(row))
            showChapter(item->data(Qt::UserRole).toInt());
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            search(QString());
    });
    connect(m_pdfButton, &QPushButton::clicked, this, &ManualWindow::openPdf);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    resize(1200, 700);
}

void ManualWindow::showChapter(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    // Read from its file, so its pictures are found beside it.
    m_page->setSource(QUrl::fromLocalFile(m_files.at(index)));
}

void ManualWindow::search(const QString &text)
{
    const QString wanted = searchFold(text.trimmed());
    int first = -1, shown = 0;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const bool match = wanted.isEmpty() || m_plain.value(item->data(Qt::UserRole).toInt()).contains(wanted);
        item->setHidden(!match);
        if (match) {
            ++shown;
            if (first < 0)
                first = row;
        }
    }
    if (wanted.isEmpty()) {
        m_found->clear();
        return;
    }
    if (first < 0) {
        m_found->setText(QStringLiteral("No se encontró \"%1\" en el manual.").arg(text.trimmed()));
        return;
    }
    m_found->setText(shown == 1 ? QStringLiteral("1 capítulo") : QStringLiteral("%1 capítulos").arg(shown));
    if (m_list->currentRow() == first)
        showChapter(m_list->item(first)->data(Qt::UserRole).toInt());
    else
        m_list->setCurrentRow(first);
    // Marks the first place in the chapter, as typed (the page's own search
    // tells accents apart).
    m_page->moveCursor(QTextCursor::Start);
    m_page->find(text.trimmed());
}

void ManualWindow::openPdf()
{
    if (!QFileInfo::exists(m_pdf)) {
        errorBox(this, manualMissingText());
        return;
    }
    if (!m_openPdf(QUrl::fromLocalFile(QFileInfo(m_pdf).absoluteFilePath())))
        messageBox(this, QStringLiteral("Este equipo no tiene un programa para ver archivos PDF. El manual se muestra en esta "
                                        "ventana; el archivo PDF está en:\n%1")
                             .arg(QDir::toNativeSeparators(QFileInfo(m_pdf).absoluteFilePath())));
}

} // namespace nomivar::ui
