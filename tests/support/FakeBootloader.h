#pragma once
// A fake framed bootloader on a pseudo-terminal, for the tests of the framed
// firmware dialog. Like the simulated controller, the slave side is linked as
// a COM name in a port directory (point KDR_PORT_DIR at it).
//
// It de-frames what comes (SOH, DLE stuffing, EOT, CRC-16/XMODEM computed bit
// by bit here, independently of the program) and answers as the boot program:
//   1 boot information -> the agreed raw answer (controller/BootProtocol.h)
//   2 erase            -> frame 2; the flash reads 0xFF again
//   3 program          -> checks each record's checksum, writes the data
//                         records into its flash (extended segment and linear
//                         addresses kept across frames), answers frame 3
//   4 read CRC         -> the CRC-16 of its own flash over the asked range,
//                         answered as frame 4 with the CRC low byte first
//   5 jump             -> counted, no answer
// Faults can be switched on from the test thread while it runs.
#include "support/PtyPeer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

class FakeBootloader : public PtyPeer
{
public:
    struct Frame { char command; QByteArray payload; };

    FakeBootloader(const QString& portDir, const QString& comName = QStringLiteral("COM5"));
    ~FakeBootloader() override;

    // --- faults --------------------------------------------------------------
    void setAnswerBootInfo(bool on);          // off: command 1 gets no answer
    void setReplyPrefix(const QByteArray& junk);   // bytes before every framed reply
    void setBadCrcReplies(int n);             // the next n program replies carry a bad CRC
    void setCorruptAfterProgram(bool on);     // flips one programmed byte: verify must fail
    void setProgramSilent(bool on);           // program frames get no answer
    void setAckEnq(bool on);                  // answers ENQ outside frames with ACK (a link can open)
    enum class CrcAnswer { Normal, Silent, Broken };
    void setCrcAnswer(CrcAnswer answer);      // read CRC: no answer, or a frame whose CRC is wrong

    // --- what came -----------------------------------------------------------
    QList<Frame> frames() const;              // every good frame, in order
    int badFrames() const;                    // frames whose CRC was wrong
    int badRecords() const;                   // program records whose checksum was wrong
    int wakeUps() const;                      // 0xAA 0x55 pairs outside frames
    int cancels() const;                      // CAN bytes outside frames
    int jumps() const;
    // Bytes of the fake's flash from this address (0x9D000000 is offset 0).
    QByteArray flash(quint32 address, int length) const;

    static quint16 crc16(const QByteArray& data);      // bit by bit
    static QByteArray frame(char command, const QByteArray& payload);

    static constexpr quint32 FlashBase = 0x9D000000u;
    static constexpr int FlashSize = 0x500000;

protected:
    void received(const char* data, int n) override;

private:
    void handleByte(char c);
    void handleFrame(const QByteArray& body);
    void program(const QByteArray& records);
    void send(const QByteArray& bytes);

    mutable std::mutex m_mutex;
    bool m_answerBootInfo = true;
    QByteArray m_prefix;
    int m_badCrcReplies = 0;
    bool m_corrupt = false;
    bool m_programSilent = false;
    bool m_ackEnq = false;
    CrcAnswer m_crcAnswer = CrcAnswer::Normal;
    QList<Frame> m_frames;
    int m_badFrames = 0;
    int m_badRecords = 0;
    int m_wakeUps = 0;
    int m_cancels = 0;
    int m_jumps = 0;
    QByteArray m_flash;
    quint32 m_segment = 0;
    quint32 m_linear = 0;

    // receiver state (thread only)
    bool m_inFrame = false;
    bool m_escape = false;
    char m_previous = 0;
    QByteArray m_body;
};
