// Round trip of ControlBoard::set against the simulated controller on a
// pseudo-terminal, next to a raw termios loop doing the same exchange on the
// same pty; the link thread's CPU time per second while a serial link idles;
// the calling thread's CPU time while a request waits for a silent controller;
// a pipe round trip through the running program with one controller line; the
// time from exec to a ready pipe, next to a bare Qt Widgets program; and the
// program's resident memory growth per 10,000 failing controller requests
// (a warning line and new counts each) once its log window holds its line
// limit.
//   kdr_bench_link [ROUND_TRIPS] [IDLE_SECONDS]
#include "controller/ControlBoard.h"
#include "platform/PosixSerial.h"
#include "support/SimController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Stats { double median; double p99; };

Stats stats(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    const size_t n = us.size();
    return {us[n / 2], us[std::min(n - 1, size_t(double(n) * 0.99))]};
}

std::vector<double> boardRoundTrips(ControlBoard& board, int count)
{
    std::vector<double> us;
    us.reserve(size_t(count));
    QElapsedTimer t;
    for (int i = 0; i < count; ++i) {
        t.start();
        if (!board.set(QStringLiteral("A"), i))
            std::fprintf(stderr, "set %d failed\n", i);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return us;
}

std::vector<double> rawRoundTrips(const QString& device, int count)
{
    std::vector<double> us;
    if (count <= 0)
        return us;
    int fd = -1;
    if (PosixSerial::openPort(device, 115200, &fd) != PosixSerial::Opened) {
        std::fprintf(stderr, "raw open failed\n");
        return us;
    }
    us.reserve(size_t(count));
    QElapsedTimer t;
    char buffer[256];
    for (int i = 0; i < count; ++i) {
        const QByteArray line = "set A=" + QByteArray::number(i) + "\n";
        t.start();
        PosixSerial::writeBytes(fd, line.constData(), int(line.size()), 5);
        QByteArray reply;
        while (!reply.contains('\n') && t.elapsed() < 1000) {
            struct pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            const int n = PosixSerial::readBytes(fd, buffer, 1, 0);
            if (n > 0) {
                reply.append(buffer, n);
                const int more = PosixSerial::bytesWaiting(fd);
                if (more > 0)
                    reply.append(buffer, PosixSerial::readBytes(fd, buffer, std::min(more, int(sizeof buffer)), 0));
            }
        }
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    PosixSerial::closePort(fd);
    return us;
}

// Nanoseconds on a CPU of the thread named "ControlBoard" (schedstat), or -1.
long long linkThreadCpuNs()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ControlBoard")
            continue;
        QFile stat(tasks.filePath(tid + "/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        return stat.readAll().split(' ').value(0).toLongLong();
    }
    return -1;
}

double threadCpuMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

#if defined(KDR_PROGRAM) && defined(KDR_BARE_PROGRAM)
#define KDR_BENCH_PROGRAMS 1

// One exchange on a new connection, as a pipe client makes it; the reply is
// complete when it has `expected` bytes.
QByteArray pipeExchange(const QString& socketPath, const QByteArray& request, int expected, int timeoutMs = 5000)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write(request);
    socket.flush();
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    while (reply.size() < expected && t.elapsed() < timeoutMs) {
        if (socket.waitForReadyRead(int(timeoutMs - t.elapsed())))
            reply += socket.readAll();
        else if (socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    return reply;
}

QProcessEnvironment programEnvironment(const QString& dir, const QString& portDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("KDR_PORT_DIR"), portDir);
    return env;
}

// Milliseconds from exec until a connection to the socket succeeds; with
// `firstReply`, until the first request is answered (the program's start-up
// is over). -1 on failure. The process is left running in *process.
double execToReady(QProcess* process, const QString& program, const QStringList& args, const QString& socketPath,
                   bool firstReply)
{
    QFile::remove(socketPath);
    QElapsedTimer t;
    t.start();
    process->start(program, args);
    if (!process->waitForStarted(10000))
        return -1;
    while (t.elapsed() < 60000 && process->state() == QProcess::Running) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(5)) {
            if (!firstReply)
                return double(t.nsecsElapsed()) / 1e6;
            socket.write("run\tMAINAPP.is_opened\n");
            socket.flush();
            if (socket.waitForReadyRead(60000))
                return double(t.nsecsElapsed()) / 1e6;
            return -1;
        }
        QThread::usleep(500);
    }
    return -1;
}

