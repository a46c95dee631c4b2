/*
 * Pins down how Variable stores, limits, signals and parses values, and how VariableTransfer maps
 * one typed value to another, with exact expected results. The two meet in the typed text, a type
 * letter followed by the value, such as "i12" or "sab": toTypedText() and fromTypedText() convert
 * it, and the transfer table holds its entries in that form. Tests with many cases take their rows
 * from the slot of the same name ending in _data, which Qt Test calls first. Each test builds its
 * own objects, so no variable's state passes from one to the next.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "register/Variable.h"
#include "register/VariableTransfer.h"

class VariableTest : public QObject
{
    Q_OBJECT
private slots:
    void limits_data();
    void limits();
    void updateModes_data();
    void updateModes();
    void bytes();
    void typeOnFirstWrite();
    void toTypedText_data();
    void toTypedText();
    void fromTypedText_data();
    void fromTypedText();
    void description_data();
    void description();
    void descriptionAttributes();
    void assignment();
    void operators();
    void resetAndConstructors();
    void transferTable();
    void transferParsing_data();
    void transferParsing();
    void translation();
};

void VariableTest::limits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("minimum") << 0.0 << true;
    QTest::newRow("maximum") << 1.0 << true;
    QTest::newRow("above") << 1.0000001 << false;
    QTest::newRow("below") << -0.5 << false;
    QTest::newRow("nan") << std::nan("") << false;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
}

// Both limits are inclusive, and a refused write leaves the old value in place.
void VariableTest::limits()
{
    QFETCH(double, value);
    QFETCH(bool, accepted);
    Variable v(0, "ENABLECHIP", "Device Enable signal control", 0, 1);
    QCOMPARE(v.type(), Variable::Integer);
    QSignalSpy updates(&v, &Variable::signal_updateSet);
    QCOMPARE(v.setValue(value), accepted);
    if (!accepted)
        QCOMPARE(v.value(), 0.0);
    // Writing 0.0 is accepted but equals the start value, so it sends no signal; 1.0 is the one
    // row that does.
    QCOMPARE(updates.count(), accepted && value != 0.0 ? 1 : 0);

    // Without given limits the bounds are the lowest and highest finite double, so -0.5 passes
    // here while NaN and infinity are still refused.
    Variable unlimited;
    QCOMPARE(unlimited.setValue(value), bool(std::isfinite(value)));
    Variable readOnly(0, "R", "", 0, 1);
    readOnly.setReadOnly(true);
    // Read-only comes before the range: even 0.0 and 1.0, which fit the limits, are refused.
    QVERIFY(!readOnly.setValue(value));
    QVERIFY(!readOnly.setBytes("x"));
}

// The variable starts at 5 with limits 0 to 10. Mode 2 signals when the stored value changes, mode
// 1 on each attempt, even a refused one, and modes 0 and 7 stay silent. The return value doesn't
// depend on the mode.
void VariableTest::updateModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("updates");
    QTest::newRow("mode 2 same") << 2 << 5.0 << true << 0;
    QTest::newRow("mode 2 different") << 2 << 6.0 << true << 1;
    QTest::newRow("mode 2 refused") << 2 << 100.0 << false << 0;
    QTest::newRow("mode 1 same") << 1 << 5.0 << true << 1;
    QTest::newRow("mode 1 refused") << 1 << 100.0 << false << 1;
    QTest::newRow("mode 0 different") << 0 << 6.0 << true << 0;
    QTest::newRow("mode 7 different") << 7 << 6.0 << true << 0;
}

void VariableTest::updateModes()
{
    QFETCH(int, mode);
    QFETCH(double, value);
    Variable v(5, "V", "d", 0, 10);
    v.setUpdateMode(mode);
    QSignalSpy updates(&v, &Variable::signal_updateSet);
    QTEST(v.setValue(value), "accepted");
    QTEST(int(updates.count()), "updates");
    for (const QList<QVariant>& args : updates)
        QCOMPARE(args.at(0).toString(), QString("V"));
}

// Bytes follow the same modes as numbers. Under the default mode 2 the repeated "abc" returns true
// but leaves the count at 1; after the switch to mode 1 the repeated "abcd" is signalled too.
void VariableTest::bytes()
{
    Variable v;
    v.setName("B");
    QSignalSpy updates(&v, &Variable::signal_updateSet);
    QVERIFY(v.setBytes("abc"));
    QCOMPARE(v.type(), Variable::Bytes);
    QVERIFY(v.setBytes("abc"));
    QCOMPARE(updates.count(), 1);
    QVERIFY(v.setBytes("abcd"));
    QCOMPARE(updates.count(), 2);
    v.setUpdateMode(1);
    QVERIFY(v.setBytes("abcd"));
    QCOMPARE(updates.count(), 3);
}

// An unset variable takes its type from the overload of its first write: the literal 3 is an int
// and gives Integer, 3.0 is a double and gives Real.
void VariableTest::typeOnFirstWrite()
{
    Variable i;
    QVERIFY(i.setValue(3));
    QCOMPARE(i.type(), Variable::Integer);
    Variable d;
    QVERIFY(d.setValue(3.0));
    QCOMPARE(d.type(), Variable::Real);
    // Integers are stored unrounded; only the typed text truncates.
    Variable t(0, "T", "");
    QVERIFY(t.setValue(2.7));
    QCOMPARE(t.value(), 2.7);
    QCOMPARE(Variable::toTypedText(t), QString("i2"));
}

// Real uses six decimals and an exponent, Integer cuts toward zero and clamps to the int range, so
// 1e12 becomes 2147483647. Unset gives an empty text even when a value is stored.
void VariableTest::toTypedText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("real") << int(Variable::Real) << 1500.0 << QByteArray() << "f1.500000E+03";
    QTest::newRow("real negative small") << int(Variable::Real) << -0.00025 << QByteArray() << "f-2.500000E-04";
    QTest::newRow("integer truncates") << int(Variable::Integer) << -2.7 << QByteArray() << "i-2";
    QTest::newRow("integer saturates") << int(Variable::Integer) << 1e12 << QByteArray() << "i2147483647";
    QTest::newRow("integer nan") << int(Variable::Integer) << std::nan("") << QByteArray() << "i0";
    // The explicit length 5 is needed; without it the QByteArray constructor would itself stop at
    // the zero, and the cut in toTypedText() would go untested.
    QTest::newRow("bytes cut at nul") << int(Variable::Bytes) << 0.0 << QByteArray("ab\0cd", 5) << "sab";
    QTest::newRow("bytes latin1") << int(Variable::Bytes) << 0.0 << QByteArray("\xE9", 1) << QString("s") + QChar(0xE9);
    QTest::newRow("unset") << int(Variable::Unset) << 4.0 << QByteArray() << "";
}

void VariableTest::toTypedText()
{
    QFETCH(int, type);
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    Variable v;
    v.setValue(value);
    v.setBytes(bytes);
    // The type is set last because a first write to an unset variable picks one itself and would
    // override the type of the row.
    v.setType(Variable::Type(type));
    QTEST(Variable::toTypedText(v), "text");
}

// The first letter picks the type and the rest is the value. A text shorter than two characters or
// with an unknown letter gives Unset, while a known letter with an unreadable number keeps its
// type and gets 0.
void VariableTest::fromTypedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("bytes") << "sstatus" << int(Variable::Bytes) << 0.0 << QByteArray("status");
    QTest::newRow("integer") << "i12" << int(Variable::Integer) << 12.0 << QByteArray();
    QTest::newRow("real") << "f1.5E+03" << int(Variable::Real) << 1500.0 << QByteArray();
    QTest::newRow("unknown letter") << "x5" << int(Variable::Unset) << 0.0 << QByteArray();
    QTest::newRow("single letter") << "i" << int(Variable::Unset) << 0.0 << QByteArray();
    QTest::newRow("empty") << "" << int(Variable::Unset) << 0.0 << QByteArray();
    QTest::newRow("integer not a number") << "iabc" << int(Variable::Integer) << 0.0 << QByteArray();
    // Qt's integer reader stops at a zero character; the digits before it are no number.
    QTest::newRow("integer with a NUL inside") << (QString("i5") + QChar(0) + "x") << int(Variable::Integer)
                                               << 0.0 << QByteArray();
    QTest::newRow("real not finite") << "finf" << int(Variable::Real) << 0.0 << QByteArray();
    QTest::newRow("real comma") << "f1,5" << int(Variable::Real) << 0.0 << QByteArray();
    QTest::newRow("real group separator") << "f1,000" << int(Variable::Real) << 0.0 << QByteArray();
}

void VariableTest::fromTypedText()
{
    QFETCH(QString, text);
    const Variable v = Variable::fromTypedText(text);
    QTEST(int(v.type()), "type");
    QTEST(v.value(), "value");
    QTEST(v.bytes(), "bytes");
}

// Rows without a value expect Real and the full double range, the defaults a named variable gets.
// A value that is no plain finite number isn't dropped: it is kept as text and the type becomes
// Bytes.
void VariableTest::description_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QByteArray>("bytes");

    const double lo = std::numeric_limits<double>::lowest();
    const double hi = std::numeric_limits<double>::max();
    QTest::newRow("chip window") << "@variable=ENABLECHIP @value=0 @min=0 @max=1" << "ENABLECHIP" << int(Variable::Real) << 0.0 << 0.0 << 1.0 << false << QByteArray();
    QTest::newRow("type after name") << "@variable=A @value=3 @type=integer" << "A" << int(Variable::Integer) << 3.0 << lo << hi << false << QByteArray();
    // Order matters: naming the variable sets the type back to Real, so a type given before the
    // name is lost. The row above has the same pieces with the type last and gets Integer.
    QTest::newRow("type before name") << "@type=integer @variable=A @value=3" << "A" << int(Variable::Real) << 3.0 << lo << hi << false << QByteArray();
    QTest::newRow("hex value is bytes") << "@name=H @value=0x10" << "H" << int(Variable::Bytes) << 0.0 << lo << hi << false << QByteArray("0x10");
    // The bare key means true; with a value, the rows below expect false for 0, for a word and for
    // a 1 followed by a zero character.
    QTest::newRow("readonly alone") << "@variable=R @readonly" << "R" << int(Variable::Real) << 0.0 << lo << hi << true << QByteArray();
    QTest::newRow("readonly 0") << "@variable=R @readonly=0" << "R" << int(Variable::Real) << 0.0 << lo << hi << false << QByteArray();
    QTest::newRow("readonly word") << "@variable=R @readonly=yes" << "R" << int(Variable::Real) << 0.0 << lo << hi << false << QByteArray();
    QTest::newRow("readonly with a NUL inside") << (QString("@variable=R @readonly=1") + QChar(0) + "x") << "R" << int(Variable::Real) << 0.0 << lo << hi << false << QByteArray();
    // An unreadable limit becomes 0 instead of keeping its default, so this variable can hold
    // nothing but 0.
    QTest::newRow("bad limits are 0") << "@variable=L @min=low @max=x" << "L" << int(Variable::Real) << 0.0 << 0.0 << 0.0 << false << QByteArray();
    QTest::newRow("value keeps equals") << "@variable=E @value=a=b" << "E" << int(Variable::Bytes) << 0.0 << lo << hi << false << QByteArray("a=b");
    QTest::newRow("type string") << "@variable=S @type=string" << "S" << int(Variable::Bytes) << 0.0 << lo << hi << false << QByteArray();
    QTest::newRow("unknown type word") << "@variable=S @type=float" << "S" << int(Variable::Real) << 0.0 << lo << hi << false << QByteArray();
    QTest::newRow("grouped value is bytes") << "@variable=G @value=1,000" << "G" << int(Variable::Bytes) << 0.0 << lo << hi << false << QByteArray("1,000");
    QTest::newRow("grouped limits are 0") << "@variable=G @min=1,000 @max=2,000,000" << "G" << int(Variable::Real) << 0.0 << 0.0 << 0.0 << false << QByteArray();
    QTest::newRow("infinite value is bytes") << "@variable=I @value=inf" << "I" << int(Variable::Bytes) << 0.0 << lo << hi << false << QByteArray("inf");
    QTest::newRow("blanks around") << "  @variable=N  @value= 2.5 " << "N" << int(Variable::Real) << 2.5 << lo << hi << false << QByteArray();
}

void VariableTest::description()
{
    QFETCH(QString, text);
    Variable v;
    QSignalSpy updates(&v, &Variable::signal_updateSet);
    v.parseDescription(text);
    QTEST(v.name(), "name");
    QTEST(int(v.type()), "type");
    QTEST(v.value(), "value");
    QTEST(v.minimum(), "minimum");
    QTEST(v.maximum(), "maximum");
    QTEST(v.isReadOnly(), "readOnly");
    QTEST(v.bytes(), "bytes");
    // Parsing sets name, value and limits without a signal, even where the value differs from the
    // initial 0.
    QCOMPARE(updates.count(), 0);
}

// Pieces are split at '@', and those with a key the variable doesn't know are kept as attributes.
// Text before the first '@' counts as a key without a value. Keys are case-sensitive, so "Min" is
// stored as an attribute and the minimum keeps its default, and a repeated key keeps its place but
// takes the later value.
void VariableTest::descriptionAttributes()
{
    Variable v("lead @variable=A @foo=1 @Min=3 @descr=the text @foo=2 @tr=sHIGH::i1 @tr=sLOW::i0");
    QCOMPARE(v.attributeKeys(), (QStringList{"lead", "foo", "Min"}));
    QCOMPARE(v.attribute("foo"), QString("2"));
    // A key without a value and an absent key both read as an empty string; attributeKeys() is
    // what tells them apart.
    QCOMPARE(v.attribute("lead"), QString());
    QCOMPARE(v.attribute("absent"), QString());
    // The key must stand directly before its '='.
    Variable spaced("@variable = N");
    QCOMPARE(spaced.name(), QString());
    QCOMPARE(spaced.attributeKeys(), QStringList{"variable = N"});
    QCOMPARE(v.minimum(), std::numeric_limits<double>::lowest());
    QCOMPARE(v.description(), QString("the text"));
    QVERIFY(v.hasTransfer());
    // The first table is kept.
    QCOMPARE(v.transfer()->keys(false), QStringList{"HIGH"});
    // A variable that already has a table doesn't take over another, so ownership stays with the
    // caller, who has to delete it.
    VariableTransfer* second = new VariableTransfer("sX::i2");
    v.setTransfer(second);
    QVERIFY(v.transfer() != second);
    delete second;
}

// Assignment takes over value, limits, read-only flag and description, but the target keeps its
// own name and attributes.
void VariableTest::assignment()
{
    Variable source(7, "SRC", "source", 0, 10);
    source.setReadOnly(true);
    Variable target;
    target.setName("DST");
    target.setAttribute("k", "v");
    QSignalSpy updates(&target, &Variable::signal_updateSet);
    target = source;
    QCOMPARE(target.name(), QString("DST"));
    QCOMPARE(target.value(), 7.0);
    QCOMPARE(target.maximum(), 10.0);
    QVERIFY(target.isReadOnly());
    QCOMPARE(target.description(), QString("source"));
    QCOMPARE(target.attribute("k"), QString("v"));
    // The target is read-only by now and the value is the same 7, yet assignment still goes
    // through and signals again, unlike setValue() in mode 2. The signal carries the target's
    // name.
    target = source;
    QCOMPARE(updates.count(), 2);
    QCOMPARE(updates.at(1).at(0).toString(), QString("DST"));

    // Copy construction leaves the name empty, so a copy can't be mistaken for its source in
    // signals.
    const Variable copy(source);
    QCOMPARE(copy.name(), QString());
    QCOMPARE(copy.value(), 7.0);
    QVERIFY(copy.isReadOnly());
    QVERIFY(!copy.hasTransfer());
}

// The compound operators write through the same limit check as setValue(), so a result out of
// range leaves the old value: 2 + 3 - 1 = 4, times 2 is 8, and the next doubling is refused.
void VariableTest::operators()
{
    Variable v(2, "V", "", 0, 10);
    v += 3.0;
    QCOMPARE(v.value(), 5.0);
    v -= 1.0;
    v *= 2.0;
    QCOMPARE(v.value(), 8.0);
    v *= 2.0;   // 16 is above the maximum: refused
    QCOMPARE(v.value(), 8.0);
    v /= 4.0;
    QCOMPARE(v.value(), 2.0);
    v /= 0.0;   // infinity is above the maximum
    QCOMPARE(v.value(), 2.0);
    QVERIFY(v == 2.0);
    QVERIFY(v > 1.0 && v < 3.0);
    Variable w(2, "W", "");
    // Comparison goes by value: names and limits differ here, but both hold 2.
    QVERIFY(v == w);
    w = 3;
    QVERIFY(v != w);
    Variable b;
    b.setBytes("x");
    // Plain assignment doesn't change a type already set. A number assigned to a Bytes variable is
    // ignored, as are bytes assigned to the Integer variable n below.
    b = 5;
    QCOMPARE(b.value(), 0.0);
    b = QByteArray("y");
    QCOMPARE(b.bytes(), QByteArray("y"));
    Variable n;
    n = 4;
    QCOMPARE(n.type(), Variable::Integer);
    n = QByteArray("z");
    QVERIFY(n.bytes().isEmpty());
    Variable nanVar;
    nanVar.setValue(1.0);
    QVERIFY(!(nanVar == std::nan("")));
}

// reset() clears value, type, name, limits, read-only flag, table and update mode, but keeps the
// description and the attributes. The update mode is moved to 1 first, since the default 2 would
// pass the check even if reset() left it alone.
void VariableTest::resetAndConstructors()
{
    Variable real(1.5, "R", "real");
    QCOMPARE(real.type(), Variable::Real);
    Variable v("@variable=A @value=3 @min=1 @max=4 @readonly @tr=i1::i2 @x=y @descr=kept");
    v.setUpdateMode(1);
    v.setBytes("b");
    v.reset();
    QCOMPARE(v.value(), 0.0);
    QCOMPARE(v.name(), QString());
    QVERIFY(v.isUnset());
    QVERIFY(!v.isReadOnly());
    QVERIFY(!v.hasTransfer());
    QCOMPARE(v.updateMode(), 2);
    QCOMPARE(v.minimum(), std::numeric_limits<double>::lowest());
    QCOMPARE(v.description(), QString("kept"));
    QCOMPARE(v.attribute("x"), QString("y"));
}

// Each pair gives two entries, one per direction. The prefix K marks the left side and V the
// right, so the same typed text can stand on both sides without a clash. keys() returns one side
// in the order of the text, without prefix and type letter.
void VariableTest::transferTable()
{
    VariableTransfer t("sHIGH::i1;sLOW::i0");
    QCOMPARE(t.entry("KsHIGH"), QString("Vi1"));
    QCOMPARE(t.entry("Vi1"), QString("KsHIGH"));
    QCOMPARE(t.entry("KsLOW"), QString("Vi0"));
    QCOMPARE(t.entry("Vi0"), QString("KsLOW"));
    QCOMPARE(t.keys(false), (QStringList{"HIGH", "LOW"}));
    QCOMPARE(t.keys(true), (QStringList{"1", "0"}));

    Variable high;
    high.setBytes("HIGH");
    const Variable forward = t.translate(true, high);
    QCOMPARE(forward.type(), Variable::Integer);
    QCOMPARE(forward.value(), 1.0);
    Variable one;
    one.setValue(1);
    const Variable backward = t.translate(false, one);
    QCOMPARE(backward.bytes(), QByteArray("HIGH"));
    // Lookup goes by typed text: Real 1.0 is written "f1.000000E+00", which doesn't match the
    // entry for "i1", so the result is unset although the numbers are equal.
    Variable realOne;
    realOne.setValue(1.0);
    QVERIFY(t.translate(false, realOne).isUnset());

    // Later pairs win on a shared right side.
    VariableTransfer shared("sA::i1;sB::i1");
    Variable a;
    a.setBytes("A");
    QCOMPARE(shared.translate(true, a).value(), 1.0);
    QCOMPARE(shared.translate(false, one).bytes(), QByteArray("B"));
}

void VariableTest::transferParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("firstKey");
    // Both sides are rewritten in the form toTypedText() gives, so "f2.5" is found as
    // "f2.500000E+00" and "i07" as "i7". An entry looked up in its original spelling would be
    // missed.
    QTest::newRow("canonical forms") << "f2.5::i07" << 2 << "Kf2.500000E+00";
    QTest::newRow("blank before type") << " sA::i1" << 0 << "";
    QTest::newRow("no type letter") << "A::1" << 0 << "";
    QTest::newRow("three parts") << "sA::i1::i2" << 0 << "";
    // Empty items between semicolons are skipped, while a malformed item, as in the rows above,
    // adds no entries.
    QTest::newRow("empty items") << ";;sA::i1;" << 2 << "KsA";
    QTest::newRow("leading equals") << "=sA::i1" << 0 << "";
}

void VariableTest::transferParsing()
{
    QFETCH(QString, text);
    VariableTransfer t(text);
    QTEST(t.entryCount(), "entries");
    QFETCH(QString, firstKey);
    // An empty firstKey marks rows that expect no pairs, so there is nothing to look up.
    if (!firstKey.isEmpty())
        QVERIFY(!t.entry(firstKey).isEmpty());
    if (text == "f2.5::i07")
        QCOMPARE(t.entry("Kf2.500000E+00"), QString("Vi7"));
}

// A new pair list replaces the old table instead of adding to it. A text that starts with '=' goes
// to rest() and leaves the pairs as they were.
void VariableTest::translation()
{
    VariableTransfer refill("sA::i1");
    refill.parse("sB::i2");
    QCOMPARE(refill.entryCount(), 2);
    QVERIFY(refill.entry("KsA").isEmpty());
    refill.parse("=rest text");
    QCOMPARE(refill.rest(), QString("rest text"));
    QCOMPARE(refill.entryCount(), 2);

    Variable v("@variable=LEVEL @value=0 @tr=sHIGH::i1;sLOW::i0");
    // ';' ends the description piece only at '@', so the whole table is read.
    QCOMPARE(v.transfer()->keys(false), (QStringList{"HIGH", "LOW"}));
    // The parsed value 0 made the variable Real. The table holds "i1" and "i0", so without Integer
    // the way back in translatedText() would find no entry.
    v.setType(Variable::Integer);
    QVERIFY(v.setTranslated(QString("HIGH")));
    QCOMPARE(v.value(), 1.0);
    QCOMPARE(v.translatedText(), QString("HIGH"));
    // A text absent from the table is still accepted and writes 0, which this table then shows as
    // LOW.
    QVERIFY(v.setTranslated(QByteArray("UNKNOWN")));
    QCOMPARE(v.value(), 0.0);
    QCOMPARE(v.translatedText(), QString("LOW"));
    // Without a table, setTranslated() returns false, and the translated value is unset with an
    // empty text.
    Variable plain;
    QVERIFY(!plain.setTranslated(QString("HIGH")));
    QVERIFY(plain.translated().isUnset());
    QCOMPARE(plain.translatedText(), QString());
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included here, after the
// class.
QTEST_GUILESS_MAIN(VariableTest)
#include "VariableTest.moc"
