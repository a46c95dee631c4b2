/*
 * Checks how Register turns description text into a row of one-bit fields, and how that row can
 * then be looked up, extended and cut. Segments separated by semicolons are either plain, such as
 * A[3]=5#text, or tagged with @ keys, and each adds its bits after those already present unless an
 * index or option says otherwise. Tests parse a text and compare names, values and group numbers
 * from the lowest bit up. Later slots cover read-only and constant bits, signals, and which
 * objects the register holds.
 */
#include <QtTest>

#include "register/Register.h"

namespace {

// Joins one name per bit, lowest first, so a three-bit field shows its name three times and an
// unnamed gap shows as nothing between two commas.
QString names(const Register& r)
{
    QStringList list;
    for (RegisterField* f : r.fields())
        list.append(f->name());
    return list.join(QLatin1Char(','));
}

// Group numbers tell which neighbouring bits belong together; listing them per bit shows both the
// field borders and any renumbering.
QString groups(const Register& r)
{
    QStringList list;
    for (RegisterField* f : r.fields())
        list.append(QString::number(f->group()));
    return list.join(QLatin1Char(','));
}

} // namespace

class RegisterDescriptionTest : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void taggedSegment();
    void registerLevelKeys();
    void readOnlyMarks_data();
    void readOnlyMarks();
    void constants();
    void insertAt();
    void setDescriptionEmitsNothing();
    void keepDescription();
    void removeAndLookup();
    void emptyIndexField();
    void constructors();
};

// Option 0 refuses a repeated name in tagged segments, 1 allows it, 2 places fields at their
// written bit index, and 3 combines both. A false result does not undo earlier work: fields parsed
// before the failing segment stay, which is why the refused rows still list A or EN.
void RegisterDescriptionTest::layout_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("values");   // lsb first
    QTest::addColumn<QString>("groups");

    // EN contributes 1 and MODE contributes 5 as 101, so the bits read 1101 from the lowest up.
    QTest::newRow("tagged example") << "@register=CTRL;@field=EN @value=1 @ADD=0;@field=MODE[2:0] @value=0x5 @descr=mode select @readonly"
                                    << 1 << true << "EN,MODE,MODE,MODE" << "1101" << "0,1,1,1";
    QTest::newRow("plain widths") << "A[3]=5#three bits;B" << 1 << true << "A,A,A,B" << "1010" << "0,0,0,1";
    // Without absolute placement, equal bounds are taken as a width: N[3:3] is three bits wide,
    // not one bit at index 3. The bounds 0 and 1 both give a single bit.
    QTest::newRow("single index is a width") << "N[3:3]" << 1 << true << "N,N,N" << "000" << "0,0,0";
    QTest::newRow("index 0 and 1 are one bit") << "P[0];Q[1];R[0:0]" << 1 << true << "P,Q,R" << "000" << "0,1,2";
    QTest::newRow("range either order") << "H[7:0]=0x81;L[0:7]=1" << 1 << true
                                        << "H,H,H,H,H,H,H,H,L,L,L,L,L,L,L,L" << "1000000110000000" << "0,0,0,0,0,0,0,0,1,1,1,1,1,1,1,1";
    QTest::newRow("name index gives one bit") << "REG[HBEN1]=1" << 1 << true << "REG" << "1" << "0";
    QTest::newRow("register keys only fail") << "@ADD=0" << 1 << false << "" << "" << "";
    QTest::newRow("register key with attribute") << "@register @ADD=0" << 1 << true << "" << "" << "";
    // A truly empty piece between semicolons is ignored, but one holding only a blank stops the
    // parse and returns false.
    QTest::newRow("empty pieces dropped") << "A;;B;" << 1 << true << "A,B" << "00" << "0,1";
    QTest::newRow("blank piece stops") << "A; ;B" << 1 << false << "A" << "0" << "0";
    // A field key with no usable name receives a generated one, an underscore plus a number, here
    // _1 for the second bit. The malformed tagged spec in the next row does the same and still
    // succeeds.
    QTest::newRow("field without value") << "A;@field" << 1 << true << "A,_1" << "00" << "0,1";
    QTest::newRow("bad tagged spec") << "@field=X#a:b" << 1 << true << "_0" << "0" << "0";
    QTest::newRow("out of order plain stops") << "A;B=1[2];C" << 1 << false << "A" << "0" << "0";
    // Plain segments may repeat a name even when option 0 refuses it for tagged ones, and both
    // bits then share group 0.
    QTest::newRow("same name plain allowed") << "EN;EN" << 0 << true << "EN,EN" << "00" << "0,0";
    QTest::newRow("same name tagged refused") << "@field=EN;@field=EN" << 0 << false << "EN" << "0" << "0";
    QTest::newRow("same name tagged allowed") << "@field=EN;@field=EN" << 1 << true << "EN,EN" << "00" << "0,0";
    // Order in the text does not matter here: B goes to bit 0 and A to bits 2 and 3, while bit 1
    // is created as an unnamed gap. The gap gets a group of its own, whereas in the tagged row
    // further down it has group -1.
    QTest::newRow("absolute placement") << "A[3:2]=3;B[0]=1" << 2 << true << "B,,A,A" << "1011" << "0,1,2,2";
    QTest::newRow("absolute tagged negative places nothing") << "@field=X[-2]" << 2 << true << "" << "" << "";
    QTest::newRow("absolute plain negative appends") << "X[-2]" << 2 << true << "X" << "0" << "0";
    QTest::newRow("absolute tagged") << "@field=T[1] @value=1 @k=v" << 3 << true << ",T" << "01" << "-1,0";
    QTest::newRow("too wide refused") << "A;B[200000]" << 1 << false << "A" << "0" << "0";
    QTest::newRow("absolute too far refused") << "B[150000:150000]" << 2 << false << "" << "" << "";
    // Values are limited to 32 bits, so in a 34-bit field the upper two bits stay 0.
    QTest::newRow("value beyond 32 bits") << "W[34]=0xFFFFFFFF" << 1 << true
        << QStringList(34, "W").join(',') << QString(32, '1') + "00" << QStringList(34, "0").join(',');
}

