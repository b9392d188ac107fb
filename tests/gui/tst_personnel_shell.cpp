// The personnel windows driven as the operator drives them: the personnel
// window, the list editor, the categories and formats windows, against the
// test server. With NOMIVAR_SCREENSHOT_DIR set, the screenshots test writes
// personal.png and lista_edicion.png there.
#include "db/core/connection.h"
#include "personnel/core/employees.h"
#include "personnel/core/siderecords.h"
#include "personnel/core/vacationnotice.h"
#include "personnel/widgets/categorywindows.h"
#include "personnel/widgets/pickers.h"
#include "personnel/widgets/personnellisteditor.h"
#include "personnel/widgets/personnelwindow.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/sessiondata.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QHeaderView>
#include <QtTest>

using namespace nomivar;
using test::answerBox;
using test::whenModal;
using namespace nomivar::personnel;
using State = db::Dataset::State;

namespace {

// Types `answer` into the next input dialog; an empty answer cancels it.
void answerInput(const QString &answer, QString *title = nullptr)
{
    whenModal([answer, title](QWidget *w) {
        auto *dlg = qobject_cast<QInputDialog *>(w);
        QVERIFY(dlg);
        if (title)
            *title = dlg->windowTitle();
        if (answer.isEmpty()) {
            dlg->reject();
            return;
        }
        dlg->setTextValue(answer);
        dlg->accept();
    });
}

QVariant column(const QSqlDatabase &d, const QString &col, int codemp)
{
    return db::scalar(d, QStringLiteral("select %1 from pers where CODEMP = ?").arg(col), {codemp});
}

} // namespace

