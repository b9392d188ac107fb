// The employee record: the save rules of the personnel window and of the
// list editor, the delete rule, the values derived on load, picking, the
// photo and the nationality batch.
#include "db/core/connection.h"
#include "base/core/errors.h"
#include "personnel/core/employees.h"
#include "tests/support/testdb.h"

#include <QtTest>

using namespace nomivar;
using namespace nomivar::personnel;

namespace {

// Turns a table value into a nullable id. Any negative number gives a null int QVariant, while
// zero and positive numbers pass through, so 0 and NULL can be tested as separate cases.
QVariant intOrNull(int v)
{
    return v < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(v);
}

// Runs `op` and returns the refusal's message, or an empty text when it
// went through.
template<typename F>
QString refusal(F op)
{
    // Only RuleError is caught. Any other exception leaves the lambda and fails the test, so a row
    // that expects a refusal cannot pass on an unrelated error.
    try {
        op();
    } catch (const RuleError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// One database serves every slot: it is created in initTestCase and dropped in cleanupTestCase, so
// rows written by one test are still there in the next. The tests find their own rows by CODEMP,
// and nationalityBatch moves earlier retired rows aside before it counts.
class TestPersonnel : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    db::Session m_clerk;      // holds 14 and 15
    // Ids of the department, position and boss position inserted in initTestCase. insertEmployee
    // files every employee under them, and the window rows marked -2 use them as the valid choice.
    int m_depto = 0, m_puesto = 0, m_jefe = 0;

    // Writes the row with plain SQL, so none of the save rules run. nombres is filled with
    // composeNombres as a save would fill it, gender is always F, and the new CODEMP comes from
    // the insert id. laborando 0 makes a retired employee.
    int insertEmployee(const QString &apellido, const QString &nombre, int laborando = 1, int categoria = 0)
    {
        QSqlQuery q = db::exec(m_db->db(),
                               QStringLiteral("insert into pers (apellido, nombre, nombres, Laborando, DEPTO, PUESTO, PUESTOJEFE, codcategoria, Genero)"
                                              " values (?, ?, ?, ?, ?, ?, ?, ?, 'F')"),
                               {apellido, nombre, composeNombres(apellido, nombre), laborando, m_depto, m_puesto, m_jefe, categoria});
        return q.lastInsertId().toInt();
    }
    // Reads one column of one employee straight from the table. For a deleted employee the tests
    // expect an invalid QVariant, which deleteRule uses to mean the row is gone.
    QVariant stored(int codemp, const QString &column) const
    {
        // The column comes from the test's own constant texts.
        return db::scalar(m_db->db(), QStringLiteral("select %1 from pers where CODEMP = ?").arg(column), {codemp});
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        // The clerk session is used by most tests; the permission test builds its own sessions for
        // code 14 alone, for no codes and for a programmer.
        m_clerk = m_db->session({14, 15});
        const QSqlDatabase d = m_db->db();
        // The department and the first position are named so that loadDerivesValues and
        // pickSavesWithAllRules can check the looked-up texts CONTABILIDAD and CONTADOR.
        m_depto = db::exec(d, QStringLiteral("insert into deptos (Departamento, orden) values ('CONTABILIDAD', 1)")).lastInsertId().toInt();
        m_puesto = db::exec(d, QStringLiteral("insert into pts (Puesto, Orden) values ('CONTADOR', 1)")).lastInsertId().toInt();
        m_jefe = db::exec(d, QStringLiteral("insert into pts (Puesto, Orden) values ('GERENTE', 2)")).lastInsertId().toInt();
    }
    // Dropping the TestDb after the last slot ends the shared database that every test wrote into.
    void cleanupTestCase() { m_db.reset(); }

    void windowSaveRules_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("apellido");
        QTest::addColumn<int>("puesto");     // -1: NULL, -2: the test's position
        QTest::addColumn<int>("jefe");
        QTest::addColumn<int>("depto");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("nombres");
        // -2 stands for the valid id from initTestCase; 0 and -1 give a stored zero and a NULL,
        // and each must be refused with the same message.
        const int ok = -2;
        QTest::newRow("complete, names trimmed and composed")
            << QStringLiteral("  JUAN CARLOS ") << QStringLiteral(" PEREZ LOPEZ  ") << ok << ok << ok << QString()
            << QStringLiteral("PEREZ LOPEZ, JUAN CARLOS");
        // With blank first names and every id 0, the expected message is blankNames, so the name
        // check runs before any position check. The first row shows that both names are trimmed
        // and joined as "surnames, first names".
        QTest::newRow("first names only blanks, before the position checks")
            << QStringLiteral("   ") << QStringLiteral("PEREZ") << 0 << 0 << 0 << msg::blankNames() << QString();
        QTest::newRow("surnames empty") << QStringLiteral("ANA") << QString() << ok << ok << ok << msg::blankNames() << QString();
        // When several ids are missing, only the first failing check is reported, in the order
        // position, boss position, department.
        QTest::newRow("position 0, boss and department also 0: position first")
            << QStringLiteral("ANA") << QStringLiteral("RUIZ") << 0 << 0 << 0 << msg::noPosition() << QString();
        QTest::newRow("position NULL") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << -1 << ok << ok << msg::noPosition() << QString();
        QTest::newRow("boss position 0, department 0: boss first")
            << QStringLiteral("ANA") << QStringLiteral("RUIZ") << ok << 0 << 0 << msg::noBossPosition() << QString();
        QTest::newRow("boss position NULL") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << ok << -1 << ok << msg::noBossPosition() << QString();
        QTest::newRow("department 0") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << ok << ok << 0 << msg::noDepartment() << QString();
        QTest::newRow("department NULL") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << ok << ok << -1 << msg::noDepartment() << QString();
    }
    void windowSaveRules()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, apellido);
        QFETCH(int, puesto);
        QFETCH(int, jefe);
        QFETCH(int, depto);
        QFETCH(QString, message);
        QFETCH(QString, nombres);
        // Maps a table value: -2 becomes the test's own id, -1 becomes NULL, and anything else is
        // used as given.
        const auto id = [](int v, int mine) { return v == -2 ? QVariant(mine) : intOrNull(v); };

