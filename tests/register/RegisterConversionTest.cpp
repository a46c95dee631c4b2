/*
 * Exercises Register as a converter: bit values go in as integers, bit text or raw bytes and must
 * come out in the expected order, width and text form. It also covers bitwise operations, shifts,
 * copying, pattern formatting and CRC division. Slots ending in _data build tables, and Qt Test
 * runs the slot of the same name once per row, so the column names and types used by QFETCH and
 * QTEST must match those tables. Most cases build their own registers, so no state passes from one
 * slot to the next; within a slot, though, later checks often depend on the value and signal
 * counts left by earlier steps.
 */
#include <QtTest>

#include "register/Register.h"

class RegisterConversionTest : public QObject
{
    Q_OBJECT
private slots:
    void toBytes_data();
    void toBytes();
    void bitStrings();
    void staticBitStrings_data();
    void staticBitStrings();
    void staticBytes();
    void setBytesOrders_data();
    void setBytesOrders();
    void bitOperations();
    void shifts();
    void comparisonAndAssignment();
    void appendAndFill();
    void format_data();
    void format();
    void formatAttributes();
    void formatNonLatin1();
    void crc_data();
    void crc();
    void crcTrace();
};

// Two independent flags are crossed here: lsbFirst picks which end of the register is sent first,
// and msbFirstInByte picks whether the first bit sent lands in bit 7 or bit 0 of its byte. For
// 0x01 in 8 bits, sending the low bit first into bit 7 gives 0x80, and sending it last into bit 7
// gives 0x80 as well.
void RegisterConversionTest::toBytes_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("lsbFirst");
    QTest::addColumn<bool>("msbFirstInByte");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("lsb first plain") << 16 << 0x1234u << true << false << QByteArray("\x34\x12", 2);
    QTest::newRow("msb first mirrored") << 16 << 0x1234u << false << true << QByteArray("\x12\x34", 2);
    QTest::newRow("lsb first mirrored") << 8 << 0x01u << true << true << QByteArray("\x80", 1);
    QTest::newRow("msb first plain") << 8 << 0x01u << false << false << QByteArray("\x80", 1);
    // Twelve bits need two bytes: 0xABC sends BC first, then the remaining A fills the low half of
    // the second byte and the unused upper half stays 0, giving 0x0A.
    QTest::newRow("partial byte") << 12 << 0xABCu << true << false << QByteArray("\xBC\x0A", 2);
    QTest::newRow("empty") << 0 << 0u << true << false << QByteArray();
}

void RegisterConversionTest::toBytes()
{
    QFETCH(int, bits);
    QFETCH(uint, value);
    QFETCH(bool, lsbFirst);
    QFETCH(bool, msbFirstInByte);
    QFETCH(QByteArray, bytes);
    Register r(bits, "R");
    // The empty row has no bits to write, so the value is applied only when the width is above 0.
    if (bits)
        r.setUInt(value);
    QCOMPARE(r.toBytes(lsbFirst, msbFirstInByte), bytes);
    QCOMPARE(r.toHex(lsbFirst, msbFirstInByte), QString::fromLatin1(bytes.toHex()));
    // The bit text of the same sequence packs to the same bytes.
    QCOMPARE(Register::bitStringToBytes(r.toBitString(true), lsbFirst, msbFirstInByte), bytes);
}

