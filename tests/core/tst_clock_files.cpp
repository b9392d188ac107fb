// Big and hostile clock files given to `nomivarctl clock import`: each is
// read in bounded memory (the tool's peak resident memory, read from the
// kernel as it exits, stays within 64 MB of a one-record import), absurd
// ones are refused in the system's words naming the line and the limit, and
// a refused file stores nothing.
#include "db/core/connection.h"
#include "tests/support/cli.h"
#include "tests/support/testdb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace nomivar;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAdminPassword = u"Clave-Admin1"_s;
constexpr qint64 kMiB = 1024 * 1024;

struct MeasuredRun
{
    int code = -1;          // -1: killed or did not finish
    QString out, err;
    qint64 peakBytes = 0;   // the child's peak resident memory, 0 when not read
};

// The high-water mark of a live process's resident memory, in bytes.
qint64 residentPeak(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
    return 0;
}

// Runs nomivarctl with its output in files and returns its peak resident
// memory. The child is traced so that it stops at its exit with its memory
// still mapped: the kernel's high-water mark is read then, nothing escapes
// (the count given by wait4 would include this process's own memory, which
// a spawned child inherits until its exec).
MeasuredRun runMeasured(const QStringList &args, const QString &dir)
{
    const QByteArray outPath = (dir + u"/out.txt"_s).toLocal8Bit();
    const QByteArray errPath = (dir + u"/err.txt"_s).toLocal8Bit();
    QList<QByteArray> argBytes{QByteArray(NOMIVARCTL_PATH)};
    for (const QString &a : args)
        argBytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QList<QByteArray> envBytes;
    for (char **e = environ; *e; ++e)
        envBytes << QByteArray(*e);
    envBytes << "NOMIVAR_DB_PASSWORD=" + test::serverParams().password.toLocal8Bit() << "NOMIVAR_PASSWORD=" + kAdminPassword.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    MeasuredRun r;
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    bool traced = false;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) || WIFSIGNALED(status))
                break;
            if (WIFSTOPPED(status)) {
                int deliver = 0;
                if (!traced && WSTOPSIG(status) == SIGTRAP) {
                    // Stopped at its exec: ask to be stopped at its exit too.
                    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
                    traced = true;
                } else if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                    r.peakBytes = std::max(r.peakBytes, residentPeak(pid));
                } else {
                    deliver = WSTOPSIG(status);
                }
                ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(intptr_t(deliver)));
            }
            continue;
        }
        if (waited.elapsed() > 60000) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return r;
        }
        QThread::msleep(5);
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile out(QString::fromLocal8Bit(outPath)), err(QString::fromLocal8Bit(errPath));
    if (out.open(QIODevice::ReadOnly)) {
        // The tail holds the summary; a big import logs a line per record.
        if (out.size() > 64 * 1024)
            out.seek(out.size() - 64 * 1024);
        r.out = QString::fromUtf8(out.readAll());
    }
    if (err.open(QIODevice::ReadOnly))
        r.err = QString::fromUtf8(err.readAll());
    return r;
}

// Writes `lines` copies of `line` (which carries its own line end) after
// `head`, through one buffer.
void writeRepeated(const QString &path, const QByteArray &head, const QByteArray &line, qint64 lines)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(head);
    QByteArray block;
    const qint64 perBlock = qMax<qint64>(1, (1 << 20) / line.size());
    for (qint64 i = 0; i < perBlock; ++i)
        block += line;
    for (qint64 done = 0; done < lines; done += perBlock)
        f.write(done + perBlock <= lines ? block : line.repeated(lines - done));
}

} // namespace

class TstClockFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestDb> m_db;
    QTemporaryDir m_dir;
    int m_employee = 0;       // clock code 4242
    qint64 m_baseline = 0;    // peak memory of a one-record import

    QStringList import(const QString &path) const
    {
        return test::cliServer(m_db->name()) + QStringList{u"--user"_s, u"admin"_s, u"clock"_s, u"import"_s, path, u"--date-format"_s, u"dd/MM/yyyy"_s};
    }
    int punches() const
    {
        return db::scalar(m_db->db(), u"select count(*) from regingresos where CodEmp = ?"_s, {m_employee}).toInt();
    }

