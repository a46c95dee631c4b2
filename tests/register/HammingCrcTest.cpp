/*
 * Checks the Hamming functions by encoding data, flipping single bits and decoding or correcting
 * the result, and the CRC functions against fixed results. A code word sits in 32 bits, with
 * position 1 in bit 0, and runs to 31 positions, 26 for data and 5 for parity. The remaining cases
 * pin down what happens for lengths, counts and modes outside the supported range. The CRC cases
 * are table driven, with mode 1 for the most significant bit first and mode 0 for the least.
 */
#include <QtTest>

#include "register/Crc.h"
#include "register/Hamming.h"

class HammingCrcTest : public QObject
{
    Q_OBJECT
private slots:
    void encodeExample();
    void singleErrorsCorrected_data();
    void singleErrorsCorrected();
    void counts();
    void edgeInputs();
    void crc8_data();
    void crc8();
    void crc16_data();
    void crc16();
};

void HammingCrcTest::encodeExample()
{
    int position = 99;
    quint8 buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The data bits of 1011 go, lowest first, to positions 3, 5, 6 and 7 as 1, 1, 0, 1. Even
    // parity then gives 1, 0, 0 at positions 1, 2 and 4, so bits 0, 2, 4 and 6 are set, which is
    // 0x55.
    QCOMPARE(hammingEncode(0b1011, 4, true, &position, buffer), 0x55u);
    QCOMPARE(position, 4);
    QCOMPARE(buffer[0], quint8(1));
    QCOMPARE(buffer[1], quint8(0));
    QCOMPARE(buffer[2], quint8(0));
    QCOMPARE(buffer[3], quint8(0));
    // Still the 9 from the initializer: the call writes no further than the four entries before
    // it.
    QCOMPARE(buffer[4], quint8(9));
    // Two data bits: n = 5 with the data at positions 3 and 5.
    QCOMPARE(hammingEncode(0b11, 2) & 0b10100u, 0b10100u);
    // The mask hides the parity bits. The lower data bit belongs at position 3, which is bit 2.
    QCOMPARE(hammingEncode(0b01, 2) & 0b10100u, 0b00100u);
    int data = 0;
    QVERIFY(hammingDecode(0x55, &data, 7));
    QCOMPARE(data, 0b1011);
}

void HammingCrcTest::singleErrorsCorrected_data()
{
    QTest::addColumn<int>("m");
    // 26 data bits and 5 parity bits make 31. One more data bit would need a sixth parity bit and
    // 33 positions.
    for (int m = 1; m <= 26; ++m)
        QTest::addRow("m=%d", m) << m;
}

void HammingCrcTest::singleErrorsCorrected()
{
    QFETCH(int, m);
    const int n = m + hammingParityCount(m);
    const quint32 mask = m >= 32 ? 0xFFFFFFFFu : ((1u << m) - 1);
    const quint32 samples[] = {0u, 0xFFFFFFFFu & mask, 0x5A5A5A5Au & mask, 0x12345678u & mask};
    for (quint32 data : samples) {
        const quint32 code = hammingEncode(data, m);
        QVERIFY(hammingCheck(code, n));
        // No sample equals -1, because each is masked to at most 26 bits, so an output left
        // unwritten is noticed.
        int decoded = -1;
        QVERIFY(hammingDecode(code, &decoded, n));
        QCOMPARE(quint32(decoded), data);
        int corrected = 0;
        QVERIFY(hammingCorrect(code, &corrected, n));
        QCOMPARE(quint32(corrected), code);
        // Parity positions are flipped as well as data positions. Each single error must be
        // detected and must lead back to the same code word.
        for (int bit = 0; bit < n; ++bit) {
            const quint32 broken = code ^ (1u << bit);
            QVERIFY(!hammingCheck(broken, n));
            QVERIFY(hammingCorrect(broken, &corrected, n));
            QCOMPARE(quint32(corrected), code);
        }
    }
}

void HammingCrcTest::counts()
{
    // Indexed by m. Each entry is the smallest r with 2^r >= m + r + 1: for m = 4, 8 >= 8 gives 3,
    // and for m = 5 a fourth bit is needed.
    const int parity[] = {0, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 5};
    for (int m = 0; m <= 12; ++m)
        QCOMPARE(hammingParityCount(m), parity[m]);
    QCOMPARE(hammingParityCount(26), 5);
    QCOMPARE(hammingParityCount(27), 0);
    QCOMPARE(hammingLengthParityCount(3), 2);
    QCOMPARE(hammingLengthParityCount(7), 3);
    QCOMPARE(hammingLengthParityCount(8), 4);
    QCOMPARE(hammingLengthParityCount(31), 5);
    QCOMPARE(hammingLengthParityCount(32), 0);
    QCOMPARE(hammingLengthParityCount(2), 0);
    // Counts the powers of two below the length: 1, 2 and 4 for 7 and also for 8, while 9 adds
    // position 8.
    QCOMPARE(hammingParityPositions(7), 3);
    QCOMPARE(hammingParityPositions(8), 3);
    QCOMPARE(hammingParityPositions(9), 4);
    QCOMPARE(hammingParityPositions(1), 0);
    QCOMPARE(hammingParityPositions(INT_MAX), 31);
    // Zero passes as a power of two, so code that must exclude it needs its own test.
    QVERIFY(isPowerOfTwo(0));
    QVERIFY(isPowerOfTwo(1));
    QVERIFY(isPowerOfTwo(64));
    QVERIFY(!isPowerOfTwo(6));
    QVERIFY(isPowerOfTwo(INT_MIN));
}

