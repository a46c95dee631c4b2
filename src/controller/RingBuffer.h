#pragma once
// A fixed-capacity byte queue that hands out complete text lines. It locks
// nothing itself: the link's two threads hold linkMutex around every call.
#include <QByteArray>
#include <QRecursiveMutex>

class RingBuffer
{
public:
    RingBuffer() = default;
    explicit RingBuffer(int capacity) { allocate(capacity); }
    ~RingBuffer() { release(); }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    void allocate(int capacity);
    void release();
    void clear();

    // Stores what fits of the data; returns the number of bytes stored.
    int write(const char* data, int length);
    void write(const QByteArray& data);
    // The same, but 0 at once for a zero length.
    int writeChecked(const char* data, int length);

    // Takes up to `length` of the oldest bytes; returns how many.
    int read(char* destination, int length);
    QByteArray read(int n);
    int readChecked(char* destination, int length);

    // Takes the bytes up to and including the first CR or LF. Without one the
    // buffer stays as it is and an empty array comes back (allocating nothing).
    QByteArray readLine(bool* found = nullptr);
    QByteArray readAll();
    // Copies up to `length` of the oldest bytes without taking them; returns how
    // many. discard() then takes the ones that were used.
    int peek(char* destination, int length) const;
    void discard(int n);

    int count() const { return m_count; }
    int capacity() const { return m_capacity; }
    bool isEmpty() const { return m_count == 0; }

private:
    int m_readPos = 0;
    int m_writePos = 0;
    int m_count = 0;
    int m_capacity = 0;
    char* m_storage = nullptr;
};

// The link's process-wide lock and buffers, created before main in this order.
// linkMutex guards both buffers, the port and the link's mode, port name, script
// path, traffic clock and the previous traffic line's time.
extern QRecursiveMutex linkMutex;
extern RingBuffer rxBuffer;   // bytes read from the port, 100000
extern RingBuffer txBuffer;   // bytes of requests waiting to be written, 100000
