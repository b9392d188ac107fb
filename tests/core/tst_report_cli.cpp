// Reports through the command-line tool: the list, a report written in each
// format, and the refusals an operator meets.
#include "attendance/core/punches.h"
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportengine.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace nomivar;

namespace {

// Runs pdftotext with -layout so each printed row stays on one text line, and "-" sends the text
// to standard output. If the process runs past 30 seconds or exits non-zero, it returns a fixed
// marker string instead of text; every later contains() check then fails and prints that marker.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falló>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Formats amounts with US English grouping and two decimals, e.g. 1234.5 becomes "1,234.50", the
// form the assertions look for in the printed reports.
QString money(double v)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(v, 'f', 2);
}

} // namespace

// Drives the command-line tool against one demo database shared by every test. Qt runs the slots
// in declaration order. Some tests leave state behind: salaryBookSheets changes datos and adds
// payrolls, and settlementPapers settles an employee.
class TestReportCli : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // Every report file is written here, including the refusal cases' "x." files, so no output
    // lands in the working directory.
    QTemporaryDir m_dir;
    // Id of the payroll created in initTestCase, kept as the text the tool printed; most tests
    // pass it straight back as --payroll.
    QString m_payroll;

    // Prepends the server options for this database and "--user admin" to the given arguments, and
    // passes the admin password as runCli's second argument.
    test::CliRun admin(const QStringList &args)
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), QStringLiteral("admin")} + args,
                            QStringLiteral("Clave-Admin1"));
    }

