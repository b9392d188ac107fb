// Receipts by e-mail: a payroll of 1,000 receipts laid out, protected and
// sent to a real SMTP server on loopback. Prints the time, the rate and how
// much the memory grew between the first fifth and the end.
#include "base/core/errors.h"
#include "db/core/connection.h"
#include "payroll/core/receiptmail.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testdb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

using namespace nomivar;

namespace {

// Resident memory now, in MB.
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void fill(const QSqlDatabase &db, int count)
{
    db::exec(db, QStringLiteral("insert into datos (RazonSocial) values ('Empresa de Prueba, S.A.')"));
    db::exec(db, QStringLiteral("insert into deptos (DEPTOID, Departamento, orden) values (1, 'VENTAS', 1)"));
    db::exec(db, QStringLiteral("insert into pts (PTOID, Puesto, Orden) values (1, 'VENDEDOR', 1)"));
    db::exec(db, QStringLiteral("insert into pla (IDPLA, FECHA, Anio, Mes, Titulo_Planilla, CODCATEGORIA, PorLabIGSS, PorPatIGSS, DiasBase)"
                                " values (1, '2026-11-30', 2026, 11, 'Noviembre', 'SALARIOS', 4.83, 12.67, 30)"));
    for (int from = 1; from <= count; from += 250) {
        QStringList people, lines;
        for (int i = from; i < std::min(count + 1, from + 250); ++i) {
            people << QStringLiteral("(%1, 'APELLIDO%1, NOMBRE', 'NOMBRE', 'APELLIDO%1', 1, 1, 1, 1, '%2 11111 0101', 'e%1@empresa.com.gt')")
                          .arg(i)
                          .arg(1000 + i);
            lines << QStringLiteral("(1, %1, %2, 30, 30, %2, %2, %2, %3)").arg(i).arg(3000 + i).arg(2800 + i);
        }
        db::exec(db, QStringLiteral("insert into pers (CODEMP, nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Laborando, "
                                    "CedulaVecindad, email) values ")
                         + people.join(QLatin1Char(',')));
        db::exec(db, QStringLiteral("insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, oOrdi, oBruto, Devengado, onet) values ")
                         + lines.join(QLatin1Char(',')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!test::serverConfigured()) {
        std::fprintf(stderr, "# sin servidor de pruebas (NOMIVAR_TEST_DB_HOST)\n");
        return 1;
    }
    constexpr int kReceipts = 1000;
    try {
        test::SmtpSink sink;
        if (!sink.isRunning()) {
            std::fprintf(stderr, "# no arrancó el servidor de correo: %s\n", qPrintable(sink.error()));
            return 1;
        }
        test::TestDb testDb;
        fill(testDb.db(), kReceipts);
        db::Session session = testDb.session({}, true);
        session.directorioArranque = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        mail::SmtpSettings settings;
        settings.server = QStringLiteral("127.0.0.1");
        settings.port = sink.port();
        settings.security = mail::Security::None;
        settings.sender = QStringLiteral("planillas@empresa.com.gt");
        payroll::MailRequest request;
        request.payroll = 1;
        double early = 0;
        QElapsedTimer timer;
        timer.start();
        const payroll::MailSummary sum = payroll::mailReceipts(session, settings, request, [&early](const payroll::MailProgress &p) {
            if (early == 0 && p.done >= p.total / 5)
                early = rssMb();
            return true;
        });
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double late = rssMb();
        const int received = int(sink.messages().size());
        if (sum.sent != kReceipts || received != kReceipts) {
            std::fprintf(stderr, "# enviados %d, recibidos %d de %d: %s\n", sum.sent, received, kReceipts, qPrintable(sum.stopReason));
            return 1;
        }
        std::printf("mail_receipts_seconds %.2f s\n", seconds);
        std::printf("mail_receipts_rate %.1f messages/s\n", kReceipts / seconds);
        std::printf("mail_memory_growth %.1f MB\n", late - early);
        std::printf("mail_memory_rss %.1f MB\n", late);
    } catch (const RuleError &e) {
        std::fprintf(stderr, "# %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
