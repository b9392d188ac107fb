// The minimum wage: the prorated comparison at the boundary, the table's
// lookups by year, zone and activity with the published values, the
// employee's check and the review of a generated payroll.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/generation.h"
#include "payroll/core/minimumwage.h"
#include "payroll/core/payrollheader.h"
#include "personnel/core/minimumwage.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the line inputs the prorating reads. For example, days(15, 30) is 15 days worked on a
// 30-day base. The factors default to 30/30, which leaves pay unscaled, while days(30, 30, 30, 31)
// pays a 31-day month on a 30-day base.
LineInputs days(double worked, double base, int factorBase = 30, int factorWorked = 30)
{
    LineInputs in;
    in.PerTrab = worked;
    in.PerBase = base;
    in.FactorBase = factorBase;
    in.FactorTrabajo = factorWorked;
    return in;
}

} // namespace

// Lets LineInputs travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(nomivar::payroll::LineInputs)

class TstMinimumWage : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // Session with permissions 7, 8 and 15, used to create, generate and review payrolls. It stays
    // null when no server is configured.
    std::unique_ptr<db::Session> m_clerk;
    // Ids of the position and department created in initTestCase; every employee() joins them.
    int m_dept = 0, m_position = 0;

    QSqlDatabase db() const { return m_db->db(); }
    // Inserts an active employee hired in 2020 with a 250 bonus. A null zone or activity is stored
    // as a typed NULL string, so the employee falls back to the company's place, as the override
    // test shows. Returns the new CODEMP.
    int employee(const QString &name, double salary, double perBase, double perTrab, const QVariant &zone = {},
                 const QVariant &activity = {})
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                        " PerBase, PerTrab, Laborando, FechaIngreso, Circunscripcion, ActividadEconomica)"
                        " values (?, ?, ?, ?, 250, 0, 0, 0, ?, ?, 1, '2020-03-01', ?, ?)"_s,
                        {name, m_dept, m_position, salary, perBase, perTrab, zone.isNull() ? QVariant(QMetaType(QMetaType::QString)) : zone,
                         activity.isNull() ? QVariant(QMetaType(QMetaType::QString)) : activity})
            .lastInsertId()
            .toInt();
    }
    // The count check makes sure a datos row exists, because an update on an empty table would set
    // nothing. Every datos row then gets the zone and activity.
    void setCompany(const QString &zone, const QString &activity)
    {
        if (db::scalar(db(), u"select count(*) from datos"_s).toInt() == 0)
            db::exec(db(), u"insert into datos (RazonSocial) values ('EMPRESA')"_s);
        db::exec(db(), u"update datos set Circunscripcion = ?, ActividadEconomica = ?"_s, {zone, activity});
    }