        // createEmployee makes the row through the clerk's session; the refused branch below
        // expects it to start with empty nombres and a NULL PUESTO.
        const int codemp = createEmployee(m_clerk);
        auto pers = makePers(m_clerk);
        QVERIFY(loadEmployee(*pers, codemp));
        pers->edit();
        pers->setValue(QStringLiteral("nombre"), nombre);
        pers->setValue(QStringLiteral("apellido"), apellido);
        pers->setValue(QStringLiteral("PUESTO"), id(puesto, m_puesto));
        pers->setValue(QStringLiteral("PUESTOJEFE"), id(jefe, m_jefe));
        pers->setValue(QStringLiteral("DEPTO"), id(depto, m_depto));
        // post either saves, which leaves an empty refusal text, or throws the rule's message,
        // which must match the row.
        QCOMPARE(refusal([&] { pers->post(); }), message);
        if (message.isEmpty()) {
            // Saved: the stored names are the trimmed inputs. For example, "  JUAN CARLOS " and "
            // PEREZ LOPEZ  " give nombres "PEREZ LOPEZ, JUAN CARLOS", and the dataset is back in
            // Browse.
            QCOMPARE(stored(codemp, QStringLiteral("nombres")).toString(), nombres);
            QCOMPARE(stored(codemp, QStringLiteral("nombre")).toString(), nombre.trimmed());
            QCOMPARE(stored(codemp, QStringLiteral("apellido")).toString(), apellido.trimmed());
            QCOMPARE(pers->state(), db::Dataset::State::Browse);
        } else {
            // Refused: the operator's typing stays in the edit buffer and
            // nothing reaches the server.
            QCOMPARE(pers->state(), db::Dataset::State::Edit);
            QCOMPARE(stored(codemp, QStringLiteral("nombres")).toString(), QString());
            QVERIFY(stored(codemp, QStringLiteral("PUESTO")).isNull());
        }
    }

    void employeeChangesNeedPermission15()
    {
        // Code 14 without 15 can read and load an employee, but every change is refused: creating,
        // editing, deleting and clearing the photo. The row is written with insertEmployee because
        // this session cannot create one.
        const db::Session reader = m_db->session({14});
        QCOMPARE(refusal([&] { createEmployee(reader); }), db::permissionRefusal());
        const int codemp = insertEmployee(QStringLiteral("SOLO"), QStringLiteral("LECTURA"));
        auto pers = makePers(reader);
        QVERIFY(loadEmployee(*pers, codemp));
        QCOMPARE(refusal([&] { pers->edit(); }), db::permissionRefusal());
        // A refused edit leaves the dataset in Browse, unlike a refused post, which keeps Edit.
        QCOMPARE(pers->state(), db::Dataset::State::Browse);
        QCOMPARE(refusal([&] { pers->remove(); }), db::permissionRefusal());
        QCOMPARE(refusal([&] { clearPhoto(reader, *pers); }), db::permissionRefusal());
        QVERIFY(stored(codemp, QStringLiteral("CODEMP")).isValid());
        // A programmer holds every code.
        const db::Session programmer = m_db->session({}, true);
        // createEmployee returns the new CODEMP, so a positive value means the programmer's create
        // went through.
        QVERIFY(createEmployee(programmer) > 0);
    }

    void listEditorRules_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("apellido");
        QTest::addColumn<QVariant>("genero");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storedGenero");
        // The list editor has its own messages. The first name is checked before the surname, so
        // two blank names report the first name, and gender never causes a refusal.
        QTest::newRow("first name blank") << QStringLiteral(" ") << QStringLiteral("RUIZ") << QVariant(QStringLiteral("F"))
                                          << msg::blankFirstName() << QString();
        QTest::newRow("both blank: first name message") << QString() << QString() << QVariant(QStringLiteral("F"))
                                                        << msg::blankFirstName() << QString();
        QTest::newRow("surname blank") << QStringLiteral("ANA") << QStringLiteral("  ") << QVariant(QStringLiteral("F"))
                                       << msg::blankSurname() << QString();
        // Gender is normalised: "f" becomes "F", while blank, NULL and any other letter such as
        // "x" become "M".
        QTest::newRow("gender blank becomes M") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << QVariant(QString())
                                                << QString() << QStringLiteral("M");
        QTest::newRow("gender NULL becomes M") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << QVariant(QMetaType::fromType<QString>())
                                               << QString() << QStringLiteral("M");
        QTest::newRow("small f becomes F") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << QVariant(QStringLiteral("f"))
                                           << QString() << QStringLiteral("F");
        QTest::newRow("other letter becomes M") << QStringLiteral("ANA") << QStringLiteral("RUIZ") << QVariant(QStringLiteral("x"))
                                                << QString() << QStringLiteral("M");
    }
    void listEditorRules()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, apellido);
        QFETCH(QVariant, genero);
        QFETCH(QString, message);
        QFETCH(QString, storedGenero);
        // No position, boss or department: the list editor does not ask.
        const int codemp = db::exec(m_db->db(), QStringLiteral("insert into pers (nombres, Laborando, codcategoria) values ('', 1, 0)"))
                               .lastInsertId()
                               .toInt();
        // The session holds no codes, yet saving through the list editor goes through, so this
        // editor does not ask for code 15.
        const db::Session noRights = m_db->session({});
        // The row is inserted with Laborando 1 so this list, opened with true, can locate it;
        // nationalityBatch opens it with false to reach employees with Laborando 0.
        auto list = makePersList(noRights, true);
        list->open();
        QVERIFY(list->locate(QStringLiteral("CODEMP"), codemp));
        list->edit();
        list->setValue(QStringLiteral("nombre"), nombre);
        list->setValue(QStringLiteral("apellido"), apellido);
        list->setValue(QStringLiteral("Genero"), genero);
        QCOMPARE(refusal([&] { list->post(); }), message);
        if (message.isEmpty()) {
            QCOMPARE(stored(codemp, QStringLiteral("Genero")).toString(), storedGenero);
            // nombres is rebuilt from the trimmed names on every successful save here as well.
            QCOMPARE(stored(codemp, QStringLiteral("nombres")).toString(), composeNombres(apellido.trimmed(), nombre.trimmed()));
        } else {
            QCOMPARE(stored(codemp, QStringLiteral("nombres")).toString(), QString());
        }
        // cancel drops a refused edit still in the buffer. After that, insert on the list editor
        // throws noInsertHere, so this editor never adds rows.
        list->cancel();
        QCOMPARE(refusal([&] { list->insert(); }), msg::noInsertHere());
    }

    void deleteRule()
    {
        const QSqlDatabase d = m_db->db();
        // This employee has a payroll line in detpla pointing at him through PERSONAL.
        const int paid = insertEmployee(QStringLiteral("CON"), QStringLiteral("PLANILLA"));
        const int pla = db::exec(d, QStringLiteral("insert into pla (Anio, Mes, CODCATEGORIA, Operado) values (2024, 1, 'VARIOS', 0)")).lastInsertId().toInt();
        db::exec(d, QStringLiteral("insert into detpla (PLAID, PERSONAL) values (?, ?)"), {pla, paid});
        const int clocked = insertEmployee(QStringLiteral("CON"), QStringLiteral("MARCAJES"));
        // This employee has one permit and one punch row; the punch table is regingresos, and it
        // is reported as marcajes.
        db::exec(d, QStringLiteral("insert into permisos (CodPersonal, Fecha, Tipo) values (?, '2024-02-01', 'G')"), {clocked});
        db::exec(d, QStringLiteral("insert into regingresos (CodEmp, Fecha, FeIngreso) values (?, '2024-02-01', '2024-02-01')"), {clocked});

        auto pers = makePers(m_clerk);
        QVERIFY(loadEmployee(*pers, paid));
        // A payroll line refuses the delete in the window, and the employee row stays.
        QCOMPARE(refusal([&] { pers->remove(); }), msg::hasPayrollLines());
        QVERIFY(stored(paid, QStringLiteral("CODEMP")).isValid());
        // The list editor refuses too: its lines would lose their employee.
        auto list = makePersList(m_clerk, true);
        list->open();
        QVERIFY(list->locate(QStringLiteral("CODEMP"), paid));
        QCOMPARE(refusal([&] { list->remove(); }), msg::hasPayrollLines());
        QVERIFY(stored(paid, QStringLiteral("CODEMP")).isValid());

        // Punches, permits, ISR inputs and settlements hold him too, named
        // with their counts; nothing of his is deleted.
        QVERIFY(loadEmployee(*pers, clocked));
        // The history message lists each kind with its count: one punch and one permit give
        // "marcajes (1), permisos (1)". The punch row is counted afterwards to show that the
        // refusal deleted nothing.
        QCOMPARE(refusal([&] { pers->remove(); }), msg::hasHistory(QStringLiteral("marcajes (1), permisos (1)")));
        QVERIFY(stored(clocked, QStringLiteral("CODEMP")).isValid());
        QCOMPARE(db::scalar(d, QStringLiteral("select count(*) from regingresos where CodEmp = ?"), {clocked}).toInt(), 1);
        const int settled = insertEmployee(QStringLiteral("CON"), QStringLiteral("HISTORIA"));
        // An ISR projection row and a settlement count as history too, in that order, each with
        // its count.
        db::exec(d, QStringLiteral("insert into isr_proyeccion (CODEMP, Anio) values (?, 2024)"), {settled});
        db::exec(d, QStringLiteral("insert into liquidaciones (CODEMP, FechaFin, Causa) values (?, '2024-03-31', 'RENUNCIA')"), {settled});
        QVERIFY(loadEmployee(*pers, settled));
        QCOMPARE(refusal([&] { pers->remove(); }),
                 msg::hasHistory(QStringLiteral("datos de la proyección del ISR (1), liquidaciones (1)")));

        // Nothing of his anywhere: deleted.
        const int alone = insertEmployee(QStringLiteral("SIN"), QStringLiteral("HISTORIA"));
        QVERIFY(loadEmployee(*pers, alone));
        // With no rows anywhere, remove succeeds and the employee row is gone, read back as an
        // invalid value.
        QCOMPARE(refusal([&] { pers->remove(); }), QString());
        QVERIFY(!stored(alone, QStringLiteral("CODEMP")).isValid());
    }

    void age_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QVariant>("age");
        // The expected ages count days, not calendar years. From 1990-06-15 to 2023-06-15 is 33
        // calendar years spanning 12,053 days, yet 32 is expected; 34 years of 12,419 days expect
        // 34; and a 365-day year expects 0.
        QTest::newRow("12,053 days is still 32") << QDate(1990, 6, 15) << QDate(2023, 6, 15) << QVariant(32);
        QTest::newRow("12,419 days is 34") << QDate(1990, 6, 15) << QDate(2024, 6, 15) << QVariant(34);
        QTest::newRow("one calendar year of 365 days is 0") << QDate(2001, 3, 1) << QDate(2002, 3, 1) << QVariant(0);
        // Swapped dates expect the same 34, so the distance is taken without sign. A null birth
        // date gives a null QVariant rather than 0.
        QTest::newRow("birth date after today counts the distance") << QDate(2024, 6, 15) << QDate(1990, 6, 15) << QVariant(34);
        QTest::newRow("no birth date") << QDate() << QDate(2024, 6, 15) << QVariant();
    }
    void age()
    {
        QFETCH(QDate, birth);
        QFETCH(QDate, today);
        QFETCH(QVariant, age);
        QCOMPARE(ageInYears(birth, today), age);
    }

    void loadDerivesValues()
    {
        const QSqlDatabase d = m_db->db();
        // The employee gets Laborando 0 and category 3. The update then adds a birth date 11,000
        // days back and a boss position id of 9999, which has no position row.
        const int codemp = insertEmployee(QStringLiteral("GOMEZ"), QStringLiteral("LUISA"), 0, 3);
        db::exec(d, QStringLiteral("update pers set Genero = 'F', fechaNacimiento = ?, PUESTOJEFE = 9999 where CODEMP = ?"),
                 {QDateTime(QDate::currentDate().addDays(-11000), QTime(0, 0)), codemp});
        auto pers = makePers(m_clerk);
        QVERIFY(loadEmployee(*pers, codemp));
        // Derived on load: NomCompleto joins surname and first name, cActivo reads "No" for
        // Laborando 0, gender F reads Femenino, 11,000 days gives age 30, and the ids are looked
        // up as texts.
        QCOMPARE(pers->value(QStringLiteral("NomCompleto")).toString(), QStringLiteral("GOMEZ, LUISA"));
        QCOMPARE(pers->value(QStringLiteral("cActivo")).toString(), QStringLiteral("No"));
        QCOMPARE(pers->value(QStringLiteral("Sexo_empleado")).toString(), QStringLiteral("Femenino"));
        QCOMPARE(pers->value(QStringLiteral("edad")).toInt(), 30);
        QCOMPARE(pers->value(QStringLiteral("bPuesto")).toString(), QStringLiteral("CONTADOR"));
        QCOMPARE(pers->value(QStringLiteral("bDepto")).toString(), QStringLiteral("CONTABILIDAD"));
        // The unknown boss position 9999 leaves bPtsJefe empty rather than stopping the load.
        QCOMPARE(pers->value(QStringLiteral("bPtsJefe")).toString(), QString());
        QCOMPARE(pers->value(QStringLiteral("categoria")).toString(), QStringLiteral("CONTRATADO"));

        // A category that does not exist: neither loaded nor searchable.
        db::exec(d, QStringLiteral("set foreign_key_checks = 0"));
        db::exec(d, QStringLiteral("update pers set codcategoria = 77, Laborando = 1 where CODEMP = ?"), {codemp});
        db::exec(d, QStringLiteral("set foreign_key_checks = 1"));
        // With that category the employee cannot be loaded. The working list does not contain him
        // either, even though his Laborando is now 1.
        QVERIFY(!loadEmployee(*pers, codemp));
        auto search = makePersSearch(m_clerk, true);
        search->open();
        QVERIFY(!search->locate(QStringLiteral("CODEMP"), codemp));
    }

    void searchListShowsWhoLeftWhenCleared()
    {
        // One working and one retired employee: the true list shows only working ones, and the
        // false list shows only those who left, labelled RETIRADO in slaborando.
        const int working = insertEmployee(QStringLiteral("ACTIVA"), QStringLiteral("ROSA"), 1);
        const int left = insertEmployee(QStringLiteral("RETIRADA"), QStringLiteral("ROSA"), 0);
        auto active = makePersSearch(m_clerk, true);
        active->open();
        QVERIFY(active->locate(QStringLiteral("CODEMP"), working));
        QVERIFY(!active->locate(QStringLiteral("CODEMP"), left));
        auto retired = makePersSearch(m_clerk, false);
        retired->open();
        QVERIFY(retired->locate(QStringLiteral("CODEMP"), left));
        QCOMPARE(retired->value(QStringLiteral("slaborando")).toString(), QStringLiteral("RETIRADO"));
        QVERIFY(!retired->locate(QStringLiteral("CODEMP"), working));
    }

    void pickSavesWithAllRules()
    {
        const QSqlDatabase d = m_db->db();
        // The row is forced to position, boss position and department 0 so that the first pick
        // runs into a rule.
        const int codemp = createEmployee(m_clerk);
        db::exec(d, QStringLiteral("update pers set nombre = 'EVA', apellido = 'SOTO', PUESTO = 0, PUESTOJEFE = 0, DEPTO = 0 where CODEMP = ?"),
                 {codemp});
        auto pers = makePers(m_clerk);
        QVERIFY(loadEmployee(*pers, codemp));
        // Boss position still 0: refused, the pick stays in the edit buffer.
        QCOMPARE(refusal([&] { pickInto(*pers, PickTarget::Puesto, m_puesto); }), msg::noBossPosition());
        QCOMPARE(pers->state(), db::Dataset::State::Edit);
        QCOMPARE(pers->value(QStringLiteral("PUESTO")).toInt(), m_puesto);
        QCOMPARE(stored(codemp, QStringLiteral("PUESTO")).toInt(), 0);
        pers->setValue(QStringLiteral("PUESTOJEFE"), m_jefe);
        pers->setValue(QStringLiteral("DEPTO"), m_depto);
        // With both remaining ids filled, the pending edit saves.
        pers->post();
        // A successful pick is stored at once and the looked-up text follows it: picking the
        // CONTADOR id as boss position makes bPtsJefe read CONTADOR.
        pickInto(*pers, PickTarget::PuestoJefe, m_puesto);
        QCOMPARE(stored(codemp, QStringLiteral("PUESTOJEFE")).toInt(), m_puesto);
        QCOMPARE(pers->value(QStringLiteral("bPtsJefe")).toString(), QStringLiteral("CONTADOR"));
        // Category 4 is expected to read TEMPORAL, as category 3 read CONTRATADO in
        // loadDerivesValues.
        pickInto(*pers, PickTarget::Categoria, 4);
        QCOMPARE(pers->value(QStringLiteral("categoria")).toString(), QStringLiteral("TEMPORAL"));

        auto empty = makePers(m_clerk);
        // No employee has CODEMP -1, so nothing is loaded.
        QVERIFY(!loadEmployee(*empty, -1));
        pickInto(*empty, PickTarget::Depto, m_depto);   // nothing loaded: nothing happens
        QCOMPARE(empty->state(), db::Dataset::State::Browse);
    }

    void photo_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("format");
        QByteArray bmp("BM");
        // The buffer is 2 + 12 + 4 + 40 bytes, 58 in all. The text row and the two-byte row also
        // start with "BM" yet get no format, so more than the first two bytes decide.
        bmp.append(12, '\0').append(QByteArray("\x28\0\0\0", 4)).append(40, '\0');
        QTest::newRow("bitmap") << bmp << QStringLiteral("BMP");
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QStringLiteral("PNG");
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) << QStringLiteral("JPEG");
        // Only BMP, PNG and JPEG are named; GIF data and empty data give an empty text.
        QTest::newRow("gif") << QByteArray("GIF89a\x01\0\x01\0", 10) << QString();
        QTest::newRow("text starting with BM") << QByteArray("BMW estacionado en el patio") << QString();
        QTest::newRow("two bytes BM") << QByteArray("BM") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void photo()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, format);
        QCOMPARE(photoFormat(data), format);
    }

    void photoIsStoredBySave()
    {
        const int codemp = insertEmployee(QStringLiteral("FOTO"), QStringLiteral("CON"));
        auto pers = makePers(m_clerk);
        QVERIFY(loadEmployee(*pers, codemp));
        // GIF data is refused as not a picture before anything reaches the edit buffer's photo.
        QCOMPARE(refusal([&] { loadPhoto(m_clerk, *pers, QByteArray("GIF89a......")); }), msg::notAPicture());
        const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-rest-of-picture", 32);
        // loadPhoto only fills the edit buffer: the stored Foto stays NULL until post. clearPhoto
        // likewise needs a post to reach the server.
        loadPhoto(m_clerk, *pers, png);
        QVERIFY(stored(codemp, QStringLiteral("Foto")).isNull());
        pers->post();
        QCOMPARE(stored(codemp, QStringLiteral("Foto")).toByteArray(), png);
        clearPhoto(m_clerk, *pers);
        pers->post();
        QVERIFY(stored(codemp, QStringLiteral("Foto")).isNull());
    }

    void nationalityBatch()
    {
        const QSqlDatabase d = m_db->db();
        // Only this test's rows in the list of employees who left.
        db::exec(d, QStringLiteral("update pers set Laborando = 2 where Laborando = 0"));
        const int a = insertEmployee(QStringLiteral("LOTE"), QStringLiteral("UNO"), 0);
        const int b = insertEmployee(QStringLiteral("LOTE"), QStringLiteral("DOS"), 0);
        auto list = makePersList(m_clerk, false);
        list->open();
        // A blank nationality is refused before any row changes.
        QCOMPARE(refusal([&] { setNationalityBatch(*list, QStringLiteral("  ")); }), msg::blankNationality());
        // The batch returns how many rows it saved and leaves the cursor on the first row.
        QCOMPARE(setNationalityBatch(*list, QStringLiteral("GUATEMALTECA")), 2);
        QCOMPARE(stored(a, QStringLiteral("Nacionalidad")).toString(), QStringLiteral("GUATEMALTECA"));
        QCOMPARE(stored(b, QStringLiteral("Nacionalidad")).toString(), QStringLiteral("GUATEMALTECA"));
        QCOMPARE(list->currentRow(), 0);

        // The last row is refused by the list editor's rules: the rows saved
        // before it are rolled back too.
        const int c = insertEmployee(QStringLiteral("ZETA"), QStringLiteral("X"), 0);
        // This row is made to break the list editor's first-name rule. After the refresh, the test
        // checks that it is the last row, so a and b come before it in the batch.
        db::exec(d, QStringLiteral("update pers set nombre = '' where CODEMP = ?"), {c});
        list->refresh();
        QCOMPARE(list->valueAt(list->rowCount() - 1, QStringLiteral("CODEMP")).toInt(), c);
        // The whole batch fails with this row's message. a and b keep the earlier nationality on
        // the server and in the list, and the list is left in Browse.
        QCOMPARE(refusal([&] { setNationalityBatch(*list, QStringLiteral("SALVADOREÑA")); }), msg::blankFirstName());
        QCOMPARE(stored(a, QStringLiteral("Nacionalidad")).toString(), QStringLiteral("GUATEMALTECA"));
        QCOMPARE(stored(b, QStringLiteral("Nacionalidad")).toString(), QStringLiteral("GUATEMALTECA"));
        QCOMPARE(list->valueAt(0, QStringLiteral("Nacionalidad")).toString(), QStringLiteral("GUATEMALTECA"));
        QCOMPARE(list->state(), db::Dataset::State::Browse);
    }
};

// Runs the slots under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestPersonnel)
#include "tst_personnel.moc"
