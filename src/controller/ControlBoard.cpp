#include "controller/ControlBoard.h"

#include "controller/RequestGate.h"
#include "controller/SerialPort.h"
#include "platform/ProgramProfile.h"
#include "platform/PythonRunner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTime>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const char ENQ = 0x05;
const char ACK = 0x06;
const char NAK = 0x15;
const char CAN = 0x18;

// Time of the previous traffic line, one for the process; guarded by linkMutex.
QTime previousTrafficTime;

void processPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A command that finds no room in the send buffer gives up when the port took
// nothing for this long.
const int TxStallMs = 5000;

} // namespace

ControlBoard::ControlBoard()
{
    m_port = new SerialPort();
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_txChunk.resize(TxChunk);
    {
        QMutexLocker lock(&linkMutex);
        rxBuffer.clear();
        txBuffer.clear();
    }
    setObjectName(QStringLiteral("ControlBoard"));
    start(QThread::HighPriority);
}

ControlBoard::~ControlBoard()
{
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

void ControlBoard::setLinkCheckPaused(bool paused)
{
    m_linkCheckPaused.store(paused);
    wake();
}

void ControlBoard::wake()
{
    if (m_wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    ssize_t r;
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

void ControlBoard::waitForLinkEvent(quint64 seen, int ms)
{
    QMutexLocker lock(&m_waitMutex);
    if (m_linkEvents == seen && ms > 0)
        m_waitCondition.wait(&m_waitMutex, QDeadlineTimer(ms));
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

// ---------------------------------------------------------------------------
// Connection

bool ControlBoard::connectPort(const QString& name)
{
    // One link at a time: another port while a link is open is refused and the
    // open link stays as it is; the same port connects again.
    if (m_linkOpen.load()) {
        const QString current = portName();
        if (name != current) {
            logTraffic(ErrorLine, QStringLiteral("Already connected to %1, %2 not opened").arg(current, name));
            return false;
        }
    }
    if (name == QLatin1String("mockup")) {
        {
            QMutexLocker lock(&linkMutex);
            m_mode.store(MockupMode);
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

ControlBoard::SerialOpen ControlBoard::openSerial(const QString& name, bool reconnectAttempt)
{
    QMutexLocker lock(&linkMutex);
    // A reconnect attempt goes ahead only while it is still wanted; the test and
    // the port work are one step under the lock.
    if (reconnectAttempt && (!m_reconnect.load() || m_stop.load() || m_linkOpen.load()))
        return SerialOpen::NotWanted;
    m_mode.store(SerialMode);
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
    rxBuffer.clear();
    txBuffer.clear();
    restartTrafficClock();
    return passed ? SerialOpen::Connected : SerialOpen::Failed;
}

void ControlBoard::disconnectBoard(int reason)
{
    {
        QMutexLocker lock(&linkMutex);
        m_reconnect.store(false);
        m_linkOpen.store(false);
        wake();
        if (m_streaming.load())
            stopStream();
        if (reason == 0)
            logTraffic(InfoLine, QStringLiteral("Disconnect by user"));
        else if (reason == 1)
            logTraffic(ErrorLine, QStringLiteral("Disconnect due to errors"));
        if (mode() == SerialMode)
            m_port->close();
    }
    emit signal_disconnected();
}

bool ControlBoard::setBaudrate(int rate)
{
    m_baudrate.store(rate);
    if (!m_linkOpen.load() || mode() != SerialMode)
        return true;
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
        m_portError.store(false);
    }
    m_paused.store(false);
    wake();
    return true;
}

bool ControlBoard::linkCheck()
{
    QMutexLocker lock(&linkMutex);
    if (mode() != SerialMode)
        return true;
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

void ControlBoard::boardReset()
{
    m_paused.store(true);
    wake();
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
                if (m_port->read(&byte, 1) > 0 && byte.at(0) == ACK)
                    break;
            } while (clock.elapsed() < 10000);
            m_port->readAll();
        }
    }
    m_paused.store(false);
    wake();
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

void ControlBoard::probePorts(const QStringList& candidates, QStringList* out)
{
    if (!out || m_linkOpen.load())
        return;
    for (const QString& name : candidates) {
        if (name == QLatin1String("script") || name == QLatin1String("mockup")) {
            out->append(name);
            continue;
        }
        QMutexLocker lock(&linkMutex);
        if (m_port->open(name, 115200)) {
            m_mode.store(SerialMode);
            if (linkCheck())
                out->append(name);
            else   // so a user can find out why a linked board is not offered
                qDebug().noquote() << QStringLiteral("Scan: %1 answers no link check").arg(name);
            m_port->close();
        }
    }
}

// ---------------------------------------------------------------------------
// Raw access and stream mode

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
    m_streaming.store(true);
    wake();
}

void ControlBoard::stopStream()
{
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

// ---------------------------------------------------------------------------
// The link thread

void ControlBoard::sleepUnlessStopped(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_stop.load() && clock.elapsed() < ms)
        QThread::msleep(10);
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

// ---------------------------------------------------------------------------
// Requests

bool ControlBoard::request(const QByteArray& command, QByteArray* reply, int timeout, int lines)
{
    return requestItems(command, reply, timeout, lines, nullptr);
}

bool ControlBoard::requestItems(const QByteArray& command, QByteArray* reply, int timeout, int lines,
                                const QList<QByteArray>* names)
{
    if (!m_linkOpen.load() || m_streaming.load())
        return false;
    // Outside callers wait until this exchange is over.
    RequestGate::Hold gate;
    QByteArray cmd = command;
    if (!cmd.endsWith('\n'))
        cmd.append('\n');
    switch (mode()) {
    case SerialMode:
        logTraffic(TxLine, textOf(cmd), timeout);
        return serialWait(cmd, reply, timeout, lines, names);
    case ScriptMode: {
        logTraffic(TxLine, textOf(cmd), timeout);
        QByteArray answer;
        scriptRequest(cmd, &answer);
        if (reply)
            *reply = answer;
        logTraffic(RxLine, textOf(answer));
        return true;
    }
    case MockupMode: {
        logTraffic(TxLine, textOf(cmd), timeout);
        QByteArray answer;
        mockupReply(cmd, &answer);
        if (reply)
            *reply = answer;
        logTraffic(RxLine, textOf(answer));
        return true;
    }
    }
    return false;
}

bool ControlBoard::serialRequest(const QByteArray& command, QByteArray* reply, int timeout, int lines)
{
    return serialWait(command, reply, timeout, lines, nullptr);
}

bool ControlBoard::queueCommand(const QByteArray& command)
{
    int queued = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (queued < command.size()) {
        const quint64 seen = linkEvents();
        {
            QMutexLocker lock(&linkMutex);
            const int n = txBuffer.write(command.constData() + queued, int(command.size()) - queued);
            if (n > 0) {
                queued += n;
                stalled.restart();
            }
        }
        wake();
        if (queued >= command.size())
            break;
        if (!m_linkOpen.load() || m_stop.load() || stalled.elapsed() > TxStallMs)
            return false;
        // The buffer is full: wait for the link thread to write some of it.
        waitForLinkEvent(seen, 50);
    }
    return true;
}

QList<QByteArray> ControlBoard::itemNames(const QByteArray& command)
{
    QList<QByteArray> names;
    QList<QByteArray> tokens;
    splitTokens(command.simplified(), &tokens);
    for (int i = 1; i < tokens.size(); ++i) {
        const QByteArray& token = tokens.at(i);
        const int eq = int(token.indexOf('='));
        const QByteArray name = eq < 0 ? token : token.left(eq);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

namespace {

// Whether a reply line is the late reply of another command: it names items
// (a token "NAME:..." or "NAME=...") and none of them is one of ours. A line
// that names no item (":ok", an empty line, a bare word) is nobody's.
bool isOthersReply(const QByteArray& line, const QList<QByteArray>& ours)
{
    QList<QByteArray> tokens;
    ControlBoard::splitTokens(line.trimmed(), &tokens);
    bool namesItems = false;
    for (const QByteArray& token : tokens) {
        int end = 0;
        while (end < token.size() && token.at(end) != ':' && token.at(end) != '=')
            ++end;
        if (end == token.size() || end == 0)
            continue;
        if (ours.contains(token.left(end)))
            return false;
        namesItems = true;
    }
    return namesItems;
}

} // namespace

bool ControlBoard::serialWait(const QByteArray& command, QByteArray* reply, int timeout, int lines,
                              const QList<QByteArray>* names)
{
    if (command.trimmed().isEmpty())
        return false;
    m_errorFlag = false;
    m_errorText.clear();
    {
        QMutexLocker lock(&linkMutex);
        m_port->flush();
        rxBuffer.clear();
    }
    if (!queueCommand(command)) {
        m_errorText = QStringLiteral("timeout");
        logTraffic(ErrorLine, m_errorText);
        return false;
    }
    if (lines == -1)
        lines = int(command.count('\n'));
    if (timeout == -1)
        timeout = m_timeout.load();
    else if (timeout == 0)
        return true;

    processPendingEvents();

    static const QRegularExpression errorText(QStringLiteral("\\((.*)\\)"));
    QElapsedTimer clock;
    clock.start();
    int received = 0;
    for (;;) {
        const quint64 seen = linkEvents();
        const qint64 t = clock.elapsed();
        QByteArray line;
        bool found = false;
        {
            QMutexLocker lock(&linkMutex);
            line = rxBuffer.readLine(&found);
        }
        if (!found) {
            if (t > timeout)
                break;
            // Sleep until the link thread stores bytes or the time is up.
            waitForLinkEvent(seen, int(timeout - t + 1));
            continue;
        }
        if (names) {
            if (isOthersReply(line, *names)) {
                // The late reply of an earlier command: not this request's.
                qDebug().noquote() << "Late reply skipped:" << QString::fromLatin1(line.trimmed());
                continue;
            }
        }
        ++received;
        clock.restart();
        logTraffic(RxLine, textOf(line.left(200)));
        processPendingEvents();
        if (line.contains(":err")) {
            qDebug() << "Error request:" << QString::fromLatin1(command);
            const QRegularExpressionMatch m = errorText.match(QString::fromLatin1(line));
            if (m.hasMatch())
                m_errorText = m.captured(1);
            m_errorFlag = true;
        }
        if (reply)
            reply->append(line);
        if (received < lines) {
            if (t > timeout)
                break;
            continue;
        }
        if (!m_errorFlag)
            return true;
        if (t > timeout)
            m_errorText = QStringLiteral("timeout");
        logTraffic(ErrorLine, m_errorText.isEmpty() ? QStringLiteral("unknown") : m_errorText);
        return false;
    }
    if (received >= lines && !m_errorFlag)
        return true;
    m_errorText = QStringLiteral("timeout");
    logTraffic(ErrorLine, m_errorText);
    return false;
}

void ControlBoard::scriptRequest(const QByteArray& command, QByteArray* output)
{
    QByteArray text = command;
    text.replace('\n', QByteArray());
    runPython(scriptPath(), text, output);
}

int ControlBoard::nextRandom()
{
    // The generator the mock-up values always came from: the same sequence for
    // the same seed on every run and every platform.
    m_randomState = m_randomState * 214013u + 2531011u;
    return int((m_randomState >> 16) & 0x7fff);
}

void ControlBoard::mockupReply(const QByteArray& command, QByteArray* reply)
{
    QByteArray answer;
    QByteArray text = command;
    if (command.contains("set")) {
        text.replace("set ", QByteArray());
        text.replace('\n', QByteArray());
        const QList<QByteArray> tokens = text.trimmed().split(' ');
        for (const QByteArray& token : tokens) {
            QByteArray name;
            if (token.startsWith('='))
                name = token.right(1);
            else
                name = token.left(token.indexOf('=') >= 0 ? token.indexOf('=') : token.size());
            answer += name + ":ok ";
        }
    } else {
        text.replace("get ", QByteArray());
        text.replace('\n', QByteArray());
        const QList<QByteArray> names = text.trimmed().split(' ');
        for (const QByteArray& name : names) {
            int value = nextRandom();
            if (name.contains("DIO"))
                value = 0;
            else if (name.contains("AIN"))
                value %= 1023;
            answer += ' ' + name + '=' + QByteArray::number(value);
        }
        answer = answer.trimmed();
    }
    if (reply)
        *reply = answer;
}

bool ControlBoard::set(const QString& name, const QByteArray& value)
{
    const QByteArray command = QStringLiteral("set %1=%2\n").arg(name, textOf(value)).toLatin1();
    const QList<QByteArray> names = itemNames(command);
    return requestItems(command, nullptr, -1, -1, &names);
}

bool ControlBoard::set(const QString& name, int value)
{
    const QByteArray command = QStringLiteral("set %1=%2\n").arg(name).arg(value).toLatin1();
    const QList<QByteArray> names = itemNames(command);
    return requestItems(command, nullptr, -1, -1, &names);
}

bool ControlBoard::get(const QString& name, QByteArray* value)
{
    QByteArray reply;
    const QByteArray command = QStringLiteral("get %1").arg(name).toLatin1();
    const QList<QByteArray> names = itemNames(command);
    const bool ok = requestItems(command, &reply, -1, -1, &names);
    reply.replace('\n', QByteArray());
    QByteArray text;
    const bool found = replyValue(reply, name, &text);
    if (value && !text.isEmpty())
        *value = text;
    return ok && found;
}

bool ControlBoard::get(const QString& name, int* value)
{
    QByteArray reply;
    const QByteArray command = QStringLiteral("get %1").arg(name).toLatin1();
    const QList<QByteArray> names = itemNames(command);
    const bool ok = requestItems(command, &reply, -1, -1, &names);
    reply.replace('\n', QByteArray());
    QByteArray text;
    const bool found = replyValue(reply, name, &text);
    if (value && !text.isEmpty()) {
        bool isNumber = false;
        const int n = text.toInt(&isNumber, 10);
        *value = isNumber ? n : 0;
    }
    return ok && found;
}

int ControlBoard::splitTokens(const QByteArray& text, QList<QByteArray>* tokens)
{
    int count = 0;
    int start = -1;
    for (int i = 0; i <= int(text.size()); ++i) {
        const bool blank = i == int(text.size()) || text.at(i) == ' ';
        if (!blank) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            if (tokens)
                tokens->append(text.mid(start, i - start));
            ++count;
            start = -1;
        }
    }
    return count;
}

bool ControlBoard::replyValue(const QByteArray& reply, const QString& name, QByteArray* value)
{
    if (!value || reply.isEmpty())
        return false;
    QList<QByteArray> tokens;
    splitTokens(reply, &tokens);
    const QByteArray key = name.toLatin1();
    for (const QByteArray& token : tokens) {
        const int eq = int(token.indexOf('='));
        // A token without "=" carries no value, even when it is the name itself.
        if (eq < 0 || token.left(eq) != key)
            continue;
        const int next = int(token.indexOf('=', eq + 1));
        *value = next < 0 ? token.mid(eq + 1) : token.mid(eq + 1, next - eq - 1);
        return true;
    }
    return false;
}

bool ControlBoard::replyValueHex(const QByteArray& reply, const QString& name, QByteArray* value)
{
    const bool found = replyValue(reply, name, value);
    if (found && value)
        *value = QByteArray::fromHex(*value);
    return found;
}

QString ControlBoard::textOf(const QByteArray& data)
{
    const int nul = int(data.indexOf('\0'));
    return QString::fromLatin1(nul >= 0 ? data.left(nul) : data);
}

QString ControlBoard::identify()
{
    QByteArray reply;
    if (ProgramProfile::current().identifyPolicy == ProgramProfile::IdentifyRetryOnce) {
        // One reply buffer for both tries: what a late first answer delivered
        // stays in front of the second try's lines. The wait is fixed, whatever
        // the link's configured timeout.
        for (int attempt = 0; attempt < 2; ++attempt) {
            {
                QMutexLocker lock(&linkMutex);
                txBuffer.clear();
                rxBuffer.clear();
            }
            if (request(QByteArray("\n*IDN?\n"), &reply, 100, 2))
                return textOf(reply);
            qDebug() << "**************************MISS" << reply;
        }
        return QString();
    }
    for (int i = 0; i < 2; ++i) {
        reply.clear();
        request(QByteArray("\n*IDN?\n"), &reply, -1, -1);
    }
    return textOf(reply);
}

bool ControlBoard::takeErrorFlag()
{
    const bool flag = m_errorFlag;
    m_errorFlag = false;
    return flag;
}

void ControlBoard::logTraffic(int kind, const QString& text, int timeout)
{
    const QTime now = QTime::currentTime();
    qint64 d;
    {
        QMutexLocker lock(&linkMutex);
        if (!previousTrafficTime.isValid())
            previousTrafficTime = now;
        d = previousTrafficTime.msecsTo(now);
        previousTrafficTime = now;
    }
    QString unit = QStringLiteral("ms");
    if (d > 1000) {
        d /= 1000;
        unit = QStringLiteral("s");
    }
    const QString stamp = now.toString(QStringLiteral("hh:mm:ss.zzz"));
    // Controller text is shown as text, never as markup.
    QString body = text.toHtmlEscaped();
    switch (kind) {
    case TxLine:
        body.replace(QLatin1Char('\n'), QStringLiteral("&lt;cr&gt; "));
        if (timeout == -1)
            emit signal_log(2, QStringLiteral("<font color=blue>MCU.TX(%1):%2 </font>").arg(stamp, body));
        else
            emit signal_log(2, QStringLiteral("<font color=blue>MCU.TX(%1,to=%3):%2 </font>")
                                   .arg(stamp, body, QString::number(timeout)));
        break;
    case RxLine: {
        static const QRegularExpression errToken(QStringLiteral("(\\w+\\:err)"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
        body.replace(errToken, QStringLiteral("<font color=red>\\1</font>"));
        body.replace(QLatin1Char('\n'), QStringLiteral("&lt;cr&gt; "));
        emit signal_log(1, QStringLiteral("<p style=\"color:green\">MCU.RX(+%1%2):%3</p>")
                               .arg(QString::number(d), unit, body));
        break;
    }
    case InfoLine:
        emit signal_log(0, QStringLiteral("<font color=black>MCU.INF(%1):%2</font>").arg(stamp, body));
        break;
    case ErrorLine:
        emit signal_log(3, QStringLiteral("<font color=red>MCU.RX_ERROR(+%1%2):%3</font>")
                               .arg(QString::number(d), unit, body));
        break;
    default:
        break;
    }
}
