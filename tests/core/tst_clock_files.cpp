// Big and hostile clock files given to `nomivarctl clock import`: each is
// read in bounded memory (the tool's resident memory, as the kernel counts
// it, grows by less than 64 MB from the moment it opens the file), absurd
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
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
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
    qint64 growthBytes = -1;   // resident memory gained after opening the file, -1 when not measured
};

// A value in kilobytes of a live process's status ("VmHWM", "VmRSS"), in bytes.
qint64 statusBytes(pid_t pid, const char *name)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').constFirst().toLongLong() * 1024;
    return -1;
}

// Whether the stopped child is at an openat() of `path`.
bool opensPath(pid_t pid, const QByteArray &path)
{
#if defined(__x86_64__)
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) < 0 || regs.orig_rax != SYS_openat)
        return false;
    QByteArray text;
    for (unsigned long long at = regs.rsi; text.size() <= path.size(); at += sizeof(long)) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void *>(at), nullptr);
        if (errno != 0)
            return false;
        text.append(reinterpret_cast<const char *>(&word), sizeof word);
    }
    return text.startsWith(path) && text.at(path.size()) == '\0';
#else
    Q_UNUSED(pid);
    Q_UNUSED(path);
    return false;
#endif
}

// Runs nomivarctl with its output in files and measures how much its
// resident memory grows from the moment it opens `file` to its end. The
// child is traced: stopped at each system call until it opens the file,
// where its peak is reset to what it holds then (the login's password hash
// takes 64 MB for a moment, which would hide as much growth), and stopped at
// its exit with its memory still mapped, where the kernel's high-water mark
// is read.
MeasuredRun runMeasured(const QStringList &args, const QString &file, const QString &dir)
{
    const QByteArray outPath = (dir + u"/out.txt"_s).toLocal8Bit();
    const QByteArray errPath = (dir + u"/err.txt"_s).toLocal8Bit();
    const QByteArray filePath = file.toLocal8Bit();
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
    // A child that never ends is killed after a minute.
    std::mutex m;
    std::condition_variable ended;
    bool finished = false, killed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });
    int status = 0;
    bool started = false, opened = false;
    qint64 atOpen = -1;
    for (;;) {
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (!WIFSTOPPED(status))
            continue;
        int deliver = 0;
        if (!started && WSTOPSIG(status) == SIGTRAP) {
            // Stopped at its exec.
            started = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   reinterpret_cast<void *>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD));
        } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (!opened && opensPath(pid, filePath)) {
                opened = true;
                atOpen = statusBytes(pid, "VmRSS");
                QFile reset(u"/proc/%1/clear_refs"_s.arg(pid));
                if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
                    atOpen = -1;
            }
        } else if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            const qint64 peak = statusBytes(pid, "VmHWM");
            if (atOpen >= 0 && peak >= 0)
                r.growthBytes = peak - atOpen;
        } else {
            deliver = WSTOPSIG(status);
        }
        // System calls are followed only until the file is opened.
        ptrace(opened ? PTRACE_CONT : PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(intptr_t(deliver)));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    ended.notify_all();
    watchdog.join();
    if (killed)
        return r;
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
        const MeasuredRun r = runMeasured(import(path), path, m_dir.path());
        if (path != u"/dev/zero"_s)
            QFile::remove(path);
        QVERIFY2(r.code >= 0, "the tool did not finish");
        QVERIFY2(r.growthBytes >= 0, "the tool's memory could not be measured");
        if (refusal.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(r.out.contains(u"Ingresados: %1 de: "_s.arg(stored)), qPrintable(r.out.right(400)));
        } else {
            QCOMPARE(r.code, 1);
            for (const QString &part : refusal)
                QVERIFY2(r.err.contains(part), qPrintable(r.err));
        }
        QCOMPARE(punches(), stored);
        qInfo("%.1f MB more after opening the file", double(r.growthBytes) / kMiB);
        QVERIFY2(r.growthBytes < 64 * kMiB, qPrintable(u"%1 MB more after opening the file"_s.arg(double(r.growthBytes) / kMiB, 0, 'f', 1)));
    }
};

QTEST_GUILESS_MAIN(TstClockFiles)
#include "tst_clock_files.moc"
