/*
 * Plays the boot program's side of a framed serial link, so tests can drive a real exchange and
 * then look at what arrived. Bytes enter through received(), a small state machine strips the
 * framing, and a complete frame is CRC-checked, recorded and dispatched by its command byte.
 * Program frames write into an in-memory flash that the read-CRC command later sums, so a verify
 * reflects what was really stored. Flash, counters and fault switches are shared with the test
 * thread under one mutex, which is not recursive: it must be released before calling anything that
 * locks it again.
 */
#include "support/FakeBootloader.h"

#include "controller/BootProtocol.h"

namespace {
const char SOH = 0x01;
const char EOT = 0x04;
const char DLE = 0x10;
const char CAN = 0x18;
// Reads a missing byte as 0, so an address record with too little data still yields a defined
// base.
quint32 byteAt(const QByteArray& data, int i)
{
    return i < data.size() ? uchar(data.at(i)) : 0u;
}
}

FakeBootloader::FakeBootloader(const QString& portDir, const QString& comName)
    : PtyPeer(portDir, comName)
    , m_flash(FlashSize, char(0xFF))
{
}

FakeBootloader::~FakeBootloader()
{
    // Has to happen here: by the time the base destructor runs, the mutex, flash and buffers that
    // received() uses are already destroyed.
    stop();
}

void FakeBootloader::received(const char* data, int n)
{
    for (int i = 0; i < n; ++i)
        handleByte(data[i]);
}

void FakeBootloader::handleByte(char c)
{
    if (!m_inFrame) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (c == 0x05 && m_ackEnq) {
            // Released first so that the test thread is not kept waiting on the mutex during the
            // write.
            lock.unlock();
            writeOut(QByteArray(1, 0x06));
            return;
        }
        if (c == SOH) {
            m_inFrame = true;
            m_escape = false;
            m_body.clear();
        } else if (c == CAN) {
            ++m_cancels;
        } else if (c == 0x55 && m_previous == char(0xAA)) {
            ++m_wakeUps;
        }
        m_previous = c;
        return;
    }
    m_previous = 0;
    if (m_escape) {
        m_body.append(c);
        m_escape = false;
    } else if (c == DLE) {
        m_escape = true;
    } else if (c == EOT) {
        m_inFrame = false;
        // No lock is held at this point, because handleFrame() takes the mutex itself.
        handleFrame(m_body);
    } else if (c == SOH) {
        // An unescaped SOH inside a frame starts a new one; the partial body is dropped without
        // counting as a bad frame.
        m_body.clear();
    } else {
        m_body.append(c);
    }
}

// Starts from 0 and feeds each byte in at the top, so empty data gives 0. The single byte 0x03
// becomes 0x0300, reaches 0xC000 after six shifts, then 0x9021 and finally 0x3063.
quint16 FakeBootloader::crc16(const QByteArray& data)
{
    quint16 crc = 0;
    for (const char ch : data) {
        crc ^= quint16(uchar(ch) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray FakeBootloader::frame(char command, const QByteArray& payload)
{
    QByteArray body = QByteArray(1, command) + payload;
    const quint16 crc = crc16(body);
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    QByteArray out(1, SOH);
    for (const char b : std::as_const(body)) {
        // The CRC bytes are stuffed as well as the command and payload. Command 4 equals EOT, so
        // its frame begins 01 10 04.
        if (b == SOH || b == EOT || b == DLE)
            out.append(DLE);
        out.append(b);
    }
    out.append(EOT);
    return out;
}

void FakeBootloader::send(const QByteArray& bytes)
{
    QByteArray out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Boot information answers also pass through here, so they carry the prefix too.
        out = m_prefix + bytes;
    }
    writeOut(out);
}

void FakeBootloader::handleFrame(const QByteArray& body)
{
    // The shortest valid body is one command byte plus two CRC bytes.
    if (body.size() < 3) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_badFrames;
        return;
    }
    const QByteArray content = body.left(body.size() - 2);
    const quint16 crc = quint16(uchar(body.at(body.size() - 2)) | (uchar(body.at(body.size() - 1)) << 8));
    if (crc16(content) != crc) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_badFrames;
        return;
    }
    const char command = content.at(0);
    const QByteArray payload = content.mid(1);
    bool answerBootInfo;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.append(Frame{command, payload});
        answerBootInfo = m_answerBootInfo;
    }
    switch (command) {
    case 1:
        if (answerBootInfo)
            send(BootProtocol::bootInfoAnswer());
        break;
    case 2: {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_flash.fill(char(0xFF));
            // Erasing also forgets the address bases, which otherwise carry over from one program
            // frame to the next.
            m_segment = m_linear = 0;
        }
        send(frame(2, QByteArray()));
        break;
    }
    case 3: {
        program(payload);
        QByteArray reply = frame(3, QByteArray());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The records are already in flash by now, so only the reply is lost. Returning here
            // also leaves the bad-CRC countdown untouched.
            if (m_programSilent)
                return;
            if (m_badCrcReplies > 0) {
                --m_badCrcReplies;
                // The byte before EOT is the high CRC byte. The normal reply is 01 03 63 30 04,
                // and this turns 30 into 6A.
                reply[reply.size() - 2] = char(reply.at(reply.size() - 2) ^ 0x5A);
            }
        }
        send(reply);
        break;
    }
    case 4: {
        // Start and length fill the first eight bytes; two more must be present but are not read.
        // A shorter request gets no answer.
        if (payload.size() < 10)
            return;
        auto le = [&](int at, int n) {
            quint32 v = 0;
            for (int i = 0; i < n; ++i)
                v |= quint32(uchar(payload.at(at + i))) << (8 * i);
            return v;
        };
        const quint32 start = le(0, 4);
        const quint32 length = le(4, 4);
        QByteArray range;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (quint32 i = 0; i < length; ++i) {
                // Unsigned arithmetic wraps addresses below FlashBase to huge offsets, so one
                // comparison rejects both sides. Bytes outside the flash count as 0xFF.
                const quint32 offset = start + i - FlashBase;
                range.append(offset < quint32(FlashSize) ? m_flash.at(offset) : char(0xFF));
            }
        }
        const quint16 sum = crc16(range);
        const char bytes[2] = {char(sum & 0xFF), char(sum >> 8)};
        QByteArray reply = frame(4, QByteArray(bytes, 2));
        CrcAnswer answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_crcAnswer;
        }
        if (answer == CrcAnswer::Silent)
            break;
        if (answer == CrcAnswer::Broken)
            reply[reply.size() - 2] = char(reply.at(reply.size() - 2) ^ 0x5A);
        send(reply);
        break;
    }
    case 5: {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_jumps;
        break;
    }
    default:
        break;
    }
}

