#include "controller/HexImage.h"

#include "controller/BootProtocol.h"

#include <QDebug>

#include <cstring>
#include <memory>

namespace {

// The buffer is not initialised on allocation; its content has no meaning until build has filled
// it.
uchar* flashImage()
{
    // Allocated once on first use, for the program's life.
    static const std::unique_ptr<uchar[]> buffer(new uchar[HexImage::ImageSize]);
    return buffer.get();
}

// Lets an address record with too little data read as if padded with zeros: a type 4 record with
// the single byte 0x9D gives 0x9D000000.
int byteOr0(const QByteArray& data, int index)
{
    return index < data.size() ? uchar(data.at(index)) : 0;
}

} // namespace

const uchar* HexImage::image()
{
    return flashImage();
}

void HexImage::parse(const QByteArray& text)
{
    m_records.clear();
    m_endRecord = false;
    m_unreadableLine = 0;
    m_badChecksumLine = 0;
    qsizetype from = 0;
    int line = 0;
    // The comparison includes the size so that a last line without a line end is handled; the step
    // past it then ends the loop.
    while (from <= text.size()) {
        qsizetype lf = text.indexOf('\n', from);
        if (lf < 0)
            lf = text.size();
        ++line;
        // The line without its first character (the record's ':'); a blank
        // line stays empty and is skipped.
        const QByteArray piece = lf > from ? text.mid(from + 1, lf - from - 1).trimmed() : QByteArray();
        // Advanced before the checks below, so that skipping a blank line still moves on. Blank
        // lines are counted in the line numbers.
        from = lf + 1;
        if (piece.isEmpty())
            continue;
        // Two digits make one byte, so an odd count cannot be decoded. The records read so far
        // stay in the list.
        if (piece.size() % 2 != 0) {
            qDebug().noquote() << "Error reading HEX file";
            m_unreadableLine = line;
            break;
        }
        const QByteArray record = QByteArray::fromHex(piece);
        m_records.append(record);
        // The bytes of a record, its checksum included, add up to 0 modulo 256.
        quint8 sum = 0;
        for (const char b : record)
            sum = quint8(sum + uchar(b));
        // The shortest record has five bytes: count, two address bytes, type and checksum.
        // ":00000001FF" sums to 0x100, which is 0 in eight bits, and so passes as an end record. A
        // record that fails stays in the list; only the first such line is remembered.
        if (record.size() < 5 || sum != 0) {
            if (m_badChecksumLine == 0)
                m_badChecksumLine = line;
        } else if (record.at(3) == 1) {
            m_endRecord = true;
        }
    }
    m_readIndex = 0;
}

bool HexImage::build(quint32* start, quint32* length, quint16* crc)
{
    uchar* image = flashImage();
    std::memset(image, 0xFF, ImageSize);
    m_hasData = false;
    quint32 lowest = 0xFFFFFFFFu;
    quint32 highest = 0;
    quint32 segment = 0;
    quint32 linear = 0;
    for (const QByteArray& record : std::as_const(m_records)) {
        if (record.size() < 5)
            continue;
        const int count = uchar(record.at(0));
        const int type = uchar(record.at(3));
        const QByteArray data = record.mid(4, record.size() - 5);
        if (count != data.size()) {
            qDebug().noquote() << "Size of data in HEX is wrong";
            return false;
        }
        if (type == 2) {
            segment = 16u * quint32((byteOr0(data, 0) << 8) | byteOr0(data, 1));
            linear = 0;
        } else if (type == 4) {
            linear = (quint32(byteOr0(data, 0)) << 24) | (quint32(byteOr0(data, 1)) << 16);
            segment = 0;
        } else if (type == 0) {
            if (count == 0)
                continue;
            const quint32 address = ((quint32(uchar(record.at(1))) << 8 | uchar(record.at(2))) + segment + linear)
                | AddressMark;
            if (address < ImageBase || address >= WindowEnd)
                continue;
            highest = qMax(highest, address + quint32(count));
            lowest = qMin(lowest, address);
            bool dropped = false;
            for (int i = 0; i < count; ++i) {
                const quint32 offset = address + quint32(i) - ImageBase;
                if (offset < quint32(ImageSize))
                    image[offset] = uchar(data.at(i));
                else
                    dropped = true;
            }
            // One line a record, not a byte: a file reaching far past the
            // image would otherwise flood the log file.
            if (dropped)
                qDebug().noquote() << "Error address";
        } else {
            segment = 0;
            linear = 0;
        }
    }
    const quint32 first = lowest & ~3u;
    quint32 size = highest + (highest & 3u) - first;
    quint16 sum;
    if (lowest == 0xFFFFFFFFu) {
        // No data in the window: four erased bytes at the top of the address space.
        size = 4;
        const uchar erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        sum = BootProtocol::frameCrc(QByteArray::fromRawData(reinterpret_cast<const char*>(erased), 4));
    } else {
        // Only image bytes take part; a range running past the image is cut at its end.
        const quint32 offset = first - ImageBase;
        if (offset >= quint32(ImageSize))
            size = 0;
        else if (size > quint32(ImageSize) - offset)
            size = quint32(ImageSize) - offset;
        sum = BootProtocol::frameCrc(
            QByteArray::fromRawData(reinterpret_cast<const char*>(image + (size ? offset : 0)), int(size)));
    }
    m_crc = sum;
    m_hasData = lowest != 0xFFFFFFFFu;
    if (start)
        *start = first;
    if (length)
        *length = size;
    if (crc)
        *crc = sum;
    return true;
}

// The position moves only on success, so a data record with a wrong count is met again by the next
// call. False therefore means either the end of the list or such a record.
bool HexImage::nextRecord(Record* record)
{
    if (m_readIndex >= m_records.size())
        return false;
    const QByteArray& raw = m_records.at(m_readIndex);
    Record r;
    if (raw.size() >= 5) {
        r.count = uchar(raw.at(0));
        r.type = uchar(raw.at(3));
        r.data = raw.mid(4, raw.size() - 5);
    } else {
        // A record under five bytes is delivered with empty data, and with 0 for fields it lacks.
        r.count = raw.isEmpty() ? 0 : uchar(raw.at(0));
        r.type = raw.size() > 3 ? uchar(raw.at(3)) : 0;
    }
    // The base is reported only with the address record itself; a caller must carry it over to the
    // data records that follow.
    if (r.type == 2)
        r.extendedAddress = 16u * quint32((byteOr0(r.data, 0) << 8) | byteOr0(r.data, 1));
    else if (r.type == 4)
        r.extendedAddress = (quint32(byteOr0(r.data, 0)) << 24) | (quint32(byteOr0(r.data, 1)) << 16);
    if (r.type == 0 && r.count != r.data.size()) {
        qDebug().noquote() << "Size of data in HEX is wrong";
        return false;
    }
    if (record)
        *record = r;
    ++m_readIndex;
    return true;
}
