#pragma once
// Values fixed together with the controller's boot code, and the CRC of the
// framed bootloader protocol. The dialogs, the HEX image, the simulated
// controller and the fake bootloader of the tests all take them from here, so
// a change reaches both sides at once.
#include <QByteArray>
#include <QtGlobal>

namespace BootProtocol {

// The word the "set flash=" boot code expects in the last word of the
// application area (0x8007FFFC): only with it in place does it start the new
// firmware after a reset, so a half-written image is never run.
constexpr quint32 flashEndMarker = 0x5AA5C33Cu;

// The framed bootloader's answer to command 1 (boot information), raw as it
// comes off the wire: itself a frame of command 1 carrying "BL" and the
// protocol version 2, with its CRC-16 (01 10 01 42 4c 02 9a 6d 04).
inline QByteArray bootInfoAnswer()
{
    static const char bytes[9] = {0x01, 0x10, 0x01, 0x42, 0x4C, 0x02, char(0x9A), 0x6D, 0x04};
    return QByteArray(bytes, int(sizeof bytes));
}

// The CRC-16 of the framed protocol, which also checks the programmed range:
// CRC-16/XMODEM (polynomial 0x1021, from 0, most significant bit first, no
// reflection, no final XOR), four bits at a time.
quint16 frameCrc(const QByteArray& data);

} // namespace BootProtocol
