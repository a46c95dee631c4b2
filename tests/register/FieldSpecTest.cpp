/*
 * Runs FieldSpec::parse on short field texts and checks the tokens, bounds, value and flags that
 * the same object hands out afterwards. Qt Test feeds the rows of a _data function one by one to
 * the slot of the same name, so column names and types there have to match what QFETCH and QTEST
 * ask for. Further cases cover separators in the wrong order, empty and null text, and the length
 * at which a text no longer fits. Where a refusal logs a warning, the expected message is
 * registered before parse is called.
 */
#include <QtTest>

#include <cstring>

#include "register/FieldSpec.h"

class FieldSpecTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void outOfOrder_data();
    void outOfOrder();
    void emptyTextLeavesTokens();
    void tokenAccess();
    void oversizedTextIsRefused();
    void longTextWithinBufferIsKept();
};

void FieldSpecTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QByteArray>("descr");
    QTest::addColumn<bool>("constant");
    QTest::addColumn<bool>("indexIsName");
    QTest::addColumn<bool>("emptyIndex");

    QTest::newRow("bare name") << QByteArray("CTRL") << QByteArray("CTRL") << QByteArray() << 0 << 0 << 0u << QByteArray() << false << false << false;
    // A single number serves as both bounds, so [3] gives low 3 and high 3.
    QTest::newRow("index value descr") << QByteArray("EN[3]=1#enable") << QByteArray("EN") << QByteArray("3") << 3 << 3 << 1u << QByteArray("enable") << false << false << false;
    // The dollar sign sets the constant flag and is not part of the value: $0x2 reads as
    // hexadecimal 2. The index token keeps the first number as written, 1, while the bounds are
    // sorted to 0 and 1.
    QTest::newRow("range const hex") << QByteArray("MODE[1:0]=$0x2#mode") << QByteArray("MODE") << QByteArray("1") << 0 << 1 << 2u << QByteArray("mode") << true << false << false;
    QTest::newRow("range ascending") << QByteArray("D[0:7]") << QByteArray("D") << QByteArray("0") << 0 << 7 << 0u << QByteArray() << false << false << false;
    // Empty brackets are not the same as no brackets: they set emptyIndex and give the bounds 0
    // and 10000, where a bare name gives 0 and 0.
    QTest::newRow("empty index") << QByteArray("DATA[]") << QByteArray("DATA") << QByteArray() << 0 << 10000 << 0u << QByteArray() << false << false << true;
    // With nothing before the colon the index counts as empty, and the 5 after it does not become
    // the upper bound.
    QTest::newRow("index starting with colon") << QByteArray("X[:5]") << QByteArray("X") << QByteArray() << 0 << 10000 << 0u << QByteArray() << false << false << true;
    QTest::newRow("name index") << QByteArray("REG[HBEN1]") << QByteArray("REG") << QByteArray("HBEN1") << 0 << 0 << 0u << QByteArray() << false << true << false;
    QTest::newRow("x1 is a name") << QByteArray("R[x1]") << QByteArray("R") << QByteArray("x1") << 0 << 0 << 0u << QByteArray() << false << true << false;
    QTest::newRow("negative index") << QByteArray("N[-3]") << QByteArray("N") << QByteArray("-3") << -3 << -3 << 0u << QByteArray() << false << false << false;
    QTest::newRow("bracket and second hash dropped in descr") << QByteArray("A#x]y#z") << QByteArray("A") << QByteArray() << 0 << 0 << 0u << QByteArray("xyz") << false << false << false;
    QTest::newRow("second bracket joins digits") << QByteArray("A[2[3]") << QByteArray("A") << QByteArray("23") << 23 << 23 << 0u << QByteArray() << false << false << false;
    QTest::newRow("value not a number") << QByteArray("A=abc") << QByteArray("A") << QByteArray() << 0 << 0 << 0u << QByteArray() << false << false << false;
    QTest::newRow("value with sign") << QByteArray("A=-1") << QByteArray("A") << QByteArray() << 0 << 0 << 0u << QByteArray() << false << false << false;
    // 4294967296 is 2^32, one more than 32 bits can hold. The value becomes 0 instead of wrapping,
    // and parse still succeeds.
    QTest::newRow("value too large") << QByteArray("A=4294967296") << QByteArray("A") << QByteArray() << 0 << 0 << 0u << QByteArray() << false << false << false;
    QTest::newRow("value max") << QByteArray("A=0xFFFFFFFF") << QByteArray("A") << QByteArray() << 0 << 0 << 0xFFFFFFFFu << QByteArray() << false << false << false;
    // Only a small x marks hexadecimal, so 0X10 yields 0 and not 16.
    QTest::newRow("capital X is decimal") << QByteArray("A=0X10") << QByteArray("A") << QByteArray() << 0 << 0 << 0u << QByteArray() << false << false << false;
    QTest::newRow("blanks kept in name") << QByteArray(" A B ") << QByteArray(" A B ") << QByteArray() << 0 << 0 << 0u << QByteArray() << false << false << false;
    QTest::newRow("huge index saturates") << QByteArray("A[99999999999]") << QByteArray("A") << QByteArray("99999999999") << INT_MAX << INT_MAX << 0u << QByteArray() << false << false << false;
}

