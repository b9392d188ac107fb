// Reports over a payroll of 5,000 lines: every receipt to PDF, the sheet
// of every line to PDF, one employee's salary book for a full year,
// the peak memory, how the receipts' and the sheet's times grow from 2,500
// to 5,000 lines, how long the preview waits for the first of 2,500 pages,
// and the floor: the same receipt pages replayed into a PDF from drawing
// commands recorded beforehand (positions, fonts and lines all worked out),
// what painting alone costs on this machine; for the sheet too, beside
// the time its data takes to be read. With a test server the real
// reports run (query, fields, shipped template, PDF) over a database filled
// here; without one, the engine alone runs over data and templates of the
// same shape written here.

#include "db/core/connection.h"
#include "reports/core/catalogue.h"
#include "reports/core/pdfdevice.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"
#include "tests/support/testdb.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include "base/core/errors.h"

using namespace nomivar;
using namespace nomivar::reports;

namespace {

const QStringList kLineFields{
    QStringLiteral("IDPLA"), QStringLiteral("FECHA"), QStringLiteral("Anio"), QStringLiteral("Mes"), QStringLiteral("Titulo_Planilla"),
    QStringLiteral("DETPLAID"), QStringLiteral("PERSONAL"), QStringLiteral("CODEMP"), QStringLiteral("NOMBRES"), QStringLiteral("nombres"),
    QStringLiteral("DEPTO"), QStringLiteral("Departamento"), QStringLiteral("PUESTO"), QStringLiteral("Puesto"), QStringLiteral("NoCuenta"),
    QStringLiteral("iBase"), QStringLiteral("PerBase"), QStringLiteral("PerTrab"), QStringLiteral("HorasExtras"), QStringLiteral("oOrdi"),
    QStringLiteral("oExtra"), QStringLiteral("iVacaciones"), QStringLiteral("iAguinaldo"), QStringLiteral("iBonifi"), QStringLiteral("iOtBonifi"),
    QStringLiteral("iOtrosIng"), QStringLiteral("iBono14"), QStringLiteral("oBruto"), QStringLiteral("oLab"), QStringLiteral("eAnticipos"),
    QStringLiteral("ePrestamos"), QStringLiteral("eDescLey"), QStringLiteral("eDescCol"), QStringLiteral("eDescCamp"), QStringLiteral("Caja_Ahorro"),
    QStringLiteral("Devengado"), QStringLiteral("Deducido"), QStringLiteral("onet"), QStringLiteral("oPat"), QStringLiteral("Nota")};

ReportData payroll(int lines)
{
    QRandomGenerator rng(20261130);
    ReportData data;
    ReportDataset ds;
    ds.name = QStringLiteral("Recibo1");
    ds.fields = kLineFields;
    ds.rows.reserve(lines);
    const int departments = 25;
    for (int i = 0; i < lines; ++i) {
        const int dept = i * departments / lines + 1;
        const double base = 3000 + rng.bounded(900000) / 100.0;
        const double extra = rng.bounded(50000) / 100.0;
        const double gross = base + extra;
        const double lab = std::round(gross * 4.83) / 100.0;
        const double dev = gross + 250;
        const double ded = lab + (i % 5 == 0 ? 300 : 0);
        const QString name = QStringLiteral("Empleado Número %1, Apellido%2").arg(i + 1).arg(i % 97);
        ds.rows << QVariantList{77, QDate(2026, 11, 30), 2026, 11, QStringLiteral("Planilla de noviembre"),
                                100000 + i, 1000 + i, 1000 + i, name, name,
                                dept, QStringLiteral("Departamento %1").arg(dept), i % 40 + 1, QStringLiteral("Puesto %1").arg(i % 40 + 1),
                                QStringLiteral("30-%1").arg(100000 + i),
                                base, 30.0, 30.0, 0, base, extra, 0.0, 0.0, 250.0, 0.0, 0.0, 0.0, gross, lab,
                                i % 5 == 0 ? 300.0 : 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, dev, ded, dev - ded, std::round(gross * 12.67) / 100.0, QString()};
    }
    ReportDataset company;
    company.name = QStringLiteral("datos");
    company.fields = QStringList{QStringLiteral("RazonSocial"), QStringLiteral("Direccion"), QStringLiteral("nit"),
                                 QStringLiteral("NombrePatrono"), QStringLiteral("NumeroPatronal")};
    company.rows << QVariantList{QStringLiteral("Empresa de Prueba, S.A."), QStringLiteral("5a. avenida 10-20 zona 1, Guatemala"),
                                 QStringLiteral("1234567-8"), QStringLiteral("Juan Patrono"), 123456};
    data.datasets << ds << company;
    data.variables.insert(QStringLiteral("IDPLA"), 77);
    return data;
}

// Same lines under the sheet's dataset name.
ReportData sheet(int lines)
{
    ReportData d = payroll(lines);
    d.datasets[0].name = QStringLiteral("PlanillaF1");
    return d;
}

// Twelve months, two payrolls each, for one employee.
ReportData salaryBook()
{
    ReportData d = payroll(24);
    d.datasets[0].name = QStringLiteral("LibroSalarios1");
    for (int i = 0; i < 24; ++i) {
        QVariantList &row = d.datasets[0].rows[i];
        row[kLineFields.indexOf(QStringLiteral("CODEMP"))] = 1000;
        row[kLineFields.indexOf(QStringLiteral("Mes"))] = i / 2 + 1;
    }
    ReportDataset header;
    header.name = QStringLiteral("LibroSalariosEncabezado");
    header.fields = QStringList{QStringLiteral("CODEMP"), QStringLiteral("nombres")};
    header.rows << QVariantList{1000, QStringLiteral("Empleado Número 1")};
    d.datasets.insert(1, header);
    return d;
}

const char *kReceipt = R"(<html><head><title>Recibo de pago</title><meta name="margenes" content="10">
<style> td { padding: 1px 3px; } td.n { text-align: right; } .t { font-weight: bold; } </style></head><body>
{{#Recibo1}}
<table width="100%" cellspacing="0" border="1">
<tr><td colspan="4"><b>{{datos_primero.RazonSocial}}</b> NIT {{datos_primero.nit}} &middot; {{Titulo_Planilla}} &middot; {{FECHA}}</td></tr>
<tr><td>Empleado</td><td colspan="3">{{CODEMP}} {{NOMBRES}} &middot; {{Departamento}} &middot; {{Puesto}}</td></tr>
<tr><td class="t">Ingresos</td><td></td><td class="t">Descuentos</td><td></td></tr>
<tr><td>Ordinario</td><td class="n">{{oOrdi}}</td><td>IGSS</td><td class="n">{{oLab}}</td></tr>
<tr><td>Extraordinario</td><td class="n">{{oExtra}}</td><td>Anticipos</td><td class="n">{{eAnticipos}}</td></tr>
<tr><td>Bonificación</td><td class="n">{{iBonifi}}</td><td>Préstamos</td><td class="n">{{ePrestamos}}</td></tr>
<tr><td>Vacaciones</td><td class="n">{{iVacaciones}}</td><td>Otros</td><td class="n">{{eDescCol}}</td></tr>
<tr><td>Otros ingresos</td><td class="n">{{iOtrosIng}}</td><td>Caja de ahorro</td><td class="n">{{Caja_Ahorro}}</td></tr>
<tr><td class="t">Total devengado</td><td class="n">{{Devengado}}</td><td class="t">Total descuentos</td><td class="n">{{Deducido}}</td></tr>
<tr><td class="t">Líquido a recibir</td><td class="n t">{{onet}}</td><td colspan="2">{{onet_letras}}</td></tr>
<tr><td colspan="4"><br><br>Firma: ______________________________</td></tr>
</table>
{{#_impar}}<p>&nbsp;</p><p>- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -</p><p>&nbsp;</p>{{/_impar}}
{{#_par}}<!-- salto -->{{/_par}}
{{/Recibo1}}
</body></html>)";

const char *kSheet = R"(<html><head><title>Planilla por departamentos</title>
<meta name="orientacion" content="horizontal"><meta name="margenes" content="5">
<style> body { font-size: 7pt; } td.n { text-align: right; } th { background-color: #dde4ee; } </style></head><body>
<header><p><b>{{datos_primero.RazonSocial}}</b> &middot; {{titulo}} &middot; Página {{pagina}} de {{paginas}}</p></header>
<footer><p>Impreso el {{fecha_impresion}} {{hora_impresion}} &middot; {{PlanillaF1_cuenta}} líneas</p></footer>
<table width="100%" cellspacing="0" border="1">
<thead><tr><th>Código</th><th>Nombre</th><th>Puesto</th><th>Base</th><th>Ordinario</th><th>Extra</th><th>Bonif.</th><th>Otros</th>
<th>Bruto</th><th>IGSS</th><th>Anticipos</th><th>Préstamos</th><th>Devengado</th><th>Deducido</th><th>Líquido</th><th>Cuenta</th></tr></thead>
{{#PlanillaF1_por_DEPTO}}
<tr><td colspan="16"><b>{{Departamento}}</b></td></tr>
{{#filas}}<tr><td>{{CODEMP}}</td><td>{{NOMBRES}}</td><td>{{Puesto}}</td><td class="n">{{iBase}}</td><td class="n">{{oOrdi}}</td><td class="n">{{oExtra}}</td>
<td class="n">{{iBonifi}}</td><td class="n">{{iOtrosIng}}</td><td class="n">{{oBruto}}</td><td class="n">{{oLab}}</td><td class="n">{{eAnticipos}}</td>
<td class="n">{{ePrestamos}}</td><td class="n">{{Devengado}}</td><td class="n">{{Deducido}}</td><td class="n">{{onet}}</td><td>{{NoCuenta}}</td></tr>{{/filas}}
{{#total}}<tr><td colspan="3"><b>Total {{Departamento}}</b></td><td class="n">{{iBase}}</td><td class="n">{{oOrdi}}</td><td class="n">{{oExtra}}</td>
<td class="n">{{iBonifi}}</td><td class="n">{{iOtrosIng}}</td><td class="n">{{oBruto}}</td><td class="n">{{oLab}}</td><td class="n">{{eAnticipos}}</td>
<td class="n">{{ePrestamos}}</td><td class="n">{{Devengado}}</td><td class="n">{{Deducido}}</td><td class="n">{{onet}}</td><td></td></tr>{{/total}}
{{/PlanillaF1_por_DEPTO}}
</table></body></html>)";

const char *kBook = R"(<html><head><title>Libro de salarios</title><meta name="orientacion" content="horizontal"></head><body>
<header><p>{{datos_primero.RazonSocial}} &middot; Hoja {{pagina}}</p></header>
{{#LibroSalariosEncabezado}}<p>{{CODEMP}} {{nombres}}</p>{{/LibroSalariosEncabezado}}
<table width="100%" border="1" cellspacing="0"><thead><tr><th>Mes</th><th>Ordinario</th><th>Extra</th><th>Bruto</th><th>IGSS</th><th>Líquido</th></tr></thead>
{{#LibroSalarios1}}<tr><td>{{Mes}}</td><td>{{oOrdi}}</td><td>{{oExtra}}</td><td>{{oBruto}}</td><td>{{oLab}}</td><td>{{onet}}</td></tr>{{/LibroSalarios1}}
</table></body></html>)";

double secondsToPdf(const ReportTemplate &t, const ReportData &data, const QString &path, int *pages = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const ReportDocument doc = renderReport(t, data);
    exportReport(doc, data, path, ExportFormat::Pdf);
    if (pages)
        *pages = doc.pageCount();
    return timer.nsecsElapsed() / 1e9;
}

// Records the document's pages as drawing commands, a batch at a time
// (untimed), and replays them into a PDF at the resolution the export uses
// (timed), through the export's own PDF writer. Returns the replay's seconds.
double floorSeconds(const ReportDocument &doc, const QString &path)
{
    PdfDevice writer(path, doc.title(), QStringLiteral("Nomivar"), doc.pageLayout(), 1200);
    QPainter painter(&writer);
    const double scale = writer.resolution() / 96.0;
    const int pages = doc.pageCount();
    qint64 nanos = 0;
    QElapsedTimer timer;
    for (int from = 0; from < pages; from += 100) {
        std::vector<QPicture> batch;
        for (int i = from; i < std::min(pages, from + 100); ++i) {
            QPicture picture;
            QPainter recorder(&picture);
            doc.paintPage(recorder, i);
            recorder.end();
            batch.push_back(std::move(picture));
        }
        timer.start();
        for (size_t k = 0; k < batch.size(); ++k) {
            if (from + int(k) > 0)
                writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            painter.drawPicture(0, 0, batch[k]);
            painter.restore();
        }
        nanos += timer.nsecsElapsed();
    }
    timer.start();
    painter.end();
    nanos += timer.nsecsElapsed();
    return nanos / 1e9;
}

double peakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql.left(80) + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Inserts `count` rows built by `row` in batches of 500.
void insertRows(const QSqlDatabase &db, const QString &head, int count, const std::function<QString(int)> &row)
{
    for (int from = 0; from < count; from += 500) {
        QStringList values;
        for (int i = from; i < std::min(count, from + 500); ++i)
            values << row(i);
        exec(db, head + values.join(QLatin1Char(',')));
    }
}

// 25 departments, 40 positions, `lines` employees, a payroll of all of them
// (id 1), one of the first half (id 2), and employee 1 on 24 payrolls of
// 2025 for the salary book.
void fillPayroll(const QSqlDatabase &db, int lines)
{
    insertRows(db, QStringLiteral("INSERT INTO deptos (DEPTOID, Departamento, CodRef, orden) VALUES "), 25,
               [](int i) { return QStringLiteral("(%1, 'Departamento %1', 'D%1', %1)").arg(i + 1); });
    insertRows(db, QStringLiteral("INSERT INTO pts (PTOID, Puesto, Orden) VALUES "), 40,
               [](int i) { return QStringLiteral("(%1, 'Puesto %1', %1)").arg(i + 1); });
    insertRows(db, QStringLiteral("INSERT INTO pers (CODEMP, nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Laborando, Sueldos, "
                                  "Bonificacion, FechaIngreso, fechaNacimiento, NoCuenta, NumeroIGSS, NIT) VALUES "), lines,
               [lines](int i) {
                   return QStringLiteral("(%1, 'Apellido%2 Segundo, Empleado %1', 'Empleado %1', 'Apellido%2', %3, %4, 1, 1, %5, 250, "
                                         "'2015-01-%6', '1985-06-%6', '30-%1', '1%1', '%1-K')")
                       .arg(i + 1).arg(i % 97).arg(i * 25 / lines + 1).arg(i % 40 + 1).arg(3000 + (i * 37) % 9000).arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
               });
    const QString header = QStringLiteral("INSERT INTO pla (IDPLA, FECHA, Anio, Mes, Titulo_Planilla, CODCATEGORIA, PorLabIGSS, PorPatIGSS, DiasBase) VALUES ");
    exec(db, header + QStringLiteral("(1, '2026-11-30', 2026, 11, 'Planilla de noviembre', 'SALARIOS', 4.83, 12.67, 30),"
                                     "(2, '2026-10-31', 2026, 10, 'Planilla de octubre', 'SALARIOS', 4.83, 12.67, 30)"));
    insertRows(db, header, 24, [](int i) {
        return QStringLiteral("(%1, '2025-%2-%3', 2025, %4, 'Planilla %1', 'SALARIOS', 4.83, 12.67, 30)")
            .arg(i + 10).arg(i / 2 + 1, 2, 10, QLatin1Char('0')).arg(i % 2 ? 28 : 15).arg(i / 2 + 1);
    });
    auto line = [](int payroll, int employee, int k) {
        const double base = 3000 + (k * 37) % 9000;
        const double extra = (k * 13) % 500;
        const double gross = base + extra;
        const double lab = std::round(gross * 4.83) / 100.0;
        const double pat = std::round(gross * 12.67) / 100.0;
        const double dev = gross + 250;
        return QStringLiteral("(%1, %2, %3, 30, 30, 0, %3, %4, %5, %6, %7, %8, 250, 0, 0, 0, 0, 0, 0, 0, %9, %10, %11, 30, 30)")
            .arg(payroll).arg(employee).arg(base).arg(extra).arg(gross).arg(lab).arg(pat).arg(std::round(gross * 10.67) / 100.0)
            .arg(dev).arg(lab).arg(dev - lab);
    };
    const QString lineHead = QStringLiteral("INSERT INTO detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, HorasExtras, oOrdi, oExtra, oBruto, "
                                            "oLab, oPat, Igss, iBonifi, iOtBonifi, iOtrosIng, iVacaciones, iAguinaldo, eAnticipos, ePrestamos, "
                                            "eDescLey, Devengado, Deducido, onet, FactorBase, FactorTrabajo) VALUES ");
    insertRows(db, lineHead, lines, [&](int i) { return line(1, i + 1, i); });
    insertRows(db, lineHead, lines / 2, [&](int i) { return line(2, i + 1, i); });
    insertRows(db, lineHead, 24, [&](int i) { return line(i + 10, 1, i); });
}

const ReportEntry &entryFor(const QString &name)
{
    const ReportEntry *entry = findReport(name);
    if (!entry)
        throw std::runtime_error((QStringLiteral("no report ") + name).toStdString());
    return *entry;
}

double secondsFor(db::Session &session, const QString &name, const ReportArgs &args, const QString &path, int *pages = nullptr)
{
    const ReportEntry &entry = entryFor(name);
    QElapsedTimer timer;
    timer.start();
    const PreparedReport r = prepareReport(session, entry, args);
    exportReport(r.document, r.data, path, ExportFormat::Pdf);
    if (pages)
        *pages = r.document.pageCount();
    return timer.nsecsElapsed() / 1e9;
}

bool realReports(int lines, const QString &dir)
{
    if (!test::serverConfigured())
        return false;
    try {
        test::TestDb testDb;
        fillPayroll(testDb.db(), lines);
        db::Session session = testDb.session({}, true);
        session.directorioArranque = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        ReportArgs one, small, book;
        one.payroll = 1;
        small.payroll = 2;
        book.employee = 1;
        book.year = 2025;
        int pages = 0;
        const double half = secondsFor(session, QStringLiteral("Recibo1"), small, dir + QStringLiteral("/r1.pdf"));
        const double receipts = secondsFor(session, QStringLiteral("Recibo1"), one, dir + QStringLiteral("/r5.pdf"), &pages);
        std::printf("report_receipts_seconds %.2f s\n", receipts);
        std::printf("report_receipts_pages %d pages\n", pages);
        std::printf("report_receipts_growth %.2f ratio\n", half > 0 ? receipts / half : 0.0);
        std::fflush(stdout);
        {
            // What the preview waits for: the data read, the report filled
            // and its first page laid out and painted.
            QElapsedTimer timer;
            timer.start();
            const PreparedReport r = prepareReport(session, entryFor(QStringLiteral("Recibo1")), one);
            QImage screen(r.document.pageSizeUnits().toSize(), QImage::Format_RGB32);
            screen.fill(Qt::white);
            QPainter painter(&screen);
            r.document.paintPage(painter, 0);
            painter.end();
            std::printf("report_preview_first_page_seconds %.2f s\n", timer.nsecsElapsed() / 1e9);
            const double floor = floorSeconds(r.document, dir + QStringLiteral("/floor.pdf"));
            std::printf("report_floor_seconds %.2f s\n", floor);
            std::printf("report_receipts_reused_pages %d pages\n", r.document.reusedPieces());
            std::printf("report_receipts_floor_ratio %.2f ratio\n", floor > 0 ? receipts / floor : 0.0);
            std::fflush(stdout);
        }
        const double sheetHalf = secondsFor(session, QStringLiteral("planilla1"), small, dir + QStringLiteral("/s2.pdf"));
        const double sheetSeconds = secondsFor(session, QStringLiteral("planilla1"), one, dir + QStringLiteral("/s.pdf"), &pages);
        std::printf("report_sheet_seconds %.2f s\n", sheetSeconds);
        std::printf("report_sheet_pages %d pages\n", pages);
        std::printf("report_sheet_growth %.2f ratio\n", sheetHalf > 0 ? sheetSeconds / sheetHalf : 0.0);
        std::fflush(stdout);
        {
            // The sheet's own floor: its data read (what any layout starts
            // from) and its pages replayed into a PDF.
            const ReportEntry &entry = entryFor(QStringLiteral("planilla1"));
            QElapsedTimer timer;
            timer.start();
            const ReportData data = entry.prepare(session, one);
            const double read = timer.nsecsElapsed() / 1e9;
            const PreparedReport r = prepareReport(session, entry, one);
            std::printf("report_sheet_read_seconds %.2f s\n", read);
            const double floor = floorSeconds(r.document, dir + QStringLiteral("/sheetfloor.pdf"));
            std::printf("report_sheet_floor_seconds %.2f s\n", floor);
            std::printf("report_sheet_floor_ratio %.2f ratio\n", floor > 0 ? sheetSeconds / (read + floor) : 0.0);
            std::fflush(stdout);
        }
        const double bookSeconds = secondsFor(session, QStringLiteral("LibroSalariosCompleto"), book, dir + QStringLiteral("/b.pdf"), &pages);
        std::printf("report_salary_book_seconds %.3f s\n", bookSeconds);
        std::printf("report_salary_book_pages %d pages\n", pages);
        return true;
    } catch (const RuleError &e) {
        std::fprintf(stderr, "# los reportes reales no corrieron: %s\n", qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "# los reportes reales no corrieron: %s\n", e.what());
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;

    if (realReports(lines, dir.path())) {
        std::printf("report_peak_rss_mb %.0f MB\n", peakRssMb());
        return 0;
    }
    std::printf("# sin servidor de pruebas: solo el motor, con datos y plantillas propias\n");
    const ReportTemplate receipt = ReportTemplate::parse(QString::fromUtf8(kReceipt));
    const ReportTemplate sheetTemplate = ReportTemplate::parse(QString::fromUtf8(kSheet));
    const ReportTemplate book = ReportTemplate::parse(QString::fromUtf8(kBook));

    int pages = 0;
    const double small = secondsToPdf(receipt, payroll(lines / 2), dir.filePath(QStringLiteral("r1.pdf")));
    const double receipts = secondsToPdf(receipt, payroll(lines), dir.filePath(QStringLiteral("r5.pdf")), &pages);
    std::printf("report_receipts_seconds %.2f s\n", receipts);
    std::printf("report_receipts_pages %d pages\n", pages);
    std::printf("report_receipts_growth %.2f ratio\n", small > 0 ? receipts / small : 0.0);
    std::fflush(stdout);
    const double sheetSeconds = secondsToPdf(sheetTemplate, sheet(lines), dir.filePath(QStringLiteral("s.pdf")), &pages);
    std::printf("report_sheet_seconds %.2f s\n", sheetSeconds);
    std::printf("report_sheet_pages %d pages\n", pages);
    std::fflush(stdout);
    const double bookSeconds = secondsToPdf(book, salaryBook(), dir.filePath(QStringLiteral("b.pdf")));
    std::printf("report_salary_book_seconds %.3f s\n", bookSeconds);
    std::printf("report_peak_rss_mb %.0f MB\n", peakRssMb());
    return 0;
}
