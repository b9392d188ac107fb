// The settlement from the personnel window, driven as a personnel officer
// does: "Liquidar", an amount changed, the note, the confirmation.
#include "db/core/connection.h"
#include "filings/widgets/filingwindows.h"
#include "personnel/widgets/personnelwindow.h"
#include "reports/widgets/reportpreviewwindow.h"
#include "settlement/widgets/settlementdialog.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/childservice.h"
#include "ui/widgets/sessiondata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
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
    // A failed save makes QVERIFY return from this helper only, so the calling test goes on.
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(QDir(dir).filePath(name)));
}

// Runs `act` on the next message box that opens.
void whenBox(std::function<void(QMessageBox *)> act)
{
    // Polls every 10 ms for a message box that is the active modal widget, because a box's exec()
    // blocks the code that opened it. The timer must be started before the click that opens the
    // box.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Stops the timer and schedules its deletion before calling act. Each call therefore
            // handles one box, and act may itself arm a new whenBox for the box that follows.
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

// The whole text of a report shown in a preview.
QString previewText(const QWidget *w)
{
    auto *preview = qobject_cast<const reports::ReportPreviewWindow *>(w);
    // Returns an empty string for a null widget or for one that is not a report preview.
    if (!preview)
        return {};
    QString text;
    // Joins every page's text with a newline after each, so a match is searched over the whole
    // report.
    for (int i = 0; i < preview->report().document.pageCount(); ++i)
        text += preview->report().document.pageText(i) + u'\n';
    return text;
}

QString money(double v)
{
    // English locale with two decimals: 3000 gives "3,000.00", the form the report texts are
    // compared against.
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

// Window registry that only records. It keeps each opener's name, ignoring the opener itself, and
// each start panel it is given.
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
    // Session shared by the tests, with directorioArranque pointing at the shipped layouts.
    db::Session m_admin;
    int m_dept = 0, m_position = 0;

    QVariant value(const QString &sql, const QVariantList &args = {}) const { return db::scalar(m_db->db(), sql, args); }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_admin = m_db->session({7, 8, 14, 15});
        // The shipped layouts are copied beside this program.
        m_admin.directorioArranque = QCoreApplication::applicationDirPath() + u"/"_s;
        db::exec(m_db->db(), u"delete from datos"_s);
        // The company name, employer and NIT inserted here are printed on the settlement papers;
        // the finiquito checks look for EMPRESA DE PRUEBA.
        db::exec(m_db->db(), u"insert into datos (RazonSocial, NombrePatrono, nit) values ('EMPRESA DE PRUEBA', 'JUAN PATRONO', '1234567-8')"_s);
        // Department and position shared by every employee the tests insert; the certificate
        // checks look for VENDEDOR.
        m_dept = db::exec(m_db->db(), u"insert into deptos (Departamento, orden) values ('VENTAS', 1)"_s).lastInsertId().toInt();
        m_position = db::exec(m_db->db(), u"insert into pts (Puesto, Orden) values ('VENDEDOR', 1)"_s).lastInsertId().toInt();
    }
    void cleanupTestCase() { m_db.reset(); }

    void settleFromThePersonnelWindow()
    {
        // Active employee since 2022-01-01, with salary 5000 and bonus 250, settled below at
        // 2024-12-31.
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
        QList<QWidget *> previews;
        // whenModal runs this handler on the modal widget that opens when settle is triggered. The
        // checks after settle->trigger() read what it stored in refusal, question, done,
        // sawIndemnity and previews.
        test::whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<settlement::SettlementDialog *>(w);
            QVERIFY(dlg);
            // A failed check must not leave the dialog open.
            auto closeAnyway = qScopeGuard([dlg] {
                // After a confirmed settlement the dialog is no longer visible, so nothing is
                // rejected.
                if (dlg->isVisible())
                    dlg->reject();
            });
            dlg->endDate()->setDate(QDate(2024, 12, 31));
            // The cause is chosen by its item data, not by its text.
            dlg->cause()->setCurrentIndex(dlg->cause()->findData(u"despido"_s));
            QTableWidget *t = dlg->components();
            int vacationRow = -1;
            // Column 0 holds the component names. The loop notes whether the indemnity is listed
            // and finds the row for unused vacation.
            for (int r = 0; r < t->rowCount(); ++r) {
                sawIndemnity = sawIndemnity || t->item(r, 0)->text() == u"Indemnización por tiempo servido"_s;
                if (t->item(r, 0)->text() == u"Vacaciones no gozadas"_s)
                    vacationRow = r;
            }
            QVERIFY(vacationRow >= 0);
            // The clerk types the agreed vacation amount over the computed one.
            const QRect cell = t->visualItemRect(t->item(vacationRow, 6));
            // A click selects the cell, then a double click opens its editor, a QLineEdit inside
            // the viewport.
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
            auto *editor = t->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            // Selects the computed amount so the typing replaces it.
            editor->selectAll();
            QTest::keyClicks(editor, u"100.00"_s);
            QTest::keyClick(editor, Qt::Key_Return);
            // The delegate commits the typed value once the key is handled.
            QTRY_COMPARE(t->item(vacationRow, 6)->text(), u"100.00"_s);
            keepPicture(dlg, u"liquidacion.png"_s);

            // Armed before the first acceptance. With an amount changed and no note the dialog
            // refuses, and the box's text is kept in refusal.
            whenBox([&](QMessageBox *box) {
                refusal = box->text();
                box->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(dlg->btnaceptar(), Qt::LeftButton);
            // The note typed after the refusal is what lets the second acceptance through.
            QTest::keyClicks(dlg->note(), u"Vacaciones gozadas en parte"_s);
            // The worker asks for the cause on his certificate.
            dlg->withCause()->setFocus();
            QTest::keyClick(dlg->withCause(), Qt::Key_Space);
            QVERIFY(dlg->withCause()->isChecked());
            // At the second acceptance, the handler for the confirmation box arms the next handler
            // before pressing Ok, so the information box shown after the confirmation is caught
            // too.
            whenBox([&](QMessageBox *box) {
                question = box->text();
                whenBox([&](QMessageBox *info) {
                    done = info->text();
                    info->button(QMessageBox::Ok)->click();
                });
                box->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(dlg->btnaceptar(), Qt::LeftButton);
            // The dialog keeps the previews it opened after a confirmed settlement.
            previews = dlg->previews();
        });
        settle->trigger();

        QVERIFY(sawIndemnity);
        QCOMPARE(refusal, u"Indique en la nota el motivo del cambio de los montos."_s);
        QVERIFY2(question.startsWith(u"Confirme que desea LIQUIDAR a MENDEZ, CARLOS por Q"_s), qPrintable(question));
        QVERIFY2(done.startsWith(u"Liquidación registrada en la planilla"_s), qPrintable(done));
        // The stored vacation amount is the typed 100, not the computed one.
        QCOMPARE(value(u"select Vacaciones from liquidaciones where CODEMP = ?"_s, {codemp}).toDouble(), 100.0);
        QCOMPARE(value(u"select Nota from liquidaciones where CODEMP = ?"_s, {codemp}).toString(), u"Vacaciones gozadas en parte"_s);
        // The settlement marks the employee as no longer working.
        QCOMPARE(value(u"select Laborando from pers where CODEMP = ?"_s, {codemp}).toInt(), 0);
        // The personnel window shows the employee as he now is.
        QCOMPARE(win->pers()->value(u"Laborando"_s).toInt(), 0);

        // The finiquito and the certificate open in the preview: the
        // finiquito lists the agreed vacation amount, the total and what the
        // worker receives, in figures and in words.
        QCOMPARE(previews.size(), 2);
        QCOMPARE(previews.at(0)->windowTitle(), u"Vista previa - Finiquito de prestaciones laborales"_s);
        QCOMPARE(previews.at(1)->windowTitle(), u"Vista previa - Constancia de trabajo"_s);
        // Total and net are read from the stored settlement and its payroll line, so the text
        // checks below do not depend on how they are computed.
        const double total = value(u"select Total from liquidaciones where CODEMP = ?"_s, {codemp}).toDouble();
        const double net = value(u"select d.onet from liquidaciones l join detpla d on d.DETPLAID = l.DETPLAID where l.CODEMP = ?"_s,
                                 {codemp})
                               .toDouble();
        QVERIFY(net > 0.0 && net < total); // the employee quota is withheld
        const QString finiquito = previewText(previews.at(0));
        // The amount in words ends with the cents as two digits. For a net of 5123.05, qRound64
        // gives 512305, % 100 gives 5, padded to "05".
        for (const QString &expected :
             {u"MENDEZ"_s, u"Vacaciones no gozadas"_s, u"100.00"_s, u"Indemnización por tiempo servido"_s, u"Despido injustificado"_s,
              u"Total de prestaciones"_s, money(total), money(net),
              u"QUETZALES CON %1/100"_s.arg(qRound64(net * 100) % 100, 2, 10, QLatin1Char('0')), u"EMPRESA DE PRUEBA"_s})
            QVERIFY2(finiquito.contains(expected), qPrintable(expected + u" not in:\n"_s + finiquito));
        const QString certificate = previewText(previews.at(1));
        // Dates print as dd/MM/yyyy: the 2022-01-01 start and the end date set in the dialog.
        for (const QString &expected : {u"01/01/2022"_s, u"31/12/2024"_s, u"VENDEDOR"_s, u"Despido injustificado"_s})
            QVERIFY2(certificate.contains(expected), qPrintable(expected + u" not in:\n"_s + certificate));
        for (QWidget *p : previews)
            p->close();

        // Later, from the personnel window: the finiquito again, and the
        // certificate without the cause when the worker does not ask for it.
        QAction *finiquitoAction = win->findChild<QAction *>(u"finiquito"_s);
        QAction *certificateAction = win->findChild<QAction *>(u"constancia"_s);
        QVERIFY(finiquitoAction && certificateAction);
        // Previews already among the window's children are remembered, so only the two opened by
        // the actions below are counted.
        const auto before = win->findChildren<reports::ReportPreviewWindow *>();
        finiquitoAction->trigger();
        QString asked;
        // The certificate asks whether to include the cause, and the box is answered No.
        test::answerBox(&asked, QMessageBox::No);
        certificateAction->trigger();
        QVERIFY2(asked.startsWith(u"¿Incluir en la constancia la causa"_s), qPrintable(asked));
        QList<reports::ReportPreviewWindow *> opened;
        for (auto *p : win->findChildren<reports::ReportPreviewWindow *>())
            if (!before.contains(p) && p->isVisible())
                opened << p;
        QCOMPARE(opened.size(), 2);
        // The finiquito opened again still shows the net amount.
        QVERIFY(previewText(opened.at(0)).contains(money(net)));
        const QString plain = previewText(opened.at(1));
        QVERIFY(plain.contains(u"VENDEDOR"_s));
        // Without the cause, the certificate does not name the dismissal.
        QVERIFY2(!plain.contains(u"Despido"_s), qPrintable(plain));
        for (QWidget *p : opened)
            p->close();
        win->close();
    }

    // The papers of a settlement refuse what they cannot print.
    void papersRefusals()
    {
        // RAMOS, ANA is still working and has no settlement recorded.
        const int working = db::exec(m_db->db(),
                                     u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Laborando, FechaIngreso) values ('RAMOS, ANA', ?, ?, 4000, 1,"
                                     " '2023-01-01')"_s,
                                     {m_dept, m_position})
                                .lastInsertId()
                                .toInt();
        ui::ChildArea area;
        QString shown;
        test::answerBox(&shown);
        QVERIFY(!settlement::previewFiniquito(&area, m_admin, working));
        // The refusal names the employee by code.
        QCOMPARE(shown, u"El empleado %1 no tiene una liquidación registrada."_s.arg(working));
        test::answerBox(&shown);
        QVERIFY(!settlement::previewWorkCertificate(&area, m_admin, working, false));
        QCOMPARE(shown, u"El empleado todavía está laborando: la constancia de trabajo se extiende al terminar la relación laboral."_s);
        // Gone before settlements were recorded: a certificate, but no cause.
        db::exec(m_db->db(), u"update pers set Laborando = 0, FechaFin = '2024-06-30' where CODEMP = ?"_s, {working});
        test::answerBox(&shown);
        QVERIFY(!settlement::previewWorkCertificate(&area, m_admin, working, true));
        QCOMPARE(shown, u"El empleado no tiene una liquidación registrada: no se conoce la causa de la terminación."_s);
        QWidget *plain = settlement::previewWorkCertificate(&area, m_admin, working, false);
        QVERIFY(plain);
        QVERIFY(previewText(plain).contains(u"30/06/2024"_s));
        plain->close();
    }

    // "Planilla del IGSS" writes the return and opens the printed
    // contributions report of the month, with the quotas of its lines.
    void igssReturnOpensTheContributionsReport()
    {
        const int codemp = db::exec(m_db->db(),
                                    u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Laborando, FechaIngreso, NumeroIGSS)"
                                    " values ('SOLIS, MARTA', ?, ?, 3000, 1, '2020-01-01', '778899')"_s,
                                    {m_dept, m_position})
                               .lastInsertId()
                               .toInt();
        // March 2025 payroll with labour and employer IGSS percentages.
        const int pla = db::exec(m_db->db(), u"insert into pla (FECHA, Anio, Mes, CODCATEGORIA, PorLabIGSS, PorPatIGSS)"
                                             " values ('2025-03-31', 2025, 3, 'SALARIOS', 4.83, 10.67)"_s)
                            .lastInsertId()
                            .toInt();
        // The expected report figures match sums of these values: oLab 144.9 plus aLab 0.01 gives
        // 144.91, and 144.91 + 320.1 + 30 + 30 gives 525.01.
        db::exec(m_db->db(), u"insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, oOrdi, oLab, aLab, Igss, Irtra, Intecap)"
                             " values (?, ?, 3000, 30, 30, 3000, 144.9, 0.01, 320.1, 30, 30)"_s,
                 {pla, codemp});
        QTemporaryDir dir;
        ui::ChildArea area;
        auto *dlg = new filings::FilingDialog(m_admin, filings::FilingDialog::IgssReturn, &area);
        dlg->year()->setValue(2025);
        // Index 2 is the third month, March, matching the payroll above and the 2025_03 file name.
        dlg->month()->setCurrentIndex(2);
        // The chooser returns the suggested name inside the temporary directory, so no save dialog
        // opens and the written file can be checked.
        dlg->setFileChooser([&](const QString &suggested) { return dir.filePath(suggested); });
        // One click on accept writes the return file and opens the preview.
        QTest::mouseClick(dlg->btnaceptar(), Qt::LeftButton);
        QVERIFY(QFile::exists(dir.filePath(u"planilla_igss_2025_03.txt"_s)));
        QVERIFY(dlg->preview());
        QCOMPARE(dlg->preview()->windowTitle(), u"Vista previa - Reporte de cuotas del IGSS"_s);
        const QString text = previewText(dlg->preview());
        for (const QString &expected : {u"778899"_s, u"SOLIS, MARTA"_s, u"3,000.00"_s, u"144.91"_s, u"320.10"_s, u"525.01"_s})
            QVERIFY2(text.contains(expected), qPrintable(expected + u" not in:\n"_s + text));
        QVERIFY2(dlg->result()->text().contains(u"cuota laboral Q144.91"_s), qPrintable(dlg->result()->text()));
        // The result is read whole, in a dialog that fits a 1366x768 screen;
        // closing the dialog brings the report forward.
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QLabel *result = dlg->result();
        // A label at least as tall as heightForWidth at its current width shows the whole of its
        // wrapped text.
        QVERIFY2(result->height() >= result->heightForWidth(result->width()),
                 qPrintable(u"%1 < %2"_s.arg(result->height()).arg(result->heightForWidth(result->width()))));
        QVERIFY(result->width() >= 480);
        QVERIFY(dlg->frameGeometry().width() <= 1366 && dlg->frameGeometry().height() <= 768);
        QWidget *preview = dlg->preview();
        QTest::mouseClick(dlg->btncancelar(), Qt::LeftButton);
        // QTRY_COMPARE keeps checking, because the preview need not become active the moment the
        // dialog closes.
        QTRY_COMPARE(QApplication::activeWindow(), preview);
        dlg->preview()->close();
        // The dialog was created with new and is deleted here, after its preview is closed.
        delete dlg;
    }

    void calendarOnTheStartPage()
    {
        Openers openers;
        ui::SessionData datos;
        filings::registerFilingWindows(openers, &datos);
        // The filing windows register two openers, in this order, and one start panel.
        QCOMPARE(openers.names, (QStringList{u"PlanillaIGSS"_s, u"InformeEmpleador"_s}));
        QCOMPARE(openers.panels.size(), 1);
        // owner deletes the panel if a check fails before the panel is handed to the page below.
        std::unique_ptr<QWidget> owner(openers.panels.first());
        auto *panel = qobject_cast<filings::ObligationsPanel *>(openers.panels.first());
        QVERIFY(panel);
        panel->refresh();
        // With no session set, refresh hides the panel.
        QVERIFY(panel->isHidden()); // no session: no calendar
        datos.session() = m_admin;
        // An operated November 2026 salaries payroll. With today fixed at 13 December 2026, the
        // first row reports the historic payroll ready, and the Aguinaldo row, due 15/12/2026, has
        // no payroll.
        db::exec(m_db->db(), u"insert into pla (FECHA, Anio, Mes, CODCATEGORIA, Operado) values ('2026-11-30', 2026, 11, 'SALARIOS', 1)"_s);
        // setToday replaces the clock, so due dates and statuses do not depend on when the test
        // runs.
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
        // On the start page the panel sits centred at its own size: every
        // column and row shows whole, without scroll bars.
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        // release() hands the panel from owner to the page, which deletes it along with itself.
        owner.release()->setParent(&page);
        layout->addWidget(panel, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        // 1366 wide, the same screen width the filing dialog is checked against.
        page.resize(1366, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A header no longer than the viewport is wide means no column is cut off.
        QVERIFY2(t->horizontalHeader()->length() <= t->viewport()->width(),
                 qPrintable(u"%1 > %2"_s.arg(t->horizontalHeader()->length()).arg(t->viewport()->width())));
        QVERIFY(t->verticalHeader()->length() <= t->viewport()->height());
        // The last column holds the legal basis, the only text allowed to wrap; every other cell's
        // text must be narrower than its column.
        const int legal = t->columnCount() - 1;
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < legal; ++c)
                QVERIFY2(t->fontMetrics().horizontalAdvance(t->item(r, c)->text()) < t->columnWidth(c), qPrintable(t->item(r, c)->text()));
            // A legal basis wider than its column wraps onto more lines.
            const QString basis = t->item(r, legal)->text();
            // A basis wider than its column must make the row at least two text lines tall.
            if (t->fontMetrics().horizontalAdvance(basis) > t->columnWidth(legal))
                QVERIFY2(t->rowHeight(r) >= 2 * t->fontMetrics().height(), qPrintable(basis));
        }
        keepPicture(panel, u"calendario_obligaciones.png"_s);
    }
};

QTEST_MAIN(TstSettlementWindow)
#include "tst_settlement_window.moc"
