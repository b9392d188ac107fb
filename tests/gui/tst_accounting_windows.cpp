// The accounting link as the operator meets it: the start-up connect at
// login, the connection window with its mapping editor, the accounts wizard
// and the journal entry dialog.
#include "accounting/widgets/accountingwindows.h"
#include "reports/widgets/reportpreviewwindow.h"
#include "app/widgets/mainwindow.h"
#include "db/core/login.h"
#include "db/core/users.h"
#include "tests/support/accountingdb.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace nomivar;
using namespace nomivar::accounting;

namespace {

// Answers every message window that comes up while it lives, keeping what
// each one said.
class MessageCatcher
{
public:
    MessageCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *w = qobject_cast<ui::MessageWindow *>(QApplication::activeModalWidget())) {
                texts << w->text();
                tags << w->infoText();
                w->button(ui::MessageWindow::dtAceptar)->click();
            } else if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                tags << QString();
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start(10);
    }
    QStringList texts, tags;

private:
    QTimer m_timer;
};

void clickAction(QAction *action)
{
    QVERIFY(action && action->isEnabled());
    for (QObject *w : action->associatedObjects())
        if (auto *button = qobject_cast<QWidget *>(w); button && !qobject_cast<QToolBar *>(w) && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    action->trigger();
}

// With NOMIVAR_SCREENSHOT_DIR set, the manual's picture of a window.
void keepPicture(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(QDir(dir).filePath(name)));
}

