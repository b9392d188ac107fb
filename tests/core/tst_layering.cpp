// The folders are layers: a file includes only its own layer and those
// below it. The report engine in particular knows no subsystem.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstLayering : public QObject
{
    Q_OBJECT

    // Bottom first; a folder may include itself and any folder before it.
    static QStringList layers()
    {
        return {u"base"_s,       u"db"_s,       u"ui"_s,       u"reports"_s,    u"personnel"_s, u"payroll"_s, u"attendance"_s,
                u"settlement"_s, u"filings"_s,  u"accounting"_s, u"admin"_s,    u"reportset"_s, u"cli"_s,     u"app"_s};
    }

    // Every "folder/..." include of the files under `folder`, as "file: include".
    static QStringList includesAbove(const QString &folder, const QStringList &allowed)
    {
        static const QRegularExpression include(u"^\\s*#\\s*include\\s+\"([a-z]+)/[^\"]*\""_s, QRegularExpression::MultilineOption);
        QStringList found;
        QDirIterator it(QStringLiteral(NOMIVAR_SOURCE_DIR "/") + folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const QString target = match.captured(1);
                if (layers().contains(target) && !allowed.contains(target))
                    found << path.mid(int(qstrlen(NOMIVAR_SOURCE_DIR)) + 1) + u": "_s + match.captured(0).trimmed();
            }
        }
        return found;
    }

private slots:
    void includesRunDownwards_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("allowed");
        const QStringList all = layers();
        for (qsizetype i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i])) << all[i] << all.mid(0, i + 1);
    }
    void includesRunDownwards()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, allowed);
        QVERIFY2(QDir(QStringLiteral(NOMIVAR_SOURCE_DIR "/") + folder).exists(), qPrintable(folder));
        const QStringList above = includesAbove(folder, allowed);
        QVERIFY2(above.isEmpty(), qPrintable(above.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TstLayering)
#include "tst_layering.moc"
