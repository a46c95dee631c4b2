/*
 * Fills a KeyValueList from text and reads the entries back as integers, booleans, bytes, text and
 * doubles. The list keeps a current value: a successful typed read moves it, a failed one leaves
 * it, and toIntPrefixed works on it. The typed readers return whether the key exists, not whether
 * its text could be converted; unreadable text still returns true and stores a zero or false.
 */
#include <QtTest>

#include "register/KeyValueList.h"

class KeyValueListTest : public QObject
{
    Q_OBJECT
private slots:
    void parse();
    void valueInt_data();
    void valueInt();
    void toIntPrefixedBase_data();
    void toIntPrefixedBase();
    void valueBool_data();
    void valueBool();
    void bytesAndText();
    void missingKeys();
    void doubles();
};

void KeyValueListTest::parse()
{
    KeyValueList list("a=1; b = 0x10 ;c;d=e=f;a=2", ";", "=");
    // Counts accepted pairs, not keys: a, b and the second a make 3. The item c has no separator
    // and d=e=f has two, so both are dropped, and the later a replaces the earlier one.
    QCOMPARE(list.parse("a=1; b = 0x10 ;c;d=e=f;a=2"), 3);
    QCOMPARE(list.keys(), (QStringList{"a", "b"}));
    QCOMPARE(list.value("a"), QString("2"));
    QCOMPARE(list.value("b"), QString("0x10"));
    QVERIFY(!list.contains("c"));
    QVERIFY(!list.contains("A"));
    KeyValueList other("x:1|y:2", "|", ":");
    QCOMPARE(other.keys(), (QStringList{"x", "y"}));
    // Empty separators leave the list without entries.
    KeyValueList noSeparator("a=1", "", "");
    QVERIFY(noSeparator.keys().isEmpty());
}

void KeyValueListTest::valueInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("hex") << "0x10" << 16;
    QTest::newRow("binary") << "0b101" << 5;
    // Only the small x is a prefix here, unlike toIntPrefixed with base 0, which reads 0X1f as 31.
    QTest::newRow("capital X") << "0X10" << 0;
    QTest::newRow("decimal") << "-42" << -42;
    QTest::newRow("trailing letters") << "12ab" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("bad binary") << "0b102" << 0;
    // Qt's integer reader stops at a zero character; the digits before it are no number.
    QTest::newRow("NUL inside") << (QString("12") + QChar(0) + "x") << 0;
    QTest::newRow("NUL inside hex") << (QString("0x1") + QChar(0) + "F") << 0;
}

void KeyValueListTest::valueInt()
{
    QFETCH(QString, text);
    KeyValueList list("k=" + text);
    // No row expects 99, so an output that was not written fails the comparison.
    int signedValue = 99;
    QVERIFY(list.valueInt("k", &signedValue));
    QTEST(signedValue, "expected");
    unsigned unsignedValue = 99;
    QVERIFY(list.valueInt("k", &unsignedValue));
    // Cast back to int so that a negative row such as -42 survives the trip through unsigned.
    QTEST(int(unsignedValue), "expected");
}

void KeyValueListTest::toIntPrefixedBase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("base 0 capital X") << "0X1f" << 0 << 31 << true;
    // Base 0 takes the base from the prefix as C does: 010 is octal 8, and 09 fails because 9 is
    // no octal digit.
    QTest::newRow("base 0 octal") << "010" << 0 << 8 << true;
    QTest::newRow("base 0 decimal") << "-12" << 0 << -12 << true;
    QTest::newRow("base 0 bad octal") << "09" << 0 << 0 << false;
    QTest::newRow("base 0 binary prefix") << "0b11" << 0 << 3 << true;
    QTest::newRow("base 16") << "ff" << 16 << 255 << true;
    QTest::newRow("base 36") << "z" << 36 << 35 << true;
    QTest::newRow("base 2 bad digit") << "102" << 2 << 0 << false;
    QTest::newRow("base 1 refused") << "1" << 1 << 0 << false;
    QTest::newRow("base 37 refused") << "1" << 37 << 0 << false;
    QTest::newRow("negative base refused") << "0x10" << -16 << 0 << false;
    // Empty text counts as a successful read of 0.
    QTest::newRow("empty") << "" << 16 << 0 << true;
}