// The flag of toBitString and setBitString selects the text direction: false puts the highest bit
// first, true the lowest. The value 3 in four bits is therefore 0011 or 1100.
void RegisterConversionTest::bitStrings()
{
    Register r(4, "R");
    r.setUInt(0x3);
    QCOMPARE(r.toBitString(false), QByteArray("0011"));
    QCOMPARE(r.toBitString(true), QByteArray("1100"));
    Register back(4, "R");
    QSignalSpy changes(&back, &Register::changed);
    back.setBitString("0011", false);
    QCOMPARE(back.toUInt(), 0x3u);
    // Four characters raise changed five times although only two bits end up different from 0, so
    // the count does not measure changed bits.
    QCOMPARE(changes.count(), 5);
    // Expected messages have to be announced before the call that prints them, and the test fails
    // if one never arrives. Six characters on a four-bit register reach past the end at indexes 4
    // and 5; those are reported and dropped while bits 0 to 3 are still set.
    QTest::ignoreMessage(QtDebugMsg, "Register(R).setBit(4): - error bit");
    QTest::ignoreMessage(QtDebugMsg, "Register(R).setBit(5): - error bit");
    back.setBitString("111111", true);
    QCOMPARE(back.toUInt(), 0xFu);
    back.reverse();
    QCOMPARE(back.toUInt(), 0xFu);
    // 0xF reads the same in both directions, so a reversal can only be seen with an uneven value
    // such as 1, which moves from bit 0 to bit 3 and becomes 8.
    back.setUInt(0x1);
    back.reverse();
    QCOMPARE(back.toUInt(), 0x8u);
}

// Text is read highest bit first. Points and blanks take up no position, whereas another character
// holds its place as a 0, so 1x1 is 101, or 5.
void RegisterConversionTest::staticBitStrings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("value");
    QTest::newRow("plain") << QByteArray("1010") << 10u;
    QTest::newRow("point skipped") << QByteArray("10.10") << 10u;
    QTest::newRow("blanks skipped") << QByteArray(" 1 1") << 3u;
    QTest::newRow("other chars are 0") << QByteArray("1x1") << 5u;
    // A 1 followed by 40 zeros stands at bit 40, beyond the 32-bit result, so only the zeros below
    // it remain.
    QTest::newRow("beyond 32 bits") << QByteArray("1") + QByteArray(40, '0') << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
}

void RegisterConversionTest::staticBitStrings()
{
    QFETCH(QByteArray, text);
    // The cast matters because QTEST compares with the column by type, and the column was declared
    // as uint.
    QTEST(uint(Register::bitStringToUInt(text)), "value");
}

void RegisterConversionTest::staticBytes()
{
    const QByteArray b("\x05\x80", 2);
    // Order 1 writes each byte lowest bit first: 0x05 becomes 10100000 and 0x80 becomes 00000001.
    QCOMPARE(Register::bytesToBitString(b, 16, 1), QByteArray("1010000000000001"));
    // 101 reads the same from either end, so this checks the bit count rather than the direction.
    QCOMPARE(Register::bytesToBitString(b, 3, 0), QByteArray("101"));
    QCOMPARE(Register::bytesToBitString(b, 0, 1), QByteArray());
    // Two bytes hold 16 bits; asking for 17 returns nothing at all instead of a shortened or
    // padded text.
    QCOMPARE(Register::bytesToBitString(b, 17, 1), QByteArray());
    QCOMPARE(Register::bytesToBitString(b, -3, 1), QByteArray());
    QCOMPARE(Register::repeatBytes("ab", 3), QByteArray("aaabbb"));
    QCOMPARE(Register::repeatBytes("ab", 0), QByteArray());
    // Each byte is repeated in place, not the whole sequence. A count that would need twice
    // INT_MAX bytes must come back empty rather than be attempted.
    QCOMPARE(Register::repeatBytes("ab", INT_MAX), QByteArray());
    // Stretching works from the high bit down: 0xA0 is 10100000, and doubling each bit gives
    // 11001100 00000000, or CC 00.
    QCOMPARE(Register::stretchBits(QByteArray("\xA0", 1), 2), QByteArray("\xCC\x00", 2));
    // The explicit length is required because the expected data contains zero bytes, at which a
    // plain C string would end.
    QCOMPARE(Register::stretchBits(QByteArray("\x81", 1), 8), QByteArray("\xFF\x00\x00\x00\x00\x00\x00\xFF", 8));
    QCOMPARE(Register::stretchBits("x", -1), QByteArray());
}

