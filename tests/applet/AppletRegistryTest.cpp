// Item registry, script names (set/get), functions, the transfer guard and
// the message boxes of the applet base.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "applet/AppletFixture.h"
#include "applet/AppletItem.h"
#include "applet/FunctionHelp.h"
#include "shell/Globals.h"


// Checks how an applet keeps registers and variables under script names, by calling the fixture
// and comparing the model, the recorded transfers and the captured messages. A new TestApplet and
// MessageCapture are made before a test function or data row and deleted after it, so no row sees
// values left by another. The expected numbers rest on the fixture's two items: CTRL, a 16-bit
// register, and LEVEL, a variable. The global flags interactiveMode and dontUpdateUi are shared
// with the code under test and are put back between rows.
class AppletRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
    // Columns reach the test through QFETCH by name and type, so both slots must change together.
    void setByName_data();
    void setByName();
    void getByName_data();
    void getByName();
    void itemNameOf_data();
    void itemNameOf();

    void addItems();
    void placeholderTakeOver();
    void registerSizeCheck_data();
    void registerSizeCheck();
    void removedRegisterLeavesRegistry();

    void invokeFunction_data();
    void invokeFunction();
    void transferGuard();
    void functionHelpHtml_data();
    void functionHelpHtml();

    void boxesAsLogLines_data();
    void boxesAsLogLines();
    void warningAnswerTurnsNextCriticalIntoLogLine();

private:
    TestApplet* applet = nullptr;
    MessageCapture* capture = nullptr;
};

// Runs before a test function and again for each data row. If the QVERIFY fails, the test body is
// skipped but cleanup() still runs, so capture has to be null at that moment.
void AppletRegistryTest::init()
{
    // Both globals outlive the applet, and boxesAsLogLines() changes interactiveMode, so they get
    // their values before a new applet is built.
    interactiveMode = true;
    dontUpdateUi = false;
    applet = new TestApplet;
    QVERIFY(applet->init());
    // Made after applet->init(), so messages from the applet's own set-up stay out of the traces
    // that the rows compare.
    capture = new MessageCapture;
}

void AppletRegistryTest::cleanup()
{
    delete capture;
    // Without this, an init() that fails before making a new capture would leave the old address
    // here, and the next cleanup() would delete it a second time.
    capture = nullptr;
    delete applet;
    applet = nullptr;
    interactiveMode = true;
    dontUpdateUi = false;
}

