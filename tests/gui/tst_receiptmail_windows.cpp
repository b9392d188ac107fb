// The clerk sends a payroll's receipts by e-mail from the payroll window:
// preview, trial to a folder, sending, a stop with "Cancelar", and the
// state window's "Reintentar", against a real SMTP server on loopback.
#include "db/core/connection.h"
#include "payroll/widgets/payrollwindow.h"
#include "payroll/widgets/receiptmaildialog.h"
#include "tests/support/modal.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testdb.h"
#include "ui/widgets/templates.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::StringLiterals;
using test::ModalScript;

class TstReceiptMailWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<ui::ChildArea> m_area;
    QPointer<PayrollWindow> m_w;
    std::unique_ptr<test::SmtpSink> m_sink;
    QTemporaryDir m_dir;
    int m_nextEmployee = 1;

    // A payroll whose employees all have an address and a DPI except
    // `withoutAddress` of them.
    int payroll(int count, int withoutAddress)
    {
        const QSqlDatabase db = m_db->db();
        const int idpla = db::exec(db, u"insert into pla (FECHA, Anio, Mes, Titulo_Planilla, CODCATEGORIA, PorLabIGSS, PorPatIGSS, DiasBase)"
                                       " values ('2026-11-30', 2026, 11, 'Noviembre', 'SALARIOS', 4.83, 12.67, 30)"_s)
                              .lastInsertId()
                              .toInt();
        for (int i = 0; i < count; ++i) {
            const int code = m_nextEmployee++;
            db::exec(db, u"insert into pers (CODEMP, nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Laborando, CedulaVecindad, email)"
                         " values (?, ?, 'Ana', ?, 1, 1, 1, 1, ?, ?)"_s,
                     {code, u"PEREZ%1, ANA"_s.arg(code), u"PEREZ%1"_s.arg(code), u"%1 22222 0101"_s.arg(3000 + code),
                      i < withoutAddress ? QVariant(QMetaType(QMetaType::QString)) : QVariant(u"ana%1@empresa.com.gt"_s.arg(code))});
            db::exec(db, u"insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, oOrdi, oBruto, Devengado, onet) values (?, ?, 3000, 30, 30, "
                         "3000, 3000, 3000, 2855.10)"_s,
                     {idpla, code});
        }
        m_w->openPayroll(idpla);
        return idpla;
    }

    void clickTool(const QString &hint)
    {
        QAction *a = m_w->receiptAction(hint);
        QVERIFY2(a, qPrintable(hint));
        QWidget *button = m_w->receiptsToolBar()->widgetForAction(a);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QHash<QString, int> stateCounts(int idpla) const
    {
        QHash<QString, int> counts;
        QSqlQuery q = db::exec(m_db->db(), u"select estado, count(*) from recibos_correo where IDPLA = ? group by estado"_s, {idpla});
        while (q.next())
            counts.insert(q.value(0).toString(), q.value(1).toInt());
        return counts;
    }

    static bool isProgress(QWidget *w) { return qobject_cast<QProgressDialog *>(w) != nullptr; }
    // A click whose window opens further modal windows: made from the
    // dialog's own event loop once the step is over, so the script goes on
    // answering them.
    static void clickLater(QAbstractButton *b)
    {
        QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        db::exec(m_db->db(), u"insert into datos (RazonSocial) values ('Empresa de Prueba, S.A.')"_s);
        db::exec(m_db->db(), u"insert into deptos (DEPTOID, Departamento, orden) values (1, 'VENTAS', 1)"_s);
        db::exec(m_db->db(), u"insert into pts (PTOID, Puesto, Orden) values (1, 'VENDEDOR', 1)"_s);
        m_session = std::make_unique<db::Session>(m_db->session({}, true));
        m_session->directorioArranque = QCoreApplication::applicationDirPath() + u"/"_s;
        m_sink = std::make_unique<test::SmtpSink>();
        QVERIFY2(m_sink->isRunning(), qPrintable(m_sink->error()));
        // The deployment file the windows read, with [correo] only.
        const QString settings = m_dir.filePath(u"nomivar.ini"_s);
        QFile f(settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(u"[correo]\nservidor=127.0.0.1\npuerto=%1\nseguridad=ninguna\nremitente=planillas@empresa.com.gt\n"
                 "nombre_remitente=Planillas\n"_s.arg(m_sink->port()).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("NOMIVAR_SETTINGS", settings.toLocal8Bit());
        m_area = std::make_unique<ui::ChildArea>();
        m_area->resize(1280, 760);
        m_w = new PayrollWindow(m_area.get(), *m_session);
        m_w->activate();
        m_area->show();
    }
    void cleanupTestCase()
    {
        m_area.reset();
        m_sink.reset();
        m_session.reset();
        m_db.reset();
    }

    // Preview, a trial to a folder, then "Enviar" for the whole payroll: one
    // message per employee with an address; the one without is listed.
    void previewTrialAndSend()
    {
        const int idpla = payroll(4, 1);
        const QString folder = m_dir.filePath(u"prueba"_s);
        QString preview, trialSummary, confirmation, summary;
        ModalScript script{
            test::with<ReceiptMailDialog>([&](ReceiptMailDialog *d) {
                QVERIFY2(d->serverLabel()->text().contains(u"127.0.0.1"_s), qPrintable(d->serverLabel()->text()));
                QTest::mouseClick(d->allChoice(), Qt::LeftButton);
                QVERIFY(d->allChoice()->isChecked());
                QTest::mouseClick(d->previewButton(), Qt::LeftButton);
                preview = d->previewBox()->toPlainText();
                d->chooseFolder = [folder](QWidget *) { return folder; };
                clickLater(d->trialButton());
            }),
            test::answer(&trialSummary),
            test::with<ReceiptMailDialog>([](ReceiptMailDialog *d) { clickLater(d->sendButton()); }),
            test::answer(&confirmation),
            test::answer(&summary),
        };
        script.ignore(isProgress);
        clickTool(u"Enviar recibos por correo"_s);
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 30000);
        QVERIFY2(preview.contains(u"Para: Ana PEREZ2 <ana2@empresa.com.gt>"_s), qPrintable(preview));
        QVERIFY2(preview.contains(u"Q 2,855.10"_s), qPrintable(preview));
        QVERIFY2(trialSummary.contains(u"PDF escritos: 3"_s), qPrintable(trialSummary));
        QCOMPARE(QDir(folder).entryList({u"*.pdf"_s}).size(), 3);
        QVERIFY2(confirmation.startsWith(u"Confirme que desea enviar por correo todos los recibos"_s), qPrintable(confirmation));
        QVERIFY2(summary.contains(u"Enviados: 3"_s) && summary.contains(u"Sin correo: 1"_s), qPrintable(summary));
        QCOMPARE(m_sink->messages().size(), 3);
        QCOMPARE(stateCounts(idpla).value(mailstate::sent), 3);
    }

    // "Cancelar" stops the run; the state window's "Reintentar" sends what
    // was left, and nothing twice.
    void cancelThenRetry()
    {
        const int before = int(m_sink->messages().size());
        const int idpla = payroll(5, 0);
        QString confirmation, stopped, retried;
        ModalScript script{
            test::with<ReceiptMailDialog>([](ReceiptMailDialog *d) {
                QTest::mouseClick(d->allChoice(), Qt::LeftButton);
                clickLater(d->sendButton());
            }),
            test::answer(&confirmation),
            test::with<QProgressDialog>([](QProgressDialog *p) {
                auto *cancel = p->findChild<QPushButton *>();
                QVERIFY(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            }),
            test::answer(&stopped),
        };
        clickTool(u"Enviar recibos por correo"_s);
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 30000);
        QVERIFY2(stopped.contains(u"Envío detenido"_s), qPrintable(stopped));
        const QHash<QString, int> afterStop = stateCounts(idpla);
        QVERIFY(afterStop.value(mailstate::sent) < 5);
        QCOMPARE(afterStop.value(mailstate::sent) + afterStop.value(mailstate::pending), 5);

        int rows = 0;
        QString totals;
        ModalScript queue{
            test::with<ReceiptMailQueueDialog>([&](ReceiptMailQueueDialog *d) {
                rows = d->table()->rowCount();
                clickLater(d->retryButton());
            }),
            test::answer(&retried),
            test::with<ReceiptMailQueueDialog>([&](ReceiptMailQueueDialog *d) {
                totals = d->totalsLabel()->text();
                d->reject();
            }),
        };
        queue.ignore(isProgress);
        clickTool(u"Estado del envío por correo"_s);
        QTRY_VERIFY_WITH_TIMEOUT(queue.done(), 30000);
        QCOMPARE(rows, 5);
        QVERIFY2(retried.contains(u"Enviados: %1"_s.arg(5 - afterStop.value(mailstate::sent))), qPrintable(retried));
        QCOMPARE(totals, u"enviado: 5"_s);
        const QList<test::SmtpSink::Received> got = m_sink->messages().mid(before);
        QCOMPARE(got.size(), 5);
        QSet<QString> recipients;
        for (const test::SmtpSink::Received &m : got)
            recipients.insert(m.recipients.value(0));
        QCOMPARE(recipients.size(), 5);
    }
};

QTEST_MAIN(TstReceiptMailWindows)
#include "tst_receiptmail_windows.moc"
