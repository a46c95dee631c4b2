// Round trip of ControlBoard::set against the simulated controller on a
// pseudo-terminal, next to a raw termios loop doing the same exchange on the
// same pty, and the link thread's CPU time per second while a serial link idles.
//   kdr_bench_link [ROUND_TRIPS] [IDLE_SECONDS]
#include "controller/ControlBoard.h"
#include "platform/PosixSerial.h"
#include "support/SimController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <poll.h>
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
    double idleCpuMsPerS = 0;
    {
        ControlBoard link;
        if (!link.connectPort(QStringLiteral("COM3"))) {
            std::fprintf(stderr, "cannot connect\n");
            return 1;
        }
        boardRoundTrips(link, 100);   // warm-up
        board = stats(boardRoundTrips(link, count));

        link.setLinkCheckPaused(false);
        const long long before = linkThreadCpuNs();
        QElapsedTimer t;
        t.start();
        QThread::sleep(unsigned(idleSeconds));
        const long long after = linkThreadCpuNs();
        idleCpuMsPerS = double(after - before) / 1e6 / (double(t.elapsed()) / 1000.0);
        link.disconnectBoard(0);
    }

    rawRoundTrips(sim.linkPath(), 100);   // warm-up
    const Stats raw = stats(rawRoundTrips(sim.linkPath(), count));

    std::printf("round trips: %d\n", count);
    std::printf("ControlBoard::set   median %8.1f us   p99 %8.1f us\n", board.median, board.p99);
    std::printf("raw termios loop    median %8.1f us   p99 %8.1f us\n", raw.median, raw.p99);
    std::printf("ratio (set / raw)   median %8.2f      p99 %8.2f\n", board.median / raw.median, board.p99 / raw.p99);
    std::printf("link thread CPU while idle: %.2f ms per s (%d s measured, link check on)\n", idleCpuMsPerS,
                idleSeconds);
    return 0;
}