// A row states what set() returns, what the register and the variable hold afterwards, and the
// failure trace if one is expected. Both items start at 0, so a refused row expects 0 in each,
// which shows that a failed set changed nothing.
void AppletRegistryTest::setByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("reg");
    QTest::addColumn<double>("var");
    QTest::addColumn<QString>("trace");

    const QString none;
    QTest::newRow("field") << "CTRL[EN]" << QVariant(1u) << true << 0x0001u << 0.0 << none;
    // MODE starts at bit 1: 5 is binary 101, and shifted left by one it becomes 1010, which is
    // 0x000A.
    QTest::newRow("multi-bit field") << "CTRL[MODE]" << QVariant(5) << true << 0x000Au << 0.0 << none;
    QTest::newRow("bit number") << "CTRL[9]" << QVariant(1) << true << 0x0200u << 0.0 << none;
    QTest::newRow("bit range") << "CTRL[15:8]" << QVariant(0xABu) << true << 0xAB00u << 0.0 << none;
    // The bounds may come in either order, and the order does not mirror the bits: 8:15 stores the
    // same 0xAB00 as 15:8.
    QTest::newRow("bit range reversed") << "CTRL[8:15]" << QVariant(0xABu) << true << 0xAB00u << 0.0 << none;
    QTest::newRow("bare register is the whole register") << "CTRL" << QVariant(0x1234u) << true << 0x1234u << 0.0 << none;
    QTest::newRow("empty brackets") << "CTRL[]" << QVariant(0x1234u) << true << 0x1234u << 0.0 << none;
    QTest::newRow("double to register") << "CTRL[DATA]" << QVariant(7.0) << true << 0x0700u << 0.0 << none;
    // A register takes 32 bits: every integer from -2^31 to 2^32-1 (a negative
    // one as its two's complement), never the low bits of a wider one.
    const QString ctrlFail = QStringLiteral("Request fail:  \"CTRL\"");
    const QString dataFail = QStringLiteral("Request fail:  \"CTRL[DATA]\"");
    // As 32 bits -1 is 0xFFFFFFFF, and the 16-bit register keeps the low half, 0xFFFF. The 32-bit
    // rule limits the value handed in; the register's width then decides which bits stay.
    QTest::newRow("int -1 writes all ones") << "CTRL" << QVariant(-1) << true << 0xFFFFu << 0.0 << none;
    QTest::newRow("int64 -1 writes all ones") << "CTRL" << QVariant(qlonglong(-1)) << true << 0xFFFFu << 0.0 << none;
    QTest::newRow("int64 2^32-1") << "CTRL" << QVariant(qlonglong(4294967295LL)) << true << 0xFFFFu << 0.0 << none;
    // In 32-bit two's complement this is 0x80001234. Bit 31 lies beyond CTRL and is dropped
    // without making the call fail, so 0x1234 remains.
    QTest::newRow("int64 near -2^31") << "CTRL" << QVariant(qlonglong(-2147483648LL + 0x1234)) << true << 0x1234u
                                      << 0.0 << none;
    // 0x100000007 ends in 7, so cutting it to 32 bits would store 0x0700 and look like a good
    // write. The row expects a refusal and an unchanged register.
    QTest::newRow("int64 above 2^32-1") << "CTRL[DATA]" << QVariant(qlonglong(0x100000007LL)) << false << 0u << 0.0
                                        << dataFail;
    // One below the lower bound. Cut to 32 bits it would turn into 0x7FFFFFFF, a large positive
    // number.
    QTest::newRow("int64 below -2^31") << "CTRL" << QVariant(qlonglong(-2147483649LL)) << false << 0u << 0.0
                                       << ctrlFail;
    QTest::newRow("uint64 in range") << "CTRL" << QVariant(qulonglong(0x1234u)) << true << 0x1234u << 0.0 << none;
    QTest::newRow("uint64 above 2^32-1") << "CTRL[DATA]" << QVariant(qulonglong(0x100000007ULL)) << false << 0u
                                         << 0.0 << dataFail;
    // A real is rounded as it always was (halves away from zero), then held
    // to the same range.
    QTest::newRow("real half rounds up") << "CTRL[DATA]" << QVariant(2.5) << true << 0x0300u << 0.0 << none;
    QTest::newRow("real -1 writes all ones") << "CTRL" << QVariant(-1.0) << true << 0xFFFFu << 0.0 << none;
    // Rounding comes before the range check: 4294967295.4 becomes 4294967295 and fits, while
    // 4294967295.5 in the next row becomes 4294967296 and is refused.
    QTest::newRow("real rounding to 2^32-1") << "CTRL" << QVariant(4294967295.4) << true << 0xFFFFu << 0.0 << none;
    QTest::newRow("real rounding to 2^32") << "CTRL" << QVariant(4294967295.5) << false << 0u << 0.0 << ctrlFail;
    QTest::newRow("real above 2^32-1") << "CTRL[DATA]" << QVariant(4294967303.0) << false << 0u << 0.0 << dataFail;
    QTest::newRow("real far above") << "CTRL" << QVariant(1e20) << false << 0u << 0.0 << ctrlFail;
    // Halves go away from zero, so -2147483648.5 becomes -2147483649, one below the bound. Plain
    // truncation would have let it pass.
    QTest::newRow("real rounding below -2^31") << "CTRL" << QVariant(-2147483648.5) << false << 0u << 0.0
                                               << ctrlFail;
    // NaN compares false with any number, so a check written as "below the minimum or above the
    // maximum" would let it through to an integer conversion with no defined result.
    QTest::newRow("real not a number") << "CTRL" << QVariant(qQNaN()) << false << 0u << 0.0 << ctrlFail;
    QTest::newRow("real infinite") << "CTRL" << QVariant(qInf()) << false << 0u << 0.0 << ctrlFail;
    // A text reads as an unsigned decimal, as before.
    QTest::newRow("register from number text") << "CTRL[DATA]" << QVariant(QStringLiteral("7")) << true << 0x0700u
                                                << 0.0 << none;
    QTest::newRow("register text above 2^32-1") << "CTRL[DATA]" << QVariant(QStringLiteral("4294967303")) << false
                                                << 0u << 0.0 << dataFail;
    // Text and number differ here: "-1" as text is refused, while the integer -1 fills the
    // register with ones.
    QTest::newRow("register text negative") << "CTRL" << QVariant(QStringLiteral("-1")) << false << 0u << 0.0
                                            << ctrlFail;
    QTest::newRow("variable") << "LEVEL" << QVariant(250.0) << true << 0u << 250.0 << none;
    QTest::newRow("variable from number text") << "LEVEL" << QVariant(QStringLiteral("120")) << true << 0u << 120.0 << none;
    QTest::newRow("variable text no number") << "LEVEL" << QVariant(QStringLiteral("abc")) << false << 0u << 0.0
                                             << "Request fail:  \"LEVEL\"";
    QTest::newRow("register text no number") << "CTRL[EN]" << QVariant(QStringLiteral("x")) << false << 0u << 0.0
                                             << "Request fail:  \"CTRL[EN]\"";
    // A value outside the range is refused and not clamped: LEVEL stays at 0 and does not move to
    // its upper bound.
    QTest::newRow("variable out of range") << "LEVEL" << QVariant(301.0) << false << 0u << 0.0
                                           << "Request fail:  \"LEVEL\"";
    QTest::newRow("unknown field") << "CTRL[NOPE]" << QVariant(1) << false << 0u << 0.0
                                   << "Request fail:  \"CTRL[NOPE]\"";
    QTest::newRow("unknown item") << "NOPE" << QVariant(1) << false << 0u << 0.0 << "Request fail:  \"NOPE\"";
    // The split is made at the last bracket pair, so the item looked for is CTRL[x], which is not
    // registered, and CTRL itself is not touched.
    QTest::newRow("item before last bracket") << "CTRL[x][EN]" << QVariant(1) << false << 0u << 0.0
                                              << "Request fail:  \"CTRL[x][EN]\"";
    QTest::newRow("malformed name") << "1CTRL" << QVariant(1) << false << 0u << 0.0 << "Request fail:  \"1CTRL\"";
    QTest::newRow("empty name") << "" << QVariant(1) << false << 0u << 0.0 << "Request fail:  \"\"";
    // Converted to a number, an invalid QVariant would give 0. LEVEL already holds 0, so the
    // result and the trace are what tell a refusal from a write here.
    QTest::newRow("invalid value") << "LEVEL" << QVariant() << false << 0u << 0.0 << "Request fail:  \"LEVEL\"";
    QTest::newRow("null text value") << "LEVEL" << QVariant(QString()) << false << 0u << 0.0
                                     << "Request fail:  \"LEVEL\"";
}