// A count of -1 takes every bit of the input. The expected text is written lowest bit first, so
// 0x03 under order 1 shows as 11000000 and under orders 0 and 2 as the reverse.
void RegisterConversionTest::setBytesOrders_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("msbFirstInByte");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("bitsLsbFirst");

    QTest::newRow("order 1") << "R[8]" << QByteArray("\x03", 1) << -1 << 1 << false << true << QByteArray("11000000");
    QTest::newRow("order 0") << "R[8]" << QByteArray("\x03", 1) << -1 << 0 << false << true << QByteArray("00000011");
    QTest::newRow("order 2") << "R[8]" << QByteArray("\x03", 1) << -1 << 2 << false << true << QByteArray("00000011");
    QTest::newRow("order 1 mirrored bytes") << "R[8]" << QByteArray("\x03", 1) << -1 << 1 << true << true << QByteArray("00000011");
    // Read from bit 4 downward, 0x1E is 11110. The expected text matches B, the upper field,
    // taking 11 and A then taking 110 from its lowest bit upward, which gives 11011 over the
    // register.
    QTest::newRow("order 3 fields from top") << "A[3];B[2]" << QByteArray("\x1E", 1) << 5 << 3 << false << true << QByteArray("11011");
    QTest::newRow("count too large") << "R[8]" << QByteArray("\x03", 1) << 9 << 1 << false << false << QByteArray("00000000");
    // An order that is not known still reports success but writes nothing: the input is 0xFF and
    // the register stays 0.
    QTest::newRow("unknown order") << "R[8]" << QByteArray("\xFF", 1) << -1 << 7 << false << true << QByteArray("00000000");
    QTest::newRow("empty register grows") << "" << QByteArray("\x81", 1) << -1 << 1 << false << true << QByteArray("10000001");
    // An empty register is resized to the count before the length is checked, so the refused call
    // leaves twelve zero bits behind.
    QTest::newRow("empty register grows, count too large") << "" << QByteArray("\x81", 1) << 12 << 1 << false << false << QByteArray("000000000000");
}

void RegisterConversionTest::setBytesOrders()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(int, order);
    QFETCH(bool, msbFirstInByte);
    // Starting with no bits lets the description alone define the layout, and keeps the register
    // empty for the rows that test growth.
    Register r(0, "R");
    r.setDescription(description);
    QTEST(r.setBytes(bytes, count, order, msbFirstInByte), "result");
    QTEST(r.toBitString(true), "bitsLsbFirst");
}

