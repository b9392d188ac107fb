/*
 * Tests the pure text helpers behind the data grid: the totals format, reading cell values as
 * amounts, the record counter caption, comma-separated field lists, and the draw-field rules that
 * decide whether a cell matches a Field=value pair. Each helper is a free function checked against
 * a table of inputs and expected outputs, with no widget involved.
 */
#include "ui/core/gridtext.h"

#include <QTest>

using namespace Qt::StringLiterals;
using nomivar::GridRecordState;

class TestGridText : public QObject
{
    Q_OBJECT

private slots:
    void totalFormat_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Totals print two decimals and a comma between each group of three integer digits.
        QTest::newRow("zero") << 0.0 << u"0.00"_s;
        QTest::newRow("below a thousand") << 999.5 << u"999.50"_s;
        QTest::newRow("thousands") << 1234.5 << u"1,234.50"_s;
        QTest::newRow("millions") << 1234567.891 << u"1,234,567.89"_s;
        QTest::newRow("negative") << -1234.5 << u"-1,234.50"_s;
        // 1.005 is stored as a double slightly below 1.005, yet it must give 1.01, so rounding
        // follows the decimal value as written; 0.1 + 0.2 likewise must print 0.30.
        QTest::newRow("half cent as written rounds up") << 1.005 << u"1.01"_s;
        // Rounding can add a digit: 999,999.995 becomes 1,000,000.00, so groups are placed after
        // rounding.
        QTest::newRow("carry into a new group") << 999999.995 << u"1,000,000.00"_s;
        // A value that rounds to zero prints 0.00 with no minus sign.
        QTest::newRow("tiny negative shows no sign") << -0.001 << u"0.00"_s;
        QTest::newRow("small fraction") << 0.07 << u"0.07"_s;
        QTest::newRow("sum with binary noise") << 0.1 + 0.2 << u"0.30"_s;
        QTest::newRow("large") << 12345678901.25 << u"12,345,678,901.25"_s;
    }
    void totalFormat()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(nomivar::formatGridTotal(amount), text);
    }

    void emptyValuesCountZero_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("amount");
        // A value with no numeric reading counts as zero: none at all, a null double, empty text
        // or words; text holding a number is parsed.
        QTest::newRow("invalid") << QVariant() << 0.0;
        QTest::newRow("null double") << QVariant(QMetaType::fromType<double>()) << 0.0;
        QTest::newRow("empty text") << QVariant(u""_s) << 0.0;
        QTest::newRow("words") << QVariant(u"n/a"_s) << 0.0;
        QTest::newRow("number as text") << QVariant(u"12.5"_s) << 12.5;
        QTest::newRow("integer") << QVariant(7) << 7.0;
    }
    void emptyValuesCountZero()
    {
        QFETCH(QVariant, value);
        QFETCH(double, amount);
        QCOMPARE(nomivar::gridValueAsAmount(value), amount);
    }

    void recordCounter_data()
    {
        QTest::addColumn<GridRecordState>("state");
        QTest::addColumn<int>("recordNo");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Browse shows position over count; Edit, Insert and Inactive show fixed captions; those
        // four start with two spaces, while the two not-assigned captions start at the margin.
        QTest::newRow("browsing") << GridRecordState::Browse << 3 << 120 << u"  Registro: 3/120"_s;
        QTest::newRow("browsing empty") << GridRecordState::Browse << 0 << 0 << u"  Registro: 0/0"_s;
        QTest::newRow("editing") << GridRecordState::Edit << 3 << 120 << u"  En edición ..."_s;
        QTest::newRow("inserting") << GridRecordState::Insert << 3 << 120 << u"  Adicionando registro ..."_s;
        QTest::newRow("closed") << GridRecordState::Inactive << 0 << 0 << u"  Inactivo  ..."_s;
        QTest::newRow("no dataset") << GridRecordState::NoDataSet << 0 << 0 << u"DataSet No Asignado ..."_s;
        QTest::newRow("no source") << GridRecordState::NoDataSource << 0 << 0 << u"DataSource No Asignado ..."_s;
    }
    void recordCounter()
    {
        QFETCH(GridRecordState, state);
        QFETCH(int, recordNo);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(nomivar::gridRecordCounterText(state, recordNo, count), text);
    }

    void fieldLists()
    {
        // Entries are trimmed and blank ones, a trailing comma included, are dropped; a blank list
        // yields no entries.
        QCOMPARE(nomivar::splitFieldList(u" Sueldo, ,bono14 ,"_s), (QStringList{u"Sueldo"_s, u"bono14"_s}));
        QVERIFY(nomivar::splitFieldList(u" "_s).isEmpty());
    }

    void drawFields_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("red");
        // Rules are comma-separated Field=value pairs; spaces around names and values do not
        // count.
        const QString rules = u"Estado = anulado ,LABORANDO=0"_s;
        // Field names and values compare without regard to case, and the cell value is trimmed
        // first.
        QTest::newRow("value trimmed, case ignored") << rules << u"estado"_s << QVariant(u" ANULADO "_s) << true;
        // An integer cell of 0 matches the rule text 0.
        QTest::newRow("number as value") << rules << u"Laborando"_s << QVariant(0) << true;
        QTest::newRow("other value") << rules << u"Estado"_s << QVariant(u"activo"_s) << false;
        QTest::newRow("other field") << rules << u"Nombre"_s << QVariant(u"anulado"_s) << false;
        // A rule with nothing after the sign matches a cell with no value.
        QTest::newRow("empty value rule") << u"Nota="_s << u"Nota"_s << QVariant() << true;
        // A pair with no sign is dropped, so it matches nothing, not even an empty value.
        QTest::newRow("pair without sign ignored") << u"Estado"_s << u"Estado"_s << QVariant(u""_s) << false;
    }
    void drawFields()
    {
        QFETCH(QString, rules);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, red);
        QCOMPARE(nomivar::drawRuleMatches(nomivar::parseDrawFields(rules), field, value), red);
    }
};

QTEST_APPLESS_MAIN(TestGridText)
#include "tst_gridtext.moc"