// Both items are compared in each row, whichever one the name addresses, so a write that spills
// over into the other item is noticed too.
void AppletRegistryTest::setByName()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, result);
    QFETCH(uint, reg);
    QFETCH(double, var);
    QFETCH(QString, trace);

    QCOMPARE(applet->set(name, value), result);
    QCOMPARE(applet->reg->toUInt(true), reg);
    QCOMPARE(applet->var->value(), var);
    // Filtering on the fixed start of the trace keeps unrelated messages from failing the row.
    // Comparing whole lists also catches a failure that is reported twice.
    const QStringList traces = capture->take().filter(QStringLiteral("Request fail"));
    QCOMPARE(traces, trace.isEmpty() ? QStringList() : QStringList{trace});
    // set only changes the model; the hardware write comes from the item's
    // update signal, and the applet is not active here.
    QCOMPARE(applet->transfers, QStringList());
}

// The expected values come from 0xAB0B in the register and 42.0 in the variable, which getByName()
// sets first. In the transfers column "2:CTRL" is one transfer of CTRL in mode 2; an empty list
// means the name was refused before any transfer.
void AppletRegistryTest::getByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("transferOk");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("transfers");
    QTest::addColumn<QString>("trace");

    const QString none;
    QTest::newRow("field") << "CTRL[DATA]" << true << QVariant(0xABu) << QStringList{"2:CTRL"} << none;
    QTest::newRow("bit") << "CTRL[0]" << true << QVariant(1u) << QStringList{"2:CTRL"} << none;
    // 0xAB0B ends in binary 1011, and bits 3 to 1 of that are 101, so the result is 5.
    QTest::newRow("range") << "CTRL[3:1]" << true << QVariant(5u) << QStringList{"2:CTRL"} << none;
    QTest::newRow("bare register") << "CTRL" << true << QVariant(0xAB0Bu) << QStringList{"2:CTRL"} << none;
    QTest::newRow("whole register") << "CTRL[]" << true << QVariant(0xAB0Bu) << QStringList{"2:CTRL"} << none;
    QTest::newRow("last bit") << "CTRL[15]" << true << QVariant(1u) << QStringList{"2:CTRL"} << none;
    QTest::newRow("range to the last bit") << "CTRL[15:8]" << true << QVariant(0xABu) << QStringList{"2:CTRL"}
                                           << none;
    // A selector that names nothing is no value of 0: no read, no value.
    QTest::newRow("missing field") << "CTRL[NOPE]" << true << QVariant() << QStringList()
                                   << "Requested reg fail : \"CTRL[NOPE]\"";
    QTest::newRow("bit beyond the register") << "CTRL[16]" << true << QVariant() << QStringList()
                                             << "Requested reg fail : \"CTRL[16]\"";
    // This number does not fit into 32 bits and must not wrap round to a bit index that exists.
    QTest::newRow("bit number too large") << "CTRL[99999999999]" << true << QVariant() << QStringList()
                                          << "Requested reg fail : \"CTRL[99999999999]\"";
    QTest::newRow("range beyond the register") << "CTRL[40:33]" << true << QVariant() << QStringList()
                                               << "Requested reg fail : \"CTRL[40:33]\"";
    // Bits 8 to 15 exist and bit 16 does not. A range that is partly outside is refused as a
    // whole, not shortened to the part that fits.
    QTest::newRow("range reaching past the end") << "CTRL[16:8]" << true << QVariant() << QStringList()
                                                 << "Requested reg fail : \"CTRL[16:8]\"";
    // The larger bound comes second here, so a check of the first number alone would miss that bit
    // 16 is outside.
    QTest::newRow("range from 0 one past the end") << "CTRL[0:16]" << true << QVariant() << QStringList()
                                                   << "Requested reg fail : \"CTRL[0:16]\"";
    QTest::newRow("range from 0 far beyond") << "CTRL[0:40]" << true << QVariant() << QStringList()
                                             << "Requested reg fail : \"CTRL[0:40]\"";
    QTest::newRow("selector of no form") << "CTRL[ 1]" << true << QVariant() << QStringList()
                                         << "Requested reg fail : \"CTRL[ 1]\"";
    QTest::newRow("variable") << "LEVEL" << true << QVariant(42.0) << QStringList{"2:LEVEL"} << none;
    // A failed transfer does not make the result invalid: get() still hands out the 42.0 held by
    // the model and leaves no "Requested reg fail" trace.
    QTest::newRow("failed read keeps model value") << "LEVEL" << false << QVariant(42.0) << QStringList{"2:LEVEL"} << none;
    QTest::newRow("unknown item") << "NOPE" << true << QVariant() << QStringList() << "Requested reg fail : \"NOPE\"";
    QTest::newRow("empty name") << "" << true << QVariant() << QStringList() << "Requested reg fail : \"\"";
}

