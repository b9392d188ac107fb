// The print entries of the payroll window, the personnel window and the
// personnel list editor: what each refuses, and that each opens its report
// in the preview over the shipped layouts.
#include "db/core/connection.h"
#include "payroll/core/payrollheader.h"
#include "payroll/widgets/linelist.h"
#include "payroll/widgets/payrollwindow.h"
#include "personnel/widgets/personnellisteditor.h"
#include "personnel/widgets/personnelwindow.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/sessiondata.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;
using test::answerBox;

// Fixture shared by every test: one test database, one session, one child area, and the record ids
// made in initTestCase that the data rows choose among.
class TestReportPrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    // Holds the session every window in these tests is opened with.
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    // Ids of the March salaries payroll, the Bono 14 payroll and the empty June payroll, and of
    // the three employees.
    int m_salarios = 0, m_bono = 0, m_empty = 0, m_ana = 0, m_beto = 0, m_gone = 0;

    QSqlDatabase db() const { return m_db->db(); }
    db::Session &session() { return m_datos->session(); }
    // Runs a statement and returns its lastInsertId as an int, the key the new record was given.
    int insert(const QString &sql, const QVariantList &args = {}) { return db::exec(db(), sql, args).lastInsertId().toInt(); }
    // Inserts a payroll header of the given category, dated at the start of the given day, with
    // year and month taken from that date, fixed IGSS percentages and a fixed Bono 14 period.
    int payroll(const QString &category, const QDate &date)
    {
        return insert(u"insert into pla (FECHA, Anio, Mes, CODCATEGORIA, PorLabIGSS, PorPatIGSS, bono_fecha_inicial,"
                      " bono_fecha_final) values (?, ?, ?, ?, 4.83, 12.67, '2023-07-01', '2024-06-30')"_s,
                      {date.startOfDay(), date.year(), date.month(), category});
    }
    // Inserts a payroll line of 30 out of 30 days, with base, ordinary, gross, earned and net all
    // equal to ordi.
    void line(int pla, int emp, double ordi)
    {
        insert(u"insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, oOrdi, oBruto, Devengado, onet)"
               " values (?, ?, ?, 30, 30, ?, ?, ?, ?)"_s,
               {pla, emp, ordi, ordi, ordi, ordi, ordi});
    }
    // With NOMIVAR_SCREENSHOT_DIR set, the manual's picture of a preview.
    static void keepPicture(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
        // A failed save makes QVERIFY return from this helper only, not from the test that called
        // it.
        if (!dir.isEmpty())
            QVERIFY(w->grab().save(QDir(dir).filePath(name)));
    }
    // Closes a preview a print entry opened; false when none opened.
    static bool closed(QWidget *preview)
    {
        if (!preview)
            return false;
        preview->close();
        // Delivering the posted DeferredDelete events lets a preview deleted on close go away
        // before the next data row opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_datos = std::make_unique<ui::SessionData>();
        m_datos->session() = m_db->session({7, 8, 14, 15, 16});
        // The shipped layouts are copied beside this program.
        session().directorioArranque = QCoreApplication::applicationDirPath() + u"/"_s;
        m_area = std::make_unique<ui::ChildArea>();
        m_area->resize(1280, 760);
        // Replaces the company row with one where NumeroLineasLibroSalarios is 2; the salary book
        // test relies on this for sheets of two lines.
        db::exec(db(), u"delete from datos"_s);
        db::exec(db(), u"insert into datos (RazonSocial, NumeroLineasLibroSalarios) values ('EMPRESA DE PRUEBA', 2)"_s);
        const int dept = insert(u"insert into deptos (Departamento, orden) values ('VENTAS', 1)"_s);
        const int pts = insert(u"insert into pts (Puesto, Orden) values ('VENDEDOR', 1)"_s);
        auto employee = [&](const QString &name, int laborando) {
            return insert(u"insert into pers (nombres, DEPTO, PUESTO, Laborando, fechaNacimiento) values (?, ?, ?, ?, '1990-05-04')"_s,
                          {name, dept, pts, laborando});
        };
        // All three employees are active; m_gone is the one who is given no payroll lines.
        m_ana = employee(u"ALVAREZ, ANA"_s, 1);
        m_beto = employee(u"BARRIOS, BETO"_s, 1);
        m_gone = employee(u"CIFUENTES, CARLA"_s, 1);
        m_salarios = payroll(u"SALARIOS"_s, QDate(2024, 3, 31));
        line(m_salarios, m_ana, 3000);
        line(m_salarios, m_beto, 2500);
        // Ana has salary lines for March, April and May 2024, Beto only for March.
        line(payroll(u"SALARIOS"_s, QDate(2024, 4, 30)), m_ana, 3000);
        line(payroll(u"SALARIOS"_s, QDate(2024, 5, 31)), m_ana, 3100);
        // The July 2024 Bono 14 payroll holds one zero line for Ana.
        m_bono = payroll(u"BONO 14"_s, QDate(2024, 7, 15));
        line(m_bono, m_ana, 0);
        // A June 2024 payroll with no lines, used for the refusals.
        m_empty = payroll(u"SALARIOS"_s, QDate(2024, 6, 30));
    }
    void cleanupTestCase()
    {
        // Released in reverse order of creation: the area and its windows first, then the session,
        // then the database.
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void payrollEntries_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("payroll");
        QTest::addColumn<QString>("refusal");
        const QString none = payroll::msg::noPayroll();
        const QString notBono = u"La planilla seleccionada no es de BONO 14"_s;
        const char *sheets[] = {"Planilla de sueldos Formato 1", "Planilla de sueldos Formato 2", "Planilla de sueldos Formato 3",
                                "Planilla de sueldos agrupada por departamentos", "Planilla de sueldos agrupada por puestos",
                                "Imprimir todos los recibos de la planilla", "Imprimir Recibo seleccionado"};
        // Entries 0 to 6 each get two rows, 14 in all: they open on the salaries payroll and are
        // refused with the no-payroll message on the empty one.
        for (int i = 0; i < 7; ++i) {
            QTest::addRow("%s", sheets[i]) << i << u"salarios"_s << QString();
            QTest::addRow("%s, no lines", sheets[i]) << i << u"empty"_s << none;
        }
        // Entry 7 refuses a payroll that is not Bono 14; entry 8 opens even on the empty payroll.
        QTest::newRow("Bono 14 base") << 7 << u"bono"_s << QString();
        QTest::newRow("Bono 14 base of a salaries payroll") << 7 << u"salarios"_s << notBono;
        QTest::newRow("Bono 14 sheet") << 8 << u"bono"_s << QString();
        QTest::newRow("Bono 14 sheet of an empty payroll") << 8 << u"empty"_s << QString();
    }
    void payrollEntries()
    {
        QFETCH(int, entry);
        QFETCH(QString, payroll);
        QFETCH(QString, refusal);
        auto *w = new payroll::PayrollWindow(m_area.get(), session());
        // Maps the row's payroll name to its id: salarios, bono, and anything else to the empty
        // payroll.
        w->openPayroll(payroll == u"salarios" ? m_salarios : payroll == u"bono" ? m_bono : m_empty);
        QString shown;
        // The box is answered only when a refusal is expected.
        if (!refusal.isEmpty())
            answerBox(&shown);
        QWidget *preview = w->print(entry);
        if (refusal.isEmpty()) {
            // Entry 5, all receipts, gives the manual's picture of a preview.
            if (entry == 5 && preview)
                keepPicture(preview, u"reporte_vista_previa.png"_s);
            // closed() fails the row when print returned no preview.
            QVERIFY(closed(preview));
        } else {
            QVERIFY(!preview);
            QCOMPARE(shown, refusal);
        }
        w->close();
    }

    // The receipts of a filtered line list: the grid's own filter goes to
    // the report; a filter on a column the receipts lack is refused.
    void filteredReceipts()
    {
        auto *w = new payroll::PayrollWindow(m_area.get(), session());
        w->openPayroll(m_salarios);
        int nameColumn = -1, categoryColumn = -1;
        const auto &columns = payroll::lineGridColumns();
        // Columns are found by field name, so the test does not depend on the column order.
        for (int c = 0; c < columns.size(); ++c) {
            if (columns.at(c).field == u"bPersonal")
                nameColumn = c;
            if (columns.at(c).field == u"categoria")
                categoryColumn = c;
        }
        QVERIFY(nameColumn >= 0 && categoryColumn >= 0);
        // "alv" matches only ALVAREZ, ANA, and the receipts of the filtered list still open.
        w->lineDataGrid()->setFilterBoxText(nameColumn, u"alv"_s);
        QVERIFY(w->lineDataGrid()->isFilterActive());
        QVERIFY(closed(w->print(5)));
        w->lineDataGrid()->clearFilters();
        // A filter on the category column, which the receipts report does not carry, makes
        // print(5) refuse.
        w->lineDataGrid()->setFilterBoxText(categoryColumn, u"x"_s);
        QString shown;
        answerBox(&shown);
        QVERIFY(!w->print(5));
        // Named by the caption on the list, not by the field behind it.
        const QString caption = columns.at(categoryColumn).title;
        QVERIFY2(shown.contains(u"la columna \"%1\""_s.arg(caption)), qPrintable(shown));
        QVERIFY2(!shown.contains(u"categoria"_s), qPrintable(shown));
        w->close();
    }

    void personnelEntries_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("needsEmployee");
        QTest::newRow("record card") << u"Ficha del Empleado Seleccionado"_s << true;
        QTest::newRow("salary history") << u"Reporte de Historia Salarial Empleado Seleccionado"_s << true;
        QTest::newRow("book header") << u"Encabezado Libro de Salarios"_s << true;
        QTest::newRow("receipts of the employee") << u"Imprimir Todos los Recibos del Empleado"_s << true;
        QTest::newRow("birthdays") << u"Listado de Cumpleañeros (Solo personal activo)"_s << false;
        QTest::newRow("active") << u"Listado de Empleados Activos"_s << false;
        QTest::newRow("by position") << u"Listado de Personal Activo Ordenado por Puesto"_s << false;
        QTest::newRow("by department") << u"Listado de Personal Activo Ordenado por Departamentos con Salarios"_s << false;
        QTest::newRow("by department, no salaries") << u"Listado de Personal Activo Ordenado por Departamentos sin Salarios"_s << false;
    }
    void personnelEntries()
    {
        QFETCH(QString, title);
        QFETCH(bool, needsEmployee);
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        QString shown;
        if (needsEmployee) {
            answerBox(&shown);
            // With no employee shown, these titles refuse with the no-selection message.
            QVERIFY(!w->printReport(title));
            QCOMPARE(shown, u"No hay ningún registro seleccionado ..."_s);
        }
        QVERIFY(w->showEmployee(m_ana));
        QVERIFY(closed(w->printReport(title)));
        // m_gone has no payroll lines, so her receipts are refused with the no-payroll message.
        if (title == u"Imprimir Todos los Recibos del Empleado") {
            QVERIFY(w->showEmployee(m_gone));
            answerBox(&shown);
            QVERIFY(!w->printReport(title));
            QCOMPARE(shown, payroll::msg::noPayroll());
        }
        w->close();
    }

    void salaryBookButtons()
    {
        auto *w = new personnel::PersonnelListEditor(m_area.get(), m_datos.get());
        // Gives the row of the employees list that holds the given CODEMP, or -1 when no row does.
        auto row = [&](int code) {
            for (int r = 0; r < w->employees()->rowCount(); ++r)
                if (w->employees()->valueAt(r, u"CODEMP"_s).toInt() == code)
                    return r;
            return -1;
        };
        w->yearBox()->setValue(2024);
        // Triggers the editor's action found by its object name.
        auto trigger = [&](const char *name) { w->findChild<QAction *>(QString::fromLatin1(name))->trigger(); };
        QCOMPARE(w->findChild<QAction *>(u"libroLibro"_s)->toolTip(),
                 u"LIBRO DE SALARIOS:\n\nPrevisualizar libro completo del año seleccionado"_s);

        // An employee without lines in the year: each button refuses.
        w->grid()->setCurrentIndex(w->grid()->model()->index(row(m_gone), 0));
        QCOMPARE(w->payrollLines()->rowCount(), 0);
        // The first two messages are spelt "ningún" and the other three "ningun", and each is
        // compared exactly.
        const struct { const char *action; QString message; } refusals[] = {
            {"libroLinea", u"No hay ningún registro seleccionado ..."_s},
            {"libroMeses", u"No hay ningún registro seleccionado ..."_s},
            {"libroLibro", u"No hay ningun registro seleccionado ..."_s},
            {"libroFull", u"No hay ningun registro seleccionado ..."_s},
            {"libroActualizar", u"No hay ningun registro seleccionado ..."_s},
        };
        for (const auto &r : refusals) {
            QString shown;
            answerBox(&shown);
            trigger(r.action);
            QCOMPARE(shown, r.message);
        }

        // Ana's three salary lines of 2024 on sheets of two: 1, 2, 1 (her
        // Bono 14 line of July is the year's fourth).
        w->grid()->setCurrentIndex(w->grid()->model()->index(row(m_ana), 0));
        QCOMPARE(w->payrollLines()->rowCount(), 4);
        // Clears every stored line number, so libroActualizar numbers the lines again from the
        // start.
        db::exec(db(), u"update detpla set Linea = null"_s);
        trigger("libroActualizar");
        // Reads Ana's salary line numbers in line-id order, leaving out the Bono 14 payroll.
        QCOMPARE(db::scalar(db(), u"select group_concat(Linea order by DETPLAID) from detpla where PERSONAL = ? and PLAID <> ?"_s,
                            {m_ana, m_bono})
                     .toString(),
                 u"1,2,1"_s);
        trigger("libroLibro");
        // Each book action leaves its preview in lastPreview, and closed() fails when none opened.
        QVERIFY(closed(w->lastPreview));
        trigger("libroFull");
        QVERIFY(closed(w->lastPreview));
        trigger("libroEncabezado");
        QVERIFY(closed(w->lastPreview));

        // "Sel Meses.": cancelled, nothing; chosen, the lines list moves on
        // and the chosen months print.
        w->chooseMonths = [] { return ui::MonthChoice{}; };
        trigger("libroMeses");
        QVERIFY(!w->lastPreview);
        // With months 3 and 5 chosen and the flag set, the selected line moves down one row and a
        // preview opens.
        w->chooseMonths = [] { return ui::MonthChoice{u"3, 5,"_s, true}; };
        const int before = w->payrollLines()->currentRow();
        trigger("libroMeses");
        QCOMPARE(w->payrollLines()->currentRow(), before + 1);
        QVERIFY(closed(w->lastPreview));
        w->close();
    }
};

QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
