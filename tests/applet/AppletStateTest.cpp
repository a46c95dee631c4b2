// The state text of an applet's persistent items, and the list writes and reads.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "applet/AppletFixture.h"
#include "shell/Globals.h"

// Checks how an applet turns its items into lines of the form name:value, how it reads such text
// back, and how it transfers lists of named items. Saved text is split and sorted before
// comparing, because the order of items in the registry is not defined. Loading changes the model
// first, then announces the changes, and ends with one write of everything and a queued refresh of
// the controls. Each row works on a fresh applet from init(), whose recorded transfers and
// captured messages show what happened besides the change in values.
static QList<QByteArray> sortedLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

class AppletStateTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void save_data();
    void save();
    void load_data();
    void load();
    void roundTrip();
    void loadEndsWithRefreshAndWriteAll();
    void listWritesAndReads_data();
    void listWritesAndReads();

private:
    TestApplet* applet = nullptr;
    MessageCapture* capture = nullptr;
};

void AppletStateTest::init()
{
    dontUpdateUi = false;
    applet = new TestApplet;
    QVERIFY(applet->init());
    capture = new MessageCapture;
}

void AppletStateTest::cleanup()
{
    delete capture;
    capture = nullptr;
    delete applet;
    applet = nullptr;
}

// A register is written as one character per bit with bit 0 first, a variable with six decimals.
// Read-only items are left out of the text.
void AppletStateTest::save_data()
{
    QTest::addColumn<uint>("reg");
    QTest::addColumn<double>("var");
    QTest::addColumn<bool>("regReadOnly");
    QTest::addColumn<bool>("varReadOnly");
    QTest::addColumn<QByteArray>("text");

    // 0x0005 has bits 0 and 2 set, so the text starts with 101 and the other thirteen places are
    // 0.
    QTest::newRow("bits 0 and 2, bit 0 first") << 0x0005u << 300.0 << false << false
                                               << QByteArray("CTRL:0b1010000000000000\nLEVEL:300.000000\n");
    // 0x8000 is bit 15 alone and therefore ends up as the last character.
    QTest::newRow("fraction") << 0x8000u << 1.5 << false << false
                              << QByteArray("CTRL:0b0000000000000001\nLEVEL:1.500000\n");
    QTest::newRow("read-only register left out") << 0x0001u << 2.0 << true << false
                                                 << QByteArray("LEVEL:2.000000\n");
    QTest::newRow("read-only variable left out") << 0x0001u << 2.0 << false << true
                                                 << QByteArray("CTRL:0b1000000000000000\n");
    QTest::newRow("nothing to save") << 0u << 0.0 << true << true << QByteArray();
}

void AppletStateTest::save()
{
    QFETCH(uint, reg);
    QFETCH(double, var);
    QFETCH(bool, regReadOnly);
    QFETCH(bool, varReadOnly);
    QFETCH(QByteArray, text);

    applet->reg->setUInt(reg, true);
    applet->var->setValue(var);
    // The flags are set after the values, so the test does not depend on a read-only item
    // accepting a value.
    applet->reg->setReadOnly(regReadOnly);
    applet->var->setReadOnly(varReadOnly);
    QCOMPARE(sortedLines(applet->saveState()), sortedLines(text));
}