void AppletRegistryTest::getByName()
{
    QFETCH(QString, name);
    QFETCH(bool, transferOk);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, transfers);
    QFETCH(QString, trace);

    applet->reg->setUInt(0xAB0B, true);
    applet->var->setValue(42.0);
    applet->transferResult = transferOk;

    const QVariant got = applet->get(name);
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        // QVariant can call numbers of different types equal, so the type is compared on its own:
        // a register gives a uint, a variable a double.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }
    QCOMPARE(applet->transfers, transfers);
    const QStringList traces = capture->take().filter(QStringLiteral("Requested reg fail"));
    QCOMPARE(traces, trace.isEmpty() ? QStringList() : QStringList{trace});
}

// The item is found by dropping the last bracketed part if it ends the name. A[1][2] gives A[1],
// while A[1]x has no bracket at its end and stays whole. A leading digit, or nothing before the
// bracket, gives an empty string.
void AppletRegistryTest::itemNameOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("item");
    QTest::newRow("plain") << "ENABLECHIP" << "ENABLECHIP";
    QTest::newRow("field") << "SPI_IN_WR[HBEN1]" << "SPI_IN_WR";
    QTest::newRow("last bracket") << "A[1][2]" << "A[1]";
    QTest::newRow("underscore start") << "_x" << "_x";
    QTest::newRow("digit start") << "9x" << "";
    QTest::newRow("bracket not at end") << "A[1]x" << "A[1]x";
    QTest::newRow("only brackets") << "[3]" << "";
    QTest::newRow("empty") << "" << "";
}