void RegisterDescriptionTest::layout()
{
    QFETCH(QString, description);
    QFETCH(int, options);
    QFETCH(bool, result);
    Register r(0, "R", options);
    // Expected warnings are chosen by words in the row name, so renaming a row can break it. Rows
    // containing "too" are refused for size and do not print the same-name warning.
    if (QByteArray(QTest::currentDataTag()).contains("refused") && !QByteArray(QTest::currentDataTag()).contains("too"))
        QTest::ignoreMessage(QtWarningMsg, "Field already exist or not SameName allowed");
    if (QByteArray(QTest::currentDataTag()).contains("out of order"))
        QTest::ignoreMessage(QtWarningMsg, "ERROR parsing field B=1[2]");
    if (QByteArray(QTest::currentDataTag()).contains("bad tagged"))
        QTest::ignoreMessage(QtWarningMsg, "ERROR parsing field X#a:b");
    QCOMPARE(r.setDescription(description), result);
    QTEST(names(r), "names");
    QTEST(QString::fromLatin1(r.toBitString(true)), "values");
    QTEST(groups(r), "groups");
}

// Each bit of a multi-bit field carries the description, read-only mark and attributes, not just
// the first one. The keys value and descr are consumed by the parser and do not show up among the
// attribute names.
void RegisterDescriptionTest::taggedSegment()
{
    Register r;
    QVERIFY(r.setDescription("@register=CTRL;@field=EN @value=1 @ADD=0;@field=MODE[2:0] @value=0x5 @descr=mode select @readonly"));
    QCOMPARE(r.name(), QString("CTRL"));
    QCOMPARE(r.objectName(), QString("Register.CTRL"));
    QCOMPARE(r.fieldAt(0)->attribute("ADD"), QString("0"));
    QVERIFY(!r.fieldAt(0)->isReadOnly());
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(r.fieldAt(i)->description(), QString("mode select"));
        QVERIFY(r.fieldAt(i)->isReadOnly());
        // A key written without a value is stored as 1.
        QCOMPARE(r.fieldAt(i)->attribute("readonly"), QString("1"));
        QCOMPARE(r.fieldAt(i)->attributeNames(), QStringList{"readonly"});
    }
    // Unlike the per-bit helper above, fieldNames() lists each field once, and maxGroup() is the
    // highest index rather than the number of groups.
    QCOMPARE(r.fieldNames(), (QStringList{"EN", "MODE"}));
    QCOMPARE(r.maxGroup(), 1);
    QVERIFY(r.attributeNames().isEmpty());
}

