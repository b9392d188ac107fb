// The settlement from the personnel window, driven as a personnel officer
// does: "Liquidar", an amount changed, the note, the confirmation.
#include "db/core/connection.h"
#include "filings/widgets/filingwindows.h"
#include "personnel/widgets/personnelwindow.h"
#include "settlement/widgets/settlementdialog.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/sessiondata.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QScopeGuard>
#include <QToolBar>
#include <memory>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

namespace {

// With NOMIVAR_SCREENSHOT_DIR set, the manual's picture of a window.
void keepPicture(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(QDir(dir).filePath(name)));
}

// Runs `act` on the next message box that opens.
void whenBox(std::function<void(QMessageBox *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

class Openers : public ui::WindowOpeners
{
public:
    QStringList names;
    QList<QWidget *> panels;
    void setOpener(const QString &name, Opener) override { names << name; }
    void addStartPanel(QWidget *panel) override { panels << panel; }
};

} // namespace

class TstSettlementWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    db::Session m_admin;
    int m_dept = 0, m_position = 0;

    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(m_db->db(), sql, args); }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_admin = m_db->session({7, 8, 14, 15});
        m_dept = db::exec(m_db->db(), u"insert into deptos (Departamento, orden) values ('VENTAS', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(m_db->db(), u"insert into pts (Puesto, Orden) values ('VENDEDOR', 1)"_s).lastInsertId().toInt();
    }
    void cleanupTestCase() { m_db.reset(); }

    void settleFromThePersonnelWindow()
    {
        const int codemp = db::exec(m_db->db(),
                                    u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, PerBase, PerTrab,"
                                    " Laborando, FechaIngreso, codcategoria) values ('MENDEZ, CARLOS', 'CARLOS', 'MENDEZ', ?, ?, ?, 5000, 250, 30, 30, 1,"
                                    " '2022-01-01', 0)"_s,
                                    {m_dept, m_position, m_position})
                               .lastInsertId()
                               .toInt();
        Openers openers;
        settlement::registerSettlementWindows(openers);
        ui::SessionData datos;
        datos.session() = m_admin;
        ui::ChildArea area;
        auto *win = new personnel::PersonnelWindow(&area, &datos);
        QVERIFY(win->showEmployee(codemp));
        QAction *settle = win->findChild<QAction *>(u"liquidar"_s);
        QVERIFY(settle);

        QString refusal, question, done;
        bool sawIndemnity = false;
        test::whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<settlement::SettlementDialog *>(w);
            QVERIFY(dlg);
            // A failed check must not leave the dialog open.
            auto closeAnyway = qScopeGuard([dlg] {
                if (dlg->isVisible())
                    dlg->reject();
            });
            dlg->endDate()->setDate(QDate(2024, 12, 31));
            dlg->cause()->setCurrentIndex(dlg->cause()->findData(u"despido"_s));
            QTableWidget *t = dlg->components();
            int vacationRow = -1;
            for (int r = 0; r < t->rowCount(); ++r) {
                sawIndemnity = sawIndemnity || t->item(r, 0)->text() == u"Indemnización por tiempo servido"_s;
                if (t->item(r, 0)->text() == u"Vacaciones no gozadas"_s)
                    vacationRow = r;
            }
            QVERIFY(vacationRow >= 0);
            // The clerk types the agreed vacation amount over the computed one.
            const QRect cell = t->visualItemRect(t->item(vacationRow, 6));
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
            auto *editor = t->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, u"100.00"_s);
            QTest::keyClick(editor, Qt::Key_Return);
            // The delegate commits the typed value once the key is handled.
            QTRY_COMPARE(t->item(vacationRow, 6)->text(), u"100.00"_s);
            keepPicture(dlg, u"liquidacion.png"_s);

            whenBox([&](QMessageBox *box) {
                refusal = box->text();
                box->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(dlg->btnaceptar(), Qt::LeftButton);
            QTest::keyClicks(dlg->note(), u"Vacaciones gozadas en parte"_s);
            whenBox([&](QMessageBox *box) {
                question = box->text();
                whenBox([&](QMessageBox *info) {
                    done = info->text();
                    info->button(QMessageBox::Ok)->click();
                });
                box->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(dlg->btnaceptar(), Qt::LeftButton);
        });
        settle->trigger();

        QVERIFY(sawIndemnity);
        QCOMPARE(refusal, u"Indique en la nota el motivo del cambio de los montos."_s);
        QVERIFY2(question.startsWith(u"Confirme que desea LIQUIDAR a MENDEZ, CARLOS por Q"_s), qPrintable(question));
        QVERIFY2(done.startsWith(u"Liquidación registrada en la planilla"_s), qPrintable(done));
        QCOMPARE(value(u"select Vacaciones from liquidaciones where CODEMP = ?"_s, {codemp}).toDouble(), 100.0);
        QCOMPARE(value(u"select Nota from liquidaciones where CODEMP = ?"_s, {codemp}).toString(), u"Vacaciones gozadas en parte"_s);
        QCOMPARE(value(u"select Laborando from pers where CODEMP = ?"_s, {codemp}).toInt(), 0);
        // The personnel window shows the employee as he now is.
        QCOMPARE(win->pers()->value(u"Laborando"_s).toInt(), 0);
        win->close();
    }

    void calendarOnTheStartPage()
    {
        Openers openers;
        ui::SessionData datos;
        filings::registerFilingWindows(openers, &datos);
        QCOMPARE(openers.names, (QStringList{u"PlanillaIGSS"_s, u"InformeEmpleador"_s}));
        QCOMPARE(openers.panels.size(), 1);
        std::unique_ptr<QWidget> owner(openers.panels.first());
        auto *panel = qobject_cast<filings::ObligationsPanel *>(openers.panels.first());
        QVERIFY(panel);
        panel->refresh();
        QVERIFY(panel->isHidden()); // no session: no calendar
        datos.session() = m_admin;
        db::exec(m_db->db(), u"insert into pla (FECHA, Anio, Mes, CODCATEGORIA, Operado) values ('2026-11-30', 2026, 11, 'SALARIOS', 1)"_s);
        panel->setToday([] { return QDate(2026, 12, 13); });
        panel->refresh();
        QVERIFY(!panel->isHidden());
        QTableWidget *t = panel->table();
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(t->item(0, 0)->text(), u"Declaración mensual de retenciones del ISR"_s);
        QCOMPARE(t->item(0, 3)->text(), u"Planilla histórica: lista"_s);
        QCOMPARE(t->item(1, 0)->text(), u"Aguinaldo"_s);
        QCOMPARE(t->item(1, 2)->text(), u"15/12/2026"_s);
        QCOMPARE(t->item(1, 3)->text(), u"Sin planilla"_s);
        panel->resize(1000, 240);
        keepPicture(panel, u"calendario_obligaciones.png"_s);
    }
};

QTEST_MAIN(TstSettlementWindow)
#include "tst_settlement_window.moc"