void AppletRegistryTest::itemNameOf()
{
    QFETCH(QString, name);
    QFETCH(QString, item);
    QCOMPARE(Applet::itemNameOf(name), item);
}

// Registers and variables share one set of names, so each new object here takes the name of an
// item of the other kind. A refused add must leave the registered item in place and create no
// entry.
void AppletRegistryTest::addItems()
{
    Variable other(1, QStringLiteral("CTRL"), QString(), 0, 10);
    Register second(16, QStringLiteral("LEVEL"));
    QVERIFY(!applet->addVariable(&other, true));
    QVERIFY(!applet->addRegister(&second, 16, true));
    QVERIFY(capture->contains(QStringLiteral("Applet Test already contains CTRL")));
    QVERIFY(capture->contains(QStringLiteral("Applet Test already contains LEVEL")));
    QCOMPARE(applet->item(QStringLiteral("CTRL"))->reg, applet->reg);
    QCOMPARE(applet->item(QStringLiteral("LEVEL"))->var, applet->var);

    QVERIFY(!applet->addVariable(nullptr, true));
    Variable unnamed(1, QString(), QString(), 0, 10);
    QVERIFY(!applet->addVariable(&unnamed, true));
    QVERIFY(!applet->addRegister(nullptr, -1, true));
    QVERIFY(!applet->item(QStringLiteral("NOPE")));
    // Still the two fixture items: none of the refused objects, null, unnamed or with a taken
    // name, left an entry behind.
    QCOMPARE(applet->itemNames().size(), 2);
    QVERIFY(applet->itemReadOnly(QStringLiteral("CTRL")) == false);
    // The flag is set on the variable itself, and itemReadOnly() must follow it without a new
    // registration. An unknown name gives false, so that answer does not prove that an item
    // exists.
    applet->var->setReadOnly(true);
    QVERIFY(applet->itemReadOnly(QStringLiteral("LEVEL")));
    QVERIFY(!applet->itemReadOnly(QStringLiteral("NOPE")));

    applet->removeItem(QStringLiteral("LEVEL"));
    QVERIFY(!applet->item(QStringLiteral("LEVEL")));
    applet->removeItem(QStringLiteral("LEVEL"));   // a second time changes nothing
    QCOMPARE(applet->itemNames(), QStringList{QStringLiteral("CTRL")});
}

// A control may be bound before its model object exists. bindControl() then makes a placeholder
// entry, and a later addVariable() turns that entry into a variable with the control still
// attached.
void AppletRegistryTest::placeholderTakeOver()
{
    TestApplet fresh(nullptr, false);
    auto* control = new FakeControl(QStringLiteral("LATER"), &fresh);
    QVERIFY(fresh.bindControl(control));
    AppletItem* entry = fresh.item(QStringLiteral("LATER"));
    QVERIFY(entry);
    QCOMPARE(entry->kind, int(AppletItem::Placeholder));
    QVERIFY(!entry->persistent);

    // A null model object leaves the placeholder as it was.
    QVERIFY(!fresh.addVariable(QStringLiteral("LATER"), nullptr, true));
    QCOMPARE(fresh.item(QStringLiteral("LATER")), entry);

    // Declared after fresh and so destroyed before it: the variable goes while the applet it was
    // added to still exists.
    Variable later(0, QStringLiteral("LATER"), QStringLiteral("comes later"), 0, 5);
    // Drops the calls made while binding, so that the empty list expected below speaks for the
    // takeover alone.
    control->calls.clear();
    QVERIFY(fresh.addVariable(&later, true));
    // The entry is changed in place, not replaced, so a pointer taken before the takeover remains
    // usable.
    QCOMPARE(fresh.item(QStringLiteral("LATER")), entry);
    QCOMPARE(entry->kind, int(AppletItem::VariableItem));
    QVERIFY(entry->persistent);
    QCOMPARE(entry->controls, QList<UniversalControl*>{control});
    // The binding-time settings are not applied again.
    QCOMPARE(control->calls, QStringList());

    // The widget still writes the variable it is now bound to.
    control->userEnters(3);
    QCOMPARE(later.value(), 3.0);
}

