// The attendance windows as a clerk uses them: the clock import, the
// attendance report, the personnel window's attendance tabs, the review
// and the date repair.
#include "attendance/widgets/attendancereportwindow.h"
#include "attendance/widgets/attendancewindows.h"
#include "attendance/widgets/clockimportwindow.h"
#include "attendance/widgets/employeepunchtabs.h"
#include "attendance/widgets/punchreviewwindows.h"
#include "app/widgets/mainwindow.h"
#include "ui/widgets/dialogs.h"
#include "db/core/connection.h"
#include "db/core/guards.h"
#include "personnel/widgets/personnelwindow.h"
#include "personnel/widgets/recordgrid.h"
#include "reports/widgets/reportpreviewwindow.h"
#include "tests/support/clicks.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/sessiondata.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace nomivar;
using namespace nomivar::attendance;

namespace {

class Openers : public ui::WindowOpeners
{
public:
    QHash<QString, Opener> map;
    void setOpener(const QString &name, Opener opener) override { map.insert(name, std::move(opener)); }
    void addStartPanel(QWidget *panel) override { delete panel; }
};

void clickAction(QAction *action)
{
    for (QObject *o : action->associatedObjects())
        if (auto *bar = qobject_cast<QToolBar *>(o)) {
            QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
            return;
        }
    QFAIL("the action has no toolbar button");
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// With NOMIVAR_SCREENSHOT_DIR set, the README's pictures of the windows.
void screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name));
}

void typeInto(QWidget *w, const QString &text)
{
    QTest::mouseClick(w, Qt::LeftButton);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    QTest::keyClicks(w, text);
}

// The rows of a dataset the preview holds, as "field=value" texts of the
// fields asked for; fails when no preview opened.
QStringList previewRows(QWidget *preview, const QString &dataset, const QStringList &fields)
{
    auto *w = qobject_cast<reports::ReportPreviewWindow *>(preview);
    if (!w)
        return {QStringLiteral("<no se abrió la vista previa>")};
    const reports::ReportDataset *ds = w->report().data.dataset(dataset);
    if (!ds)
        return {QStringLiteral("<sin datos %1>").arg(dataset)};
    QStringList rows;
    for (int r = 0; r < ds->rows.size(); ++r) {
        QStringList values;
        for (const QString &f : fields)
            values << ds->value(r, f).toString();
        rows << values.join(QLatin1Char(' '));
    }
    return rows;
}

