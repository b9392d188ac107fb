// Vacation pay written by the payrolls: the period a payroll pays, the
// average of three or twelve months by the worker's activity, days that
// fall in two payrolls, and asking again never paying the same days twice.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "payroll/core/bonus.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "payroll/core/vacationpay.h"
#include "personnel/core/vacations.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

class TstVacationPay : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_admin;
    int m_dept = 0, m_position = 0;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    int employee(const QString &nombres, const QString &activity)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                        " PerBase, PerTrab, Laborando, FechaIngreso, ActividadEconomica)"
                        " values (?, ?, ?, ?, 3000, 250, 0, 0, 0, 30, 30, 1, '2022-01-03', ?)"_s,
                        {nombres, m_dept, m_position, m_position, activity})
            .lastInsertId()
            .toInt();
    }

    // Twelve months of pay before March 2025: Q3,000 ordinary each month,
    // plus Q600 of overtime in the last three. The average of twelve
    // months is Q3,150, of three Q3,600.
    void payHistory(int codemp)
    {
        for (int i = 12; i >= 1; --i) {
            const QDate month = QDate(2025, 3, 1).addMonths(-i);
            const int idpla = createPayroll(*m_admin, kSalarios, QDate(month.year(), month.month(), 28));
            db::exec(db(), u"insert into detpla (PLAID, PERSONAL, oOrdi, oExtra) values (?, ?, 3000, ?)"_s, {idpla, codemp, i <= 3 ? 600 : 0});
        }
    }

    int approved(int codemp, const QDate &from, int days)
    {
        const int id = personnel::requestVacation(*m_admin, codemp, from, days);
        personnel::approveVacation(*m_admin, id);
        return id;
    }

    int generated(const QDate &date, bool vacationPay, GenerationPeriod period = GenerationPeriod::Monthly)
    {
        const int id = createPayroll(*m_admin, kSalarios, date);
        generatePayroll(*m_admin, id, period, QList<int>{m_dept}, {}, vacationPay);
        return id;
    }

    QVariant line(int idpla, int codemp, const QString &column) const
    {
        return value(u"select %1 from detpla where PLAID = ? and PERSONAL = ?"_s.arg(column), {idpla, codemp});
    }

