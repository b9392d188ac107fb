// The vacation-leave notice filled from the rich-text template of
// tests/fixtures: its placeholders, its refusals and where it is written.
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "personnel/core/vacationnotice.h"
#include "personnel/core/vacations.h"
#include "tests/support/testdb.h"

#include <QtTest>

using namespace nomivar;
using namespace nomivar::personnel;

namespace {

template<typename F>
QString refusal(F op)
{
    try {
        op();
    } catch (const RuleError &e) {
        return e.message();
    }
    return {};
}

QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

class TestPersonnelNotice : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QString m_template;
    QString m_temp;       // TEMP, without a trailing separator

    QString document() const { return m_temp + QStringLiteral("/GoceVacaciones.doc"); }

    void configure(const QString &id, const QString &path)
    {
        db::exec(m_db->db(), QStringLiteral("delete from configuraciones"));
        if (!id.isEmpty())
            db::exec(m_db->db(), QStringLiteral("insert into configuraciones (ID, Ubicacion) values (?, ?)"), {id, path});
    }

    // An employee of a department of its own, whose vacation period differs
    // from the department created first.
    int employee(const QDateTime &vacationStart, const QDateTime &hired, const QString &extension)
    {
        const QSqlDatabase d = m_db->db();
        const int depto = db::exec(d, QStringLiteral("insert into deptos (Departamento, Inicio_Vacaciones, Dias_Habiles, orden) values ('AULAS', ?, 15, 0)"),
                                   {vacationStart})
                              .lastInsertId()
                              .toInt();
        return db::exec(d,
                        QStringLiteral("insert into pers (nombres, nombre, apellido, DEPTO, FechaIngreso, CedulaVecindad, ExtensionCedula, codcategoria)"
                                       " values ('PEREZ LOPEZ, ANA', 'ANA', 'PEREZ LOPEZ', ?, ?, '1234 56789 0101', ?, 0)"),
                        {depto, hired, extension})
            .lastInsertId()
            .toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_template = QFINDTESTDATA("../fixtures/goce_vacaciones.rtf");
        QVERIFY(!m_template.isEmpty());
        m_temp = QDir::tempPath() + QStringLiteral("/nomivar-goce-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(QDir().mkpath(m_temp));
        QVERIFY(qputenv("TEMP", m_temp.toLocal8Bit()));
        m_db = std::make_unique<test::TestDb>();
        // The first department: a notice that read it would print 3 days.
        db::exec(m_db->db(), QStringLiteral("insert into deptos (Departamento, Inicio_Vacaciones, Dias_Habiles, orden) values ('OTRO', '2020-06-01', 3, 0)"));
    }
    void cleanupTestCase()
    {
        m_db.reset();
        QDir(m_temp).removeRecursively();
    }
    void init() { QFile::remove(document()); }

    void placeholders_data()
    {
        QTest::addColumn<QDateTime>("vacationStart");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QDateTime>("hired");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("startPrinted");
        QTest::addColumn<QString>("workStartPrinted");
        QTest::addColumn<QString>("extensionPrinted");
        QTest::newRow("hired years before: work start is 1 January")
            << at(2023, 12, 15) << QStringLiteral("2025") << at(2020, 3, 3) << QStringLiteral("Quiché, el Quiché") << QStringLiteral("15/12/2025")
            << QStringLiteral("01/01/2025") << QStringLiteral("QUICH\\u201?, EL QUICH\\u201?");
        QTest::newRow("hired within the year: work start is the hiring date")
            << at(2023, 12, 15) << QStringLiteral(" 2023 ") << at(2023, 2, 1) << QStringLiteral("São Marcos") << QStringLiteral("15/12/2023")
            << QStringLiteral("01/02/2023") << QStringLiteral("S\\u227?O MARCOS");
        QTest::newRow("29 February start in a common year")
            << at(2024, 2, 29) << QStringLiteral("2025") << at(2020, 3, 3) << QStringLiteral("{Mixco}") << QStringLiteral("28/02/2025")
            << QStringLiteral("01/01/2025") << QStringLiteral("\\{MIXCO\\}");
    }
    void placeholders()
    {
        QFETCH(QDateTime, vacationStart);
        QFETCH(QString, year);
        QFETCH(QDateTime, hired);
        QFETCH(QString, extension);
        QFETCH(QString, startPrinted);
        QFETCH(QString, workStartPrinted);
        QFETCH(QString, extensionPrinted);
        configure(vacationNoticeConfigId(), m_template);
        const int codemp = employee(vacationStart, hired, extension);

        const QString path = writeVacationNotice(m_db->db(), codemp, year);
        QCOMPARE(path, document());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString doc = QString::fromLatin1(f.readAll());
        const QString y = year.trimmed();
        QVERIFY2(doc.contains(QStringLiteral("{\\b PEREZ LOPEZ, ANA}")), qPrintable(doc));
        QVERIFY2(doc.contains(QStringLiteral("Nombre: PEREZ LOPEZ, ANA.")), qPrintable(doc));
        QVERIFY2(doc.contains(QStringLiteral("identificaci\\'f3n 1234 56789 0101 extendido en %1,\\par").arg(extensionPrinted)), qPrintable(doc));
        // Working days of the employee's own department, not of the first one.
        QVERIFY2(doc.contains(QStringLiteral("gozar\\'e1 de 15 d\\'edas h\\'e1biles de vacaciones del a\\'f1o %1 a partir del %2,\\par").arg(y, startPrinted)),
                 qPrintable(doc));
        QVERIFY2(doc.contains(QStringLiteral("laborado desde el %1.").arg(workStartPrinted)), qPrintable(doc));
        QVERIFY2(!doc.contains(QStringLiteral("\\{N")) && !doc.contains(QStringLiteral("\\{A")) && !doc.contains(QStringLiteral("\\{I")), qPrintable(doc));
        QVERIFY(doc.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("configId");
        QTest::addColumn<bool>("templateExists");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QDateTime>("hired");
        QTest::addColumn<QString>("message");
        const QDateTime before = at(2020, 3, 3);
        const QString id = vacationNoticeConfigId();
        QTest::newRow("no configuration row") << QString() << true << QStringLiteral("2025") << before << msg::noNoticeTemplate();
        QTest::newRow("configuration row in small letters") << QStringLiteral("goce_vacaciones") << true << QStringLiteral("2025") << before
                                                            << msg::noNoticeTemplate();
        QTest::newRow("year empty (Cancel)") << id << true << QString() << before << msg::noYear();
        QTest::newRow("year of blanks") << id << true << QStringLiteral("   ") << before << msg::noYear();
        QTest::newRow("year 20a4") << id << true << QStringLiteral("20a4") << before << msg::badYear();
        QTest::newRow("year 0") << id << true << QStringLiteral("0") << before << msg::badYear();
        QTest::newRow("hired after the stored vacation start") << id << true << QStringLiteral("2025") << at(2024, 1, 5) << msg::notApplicable();
        QTest::newRow("template file missing") << id << false << QStringLiteral("2025") << before << QStringLiteral("missing");
    }
    void refusals()
    {
        QFETCH(QString, configId);
        QFETCH(bool, templateExists);
        QFETCH(QString, year);
        QFETCH(QDateTime, hired);
        QFETCH(QString, message);
        const QString path = templateExists ? m_template : m_temp + QStringLiteral("/no-existe.rtf");
        if (!templateExists)
            message = msg::noTemplateFile(path);
        configure(configId, path);
        const int codemp = employee(at(2023, 12, 15), hired, QStringLiteral("Mixco"));
        QCOMPARE(refusal([&] { writeVacationNotice(m_db->db(), codemp, year); }), message);
        QVERIFY(!QFile::exists(document()));
    }

    // Several notices as one document: the first one's header once, then
    // each body, a page break between them.
    void joinedNotices()
    {
        const QString head = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\n");
        auto notice = [&](const QString &name) { return head + QStringLiteral("\\f0\\fs22 {\\b %1}\\par\n}").arg(name); };
        QCOMPARE(joinNotices({notice(QStringLiteral("ANA"))}), notice(QStringLiteral("ANA")));
        QCOMPARE(joinNotices({notice(QStringLiteral("ANA")), notice(QStringLiteral("LUIS")), notice(QStringLiteral("EVA"))}),
                 head + QStringLiteral("\\f0\\fs22 {\\b ANA}\\par\n\\page\n\\f0\\fs22 {\\b LUIS}\\par\n\\page\n\\f0\\fs22 {\\b EVA}\\par\n}"));
    }

    // The notice of a request prints the request's own days and the service
    // year its days come from; a department's notices are its approved
    // requests of the month, one page each.
    void requestNotices()
    {
        configure(vacationNoticeConfigId(), m_template);
        const QSqlDatabase d = m_db->db();
        db::exec(d, QStringLiteral("delete from vacaciones"));
        const int depto = db::exec(d, QStringLiteral("insert into deptos (Departamento, orden) values ('TURNOS', 0)")).lastInsertId().toInt();
        auto hire = [&](const QString &name, const QDate &hired) {
            return db::exec(d,
                            QStringLiteral("insert into pers (nombres, DEPTO, FechaIngreso, CedulaVecindad, ExtensionCedula, codcategoria, Laborando)"
                                           " values (?, ?, ?, '2222 33333 0101', 'Cobán', 0, 1)"),
                            {name, depto, hired})
                .lastInsertId()
                .toInt();
        };
        const int ana = hire(QStringLiteral("ANA"), QDate(2021, 2, 1));
        const int luis = hire(QStringLiteral("LUIS"), QDate(2022, 5, 16));
        db::Session clerk = m_db->session({14, 15});
        // Ana's second request takes the last 5 days of her first year of
        // service and is printed for that year.
        personnel::approveVacation(clerk, requestVacation(clerk, ana, QDate(2024, 3, 4), 10));
        const int second = requestVacation(clerk, ana, QDate(2024, 6, 24), 5);
        approveVacation(clerk, second);
        const int third = requestVacation(clerk, luis, QDate(2024, 6, 27), 3);
        approveVacation(clerk, third);
        // Still to be approved: not printed by the department.
        requestVacation(clerk, luis, QDate(2024, 6, 10), 2);

        QFile f(writeRequestNotice(d, second));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString doc = QString::fromLatin1(f.readAll());
        f.close();
        QVERIFY2(doc.contains(QStringLiteral("gozar\\'e1 de 5 d\\'edas h\\'e1biles de vacaciones del a\\'f1o 2022 a partir del 24/06/2024,\\par")),
                 qPrintable(doc));
        QVERIFY2(doc.contains(QStringLiteral("laborado desde el 01/02/2021.")), qPrintable(doc));
        QCOMPARE(refusal([&] { writeRequestNotice(d, second + 1000); }),
                 QStringLiteral("No existe la solicitud de vacaciones %1.").arg(second + 1000));

        QFile all(writeDepartmentNotices(d, depto, 2024, 6));
        QVERIFY(all.open(QIODevice::ReadOnly));
        const QString batch = QString::fromLatin1(all.readAll());
        QCOMPARE(batch.count(QStringLiteral("\\page")), 1);
        QVERIFY2(batch.contains(QStringLiteral("{\\b ANA}")) && batch.contains(QStringLiteral("a partir del 24/06/2024")), qPrintable(batch));
        QVERIFY2(batch.contains(QStringLiteral("{\\b LUIS}")) && batch.contains(QStringLiteral("3 d\\'edas h\\'e1biles de vacaciones del a\\'f1o 2023 a partir del 27/06/2024")),
                 qPrintable(batch));
        QVERIFY(!batch.contains(QStringLiteral("10/06/2024")));
        QCOMPARE(refusal([&] { writeDepartmentNotices(d, depto, 2024, 8); }),
                 QStringLiteral("El departamento no tiene vacaciones aprobadas en 08/2024."));
    }

    void departmentWithoutVacationStart()
    {
        configure(vacationNoticeConfigId(), m_template);
        const int codemp = employee(QDateTime(), at(2020, 3, 3), QStringLiteral("Mixco"));
        QCOMPARE(refusal([&] { writeVacationNotice(m_db->db(), codemp, QStringLiteral("2025")); }), msg::noVacationStart());
        QVERIFY(!QFile::exists(document()));
    }
};

QTEST_GUILESS_MAIN(TestPersonnelNotice)
#include "tst_personnel_notice.moc"
