/*
 * Plays a controller on the serial line and records what it was sent, so that a test can check
 * both sides of a talk. On the serving thread, received() feeds handleBytes(), which handles
 * control bytes and collects lines; handleLine() records each line and picks its answer. Test
 * threads change the behaviour and read the records under m_mutex, which the serving thread
 * shares. It copies the settings and lets go of the lock before a delay, so a slow answer does not
 * hold up the test.
 */
#include "support/SimController.h"

#include "controller/BootProtocol.h"
#include "platform/PosixSerial.h"

#include <QDir>
#include <QFile>

#include <chrono>

namespace {
const char ENQ = 0x05;
const char ACK = 0x06;
const char CAN = 0x18;
const char NAK = 0x15;
}

SimController::SimController(const QString& portDir, const QString& comName)
    : PtyPeer(portDir, comName)
{
}

SimController::~SimController()
{
    // Must happen here: the thread calls received() and uses members of this class, which are gone
    // by the time the base destructor runs.
    stop();
}

void SimController::received(const char* data, int n)
{
    handleBytes(data, n, PosixSerial::currentRate(slaveFd()));
}

void SimController::sendRaw(const QByteArray& bytes)
{
    // Keeps these bytes from mixing with a reply from the serving thread. The mutex is not
    // recursive, so the caller must not hold it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (masterFd() >= 0)
        writeOut(bytes);
}

void SimController::handleBytes(const char* data, int n, int rate)
{
    for (int i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == NAK)
            m_nakCount.fetch_add(1);
        if (c == CAN) {
            m_canCount.fetch_add(1);
            // Six CAN in a row count as one reset, twelve as two. Another byte in between starts
            // the run anew, but the end of a chunk does not, as the count is a member.
            if (++m_canRun == 6) {
                m_resetCount.fetch_add(1);
                m_canRun = 0;
            }
            continue;
        }
        m_canRun = 0;
        if (c == ENQ) {
            m_enqCount.fetch_add(1);
            {
                // The counter was raised without the lock. Taking it here makes sure that a waiter
                // is not between its check and its sleep, where it would miss the wake-up.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_cond.notify_all();
            }
            bool answer;
            int delay;
            char answerByte;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                answer = m_ack && !m_silent;
                delay = m_delayMs;
                answerByte = m_enqAnswer;
            }
            if (answer) {
                if (delay > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                if (!isRunning())
                    return;   // stopped meanwhile: a controller that is gone answers nothing
                std::lock_guard<std::mutex> lock(m_mutex);
                writeOut(m_ackPrefix + QByteArray(1, answerByte));
            }
            continue;
        }
        if (c == '\n') {
            QByteArray line = m_partial;
            // Emptied before the line is handled, so the next line starts clean. A line may end in
            // LF or CR LF.
            m_partial.clear();
            if (line.endsWith('\r'))
                line.chop(1);
            {
                // Stored just before handleLine() stores the line itself, so a rate and its line
                // have the same index in the two lists.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_receivedRates.append(rate);
            }
            handleLine(line);
            continue;
        }
        if (c == 0x15 || c == ACK)   // NAK and stray ACK carry no line
            continue;
        m_partial.append(c);
    }
}

void SimController::handleLine(QByteArray line)
{
    QString logFile;
    bool silent;
    int delay;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before silence, delay and answer are looked at: a silent controller still keeps
        // its lines, and waitForLine() may return before the reply is sent.
        m_received.append(line);
        logFile = m_logFile;
        silent = m_silent;
        delay = m_delayMs;
        m_cond.notify_all();
    }
    if (!logFile.isEmpty()) {
        QFile f(logFile);
        if (f.open(QIODevice::Append))
            f.write(line + '\n');
    }
    if (silent)
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A scripted reply goes before the built-in answers and is sent as it stands, without
        // prefix or line end. The bytes are copied because the table may change once the lock is
        // released, and it must be released because sendRaw() takes it again.
        auto it = m_scripted.constFind(line);
        if (it != m_scripted.constEnd()) {
            const QByteArray bytes = it.value();
            lock.unlock();
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (isRunning())
                sendRaw(bytes);
            return;
        }
    }

    QByteArray answer;
    bool hasAnswer = true;
    if (line == "*IDN?") {
        std::lock_guard<std::mutex> lock(m_mutex);
        answer = m_idn;
    } else if (line.trimmed().isEmpty()) {
        // A blank line is still answered, with just the prefix and the line end.
        answer.clear();
    } else if (line.startsWith("set baudrate=")) {
        // Tested before the general "set ", which would otherwise take the line. "set
        // baudrate=115200" stores 115200 and gets no answer; neither does a number that cannot be
        // read.
        bool ok = false;
        const int rate = line.mid(13).trimmed().toInt(&ok);
        if (ok)
            m_baudRate.store(rate);
        hasAnswer = false;
    } else if (line.startsWith("set flash=")) {
        answer = answerFlash(line);
        // An empty answer stands for the Silent fault, so nothing is sent.
        hasAnswer = !answer.isEmpty();
    } else if (line.startsWith("set ")) {
        answer = answerSet(line);
    } else if (line.startsWith("get ")) {
        answer = answerGet(line);
    } else {
        // Only the first word is named: "foo bar" gives "foo:err(unknown command)".
        const int blank = int(line.indexOf(' '));
        answer = (blank < 0 ? line : line.left(blank)) + ":err(unknown command)";
    }
    if (!hasAnswer)
        return;
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    reply(answer);
}

