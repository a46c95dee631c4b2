/*
 * Queues bytes in a circular array described by a read position, a write position and a count.
 * Writing stores what fits and leaves the rest to the caller; reading copies through peek and then
 * discards what was copied. Only the count tells full from empty, since the two positions are
 * equal in both cases.
 */
#include "controller/RingBuffer.h"

#include <cstring>

QRecursiveMutex linkMutex;
RingBuffer rxBuffer(100000);
RingBuffer txBuffer(100000);

void RingBuffer::allocate(int capacity)
{
    release();
    m_capacity = capacity > 0 ? capacity : 0;
    m_storage = m_capacity > 0 ? new char[m_capacity] : nullptr;
    m_readPos = m_writePos = m_count = 0;
}

void RingBuffer::release()
{
    delete[] m_storage;
    m_storage = nullptr;
    m_capacity = 0;
    m_readPos = m_writePos = m_count = 0;
}

void RingBuffer::clear()
{
    m_readPos = m_writePos = m_count = 0;
}

int RingBuffer::write(const char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    // With capacity 10 and 8 bytes held, a write of 5 stores 2 and returns 2.
    const int n = qMin(length, m_capacity - m_count);
    if (n <= 0)
        return 0;
    const int tail = m_capacity - m_writePos;
    if (n <= tail) {
        std::memcpy(m_storage + m_writePos, data, size_t(n));
        m_writePos += n;
        if (m_writePos == m_capacity)
            m_writePos = 0;
    } else {
        // Capacity 10, write position 7 and 5 bytes: 3 go to the end, 2 to the start, and the
        // position becomes 2.
        std::memcpy(m_storage + m_writePos, data, size_t(tail));
        std::memcpy(m_storage, data + tail, size_t(n - tail));
        m_writePos = n - tail;
    }
    m_count += n;
    return n;
}

void RingBuffer::write(const QByteArray& data)
{
    if (!data.isEmpty())
        write(data.constData(), int(data.size()));
}

int RingBuffer::writeChecked(const char* data, int length)
{
    return length == 0 ? 0 : write(data, length);
}

int RingBuffer::read(char* destination, int length)
{
    const int n = peek(destination, length);
    // peek returns 0 for a null destination, so nothing is lost then.
    discard(n);
    return n;
}

QByteArray RingBuffer::read(int n)
{
    const int take = qMin(n, m_count);
    if (take <= 0)
        return QByteArray();
    QByteArray out(take, Qt::Uninitialized);
    read(out.data(), take);
    return out;
}

int RingBuffer::readChecked(char* destination, int length)
{
    return length == 0 ? 0 : read(destination, length);
}

QByteArray RingBuffer::readLine(bool* found)
{
    int pos = m_readPos;
    // The position wraps at the end while i counts bytes, terminator included, so read(i) takes
    // the whole line. After a line ending in CR LF, the LF comes back as a line of its own.
    for (int i = 1; i <= m_count; ++i) {
        const char c = m_storage[pos];
        if (c == '\n' || c == '\r') {
            if (found)
                *found = true;
            return read(i);
        }
        if (++pos == m_capacity)
            pos = 0;
    }
    if (found)
        *found = false;
    return QByteArray();
}

QByteArray RingBuffer::readAll()
{
    return read(m_count);
}

int RingBuffer::peek(char* destination, int length) const
{
    if (!destination || length <= 0)
        return 0;
    const int n = qMin(length, m_count);
    if (n <= 0)
        return 0;
    const int tail = m_capacity - m_readPos;
    if (n <= tail) {
        std::memcpy(destination, m_storage + m_readPos, size_t(n));
    } else {
        std::memcpy(destination, m_storage + m_readPos, size_t(tail));
        std::memcpy(destination + tail, m_storage, size_t(n - tail));
    }
    return n;
}

void RingBuffer::discard(int n)
{
    const int take = qMin(n, m_count);
    if (take <= 0)
        return;
    // A positive take implies stored bytes, hence a nonzero capacity for the modulo.
    m_readPos = (m_readPos + take) % m_capacity;
    m_count -= take;
}