void closePreview(QWidget *preview)
{
    if (!preview)
        return;
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestAttendanceWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    QTemporaryDir m_temp;
    Openers m_openers;
    int m_depto = 0, m_ana = 0, m_beto = 0, m_carlos = 0;

    int count(const QString &sql, const QVariantList &v = {}) const { return db::scalar(m_db->db(), sql, v).toInt(); }
    int punch(int codemp, const QDate &d, const QTime &t, int event = 1)
    {
        return db::exec(m_db->db(),
                        QStringLiteral("insert into regingresos (Fecha, Hora, H, M, S, hmin, CodEmp, Evento, Maquina, FeIngreso) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, '1', '2024-04-01')"),
                        {QDateTime(d, QTime(0, 0)), QDateTime(QDate(1899, 12, 30), t), t.hour(), t.minute(), t.second(),
                         t.hour() * 60 + t.minute(), codemp, event})
            .lastInsertId()
            .toInt();
    }
    void useSession(const QList<int> &permissions)
    {
        m_datos->session() = m_db->session(permissions);
        // The shipped report layouts are copied beside this program.
        m_datos->session().directorioArranque = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        qputenv("TEMP", (m_temp.path() + QLatin1Char('/')).toLocal8Bit());
        m_db = std::make_unique<test::TestDb>();
        m_datos = std::make_unique<ui::SessionData>();
        useSession({9, 10, 14, 15, 16, 17});
        m_area = std::make_unique<ui::ChildArea>();
        // As in the main window: the area shows a background while empty.
        m_area->setBackground(new QWidget);
        m_area->resize(1300, 700);
        m_area->show();
        const QSqlDatabase d = m_db->db();
        m_depto = db::exec(d, QStringLiteral("insert into deptos (Departamento, CodRef) values ('VENTAS', 'V1')")).lastInsertId().toInt();
        db::exec(d, QStringLiteral("insert into deptos (Departamento, CodRef) values ('BODEGA', 'B2')"));
        m_ana = db::exec(d, QStringLiteral("insert into pers (nombres, nombre, apellido, DEPTO, Laborando, codmarcaje) values ('ALFA, ANA', 'ANA', 'ALFA', ?, 1, 123)"),
                         {m_depto})
                    .lastInsertId()
                    .toInt();
        m_beto = db::exec(d, QStringLiteral("insert into pers (nombres, nombre, apellido, DEPTO, Laborando, codmarcaje) values ('BETA, BETO', 'BETO', 'BETA', "
                                            "(select max(DEPTOID) from deptos), 1, 77)"))
                     .lastInsertId()
                     .toInt();
        // In Ana's department, without "ana" in the name.
        m_carlos = db::exec(d, QStringLiteral("insert into pers (nombres, nombre, apellido, DEPTO, Laborando, codmarcaje) values ('CRUZ, CARLOS', 'CARLOS', 'CRUZ', ?, 1, 55)"),
                            {m_depto})
                       .lastInsertId()
                       .toInt();
        registerAttendanceWindows(m_openers);
    }
    void init() { if (m_db) db::exec(m_db->db(), QStringLiteral("delete from regingresos")); }
    void cleanup()
    {
        if (m_area)
            m_area->closeAll();
        useSession({9, 10, 14, 15, 16, 17});
    }
    void cleanupTestCase()
    {
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void actionsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::newRow("import") << QStringLiteral("CargaRegistrosRelojes") << QStringLiteral("Carga de registros desde reloj");
        QTest::newRow("report") << QStringLiteral("ReportesMarcaje") << QStringLiteral("Reportes de marcaje");
        QTest::newRow("review") << QStringLiteral("RevisionRegIngresos") << QStringLiteral("Revisión de ingresos de registros");
        QTest::newRow("repair") << QStringLiteral("ReparacionDeFechas") << QStringLiteral("Reparación de fechas");
    }
    void actionsOpenTheirWindows()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QVERIFY(m_openers.map.contains(action));
        m_openers.map.value(action)(m_area.get(), m_datos.get());
        ui::ChildWindow *w = m_area->childByCaption(caption);
        QVERIFY(w);
        QVERIFY(w->isVisible());
    }

    void importWindow()
    {
        const ColumnMap saved{1, 3, 4, 0, 2, true, false};
        QVERIFY(writeColumnMap(columnMapPath(), saved));
        auto *w = new ClockImportWindow(m_area.get(), m_datos.get());
        w->activate();
        QCOMPARE(w->columnMap(), saved);

        QString said;
        test::answerBox(&said);
        clickAction(w->importAction());
        QCOMPARE(said, QStringLiteral("Primero cargue una hoja de datos por favor ..."));

        const QString path = m_temp.filePath(QStringLiteral("20240305.csv"));
        QFile::remove(path);
        QVERIFY(QFile::copy(QFINDTESTDATA("../fixtures/clock_reloj.csv"), path));
        const QByteArray before = hashOf(path);
        QVERIFY(w->loadFile(path));
        QCOMPARE(w->sheetView()->model()->rowCount(), 7);
        QCOMPARE(w->sheetView()->columnWidth(2), 150);
        QCOMPARE(w->sheetView()->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 240, 240));
        QVERIFY(!w->sheetView()->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(w->totalLabel()->text(), QStringLiteral("7 registros ..."));
        QCOMPARE(w->progressText()->text(), QStringLiteral("TOTAL REGISTROS: 7"));

        // The clerk ticks the event switch back on and imports.
        QTest::mouseClick(w->useEvent(), Qt::LeftButton);
        QVERIFY(w->useEvent()->isChecked());
        clickAction(w->importAction());
        QCOMPARE(hashOf(path), before);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 3);
        QCOMPARE(count(QStringLiteral("select max(Evento) from regingresos")), 2);
        QVERIFY(w->logPage()->toPlainText().contains(QStringLiteral("Ingresados: 3 de: 7")));
        QVERIFY(w->notFoundPage()->toPlainText().contains(QStringLiteral("Códigos No Encontrados: 3")));
        QVERIFY(!w->gauge()->isVisible());
        screenshot(m_area.get(), QStringLiteral("asistencia_carga.png"));

        // A check without storing leaves the table as it is.
        clickAction(w->checkAction());
        QVERIFY(w->logPage()->toPlainText().contains(QStringLiteral("Registros que ya se habían ingresado: 4")));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 3);

        // Escape during the import stops it; the summary is still written.
        db::exec(m_db->db(), QStringLiteral("delete from regingresos"));
        QTimer::singleShot(0, w, [w] { QTest::keyClick(w->sheetView(), Qt::Key_Escape); });
        w->sheetView()->setFocus();
        clickAction(w->importAction());
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);
        QVERIFY2(w->logPage()->toPlainText().contains(QStringLiteral("Ingresados: 0 de: 7")), qPrintable(w->logPage()->toPlainText()));

        // Closing keeps the map for the next time.
        w->columnBox(QStringLiteral("code"))->setValue(6);
        w->close();
        QCOMPARE(readColumnMap(columnMapPath()), (ColumnMap{6, 3, 4, 0, 2, true, true}));
    }

    // A file without a title line keeps its first punch; the window says
    // what it took the first line for, and the clerk can say otherwise.
    // An attlog file's exit (state 1) is stored as an exit, not as a late entry.
    void importWindowReadsTheFirstLine()
    {
        auto *w = new ClockImportWindow(m_area.get(), m_datos.get());
        w->activate();
        w->presetList()->setFocus();
        QTest::keyClick(w->presetList(), Qt::Key_Down);   // another export's columns
        QTest::keyClick(w->presetList(), Qt::Key_Up);     // the own clock's again
        QCOMPARE(w->columnMap(), clockPreset(QStringLiteral("reloj")).format.map);
        QCOMPARE(w->firstLineList()->currentText(), QStringLiteral("Detectar si es de títulos"));

        const QString plain = QFINDTESTDATA("../fixtures/clock_reloj_sin_titulos.csv");
        QVERIFY(w->loadFile(plain));
        QCOMPARE(w->sheetView()->model()->rowCount(), 7);
        QCOMPARE(w->sheetView()->model()->index(0, 1).data().toString(), QStringLiteral("00123"));
        QCOMPARE(w->logPage()->toPlainText(), QStringLiteral("Primera línea del archivo: un marcaje (el archivo no trae títulos); se importa."));

        w->firstLineList()->setFocus();
        QTest::keyClick(w->firstLineList(), Qt::Key_Down);   // "Títulos de columnas"
        QCOMPARE(w->sheetView()->model()->rowCount(), 6);
        QVERIFY(w->logPage()->toPlainText().contains(QStringLiteral("títulos de columnas, como se indicó")));
        QTest::keyClick(w->firstLineList(), Qt::Key_Up);     // detected again
        QCOMPARE(w->sheetView()->model()->rowCount(), 7);

        clickAction(w->importAction());
        QVERIFY2(w->logPage()->toPlainText().contains(QStringLiteral("Ingresados: 3 de: 7")), qPrintable(w->logPage()->toPlainText()));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where CodEmp = ? and hmin = 465"), {m_ana}), 1);

        // The attlog export has no titles and writes its states as codes.
        db::exec(m_db->db(), QStringLiteral("delete from regingresos"));
        QString asked;
        test::answerBox(&asked, QMessageBox::Ok);
        QVERIFY(w->loadFile(QFINDTESTDATA("../fixtures/clock_attlog.dat")));
        QCOMPARE(asked, QStringLiteral("Desea cerrar la hoja de datos que tiene abierta?"));
        w->presetList()->setFocus();
        QTest::keyClick(w->presetList(), Qt::Key_Down);      // attlog
        QCOMPARE(w->presetList()->currentData().toString(), QStringLiteral("attlog"));
        QCOMPARE(w->sheetView()->model()->rowCount(), 3);
        clickAction(w->importAction());
        QVERIFY2(w->logPage()->toPlainText().contains(QStringLiteral("Ingresados: 3 de: 3")), qPrintable(w->logPage()->toPlainText()));
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select H, M, Evento, tarde, minutos_atrasados from regingresos where CodEmp = ? order by hmin"),
                               {m_ana});
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1:%2 %3 %4 %5").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt()).arg(q.value(3).toInt()).arg(q.value(4).toInt());
        QCOMPARE(rows, (QStringList{QStringLiteral("7:2 1 1 2"), QStringLiteral("17:1 2 0 0")}));
        w->close();
    }

    // An import that waits for another one says so and leaves the window
    // working: Escape gives up; closing the window asks, stops the import
    // and then closes.
    void importWaitsForAnotherWithoutFreezing()
    {
        const QString holder = QStringLiteral("attendance-holder");
        {
            QSqlDatabase other = db::openConnection(m_db->params(), holder);
            db::Lease lease(other, importLeaseName(), 60);
            QVERIFY(lease.tryTake());
            auto guard = qScopeGuard([&] { lease.release(); });

            // The window opens with the column map of the export it reads
            // (a file that cannot be read is refused before any wait).
            QVERIFY(writeColumnMap(columnMapPath(), ColumnMap()));
            QPointer<ClockImportWindow> w = new ClockImportWindow(m_area.get(), m_datos.get());
            w->activate();
            QVERIFY(w->loadFile(QFINDTESTDATA("../fixtures/clock_reloj.csv")));
            QString waiting, said;
            QTimer::singleShot(700, w, [&] {
                waiting = w->progressText()->text() + QLatin1Char('|') + w->totalLabel()->text();
                test::answerBox(&said);
                QTest::keyClick(w->sheetView(), Qt::Key_Escape);
            });
            w->sheetView()->setFocus();
            clickAction(w->importAction());
            QVERIFY2(waiting.startsWith(QStringLiteral("ESPERANDO OTRA CARGA")) && waiting.contains(QStringLiteral("ESC para cancelar")),
                     qPrintable(waiting));
            QCOMPARE(said, importWaitCancelled());
            QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);
            QVERIFY(w->importAction()->isEnabled());

            // Closing meanwhile asks; "Sí" stops the import and the window goes.
            QString asked, stopped;
            QTimer::singleShot(500, w, [&] {
                test::whenModal([&](QWidget *m) {
                    auto *box = qobject_cast<QMessageBox *>(m);
                    QVERIFY(box);
                    asked = box->text();
                    test::answerBox(&stopped);
                    box->button(QMessageBox::Yes)->click();
                });
                w->close();
            });
            clickAction(w->importAction());
            QCOMPARE(asked, closeDuringImportQuestion());
            QCOMPARE(stopped, importWaitCancelled());
            QTRY_VERIFY(!m_area->childByCaption(QStringLiteral("Carga de registros desde reloj")));
            QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);

            // "Cerrar Base de Datos" meanwhile: the import window asks, and
            // the session closes once the import has stopped, saying why it
            // waits.
            ui::SessionData datos;
            datos.session() = m_db->session({9});
            ui::MainWindow main(&datos);
            main.show();
            QPointer<ClockImportWindow> inMain = new ClockImportWindow(main.childArea(), &datos);
            inMain->activate();
            QVERIFY(inMain->loadFile(QFINDTESTDATA("../fixtures/clock_reloj.csv")));
            QString waitText;
            bool closedAtOnce = true;
            asked.clear();
            stopped.clear();
            QTimer::singleShot(500, inMain, [&] {
                test::whenModal([&](QWidget *m) {
                    auto *box = qobject_cast<QMessageBox *>(m);
                    QVERIFY(box);
                    asked = box->text();
                    test::answerBox(&stopped);
                    box->button(QMessageBox::Yes)->click();
                });
                closedAtOnce = main.closeSession();
                if (QDialog *waiting = ui::wait::window())
                    waitText = waiting->findChild<QLabel *>(QStringLiteral("prompt"))->text();
            });
            clickAction(inMain->importAction());
            QVERIFY(!closedAtOnce);
            QCOMPARE(asked, closeDuringImportQuestion());
            QVERIFY2(waitText.contains(QStringLiteral("se está deteniendo")), qPrintable(waitText));
            QCOMPARE(stopped, importWaitCancelled());
            QTRY_VERIFY(!inMain);
            QTRY_VERIFY(main.childArea()->children().isEmpty());
            QTRY_VERIFY(!ui::wait::window());
            QTRY_VERIFY(!datos.session().db().isOpen());
        }
        db::closeConnection(holder);
    }

    // A file that is no clock export is refused as it loads, naming the
    // line and the limit; a record that cannot be read refuses the import
    // before anything is stored.
    void importWindowRefusesHostileFiles_data()
    {
        QTest::addColumn<QByteArray>("content");   // empty: /dev/zero
        QTest::addColumn<QString>("loadRefusal");  // empty: loads
        QTest::addColumn<QString>("importRefusal");
        QTest::newRow("/dev/zero") << QByteArray() << QStringLiteral("no es un archivo de texto: la línea 1 tiene un carácter de control (código 0)")
                                   << QString();
        QTest::newRow("20 MB of commas") << QByteArray(20 * 1024 * 1024, ',')
                                         << QStringLiteral("la línea 1 pasa de 4096 bytes, el largo máximo de una línea") << QString();
        QTest::newRow("record 2 cannot be read") << QByteArray("R,C,E,F,H\n1,123,1,05/03/2024,07:45\n1,123,2,05/03/2024,17h02\n") << QString()
                                                 << QStringLiteral("'17h02' no es una hora válida (registro 2).\n") + nothingStoredNote();
    }
    void importWindowRefusesHostileFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, loadRefusal);
        QFETCH(QString, importRefusal);
        QVERIFY(writeColumnMap(columnMapPath(), ColumnMap()));
        QString path = QStringLiteral("/dev/zero");
        if (!content.isEmpty()) {
            path = m_temp.filePath(QStringLiteral("hostil.csv"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        auto *w = new ClockImportWindow(m_area.get(), m_datos.get());
        w->activate();
        QString said;
        if (!loadRefusal.isEmpty())
            test::answerBox(&said);
        QCOMPARE(w->loadFile(path), loadRefusal.isEmpty());
        QVERIFY2(said.contains(loadRefusal), qPrintable(said));
        if (!importRefusal.isEmpty()) {
            test::answerBox(&said);
            clickAction(w->importAction());
            QCOMPARE(said, importRefusal);
        }
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos")), 0);
        w->close();
    }

    // A 100 MB file loads without holding it: the sheet shows its first
    // records and counts all, the window's memory grows by less than
    // 64 MB, and the import stores a punch from beyond the part shown.
    void importWindowShowsTheStartOfABigFile()
    {
        QVERIFY(writeColumnMap(columnMapPath(), ColumnMap()));
        const QString path = m_temp.filePath(QStringLiteral("grande.csv"));
        const QByteArray padded = "1,999,1,05/03/2024,08:00," + QByteArray(4000, 'x') + '\n';
        const int records = int(100 * 1024 * 1024 / padded.size());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Reloj,Codigo,Evento,Fecha,Hora\n1,123,1,05/03/2024,07:45\n");
            for (int i = 0; i < records - 2; ++i)
                f.write(padded);
            f.write("1,123,2,05/03/2024,17:05\n");
        }
        auto peak = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(0);
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
            return qint64(0);
        };
        const qint64 before = peak();
        QVERIFY(before > 0);
        auto *w = new ClockImportWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->loadFile(path));
        const int shown = w->sheetView()->model()->rowCount();
        QVERIFY2(shown > 1 && shown < records, qPrintable(QString::number(shown)));
        QCOMPARE(w->totalLabel()->text(), QStringLiteral("%1 registros ... (se muestran los primeros %2; se cargan todos)").arg(records).arg(shown));
        clickAction(w->importAction());
        QVERIFY2(w->logPage()->toPlainText().contains(QStringLiteral("Ingresados: 2 de: %1").arg(records)),
                 qPrintable(w->logPage()->toPlainText().right(300)));
        // A line per record would not fit: the page says what it leaves out.
        QVERIFY(w->logPage()->toPlainText().contains(QStringLiteral("líneas más no se muestran")));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where CodEmp = ? and hmin = 1025"), {m_ana}), 1);
        w->close();
        QFile::remove(path);
        const qint64 grown = peak() - before;
        qInfo("a 100 MB file loaded and imported: %lld MB more", grown >> 20);
        QVERIFY2(grown < 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB more").arg(grown / (1024 * 1024))));
    }

    void reportWindow()
    {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        punch(m_ana, first, QTime(7, 45));
        punch(m_ana, first, QTime(6, 59));
        punch(m_beto, first.addDays(1), QTime(8, 10));
        auto *w = new AttendanceReportWindow(m_area.get(), m_datos.get());
        w->activate();
        QCOMPARE(w->departmentList()->itemText(0), QStringLiteral("Mostrar todos"));
        QCOMPARE(w->departmentList()->itemText(1), QStringLiteral("B2-BODEGA"));

        QString said;
        test::answerBox(&said);
        typeInto(w->nameBox(), QStringLiteral("A"));
        QCOMPARE(said, QStringLiteral("Primero seleccione un mes y presione el botón de RECARGAR por favor"));
        w->nameBox()->clear();

        // A full name as a personnel file holds it.
        db::exec(m_db->db(), QStringLiteral("update pers set nombres = 'ALFARO MONTENEGRO, ANA LUCÍA' where CODEMP = ?"), {m_ana});
        const auto restoreName = qScopeGuard([&] {
            db::exec(m_db->db(), QStringLiteral("update pers set nombres = 'ALFA, ANA' where CODEMP = ?"), {m_ana});
        });
        typeInto(w->startBox(), QStringLiteral("0700"));
        typeInto(w->endBox(), QStringLiteral("0900"));
        QTest::mouseClick(w->reloadButton(), Qt::LeftButton);
        QAbstractItemModel *shown = w->grid()->view()->model();
        QCOMPARE(shown->rowCount(), 2);
        auto column = [&](const QString &title) {
            for (int c = 0; c < shown->columnCount(); ++c)
                if (shown->headerData(c, Qt::Horizontal).toString() == title)
                    return c;
            return -1;
        };
        QCOMPARE(shown->index(0, column(QStringLiteral("Min. T."))).data(Qt::EditRole).toInt(), 45);
        QCOMPARE(shown->index(0, column(QStringLiteral("Hora"))).data(Qt::EditRole).toInt(), 7);
        QCOMPARE(shown->index(0, column(QStringLiteral("1"))).data(Qt::EditRole).toInt(), 7);
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            const bool weekend = QDate(first.year(), first.month(), d).dayOfWeek() >= 6;
            QCOMPARE(shown->index(0, column(QString::number(d))).data(Qt::BackgroundRole).value<QColor>(),
                     weekend ? QColor(241, 241, 241) : QColor(Qt::white));
        }

        // Every name reads whole.
        const int names = column(QStringLiteral("Nombres del trabajador"));
        QVERIFY(names >= 0);
        for (int r = 0; r < shown->rowCount(); ++r)
            QVERIFY2(w->grid()->view()->fontMetrics().horizontalAdvance(shown->index(r, names).data().toString())
                         < w->grid()->view()->columnWidth(names),
                     qPrintable(shown->index(r, names).data().toString()));

        screenshot(m_area.get(), QStringLiteral("asistencia_marcaje.png"));
        // Department filter, then back to everyone.
        w->departmentList()->setCurrentIndex(2);   // V1-VENTAS
        emit w->departmentList()->activated(2);
        QCOMPARE(shown->rowCount(), 1);
        QCOMPARE(w->filterLabel()->text(), QStringLiteral("codref = 'V1'"));
        w->departmentList()->setCurrentIndex(0);
        emit w->departmentList()->activated(0);
        QCOMPARE(shown->rowCount(), 2);
        QCOMPARE(w->filterLabel()->text(), QString());

        QTest::mouseClick(w->copyButton(), Qt::LeftButton);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(QStringLiteral("CÓDIGO\tNOMBRES DEL TRABAJADOR\tDIA\tHORA\tMIN. T.")), qPrintable(copied.left(80)));
        QCOMPARE(copied.count(QStringLiteral("\r\n")), 3);
    }

    // "Reporte" prints the loaded month limited to the rows on screen: the
    // department, the name and the grid's own filter boxes together.
    void reportPrintsTheRowsShown()
    {
        const QDate first(2024, 3, 1), second(2024, 3, 2);
        punch(m_ana, first, QTime(7, 45));
        punch(m_ana, first, QTime(8, 30), 2);
        punch(m_ana, second, QTime(7, 50));
        punch(m_carlos, first, QTime(7, 40));
        punch(m_beto, first, QTime(8, 10));
        punch(m_ana, QDate(2024, 4, 1), QTime(7, 30));
        auto *w = new AttendanceReportWindow(m_area.get(), m_datos.get());
        w->activate();

        QString said;
        test::answerBox(&said);
        QVERIFY(!w->printMonth());
        QCOMPARE(said, QStringLiteral("Primero seleccione un mes y presione el botón de RECARGAR por favor"));

        w->yearBox()->setValue(2024);
        w->monthBox()->setValue(3);
        QTest::mouseClick(w->reloadButton(), Qt::LeftButton);
        QAbstractItemModel *shown = w->grid()->view()->model();
        QCOMPARE(shown->rowCount(), 5);
        // Changing the spinners after loading prints what was loaded.
        w->monthBox()->setValue(4);

        // V1-VENTAS with the keyboard: Mostrar todos, B2-BODEGA, V1-VENTAS.
        w->departmentList()->setFocus();
        QTest::keyClick(w->departmentList(), Qt::Key_Down);
        QTest::keyClick(w->departmentList(), Qt::Key_Down);
        QCOMPARE(w->departmentList()->currentText(), QStringLiteral("V1-VENTAS"));
        QCOMPARE(shown->rowCount(), 4);   // Ana's three and Carlos's one
        typeInto(w->nameBox(), QStringLiteral("ana"));
        QCOMPARE(shown->rowCount(), 3);

        const QStringList fields{QStringLiteral("CODEMP"), QStringLiteral("Dia"), QStringLiteral("shora")};
        const QString ana = QString::number(m_ana);
        QTest::mouseClick(w->reportButton(), Qt::LeftButton);
        QWidget *preview = w->findChild<reports::ReportPreviewWindow *>();
        QCOMPARE(previewRows(preview, QStringLiteral("marcaje1"), fields),
                 (QStringList{ana + QStringLiteral(" 1 7"), ana + QStringLiteral(" 1 8"), ana + QStringLiteral(" 2 7")}));
        // The print gets each time as hh:mm and the lateness the grid shows
        // (after the reference 07:00: Ana has no entry time).
        QCOMPARE(previewRows(preview, QStringLiteral("marcaje1"), {QStringLiteral("hhora"), QStringLiteral("hdia1"), QStringLiteral("mintarde")}),
                 (QStringList{QStringLiteral("07:45 07:45 45"), QStringLiteral("08:30 08:30 0"), QStringLiteral("07:50  50")}));
        int lateColumn = -1;
        for (int c = 0; c < shown->columnCount(); ++c)
            if (shown->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Min. Tarde"))
                lateColumn = c;
        QVERIFY(lateColumn >= 0);
        QStringList gridLate;
        for (int r = 0; r < shown->rowCount(); ++r)
            gridLate << shown->index(r, lateColumn).data().toString();
        QCOMPARE(gridLate, (QStringList{QStringLiteral("45"), QStringLiteral("0"), QStringLiteral("50")}));
        closePreview(preview);

        // The grid's own box under "Dia" narrows it further.
        int dayColumn = -1;
        for (int c = 0; c < shown->columnCount(); ++c)
            if (shown->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Dia"))
                dayColumn = c;
        QVERIFY(dayColumn >= 0);
        QLineEdit *dayBox = w->grid()->filterBox(dayColumn);
        QVERIFY(dayBox);
        typeInto(dayBox, QStringLiteral("2"));
        QCOMPARE(shown->rowCount(), 1);
        QTest::mouseClick(w->reportButton(), Qt::LeftButton);
        preview = w->findChild<reports::ReportPreviewWindow *>();
        QCOMPARE(previewRows(preview, QStringLiteral("marcaje1"), fields), QStringList{ana + QStringLiteral(" 2 7")});
        closePreview(preview);
    }

    void personnelTabs()
    {
        punch(m_ana, QDate(2023, 2, 3), QTime(7, 5));
        db::exec(m_db->db(), QStringLiteral("delete from permisos"));
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->showEmployee(m_ana));

        auto *month = w->findChild<PunchesByMonthPage *>();
        QVERIFY(month);
        w->tabs()->setCurrentWidget(month);
        month->yearBox()->setValue(2023);
        month->monthList()->setCurrentIndex(1);
        QTest::mouseClick(month->searchButton(), Qt::LeftButton);
        QCOMPARE(month->grid()->model()->rowCount(), 31);
        QVERIFY(month->grid()->model()->index(30, 0).data().toString().isEmpty());   // the 31st of February
        QCOMPARE(month->grid()->model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(249, 236, 238));

        auto *permits = w->findChild<PermitsPage *>();
        QVERIFY(permits);
        w->tabs()->setCurrentWidget(permits);
        permits->fromBox()->setDate(QDate(2024, 1, 1));
        permits->toBox()->setDate(QDate(2024, 1, 31));
        QTest::mouseClick(permits->button(QStringLiteral("insert")), Qt::LeftButton);
        permits->dateEditor()->setDate(QDate(2024, 1, 31));
        typeInto(permits->authorisedBy(), QStringLiteral("jperez"));
        QTest::mouseClick(permits->button(QStringLiteral("save")), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("select count(*) from permisos where AutorizadoPor = 'JPEREZ' and Anio = 2024 and Mes = 1 and Dia = 31 "
                                      "and CodPersonal = ?"),
                       {m_ana}),
                 1);
        QCOMPARE(permits->list()->model()->rowCount(), 1);

        // Without permission 15 the insert is refused with the standard text.
        useSession({14, 16});
        auto *other = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->close();
        other->activate();
        other->showEmployee(m_ana);
        auto *refused = other->findChild<PermitsPage *>();
        other->tabs()->setCurrentWidget(refused);
        QString said;
        test::answerBox(&said);
        QTest::mouseClick(refused->button(QStringLiteral("insert")), Qt::LeftButton);
        QCOMPARE(said, db::permissionRefusal());
        QCOMPARE(count(QStringLiteral("select count(*) from permisos")), 1);
    }

    // The punches by date show their times with seconds on the 12-hour
    // clock; the employee's entry and exit times are edited there; a permit
    // being typed survives a change of the filter unless the clerk drops it.
    void punchTimesAndTypedPermits()
    {
        punch(m_ana, QDate(2023, 2, 3), QTime(7, 5, 9));
        punch(m_ana, QDate(2023, 2, 3), QTime(17, 30), 2);
        db::exec(m_db->db(), QStringLiteral("delete from permisos"));
        // Ana's record must be complete to be saved.
        const int post = db::exec(m_db->db(), QStringLiteral("insert into pts (Puesto) values ('VENDEDOR')")).lastInsertId().toInt();
        db::exec(m_db->db(), QStringLiteral("update pers set hora_entrada = '08:00', hora_salida = '17:00', PUESTO = ?, PUESTOJEFE = ? "
                                            "where CODEMP = ?"),
                 {post, post, m_ana});
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->showEmployee(m_ana));

        auto *byDate = w->findChild<PunchesByDatePage *>();
        QVERIFY(byDate);
        w->tabs()->setCurrentWidget(byDate);
        byDate->fromBox()->setDate(QDate(2023, 2, 1));
        byDate->toBox()->setDate(QDate(2023, 2, 28));
        QTest::mouseClick(byDate->confirmButton(), Qt::LeftButton);
        QAbstractItemModel *model = byDate->grid()->view()->model();
        QCOMPARE(model->rowCount(), 2);
        int hora = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == u"Hora")
                hora = c;
        QVERIFY(hora >= 0);
        QCOMPARE(model->index(0, hora).data().toString(), QStringLiteral("7:05:09 a. m."));
        QCOMPARE(model->index(1, hora).data().toString(), QStringLiteral("5:30:00 p. m."));

        QCOMPARE(byDate->entryEditor()->time(), QTime(8, 0));
        QCOMPARE(byDate->exitEditor()->time(), QTime(17, 0));
        QVERIFY(byDate->entryEditor()->isEnabled());
        QTest::mouseClick(byDate->entryEditor(), Qt::LeftButton, Qt::NoModifier, QPoint(4, byDate->entryEditor()->height() / 2));
        QTest::keyClick(byDate->entryEditor(), Qt::Key_Up);   // one hour later
        QCOMPARE(byDate->entryEditor()->time(), QTime(9, 0));
        QCOMPARE(qobject_cast<QTimeEdit *>(w->editor(QStringLiteral("hora_entrada")))->time(), QTime(9, 0));
        w->action(QStringLiteral("save"))->trigger();
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select hora_entrada from pers where CODEMP = ?"), {m_ana}).toTime(), QTime(9, 0));

        auto *permits = w->findChild<PermitsPage *>();
        QVERIFY(permits);
        w->tabs()->setCurrentWidget(permits);
        // The filter boxes take dates as typed.
        test::clickInto(permits->fromBox());
        QTest::keyClicks(permits->fromBox(), QStringLiteral("1/1/2024"));
        test::clickInto(permits->toBox());
        QTest::keyClicks(permits->toBox(), QStringLiteral("31-1-24"));
        QTest::keyClick(permits->toBox(), Qt::Key_Tab);
        QCOMPARE(permits->fromBox()->date(), QDate(2024, 1, 1));
        QCOMPARE(permits->toBox()->date(), QDate(2024, 1, 31));
        QTest::mouseClick(permits->button(QStringLiteral("insert")), Qt::LeftButton);
        permits->dateEditor()->setDate(QDate(2024, 1, 20));
        typeInto(permits->authorisedBy(), QStringLiteral("jperez"));

        // Cancelar keeps the permit being typed and the filter as it was.
        QString asked;
        test::answerBox(&asked, QMessageBox::Cancel);
        permits->fromBox()->setDate(QDate(2023, 12, 1));
        QCOMPARE(asked, QStringLiteral("¿Desea guardar los cambios?"));
        QCOMPARE(permits->fromBox()->date(), QDate(2024, 1, 1));
        QCOMPARE(permits->authorisedBy()->text(), QStringLiteral("jperez"));
        QCOMPARE(count(QStringLiteral("select count(*) from permisos")), 0);

        // Moving to another employee asks too; Sí saves the permit first.
        asked.clear();
        test::answerBox(&asked, QMessageBox::Yes);
        QVERIFY(w->showEmployee(m_beto));
        QCOMPARE(asked, QStringLiteral("¿Desea guardar los cambios?"));
        QCOMPARE(count(QStringLiteral("select count(*) from permisos where CodPersonal = ? and AutorizadoPor = 'JPEREZ'"), {m_ana}), 1);
        w->close();
    }

    // "Reporte de ingresos" of both punch tabs lists the employee's punches
    // of the tab's dates, and nobody else's.
    void punchTabsPrintTheEmployeesPunches()
    {
        punch(m_ana, QDate(2023, 2, 3), QTime(7, 5, 9));
        punch(m_ana, QDate(2023, 2, 28), QTime(16, 0), 2);
        punch(m_beto, QDate(2023, 2, 3), QTime(8, 0));
        punch(m_ana, QDate(2023, 3, 1), QTime(7, 0));
        auto *w = new personnel::PersonnelWindow(m_area.get(), m_datos.get());
        w->activate();
        QVERIFY(w->showEmployee(m_ana));
        const QStringList fields{QStringLiteral("Fecha"), QStringLiteral("Dia"), QStringLiteral("Hora"), QStringLiteral("Evento")};
        const QStringList february{QStringLiteral("2023-02-03 vie 07:05:09 Entrada"), QStringLiteral("2023-02-28 mar 16:00:00 Salida")};

        auto *byDate = w->findChild<PunchesByDatePage *>();
        QVERIFY(byDate);
        w->tabs()->setCurrentWidget(byDate);
        byDate->fromBox()->setDate(QDate(2023, 2, 1));
        byDate->toBox()->setDate(QDate(2023, 2, 28));
        QTest::mouseClick(byDate->reportButton(), Qt::LeftButton);
        QWidget *preview = byDate->findChild<reports::ReportPreviewWindow *>();
        QCOMPARE(previewRows(preview, QStringLiteral("ingresos"), fields), february);
        closePreview(preview);

        auto *byMonth = w->findChild<PunchesByMonthPage *>();
        QVERIFY(byMonth);
        w->tabs()->setCurrentWidget(byMonth);
        byMonth->yearBox()->setValue(2023);
        byMonth->monthList()->setCurrentIndex(1);
        QTest::mouseClick(byMonth->reportButton(), Qt::LeftButton);
        preview = byMonth->findChild<reports::ReportPreviewWindow *>();
        QCOMPARE(previewRows(preview, QStringLiteral("ingresos"), fields), february);
        closePreview(preview);
    }

    void reviewAndRepair()
    {
        const int a = punch(m_ana, QDate(2024, 2, 28), QTime(7, 0));
        const int b = punch(m_beto, QDate(2024, 2, 28), QTime(7, 5));
        auto *review = new PunchReviewWindow(m_area.get(), m_datos.get());
        review->activate();
        review->yearBox()->setValue(2024);
        QCOMPARE(review->dayGrid()->model()->rowCount(), 1);
        QCOMPARE(review->dayGrid()->model()->index(0, 3).data().toInt(), 2);
        const QRect cell = review->dayGrid()->visualRect(review->dayGrid()->model()->index(0, 0));
        QTest::mouseClick(review->dayGrid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(review->dayGrid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(review->pages()->currentIndex(), 1);
        QCOMPARE(review->recordGrid()->model()->rowCount(), 2);
        QTest::mouseClick(review->backButton(), Qt::LeftButton);
        QCOMPARE(review->pages()->currentIndex(), 0);

        auto *repair = new DateRepairWindow(m_area.get(), m_datos.get());
        repair->activate();
        typeInto(repair->firstBox(), QString::number(a));
        typeInto(repair->lastBox(), QString::number(b));
        typeInto(repair->daysBox(), QStringLiteral("1"));
        QTest::mouseClick(repair->findButton(), Qt::LeftButton);
        QCOMPARE(repair->grid()->model()->rowCount(), 2);
        QTest::mouseClick(repair->advanceButton(), Qt::LeftButton);
        QTest::mouseClick(repair->advanceButton(), Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where date(Fecha) = '2024-03-01' and Anio = 2024 and Mes = 3 and Dia = 1")), 2);

        // A box that is not a whole number moves nothing.
        QString said;
        test::answerBox(&said);
        typeInto(repair->daysBox(), QStringLiteral("dos"));
        QTest::mouseClick(repair->advanceButton(), Qt::LeftButton);
        QVERIFY2(said.contains(QStringLiteral("Dias que se adelanta")), qPrintable(said));
        QCOMPARE(count(QStringLiteral("select count(*) from regingresos where date(Fecha) = '2024-03-01'")), 2);

        // Cells typed by the clerk: a date with slashes, an hour that
        // carries the minute of the day with it; the row is saved on leaving it.
        QTableView *grid = repair->grid();
        const auto typeIntoCell = [&](int row, int column, const QString &text) {
            const QRect r = grid->visualRect(grid->model()->index(row, column));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
            // The first key opens the cell's editor, which takes the rest.
            QTest::keyClicks(grid, text.left(1));
            QWidget *editor = nullptr;
            for (QWidget *w : grid->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (w->isVisible())
                    editor = w;
            QVERIFY(editor);
            QTest::keyClicks(editor, text.mid(1));
            QTest::keyClick(editor, Qt::Key_Return);
        };
        typeIntoCell(0, 1, QStringLiteral("15/03/2024"));
        typeIntoCell(0, 6, QStringLiteral("9"));
        QTest::keyClick(grid, Qt::Key_Down);
        QSqlQuery q = db::exec(m_db->db(), QStringLiteral("select date(Fecha), Anio, Mes, Dia, H, hmin from regingresos where CODIGO = ?"), {a});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDate(), QDate(2024, 3, 15));
        QCOMPARE(q.value(1).toInt() * 10000 + q.value(2).toInt() * 100 + q.value(3).toInt(), 20240315);
        QCOMPARE(q.value(4).toInt(), 9);
        QCOMPARE(q.value(5).toInt(), 9 * 60);
    }
};

QTEST_MAIN(TestAttendanceWindows)
#include "tst_attendance_windows.moc"
