// ControlBoard: raw access to the port and the stream mode.
#include "controller/ControlBoard.h"

#include "controller/SerialPort.h"

#include <QMutexLocker>

namespace {

const char NAK = 0x15;

} // namespace

// Only the first byte decides: from 0x80 up the data counts as binary and all of it is shown as
// hex, so the bytes 0x81 0x02 give "8102". Other data goes through textOf, which stops at the
// first NUL.
QString ControlBoard::rawText(const QByteArray& data)
{
    if (!data.isEmpty() && uchar(data.at(0)) >= 0x80)
        return QString::fromLatin1(data.toHex());
    return textOf(data);
}

int ControlBoard::bytesAvailable()
{
    QMutexLocker lock(&linkMutex);
    return m_port->bytesQueued();
}

int ControlBoard::writeRaw(const QByteArray& data)
{
    int written;
    {
        QMutexLocker lock(&linkMutex);
        m_port->flush();
        written = m_port->write(data);
    }
    // logTraffic takes linkMutex itself, so it is called after the block above has released the
    // lock. The 0 appears as "to=0" in the line.
    logTraffic(TxLine, rawText(data), 0);
    return written;
}

QByteArray ControlBoard::readRaw()
{
    QByteArray data;
    {
        QMutexLocker lock(&linkMutex);
        data = m_port->readAll();
    }
    logTraffic(RxLine, rawText(data));
    return data;
}

void ControlBoard::startStream(const QString& command, QObject* receiver)
{
    // The string-based connect finds the slot by name at run time, so the receiver must declare
    // slot_capturedData(QByteArray) as a slot.
    if (receiver)
        connect(this, SIGNAL(signal_captureData(QByteArray)), receiver, SLOT(slot_capturedData(QByteArray)));
    m_captureReceiver = receiver;
    logTraffic(InfoLine, QStringLiteral("Start stream"));
    logTraffic(InfoLine, QStringLiteral("RTS=1"));
    logTraffic(InfoLine, command);
    {
        QMutexLocker lock(&linkMutex);
        m_streamCommand = command.toLatin1();
        if (!m_streamCommand.contains('\n'))
            m_streamCommand.append('\n');
    }
    // The flag is set only after the command is stored complete with its line end, because
    // runStream sends m_streamCommand as it stands.
    m_streaming.store(true);
    wake();
}

void ControlBoard::stopStream()
{
    // This only asks runStream to end; the loop there sees the flag at its next check and then
    // lowers RTS itself. Nothing here waits for that.
    m_streaming.store(false);
    if (m_captureReceiver)
        disconnect(this, SIGNAL(signal_captureData(QByteArray)), m_captureReceiver.data(),
                   SLOT(slot_capturedData(QByteArray)));
    logTraffic(InfoLine, QStringLiteral("RTS=0"));
    logTraffic(InfoLine, QStringLiteral("Stop stream"));
}

void ControlBoard::runStream()
{
    {
        QMutexLocker lock(&linkMutex);
        m_port->write(m_streamCommand);
        m_port->setRts(true);
    }
    emit signal_stream(true);
    while (m_streaming.load() && !m_stop.load()) {
        QByteArray data;
        {
            QMutexLocker lock(&linkMutex);
            if (m_port->bytesQueued() > 0)
                data = m_port->readAll();
        }
        // Emitted without linkMutex held, so a directly connected slot may call methods that take
        // the lock.
        if (!data.isEmpty())
            emit signal_captureData(data);
        waitForWake(100);
    }
    {
        QMutexLocker lock(&linkMutex);
        m_port->setRts(false);
        m_port->write(QByteArray(3, NAK));
        restartTrafficClock();
    }
    emit signal_stream(false);
    // The pause lets bytes still on their way arrive; the final readAll then drops them, so they
    // are not taken for the answer to a later command.
    QThread::msleep(100);
    QMutexLocker lock(&linkMutex);
    m_port->readAll();
}

void ControlBoard::clearBuffers()
{
    QMutexLocker lock(&linkMutex);
    rxBuffer.clear();
    txBuffer.clear();
}

void ControlBoard::sendNak()
{
    if (!m_linkOpen.load())
        return;
    QMutexLocker lock(&linkMutex);
    m_port->write(QByteArray(1, NAK));
}
