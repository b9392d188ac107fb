#include "ui/core/gridproxymodel.h"

#include "tests/core/gridtestmodel.h"

#include <QTest>

using namespace Qt::StringLiterals;
using nomivar::GridFilter;
using nomivar::GridProxyModel;

namespace {

const QVariant nullNumber = QVariant(QMetaType::fromType<double>());

// nombres, sueldo, bono (number kept as text by the model), notas (blob)
GridTestModel *payrollModel(QObject *parent)
{
    return new GridTestModel(
        {u"nombres"_s, u"sueldo"_s, u"bono"_s, u"notas"_s},
        {
            {u"Pérez, Ana"_s, 3000.0, u"250"_s, QByteArray("x")},
            {u"López, Luis"_s, nullNumber, u""_s, QByteArray()},
            {u"Álvarez, Bea"_s, 1500.5, u"250"_s, QByteArray()},
            {u"anzueto, Carlos"_s, 1500.5, QVariant(), QByteArray()},
        },
        {}, parent);
}

QStringList names(const GridProxyModel &proxy)
{
    QStringList out;
    for (int r = 0; r < proxy.rowCount(); ++r)
        out << proxy.value(r, 0).toString();
    return out;
}

} // namespace

class TestGridProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void columnsAreTypedFromDataOrRole()
    {
        GridProxyModel proxy;
        proxy.setSourceModel(payrollModel(&proxy));
        QCOMPARE(proxy.fieldNames(), (QStringList{u"nombres"_s, u"sueldo"_s, u"bono"_s, u"notas"_s}));
        QVERIFY(!proxy.isNumeric(0));
        QVERIFY2(proxy.isNumeric(1), "typed by its first non-null value");
        QVERIFY(!proxy.isNumeric(2));
        QVERIFY2(!proxy.hasFilterBox(3), "blobs get no box");
        QCOMPARE(proxy.columnOfField(u"SUELDO"_s), 1);

        GridTestModel declared({u"a"_s}, {{u"12"_s}}, {QMetaType::Double});
        proxy.setSourceModel(&declared);
        QVERIFY2(proxy.isNumeric(0), "the FieldType role wins over the data");
    }

    void filterAndTotalsFollowEachOther()
    {
        GridProxyModel proxy;
        proxy.setSourceModel(payrollModel(&proxy));
        QCOMPARE(proxy.columnTotals({1, 2}), (QList<double>{6001.0, 500.0}));

        proxy.setGridFilter(GridFilter::fromBoxes(proxy.columnInfos(), {u""_s, u"1000-2000"_s}));
        QCOMPARE(names(proxy), (QStringList{u"Álvarez, Bea"_s, u"anzueto, Carlos"_s}));
        QCOMPARE(proxy.columnTotals({1, 2}), (QList<double>{3001.0, 250.0}));

        proxy.setGridFilter(GridFilter::fromBoxes(proxy.columnInfos(), {u"*ez"_s}));
        QCOMPARE(names(proxy), (QStringList{u"Pérez, Ana"_s, u"López, Luis"_s, u"Álvarez, Bea"_s}));

        proxy.setGridFilter(GridFilter());
        QCOMPARE(proxy.rowCount(), 4);
    }

    void filterSurvivesReset()
    {
        GridProxyModel proxy;
        auto *model = payrollModel(&proxy);
        proxy.setSourceModel(model);
        proxy.setGridFilter(GridFilter::fromBoxes(proxy.columnInfos(), {u""_s, u">2000"_s}));
        QCOMPARE(proxy.rowCount(), 1);
        model->replaceRows({{u"a"_s, 2500.0}, {u"b"_s, 10.0}, {u"c"_s, 2001.0}});
        QCOMPARE(names(proxy), (QStringList{u"a"_s, u"c"_s}));
    }

    // Text filters ignore accents and case, and follow rows changed, added
    // or replaced after an earlier pass.
    void textFilterFollowsChangedRows()
    {
        GridProxyModel proxy;
        auto *model = payrollModel(&proxy);
        proxy.setSourceModel(model);
        const auto filterBy = [&](const QString &box) { proxy.setGridFilter(GridFilter::fromBoxes(proxy.columnInfos(), {box})); };
        filterBy(u"*PEREZ*"_s);
        QCOMPARE(names(proxy), QStringList{u"Pérez, Ana"_s});
        filterBy(u"*nunez*"_s);
        QCOMPARE(proxy.rowCount(), 0);
        QVERIFY(model->setData(model->index(1, 0), u"Núñez, Luis"_s, Qt::EditRole));
        QCOMPARE(names(proxy), QStringList{u"Núñez, Luis"_s});
        filterBy(u"alvarez, bea;NUÑEZ, LUIS"_s);
        QCOMPARE(names(proxy), (QStringList{u"Núñez, Luis"_s, u"Álvarez, Bea"_s}));
        model->replaceRows({{u"Ramírez, Sofía"_s, 1.0}, {u"Ruiz, Ana"_s, 2.0}});
        filterBy(u"ramir*"_s);
        QCOMPARE(names(proxy), QStringList{u"Ramírez, Sofía"_s});
        QCOMPARE(proxy.locate(0, u"RUI"_s), -1);   // filtered out
        filterBy(QString());
        QCOMPARE(proxy.locate(0, u"rui"_s), 1);
    }

    void sortKeys_data()
    {
        QTest::addColumn<QList<GridProxyModel::SortKey>>("keys");
        QTest::addColumn<QStringList>("order");
        using K = GridProxyModel::SortKey;
        const QString perez = u"Pérez, Ana"_s, lopez = u"López, Luis"_s, alvarez = u"Álvarez, Bea"_s,
                      anzueto = u"anzueto, Carlos"_s;
        QTest::newRow("text ascending, accents and case ignored")
            << QList<K>{{0, Qt::AscendingOrder}} << QStringList{alvarez, anzueto, lopez, perez};
        QTest::newRow("text descending") << QList<K>{{0, Qt::DescendingOrder}}
                                         << QStringList{perez, lopez, anzueto, alvarez};
        QTest::newRow("numbers, empty first, ties keep model order")
            << QList<K>{{1, Qt::AscendingOrder}} << QStringList{lopez, alvarez, anzueto, perez};
        QTest::newRow("second key breaks ties")
            << QList<K>{{1, Qt::DescendingOrder}, {0, Qt::DescendingOrder}}
            << QStringList{perez, anzueto, alvarez, lopez};
        QTest::newRow("no keys is the model's order") << QList<K>{} << QStringList{perez, lopez, alvarez, anzueto};
    }
    void sortKeys()
    {
        QFETCH(QList<GridProxyModel::SortKey>, keys);
        QFETCH(QStringList, order);
        GridProxyModel proxy;
        proxy.setSourceModel(payrollModel(&proxy));
        // From some other order first, so that the base class cannot skip the sort.
        proxy.setSortKeys({{0, Qt::DescendingOrder}});
        proxy.setSortKeys(keys);
        QCOMPARE(names(proxy), order);
    }

    void locateFindsFirstPrefixIgnoringCase()
    {
        GridProxyModel proxy;
        proxy.setSourceModel(payrollModel(&proxy));
        proxy.setSortKeys({{0, Qt::AscendingOrder}});
        QCOMPARE(proxy.locate(0, u"AN"_s), 1);
        QCOMPARE(proxy.locate(0, u"l"_s), 2);
        QCOMPARE(proxy.locate(1, u"1500"_s), 0);
        QCOMPARE(proxy.locate(0, u"zz"_s), -1);
    }
};

QTEST_GUILESS_MAIN(TestGridProxyModel)
#include "tst_gridproxymodel.moc"
