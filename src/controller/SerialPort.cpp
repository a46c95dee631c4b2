/*
 * Wraps one descriptor of the platform's serial layer together with its port name, open state and
 * failure flag. Reads, writes and queries reach the descriptor only after open has succeeded.
 * Their failures are remembered in a flag that survives close and is cleared by the next
 * successful open.
 */
#include "controller/SerialPort.h"

#include "platform/PosixSerial.h"

#include <QDebug>

SerialPort::SerialPort() = default;

SerialPort::SerialPort(const QString& name)
    : m_portName(name)
{
}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const QString& name, int baud)
{
    // An open port is left as it is. Asked for another device it opens
    // nothing and keeps its name, so it never reports the wrong one as opened.
    if (m_open)
        return name.isEmpty() || name == m_portName;
    // An empty name opens the port under the name it already has.
    if (!name.isEmpty())
        m_portName = name;
    if (m_portName.isEmpty())
        return false;
    int fd = -1;
    const PosixSerial::OpenResult r = PosixSerial::openPort(PosixSerial::devicePath(m_portName), baud, &fd);
    if (r == PosixSerial::NotAvailable) {
        m_fd = -1;
        return false;
    }
    if (r == PosixSerial::RateRefused) {
        qWarning().noquote() << "open_port: Unable to open ";
        m_fd = -1;
        m_open = false;
        return false;
    }
    m_fd = fd;
    m_open = true;
    m_failed = false;
    // The system may hand out the same descriptor number again, so only this count reveals a
    // reopening.
    ++m_openCount;
    return true;
}

void SerialPort::close()
{
    PosixSerial::closePort(m_fd);
    m_fd = -1;
    m_open = false;
}

void SerialPort::setPortName(const QString& name)
{
    // Keeping the name fixed while open lets isGone check the device that is really in use.
    if (!m_open)
        m_portName = name;
}

int SerialPort::write(const QByteArray& data)
{
    if (!m_open)
        return 0;
    bool failed = false;
    const int written = PosixSerial::writeBytes(m_fd, data.constData(), int(data.size()), TimeoutMs, &failed);
    if (failed)
        m_failed = true;
    return written;
}

int SerialPort::read(QByteArray* out, int n)
{
    if (!m_open)
        return -1;
    // A request for 5000 bytes is cut to 4096, the size of the buffer, and a negative one to 0.
    const int want = qBound(0, n, ReadBufferSize);
    const int got = PosixSerial::readBytes(m_fd, m_readBuffer, want, TimeoutMs);
    if (got < 0)
        m_failed = true;
    if (got > 0 && out)
        out->append(m_readBuffer, got);
    return got;
}

QByteArray SerialPort::readAll()
{
    QByteArray out;
    // A failed query counts as nothing waiting: the array comes back empty and only hasFailed
    // tells the difference.
    const int waiting = qMin(bytesQueued(), int(ReadBufferSize));
    if (waiting > 0)
        read(&out, waiting);
    return out;
}

int SerialPort::bytesQueued()
{
    if (!m_open)
        return 0;
    const int n = PosixSerial::bytesWaiting(m_fd);
    if (n < 0)
        m_failed = true;
    return n > 0 ? n : 0;
}

void SerialPort::setRts(bool high)
{
    // A cleared RS-232 RTS is a high level on the controller's logic side.
    PosixSerial::setRts(m_fd, !high);
}

bool SerialPort::rts() const
{
    // A closed port reports false, whatever the level of its line.
    return m_open && !PosixSerial::rtsIsSet(m_fd);
}

bool SerialPort::isGone() const
{
    return !m_portName.isEmpty() && !PosixSerial::deviceExists(PosixSerial::devicePath(m_portName));
}

bool SerialPort::flush()
{
    return m_open && PosixSerial::drain(m_fd);
}

int SerialPort::enumeratePorts(QStringList* list)
{
    if (!list)
        return 0;
    list->clear();
    for (unsigned i = 1; i <= 49; ++i) {
        const QString name = QStringLiteral("COM%1").arg(i);
        if (PosixSerial::canOpen(PosixSerial::devicePath(name)))
            list->append(name);
    }
    return int(list->size());
}
