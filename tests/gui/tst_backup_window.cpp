// The programmer's "Copia de seguridad" window: a copy made, checked and
// restored into a new database by clicking, and refused to anyone else.
#include "admin/widgets/backupwindow.h"
#include "db/core/connection.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/templates.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

class TstBackupWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    QTemporaryDir m_dir;
    const QString m_target = u"nvt_restaurada_ventana"_s;

    int rows(const QString &database, const QString &table) const
    {
        return db::scalar(m_db->db(), u"select count(*) from `%1`.`%2`"_s.arg(database, table)).toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        db::exec(m_db->db(), u"insert into deptos (Departamento, orden) values ('PLANTA', 1), ('BODEGA', 2)"_s);
        db::exec(m_db->db(), u"drop database if exists `%1`"_s.arg(m_target));
        m_datos = std::make_unique<ui::SessionData>();
        m_area = std::make_unique<ui::ChildArea>();
        m_area->resize(1280, 800);
        m_area->show();
    }
    void cleanupTestCase()
    {
        if (m_db)
            db::exec(m_db->db(), u"drop database if exists `%1`"_s.arg(m_target));
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void copyCheckAndRestoreByClicking()
    {
        m_datos->session() = m_db->session({}, true);
        auto *w = new admin::BackupWindow(m_area.get(), m_datos.get());
        w->activate();
        const QString copy = m_dir.filePath(u"empresa.sql.gz"_s);
        w->setFileChooser([copy](QWidget *, bool, const QString &) { return copy; });

        QString said;
        test::answerBox(&said);
        QTest::mouseClick(w->backupButton(), Qt::LeftButton);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.startsWith(u"La copia de seguridad quedó guardada en"_s), qPrintable(said));
        QVERIFY(QFile::exists(copy));
        QVERIFY2(w->log()->toPlainText().contains(u"Copia guardada"_s), qPrintable(w->log()->toPlainText()));

        said.clear();
        test::answerBox(&said);
        QTest::mouseClick(w->verifyButton(), Qt::LeftButton);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(u"está íntegra"_s), qPrintable(said));

        // Restoring asks first, then says where the copy went.
        QTest::mouseClick(w->newDatabase(), Qt::LeftButton);
        QTest::keyClicks(w->newDatabase(), m_target);
        QString question;
        said.clear();
        test::whenModal([&](QWidget *first) {
            auto *box = qobject_cast<QMessageBox *>(first);
            QVERIFY(box);
            question = box->text();
            test::answerBox(&said);
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(w->restoreButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 30000);
        QVERIFY2(question.startsWith(u"Confirme que desea restaurar la copia"_s), qPrintable(question));
        QCOMPARE(said, u"La copia quedó restaurada en la base de datos %1."_s.arg(m_target));
        QCOMPARE(rows(m_target, u"deptos"_s), rows(m_db->name(), u"deptos"_s));
        w->close();
    }

    void onlyTheProgrammer()
    {
        m_datos->session() = m_db->session({1, 2, 3, 4, 5, 6, 7, 8, 14, 15});
        auto *w = new admin::BackupWindow(m_area.get(), m_datos.get());
        w->activate();
        bool asked = false;
        w->setFileChooser([&asked](QWidget *, bool, const QString &) {
            asked = true;
            return QString();
        });
        QString said;
        test::answerBox(&said);
        QTest::mouseClick(w->backupButton(), Qt::LeftButton);
        QTRY_VERIFY(!said.isEmpty());
        QCOMPARE(said, u"Solo el programador puede hacer y restaurar copias de seguridad."_s);
        QVERIFY(!asked);
        w->close();
    }
};

QTEST_MAIN(TstBackupWindow)
#include "tst_backup_window.moc"