// bits is the register's own size, expected the size given to addRegister(). 12 against 16 is
// refused, while -1 and 0 switch the comparison off.
void AppletRegistryTest::registerSizeCheck_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("trace");
    QTest::newRow("size differs") << 12 << 16 << false << "Register size control fail : R .size 12 != 16";
    QTest::newRow("size matches") << 12 << 12 << true << "Test.add(reg:R:12)";
    QTest::newRow("no check") << 12 << -1 << true << "Test.add(reg:R:12)";
    QTest::newRow("zero is no check") << 12 << 0 << true << "Test.add(reg:R:12)";
}

void AppletRegistryTest::registerSizeCheck()
{
    QFETCH(int, bits);
    QFETCH(int, expected);
    QFETCH(bool, result);
    QFETCH(QString, trace);
    // A local object, destroyed before cleanup() deletes the applet, so an accepted row also
    // covers a register that goes ahead of its applet.
    Register r(bits, QStringLiteral("R"));
    QCOMPARE(applet->addRegister(&r, expected, true), result);
    QCOMPARE(applet->item(QStringLiteral("R")) != nullptr, result);
    QVERIFY2(capture->contains(trace), qPrintable(capture->messages.join('\n')));
}

// Deleting the register is enough to take it out of the registry; removeItem() is not called. The
// control is bound to one bit, TEMP[3], yet it belongs to the item TEMP and must be let go with
// it.
void AppletRegistryTest::removedRegisterLeavesRegistry()
{
    auto* r = new Register(8, QStringLiteral("TEMP"));
    QVERIFY(applet->addRegister(r, 8, true));
    auto* control = new FakeControl(QStringLiteral("TEMP[3]"), applet);
    QVERIFY(applet->bindControl(control));
    delete r;
    QVERIFY(!applet->item(QStringLiteral("TEMP")));
    QVERIFY(control->calls.contains(QStringLiteral("disconnectTrigger")));
    // The widget no longer reaches anything.
    control->userEnters(1);
    QCOMPARE(applet->transfers, QStringList());
}

// run is what the fixture records: the function name, then five places with type=value, or a dash
// where no argument was given. An empty run means that the function must not run at all.
void AppletRegistryTest::invokeFunction_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("reportsUnknown");

    QTest::newRow("known, no arguments") << "Known" << QVariantList() << "Known|-|-|-|-|-" << false;
    QTest::newRow("known, two arguments") << "Known" << QVariantList{3u, QStringLiteral("a")}
                                          << "Known|uint=3|QString=a|-|-|-" << false;
    QTest::newRow("known, five arguments") << "Known" << QVariantList{1, 2, 3, 4, 5}
                                           << "Known|int=1|int=2|int=3|int=4|int=5" << false;
    // Five arguments are the limit. With a sixth the function does not run, and this is not
    // reported as an unknown function.
    QTest::newRow("known, six arguments") << "Known" << QVariantList{1, 2, 3, 4, 5, 6} << "" << false;
    QTest::newRow("unknown still runs") << "Unknown" << QVariantList{7} << "Unknown|int=7|-|-|-|-" << true;
    QTest::newRow("case matters") << "known" << QVariantList() << "known|-|-|-|-|-" << true;
}