private slots:
    // Each case pairs one cent below the minimum with exactly the minimum, so the comparison is
    // pinned from both sides.
    void proratedComparisonAtTheBoundary_data()
    {
        QTest::addColumn<qint64>("monthly");
        QTest::addColumn<LineInputs>("line");
        QTest::addColumn<qint64>("pay");
        QTest::addColumn<bool>("below");
        // The digit separators put the last two digits in cents: 3'791'20 is Q3,791.20.
        const qint64 agricola = 3'791'20; // CE1 agrícola 2026
        QTest::newRow("whole month, a cent below") << agricola << days(30, 30) << qint64(3'791'19) << true;
        QTest::newRow("whole month, at the minimum") << agricola << days(30, 30) << qint64(3'791'20) << false;
        // 3,791.20 × 15 / 30 = 1,895.60, so 1,895.59 is below.
        QTest::newRow("half month, a cent below") << agricola << days(15, 30) << qint64(1'895'59) << true;
        QTest::newRow("half month, at the minimum") << agricola << days(15, 30) << qint64(1'895'60) << false;
        // 3,791.20 / 3 = 1,263.7333: the minimum of ten days is 1,263.73.
        QTest::newRow("ten days, a cent below") << agricola << days(10, 30) << qint64(1'263'72) << true;
        QTest::newRow("ten days, at the minimum") << agricola << days(10, 30) << qint64(1'263'73) << false;
        // A 31-day month paid on a 30-day base: 3,791.20 × 31 / 30 = 3,917.5733.
        QTest::newRow("day factor 31/30, a cent below") << agricola << days(30, 30, 30, 31) << qint64(3'917'56) << true;
        QTest::newRow("day factor 31/30, at the minimum") << agricola << days(30, 30, 30, 31) << qint64(3'917'57) << false;
        // Without periods the line pays the whole salary, so the whole minimum.
        QTest::newRow("no periods, a cent below") << agricola << days(0, 0) << qint64(3'791'19) << true;
        QTest::newRow("no periods, at the minimum") << agricola << days(0, 0) << qint64(3'791'20) << false;
        // CE1 maquila 2026, half month: 1,704.865 demands 1,704.86, whichever
        // way the line's rounding took the half cent.
        QTest::newRow("half of an odd cent, a cent below") << qint64(3'409'73) << days(15, 30) << qint64(1'704'85) << true;
        // 3,409.73 / 2 = 1,704.865; paying 1,704.86 is not below.
        QTest::newRow("half of an odd cent, rounded down") << qint64(3'409'73) << days(15, 30) << qint64(1'704'86) << false;
    }
    // Calls belowProratedMinimum with no database, so these rows run even without a server.
    void proratedComparisonAtTheBoundary()
    {
        QFETCH(qint64, monthly);
        QFETCH(LineInputs, line);
        QFETCH(qint64, pay);
        QFETCH(bool, below);
        QCOMPARE(belowProratedMinimum(pay, monthly, line), below);
    }

    // Without a server m_db stays null, and every server test checks NOMIVAR_REQUIRE_SERVER before
    // calling db().
    void initTestCase()
    {
        if (!test::serverConfigured())
            return; // the pure cases above still run
        m_db = std::make_unique<test::TestDb>();
        // The review refusal test shows that permission 15 alone cannot review, while this session
        // can.
        m_clerk = std::make_unique<db::Session>(m_db->session({7, 8, 15}));
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('PUESTO', 1)"_s).lastInsertId().toInt();
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('MINIMO', 1)"_s).lastInsertId().toInt();
    }
    // The session is released before the TestDb it was obtained from.
    void cleanupTestCase()
    {
        m_clerk.reset();
        m_db.reset();
    }

    void publishedValuesByYearZoneAndActivity_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("activity");
        // The year of the row expected to be found; it differs from year only when a later year
        // has no row yet.
        QTest::addColumn<int>("rowYear");
        QTest::addColumn<qint64>("daily");
        QTest::addColumn<qint64>("monthly");
        QTest::newRow("2026 CE1 agrícola") << 2026 << u"CE1"_s << u"AGRICOLA"_s << 2026 << qint64(124'64) << qint64(3'791'20);
        QTest::newRow("2026 CE1 no agrícola") << 2026 << u"CE1"_s << u"NO AGRICOLA"_s << 2026 << qint64(131'58) << qint64(4'002'28);
        QTest::newRow("2026 CE1 maquila") << 2026 << u"CE1"_s << u"MAQUILA"_s << 2026 << qint64(112'10) << qint64(3'409'73);
        QTest::newRow("2026 CE2 agrícola") << 2026 << u"CE2"_s << u"AGRICOLA"_s << 2026 << qint64(119'21) << qint64(3'625'89);
        QTest::newRow("2026 CE2 no agrícola") << 2026 << u"CE2"_s << u"NO AGRICOLA"_s << 2026 << qint64(125'49) << qint64(3'816'90);
        QTest::newRow("2026 CE2 maquila") << 2026 << u"CE2"_s << u"MAQUILA"_s << 2026 << qint64(105'90) << qint64(3'221'10);
        QTest::newRow("2025 CE1 no agrícola") << 2025 << u"CE1"_s << u"NO AGRICOLA"_s << 2025 << qint64(122'40) << qint64(3'723'05);
        QTest::newRow("2025 CE2 maquila") << 2025 << u"CE2"_s << u"MAQUILA"_s << 2025 << qint64(101'83) << qint64(3'097'21);
        QTest::newRow("2024 CE1 agrícola") << 2024 << u"CE1"_s << u"AGRICOLA"_s << 2024 << qint64(107'11) << qint64(3'266'86);
        QTest::newRow("2024 CE2 no agrícola") << 2024 << u"CE2"_s << u"NO AGRICOLA"_s << 2024 << qint64(105'83) << qint64(3'227'82);
        // An acuerdo rules until the next one: a year with no row yet takes the last.
        QTest::newRow("2027 keeps 2026") << 2027 << u"CE2"_s << u"AGRICOLA"_s << 2026 << qint64(119'21) << qint64(3'625'89);
    }
    // The lookup returns an empty result when no row applies, hence the check before dereferencing
    // it.
    void publishedValuesByYearZoneAndActivity()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(int, year);
        QFETCH(QString, zone);
        QFETCH(QString, activity);
        QFETCH(int, rowYear);
        QFETCH(qint64, daily);
        QFETCH(qint64, monthly);
        const auto w = personnel::minimumWageInForce(db(), year, zone, activity);
        QVERIFY(w);
        QCOMPARE(w->year, rowYear);
        QCOMPARE(w->dailyCents, daily);
        QCOMPARE(w->monthlyCents, monthly);
    }

    void noMinimumBeforeTheTableOrForAnUnknownPlace()
    {
        NOMIVAR_REQUIRE_SERVER();
        // 2024 is the earliest year in the rows above, so 2023 has nothing in force; CE3 is a zone
        // the table does not have.
        QVERIFY(!personnel::minimumWageInForce(db(), 2023, u"CE1"_s, u"AGRICOLA"_s));
        QVERIFY(!personnel::minimumWageInForce(db(), 2026, u"CE3"_s, u"AGRICOLA"_s));
    }

    // The company is CE2 agrícola, with a 3,625.89 minimum. One employee takes the company's
    // place, one overrides only the zone and keeps the company's activity, and one overrides both.
    void employeeOverridesTheCompanysPlace()
    {
        NOMIVAR_REQUIRE_SERVER();
        setCompany(u"CE2"_s, u"AGRICOLA"_s);
        // 3,700 is above CE2 agrícola (3,625.89) but below CE1 no agrícola (4,002.28).
        const int companys = employee(u"EMPRESA, PLAZA"_s, 3700, 30, 30);
        // The zone alone is set: the employee's place is CE1 with the company's AGRICOLA, so the
        // minimum is 3,791.20.
        const int own = employee(u"PROPIA, PLAZA"_s, 3700, 30, 30, u"CE1"_s);
        const int both = employee(u"AMBAS, PLAZA"_s, 3700, 30, 30, u"CE1"_s, u"NO AGRICOLA"_s);
        QCOMPARE(personnel::employeeWagePlace(db(), own).zone, u"CE1"_s);
        QCOMPARE(personnel::employeeWagePlace(db(), own).activity, u"AGRICOLA"_s);
        QVERIFY(personnel::employeeSalaryWarning(db(), companys, 2026).isEmpty());
        QVERIFY(personnel::employeeSalaryWarning(db(), own, 2026).contains(u"Q3,791.20"_s));
        // The warning shows the amount due and the agreement that sets it.
        const QString warning = personnel::employeeSalaryWarning(db(), both, 2026);
        QVERIFY2(warning.contains(u"Q4,002.28"_s), qPrintable(warning));
        QVERIFY2(warning.contains(u"Acuerdo Gubernativo 256-2025"_s), qPrintable(warning));
        // Once the employee no longer works there, the warning is empty whatever the salary.
        db::exec(db(), u"update pers set Laborando = 0 where CODEMP = ?"_s, {both});
        QVERIFY(personnel::employeeSalaryWarning(db(), both, 2026).isEmpty());
        // The review test generates a payroll for the whole m_dept, so these employees must go or
        // they would add lines.
        db::exec(db(), u"delete from pers where CODEMP in (?, ?, ?)"_s, {companys, own, both});
    }

    void reviewListsTheLinesBelowAndALowOvertimeFactor()
    {
        NOMIVAR_REQUIRE_SERVER();
        setCompany(u"CE1"_s, u"NO AGRICOLA"_s);
        // Half-month lines against CE1 no agrícola 2026 (4,002.28 → 2,001.14).
        const int atMinimum = employee(u"A, AL MINIMO"_s, 4002.28, 30, 30);
        // 4,002.26 / 2 = 2,001.13, one cent under 2,001.14. 4,002.28 / 2 is exactly the minimum.
        const int centBelow = employee(u"B, UN CENTAVO"_s, 4002.26, 30, 30);
        // A MAQUILA employee measured against CE1 maquila, 3,409.73, of which half is 1,704.865;
        // this line is expected not to be listed.
        const int maquila = employee(u"C, MAQUILA"_s, 3409.73, 30, 30, {}, u"MAQUILA"_s);
        // The review's year, 2026, matches this payroll date.
        const int idpla = createPayroll(*m_clerk, u"SALARIOS"_s, QDate(2026, 3, 15));
        // An overtime factor of 1.25, below the 1.5 given at creation, is what raises
        // overtimeWarning.
        db::exec(db(), u"update pla set ExtrasBase = 1.25 where IDPLA = ?"_s, {idpla});
        generatePayroll(*m_clerk, idpla, GenerationPeriod::HalfMonth, QList<int>{m_dept});

        // The review lists only the cent-below line and carries the overtime warning, whose text
        // cites art. 121.
        const MinimumWageReview review = reviewMinimumWage(*m_clerk, idpla);
        QVERIFY(review.salaryPayroll);
        QCOMPARE(review.year, 2026);
        QCOMPARE(review.below.size(), 1);
        const MinimumWageLine &line = review.below.first();
        QCOMPARE(line.CODEMP, centBelow);
        QCOMPARE(line.payCents, qint64(2'001'13));
        QCOMPARE(line.minimumCents, qint64(2'001'14));
        QVERIFY(!review.overtimeWarning.isEmpty());
        QVERIFY2(review.texts().join(u'\n').contains(u"art. 121"_s), qPrintable(review.texts().join(u'\n')));

        // The operator lowers the minimum in the table: the next review follows it.
        db::exec(db(), u"update salarios_minimos set Mensual = 4002.26 where Anio = 2026 and Circunscripcion = 'CE1'"
                       " and Actividad = 'NO AGRICOLA'"_s);
        // With the minimum lowered to 4,002.26 and the factor back at 1.5, the next review is
        // empty: it reads the table anew on each call.
        db::exec(db(), u"update pla set ExtrasBase = 1.5 where IDPLA = ?"_s, {idpla});
        QVERIFY(reviewMinimumWage(*m_clerk, idpla).isEmpty());
        // Restores the published value, so the table again matches the data of the lookup test.
        db::exec(db(), u"update salarios_minimos set Mensual = 4002.28 where Anio = 2026 and Circunscripcion = 'CE1'"
                       " and Actividad = 'NO AGRICOLA'"_s);
        // The lines are deleted before the employees they reference.
        db::exec(db(), u"delete from detpla where PLAID = ?"_s, {idpla});
        db::exec(db(), u"delete from pers where CODEMP in (?, ?, ?)"_s, {atMinimum, centBelow, maquila});
    }

    // A BONO 14 payroll is not a salary payroll, so the review returns empty with salaryPayroll
    // false.
    void onlySalaryPayrollsAreReviewed()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int idpla = createPayroll(*m_clerk, u"BONO 14"_s, QDate(2026, 6, 30));
        const MinimumWageReview review = reviewMinimumWage(*m_clerk, idpla);
        QVERIFY(!review.salaryPayroll);
        QVERIFY(review.isEmpty());
    }

    // A session holding only permission 15 is refused with RuleError.
    void reviewNeedsThePayrollPermission()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int idpla = createPayroll(*m_clerk, u"SALARIOS"_s, QDate(2026, 4, 30));
        const db::Session outsider = m_db->session({15});
        QVERIFY_THROWS_EXCEPTION(RuleError, reviewMinimumWage(outsider, idpla));
    }

    void tableRowsAreCheckedAndNeedTheSettingsPermission()
    {
        NOMIVAR_REQUIRE_SERVER();
        // Permission 6 allows writing to the minimum wage table.
        const db::Session settings = m_db->session({6});
        auto ds = personnel::makeMinimumWages(settings);
        ds->open();
        ds->insert();
        ds->setValue(u"Anio"_s, 2027);
        ds->setValue(u"Circunscripcion"_s, u"ce3"_s);
        ds->setValue(u"Diario"_s, 130.00);
        ds->setValue(u"Mensual"_s, 3965.00);
        // An unknown zone is refused on post() with RuleError.
        QVERIFY_THROWS_EXCEPTION(RuleError, ds->post());
        ds->setValue(u"Circunscripcion"_s, u"ce2"_s);
        ds->post();
        // The lowercase zone is found by an uppercase lookup, and the row is found under NO
        // AGRICOLA with no activity set. Mensual 3,965.00 reads as 396500 cents.
        QCOMPARE(personnel::minimumWageInForce(db(), 2027, u"CE2"_s, u"NO AGRICOLA"_s)->monthlyCents, qint64(3'965'00));

        const db::Session clerk = m_db->session({15});
        auto readOnly = personnel::makeMinimumWages(clerk);
        readOnly->open();
        // Without permission 6 the table opens but refuses insert().
        QVERIFY_THROWS_EXCEPTION(RuleError, readOnly->insert());
        // Removes the 2027 row; while it is present, 2027 lookups find it instead of keeping 2026.
        db::exec(db(), u"delete from salarios_minimos where Anio = 2027"_s);
    }
};

// Provides main() without a GUI application; the .moc include is needed for the Q_OBJECT class
// declared in this .cpp.
QTEST_GUILESS_MAIN(TstMinimumWage)
#include "tst_minimumwage.moc"
