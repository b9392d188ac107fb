// Payroll receipts by e-mail, sent to a real SMTP server on loopback and read
// back: one message per employee, a PDF only his document opens, a queue
// that resumes without sending twice.
#include "base/core/errors.h"
#include "base/core/mail.h"
#include "db/core/connection.h"
#include "payroll/core/receiptmail.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomivar;
using namespace nomivar::payroll;
using namespace Qt::StringLiterals;

namespace {

// What the test expects of one generated receipt line. Each field is filled by payroll() with the
// values it writes to the pers and detpla rows, so the assertions can match mail, PDF and queue
// against them.
struct Employee
{
    int codemp = 0;
    int detplaid = 0;
    QString nombres;
    QString email;
    QString dpi;
    // Net pay computed the same way as the onet value stored in detpla. The tests compare it,
    // formatted by amount(), against the mail body and the PDF text.
    double net = 0;
};

// Fixed US-English formatting with two decimals and the locale's comma grouping, for example
// 3111.76 gives "3111.76" and 3155.5 gives "3,155.50". The mail body and the PDF must render net
// pay in this same form for the contains() checks to pass.
QString amount(double v)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(v, 'f', 2);
}

} // namespace

// Every test shares one database and session created once in initTestCase, so rows from earlier
// tests stay. Each test therefore creates its own payroll and reads back only its own IDPLA.
class TestReceiptMail : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<db::Session> m_session;
    // Holds the self-signed certificate and key written by startTlsSelfSigned. It lives as long as
    // the test object.
    QTemporaryDir m_dir;
    // Never reset between tests, so codemp values, addresses and payroll ids stay distinct across
    // the whole run.
    int m_nextEmployee = 1;
    int m_nextPayroll = 1;

    // A payroll of `count` receipts; `address(i)` gives the i-th employee's
    // address (empty: none).
    std::pair<int, QList<Employee>> payroll(int count, const std::function<QString(int)> &address)
    {
        // Inserts one pla header and `count` pers/detpla pairs, and returns the IDPLA together
        // with the employees in insertion order.
        const QSqlDatabase db = m_db->db();
        // The id is chosen here and inserted explicitly into IDPLA. The title "Planilla de
        // noviembre N" is what the subject and template checks rebuild with arg(idpla).
        const int idpla = m_nextPayroll++;
        db::exec(db, u"insert into pla (IDPLA, FECHA, Anio, Mes, Titulo_Planilla, CODCATEGORIA, PorLabIGSS, PorPatIGSS, DiasBase)"
                     " values (?, '2026-11-30', 2026, 11, ?, 'SALARIOS', 4.83, 12.67, 30)"_s,
                 {idpla, u"Planilla de noviembre %1"_s.arg(idpla)});
        QList<Employee> list;
        for (int i = 0; i < count; ++i) {
            Employee e;
            // The callback runs after the counter has advanced, so a callback that reads
            // m_nextEmployee sees a value one above this codemp. It is still distinct for every
            // employee.
            e.codemp = m_nextEmployee++;
            // The codemp inside the name makes every name unique, so a PDF's text can be tied to
            // exactly one employee.
            e.nombres = u"López Ajú%1, Ana María"_s.arg(e.codemp);
            e.email = address(i);
            // DPI with spaces, for example codemp 1 gives "1001 12345 0101". digits() turns it
            // into the password "1001123450101".
            e.dpi = u"%1 12345 0101"_s.arg(1000 + e.codemp);
            // base = 3000 + 7·codemp, and net = base + 250 bonus − the 4.83% labor IGSS rounded to
            // cents. For codemp 1: 3007·4.83 = 14523.81, rounded 14524, /100 = 145.24, net
            // 3111.76.
            const double base = 3000 + e.codemp * 7;
            e.net = base + 250 - std::round(base * 4.83) / 100.0;
            // The NIT is "50000N-K", for example "500001-K". An empty address binds a typed null
            // QString variant, so email is stored as SQL NULL rather than ''.
            db::exec(db, u"insert into pers (CODEMP, nombres, nombre, apellido, DEPTO, PUESTO, PUESTOJEFE, Laborando, Sueldos, "
                         "CedulaVecindad, NIT, email) values (?, ?, 'Ana María', ?, 1, 1, 1, 1, ?, ?, ?, ?)"_s,
                     {e.codemp, e.nombres, u"López Ajú%1"_s.arg(e.codemp), base, e.dpi, u"%1-K"_s.arg(500000 + e.codemp),
                      e.email.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(e.email)});
            // Stores the same IGSS amount as oLab and Deducido, base + 250 as Devengado, and the
            // test's own net as onet. The mailed figures then equal Employee::net.
            db::exec(db, u"insert into detpla (PLAID, PERSONAL, iBase, PerBase, PerTrab, oOrdi, oBruto, oLab, iBonifi, Devengado, "
                         "Deducido, onet, FactorBase, FactorTrabajo) values (?, ?, ?, 30, 30, ?, ?, ?, 250, ?, ?, ?, 30, 30)"_s,
                     {idpla, e.codemp, base, base, base, std::round(base * 4.83) / 100.0, base + 250, std::round(base * 4.83) / 100.0,
                      e.net});
            // Must follow the insert on the same connection: last_insert_id() returns the id
            // generated by this session's latest insert.
            e.detplaid = db::scalar(db, u"select last_insert_id()"_s).toInt();
            list << e;
        }
        return {idpla, list};
    }

    static QString addressOf(int codemp) { return u"empleado%1@empresa.com.gt"_s.arg(codemp); }

    // Plain SMTP on loopback to the sink's port with no user. The sender and display name are the
    // ones fiftyReceipts expects in MAIL FROM and the From header.
    mail::SmtpSettings settingsFor(const test::SmtpSink &sink) const
    {
        mail::SmtpSettings s;
        s.server = u"127.0.0.1"_s;
        s.port = sink.port();
        s.security = mail::Security::None;
        s.sender = u"planillas@empresa.com.gt"_s;
        s.senderName = u"Comercial Volcán, S.A."_s;
        s.timeoutSeconds = 10;
        return s;
    }

    // Reads recibos_correo directly rather than through mailQueue. Rows exist only for queued
    // lines, so the map's size tells how many receipts were queued; dryRun expects zero.
    QHash<int, QString> states(int idpla) const
    {
        QHash<int, QString> out;
        QSqlQuery q = db::exec(m_db->db(), u"select DETPLAID, estado from recibos_correo where IDPLA = ?"_s, {idpla});
        while (q.next())
            out.insert(q.value(0).toInt(), q.value(1).toString());
        return out;
    }

    // Keeps only digit characters, for example "1234567-K" gives "1234567" and "98765-4" gives
    // "987654".
    static QString digits(const QString &s)
    {
        QString d;
        for (QChar c : s)
            if (c.isDigit())
                d += c;
        return d;
    }