void AppletRegistryTest::invokeFunction()
{
    QFETCH(QString, function);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, run);
    QFETCH(bool, reportsUnknown);

    // With Known as the name added here, the lower-case "known" has no entry, which shows that the
    // lookup minds the case.
    applet->functions.insert(QStringLiteral("Known"),
                             new FunctionHelp(applet, QStringLiteral("Known"), QString(), QString(), QString()));
    // A spy records signals from its creation onwards, so it has to exist before the call.
    QSignalSpy log(applet, &Applet::signal_log);
    const QVariant result = applet->invokeFunction(function, arguments);
    QCOMPARE(applet->runs, run.isEmpty() ? QStringList() : QStringList{run});
    QCOMPARE(result.isValid(), !run.isEmpty());
    if (reportsUnknown) {
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.at(0).at(0).toInt(), 3);
        // The signal text names the applet, as in "Test.Unknown() is not supported", while the
        // captured message starts with "ERROR:" and leaves the applet out.
        QCOMPARE(log.at(0).at(1).toString(), QStringLiteral("Test.%1() is not supported").arg(function));
        QVERIFY(capture->contains(QStringLiteral("ERROR:%1() is not supported").arg(function)));
    } else {
        QCOMPARE(log.size(), 0);
    }
}

// transferGuarded() keeps the names under way in transferringNames. The outer CTRL is recorded as
// 0:CTRL; CTRL inside it returns true without a second record; LEVEL is recorded as 0:LEVEL and
// fails. That makes two transfers and the nested results 1 and 0.
void AppletRegistryTest::transferGuard()
{
    QStringList nestedResults;
    applet->duringTransfer = [&](int mode, const QString& name) {
        if (mode != 0 || name != QLatin1String("CTRL"))
            return;
        // The same name inside its own transfer is covered by it ...
        nestedResults << QString::number(applet->transferGuarded(0, QStringLiteral("CTRL")));
        // ... a different one is transferred.
        applet->transferResult = false;
        nestedResults << QString::number(applet->transferGuarded(0, QStringLiteral("LEVEL")));
        // Put back before the outer CTRL transfer ends, because that one is expected to succeed.
        applet->transferResult = true;
        // LEVEL has left the list although its transfer failed. A name left behind would make
        // later transfers of it look covered, and they would be skipped.
        QCOMPARE(applet->transferringNames, QStringList{QStringLiteral("CTRL")});
    };
    QVERIFY(applet->transferGuarded(0, QStringLiteral("CTRL")));
    QCOMPARE(applet->transfers, (QStringList{"0:CTRL", "0:LEVEL"}));
    QCOMPARE(nestedResults, (QStringList{"1", "0"}));
    QVERIFY(applet->transferringNames.isEmpty());
}

void AppletRegistryTest::functionHelpHtml_data()
{
    QTest::addColumn<bool>("withOwner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("html");
    const QString tail = QStringLiteral(
        "<p><item>Parameters:</item></p><p style=\"margin-left: 40px\"><par>p</par></p>"
        "<p><item>Returns:</item></p><p style=\"margin-left: 40px\"><par>r</par></p>");
    // The %1 in the description must come out as text. Chained QString::arg() calls could take it
    // for a place marker and put a later argument there.
    QTest::newRow("owner") << true << "Fn" << "does 50%1" << "<br><p><strong>Test.Fn</strong></p><p>does 50%1</p>" + tail;
    QTest::newRow("application") << false << "Fn" << "" << "<br><p><strong>MAINAPP.Fn</strong></p><p></p>" + tail;
    // The name is shown as text; the description is the window's own HTML.
    QTest::newRow("markup in the name") << true << "a<b>&" << "<b>bold</b>"
                                        << "<br><p><strong>Test.a&lt;b&gt;&amp;</strong></p><p><b>bold</b></p>" + tail;
}

void AppletRegistryTest::functionHelpHtml()
{
    QFETCH(bool, withOwner);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, html);
    const FunctionHelp help(withOwner ? applet : nullptr, name, description,
                            QStringLiteral("p"), QStringLiteral("r"));
    QCOMPARE(help.toHtml(), html);
}

// A script run and a quiet applet each suffice to turn a box into a log line. The logged level is
// 3 for a warning, 4 for a critical box and 0 for information; lastBoxAnswer becomes 1 after a
// critical box and 0 after the others.
void AppletRegistryTest::boxesAsLogLines_data()
{
    QTest::addColumn<int>("box");          // 0 warning, 1 critical, 2 information
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("lastAnswer");
    QTest::newRow("warning, script") << 0 << false << false << 3 << 0;
    QTest::newRow("critical, script") << 1 << false << false << 4 << 1;
    QTest::newRow("information, script") << 2 << false << false << 0 << 0;
    QTest::newRow("warning, quiet") << 0 << true << true << 3 << 0;
    QTest::newRow("critical, quiet") << 1 << true << true << 4 << 1;
    QTest::newRow("information, quiet") << 2 << true << true << 0 << 0;
}