void FieldSpecTest::parse()
{
    QFETCH(QByteArray, text);
    FieldSpec f;
    QVERIFY(f.parse(text.constData()));
    QVERIFY(f.isValid());
    // QTEST compares with the column of that name in the current row.
    QTEST(QByteArray(f.name()), "name");
    QTEST(QByteArray(f.index()), "index");
    QTEST(f.low(), "low");
    QTEST(f.high(), "high");
    QTEST(uint(f.value()), "value");
    QTEST(QByteArray(f.description()), "descr");
    QTEST(f.isConstant(), "constant");
    QTEST(f.indexIsName(), "indexIsName");
    QTEST(f.emptyIndex(), "emptyIndex");
    // Holds for descending ranges too: MODE[1:0] arrives as 0 and 1.
    QVERIFY(f.low() <= f.high());
}

void FieldSpecTest::outOfOrder_data()
{
    QTest::addColumn<QByteArray>("text");
    // A separator may not follow one that belongs later in the text. The colon is part of an
    // index, so after # it fails the whole parse instead of joining the description.
    QTest::newRow("colon in description") << QByteArray("A#a:b");
    QTest::newRow("bracket after value") << QByteArray("A=1[2]");
    QTest::newRow("equals in description") << QByteArray("A#x=y");
    QTest::newRow("colon after value") << QByteArray("A=1:2");
}

void FieldSpecTest::outOfOrder()
{
    QFETCH(QByteArray, text);
    FieldSpec f;
    // Has to come before parse. Qt Test also fails the case if the announced message never
    // appears, so this line checks the wording of the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QByteArray("ERROR parsing field " + text).constData());
    QVERIFY(!f.parse(text.constData()));
    QVERIFY(!f.isValid());
}

void FieldSpecTest::emptyTextLeavesTokens()
{
    FieldSpec f;
    QVERIFY(f.parse("KEEP[2]#d"));
    // Empty text fails without a warning and leaves the old name token readable, but the bounds go
    // back to 0: low was 2 after KEEP[2]. Callers must ask isValid before they trust the name.
    QVERIFY(!f.parse(""));
    QVERIFY(!f.isValid());
    QCOMPARE(QByteArray(f.name()), QByteArray("KEEP"));
    QCOMPARE(f.low(), 0);
    QVERIFY(!f.parse(nullptr));
}

void FieldSpecTest::tokenAccess()
{
    FieldSpec f;
    QVERIFY(f.parse("N[1:4]=7#text"));
    QCOMPARE(QByteArray(f.token(0)), QByteArray("N"));
    QCOMPARE(QByteArray(f.token(1)), QByteArray("1"));
    QCOMPARE(QByteArray(f.token(2)), QByteArray("4"));
    QCOMPARE(QByteArray(f.token(3)), QByteArray("7"));
    QCOMPARE(QByteArray(f.token(4)), QByteArray("text"));
    // No token lies outside the five.
    QCOMPARE(QByteArray(f.token(5)), QByteArray());
    // An index outside 0 to 4 gives empty text on either side of the range.
    QCOMPARE(QByteArray(f.token(-1)), QByteArray());
    QVERIFY(f.hasColon());
    QVERIFY(f.hasIndex());
    QVERIFY(f.hasValue());
}

void FieldSpecTest::oversizedTextIsRefused()
{
    const QByteArray text = "A#" + QByteArray(2000, 'x');
    FieldSpec f;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR parsing field A#x+$"));
    QVERIFY(!f.parse(text.constData()));
    // After a refused text the description is empty, not a shortened copy of the 2000 characters.
    QCOMPARE(QByteArray(f.description()), QByteArray());
}

void FieldSpecTest::longTextWithinBufferIsKept()
{
    // 995 characters of tokens plus five terminators fill the buffer exactly.
    const QByteArray name(995, 'n');
    FieldSpec f;
    QVERIFY(f.parse(name.constData()));
    QCOMPARE(QByteArray(f.name()), name);
    // One character more makes 996 + 5 = 1001, which no longer fits and is refused.
    const QByteArray tooLong(996, 'n');
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR parsing field n+$"));
    QVERIFY(!f.parse(tooLong.constData()));
}

QTEST_GUILESS_MAIN(FieldSpecTest)
#include "FieldSpecTest.moc"