QByteArray SimController::answerSet(const QByteArray& line)
{
    // Answers each token in order: "set A=1 B" stores 1 for A and gives "A:ok B:ok". With an error
    // set for A, nothing is stored for it and its part reads "A:err(...)".
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray answer;
    const QList<QByteArray> tokens = line.mid(4).simplified().split(' ');
    for (const QByteArray& token : tokens) {
        const int eq = int(token.indexOf('='));
        const QByteArray name = eq < 0 ? token : token.left(eq);
        if (!answer.isEmpty())
            answer += ' ';
        if (m_errors.contains(name)) {
            answer += name + ":err(" + m_errors.value(name) + ')';
        } else if (eq < 0) {
            // A set without a value is a command (e.g. "set SPI0CONF" configures the SPI).
            answer += name + ":ok";
        } else {
            // Splits at the first '=', so "A=x=y" stores "x=y".
            m_values.insert(name, token.mid(eq + 1));
            answer += name + ":ok";
        }
    }
    return answer;
}

QByteArray SimController::answerGet(const QByteArray& line)
{
    // With A at 1, B never set and a default of 0, "get A B" gives "A=1 B=0". An error set for a
    // name hides its value.
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray answer;
    const QList<QByteArray> names = line.mid(4).simplified().split(' ');
    for (const QByteArray& name : names) {
        if (!answer.isEmpty())
            answer += ' ';
        if (m_errors.contains(name))
            answer += name + ":err(" + m_errors.value(name) + ')';
        else
            answer += name + '=' + m_values.value(name, m_default);
    }
    return answer;
}

void SimController::reply(const QByteArray& text)
{
    if (!isRunning())
        return;
    // Held through the write, so the answer and its extra lines leave as one piece; a setter
    // called meanwhile waits. Two extra lines read "extra1" and "extra2", each with the prefix and
    // line end.
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray out = m_prefix + text + m_eol;
    for (int i = 0; i < m_extraLines; ++i)
        out += m_prefix + "extra" + QByteArray::number(i + 1) + m_eol;
    writeOut(out);
}

void SimController::setAckEnabled(bool on)
{
    // Turns off only the answer to ENQ; ENQs are still counted and lines still answered.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ack = on;
}

void SimController::setIdentification(const QByteArray& idn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idn = idn;
}

void SimController::setValue(const QByteArray& name, const QByteArray& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.insert(name, value);
}

QByteArray SimController::value(const QByteArray& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.value(name, m_default);
}

void SimController::setDefaultValue(const QByteArray& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = value;
}

void SimController::setError(const QByteArray& name, const QByteArray& text)
{
    // An empty text removes the error, so the name works normally again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (text.isEmpty())
        m_errors.remove(name);
    else
        m_errors.insert(name, text);
}

void SimController::setSilent(bool on)
{
    // Stops the answers to ENQ and to lines, scripted ones included. A direct sendRaw() still goes
    // out.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
}

void SimController::setReplyDelay(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void SimController::setExtraReplyLines(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extraLines = n;
}

void SimController::setScriptedReply(const QByteArray& line, const QByteArray& bytes)
{
    // The key must equal the whole received line without its line end; the bytes must bring their
    // own line end if one is wanted.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripted.insert(line, bytes);
}

void SimController::setAckPrefix(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ackPrefix = bytes;
}

void SimController::setReplyPrefix(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_prefix = bytes;
}

void SimController::setLineEnd(const QByteArray& eol)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eol = eol;
}