void RegisterConversionTest::bitOperations()
{
    Register r(16, "R");
    r.setUInt(0x00F0);
    // Both signals are counted because they follow different rules: signal_updateSet is raised
    // even when an operation leaves the value alone, while changed is not raised by invert.
    QSignalSpy updates(&r, &Register::signal_updateSet);
    QSignalSpy changes(&r, &Register::changed);
    r.andWith(0x0F0Fu);   // only on 32 bits: nothing changes
    QCOMPARE(r.toUInt(), 0x00F0u);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(changes.count(), 1);
    r.orWith(0x0F00u);
    QCOMPARE(r.toUInt(), 0x0FF0u);
    Register other(16, "O");
    other.setUInt(0xFF00);
    r.xorWith(other);
    QCOMPARE(r.toUInt(), 0xF0F0u);
    r.andWith(other);
    QCOMPARE(r.toUInt(), 0xF000u);
    // A shorter operand is accepted. Its eight bits are all 0, so OR keeps 0xF000, yet the call
    // still counts as the fifth update.
    Register shorter(8, "S");
    r.orWith(shorter);
    QCOMPARE(r.toUInt(), 0xF000u);
    QCOMPARE(updates.count(), 5);
    const int changedBefore = int(changes.count());
    r.invert();
    QCOMPARE(r.toUInt(), 0x0FFFu);
    QCOMPARE(changes.count(), changedBefore);
    // inverted() hands back a new register that the caller must delete, hence the scoped pointer,
    // and leaves the source value as it was. Together with the preceding invert() it takes the
    // update count from five to seven.
    QScopedPointer<Register> inv(r.inverted());
    QCOMPARE(inv->toUInt(), 0xF000u);
    QCOMPARE(r.toUInt(), 0x0FFFu);
    QCOMPARE(updates.count(), 7);

    // At exactly 32 bits the integer masks do apply, unlike andWith on the 16-bit register above:
    // 0xFFFF0000 AND 0x0FF00FF0 leaves 0x0FF00000.
    Register w(32, "W");
    w.setUInt(0xFFFF0000u);
    w.andWith(0x0FF00FF0u);
    QCOMPARE(w.toUInt(), 0x0FF00000u);
    w.xorWith(0xFFFFFFFFu);
    QCOMPARE(w.toUInt(), 0xF00FFFFFu);

    Register a(4, "A");
    QSignalSpy aUpdates(&a, &Register::signal_updateSet);
    a.assignUInt(0x5);
    QCOMPARE(a.toUInt(), 0x5u);
    // Assigning the value already held raises no further update, so the count stays at one.
    a.assignUInt(0x5);
    QCOMPARE(aUpdates.count(), 1);
    a.setUpdateMode(0);
    Register big(40, "B");
    big.setUpdateMode(0);
    QSignalSpy bigUpdates(&big, &Register::signal_updateSet);
    // With 40 bits the integer assignment leaves the value at 0 but still signals once, also in
    // update mode 0.
    big.assignUInt(1);
    QCOMPARE(big.toUInt(), 0u);
    QCOMPARE(bigUpdates.count(), 1);
}

// The second argument is the bit fed in at the open end. Starting at 0x81, one step up drops the
// top bit and gives 0x02; two steps up feeding ones give 0x0B; one step down feeding a one gives
// 0x85. Counts of 0 or less change nothing.
void RegisterConversionTest::shifts()
{
    Register r(8, "R");
    r.setUInt(0x81);
    r.shiftUp(1, false);
    QCOMPARE(r.toUInt(), 0x02u);
    r.shiftUp(2, true);
    QCOMPARE(r.toUInt(), 0x0Bu);
    r.shiftDown(1, true);
    QCOMPARE(r.toUInt(), 0x85u);
    r.shiftDown(0, false);
    r.shiftUp(-5, false);
    QCOMPARE(r.toUInt(), 0x85u);
    // Huge counts end at once with every bit the fill value.
    r.shiftUp(INT_MAX, true);
    QCOMPARE(r.toUInt(), 0xFFu);
    r.shiftDown(INT_MAX, false);
    QCOMPARE(r.toUInt(), 0x00u);
    // Constant bits hold their value and feed it on.
    Register c(0, "C");
    // Lowest bit first the register starts as 00100, with K fixed at 1 in the middle. One step up
    // copies K into the first bit of B while K itself stays, giving 00110; further steps fill B
    // with ones.
    c.setDescription("A[2];K=$1;B[2]");
    c.shiftUp(1, false);
    QCOMPARE(c.toBitString(true), QByteArray("00110"));
    c.shiftUp(INT_MAX, false);
    QCOMPARE(c.toBitString(true), QByteArray("00111"));
    c.shiftDown(2, false);
    QCOMPARE(c.toBitString(true), QByteArray("11100"));
    Register empty;
    empty.shiftUp(3, true);
    QVERIFY(empty.isEmpty());
}

