// Several operators on one payroll at once. One operator's work is held in
// an open transaction while a second one runs the tool against the same
// payroll; the second must wait for the first and then either follow its
// rules or be refused - never pay twice, write a historic payroll or undo
// the first one's change. Two windows saving the same record: the second
// is told the record changed instead of overwriting it.
#include "db/core/connection.h"
#include "db/core/dataset.h"
#include "db/core/provision.h"
#include "db/core/users.h"
#include "base/core/errors.h"
#include "payroll/core/bonus.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/core/payrolllines.h"
#include "personnel/core/employees.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QProcess>
#include <QtTest>

using namespace nomivar;
using namespace nomivar::payroll;

namespace {

const QString kPassword = QStringLiteral("Clave-Conc1");

enum class Holder { Generate, HalfMonth, Bono14, Aguinaldo, Historic, SetDays, DeleteEmployee };
enum class Check { Lines, DaysFifteen, NoOrphans };

} // namespace

Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(Check)

class TestConcurrency : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    int m_working = 0;

    int count(const QString &sql, const QVariantList &values = {})
    {
        return db::scalar(m_db->db(), sql, values).toInt();
    }

    // Whether another connection to this test's database is inside a
    // locking read: with the first operator's locks held, it is waiting.
    bool someoneWaits()
    {
        return count(QStringLiteral("select count(*) from information_schema.processlist where db = ? and id <> connection_id()"
                                    " and (info like '%for update%' or info like '%lock in share mode%')"),
                     {m_db->name()})
               > 0;
    }

    QProcess *startTool(const QStringList &args)
    {
        auto *proc = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NOMIVAR_DB_PASSWORD"), test::serverParams().password);
        env.insert(QStringLiteral("NOMIVAR_PASSWORD"), kPassword);
        proc->setProcessEnvironment(env);
        proc->start(QStringLiteral(NOMIVARCTL_PATH),
                    test::cliServer(m_db->name()) + QStringList{QStringLiteral("--user"), QStringLiteral("admin")} + args);
        proc->closeWriteChannel();
        return proc;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        db::createDemoData(m_db->db());
        db::createUser(m_db->db(), QStringLiteral("admin"), QStringLiteral("Administrador"), kPassword, true);
        m_working = count(QStringLiteral("select count(*) from pers where Laborando = 1"));
        QVERIFY(m_working > 0);
    }
    void cleanupTestCase() { m_db.reset(); }

    void race_data()
    {
        QTest::addColumn<Holder>("holder");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("pregenerate");
        QTest::addColumn<QString>("contender");   // %1: the payroll
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Check>("check");
        QTest::addColumn<int>("lines");            // -1: one per working employee

        const QString again = msg::alreadyGenerated();
        QTest::newRow("generate || generate") << Holder::Generate << kSalarios << false << QStringLiteral("payroll generate %1 --monthly")
                                               << 1 << again << Check::Lines << -1;
        QTest::newRow("half-month || monthly") << Holder::HalfMonth << kSalarios << false
                                                << QStringLiteral("payroll generate %1 --monthly") << 1 << again << Check::Lines << -1;
        QTest::newRow("bono14 || bono14") << Holder::Bono14 << kBono14 << false
                                           << QStringLiteral("payroll bono14 %1 --from 2025-07-01 --to 2026-06-30") << 1 << again
                                           << Check::Lines << -1;
        QTest::newRow("aguinaldo || aguinaldo") << Holder::Aguinaldo << kAguinaldo << false
                                                 << QStringLiteral("payroll aguinaldo %1 --from 2025-12-01 --to 2026-11-30") << 1 << again
                                                 << Check::Lines << -1;
        QTest::newRow("historic || recalc") << Holder::Historic << kSalarios << true << QStringLiteral("payroll recalc %1") << 1
                                             << msg::historic() << Check::Lines << -1;
        QTest::newRow("set-days || recalc") << Holder::SetDays << kSalarios << true << QStringLiteral("payroll recalc %1") << 0
                                             << QString() << Check::DaysFifteen << -1;
        QTest::newRow("delete employee || generate") << Holder::DeleteEmployee << kSalarios << false
                                                      << QStringLiteral("payroll generate %1 --monthly") << 0 << QString()
                                                      << Check::NoOrphans << -2;
    }
    void race()
    {
        QFETCH(Holder, holder);
        QFETCH(QString, category);
        QFETCH(bool, pregenerate);
        QFETCH(QString, contender);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(Check, check);
        QFETCH(int, lines);

        db::Session a = m_db->session({}, true);
        // An employee nobody has paid yet, for the delete case.
        const int spare = personnel::createEmployee(a);
        db::exec(m_db->db(), QStringLiteral("update pers p join (select PTOID from pts order by PTOID limit 1) t"
                                            " set p.Laborando = 1, p.PUESTO = t.PTOID, p.DEPTO = (select min(DEPTOID) from deptos),"
                                            " p.nombres = 'ZZ, Pasajero' where p.CODEMP = ?"),
                 {spare});
        const int id = createPayroll(a, category, QDate(2026, 6, 30), QStringLiteral("Carrera"));
        if (pregenerate)
            generatePayroll(a, id, GenerationPeriod::Monthly);

        QProcess *proc = nullptr;
        {
            db::Transaction first(m_db->db());
            switch (holder) {
            case Holder::Generate: generatePayroll(a, id, GenerationPeriod::Monthly); break;
            case Holder::HalfMonth: generatePayroll(a, id, GenerationPeriod::HalfMonth); break;
            case Holder::Bono14: generateBono14(a, id, {QDate(2025, 7, 1), QDate(2026, 6, 30)}); break;
            case Holder::Aguinaldo: generateAguinaldo(a, id, Period{QDate(2025, 12, 1), QDate(2026, 11, 30)}, std::nullopt); break;
            case Holder::Historic: toggleHistoric(a, id); break;
            case Holder::SetDays: changeDaysWorked(a, id, QStringLiteral("15")); break;
            case Holder::DeleteEmployee: {
                auto pers = personnel::makePers(a);
                QVERIFY(personnel::loadEmployee(*pers, spare));
                pers->remove();
                break;
            }
            }
            proc = startTool(contender.arg(id).split(QLatin1Char(' ')));
            // The second operator either waits for the first one's lock or
            // (without one) gets through on its own.
            QTRY_VERIFY_WITH_TIMEOUT(someoneWaits() || proc->state() == QProcess::NotRunning, 60000);
            first.commit();
        }
        QVERIFY(proc->waitForFinished(120000));
        const QString err = QString::fromUtf8(proc->readAllStandardError());
        QVERIFY2(proc->exitCode() == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(proc->exitCode()).arg(err)));
        if (!message.isEmpty())
            QVERIFY2(err.contains(message), qPrintable(err));

        const int stored = count(QStringLiteral("select count(*) from detpla where PLAID = ?"), {id});
        const int working = count(QStringLiteral("select count(*) from pers where Laborando = 1"));
        switch (check) {
        case Check::Lines:
            QCOMPARE(stored, lines == -1 ? working : lines);
            QCOMPARE(count(QStringLiteral("select count(distinct PERSONAL) from detpla where PLAID = ?"), {id}), stored);
            break;
        case Check::DaysFifteen:
            QCOMPARE(count(QStringLiteral("select count(*) from detpla where PLAID = ? and PerTrab = 15"), {id}), stored);
            QVERIFY(stored > 0);
            break;
        case Check::NoOrphans:
            QCOMPARE(count(QStringLiteral("select count(*) from detpla d left join pers p on p.CODEMP = d.PERSONAL"
                                          " where d.PLAID = ? and p.CODEMP is null"),
                           {id}),
                     0);
            QCOMPARE(stored, working);
            break;
        }
        // The next case starts from its own payroll and employee.
        db::exec(m_db->db(), QStringLiteral("delete from pers where CODEMP = ? and not exists (select 1 from detpla where PERSONAL = ?)"),
                 {spare, spare});
        db::exec(m_db->db(), QStringLiteral("update pers set Laborando = 0 where CODEMP = ?"), {spare});
    }

    // Two operators open the same record in two windows; both change it.
    // The first save wins, the second is told and changes nothing.
    void twoWindowsSaveOneRecord_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("payroll line") << QStringLiteral("detpla") << QStringLiteral("HorasExtras");
        QTest::newRow("employee") << QStringLiteral("pers") << QStringLiteral("telefonos");
    }
    void twoWindowsSaveOneRecord()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        db::Session a = m_db->session({}, true);
        db::ConnectionParams params = m_db->params();
        const QString secondName = QStringLiteral("second-") + m_db->name();
        db::openConnection(params, secondName);
        db::Session b(secondName, params);
        b.setUser(*a.user());

        const int id = createPayroll(a, kSalarios, QDate(2026, 5, 31), QStringLiteral("Dos ventanas"));
        generatePayroll(a, id, GenerationPeriod::Monthly);
        const int line = count(QStringLiteral("select min(DETPLAID) from detpla where PLAID = ?"), {id});
        const int codemp = count(QStringLiteral("select PERSONAL from detpla where DETPLAID = ?"), {line});

        auto open = [&](db::Session &s) {
            std::unique_ptr<db::Dataset> ds;
            if (table == u"detpla") {
                ds = makeDPlaDataset(s, id);
                ds->open();
                if (!ds->locate(QStringLiteral("DETPLAID"), line))
                    return std::unique_ptr<db::Dataset>();
            } else {
                ds = personnel::makePers(s);
                if (!personnel::loadEmployee(*ds, codemp))
                    return std::unique_ptr<db::Dataset>();
            }
            return ds;
        };
        auto first = open(a);
        auto second = open(b);
        QVERIFY(first && second);
        const QVariant firstValue = table == u"detpla" ? QVariant(3) : QVariant(QStringLiteral("5555-0001"));
        const QVariant secondValue = table == u"detpla" ? QVariant(7) : QVariant(QStringLiteral("5555-0002"));
        first->edit();
        second->edit();
        first->setValue(field, firstValue);
        second->setValue(field, secondValue);
        first->post();
        try {
            second->post();
            QFAIL("the second save overwrote the first one");
        } catch (const RuleError &e) {
            QCOMPARE(e.message(), QStringLiteral("El registro fue modificado por otro usuario ..."));
        }
        const QString key = table == u"detpla" ? QStringLiteral("DETPLAID") : QStringLiteral("CODEMP");
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select %1 from %2 where %3 = ?").arg(field, table, key),
                            {table == u"detpla" ? line : codemp})
                     .toString(),
                 firstValue.toString());
        // After reading again the second window saves normally.
        second->cancel();
        second->refresh();
        second->edit();
        second->setValue(field, secondValue);
        second->post();
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select %1 from %2 where %3 = ?").arg(field, table, key),
                            {table == u"detpla" ? line : codemp})
                     .toString(),
                 secondValue.toString());
        first.reset();
        second.reset();
        db::closeConnection(secondName);
    }

    // Saving the same record twice from one window is not a conflict.
    void sameWindowSavesTwice()
    {
        db::Session a = m_db->session({}, true);
        auto pers = personnel::makePers(a);
        const int codemp = count(QStringLiteral("select min(CODEMP) from pers where Laborando = 1"));
        QVERIFY(personnel::loadEmployee(*pers, codemp));
        for (const char *phone : {"2222-0001", "2222-0002"}) {
            pers->edit();
            pers->setValue(QStringLiteral("telefonos"), QString::fromLatin1(phone));
            pers->post();
        }
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select telefonos from pers where CODEMP = ?"), {codemp}).toString(),
                 QStringLiteral("2222-0002"));
    }
};

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