// Keys before the first @field belong to the register, later ones to that field. The same key can
// behave differently: descr is an ordinary attribute on the register but becomes the description
// of a field, and readonly is listed as an attribute only on the field.
void RegisterDescriptionTest::registerLevelKeys()
{
    Register r;
    QVERIFY(r.setDescription("@register=R @descr=regdesc @readonly @color=red @ADD=7;"
                             "@field=A @descr=fd @color=blue @z=1 @a=2 @readonly=0"));
    QCOMPARE(r.attribute("descr"), QString("regdesc"));
    QCOMPARE(r.attribute("color"), QString("red"));
    QCOMPARE(r.attributeUInt("ADD"), 7u);
    QVERIFY(r.isReadOnly());
    // Keys keep the order in which they were written.
    QCOMPARE(r.attributeNames(), (QStringList{"descr", "color", "ADD"}));
    RegisterField* a = r.fieldAt(0);
    QCOMPARE(a->description(), QString("fd"));
    QCOMPARE(a->attribute("color"), QString("blue"));
    QCOMPARE(a->attributeNames(), (QStringList{"color", "z", "a", "readonly"}));
    QVERIFY(!a->isReadOnly());

    Register notNumber;
    // A word is not a number and counts as 0, so the mark stays off even though the key is
    // present.
    QVERIFY(notNumber.setDescription("@register @readonly=yes"));
    QVERIFY(!notNumber.isReadOnly());
}

// The two marks are independent: marking the register leaves its field writable, and marking the
// field leaves the register unmarked.
void RegisterDescriptionTest::readOnlyMarks_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("fieldReadOnly");
    QTest::addColumn<bool>("registerReadOnly");
    // After the field key the value reads as a signed number, before it as an
    // unsigned one; what does not read whole as a number counts as 0.
    QTest::newRow("field, key alone") << "@field=A @readonly" << true << false;
    QTest::newRow("field, negative") << "@field=A @readonly=-1" << true << false;
    QTest::newRow("field, word") << "@field=A @readonly=yes" << false << false;
    // The NUL is added as a QChar because a string literal would end at it. The text behind it
    // makes the number incomplete, so the leading 1 does not count.
    QTest::newRow("field, NUL inside") << (QString("@field=A @readonly=1") + QChar(0) + "x") << false << false;
    QTest::newRow("register, key alone") << "@register @readonly;@field=A" << false << true;
    QTest::newRow("register, negative") << "@register @readonly=-1;@field=A" << false << false;
    QTest::newRow("register, NUL inside") << (QString("@register @readonly=1") + QChar(0) + "x;@field=A") << false
                                          << false;
}

void RegisterDescriptionTest::readOnlyMarks()
{
    QFETCH(QString, description);
    Register r;
    QVERIFY(r.setDescription(description));
    QCOMPARE(r.size(), 1);
    QTEST(r.fieldAt(0)->isReadOnly(), "fieldReadOnly");
    QTEST(r.isReadOnly(), "registerReadOnly");
}

// A dollar sign before the value in a plain segment makes its bits constant. Ordinary writes then
// leave them alone without reporting failure: setValue returns true while C stays 3.
void RegisterDescriptionTest::constants()
{
    Register r;
    QVERIFY(r.setDescription("C[2]=$3;T @value=$1"));
    QVERIFY(r.fieldAt(0)->isConstant());
    QCOMPARE(r.value("C"), 3u);
    QVERIFY(r.setValue("C", 0));
    QCOMPARE(r.value("C"), 3u);
    r.setUInt(0);
    QCOMPARE(r.value("C"), 3u);
    // Plain segment with a '@' inside is plain: the tagged '$' form applies only to tagged text.
    Register t;
    QVERIFY(t.setDescription("@field=T @value=$1"));
    // In tagged text $1 is not read as a number, so the bit is 0 and remains an ordinary one.
    QCOMPARE(t.value("T"), 0u);
    QVERIFY(!t.fieldAt(0)->isConstant());
    // Toggling and assignment change a constant bit; setValue does not.
    RegisterField* c = r.fieldAt(0);
    c->setValue(false);
    QVERIFY(c->value());
    c->toggle();
    QVERIFY(!c->value());
    *c = 5u;
    QVERIFY(c->value());
}

// Each segment is inserted at the given index in turn, so at index 0 the later B ends up in front
// of A. Groups are renumbered to follow the new positions, and an index past the end appends.
void RegisterDescriptionTest::insertAt()
{
    Register r;
    QVERIFY(r.setDescription("Z"));
    QVERIFY(r.parseDescription("A[2]=1;B", 0));
    QCOMPARE(names(r), QString("B,A,A,Z"));
    QCOMPARE(QString::fromLatin1(r.toBitString(true)), QString("0100"));
    QCOMPARE(groups(r), QString("0,1,1,2"));
    QVERIFY(r.parseDescription("Q", 99));
    QCOMPARE(names(r), QString("B,A,A,Z,Q"));
}

