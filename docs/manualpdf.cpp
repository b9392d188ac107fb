// Builds the user manual: every chapter docs/manual/NN-*.html, in name
// order, laid out with QTextDocument into one PDF with page numbers.
// Screenshots are taken by the GUI tests into docs/screenshots and named
// in the chapters as ../screenshots/<name>.png.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

QString bodyOf(const QString &html)
{
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = body.match(html);
    return m.hasMatch() ? m.captured(1) : html;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fprintf(stderr, "uso: manualpdf CARPETA_DE_CAPITULOS SALIDA.pdf\n");
        return 2;
    }
    const QDir chapters(args.at(1));
    const QStringList files = chapters.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        fprintf(stderr, "No hay capítulos en %s\n", qPrintable(chapters.absolutePath()));
        return 1;
    }
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    for (const QString &name : files) {
        QFile f(chapters.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            fprintf(stderr, "No se pudo leer %s\n", qPrintable(f.fileName()));
            return 1;
        }
        html += bodyOf(QString::fromUtf8(f.readAll()));
    }
    html += QStringLiteral("</body></html>");

    QPdfWriter pdf(args.at(2));
    pdf.setTitle(QStringLiteral("Manual de usuario de Nomivar"));
    pdf.setCreator(QStringLiteral("Nomivar"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                  QPageLayout::Millimeter));
    pdf.setResolution(96);

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(chapters.absolutePath() + QLatin1Char('/')));
    doc.setDefaultStyleSheet(QStringLiteral(
        "body { font-family: 'DejaVu Sans'; font-size: 10pt; }"
        "h1 { font-size: 18pt; color: #1f3b6f; }"
        "h2 { font-size: 13pt; color: #1f3b6f; }"
        "h3 { font-size: 11pt; }"
        "p.caption { font-size: 8pt; color: #555555; }"
        "td, th { padding: 3px; }"));
    // The screenshots, named relative to the chapters' folder. A picture
    // that is missing is left out of the text, with a warning: laying out
    // an image that cannot be loaded stalls the printing.
    static const QRegularExpression image(QStringLiteral("<img[^>]*src=\"([^\"]+)\"[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QStringList missing;
    for (auto it = image.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString src = m.captured(1);
        const QImage picture(chapters.filePath(src));
        if (picture.isNull()) {
            fprintf(stderr, "Aviso: falta la imagen %s\n", qPrintable(src));
            missing << m.captured(0);
            continue;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(src), picture);
    }
    for (const QString &tag : std::as_const(missing))
        html.remove(tag);
    doc.setHtml(html);
    doc.print(&pdf);
    if (!QFile::exists(args.at(2))) {
        fprintf(stderr, "No se pudo escribir %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
