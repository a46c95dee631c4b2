#pragma once
// The records of an Intel-HEX file for the framed bootloader, and the flash
// image built from them: one 5 MiB buffer for the program, offset 0 at flash
// address 0x9D000000, refilled with 0xFF by every build.
#include <QByteArray>
#include <QList>

class HexImage
{
public:
    struct Record
    {
        int count = 0;
        int type = 0;
        QByteArray data;
        quint32 extendedAddress = 0;   // type 2: segment << 4; type 4: upper 16 bits << 16
    };

    static constexpr quint32 ImageBase = 0x9D000000u;
    static constexpr int ImageSize = 0x500000;
    static constexpr quint32 WindowEnd = 0x9FC00000u;   // first address past the accepted window
    static constexpr quint32 AddressMark = 0x80000000u;

    // Fills the record list from the file's text; an odd-length line ends it,
    // blank lines are skipped.
    void parse(const QByteArray& text);
    // What the last parse saw of the file's soundness: an end-of-file record
    // (type 1) before anything stopped it, the line (from 1) that ended the
    // parse, the first line whose record checksum fails; 0 for none.
    bool hasEndRecord() const { return m_endRecord; }
    int unreadableLine() const { return m_unreadableLine; }
    int badChecksumLine() const { return m_badChecksumLine; }
    // Fills the flash image; false when a record's count differs from its data
    // (the build then stops, and start, length and CRC are not set). A range
    // that leaves the image is clipped to it.
    bool build(quint32* start, quint32* length, quint16* crc);
    // Whether the last complete build placed any data byte in the window.
    bool hasData() const { return m_hasData; }

    bool nextRecord(Record* record);
    bool isPastEnd() const { return m_readIndex > m_records.size(); }
    void rewind() { m_readIndex = 0; }

    const QList<QByteArray>& records() const { return m_records; }
    int crc() const { return m_crc; }
    // The program-wide flash image (ImageSize bytes).
    static const uchar* image();

private:
    QList<QByteArray> m_records;
    int m_readIndex = 0;
    int m_crc = 0;
    bool m_endRecord = false;
    int m_unreadableLine = 0;
    int m_badChecksumLine = 0;
    bool m_hasData = false;
};