void KeyValueListTest::toIntPrefixedBase()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(int, expected);
    QFETCH(bool, ok);
    KeyValueList list("k=" + text);
    // Makes k the current value, which toIntPrefixed reads next; without this call it would
    // convert something else.
    QVERIFY(list.valueText("k"));
    // Starts as the opposite of the expected flag, so the call has to set it.
    bool read = !ok;
    QCOMPARE(list.toIntPrefixed(base, &read), expected);
    QCOMPARE(read, ok);
}

void KeyValueListTest::valueBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("1") << "1" << true;
    // Whole numbers other than 0 are true, but 1x is not a number and gives false.
    QTest::newRow("12") << "12" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1x") << "1x" << false;
    QTest::newRow("NUL inside") << (QString("1") + QChar(0) + "9") << false;
    QTest::newRow("empty") << "" << false;
}

void KeyValueListTest::valueBool()
{
    QFETCH(QString, text);
    KeyValueList list("k=" + text);
    QFETCH(bool, expected);
    bool out = !expected;
    QVERIFY(list.valueBool("k", &out));
    QCOMPARE(out, expected);
}

void KeyValueListTest::bytesAndText()
{
    KeyValueList list("h=0A FF 1;t= some text ");
    QByteArray bytes;
    QVERIFY(list.valueBytes("h", &bytes));
    // Blanks are dropped first, leaving the five digits 0AFF1. An odd count is filled with a zero
    // at the front, giving 00 AF F1.
    QCOMPARE(bytes, QByteArray("\x00\xAF\xF1", 3));
    // The cleaned digits, not the original text, become the current value.
    QCOMPARE(list.currentValue(), QString("0AFF1"));
    QString text;
    QVERIFY(list.valueText("t", &text));
    QCOMPARE(text, QString("some text"));
    KeyValueList junk("h=zz1g2");
    QVERIFY(junk.valueBytes("h", &bytes));
    // Characters that are no hex digits are skipped, so 1 and 2 join into one byte.
    QCOMPARE(bytes, QByteArray("\x12", 1));
}

void KeyValueListTest::missingKeys()
{
    KeyValueList list("a=1;b=2");
    // An unknown key returns the current value, which is the whole input text as long as nothing
    // has been read.
    QCOMPARE(list.value("missing"), QString("a=1;b=2"));
    int out = 7;
    QVERIFY(list.valueInt("b", &out));
    QCOMPARE(out, 2);
    // A failed read touches neither the output nor the current value, so both stay at 2.
    QVERIFY(!list.valueInt("missing", &out));
    QCOMPARE(out, 2);
    QCOMPARE(list.currentValue(), QString("2"));
    QCOMPARE(list.value("missing"), QString("2"));
    // The output pointer may be left out; the call then just selects the entry.
    QVERIFY(list.valueInt("a"));
    QCOMPARE(list.currentValue(), QString("1"));
}

void KeyValueListTest::doubles()
{
    KeyValueList list("a=1.5e3;b=1,5;c=inf;d=-0.25;e=1,000");
    double d = 0;
    QVERIFY(list.valueDouble("a", &d));
    QCOMPARE(d, 1500.0);
    QVERIFY(list.valueDouble("b", &d));
    // The comma is no decimal point, and the result is 0, not 1 or 1.5.
    QCOMPARE(d, 0.0);
    QVERIFY(list.valueDouble("c", &d));
    QCOMPARE(d, 0.0);
    QVERIFY(list.valueDouble("d", &d));
    QCOMPARE(d, -0.25);
    // A group separator is no part of a number in C notation.
    QVERIFY(list.valueDouble("e", &d));
    QCOMPARE(d, 0.0);
}

QTEST_GUILESS_MAIN(KeyValueListTest)
#include "KeyValueListTest.moc"