private slots:
    // Seeds the company, department 1 and position 1, which every pers row written by payroll()
    // refers to through DEPTO and PUESTO. The session is opened only after this seeding.
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        m_db = std::make_unique<test::TestDb>();
        const QSqlDatabase db = m_db->db();
        db::exec(db, u"insert into datos (RazonSocial, NombrePatrono) values ('Comercial Volcán, S.A.', 'Patrono')"_s);
        db::exec(db, u"insert into deptos (DEPTOID, Departamento, orden) values (1, 'Ventas', 1)"_s);
        db::exec(db, u"insert into pts (PTOID, Puesto, Orden) values (1, 'Vendedor', 1)"_s);
        m_session = std::make_unique<db::Session>(m_db->session({}, true));
        m_session->directorioArranque = QCoreApplication::applicationDirPath() + u"/"_s;
    }
    // Releases the session before the test database it was obtained from.
    void cleanupTestCase()
    {
        m_session.reset();
        m_db.reset();
    }

    // Rows cover both rules and their fallbacks. The DPI rule falls back to the NIT when the DPI
    // is empty or has no digits. The NIT rule drops the check letter and falls back to the DPI
    // when the NIT is "C/F". Numbers as short as "123" or "12-3" give an empty password and no
    // document name.
    void passwordRule_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<QString>("nit");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("document");
        const int dpi = int(PasswordRule::Dpi), nit = int(PasswordRule::Nit);
        QTest::newRow("DPI con espacios") << dpi << u"2456 78901 0101"_s << u"1234567-K"_s << u"2456789010101"_s << u"DPI"_s;
        QTest::newRow("DPI ausente: NIT") << dpi << u""_s << u"1234567-K"_s << u"1234567"_s << u"NIT"_s;
        QTest::newRow("DPI sin dígitos: NIT") << dpi << u"en trámite"_s << u"98765-4"_s << u"987654"_s << u"NIT"_s;
        QTest::newRow("regla NIT") << nit << u"2456 78901 0101"_s << u"1234567-K"_s << u"1234567"_s << u"NIT"_s;
        QTest::newRow("regla NIT sin NIT: DPI") << nit << u"2456 78901 0101"_s << u"C/F"_s << u"2456789010101"_s << u"DPI"_s;
        QTest::newRow("muy corto no cuenta") << dpi << u"123"_s << u"12-3"_s << u""_s << u""_s;
        QTest::newRow("ninguno") << dpi << u""_s << u""_s << u""_s << u""_s;
    }
    // receiptPassword() returns both the password and the name of the document it came from. The
    // mail body and the preview report that name.
    void passwordRule()
    {
        QFETCH(int, rule);
        QFETCH(QString, dpi);
        QFETCH(QString, nit);
        const ReceiptPassword p = receiptPassword(PasswordRule(rule), dpi, nit);
        QTEST(p.password, "password");
        QTEST(p.document, "document");
    }

    // Accepted forms include a plus tag. Rejected forms include a CRLF that would add a Bcc
    // header, a display name with angle brackets, consecutive dots and a domain with no dot.
    void addressForm_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("común") << u"ana.lopez@empresa.com.gt"_s << true;
        QTest::newRow("con más") << u"ana+planilla@correo.gt"_s << true;
        QTest::newRow("sin arroba") << u"ana.empresa.com"_s << false;
        QTest::newRow("sin dominio") << u"ana@"_s << false;
        QTest::newRow("dominio sin punto") << u"ana@localhost"_s << false;
        QTest::newRow("espacio") << u"ana lopez@empresa.gt"_s << false;
        QTest::newRow("dos arrobas") << u"ana@@empresa.gt"_s << false;
        QTest::newRow("punto doble") << u"ana..lopez@empresa.gt"_s << false;
        QTest::newRow("salto de línea") << u"ana@empresa.gt\r\nBcc: x@y.gt"_s << false;
        QTest::newRow("con nombre") << u"Ana <ana@empresa.gt>"_s << false;
    }
    void addressForm()
    {
        QFETCH(QString, address);
        QTEST(mail::isValidAddress(address), "valid");
    }

    // Fifty receipts, one message each, each PDF opened by its employee's DPI
    // digits and by nothing else.
    void fiftyReceipts()
    {
        // Each test starts its own sink, so message counts start at zero and only this test's mail
        // is seen.
        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        // Fifty employees, each with a distinct valid address.
        const auto [idpla, people] = payroll(50, [this](int) { return addressOf(m_nextEmployee); });
        MailRequest request;
        request.payroll = idpla;
        // No progress callback, so the run is never asked to stop.
        const MailSummary sum = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(sum.sent, 50);
        QCOMPARE(sum.failed, 0);
        QVERIFY(!sum.stopped);

        const QList<test::SmtpSink::Received> got = sink.messages();
        QCOMPARE(got.size(), 50);
        QHash<QString, Employee> byAddress;
        for (const Employee &e : people)
            byAddress.insert(e.email, e);
        QSet<QString> seen;
        // Checks per message: exactly one recipient, one from this payroll, and never twice. Each
        // message is matched back to its employee through the address.
        for (const test::SmtpSink::Received &m : got) {
            QCOMPARE(m.recipients.size(), 1);
            const QString to = m.recipients.first();
            QVERIFY2(byAddress.contains(to), qPrintable(to));
            QVERIFY2(!seen.contains(to), qPrintable(u"dos veces: "_s + to));
            seen.insert(to);
            const Employee e = byAddress.value(to);
            QCOMPARE(m.mailFrom, u"planillas@empresa.com.gt"_s);
            QVERIFY2(m.from.contains(u"Comercial Volcán, S.A."_s), qPrintable(m.from));
            QCOMPARE(m.subject, u"Recibo de pago - Planilla de noviembre %1"_s.arg(idpla));
            QVERIFY2(m.body.contains(u"Q "_s + amount(e.net)), qPrintable(m.body));
            QVERIFY2(m.body.contains(u"DPI"_s), qPrintable(m.body));
            // One attachment per message, named recibo-IDPLA-CODEMP.pdf.
            QCOMPARE(m.attachmentNames, QStringList{u"recibo-%1-%2.pdf"_s.arg(idpla).arg(e.codemp)});
            QString text;
            // pdfText succeeds only when the given password opens the file. It then returns the
            // extracted text for the name and amount checks.
            QVERIFY2(test::pdfText(m.attachmentPaths.first(), digits(e.dpi), &text), qPrintable(to));
            QVERIFY2(text.contains(e.nombres), qPrintable(text));
            QVERIFY2(text.contains(amount(e.net)), qPrintable(text));
        }
        // Another employee's number, the NIT or nothing does not open it.
        const QString first = got.first().attachmentPaths.first();
        QVERIFY(!test::pdfText(first, digits(people.last().dpi), nullptr));
        // "500001" is the NIT digits of the first employee created in this run. The DPI rule must
        // not accept a NIT.
        QVERIFY(!test::pdfText(first, u"500001"_s, nullptr));
        QVERIFY(!test::pdfText(first, QString(), nullptr));

        // Every line ends sent after one attempt, with a timestamp and the server's 250 reply kept
        // as the answer.
        const QList<MailQueueEntry> queue = mailQueue(*m_session, idpla);
        QCOMPARE(queue.size(), 50);
        for (const MailQueueEntry &e : queue) {
            QCOMPARE(e.state, mailstate::sent);
            QVERIFY2(e.answer.startsWith(u"250"_s), qPrintable(e.answer));
            QVERIFY(e.when.isValid());
            QCOMPARE(e.attempts, 1);
        }
        // Sending the payroll again sends nothing more.
        const MailSummary again = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(again.sent, 0);
        QCOMPARE(again.alreadySent, 50);
        QCOMPARE(sink.messages().size(), 50);
    }

    // Stopped after 20, the retry sends the other 30 and nothing twice.
    void stopAndRetry()
    {
        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        const auto [idpla, people] = payroll(50, [this](int) { return addressOf(m_nextEmployee); });
        MailRequest request;
        request.payroll = idpla;
        // The callback returning false stops the run. With p.sent < 20 it stops once 20 are sent,
        // leaving 30 remaining.
        const MailSummary first = mailReceipts(*m_session, settingsFor(sink), request, [](const MailProgress &p) { return p.sent < 20; });
        QCOMPARE(first.sent, 20);
        QVERIFY(first.stopped);
        QCOMPARE(first.remaining, 30);
        QCOMPARE(sink.messages().size(), 20);
        // All 50 lines are in recibos_correo even though only 20 were sent, so the whole payroll
        // is queued before sending starts.
        QHash<int, QString> st = states(idpla);
        QCOMPARE(st.size(), 50);
        QCOMPARE(st.values().count(mailstate::sent), 20);
        QCOMPARE(st.values().count(mailstate::pending), 30);

        // The retry run skips the 20 sent lines and sends only the 30 pending ones.
        request.retry = true;
        const MailSummary second = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(second.sent, 30);
        QCOMPARE(second.alreadySent, 20);
        QStringList recipients;
        for (const test::SmtpSink::Received &m : sink.messages())
            recipients << m.recipients;
        QCOMPARE(recipients.size(), 50);
        // 50 recipients over both runs and 50 distinct ones: no receipt was sent twice.
        QCOMPARE(QSet<QString>(recipients.cbegin(), recipients.cend()).size(), 50);
        QCOMPARE(states(idpla).values().count(mailstate::sent), 50);
    }

    // A run that broke off after handing a receipt over leaves it
    // "enviando": neither a plain run nor a retry sends it again.
    void unconfirmedIsNotResent()
    {
        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        const auto [idpla, people] = payroll(3, [this](int) { return addressOf(m_nextEmployee); });
        MailRequest request;
        request.payroll = idpla;
        // Restricts the run to the first line.
        request.lines = {people.at(0).detplaid};
        // Stops at once. The sink's final count of 3, against the 2 + 1 sent later, shows this
        // call delivered nothing; it only leaves the line's row for the update below.
        mailReceipts(*m_session, settingsFor(sink), request, [](const MailProgress &) { return false; });
        // As a crash between handing it over and the server's answer leaves it.
        db::exec(m_db->db(), u"update recibos_correo set estado = 'enviando' where DETPLAID = ?"_s, {people.at(0).detplaid});
        request.lines.clear();
        request.retry = true;
        // retry alone resends pending and failed lines. It reports the "enviando" line as
        // unconfirmed and leaves its state unchanged.
        const MailSummary sum = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(sum.sent, 2);
        QCOMPARE(sum.unconfirmed, 1);
        QCOMPARE(states(idpla).value(people.at(0).detplaid), mailstate::sending);
        // Only with unconfirmed set is the "enviando" line sent, giving 3 messages in all.
        request.unconfirmed = true;
        QCOMPARE(mailReceipts(*m_session, settingsFor(sink), request).sent, 1);
        QCOMPARE(sink.messages().size(), 3);
    }

    // A refused address fails alone; a retry tries it again.
    void refusedAddress()
    {
        // The sink is given "rechazo"; the assertions below expect the address containing it to be
        // refused with a 550 answer while the others are accepted.
        test::SmtpSink sink({u"rechazo"_s, {}, {}});
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        // Only the third employee (i == 2) gets the refused address.
        const auto [idpla, people] = payroll(5, [this](int i) { return i == 2 ? u"rechazo@empresa.com.gt"_s : addressOf(m_nextEmployee); });
        MailRequest request;
        request.payroll = idpla;
        const MailSummary sum = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(sum.sent, 4);
        QCOMPARE(sum.failed, 1);
        QVERIFY(!sum.stopped);
        QCOMPARE(sink.messages().size(), 4);
        const QList<MailQueueEntry> queue = mailQueue(*m_session, idpla);
        for (const MailQueueEntry &e : queue) {
            if (e.detplaid == people.at(2).detplaid) {
                QCOMPARE(e.state, mailstate::failed);
                QVERIFY2(e.answer.contains(u"550"_s), qPrintable(e.answer));
            } else {
                QCOMPARE(e.state, mailstate::sent);
            }
        }
        // Without "retry" the failed one waits; with it, it is tried again.
        QCOMPARE(mailReceipts(*m_session, settingsFor(sink), request).failedBefore, 1);
        request.retry = true;
        const MailSummary again = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(again.failed, 1);
        QCOMPARE(again.sent, 0);
        // The retry tried it again, so its attempt count went from 1 to 2.
        QCOMPARE(db::scalar(m_db->db(), u"select intentos from recibos_correo where DETPLAID = ?"_s, {people.at(2).detplaid}).toInt(), 2);
    }

    // Employees without an address (or with one that is not valid) are
    // listed, not failed; the others are sent.
    void employeesWithoutAddress()
    {
        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        // The first employee has no address (NULL) and the second has text that fails
        // isValidAddress. Both go to withoutAddress.
        const auto [idpla, people] = payroll(4, [this](int i) {
            return i == 0 ? QString() : i == 1 ? u"no es correo"_s : addressOf(m_nextEmployee);
        });
        MailRequest request;
        request.payroll = idpla;
        const MailSummary sum = mailReceipts(*m_session, settingsFor(sink), request);
        QCOMPARE(sum.sent, 2);
        QCOMPARE(sum.failed, 0);
        QCOMPARE(sum.withoutAddress.size(), 2);
        // withoutAddress keeps payroll order and carries the codemp and the address as stored.
        QCOMPARE(sum.withoutAddress.at(0).codemp, people.at(0).codemp);
        QCOMPARE(sum.withoutAddress.at(1).address, u"no es correo"_s);
        // Only the two valid lines were queued. mailQueue still lists all four, giving the other
        // two kNoAddressState.
        QCOMPARE(states(idpla).size(), 2);
        int noAddress = 0;
        for (const MailQueueEntry &e : mailQueue(*m_session, idpla))
            noAddress += e.state == kNoAddressState;
        QCOMPARE(noAddress, 2);
    }

    // STARTTLS to a server with its own certificate: refused until the
    // settings name that certificate, then sent encrypted.
    void startTlsSelfSigned()
    {
        QString cert, key;
        // Writes the certificate and key into m_dir.
        QVERIFY(test::makeSelfSignedCertificate(m_dir.path(), &cert, &key));
        // Given a certificate and key, the sink offers STARTTLS using that self-signed
        // certificate.
        test::SmtpSink sink({{}, cert, key});
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        const auto [idpla, people] = payroll(2, [this](int) { return addressOf(m_nextEmployee); });
        mail::SmtpSettings settings = settingsFor(sink);
        settings.security = mail::Security::StartTls;
        MailRequest request;
        request.payroll = idpla;
        // Verification fails on the first receipt, which marks it failed and stops the run. The
        // second stays pending, so remaining is 1.
        const MailSummary refused = mailReceipts(*m_session, settings, request);
        QCOMPARE(refused.sent, 0);
        QVERIFY(refused.stopped);
        QVERIFY2(refused.stopReason.contains(u"certificado"_s), qPrintable(refused.stopReason));
        QCOMPARE(refused.remaining, 1);   // the first failed, the second waits
        QCOMPARE(sink.messages().size(), 0);

        // Naming the certificate lets verification pass. retry is needed because the first line is
        // now failed, not pending.
        settings.certificateFile = cert;
        request.retry = true;
        const MailSummary sent = mailReceipts(*m_session, settings, request);
        QCOMPARE(sent.sent, 2);
        const QList<test::SmtpSink::Received> got = sink.messages();
        QCOMPARE(got.size(), 2);
        // The sink records whether each message arrived over TLS.
        QVERIFY(got.at(0).tls && got.at(1).tls);
    }

    // No server listening: the first receipt fails with the reason, the run
    // stops and the rest stay pending.
    void serverDown()
    {
        // The sink is destroyed at the end of the block, so its port is known but nothing listens
        // on it any more.
        int port = 0;
        {
            test::SmtpSink gone;
            QVERIFY2(gone.isRunning(), qPrintable(gone.error()));
            port = gone.port();
        }
        const auto [idpla, people] = payroll(3, [this](int) { return addressOf(m_nextEmployee); });
        // Built by hand without senderName or timeoutSeconds. This run only needs to reach the
        // connection attempt.
        mail::SmtpSettings settings;
        settings.server = u"127.0.0.1"_s;
        settings.port = port;
        settings.security = mail::Security::None;
        settings.sender = u"planillas@empresa.com.gt"_s;
        MailRequest request;
        request.payroll = idpla;
        const MailSummary sum = mailReceipts(*m_session, settings, request);
        QVERIFY(sum.stopped);
        QCOMPARE(sum.failed, 1);
        // The connection failure fails the first receipt and stops the run. The other two stay
        // pending rather than failing one by one.
        QCOMPARE(sum.remaining, 2);
        QVERIFY2(sum.stopReason.contains(u"No se pudo conectar"_s), qPrintable(sum.stopReason));
        const QHash<int, QString> st = states(idpla);
        QCOMPARE(st.value(people.at(0).detplaid), mailstate::failed);
        QCOMPARE(st.value(people.at(1).detplaid), mailstate::pending);
    }

    // Settings that cannot send are refused before anything is queued.
    void unusableSettings_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("refusal");
        // Each row lacks one thing needed to send. The last sets a user while security is None,
        // which is refused.
        QTest::newRow("sin servidor") << u""_s << u"a@empresa.gt"_s << int(mail::Security::Tls) << u""_s << u"Falta el servidor"_s;
        QTest::newRow("sin remitente") << u"smtp.empresa.gt"_s << u""_s << int(mail::Security::Tls) << u""_s << u"remitente"_s;
        QTest::newRow("remitente inválido") << u"smtp.empresa.gt"_s << u"planillas"_s << int(mail::Security::Tls) << u""_s
                                            << u"no es una dirección"_s;
        QTest::newRow("contraseña sin cifrar") << u"smtp.empresa.gt"_s << u"a@empresa.gt"_s << int(mail::Security::None) << u"a"_s
                                               << u"seguridad=ninguna"_s;
    }
    void unusableSettings()
    {
        QFETCH(QString, server);
        QFETCH(QString, sender);
        QFETCH(int, security);
        QFETCH(QString, user);
        QFETCH(QString, refusal);
        mail::SmtpSettings s;
        s.server = server;
        s.sender = sender;
        s.security = mail::Security(security);
        s.user = user;
        MailRequest request;
        // Any payroll id will do: the settings are refused before any line is read or queued.
        request.payroll = 1;
        try {
            mailReceipts(*m_session, s, request);
            // Reached only if mailReceipts returned instead of throwing RuleError.
            QFAIL("no se rechazó");
        } catch (const RuleError &e) {
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // A dry run writes each protected PDF and sends or queues nothing.
    void dryRun()
    {
        // The second employee has no address, so two PDFs are written and one employee is listed.
        const auto [idpla, people] = payroll(3, [this](int i) { return i == 1 ? QString() : addressOf(m_nextEmployee); });
        QTemporaryDir out;
        MailRequest request;
        request.payroll = idpla;
        request.dryRunFolder = out.filePath(u"recibos"_s);
        // Empty default settings are accepted here, since nothing is sent when dryRunFolder is
        // set.
        const MailSummary sum = mailReceipts(*m_session, mail::SmtpSettings{}, request);
        QCOMPARE(sum.written, 2);
        QCOMPARE(sum.withoutAddress.size(), 1);
        QCOMPARE(QDir(request.dryRunFolder).entryList({u"*.pdf"_s}).size(), 2);
        QString text;
        // Files in the folder use the same name and password as mailed attachments.
        QVERIFY(test::pdfText(QDir(request.dryRunFolder).filePath(u"recibo-%1-%2.pdf"_s.arg(idpla).arg(people.at(2).codemp)),
                              digits(people.at(2).dpi), &text));
        QVERIFY2(text.contains(people.at(2).nombres), qPrintable(text));
        // A dry run leaves no recibos_correo rows.
        QVERIFY(states(idpla).isEmpty());
    }

    // With a limit of messages a minute, messages are spaced out.
    void throttle()
    {
        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        const auto [idpla, people] = payroll(4, [this](int) { return addressOf(m_nextEmployee); });
        mail::SmtpSettings settings = settingsFor(sink);
        // 300 a minute gives 60000 / 300 = 200 ms per message. Four messages need at least three
        // gaps, so at least 600 ms.
        settings.perMinute = 300;   // one each 200 ms
        MailRequest request;
        request.payroll = idpla;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(mailReceipts(*m_session, settings, request).sent, 4);
        QVERIFY2(timer.elapsed() >= 600, qPrintable(QString::number(timer.elapsed())));
    }

    // The company's rule and text: NIT digits open the PDF, the body is the
    // company's own.
    void companyRuleAndText()
    {
        test::SmtpSink sink;
        QVERIFY2(sink.isRunning(), qPrintable(sink.error()));
        const auto [idpla, people] = payroll(1, [this](int) { return addressOf(m_nextEmployee); });
        // Saves the NIT rule and a template with {{nombre}}, {{planilla}} and {{neto}}
        // placeholders as company settings.
        saveMailCompanySettings(*m_session, {PasswordRule::Nit, u"Hola {{nombre}}, su líquido de {{planilla}} es Q {{neto}}."_s});
        MailRequest request;
        request.payroll = idpla;
        // Builds the first line's message and password document without sending it.
        const std::optional<PreparedReceiptMail> preview = previewReceiptMail(*m_session, request);
        QVERIFY(preview);
        QCOMPARE(preview->message.to, people.first().email);
        QCOMPARE(preview->document, u"NIT"_s);
        QCOMPARE(mailReceipts(*m_session, settingsFor(sink), request).sent, 1);
        // Resets the company settings before the body checks, so a failing comparison below does
        // not leave them in the shared database.
        saveMailCompanySettings(*m_session, {});
        const test::SmtpSink::Received got = sink.messages().value(0);
        // {{nombre}} expands to pers.nombre then apellido ("Ana María López Ajú1"), not to the
        // nombres column. {{neto}} uses the amount() format.
        QCOMPARE(got.body.trimmed(), u"Hola Ana María López Ajú%1, su líquido de Planilla de noviembre %2 es Q %3."_s
                                         .arg(people.first().codemp).arg(idpla).arg(amount(people.first().net)));
        // The preview and the sent message must have identical bodies.
        QCOMPARE(got.body, preview->message.body);
        // The NIT digits without the "-K" check letter open the PDF. Under this rule the DPI
        // digits do not.
        const QString nit = QString::number(500000 + people.first().codemp);
        QVERIFY(test::pdfText(got.attachmentPaths.first(), nit, nullptr));
        QVERIFY(!test::pdfText(got.attachmentPaths.first(), digits(people.first().dpi), nullptr));
    }
};

// QT_QPA_PLATFORM has to be set before QGuiApplication is constructed, since the platform plugin
// is chosen then. A value already in the environment is left as it is.
int main(int argc, char **argv)
{
    // The receipt layout is laid out with QtGui; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestReceiptMail t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_receiptmail.moc"