// Clicks a check box on its indicator, as the operator does.
void tick(QCheckBox *box)
{
    QVERIFY(box && box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

} // namespace

class TestAccountingWindows : public QObject
{
    Q_OBJECT
    QTemporaryDir m_temp;
    std::unique_ptr<QSettings> m_sessions;
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<test::AccountingDb> m_acc;
    std::unique_ptr<LinkContext> m_link;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::MainWindow> m_main;

    db::LoginRequest request() const
    {
        db::LoginRequest r;
        const auto p = test::serverParams();
        r.server = p.host;
        r.port = QString::number(p.port);
        r.database = m_db->name();
        r.userCode = QStringLiteral("conta");
        r.password = QStringLiteral("clave-conta");
        return r;
    }
    LinkSettings fixtureSettings(int port = 0) const
    {
        LinkSettings s;
        s.host = test::serverParams().host;
        s.port = port ? port : test::serverParams().port;
        s.database = m_acc->name();
        return s;
    }
    LinkWindow *openLinkWindow()
    {
        m_main->action(QStringLiteral("acConfigVelmoro"))->trigger();
        for (ui::ChildWindow *c : m_main->childArea()->children())
            if (auto *w = qobject_cast<LinkWindow *>(c))
                return w;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        qputenv("TEMP", m_temp.path().toUtf8());
        m_sessions = std::make_unique<QSettings>(m_temp.filePath(QStringLiteral("sesiones.ini")), QSettings::IniFormat);
        if (!test::serverConfigured())
            return;
        m_db = std::make_unique<test::TestDb>();
        m_acc = std::make_unique<test::AccountingDb>();
        db::createUser(m_db->db(), QStringLiteral("conta"), QStringLiteral("Contadora"), QStringLiteral("clave-conta"));
        // The link's settings need the settings permission.
        db::exec(m_db->db(), QStringLiteral("update emp set op6 = 1 where codemp = 'conta'"));
    }
    void cleanupTestCase()
    {
        m_acc.reset();
        m_db.reset();
    }
    void init()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_link = std::make_unique<LinkContext>();
        m_link->service = {test::serverParams().user, test::serverParams().password};
        m_datos = std::make_unique<ui::SessionData>();
        m_main = std::make_unique<ui::MainWindow>(m_datos.get());
        m_main->setSessionSettings(m_sessions.get());
        m_main->setAccounts({{test::serverParams().user, test::serverParams().password}});
        registerAccountingWindows(*m_main, *m_link);
        m_main->setAfterLogin([this](ui::SessionData *d) { connectAtLogin(m_main.get(), d->session().db(), *m_link); });
        m_main->show();
        db::exec(m_db->db(), QStringLiteral("delete from velmoro_cnn"));
    }
    void cleanup()
    {
        m_main.reset();
        m_datos.reset();
        m_link.reset();
    }

    void loginWithAWrongAccountingServerCompletesAndWarnsOnce_data()
    {
        QTest::addColumn<int>("conectar");
        QTest::addColumn<bool>("wrongServer");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<bool>("linkOpen");
        QTest::newRow("servidor equivocado") << 1 << true << 1 << false;
        QTest::newRow("servidor correcto") << 1 << false << 0 << true;
        QTest::newRow("sin conectar al inicio") << 0 << true << 0 << false;
    }
    void loginWithAWrongAccountingServerCompletesAndWarnsOnce()
    {
        QFETCH(int, conectar);
        QFETCH(bool, wrongServer);
        QFETCH(int, warnings);
        QFETCH(bool, linkOpen);
        LinkSettings s = fixtureSettings(wrongServer ? 1 : 0);
        s.conectar = conectar;
        saveLinkSettings(m_db->db(), s, m_link->service);
        MessageCatcher catcher;
        QCOMPARE(m_main->loginWith(request()), db::LoginStatus::Open);
        QVERIFY(m_main->userLine().contains(QStringLiteral("Contadora")));
        QCOMPARE(catcher.texts.size(), warnings);
        if (warnings) {
            // The message window shows the line feed and carriage return as line breaks.
            QVERIFY2(catcher.texts.first().startsWith(QStringLiteral("ERROR DE CONECTIVIDAD CON VELMORO: \n")), qPrintable(catcher.texts.first()));
            QVERIFY(catcher.texts.first().size() > 40);
            QVERIFY2(catcher.tags.first().contains(QStringLiteral("INFO 63")), qPrintable(catcher.tags.first()));
        }
        QCOMPARE(m_link->link.isOpen(), linkOpen);
        QVERIFY(m_main->action(QStringLiteral("Planillas"))->isEnabled());
    }

    void settingsRowIsTestedAsTypedAndSavedWithoutPassword()
    {
        db::exec(m_db->db(), QStringLiteral("insert into velmoro_cnn values ('viejo', 'x', 1, 'Clave-Antigua-22', 'olduser', 0)"));
        QCOMPARE(m_main->loginWith(request()), db::LoginStatus::Open);
        LinkWindow *w = openLinkWindow();
        QVERIFY(w);
        QCOMPARE(w->hostEdit()->text(), QStringLiteral("viejo"));
        QVERIFY(!w->settingsAction(QStringLiteral("save"))->isEnabled());
        w->hostEdit()->clear();
        QTest::keyClicks(w->hostEdit(), test::serverParams().host);
        w->databaseEdit()->clear();
        QTest::keyClicks(w->databaseEdit(), m_acc->name());
        w->portEdit()->clear();
        QTest::keyClicks(w->portEdit(), QString::number(test::serverParams().port));
        QVERIFY(w->settingsAction(QStringLiteral("save"))->isEnabled());
        {
            // Typed but not saved: the old user and its password, which
            // this server does not know.
            MessageCatcher catcher;
            QTest::mouseClick(w->testButton(), Qt::LeftButton);
            QCOMPARE(catcher.texts.size(), 1);
            QVERIFY2(catcher.texts.first().startsWith(QStringLiteral("ERROR: \n")), qPrintable(catcher.texts.first()));
            QVERIFY2(catcher.texts.first().contains(QStringLiteral("olduser")), qPrintable(catcher.texts.first()));
            QVERIFY(catcher.tags.first().contains(QStringLiteral("INFO 63")));
        }
        tick(w->connectBox());
        clickAction(w->settingsAction(QStringLiteral("save")));
        QVERIFY(!w->settingsModified());
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select count(*), max(suser), max(spassword), max(conectar), max(sdatabase) from velmoro_cnn"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), test::serverParams().user);
        QVERIFY(q.value(2).isNull());
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(q.value(4).toString(), m_acc->name());
        {
            MessageCatcher catcher;
            QTest::mouseClick(w->testButton(), Qt::LeftButton);
            QCOMPARE(catcher.texts, QStringList{QStringLiteral("LISTO:  conectividad probada ...")});
        }
        QVERIFY(m_link->link.isOpen());
    }

    void wizardOffersTheSelectedCompanysAccountsAndKeepsPicksOnCancel()
    {
        LinkSettings s = fixtureSettings();
        saveLinkSettings(m_db->db(), s, m_link->service);
        QCOMPARE(m_main->loginWith(request()), db::LoginStatus::Open);
        LinkWindow *w = openLinkWindow();
        QVERIFY(w);
        testConnection(m_link->link, readLinkSettings(m_db->db()), m_link->service);

        clickAction(w->mappingAction(QStringLiteral("insert")));
        for (const MappingColumn &c : mappingColumns())
            QVERIFY2(!w->flagBox(c.flag)->isChecked(), qPrintable(c.flag));
        auto *company = w->findChild<QSpinBox *>(QStringLiteral("codempresa"));
        company->setFocus();
        company->selectAll();
        QTest::keyClicks(company, QStringLiteral("5"));
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("nombre")), QStringLiteral("Principal"));
        QTest::keyClicks(w->accountEdit(QStringLiteral("col_bono14")), QStringLiteral("X-99"));

        QStringList offered[3];
        bool finishOnFirst = true, backOnFirst = true, nextOnLast = true;
        w->setWizardRunner([&](QDialog *d) {
            auto *wiz = qobject_cast<AccountsWizard *>(d);
            QVERIFY(wiz);
            wiz->show();
            QVERIFY(wiz->linkError().isEmpty());
            QCOMPARE(wiz->companies()->rowCount(), 3);
            finishOnFirst = wiz->button(QWizard::FinishButton)->isEnabled();
            backOnFirst = wiz->button(QWizard::BackButton)->isEnabled();
            QTableView *grid = wiz->companyGrid()->view();
            auto pickCompanyRow = [&](int row) {
                const QRect r = grid->visualRect(grid->model()->index(row, 1));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
            };
            auto items = [&] {
                QStringList l;
                QComboBox *box = wiz->accountBox(QStringLiteral("col_ordinario"));
                for (int i = 0; i < box->count(); ++i)
                    l << box->itemText(i);
                return l;
            };
            pickCompanyRow(2);   // Beta Servicios (5)
            QCOMPARE(wiz->selectedCompany(), 5);
            QTest::mouseClick(wiz->button(QWizard::NextButton), Qt::LeftButton);
            offered[0] = items();
            nextOnLast = wiz->button(QWizard::NextButton)->isEnabled();
            QVERIFY(wiz->button(QWizard::FinishButton)->isEnabled());
            QTest::mouseClick(wiz->button(QWizard::BackButton), Qt::LeftButton);
            pickCompanyRow(0);   // Alfa Comercial (7)
            QTest::mouseClick(wiz->button(QWizard::NextButton), Qt::LeftButton);
            offered[1] = items();
            QCOMPARE(wiz->idLabel(QStringLiteral("codempresa"))->text(), QStringLiteral("5"));
            // A typed code that is not an account of the company shows empty.
            QCOMPARE(wiz->accountBox(QStringLiteral("col_bono14"))->currentText(), QString());

            QComboBox *box = wiz->accountBox(QStringLiteral("col_ordinario"));
            box->setFocus();
            while (box->currentText() != u"Sueldos ordinarios" && box->currentIndex() < box->count() - 1)
                QTest::keyClick(box, Qt::Key_Down);
            tick(wiz->flagBox(QStringLiteral("col_ordinario_aplica")));
            QTest::mouseClick(wiz->button(QWizard::CancelButton), Qt::LeftButton);
            delete d;
        });
        QTest::mouseClick(w->wizardButton(), Qt::LeftButton);
        QVERIFY(!finishOnFirst);
        QVERIFY(!backOnFirst);
        QVERIFY(!nextOnLast);
        QCOMPARE(offered[0], (QStringList{QString(), QStringLiteral("Beta aguinaldos"), QStringLiteral("Beta sueldos")}));
        QCOMPARE(offered[1], (QStringList{QString(), QStringLiteral("Horas extra"), QStringLiteral("IGSS por pagar"),
                                          QStringLiteral("Sueldos ordinarios"), QStringLiteral("Sueldos por pagar")}));

        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select col_ordinario, col_ordinario_aplica, codempresa, col_bono14, nombre, "
                                                          "col_extraordinario_aplica from velmoro_config"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("5101"));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), 5);
        QCOMPARE(q.value(3).toString(), QStringLiteral("X-99"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("Principal"));
        QCOMPARE(q.value(5).toInt(), 0);
        QVERIFY(!q.next());
        // The connection window shows what the wizard stored.
        QCOMPARE(w->accountEdit(QStringLiteral("col_ordinario"))->text(), QStringLiteral("5101"));
        QVERIFY(w->flagBox(QStringLiteral("col_ordinario_aplica"))->isChecked());
        // Each account column is captioned as the wizard calls it, beside its own name.
        for (const auto &[column, caption] : {std::pair{"col_ordinario", "Ordinario (col_ordinario)"}, std::pair{"col_irtra", "IRTRA (col_irtra)"},
                                              std::pair{"col_redondeo", "Diferencia de Redondeo (col_redondeo)"}}) {
            auto *label = w->findChild<QLabel *>(QStringLiteral("etiqueta_") + QLatin1StringView(column));
            QVERIFY2(label, column);
            QCOMPARE(label->text(), QString::fromUtf8(caption));
            QCOMPARE(label->buddy(), w->accountEdit(QLatin1StringView(column)));
        }
        m_main->showNormal();
        m_main->resize(1366, 768);
        QCoreApplication::processEvents();
        keepPicture(w, QStringLiteral("enlace_contable.png"));
    }

    void wizardWithoutTheAccountingDatabaseStillEditsFlags()
    {
        LinkSettings unreachable = fixtureSettings(1);
        saveLinkSettings(m_db->db(), unreachable, m_link->service);
        QCOMPARE(m_main->loginWith(request()), db::LoginStatus::Open);
        m_link->link.setDefaults(linkParams(readLinkSettings(m_db->db()), m_link->service));
        const int id = addMapping(m_db->db(), 7, 1, QStringLiteral("sin enlace"));
        MessageCatcher catcher;
        AccountsWizard wiz(m_db->db(), m_link->link, id);
        QCOMPARE(catcher.texts.size(), 1);   // the lists could not be read
        wiz.show();
        QVERIFY(!wiz.linkError().isEmpty());
        QTest::mouseClick(wiz.button(QWizard::NextButton), Qt::LeftButton);
        tick(wiz.flagBox(QStringLiteral("col_intecap_aplica")));
        QTest::mouseClick(wiz.button(QWizard::FinishButton), Qt::LeftButton);
        QCOMPARE(readMapping(m_db->db(), id).values.value(QStringLiteral("col_intecap_aplica")).toInt(), 1);
    }

    void journalDialogShowsTheEntryOrWhyItCannotBalance()
    {
        const int idpla = db::exec(m_db->db(), QStringLiteral("insert into pla (FECHA, Titulo_Planilla) values ('2026-10-31', 'OCTUBRE')"))
                              .lastInsertId()
                              .toInt();
        db::exec(m_db->db(), QStringLiteral("insert into detpla (PLAID, PERSONAL, oOrdi, Devengado, oLab, aLab, Deducido, onet, Igss, Irtra, Intecap) "
                                            "values (?, 1, 4000, 4000, 193.20, 0.01, 193.21, 3806.79, 426.80, 40, 40)"),
                 {idpla});
        const int good = addMapping(m_db->db(), 7, 1, QStringLiteral("completa"));
        setMappingValues(m_db->db(), good, {{QStringLiteral("col_devengado"), QStringLiteral("5100")}, {QStringLiteral("col_devengado_aplica"), QStringLiteral("1")},
                                            {QStringLiteral("col_total_deducido"), QStringLiteral("2100")}, {QStringLiteral("col_total_deducido_aplica"), QStringLiteral("1")},
                                            {QStringLiteral("col_neto_a_recibir"), QStringLiteral("2110")}, {QStringLiteral("col_neto_a_recibir_aplica"), QStringLiteral("1")}});
        const int bad = addMapping(m_db->db(), 7, 1, QStringLiteral("sin neto"));
        setMappingValues(m_db->db(), bad, {{QStringLiteral("col_devengado"), QStringLiteral("5100")}, {QStringLiteral("col_devengado_aplica"), QStringLiteral("1")}});

        db::exec(m_db->db(), QStringLiteral("delete from datos"));
        db::exec(m_db->db(), QStringLiteral("insert into datos (RazonSocial, nit) values ('EMPRESA DE PRUEBA', '1234567-8')"));
        db::Session session = m_db->session({7});
        // The shipped layouts are copied beside this program.
        session.directorioArranque = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        JournalDialog dialog(session, idpla);
        dialog.show();
        auto select = [&](int codconfig) {
            QComboBox *box = dialog.mappingBox();
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Home);
            while (box->currentData().toInt() != codconfig && box->currentIndex() < box->count() - 1)
                QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(box->currentData().toInt(), codconfig);
        };
        select(bad);
        QVERIFY2(dialog.messageLabel()->text().contains(QStringLiteral("col_neto_a_recibir")), qPrintable(dialog.messageLabel()->text()));
        QVERIFY(!dialog.exportButton()->isEnabled());
        QVERIFY(!dialog.printButton()->isEnabled());
        select(good);
        QTableWidget *t = dialog.table();
        QCOMPARE(t->rowCount(), 4);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("5100"));
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("4,000.00"));
        QCOMPARE(t->item(1, 3)->text(), QStringLiteral("193.21"));
        QCOMPARE(t->item(2, 3)->text(), QStringLiteral("3,806.79"));
        QCOMPARE(t->item(3, 2)->text(), t->item(3, 3)->text());
        QVERIFY(dialog.exportButton()->isEnabled());
        keepPicture(&dialog, QStringLiteral("partida_planilla.png"));
        const QString path = m_temp.filePath(QStringLiteral("octubre.xlsx"));
        dialog.setFileChooser([&](QWidget *) { return path; });
        QTest::mouseClick(dialog.exportButton(), Qt::LeftButton);
        QVERIFY(QFileInfo(path).size() > 0);

        // The printed entry carries the same rows and totals as the table.
        QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
        auto *preview = qobject_cast<reports::ReportPreviewWindow *>(dialog.lastPreview());
        QVERIFY(preview);
        const reports::ReportDataset *rows = preview->report().data.dataset(QStringLiteral("Partida"));
        QVERIFY(rows);
        QCOMPARE(rows->rows.size(), 3);
        QCOMPARE(rows->value(0, QStringLiteral("Cuenta")).toString(), QStringLiteral("5100"));
        QCOMPARE(rows->value(0, QStringLiteral("Debe")).toDouble(), 4000.0);
        QVERIFY(rows->value(0, QStringLiteral("Haber")).isNull());
        QCOMPARE(rows->value(2, QStringLiteral("Haber")).toDouble(), 3806.79);
        QString text;
        for (int i = 0; i < preview->report().document.pageCount(); ++i)
            text += preview->report().document.pageText(i);
        QVERIFY2(text.contains(QStringLiteral("TOTALES (3 renglones)")) && text.contains(QStringLiteral("3,806.79"))
                     && text.contains(QStringLiteral("4,000.00")) && text.contains(QStringLiteral("Autorizado por")),
                 qPrintable(text));
        preview->close();
    }
};

QTEST_MAIN(TestAccountingWindows)
#include "tst_accounting_windows.moc"
