/*
 * Serves the master side of a pseudo-terminal from a thread, so that a test can play the device on
 * a serial line. start() opens the pair, the wake pipe and the link, and only then starts loop(),
 * which passes what it reads to received(). stop() wakes the loop through the pipe, joins the
 * thread and only then closes the descriptors, so the loop never polls a closed one.
 */
#include "support/PtyPeer.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer(const QString& portDir, const QString& comName)
    : m_portDir(portDir)
    , m_comName(comName)
{
}

PtyPeer::~PtyPeer()
{
    stop();
}

QString PtyPeer::linkPath() const
{
    return m_portDir + QLatin1Char('/') + m_comName;
}

bool PtyPeer::start()
{
    if (m_running.load())
        return true;
    char name[256] = {0};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return false;
    m_slavePath = QString::fromLocal8Bit(name);
    // Raw on both sides until the program sets its own mode.
    struct termios tio;
    // Without raw mode the terminal would echo bytes, translate line ends and hold input back
    // until a line is complete.
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeAll();
        return false;
    }
    // A link left by an earlier run would make the new one fail.
    QFile::remove(linkPath());
    if (!QFile::link(m_slavePath, linkPath())) {
        stop();
        return false;
    }
    // Set before the thread starts, because loop() tests it first and would end at once.
    m_running.store(true);
    m_thread = std::thread([this] { loop(); });
    return true;
}

void PtyPeer::stop()
{
    if (m_thread.joinable()) {
        // The flag alone would be noticed only after the current poll, at worst after a whole
        // pause; the byte in the pipe ends either wait at once.
        m_running.store(false);
        const char c = 'x';
        (void)::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    m_running.store(false);
    closeAll();
    if (!m_slavePath.isEmpty())
        QFile::remove(linkPath());
}

void PtyPeer::closeAll()
{
    for (int* fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        // The -1 makes a second call harmless and shows users of masterFd() that the line is
        // closed.
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyPeer::pauseReadingAfter(qint64 moreBytes, int ms)
{
    // The length is stored before the pause point, since loop() acts as soon as it sees the point.
    // With 100 bytes read and moreBytes 20, the pause begins at a total of 120.
    m_pauseMs.store(ms);
    m_pauseAt.store(m_readTotal.load() + moreBytes);
}

void PtyPeer::loop()
{
    char buffer[4096];
    while (m_running.load()) {
        const qint64 pauseAt = m_pauseAt.load();
        if (pauseAt >= 0 && m_readTotal >= pauseAt) {
            m_pauseAt.store(-1);
            // Reads nothing meanwhile; a stop still ends the pause.
            struct pollfd wake{m_wake[0], POLLIN, 0};
            if (::poll(&wake, 1, m_pauseMs.load()) > 0)
                break;
            continue;
        }
        struct pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, 200);
        if (r < 0 && errno != EINTR)
            break;
        // The wake byte is never read, so it stays visible to whichever poll comes next.
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            // Up to the pause point exactly, so the pause falls where it was asked.
            size_t want = sizeof buffer;
            // This is at least 1, because a pause point already reached was handled above.
            if (pauseAt >= 0)
                want = size_t(qMin<qint64>(qint64(want), pauseAt - m_readTotal.load()));
            const ssize_t n = ::read(m_master, buffer, want);
            if (n > 0) {
                m_readTotal += n;
                received(buffer, int(n));
            }
        }
    }
}

void PtyPeer::writeOut(const QByteArray& bytes)
{
    int done = 0;
    int spins = 0;
    // Each wait on a full line lasts up to 10 ms and progress does not reset the count, so after
    // about ten seconds of waiting the remaining bytes are dropped.
    while (done < bytes.size() && spins < 1000) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += int(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 10);
            ++spins;
        } else {
            break;
        }
    }
}
