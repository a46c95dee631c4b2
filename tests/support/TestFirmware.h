#pragma once
// The default firmware image that the kdr_test_firmware library compiles in
// as ":/project/firmware.hex" (test-firmware.hex beside this file), for the
// tests of the dialogs' "Use default" road, as in a build configured with
// KDR_DEFAULT_FIRMWARE.
#include <QByteArray>
#include <QtGlobal>

namespace TestFirmware {

// The address of its first data byte: an extended linear address of 0x1D00
// and data from 0x0100, which the framed bootloader places at 0x9D000100.
constexpr quint32 firstAddress = 0x1D000100u;

// Its 300 data bytes, contiguous from firstAddress.
QByteArray data();

// Takes the compiled-in image out of the program's resources while it lives,
// as in a build without one.
class Absent
{
public:
    Absent();
    ~Absent();
    Absent(const Absent&) = delete;
    Absent& operator=(const Absent&) = delete;
};

} // namespace TestFirmware
