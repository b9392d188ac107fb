// The "Auditoría" window as the user administrator uses it with his own
// account: the trail filtered by table, its chain checked by a click, a
// tampered row named, and the listing exported; refused to anyone else.
#include "admin/widgets/auditwindow.h"
#include "db/core/accounts.h"
#include "db/core/connection.h"
#include "db/core/login.h"
#include "db/core/users.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/templates.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

class TstAuditWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    QTemporaryDir m_dir;

    void logIn(const QString &code)
    {
        db::LoginRequest r;
        r.server = m_db->params().host;
        r.port = QString::number(m_db->params().port);
        r.database = m_db->name();
        r.userCode = code;
        r.password = u"Clave-Auditor1"_s;
        QCOMPARE(db::login(m_datos->session(), ui::SessionData::connectionName(), r, {}).status, db::LoginStatus::Open);
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        QVERIFY(qputenv("TEMP", m_dir.path().toLocal8Bit()));
        m_db = std::make_unique<test::TestDb>();
        for (const auto &[code, flag] : {std::pair{u"auditor"_s, 5}, std::pair{u"cajero"_s, 7}}) {
            db::createUser(m_db->db(), code, code, u"Clave-Auditor1"_s);
            db::exec(m_db->db(), u"update emp set op%1 = 1 where codemp = ?"_s.arg(flag), {code});
            db::syncAccount(m_db->db(), code);
        }
        db::exec(m_db->db(), u"insert into pers (nombres, Sueldos, Laborando) values ('Uno, Ana', 4000, 1)"_s);
        db::exec(m_db->db(), u"update pers set Sueldos = 4200"_s);
        m_datos = std::make_unique<ui::SessionData>();
        m_area = std::make_unique<ui::ChildArea>();
        m_area->resize(1280, 800);
        m_area->show();
    }
    void cleanupTestCase()
    {
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void listCheckAndExportByClicking()
    {
        logIn(u"auditor"_s);
        auto *w = new admin::AuditWindow(m_area.get(), m_datos.get());
        w->activate();
        QTest::mouseClick(w->tableFilter(), Qt::LeftButton);
        QTest::keyClicks(w->tableFilter(), u"pers"_s);
        QTest::mouseClick(w->searchButton(), Qt::LeftButton);
        const QAbstractItemModel *m = w->rows()->model();
        QCOMPARE(m->rowCount(), 2);
        for (int r = 0; r < m->rowCount(); ++r)
            QCOMPARE(m->index(r, 4).data().toString(), u"pers"_s);
        QVERIFY2(m->index(1, 7).data().toString().contains(u"[4000, 4200]"_s), qPrintable(m->index(1, 7).data().toString()));

        QString said;
        test::answerBox(&said);
        QTest::mouseClick(w->verifyButton(), Qt::LeftButton);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.startsWith(u"La bitácora está completa y sin cambios"_s), qPrintable(said));

        const QString file = m_dir.filePath(u"auditoria.csv"_s);
        w->setFileChooser([file](QWidget *) { return file; });
        QTest::mouseClick(w->exportButton(), Qt::LeftButton);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("\r\n"), 3);   // header and two rows

        // The server's administrator changes a row behind everybody's back.
        db::exec(m_db->db(), u"update auditoria set cambios = replace(cambios, '4200', '9000') where tabla = 'pers' and operacion = 'U'"_s);
        said.clear();
        test::answerBox(&said);
        QTest::mouseClick(w->verifyButton(), Qt::LeftButton);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(u"fue modificado"_s), qPrintable(said));
        w->close();
        m_datos->disconnect();
    }

    void refusedWithoutTheUsersPermission()
    {
        logIn(u"cajero"_s);
        auto *w = new admin::AuditWindow(m_area.get(), m_datos.get());
        w->activate();
        QString said;
        test::answerBox(&said);
        QTest::mouseClick(w->searchButton(), Qt::LeftButton);
        QTRY_VERIFY(!said.isEmpty());
        QCOMPARE(said, db::permissionRefusal());
        QCOMPARE(w->rows()->model()->rowCount(), 0);
        w->close();
        m_datos->disconnect();
    }
};

QTEST_MAIN(TstAuditWindow)
#include "tst_audit_window.moc"
