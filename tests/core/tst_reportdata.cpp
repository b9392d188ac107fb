/*
 * Checks the report data layer in two parts. Table-driven rows cover the pure field helpers:
 * sheet, receipt and book amounts, the cédula number, whole years and sheet line numbers. The
 * remaining tests write departments, positions, employees, payrolls and lines into a test database
 * through small SQL helpers, then run catalogue reports with findReport and prepare. initTestCase
 * opens one TestDb and one Session that every server test shares, and leaves a single company row
 * in datos. Nothing is deleted between tests, so rows pile up, and everyReportRuns reads the
 * newest payroll and the newest BONO 14 payroll that earlier tests left behind.
 */
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "reports/core/catalogue.h"
#include "reports/core/reportengine.h"
#include "payroll/core/payrollreportfields.h"
#include "reports/core/reportformat.h"
#include "reports/core/reportquery.h"
#include "personnel/core/salarybook.h"
#include "tests/support/testdb.h"
#include "ui/core/gridfilter.h"

#include <QCoreApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTest>

#include <cmath>
#include <memory>

using namespace nomivar;
using namespace nomivar::reports;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs f and returns the message of the RuleError it throws, or an empty string when f returns
// normally. Exceptions of any other type pass through. Callers compare the exact text, so a
// reworded message fails the test.
template<typename F>
QString refusal(F &&f)
{
    try {
        f();
    } catch (const RuleError &e) {
        return e.message();
    }
    return {};
}

// Returns one value per row of the named field, in row order, read through ReportDataset::value. A
// dataset with no rows gives an empty list.
QList<QVariant> columnValues(const ReportDataset &ds, const QString &field)
{
    QList<QVariant> out;
    for (int r = 0; r < ds.rows.size(); ++r)
        out << ds.value(r, field);
    return out;
}

double sum(const ReportDataset &ds, const QString &field)
{
    double s = 0;
    for (const QVariant &v : columnValues(ds, field))
        s += v.toDouble();
    return s;
}

} // namespace

class TstReportData : public QObject
{
    Q_OBJECT

private:
    // Owns the test database. m_session is built from it, so cleanupTestCase releases the session
    // first.
    std::unique_ptr<test::TestDb> m_db;
    // The session every run() uses. renumberingFollowsIdsAndBookFollowsDates opens a second one
    // whose list adds 15; with it the salary book gets renumbered, whereas this one only reads it.
    std::unique_ptr<db::Session> m_session;

