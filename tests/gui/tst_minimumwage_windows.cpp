// The minimum wage in the windows, as the clerk meets it: the warning after
// saving an employee below the minimum (the record saved all the same), the
// workplace's zone chosen in the personnel window, the payroll window's list
// after generating, and the "Salarios mínimos" table.
#include "db/core/connection.h"
#include "payroll/core/payrollheader.h"
#include "payroll/widgets/payrolllineeditor.h"
#include "payroll/widgets/payrollwindow.h"
#include "personnel/widgets/categorywindows.h"
#include "personnel/widgets/pickers.h"
#include "personnel/widgets/personnelwindow.h"
#include "tests/support/clicks.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/sessiondata.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;
using State = db::Dataset::State;
using test::clickInto;

namespace {

// The toolbar button of a window action, clicked with the mouse.
void clickAction(ui::RecordWindow *w, const QString &name)
{
    QWidget *button = w->toolBar()->widgetForAction(w->action(name));
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

QMessageBox *minimumWageWarning(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>(u"avisoSalarioMinimo"_s))
        if (box->isVisible())
            return box;
    return nullptr;
}

} // namespace

class TstMinimumWageWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    db::Session m_clerk;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    int m_dept = 0, m_position = 0;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }
    int employee(const QString &apellido, double salary)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Laborando, codcategoria, Genero,"
                        " FechaIngreso, fechaNacimiento, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro, PerBase, PerTrab)"
                        " values (?, 'ANA', ?, ?, ?, ?, 1, 3, 'F', '2020-03-03', '1990-06-15', ?, 250, 0, 0, 0, 30, 30)"_s,
                        {apellido + u", ANA"_s, apellido, m_dept, m_position, m_position, salary})
            .lastInsertId()
            .toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_clerk = m_db->session({6, 7, 8, 14, 15});
        m_datos = std::make_unique<ui::SessionData>();
        m_datos->session() = m_clerk;
        m_area = std::make_unique<ui::ChildArea>();
        m_area->resize(1280, 800);
        m_area->show();
        m_position = db::exec(db(), u"insert into pts (Puesto, Orden) values ('OPERARIO', 1)"_s).lastInsertId().toInt();
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('PLANTA', 1)"_s).lastInsertId().toInt();
        if (value(u"select count(*) from datos"_s).toInt() == 0)
            db::exec(db(), u"insert into datos (RazonSocial) values ('EMPRESA')"_s);
        db::exec(db(), u"update datos set Circunscripcion = 'CE1', ActividadEconomica = 'NO AGRICOLA'"_s);
    }
    void cleanupTestCase()
    {
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void savingBelowTheMinimumWarnsAndKeepsTheRecord()
    {
        const int code = employee(u"LOPEZ"_s, 5000);
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
        QVERIFY(w->showEmployee(code));
        w->tabs()->setCurrentIndex(1); // "Información laboral"

        // The workplace is outside the departamento de Guatemala: CE2.
        auto *zone = qobject_cast<QComboBox *>(w->editor(u"Circunscripcion"_s));
        QVERIFY(zone);
        QCOMPARE(zone->currentText(), u"La de la empresa"_s);
        // The clerk tabs into the list and moves down it with the keyboard.
        zone->setFocus(Qt::TabFocusReason);
        QTest::keyClick(zone, Qt::Key_Down);
        QTest::keyClick(zone, Qt::Key_Down);
        QCOMPARE(zone->currentText(), u"CE2 - Resto del país"_s);

        // 3,800 is below CE2 no agrícola this year (Q3,816.90 in 2026).
        QWidget *salary = w->editor(u"Sueldos"_s);
        clickInto(salary);
        QTest::keyClick(salary, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(salary, u"3800"_s);
        QCOMPARE(w->pers()->state(), State::Edit);
        clickAction(w, u"save"_s);

        QCOMPARE(w->pers()->state(), State::Browse);
        QCOMPARE(value(u"select Sueldos from pers where CODEMP = ?"_s, {code}).toDouble(), 3800.0);
        QCOMPARE(value(u"select Circunscripcion from pers where CODEMP = ?"_s, {code}).toString(), u"CE2"_s);
        QMessageBox *box = minimumWageWarning(w);
        QVERIFY2(box, "no minimum-wage warning is shown");
        QVERIFY(!box->isModal());
        const QString expected = value(u"select concat('Q', format(Mensual, 2)) from salarios_minimos where Circunscripcion = 'CE2'"
                                       " and Actividad = 'NO AGRICOLA' and Anio <= year(curdate()) order by Anio desc limit 1"_s)
                                     .toString();
        QVERIFY2(box->text().contains(u"Q3,800.00"_s) && box->text().contains(expected), qPrintable(box->text()));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!minimumWageWarning(w));

        // Paid the minimum, the next save says nothing.
        clickInto(salary);
        QTest::keyClick(salary, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(salary, u"5000"_s);
        clickAction(w, u"save"_s);
        QCOMPARE(value(u"select Sueldos from pers where CODEMP = ?"_s, {code}).toDouble(), 5000.0);
        QVERIFY(!minimumWageWarning(w));
        w->close();
        db::exec(db(), u"delete from pers where CODEMP = ?"_s, {code});
    }

    void payrollWindowListsTheLinesAfterGenerating()
    {
        db::exec(db(), u"delete from pers where DEPTO = ?"_s, {m_dept});
        const int low = employee(u"BAJO"_s, 3000);
        const int paid = employee(u"CUMPLE"_s, 4500);
        const int idpla = payroll::createPayroll(m_clerk, u"SALARIOS"_s, QDate(2026, 1, 31));
        auto *w = new payroll::PayrollWindow(m_area.get(), m_clerk);
        w->activate();
        w->openPayroll(idpla);
        QVERIFY(!w->minimumWagePanel()->isVisible());
        test::whenModal([](QWidget *dlg) {
            auto *d = qobject_cast<personnel::DepartmentSelectionDialog *>(dlg);
            QVERIFY(d);
            QTest::mouseClick(d->btnaceptar(), Qt::LeftButton);
        });
        w->receiptAction(u"Generar Planilla Mensual"_s)->trigger();
        QCOMPARE(value(u"select count(*) from detpla where PLAID = ?"_s, {idpla}).toInt(), 2);
        QVERIFY(w->minimumWagePanel()->isVisible());
        QListWidget *list = w->minimumWageList();
        QCOMPARE(list->count(), 1);
        QVERIFY2(list->item(0)->text().contains(u"BAJO, ANA"_s), qPrintable(list->item(0)->text()));
        QVERIFY2(list->item(0)->text().contains(u"Q3,000.00"_s) && list->item(0)->text().contains(u"Q4,002.28"_s),
                 qPrintable(list->item(0)->text()));
        QVERIFY(!list->item(0)->text().contains(u"CUMPLE"_s));

        // A low overtime factor is listed by the recalculation.
        db::exec(db(), u"update pla set ExtrasBase = 1 where IDPLA = ?"_s, {idpla});
        db::exec(db(), u"update pers set Sueldos = 4500 where CODEMP = ?"_s, {low});
        db::exec(db(), u"update detpla set iBase = 4500 where PLAID = ?"_s, {idpla});
        w->refreshRecords();
        w->receiptAction(u"Actualizar todos los Recibos de la Planilla"_s)->trigger();
        QCOMPARE(list->count(), 1);
        QVERIFY2(list->item(0)->text().contains(u"art. 121"_s), qPrintable(list->item(0)->text()));
        w->close();
        db::exec(db(), u"delete from detpla where PLAID = ?"_s, {idpla});
        db::exec(db(), u"delete from pers where CODEMP in (?, ?)"_s, {low, paid});
    }

    // The review follows the saved lines: a line raised above the minimum
    // in the line editor leaves the list, one lowered below it joins it.
    void payrollReviewFollowsTheSavedLines()
    {
        db::exec(db(), u"delete from pers where DEPTO = ?"_s, {m_dept});
        const int low = employee(u"BAJO"_s, 3000);
        const int paid = employee(u"CUMPLE"_s, 4500);
        const int idpla = payroll::createPayroll(m_clerk, u"SALARIOS"_s, QDate(2026, 1, 31));
        auto *w = new payroll::PayrollWindow(m_area.get(), m_clerk);
        w->activate();
        m_area->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_area.get()));
        w->openPayroll(idpla);
        test::whenModal([](QWidget *dlg) {
            auto *d = qobject_cast<personnel::DepartmentSelectionDialog *>(dlg);
            QVERIFY(d);
            QTest::mouseClick(d->btnaceptar(), Qt::LeftButton);
        });
        w->receiptAction(u"Generar Planilla Mensual"_s)->trigger();
        QListWidget *list = w->minimumWageList();
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0)->text().contains(u"BAJO, ANA"_s));

        // The clerk types a new base salary into a line and saves it.
        auto editLine = [&](int codemp, const QString &salary) {
            QTableView *grid = w->lineGrid();
            int row = -1;
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                w->setCurrentLine(r);
                if (w->lines()->value(u"PERSONAL"_s).toInt() == codemp)
                    row = r;
            }
            QVERIFY(row >= 0);
            w->setCurrentLine(row);
            bool done = false;
            test::whenModal([&](QWidget *m) {
                auto *editor = qobject_cast<payroll::PayrollLineEditor *>(m);
                QVERIFY(editor);
                QLineEdit *box = editor->edit(u"iBase"_s);
                QVERIFY(box);
                // The editor is the window the clerk works in.
                QApplication::setActiveWindow(editor);
                clickInto(box);
                QTest::keyClicks(box, salary);
                QTest::mouseClick(editor->okButton(), Qt::LeftButton);
                done = true;
            });
            const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QVERIFY(done);
        };
        editLine(low, u"4500"_s);
        QCOMPARE(value(u"select iBase from detpla where PLAID = ? and PERSONAL = ?"_s, {idpla, low}).toDouble(), 4500.0);
        QCOMPARE(list->count(), 0);
        QVERIFY(!w->minimumWagePanel()->isVisible());

        editLine(paid, u"3100"_s);
        QCOMPARE(list->count(), 1);
        QVERIFY2(list->item(0)->text().contains(u"CUMPLE, ANA"_s), qPrintable(list->item(0)->text()));
        QVERIFY(w->minimumWagePanel()->isVisible());
        w->close();
        db::exec(db(), u"delete from detpla where PLAID = ?"_s, {idpla});
        db::exec(db(), u"delete from pers where CODEMP in (?, ?)"_s, {low, paid});
    }

    void tableWindowEditsAYearWithThePermission()
    {
        auto *w = new personnel::MinimumWagesWindow(m_area.get(), m_datos.get());
        w->activate();
        QCOMPARE(w->wages()->rowCount(), 18);
        QCOMPARE(w->wages()->valueAt(0, u"Anio"_s).toInt(), 2026);
        w->close();

        // Without "Configuraciones Varias" the rows cannot be changed.
        ui::SessionData reader;
        reader.session() = m_db->session({14});
        auto *r = new personnel::MinimumWagesWindow(m_area.get(), &reader);
        r->activate();
        QString shown;
        test::answerBox(&shown);
        r->newRecord();
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown, u"Su perfil no cuenta con el permiso para efectuar esta operación ..."_s);
        QCOMPARE(r->wages()->state(), State::Browse);
        r->close();
    }
};

QTEST_MAIN(TstMinimumWageWindows)
#include "tst_minimumwage_windows.moc"
