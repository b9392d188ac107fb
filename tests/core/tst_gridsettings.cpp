/*
 * Tests the per-grid settings files: a GridSettingsFiles built from a grid name and a folder saves
 * and loads the column layout, colour scheme, locate mode and default column, each in its own file
 * named after the grid. A load returns an empty optional when its file is absent or unreadable,
 * and an unreadable file is deleted by that load. An empty name, or one that is a folder reference
 * or carries a path, disables the object. The one-argument constructor places the files under TEMP
 * plus the application name.
 */
#include "ui/core/gridsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using nomivar::GridColumnLayout;
using nomivar::GridSettingsFiles;

namespace {

// Replaces the file with exactly these bytes so a row can plant content the saver never writes; a
// failed open is recorded as a failure, but only this helper returns early.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestGridSettings : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const GridSettingsFiles files(u"grid_1A2B"_s, dir.filePath(u"app"_s));
        // The layout mixes a zero width, both visibility states and accented names, and the loaded
        // layout must compare equal to it.
        const GridColumnLayout layout{{u"Sueldo"_s, 120, true}, {u"Nombre y apellido"_s, 240, false},
                                      {u"Código"_s, 0, true}};
        QVERIFY(files.saveColumns(layout));
        QVERIFY(files.saveScheme(4));
        QVERIFY(files.saveLocateMode(true));
        QVERIFY(files.saveDefaultColumn(u"Categoría"_s));
        // Each file is the grid name plus a fixed suffix inside the given folder; the app
        // subfolder did not exist before, so saving creates it.
        QVERIFY(QFile::exists(dir.filePath(u"app/grid_1A2B_columnas.dat"_s)));

        QCOMPARE(files.loadColumns(), std::optional(layout));
        QCOMPARE(files.loadScheme(), std::optional(4));
        QCOMPARE(files.loadLocateMode(), std::optional(true));
        QCOMPARE(files.loadDefaultColumn(), std::optional(u"Categoría"_s));
        // Saving false after true must overwrite the stored value, not keep the earlier one.
        QVERIFY(files.saveLocateMode(false));
        QCOMPARE(files.loadLocateMode(), std::optional(false));

        // removeLayoutFiles clears the columns, scheme and locate-mode files but keeps the
        // default-column file.
        files.removeLayoutFiles();
        QVERIFY(!files.loadColumns());
        QVERIFY(!files.loadScheme());
        QVERIFY(!files.loadLocateMode());
        QVERIFY2(files.loadDefaultColumn().has_value(), "the default column survives a restore");
    }

    void unreadableFileIsDeleted_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        // The suffix picks which loader reads the planted file. A layout must be JSON of version 1
        // with a field on every column; the scheme must be a number in range (4 saves, 6 is
        // refused); locate mode is matched by case, so lowercase si fails; the default column must
        // not be blank.
        QTest::newRow("layout not JSON") << u"_columnas.dat"_s << QByteArray("object Columns: TDBGridColumns");
        QTest::newRow("layout truncated") << u"_columnas.dat"_s << QByteArray("{\"version\":1,\"columns\":[{\"fi");
        QTest::newRow("layout of another version") << u"_columnas.dat"_s << QByteArray("{\"version\":9,\"columns\":[]}");
        QTest::newRow("layout column without field") << u"_columnas.dat"_s
                                                     << QByteArray("{\"version\":1,\"columns\":[{\"width\":3,\"visible\":true}]}");
        QTest::newRow("scheme out of range") << u"_color.dat"_s << QByteArray("6\r\n");
        QTest::newRow("scheme not a number") << u"_color.dat"_s << QByteArray("azul\r\n");
        QTest::newRow("search mode neither SI nor NO") << u"_otros.dat"_s << QByteArray("si\r\n");
        QTest::newRow("empty default column") << u"_colpred.dat"_s << QByteArray("\r\n");
    }
    void unreadableFileIsDeleted()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const GridSettingsFiles files(u"g"_s, dir.path());
        const QString path = dir.filePath(u"g"_s + suffix);
        writeRaw(path, bytes);
        // The || short-circuits, but every loader before the right one finds no file and returns
        // empty, so the loader for the planted file always runs; that file must then fail to load
        // and be gone.
        const bool loaded = files.loadColumns().has_value() || files.loadScheme().has_value()
            || files.loadLocateMode().has_value() || files.loadDefaultColumn().has_value();
        QVERIFY(!loaded);
        QVERIFY(!QFile::exists(path));
    }

    void unsafeNamesWriteNothing_data()
    {
        QTest::addColumn<QString>("name");
        // Every row must be refused: empty, the parent folder, and names holding a Unix or Windows
        // path.
        QTest::newRow("empty") << QString();
        QTest::newRow("parent folder") << u".."_s;
        QTest::newRow("path") << u"../grid_x"_s;
        QTest::newRow("windows path") << u"C:\\grid_x"_s;
    }
    void unsafeNamesWriteNothing()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const GridSettingsFiles files(name, dir.filePath(u"app"_s));
        QVERIFY(!files.isEnabled());
        QVERIFY(!files.saveScheme(1));
        QCOMPARE(files.colorPath(), QString());
    }

    void folderFollowsTempAndApplication()
    {
        const QByteArray old = qgetenv("TEMP");
        // The trailing slash in TEMP shows the folder is TEMP with the application name appended
        // and no separator added; the one-argument constructor uses that folder.
        qputenv("TEMP", "/var/tmp/operator/");
        QCOMPARE(GridSettingsFiles::defaultFolder(), u"/var/tmp/operator/"_s + QCoreApplication::applicationName());
        QCOMPARE(GridSettingsFiles(u"grid_x"_s).colorPath(),
                 u"/var/tmp/operator/"_s + QCoreApplication::applicationName() + u"/grid_x_color.dat"_s);
        // qgetenv gives a null array when TEMP was unset, so it is removed again instead of being
        // set to an empty value.
        if (old.isNull())
            qunsetenv("TEMP");
        else
            qputenv("TEMP", old);
    }
};

QTEST_GUILESS_MAIN(TestGridSettings)
#include "tst_gridsettings.moc"
