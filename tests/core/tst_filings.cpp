// The IGSS monthly return, the Informe del Empleador workbook and the
// calendar of obligations.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "filings/core/employerreport.h"
#include "filings/core/igssreturn.h"
#include "filings/core/obligations.h"
#include "payroll/core/adjustments.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

using namespace nomivar;
using namespace nomivar::filings;
using namespace Qt::Literals::StringLiterals;

namespace {

// Prints one member of a zip archive through "unzip -p"; on failure or after 20 seconds it returns
// an empty array, which the XML readers below treat as a document with nothing in it.
QByteArray unzipped(const QString &zip, const QString &member)
{
    QProcess p;
    p.start(u"unzip"_s, {u"-p"_s, zip, member});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The cells of one sheet of a workbook as "A1" -> text, shared strings
// resolved: enough of the format to read back what was written.
QHash<QString, QString> sheetCells(const QString &path, int sheet)
{
    // Shared strings come first: the list index is the number a cell of type "s" holds, and each
    // <si> is the concatenation of all its <t> runs.
    QStringList shared;
    QXmlStreamReader s(unzipped(path, u"xl/sharedStrings.xml"_s));
    QString current;
    bool inSi = false;
    while (!s.atEnd()) {
        s.readNext();
        if (s.isStartElement() && s.name() == u"si") {
            inSi = true;
            current.clear();
        } else if (s.isStartElement() && s.name() == u"t" && inSi) {
            current += s.readElementText();
        } else if (s.isEndElement() && s.name() == u"si") {
            shared << current;
            inSi = false;
        }
    }
    QHash<QString, QString> cells;
    QXmlStreamReader x(unzipped(path, u"xl/worksheets/sheet%1.xml"_s.arg(sheet)));
    QString ref, type;
    while (!x.atEnd()) {
        x.readNext();
        // Each <c> records its reference and type for the <v> that follows; a cell with no <v>
        // gets no entry, which employerWorkbookReadBack uses to check that empty cells were not
        // written.
        if (x.isStartElement() && x.name() == u"c") {
            ref = x.attributes().value(u"r"_s).toString();
            type = x.attributes().value(u"t"_s).toString();
        } else if (x.isStartElement() && x.name() == u"v") {
            const QString v = x.readElementText();
            // An index past the end of the shared strings yields an empty string through
            // QList::value.
            cells.insert(ref, type == u"s" ? shared.value(v.toInt()) : v);
        }
    }
    return cells;
}

// -layout keeps the columns of the printed report on one line, and "-" sends the text to standard
// output; on failure a marker text is returned so the contains checks fail with a readable
// message.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return u"<pdftotext falló>"_s;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString money(double v)
{
    // English locale, two decimals, comma grouping: 12345.6 gives "12,345.60", the form the PDF
    // totals are compared in.
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

// Spreadsheet column letters in bijective base 26. For 27: index becomes 28, (28 - 1) % 26 = 1
// gives "B", index becomes 27 / 26 = 1, then 0 gives "A", so "AB".
QString column(int index) // 0 -> A, 26 -> AA
{
    QString s;
    for (++index; index > 0; index = (index - 1) / 26)
        s.prepend(QChar(u'A' + (index - 1) % 26));
    return s;
}

} // namespace

class TstFilings : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_admin;
    int m_dept = 0, m_position = 0;
    // Kept in creation order, the order readIgssMonth is expected to report them in.
    QList<int> m_november; // payrolls of November 2026 with quotas

    QSqlDatabase db() const { return m_db->db(); }
    // Shortcut for reading one value from the test database.
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    // Inserts an employee with a fixed bonus of 250, 30 base and worked days, and the same NIT and
    // gender for all; nombres is "surname, name", e.g. "PEREZ, LUIS". Returns the new row's id.
    int employee(const QString &nombre, const QString &apellido, double sueldo, const QDate &hired, const QString &igss)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, DescLey, otBonificacion,"
                        " caja_ahorro, PerBase, PerTrab, Laborando, FechaIngreso, NumeroIGSS, NIT, Genero)"
                        " values (?, ?, ?, ?, ?, ?, ?, 250, 0, 0, 0, 30, 30, 1, ?, ?, '123456-7', 'F')"_s,
                        {apellido + u", "_s + nombre, nombre, apellido, m_dept, m_position, m_position, sueldo, QDateTime(hired, QTime(0, 0)), igss})
            .lastInsertId()
            .toInt();
    }

