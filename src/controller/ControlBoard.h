#pragma once
// The link to the QXMCU controller board. One object; its thread moves the
// bytes of the serial mode between the ring buffers and the port, checks an
// idle link with ENQ/ACK and reconnects after a failed check. The requests, the
// connection and the port operations are called from the GUI thread.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

#include "controller/RingBuffer.h"

class ReplyMatcher;
class SerialPort;
class Variable;

class ControlBoard : public QThread
{
    Q_OBJECT
public:
    enum Mode { SerialMode = 0, ScriptMode = 1, MockupMode = 2 };
    // Kinds of traffic line; emitted at log levels 1, 2, 0 and 3.
    enum LogType { RxLine = 0, TxLine = 1, InfoLine = 2, ErrorLine = 3 };

    ControlBoard();
    ~ControlBoard() override;

    // --- connection -------------------------------------------------------
    // "mockup", "script" or a COM port name. While a link is open only its own
    // port connects (again); another one is refused (false, an error line).
    bool connectPort(const QString& name);
    // reason 0: by the user, 1: due to errors.
    void disconnectBoard(int reason = 0);
    bool isLinkOpen() const { return m_linkOpen.load(); }
    bool setBaudrate(int rate);
    int baudrate() const { return m_baudrate.load(); }
    void setLinkCheckPaused(bool paused);
    bool isLinkCheckPaused() const { return m_linkCheckPaused.load(); }
    // While set, the link thread idles and leaves the port and the buffers
    // alone: for a caller that talks to the port itself (the framed bootloader).
    void setPaused(bool paused) { m_paused.store(paused); }
    bool isPaused() const { return m_paused.load(); }
    void setTimeout(int ms) { m_timeout.store(ms); }
    int timeout() const { return m_timeout.load(); }
    bool linkCheck();
    // Six CAN, then ENQ every 10 ms until an ACK or 10 s; true when the
    // controller answered (the mock-up always does).
    bool boardReset();
    QStringList portList(bool noVirtual = false);
    void probePorts(const QStringList& candidates, QStringList* out);

    Mode mode() const { return Mode(m_mode.load()); }
    QString portName() const;
    QString scriptPath() const;
    // The one COM port; the framed bootloader uses it directly.
    SerialPort* port() const { return m_port; }

    // --- raw access and stream mode ---------------------------------------
    int bytesAvailable();
    int writeRaw(const QByteArray& data);
    QByteArray readRaw();
    void startStream(const QString& command, QObject* receiver);
    void stopStream();
    bool isStreaming() const { return m_streaming.load(); }
    void clearBuffers();
    void sendNak();
    // Restarts the mock-up value sequence.
    void seedRandom() { m_randomState = 100; }
    bool isReady() const { return true; }

    // --- requests ---------------------------------------------------------
    bool request(const QByteArray& command, QByteArray* reply = nullptr, int timeout = -1, int lines = -1);
    bool serialRequest(const QByteArray& command, QByteArray* reply, int timeout, int lines);
    void scriptRequest(const QByteArray& command, QByteArray* output);
    void mockupReply(const QByteArray& command, QByteArray* reply);

    bool set(const QString& name, const QByteArray& value);
    bool set(const QString& name, int value);
    bool get(const QString& name, QByteArray* value);
    bool get(const QString& name, int* value);
    bool setVariables(const QList<Variable>& list);
    bool getVariables(QList<Variable>* list);

    // Reading reply lines; the work is ReplyMatcher's.
    static bool replyValue(const QByteArray& reply, const QString& name, QByteArray* value);
    static bool replyValueHex(const QByteArray& reply, const QString& name, QByteArray* value);
    static int splitTokens(const QByteArray& text, QList<QByteArray>* tokens);

    // The controller's identification text, asked for as the running program's
    // profile says: the query sent twice and the second reply taken, or one try
    // of 100 ms for two lines, repeated once after a failure.
    QString identify();
    void logTraffic(int kind, const QString& text, int timeout = -1);
    bool takeErrorFlag();
    QString errorText() const { return m_errorText; }

signals:
    void signal_log(int type, QString text);
    void signal_errInc();
    void signal_warningInc();
    void signal_tx();
    void signal_rx();
    void signal_stream(bool on);
    void signal_disconnected();
    void signal_connected(QString portName);
    void signal_captureData(QByteArray data);
    void signal_try_reconnect();

protected:
    void run() override;

private:
    enum class SerialOpen { Connected, Failed, NotWanted };
    // The request behind request(); with a matcher of their items, set and get
    // take only reply lines that name one of them or no item at all.
    bool requestItems(const QByteArray& command, QByteArray* reply, int timeout, int lines,
                      const ReplyMatcher* matcher);
    bool serialWait(const QByteArray& command, QByteArray* reply, int timeout, int lines,
                    const ReplyMatcher* matcher);
    // Stores the command in the send buffer, waiting for room while the link
    // thread writes what is queued; false when the link closed or the port took
    // nothing for a long time.
    bool queueCommand(const QByteArray& command);
    // Text up to the first zero byte, as Latin-1.
    static QString textOf(const QByteArray& data);
    // Raw traffic as text, or as hex digits when it starts with a byte of 0x80 or above.
    static QString rawText(const QByteArray& data);
    // Wakes the link thread out of its wait.
    void wake();
    // Tells waiting requests that bytes came in or went out.
    void notifyWaiters();
    quint64 linkEvents();
    // Waits until the link events counter differs from `seen`, at most ms.
    void waitForLinkEvent(quint64 seen, int ms);
    // Waits at most ms for a wake-up of the link thread.
    void waitForWake(int ms);
    // Whether the open port failed or its device is gone.
    bool portFailed();
    SerialOpen openSerial(const QString& name, bool reconnectAttempt);
    void reconnect();
    void runStream();
    int nextRandom();
    void restartTrafficClock() { m_trafficClock.restart(); }
    void sleepUnlessStopped(int ms);

    // The link thread writes at most this many bytes in one pass, so that it
    // returns to reading between the pieces of a long command.
    static constexpr int TxChunk = 16384;

    std::atomic<bool> m_linkCheckPaused{true};
    QElapsedTimer m_trafficClock;
    std::atomic<bool> m_streaming{false};
    QByteArray m_streamCommand;
    QPointer<QObject> m_captureReceiver;
    std::atomic<int> m_timeout{100};
    QString m_scriptPath;
    QString m_portName;
    std::atomic<int> m_baudrate{115200};
    std::atomic<int> m_mode{SerialMode};
    bool m_errorFlag = false;
    QString m_errorText;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_linkOpen{false};
    std::atomic<bool> m_reconnect{false};
    std::atomic<bool> m_paused{false};
    SerialPort* m_port = nullptr;

    // The link thread's wake-up descriptor (an eventfd).
    int m_wakeFd = -1;
    // Set by the link thread's wait when the port reported a hang-up or error.
    std::atomic<bool> m_portError{false};
    // Counts what the link thread moved; a waiting request sleeps on the
    // condition until it changes.
    QMutex m_waitMutex;
    QWaitCondition m_waitCondition;
    quint64 m_linkEvents = 0;
    QByteArray m_txChunk;
    QElapsedTimer m_nodeCheck;   // link thread: when the device node was last looked for
    std::uint32_t m_randomState = 100;
};
