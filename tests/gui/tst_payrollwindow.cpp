#include "db/core/connection.h"
#include "base/core/errors.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/widgets/linelist.h"
#include "payroll/widgets/payrolldialogs.h"
#include "payroll/widgets/payrollwindow.h"
#include "personnel/widgets/pickers.h"
#include "payroll/widgets/payrolllineeditor.h"
#include "ui/widgets/datagrid.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <deque>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

using test::answer;
using test::ModalScript;
using test::with;

class TstPayrollWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<ui::ChildArea> m_area;
    QPointer<PayrollWindow> m_w;
    int m_salarios = 0;
    QHash<QString, int> m_emp;

    QSqlDatabase db() const { return m_db->db(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(db(), sql, args); }
    double lineValue(int idpla, const QString &name, const char *column) const
    {
        return value(u"select d.%1 from detpla d join pers p on p.CODEMP = d.PERSONAL where d.PLAID = ? and p.nombres = ?"_s.arg(
                         QLatin1StringView(column)),
                     {idpla, name})
            .toDouble();
    }
    void setPermission(int code, bool on)
    {
        db::User u = *m_session->user();
        u.flags[size_t(code)] = on ? 1 : 0;
        m_session->setUser(u);
    }
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < m_w->lines()->rowCount(); ++r)
            if (m_w->lines()->valueAt(r, u"bPersonal"_s).toString() == name)
                return r;
        return -1;
    }
    void selectLine(const QString &name)
    {
        const int r = rowOf(name);
        QVERIFY(r >= 0);
        m_w->setCurrentLine(r);
        QCOMPARE(m_w->lines()->currentRow(), r);
        QCOMPARE(m_w->lineGrid()->currentIndex().data().toString(), name);
    }
    int employee(int dept, int position, const QString &name, double sueldo, int laborando, const QString &account)
    {
        return db::exec(db(),
                        u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                        " PerBase, PerTrab, Laborando, NoCuenta) values (?, ?, ?, ?, 250, 0, 0, 0, 30, 30, ?, ?)"_s,
                        {name, dept, position, sueldo, laborando,
                         account.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(account)})
            .lastInsertId()
            .toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_session = std::make_unique<db::Session>(m_db->session({8, 11, 12, 13, 19}));
        const int pos = db::exec(db(), u"insert into pts (Puesto, Orden) values ('CONTADOR', 1)"_s).lastInsertId().toInt();
        auto dept = [this](const char *name, int orden) {
            return db::exec(db(), u"insert into deptos (Departamento, orden) values (?, ?)"_s, {QString::fromUtf8(name), orden})
                .lastInsertId()
                .toInt();
        };
        const int d1 = dept("ADMINISTRACION", 1), d2 = dept("BODEGA", 2), d3 = dept("VENTAS", 3);
        m_emp[u"ALVAREZ, ANA"_s] = employee(d1, pos, u"ALVAREZ, ANA"_s, 1001.01, 1, u"100-1"_s);
        m_emp[u"BARRIOS, BETO"_s] = employee(d1, pos, u"BARRIOS, BETO"_s, 1002.03, 1, {});
        m_emp[u"CASTILLO, CARLA"_s] = employee(d2, pos, u"CASTILLO, CARLA"_s, 3000, 1, u"200-2"_s);
        m_emp[u"DIAZ, DORA"_s] = employee(d3, pos, u"DIAZ, DORA"_s, 1111.11, 1, u"300,3"_s);
        m_emp[u"ESTRADA, ELSA"_s] = employee(d3, pos, u"ESTRADA, ELSA"_s, 2000, 0, {});
        m_area = std::make_unique<ui::ChildArea>();
        m_area->resize(1280, 760);
        m_w = new PayrollWindow(m_area.get(), *m_session);
        m_w->activate();
        m_area->show();
    }

    void cleanupTestCase()
    {
        m_area.reset();
        m_session.reset();
        m_db.reset();
    }

    void opensWithoutPayroll()
    {
        QCOMPARE(m_w->windowTitle(), u"Planillas"_s);
        QCOMPARE(m_w->currentPage(), PayrollWindow::Configuracion);
        auto *id = qobject_cast<QLineEdit *>(m_w->headerField(u"IDPLA"_s));
        QVERIFY(id->text().isEmpty());
        QVERIFY(!id->isEnabled());
        QString shown;
        ModalScript script{answer(&shown)};
        m_w->historicAction()->trigger();
        QCOMPARE(shown, msg::noPayroll());
        ModalScript print{answer(&shown)};
        m_w->printMenu()->actions().constFirst()->trigger();
        QCOMPARE(shown, msg::noPayroll());
    }

    void createsSalariosPayroll()
    {
        ModalScript script{with<PayrollTypeDialog>([](PayrollTypeDialog *d) {
            QCOMPARE(d->list()->currentRow(), 0);
            d->btnaceptar()->click();
        })};
        m_w->action(u"new"_s)->trigger();
        QVERIFY(script.done());
        m_salarios = m_w->idpla();
        QVERIFY(m_salarios > 0);
        QCOMPARE(qobject_cast<QLineEdit *>(m_w->headerField(u"IDPLA"_s))->text(), QString::number(m_salarios));
        QCOMPARE(qobject_cast<QComboBox *>(m_w->headerField(u"CODCATEGORIA"_s))->currentText(), u"SALARIOS"_s);
        QCOMPARE(qobject_cast<QLineEdit *>(m_w->headerField(u"PorLabIGSS"_s))->text(), u"4.83"_s);
        QCOMPARE(qobject_cast<QLineEdit *>(m_w->headerField(u"PorPatIGSS"_s))->text(), u"12.67"_s);
        QCOMPARE(value(u"select hechopor from pla where IDPLA = ?"_s, {m_salarios}).toString(), m_session->user()->code);
    }

    void generatesMonthlyForTwoOfThreeDepartments()
    {
        ModalScript script{with<personnel::DepartmentSelectionDialog>([](personnel::DepartmentSelectionDialog *d) {
            QCOMPARE(d->list()->count(), 3);
            d->list()->item(1)->setCheckState(Qt::Unchecked); // BODEGA
            d->btnaceptar()->click();
        })};
        m_w->receiptAction(u"Generar Planilla Mensual"_s)->trigger();
        QVERIFY(script.done());
        QCOMPARE(m_w->progress()->text(), u"Ingresando Planilla Normal ....    Un momento por favor!!!"_s);
        QVERIFY(!m_w->progress()->isVisible());
        QCOMPARE(m_w->currentPage(), PayrollWindow::Recibos);
        QStringList names;
        for (int r = 0; r < m_w->lineModel()->rowCount(); ++r)
            names << m_w->lineModel()->index(r, 0).data().toString();
        QCOMPARE(names, (QStringList{u"ALVAREZ, ANA"_s, u"BARRIOS, BETO"_s, u"DIAZ, DORA"_s}));
        // Net pay column shown with the amount pattern.
        QCOMPARE(m_w->lineModel()->headerData(23, Qt::Horizontal, Qt::DisplayRole).toString(), u"Neto a Recibir"_s);
        QCOMPARE(m_w->lineModel()->index(0, 23).data().toString(), u"1,202.66"_s);
        QCOMPARE(m_w->lineModel()->index(0, 9).data().toString(), u"   -   "_s);

        // The filter bar narrows the grid; the current line follows what is shown.
        DataGrid *grid = m_w->lineDataGrid();
        QVERIFY(grid->showFilter());
        grid->setFilterBoxText(0, u"DIAZ"_s);
        QCOMPARE(grid->proxyModel()->rowCount(), 1);
        m_w->lineGrid()->setCurrentIndex(grid->proxyModel()->index(0, 0));
        QCOMPARE(m_w->lines()->value(u"bPersonal"_s).toString(), u"DIAZ, DORA"_s);
        grid->setFilterBoxText(0, QString());
        QCOMPARE(grid->proxyModel()->rowCount(), 3);

        QString shown;
        ModalScript again{answer(&shown)};
        m_w->receiptAction(u"Generar Planilla Mensual"_s)->trigger();
        QCOMPARE(shown, msg::alreadyGenerated());
    }

    void copiesNamesAccountAndNet()
    {
        ModalScript script{with<CopyColumnsDialog>([](CopyColumnsDialog *d) {
            QCOMPARE(d->list()->count(), 35); // with the ISR column
            QVERIFY(d->ticked().isEmpty());
            d->namesNetAccountButton()->click();
            d->btnaceptar()->click();
        })};
        m_w->receiptAction(u"Copiar datos al portapapeles"_s)->trigger();
        QVERIFY(script.done());
        QCOMPARE(QApplication::clipboard()->text(),
                 u"NOMBRES EMPLEADOS\tCUENTA BANCARIA\tNETO A RECIBIR\t\r\n"
                 "ALVAREZ ANA\t100-1\t1202.66\t\r\n"
                 "BARRIOS BETO\t\t1203.63\t\r\n"
                 "DIAZ DORA\t300 3\t1307.44\t\r\n"_s);

        QString shown;
        ModalScript none{with<CopyColumnsDialog>([](CopyColumnsDialog *d) { d->btnaceptar()->click(); }), answer(&shown)};
        m_w->receiptAction(u"Copiar datos al portapapeles"_s)->trigger();
        QCOMPARE(shown, u"No realízó la selecciona de ninguna columna..."_s);
    }

    void editorShowsDerivedValuesBeforeSaving()
    {
        selectLine(u"ALVAREZ, ANA"_s);
        PayrollLineEditor editor(m_w->lineSource(), m_w);
        editor.show();
        QCOMPARE(editor.edit(u"bPersonal"_s)->text(), u"ALVAREZ, ANA"_s);
        QCOMPARE(editor.derived(u"Dev"_s)->text(), u"1,251.01"_s);
        QLineEdit *bonus = editor.edit(u"iBonifi"_s);
        bonus->setFocus();
        bonus->selectAll();
        QTest::keyClicks(bonus, u"300"_s);
        QCOMPARE(editor.derived(u"Dev"_s)->text(), u"1,301.01"_s);
        QCOMPARE(editor.derived(u"Net"_s)->text(), u"1,252.66"_s);
        QCOMPARE(editor.statusLine()->text(), u"Registro En Edición Debe Guardar o Cancelar"_s);
        QVERIFY(editor.statusLine()->isBlinking());
        QCOMPARE(lineValue(m_salarios, u"ALVAREZ, ANA"_s, "onet"), 1202.66);

        // A refused save keeps the editor and the change.
        setPermission(8, false);
        QString shown;
        {
            ModalScript script{answer(&shown)};
            editor.okButton()->click();
            QVERIFY(script.done());
        }
        setPermission(8, true);
        QCOMPARE(shown, u"ERROR: "_s + db::permissionRefusal());
        QVERIFY(editor.isVisible());
        QCOMPARE(m_w->lines()->state(), db::Dataset::State::Edit);
        QCOMPARE(m_w->lines()->value(u"iBonifi"_s).toDouble(), 300.0);

        QTest::keyClick(bonus, Qt::Key_Return);
        QVERIFY(!editor.isVisible());
        QCOMPARE(lineValue(m_salarios, u"ALVAREZ, ANA"_s, "onet"), 1252.66);
        QCOMPARE(lineValue(m_salarios, u"ALVAREZ, ANA"_s, "iBonifi"), 300.0);
        QCOMPARE(m_w->lineModel()->index(rowOf(u"ALVAREZ, ANA"_s), 23).data().toString(), u"1,252.66"_s);
    }

    void editorEscapeDropsTheChange()
    {
        selectLine(u"BARRIOS, BETO"_s);
        PayrollLineEditor editor(m_w->lineSource(), m_w);
        editor.show();
        QLineEdit *loans = editor.edit(u"ePrestamos"_s);
        loans->selectAll();
        QTest::keyClicks(loans, u"999"_s);
        QCOMPARE(editor.derived(u"Ded"_s)->text(), u"1,047.40"_s);
        QTest::keyClick(loans, Qt::Key_Escape);
        QVERIFY(!editor.isVisible());
        QCOMPARE(m_w->lines()->state(), db::Dataset::State::Browse);
        QCOMPARE(lineValue(m_salarios, u"BARRIOS, BETO"_s, "ePrestamos"), 0.0);
        QCOMPARE(m_w->lines()->value(u"ePrestamos"_s).toDouble(), 0.0);
    }

    void adjustsEmployeeQuota()
    {
        QVERIFY(m_w->showPage(PayrollWindow::Correccion));
        QVERIFY(m_w->correctionPanel()->isVisible());
        QCOMPARE(m_w->correctionField(u"slab"_s)->text(), u"150.42"_s);
        QCOMPARE(m_w->correctionField(u"sdlab"_s)->text(), u"150.41"_s);
        QCOMPARE(m_w->correctionField(u"diflab"_s)->text(), u"(0.01)"_s);
        m_w->adjustButton(Contribution::Lab)->click();
        QCOMPARE(m_w->correctionField(u"diflab"_s)->text(), u"   -   "_s);
        QCOMPARE(lineValue(m_salarios, u"ALVAREZ, ANA"_s, "aLab"), -0.01);
        QCOMPARE(lineValue(m_salarios, u"BARRIOS, BETO"_s, "aLab"), 0.0);
    }

    void recalculatesAllAfterHeaderChange()
    {
        QVERIFY(m_w->showPage(PayrollWindow::Configuracion));
        auto *rate = qobject_cast<QLineEdit *>(m_w->headerField(u"PorLabIGSS"_s));
        rate->selectAll();
        QTest::keyClicks(rate, u"5"_s);
        QCOMPARE(m_w->header()->state(), db::Dataset::State::Edit);
        // Changing page saves the pending header change.
        m_w->pageButton(PayrollWindow::Recibos)->click();
        QCOMPARE(m_w->currentPage(), PayrollWindow::Recibos);
        QCOMPARE(value(u"select PorLabIGSS from pla where IDPLA = ?"_s, {m_salarios}).toDouble(), 5.0);
        QCOMPARE(lineValue(m_salarios, u"DIAZ, DORA"_s, "oLab"), 53.67);
        m_w->receiptAction(u"Actualizar todos los Recibos de la Planilla"_s)->trigger();
        QCOMPARE(m_w->progress()->text(), u"Actualizando ...     Espere un momento por favor"_s);
        QCOMPARE(lineValue(m_salarios, u"DIAZ, DORA"_s, "oLab"), 55.56);
        QCOMPARE(lineValue(m_salarios, u"ALVAREZ, ANA"_s, "oLab"), 50.05);
    }

    void writesBankList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"banco.CSV"_s);
        ModalScript script{with<BankListSettingsDialog>([](BankListSettingsDialog *d) {
            QCOMPARE(d->fecha()->date(), QDate::currentDate());
            d->cuenta()->setText(u"999-1"_s);
            d->fecha()->setDate(QDate(2024, 5, 31));
            d->btnaceptar()->click();
        })};
        m_w->setSaveFileChooser([path](QWidget *) { return path; });
        m_w->receiptAction(u"Exportar a excel"_s)->trigger();
        QVERIFY(script.done());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = f.readAll().split('\n');
        QCOMPARE(rows.size(), 6); // header, three lines, the sum, and the empty tail
        QCOMPARE(rows[0], QByteArray("\"CUENTAADEBITAR\",\"CUENTAAACREDITAR\",\"FECHADEPAGO\",\"REFERENCIA\",\"MONTO\",\"NOMBRES\"\r"));
        QVERIFY2(rows[1].startsWith("\"999-1\",\"100-1\",\"31/05/"), rows[1].constData());
        QVERIFY2(rows[1].endsWith(",\"1\",\"Q1,250.97\",\"ALVAREZ, ANA\"\r"), rows[1].constData());
        QCOMPARE(rows[4], QByteArray("\"\",\"\",\"\",\"\",\"=suma(E2:E4)\"\r"));
    }

    void stampsAndHistoricSwitch()
    {
        QVERIFY(m_w->showPage(PayrollWindow::Autorizacion));
        m_w->stampButton(u"Gerencia"_s)->click();
        QCOMPARE(qobject_cast<QLineEdit *>(m_w->headerField(u"aprobado"_s))->text(), m_session->user()->code);
        QCOMPARE(value(u"select aprobado from pla where IDPLA = ?"_s, {m_salarios}).toString(), m_session->user()->code);

        QString shown;
        setPermission(13, false);
        {
            ModalScript script{answer(&shown)};
            m_w->stampButton(u"Auditoría"_s)->click();
        }
        setPermission(13, true);
        QCOMPARE(shown, msg::noApprovePermission());
        QVERIFY(value(u"select verifAuditoria from pla where IDPLA = ?"_s, {m_salarios}).isNull());

        m_w->historicAction()->trigger();
        QVERIFY(m_w->historicBox()->isChecked());
        QCOMPARE(m_w->historicBox()->palette().color(QPalette::Window), QColor(Qt::yellow));
        {
            ModalScript script{answer(&shown)};
            m_w->stampButton(u"Contabilidad"_s)->click();
        }
        QCOMPARE(shown, msg::historic());
        QVERIFY(!m_session->b_mpla);

        // Lines of a historic payroll refuse the Delete key.
        QVERIFY(m_w->showPage(PayrollWindow::Recibos));
        selectLine(u"DIAZ, DORA"_s);
        {
            ModalScript script{answer(&shown), answer(&shown)};
            QTest::keyClick(m_w->lineGrid(), Qt::Key_Delete);
            QVERIFY(script.done());
        }
        QCOMPARE(shown, msg::historic());
        QCOMPARE(m_w->lines()->rowCount(), 3);

        setPermission(19, false);
        {
            ModalScript script{answer(&shown)};
            m_w->historicAction()->trigger();
        }
        setPermission(19, true);
        QCOMPARE(shown, db::permissionRefusal());
        QVERIFY(m_w->historicBox()->isChecked());

        m_w->historicAction()->trigger();
        QVERIFY(!m_w->historicBox()->isChecked());
        QVERIFY(m_w->historicBox()->palette().color(QPalette::Window) != QColor(Qt::yellow));
    }

    void deleteKeyAsksAndDeletes()
    {
        selectLine(u"DIAZ, DORA"_s);
        QString question;
        ModalScript script{answer(&question)};
        QTest::keyClick(m_w->lineGrid(), Qt::Key_Delete);
        QVERIFY(script.done());
        QCOMPARE(question, u"CONFIRME QUE REALMENTE DESEA ELIMINAR EL RECIBO SELECCIONADO ???"_s);
        QCOMPARE(m_w->lines()->rowCount(), 2);
        QCOMPARE(value(u"select count(*) from detpla where PLAID = ?"_s, {m_salarios}).toInt(), 2);
    }

    // A second ordinary payroll of a month is added with a notice naming the
    // first, which leaves the keyboard to the clerk.
    void secondSalariosOfTheMonthIsNoted()
    {
        auto addSalarios = [this] {
            ModalScript create{with<PayrollTypeDialog>([](PayrollTypeDialog *d) {
                d->list()->setCurrentCell(0, 0);
                d->btnaceptar()->click();
            })};
            m_w->action(u"new"_s)->trigger();
            QVERIFY(create.done());
        };
        addSalarios();
        const int first = m_w->idpla();
        for (QMessageBox *old : m_w->findChildren<QMessageBox *>(u"SameMonthWarning"_s))
            old->close();
        addSalarios();
        QVERIFY(m_w->idpla() != first);
        QMessageBox *notice = nullptr;
        QTRY_VERIFY((notice = m_w->findChild<QMessageBox *>(u"SameMonthWarning"_s)) != nullptr);
        QVERIFY2(notice->text().contains(u"SALARIOS"_s) && notice->text().contains(QString::number(first)), qPrintable(notice->text()));
        QVERIFY(!notice->isModal());
        notice->close();
        for (int id : {m_w->idpla(), first})
            db::exec(db(), u"delete from pla where IDPLA = ?"_s, {id});
        m_w->openPayroll(m_salarios);
    }

    void bono14ThroughPeriodDialogAndInclusionPanel()
    {
        ModalScript create{with<PayrollTypeDialog>([](PayrollTypeDialog *d) {
            d->list()->setCurrentCell(1, 0);
            d->btnaceptar()->click();
        })};
        m_w->action(u"new"_s)->trigger();
        const int bono = m_w->idpla();
        QVERIFY(bono != m_salarios);
        QCOMPARE(value(u"select PorLabIGSS + pIgss from pla where IDPLA = ?"_s, {bono}).toDouble(), 0.0);
        QVERIFY(!m_w->correctionPanel()->isVisibleTo(m_w));
        QVERIFY(m_w->receiptAction(u"Recalcular Bono 14"_s)->isVisible());

        const QDate from = QDate::currentDate().addDays(-30), to = QDate::currentDate();
        ModalScript generate{with<personnel::DepartmentSelectionDialog>([](personnel::DepartmentSelectionDialog *d) { d->btnaceptar()->click(); }),
                             with<BonusPeriodDialog>([from, to](BonusPeriodDialog *d) {
                                 d->fechaInicial()->setDate(from);
                                 d->fechaFinal()->setDate(to);
                                 d->btnaceptar()->click();
                             })};
        m_w->receiptAction(u"Generar Planilla de Bono 14"_s)->trigger();
        QVERIFY(generate.done());
        QCOMPARE(value(u"select bono_fecha_final from pla where IDPLA = ?"_s, {bono}).toDate(), to);
        // Thirty days are not the legal year: generated, with a notice.
        auto *notice = m_w->findChild<QMessageBox *>(u"BonusPeriodWarning"_s);
        QVERIFY(notice);
        QVERIFY2(notice->text().contains(u"no es el legal del Bono 14"_s), qPrintable(notice->text()));
        notice->accept();
        QCOMPARE(m_w->lines()->rowCount(), 4);
        QCOMPARE(lineValue(bono, u"ALVAREZ, ANA"_s, "iBono14"), 83.42); // 1001.01 / 12

        m_w->showPage(PayrollWindow::Recibos);
        selectLine(u"ALVAREZ, ANA"_s);
        QStandardItemModel *inc = m_w->inclusionModel();
        int salRow = -1;
        for (int r = 0; r < inc->rowCount(); ++r)
            if (inc->item(r, 0)->text().toInt() == m_salarios)
                salRow = r;
        QVERIFY(salRow >= 0);
        const QString flagSql = u"select d.bono14_incluir from detpla d where d.PLAID = ? and d.PERSONAL = ?"_s;
        const QVariantList key{m_salarios, m_emp.value(u"ALVAREZ, ANA"_s)};
        QCOMPARE(value(flagSql, key).toString(), u"SI"_s);
        inc->setData(inc->index(salRow, 5), u"x"_s);
        QCOMPARE(value(flagSql, key).toString(), u"NO"_s);
        QCOMPARE(inc->item(salRow, 5)->text(), u"NO"_s);
        m_w->receiptAction(u"Recalcular bono 14 Seleccionado"_s)->trigger();
        QCOMPARE(lineValue(bono, u"ALVAREZ, ANA"_s, "iBono14"), 0.0);
        inc->setData(inc->index(salRow, 5), u"s"_s);
        QCOMPARE(value(flagSql, key).toString(), u"SI"_s);
        m_w->receiptAction(u"Recalcular Bono 14"_s)->trigger();
        QCOMPARE(lineValue(bono, u"ALVAREZ, ANA"_s, "iBono14"), 83.42);
    }

    // Pictures of the pages and the line editor for the manual, written
    // only when NOMIVAR_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("NOMIVAR_SCREENSHOT_DIR no está definido");
        m_w->openPayroll(m_salarios);
        const std::pair<PayrollWindow::Page, const char *> pages[] = {{PayrollWindow::Configuracion, "planillas_configuracion.png"},
                                                              {PayrollWindow::Autorizacion, "planillas_autorizacion.png"},
                                                              {PayrollWindow::Correccion, "planillas_correccion.png"},
                                                              {PayrollWindow::Recibos, "planillas_recibos.png"}};
        for (const auto &[page, file] : pages) {
            QVERIFY(m_w->showPage(page));
            QApplication::processEvents();
            QVERIFY(m_w->grab().save(QDir(dir).filePath(QLatin1StringView(file))));
        }
        selectLine(u"ALVAREZ, ANA"_s);
        PayrollLineEditor editor(m_w->lineSource(), m_w);
        editor.show();
        editor.edit(u"iVacaciones"_s)->selectAll();
        QTest::keyClicks(editor.edit(u"iVacaciones"_s), u"150"_s);
        QApplication::processEvents();
        QVERIFY(editor.grab().save(QDir(dir).filePath(u"recibo_editor.png"_s)));
        editor.reject();
    }
};

QTEST_MAIN(TstPayrollWindow)
#include "tst_payrollwindow.moc"
