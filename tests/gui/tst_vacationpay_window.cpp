// Generating a "SALARIOS" payroll in the payroll window with approved
// vacations in its month: the window asks, and only a "Sí" pays them.
#include "db/core/connection.h"
#include "payroll/core/payrollheader.h"
#include "payroll/widgets/payrollwindow.h"
#include "personnel/core/vacations.h"
#include "personnel/widgets/pickers.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "ui/widgets/templates.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::Literals::StringLiterals;
using test::answer;
using test::ModalScript;
using test::with;

class TstVacationPayWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<ui::ChildArea> m_area;
    QPointer<PayrollWindow> m_w;
    int m_codemp = 0;

    QVariant line(int idpla, const QString &column) const
    {
        return db::scalar(m_db->db(), u"select %1 from detpla where PLAID = ? and PERSONAL = ?"_s.arg(column), {idpla, m_codemp});
    }

    // Generates the month's payroll for every department, answering the
    // vacation question with `button`; returns the question asked.
    QString generate(int idpla, QMessageBox::StandardButton button)
    {
        m_w->openPayroll(idpla);
        QString asked;
        ModalScript script{with<personnel::DepartmentSelectionDialog>([](personnel::DepartmentSelectionDialog *d) { d->btnaceptar()->click(); }),
                           answer(&asked, button)};
        m_w->receiptAction(u"Generar Planilla Mensual"_s)->trigger();
        if (!script.done())
            return u"<sin pregunta>"_s;
        return asked;
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_session = std::make_unique<db::Session>(m_db->session({7, 8, 11, 12, 13, 14, 15, 19}));
        const QSqlDatabase d = m_db->db();
        const int depto = db::exec(d, u"insert into deptos (Departamento, orden) values ('RIEGO', 1)"_s).lastInsertId().toInt();
        const int puesto = db::exec(d, u"insert into pts (Puesto, Orden) values ('REGADOR', 1)"_s).lastInsertId().toInt();
        m_codemp = db::exec(d,
                            u"insert into pers (nombres, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro, PerBase,"
                            " PerTrab, Laborando, FechaIngreso) values ('MONTES, MARIO', ?, ?, 3000, 250, 0, 0, 0, 30, 30, 1, '2020-01-06')"_s,
                            {depto, puesto})
                       .lastInsertId()
                       .toInt();
        personnel::approveVacation(*m_session, personnel::requestVacation(*m_session, m_codemp, QDate(2026, 3, 2), 5));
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

    void asksAndPaysOnlyWhenTold()
    {
        const QString question =
            u"Hay 1 solicitud(es) de vacaciones aprobadas con días en el período de la planilla. ¿Desea pagarlas en esta planilla?"_s;
        const int declined = createPayroll(*m_session, kSalarios, QDate(2026, 3, 31));
        QCOMPARE(generate(declined, QMessageBox::No), question);
        QCOMPARE(line(declined, u"iVacaciones"_s).toDouble(), 0.0);
        QCOMPARE(line(declined, u"PerTrab"_s).toDouble(), 30.0);

        // No payroll before March: five days at the monthly salary / 30.
        const int paid = createPayroll(*m_session, kSalarios, QDate(2026, 3, 31));
        QCOMPARE(generate(paid, QMessageBox::Yes), question);
        QCOMPARE(line(paid, u"iVacaciones"_s).toDouble(), 500.0);
        QCOMPARE(line(paid, u"PerTrab"_s).toDouble(), 25.0);

        // Paid: April's payroll of the same days asks nothing.
        const int april = createPayroll(*m_session, kSalarios, QDate(2026, 4, 30));
        m_w->openPayroll(april);
        ModalScript script{with<personnel::DepartmentSelectionDialog>([](personnel::DepartmentSelectionDialog *d) { d->btnaceptar()->click(); })};
        m_w->receiptAction(u"Generar Planilla Mensual"_s)->trigger();
        QVERIFY(script.done());
        QCOMPARE(line(april, u"iVacaciones"_s).toDouble(), 0.0);
    }
};

QTEST_MAIN(TstVacationPayWindow)
#include "tst_vacationpay_window.moc"