void FakeBootloader::program(const QByteArray& records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int at = 0;
    bool wrote = false;
    quint32 firstWritten = 0;
    // Five bytes is a record without data: count, two address bytes, type and checksum.
    while (at + 5 <= records.size()) {
        const int count = uchar(records.at(at));
        const int size = 5 + count;
        // A record running past the end leaves no way to find the next one, so parsing stops.
        if (at + size > records.size()) {
            ++m_badRecords;
            break;
        }
        const QByteArray record = records.mid(at, size);
        // Advancing before the checksum test lets a bad record be skipped while the following ones
        // are still handled.
        at += size;
        quint8 sum = 0;
        for (const char b : record)
            sum = quint8(sum + uchar(b));
        // All bytes including the checksum must add up to 0 modulo 256, as in 02 00 00 04 1D 00
        // DD.
        if (sum != 0) {
            ++m_badRecords;
            continue;
        }
        const int type = uchar(record.at(3));
        const QByteArray data = record.mid(4, count);
        if (type == 2) {
            m_segment = 16u * ((quint32(byteAt(data, 0)) << 8) | byteAt(data, 1));
            // Only one kind of base applies at a time, so setting either clears the other.
            m_linear = 0;
        } else if (type == 4) {
            m_linear = (quint32(byteAt(data, 0)) << 24) | (quint32(byteAt(data, 1)) << 16);
            m_segment = 0;
        } else if (type == 0) {
            // Setting the top bit maps both address forms to the same flash: base 0x1D000000 with
            // record address 0x0010 gives 0x9D000010, offset 0x10.
            const quint32 address =
                (((quint32(uchar(record.at(1))) << 8) | uchar(record.at(2))) + m_segment + m_linear) | 0x80000000u;
            for (int i = 0; i < count; ++i) {
                const quint32 offset = address + quint32(i) - FlashBase;
                if (offset < quint32(FlashSize)) {
                    if (!wrote)
                        firstWritten = offset;
                    wrote = true;
                    m_flash[offset] = data.at(i);
                }
            }
        }
    }
    // Done after the last record, so a later record in the same frame cannot overwrite the flipped
    // bit.
    if (wrote && m_corrupt)
        m_flash[firstWritten] = char(m_flash.at(firstWritten) ^ 0x01);
}

void FakeBootloader::setAnswerBootInfo(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_answerBootInfo = on; }
void FakeBootloader::setReplyPrefix(const QByteArray& junk) { std::lock_guard<std::mutex> l(m_mutex); m_prefix = junk; }
void FakeBootloader::setBadCrcReplies(int n) { std::lock_guard<std::mutex> l(m_mutex); m_badCrcReplies = n; }
void FakeBootloader::setCorruptAfterProgram(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_corrupt = on; }
void FakeBootloader::setAckEnq(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_ackEnq = on; }
void FakeBootloader::setCrcAnswer(CrcAnswer answer) { std::lock_guard<std::mutex> l(m_mutex); m_crcAnswer = answer; }
void FakeBootloader::setProgramSilent(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_programSilent = on; }
// Returns a copy taken under the lock, so the caller can walk it while more frames arrive.
QList<FakeBootloader::Frame> FakeBootloader::frames() const { std::lock_guard<std::mutex> l(m_mutex); return m_frames; }
int FakeBootloader::badFrames() const { std::lock_guard<std::mutex> l(m_mutex); return m_badFrames; }
int FakeBootloader::badRecords() const { std::lock_guard<std::mutex> l(m_mutex); return m_badRecords; }
int FakeBootloader::wakeUps() const { std::lock_guard<std::mutex> l(m_mutex); return m_wakeUps; }
int FakeBootloader::cancels() const { std::lock_guard<std::mutex> l(m_mutex); return m_cancels; }
int FakeBootloader::jumps() const { std::lock_guard<std::mutex> l(m_mutex); return m_jumps; }

QByteArray FakeBootloader::flash(quint32 address, int length) const
{
    std::lock_guard<std::mutex> l(m_mutex);
    // The address must not lie below FlashBase; a range running past the end comes back shorter
    // than asked.
    return m_flash.mid(int(address - FlashBase), length);
}
