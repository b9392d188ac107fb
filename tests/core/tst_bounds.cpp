// The limits of typed values: one rule per kind of value, and the tool
// refusing out-of-range amounts, days, dates and periods in the system's
// words with nothing stored.
#include "base/core/bounds.h"
#include "db/core/connection.h"
#include "payroll/core/linecalc.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QtTest>

#include <limits>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

namespace {

// Given to db create as the admin's password in initTestCase, and sent with every admin run.
const QString kAdminPassword = u"Clave-Admin1"_s;
// NaN fails every ordered comparison, so a rule must refuse it explicitly; each row using it
// expects a refusal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// kinds, periods and lines need no database. initTestCase, which QTest always runs first, builds
// the demo database that toolRefuses and secondSalariosOfAMonth use.
class TstBounds : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QHash<QString, QString> m_place; // placeholders of the command lines

    // Runs the tool as admin against the test database and returns its exit code and output.
    test::CliRun admin(const QStringList &args)
    {
        return test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"admin"_s} + args, kAdminPassword);
    }
    // Replaces each placeholder filled in initTestCase; e.g. "employee isr %EMP" gets the lowest
    // working employee's code. QHash order is unspecified, so no key may contain another.
    QString fill(QString line) const
    {
        for (auto it = m_place.cbegin(); it != m_place.cend(); ++it)
            line.replace(it.key(), it.value());
        return line;
    }
    // The table name is joined into the SQL as is; callers pass only fixed names.
    int count(const QString &table) const
    {
        return db::scalar(m_db->db(), u"select count(*) from "_s + table).toInt();
    }

