#pragma once
// A simulated QXMCU controller on a pseudo-terminal, for tests. The slave side
// is linked as a COM name ("COM3") in a port directory; point KDR_PORT_DIR at
// that directory and the program opens the simulated controller like a board.
//
// Protocol served (lines end at LF; a CR before it is dropped):
//   ENQ (0x05)            -> ACK (0x06), unless acks are off (or another answer is set)
//   six CAN (0x18)        -> counted as a controller reset
//   "*IDN?"               -> the identification line
//   ""                    -> an empty reply line
//   "set a=1 b=2"         -> "a:ok b:ok"     (a name with an error: "a:err(text)")
//   "get a b"             -> "a=1 b=2"        (unknown names get the default value)
//   "set baudrate=N"      -> no reply; the rate becomes N
//   "set flash=AAAAAAAACCCCCCCCLLLLLLLLDD.." -> "flash:ok" or, on a CRC or length
//                            mismatch, "flash:err"
//   anything else         -> "<first word>:err(unknown command)"
// A scripted reply for an exact line replaces all of these.
// Every reply line ends with the configured line end ("\n" unless changed).
// Everything can be changed from any thread while it runs.
#include "support/PtyPeer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class SimController : public PtyPeer
{
public:
    struct FlashBlock { quint32 address; QByteArray data; };

    // portDir: the directory to create the COM link in (it must exist).
    SimController(const QString& portDir, const QString& comName = QStringLiteral("COM3"));
    ~SimController() override;

    // --- behaviour ---------------------------------------------------------
    void setAckEnabled(bool on);
    void setIdentification(const QByteArray& idn);
    void setValue(const QByteArray& name, const QByteArray& value);
    QByteArray value(const QByteArray& name) const;
    void setDefaultValue(const QByteArray& value);
    // set or get of this name answers "name:err(text)"; an empty text removes it.
    void setError(const QByteArray& name, const QByteArray& text);
    // No reply at all (ENQ included) while on.
    void setSilent(bool on);
    // Each reply (ACK included) goes out this many ms after its line came.
    void setReplyDelay(int ms);
    // Replies with more lines than asked: each reply gets these extra lines.
    void setExtraReplyLines(int n);
    // Bytes sent just before every ACK (a stray byte on the line).
    void setAckPrefix(const QByteArray& bytes);
    // The byte ENQ is answered with (ACK unless changed): a controller that
    // answers the link check wrongly.
    void setEnqAnswer(char byte);
    // Bytes put in front of every reply line (e.g. garbage).
    void setReplyPrefix(const QByteArray& bytes);
    // "\n" by default; "\r\n" gives CR LF replies.
    void setLineEnd(const QByteArray& eol);
    // The exact bytes (line ends included) answering this command line from now
    // on, in place of the normal reply; empty bytes: no reply at all.
    void setScriptedReply(const QByteArray& line, const QByteArray& bytes);
    // Writes bytes to the program right now.
    void sendRaw(const QByteArray& bytes);
    // Appends every received line, one a line, to this file.
    void setLogFile(const QString& path);

    // --- what came ---------------------------------------------------------
    QList<QByteArray> receivedLines() const;   // without their line ends
    // The line speed the program's side of the line was set to when the bytes
    // of each received line came (the last one's), in the order of
    // receivedLines(); read from the pty's slave side.
    QList<int> receivedLineRates() const;
    // The line speed in force on the program's side now, or -1.
    int lineRate() const;
    void clearReceived();
    int enqCount() const { return m_enqCount.load(); }
    int resetCount() const { return m_resetCount.load(); }
    int nakCount() const { return m_nakCount.load(); }   // NAK (0x15) bytes
    int canCount() const { return m_canCount.load(); }   // CAN (0x18) bytes
    int baudRate() const { return m_baudRate.load(); }
    QList<FlashBlock> flashBlocks() const;
    // Waits until a line starting with `prefix` came (true) or timeoutMs passed.
    bool waitForLine(const QByteArray& prefix, int timeoutMs) const;
    // Waits until at least `n` ENQ came.
    bool waitForEnq(int n, int timeoutMs) const;

    // The CRC-32 (polynomial 0x04C11DB7, MSB first, no reflection, no final
    // XOR, register starting at 0) of the flash lines.
    static quint32 flashCrc(const QByteArray& data);

    // --- flash lines -------------------------------------------------------
    // A fault for the flash line of this index (0 = the first "set flash="
    // line since start or clearFlash): "flash:err", a "set:err(busy)" reply,
    // or no reply to it and to every later flash line.
    enum class FlashFault { None, FlashErr, CommandErr, Silent };
    void setFlashFault(int lineIndex, FlashFault fault);
    void clearFlash();
    int flashLineCount() const;
    // Good end-marker lines: the agreed marker at 0x8007FFFC, written "8007fffC".
    int endMarkerCount() const;

protected:
    void received(const char* data, int n) override;

private:
    void handleBytes(const char* data, int n, int rate);
    void handleLine(QByteArray line);
    void reply(const QByteArray& text);
    QByteArray answerSet(const QByteArray& line);
    QByteArray answerGet(const QByteArray& line);
    QByteArray answerFlash(const QByteArray& line);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    bool m_ack = true;
    bool m_silent = false;
    int m_delayMs = 0;
    int m_extraLines = 0;
    QByteArray m_prefix;
    QByteArray m_ackPrefix;
    char m_enqAnswer = 0x06;
    QList<int> m_receivedRates;
    QByteArray m_eol = "\n";
    QByteArray m_idn = "Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024";
    QHash<QByteArray, QByteArray> m_values;
    QHash<QByteArray, QByteArray> m_errors;
    QHash<QByteArray, QByteArray> m_scripted;
    QByteArray m_default = "0";
    QList<QByteArray> m_received;
    QList<FlashBlock> m_flash;
    QString m_logFile;
    QByteArray m_partial;
    int m_canRun = 0;
    std::atomic<int> m_enqCount{0};
    std::atomic<int> m_resetCount{0};
    std::atomic<int> m_nakCount{0};
    std::atomic<int> m_canCount{0};
    std::atomic<int> m_baudRate{115200};

    int m_flashLineCount = 0;
    int m_endMarkerCount = 0;
    int m_flashFaultLine = -1;
    FlashFault m_flashFault = FlashFault::None;
};