long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Failing controller requests, one to an exchange as a pipe client sends
// them, the way a flood of them reaches the log window: the controller
// answers each with an error, so each counts in the status bar and leaves a
// warning line ("MCU.RX_ERROR ...") in the log window, which stays closed.
bool sendFailingRequests(const QString& socketPath, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        const QByteArray command = "x" + QByteArray::number(i).rightJustified(8, '0');
        const QByteArray expected = "x" + (command + ":err(unknown command)\n").toHex();
        if (pipeExchange(socketPath, "run\tMAINAPP.write\ts" + command + "\n", int(expected.size()))
            != expected)
            return false;
    }
    return true;
}

// Opens the controller port through the pipe; a program that answers before
// its start-up is over needs more tries.
bool openPort(const QString& socketPath)
{
    QByteArray opened;
    for (int attempt = 0; attempt < 100 && opened != "i1"; ++attempt) {
        opened = pipeExchange(socketPath, "run\tMAINAPP.open\tsCOM3\n", 2);
        if (opened != "i1")
            QThread::msleep(100);
    }
    return opened == "i1";
}

void endProgram(QProcess* process)
{
    process->terminate();
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}
#endif

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(100, atoi(argv[1])) : 2000;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir dir;
    qputenv("KDR_PORT_DIR", QFile::encodeName(dir.path()));
    SimController sim(dir.path(), QStringLiteral("COM3"));
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulated controller\n");
        return 1;
    }

    Stats board{0, 0};
    Stats raw{0, 0};
    double idleCpuMsPerS = 0;
    double waitCpuPercent = 0;
    {
        ControlBoard link;
        if (!link.connectPort(QStringLiteral("COM3"))) {
            std::fprintf(stderr, "cannot connect\n");
            return 1;
        }
        boardRoundTrips(link, 100);   // warm-up
        // In blocks, alternating with the raw loop, so that both see the same
        // load of a shared machine.
        std::vector<double> boardUs, rawUs;
        const int blocks = 10;
        for (int b = 0; b < blocks; ++b) {
            const std::vector<double> part = boardRoundTrips(link, count / blocks);
            boardUs.insert(boardUs.end(), part.begin(), part.end());
            link.disconnectBoard(0);
            const std::vector<double> rawPart = rawRoundTrips(sim.linkPath(), count / blocks);
            rawUs.insert(rawUs.end(), rawPart.begin(), rawPart.end());
            if (!link.connectPort(QStringLiteral("COM3"))) {
                std::fprintf(stderr, "cannot connect again\n");
                return 1;
            }
        }
        board = stats(boardUs);
        raw = stats(rawUs);

        link.setLinkCheckPaused(false);
        const long long before = linkThreadCpuNs();
        QElapsedTimer t;
        t.start();
        QThread::sleep(unsigned(idleSeconds));
        const long long after = linkThreadCpuNs();
        idleCpuMsPerS = double(after - before) / 1e6 / (double(t.elapsed()) / 1000.0);

        // A request waiting 1 s for a controller that stays silent.
        sim.setSilent(true);
        link.setLinkCheckPaused(true);
        const double cpu0 = threadCpuMs();
        QElapsedTimer w;
        w.start();
        link.request("get Q", nullptr, 1000);
        waitCpuPercent = (threadCpuMs() - cpu0) / double(w.elapsed()) * 100.0;
        sim.setSilent(false);
        link.disconnectBoard(0);
    }