private slots:
    void initTestCase()
    {
        NOMIVAR_REQUIRE_SERVER();
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<test::TestDb>(test::TestDb::Empty);
        const test::CliRun r = test::createDemoDatabase(m_db->name());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        m_employee = db::scalar(m_db->db(), u"select max(CODEMP) from pers where Laborando = 1"_s).toInt();
        QVERIFY(m_employee > 0);
        db::exec(m_db->db(), u"update pers set codmarcaje = 4242 where CODEMP = ?"_s, {m_employee});

        const QString small = m_dir.filePath(u"uno.csv"_s);
        writeRepeated(small, "Reloj,Codigo,Evento,Fecha,Hora\n", "1,999999,1,05/03/2024,07:45\n", 1);
        const MeasuredRun base = runMeasured(import(small), m_dir.path());
        QVERIFY2(base.code == 0, qPrintable(base.err));
        QVERIFY2(base.peakBytes > 0, "the tool's memory could not be read at its exit");
        m_baseline = base.peakBytes;
        qInfo("one-record import: %.1f MB peak", double(m_baseline) / kMiB);
    }
    void init() { if (m_db) db::exec(m_db->db(), u"delete from regingresos"_s); }
    void cleanupTestCase() { m_db.reset(); }

    // Each file is generated here: `head` once, then `line` `lines` times.
    // An empty refusal means the file is imported; `stored` punches of the
    // employee with code 4242 are in the table afterwards.
    void files_data()
    {
        QTest::addColumn<QString>("path");   // empty: generated
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<QStringList>("refusal");   // every part must be in the message
        QTest::addColumn<int>("stored");

        const QByteArray titles = "Reloj,Codigo,Evento,Fecha,Hora\n";
        const QByteArray ours = "1,4242,1,05/03/2024,07:45\n1,4242,2,05/03/2024,17:02\n";
        const QStringList imported;
        const QString notText = u"no es un archivo de texto"_s;
        const QString tooLong = u"pasa de 4096 bytes"_s;

        // 100 MB of punches of a code nobody has, each line padded with a
        // comment column, after two punches of the employee.
        const QByteArray padded = "1,999999,1,06/03/2024,08:00," + QByteArray(170, 'x') + '\n';
        QTest::newRow("100 MB of punches") << QString() << titles + ours << padded << (100 * kMiB / padded.size()) << imported << 2;
        QTest::newRow("/dev/zero") << u"/dev/zero"_s << QByteArray() << QByteArray() << qint64(0)
                                   << QStringList{notText, u"línea 1 "_s, u"código 0"_s} << 0;
        QTest::newRow("20 MB of commas on one line") << QString() << QByteArray() << QByteArray(1 << 20, ',') << qint64(20)
                                                     << QStringList{tooLong, u"línea 1 "_s} << 0;
        QTest::newRow("20 MB of commas in 4 kB lines")
            << QString() << QByteArray() << QByteArray(4000, ',') + '\n' << qint64(5000)
            << QStringList{u"no es un código de reloj válido (registro 1)"_s, u"No se guardó ningún registro"_s} << 0;
        QTest::newRow("a line one byte over the limit")
            << QString() << titles + ours << "1,4242,1,07/03/2024,07:00," + QByteArray(4097 - 26, 'x') + '\n' << qint64(1)
            << QStringList{tooLong, u"línea 4 "_s} << 0;
        QTest::newRow("a line just at the limit") << QString() << titles + ours
                                                  << "1,4242,1,07/03/2024,07:00," + QByteArray(4096 - 26, 'x') + "\r\n" << qint64(1)
                                                  << imported << 3;
        QByteArray binary;
        for (int i = 0; i < 256; ++i)
            binary += char(i);
        QTest::newRow("binary after punches") << QString() << titles + ours << binary << qint64(4096)
                                              << QStringList{notText, u"línea 4 "_s, u"código 0"_s} << 0;
        QTest::newRow("record 2 cannot be read")
            << QString() << titles << QByteArray("1,4242,1,05/03/2024,07:45\n1,4242,2,05/03/2024,17h02\n") << qint64(1)
            << QStringList{u"'17h02' no es una hora válida (registro 2)."_s, u"No se guardó ningún registro del archivo"_s} << 0;
    }
    void files()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, line);
        QFETCH(qint64, lines);
        QFETCH(QStringList, refusal);
        QFETCH(int, stored);
        if (path.isEmpty()) {
            path = m_dir.filePath(u"reloj.csv"_s);
            writeRepeated(path, head, line, lines);
        }
        const MeasuredRun r = runMeasured(import(path), m_dir.path());
        if (path != u"/dev/zero"_s)
            QFile::remove(path);
        QVERIFY2(r.code >= 0, "the tool did not finish");
        QVERIFY2(r.peakBytes > 0, "the tool's memory could not be read at its exit");
        if (refusal.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(r.out.contains(u"Ingresados: %1 de: "_s.arg(stored)), qPrintable(r.out.right(400)));
        } else {
            QCOMPARE(r.code, 1);
            for (const QString &part : refusal)
                QVERIFY2(r.err.contains(part), qPrintable(r.err));
        }
        QCOMPARE(punches(), stored);
        const qint64 extra = r.peakBytes - m_baseline;
        qInfo("peak %.1f MB, %.1f MB over a one-record import", double(r.peakBytes) / kMiB, double(extra) / kMiB);
        QVERIFY2(extra < 64 * kMiB, qPrintable(u"%1 MB over a one-record import"_s.arg(double(extra) / kMiB, 0, 'f', 1)));
    }
};

QTEST_GUILESS_MAIN(TstClockFiles)
#include "tst_clock_files.moc"
