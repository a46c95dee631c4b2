// ControlBoard: connecting and disconnecting, the rate switch, the link
// check, the controller reset and the port scan.
#include "controller/ControlBoard.h"

#include "controller/SerialPort.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>

namespace {

const char ENQ = 0x05;
const char ACK = 0x06;
const char CAN = 0x18;

} // namespace

// Returns a copy made under the lock, since the link thread also writes the name when it
// reconnects.
QString ControlBoard::portName() const
{
    QMutexLocker lock(&linkMutex);
    return m_portName;
}

QString ControlBoard::scriptPath() const
{
    QMutexLocker lock(&linkMutex);
    return m_scriptPath;
}

bool ControlBoard::connectPort(const QString& name)
{
    // One link at a time: another port while a link is open is refused and the
    // open link stays as it is; the same port connects again.
    if (m_linkOpen.load()) {
        const QString current = portName();
        if (name != current) {
            // No signal_disconnected here, unlike the failures below: the link that is open stays
            // in use.
            logTraffic(ErrorLine, QStringLiteral("Already connected to %1, %2 not opened").arg(current, name));
            return false;
        }
    }
    if (name == QLatin1String("mockup")) {
        {
            QMutexLocker lock(&linkMutex);
            m_mode.store(MockupMode);
            // Each mock-up connection starts from the same state, 100, and so repeats the same
            // values.
            seedRandom();
            m_portName = name;
        }
        QMessageBox::information(nullptr, QString(),
                                 QStringLiteral("Software is in Mock-up mode. \n Communication is simulated!"),
                                 QMessageBox::Ok);
        m_linkOpen.store(true);
    } else if (name == QLatin1String("script")) {
        {
            QMutexLocker lock(&linkMutex);
            m_mode.store(ScriptMode);
        }
        const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Script path"), QString(),
                                                          QStringLiteral("Files (*.py)"));
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            emit signal_disconnected();
            return false;
        }
        {
            QMutexLocker lock(&linkMutex);
            m_scriptPath = path;
            m_portName = name;
        }
        m_linkOpen.store(true);
    } else {
        if (openSerial(name, false) != SerialOpen::Connected) {
            emit signal_disconnected();
            return false;
        }
    }
    logTraffic(InfoLine, QStringLiteral("Connected to ") + name);
    emit signal_connected(name);
    return true;
}

// Opens the port and proves that a controller answers before the link counts as open. The lock is
// held throughout, so the link thread cannot take the ACK that linkCheck() waits for. linkCheck()
// and setBaudrate() lock linkMutex again on this thread, so it has to stay recursive.
ControlBoard::SerialOpen ControlBoard::openSerial(const QString& name, bool reconnectAttempt)
{
    QMutexLocker lock(&linkMutex);
    // A reconnect attempt goes ahead only while it is still wanted; the test and
    // the port work are one step under the lock.
    if (reconnectAttempt && (!m_reconnect.load() || m_stop.load() || m_linkOpen.load()))
        return SerialOpen::NotWanted;
    m_mode.store(SerialMode);
    // With the link down this only stores the rate. On a repeated connect over an open link it
    // also tells the controller to return to 115200, the rate the port is opened with below.
    setBaudrate(115200);
    m_port->setRts(false);
    if (name.isEmpty() || !m_port->open(name, 115200))
        return SerialOpen::Failed;
    m_portError.store(false);
    const bool passed = linkCheck();
    if (passed) {
        m_portName = name;
        m_linkOpen.store(true);
    } else {
        m_port->close();
    }
    // Bytes left from an earlier link must be neither sent to the controller nor read as a reply
    // on this one.
    rxBuffer.clear();
    txBuffer.clear();
    restartTrafficClock();
    return passed ? SerialOpen::Connected : SerialOpen::Failed;
}

void ControlBoard::disconnectBoard(int reason)
{
    {
        QMutexLocker lock(&linkMutex);
        // Cancels a reconnect under way on the link thread: its next openSerial() returns
        // NotWanted, and since reconnect() then finds the flag cleared, it does not disconnect a
        // second time.
        m_reconnect.store(false);
        m_linkOpen.store(false);
        wake();
        if (m_streaming.load())
            stopStream();
        if (reason == 0)
            logTraffic(InfoLine, QStringLiteral("Disconnect by user"));
        else if (reason == 1)
            logTraffic(ErrorLine, QStringLiteral("Disconnect due to errors"));
        // The mock-up and script modes have no port to close.
        if (mode() == SerialMode)
            m_port->close();
    }
    emit signal_disconnected();
}