// Copying keeps bits, names, descriptions and attributes but drops the register's name and the
// read-only marks of its fields. Assignment is stricter: a target that already has bits takes
// values only from a source of the same layout.
void RegisterConversionTest::comparisonAndAssignment()
{
    Register a(0, "A");
    a.setDescription("X[2]=2#d;@field=Y @k=v");
    a.fieldAt(2)->setReadOnly(true);
    Register copy(a);
    QCOMPARE(copy.name(), QString());
    QCOMPARE(copy.size(), 3);
    QCOMPARE(copy.fieldAt(0)->name(), QString("X"));
    QCOMPARE(copy.fieldAt(0)->description(), QString("d"));
    QCOMPARE(copy.fieldAt(2)->attribute("k"), QString("v"));
    QVERIFY(!copy.fieldAt(2)->isReadOnly());
    QCOMPARE(copy.toUInt(), a.toUInt());
    QVERIFY(copy.equals(a));
    QVERIFY(copy.sameLayout(&a));
    QVERIFY(!copy.sameLayout(nullptr));
    QVERIFY(a.equals(2u));
    QVERIFY(a.differs(3u));
    QVERIFY(Register().equals(Register()));
    // An empty register compares equal to any integer tried here, even 12345, so equality with a
    // number does not prove that a value is held.
    QVERIFY(Register().equals(12345u));

    Register other(3, "O");
    QVERIFY(!Register::assignFrom(&other, &a));   // different layout, not empty
    QCOMPARE(other.fieldAt(0)->name(), QString("_"));
    other.setUInt(7);
    QVERIFY(Register::assignFrom(&copy, &other) == false);
    Register same(0, "S");
    // Layout means field names and widths here: the match holds although the source has a
    // description and an attribute that this register lacks.
    same.setDescription("X[2];Y");
    QVERIFY(Register::assignFrom(&same, &a));
    QCOMPARE(same.toUInt(), 2u);

    QSignalSpy changes(&same, &Register::changed);
    same = other;   // layouts differ: nothing copied, still signalled once
    QCOMPARE(changes.count(), 1);
    QCOMPARE(same.toUInt(), 2u);
    same = 1u;
    QCOMPARE(same.toUInt(), 1u);
    QCOMPARE(static_cast<quint32>(same), 1u);
    QVERIFY(static_cast<bool>(same));
    QCOMPARE(same.number(), 1u);
}

// append() on an ordinary register stores copies, while a view made by sub() shares the field
// objects themselves. The pointer checks below hold that difference in place.
void RegisterConversionTest::appendAndFill()
{
    Register a(0, "A");
    a.setDescription("X[2]=3");
    a.fieldAt(0)->setConstant(true);
    Register b(0, "B");
    b.append(a);
    // Appending a register to itself has to stop at the size it had on entry, so two bits become
    // four.
    b.append(b);
    QCOMPARE(b.size(), 4);
    QVERIFY(b.fieldAt(0)->isConstant());
    QVERIFY(b.fieldAt(0) != a.fieldAt(0));
    Register* view = a.sub("X");
    Register other(0, "O");
    other.setDescription("Q");
    view->append(other);
    QCOMPARE(view->fieldAt(2), other.fieldAt(0));
    // The view holds the same field object as the other register, so removing it there must also
    // take it out of the view, which shrinks from three bits to two.
    other.removeField(other.fieldAt(0));
    QCOMPARE(view->size(), 2);

    Register f(8, "F");
    QSignalSpy updates(&f, &Register::signal_updateSet);
    // The second argument is the end index, not included, and the third is the start: bits 1, 2
    // and 3 are set, which is 0x0E. Limits outside the register are cut to its bounds, as the call
    // with INT_MAX and -5 shows.
    f.fill(true, 4, 1);
    QCOMPARE(f.toUInt(), 0x0Eu);
    f.fill(true);
    QCOMPARE(f.toUInt(), 0xFFu);
    f.fill(false, INT_MAX, -5);
    QCOMPARE(f.toUInt(), 0x00u);
    QCOMPARE(updates.count(), 3);

    Register attr(0, "T");
    attr.setDescription("@field=A @init=1;@field=B @init=0;@field=C @init=x");
    // 0x6 sets A to 0 and B and C to 1, the opposite of what init asks for A and B, so both have
    // to change. C still reads 1 with its non-numeric text, giving 0x5.
    attr.setUInt(0x6);
    attr.valuesFromAttribute("init");
    QCOMPARE(attr.toUInt(), 0x5u);
}

