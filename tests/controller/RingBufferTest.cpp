/*
 * Drives RingBuffer through writes that wrap, fill and overflow it, then through line reading and
 * the two shared link buffers. Table rows are run by a test function that makes a fresh buffer per
 * row, so positions never carry over from one row to the next. Small capacities put the wrap
 * within a few bytes, and the counts returned by reads and writes are checked along with the
 * bytes.
 */
#include "controller/RingBuffer.h"

#include <QtTest>

class RingBufferTest : public QObject
{
    Q_OBJECT
private slots:
    void writeRead_data();
    void writeRead();
    void writeEndingAtStorageEnd();
    void readLine_data();
    void readLine();
    void lineAcrossWrap();
    void linkBuffers();
};

// Capacity 8 throughout: small enough to see every wrap.
void RingBufferTest::writeRead_data()
{
    QTest::addColumn<int>("preFill");        // bytes written and read before, to move the positions
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QByteArray>("readBack");

    QTest::newRow("fits") << 0 << QByteArray("abc") << 3 << QByteArray("abc");
    QTest::newRow("exactly full") << 0 << QByteArray("abcdefgh") << 8 << QByteArray("abcdefgh");
    QTest::newRow("overflow drops the rest") << 0 << QByteArray("abcdefghij") << 8 << QByteArray("abcdefgh");
    QTest::newRow("wraps around") << 6 << QByteArray("abcde") << 5 << QByteArray("abcde");
    // With the positions at 5, three bytes go up to the storage end and five to its start; the
    // last three of the eleven are dropped.
    QTest::newRow("wraps and overflows") << 5 << QByteArray("abcdefghijk") << 8 << QByteArray("abcdefgh");
    QTest::newRow("empty write") << 3 << QByteArray() << 0 << QByteArray();
}

void RingBufferTest::writeRead()
{
    QFETCH(int, preFill);
    QFETCH(QByteArray, data);
    QFETCH(int, stored);
    QFETCH(QByteArray, readBack);

    RingBuffer b(8);
    const QByteArray filler(preFill, 'x');
    // Writing and reading back the filler leaves the buffer empty but its positions at preFill.
    QCOMPARE(b.write(filler.constData(), int(filler.size())), preFill);
    QCOMPARE(b.read(preFill), filler);
    QCOMPARE(b.write(data.constData(), int(data.size())), stored);
    QCOMPARE(b.count(), stored);
    QCOMPARE(b.readAll(), readBack);
    QCOMPARE(b.count(), 0);
    QCOMPARE(b.read(1), QByteArray());
}

void RingBufferTest::writeEndingAtStorageEnd()
{
    RingBuffer big(100000);
    const QByteArray tooMuch(100001, 'z');
    QCOMPARE(big.write(tooMuch.constData(), int(tooMuch.size())), 100000);
    QCOMPARE(big.count(), big.capacity());

    RingBuffer b(4);
    QCOMPARE(b.write("abcd", 4), 4);
    QCOMPARE(b.read(2), QByteArray("ab"));
    // The write position is back at 0: the next bytes go to the start of the storage.
    QCOMPARE(b.write("ef", 2), 2);
    // The two unread bytes and the two just written fill all four places, so nothing more is
    // taken.
    QCOMPARE(b.write("g", 1), 0);
    char out[8] = {0};
    QCOMPARE(b.read(out, 8), 4);
    QCOMPARE(QByteArray(out, 4), QByteArray("cdef"));
    QCOMPARE(b.writeChecked("q", 0), 0);
    QCOMPARE(b.readChecked(out, 0), 0);
}

void RingBufferTest::readLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<QByteArray>>("lines");   // the lines readLine hands out, in order
    QTest::addColumn<QByteArray>("rest");           // what stays stored

    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{} << QByteArray();
    QTest::newRow("no terminator") << QByteArray("abc") << QList<QByteArray>{} << QByteArray("abc");
    QTest::newRow("LF") << QByteArray("ok\nnext") << QList<QByteArray>{"ok\n"} << QByteArray("next");
    // Either character ends a line by itself, so the LF after a CR comes out as a line of its own.
    QTest::newRow("CR LF is two lines") << QByteArray("AB\r\nC")
                                        << QList<QByteArray>{"AB\r", "\n"} << QByteArray("C");
    QTest::newRow("bare CR") << QByteArray("x\ry\r") << QList<QByteArray>{"x\r", "y\r"} << QByteArray();
    QTest::newRow("terminator first") << QByteArray("\nA") << QList<QByteArray>{"\n"} << QByteArray("A");
}

void RingBufferTest::readLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, rest);

    RingBuffer b(16);
    b.write(content);
    for (const QByteArray& expected : lines) {
        bool found = false;
        QCOMPARE(b.readLine(&found), expected);
        QVERIFY(found);
    }
    // Starts true, so the miss has to clear it.
    bool found = true;
    const QByteArray none = b.readLine(&found);
    QVERIFY(!found);
    QVERIFY(none.isEmpty());
    QVERIFY(none.isNull());   // nothing was allocated for the miss
    QCOMPARE(b.readLine(nullptr), QByteArray());
    // The two failed calls took nothing: an unfinished line stays stored until its terminator
    // comes.
    QCOMPARE(b.readAll(), rest);
}

void RingBufferTest::lineAcrossWrap()
{
    RingBuffer b(8);
    b.write(QByteArray("123456"));
    QCOMPARE(b.read(6), QByteArray("123456"));
    // The positions stand at 6, so "ab" fills the last two places and "cd\nef" goes on from the
    // start.
    b.write(QByteArray("abcd\nef"));   // stored across the end of the storage
    QCOMPARE(b.readLine(), QByteArray("abcd\n"));
    // "ef" is still stored here, so this clears real content.
    b.clear();
    QCOMPARE(b.count(), 0);
    QCOMPARE(b.readLine(), QByteArray());
}

void RingBufferTest::linkBuffers()
{
    QCOMPARE(rxBuffer.capacity(), 100000);
    QCOMPARE(txBuffer.capacity(), 100000);
    // The link lock is taken again by the thread that holds it.
    QMutexLocker outer(&linkMutex);
    QVERIFY(linkMutex.tryLock());
    // Pairs with the tryLock; outer releases its own hold at the end of the scope.
    linkMutex.unlock();
}

QTEST_APPLESS_MAIN(RingBufferTest)
#include "RingBufferTest.moc"