    QSqlDatabase db() const { return m_db->db(); }
    // Returns the first column of the first row of sql, with args bound in order.
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }
    // Returns lastInsertId as an int, which every helper below hands back as the new row's id.
    int insert(const QString &sql, const QVariantList &args) const { return db::exec(db(), sql, args).lastInsertId().toInt(); }

    // Returns the new department's id. orden sets its place in reports sorted by department:
    // Bodega at 1 comes before Ventas at 2 in sheetsAddUpToThePayroll.
    int department(const QString &name, int orden) { return insert(u"insert into deptos (Departamento, orden) values (?, ?)"_s, {name, orden}); }
    int position(const QString &name, int orden) { return insert(u"insert into pts (Puesto, Orden) values (?, ?)"_s, {name, orden}); }
    // Splits name at the first space: "Libro Uno" gives nombre "Libro" and apellido "Uno", while
    // "Ana" leaves apellido empty. The fixed cédula text yields "12345" through cedulaNumber,
    // which the first salary book test checks. laborando 0 marks the employee inactive, as
    // bono14Base does.
    int employee(const QString &name, int dept, int pto, int laborando = 1)
    {
        // As the personnel window keeps them: first name and surname, and
        // the full name made of both.
        const QString first = name.section(u' ', 0, 0), last = name.section(u' ', 1);
        return insert(u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, Laborando, CedulaVecindad)"
                      " values (?, ?, ?, ?, ?, ?, 'A-1 (12345)')"_s,
                      {name, first, last, dept, pto, laborando});
    }
    // Inserts a payroll and returns its id; id 0 binds a null IDPLA so the server assigns one.
    // Year and month come from date. The bono period runs from 1 July of the previous year to 30
    // June of date's year, so 2020-07-15 gives 2019-07-01 to 2020-06-30, the twelve months
    // bono14Base reads as m01 to m12.
    int payroll(const QDate &date, const QString &category = u"SALARIOS"_s, int id = 0)
    {
        return insert(u"insert into pla (IDPLA, FECHA, Anio, Mes, CODCATEGORIA, PorLabIGSS, PorPatIGSS, DiasBase, HorasBase,"
                      " ExtrasBase, bono_fecha_inicial, bono_fecha_final) values (?, ?, ?, ?, ?, 4.83, 12.67, 30, 8, 1.5, ?, ?)"_s,
                      {id > 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int)), date.startOfDay(), date.year(), date.month(),
                       category, QDate(date.year() - 1, 7, 1).startOfDay(), QDate(date.year(), 6, 30).startOfDay()});
    }
    // A line whose stored totals agree with its amounts.
    int line(int pla, int emp, double ordi, double bonifi = 250, int id = 0, const QString &bono14 = u"SI"_s)
    {
        // Computes the employee quota at 4.83% rounded to cents. For example, ordi 1000 gives
        // round(4830)/100 = 48.30, and 3500.55 gives round(16907.6565)/100 = 169.08.
        const double lab = std::round(ordi * 4.83) / 100.0;
        // oOrdi and oBruto equal ordi, Devengado is ordi + bonifi, Deducido is the quota and onet
        // is their difference; every other amount is 0. With ordi 2000 and bonifi 250, Devengado
        // is 2250, as receiptsFollowTheListFilter expects.
        const int id_ = insert(u"insert into detpla (DETPLAID, PLAID, PERSONAL, iBase, PerBase, PerTrab, HorasExtras, oOrdi, oExtra, oBruto,"
                      " iBonifi, oLab, aLab, oPat, aPat, Igss, Irtra, Intecap, Devengado, Deducido, onet, bono14_incluir)"
                      " values (?, ?, ?, ?, 30, 30, 0, ?, 0, ?, ?, ?, 0, 0, 0, 0, 0, 0, ?, ?, ?, ?)"_s,
                      {id > 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int)), pla, emp, ordi, ordi, ordi, bonifi, lab,
                       ordi + bonifi, lab, ordi + bonifi - lab, bono14});
        // The insert trigger decides the flag by the payroll's category.
        db::exec(db(), u"update detpla set bono14_incluir = ? where DETPLAID = ?"_s, {bono14, id_});
        return id_;
    }
    // Looks the report up in the catalogue and prepares it with the shared session. An unknown
    // name stops the whole run through qFatal, not only the current test.
    ReportData run(const QString &report, const ReportArgs &args)
    {
        const ReportEntry *e = findReport(report);
        if (!e)
            qFatal("no report %s", qPrintable(report));
        return e->prepare(*m_session, args);
    }
    // Builds arguments that name only a payroll and leave every other field at its default.
    static ReportArgs forPayroll(int id)
    {
        ReportArgs a;
        a.payroll = id;
        return a;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_session = std::make_unique<db::Session>(m_db->session({7, 14, 16}));
        // Leaves exactly one company row. Reports read RazonSocial 'Empresa' from it, as
        // everyReportRuns checks, along with the 12 lines a sheet that the salary book tests
        // number by.
        db::exec(db(), u"delete from datos"_s);
        db::exec(db(), u"insert into datos (RazonSocial, NombrePatrono, NumeroLineasLibroSalarios) values ('Empresa', 'Patrono', 12)"_s);
    }
    void cleanupTestCase()
    {
        // The session is released before the database it came from.
        m_session.reset();
        m_db.reset();
    }

    // ---- computed fields -------------------------------------------------

    void employeeQuota_data()
    {
        // The sheet rounds oLab + aLab to cents with halves going to the even cent (10.005 to
        // 10.00, 12.345 to 12.34), while the receipt prints the sum unrounded. For example, 100 -
        // 0.014 gives 99.99 on the sheet and 99.986 on the receipt.
        QTest::addColumn<double>("oLab");
        QTest::addColumn<double>("aLab");
        QTest::addColumn<double>("sheet");
        QTest::addColumn<double>("receipt");
        QTest::newRow("half cent goes down to even") << 10.0 << 0.005 << 10.00 << 10.005;
        QTest::newRow("half cent stays on even") << 12.0 << 0.345 << 12.34 << 12.345;
        QTest::newRow("plain cents") << 144.9 << 0.0 << 144.90 << 144.90;
        QTest::newRow("adjustment taken off") << 100.0 << -0.014 << 99.99 << 99.986;
    }
    // Only the two quota inputs are set; every other amount keeps LineAmounts' default.
    void employeeQuota()
    {
        QFETCH(double, oLab);
        QFETCH(double, aLab);
        LineAmounts a;
        a.oLab = oLab;
        a.aLab = aLab;
        QTEST(sheetFields(a).cLab, "sheet");
        QTEST(receiptFields(a).cLab, "receipt");
    }

    void dailyWage_data()
    {
        // The daily wage is iBase over PerBase to four decimals, whatever PerTrab is: 3000 / 30 =
        // 100, and 3100 / 30 = 103.3333 even with 15 days worked. A net of 0, no base period or no
        // days worked each give 0.
        QTest::addColumn<double>("iBase");
        QTest::addColumn<double>("perBase");
        QTest::addColumn<double>("perTrab");
        QTest::addColumn<double>("onet");
        QTest::addColumn<double>("wage");
        QTest::newRow("base over days") << 3000.0 << 30.0 << 30.0 << 2855.0 << 100.0;
        QTest::newRow("four decimals") << 3100.0 << 30.0 << 15.0 << 1400.0 << 103.3333;
        QTest::newRow("net 0 shows none") << 3000.0 << 30.0 << 30.0 << 0.0 << 0.0;
        QTest::newRow("no base period") << 3000.0 << 0.0 << 30.0 << 2855.0 << 0.0;
        QTest::newRow("no days worked") << 3000.0 << 30.0 << 0.0 << 10.0 << 0.0;
    }
    void dailyWage()
    {
        QFETCH(double, iBase);
        QFETCH(double, perBase);
        QFETCH(double, perTrab);
        QFETCH(double, onet);
        LineAmounts a;
        a.iBase = iBase;
        a.PerBase = perBase;
        a.PerTrab = perTrab;
        a.onet = onet;
        QTEST(sheetFields(a).dailyWage, "wage");
    }

    // The sheet's cPat is oPat + aPat = 100.02. Igss, Irtra and Intecap add up to the same 100 and
    // their adjustments cancel, so the sheet's cPatronal and the book's cpatronal are checked
    // against 100.02 as well.
    void employerQuota()
    {
        LineAmounts a;
        a.oPat = 100.0;
        a.aPat = 0.02;
        a.Igss = 80.0;
        a.Irtra = 10.0;
        a.Intecap = 10.0;
        a.aIrtra = 0.01;
        a.aIntecap = -0.01;
        QCOMPARE(sheetFields(a).cPat, 100.02);
        QCOMPARE(receiptFields(a).cPat, 100.0); // the receipt leaves the adjustment out
        QCOMPARE(sheetFields(a).cPatronal, 100.02);
        QCOMPARE(bookFields(a).cpatronal, 100.02);
    }

    void cedula_data()
    {
        // The number is the text from the first '(' up to the last ')', so "A (1) (2)" gives "1)
        // (2". Without a parenthesis the last character is dropped, and an empty text gives an
        // empty one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("number in parentheses") << u"A-1 Guatemala (123456)"_s << u"123456"_s;
        QTest::newRow("only the first parenthesis counts") << u"A (1) (2)"_s << u"1) (2"_s;
        QTest::newRow("no parenthesis drops the last character") << u"A-1 12345"_s << u"A-1 1234"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void cedula()
    {
        QFETCH(QString, text);
        QTEST(cedulaNumber(text), "number");
    }

    void bookArithmetic_data()
    {
        // Expected pay is fed back as oOrdi and oExtra, and the figures follow from the bases
        // below. The hourly rate is 3000 / 30 / 8 = 12.5; times 1.5 that is 18.75, and over 4
        // hours 75. Half a month is 3000 / 30 × 15 = 1500. dev is ordinary pay plus overtime plus
        // the 250 bonus: 3250, 1825 and 250.
        QTest::addColumn<double>("iBase");
        QTest::addColumn<double>("perTrab");
        QTest::addColumn<double>("horasExtras");
        QTest::addColumn<bool>("hasOrdi");
        QTest::addColumn<double>("cordi");
        QTest::addColumn<double>("cextra");
        QTest::addColumn<double>("dev");
        // DiasBase 30, HorasBase 8, ExtrasBase 1.5, PerBase 30, iBonifi 250.
        QTest::newRow("full month") << 3000.0 << 30.0 << 0.0 << true << 3000.0 << 0.0 << 3250.0;
        QTest::newRow("half month with overtime") << 3000.0 << 15.0 << 4.0 << true << 1500.0 << 75.0 << 1825.0;
        QTest::newRow("no base salary: income columns only") << 0.0 << 30.0 << 4.0 << false << 0.0 << 0.0 << 250.0;
    }
    void bookArithmetic()
    {
        QFETCH(double, iBase);
        QFETCH(double, perTrab);
        QFETCH(double, horasExtras);
        LineAmounts a;
        a.iBase = iBase;
        a.PerBase = 30;
        a.PerTrab = perTrab;
        a.HorasExtras = horasExtras;
        a.DiasBase = 30;
        a.HorasBase = 8;
        a.ExtrasBase = 1.5;
        a.iBonifi = 250;
        a.oLab = 100;
        a.eAnticipos = 50;
        a.iAguinaldo = 0;
        a.iBono14 = 10;
        // The book prints the line's stored pay, as the receipt does.
        QFETCH(double, cordi);
        QFETCH(double, cextra);
        a.oOrdi = cordi;
        a.oExtra = cextra;
        // The book adds iBono14 to dev, hence dev + 10. ded is oLab 100 plus eAnticipos 50, and
        // iAguiBono is iAguinaldo 0 plus iBono14 10. With iBase 0, cordi carries no value at all
        // instead of 0.
        const BookFields f = bookFields(a);
        QTEST(f.cordi.has_value(), "hasOrdi");
        QTEST(f.cordi.value_or(0.0), "cordi");
        QTEST(f.cextra, "cextra");
        QFETCH(double, dev);
        QCOMPARE(f.dev, dev + 10);
        QCOMPARE(f.ded, 150.0);
        QCOMPARE(f.net, dev + 10 - 150.0);
        QCOMPARE(f.iAguiBono, 10.0);
    }

    void years_data()
    {
        // Counts whole years up to 15 June 2024: a birth on 15 June 1990 gives 34, one on 16 June
        // gives 33, and a null date gives an invalid QVariant rather than 0.
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QVariant>("years");
        QTest::newRow("empty date has no age") << QVariant(QMetaType(QMetaType::QDateTime)) << QVariant();
        QTest::newRow("birthday today") << QVariant(QDateTime(QDate(1990, 6, 15), QTime(0, 0))) << QVariant(34);
        QTest::newRow("day before birthday") << QVariant(QDateTime(QDate(1990, 6, 16), QTime(0, 0))) << QVariant(33);
    }
    void years()
    {
        QFETCH(QVariant, date);
        QTEST(wholeYears(date, QDate(2024, 6, 15)), "years");
    }

    void sheetNumbers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("perSheet");
        QTest::addColumn<QList<int>>("numbers");
        QList<int> thirty;
        for (int i = 0; i < 30; ++i)
            thirty << (i % 12) + 1;
        QTest::newRow("30 lines, 12 a sheet") << 30 << 12 << thirty;
        QTest::newRow("exactly one sheet") << 3 << 3 << QList<int>{1, 2, 3};
        QTest::newRow("no lines per sheet set") << 3 << 0 << QList<int>{1, 1, 1};
        QTest::newRow("no lines") << 0 << 12 << QList<int>{};
    }
    void sheetNumbers()
    {
        QFETCH(int, count);
        QFETCH(int, perSheet);
        QTEST(personnel::bookLineNumbers(count, perSheet), "numbers");
    }

    // ---- salary book -----------------------------------------------------

    void renumberingFollowsIdsAndBookFollowsDates()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int dept = department(u"Libro"_s, 1), pto = position(u"Oficial"_s, 1);
        const int emp = employee(u"Libro Uno"_s, dept, pto);
        // Thirty payrolls over 2023 (three a month from January to October)
        QList<int> lines;
        // Creates three payrolls a month, on the 5th, 15th and 25th from January to October, each
        // with one line, so ids and dates rise together.
        for (int m = 1; m <= 10; ++m)
            for (int k = 0; k < 3; ++k)
                lines << line(payroll(QDate(2023, m, 5 + k * 10)), emp, 1000 + m);
        // Renumbering returns how many lines it numbered, and stores in Linea exactly what
        // bookLineNumbers gives for 30 lines at 12 a sheet.
        QCOMPARE(personnel::renumberSalaryBook(db(), emp, 2023), 30);
        QList<int> numbers;
        for (int id : lines)
            numbers << value(u"select Linea from detpla where DETPLAID = ?"_s, {id}).toInt();
        QCOMPARE(numbers, personnel::bookLineNumbers(30, 12));

        // Two payrolls of November whose dates run against their ids.
        const int later = payroll(QDate(2023, 11, 25)), earlier = payroll(QDate(2023, 11, 10));
        const int lateLine = line(later, emp, 500), earlyLine = line(earlier, emp, 600);
        ReportArgs a;
        a.employee = emp;
        a.year = 2023;
        // A reader of the personnel file prints the numbers as stored: the
        // new lines have none yet, and nothing is written.
        const ReportData read = run(u"LibroSalariosContenido"_s, a);
        // Expects 32 rows: the 30 numbered lines and the two new ones.
        QCOMPARE(read.dataset(u"LibroSalarios1"_s)->rows.size(), 32);
        QCOMPARE(value(u"select count(*) from detpla where PERSONAL = ? and Linea is null"_s, {emp}).toInt(), 2);
        // Who may change it numbers the sheets first.
        db::Session writer = m_db->session({7, 14, 15, 16});
        // Prepared with the writing session, the report numbers the two new lines before it reads
        // them.
        const ReportData data = findReport(u"LibroSalariosContenido"_s)->prepare(writer, a);
        const ReportDataset *book = data.dataset(u"LibroSalarios1"_s);
        QVERIFY(book);
        QCOMPARE(book->rows.size(), 32);
        // Numbered by id: the later payroll's line was first.
        QCOMPARE(book->value(30, u"DETPLAID"_s).toInt(), earlyLine);
        QCOMPARE(book->value(31, u"DETPLAID"_s).toInt(), lateLine);
        // After 30 lines, the third sheet holds 1–6, so the next numbers are 7 and 8. Number 7
        // goes to the lower id, lateLine, while row 30, the earlier date, is earlyLine with 8.
        QCOMPARE(book->value(30, u"Linea"_s).toInt(), 8);
        QCOMPARE(book->value(31, u"Linea"_s).toInt(), 7);
        QCOMPARE(book->value(30, u"cmes"_s).toString(), u"NOVIEMBRE"_s);
        QCOMPARE(book->value(0, u"cCedula"_s).toString(), u"12345"_s);
    }

    void renumberingIsAllOrNothing()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int dept = department(u"Atomico"_s, 1), pto = position(u"Atomico"_s, 1);
        const int emp = employee(u"Libro Dos"_s, dept, pto);
        QList<int> lines;
        for (int m = 1; m <= 5; ++m)
            lines << line(payroll(QDate(2022, m, 1)), emp, 100);
        // Every line starts at 99, so any number the renumbering wrote would show.
        db::exec(db(), u"update detpla set Linea = 99 where PERSONAL = ?"_s, {emp});
        // The server refuses the fourth number: nothing of the walk stays.
        db::exec(db(), u"create trigger rpd_refuse before update on detpla for each row "
                       "begin if new.Linea = 4 and new.PERSONAL = %1 then "
                       "signal sqlstate '45000' set message_text = 'refused'; end if; end"_s.arg(emp));
        const QString msg = refusal([&] { personnel::renumberSalaryBook(db(), emp, 2022); });
        // The trigger is dropped before any check, since a failing QVERIFY returns at once and
        // would leave the trigger in the shared database.
        db::exec(db(), u"drop trigger rpd_refuse"_s);
        QVERIFY(msg.contains(u"refused"_s));
        // All five lines still at 99 means no line kept a new number.
        QCOMPARE(value(u"select count(*) from detpla where PERSONAL = ? and Linea = 99"_s, {emp}).toInt(), 5);
    }

    void bookPrintsEveryLineOfTheYear()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int dept = department(u"Alto"_s, 1), pto = position(u"Alto"_s, 1);
        const int emp = employee(u"Libro Tres"_s, dept, pto);
        ReportArgs a;
        a.employee = emp;
        a.year = 2021;
        // With no line in 2021, the report refuses instead of printing an empty book.
        QCOMPARE(refusal([&] { run(u"LibroSalariosCompleto"_s, a); }), u"No hay ningun registro seleccionado ..."_s);
        line(payroll(QDate(2021, 1, 31)), emp, 100);
        // An explicit DETPLAID makes the February line easy to pick out below.
        line(payroll(QDate(2021, 2, 28)), emp, 100, 250, 1500000);
        const ReportData data = run(u"LibroSalariosCompleto"_s, a);
        // LibroSalariosCompleto brings the lines, a single header row and the company dataset.
        QCOMPARE(data.dataset(u"LibroSalarios1"_s)->rows.size(), 2);
        QCOMPARE(data.dataset(u"LibroSalariosEncabezado"_s)->rows.size(), 1);
        QVERIFY(data.dataset(u"datos"_s));

        // The chosen months only.
        GridCondition months;
        months.kind = GridCondition::NumberAnyOf;
        months.field = u"pMes"_s;
        months.numbers = {2};
        // Builds the filter text as the grid would write it and passes it through
        // ReportArgs::filter.
        a.filter = GridFilter({months}).text();
        const ReportData feb = run(u"LibroSalariosContenido"_s, a);
        QCOMPARE(columnValues(*feb.dataset(u"LibroSalarios1"_s), u"DETPLAID"_s), QList<QVariant>{1500000});
    }

    // ---- payroll reports -------------------------------------------------

    void sheetsAddUpToThePayroll()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int d1 = department(u"Ventas"_s, 2), d2 = department(u"Bodega"_s, 1);
        const int p1 = position(u"Vendedor"_s, 2), p2 = position(u"Bodeguero"_s, 1);
        const int pla = payroll(QDate(2024, 3, 31));
        line(pla, employee(u"Ana"_s, d1, p1), 3000);
        line(pla, employee(u"Beto"_s, d2, p2), 3500.55);
        line(pla, employee(u"Carla"_s, d1, p2), 2800.1);
        // Its department and position were deleted: it still counts.
        line(pla, employee(u"Dora sin depto"_s, 999999, 999998), 4000);
        // Takes the totals straight from the table; each report's first dataset must match them
        // within half a cent.
        const double net = value(u"select sum(onet) from detpla where PLAID = ?"_s, {pla}).toDouble();
        const double dev = value(u"select sum(Devengado) from detpla where PLAID = ?"_s, {pla}).toDouble();
        // Checks each of the four sheet variants, Dora's line included, even though her department
        // and position rows do not exist.
        for (const QString &name : {u"planilla1"_s, u"planilla3"_s, u"planillaDep"_s, u"planillaPts"_s}) {
            const ReportData data = run(name, forPayroll(pla));
            const ReportDataset &main = data.datasets.first();
            QVERIFY2(std::abs(sum(main, u"onet"_s) - net) < 0.005, qPrintable(name));
            QVERIFY2(std::abs(sum(main, u"Devengado"_s) - dev) < 0.005, qPrintable(name));
        }
        const ReportDataset f2 = run(u"planilla3"_s, forPayroll(pla)).datasets.first();
        // planilla3's first dataset is PlanillaF2.
        QCOMPARE(f2.name, u"PlanillaF2"_s);
        // Department order, then position order, then name; the missing
        // department (no order) comes first.
        QCOMPARE(columnValues(f2, u"Nom"_s), (QList<QVariant>{u"Dora sin depto"_s, u"Beto"_s, u"Carla"_s, u"Ana"_s}));
        QVERIFY(f2.value(0, u"Departamento"_s).isNull());
        QCOMPARE(f2.value(1, u"cMes"_s).toString(), u"MARZO"_s);
        QCOMPARE(f2.value(1, u"cAnio"_s).toInt(), 2024);
        // Beto's daily wage is 3500.55 / 30 = 116.685.
        QCOMPARE(f2.value(1, u"salariodiario"_s).toDouble(), 116.685);
        // Groups by department: the missing one, then Bodega, then Ventas. Ventas' ordinary pay is
        // Ana's 3000 plus Carla's 2800.1 = 5800.1.
        const ReportDataset dep = run(u"planillaDep"_s, forPayroll(pla)).datasets.first();
        QCOMPARE(dep.rows.size(), 3);
        QCOMPARE(dep.value(1, u"Departamento"_s).toString(), u"Bodega"_s);
        QCOMPARE(dep.value(2, u"oOrdi"_s).toDouble(), 5800.1);
        QCOMPARE(dep.value(2, u"cmes"_s).toString(), u"MARZO"_s);
    }

    void receiptsFollowTheListFilter()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int dept = department(u"Recibos"_s, 1), pto = position(u"Cajero"_s, 1);
        const int pla = payroll(QDate(2024, 4, 30));
        QList<int> ids;
        for (const QString &n : {u"Eva Rios"_s, u"Elsa Paz"_s, u"Mario Sol"_s})
            ids << line(pla, employee(n, dept, pto), 2000);
        // No position row: still a receipt.
        ids << line(pla, employee(u"Eloy Sin Puesto"_s, dept, 999997), 2000);

        ReportArgs all = forPayroll(pla);
        // All four lines give receipts, the one without a position row included.
        QCOMPARE(run(u"Recibo1"_s, all).datasets.first().rows.size(), 4);

        // The lines list filtered on its name column, as the grid writes it.
        const QString filter = GridFilter::fromBoxes({{u"bPersonal"_s, false}}, {u"e*"_s}).text();
        QVERIFY(!filter.isEmpty());
        ReportArgs filtered = all;
        filtered.filter = filter;
        const ReportDataset r = run(u"Recibo1"_s, filtered).datasets.first();
        QCOMPARE(columnValues(r, u"nombres"_s), (QList<QVariant>{u"Eva Rios"_s, u"Elsa Paz"_s, u"Eloy Sin Puesto"_s}));
        // bPersonal is not a column of the receipt data, yet the filter on it still applies;
        // categoria is refused below.
        QCOMPARE(r.fieldIndex(u"bPersonal"_s), -1);
        // cFecha spells the payroll's month and year, and oDev is 2000 + 250.
        QCOMPARE(r.value(0, u"cFecha"_s).toString(), u"abril-2024"_s);
        QCOMPARE(r.value(0, u"oDev"_s).toDouble(), 2250.0);

        // One chosen receipt ignores the filter.
        ReportArgs one = filtered;
        one.line = ids.at(2);
        QCOMPARE(columnValues(run(u"Recibo1"_s, one).datasets.first(), u"DETPLAID"_s), QList<QVariant>{ids.at(2)});

        // A filter on a field the receipts lack is refused.
        ReportArgs bad = all;
        bad.filter = GridFilter::fromBoxes({{u"categoria"_s, false}}, {u"x"_s}).text();
        QVERIFY(refusal([&] { run(u"Recibo1"_s, bad); }).contains(u"categoria"_s));
        // From the window, by the caption the clerk sees on the list.
        bad.filterCaptions = {{u"categoria"_s, u"Categoría"_s}, {u"bPersonal"_s, u"Nombre"_s}};
        // With captions given, the refusal names the column by the caption the clerk sees instead
        // of by its field.
        QCOMPARE(refusal([&] { run(u"Recibo1"_s, bad); }),
                 u"El filtro de la lista usa la columna \"Categoría\", por la que este reporte no puede filtrar: quite ese filtro e imprima de nuevo."_s);

        // Every receipt of one employee, across payrolls.
        const int emp = value(u"select PERSONAL from detpla where DETPLAID = ?"_s, {ids.at(0)}).toInt();
        line(payroll(QDate(2024, 5, 31)), emp, 2100);
        ReportArgs person;
        person.employee = emp;
        QCOMPARE(run(u"Recibo1"_s, person).datasets.first().rows.size(), 2);
    }

    void bono14Base()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int dept = department(u"Bono"_s, 1), pto = position(u"Bono"_s, 1);
        const int in = employee(u"Bono Activo"_s, dept, pto), gone = employee(u"Bono Retirado"_s, dept, pto, 0);
        // This BONO 14 payroll's period runs from July 2019 to June 2020, so July is m01, December
        // m06 and January m07.
        line(payroll(QDate(2019, 7, 31)), in, 1000);               // m01
        line(payroll(QDate(2019, 12, 31)), in, 1200);              // m06
        line(payroll(QDate(2020, 1, 15)), in, 600);                // m07, two payrolls
        line(payroll(QDate(2020, 1, 31)), in, 600);
        line(payroll(QDate(2020, 6, 30)), in, 1300, 0, 0, u"NO"_s); // left out
        line(payroll(QDate(2020, 3, 31)), gone, 900);              // inactive: nothing
        line(payroll(QDate(2020, 3, 31), u"AGUINALDO 50%"_s), in, 5000); // not salaries
        const int bono = payroll(QDate(2020, 7, 15), u"BONO 14"_s);
        line(bono, in, 0);
        line(bono, gone, 0);
        const ReportDataset b = run(u"base_caculo_bono14"_s, forPayroll(bono)).datasets.first();
        // Expects two rows, the active employee first; the retired one still gets a row, with a
        // stotal of 0.
        QCOMPARE(b.rows.size(), 2);
        QCOMPARE(b.value(0, u"nombres"_s).toString(), u"Bono Activo"_s);
        QCOMPARE(b.value(0, u"m01"_s).toDouble(), 1000.0);
        QCOMPARE(b.value(0, u"m06"_s).toDouble(), 1200.0);
        // Both January payrolls add into m07: 600 + 600.
        QCOMPARE(b.value(0, u"m07"_s).toDouble(), 1200.0);
        QCOMPARE(b.value(0, u"m09"_s).toDouble(), 0.0);
        QCOMPARE(b.value(0, u"m12"_s).toDouble(), 0.0);
        // stotal = 1000 + 1200 + 1200 = 3400, since June's line flagged NO and the AGUINALDO 50%
        // line stay out; bono14 is a twelfth of that.
        QCOMPARE(b.value(0, u"stotal"_s).toDouble(), 3400.0);
        QCOMPARE(b.value(0, u"bono14"_s).toDouble(), 3400.0 / 12);
        QCOMPARE(b.value(1, u"stotal"_s).toDouble(), 0.0);

        const int salaries = payroll(QDate(2020, 7, 31));
        // The report refuses a payroll of another category and an id with no payroll behind it.
        QCOMPARE(refusal([&] { run(u"base_caculo_bono14"_s, forPayroll(salaries)); }), u"La planilla seleccionada no es de BONO 14"_s);
        QCOMPARE(refusal([&] { run(u"base_caculo_bono14"_s, forPayroll(987654)); }), u"No hay ninguna planilla seleccionada ..."_s);
    }

    // ---- personnel reports -----------------------------------------------

    void personnelWithMissingRows()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int dept = department(u"Personal"_s, 1);
        // Inserts the employee directly, with position and boss-position ids that have no rows and
        // with no birth date.
        const int emp = insert(u"insert into pers (nombres, DEPTO, PUESTO, PUESTOJEFE, Laborando, Genero) values"
                               " ('Sin Jefe', ?, 999996, 999995, 1, 'F')"_s, {dept});
        ReportArgs a;
        a.employee = emp;
        const ReportDataset card = run(u"ficha_personal"_s, a).datasets.first();
        QCOMPARE(card.rows.size(), 1);
        // Laborando 1 shows as SI and Genero F as Femenino. The absent boss position leaves
        // bPtsJefe null, and the photo column is not in the data at all.
        QCOMPARE(card.value(0, u"claborando"_s).toString(), u"SI"_s);
        QCOMPARE(card.value(0, u"bDepto"_s).toString(), u"Personal"_s);
        QVERIFY(card.value(0, u"bPtsJefe"_s).isNull());
        QCOMPARE(card.value(0, u"Sexo_empleado"_s).toString(), u"Femenino"_s);
        QCOMPARE(card.fieldIndex(u"Foto"_s), -1);

        const ReportDataset list = run(u"personal_activoxdepto"_s, {}).datasets.first();
        // Finds the employee by CODEMP, since the list also holds every employee earlier tests
        // left.
        int row = -1;
        for (int r = 0; r < list.rows.size(); ++r)
            if (list.value(r, u"CODEMP"_s).toInt() == emp)
                row = r;
        QVERIFY(row >= 0);
        // Having no birth date gives no age, and ctpo is null as well.
        QVERIFY(list.value(row, u"cedad"_s).isNull());
        QVERIFY(list.value(row, u"ctpo"_s).isNull());

        const ReportDataset birthdays = run(u"lista_cumpleaneros"_s, {}).datasets.first();
        QVERIFY(birthdays.rows.size() > 0);
        QVERIFY(birthdays.value(0, u"Mes"_s).isNull()); // no birth date sorts first
        // cmes is an empty string for that first row.
        QCOMPARE(birthdays.value(0, u"cmes"_s).toString(), QString());
    }

    // Every report runs on the fixture and fills every row completely.
    void everyReportRuns_data()
    {
        QTest::addColumn<QString>("name");
        // The payroll's, the personnel file's and the attendance grid's
        // reports that read no more than a payroll, an employee and a month.
        for (const char *name : {"planilla1", "planilla2", "planilla3", "planillaDep", "planillaPts", "Recibo1", "base_caculo_bono14",
                                 "planilla_bono14", "historia_salarial", "ficha_personal", "personal_activo", "personal_activoxpuesto",
                                 "personal_activoxdepto", "personal_activoxdeptosSalarios", "lista_cumpleaneros",
                                 "LibroSalariosEncabezado", "LibroSalariosContenido", "LibroSalariosCompleto", "marcaje1"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyReportRuns()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QString, name);
        // Takes the arguments from whatever earlier tests left: the newest BONO 14 payroll for
        // bono14 reports, otherwise the payroll of the highest PLAID in detpla, plus one of its
        // employees and that payroll's year.
        const int bono = value(u"select max(IDPLA) from pla where CODCATEGORIA = 'BONO 14'"_s).toInt();
        const int pla = value(u"select max(PLAID) from detpla"_s).toInt();
        const int emp = value(u"select PERSONAL from detpla where PLAID = ? limit 1"_s, {pla}).toInt();
        ReportArgs a;
        a.payroll = name.contains(u"bono14"_s) ? bono : pla;
        a.employee = emp;
        a.year = value(u"select Anio from pla where IDPLA = ?"_s, {pla}).toInt();
        a.month = 3;
        // The name is upper-cased, so the lookup must ignore case.
        const ReportEntry *e = findReport(name.toUpper());
        QVERIFY(e);
        QVERIFY(!e->templateName.isEmpty());
        ReportData data;
        // Any refusal fails the row and prints its message.
        const QString msg = refusal([&] { data = e->prepare(*m_session, a); });
        QVERIFY2(msg.isEmpty(), qPrintable(msg));
        QVERIFY(data.dataset(u"datos"_s));
        QCOMPARE(data.dataset(u"datos"_s)->value(0, u"RazonSocial"_s).toString(), u"Empresa"_s);
        for (const ReportDataset &ds : data.datasets) {
            // Each dataset's field names must be distinct, and every row must be exactly as wide
            // as the field list.
            QCOMPARE(ds.fields.size(), QSet<QString>(ds.fields.begin(), ds.fields.end()).size());
            for (const QVariantList &row : ds.rows)
                QCOMPARE(row.size(), ds.fields.size());
        }

        // The shipped layout, copied beside this program, prints it with
        // every name it uses filled.
        const ReportTemplate tmpl =
            ReportTemplate::load(templatePath(QCoreApplication::applicationDirPath() + u"/"_s, e->templateName));
        const ReportDocument doc = renderReport(tmpl, data);
        QVERIFY(doc.pageCount() >= 1);
        // Any tag the layout uses that the data lacks is listed and fails the check.
        QVERIFY2(doc.unknownNames().isEmpty(), qPrintable(doc.unknownNames().join(u", "_s)));
        // The first line's employee is printed, by the name the layout
        // uses (a page header counts as printed).
        const QString printed = doc.html();
        const ReportDataset &main = data.datasets.first();
        QStringList names;
        // Collects the first row's Nom or nombres when present and not blank; if neither is,
        // nothing more is checked. The HTML is searched for the escaped form of the name.
        for (const QString &field : {u"Nom"_s, u"nombres"_s})
            if (!main.rows.isEmpty() && main.fieldIndex(field) >= 0 && !main.value(0, field).toString().trimmed().isEmpty())
                names << main.value(0, field).toString().trimmed();
        if (!names.isEmpty())
            QVERIFY2(std::any_of(names.cbegin(), names.cend(), [&](const QString &n) { return printed.contains(n.toHtmlEscaped()); }),
                     qPrintable(names.join(u" / "_s)));
    }
};

int main(int argc, char **argv)
{
    // The shipped layouts are laid out with QtGui; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TstReportData t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_reportdata.moc"
