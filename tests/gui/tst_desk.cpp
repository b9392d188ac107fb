// The application as a clerk uses it at the desk, through the main window
// logged in on the test server: clicking into amount and date boxes and
// typing, closing windows with unsaved changes, the payroll line grid
// keeping its line, and every window fitting a 1366x768 screen.
#include "admin/widgets/adminwindows.h"
#include "admin/widgets/companywindow.h"
#include "admin/widgets/userswindow.h"
#include "personnel/widgets/pickers.h"
#include "app/widgets/mainwindow.h"
#include "db/core/connection.h"
#include "db/core/users.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/widgets/payrolldialogs.h"
#include "payroll/widgets/payrolllineeditor.h"
#include "payroll/widgets/payrollwindow.h"
#include "personnel/widgets/personnelwindow.h"
#include "personnel/widgets/unitwindows.h"
#include "tests/support/clicks.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/language.h"
#include "ui/widgets/sessiondata.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace nomivar;
using namespace Qt::StringLiterals;
using test::whenModal;
using State = db::Dataset::State;
using test::clickInto;

namespace {

// Answers the question asked on closing with `button`, noting its text.
void answerQuestion(QString *text, QMessageBox::StandardButton button)
{
    whenModal([text, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, "a message box was expected");
        *text = box->text();
        box->button(button)->click();
    });
}

} // namespace

// Answers any message box left open (a refusal the test did not expect)
// so a failing test fails instead of hanging, and keeps its text.
class StrayMessages : public QObject
{
public:
    StrayMessages()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box == m_seen) {
                texts << box->text();
                box->done(QMessageBox::Cancel);
                m_seen = nullptr;
                return;
            }
            m_seen = box;
        });
        m_timer.start(700);
    }
    QStringList texts;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_seen;
};

