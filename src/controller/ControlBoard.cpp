// ControlBoard: its lifetime, the link thread's wake-ups and the events that
// waiting requests sleep on.
#include "controller/ControlBoard.h"

#include "controller/SerialPort.h"

#include <QMutexLocker>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

ControlBoard::ControlBoard()
{
    m_port = new SerialPort();
    // The count starts at 0 and neither end blocks, so a wake-up cannot stall the caller and a
    // read with nothing pending returns at once.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_txChunk.resize(TxChunk);
    {
        QMutexLocker lock(&linkMutex);
        rxBuffer.clear();
        txBuffer.clear();
    }
    setObjectName(QStringLiteral("ControlBoard"));
    // Started last, because run() uses the port, the descriptor and the chunk set up above.
    start(QThread::HighPriority);
}

ControlBoard::~ControlBoard()
{
    // The flag is set before the wake-up so that the woken thread sees it, and the thread has
    // ended before the port it uses is deleted.
    m_stop.store(true);
    wake();
    wait();
    QMutexLocker lock(&linkMutex);
    m_port->close();
    delete m_port;
    m_port = nullptr;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
}

void ControlBoard::wake()
{
    if (m_wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    ssize_t r;
    // Wake-ups add up in the descriptor: three before the thread looks are cleared by one read and
    // cost it one pass.
    do {
        r = ::write(m_wakeFd, &one, sizeof one);
    } while (r < 0 && errno == EINTR);
}

void ControlBoard::waitForWake(int ms)
{
    struct pollfd p{m_wakeFd, POLLIN, 0};
    if (m_wakeFd >= 0 && ::poll(&p, 1, ms) > 0) {
        std::uint64_t value;
        (void)!::read(m_wakeFd, &value, sizeof value);
    } else if (m_wakeFd < 0) {
        QThread::msleep(unsigned(ms));
    }
}

void ControlBoard::notifyWaiters()
{
    {
        QMutexLocker lock(&m_waitMutex);
        ++m_linkEvents;
    }
    // Woken after the lock is given back, so the waiter does not block on it.
    m_waitCondition.wakeAll();
}

quint64 ControlBoard::linkEvents()
{
    QMutexLocker lock(&m_waitMutex);
    return m_linkEvents;
}

// Take `seen` from linkEvents() before testing for data. If it was 7 and the counter is now 8,
// this returns at once, so an event between the test and the wait is not lost.
void ControlBoard::waitForLinkEvent(quint64 seen, int ms)
{
    QMutexLocker lock(&m_waitMutex);
    if (m_linkEvents == seen && ms > 0)
        m_waitCondition.wait(&m_waitMutex, QDeadlineTimer(ms));
}
