// The dataset layer the windows, the tool and the tests share: states, the
// edit buffer, hooks that refuse, writes by key, and the settings defaults.
#include "db/core/companysettings.h"
#include "db/core/connection.h"
#include "db/core/dataset.h"
#include "base/core/errors.h"
#include "tests/support/testdb.h"

#include <QSignalSpy>
#include <QtTest>

using namespace nomivar;
using State = db::Dataset::State;

class TestDataset : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;

    // Builds a Dataset over the pts table with a named parameter :desde, so a test can narrow the
    // rows by Orden. setTable gives the table, the key column PTOID and the column list that
    // insertEditDeleteWriteByKey then sees written and found again by key. The parameter starts at
    // 0, so every row with Orden >= 0 is selected. The dataset is returned as a unique_ptr so a
    // test can destroy it early, as modelOutlivingItsDatasetIsEmpty does.
    std::unique_ptr<db::Dataset> positions()
    {
        auto ds = std::make_unique<db::Dataset>(m_db->db(), QStringLiteral("select * from pts where Orden >= :desde order by Orden, Puesto"));
        ds->setTable(QStringLiteral("pts"), QStringLiteral("PTOID"), {QStringLiteral("PTOID"), QStringLiteral("Puesto"), QStringLiteral("Orden")});
        ds->setParam(QStringLiteral("desde"), 0);
        return ds;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        // The shared test database is created only after the server requirement is checked, and
        // every test below reads and writes through it.
        m_db = std::make_unique<test::TestDb>();
    }
    void cleanupTestCase() { m_db.reset(); }
    // QtTest runs init before each test function, so every test starts with an empty pts table
    // whatever the previous one left behind.
    void init() { db::exec(m_db->db(), QStringLiteral("delete from pts")); }

    // Walks the state machine Closed, Browse, Insert, Browse, Edit, and checks after each step
    // what the server table holds, not just what the dataset reports.
    void insertEditDeleteWriteByKey()
    {
        auto ds = positions();
        QCOMPARE(ds->state(), State::Closed);
        ds->open();
        QCOMPARE(ds->state(), State::Browse);
        QVERIFY(ds->isEmpty());

        ds->insert();
        QCOMPARE(ds->state(), State::Insert);
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("CONTADOR"));
        ds->setValue(QStringLiteral("Orden"), 2);
        ds->post();
        QCOMPARE(ds->state(), State::Browse);
        // After posting an insert the key column holds the id the server assigned; the checks
        // below look the row up by that id.
        const int id = ds->value(QStringLiteral("PTOID")).toInt();
        QVERIFY(id > 0);
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select Puesto from pts where PTOID = ?"), {id}).toString(), QStringLiteral("CONTADOR"));

        ds->edit();
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("CONTADOR GENERAL"));
        // While in Edit, setValue only changes the edit buffer: the server still returns the
        // posted value until post is called.
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select Puesto from pts where PTOID = ?"), {id}).toString(), QStringLiteral("CONTADOR"));
        // cancel drops the buffer and the current record shows the last posted value again.
        ds->cancel();
        QCOMPARE(ds->value(QStringLiteral("Puesto")).toString(), QStringLiteral("CONTADOR"));

        ds->edit();
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("CONTADOR GENERAL"));
        ds->post();
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select Puesto from pts where PTOID = ?"), {id}).toString(),
                 QStringLiteral("CONTADOR GENERAL"));

        // remove deletes the current row by its key, both from the dataset and from the table.
        ds->remove();
        QVERIFY(ds->isEmpty());
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select count(*) from pts")).toInt(), 0);
    }

    // A beforePost hook that throws RuleError must leave the dataset in Insert with its buffer
    // intact and nothing written; a beforeDelete hook that throws must leave the row in the
    // dataset and in the table.
    void refusingHookKeepsTheRecord()
    {
        auto ds = positions();
        ds->hooks().beforePost = [](db::Dataset &d) {
            // trimmed makes a name made only of spaces, like the "  " set below, count as empty.
            if (d.value(QStringLiteral("Puesto")).toString().trimmed().isEmpty())
                throw RuleError(QStringLiteral("Escriba el nombre del puesto ..."));
        };
        ds->hooks().beforeDelete = [](db::Dataset &) { throw RuleError(QStringLiteral("No se puede eliminar.")); };
        ds->open();
        ds->insert();
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("  "));
        try {
            ds->post();
            QFAIL("the hook should refuse");
        } catch (const RuleError &e) {
            QCOMPARE(e.message(), QStringLiteral("Escriba el nombre del puesto ..."));
        }
        QCOMPARE(ds->state(), State::Insert);   // still editable: nothing lost
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select count(*) from pts")).toInt(), 0);
        // The same pending insert is fixed and posted again without calling insert a second time.
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("BODEGUERO"));
        ds->post();
        // The hook's exception reaches the caller of remove unchanged, so the type is checked here
        // and the row counts after it.
        QVERIFY_THROWS_EXCEPTION(RuleError, ds->remove());
        QCOMPARE(ds->rowCount(), 1);
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select count(*) from pts")).toInt(), 1);
    }

    // The calcFields hook runs again whenever the buffer changes, so a field that is not a table
    // column follows the values being typed: Puesto "VENDEDOR" and Orden 7 give Etiqueta "VENDEDOR
    // (7)".
    void calcFieldsFollowTheBuffer()
    {
        auto ds = positions();
        ds->hooks().calcFields = [](db::Dataset &d) {
            d.setCalc(QStringLiteral("Etiqueta"), QStringLiteral("%1 (%2)").arg(d.value(QStringLiteral("Puesto")).toString())
                                                         .arg(d.value(QStringLiteral("Orden")).toInt()));
        };
        ds->open();
        ds->insert();
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("VENDEDOR"));
        ds->setValue(QStringLiteral("Orden"), 7);
        // Checked before post: the calculated value already follows the unposted buffer.
        QCOMPARE(ds->value(QStringLiteral("Etiqueta")).toString(), QStringLiteral("VENDEDOR (7)"));
        ds->post();
        QCOMPARE(ds->value(QStringLiteral("Etiqueta")).toString(), QStringLiteral("VENDEDOR (7)"));
        // A model over the dataset shows calculated fields too, placed after the table columns as
        // its last column.
        db::DatasetModel model(*ds);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.fieldAt(model.columnCount() - 1), QStringLiteral("Etiqueta"));
        QCOMPARE(model.data(model.index(0, model.columnCount() - 1), Qt::DisplayRole).toString(), QStringLiteral("VENDEDOR (7)"));
    }

    // A window's model is its child and goes after the window's own
    // datasets: once its dataset is gone it is empty and never reads it.
    void modelOutlivingItsDatasetIsEmpty()
    {
        // Two rows with Orden 1 and 2, both selected by the default parameter 0.
        db::exec(m_db->db(), QStringLiteral("insert into pts (Puesto, Orden) values ('BODEGUERO', 1), ('CONTADOR', 2)"));
        auto ds = positions();
        ds->setParam(QStringLiteral("desde"), 0);
        ds->open();
        // The model's parent is this object, so the model is destroyed with it at the end of the
        // test, after the dataset it watched is already gone.
        QObject window;
        auto *model = new db::DatasetModel(*ds, &window);
        QCOMPARE(model->rowCount(), 2);
        // Counts modelReset so the test can check the model is told exactly once that its dataset
        // went away.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        // Destroying the dataset empties the model: one reset, then zero rows and zero columns.
        ds.reset();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 0);
        // Asking for data at (0, 0) on the emptied model yields an invalid QVariant rather than a
        // read from the destroyed dataset.
        QVERIFY(!model->data(model->index(0, 0), Qt::DisplayRole).isValid());
        // A reset on a model with no dataset leaves it empty.
        model->reset();
        QCOMPARE(model->rowCount(), 0);
    }

    // Three rows with Orden 1 to 3 and :desde = 2 select P2 and P3. A row P0 with Orden 2 is then
    // added behind the dataset's back; refresh reruns the query with the same parameter, giving 3
    // rows, and P0 sorts before P2 under "order by Orden, Puesto", so P3 moves from row 1 to row 2
    // yet stays the current record.
    void refreshKeepsThePositionAndParametersBind()
    {
        for (int i = 1; i <= 3; ++i)
            db::exec(m_db->db(), QStringLiteral("insert into pts (Puesto, Orden) values (?, ?)"), {QStringLiteral("P%1").arg(i), i});
        auto ds = positions();
        ds->setParam(QStringLiteral("desde"), 2);
        ds->open();
        QCOMPARE(ds->rowCount(), 2);
        QVERIFY(ds->locate(QStringLiteral("Puesto"), QStringLiteral("P3")));
        db::exec(m_db->db(), QStringLiteral("insert into pts (Puesto, Orden) values ('P0', 2)"));
        ds->refresh();
        QCOMPARE(ds->rowCount(), 3);
        QCOMPARE(ds->value(QStringLiteral("Puesto")).toString(), QStringLiteral("P3"));
    }

    void sortingKeepsTheCurrentRecord()
    {
        // Mixed case, an accented initial, a NULL name and two rows tied on Orden 2 exercise every
        // rule of the in-memory sort.
        db::exec(m_db->db(), QStringLiteral("insert into pts (Puesto, Orden) values ('bodeguero', 10), ('Ángel', 2), (NULL, 5), ('contador', 2)"));
        auto ds = positions();
        ds->open();
        QVERIFY(ds->locate(QStringLiteral("Puesto"), QStringLiteral("contador")));
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < ds->rowCount(); ++r)
                out << ds->valueAt(r, QStringLiteral("Puesto")).toString();
            return out;
        };
        ds->sort(QStringLiteral("Puesto"));
        // NULL sorts first, and "Ángel" comes before "bodeguero" although its first code point is
        // higher than any lowercase letter's, so the comparison is not by raw code points.
        QCOMPARE(names(), (QStringList{QString(), QStringLiteral("Ángel"), QStringLiteral("bodeguero"), QStringLiteral("contador")}));
        QCOMPARE(ds->value(QStringLiteral("Puesto")).toString(), QStringLiteral("contador"));
        // Descending Orden gives 10, 5, then the two rows with 2; "Ángel" stays before "contador"
        // because that was their order after the sort by name.
        ds->sort(QStringLiteral("Orden"), false);   // ties keep their order
        QCOMPARE(names(), (QStringList{QStringLiteral("bodeguero"), QString(), QStringLiteral("Ángel"), QStringLiteral("contador")}));
        QCOMPARE(ds->value(QStringLiteral("Puesto")).toString(), QStringLiteral("contador"));
        ds->edit();
        // Sorting is refused with RuleError while a record is in Edit; cancel then returns the
        // dataset to Browse.
        QVERIFY_THROWS_EXCEPTION(RuleError, ds->sort(QStringLiteral("Puesto")));
        ds->cancel();
    }

    // zeroRecord sets numeric fields to 0, not to null, and leaves text fields as they were.
    void zeroRecordClearsNumbersOnly()
    {
        auto ds = positions();
        ds->open();
        ds->insert();
        ds->setValue(QStringLiteral("Puesto"), QStringLiteral("X"));
        ds->setValue(QStringLiteral("Orden"), 9);
        ds->zeroRecord();
        QCOMPARE(ds->value(QStringLiteral("Orden")).toInt(), 0);
        QVERIFY(!ds->value(QStringLiteral("Orden")).isNull());
        QCOMPARE(ds->value(QStringLiteral("Puesto")).toString(), QStringLiteral("X"));
        ds->cancel();
    }

    void settingsDefaults()
    {
        // The company and formats datasets are made from this session, and the formats dataset
        // reads its iFiltro.
        db::Session s = m_db->session({}, true);
        auto company = db::makeCompanyDataset(s);
        company->open();
        company->insert();
        // A new company record starts with 30 in AltoLineaLibroSalarios before anything is typed,
        // and post writes that default to the datos table.
        QCOMPARE(company->value(QStringLiteral("AltoLineaLibroSalarios")).toInt(), 30);
        company->setValue(QStringLiteral("RazonSocial"), QStringLiteral("Prueba, S.A."));
        company->post();
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select AltoLineaLibroSalarios from datos")).toInt(), 30);

        // iFiltro is set before makeFormatsDataset, and the new formats record starts with that
        // value in Filtro, which post then stores.
        s.iFiltro = 1;
        auto formats = db::makeFormatsDataset(s);
        formats->open();
        formats->insert();
        QCOMPARE(formats->value(QStringLiteral("Filtro")).toInt(), 1);
        formats->setValue(QStringLiteral("ID"), QStringLiteral("CARTA"));
        formats->post();
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select Filtro from formatosvarios where ID = 'CARTA'")).toInt(), 1);
    }
};

// Generates main without a GUI application; the moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
