#include "reports/core/reportexport.h"
#include "base/core/csv.h"
#include "base/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <cmath>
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

void writePdf(const ReportDocument &doc, const QString &path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        cannotWrite(path, probe.errorString());
    probe.close();
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Nomivar"));
    writer.setTitle(doc.title());
    writer.setPageLayout(doc.pageLayout());
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(1200);
    QPainter painter;
    if (!painter.begin(&writer))
        cannotWrite(path, QStringLiteral("no se pudo iniciar el documento PDF"));
    const double scale = writer.resolution() / 96.0;
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        doc.paintPage(painter, i);
        painter.restore();
    }
    if (!painter.end())
        cannotWrite(path, QStringLiteral("no se pudo terminar el documento PDF"));
}

void writeXlsx(const ReportData &data, const QString &path)
{
    const ReportDataset &ds = mainDataset(data, path);
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        cannotWrite(path, QStringLiteral("no se pudo crear el libro"));
    QByteArray sheetName = ds.name.left(31).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    for (int c = 0; c < ds.fields.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), ds.fields.at(c).toUtf8().constData(), bold);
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
                    worksheet_write_number(ws, xr, xc, x, nullptr);
            } else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
                const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                if (!dt.isValid())
                    continue;
                lxw_datetime x{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                               dt.time().second() + dt.time().msec() / 1000.0};
                worksheet_write_datetime(ws, xr, xc, &x, dt.time() == QTime(0, 0) ? date : dateTime);
            } else {
                worksheet_write_string(ws, xr, xc, plainText(v).toUtf8().constData(), nullptr);
            }
        }
    }
    if (!ds.fields.isEmpty())
        worksheet_freeze_panes(ws, 1, 0);
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        cannotWrite(path, QString::fromUtf8(lxw_strerror(err)));
}

void writeBytes(const QByteArray &bytes, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        cannotWrite(path, f.errorString());
    f.write(bytes);
    if (!f.commit())
        cannotWrite(path, f.errorString());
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

void exportReport(const ReportDocument &document, const ReportData &data, const QString &path, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf:
        writePdf(document, path);
        return;
    case ExportFormat::Xlsx:
        writeXlsx(data, path);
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
