#pragma once
// The serial-port layer below SerialPort: a COM name resolved to a device file,
// opened exclusively and in raw mode with termios2, so any rate (2304000 baud
// included) can be set. Every call works on a plain file descriptor.
#include <QByteArray>
#include <QString>

namespace PosixSerial {

// $KDR_PORT_DIR when set and not empty, else /dev.
QString portDirectory();
// The device file that carries the given COM name in the port directory.
QString devicePath(const QString& comName);

enum OpenResult { Opened, NotAvailable, RateRefused };

// Opens the device read-write (or read-only), takes an exclusive non-blocking
// flock on it, sets raw 8N1 at the given rate (no parity checking, no hardware
// handshake, VMIN = VTIME = 0) and drops stale input. When the rate does not
// read back as set, the port is closed again and RateRefused returned. *fd is
// -1 unless Opened.
OpenResult openPort(const QString& path, int baud, int* fd);
// Whether the device can be opened and locked right now (open for reading,
// lock, close). Nobody else holding the port is the condition for it to count.
bool canOpen(const QString& path);
void closePort(int fd);

// Reads until `length` bytes have come or `timeoutMs` has passed since the call;
// returns the count read (0 on time-out), -1 on a failure (also the other end
// gone while nothing came).
int readBytes(int fd, char* buffer, int length, int timeoutMs);
// Writes as much of the data as the device takes within `timeoutMs`; returns
// the count written, 0 when nothing could be written. *failed (when given)
// becomes true when the device itself failed (hang-up, EIO, ENXIO), as
// opposed to a full output queue.
int writeBytes(int fd, const char* data, int length, int timeoutMs, bool* failed = nullptr);
// Received bytes waiting in the driver; -1 on failure.
int bytesWaiting(int fd);
// Sets (true) or clears the RTS modem line; errors are ignored (a
// pseudo-terminal has no modem lines).
void setRts(int fd, bool set);
// Whether RTS is set on the descriptor: the modem line where the device has
// one, else the level last asked for through setRts (recorded per descriptor,
// so a pseudo-terminal shows what a real port would carry). False for an
// unknown descriptor.
bool rtsIsSet(int fd);
// Whether the device file behind the path still exists (the board was not
// unplugged).
bool deviceExists(const QString& path);
// Waits until everything written has been sent.
bool drain(int fd);
// The output rate the device is set to, or -1.
int currentRate(int fd);

} // namespace PosixSerial