// With perField the pattern is written once per field and @name carries the width, as in MODE[2];
// otherwise it is written once per bit. In per-bit mode @extras lists attribute names without
// their values.
void RegisterConversionTest::format_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("perField");
    QTest::addColumn<bool>("skipUnnamed");
    QTest::addColumn<QString>("expected");

    const QString threeBits = "@field=EN @value=1 @descr=Enable @ADD=0;@field=MODE[1:0] @value=2 @descr=Mode";
    QTest::newRow("help pattern") << threeBits << "@bitn%%@name%%@value%%@descr%%@extras%%" << true << true
                                  << "0 %%EN%%1%%Enable%%ADD=0 %%2:1 %%MODE[2]%%2%%Mode%%%%";
    QTest::newRow("per bit") << threeBits << "@bitn=@value;" << false << false << "0=1;1=0;2=1;";
    QTest::newRow("per bit extras and group") << threeBits << "@name:@group:@extras:@readonly|" << false << false
                                              << "EN:0:ADD:0|MODE:1::0|MODE:1::0|";
    QTest::newRow("pure names") << threeBits << "@purename;" << true << true << "EN;MODE;";
    QTest::newRow("empty register") << "" << "@purename;" << true << true << "";
    // @value is also the beginning of @value_hex and @value_bin, so the longer placeholders must
    // be recognised first or their endings would stay in the output.
    QTest::newRow("hex and bin") << "V[4]=10" << "@value_hex/@value_bin/@value" << true << true << "a/1010/10";
    QTest::newRow("unnamed skipped") << "" << "@purename;" << true << true << "";
    QTest::newRow("underscore is a name") << "A;_;B" << "@purename;" << true << true << "A;_;B;";
    QTest::newRow("group placeholder") << "A[2];B" << "@group," << true << true << "0,1,";
    QTest::newRow("unknown placeholder stays") << "A" << "@nothing" << true << true << "@nothing";
    // Percent signs in names must pass through untouched; filling the pattern with QString::arg
    // would treat %1 as a place marker.
    QTest::newRow("percent in a field name") << "P%1[2];Q%2" << "@name;" << true << true << "P%1[2];Q%2;";
}

void RegisterConversionTest::format()
{
    QFETCH(QString, description);
    QFETCH(QString, pattern);
    QFETCH(bool, perField);
    QFETCH(bool, skipUnnamed);
    Register r(0, "R");
    r.setDescription(description);
    QTEST(r.format(pattern, perField, true, skipUnnamed), "expected");
}

// @extras prints six attributes and then an ellipsis, which also appears when there are exactly
// six. A key written without a value is printed as its name alone.
void RegisterConversionTest::formatAttributes()
{
    Register seven(0, "R");
    seven.setDescription("@field=F @a=1 @b=2 @c=3 @d=4 @e=5 @f=6 @g=7");
    QCOMPARE(seven.format("@extras", true), QString("a=1 b=2 c=3 d=4 e=5 f=6 ..."));
    Register six(0, "R");
    six.setDescription("@field=F @a=1 @b=2 @c=3 @d=4 @e @f=6");
    QCOMPARE(six.format("@extras", true), QString("a=1 b=2 c=3 d=4 e f=6 ..."));

    // Attribute placeholders of the bit, then of the register.
    Register r(0, "R");
    r.setDescription("@register=CTRL @ADD=0x10 @unit=V;@field=A @ADD=3;@field=B");
    // A has its own ADD, which wins over the register's 0x10; B has none and falls back to it.
    // Both take the unit from the register.
    QCOMPARE(r.format("@purename:@ADD:@unit;", true), QString("A:3:V;B:0x10:V;"));

    // Absolute placement leaves unnamed bits, which skipUnnamed drops.
    Register gaps(0, "G", Register::AbsolutePositions);
    gaps.setDescription("A[2:2];B[4:4]");
    QCOMPARE(gaps.format("@purename@bitn;", true, false, true), QString("A2 ;B4 ;"));
    // Neighbouring unnamed bits are not merged into one field: bits 0 and 1 each produce an
    // underscore.
    QCOMPARE(gaps.format("@purename;", true, false, false), QString("_;_;A;_;B;"));
}