private slots:
    // Builds the fixture in three tool calls: fill an empty database with the demo data, create a
    // SALARIOS payroll dated 2026-11-30, then generate its monthly lines. Each step stops the run
    // with the tool's stderr if its exit code is not zero.
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        test::CliRun r = test::createDemoDatabase(m_db->name());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = admin({QStringLiteral("payroll"), QStringLiteral("new"), QStringLiteral("--category"), QStringLiteral("SALARIOS"),
                   QStringLiteral("--date"), QStringLiteral("2026-11-30")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The tool prints the new payroll's id followed by a line break, so it is trimmed before
        // being reused as an argument.
        m_payroll = r.out.trimmed();
        // The generated lines are what the later tests count and total: twenty employees, more
        // than ten lines, and more than one department.
        r = admin({QStringLiteral("payroll"), QStringLiteral("generate"), m_payroll, QStringLiteral("--monthly")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    // Drops the test database object at the end of the run rather than when the test object is
    // destroyed.
    void cleanupTestCase() { m_db.reset(); }

    // The list needs no server options or password. The anchored multiline pattern requires a line
    // that is exactly the report name, two spaces, then the options it requires.
    void listNamesReports()
    {
        const test::CliRun r = test::runCli({QStringLiteral("report"), QStringLiteral("list")}, {});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("^costo_planilla  --payroll ID$"), QRegularExpression::MultilineOption)),
                 qPrintable(r.out));
    }

    // The cost summary's department rows and total match the payroll's lines.
    void costSummaryPdf()
    {
        // The ".pdf" extension is what chooses the PDF export.
        const QString pdf = m_dir.filePath(QStringLiteral("costo.pdf"));
        // The name is given in upper case while the list prints it in lower case, so this also
        // checks that the name is matched without regard to case.
        const test::CliRun r = admin({QStringLiteral("report"), QStringLiteral("COSTO_PLANILLA"), QStringLiteral("--payroll"), m_payroll,
                                      QStringLiteral("--output"), pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // On success the tool's stdout reports the file name and its page count.
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("costo.pdf: \\d+ página"))), qPrintable(r.out));
        const QString text = pdfText(pdf);
        // The expected figures come from SQL, each rounded to two decimals, so they compare with
        // what the report prints.
        const double gross = db::scalar(m_db->db(), QStringLiteral("select round(sum(Devengado), 2) from detpla where PLAID = ?"), {m_payroll}).toDouble();
        // The employer quotas are the sum of four per-line columns.
        const double quotas = db::scalar(m_db->db(),
            QStringLiteral("select round(sum(oPat + aPat + aIrtra + aIntecap), 2) from detpla where PLAID = ?"), {m_payroll}).toDouble();
        // Guards against zero totals matching a report that printed nothing meaningful.
        QVERIFY(gross > 0 && quotas > 0);
        // The total row reads "Total", the demo's 20 employees, gross, quotas and their sum,
        // separated by any whitespace. For example, 100000 and 12670 give "Total 20 100,000.00
        // 12,670.00 112,670.00". The amounts are escaped because "." is special in a pattern.
        const QRegularExpression totalRow(QStringLiteral("Total\\s+20\\s+%1\\s+%2\\s+%3")
                                              .arg(QRegularExpression::escape(money(gross)), QRegularExpression::escape(money(quotas)),
                                                   QRegularExpression::escape(money(gross + quotas))));
        QVERIFY2(text.contains(totalRow), qPrintable(text));
        // The report heading is expected to carry the company name from the first datos row.
        const QString company = db::scalar(m_db->db(), QStringLiteral("select RazonSocial from datos limit 1"), {}).toString();
        QVERIFY2(text.contains(company), qPrintable(company));
        // Every department with lines shows with its own count of employees.
        QSqlQuery q(m_db->db());
        // Counts payroll lines per department by joining each line to its employee and the
        // employee's department. The payroll id is inserted as text.
        QVERIFY(q.exec(QStringLiteral("select d.Departamento, count(*) from detpla l join pers p on p.CODEMP = l.PERSONAL "
                                      "join deptos d on d.DEPTOID = p.DEPTO where l.PLAID = %1 group by d.DEPTOID, d.Departamento").arg(m_payroll)));
        int departments = 0;
        while (q.next()) {
            ++departments;
            // Requires the name, whitespace, the count, then whitespace. The trailing \s keeps a
            // count of 1 from matching a printed 13.
            QVERIFY2(text.contains(QRegularExpression(QRegularExpression::escape(q.value(0).toString()) + QStringLiteral("\\s+")
                                                      + q.value(1).toString() + QStringLiteral("\\s"))),
                     qPrintable(q.value(0).toString()));
        }
        // At least two departments, so the per-department grouping is actually exercised.
        QVERIFY(departments > 1);
    }

    // The spreadsheet formats carry the main dataset; the extension decides.
    // The wide payroll sheets fit letter landscape with every word and
    // amount whole: no name broken inside a word, no amount cut after its
    // comma, the last column on the page.
    void payrollSheetsKeepWordsWhole_data()
    {
        // Each row gives a payroll sheet's report name and the caption of its last column, which
        // must appear in the text to show that column was not pushed off the page.
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("lastColumn");
        QTest::newRow("planilla1") << QStringLiteral("planilla1") << QStringLiteral("Firma");
        QTest::newRow("planilla2") << QStringLiteral("planilla2") << QStringLiteral("INTECAP");
        QTest::newRow("planilla3") << QStringLiteral("planilla3") << QStringLiteral("patronal");
        QTest::newRow("planillaDep") << QStringLiteral("planillaDep") << QStringLiteral("INTECAP");
        QTest::newRow("planillaPts") << QStringLiteral("planillaPts") << QStringLiteral("INTECAP");
    }
    // Prints each sheet for the fixture payroll and checks that its words and amounts survive
    // layout unbroken.
    void payrollSheetsKeepWordsWhole()
    {
        QFETCH(QString, report);
        QFETCH(QString, lastColumn);
        const QString pdf = m_dir.filePath(report + QStringLiteral(".pdf"));
        const test::CliRun r = admin({QStringLiteral("report"), report, QStringLiteral("--payroll"), m_payroll, QStringLiteral("--output"), pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(lastColumn), qPrintable(text));
        QSqlQuery q(m_db->db());
        // Only the names (column 0) and the gross (column 2) are checked below.
        QVERIFY(q.exec(QStringLiteral("select p.nombres, l.onet, l.Devengado from detpla l join pers p on p.CODEMP = l.PERSONAL where l.PLAID = %1")
                           .arg(m_payroll)));
        int lines = 0;
        while (q.next()) {
            ++lines;
            // Department and position sheets hold sums, not people.
            if (report.startsWith(QLatin1String("planilla")) && !report.endsWith(QLatin1String("Dep")) && !report.endsWith(QLatin1String("Pts"))) {
                // Takes the first space-separated word of the name and drops commas, e.g. "ABC,
                // DEF" gives "ABC".
                const QString surname = q.value(0).toString().section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(','));
                // The \b boundaries fail when a name is split inside a word, since only its pieces
                // would reach the text.
                QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(surname)))),
                         qPrintable(surname + QStringLiteral(" partido en:\n") + text));
                // The gross must appear whole in money form; an amount cut after its comma would
                // lose its tail, e.g. "3," without "250.00".
                QVERIFY2(text.contains(money(q.value(2).toDouble())), qPrintable(money(q.value(2).toDouble())));
            }
        }
        // More than ten lines, so the checks above ran on a full sheet and not an empty result.
        QVERIFY(lines > 10);
    }

    // The same cost summary exported to CSV and then to XLSX, chosen only by the output file's
    // extension.
    void costSummaryCsvAndXlsx()
    {
        const QString csv = m_dir.filePath(QStringLiteral("costo.csv"));
        test::CliRun r = admin({QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--payroll"), m_payroll,
                                QStringLiteral("--output"), csv});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Lines end in CRLF, so splitting on '\n' leaves a '\r' on each line, the header included.
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.first(), QByteArray("DEPTOID;Departamento;Empleados;Bruto;CuotasPatronales;Total\r"));
        double sum = 0;
        // Skips the header and any blank piece, such as the empty one after the final line break.
        // Field 5 is the Total column.
        for (const QByteArray &line : lines.mid(1))
            if (!line.trimmed().isEmpty())
                sum += line.trimmed().split(';').at(5).toDouble();
        // The SQL total is gross plus all four employer quotas over the whole payroll.
        const double total = db::scalar(m_db->db(),
            QStringLiteral("select round(sum(Devengado + oPat + aPat + aIrtra + aIntecap), 2) from detpla where PLAID = ?"), {m_payroll}).toDouble();
        // Allows under half a cent of difference from adding parsed decimal strings as doubles.
        QVERIFY2(qAbs(sum - total) < 0.005, qPrintable(QStringLiteral("%1 != %2").arg(sum).arg(total)));

        const QString xlsx = m_dir.filePath(QStringLiteral("costo.xlsx"));
        r = admin({QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--payroll"), m_payroll,
                   QStringLiteral("--output"), xlsx});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // An XLSX file is a zip archive. Listing it with unzip and finding the first worksheet's
        // entry shows a workbook was written.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), xlsx});
        QVERIFY(unzip.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains(QStringLiteral("xl/worksheets/sheet1.xml")));
    }

    // Every shipped template, filled by its own report's data, asks only for
    // names that data provides (a misspelt field would print empty).
    void shippedTemplatesFillEveryName()
    {
        // Prepares reports in-process instead of through the tool. The start directory is set to
        // the test binary's directory, with its trailing separator as part of the value.
        db::Session session = m_db->session({}, true);
        session.directorioArranque = QCoreApplication::applicationDirPath() + QDir::separator();
        // The lowest employee code in the payroll feeds the per-employee reports.
        const int employee = db::scalar(m_db->db(), QStringLiteral("select min(PERSONAL) from detpla where PLAID = ?"), {m_payroll}).toInt();
        // The arguments cover payroll, employee, November 2026 and all of 2026, so that as many
        // catalogue reports as possible find their inputs.
        reports::ReportArgs args;
        args.payroll = m_payroll.toInt();
        args.employee = employee;
        args.year = 2026;
        args.month = 11;
        args.from = QDate(2026, 1, 1);
        args.to = QDate(2026, 12, 31);
        QStringList prepared;
        for (const reports::ReportEntry &entry : reports::allReports()) {
            // Setting RPE_TRACE logs each name before it is prepared, which shows which report was
            // being prepared if the run stops.
            if (qEnvironmentVariableIsSet("RPE_TRACE"))
                qInfo("preparando %s", qPrintable(entry.name));
            try {
                // The report is prepared but not exported. unknownNames() lists names the template
                // asks for that its data does not provide.
                const reports::PreparedReport r = reports::prepareReport(session, entry, args);
                QVERIFY2(r.document.unknownNames().isEmpty(),
                         qPrintable(entry.templateName + QStringLiteral(": ") + r.document.unknownNames().join(QStringLiteral(", "))));
                QVERIFY(r.document.pageCount() >= 1);
                // Only reports that prepared without refusing are recorded, for the check after
                // the loop.
                prepared << entry.name;
            } catch (const RuleError &e) {
                // A report this fixture cannot feed (a Bono 14 payroll, say)
                // refuses with its own message; its template is not checked here.
                qInfo("%s: %s", qPrintable(entry.name), qPrintable(e.message()));
            }
        }
        // These five must have prepared. Otherwise the loop could pass with every report refusing.
        // The comparison ignores case because the catalogue names mix cases.
        for (const QString &name : {QStringLiteral("costo_planilla"), QStringLiteral("Recibo1"), QStringLiteral("planilla1"),
                                    QStringLiteral("planillaDep"), QStringLiteral("personal_activo")})
            QVERIFY2(prepared.contains(name, Qt::CaseInsensitive), qPrintable(name + QStringLiteral(" no se preparó")));
    }

    // The payroll sheet of the demo's twenty lines: names and positions read
    // on one line where the page allows it, so the sheet holds on one page
    // (it took two while the names wrapped over three lines).
    void payrollSheetColumnsFollowTheirContent()
    {
        // Prints the first payroll sheet for the demo's twenty lines.
        const QString sheet = m_dir.filePath(QStringLiteral("hoja.pdf"));
        const test::CliRun r = admin({QStringLiteral("report"), QStringLiteral("planilla1"), QStringLiteral("--payroll"), m_payroll,
                                      QStringLiteral("--output"), sheet});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The tool's stdout must report a single page.
        QVERIFY2(r.out.contains(QStringLiteral("1 página")), qPrintable(r.out));
        QProcess p;
        // -bbox writes each word as an element with its xMin, yMin, xMax and yMax coordinates in
        // points.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), sheet, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString boxes = QString::fromUtf8(p.readAllStandardOutput());
        // Returns the yMin of the first word element whose text is exactly the given word, or -1
        // when there is none. Two words with the same top are on the same printed line.
        auto top = [&](const QString &word) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>%1<").arg(word)).match(boxes);
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        // The word must exist; otherwise two missing words would compare equal at -1.
        QVERIFY(top(QStringLiteral("Pérez")) > 0);
        QCOMPARE(top(QStringLiteral("Carlos")), top(QStringLiteral("Pérez")));
        // The longest name and position too, now that the sheet is laid
        // out wider and drawn smaller, its signature column taking its 6 %
        // of that wider page.
        QVERIFY(top(QStringLiteral("Velásquez")) > 0);
        QCOMPARE(top(QStringLiteral("Beatriz")), top(QStringLiteral("Velásquez")));
        // The position's two words must also share one line.
        QCOMPARE(top(QStringLiteral("GENERAL")), top(QStringLiteral("GERENTE")));
        // The table spans the page: its last column, the signature's, ends
        // at the right margin (letter across, 5 mm margins: 792 - 14.2
        // points), so its caption is centred less than half of 6 % of the
        // page's width (about 23 points) away from that margin.
        const QRegularExpressionMatch firma =
            QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\"[^>]*xMax=\"([\\d.]+)\"[^>]*>Firma<")).match(boxes);
        QVERIFY2(firma.hasMatch(), qPrintable(boxes.left(400)));
        const double centre = (firma.captured(1).toDouble() + firma.captured(2).toDouble()) / 2;
        // Letter across is 792 points wide, and the right margin sits at 792 − 14.2 = 777.8. The
        // caption's centre must lie between 742.8 and 777.8.
        QVERIFY2(centre > 792 - 14.2 - 35 && centre < 792 - 14.2, qPrintable(QString::number(centre)));
    }

    // The salary book: every column on the page, a sheet of N lines whose
    // numbering starts again at 1 on the next, and one line printed alone
    // lowered to its place on a sheet already printed.
    void salaryBookSheets()
    {
        // The sheet layout comes from datos, so this test sets 12 lines per sheet and a line
        // height of 30. These settings persist for later tests.
        const QSqlDatabase db = m_db->db();
        const int employee = db::scalar(db, QStringLiteral("select min(CODEMP) from pers where Laborando = 1")).toInt();
        db::exec(db, QStringLiteral("update datos set NumeroLineasLibroSalarios = 12, AltoLineaLibroSalarios = 30"));
        QList<int> lines;
        // Thirty payrolls in 2025, three per month on days 5, 15 and 25 of months 1 to 10. For
        // example, i = 7 gives month 3 (7 / 3 + 1) and day 15 (5 + 1 × 10).
        for (int i = 0; i < 30; ++i) {
            const QDate date = QDate(2025, 1 + i / 3, 5 + (i % 3) * 10);
            // Each payroll header is inserted and its generated id read back through
            // lastInsertId().
            const int pla = db::exec(db, QStringLiteral("insert into pla (FECHA, Anio, Mes, CODCATEGORIA, Operado) values (?, ?, ?, 'SALARIOS', 0)"),
                                     {QDateTime(date, QTime(0, 0)), date.year(), date.month()})
                                .lastInsertId()
                                .toInt();
            // A distinct pay per line lets the printed order be checked: line i prints 1,0ii.00,
            // e.g. i = 29 gives 1,029.00.
            const double pay = 1000 + i;
            // Base, ordinary, gross, earned and net all equal the pay, and every deduction is
            // zero. The new DETPLAID is collected for the single-line prints.
            lines << db::exec(db, QStringLiteral("insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, HorasExtras, oOrdi, oExtra,"
                                                 " oBruto, oLab, aLab, iBonifi, iVacaciones, iAguinaldo, iBono14, iOtrosIng, eAnticipos,"
                                                 " ePrestamos, eDescLey, eDescCol, eDescCamp, eISR, Devengado, Deducido, onet)"
                                                 " values (?, ?, ?, 30, 30, 0, ?, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0, ?)"),
                               {pla, employee, pay, pay, pay, pay, pay})
                          .lastInsertId()
                          .toInt();
        }
        const QString book = m_dir.filePath(QStringLiteral("libro.pdf"));
        // The book for one employee and year 2025.
        test::CliRun r = admin({QStringLiteral("report"), QStringLiteral("LibroSalariosContenido"), QStringLiteral("--employee"),
                                QString::number(employee), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--output"), book});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Thirty lines at 12 per sheet take 12, 12 and 6 rows, so three pages.
        QVERIFY2(r.out.contains(QStringLiteral("3 páginas")), qPrintable(r.out));
        // A book row: its line, the month, the amounts and, last, the net
        // (the line's pay here, nothing being deducted).
        static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+[A-Z]+\\s.*\\s(1,0\\d\\d\\.00)\\s*$"),
                                            QRegularExpression::MultilineOption);
        int printed = 0;
        // Expected rows on each sheet: 12 + 12 + 6 = 30.
        const QList<int> perSheet{12, 12, 6};
        for (int page = 1; page <= 3; ++page) {
            QProcess p;
            // "-f n -l n" extracts a single page, so each sheet's rows are checked on their own.
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                  QString::number(page), book, QStringLiteral("-")});
            QVERIFY(p.waitForFinished(30000));
            const QString text = QString::fromUtf8(p.readAllStandardOutput());
            // Each sheet prints its own number.
            QVERIFY2(text.contains(QStringLiteral("Hoja No. %1").arg(page)), qPrintable(text));
            // Column captions containing these strings must print on every sheet, showing that
            // every column fits the page.
            QVERIFY2(text.contains(QStringLiteral("Líquido")) && text.contains(QStringLiteral("tamos")), qPrintable(text));
            QList<int> numbers;
            for (auto m = row.globalMatch(text); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                numbers << match.captured(1).toInt();
                // printed runs across pages, so the nets continue in order from sheet to sheet:
                // sheet 2's first row must be 1,012.00.
                QCOMPARE(match.captured(2), money(1000 + printed++));
            }
            // Each sheet's numbering restarts at 1 and ends at its row count, e.g. 1 to 6 on the
            // third sheet.
            QCOMPARE(numbers.size(), perSheet.at(page - 1));
            QCOMPARE(numbers.first(), 1);
            QCOMPARE(numbers.last(), perSheet.at(page - 1));
        }

        // Lines 1 and 7 of the first sheet printed alone: the seventh sits
        // six lines of 30/96 inch (22.5 points each) lower.
        auto topOfLine = [&](int detplaid) -> double {
            const QString single = m_dir.filePath(QStringLiteral("linea-%1.pdf").arg(detplaid));
            const test::CliRun one = admin({QStringLiteral("report"), QStringLiteral("LibroSalariosContenido"), QStringLiteral("--employee"),
                                            QString::number(employee), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--line"),
                                            QString::number(detplaid), QStringLiteral("--output"), single});
            if (one.code != 0)
                return -1;
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), single, QStringLiteral("-")});
            // The wait result is not checked here; a failed extraction shows up as no match and
            // -1.
            p.waitForFinished(30000);
            const QString boxes = QString::fromUtf8(p.readAllStandardOutput());
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<word [^>]*yMin=\"([\\d.]+)\"")).match(boxes);
            return m.hasMatch() ? m.captured(1).toDouble() : -1;
        };
        const double first = topOfLine(lines.at(0)), seventh = topOfLine(lines.at(6));
        QVERIFY(first > 0 && seventh > 0);
        // Six lines of 30/96 inch are 6 × 22.5 = 135 points, with half a point allowed.
        QVERIFY2(std::abs(seventh - first - 6 * 22.5) < 0.5, qPrintable(QStringLiteral("%1 %2").arg(first).arg(seventh)));
    }

    // The printed journal entry states the same rows and totals as the
    // tool's own listing of the entry.
    void journalEntryPdf()
    {
        // Creates a journal mapping for company 1, branch 1; the tool prints its new id.
        test::CliRun r = admin({QStringLiteral("accounting"), QStringLiteral("mapping"), QStringLiteral("add"), QStringLiteral("--company"),
                                QStringLiteral("1"), QStringLiteral("--branch"), QStringLiteral("1"), QStringLiteral("--name"), QStringLiteral("PRUEBA")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString mapping = r.out.trimmed();
        // Maps earned, total deducted and net pay to accounts 5100, 2100 and 2110, each with its
        // "_aplica" flag set, plus a rounding account.
        r = admin({QStringLiteral("accounting"), QStringLiteral("mapping"), QStringLiteral("set"), mapping,
                   QStringLiteral("col_devengado=5100"), QStringLiteral("col_devengado_aplica=1"), QStringLiteral("col_total_deducido=2100"),
                   QStringLiteral("col_total_deducido_aplica=1"), QStringLiteral("col_neto_a_recibir=2110"), QStringLiteral("col_neto_a_recibir_aplica=1"),
                   QStringLiteral("col_redondeo=6999")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The tool's own listing of the entry is what the printed entry must agree with.
        r = admin({QStringLiteral("payroll"), QStringLiteral("journal"), m_payroll, QStringLiteral("--mapping"), mapping});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList listed = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpressionMatch totals =
            QRegularExpression(QStringLiteral("^TOTALES,,\"?([0-9,.]+)\"?,")).match(listed.last());   // TOTALES,,"debe","haber"
        QVERIFY2(totals.hasMatch(), qPrintable(r.out));
        const QString debit = totals.captured(1);

        const QString pdf = m_dir.filePath(QStringLiteral("partida.pdf"));
        // The same payroll and mapping, printed as the journal entry report.
        r = admin({QStringLiteral("report"), QStringLiteral("partida_planilla"), QStringLiteral("--payroll"), m_payroll, QStringLiteral("--mapping"),
                   mapping, QStringLiteral("--output"), pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        // The debit appears twice because the entry balances. The row count is the listing's line
        // count less three, e.g. 8 listed lines give "TOTALES (5 renglones)".
        QVERIFY2(!debit.isEmpty() && text.contains(QRegularExpression(QStringLiteral("TOTALES \\(%1 renglones\\)\\s+%2\\s+%2")
                                                                         .arg(listed.size() - 3)
                                                                         .arg(QRegularExpression::escape(debit)))),
                 qPrintable(debit + QLatin1Char('\n') + text));
        // Each configured account must appear in the printed entry.
        for (const QString &account : {QStringLiteral("5100"), QStringLiteral("2100"), QStringLiteral("2110")})
            QVERIFY2(text.contains(account), qPrintable(account));
    }

    // Each row gives the arguments, the expected exit code and the first line of stderr. Missing
    // or malformed options give 2; the other refusals give 1.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown report") << QStringList{QStringLiteral("report"), QStringLiteral("no_existe"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                        << 1 << "No existe el reporte \"no_existe\" (vea report list).";
        QTest::newRow("no output") << QStringList{QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--payroll"), QStringLiteral("1")}
                                   << 2 << "Falta la opción --output";
        QTest::newRow("unknown format") << QStringList{QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--output"), QStringLiteral("x.docx")}
                                        << 1 << "No se puede exportar a \"x.docx\": use un archivo .pdf, .xlsx, .csv, .odt o .html.";
        QTest::newRow("no payroll") << QStringList{QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                    << 1 << "No hay ninguna planilla seleccionada ...";
        QTest::newRow("payroll does not exist") << QStringList{QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--payroll"), QStringLiteral("999999"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                                << 1 << "No existe la planilla 999999.";
        // 31 February does not exist, so both accepted date forms reject it.
        QTest::newRow("bad date") << QStringList{QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--from"), QStringLiteral("31/02/2026"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                  << 2 << "--from debe ser una fecha AAAA-MM-DD o DD/MM/AAAA: 31/02/2026";
        QTest::newRow("bad month") << QStringList{QStringLiteral("report"), QStringLiteral("costo_planilla"), QStringLiteral("--month"), QStringLiteral("13"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                   << 2 << "--month debe ser un mes entre 1 y 12: 13";
        QTest::newRow("journal without mapping") << QStringList{QStringLiteral("report"), QStringLiteral("partida_planilla"), QStringLiteral("--payroll"), QStringLiteral("1"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                                 << 1 << "Indique la configuración de partidas (--mapping CODCONFIG).";
        // Both journal rows name payroll 1 and still refuse on the mapping alone.
        QTest::newRow("journal mapping does not exist") << QStringList{QStringLiteral("report"), QStringLiteral("partida_planilla"), QStringLiteral("--payroll"), QStringLiteral("1"), QStringLiteral("--mapping"), QStringLiteral("999999"), QStringLiteral("--output"), QStringLiteral("x.pdf")}
                                                        << 1 << "No existe la configuración de partidas 999999.";
    }
    // The printed month of punches shows each punch's time as hh:mm under
    // its day and the lateness the attendance grid counts: on the day's
    // first entry, per employee and for the month.
    void punchMonthPdf()
    {
        // Prints a month of punches and checks each punch's time and lateness against what the
        // attendance grid counts.
        const QSqlDatabase d = m_db->db();
        // The first two active employees by code whose department exists; the report groups them
        // by department.
        QSqlQuery who = db::exec(d, QStringLiteral("select CODEMP, nombres from pers where Laborando = 1 and DEPTO in (select DEPTOID from deptos)"
                                                   " order by CODEMP limit 2"));
        QList<int> codes;
        QStringList names;
        while (who.next()) {
            codes << who.value(0).toInt();
            names << who.value(1).toString();
        }
        QCOMPARE(codes.size(), 2);
        // The first counts from the reference, the second from his entry time.
        db::exec(d, QStringLiteral("update pers set hora_entrada = null where CODEMP = ?"), {codes[0]});
        db::exec(d, QStringLiteral("update pers set hora_entrada = '08:00:00' where CODEMP = ?"), {codes[1]});
        attendance::saveLateReference(d, QTime(7, 0));
        // Clears every punch so that only the six below count; they are cleared again at the end
        // for later tests.
        db::exec(d, QStringLiteral("delete from regingresos"));
        // Inserts one punch. The time is stored on 1899-12-30, and hmin is minutes since midnight,
        // e.g. 7:45 gives 465. Event 1 is an entry.
        auto punch = [&](int who, const QDate &day, const QTime &t, int event) {
            db::exec(d,
                     QStringLiteral("insert into regingresos (Fecha, Dia, Mes, Anio, Hora, H, M, S, hmin, CodEmp, Evento, Maquina, FeIngreso)"
                                    " values (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, '1', '2024-04-01')"),
                     {QDateTime(day, QTime(0, 0)), day.day(), day.month(), day.year(), QDateTime(QDate(1899, 12, 30), t), t.hour(), t.minute(),
                      t.hour() * 60 + t.minute(), codes[who], event});
        };
        // The first employee's lateness: 7:45 against 7:00 is 45 minutes. On 5 March the 7:10
        // entry is earlier than the 7:30 one inserted before it, so the day's first entry is
        // chosen by time and gives 10.
        punch(0, QDate(2024, 3, 4), QTime(7, 45), 1);
        punch(0, QDate(2024, 3, 4), QTime(17, 2), 2);
        punch(0, QDate(2024, 3, 5), QTime(7, 30), 1);
        punch(0, QDate(2024, 3, 5), QTime(7, 10), 1);   // the day's first entry
        // The second employee's lateness: 8:20 against 8:00 is 20 minutes; 7:55 is early and
        // counts 0.
        punch(1, QDate(2024, 3, 4), QTime(8, 20), 1);
        punch(1, QDate(2024, 3, 6), QTime(7, 55), 1);

        // What the attendance grid shows for the month.
        db::Session session = m_db->session({16});
        // Loads the grid for March 2024 and sums its mintarde column per CODEMP.
        std::unique_ptr<db::Dataset> grid = attendance::makeAttendanceGrid(session);
        attendance::loadAttendanceGrid(*grid, 2024, 3, 1, 23 * 60 + 59, 7 * 60);
        QHash<int, int> gridLate;
        for (int r = 0; r < grid->rowCount(); ++r)
            gridLate[grid->valueAt(r, QStringLiteral("CODEMP")).toInt()] += grid->valueAt(r, QStringLiteral("mintarde")).toInt();
        // 45 + 10 for the first employee, confirming that the later 7:30 entry adds nothing.
        QCOMPARE(gridLate.value(codes[0]), 45 + 10);
        QCOMPARE(gridLate.value(codes[1]), 20);

        const QString pdf = m_dir.filePath(QStringLiteral("marcaje.pdf"));
        const test::CliRun r = admin({QStringLiteral("report"), QStringLiteral("marcaje1"), QStringLiteral("--year"), QStringLiteral("2024"),
                                      QStringLiteral("--month"), QStringLiteral("3"), QStringLiteral("--output"), pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        // Date, event, the time in its day's column, Min. T. (from 00:01), Min. Tarde.
        auto row = [](const QString &date, int event, const QString &time, int mint, int late) {
            return QRegularExpression(QStringLiteral("^\\s*%1\\s+%2\\s+%3\\s+%4\\s+%5\\s*$")
                                          .arg(QRegularExpression::escape(date))
                                          .arg(event)
                                          .arg(time, QString::number(mint))
                                          .arg(late),
                                      QRegularExpression::MultilineOption);
        };
        // Min. T. counts from 00:01, one less than hmin: 7:45 gives 465 − 1 = 464, and 17:02 gives
        // 1022 − 1 = 1021. Only each day's first entry carries lateness.
        for (const QRegularExpression &expected :
             {row(QStringLiteral("04/03/2024"), 1, QStringLiteral("07:45"), 464, 45), row(QStringLiteral("04/03/2024"), 2, QStringLiteral("17:02"), 1021, 0),
              row(QStringLiteral("05/03/2024"), 1, QStringLiteral("07:10"), 429, 10), row(QStringLiteral("05/03/2024"), 1, QStringLiteral("07:30"), 449, 0),
              row(QStringLiteral("04/03/2024"), 1, QStringLiteral("08:20"), 499, 20), row(QStringLiteral("06/03/2024"), 1, QStringLiteral("07:55"), 474, 0)})
            QVERIFY2(text.contains(expected), qPrintable(expected.pattern() + QLatin1Char('\n') + text));
        for (int i = 0; i < 2; ++i) {
            // Each employee's total line ends with the lateness the grid summed for him.
            const QRegularExpression total(QStringLiteral("Total de %1\\s+\\d+\\s+%2\\s*$")
                                               .arg(QRegularExpression::escape(names[i]))
                                               .arg(gridLate.value(codes[i])),
                                           QRegularExpression::MultilineOption);
            QVERIFY2(text.contains(total), qPrintable(total.pattern() + QLatin1Char('\n') + text));
        }
        // The month's total is 45 + 10 + 20 = 75.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Total del mes\\s+\\d+\\s+%1\\s*$").arg(45 + 10 + 20),
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(text));
        db::exec(d, QStringLiteral("delete from regingresos"));
    }

    void refusals()
    {
        // Arguments starting with "x." are moved into the temporary directory, so the final check
        // looks where a refused report would have written.
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QStringList withDir;
        for (const QString &a : args)
            withDir << (a.startsWith(QLatin1String("x.")) ? m_dir.filePath(a) : a);
        const test::CliRun r = admin(withDir);
        // Only stderr's first line is compared, trimmed, before the exit code.
        QCOMPARE(r.err.section(QLatin1Char('\n'), 0, 0).trimmed(), message);
        QCOMPARE(r.code, code);
        // A refused report must leave no file behind.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.pdf"))));
    }

    // The papers of a settlement through the tool: the finiquito with what
    // the settlement stored and what its payroll line withholds, the work
    // certificate with the cause only when asked; both layouts fill every
    // name they use. Last: the settlement adds a payroll to the month.
    void settlementPapers()
    {
        // Settles the highest employee code in the fixture payroll, ending 2026-12-10 with
        // "despido" as the cause.
        const int codemp = db::scalar(m_db->db(), QStringLiteral("select max(PERSONAL) from detpla where PLAID = ?"), {m_payroll}).toInt();
        const QString code = QString::number(codemp);
        test::CliRun r = admin({QStringLiteral("employee"), QStringLiteral("settle"), code, QStringLiteral("--end"), QStringLiteral("2026-12-10"),
                                QStringLiteral("--cause"), QStringLiteral("despido")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The stored settlement total and the net of its linked payroll line are the amounts the
        // finiquito must print.
        const double total = db::scalar(m_db->db(), QStringLiteral("select Total from liquidaciones where CODEMP = ?"), {codemp}).toDouble();
        const double net = db::scalar(m_db->db(),
                                      QStringLiteral("select d.onet from liquidaciones l join detpla d on d.DETPLAID = l.DETPLAID where l.CODEMP = ?"),
                                      {codemp})
                               .toDouble();
        // A net below the total shows the payroll line withholds something.
        QVERIFY(total > 0.0 && net > 0.0 && net < total);
        const int components = db::scalar(m_db->db(),
                                          QStringLiteral("select count(*) from liquidaciones_detalle d join liquidaciones l on l.IDLIQ = d.IDLIQ"
                                                         " where l.CODEMP = ?"),
                                          {codemp})
                                   .toInt();
        // At least four stored components, so the finiquito has several lines to print.
        QVERIFY(components >= 4);

        // The file name includes the count of extra options, so the certificate with and without
        // --with-cause writes two different files. A failed run returns "<stderr>" so the
        // assertion message shows it.
        auto print = [&](const QString &name, const QStringList &extra) {
            const QString pdf = m_dir.filePath(name + QString::number(extra.size()) + QStringLiteral(".pdf"));
            const test::CliRun run = admin(QStringList{QStringLiteral("report"), name, QStringLiteral("--employee"), code, QStringLiteral("--output"), pdf}
                                           + extra);
            if (run.code != 0)
                return QStringLiteral("<%1>").arg(run.err);
            // The PDF's text has the font's ligatures.
            return pdfText(pdf).replace(QStringLiteral("\uFB01"), QStringLiteral("fi")).replace(QStringLiteral("\uFB02"), QStringLiteral("fl")).simplified();
        };
        const QString finiquito = print(QStringLiteral("finiquito"), {});
        // The cents are the net times 100, rounded, modulo 100, padded to two digits. For example,
        // 1234.05 gives 123405 % 100 = 5, printed as "05".
        const QString cents = QStringLiteral("QUETZALES CON %1/100").arg(qRound64(net * 100) % 100, 2, 10, QLatin1Char('0'));
        for (const QString &expected : {QStringLiteral("Total de prestaciones %1").arg(money(total)), QStringLiteral("Q %1").arg(money(net)),
                                        cents, QStringLiteral("Indemnización"), QStringLiteral("Despido injustificado")})
            QVERIFY2(finiquito.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + finiquito));
        QVERIFY2(print(QStringLiteral("constancia_trabajo"), {QStringLiteral("--with-cause")}).contains(QStringLiteral("Despido injustificado")),
                 "the cause was asked for");
        const QString plain = print(QStringLiteral("constancia_trabajo"), {});
        // Without --with-cause, the certificate still shows the end date in day/month/year form
        // but no cause.
        QVERIFY2(plain.contains(QStringLiteral("10/12/2026")) && !plain.contains(QStringLiteral("Despido")), qPrintable(plain));

        // Repeats the template check in-process for these two layouts with withCause set, so the
        // cause field is among the names they fill.
        db::Session session = m_db->session({}, true);
        session.directorioArranque = QCoreApplication::applicationDirPath() + QDir::separator();
        reports::ReportArgs args;
        args.employee = codemp;
        args.withCause = true;
        for (const QString &name : {QStringLiteral("finiquito"), QStringLiteral("constancia_trabajo")}) {
            const reports::PreparedReport report = reports::prepareReport(session, *reports::findReport(name), args);
            QVERIFY2(report.document.unknownNames().isEmpty(), qPrintable(name + QStringLiteral(": ") + report.document.unknownNames().join(u',')));
        }
    }
};

// A custom main sets the offscreen platform before QGuiApplication is built, and leaves any
// platform already set in the environment.
int main(int argc, char **argv)
{
    // Reports are laid out with QtGui; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication rather than QCoreApplication, because report layout uses QtGui.
    QGuiApplication app(argc, argv);
    TestReportCli t;
    // argc and argv are passed through so the usual QTest options, such as choosing test
    // functions, still apply.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_report_cli.moc"
