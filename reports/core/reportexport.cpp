#include "reports/core/reportexport.h"
#include "reports/core/pdfdevice.h"
#include "base/core/fileerrors.h"
#include "base/core/csv.h"
#include "base/core/errors.h"

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QFont>
#include <QTextTable>
#include <QTextFrame>
#include <QTextCursor>
#include <QTextBlock>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <xlsxwriter.h>

namespace nomivar::reports {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void cannotWrite(const QString &path, const QString &why)
{
    throw RuleError(QStringLiteral("No se pudo guardar el archivo %1: %2").arg(native(path), why));
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return !v.isNull();
    default:
        return false;
    }
}

QString plainText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: {
        const double x = v.toDouble();
        if (std::isnan(x) || std::isinf(x))
            return {};
        return QString::number(x, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("SI") : QStringLiteral("NO");
    default: return v.toString();
    }
}

QString csvValue(const QString &s)
{
    return csv::field(s, u';');
}

const ReportDataset &mainDataset(const ReportData &data, const QString &path)
{
    if (data.datasets.isEmpty())
        throw RuleError(QStringLiteral("El reporte no tiene datos que exportar a %1.").arg(native(path)));
    return data.datasets.first();
}

// Paints every page, page by page as they are laid out: the report is never
// held whole. Stops early when `stop` says the rest would be wasted.
template<typename Device>
void paintPages(const ReportDocument &doc, Device &device, QPainter &painter, const std::function<bool()> &stop = {})
{
    const double scale = device.resolution() / 96.0;
    for (int i = 0; doc.hasPage(i); ++i) {
        if (i > 0)
            device.newPage();
        painter.save();
        painter.scale(scale, scale);
        doc.paintPage(painter, i);
        painter.restore();
        if (stop && stop())
            return;
    }
}

void writePdf(const ReportDocument &doc, const QString &path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        cannotWrite(path, fileErrorText(probe));
    probe.close();
    {
        // Our own writer paints report pages several times faster than
        // Qt's; for what it cannot write as painted (a gradient, a character
        // the font lacks) the file is written again with Qt's.
        PdfDevice device(path, doc.title(), QStringLiteral("Nomivar"), doc.pageLayout(), 1200);
        QPainter painter;
        if (!painter.begin(&device))
            cannotWrite(path, device.errorString());
        paintPages(doc, device, painter, [&device] { return device.unsupported(); });
        painter.end();
        if (!device.ok())
            cannotWrite(path, device.errorString());
        if (!device.unsupported())
            return;
    }
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Nomivar"));
    writer.setTitle(doc.title());
    writer.setPageLayout(doc.pageLayout());
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(1200);
    QPainter painter;
    if (!painter.begin(&writer))
        cannotWrite(path, QStringLiteral("no se pudo iniciar el documento PDF"));
    paintPages(doc, writer, painter);
    if (!painter.end())
        cannotWrite(path, QStringLiteral("no se pudo terminar el documento PDF"));
}

// The text of a laid-out cell as a spreadsheet value: amounts as the report
// prints them ("1,234.56", "-3.5") become numbers, dates dates, the rest text.
struct SheetValue
{
    enum Kind { Text, Number, Date } kind = Text;
    double number = 0;
    int decimals = 0;
    QDate date;
};