class TestPersonnelShell : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    db::Session m_admin;
    std::unique_ptr<ui::SessionData> m_datos;
    std::unique_ptr<ui::ChildArea> m_area;
    int m_ventas = 0, m_vendedor = 0, m_jefe = 0;

    int employee(const QString &apellido, const QString &nombre, int laborando = 1, const QString &genero = QStringLiteral("M"))
    {
        return db::exec(m_db->db(),
                        QStringLiteral("insert into pers (nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Laborando, codcategoria,"
                                       " Genero, FechaIngreso, fechaNacimiento, Sueldos)"
                                       " values (?, ?, ?, ?, ?, ?, ?, 3, ?, '2020-03-03', '1990-06-15', 3000)"),
                        {apellido + QStringLiteral(", ") + nombre, nombre, apellido, m_ventas, m_vendedor, m_jefe, laborando, genero})
            .lastInsertId()
            .toInt();
    }
    int rowOf(const db::Dataset &ds, int codemp)
    {
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.valueAt(r, QStringLiteral("CODEMP")).toInt() == codemp)
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_admin = m_db->session({3, 14, 15, 18});
        m_datos = std::make_unique<ui::SessionData>();
        m_datos->session() = m_admin;
        m_area = std::make_unique<ui::ChildArea>();
        const QSqlDatabase d = m_db->db();
        m_ventas = db::exec(d, QStringLiteral("insert into deptos (Departamento, orden, Inicio_Vacaciones, Dias_Habiles)"
                                              " values ('VENTAS', 1, '2023-12-15', 15)"))
                       .lastInsertId()
                       .toInt();
        m_vendedor = db::exec(d, QStringLiteral("insert into pts (Puesto, Orden) values ('VENDEDOR', 1)")).lastInsertId().toInt();
        m_jefe = db::exec(d, QStringLiteral("insert into pts (Puesto, Orden) values ('JEFE DE VENTAS', 2)")).lastInsertId().toInt();
    }
    void cleanupTestCase()
    {
        m_area.reset();
        m_datos.reset();
        m_db.reset();
    }

    void personnelWindowEditsSavesAndCancels()
    {
        auto *win = new PersonnelWindow(m_area.get(), m_datos.get());
        QStringList titles;
        for (int i = 0; i < win->tabs()->count(); ++i)
            titles << win->tabs()->tabText(i);
        QCOMPARE(titles, QStringList({QStringLiteral("Datos Básicos"), QStringLiteral("Información laboral"), QStringLiteral("Estudios"),
                                      QStringLiteral("Experiencia laboral"), QStringLiteral("Atribuciones"), QStringLiteral("Observaciones"),
                                      QStringLiteral("Permisos, faltas y otros eventos"), QStringLiteral("Ingresos por fecha"),
                                      QStringLiteral("Ingresos por mes"), QStringLiteral("Vacaciones")}));
        QVERIFY(!win->action(QStringLiteral("save"))->isEnabled());
        // With no employee loaded yet the operator can still search or add one.
        QVERIFY(win->action(QStringLiteral("buscar"))->isEnabled());
        QVERIFY(win->action(QStringLiteral("new"))->isEnabled());

        // "Adicionar" creates the row and loads it.
        win->newRecord();
        const int code = win->loadedCode();
        QVERIFY(code > 0);
        QCOMPARE(win->pers()->state(), State::Browse);
        QVERIFY(win->action(QStringLiteral("buscar"))->isEnabled());

        auto *nombre = qobject_cast<QLineEdit *>(win->editor(QStringLiteral("nombre")));
        auto *apellido = qobject_cast<QLineEdit *>(win->editor(QStringLiteral("apellido")));
        QTest::keyClicks(nombre, QStringLiteral(" juan carlos "));
        QCOMPARE(nombre->text(), QStringLiteral(" JUAN CARLOS "));
        QCOMPARE(win->pers()->state(), State::Edit);
        QVERIFY(win->action(QStringLiteral("save"))->isEnabled());
        QVERIFY(!win->action(QStringLiteral("buscar"))->isEnabled());
        QTest::keyClicks(apellido, QStringLiteral("perez lopez"));

        // Each pick saves; each refusal leaves the pick in the edit buffer.
        const struct { PickTarget target; int id; QString refusal; } picks[] = {
            {PickTarget::Puesto, m_vendedor, msg::noBossPosition()},
            {PickTarget::PuestoJefe, m_jefe, msg::noDepartment()},
            {PickTarget::Depto, m_ventas, QString()}};
        for (const auto &p : picks) {
            QString shown;
            if (!p.refusal.isEmpty())
                answerBox(&shown);
            win->pickId(p.target, p.id);
            QCOMPARE(shown, p.refusal);
            QCOMPARE(win->pers()->state(), p.refusal.isEmpty() ? State::Browse : State::Edit);
        }
        const QSqlDatabase d = m_db->db();
        QCOMPARE(column(d, QStringLiteral("nombres"), code).toString(), QStringLiteral("PEREZ LOPEZ, JUAN CARLOS"));
        QCOMPARE(win->heading()->text(), QStringLiteral("PEREZ LOPEZ, JUAN CARLOS"));
        QCOMPARE(qobject_cast<QLineEdit *>(win->editor(QStringLiteral("bPuesto")))->text(), QStringLiteral("VENDEDOR"));
        QCOMPARE(qobject_cast<QLineEdit *>(win->editor(QStringLiteral("bPtsJefe")))->text(), QStringLiteral("JEFE DE VENTAS"));
        QCOMPARE(qobject_cast<QLineEdit *>(win->editor(QStringLiteral("bDepto")))->text(), QStringLiteral("VENTAS"));

        // Cancel discards; save writes.
        auto *sueldo = qobject_cast<QDoubleSpinBox *>(win->editor(QStringLiteral("Sueldos")));
        sueldo->setValue(5000);
        QCOMPARE(win->pers()->state(), State::Edit);
        win->action(QStringLiteral("cancel"))->trigger();
        QCOMPARE(win->pers()->state(), State::Browse);
        QCOMPARE(sueldo->value(), 0.0);
        QCOMPARE(column(d, QStringLiteral("Sueldos"), code).toDouble(), 0.0);
        sueldo->setValue(4500.5);
        win->action(QStringLiteral("save"))->trigger();
        QCOMPARE(win->pers()->state(), State::Browse);
        QCOMPARE(column(d, QStringLiteral("Sueldos"), code).toDouble(), 4500.5);

        // Blank first names are refused before anything is written.
        nombre->clear();
        QTest::keyClicks(nombre, QStringLiteral("  "));
        QString shown;
        answerBox(&shown);
        win->action(QStringLiteral("save"))->trigger();
        QCOMPARE(shown, msg::blankNames());
        QCOMPARE(win->pers()->state(), State::Edit);
        win->action(QStringLiteral("cancel"))->trigger();
        QCOMPARE(nombre->text(), QStringLiteral("JUAN CARLOS"));

        // The address the receipts are mailed to: one of the usual form,
        // kept without the blanks around it.
        auto *email = qobject_cast<QLineEdit *>(win->editor(QStringLiteral("email")));
        QVERIFY(email);
        QTest::keyClicks(email, QStringLiteral("juan.perez@"));
        answerBox(&shown);
        win->action(QStringLiteral("save"))->trigger();
        QVERIFY2(shown.contains(QStringLiteral("no es válida")), qPrintable(shown));
        QCOMPARE(win->pers()->state(), State::Edit);
        QVERIFY(column(d, QStringLiteral("email"), code).isNull());
        QTest::keyClicks(email, QStringLiteral("empresa.com.gt "));
        win->action(QStringLiteral("save"))->trigger();
        QCOMPARE(win->pers()->state(), State::Browse);
        QCOMPARE(column(d, QStringLiteral("email"), code).toString(), QStringLiteral("juan.perez@empresa.com.gt"));
        win->close();
    }

    void searchLoadsTheChosenEmployee()
    {
        const int code = employee(QStringLiteral("ZAPATA"), QStringLiteral("ZOILA"));
        auto *win = new PersonnelWindow(m_area.get(), m_datos.get());
        win->tabs()->setCurrentIndex(2);
        whenModal([code](QWidget *w) {
            auto *dlg = qobject_cast<EmployeeSearchDialog *>(w);
            QVERIFY(dlg);
            // Typing in the grid filters by name.
            QTest::keyClicks(dlg->grid(), QStringLiteral("zapata"));
            QCOMPARE(dlg->nameFilterBox()->text(), QStringLiteral("*zapata"));
            QCOMPARE(dlg->grid()->model()->rowCount(), 1);
            QCOMPARE(dlg->pickedCode(), code);
            dlg->btnaceptar()->click();
        });
        win->search();
        QCOMPARE(win->loadedCode(), code);
        QCOMPARE(win->tabs()->currentIndex(), 0);
        QCOMPARE(win->heading()->text(), QStringLiteral("ZAPATA, ZOILA"));
        win->close();
    }

    void photoLoadsAndClears()
    {
        const int code = employee(QStringLiteral("FOTO"), QStringLiteral("FELIPE"));
        auto *win = new PersonnelWindow(m_area.get(), m_datos.get());
        QVERIFY(win->showEmployee(code));
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("cara.png"));
        QImage img(8, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(png));
        const QString text = dir.filePath(QStringLiteral("nota.bmp"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BM no es una imagen");
        f.close();

        QString shown;
        answerBox(&shown);
        win->loadPhotoFrom(text);
        QCOMPARE(shown, msg::notAPicture());
        QCOMPARE(win->pers()->state(), State::Browse);

        win->loadPhotoFrom(png);
        QCOMPARE(win->pers()->state(), State::Edit);
        QVERIFY(!win->photo()->pixmap().isNull());
        win->action(QStringLiteral("save"))->trigger();
        QVERIFY(column(m_db->db(), QStringLiteral("Foto"), code).toByteArray().startsWith("\x89PNG"));

        win->deletePhoto();
        QVERIFY(win->photo()->pixmap().isNull());
        win->action(QStringLiteral("save"))->trigger();
        QVERIFY(column(m_db->db(), QStringLiteral("Foto"), code).isNull());
        win->close();
    }

    void dutiesAndSubordinatesFollowTheEmployee()
    {
        const int boss = employee(QStringLiteral("JEFE"), QStringLiteral("JULIO"));
        const int helper = employee(QStringLiteral("AYUDANTE"), QStringLiteral("ANA"));
        auto *win = new PersonnelWindow(m_area.get(), m_datos.get());
        QVERIFY(win->showEmployee(boss));

        // The operator adds a row, types into the open cell and presses Enter.
        struct Case { EmployeeSidePanel *panel; std::function<void(QWidget *viewport)> type; QString table, column, owner, stored; };
        const Case cases[] = {
            {win->duties(),
             [](QWidget *vp) {
                 auto *editor = vp->findChild<QLineEdit *>();
                 QVERIFY(editor);
                 QTest::keyClicks(editor, QStringLiteral("revisar inventario"));
                 QTest::keyClick(editor, Qt::Key_Return);
             },
             QStringLiteral("atri"), QStringLiteral("Atribucion"), QStringLiteral("CODEMP"), QStringLiteral("REVISAR INVENTARIO")},
            {win->subordinates(),
             [helper](QWidget *vp) {
                 auto *editor = vp->findChild<QComboBox *>();
                 QVERIFY(editor);
                 QCOMPARE(editor->maxVisibleItems(), 15);
                 editor->setCurrentIndex(editor->findData(helper));
                 QTest::keyClick(editor, Qt::Key_Return);
             },
             QStringLiteral("asucargo"), QStringLiteral("CODEMP"), QStringLiteral("CODEMPID"), QString::number(helper)}};
        for (const Case &c : cases) {
            c.panel->addButton()->click();
            QCOMPARE(c.panel->dataset()->state(), State::Insert);
            QCOMPARE(c.panel->grid()->model()->rowCount(), 1);
            c.type(c.panel->grid()->viewport());
            QTRY_COMPARE(c.panel->dataset()->state(), State::Browse);
            const QVariant stored = db::scalar(m_db->db(), QStringLiteral("select %1 from %2 where %3 = ?").arg(c.column, c.table, c.owner), {boss});
            QCOMPARE(stored.toString(), c.stored);
        }
        QCOMPARE(win->subordinates()->grid()->model()->index(0, 0).data().toString(), QStringLiteral("AYUDANTE, ANA"));

        // Another employee: the lists follow.
        QVERIFY(win->showEmployee(helper));
        QCOMPARE(win->duties()->grid()->model()->rowCount(), 0);
        QVERIFY(win->showEmployee(boss));
        QCOMPARE(win->duties()->grid()->model()->index(0, 0).data().toString(), QStringLiteral("REVISAR INVENTARIO"));
        win->close();
    }

    void vacationNotice_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("refusal");
        QTest::addRow("year typed") << QStringLiteral("2025") << QString();
        QTest::addRow("letters in the year") << QStringLiteral("20a4") << msg::badYear();
        QTest::addRow("cancelled") << QString() << msg::noYear();
    }
    void vacationNotice()
    {
        QFETCH(QString, answer);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        qputenv("TEMP", dir.path().toLocal8Bit());
        const QString templ = dir.filePath(QStringLiteral("goce.rtf"));
        QFile f(templ);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 \\{NOMBREEMPLEADO\\} \\{ANIO\\} \\{INICIOLABORES\\}}");
        f.close();
        db::exec(m_db->db(), QStringLiteral("replace into configuraciones (ID, Ubicacion) values ('GOCE_VACACIONES', ?)"), {templ});

        const int code = employee(QStringLiteral("VACACION"), QStringLiteral("VILMA"));
        auto *win = new PersonnelWindow(m_area.get(), m_datos.get());
        QVERIFY(win->showEmployee(code));
        QString opened;
        win->setDocumentOpener([&opened](const QString &path) { opened = path; });
        QString title, shown;
        answerInput(answer, &title);
        if (!refusal.isEmpty())
            QTimer::singleShot(0, [&shown] { answerBox(&shown); });
        win->vacationNotice();
        QTRY_COMPARE(shown, refusal);
        QCOMPARE(title, QStringLiteral("Ingreso del año"));
        if (refusal.isEmpty()) {
            QCOMPARE(opened, QDir(dir.path()).filePath(QStringLiteral("GoceVacaciones.doc")));
            QFile out(opened);
            QVERIFY(out.open(QIODevice::ReadOnly));
            const QByteArray doc = out.readAll();
            QVERIFY2(doc.contains("VACACION, VILMA 2025 " + noticeDate(QDate(2025, 1, 1)).toLatin1()), doc.constData());
        } else {
            QVERIFY(opened.isEmpty());
        }
        win->close();
        qunsetenv("TEMP");
    }

    void listEditorEditsInPlace()
    {
        const QSqlDatabase d = m_db->db();
        db::exec(d, QStringLiteral("delete from pers"));
        const int ana = employee(QStringLiteral("ALVAREZ"), QStringLiteral("ANA"), 1, QStringLiteral("M"));
        const int beto = employee(QStringLiteral("BARRIOS"), QStringLiteral("BETO"));
        const int gone = employee(QStringLiteral("CIFUENTES"), QStringLiteral("CARLA"), 0);
        auto *win = new PersonnelListEditor(m_area.get(), m_datos.get());
        RecordGridModel *model = win->grid()->recordModel();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(win->rowLabel()->text(), QStringLiteral("1 / 2"));
        QVERIFY(!win->action(QStringLiteral("new"))->isVisible());
        QCOMPARE(win->employees()->currentRow(), rowOf(*win->employees(), ana));

        // A small f becomes F when the row is left; the cell turns fuchsia.
        const int genero = model->columnOf(QStringLiteral("Genero"));
        QVERIFY(model->setData(model->index(0, genero), QStringLiteral("f"), Qt::EditRole));
        QCOMPARE(win->employees()->state(), State::Edit);
        win->grid()->setCurrentIndex(model->index(1, genero));
        QCOMPARE(win->employees()->state(), State::Browse);
        QCOMPARE(column(d, QStringLiteral("Genero"), ana).toString(), QStringLiteral("F"));
        QCOMPARE(model->index(0, genero).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 255));
        QCOMPARE(model->index(1, genero).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 255));
        QCOMPARE(win->rowLabel()->text(), QStringLiteral("2 / 2"));

        // The position look-up shows names and stores the id.
        int puesto = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == u"Puesto de trabajo")
                puesto = c;
        QCOMPARE(model->index(1, puesto).data().toString(), QStringLiteral("VENDEDOR"));
        QVERIFY(model->setData(model->index(1, puesto), m_jefe, Qt::EditRole));
        QCOMPARE(model->index(1, puesto).data().toString(), QStringLiteral("JEFE DE VENTAS"));
        QTest::keyClick(win->grid(), Qt::Key_Return);
        QCOMPARE(column(d, QStringLiteral("PUESTO"), beto).toInt(), m_jefe);

        // A blank surname is refused and the row stays in edition.
        const int surname = model->columnOf(QStringLiteral("apellido"));
        QVERIFY(model->setData(model->index(1, surname), QString(), Qt::EditRole));
        QString shown;
        answerBox(&shown);
        win->action(QStringLiteral("save"))->trigger();
        QCOMPARE(shown, msg::blankSurname());
        QCOMPARE(win->employees()->state(), State::Edit);
        win->action(QStringLiteral("cancel"))->trigger();
        QCOMPARE(column(d, QStringLiteral("apellido"), beto).toString(), QStringLiteral("BARRIOS"));

        // Nationality for every row shown, after the input box.
        QString title;
        answerInput(QStringLiteral("GUATEMALTECA"), &title);
        win->nationalityBatch();
        QCOMPARE(title, QStringLiteral("Ingreso nacionalidad"));
        QCOMPARE(db::scalar(d, QStringLiteral("select count(*) from pers where Nacionalidad = 'GUATEMALTECA'")).toInt(), 2);
        QVERIFY(column(d, QStringLiteral("Nacionalidad"), gone).isNull());

        // Those who left, in grey.
        win->onlyActiveBox()->setChecked(false);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(win->employees()->valueAt(0, QStringLiteral("CODEMP")).toInt(), gone);
        win->grid()->setCurrentIndex(QModelIndex());
        QCOMPARE(model->index(0, surname).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        win->onlyActiveBox()->setChecked(true);

        // A title click orders the list, the same title again reverses it;
        // the current employee stays current.
        win->grid()->setCurrentIndex(model->index(rowOf(*win->employees(), beto), 0));
        emit win->grid()->horizontalHeader()->sectionClicked(surname);
        QCOMPARE(win->employees()->valueAt(0, QStringLiteral("apellido")).toString(), QStringLiteral("ALVAREZ"));
        emit win->grid()->horizontalHeader()->sectionClicked(surname);
        QCOMPARE(win->employees()->valueAt(0, QStringLiteral("apellido")).toString(), QStringLiteral("BARRIOS"));
        QCOMPARE(win->employees()->value(QStringLiteral("CODEMP")).toInt(), beto);
        QCOMPARE(win->grid()->currentIndex().row(), 0);

        // "Ubicar ficha" loads the current employee in the personnel window.
        win->grid()->setCurrentIndex(model->index(rowOf(*win->employees(), beto), 0));
        PersonnelWindow *pers = win->locateRecord();
        QVERIFY(pers);
        QCOMPARE(pers->loadedCode(), beto);
        pers->close();
        win->close();
    }

    void listEditorShowsPayrollLinesOfTheYear()
    {
        const QSqlDatabase d = m_db->db();
        db::exec(d, QStringLiteral("delete from pers"));
        const int code = employee(QStringLiteral("PLANILLA"), QStringLiteral("PEDRO"));
        const int pla = db::exec(d, QStringLiteral("insert into pla (FECHA, Anio, Mes, CODCATEGORIA) values ('2024-03-31', 2024, 3, 'SALARIOS')"))
                            .lastInsertId()
                            .toInt();
        db::exec(d, QStringLiteral("insert into detpla (PLAID, PERSONAL, onet, Linea) values (?, ?, 1234.5, 1)"), {pla, code});
        auto *win = new PersonnelListEditor(m_area.get(), m_datos.get());
        const struct { int year; int rows; } cases[] = {{2024, 1}, {2023, 0}};
        for (const auto &c : cases) {
            win->yearBox()->setValue(c.year);
            QCOMPARE(win->payrollLines()->rowCount(), c.rows);
        }
        win->yearBox()->setValue(2024);
        QCOMPARE(win->payrollLines()->value(QStringLiteral("onet")).toDouble(), 1234.5);
        QCOMPARE(win->payrollLines()->value(QStringLiteral("IDPLA")).toInt(), pla);

        // An employee with payroll lines is not deleted.
        QString shown;
        whenModal([&shown](QWidget *w) {
            qobject_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();   // the confirmation
            answerBox(&shown);
        });
        win->action(QStringLiteral("delete"))->trigger();
        QCOMPARE(shown, msg::hasPayrollLines());
        QCOMPARE(db::scalar(d, QStringLiteral("select count(*) from pers where CODEMP = ?"), {code}).toInt(), 1);
        win->close();
    }

    void categoriesProtectZeroAndAddRows()
    {
        auto *win = new CategoriesWindow(m_area.get(), m_datos.get());
        RecordGridModel *model = win->grid()->recordModel();
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0"));
        QCOMPARE(model->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 251, 255));
        QString shown;
        answerBox(&shown);
        QVERIFY(!model->setData(model->index(0, 1), QStringLiteral("NINGUNA"), Qt::EditRole));
        QCOMPARE(shown, msg::categoryZero());
        QCOMPARE(win->categories()->state(), State::Browse);

        const int rows = model->rowCount();
        win->grid()->setCurrentIndex(model->index(rows - 1, 0));
        QTest::keyClick(win->grid(), Qt::Key_Down);
        QCOMPARE(win->categories()->state(), State::Insert);
        QCOMPARE(model->rowCount(), rows + 1);
        QVERIFY(model->setData(model->index(rows, 0), 50, Qt::EditRole));
        QVERIFY(model->setData(model->index(rows, 1), QStringLiteral("PRUEBA"), Qt::EditRole));
        win->action(QStringLiteral("save"))->trigger();
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select categoria from pers_categorias where codcategoria = 50")).toString(),
                 QStringLiteral("PRUEBA"));
        QCOMPARE(model->rowCount(), rows + 1);
        win->close();
    }

    void formatsWindowStoresTheLocation()
    {
        FormatsWindow dlg(m_datos->session());
        QCOMPARE(dlg.placeholderList()->count(), 22);
        dlg.navButton(QStringLiteral("insert"))->click();
        QCOMPARE(dlg.formats()->state(), State::Insert);
        QTest::keyClicks(dlg.idEdit(), QStringLiteral("CONSTANCIA"));
        dlg.setLocation(QStringLiteral("/plantillas/constancia.html"));
        QCOMPARE(dlg.formats()->state(), State::Browse);
        QCOMPARE(db::scalar(m_db->db(), QStringLiteral("select Descripcion from formatosvarios where ID = 'CONSTANCIA'")).toString(),
                 QStringLiteral("/plantillas/constancia.html"));
        QVERIFY(!dlg.idList()->findItems(QStringLiteral("CONSTANCIA"), Qt::MatchExactly).isEmpty());
        dlg.placeholderList()->setCurrentRow(2);
        dlg.copyPlaceholder();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("REDAD"));
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("NOMIVAR_SCREENSHOT_DIR no está definido");
        const QSqlDatabase d = m_db->db();
        db::exec(d, QStringLiteral("delete from pers"));
        const QStringList names{QStringLiteral("ALVAREZ|ANA LUCIA|F"), QStringLiteral("BARRIOS|ROBERTO|M"), QStringLiteral("CASTRO|MARIA JOSE|F"),
                                QStringLiteral("DIAZ|PEDRO PABLO|M"), QStringLiteral("ESTRADA|LUISA|F")};
        int first = 0;
        for (const QString &n : names) {
            const QStringList p = n.split(u'|');
            const int c = employee(p[0], p[1], 1, p[2]);
            first = first ? first : c;
        }
        db::exec(d, QStringLiteral("update pers set folio = CODEMP, Nacionalidad = 'GUATEMALTECA', NumeroIGSS = '1002003', Profesion = 'PERITO CONTADOR',"
                                   " telefonos = '2233-4455', direccion = '5a. avenida 10-20 zona 1'"));
        auto *pers = new PersonnelWindow(m_area.get(), m_datos.get());
        QVERIFY(pers->showEmployee(first));
        // Child windows take the size of the area that shows them.
        m_area->resize(1280, 760);
        m_area->show();
        pers->activate();
        QCoreApplication::processEvents();
        QVERIFY(pers->grab().save(QDir(dir).filePath(QStringLiteral("personal.png"))));
        pers->close();
        auto *list = new PersonnelListEditor(m_area.get(), m_datos.get());
        list->activate();
        QCoreApplication::processEvents();
        QVERIFY(list->grab().save(QDir(dir).filePath(QStringLiteral("lista_edicion.png"))));
        list->close();
        // Those who left: grey, the current one white on navy.
        db::exec(d, QStringLiteral("update pers set Laborando = 0"));
        EmployeeSearchDialog search(m_datos->session());
        search.onlyActiveBox()->setChecked(false);
        search.show();
        QCoreApplication::processEvents();
        QVERIFY(search.grab().save(QDir(dir).filePath(QStringLiteral("buscar_empleado.png"))));
    }
};

QTEST_MAIN(TestPersonnelShell)
#include "tst_personnel_shell.moc"