// Without an open serial link the rate is only stored. Otherwise the controller is told at the old
// rate, and then the port is reopened at the new one.
bool ControlBoard::setBaudrate(int rate)
{
    m_baudrate.store(rate);
    if (!m_linkOpen.load() || mode() != SerialMode)
        return true;
    // Pausing before the port is closed keeps the link thread from sending or checking the link
    // halfway through the change.
    m_paused.store(true);
    wake();
    {
        QMutexLocker lock(&linkMutex);
        m_port->write(QByteArray("set baudrate=") + QByteArray::number(rate) + '\n');
        // The controller must have the whole line before the port changes its
        // rate: sent, and a moment for the controller to switch its own.
        m_port->flush();
        QThread::msleep(10);
        m_port->close();
        m_port->open(m_portName, rate);
        // A hang-up noted on the old descriptor must not make the link thread reconnect the port
        // just reopened.
        m_portError.store(false);
    }
    m_paused.store(false);
    wake();
    return true;
}

void ControlBoard::setLinkCheckPaused(bool paused)
{
    m_linkCheckPaused.store(paused);
    // The link thread may be in a wait worked out for the old setting; waking it makes it work out
    // a new one.
    wake();
}

// Sends ENQ up to three times and looks for an ACK ten times after each, 10 ms apart, so a silent
// controller takes about 300 ms to fail. Other bytes read meanwhile are dropped. Modes without a
// port pass at once.
bool ControlBoard::linkCheck()
{
    QMutexLocker lock(&linkMutex);
    if (mode() != SerialMode)
        return true;
    // Bytes already waiting fail the check before anything is sent, and they stay in the port
    // unread.
    if (!m_port->isOpen() || m_port->bytesQueued() > 0)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port->write(QByteArray(1, ENQ));
        for (int i = 0; i < 10; ++i) {
            QByteArray byte;
            if (m_port->read(&byte, 1) > 0 && byte.at(0) == ACK)
                return true;
            QThread::msleep(10);
        }
    }
    return false;
}

// The lock is held until the controller answers or 10 s pass, so other users of linkMutex can wait
// that long.
bool ControlBoard::boardReset()
{
    m_paused.store(true);
    wake();
    bool answered = false;
    {
        QMutexLocker lock(&linkMutex);
        logTraffic(InfoLine, QStringLiteral("Board reset"));
        // A closed port has no controller to wait for.
        if (m_port->isOpen()) {
            m_port->write(QByteArray(6, CAN));
            QElapsedTimer clock;
            clock.start();
            do {
                m_port->write(QByteArray(1, ENQ));
                QThread::msleep(10);
                QByteArray byte;
                // One byte is read per ENQ; anything but an ACK is discarded and the next ENQ
                // follows.
                if (m_port->read(&byte, 1) > 0 && byte.at(0) == ACK) {
                    answered = true;
                    break;
                }
            } while (clock.elapsed() < 10000);
            // Drops what is still queued, such as ACKs to further ENQs, which would otherwise pass
            // for the start of a later reply.
            m_port->readAll();
        } else if (mode() == MockupMode && m_linkOpen.load()) {
            // The mock-up stands in for the controller and answers everything.
            answered = true;
        }
    }
    m_paused.store(false);
    wake();
    return answered;
}

QStringList ControlBoard::portList(bool noVirtual)
{
    QStringList ports;
    {
        QMutexLocker lock(&linkMutex);
        SerialPort::enumeratePorts(&ports);
    }
    if (!noVirtual)
        ports << QStringLiteral("mockup") << QStringLiteral("script");
    return ports;
}

// Appends to `out` the candidates that answer a link check. It borrows the one port object for
// this, so it does nothing while a link is open.
void ControlBoard::probePorts(const QStringList& candidates, QStringList* out)
{
    if (!out || m_linkOpen.load())
        return;
    for (const QString& name : candidates) {
        if (name == QLatin1String("script") || name == QLatin1String("mockup")) {
            out->append(name);
            continue;
        }
        // Locked anew for each candidate, so other threads get a turn between two ports.
        QMutexLocker lock(&linkMutex);
        if (m_port->open(name, 115200)) {
            // Needed before linkCheck(), which in the other modes returns true without touching
            // the port and would list every port that opens.
            m_mode.store(SerialMode);
            if (linkCheck())
                out->append(name);
            else   // so a user can find out why a linked board is not offered
                qDebug().noquote() << QStringLiteral("Scan: %1 answers no link check").arg(name);
            // Closed whatever the result, which leaves the port object free for the next candidate
            // or a real connection.
            m_port->close();
        }
    }
}
