// The ISR reports on two months of withholding: the projection, the
// retention certificate and the monthly annex, laid out with the shipped
// templates and the annex written as a spreadsheet.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/generation.h"
#include "payroll/core/isrwithholding.h"
#include "payroll/core/payrollheader.h"
#include "reports/core/catalogue.h"
#include "payroll/core/isrreports.h"
#include "reports/core/reportengine.h"
#include "reports/core/reportexport.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace nomivar;
using namespace nomivar::reports;
using namespace Qt::Literals::StringLiterals;

class TstIsrReports : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_session;
    int m_codemp = 0;

    QSqlDatabase db() const { return m_db->db(); }
    // −1 when no row carries label, so a missing row is told apart from a real 0.0.
    static double amountOf(const ReportDataset &ds, const QString &label)
    {
        for (int r = 0; r < ds.rows.size(); ++r)
            if (ds.value(r, u"Concepto"_s).toString() == label)
                return ds.value(r, u"Monto"_s).toDouble();
        return -1;
    }
    ReportData prepared(const QString &name, const ReportArgs &args)
    {
        // Prepares the named report, then renders it with its shipped template taken from the
        // application folder.
        const ReportEntry *e = findReport(name);
        if (!e)
            qFatal("report %s not registered", qPrintable(name));
        ReportData data = e->prepare(*m_session, args);
        // The shipped layout prints it with every name it uses filled.
        const ReportTemplate tmpl =
            ReportTemplate::load(templatePath(QCoreApplication::applicationDirPath() + u"/"_s, e->templateName));
        const ReportDocument doc = renderReport(tmpl, data);
        const bool annex = name.startsWith(u"anexo"_s) && data.datasets.first().rows.isEmpty();
        // Fails when the layout has no page, prints names the data lacks, or omits the employee;
        // an annex with no rows skips the name check. QTest::qFail records the failure without
        // returning, so the data still reaches the caller.
        if (doc.pageCount() < 1 || !doc.unknownNames().isEmpty() || (!annex && !doc.html().contains(u"GARCIA, GLORIA"_s)))
            QTest::qFail(qPrintable(u"layout of %1: %2 pages, unknown names: %3"_s.arg(name).arg(doc.pageCount()).arg(doc.unknownNames().join(u", "_s))),
                         __FILE__, __LINE__);
        return data;
    }
    ReportArgs args(std::optional<int> employee, int year, std::optional<int> month = {})
    {
        ReportArgs a;
        a.employee = employee;
        a.year = year;
        a.month = month;
        return a;
    }