void SimController::setEnqAnswer(char byte)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enqAnswer = byte;
}

QList<int> SimController::receivedLineRates() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receivedRates;
}

int SimController::lineRate() const
{
    return PosixSerial::currentRate(slaveFd());
}

void SimController::setLogFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logFile = path;
}

QList<QByteArray> SimController::receivedLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void SimController::clearReceived()
{
    // Both lists are cleared under one lock, so that their indexes keep matching.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_receivedRates.clear();
}

QList<SimController::FlashBlock> SimController::flashBlocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flash;
}

bool SimController::waitForLine(const QByteArray& prefix, int timeoutMs) const
{
    // Looks through the lines already recorded too, so an old match returns at once. Call
    // clearReceived() first to wait for a new one. False means the time ran out.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const QByteArray& l : m_received) {
            if (l.startsWith(prefix))
                return true;
        }
        return false;
    });
}

bool SimController::waitForEnq(int n, int timeoutMs) const
{
    // Compares n with the running total, not with the ENQs that arrive after the call.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_enqCount.load() >= n; });
}

quint32 SimController::flashCrc(const QByteArray& data)
{
    // Starts at zero, shifts data in from the low end, high bit first, and adds no closing zero
    // bits. Up to four bytes thus come out unchanged: 01 02 03 04 gives 0x01020304. The polynomial
    // first takes effect with the fifth byte. Empty data gives 0.
    quint32 reg = 0;
    for (const char ch : data) {
        const uchar byte = uchar(ch);
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (reg & 0x80000000u) != 0;
            reg = (reg << 1) | ((byte >> bit) & 1u);
            if (top)
                reg ^= 0x04C11DB7u;
        }
    }
    return reg;
}

// ---------------------------------------------------------------------------
// Flash lines: the boot code's side of the "set flash=" transfer.

QByteArray SimController::answerFlash(const QByteArray& line)
{
    FlashFault fault = FlashFault::None;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int index = m_flashLineCount++;
        if (m_flashFaultLine >= 0 && (index == m_flashFaultLine
                                      || (m_flashFault == FlashFault::Silent && index > m_flashFaultLine)))
            fault = m_flashFault;
    }
    if (fault == FlashFault::Silent)
        return QByteArray();
    if (fault == FlashFault::FlashErr)
        return "flash:err";
    if (fault == FlashFault::CommandErr)
        return "set:err(busy)";

    // After "set flash=" come three fields of eight hex digits, address, CRC and length, and then
    // the data. Four data bytes have the length "00000004" and eight digits.
    const QByteArray body = line.mid(10);
    bool okA = false, okC = false, okL = false;
    const quint32 address = body.mid(0, 8).toUInt(&okA, 16);
    const quint32 crc = body.mid(8, 8).toUInt(&okC, 16);
    const int length = body.mid(16, 8).toInt(&okL, 16);
    const QByteArray hex = body.mid(24);
    const QByteArray data = QByteArray::fromHex(hex);
    // fromHex() skips characters that are not hex digits, so the decoded size is checked as well
    // as the number of digits.
    const bool good = okA && okC && okL && hex.size() == 2 * length && data.size() == length
        && flashCrc(data) == crc;
    if (good) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flash.append(FlashBlock{address, data});
        const quint32 marker = BootProtocol::flashEndMarker;
        const char bytes[4] = {char(marker >> 24), char(marker >> 16), char(marker >> 8), char(marker)};
        const QByteArray markerBytes(bytes, 4);
        // The address is also compared as text, because the number alone would accept any mix of
        // upper and lower case.
        if (address == 0x8007FFFCu && data == markerBytes && body.startsWith("8007fffC"))
            ++m_endMarkerCount;
    }
    return good ? "flash:ok" : "flash:err";
}

void SimController::setFlashFault(int lineIndex, FlashFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The index counts from 0 since the last clearFlash(); -1 matches no line.
    m_flashFaultLine = fault == FlashFault::None ? -1 : lineIndex;
    m_flashFault = fault;
}

void SimController::clearFlash()
{
    // Restarts the line index but leaves a fault in place, so it applies to the next transfer.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flash.clear();
    m_flashLineCount = 0;
    m_endMarkerCount = 0;
}

int SimController::endMarkerCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endMarkerCount;
}

int SimController::flashLineCount() const
{
    // Includes lines that were refused or left unanswered, so it can exceed the number of
    // flashBlocks().
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flashLineCount;
}
