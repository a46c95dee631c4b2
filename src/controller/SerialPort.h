#pragma once
// One COM port ("COM1" ... "COM49"), resolved in the port directory and opened
// exclusively: a port held by another program or by this one cannot be opened
// and is not listed. Reads and writes give up after 5 ms. Not thread-safe: the
// link holds linkMutex around every call.
#include <QByteArray>
#include <QString>
#include <QStringList>

class SerialPort
{
public:
    SerialPort();
    explicit SerialPort(const QString& name);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens with 8 data bits, no parity, one stop bit, parity checking off,
    // RTS off, at the given rate. An open port is left as it is: true for its
    // own name (or none), false for another one.
    bool open(const QString& name, int baud);
    void close();
    bool isOpen() const { return m_open; }
    QString portName() const { return m_portName; }
    void setPortName(const QString& name);

    // All bytes in one call; the count the system took, 0 on failure.
    int write(const QByteArray& data);
    // Up to n bytes (at most 4096), appended to *out when given; -1 on failure.
    int read(QByteArray* out, int n);
    // min(bytes waiting, 4096) bytes.
    QByteArray readAll();
    int bytesQueued();
    void setRts(bool high);
    // The RTS level as the controller's logic side sees it (see setRts).
    bool rts() const;
    bool flush();
    // Whether the device failed since it was opened: a read, write or query
    // of it failed, as when the board is unplugged.
    bool hasFailed() const { return m_failed; }
    // The device no longer exists under its name in the port directory.
    bool isGone() const;
    // The open descriptor (-1 while closed), for waiting on it.
    int descriptor() const { return m_fd; }
    // Counts the successful opens, so a waiter can tell whether the descriptor
    // it waited on is still the port's.
    quint64 openCount() const { return m_openCount; }
    // Always 0; kept for the port type's interface.
    int errorCode() const { return 0; }

    // The COM ports (COM1 ... COM49) that can be opened now, in number order.
    static int enumeratePorts(QStringList* list);

    static constexpr int ReadBufferSize = 4096;
    static constexpr int TimeoutMs = 5;

private:
    int m_fd = -1;
    bool m_open = false;
    bool m_failed = false;
    quint64 m_openCount = 0;
    QString m_portName;
    char m_readBuffer[ReadBufferSize];
};