void RegisterConversionTest::formatNonLatin1()
{
    Register r(0, "R");
    r.insertField(new RegisterField(QString::fromUtf8("\xE2\x82\xAC")));   // euro sign
    // Output is limited to Latin-1, so the euro sign turns into a single question mark.
    QCOMPARE(r.format("@name!", false), QString("?!"));
    r.fieldAt(0)->setDescription(QString("a") + QChar(0) + "b");
    // A NUL character ends the result: the b after it and the exclamation mark of the pattern are
    // both lost.
    QCOMPARE(r.format("@descr!", false), QString("a"));
}

// Polynomials include their top term, so width 8 goes with the nine-bit 0x107. With padding, width
// zero bits are added below the message before dividing; without it the bits are divided as they
// stand.
void RegisterConversionTest::crc_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<uint>("polynomial");
    QTest::addColumn<bool>("padding");
    QTest::addColumn<uint>("expected");

    QTest::newRow("crc-8 of '1'") << "D[8]=0x31" << 8 << 0u << 0x107u << true << 0x97u;
    // Fields are listed from the lowest bit, so the checksum sits below the data and the register
    // reads 0x3197. That number divides evenly, which is why the remainder is 0; adding zero bits
    // below it, as a later row does, keeps it divisible.
    QTest::newRow("message with its crc") << "C[8]=0x97;D[8]=0x31" << 8 << 0u << 0x107u << false << 0u;
    QTest::newRow("crc-8 of 0x0000") << "D[16]" << 8 << 0u << 0x107u << true << 0u;
    QTest::newRow("crc-16 xmodem of '1'") << "D[8]=0x31" << 16 << 0u << 0x11021u << true << 0x2672u;
    QTest::newRow("seeded equals message check") << "C[8]=0x97;D[8]=0x31" << 8 << 0u << 0x107u << true << 0u;
    QTest::newRow("width 0 refused") << "D[8]=0x31" << 0 << 0u << 0x107u << true << 0u;
    // With no bits to divide and no padding, the seed comes back unchanged.
    QTest::newRow("short dividend") << "" << 8 << 0x5Au << 0x107u << false << 0x5Au;
}

void RegisterConversionTest::crc()
{
    QFETCH(QString, description);
    QFETCH(int, width);
    QFETCH(uint, seed);
    QFETCH(uint, polynomial);
    QFETCH(bool, padding);
    Register r(0, "R");
    r.setDescription(description);
    // The value is kept for a second comparison because the division must not alter the register
    // itself.
    const quint32 before = r.toUInt();
    QTEST(uint(r.crc(width, seed, polynomial, padding)), "expected");
    QCOMPARE(r.toUInt(), before);
}

void RegisterConversionTest::crcTrace()
{
    Register r(0, "R");
    r.setDescription("D[2]=3");
    // The starting text shows that the trace is appended to the string, not written over it.
    QString trace = "keep:";
    // 11 + two padding zeros divided by 111 (x^2 + x + 1).
    const quint32 result = r.crc(2, 0, 0x7, true, &trace);
    QCOMPARE(result, 2u);
    // The divisor is printed under the first 1 of the dividend: 1100 XOR 1110 leaves 0010, so the
    // remainder is binary 10, or 2.
    QCOMPARE(trace, QString("keep:001100 | 111\n"
                            "\n  111\n----------------\n000010"));
}

// A class with Q_OBJECT defined in a .cpp needs its moc output included after the definition,
// otherwise its meta-object code is missing at link time. The guiless main provides an application
// object without a display.
QTEST_GUILESS_MAIN(RegisterConversionTest)
#include "RegisterConversionTest.moc"