private slots:
    void period_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("half");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("mensual") << QDate(2025, 2, 15) << false << QDate(2025, 2, 1) << QDate(2025, 2, 28);
        QTest::newRow("primera quincena") << QDate(2025, 3, 15) << true << QDate(2025, 3, 1) << QDate(2025, 3, 15);
        QTest::newRow("segunda quincena") << QDate(2025, 3, 31) << true << QDate(2025, 3, 16) << QDate(2025, 3, 31);
    }
    void period()
    {
        QFETCH(QDate, date);
        QFETCH(bool, half);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const PayPeriod p = payPeriod(date, half);
        QCOMPARE(p.from, from);
        QCOMPARE(p.to, to);
    }

    void initTestCase()
    {
        if (!test::serverConfigured())
            return;
        m_db = std::make_unique<test::TestDb>();
        m_admin = std::make_unique<db::Session>(m_db->session({7, 8, 14, 15}));
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('CAMPO', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('CORTADOR', 1)"_s).lastInsertId().toInt();
    }
    void cleanupTestCase()
    {
        m_admin.reset();
        m_db.reset();
    }
    void init()
    {
        if (!m_db)
            return;
        for (const char *table : {"detpla", "pla", "vacaciones_pagos", "vacaciones"})
            db::exec(db(), u"delete from %1"_s.arg(QLatin1String(table)));
        db::exec(db(), u"update pers set Laborando = 0"_s);
    }

    // A request of 5 working days from Monday 3 March 2025 on the March
    // payroll, by the worker's activity.
    void average_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<int>("months");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("amount");
        QTest::newRow("no agrícola: doce meses") << u"NO AGRICOLA"_s << 12 << 3150.0 << 525.0;
        QTest::newRow("agrícola: tres meses") << u"AGRICOLA"_s << 3 << 3600.0 << 600.0;
    }
    void average()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QString, activity);
        QFETCH(int, months);
        QFETCH(double, average);
        QFETCH(double, amount);
        const int codemp = employee(u"PROMEDIO, %1"_s.arg(activity), activity);
        payHistory(codemp);
        const int request = approved(codemp, QDate(2025, 3, 3), 5);

        const int march = generated(QDate(2025, 3, 31), true);
        QCOMPARE(line(march, codemp, u"iVacaciones"_s).toDouble(), amount);
        // The five days are paid at the average, not again with the salary.
        QCOMPARE(line(march, codemp, u"PerTrab"_s).toDouble(), 25.0);
        QCOMPARE(line(march, codemp, u"oOrdi"_s).toDouble(), 2500.0);
        QVERIFY(line(march, codemp, u"Nota"_s).toString().contains(u"5 días hábiles del 03/03/2025 al 07/03/2025"_s));
        QSqlQuery q = db::exec(db(), u"select Dias, Meses, Promedio, Monto, DETPLAID from vacaciones_pagos where IDVACACION = ?"_s, {request});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        QCOMPARE(q.value(1).toInt(), months);
        QCOMPARE(q.value(2).toDouble(), average);
        QCOMPARE(q.value(3).toDouble(), amount);
        QCOMPARE(q.value(4), line(march, codemp, u"DETPLAID"_s));
        QVERIFY(!q.next());
        // Bono 14 and aguinaldo take the vacation pay as the ordinary pay of
        // those days: the month's base is not lowered by the days taken out.
        const QDate from(2025, 3, 1), to(2025, 3, 31);
        QCOMPARE(bono14Sum(db(), codemp, from, to), 2500.0 + amount);
        QCOMPARE(aguinaldoSums(db(), from, to).value(codemp).sordi1, 2500.0 + amount);
    }

    void notPaidTwice()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"REPETIDO, NUNCA"_s, u"NO AGRICOLA"_s);
        payHistory(codemp);
        approved(codemp, QDate(2025, 3, 3), 5);
        // Generated without asking: nothing paid until the operator asks.
        const int march = generated(QDate(2025, 3, 31), false);
        QCOMPARE(line(march, codemp, u"iVacaciones"_s).toDouble(), 0.0);
        QCOMPARE(vacationsToPay(db(), QDate(2025, 3, 31), false), 1);
        QCOMPARE(payVacations(*m_admin, march, false).size(), 1);
        QCOMPARE(line(march, codemp, u"iVacaciones"_s).toDouble(), 525.0);
        // Asked again, recalculated, or a second payroll of the month.
        QVERIFY(payVacations(*m_admin, march, false).isEmpty());
        recalculateAll(*m_admin, march);
        const int second = generated(QDate(2025, 3, 31), true);
        QCOMPARE(line(march, codemp, u"iVacaciones"_s).toDouble(), 525.0);
        QCOMPARE(line(march, codemp, u"PerTrab"_s).toDouble(), 25.0);
        QCOMPARE(line(second, codemp, u"iVacaciones"_s).toDouble(), 0.0);
        QCOMPARE(line(second, codemp, u"PerTrab"_s).toDouble(), 30.0);
        QCOMPARE(vacationsToPay(db(), QDate(2025, 3, 31), false), 0);
        // A deleted line takes its payment back: the days are owed again.
        deleteAllLines(*m_admin, march);
        QCOMPARE(value(u"select count(*) from vacaciones_pagos"_s).toInt(), 0);
        QCOMPARE(vacationsToPay(db(), QDate(2025, 3, 31), false), 1);
    }

    // Thursday 27 March 2025 for 5 working days: 27, 28 and 31 March, 1
    // and 2 April. Each payroll pays its own days; a half-month payroll
    // only those of its half.
    void daysOfEachPayroll()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"DOS MESES, VACACIONES"_s, u"NO AGRICOLA"_s);
        payHistory(codemp);
        approved(codemp, QDate(2025, 3, 27), 5);
        const int firstHalf = generated(QDate(2025, 3, 15), true, GenerationPeriod::HalfMonth);
        QCOMPARE(line(firstHalf, codemp, u"iVacaciones"_s).toDouble(), 0.0);
        const int secondHalf = generated(QDate(2025, 3, 31), true, GenerationPeriod::HalfMonth);
        QCOMPARE(line(secondHalf, codemp, u"iVacaciones"_s).toDouble(), 315.0);
        QCOMPARE(line(secondHalf, codemp, u"PerTrab"_s).toDouble(), 12.0);
        // April's average takes March in: 1,500 + 1,200 of salary and the
        // 315 of vacation pay; (8 x 3,000 + 3 x 3,600 + 3,015) / 12.
        const int april = generated(QDate(2025, 4, 30), true);
        QCOMPARE(value(u"select Dias from vacaciones_pagos where IDPLA = ?"_s, {april}).toInt(), 2);
        QCOMPARE(value(u"select Promedio from vacaciones_pagos where IDPLA = ?"_s, {april}).toDouble(), 3151.25);
        QCOMPARE(line(april, codemp, u"iVacaciones"_s).toDouble(), 210.08);
        QCOMPARE(line(april, codemp, u"PerTrab"_s).toDouble(), 28.0);
    }

    void tool()
    {
        NOMIVAR_REQUIRE_SERVER();
        db::createUser(db(), u"planillera"_s, u"Planillera"_s, u"Clave-9"_s, true);
        const int codemp = employee(u"CONSOLA, PAGO"_s, u"AGRICOLA"_s);
        payHistory(codemp);
        const int request = approved(codemp, QDate(2025, 3, 3), 5);
        const int march = createPayroll(*m_admin, kSalarios, QDate(2025, 3, 31));
        auto ctl = [&](const QStringList &args) {
            return test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"planillera"_s} + args, u"Clave-9"_s);
        };
        test::CliRun r = ctl({u"payroll"_s, u"generate"_s, QString::number(march), u"--monthly"_s, u"--vacation-pay"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(line(march, codemp, u"iVacaciones"_s).toDouble(), 600.0);
        r = ctl({u"vacation"_s, u"pay"_s, QString::number(march)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"No hay vacaciones aprobadas por pagar"_s), qPrintable(r.out));

        deleteAllLines(*m_admin, march);
        generatePayroll(*m_admin, march, GenerationPeriod::Monthly, QList<int>{m_dept});
        r = ctl({u"vacation"_s, u"pay"_s, QString::number(march)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"%1\t%2\t2025-03-03\t2025-03-07\t5\t3\t3,600.00\t600.00"_s.arg(request).arg(codemp)), qPrintable(r.out));
        QCOMPARE(line(march, codemp, u"iVacaciones"_s).toDouble(), 600.0);
    }
};

QTEST_GUILESS_MAIN(TstVacationPay)
#include "tst_vacationpay.moc"