SheetValue sheetValue(const QString &text)
{
    static const QRegularExpression amount(QStringLiteral("^-?(0|[1-9]\\d{0,2}(,\\d{3})*|[1-9]\\d*)(\\.(\\d+))?$"));
    static const QRegularExpression day(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    SheetValue v;
    const QRegularExpressionMatch m = amount.match(text);
    if (m.hasMatch()) {
        bool ok = false;
        const double x = QString(text).remove(QLatin1Char(',')).toDouble(&ok);
        if (ok) {
            v.kind = SheetValue::Number;
            v.number = x;
            v.decimals = int(m.captured(4).size());
        }
    } else if (day.match(text).hasMatch()) {
        const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
        if (d.isValid()) {
            v.kind = SheetValue::Date;
            v.date = d;
        }
    }
    return v;
}

// A number as stored: the columns hold at most four decimals, so the binary
// noise of sums beyond them (544.8099999999998 for 544.81) is not written.
double storedPrecision(double x)
{
    return std::round(x * 10000.0) / 10000.0;
}

class SheetWriter
{
public:
    explicit SheetWriter(lxw_workbook *wb) : m_wb(wb)
    {
        m_bold = workbook_add_format(wb);
        format_set_bold(m_bold);
        m_date = workbook_add_format(wb);
        format_set_num_format(m_date, "dd/mm/yyyy");
        m_dateTime = workbook_add_format(wb);
        format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
        m_money = workbook_add_format(wb);
        format_set_num_format(m_money, "#,##0.00");
        m_whole = workbook_add_format(wb);
        format_set_num_format(m_whole, "0");
        m_moneyBold = workbook_add_format(wb);
        format_set_num_format(m_moneyBold, "#,##0.00");
        format_set_bold(m_moneyBold);
    }

    // The report as laid out: its paragraphs and tables in order, captions
    // bold, amounts and dates as such, the first caption row frozen.
    void laidOut(lxw_worksheet *ws, const QTextDocument &doc)
    {
        lxw_row_t row = 0;
        bool frozen = false;
        std::vector<double> widths;
        auto note = [&](lxw_col_t c, const QString &text) {
            if (widths.size() <= c)
                widths.resize(c + 1, 8);
            widths[c] = std::min(60.0, std::max(widths[c], double(text.size()) + 2));
        };
        for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
            if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
                const int headers = table->format().headerRowCount();
                for (int r = 0; r < table->rows(); ++r) {
                    bool any = false;
                    for (int c = 0; c < table->columns(); ++c) {
                        const QTextTableCell cell = table->cellAt(r, c);
                        if (cell.row() != r || cell.column() != c)
                            continue; // covered by a spanning cell
                        QTextCursor cur = cell.firstCursorPosition();
                        cur.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                        const QString text = cur.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' ')).simplified();
                        if (text.isEmpty())
                            continue;
                        any = true;
                        const bool caption = r < headers || cell.format().toTableCellFormat().fontWeight() >= QFont::Bold
                                             || cur.charFormat().fontWeight() >= QFont::Bold;
                        write(ws, row, lxw_col_t(c), text, caption);
                        note(lxw_col_t(c), text);
                    }
                    if (headers > 0 && r == headers - 1 && !frozen) {
                        worksheet_freeze_panes(ws, row + 1, 0);
                        frozen = true;
                    }
                    if (any || r < headers)
                        ++row;
                }
                ++row;
            } else {
                const QTextBlock block = it.currentBlock();
                const QString text = block.text().simplified();
                if (!text.isEmpty()) {
                    worksheet_write_string(ws, row++, 0, text.toUtf8().constData(), block.charFormat().fontWeight() >= QFont::Bold ? m_bold : nullptr);
                }
            }
        }
        for (std::size_t c = 0; c < widths.size(); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    }

    // The dataset's fields by name, each number at its stored precision.
    void fields(lxw_worksheet *ws, const ReportDataset &ds)
    {
        for (int c = 0; c < ds.fields.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), ds.fields.at(c).toUtf8().constData(), m_bold);
        for (int r = 0; r < ds.rows.size(); ++r) {
            const QVariantList &row = ds.rows.at(r);
            const lxw_row_t xr = lxw_row_t(r + 1);
            for (int c = 0; c < ds.fields.size(); ++c) {
                const QVariant v = row.value(c);
                const lxw_col_t xc = lxw_col_t(c);
                if (v.isNull() || !v.isValid())
                    continue;
                if (isNumeric(v)) {
                    const double x = v.toDouble();
                    if (!std::isnan(x) && !std::isinf(x))
                        worksheet_write_number(ws, xr, xc, storedPrecision(x), nullptr);
                } else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
                    const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    if (!dt.isValid())
                        continue;
                    lxw_datetime x{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                                   dt.time().second() + dt.time().msec() / 1000.0};
                    worksheet_write_datetime(ws, xr, xc, &x, dt.time() == QTime(0, 0) ? m_date : m_dateTime);
                } else {
                    worksheet_write_string(ws, xr, xc, plainText(v).toUtf8().constData(), nullptr);
                }
            }
        }
        if (!ds.fields.isEmpty())
            worksheet_freeze_panes(ws, 1, 0);
    }