// Parsing blocks signals for its duration and then restores the earlier state, so a register
// blocked by the caller must not be unblocked. addField, in contrast, signals once per call, also
// when it fails on a blank text.
void RegisterDescriptionTest::setDescriptionEmitsNothing()
{
    Register r;
    QSignalSpy changed(&r, &Register::changed);
    QVERIFY(r.setDescription("A;B"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!r.signalsBlocked());
    QVERIFY(r.addField("C", -1));
    QCOMPARE(changed.count(), 1);
    QTest::ignoreMessage(QtDebugMsg, "ERROR:  ");
    QVERIFY(!r.addField("  ", -1));
    QCOMPARE(changed.count(), 2);
    // A blocked register stays blocked.
    r.blockSignals(true);
    QVERIFY(r.setDescription("D"));
    QVERIFY(r.signalsBlocked());
}

// The source text is retained only with KeepDescription; otherwise description() is empty even
// though the fields were built.
void RegisterDescriptionTest::keepDescription()
{
    Register kept(0, "K", Register::SameNameAllowed | Register::KeepDescription);
    kept.setDescription("A;B");
    QCOMPARE(kept.description(), QString("A;B"));
    Register notKept(0, "N", Register::SameNameAllowed);
    notKept.setDescription("A;B");
    QCOMPARE(notKept.description(), QString());
}

void RegisterDescriptionTest::removeAndLookup()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("A[2];B;C"));
    // Indexes count bits, not fields: A occupies 0 and 1, so B is at 2.
    QCOMPARE(r.indexOf("B"), 2);
    QVERIFY(r.contains("C"));
    QCOMPARE(r.indexOfField(r.fieldAt(3)), 3);
    QCOMPARE(r.indexOfField(nullptr), -1);
    QCOMPARE(r.fieldAt(4), nullptr);
    QCOMPARE(r.fieldAt(-1), nullptr);
    // The text must match the printed message exactly, including its two blanks before "not
    // found".
    QTest::ignoreMessage(QtDebugMsg, "Register.bit(X) -  not found");
    QCOMPARE(r.bit("X"), nullptr);

    QSignalSpy changed(&r, &Register::changed);
    r.removeField("B");
    QCOMPARE(names(r), QString("A,A,C"));
    QCOMPARE(changed.count(), 1);
    // This field lives on the stack, so deleting it through the register would be an error;
    // removal has to check membership first.
    RegisterField stranger("S");
    r.removeField(&stranger);   // not ours: nothing deleted, still signalled
    QCOMPARE(r.size(), 3);
    QCOMPARE(changed.count(), 2);

    RegisterField* extra = new RegisterField("E");
    r.insertField(extra, 1);
    // A second insertion of a held field neither moves nor repeats it. Two entries for one object
    // would make a later removal leave a dangling pointer behind.
    r.insertField(extra, 0);    // already held: not taken twice
    QCOMPARE(names(r), QString("A,E,A,C"));
    r.resize(6);
    QCOMPARE(names(r), QString("A,E,A,C,_,_"));
    // resize() only grows: new bits are added at the top with the name _, and a smaller size is
    // ignored. Emptying the register takes clear().
    r.resize(2);
    QCOMPARE(r.size(), 6);
    r.clear();
    QVERIFY(r.isEmpty());
    QCOMPARE(r.maxGroup(), 0);
}

// Empty brackets are not treated as a missing index: they give a field of 10001 bits, with the
// value placed from its lowest bit.
void RegisterDescriptionTest::emptyIndexField()
{
    Register r;
    QVERIFY(r.setDescription("D[]=1"));
    QCOMPARE(r.size(), 10001);
    QCOMPARE(r.value("D"), 1u);
}

// A number as first argument creates that many bits named _, while a text is parsed as a
// description; the name follows in both forms.
void RegisterDescriptionTest::constructors()
{
    Register sized(4, "S", 5);
    QCOMPARE(names(sized), QString("_,_,_,_"));
    QCOMPARE(sized.options(), 5);
    QCOMPARE(sized.updateMode(), 1);
    QCOMPARE(sized.objectName(), QString("Register.S"));
    Register described("A[2]=3", "D");
    QCOMPARE(described.name(), QString("D"));
    QCOMPARE(described.value("A"), 3u);
    Register* doomed = new Register;
    // The spy keeps its own record of emissions, so it can still be read after the register is
    // deleted, which is when removed is raised.
    QSignalSpy removed(doomed, &Register::removed);
    delete doomed;
    QCOMPARE(removed.count(), 1);
}

QTEST_GUILESS_MAIN(RegisterDescriptionTest)
#include "RegisterDescriptionTest.moc"
