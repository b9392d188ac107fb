// The ISR as a clerk meets it: the payroll window's run with its question
// and list, and the employee's projection dialog.
#include "db/core/connection.h"
#include "payroll/core/generation.h"
#include "payroll/core/payrollheader.h"
#include "payroll/widgets/isrdialogs.h"
#include "payroll/widgets/linelist.h"
#include "payroll/widgets/payrollwindow.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/childservice.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;

class TstIsrWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_session;
    int m_codemp = 0;
    int m_dept = 0;

    QSqlDatabase db() const { return m_db->db(); }
    double isrOf(int idpla) const
    {
        return db::scalar(db(), u"select eISR from detpla where PLAID = ? and PERSONAL = ?"_s, {idpla, m_codemp}).toDouble();
    }
    // Saves the widget when NOMIVAR_SCREENSHOT_DIR names a folder.
    static void shoot(QWidget *w, const char *file)
    {
        const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QApplication::processEvents();
        QVERIFY(w->grab().save(QDir(dir).filePath(QLatin1StringView(file))));
    }
    static QString rowValue(QTableWidget *t, const QString &label)
    {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->text() == label)
                return t->item(r, 1)->text();
        return u"<no row %1>"_s.arg(label);
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_session = std::make_unique<db::Session>(m_db->session({7, 8, 15}));
        const int pos = db::exec(db(), u"insert into pts (Puesto, Orden) values ('CONTADOR', 1)"_s).lastInsertId().toInt();
        m_dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('ADMINISTRACION', 1)"_s).lastInsertId().toInt();
        m_codemp = db::exec(db(),
                            u"insert into pers (nombres, NIT, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                            " PerBase, PerTrab, Laborando, FechaIngreso) values ('LOPEZ, LUIS', '765432-1', ?, ?, 10000, 250, 0, 0, 0, 30,"
                            " 30, 1, '2021-02-01')"_s,
                            {m_dept, pos})
                       .lastInsertId()
                       .toInt();
    }
    void cleanupTestCase()
    {
        m_session.reset();
        m_db.reset();
    }

    void payrollWindowRunsAndListsTheProjection()
    {
        const int id = createPayroll(*m_session, u"SALARIOS"_s, QDate(2026, 1, 15));
        generatePayroll(*m_session, id, GenerationPeriod::HalfMonth, QList<int>{m_dept});
        ui::ChildArea area;
        area.resize(1280, 760);
        auto *w = new PayrollWindow(&area, *m_session);
        w->activate();
        area.show();
        w->openPayroll(id);

        bool guessedHalf = false;
        QString listed;
        test::whenModal([&](QWidget *m) {
            auto *ask = qobject_cast<IsrRunDialog *>(m);
            QVERIFY2(ask, "the ISR question was expected");
            guessedHalf = ask->halfMonth()->isChecked();
            shoot(ask, "isr_pregunta.png");
            QTest::mouseClick(ask->btnaceptar(), Qt::LeftButton);
            test::whenModal([&](QWidget *next) {
                auto *list = qobject_cast<IsrResultDialog *>(next);
                QVERIFY2(list, "the projection list was expected");
                listed = list->table()->item(0, 12)->text(); // "Esta planilla"
                shoot(list, "isr_lista.png");
                QTest::keyClick(list, Qt::Key_Return);
            });
        });
        w->receiptAction(u"Calcular ISR de la planilla"_s)->trigger();
        QVERIFY(guessedHalf); // generated as a half month
        QCOMPARE(listed, u"144.18"_s);
        QCOMPARE(isrOf(id), 144.18);
        // The grid's ISR column shows the stored amount; the legal
        // deductions stay empty.
        QString isr, legal;
        for (int c = 0; c < w->lineModel()->columnCount(); ++c) {
            const QString title = w->lineModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (title == u"ISR"_s)
                isr = w->lineModel()->index(0, c).data().toString();
            else if (title == u"Desc. de Ley"_s)
                legal = w->lineModel()->index(0, c).data().toString();
        }
        QCOMPARE(isr, u"144.18"_s);
        QVERIFY2(legal != isr, qPrintable(legal));
        QCOMPARE(db::scalar(db(), u"select coalesce(eDescLey, 0) from detpla where PLAID = ? and PERSONAL = ?"_s, {id, m_codemp}).toDouble(), 0.0);

        // Without the recalculation permission nothing is asked or written.
        db::Session reader = m_db->session({7});
        auto *other = new PayrollWindow(&area, reader);
        other->activate();
        other->openPayroll(id);
        QString refused;
        test::answerBox(&refused);
        other->receiptAction(u"Calcular ISR de la planilla"_s)->trigger();
        QVERIFY(!refused.isEmpty());
        QCOMPARE(isrOf(id), 144.18);
    }

    void projectionDialogEditsTheInputs()
    {
        IsrProjectionDialog d(*m_session, m_codemp);
        d.show();
        d.year()->setValue(2026);
        QCOMPARE(rowValue(d.projection(), u"Renta imponible"_s).isEmpty(), false);
        QVERIFY(d.withholdHere()->isChecked());
        d.previousIncome()->setFocus();
        d.previousIncome()->selectAll();
        QTest::keyClicks(d.previousIncome(), u"60000"_s);
        QTest::mouseClick(d.btnaceptar(), Qt::LeftButton);
        QVERIFY(d.isVisible()); // stays open to show the new projection
        QCOMPARE(db::scalar(db(), u"select IngresoOtroPatrono from isr_proyeccion where CODEMP = ? and Anio = 2026"_s, {m_codemp}).toDouble(),
                 60000.0);
        QCOMPARE(rowValue(d.projection(), u"Ingresos con otro patrono"_s), u"60,000.00"_s);
        shoot(&d, "isr_proyeccion.png");
    }
};

QTEST_MAIN(TstIsrWindows)
#include "tst_isr_windows.moc"