private:
    void write(lxw_worksheet *ws, lxw_row_t r, lxw_col_t c, const QString &text, bool caption)
    {
        const SheetValue v = sheetValue(text);
        switch (v.kind) {
        case SheetValue::Number:
            worksheet_write_number(ws, r, c, v.number, v.decimals == 0 ? m_whole : caption ? m_moneyBold : m_money);
            return;
        case SheetValue::Date: {
            lxw_datetime x{v.date.year(), v.date.month(), v.date.day(), 0, 0, 0};
            worksheet_write_datetime(ws, r, c, &x, m_date);
            return;
        }
        case SheetValue::Text:
            worksheet_write_string(ws, r, c, text.toUtf8().constData(), caption ? m_bold : nullptr);
            return;
        }
    }

    lxw_workbook *m_wb;
    lxw_format *m_bold, *m_date, *m_dateTime, *m_money, *m_whole, *m_moneyBold;
};

// Two sheets: "Reporte", the report as laid out, and "Datos", the main
// dataset's fields by name.
void writeXlsx(const ReportDocument &document, const ReportData &data, const QString &path)
{
    const ReportDataset &ds = mainDataset(data, path);
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        cannotWrite(path, QStringLiteral("no se pudo crear el libro"));
    SheetWriter sheets(wb);
    const std::unique_ptr<QTextDocument> laid = document.toTextDocument();
    sheets.laidOut(workbook_add_worksheet(wb, "Reporte"), *laid);
    sheets.fields(workbook_add_worksheet(wb, "Datos"), ds);
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        cannotWrite(path, workbookErrorText(err));
}

void writeBytes(const QByteArray &bytes, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        cannotWrite(path, fileErrorText(f));
    f.write(bytes);
    if (!f.commit())
        cannotWrite(path, fileErrorText(f));
}

} // namespace

ExportFormat formatForFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return ExportFormat::Pdf;
    if (ext == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    if (ext == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (ext == QLatin1String("odt"))
        return ExportFormat::Odt;
    if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
        return ExportFormat::Html;
    throw RuleError(QStringLiteral("No se puede exportar a \"%1\": use un archivo .pdf, .xlsx, .csv, .odt o .html.").arg(QFileInfo(path).fileName()));
}

QByteArray toWindows1252(const QString &text)
{
    // 0x80..0x9F of Windows-1252; the rest of 0xA0..0xFF is Latin-1.
    static const char16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
                                      0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k)
            if (high[k] && high[k] == c) {
                byte = char(0x80 + k);
                break;
            }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;   // one "?" for the whole character
        out.append(byte);
    }
    return out;
}

QByteArray csvBytes(const ReportDataset &dataset)
{
    QString text;
    QStringList header;
    for (const QString &f : dataset.fields)
        header << csvValue(f);
    text += header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const QVariantList &row : dataset.rows) {
        QStringList cells;
        for (int c = 0; c < dataset.fields.size(); ++c)
            cells << csvValue(plainText(row.value(c)));
        text += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return toWindows1252(text);
}

QString workbookErrorText(int error)
{
    switch (lxw_error(error)) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("no se pudo crear el archivo (verifique que la carpeta exista y que tenga permiso de escritura)");
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("no se pudo crear un archivo temporal (verifique el espacio en disco y la carpeta temporal)");
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("no hay memoria suficiente para el libro");
    default:
        return QStringLiteral("error al escribir el libro de Excel (%1)").arg(QString::fromUtf8(lxw_strerror(lxw_error(error))));
    }
}

void exportReport(const ReportDocument &document, const ReportData &data, const QString &path, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf:
        writePdf(document, path);
        return;
    case ExportFormat::Xlsx:
        writeXlsx(document, data, path);
        return;
    case ExportFormat::Csv:
        writeBytes(csvBytes(mainDataset(data, path)), path);
        return;
    case ExportFormat::Html:
        writeBytes(document.html().toUtf8(), path);
        return;
    case ExportFormat::Odt: {
        const std::unique_ptr<QTextDocument> doc = document.toTextDocument();
        QTextDocumentWriter writer(path, "odf");
        if (!writer.write(doc.get()))
            cannotWrite(path, writer.device() ? writer.device()->errorString() : QString());
        return;
    }
    }
}

} // namespace nomivar::reports
