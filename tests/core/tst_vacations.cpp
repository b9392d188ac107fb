// The vacation ledger: service years from the hiring anniversary, the days
// worked each year needs, requests whose last and return days skip rest days
// and public holidays, the refusals, and the tool.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "personnel/core/vacations.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::personnel;
using namespace Qt::Literals::StringLiterals;

namespace {

template <typename F>
QString refusal(F &&f)
{
    try {
        f();
    } catch (const RuleError &e) {
        return e.message();
    }
    return {};
}

QString joined(const QList<ServiceYear> &years, int ServiceYear::*field)
{
    QStringList parts;
    for (const ServiceYear &y : years)
        parts << QString::number(y.*field);
    return parts.join(u',');
}

} // namespace

class TstVacations : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_clerk;
    int m_dept = 0, m_position = 0;
    int m_refused = 0; // the employee of requestRefusals

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    int employee(const QString &nombres, const QDate &hired)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, PUESTOJEFE, Sueldos, PerBase, PerTrab, Laborando, FechaIngreso)"
                        " values (?, ?, ?, ?, 5000, 30, 30, 1, ?)"_s,
                        {nombres, m_dept, m_position, m_position, QDateTime(hired, QTime(0, 0))})
            .lastInsertId()
            .toInt();
    }

private slots:
    void ledger_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<QDate>("asOf");
        QTest::addColumn<int>("away");          // days away without pay from the hiring date on
        QTest::addColumn<QList<int>>("taken");  // days of the requests
        QTest::addColumn<QString>("earned");    // per service year
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QDate>("lastYearFrom");

        // The anniversary of 29 February is 28 February in common years and
        // 29 February again in leap years.
        QTest::newRow("ingreso 29 de febrero") << QDate(2024, 2, 29) << QDate(2028, 3, 1) << 0 << QList<int>{} << u"15,15,15,15"_s
                                               << u"15,15,15,15"_s << QDate(2027, 2, 28);
        QTest::newRow("29 de febrero, un día antes del aniversario") << QDate(2024, 2, 29) << QDate(2025, 2, 26) << 0 << QList<int>{}
                                                                    << QString() << QString() << QDate();
        QTest::newRow("29 de febrero, el día que se cumple") << QDate(2024, 2, 29) << QDate(2025, 2, 27) << 0 << QList<int>{} << u"15"_s
                                                            << u"15"_s << QDate(2024, 2, 29);
        // 2024 has 366 days: 217 away leaves 149 worked, which earns nothing.
        QTest::newRow("año de 149 días") << QDate(2024, 1, 1) << QDate(2025, 12, 31) << 217 << QList<int>{} << u"0,15"_s << u"0,15"_s
                                         << QDate(2025, 1, 1);
        QTest::newRow("año de 150 días") << QDate(2024, 1, 1) << QDate(2025, 12, 31) << 216 << QList<int>{} << u"15,15"_s << u"15,15"_s
                                         << QDate(2025, 1, 1);
        QTest::newRow("primer año sin cumplir") << QDate(2025, 6, 1) << QDate(2026, 5, 30) << 0 << QList<int>{} << QString() << QString()
                                                << QDate();
        // Requests take the oldest pending days first.
        QTest::newRow("tomados del año más antiguo") << QDate(2022, 1, 1) << QDate(2025, 1, 1) << 0 << QList<int>{20, 5} << u"15,15,15"_s
                                                     << u"0,5,15"_s << QDate(2024, 1, 1);
    }
    void ledger()
    {
        QFETCH(QDate, hired);
        QFETCH(QDate, asOf);
        QFETCH(int, away);
        QFETCH(QList<int>, taken);
        QFETCH(QString, earned);
        QFETCH(QString, pending);
        QFETCH(QDate, lastYearFrom);
        QList<QDate> awayDays;
        for (int i = 0; i < away; ++i)
            awayDays << hired.addDays(i);
        QList<VacationRequest> requests;
        for (int days : taken)
            requests << VacationRequest{0, 0, {}, {}, {}, days, {}, {}, {}, {}};
        const QList<ServiceYear> years = vacationLedger(hired, asOf, awayDays, requests);
        QCOMPARE(joined(years, &ServiceYear::earned), earned);
        QCOMPARE(joined(years, &ServiceYear::pending), pending);
        if (!years.isEmpty()) {
            QCOMPARE(years.last().from, lastYearFrom);
            // Years follow each other without a gap.
            for (qsizetype i = 1; i < years.size(); ++i)
                QCOMPARE(years[i].from, years[i - 1].to.addDays(1));
        }
    }

    void span_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("days");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("back");
        QTest::newRow("lunes a viernes") << QDate(2026, 3, 2) << 5 << QDate(2026, 3, 6) << QDate(2026, 3, 9);
        // Friday 1 May is a holiday, then the weekend.
        QTest::newRow("cruza el 1 de mayo y un fin de semana") << QDate(2026, 4, 29) << 5 << QDate(2026, 5, 6) << QDate(2026, 5, 7);
        // Holy Thursday and Friday 2026: 2 and 3 April.
        QTest::newRow("semana santa") << QDate(2026, 3, 30) << 5 << QDate(2026, 4, 7) << QDate(2026, 4, 8);
        // Tuesday 15 September is a holiday: the worker returns on the 16th.
        QTest::newRow("regreso después de un feriado") << QDate(2026, 9, 10) << 3 << QDate(2026, 9, 14) << QDate(2026, 9, 16);
        QTest::newRow("quince días hábiles") << QDate(2026, 12, 14) << 15 << QDate(2027, 1, 5) << QDate(2027, 1, 6);
    }
    void span()
    {
        QFETCH(QDate, from);
        QFETCH(int, days);
        QFETCH(QDate, last);
        QFETCH(QDate, back);
        const VacationSpan s = vacationSpan(from, days);
        QCOMPARE(s.last, last);
        QCOMPARE(s.back, back);
    }

    // --- against the database ------------------------------------------------

    void initTestCase()
    {
        if (!test::serverConfigured())
            return;
        m_db = std::make_unique<test::TestDb>();
        m_clerk = std::make_unique<db::Session>(m_db->session({14, 15}));
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('BODEGA', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('BODEGUERO', 1)"_s).lastInsertId().toInt();
        m_refused = employee(u"SOLICITUD, RECHAZADA"_s, QDate(2022, 1, 3));
        requestVacation(*m_clerk, m_refused, QDate(2024, 3, 4), 5);
        db::exec(db(), u"insert into permisos (CodPersonal, Fecha, Tipo, GoceDeSalario) values (?, '2024-05-15', 'G', 1)"_s, {m_refused});
    }
    void cleanupTestCase()
    {
        m_clerk.reset();
        m_db.reset();
    }

    // Hired 3 January 2022: 30 days pending in March 2024, 5 of them asked
    // from 4 March; a permit on 15 May.
    void requestRefusals_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("message");
        QTest::newRow("traslape con otra solicitud") << QDate(2024, 3, 6) << 2
                                                     << u"Las fechas se traslapan con las vacaciones del 04/03/2024 al 08/03/2024."_s;
        QTest::newRow("más de lo pendiente") << QDate(2024, 4, 1) << 26
                                             << u"El empleado tiene 25 día(s) de vacaciones pendientes al 01/04/2024; no puede tomar 26."_s;
        QTest::newRow("antes de cumplir el año") << QDate(2022, 12, 1) << 1
                                                 << u"El empleado tiene 0 día(s) de vacaciones pendientes al 01/12/2022; no puede tomar 1."_s;
        QTest::newRow("sábado") << QDate(2024, 3, 9) << 1 << u"El 09/03/2024 no es día hábil; las vacaciones empiezan en un día hábil."_s;
        QTest::newRow("traslape con un permiso") << QDate(2024, 5, 13) << 5 << u"Las fechas se traslapan con un permiso del 15/05/2024."_s;
        QTest::newRow("cero días") << QDate(2024, 4, 1) << 0 << u"Indique por lo menos un día de vacaciones."_s;
    }
    void requestRefusals()
    {
        NOMIVAR_REQUIRE_SERVER();
        QFETCH(QDate, from);
        QFETCH(int, days);
        QFETCH(QString, message);
        const int codemp = m_refused;
        const int before = value(u"select count(*) from vacaciones"_s).toInt();
        QCOMPARE(refusal([&] { requestVacation(*m_clerk, codemp, from, days); }), message);
        QCOMPARE(value(u"select count(*) from vacaciones"_s).toInt(), before);
    }

    void requestAndApprove()
    {
        NOMIVAR_REQUIRE_SERVER();
        const int codemp = employee(u"GOCE, APROBADO"_s, QDate(2023, 2, 1));
        // A reader of the personnel file cannot ask for vacations.
        const db::Session reader = m_db->session({14});
        QCOMPARE(refusal([&] { requestVacation(reader, codemp, QDate(2024, 3, 4), 5); }), db::permissionRefusal());

        const int id = requestVacation(*m_clerk, codemp, QDate(2024, 4, 29), 15);
        const VacationRequest r = *findVacationRequest(db(), id);
        QCOMPARE(r.last, QDate(2024, 5, 20));
        QCOMPARE(r.back, QDate(2024, 5, 21));
        QCOMPARE(r.state, kVacationRequested);
        QCOMPARE(employeeLedger(db(), codemp, QDate(2024, 6, 1)).pending(), 0);
        QCOMPARE(approveVacation(*m_clerk, id).state, kVacationApproved);
        QCOMPARE(refusal([&] { approveVacation(*m_clerk, id); }), u"La solicitud de vacaciones %1 ya está aprobada."_s.arg(id));
        QCOMPARE(refusal([&] { deleteVacationRequest(*m_clerk, id); }),
                 u"La solicitud de vacaciones %1 ya está aprobada; no se puede eliminar."_s.arg(id));

        // The department's month shows it; another month does not.
        QList<VacationRequest> may = vacationsInMonth(db(), 2024, 5, m_dept);
        QVERIFY(std::any_of(may.cbegin(), may.cend(), [&](const VacationRequest &v) { return v.id == id; }));
        QList<VacationRequest> june = vacationsInMonth(db(), 2024, 6, m_dept);
        QVERIFY(std::none_of(june.cbegin(), june.cend(), [&](const VacationRequest &v) { return v.id == id; }));
    }

    void tool()
    {
        NOMIVAR_REQUIRE_SERVER();
        db::createUser(db(), u"rrhh"_s, u"Recursos Humanos"_s, u"Clave-9"_s, true);
        const int codemp = employee(u"CONSOLA, VACACIONES"_s, QDate(2023, 7, 3));
        auto ctl = [&](const QStringList &args) {
            return test::runCli(test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"rrhh"_s} + args, u"Clave-9"_s);
        };
        test::CliRun r = ctl({u"vacation"_s, u"request"_s, QString::number(codemp), u"--from"_s, u"2025-09-10"_s, u"--days"_s, u"3"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const int id = value(u"select max(IDVACACION) from vacaciones"_s).toInt();
        QVERIFY2(r.out.contains(u"%1\t%2\tCONSOLA, VACACIONES\t2025-09-10\t3\t2025-09-12\t2025-09-16\tsolicitada"_s.arg(id).arg(codemp)),
                 qPrintable(r.out));
        r = ctl({u"vacation"_s, u"approve"_s, QString::number(id)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"aprobada"_s));
        r = ctl({u"vacation"_s, u"balance"_s, QString::number(codemp), u"--date"_s, u"2025-10-01"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"27 día(s) pendientes"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"1\t2023-07-03\t2024-07-02\t366\t15\t3\t12"_s), qPrintable(r.out));
        r = ctl({u"vacation"_s, u"list"_s, u"--month"_s, u"2025-09"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"CONSOLA, VACACIONES"_s));
        r = ctl({u"vacation"_s, u"request"_s, QString::number(codemp), u"--from"_s, u"2025-09-11"_s, u"--days"_s, u"1"_s});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(u"se traslapan"_s), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstVacations)
#include "tst_vacations.moc"