// The changed column ends with an empty name in every row: one closing signal follows the named
// ones even if no line was used. The warnings column counts values that could not be read; lines
// of the wrong shape and unknown names are skipped without one.
void AppletStateTest::load_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("reg");
    QTest::addColumn<double>("var");
    QTest::addColumn<QStringList>("changed");   // signal_RegisterChanged names, in order
    QTest::addColumn<int>("warnings");

    // Start values: CTRL 0xF00F, LEVEL 10.
    QTest::newRow("hex") << QByteArray("CTRL:0x00FF") << 0x00FFu << 10.0 << QStringList{"CTRL", ""} << 0;
    QTest::newRow("decimal") << QByteArray("CTRL:255") << 0x00FFu << 10.0 << QStringList{"CTRL", ""} << 0;
    QTest::newRow("bits, bit 0 first") << QByteArray("CTRL:0b1111111100000000") << 0x00FFu << 10.0
                                       << QStringList{"CTRL", ""} << 0;
    // A name may occur twice. Both lines are applied and signalled in order, and the last one
    // decides the value.
    QTest::newRow("variable") << QByteArray("LEVEL:-0\nLEVEL:250.5\n") << 0xF00Fu << 250.5
                              << QStringList{"LEVEL", "LEVEL", ""} << 0;
    // 301 is a readable number, so there is no warning and the signal is still sent, but the
    // variable refuses it and keeps 10.
    QTest::newRow("refused variable value stays") << QByteArray("LEVEL:301.000000\n") << 0xF00Fu << 10.0
                                                  << QStringList{"LEVEL", ""} << 0;
    // Each of the first four lines lacks the form of one name and one value. They are passed over
    // and do not stop the LEVEL line after them.
    QTest::newRow("three parts, no colon, empty lines skipped")
        << QByteArray("CTRL:1:2\nCTRL\n\n:5\nLEVEL:3.000000\n") << 0xF00Fu << 3.0 << QStringList{"LEVEL", ""} << 0;
    QTest::newRow("unknown name skipped") << QByteArray("NOPE:1\n") << 0xF00Fu << 10.0 << QStringList{""} << 0;
    // Lines ended by CR LF read as if they ended in LF, for every value form.
    QTest::newRow("CR after decimal") << QByteArray("CTRL:255\r\n") << 0x00FFu << 10.0 << QStringList{"CTRL", ""} << 0;
    QTest::newRow("CR after hex") << QByteArray("CTRL:0xFF\r\n") << 0x00FFu << 10.0 << QStringList{"CTRL", ""} << 0;
    // Only the bits present in the text change. 0011 clears bits 0 and 1 and sets bits 2 and 3, so
    // 0xF00F becomes 0xF00C with the upper bits kept.
    QTest::newRow("CR after bits") << QByteArray("CTRL:0b0011\r\n") << 0xF00Cu << 10.0 << QStringList{"CTRL", ""} << 0;
    QTest::newRow("CR after variable") << QByteArray("LEVEL:3.0\r\n") << 0xF00Fu << 3.0 << QStringList{"LEVEL", ""} << 0;
    QTest::newRow("blanks and CR after value") << QByteArray("CTRL:0x0F0 \t\r\nLEVEL:7 \r\n") << 0x00F0u << 7.0
                                               << QStringList{"CTRL", "LEVEL", ""} << 0;
    // Only trailing blanks and CR are dropped. A CR between digits spoils the number, and the
    // register keeps its value instead of taking 25.
    QTest::newRow("CR inside value skipped") << QByteArray("CTRL:25\r5\n") << 0xF00Fu << 10.0 << QStringList{""} << 1;
    QTest::newRow("bits with another character skipped") << QByteArray("CTRL:0b1x\r\n") << 0xF00Fu << 10.0
                                                         << QStringList{""} << 1;
    // Blanks are removed behind the value but not in front of it.
    QTest::newRow("blank before value skipped") << QByteArray("LEVEL: 3\n") << 0xF00Fu << 10.0 << QStringList{""} << 1;
    QTest::newRow("no number skipped") << QByteArray("CTRL:abc\nLEVEL:x\n") << 0xF00Fu << 10.0 << QStringList{""} << 2;
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit value can hold; it must
    // not wrap to 0.
    QTest::newRow("number too large skipped") << QByteArray("CTRL:4294967296\n") << 0xF00Fu << 10.0 << QStringList{""} << 1;
    QTest::newRow("empty text") << QByteArray() << 0xF00Fu << 10.0 << QStringList{""} << 0;
    // The signals follow the order of the lines, not that of the registry. 0b01 clears bit 0 and
    // sets bit 1, which turns 0xF00F into 0xF00E.
    QTest::newRow("mixed") << QByteArray("LEVEL:5.000000\nCTRL:0b01\n") << 0xF00Eu << 5.0
                           << QStringList{"LEVEL", "CTRL", ""} << 0;
}

void AppletStateTest::load()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, reg);
    QFETCH(double, var);
    QFETCH(QStringList, changed);
    QFETCH(int, warnings);

    applet->reg->setUInt(0xF00F, true);
    applet->var->setValue(10.0);
    // Empties the capture and, with the spy created afterwards, keeps the start values set above
    // out of the counts.
    capture->take();
    QSignalSpy spy(applet, &Applet::signal_RegisterChanged);
    // Loading reports success even when lines were skipped, so the warnings are the only sign of
    // an unreadable value.
    QVERIFY(applet->loadState(text));
    QCOMPARE(applet->reg->toUInt(true), reg);
    QCOMPARE(applet->var->value(), var);
    QStringList names;
    for (const QList<QVariant>& args : spy)
        names << args.at(0).toString();
    QCOMPARE(names, changed);
    QCOMPARE(capture->take().filter(QStringLiteral("cannot read the value")).size(), warnings);
    // Exactly one write of all items follows, even after an empty text.
    QCOMPARE(applet->transfers, QStringList{QStringLiteral("0:*")});
}

// 0xA5C3 reads differently from either end, so a bit order that differed between saving and
// loading would show. 123.25 is exact in binary and within six decimals, which allows an exact
// comparison.
void AppletStateTest::roundTrip()
{
    applet->reg->setUInt(0xA5C3, true);
    applet->var->setValue(123.25);
    const QByteArray text = applet->saveState();

    TestApplet other;
    QVERIFY(other.init());
    QVERIFY(other.loadState(text));
    QCOMPARE(other.reg->toUInt(true), 0xA5C3u);
    QCOMPARE(other.var->value(), 123.25);
    QCOMPARE(sortedLines(other.saveState()), sortedLines(text));
}

