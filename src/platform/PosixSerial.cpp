#include "platform/PosixSerial.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>

// termios2 and BOTHER come from the kernel headers, which clash with glibc's
// <termios.h> and <sys/ioctl.h>; this file therefore uses neither.
#include <asm/termbits.h>
#include <asm/ioctls.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

#ifndef TIOCM_RTS
#define TIOCM_RTS 0x004   // modem line bit, from the kernel's termios.h
#endif

namespace PosixSerial {

QString portDirectory()
{
    const QByteArray dir = qgetenv("KDR_PORT_DIR");
    return dir.isEmpty() ? QStringLiteral("/dev") : QFile::decodeName(dir);
}

QString devicePath(const QString& comName)
{
    return portDirectory() + QLatin1Char('/') + comName;
}

namespace {

int openLocked(const QString& path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// RTS levels asked for per descriptor, for devices without modem lines.
QMutex rtsMutex;
QHash<int, bool> rtsRecord;

void recordRts(int fd, bool set, bool known)
{
    QMutexLocker lock(&rtsMutex);
    if (known)
        rtsRecord.insert(fd, set);
    else
        rtsRecord.remove(fd);
}

int remainingMs(const QElapsedTimer& clock, int timeoutMs)
{
    const qint64 left = timeoutMs - clock.elapsed();
    return left > 0 ? int(left) : 0;
}

} // namespace

OpenResult openPort(const QString& path, int baud, int* fd)
{
    *fd = -1;
    if (path.isEmpty())
        return NotAvailable;
    const int handle = openLocked(path, O_RDWR);
    if (handle < 0)
        return NotAvailable;

    struct termios2 tio;
    if (baud <= 0 || ioctl(handle, TCGETS2, &tio) != 0) {
        ::close(handle);
        return RateRefused;
    }
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= tcflag_t(CS8 | CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT));
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    struct termios2 check;
    if (ioctl(handle, TCSETS2, &tio) != 0 || ioctl(handle, TCGETS2, &check) != 0
        || check.c_ospeed != speed_t(baud)) {
        ::close(handle);
        return RateRefused;
    }
    // RTS starts off, as the controller expects; a pseudo-terminal has none.
    setRts(handle, false);
    // Stale input goes; the output queue of a freshly opened port is empty, and
    // on a pseudo-terminal flushing it would discard what an earlier descriptor
    // already sent (the rate-switch line).
    ioctl(handle, TCFLSH, TCIFLUSH);
    *fd = handle;
    return Opened;
}

bool canOpen(const QString& path)
{
    const int fd = openLocked(path, O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void closePort(int fd)
{
    if (fd >= 0) {
        recordRts(fd, false, false);
        // Unlock first: a thread still waiting on the descriptor keeps the open
        // file (and so its lock) alive until its wait returns, and the port must
        // be free for the next open at once.
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
}

int readBytes(int fd, char* buffer, int length, int timeoutMs)
{
    if (fd < 0)
        return -1;
    if (length <= 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    int got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + got, size_t(length - got));
        if (n > 0) {
            got += int(n);
            if (got >= length)
                return got;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // The other end is gone (EIO on a pseudo-terminal whose master closed).
            return got > 0 ? got : -1;
        }
        // n == 0: a raw tty with VMIN = VTIME = 0 has nothing yet.
        const int left = remainingMs(clock, timeoutMs);
        if (left <= 0)
            return got;
        struct pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR)
            return got > 0 ? got : -1;
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            return got > 0 ? got : -1;
        if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN))
            return got > 0 ? got : -1;
    }
}

int writeBytes(int fd, const char* data, int length, int timeoutMs, bool* failed)
{
    if (failed)
        *failed = false;
    if (fd < 0 || length <= 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, size_t(length - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (failed)
                *failed = true;
            break;
        }
        const int left = remainingMs(clock, timeoutMs);
        if (left <= 0)
            break;
        struct pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR) {
            if (failed)
                *failed = true;
            break;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            if (failed)
                *failed = true;
            break;
        }
    }
    return done;
}

int bytesWaiting(int fd)
{
    int n = 0;
    if (fd < 0 || ioctl(fd, TIOCINQ, &n) != 0)
        return -1;
    return n;
}

void setRts(int fd, bool set)
{
    if (fd < 0)
        return;
    int bits = TIOCM_RTS;
    const bool real = ioctl(fd, set ? TIOCMBIS : TIOCMBIC, &bits) == 0;
    recordRts(fd, set, !real);
}

bool rtsIsSet(int fd)
{
    if (fd < 0)
        return false;
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0)
        return (lines & TIOCM_RTS) != 0;
    QMutexLocker lock(&rtsMutex);
    return rtsRecord.value(fd, false);
}

bool deviceExists(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool drain(int fd)
{
    if (fd < 0)
        return false;
    int r;
    do {
        r = ioctl(fd, TCSBRK, 1);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

int currentRate(int fd)
{
    struct termios2 tio;
    if (fd < 0 || ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    return int(tio.c_ospeed);
}

} // namespace PosixSerial
