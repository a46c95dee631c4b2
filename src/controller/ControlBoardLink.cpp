// ControlBoard: the link thread, which moves the bytes between the buffers
// and the port and checks an idle link, and its reconnect.
#include "controller/ControlBoard.h"

#include "controller/SerialPort.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstdint>
#include <poll.h>
#include <unistd.h>

void ControlBoard::sleepUnlessStopped(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_stop.load() && clock.elapsed() < ms)
        QThread::msleep(10);
}

bool ControlBoard::portFailed()
{
    QMutexLocker lock(&linkMutex);
    if (!m_port->isOpen())
        return false;
    if (m_portError.load() || m_port->hasFailed())
        return true;
    // Whether the device node is still there is looked at every 100 ms at most.
    if (m_nodeCheck.isValid() && m_nodeCheck.elapsed() < 100)
        return false;
    m_nodeCheck.start();
    return m_port->isGone();
}

void ControlBoard::run()
{
    m_reconnect.store(false);
    {
        QMutexLocker lock(&linkMutex);
        m_trafficClock.start();
    }
    while (!m_stop.load()) {
        if (m_paused.load()) {
            // A rate change or a reset uses the port; it wakes us when done.
            waitForWake(100);
            continue;
        }
        if (mode() != SerialMode || !m_linkOpen.load()) {
            waitForWake(100);
            continue;
        }
        if (m_streaming.load())
            runStream();

        // What the port does not take now stays queued for the next pass.
        bool wrote = false;
        bool moreToWrite = false;
        int fd = -1;
        quint64 opened = 0;
        {
            QMutexLocker lock(&linkMutex);
            if (!txBuffer.isEmpty()) {
                const int n = txBuffer.peek(m_txChunk.data(), TxChunk);
                const int written = m_port->write(QByteArray::fromRawData(m_txChunk.constData(), n));
                if (written > 0) {
                    txBuffer.discard(written);
                    restartTrafficClock();
                    wrote = true;
                }
            }
            moreToWrite = !txBuffer.isEmpty();
            fd = m_port->descriptor();
            opened = m_port->openCount();
        }
        if (wrote) {
            emit signal_tx();
            notifyWaiters();
        }

        bool waiting;
        {
            QMutexLocker lock(&linkMutex);
            waiting = m_port->bytesQueued() > 0;
        }
        while (waiting && !m_stop.load()) {
            emit signal_rx();
            QByteArray data;
            {
                QMutexLocker lock(&linkMutex);
                data = m_port->readAll();
                if (!data.isEmpty()) {
                    rxBuffer.write(data);
                    restartTrafficClock();
                }
                waiting = !data.isEmpty() && m_port->bytesQueued() > 0;
            }
            if (data.isEmpty())
                break;
            notifyWaiters();
        }

        // A port that failed (unplugged, hung up, gone) is reconnected at once,
        // however much traffic there is.
        if (m_linkOpen.load() && mode() == SerialMode && portFailed()) {
            m_reconnect.store(true);
            reconnect();
            continue;
        }

        bool idle = false;
        qint64 sinceTraffic = 0;
        if (!m_linkCheckPaused.load()) {
            QMutexLocker lock(&linkMutex);
            sinceTraffic = m_trafficClock.elapsed();
            if (sinceTraffic > 1000) {
                restartTrafficClock();
                sinceTraffic = 0;
                idle = true;
            }
        }
        if (idle && !linkCheck() && m_linkOpen.load() && mode() == SerialMode) {
            m_reconnect.store(true);
            reconnect();
            continue;
        }

        // Sleep until the port has something, a request or a state change wakes
        // us, or the next idle link check is due.
        int waitMs = 1000;
        if (!m_linkCheckPaused.load())
            waitMs = int(qBound<qint64>(qint64(1), 1001 - sinceTraffic, qint64(1001)));
        struct pollfd fds[2] = {{fd, short(POLLIN | (moreToWrite ? POLLOUT : 0)), 0}, {m_wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, fd >= 0 ? waitMs : qMin(waitMs, 100));
        if (r > 0) {
            if (fds[1].revents & POLLIN) {
                std::uint64_t value;
                (void)!::read(m_wakeFd, &value, sizeof value);
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // Only an error of the port as it still is counts: the GUI
                // thread may have closed or reopened it meanwhile.
                QMutexLocker lock(&linkMutex);
                if (!m_paused.load() && m_port->isOpen() && m_port->openCount() == opened
                    && m_port->descriptor() == fd)
                    m_portError.store(true);
            }
        }
    }
}

void ControlBoard::reconnect()
{
    qDebug().noquote() << "Request reconnect";
    emit signal_try_reconnect();
    {
        QMutexLocker lock(&linkMutex);
        restartTrafficClock();
    }
    logTraffic(InfoLine, QStringLiteral("reconnecting..."));
    setBaudrate(115200);
    QString name;
    {
        QMutexLocker lock(&linkMutex);
        m_port->setRts(false);
        m_port->close();
        m_linkOpen.store(false);
        name = m_portName;
    }

    bool connected = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const SerialOpen result = openSerial(name, true);
        if (result == SerialOpen::NotWanted)
            break;
        if (result == SerialOpen::Connected) {
            connected = true;
            logTraffic(InfoLine, QStringLiteral("Connected to ") + name);
            emit signal_connected(name);
            break;
        }
        emit signal_disconnected();
        sleepUnlessStopped(500);
    }
    const bool stillWanted = m_reconnect.exchange(false);
    if (!connected && stillWanted && !m_stop.load() && !m_linkOpen.load())
        disconnectBoard(1);
}