private slots:
    // Each row names a rule, a value and the message expected for a field called X; an empty
    // message means the value is accepted. Limits are checked on both sides: 99,999,999.99 passes,
    // while 100000000.0, one cent more, is refused.
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const QString moneyRange = u"El valor de «X» debe estar entre 0.00 y 99,999,999.99."_s;
        QTest::newRow("largest amount") << u"money"_s << 99999999.99 << QString();
        QTest::newRow("one cent more") << u"money"_s << 100000000.0 << moneyRange;
        // A huge value must be refused by range, not wrapped into a small one.
        QTest::newRow("1e308 does not wrap") << u"money"_s << 1e308 << moneyRange;
        QTest::newRow("NaN") << u"money"_s << kNaN << moneyRange;
        QTest::newRow("infinity") << u"money"_s << std::numeric_limits<double>::infinity() << moneyRange;
        QTest::newRow("negative salary") << u"money"_s << -5000.0 << u"El valor de «X» no puede ser negativo."_s;
        // Sign::Any allows negatives down to -99,999,999.99, so -1e9 is refused with the signed
        // range.
        QTest::newRow("negative correction") << u"signed money"_s << -0.01 << QString();
        QTest::newRow("signed money has a floor") << u"signed money"_s << -1e9
                                                  << u"El valor de «X» debe estar entre -99,999,999.99 y 99,999,999.99."_s;
        QTest::newRow("31 days") << u"days"_s << 31.0 << QString();
        QTest::newRow("half a day over") << u"days"_s << 31.5 << u"El valor de «X» debe estar entre 0 y 31 días."_s;
        QTest::newRow("negative days") << u"days"_s << -10.0 << u"El valor de «X» debe estar entre 0 y 31 días."_s;
        // For base days, 0 is accepted, while 32 and 1e9 are refused with a range of 1 to 31.
        QTest::newRow("base 0 means not prorated") << u"base days"_s << 0.0 << QString();
        QTest::newRow("base 32") << u"base days"_s << 32.0 << u"El valor de «X» debe estar entre 1 y 31 días (0: sin prorrateo)."_s;
        QTest::newRow("base 1e9") << u"base days"_s << 1e9 << u"El valor de «X» debe estar entre 1 y 31 días (0: sin prorrateo)."_s;
        QTest::newRow("744 hours") << u"hours"_s << 744.0 << QString();
        QTest::newRow("745 hours") << u"hours"_s << 745.0 << u"El valor de «X» debe estar entre 0 y 744 horas."_s;
        QTest::newRow("rate 100") << u"rate"_s << 100.0 << QString();
        QTest::newRow("rate 150") << u"rate"_s << 150.0 << u"El valor de «X» debe estar entre 0 y 100 %."_s;
        QTest::newRow("pending vacation NaN") << u"day count"_s << kNaN << u"El valor de «X» debe estar entre 0 y 366 días."_s;
        QTest::newRow("pending vacation 45") << u"day count"_s << 45.0 << QString();
    }
    // Picks the rule by kind. A kind not listed leaves refusal empty, which would pass only for
    // rows that expect acceptance.
    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        const QString x = u"X"_s;
        QString refusal;
        if (kind == u"money")
            refusal = bounds::money(value, x);
        else if (kind == u"signed money")
            refusal = bounds::money(value, x, bounds::Sign::Any);
        else if (kind == u"days")
            refusal = bounds::days(value, x);
        else if (kind == u"base days")
            refusal = bounds::baseDays(value, x, true);
        else if (kind == u"hours")
            refusal = bounds::hours(value, x);
        else if (kind == u"rate")
            refusal = bounds::rate(value, x);
        else if (kind == u"day count")
            refusal = bounds::dayCount(value, x);
        // Compares with the refusal column of the current row.
        QTEST(refusal, "refusal");
    }

    void periods_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("refusal");
        // A year from 1 July to 30 June passes; ending on 1 July is one day over and is refused.
        QTest::newRow("legal Bono 14 year") << QDate(2025, 7, 1) << QDate(2026, 6, 30) << QString();
        QTest::newRow("a newcomer's months") << QDate(2026, 3, 1) << QDate(2026, 6, 30) << QString();
        QTest::newRow("end before start") << QDate(2025, 7, 1) << QDate(2024, 6, 30) << u"La fecha final del bono debe ser posterior a la inicial."_s;
        QTest::newRow("one day over a year") << QDate(2025, 7, 1) << QDate(2026, 7, 1) << u"El período del bono no puede pasar de doce meses."_s;
        // Even a span of about eight thousand years gets the twelve-month message.
        QTest::newRow("eight thousand years") << QDate(1, 1, 1) << QDate(9999, 12, 31) << u"El período del bono no puede pasar de doce meses."_s;
    }
    void periods()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The third argument names the period; the expected messages contain it as "del bono".
        QTEST(bounds::yearPeriod(from, to, u"del bono"_s), "refusal");
    }

    // A payroll line keeps pay, bonuses, days, hours and own rates within
    // their bounds; corrections and refunds may be negative.
    void lines_data()
    {
        // Field names must match keys of the map in lines.
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("salary 1e308") << u"iBase"_s << 1e308 << u"El valor de «Sueldo base» debe estar entre 0.00 y 99,999,999.99."_s;
        QTest::newRow("negative salary") << u"iBase"_s << -5000.0 << u"El valor de «Sueldo base» no puede ser negativo."_s;
        QTest::newRow("negative bonus") << u"iBonifi"_s << -250.0 << u"El valor de «Bonificación incentivo» no puede ser negativo."_s;
        QTest::newRow("vacation NaN") << u"iVacaciones"_s << kNaN << u"El valor de «Vacaciones» debe estar entre 0.00 y 99,999,999.99."_s;
        // Other income and ISR may be negative, as corrections and refunds.
        QTest::newRow("negative other income is a correction") << u"iOtrosIng"_s << -50.0 << QString();
        QTest::newRow("ISR refund") << u"eISR"_s << -120.0 << QString();
        QTest::newRow("40 days worked") << u"PerTrab"_s << 40.0 << u"El valor de «Período trabajado» debe estar entre 0 y 31 días."_s;
        QTest::newRow("base -1") << u"PerBase"_s << -1.0 << u"El valor de «Período base» debe estar entre 1 y 31 días (0: sin prorrateo)."_s;
        QTest::newRow("own IGSS rate 150") << u"pIgss"_s << 150.0 << u"El valor de «Cuota laboral del IGSS» debe estar entre 0 y 100 %."_s;
    }
    // Starts from a line that passes and changes only one field, so any refusal comes from that
    // field.
    void lines()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        payroll::LineInputs l;
        l.iBase = 3000.0;
        l.PerBase = 30.0;
        l.PerTrab = 30.0;
        l.iBonifi = 250.0;
        l.CalculoManual = 1;
        l.pIgss = 4.83;
        // Maps each field name to the member it sets.
        const QHash<QString, double *> fields{{u"iBase"_s, &l.iBase},         {u"iBonifi"_s, &l.iBonifi},   {u"iVacaciones"_s, &l.iVacaciones},
                                              {u"iOtrosIng"_s, &l.iOtrosIng}, {u"eISR"_s, &l.eISR},         {u"PerTrab"_s, &l.PerTrab},
                                              {u"PerBase"_s, &l.PerBase},     {u"pIgss"_s, &l.pIgss}};
        // Stops on a field name missing from the map, whose value() would be a null pointer.
        QVERIFY(fields.contains(field));
        *fields.value(field) = value;
        QTEST(payroll::validateLine(l), "refusal");
    }

    // Builds the demo database through the tool and creates a BONO 14 payroll dated 30 June 2026,
    // whose printed id becomes %BONO. It then collects the other placeholders.
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        test::CliRun r = test::runCli(test::cliServer(m_db->name()) + QStringList{u"db"_s, u"create"_s, u"--admin"_s, u"admin"_s, u"--demo"_s},
                                      kAdminPassword);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = admin({u"payroll"_s, u"new"_s, u"--category"_s, u"BONO 14"_s, u"--date"_s, u"2026-06-30"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        m_place.insert(u"%BONO"_s, r.out.trimmed());
        const int employee = db::scalar(m_db->db(), u"select min(CODEMP) from pers where Laborando = 1"_s).toInt();
        const int other = db::scalar(m_db->db(), u"select max(CODEMP) from pers where Laborando = 1"_s).toInt();
        QVERIFY(employee > 0 && other != employee);
        // The highest working employee gets clock code 4242, so adding a new employee with that
        // code collides.
        db::exec(m_db->db(), u"update pers set codmarcaje = 4242 where CODEMP = ?"_s, {other});
        m_place.insert(u"%EMP"_s, QString::number(employee));
        m_place.insert(u"%DEPT"_s, db::scalar(m_db->db(), u"select min(DEPTOID) from deptos"_s).toString());
        m_place.insert(u"%PTO"_s, db::scalar(m_db->db(), u"select min(PTOID) from pts"_s).toString());
        // Today's date in ISO form, used as a settlement end date.
        m_place.insert(u"%TODAY"_s, QDate::currentDate().toString(Qt::ISODate));
    }
    void cleanupTestCase() { m_db.reset(); }

    // Each line is split on spaces, so no argument may itself contain one. Messages are matched as
    // substrings, and several are only the start of a longer text.
    void toolRefuses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        const QString add = u"employee add --apellido PRUEBA --nombre LIMITE --departamento %DEPT --puesto %PTO --puesto-jefe %PTO "_s;
        QTest::newRow("salary 1e308") << add + u"--sueldo 1e308"_s << u"El valor de «Sueldo» debe estar entre 0.00 y 99,999,999.99."_s;
        QTest::newRow("negative salary") << add + u"--sueldo -5000"_s << u"El valor de «Sueldo» no puede ser negativo."_s;
        QTest::newRow("negative legal deduction") << add + u"--desc-ley -100"_s << u"El valor de «Descuentos de ley» no puede ser negativo."_s;
        QTest::newRow("negative incentive") << add + u"--bonificacion -250"_s
                                            << u"El valor de «Bonificación incentivo» no puede ser negativo."_s;
        QTest::newRow("base days 1e9") << add + u"--per-base 1e9"_s
                                                             << u"El valor de «Período base» debe estar entre 1 y 31 días (0: sin prorrateo)."_s;
        QTest::newRow("negative days worked") << add + u"--per-trab -10"_s
                                              << u"El valor de «Período trabajado» debe estar entre 0 y 31 días."_s;
        // 4242 belongs to the employee chosen in initTestCase; the message goes on to name that
        // employee.
        QTest::newRow("clock code of another employee") << add + u"--codmarcaje 4242"_s << u"El código de marcaje 4242 ya es de"_s;
        QTest::newRow("ISR income from another employer 1e308")
            << u"employee isr %EMP --year 2026 --previous-income 1e308"_s
            << u"El valor de «Ingresos con otro patrono» debe estar entre 0.00 y 99,999,999.99."_s;
        // The refusal names the allowed dates; only its start is checked.
        QTest::newRow("settlement far ahead") << u"employee settle %EMP --end 2205-12-31 --cause renuncia --dry-run"_s
                                              << u"El valor de «Fecha de fin de la relación laboral» debe estar entre el"_s;
        QTest::newRow("settlement amount 1e15") << u"employee settle %EMP --end %TODAY --cause despido --amounts indemnizacion=1e15 --note X"_s
                                                << u"El valor de «Monto de indemnizacion» debe estar entre 0.00 y 99,999,999.99."_s;
        QTest::newRow("pending vacation NaN") << u"employee settle %EMP --end %TODAY --cause renuncia --pending-vacation-days nan"_s
                                              << u"El valor de «Días de vacaciones pendientes» debe estar entre 0 y 366 días."_s;
        QTest::newRow("payroll of the year 2205") << u"payroll new --category SALARIOS --date 2205-12-31"_s
                                                  << u"El valor de «Fecha de la planilla» debe estar entre el 01/01/2000 y el"_s;
        QTest::newRow("Bono 14 period backwards") << u"payroll bono14 %BONO --from 2025-07-01 --to 2024-06-30"_s
                                                  << u"La fecha final del bono debe ser posterior a la inicial."_s;
        QTest::newRow("Bono 14 over eight thousand years") << u"payroll bono14 %BONO --from 0001-01-01 --to 9999-12-31"_s
                                                           << u"El período del bono no puede pasar de doce meses."_s;
    }
    // Counts five tables and lists every salary before and after the run. All must match, so a
    // refused command stored nothing.
    void toolRefuses()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        const QStringList tables{u"pers"_s, u"pla"_s, u"detpla"_s, u"liquidaciones"_s, u"isr_proyeccion"_s};
        QHash<QString, int> before;
        for (const QString &t : tables)
            before.insert(t, count(t));
        const QString salary = db::scalar(m_db->db(), u"select group_concat(Sueldos order by CODEMP) from pers"_s).toString();
        // Placeholders are filled before splitting, and SkipEmptyParts drops the empty pieces that
        // doubled spaces leave.
        const test::CliRun r = admin(fill(line).split(u' ', Qt::SkipEmptyParts));
        // A refusal exits with 1.
        QVERIFY2(r.code == 1, qPrintable(u"exit %1: %2"_s.arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        for (const QString &t : tables)
            QVERIFY2(count(t) == before.value(t), qPrintable(t));
        QCOMPARE(db::scalar(m_db->db(), u"select group_concat(Sueldos order by CODEMP) from pers"_s).toString(), salary);
    }

    // A second ordinary payroll of a month is created with a warning that
    // names the one there; the first of a month and other kinds say nothing.
    void secondSalariosOfAMonth()
    {
        // Creates a payroll of the given category and date as admin.
        const auto add = [this](const QString &category, const QString &date) {
            return admin({u"payroll"_s, u"new"_s, u"--category"_s, category, u"--date"_s, date});
        };
        // The first SALARIOS payroll of March 2027 prints no warning on stderr.
        test::CliRun first = add(u"SALARIOS"_s, u"2027-03-31"_s);
        QVERIFY2(first.code == 0, qPrintable(first.err));
        QVERIFY2(!first.err.contains(u"Aviso"_s), qPrintable(first.err));
        const test::CliRun second = add(u"SALARIOS"_s, u"2027-03-15"_s);
        QVERIFY2(second.code == 0, qPrintable(second.err));
        // The warning names the first payroll by the id it printed, and gives its date.
        QVERIFY2(second.err.contains(u"Aviso: Ya existe en marzo 2027 la planilla de SALARIOS %1 del 31/03/2027."_s.arg(first.out.trimmed())),
                 qPrintable(second.err));
        const test::CliRun third = add(u"SALARIOS"_s, u"2027-03-20"_s);
        // With two already there, the warning uses the plural.
        QVERIFY2(third.err.contains(u"Ya existen en marzo 2027 las planillas de SALARIOS"_s), qPrintable(third.err));
        // Another category on the same date gives no warning.
        const test::CliRun bonus = add(u"BONO 14"_s, u"2027-03-31"_s);
        QVERIFY2(bonus.code == 0 && !bonus.err.contains(u"Aviso"_s), qPrintable(bonus.err));
    }
};

// Runs the slots under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TstBounds)
#include "tst_bounds.moc"
