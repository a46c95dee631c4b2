#include "controller/BootProtocol.h"

namespace {

// Entry i: the CRC of the four bits i.
const quint16 crcTable[16] = {0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
                              0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF};

} // namespace

quint16 BootProtocol::frameCrc(const QByteArray& data)
{
    quint16 crc = 0;
    for (const char ch : data) {
        const uchar byte = uchar(ch);
        crc = quint16((crc << 4) ^ crcTable[(crc >> 12) ^ (byte >> 4)]);
        crc = quint16((crc << 4) ^ crcTable[((crc >> 12) ^ byte) & 0xF]);
    }
    return crc;
}