void AppletRegistryTest::boxesAsLogLines()
{
    QFETCH(int, box);
    QFETCH(bool, interactive);
    QFETCH(bool, quiet);
    QFETCH(int, level);
    QFETCH(int, lastAnswer);
    interactiveMode = interactive;
    applet->quiet = quiet;
    // 2 is neither of the expected values 0 and 1, so a box function that left the field alone
    // would be noticed.
    applet->lastBoxAnswer = 2;
    QSignalSpy log(applet, &Applet::signal_log);
    const QString text = QStringLiteral("something happened");
    int answer = -1;
    if (box == 0)
        answer = applet->warningBox(text, QMessageBox::Ok);
    else if (box == 1)
        answer = applet->criticalBox(text, QMessageBox::Ok);
    else
        answer = applet->informationBox(text, QMessageBox::Ok);
    // 0 is QMessageBox::NoButton: nothing was pressed, although Ok was offered.
    QCOMPARE(answer, 0);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toInt(), level);
    QCOMPARE(log.at(0).at(1).toString(), text);
    QCOMPARE(applet->lastBoxAnswer, lastAnswer);
}

// Presses the given button of the next modal box, as a user would.
static void answerNextBox(QMessageBox::StandardButton button, QString* seenTitle)
{
    // A modal box blocks in its own event loop, so the answer is scheduled before the box is
    // opened. The timer ticks inside that loop and does nothing until a message box is the active
    // modal widget.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, seenTitle]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Copied before the click, because the click ends the box and the widget may be gone
        // afterwards.
        if (seenTitle)
            *seenTitle = box->windowTitle();
        if (QAbstractButton* b = box->button(button))
            b->click();
        timer->stop();
        // The timer has no parent and is still inside its own timeout here, so its deletion is
        // left to the event loop.
        timer->deleteLater();
    });
    timer->start(20);
}

// Follows lastBoxAnswer through several boxes: Ignore on a warning sets 2, the critical box after
// it becomes a log line and sets 1, and the next critical box is shown again.
void AppletRegistryTest::warningAnswerTurnsNextCriticalIntoLogLine()
{
    applet->setWindowTitle(QStringLiteral("Test window"));
    QSignalSpy log(applet, &Applet::signal_log);

    QString title;
    answerNextBox(QMessageBox::Ignore, &title);
    QCOMPARE(applet->warningBox(QStringLiteral("careful"), QMessageBox::Abort | QMessageBox::Ignore),
             int(QMessageBox::Ignore));
    QCOMPARE(title, QStringLiteral("Test window"));
    QCOMPARE(applet->lastBoxAnswer, 2);
    QCOMPARE(log.size(), 0);

    // No answer is scheduled, since no box is expected; one shown here by mistake would wait for a
    // click that nobody makes.
    QCOMPARE(applet->criticalBox(QStringLiteral("broken"), QMessageBox::Ok), 0);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toInt(), 4);
    QCOMPARE(applet->lastBoxAnswer, 1);

    // The critical box after that shows again.
    answerNextBox(QMessageBox::Ok, nullptr);
    QCOMPARE(applet->criticalBox(QStringLiteral("broken again"), QMessageBox::Ok), int(QMessageBox::Ok));
    QCOMPARE(log.size(), 1);

    // Abort on a warning leaves the critical box alone.
    answerNextBox(QMessageBox::Abort, nullptr);
    QCOMPARE(applet->warningBox(QStringLiteral("careful"), QMessageBox::Abort | QMessageBox::Ignore),
             int(QMessageBox::Abort));
    QCOMPARE(applet->lastBoxAnswer, 1);
}

// With Qt Widgets in the build this macro creates a QApplication, which the message boxes need.
QTEST_MAIN(AppletRegistryTest)
#include "AppletRegistryTest.moc"
