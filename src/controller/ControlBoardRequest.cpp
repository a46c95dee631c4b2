// ControlBoard: requests and their replies in the three modes, set and get,
// the identification and the traffic lines.
#include "controller/ControlBoard.h"

#include "controller/ReplyMatcher.h"
#include "controller/RequestGate.h"
#include "controller/SerialPort.h"
#include "platform/ProgramProfile.h"
#include "platform/PythonRunner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTime>

namespace {

// Time of the previous traffic line, one for the process; guarded by linkMutex.
QTime previousTrafficTime;

// User input is held back, but timers and queued signals are still delivered, so slots can run in
// the middle of serialWait. Without an application object nothing happens.
void processPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A command that finds no room in the send buffer gives up when the port took
// nothing for this long.
const int TxStallMs = 5000;

} // namespace

bool ControlBoard::request(const QByteArray& command, QByteArray* reply, int timeout, int lines)
{
    return requestItems(command, reply, timeout, lines, nullptr);
}

// Timeout, line count and matcher take effect in serial mode only. Script and mock-up mode
// overwrite *reply and return true whatever the answer holds, while serial mode appends to *reply
// and leaves earlier content in front. A closed link or a running stream refuses the request
// before anything is logged or sent.
bool ControlBoard::requestItems(const QByteArray& command, QByteArray* reply, int timeout, int lines,
                                const ReplyMatcher* matcher)
{
    if (!m_linkOpen.load() || m_streaming.load())
        return false;
    // Outside callers wait until this exchange is over.
    RequestGate::Hold gate;
    // serialWait derives the expected number of reply lines from the line ends, so a command
    // without one, such as those built by get, gains it here and then expects one line.
    QByteArray cmd = command;
    if (!cmd.endsWith('\n'))
        cmd.append('\n');
    switch (mode()) {
    case SerialMode:
        logTraffic(TxLine, textOf(cmd), timeout);
        return serialWait(cmd, reply, timeout, lines, matcher);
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

// Feeds the command to txBuffer in as many pieces as the free room requires, so a command may be
// longer than the buffer. True means that all of it is queued, not that it has been sent.
bool ControlBoard::queueCommand(const QByteArray& command)
{
    int queued = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (queued < command.size()) {
        // The event count is taken before the buffer is tried, so room made between the attempt
        // and the wait already shows as a change against this value.
        const quint64 seen = linkEvents();
        {
            QMutexLocker lock(&linkMutex);
            const int n = txBuffer.write(command.constData() + queued, int(command.size()) - queued);
            if (n > 0) {
                queued += n;
                // The limit runs from the last accepted piece, so a long command may take more
                // than TxStallMs in total as long as it keeps moving.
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

// Discards old input, queues the command and collects lines until the expected number has arrived.
// The timeout applies to each line, not to the whole reply, because the clock restarts with every
// accepted line. An ":err" line does not end the collection; it makes the result false once the
// count is reached.
bool ControlBoard::serialWait(const QByteArray& command, QByteArray* reply, int timeout, int lines,
                              const ReplyMatcher* matcher)
{
    if (command.trimmed().isEmpty())
        return false;
    m_errorFlag = false;
    m_errorText.clear();
    {
        // Lines left from an earlier exchange would otherwise be counted as the answer to this
        // command.
        QMutexLocker lock(&linkMutex);
        m_port->flush();
        rxBuffer.clear();
    }
    if (!queueCommand(command)) {
        m_errorText = QStringLiteral("timeout");
        logTraffic(ErrorLine, m_errorText);
        return false;
    }
    // One reply line is expected for each line end: "\n*IDN?\n" holds two and so waits for two
    // lines.
    if (lines == -1)
        lines = int(command.count('\n'));
    // -1 selects the configured timeout. 0 means send only: success is reported once the command
    // is queued, with *reply untouched.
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
        // Taken before the buffer is read and not changed by the restart below, so t keeps the
        // time waited for this line. A line found after the limit is still accepted; t then
        // decides what follows.
        const qint64 t = clock.elapsed();
        QByteArray line;
        bool found = false;
        {
            QMutexLocker lock(&linkMutex);
            line = rxBuffer.readLine(&found);
        }
        if (!found) {
            // The wait below gets one millisecond more than the time left, so it is at least 1 and
            // a full sleep ends past the limit: with timeout 100 and t 100 it sleeps 1 ms, and the
            // next pass breaks out.
            if (t > timeout)
                break;
            // Sleep until the link thread stores bytes or the time is up.
            waitForLinkEvent(seen, int(timeout - t + 1));
            continue;
        }
        if (matcher) {
            // A skipped line is not appended to the reply, does not count towards the expected
            // lines and does not restart the clock.
            if (matcher->isOthersReply(line)) {
                // The late reply of an earlier command: not this request's.
                qDebug().noquote() << "Late reply skipped:" << QString::fromLatin1(line.trimmed());
                continue;
            }
        }
        ++received;
        clock.restart();
        // The log shows at most 200 bytes of a line, while the reply receives the whole line.
        logTraffic(RxLine, textOf(line.left(200)));
        processPendingEvents();
        // The text runs from the first "(" to the last ")", so "AIN1:err(bad name)" leaves "bad
        // name" in m_errorText. Without brackets the text stays as it was, and if still empty it
        // is logged as "unknown".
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
        // If the last line came after the limit, "timeout" replaces the text the controller gave.
        if (t > timeout)
            m_errorText = QStringLiteral("timeout");
        logTraffic(ErrorLine, m_errorText.isEmpty() ? QStringLiteral("unknown") : m_errorText);
        return false;
    }
    // A positive line count that is met returns inside the loop, so this succeeds only for a count
    // of 0 or less: a command without a line end, passed with lines -1, accepts silence until the
    // timeout as success.
    if (received >= lines && !m_errorFlag)
        return true;
    // Only the text is set here, not m_errorFlag, so takeErrorFlag tells an ":err" reply from a
    // missing one.
    m_errorText = QStringLiteral("timeout");
    logTraffic(ErrorLine, m_errorText);
    return false;
}

void ControlBoard::scriptRequest(const QByteArray& command, QByteArray* output)
{
    // The script gets the command as a single argument text with every line end removed.
    QByteArray text = command;
    text.replace('\n', QByteArray());
    runPython(scriptPath(), text, output);
}

// Advances a linear congruential generator and returns bits 16 to 30 of the new state, a value
// from 0 to 32767. From state 1 the new state is 2745024, which gives 41.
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
        // Every token is acknowledged whatever its value: "set DIO1=1 AIN2=3" gives "DIO1:ok
        // AIN2:ok ".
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
            // A number is drawn for each name, even where DIO then replaces it with 0, so the
            // sequence advances by the number of names and not by their kind. AIN values end up
            // between 0 and 1022.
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
    // The two-argument arg() fills both places in one pass, so a "%1" inside the name or value is
    // not replaced. textOf ends the value at its first NUL.
    const QByteArray command = QStringLiteral("set %1=%2\n").arg(name, textOf(value)).toLatin1();
    const ReplyMatcher matcher(command);
    // No reply buffer is needed: success means that a line the matcher did not reject arrived in
    // time without ":err".
    return requestItems(command, nullptr, -1, -1, &matcher);
}

bool ControlBoard::set(const QString& name, int value)
{
    const QByteArray command = QStringLiteral("set %1=%2\n").arg(name).arg(value).toLatin1();
    const ReplyMatcher matcher(command);
    return requestItems(command, nullptr, -1, -1, &matcher);
}

bool ControlBoard::get(const QString& name, QByteArray* value)
{
    QByteArray reply;
    const QByteArray command = QStringLiteral("get %1").arg(name).toLatin1();
    const ReplyMatcher matcher(command);
    const bool ok = requestItems(command, &reply, -1, -1, &matcher);
    // splitTokens parts at blanks only, so a line end left in place would become part of the last
    // value.
    reply.replace('\n', QByteArray());
    QByteArray text;
    const bool found = replyValue(reply, name, &text);
    // An empty value, as in "AIN1=", counts as found but leaves *value unchanged. On the other
    // hand *value can be filled although the result is false, when the reply also held an ":err".
    if (value && !text.isEmpty())
        *value = text;
    return ok && found;
}

bool ControlBoard::get(const QString& name, int* value)
{
    QByteArray text;
    const bool ok = get(name, &text);
    // Text that is not a whole decimal number, such as "12.5", is stored as 0 and does not change
    // the result.
    if (value && !text.isEmpty()) {
        bool isNumber = false;
        const int n = text.toInt(&isNumber, 10);
        *value = isNumber ? n : 0;
    }
    return ok;
}

int ControlBoard::splitTokens(const QByteArray& text, QList<QByteArray>* tokens)
{
    return ReplyMatcher::splitTokens(text, tokens);
}

bool ControlBoard::replyValue(const QByteArray& reply, const QString& name, QByteArray* value)
{
    return ReplyMatcher::replyValue(reply, name, value);
}

bool ControlBoard::replyValueHex(const QByteArray& reply, const QString& name, QByteArray* value)
{
    return ReplyMatcher::replyValueHex(reply, name, value);
}

QString ControlBoard::textOf(const QByteArray& data)
{
    const int nul = int(data.indexOf('\0'));
    return QString::fromLatin1(nul >= 0 ? data.left(nul) : data);
}

// The policy chooses between stopping at the first complete answer, with an empty string after two
// misses, and always asking twice and returning what the second try delivered, even if that is
// incomplete or empty.
QString ControlBoard::identify()
{
    QByteArray reply;
    if (ProgramProfile::current().identifyPolicy == ProgramProfile::IdentifyRetryOnce) {
        // One reply buffer for both tries: what a late first answer delivered
        // stays in front of the second try's lines. The wait is fixed, whatever
        // the link's configured timeout.
        for (int attempt = 0; attempt < 2; ++attempt) {
            {
                // Clearing txBuffer as well drops any part of the previous try that has not gone
                // out yet.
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
    // The first answer is thrown away by the clear at the start of the second pass. Neither result
    // is checked, so a caller recognises failure only by the text.
    for (int i = 0; i < 2; ++i) {
        reply.clear();
        request(QByteArray("\n*IDN?\n"), &reply, -1, -1);
    }
    return textOf(reply);
}

// Reading the flag resets it, so one error is reported to one caller; m_errorText is kept.
bool ControlBoard::takeErrorFlag()
{
    const bool flag = m_errorFlag;
    m_errorFlag = false;
    return flag;
}

// Holds linkMutex only while it updates the shared time and emits after releasing it. The "+"
// value is the time since the previous traffic line of any kind, and 0 for the first.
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
    // Whole seconds are shown with the rest cut off: 1000 stays "1000ms", while 1900 becomes "1s".
    if (d > 1000) {
        d /= 1000;
        unit = QStringLiteral("s");
    }
    const QString stamp = now.toString(QStringLiteral("hh:mm:ss.zzz"));
    // Controller text is shown as text, never as markup.
    QString body = text.toHtmlEscaped();
    // Tags and entities are inserted below, after the escaping, because escaping them too would
    // show them as literal text. Each body goes in through a multi-argument arg(), so a "%1" in
    // controller text is not taken for a place marker.
    switch (kind) {
    case TxLine:
        body.replace(QLatin1Char('\n'), QStringLiteral("&lt;cr&gt; "));
        // -1 stands for the configured timeout, so the line names no number.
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
