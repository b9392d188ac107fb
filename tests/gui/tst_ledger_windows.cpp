// The "Vacaciones" and "Préstamos" tabs of the personnel window as a
// personnel clerk uses them: the mouse on the tabs and buttons, the keyboard
// in the boxes.
#include "db/core/connection.h"
#include "payroll/core/loans.h"
#include "payroll/widgets/loanspage.h"
#include "personnel/core/vacationnotice.h"
#include "personnel/core/vacations.h"
#include "personnel/widgets/departmentvacations.h"
#include "personnel/widgets/personnelwindow.h"
#include "personnel/widgets/vacationspage.h"
#include "tests/support/clicks.h"
#include "tests/support/testdb.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

class TstLedgerWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    int m_codemp = 0;
    int m_depto = 0, m_puesto = 0;

    void openTab(personnel::PersonnelWindow *w, QWidget *page)
    {
        QTabBar *bar = w->tabs()->tabBar();
        const int index = w->tabs()->indexOf(page);
        QVERIFY(index >= 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(w->tabs()->currentWidget(), page);
    }
    void typeInto(QAbstractSpinBox *box, const QString &text)
    {
        test::clickInto(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    void clickRow(QAbstractItemView *t, int row)
    {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(row, 0)).center());
        QCOMPARE(t->currentIndex().row(), row);
    }
    static QString cell(QAbstractItemView *t, int row, int col) { return t->model()->index(row, col).data().toString(); }
    static QString readLatin1(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    void configureNotice(bool on)
    {
        db::exec(m_db->db(), u"delete from configuraciones where ID = ?"_s, {personnel::vacationNoticeConfigId()});
        if (on)
            db::exec(m_db->db(), u"insert into configuraciones (ID, Ubicacion) values (?, ?)"_s,
                     {personnel::vacationNoticeConfigId(), QFINDTESTDATA("../fixtures/goce_vacaciones.rtf")});
    }
    int employee(const QString &nombres)
    {
        return db::exec(m_db->db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, PUESTOJEFE, Sueldos, PerBase, PerTrab, Laborando, FechaIngreso)"
                        " values (?, ?, ?, ?, 5000, 30, 30, 1, '2021-06-01')"_s,
                        {nombres, m_depto, m_puesto, m_puesto})
            .lastInsertId()
            .toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_datos = std::make_unique<ui::SessionData>();
        m_datos->session() = m_db->session({7, 8, 14, 15});
        m_area = std::make_unique<ui::ChildArea>();
        m_area->setBackground(new QWidget);
        m_area->resize(1300, 800);
        m_area->show();
        const QSqlDatabase d = m_db->db();
        const int depto = m_depto = db::exec(d, u"insert into deptos (Departamento, orden) values ('TALLER', 1)"_s).lastInsertId().toInt();
        const int puesto = m_puesto = db::exec(d, u"insert into pts (Puesto, Orden) values ('MECANICO', 1)"_s).lastInsertId().toInt();
        m_codemp = db::exec(d,
                            u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Sueldos, PerBase, PerTrab, Laborando,"
                            " FechaIngreso) values ('TORRES, TOMAS', 'TOMAS', 'TORRES', ?, ?, ?, 5000, 30, 30, 1, '2022-01-03')"_s,
                            {depto, puesto, puesto})
                       .lastInsertId()
                       .toInt();
        payroll::registerLoanPage();
    }
    void cleanup()
    {
        if (m_area)
            m_area->closeAll();
    }
    void cleanupTestCase()
    {
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void vacationsTab()
    {
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->showEmployee(m_codemp));
        auto *page = w->findChild<personnel::VacationsPage *>();
        QVERIFY(page);
        openTab(w, page);
        // Four service years completed since January 2022 by now.
        QVERIFY(page->ledger()->model()->rowCount() >= 4);
        QCOMPARE(cell(page->ledger(), 0, 4), u"15"_s);

        page->fromBox()->setDate(QDate(2026, 3, 2));
        typeInto(page->daysBox(), u"5"_s);
        QTest::mouseClick(page->requestButton(), Qt::LeftButton);
        QCOMPARE(page->requests()->model()->rowCount(), 1);
        QCOMPARE(page->message()->text(), u"Solicitud %1 registrada: del 02/03/2026 al 06/03/2026, regresa el 09/03/2026."_s
                                              .arg(cell(page->requests(), 0, 0)));
        QCOMPARE(cell(page->requests(), 0, 5), personnel::kVacationRequested);
        QCOMPARE(cell(page->ledger(), 0, 5), u"5"_s);

        // The same days again are refused, and nothing is added.
        QTest::mouseClick(page->requestButton(), Qt::LeftButton);
        QVERIFY2(page->message()->text().startsWith(u"Las fechas se traslapan"_s), qPrintable(page->message()->text()));
        QCOMPARE(page->requests()->model()->rowCount(), 1);

        clickRow(page->requests(), 0);
        QTest::mouseClick(page->approveButton(), Qt::LeftButton);
        QCOMPARE(cell(page->requests(), 0, 5), personnel::kVacationApproved);
        QCOMPARE(db::scalar(m_db->db(), u"select Estado from vacaciones where CODEMP = ?"_s, {m_codemp}).toString(), personnel::kVacationApproved);
    }

    // Approving prints the request's notice; "Goce Lote" shows who is on
    // vacation in the department that month and prints their notices.
    void noticesAndDepartmentView()
    {
        const QString temp = QDir::tempPath() + u"/nomivar-ledger-gui-%1"_s.arg(QCoreApplication::applicationPid());
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(qputenv("TEMP", temp.toLocal8Bit()));
        configureNotice(true);
        const int codemp = employee(u"VARGAS, VILMA"_s);
        db::Session clerk = m_db->session({14, 15});
        const int other = employee(u"ARANA, ALBA"_s);
        personnel::approveVacation(clerk, personnel::requestVacation(clerk, other, QDate(2027, 5, 10), 2));

        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        QStringList opened;
        w->setDocumentOpener([&](const QString &path) { opened << readLatin1(path); });
        w->activate();
        QVERIFY(w->showEmployee(codemp));
        auto *page = w->findChild<personnel::VacationsPage *>();
        openTab(w, page);
        page->fromBox()->setDate(QDate(2027, 5, 3));
        typeInto(page->daysBox(), u"3"_s);
        QTest::mouseClick(page->requestButton(), Qt::LeftButton);
        QCOMPARE(page->requests()->model()->rowCount(), 1);
        clickRow(page->requests(), 0);
        QTest::mouseClick(page->approveButton(), Qt::LeftButton);
        QVERIFY2(page->message()->text().endsWith(u"Formato de goce de vacaciones de la solicitud %1 generado."_s.arg(cell(page->requests(), 0, 0))),
                 qPrintable(page->message()->text()));
        QCOMPARE(opened.size(), 1);
        QVERIFY2(opened[0].contains(u"gozar\\'e1 de 3 d\\'edas h\\'e1biles de vacaciones del a\\'f1o 2022 a partir del 03/05/2027"_s), qPrintable(opened[0]));
        clickRow(page->requests(), 0);
        QTest::mouseClick(page->printButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1], opened[0]);

        QAction *lote = nullptr;
        for (QAction *a : w->toolBar()->actions())
            if (a->objectName() == u"goceLote"_s)
                lote = a;
        QVERIFY(lote);
        QTest::mouseClick(w->toolBar()->widgetForAction(lote), Qt::LeftButton);
        auto *view = w->findChild<personnel::DepartmentVacationsDialog *>();
        QVERIFY(view && view->isVisible());
        // The loaded employee's department is the one proposed.
        QCOMPARE(view->departmentBox()->currentText(), u"TALLER"_s);
        // The list follows the month chosen, without "Mostrar".
        view->monthBox()->setDate(QDate(2027, 5, 1));
        QCOMPARE(view->list()->model()->rowCount(), 2);
        QCOMPARE(cell(view->list(), 0, 1), u"ARANA, ALBA"_s);
        QCOMPARE(cell(view->list(), 0, 5), u"12/05/2027"_s);
        QCOMPARE(cell(view->list(), 1, 0), u"TALLER"_s);
        QCOMPARE(cell(view->list(), 1, 1), u"VARGAS, VILMA"_s);
        QCOMPARE(cell(view->list(), 1, 2), u"03/05/2027"_s);
        QTest::mouseClick(view->printButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 3);
        QVERIFY2(opened[2].contains(u"{\\b VARGAS, VILMA}"_s) && opened[2].contains(u"{\\b ARANA, ALBA}"_s) && opened[2].contains(u"\\page"_s),
                 qPrintable(opened[2]));
        QVERIFY(opened[2].contains(u"a partir del 10/05/2027"_s));

        view->monthBox()->setDate(QDate(2027, 6, 1));
        QTest::mouseClick(view->showButton(), Qt::LeftButton);
        QCOMPARE(view->list()->model()->rowCount(), 0);
        QCOMPARE(view->message()->text(), u"Nadie tiene vacaciones en 06/2027."_s);
        configureNotice(false);
        QDir(temp).removeRecursively();
    }

    // A long message keeps the page one line high: the window needs no more
    // room than before, and the area shows no scroll bar at 1366x768.
    void longMessageKeepsThePageSize()
    {
        configureNotice(false);
        const int codemp = employee(u"LARGO, MENSAJE"_s);
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->showEmployee(codemp));
        auto *page = w->findChild<personnel::VacationsPage *>();
        openTab(w, page);
        m_area->resize(1366, 768);
        QCoreApplication::processEvents();
        const QSize before = w->minimumSizeHint();
        page->fromBox()->setDate(QDate(2027, 8, 2));
        typeInto(page->daysBox(), u"2"_s);
        QTest::mouseClick(page->requestButton(), Qt::LeftButton);
        clickRow(page->requests(), 0);
        QTest::mouseClick(page->approveButton(), Qt::LeftButton);
        const QString text = page->message()->text();
        QVERIFY2(text.endsWith(personnel::msg::noNoticeTemplate()), qPrintable(text));
        QVERIFY(page->message()->fontMetrics().horizontalAdvance(text) > page->message()->width());
        QCoreApplication::processEvents();
        QCOMPARE(w->minimumSizeHint().height(), before.height());
        QVERIFY(w->minimumSizeHint().width() <= 1366);
        auto *scroll = m_area->findChild<QScrollArea *>(u"childScroll"_s);
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        m_area->resize(1300, 800);
    }

    void loansTab()
    {
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->showEmployee(m_codemp));
        auto *page = w->findChild<payroll::LoansPage *>();
        QVERIFY(page);
        QCOMPARE(w->tabs()->tabText(w->tabs()->indexOf(page)), u"Préstamos"_s);
        openTab(w, page);

        typeInto(page->amountBox(), u"1200"_s);
        typeInto(page->installmentsBox(), u"4"_s);
        page->firstMonthBox()->setDate(QDate(2027, 1, 1));
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        QCOMPARE(page->loans()->model()->rowCount(), 1);
        const int id = cell(page->loans(), 0, 0).toInt();
        QCOMPARE(page->message()->text(), u"Préstamo %1 registrado."_s.arg(id));
        QCOMPARE(cell(page->loans(), 0, 3), u"300.00"_s);

        clickRow(page->loans(), 0);
        QCOMPARE(page->schedule()->model()->rowCount(), 4);
        QCOMPARE(cell(page->schedule(), 0, 1), u"01/2027"_s);

        typeInto(page->paymentBox(), u"300"_s);
        QTest::mouseClick(page->payButton(), Qt::LeftButton);
        QCOMPARE(cell(page->loans(), 0, 6), u"900.00"_s);
        QCOMPARE(page->schedule()->model()->rowCount(), 4);
        QCOMPARE(cell(page->schedule(), 0, 6), u"abono"_s);
        QCOMPARE(payroll::requireLoan(m_db->db(), id).balance(), 900.0);

        // More than the balance is refused.
        typeInto(page->paymentBox(), u"1000"_s);
        QTest::mouseClick(page->payButton(), Qt::LeftButton);
        QCOMPARE(page->message()->text(), u"El abono de Q 1,000.00 es mayor que el saldo de Q 900.00."_s);
    }
};

QTEST_MAIN(TstLedgerWindows)
#include "tst_ledger_windows.moc"
