/*
 * Runs a thread that sleeps until setCount arms it, then times rounds until one passes idle or a
 * client returns. The count and the flags are shared with the callers' threads under m_mutex, and
 * m_wake signals arming and stopping. stopMonitor must end run before the object goes, which is
 * why the destructor calls it.
 */
#include "automation/IdleMonitor.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

IdleMonitor::IdleMonitor(int roundMs, QObject* parent)
    : QThread(parent)
    , m_roundMs(roundMs)
{
}

IdleMonitor::~IdleMonitor()
{
    stopMonitor();
}

void IdleMonitor::activity()
{
    const QMutexLocker lock(&m_mutex);
    m_activity = true;
}

void IdleMonitor::setCount(int count)
{
    const QMutexLocker lock(&m_mutex);
    const bool fell = m_count > 0 && count == 0;
    m_count = count;
    if (fell) {
        m_armed = true;
        m_wake.wakeAll();
    }
}

void IdleMonitor::stopMonitor()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    if (isRunning())
        wait();
}

void IdleMonitor::run()
{
    QMutexLocker lock(&m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_wake.wait(&m_mutex);
            continue;
        }
        m_activity = false;
        QDeadlineTimer round(m_roundMs);
        // Waking early does not shorten a round: the loop goes back to the same deadline unless
        // m_stop is set.
        while (!m_stop && !round.hasExpired())
            m_wake.wait(&m_mutex, round);
        if (m_stop)
            break;
        if (m_count != 0) {
            m_armed = false;    // a client came back; the next fall re-arms
        } else if (!m_activity) {
            m_armed = false;
            emit idleQuit();
        }
        // Activity with the count at zero: another round.
    }
}