void HammingCrcTest::edgeInputs()
{
    QCOMPARE(overallParity(0xFFFFFFFFu, 0), false);
    QCOMPARE(overallParity(0xFFFFFFFFu, 33), false);
    QCOMPARE(overallParity(0x7u, 32), true);
    // Only the lowest two bits count here, and two ones are even.
    QCOMPARE(overallParity(0x7u, 2), false);
    QCOMPARE(hammingEncode(5, 0), 0u);
    int position = 5;
    // Too many data bits give code 0 and reset the position to 0. A null buffer is accepted.
    QCOMPARE(hammingEncode(5, 27, true, &position, nullptr), 0u);
    QCOMPARE(position, 0);
    QVERIFY(!hammingParity(0xFFFFFFFFu, 100, 40));
    QVERIFY(!hammingParity(0xFFFFFFFFu, 3, 2));
    QVERIFY(hammingCheck(0x12345u, 1));
    int corrected = 0;
    QVERIFY(hammingCorrect(0x5u, &corrected, 0));
    QCOMPARE(corrected, 5);
    // Code lengths beyond the word stay inside its 32 bits.
    QVERIFY(hammingCheck(0u, 1000));
    hammingCorrect(0xFFFFFFFFu, &corrected, 1000);
    int data = 0;
    hammingDecode(0xFFFFFFFFu, &data, 1000);
    QVERIFY(hammingParityBitsCheck(0u, 0));
    QVERIFY(!hammingParityBitsCheck(1u, 0));
    QVERIFY(hammingParityBitsCheck(0x3u, 1) == false);
    QVERIFY(hammingParityBitsCheck(0x0Bu, 4) == true);   // positions 1, 2 and bit 4 clear
    QVERIFY(!hammingParityBitsCheck(0u, 32));
    QVERIFY(hammingParityBitsCheck(0u, -3));
}

void HammingCrcTest::crc8_data()
{
    QTest::addColumn<quint8>("init");
    QTest::addColumn<quint8>("polynomial");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint8>("expected");
    QTest::newRow("SMBUS check") << quint8(0) << quint8(0x07) << QByteArray("123456789") << 1 << quint8(0xF4);
    // 0x8C is 0x31 with its bits reversed, as the least significant bit first form needs.
    QTest::newRow("MAXIM-DOW check") << quint8(0) << quint8(0x8C) << QByteArray("123456789") << 0 << quint8(0xA1);
    QTest::newRow("single byte") << quint8(0) << quint8(0x07) << QByteArray("1") << 1 << quint8(0x97);
    QTest::newRow("empty returns init") << quint8(0x5A) << quint8(0x07) << QByteArray() << 1 << quint8(0x5A);
    QTest::newRow("other mode returns init") << quint8(0x33) << quint8(0x07) << QByteArray("123") << 2 << quint8(0x33);
}

void HammingCrcTest::crc8()
{
    QFETCH(quint8, init);
    QFETCH(quint8, polynomial);
    QFETCH(QByteArray, data);
    QFETCH(int, mode);
    // The leading :: is needed because the test slot of the same name hides the global function.
    QTEST(::crc8(init, polynomial, reinterpret_cast<const quint8*>(data.constData()), int(data.size()), mode), "expected");
}

void HammingCrcTest::crc16_data()
{
    QTest::addColumn<quint16>("init");
    QTest::addColumn<quint16>("polynomial");
    QTest::addColumn<QList<quint16>>("words");
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint16>("expected");
    // "123456789" as words: high byte first for the MSB-first form, low byte first for ARC.
    const QList<quint16> msbWords{0x3132, 0x3334, 0x3536, 0x3738};
    const QList<quint16> lsbWords{0x3231, 0x3433, 0x3635, 0x3837};
    // Even without words the start value runs through 16 steps, so 0x1234 does not come back
    // unchanged as it would from crc8.
    QTest::newRow("init shifted through") << quint16(0x1234) << quint16(0x1021) << QList<quint16>() << 1 << quint16(0x13C6);
    QTest::newRow("XMODEM of 12345678") << quint16(0) << quint16(0x1021) << msbWords << 1 << quint16(0x9015);
    QTest::newRow("ARC of 12345678") << quint16(0) << quint16(0xA001) << lsbWords << 0 << quint16(0x3C9D);
    // Mode -1 is a marker for the test slot, which turns it into count -1 with mode 1.
    QTest::newRow("negative count") << quint16(5) << quint16(0x1021) << QList<quint16>() << -1 << quint16(0);
    // An unknown mode gives 0 here, whereas crc8 returns its start value.
    QTest::newRow("other mode") << quint16(5) << quint16(0x1021) << msbWords << 3 << quint16(0);
}

void HammingCrcTest::crc16()
{
    QFETCH(quint16, init);
    QFETCH(quint16, polynomial);
    QFETCH(QList<quint16>, words);
    QFETCH(int, mode);
    const int count = mode == -1 ? -1 : int(words.size());
    QTEST(::crc16(init, polynomial, words.constData(), count, mode == -1 ? 1 : mode), "expected");
}

QTEST_GUILESS_MAIN(HammingCrcTest)
#include "HammingCrcTest.moc"