private slots:
    void initTestCase()
    {
        // One company record, one employee at 10,000 + 250 hired in 2019, and two salary payrolls
        // each withheld with empty options.
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        m_session = std::make_unique<db::Session>(m_db->session({7, 8}));
        db::exec(db(), u"insert into datos (RazonSocial, nit, NombrePatrono) values ('Empresa ISR', '999-9', 'PATRONO')"_s);
        const int pos = db::exec(db(), u"insert into pts (Puesto, Orden) values ('CONTADOR', 1)"_s).lastInsertId().toInt();
        const int dept = db::exec(db(), u"insert into deptos (Departamento, orden) values ('ADMINISTRACION', 1)"_s).lastInsertId().toInt();
        m_codemp = db::exec(db(),
                            u"insert into pers (nombres, NIT, DEPTO, PUESTO, Sueldos, Bonificacion, DescLey, otBonificacion, caja_ahorro,"
                            " PerBase, PerTrab, Laborando, FechaIngreso) values ('GARCIA, GLORIA', '4455667-1', ?, ?, 10000, 250, 0, 0, 0,"
                            " 30, 30, 1, '2019-05-01')"_s,
                            {dept, pos})
                       .lastInsertId()
                       .toInt();
        // Two withheld months give the figures checked below: 288.35 each on 10,250 of taxable
        // pay.
        for (const QDate &d : {QDate(2026, 1, 31), QDate(2026, 2, 28)}) {
            const int id = payroll::createPayroll(*m_session, u"SALARIOS"_s, d);
            payroll::generatePayroll(*m_session, id, payroll::GenerationPeriod::Monthly, QList<int>{dept});
            payroll::withholdIsr(*m_session, id, {});
        }
    }
    void cleanupTestCase()
    {
        m_session.reset();
        m_db.reset();
    }

    void projectionAndCertificate()
    {
        const ReportData projection = prepared(u"proyeccion_isr"_s, args(m_codemp, 2026, 3));
        // March leaves 13 − 3 = 10 months; after two months of 288.35 the installment stays 288.35
        // on a net of 69,204.
        QCOMPARE(projection.variables.value(u"MesesRestantes"_s).toInt(), 10);
        QCOMPARE(projection.variables.value(u"CuotaMensual"_s).toDouble(), 288.35);
        QCOMPARE(amountOf(projection.datasets.first(), u"Renta imponible"_s), 69204.0);

        const ReportData certificate = prepared(u"constancia_retencion_isr"_s, args(m_codemp, 2026));
        const ReportDataset *months = certificate.dataset(u"RetencionesMes"_s);
        QVERIFY(months);
        // One row per month of the year: two withheld, the rest zero, totalling 2 × 288.35 =
        // 576.70.
        QCOMPARE(months->rows.size(), 12);
        QCOMPARE(months->value(0, u"ISRRetenido"_s).toDouble(), 288.35);
        QCOMPARE(months->value(1, u"IngresoGravado"_s).toDouble(), 10250.0);
        QCOMPARE(months->value(2, u"ISRRetenido"_s).toDouble(), 0.0);
        QCOMPARE(certificate.variables.value(u"TotalRetenido"_s).toDouble(), 576.7);
        // Two months paid: 20,500 - 48,000 - 966 leaves nothing taxable.
        QCOMPARE(amountOf(*certificate.dataset(u"ResumenISR"_s), u"Renta imponible"_s), 0.0);

        // For looking at the printed certificate.
        const QString dir = qEnvironmentVariable("NOMIVAR_SCREENSHOT_DIR");
        // Runs only when the variable is set, writing the certificate there as a PDF.
        if (!dir.isEmpty()) {
            m_session->directorioArranque = QCoreApplication::applicationDirPath() + u"/"_s;
            const PreparedReport r = prepareReport(*m_session, *findReport(u"constancia_retencion_isr"_s), args(m_codemp, 2026));
            exportReport(r.document, r.data, dir + u"/constancia.pdf"_s, ExportFormat::Pdf);
        }
    }

    void monthlyAnnexAsSpreadsheet()
    {
        const ReportData annex = prepared(u"anexo_retenciones_isr"_s, args({}, 2026, 2));
        const ReportDataset &rows = annex.datasets.first();
        QCOMPARE(rows.name, u"AnexoISR"_s);
        // February's annex lists the single employee with that month's taxable pay and
        // withholding.
        QCOMPARE(rows.rows.size(), 1);
        QCOMPARE(rows.value(0, u"NIT"_s).toString(), u"4455667-1"_s);
        QCOMPARE(rows.value(0, u"IngresoGravado"_s).toDouble(), 10250.0);
        QCOMPARE(rows.value(0, u"ISRRetenido"_s).toDouble(), 288.35);
        // May has no payroll, so the annex is empty; prepared skips its name check for that case.
        QVERIFY(prepared(u"anexo_retenciones_isr"_s, args({}, 2026, 5)).datasets.first().rows.isEmpty());

        m_session->directorioArranque = QCoreApplication::applicationDirPath() + u"/"_s;
        const PreparedReport report = prepareReport(*m_session, *findReport(u"anexo_retenciones_isr"_s), args({}, 2026, 2));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"anexo.xlsx"_s);
        // The export format is chosen from the .xlsx extension of path.
        exportReport(report.document, report.data, path, formatForFile(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(2), QByteArray("PK")); // an Office Open XML package
    }

    void refusals()
    {
        const ReportEntry *annex = findReport(u"anexo_retenciones_isr"_s);
        QString refused;
        try {
            annex->prepare(*m_session, args({}, 2026));
        } catch (const RuleError &e) {
            refused = e.message();
        }
        // Without a month the annex is refused with this message.
        QCOMPARE(refused, u"Indique el mes (--month)."_s);
        // A session opened with {8} alone may not prepare the certificate.
        db::Session clerk = m_db->session({8});
        refused.clear();
        try {
            findReport(u"constancia_retencion_isr"_s)->prepare(clerk, args(m_codemp, 2026));
        } catch (const RuleError &e) {
            refused = e.message();
        }
        QVERIFY(!refused.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The shipped layouts are laid out with QtGui; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TstIsrReports t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_isr_reports.moc"