class TestDesk : public QObject
{
    Q_OBJECT
    std::unique_ptr<StrayMessages> m_stray;
    QTemporaryDir m_temp;
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::MainWindow> m_main;
    int m_employee = 0;
    int m_idpla = 0;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }

    int newEmployee()
    {
        return db::exec(db(), u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Laborando, codcategoria)"
                              " select 'NUEVO, NUEVA', 'NUEVA', 'NUEVO', DEPTO, PUESTO, PUESTOJEFE, 0, 1, 3 from pers where CODEMP = ?"_s,
                        {m_employee})
            .lastInsertId()
            .toInt();
    }

    template <class W>
    W *open(const QString &action)
    {
        m_main->action(action)->trigger();
        auto *w = qobject_cast<W *>(m_main->childArea()->stack()->currentWidget());
        return w;
    }
    personnel::PersonnelWindow *personnelWindow(int code)
    {
        auto *w = open<personnel::PersonnelWindow>(u"Personal"_s);
        if (w && code > 0)
            w->showEmployee(code);
        return w;
    }
    payroll::PayrollWindow *payrollWindow()
    {
        auto *w = open<payroll::PayrollWindow>(u"Planillas"_s);
        if (w && w->idpla() != m_idpla)
            w->openPayroll(m_idpla);
        return w;
    }
    void closeAllWindows()
    {
        for (ui::ChildWindow *w : m_main->childArea()->children()) {
            for (ui::DataSource *s : w->unsavedSources())
                s->cancel();
            w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TEMP", m_temp.path().toUtf8());
        // As the program starts.
        ui::applyLanguage(qApp, u"es_GT"_s);
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        db::createUser(db(), u"prog"_s, u"Programadora"_s, u"clave-prog"_s, true);
        db::exec(db(), u"insert into datos (RazonSocial, nit, AltoLineaLibroSalarios, NumeroLineasLibroSalarios) "
                       "values ('Comercial El Quetzal', '1234567-8', 30, 40)"_s);
        const int dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('VENTAS', 1)"_s).lastInsertId().toInt();
        const int pos = db::exec(db(), u"insert into pts (Puesto, Orden) values ('VENDEDOR', 1)"_s).lastInsertId().toInt();
        const char *names[] = {"ALVAREZ, ANA", "BARRIOS, BETO", "CASTILLO, CARLA", "DIAZ, DORA", "ESTRADA, ELSA", "FUENTES, FIDEL"};
        for (const char *name : names)
            m_employee = db::exec(db(),
                                  u"insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Sueldos, Bonificacion, DescLey,"
                                  " otBonificacion, caja_ahorro, PerBase, PerTrab, Laborando, codcategoria, Genero, FechaIngreso)"
                                  " values (?, 'X', 'Y', ?, ?, ?, 0, 0, 0, 0, 0, 30, 30, 1, 3, 'M', '2020-01-02')"_s,
                                  {QString::fromUtf8(name), dept, pos, pos})
                             .lastInsertId()
                             .toInt();
        db::exec(db(), u"update pers set Sueldos = 3000, Bonificacion = 250 where CODEMP <> ?"_s, {m_employee});

        m_datos = std::make_unique<ui::SessionData>();
        m_main = std::make_unique<ui::MainWindow>(m_datos.get());
        const auto p = test::serverParams();
        m_main->setAccounts({{p.user, p.password}});
        admin::registerAdminWindows(*m_main);
        payroll::installPayrollWindows(*m_main);
        personnel::registerPersonnelWindows(*m_main);
        m_main->resize(1366, 768);
        m_main->show();
        db::LoginRequest r;
        r.server = p.host;
        r.port = QString::number(p.port);
        r.database = m_db->name();
        r.userCode = u"prog"_s;
        r.password = u"clave-prog"_s;
        QCOMPARE(m_main->loginWith(r), db::LoginStatus::Open);

        db::Session &session = m_datos->session();
        m_idpla = payroll::createPayroll(session, u"SALARIOS"_s, QDate(2026, 3, 31));
        payroll::generatePayroll(session, m_idpla, payroll::GenerationPeriod::Monthly);
        QVERIFY(value(u"select count(*) from detpla where PLAID = ?"_s, {m_idpla}).toInt() >= 5);
    }

    void init() { m_stray = std::make_unique<StrayMessages>(); }

    void cleanup()
    {
        const QStringList stray = m_stray->texts;
        m_stray.reset();
        if (m_main)
            closeAllWindows();
        QVERIFY2(stray.isEmpty(), qPrintable(u"unexpected message: "_s + stray.join(u" | "_s)));
    }

    void cleanupTestCase()
    {
        m_main.reset();
        m_datos.reset();
        m_db.reset();
    }

    // A click before "0.00" and 3500 typed must store 3500, not 35,000.
    void clickedAmountBoxTakesTheTypedValue_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");    // statement reading the value back
        QTest::addColumn<double>("expected");
        const QString pers = u"select %1 from pers where CODEMP = ?"_s;
        QTest::newRow("personnel: Salario mensual") << u"personal"_s << u"Sueldos"_s << u"3500"_s << pers.arg(u"Sueldos"_s) << 3500.0;
        QTest::newRow("personnel: Bonificación") << u"personal"_s << u"Bonificacion"_s << u"250"_s << pers.arg(u"Bonificacion"_s)
                                                 << 250.0;
        QTest::newRow("personnel: Periodos días base") << u"personal"_s << u"PerBase"_s << u"15"_s << pers.arg(u"PerBase"_s) << 15.0;
        QTest::newRow("payroll: IGSS laboral %") << u"planilla"_s << u"PorLabIGSS"_s << u"4.5"_s
                                                 << u"select PorLabIGSS from pla where IDPLA = ?"_s << 4.5;
        QTest::newRow("line editor: Sueldo Base") << u"recibo"_s << u"iBase"_s << u"3500"_s
                                                  << u"select iBase from detpla where PLAID = ? order by DETPLAID limit 1"_s << 3500.0;
        QTest::newRow("line editor: Bonificación") << u"recibo"_s << u"iBonifi"_s << u"250"_s
                                                   << u"select iBonifi from detpla where PLAID = ? order by DETPLAID limit 1"_s << 250.0;
        QTest::newRow("settings: alto de línea") << u"config"_s << u"AltoLineaLibroSalarios"_s << u"25"_s
                                                 << u"select AltoLineaLibroSalarios from datos"_s << 25.0;
    }
    void clickedAmountBoxTakesTheTypedValue()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(double, expected);
        if (window == u"personal") {
            auto *w = personnelWindow(m_employee);
            QVERIFY(w);
            w->tabs()->setCurrentIndex(1);   // "Información laboral"
            QWidget *box = w->editor(field);
            QVERIFY(box);
            clickInto(box);
            QTest::keyClicks(box, typed);
            QCOMPARE(w->pers()->state(), State::Edit);
            w->action(u"save"_s)->trigger();
            QCOMPARE(value(stored, {m_employee}).toDouble(), expected);
        } else if (window == u"planilla") {
            auto *w = payrollWindow();
            QVERIFY(w);
            w->showPage(payroll::PayrollWindow::Configuracion);
            QWidget *box = w->headerField(field);
            QVERIFY(box);
            clickInto(box);
            QTest::keyClicks(box, typed);
            w->action(u"save"_s)->trigger();
            QCOMPARE(value(stored, {m_idpla}).toDouble(), expected);
        } else if (window == u"recibo") {
            auto *w = payrollWindow();
            QVERIFY(w);
            w->showPage(payroll::PayrollWindow::Recibos);
            w->setCurrentLine(0);
            const int detplaid = w->lines()->value(u"DETPLAID"_s).toInt();
            QVERIFY(detplaid == value(u"select min(DETPLAID) from detpla where PLAID = ?"_s, {m_idpla}).toInt());
            bool done = false;
            whenModal([&](QWidget *m) {
                auto *editor = qobject_cast<payroll::PayrollLineEditor *>(m);
                QVERIFY(editor);
                QLineEdit *box = editor->edit(field);
                QVERIFY(box);
                clickInto(box);
                QTest::keyClicks(box, typed);
                QTest::mouseClick(editor->okButton(), Qt::LeftButton);
                done = true;
            });
            QTableView *grid = w->lineGrid();
            QVERIFY(grid->isVisible());
            const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QVERIFY(done);
            QCOMPARE(value(stored, {m_idpla}).toDouble(), expected);
        } else {
            auto *w = open<admin::SettingsWindow>(u"ConfigVarias"_s);
            QVERIFY(w);
            clickInto(w->lineHeight());
            QTest::keyClicks(w->lineHeight(), typed);
            w->action(u"save"_s)->trigger();
            QCOMPARE(value(stored).toDouble(), expected);
        }
    }

    // Dates are typed as the clerk writes them, with or without separators,
    // into empty boxes too; an empty box stays NULL until something is typed.
    void datesAreTypedIntoEmptyBoxes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("new employee: birth date, bare digits") << u"personal"_s << u"fechaNacimiento"_s << u"30112026"_s
                                                               << QDate(2026, 11, 30);
        QTest::newRow("employee: contract date, slashes") << u"personal"_s << u"FechaContrato"_s << u"30/11/2026"_s
                                                          << QDate(2026, 11, 30);
        QTest::newRow("employee: contract date, March") << u"personal"_s << u"FechaContrato"_s << u"15/03/2026"_s
                                                        << QDate(2026, 3, 15);
        QTest::newRow("employee: end of contract, dashes") << u"personal"_s << u"FechaFin"_s << u"30-11-2026"_s
                                                           << QDate(2026, 11, 30);
        QTest::newRow("employee: hiring date, short year") << u"personal"_s << u"FechaIngreso"_s << u"30/11/26"_s
                                                           << QDate(2026, 11, 30);
        QTest::newRow("payroll: Bono/Aguinaldo from, slashes") << u"planilla"_s << u"bono_fecha_inicial"_s << u"30/11/2026"_s
                                                               << QDate(2026, 11, 30);
        QTest::newRow("payroll: Bono/Aguinaldo to, bare digits") << u"planilla"_s << u"bono_fecha_final"_s << u"30112026"_s
                                                                 << QDate(2026, 11, 30);
        QTest::newRow("payroll: Bono/Aguinaldo to, short year") << u"planilla"_s << u"bono_fecha_final"_s << u"1/3/26"_s
                                                                << QDate(2026, 3, 1);
    }
    void datesAreTypedIntoEmptyBoxes()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        QDateEdit *box = nullptr;
        QString read;
        QVariant key;
        ui::RecordWindow *w = nullptr;
        db::Dataset *ds = nullptr;
        if (window == u"personal") {
            auto *pw = personnelWindow(0);
            QVERIFY(pw);
            // A new employee: names, place and pay given, no dates yet.
            key = newEmployee();
            db::exec(db(), u"update pers set FechaIngreso = null where CODEMP = ?"_s, {key});
            QVERIFY(pw->showEmployee(key.toInt()));
            pw->tabs()->setCurrentIndex(field == u"fechaNacimiento" ? 0 : 1);
            box = qobject_cast<QDateEdit *>(pw->editor(field));
            read = u"select %1 from pers where CODEMP = ?"_s.arg(field);
            w = pw;
            ds = pw->pers();
        } else {
            auto *pw = payrollWindow();
            QVERIFY(pw);
            pw->showPage(payroll::PayrollWindow::Configuracion);
            db::exec(db(), u"update pla set bono_fecha_inicial = null, bono_fecha_final = null where IDPLA = ?"_s, {m_idpla});
            pw->refreshRecords();
            box = qobject_cast<QDateEdit *>(pw->headerField(field));
            read = u"select %1 from pla where IDPLA = ?"_s.arg(field);
            key = m_idpla;
            w = pw;
            ds = pw->header();
        }
        QVERIFY(box);
        QVERIFY(value(read, {key}).isNull());
        QCOMPARE(box->text().trimmed(), QString());

        // Saving something else keeps the empty date NULL.
        QCOMPARE(ds->state(), State::Browse);
        QVERIFY(value(read, {key}).isNull());

        clickInto(box);
        QTest::keyClicks(box, typed);
        // A short year may go on; leaving the box reads what was typed.
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->date(), expected);
        QCOMPARE(box->text(), expected.toString(u"dd/MM/yyyy"_s));
        QCOMPARE(ds->state(), State::Edit);
        w->action(u"save"_s)->trigger();
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(value(read, {key}).toDate(), expected);

        // A box with a date takes a new one typed over it, slashes and all.
        clickInto(box);
        QTest::keyClicks(box, u"01/02/2023"_s);
        QCOMPARE(box->date(), QDate(2023, 2, 1));
        w->action(u"save"_s)->trigger();
        QCOMPARE(value(read, {key}).toDate(), QDate(2023, 2, 1));

        // Without separators too.
        clickInto(box);
        QTest::keyClicks(box, u"01022025"_s);
        w->action(u"save"_s)->trigger();
        QCOMPARE(value(read, {key}).toDate(), QDate(2025, 2, 1));
    }

    // A dialog's date boxes take typed dates too: the Bono 14 period.
    void datesAreTypedIntoDialogs()
    {
        auto *w = payrollWindow();
        QVERIFY(w);
        payroll::BonusPeriodDialog d(w->headerSource(), w);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QApplication::setActiveWindow(&d);
        clickInto(d.fechaInicial());
        QTest::keyClicks(d.fechaInicial(), u"01-07-25"_s);
        QTest::keyClick(d.fechaInicial(), Qt::Key_Tab);
        clickInto(d.fechaFinal());
        QTest::keyClicks(d.fechaFinal(), u"30062026"_s);
        QCOMPARE(d.fechaInicial()->date(), QDate(2025, 7, 1));
        QCOMPARE(d.fechaFinal()->date(), QDate(2026, 6, 30));
        QString said;
        test::answerBox(&said);
        clickInto(d.fechaFinal());
        QTest::keyClicks(d.fechaFinal(), u"31/06/2026"_s);
        QTRY_VERIFY(!said.isEmpty());
        QCOMPARE(d.fechaFinal()->date(), QDate(2026, 6, 30));
        d.reject();
    }

    // A date that does not exist, or is not written whole, is refused with a
    // message: the box keeps its date and nothing is stored.
    void invalidTypedDatesAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("31 February") << u"31/02/2026"_s;
        QTest::newRow("month 13") << u"01132026"_s;
        QTest::newRow("day and month only") << u"30/11"_s;
        QTest::newRow("seven digits") << u"3011202"_s;
    }
    void invalidTypedDatesAreRefused()
    {
        QFETCH(QString, typed);
        auto *w = personnelWindow(0);
        QVERIFY(w);
        const int code = newEmployee();
        db::exec(db(), u"update pers set FechaContrato = '2024-05-10' where CODEMP = ?"_s, {code});
        QVERIFY(w->showEmployee(code));
        w->tabs()->setCurrentIndex(1);
        auto *box = qobject_cast<QDateEdit *>(w->editor(u"FechaContrato"_s));
        QVERIFY(box);
        QCOMPARE(box->date(), QDate(2024, 5, 10));
        clickInto(box);
        QString message;
        test::answerBox(&message);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!message.isEmpty());
        QVERIFY2(message.contains(typed), qPrintable(message));
        QCOMPARE(box->date(), QDate(2024, 5, 10));
        QCOMPARE(box->text(), u"10/05/2024"_s);
        QCOMPARE(w->pers()->state(), State::Browse);
        QCOMPARE(value(u"select FechaContrato from pers where CODEMP = ?"_s, {code}).toDate(), QDate(2024, 5, 10));
    }

    void emptyDateStaysNullWhenTheRecordIsSaved()
    {
        auto *w = personnelWindow(0);
        QVERIFY(w);
        const int code = newEmployee();
        QVERIFY(w->showEmployee(code));
        w->tabs()->setCurrentIndex(1);
        QWidget *salary = w->editor(u"Sueldos"_s);
        clickInto(salary);
        QTest::keyClicks(salary, u"2000"_s);
        w->action(u"save"_s)->trigger();
        QCOMPARE(value(u"select Sueldos from pers where CODEMP = ?"_s, {code}).toDouble(), 2000.0);
        for (const char *field : {"fechaNacimiento", "FechaFin", "FechaContrato"})
            QVERIFY2(value(u"select %1 from pers where CODEMP = ?"_s.arg(QLatin1StringView(field)), {code}).isNull(), field);
    }

    void calendarOpensAtTodayInSpanish()
    {
        auto *w = payrollWindow();
        QVERIFY(w);
        w->showPage(payroll::PayrollWindow::Configuracion);
        db::exec(db(), u"update pla set bono_fecha_inicial = null where IDPLA = ?"_s, {m_idpla});
        w->refreshRecords();
        auto *box = qobject_cast<QDateEdit *>(w->headerField(u"bono_fecha_inicial"_s));
        QVERIFY(box && box->calendarPopup());
        QCalendarWidget *calendar = box->calendarWidget();
        // The arrow at the box's right end opens it.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 6, box->height() / 2));
        QTRY_VERIFY(calendar->isVisible());
        const QDate today = QDate::currentDate();
        QCOMPARE(calendar->yearShown(), today.year());
        QCOMPARE(calendar->monthShown(), today.month());
        QCOMPARE(calendar->locale().monthName(3, QLocale::LongFormat).toLower(), u"marzo"_s);
        // Today stands out from the other days.
        QCOMPARE(calendar->dateTextFormat(today).fontWeight(), int(QFont::Bold));
        QCOMPARE(calendar->dateTextFormat(today.addDays(1)).fontWeight(), calendar->dateTextFormat(today.addDays(2)).fontWeight());
        QVERIFY(calendar->dateTextFormat(today.addDays(1)).fontWeight() != int(QFont::Bold));
        calendar->window()->hide();
        QCOMPARE(w->header()->state(), State::Browse);
    }

    void closingAWindowWithChangesAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<double>("stored");
        QTest::newRow("Sí saves") << int(QMessageBox::Yes) << true << 4100.0;
        QTest::newRow("No drops the change") << int(QMessageBox::No) << true << 0.0;
        QTest::newRow("Cancelar keeps the window") << int(QMessageBox::Cancel) << false << 0.0;
    }
    void closingAWindowWithChangesAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(double, stored);
        db::exec(db(), u"update pers set Sueldos = 0 where CODEMP = ?"_s, {m_employee});
        auto *w = personnelWindow(m_employee);
        QVERIFY(w);
        w->tabs()->setCurrentIndex(1);
        QWidget *salary = w->editor(u"Sueldos"_s);
        clickInto(salary);
        QTest::keyClicks(salary, u"4100"_s);
        QCOMPARE(w->pers()->state(), State::Edit);

        const QString caption = w->windowTitle();
        const QPointer<QWidget> window(w);
        QString asked;
        answerQuestion(&asked, QMessageBox::StandardButton(answer));
        // The tab's close button, as the clerk closes it.
        ui::ChildArea *area = m_main->childArea();
        const int tab = area->tabBar()->currentIndex();
        emit area->tabBar()->tabCloseRequested(tab);
        QTRY_COMPARE(asked, u"¿Desea guardar los cambios?"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(area->childByCaption(caption) == nullptr, closed);
        QCOMPARE(window.isNull(), closed);
        QCOMPARE(value(u"select Sueldos from pers where CODEMP = ?"_s, {m_employee}).toDouble(), stored);
        if (!closed)
            QCOMPARE(w->pers()->state(), State::Edit);
    }

    void closingTheMainWindowCanBeCancelled()
    {
        auto *w = personnelWindow(m_employee);
        QVERIFY(w);
        w->tabs()->setCurrentIndex(1);
        QWidget *salary = w->editor(u"Sueldos"_s);
        clickInto(salary);
        QTest::keyClicks(salary, u"1"_s);
        QString asked;
        answerQuestion(&asked, QMessageBox::Cancel);
        QVERIFY(!m_main->close());
        QCOMPARE(asked, u"¿Desea guardar los cambios?"_s);
        QVERIFY(m_main->isVisible());
        QVERIFY(!m_main->databaseLine().isEmpty());
        QCOMPARE(w->pers()->state(), State::Edit);
    }

    // Saving a line in the line editor leaves the grid on that line.
    void lineGridKeepsItsLineAfterSave()
    {
        auto *w = payrollWindow();
        QVERIFY(w);
        w->showPage(payroll::PayrollWindow::Recibos);
        QTableView *grid = w->lineGrid();
        const int rows = grid->model()->rowCount();
        QVERIFY(rows >= 5);
        const QModelIndex fourth = grid->model()->index(3, 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(fourth).center());
        const int detplaid = w->lines()->value(u"DETPLAID"_s).toInt();
        auto *counter = w->lineDataGrid()->findChild<QLabel *>(u"recordCounter"_s);
        QCOMPARE(counter->text(), u"  Registro: 4/%1"_s.arg(rows));

        bool done = false;
        whenModal([&](QWidget *m) {
            auto *editor = qobject_cast<payroll::PayrollLineEditor *>(m);
            QVERIFY(editor);
            QLineEdit *box = editor->edit(u"iOtrosIng"_s);
            clickInto(box);
            QTest::keyClicks(box, u"75"_s);
            QTest::mouseClick(editor->okButton(), Qt::LeftButton);
            done = true;
        });
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(done);
        QCOMPARE(value(u"select iOtrosIng from detpla where DETPLAID = ?"_s, {detplaid}).toDouble(), 75.0);
        QCOMPARE(w->lines()->value(u"DETPLAID"_s).toInt(), detplaid);
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(counter->text(), u"  Registro: 4/%1"_s.arg(rows));

        // So does the toolbar's refresh.
        w->refreshRecords();
        QCOMPARE(w->lines()->value(u"DETPLAID"_s).toInt(), detplaid);
        QCOMPARE(counter->text(), u"  Registro: 4/%1"_s.arg(rows));
    }

    // Every window opens inside a maximised main window on a 1366x768
    // screen, and nothing forces the main window bigger.
    void everyWindowFitsTheScreen()
    {
        const QSize screen(1366, 768);
        m_main->showNormal();
        m_main->resize(screen);
        QStringList opened;
        for (QAction *a : m_main->actions()) {
            const QString name = a->objectName();
            if (a->property("tag").toInt() >= 999 || name == u"Abrir" || name == u"CerrarBase" || !a->isEnabled())
                continue;
            const int before = int(m_main->childArea()->children().size());
            a->trigger();
            if (int(m_main->childArea()->children().size()) == before)
                continue;   // nothing registered behind it yet
            opened << name;
            QCoreApplication::processEvents();
            const QSize minimum = m_main->minimumSizeHint().expandedTo(m_main->minimumSize());
            QVERIFY2(minimum.width() <= screen.width() && minimum.height() <= screen.height(),
                     qPrintable(u"%1 needs %2x%3"_s.arg(name).arg(minimum.width()).arg(minimum.height())));
            QVERIFY2(m_main->width() <= screen.width() && m_main->height() <= screen.height(),
                     qPrintable(u"%1 grew the main window to %2x%3"_s.arg(name).arg(m_main->width()).arg(m_main->height())));
        }
        QVERIFY2(opened.contains(u"Planillas"_s) && opened.contains(u"Personal"_s) && opened.contains(u"Datos"_s),
                 qPrintable(opened.join(u", "_s)));
    }

    // Every child window opens at its top, whatever was opened before it:
    // the area scrolls only for the window shown, from its top left.
    void everyWindowOpensAtItsTop()
    {
        const QSize screen(1366, 768);
        m_main->showNormal();
        m_main->resize(screen);
        auto *scroll = m_main->childArea()->findChild<QScrollArea *>(u"childScroll"_s);
        QVERIFY(scroll);
        QStringList notAtTop, notInView;
        // Each action after Planillas, the tallest window.
        for (QAction *a : m_main->actions()) {
            const QString name = a->objectName();
            if (a->property("tag").toInt() >= 999 || name == u"Abrir" || name == u"CerrarBase" || !a->isEnabled())
                continue;
            m_main->action(u"Planillas"_s)->trigger();
            QCoreApplication::processEvents();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            const int before = int(m_main->childArea()->children().size());
            a->trigger();
            QCoreApplication::processEvents();
            if (name == u"Planillas" || int(m_main->childArea()->children().size()) == before)
                continue;   // the same window again; nothing registered behind it yet, or a dialog
            auto *current = m_main->childArea()->stack()->currentWidget();
            if (scroll->verticalScrollBar()->value() != 0)
                notAtTop << name;
            if (current->minimumSizeHint().height() > scroll->viewport()->height())
                notInView << u"%1 (%2 > %3)"_s.arg(name).arg(current->minimumSizeHint().height()).arg(scroll->viewport()->height());
        }
        QVERIFY2(notAtTop.isEmpty(), qPrintable(notAtTop.join(u", "_s)));
        QVERIFY2(notInView.isEmpty(), qPrintable(notInView.join(u", "_s)));
    }

    // Every grid keeps the clerk's layout under a name of its own, so a
    // colour scheme chosen today is there at the next start.
    void gridsKeepTheirLayoutUnderTheirOwnName()
    {
        personnel::EmployeeSearchDialog search(m_datos->session());
        admin::UserPicker users(m_datos->session());
        auto *w = payrollWindow();
        QVERIFY(w);
        const QList<DataGrid *> grids{search.dataGrid(), users.grid(), w->lineDataGrid()};
        QStringList names;
        for (DataGrid *g : grids) {
            QVERIFY2(g->nombreUnicoArchivo().startsWith(u"grid_"_s) && g->nombreUnicoArchivo().size() > 20,
                     qPrintable(g->nombreUnicoArchivo()));
            QVERIFY(g->guardaColumnasAutomatico());
            QVERIFY2(!names.contains(g->nombreUnicoArchivo()), qPrintable(g->nombreUnicoArchivo()));
            names << g->nombreUnicoArchivo();
        }

        w->showPage(payroll::PayrollWindow::Recibos);
        w->lineDataGrid()->setFormato(DataGrid::ftAZUL);
        closeAllWindows();
        auto *again = payrollWindow();
        QVERIFY(again);
        again->showPage(payroll::PayrollWindow::Recibos);
        QCOMPARE(again->lineDataGrid()->formato(), DataGrid::ftAZUL);
        again->lineDataGrid()->setFormato(DataGrid::ftNONE);
    }

    // With NOMIVAR_SCREENSHOT_DIR set: the main windows as a clerk sees them
    // on a 1366x768 screen, for the README and the manual.
    void screenshots_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file");
        QTest::newRow("payroll") << u"Planillas"_s << u"pantalla_planillas.png"_s;
        QTest::newRow("personnel") << u"Personal"_s << u"pantalla_personal.png"_s;
        QTest::newRow("users") << u"Usuarios"_s << u"pantalla_usuarios.png"_s;
        QTest::newRow("company") << u"Datos"_s << u"pantalla_empresa.png"_s;
    }
    void screenshots()
    {
        QFETCH(QString, action);
        QFETCH(QString, file);
        const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("NOMIVAR_SCREENSHOT_DIR no está definido");
        m_main->showNormal();
        m_main->resize(1366, 768);
        m_main->action(action)->trigger();
        if (auto *w = qobject_cast<payroll::PayrollWindow *>(m_main->childArea()->stack()->currentWidget())) {
            w->openPayroll(m_idpla);
            w->showPage(payroll::PayrollWindow::Recibos);
        }
        if (auto *w = qobject_cast<personnel::PersonnelWindow *>(m_main->childArea()->stack()->currentWidget()))
            w->showEmployee(m_employee);
        QCoreApplication::processEvents();
        QCOMPARE(m_main->size(), QSize(1366, 768));
        QVERIFY(m_main->grab().save(QDir(dir).filePath(file)));
    }
};

QTEST_MAIN(TestDesk)
#include "tst_desk.moc"