private slots:
    void initTestCase()
    {
        // Without a server the setup is skipped but the test still runs: each server test checks
        // for the server itself, and the obligations tests need none.
        if (!test::serverConfigured())
            return;
        m_db = std::make_unique<test::TestDb>();
        m_admin = std::make_unique<db::Session>(m_db->session({7, 8, 14, 15}));
        // The '|' in the company name is the field separator of the IGSS file; igssFileLayout
        // expects it written as a space.
        db::exec(db(), u"insert into datos (RazonSocial, NombrePatrono, nit, NumeroPatronal, Direccion, Telefonos)"
                       " values ('EMPRESA | PRUEBA, S.A.', 'JUAN PEREZ', '1234567-8', 98765, 'ZONA 1', '2222-3333')"_s);
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('ADMIN', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('ANALISTA', 1)"_s).lastInsertId().toInt();
        employee(u"ANA MARIA"_s, u"GARCIA LOPEZ"_s, 3333.33, QDate(2020, 1, 1), u"1001"_s);
        // Hired on 10 November 2026, inside the reported month, so the IGSS file declares the
        // hiring date and the yearly report counts 21 days.
        employee(u"LUIS"_s, u"PEREZ"_s, 2777.77, QDate(2026, 11, 10), u"1002"_s);
        employee(u"ROSA ELENA"_s, u"RUIZ DE LEON"_s, 1234.56, QDate(2019, 5, 1), u"1003"_s);

        // November: a monthly payroll with its cent corrections spread, and a
        // second ordinary payroll; a Bono 14 payroll and October's do not count.
        const int monthly = payroll::createPayroll(*m_admin, payroll::kSalarios, QDate(2026, 11, 30));
        payroll::generatePayroll(*m_admin, monthly, payroll::GenerationPeriod::Monthly);
        // Cent corrections are spread for all four contributions on the monthly payroll only.
        for (auto c : {payroll::Contribution::Lab, payroll::Contribution::Pat, payroll::Contribution::Irtra, payroll::Contribution::Intecap})
            payroll::adjustContribution(*m_admin, monthly, c);
        const int extra = payroll::createPayroll(*m_admin, payroll::kSalarios, QDate(2026, 11, 15));
        payroll::generatePayroll(*m_admin, extra, payroll::GenerationPeriod::HalfMonth);
        m_november = {monthly, extra};
        const int bono = payroll::createPayroll(*m_admin, payroll::kBono14, QDate(2026, 11, 20));
        // The Bono 14 payroll gets one receipt, for the employee with the lowest id.
        payroll::addReceipt(*m_admin, bono, value(u"select min(CODEMP) from pers"_s).toInt());
        const int october = payroll::createPayroll(*m_admin, payroll::kSalarios, QDate(2026, 10, 31));
        payroll::generatePayroll(*m_admin, october, payroll::GenerationPeriod::Monthly);
    }
    void cleanupTestCase()
    {
        m_admin.reset();
        m_db.reset();
    }

    // The IGSS month must total exactly the correction totals of the two November payrolls, each
    // contribution rounded to cents.
    void igssTotalsMatchThePayrolls()
    {
        NOMIVAR_REQUIRE_SERVER();
        const IgssMonth m = readIgssMonth(*m_admin, 2026, 11);
        QCOMPARE(m.payrolls, m_november);
        double slab = 0, spat = 0, sirtra = 0, sintecap = 0, sbruto = 0;
        for (int id : m_november) {
            const auto t = payroll::correctionTotalsOf(db(), id);
            QVERIFY(t);
            slab += t->slab;
            spat += t->spat;
            sirtra += t->sirtra;
            sintecap += t->sintecap;
            sbruto += t->sbruto;
        }
        QCOMPARE(m.laboral(), payroll::round2(slab));
        QCOMPARE(m.patronal(), payroll::round2(spat));
        QCOMPARE(m.irtra(), payroll::round2(sirtra));
        QCOMPARE(m.intecap(), payroll::round2(sintecap));
        // The switches of these payrolls leave only ordinary pay in the base.
        QCOMPARE(m.base(), payroll::round2(sbruto));
        QCOMPARE(m.employees.size(), 3);
    }

    void igssFileLayout()
    {
        NOMIVAR_REQUIRE_SERVER();
        const IgssMonth m = readIgssMonth(*m_admin, 2026, 11);
        const QString text = igssReturnText(m, QDate(2026, 12, 5));
        QVERIFY(text.endsWith(u"[finplanilla]\r\n"_s));
        // Lines end in CRLF, and the header line carries the filing date given here, 05/12/2026.
        const QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), u"2.2.0|05/12/2026|98765|11|2026|EMPRESA   PRUEBA, S.A.|1234567-8||0"_s);
        const QStringList sections{u"[centros]"_s, u"[tiposplanilla]"_s, u"[liquidaciones]"_s, u"[empleados]"_s,
                                   u"[suspendidos]"_s, u"[licencias]"_s, u"[juramento]"_s, u"[finplanilla]"_s};
        // Each section must come after the previous one; starting at 0 also keeps every section
        // off the header line, and a missing one (index -1) fails.
        qsizetype at = 0;
        for (const QString &s : sections) {
            const qsizetype i = lines.indexOf(s);
            QVERIFY2(i > at, qPrintable(s));
            at = i;
        }
        // The liquidation line covers the whole month, 01/11/2026 to 30/11/2026.
        QCOMPARE(lines[lines.indexOf(u"[liquidaciones]"_s) + 1], u"1|1|01/11/2026|30/11/2026|O|"_s);
        const qsizetype first = lines.indexOf(u"[empleados]"_s) + 1, last = lines.indexOf(u"[suspendidos]"_s);
        // Exactly one line per employee, 19 fields each, and field 7 summed over them equals the
        // month's base.
        QCOMPARE(last - first, 3);
        double salaries = 0;
        for (qsizetype i = first; i < last; ++i) {
            const QStringList f = lines[i].split(u'|');
            QCOMPARE(f.size(), 19);
            salaries += f[7].toDouble();
        }
        QCOMPARE(payroll::round2(salaries), m.base());
        // Names split into first and second name and surname; hired in the
        // month: the hiring date is declared.
        QCOMPARE(lines[first].section(u'|', 1, 6), u"1001|ANA|MARIA|GARCIA|LOPEZ|"_s);
        QCOMPARE(lines[first + 1].section(u'|', 1, 6), u"1002|LUIS||PEREZ||"_s);
        QCOMPARE(lines[first + 1].section(u'|', 8, 9), u"10/11/2026|"_s);
        QCOMPARE(lines[first].section(u'|', 8, 8), QString());
        // A surname of three words is split into its first word and the rest.
        QCOMPARE(lines[first + 2].section(u'|', 4, 5), u"RUIZ|DE LEON"_s);
    }

    void igssRefusals()
    {
        NOMIVAR_REQUIRE_SERVER();
        // The lambda returns the refusal message, or an empty string when nothing was thrown, so a
        // wrong or missing refusal shows up in the comparison.
        QCOMPARE(QString::fromStdString([&] {
                     try {
                         readIgssMonth(*m_admin, 2026, 9);
                     } catch (const RuleError &e) {
                         return e.message().toStdString();
                     }
                     return std::string();
                 }()),
                 u"No hay planillas con cuotas del IGSS en 09/2026."_s);
        // A session made with {14} alone is refused the November return that the administrator's
        // session reads.
        db::Session reader = m_db->session({14});
        QVERIFY_THROWS_EXCEPTION(RuleError, readIgssMonth(reader, 2026, 11));
    }

    void igssTool()
    {
        NOMIVAR_REQUIRE_SERVER();
        // An application user for the tool run, with password Clave-9.
        db::createUser(db(), u"conta"_s, u"Contador"_s, u"Clave-9"_s, true);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"igss.txt"_s), report = dir.filePath(u"cuotas.pdf"_s);
        const QStringList base = test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"conta"_s, u"igss"_s, u"return"_s, u"--year"_s, u"2026"_s};
        test::CliRun r = test::runCli(base + QStringList{u"--month"_s, u"11"_s, u"--output"_s, file, u"--report"_s, report}, u"Clave-9"_s);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const IgssMonth m = readIgssMonth(*m_admin, 2026, 11);
        QVERIFY2(r.out.contains(u"Cuota laboral: %1"_s.arg(m.laboral(), 0, 'f', 2)), qPrintable(r.out));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The header line is skipped: the tool writes the date of its own run there, which could
        // differ from QDate::currentDate() if the run crosses midnight.
        QCOMPARE(QString::fromUtf8(f.readAll()).section(u"\r\n"_s, 1), igssReturnText(m, QDate::currentDate()).section(u"\r\n"_s, 1));
        // The printed contributions report: one row per employee and a total
        // row that is the month's payroll quotas to the cent.
        double slab = 0, spat = 0, sirtra = 0, sintecap = 0, sbruto = 0;
        for (int id : m_november) {
            const auto t = payroll::correctionTotalsOf(db(), id);
            QVERIFY(t);
            slab += t->slab;
            spat += t->spat;
            sirtra += t->sirtra;
            sintecap += t->sintecap;
            sbruto += t->sbruto;
        }
        const QString printed = pdfText(report).simplified();
        // The totals row holds the base, the four contributions and their sum, each rounded to
        // cents and printed with money(); simplified() above collapses the layout's column spacing
        // to single spaces so this one-space line can match.
        const QString totals = u"Total (3 empleados) %1 %2 %3 %4 %5 %6"_s.arg(
            money(payroll::round2(sbruto)), money(payroll::round2(slab)), money(payroll::round2(spat)), money(payroll::round2(sirtra)),
            money(payroll::round2(sintecap)), money(payroll::round2(payroll::round2(slab) + payroll::round2(spat) + payroll::round2(sirtra)
                                                                    + payroll::round2(sintecap))));
        QVERIFY2(printed.contains(totals), qPrintable(totals + u"\nnot in: "_s + printed));
        for (const QString &igss : {u"1001"_s, u"1002"_s, u"1003"_s})
            QVERIFY2(printed.contains(QRegularExpression(u"\\b%1 \\d+ [A-Z]"_s.arg(igss))), qPrintable(igss));

        r = test::runCli(base + QStringList{u"--month"_s, u"9"_s, u"--output"_s, file}, u"Clave-9"_s);
        // A month with no payrolls makes the tool exit with code 1.
        QCOMPARE(r.code, 1);
    }

    void employerWorkbookReadBack()
    {
        NOMIVAR_REQUIRE_SERVER();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"informe.xlsx"_s);
        const EmployerReport report = readEmployerReport(*m_admin, 2026);
        writeEmployerReport(report, path);

        const QHash<QString, QString> employer = sheetCells(path, 1);
        QCOMPARE(employer.value(u"A5"_s), u"Número patronal IGSS"_s);
        QCOMPARE(employer.value(u"B5"_s), u"98765"_s);
        QCOMPARE(employer.value(u"A10"_s), u"Trabajadores al final del año"_s);
        QCOMPARE(employer.value(u"B10"_s), u"3"_s);
        QCOMPARE(employer.value(u"B9"_s), u"2"_s); // Pérez was hired in November

        const QHash<QString, QString> workers = sheetCells(path, 2);
        const QList<ReportColumn> &cols = workerColumns();
        // Maps a column title to its letter by its position in workerColumns(); an unknown title
        // gives an empty string and the lookup fails.
        auto col = [&](const QString &title) {
            for (int i = 0; i < cols.size(); ++i)
                if (cols[i].title == title)
                    return column(i);
            return QString();
        };
        // Row 1 holds the titles of workerColumns() in order.
        for (int i = 0; i < cols.size(); ++i)
            QCOMPARE(workers.value(column(i) + u'1'), cols[i].title);
        QCOMPARE(workers.value(col(u"Primer apellido"_s) + u'2'), u"GARCIA"_s);
        QCOMPARE(workers.value(col(u"Número de afiliación IGSS"_s) + u'2'), u"1001"_s);
        QCOMPARE(workers.value(col(u"Sexo (M/F)"_s) + u'2'), u"F"_s);
        // The married surname is empty for this worker, and empty values get no cell.
        QVERIFY(!workers.contains(col(u"Apellido de casada"_s) + u'2'));
        // Annual ordinary pay: October and November monthly, plus the
        // November half month, from the stored lines.
        const double ordinary = value(u"select sum(d.oOrdi) from detpla d join pla p on p.IDPLA = d.PLAID join pers pe on pe.CODEMP = d.PERSONAL"
                                      " where p.Anio = 2026 and pe.NumeroIGSS = '1001'"_s)
                                    .toDouble();
        QCOMPARE(workers.value(col(u"Salario anual nominal"_s) + u'2').toDouble(), payroll::round2(ordinary));
        // Days of employment within the months the ordinary payrolls paid:
        // Pérez from his hiring on 10 November to the last month paid.
        QCOMPARE(workers.value(col(u"Días laborados en el año"_s) + u'3'), u"21"_s);
        // October's 31 days plus November's 30 give 61.
        QCOMPARE(workers.value(col(u"Días laborados en el año"_s) + u'2'), u"61"_s); // García: October and November
        // With three workers the data rows are 2 to 4, so row 5 has no cell.
        QVERIFY(!workers.contains(u"A5"_s));

        const QHash<QString, QString> missing = sheetCells(path, 3);
        // Sheet 3's first data row is the first entry of notHeld().
        QCOMPARE(missing.value(u"A2"_s), notHeld().first());

        // A year without payrolls has no days or pay to declare.
        try {
            readEmployerReport(*m_admin, 2025);
            QFAIL("a year without payrolls was read");
        } catch (const RuleError &e) {
            QCOMPARE(e.message(), u"No hay planillas del año 2025: el informe se forma con sus recibos."_s);
        }
    }

    // Each row gives today's date, the payrolls known (category@date@H for historic, @E for in
    // edition) and the expected due date, state and overdue flag of one obligation.
    void obligations_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("payrolls"); // category@yyyy-MM-dd@H (historic) or @E
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("overdue");

        const QString nov = u"SALARIOS@2026-11-30@H;SALARIOS@2026-11-15@H"_s;
        // 20 December 2026 is a Sunday, so the return is due Monday the 21st.
        QTest::newRow("IGSS: el 20 cae en domingo") << QDate(2026, 12, 13) << nov << u"Planilla del IGSS"_s << QDate(2026, 12, 21)
                                                    << int(ObligationState::Ready) << false;
        QTest::newRow("ISR del mes anterior") << QDate(2026, 12, 13) << nov << u"Declaración mensual de retenciones del ISR"_s
                                              << QDate(2026, 12, 14) << int(ObligationState::Ready) << false;
        QTest::newRow("IGSS con una planilla en edición") << QDate(2026, 12, 13) << u"SALARIOS@2026-11-30@H;SALARIOS@2026-11-15@E"_s
                                                          << u"Planilla del IGSS"_s << QDate(2026, 12, 21) << int(ObligationState::InEdition)
                                                          << false;
        // On 20 January 2027 the ISR return for December, due 15 January, is past due and no
        // December payroll is known.
        QTest::newRow("ISR vencido sin planilla") << QDate(2027, 1, 20) << u"SALARIOS@2026-11-30@H"_s
                                                  << u"Declaración mensual de retenciones del ISR"_s << QDate(2027, 1, 15)
                                                  << int(ObligationState::NoPayroll) << true;
        QTest::newRow("aguinaldo de diciembre aún sin planilla") << QDate(2026, 12, 13) << nov << u"Aguinaldo"_s << QDate(2026, 12, 15)
                                                                 << int(ObligationState::NoPayroll) << false;
        QTest::newRow("segunda mitad del aguinaldo en enero") << QDate(2027, 1, 20) << u"AGUINALDO 50%@2026-12-10@H;AGUINALDO 50%@2027-01-12@H"_s
                                                              << u"Aguinaldo"_s << QDate(2027, 1, 29) << int(ObligationState::Ready) << false;
        QTest::newRow("Bono 14 vencido") << QDate(2026, 7, 20) << QString() << u"Bono 14"_s << QDate(2026, 7, 15)
                                         << int(ObligationState::NoPayroll) << true;
        QTest::newRow("Bono 14 en edición antes de vencer") << QDate(2026, 7, 2) << u"BONO 14@2026-06-30@E"_s << u"Bono 14"_s
                                                            << QDate(2026, 7, 15) << int(ObligationState::InEdition) << false;
        // This year's Bono 14 is paid and its due date past, so next year's 15 July is shown.
        QTest::newRow("Bono 14 del año siguiente") << QDate(2026, 8, 1) << u"BONO 14@2026-07-10@H"_s << u"Bono 14"_s << QDate(2027, 7, 15)
                                                   << int(ObligationState::NoPayroll) << false;
        // 28 February 2027 is a Sunday, so the due date moves to Monday 1 March; the state is
        // Unknown in both Informe rows.
        QTest::newRow("Informe del Empleador en enero") << QDate(2027, 1, 20) << QString() << u"Informe del Empleador"_s
                                                        << QDate(2027, 3, 1) << int(ObligationState::Unknown) << false;
        QTest::newRow("Informe del Empleador después de febrero") << QDate(2028, 3, 1) << QString() << u"Informe del Empleador"_s
                                                            << QDate(2029, 2, 28) << int(ObligationState::Unknown) << false;
        // Holidays: a return due on one moves to the next business day, a
        // payment to the one before.
        QTest::newRow("IGSS: el 20 de octubre es feriado") << QDate(2027, 10, 5) << QString() << u"Planilla del IGSS"_s
                                                           << QDate(2027, 10, 21) << int(ObligationState::NoPayroll) << false;
        // The tenth business day of April 2022, counting past the holidays of that week, falls on
        // the 18th.
        QTest::newRow("ISR: décimo día hábil tras Semana Santa") << QDate(2022, 4, 5) << QString()
                                                                 << u"Declaración mensual de retenciones del ISR"_s << QDate(2022, 4, 18)
                                                                 << int(ObligationState::NoPayroll) << false;
        // A payment due on a day off moves earlier: Sunday 15 December 2024 becomes Friday the
        // 13th.
        QTest::newRow("aguinaldo: el 15 de diciembre en domingo se paga el viernes") << QDate(2024, 12, 1) << QString() << u"Aguinaldo"_s
                                                                                    << QDate(2024, 12, 13) << int(ObligationState::NoPayroll)
                                                                                    << false;
    }

    void obligations()
    {
        QFETCH(QDate, today);
        QFETCH(QString, payrolls);
        QFETCH(QString, name);
        QFETCH(QDate, due);
        QFETCH(int, state);
        QFETCH(bool, overdue);
        QList<PayrollFact> facts;
        // The third part decides historic: "H" gives true, and anything else, such as "E", gives
        // false.
        for (const QString &p : payrolls.split(u';', Qt::SkipEmptyParts))
            facts << PayrollFact{p.section(u'@', 0, 0), QDate::fromString(p.section(u'@', 1, 1), Qt::ISODate), p.section(u'@', 2, 2) == u"H"};
        const QList<Obligation> list = obligationsOn(today, facts);
        // Exactly five obligations are listed for any date, ordered by due date.
        QCOMPARE(list.size(), 5);
        for (qsizetype i = 1; i < list.size(); ++i)
            QVERIFY(list[i - 1].due <= list[i].due);
        auto it = std::find_if(list.cbegin(), list.cend(), [&](const Obligation &o) { return o.name == name; });
        QVERIFY(it != list.cend());
        QCOMPARE(it->due, due);
        QCOMPARE(int(it->state), state);
        QCOMPARE(it->overdue, overdue);
    }
};

QTEST_GUILESS_MAIN(TstFilings)
#include "tst_filings.moc"