// The control must not be updated during loadState() itself. It still shows nothing when the call
// returns, and gets 42 only when the event loop runs.
void AppletStateTest::loadEndsWithRefreshAndWriteAll()
{
    auto* control = new FakeControl(QStringLiteral("LEVEL"), applet);
    applet->bindControls();
    QSignalSpy all(applet, &Applet::signal_updateAllControls);
    QVERIFY(applet->loadState(QByteArray("LEVEL:42.000000\n")));
    QCOMPARE(all.size(), 1);
    QCOMPARE(control->shownValues, QList<double>());
    QCoreApplication::processEvents();   // the queued refresh of all controls
    QCOMPARE(control->shownValues, QList<double>{42.0});
}

// Presses OK on every modal box while the test waits, counting the boxes.
class BoxAnswerer : public QObject
{
public:
    // The timer keeps ticking, so it handles several boxes in a row, and it works while a box
    // blocks the caller because the event loop of the box delivers it. The box must have an OK
    // button. As a member, the timer stops when this object goes out of scope.
    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        timer.start(10);
    }
    QTimer timer;
    QStringList texts;
};

// Names are separated by semicolons. In transfers, mode 0 is a write and mode 2 a read.
void AppletStateTest::listWritesAndReads_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("failing");   // the item whose transfer fails ("-": none)
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("transfers");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("write one") << true << "LEVEL" << "-" << true << QStringList{"0:LEVEL"} << QStringList();
    // The empty part between the two semicolons is not dropped; it is passed on as a transfer with
    // an empty name.
    QTest::newRow("write list, empty name kept") << true << "LEVEL;;CTRL" << "-" << true
                                                  << QStringList{"0:LEVEL", "0:", "0:CTRL"} << QStringList();
    // Skipping a read-only item is no failure, so the result stays true and no box appears.
    QTest::newRow("write skips read-only") << true << "RO;LEVEL" << "-" << true << QStringList{"0:LEVEL"} << QStringList();
    QTest::newRow("write failure") << true << "LEVEL;CTRL" << "CTRL" << false << QStringList{"0:LEVEL", "0:CTRL"}
                                   << QStringList{"Test Parameter CTRL fail to write"};
    // The "*" is expanded into CTRL, LEVEL and RO2, which makes LEVEL appear twice, while RO is
    // left out as read-only. The failure of RO2 inside it opens a box but does not change the
    // result of the outer list.
    QTest::newRow("nested failure does not count") << true << "LEVEL;*" << "RO2" << true
                                                   << QStringList{"0:LEVEL", "0:CTRL", "0:LEVEL", "0:RO2"}
                                                   << QStringList{"Test Parameter RO2 fail to write"};
    QTest::newRow("read failure") << false << "CTRL" << "CTRL" << false << QStringList{"2:CTRL"}
                                  << QStringList{"Test Parameter CTRL fail to read"};
    QTest::newRow("read one") << false << "LEVEL" << "-" << true << QStringList{"2:LEVEL"} << QStringList();
}

void AppletStateTest::listWritesAndReads()
{
    QFETCH(bool, write);
    QFETCH(QString, names);
    QFETCH(QString, failing);
    QFETCH(bool, result);
    QFETCH(QStringList, transfers);
    QFETCH(QStringList, boxes);

    // A read-only variable and a writable one beside CTRL and LEVEL.
    Variable ro(1, QStringLiteral("RO"), QString(), 0, 5);
    ro.setReadOnly(true);
    Variable ro2(1, QStringLiteral("RO2"), QString(), 0, 5);
    QVERIFY(applet->addVariable(&ro, true));
    // RO2 joins only the rows with "*", where it supplies an item that can fail inside the
    // expansion.
    if (names.contains(QLatin1Char('*')))
        QVERIFY(applet->addVariable(&ro2, true));

    // The named item's transfer fails.
    applet->duringTransfer = [&](int, const QString& name) { applet->transferResult = (name != failing); };

    // Must exist before the call below, because a failed transfer opens a modal box and the call
    // returns only once OK was pressed.
    BoxAnswerer answerer;
    const bool got = write ? applet->writeItems(names) : applet->readItems(names);
    QCOMPARE(got, result);
    // A nested "*" works on all items in registry order, which is not defined.
    QStringList seen = applet->transfers;
    QStringList expected = transfers;
    // Without a "*" the order is that of the given list, and the comparison stays strict.
    if (names.contains(QLatin1Char('*'))) {
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(seen, expected);
    QCOMPARE(answerer.texts, boxes);
    // No override cursor may remain after the call, whether the transfers succeeded or failed.
    QVERIFY(!QApplication::overrideCursor());
    // Takes the local variables out of the registry before they go out of scope. Removing RO2 in
    // rows that never added it changes nothing.
    applet->removeItem(QStringLiteral("RO"));
    applet->removeItem(QStringLiteral("RO2"));
}

QTEST_MAIN(AppletStateTest)
#include "AppletStateTest.moc"