#ifdef KDR_BENCH_PROGRAMS
    // Pipe round trips through the running program, one controller line each.
    Stats pipe{0, 0};
    std::vector<double> programReady, programFirstReply, bareReady;
    const int logFill = 22000;   // past the default limit of 20,000 lines
    const int logRounds = 3;
    long logRssFilled = 0;
    long logRssAfter = 0;
    {
        QTemporaryDir work;
        const QString socketPath = work.path() + QStringLiteral("/KDR3318");
        QProcess program;
        program.setProcessEnvironment(programEnvironment(work.path(), dir.path()));
        program.setWorkingDirectory(work.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (execToReady(&program, QStringLiteral(KDR_PROGRAM), {}, socketPath, true) < 0) {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        if (!openPort(socketPath)) {
            std::fprintf(stderr, "the program could not open the port\n");
            return 1;
        }
        const QByteArray request("run\tMAINAPP.write\tsset A=1\n");
        const QByteArray expected = "x" + QByteArray("A:ok\n").toHex();
        std::vector<double> us;
        QElapsedTimer t;
        for (int i = 0; i < count + 100; ++i) {
            t.start();
            const QByteArray reply = pipeExchange(socketPath, request, int(expected.size()));
            if (reply != expected)
                std::fprintf(stderr, "pipe %d: %s\n", i, reply.constData());
            if (i >= 100)   // the first ones warm up
                us.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        pipe = stats(us);
        endProgram(&program);

        // The log window at its default limit, filled past it; then the growth
        // over further rounds of 10,000 failing requests.
        QProcess logging;
        logging.setProcessEnvironment(programEnvironment(work.path(), dir.path()));
        logging.setWorkingDirectory(work.path());
        logging.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (execToReady(&logging, QStringLiteral(KDR_PROGRAM), {}, socketPath, true) < 0
            || !openPort(socketPath) || !sendFailingRequests(socketPath, 0, logFill)) {
            std::fprintf(stderr, "the failing requests were not answered\n");
            return 1;
        }
        logRssFilled = residentKb(logging.processId());
        if (!sendFailingRequests(socketPath, logFill, logRounds * 10000)) {
            std::fprintf(stderr, "the failing requests were not answered\n");
            return 1;
        }
        logRssAfter = residentKb(logging.processId());
        endProgram(&logging);

        for (int run = 0; run < 5; ++run) {
            QProcess p;
            p.setProcessEnvironment(programEnvironment(work.path(), dir.path()));
            p.setWorkingDirectory(work.path());
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            programReady.push_back(execToReady(&p, QStringLiteral(KDR_PROGRAM), {}, socketPath, false));
            endProgram(&p);
            QProcess q;
            q.setProcessEnvironment(programEnvironment(work.path(), dir.path()));
            q.setWorkingDirectory(work.path());
            q.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            programFirstReply.push_back(execToReady(&q, QStringLiteral(KDR_PROGRAM), {}, socketPath, true));
            endProgram(&q);
            QProcess b;
            b.setProcessEnvironment(programEnvironment(work.path(), dir.path()));
            const QString bareSocket = work.path() + QStringLiteral("/bare");
            bareReady.push_back(execToReady(&b, QStringLiteral(KDR_BARE_PROGRAM), {bareSocket}, bareSocket, false));
            endProgram(&b);
        }
    }
#endif

    std::printf("round trips: %d\n", count);
    std::printf("ControlBoard::set   median %8.1f us   p99 %8.1f us\n", board.median, board.p99);
    std::printf("raw termios loop    median %8.1f us   p99 %8.1f us\n", raw.median, raw.p99);
    std::printf("ratio (set / raw)   median %8.2f      p99 %8.2f\n", board.median / raw.median, board.p99 / raw.p99);
    std::printf("link thread CPU while idle: %.2f ms per s = %.3f %% of a core (%d s measured, link check on)\n",
                idleCpuMsPerS, idleCpuMsPerS / 10.0, idleSeconds);
    std::printf("calling thread CPU during a 1 s wait for a silent controller: %.3f %% of a core\n", waitCpuPercent);
#ifdef KDR_BENCH_PROGRAMS
    std::printf("pipe MAINAPP.write (one line) median %8.1f us   p99 %8.1f us\n", pipe.median, pipe.p99);
    std::printf("ratio (pipe / set)  median %8.2f\n", pipe.median / board.median);
    const auto median = [](std::vector<double> v) { return stats(std::move(v)).median; };
    std::printf("exec to pipe connect: KDR3318 %.1f ms, first reply %.1f ms; bare Qt Widgets program %.1f ms "
                "(medians of 5)\n",
                median(programReady), median(programFirstReply), median(bareReady));
    const double logKbPer10k = double(logRssAfter - logRssFilled) / logRounds;
    std::printf("log window past its limit: RSS %ld kB after %d failing controller requests, %ld kB after "
                "%d more: %.0f kB per 10,000 = %.3f kB a line\n",
                logRssFilled, logFill, logRssAfter, logRounds * 10000, logKbPer10k, logKbPer10k / 10000.0);
#endif
    std::printf("goals: set/raw <= 2: %s; pipe/set <= 1.5: %s; idle < 0.3 %%: %s; wait < 5 %%: %s; "
                "log growth < 0.1 kB a line: %s\n",
                board.median / raw.median <= 2 ? "met" : "missed",
#ifdef KDR_BENCH_PROGRAMS
                pipe.median / board.median <= 1.5 ? "met" : "missed",
#else
                "not measured",
#endif
                idleCpuMsPerS / 10.0 < 0.3 ? "met" : "missed", waitCpuPercent < 5 ? "met" : "missed",
#ifdef KDR_BENCH_PROGRAMS
                double(logRssAfter - logRssFilled) / logRounds / 10000.0 < 0.1 ? "met" : "missed"
#else
                "not measured"
#endif
    );
    return 0;
}
