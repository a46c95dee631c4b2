// The KDR3318 board window against the simulated controller: the lines of
// connect-and-resume, of its functions and of its bound widgets while active
// and inactive, the auto-resend data, and the reply handling.
#include <QApplication>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>

#include "applet/FunctionHelp.h"
#include "chips/ChipSession.h"
#include "chips/kdr3318/Ui_Board.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"
#include "register/Register.h"
#include "register/Variable.h"

using kdr3318::REPEAT_EN;
using kdr3318::REPEAT_PER;
using kdr3318::Ui_Board;

using ByteLines = QList<QByteArray>;
// Drives the board window by script names, functions and simulated user input, and compares the
// lines the simulated controller received with the model and the widgets. One connected session
// serves the whole run, while init() withdraws simulated errors, reopens the link if needed,
// resets the model and then empties the line record. The board's registers and variables and the
// SPI settings of the raw-access window together decide what is sent, so both are reset. act()
// plays the user and needs the board shown in an active window, which showBoard() provides.
// Methods ending in _data supply the rows for the test of the same name.
Q_DECLARE_METATYPE(ByteLines)

namespace {
const QByteArray kPinOff = "set DIO10=0";
// After RPT= come REPEAT_EN as 00 or 01, a 05, the period as four hexadecimal digits, an 02 and
// the half of SPI_IN_WR chosen by HBSEL. Here auto-resend is off, the period is 5 and the word is
// zero.
const QByteArray kRepeatOff = "set KDR3317SPI0CS0RPT=00050005020000";
}

class BoardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void connectAndResume();
    void functionTable_data();
    void functionTable();
    void transferByName_data();
    void transferByName();
    void repeatLine_data();
    void repeatLine();
    void pinLine_data();
    void pinLine();
    void widgetsWhileActive_data();
    void widgetsWhileActive();
    void widgetsWhileInactive_data();
    void widgetsWhileInactive();
    void scriptGetSendsWrite_data();
    void scriptGetSendsWrite();
    void writeRead_data();
    void writeRead();
    void checkTsd_data();
    void checkTsd();
    void groupSelection_data();
    void groupSelection();
    void traceLines_data();
    void traceLines();

private:
    void resetModel();
    void act(const QString& widget, const QString& action);
    void showBoard();
    ChipSession session;
    // Items the current row made the simulator refuse; init() withdraws them.
    QList<QByteArray> errorNames;
};

void BoardTest::initTestCase()
{
    QVERIFY(session.start());
    QVERIFY(session.connect());
    showBoard();
}

// Brings the window that holds the board to the front and waits until it is active. Typed keys and
// the combo box's focus depend on an active window, so this is repeated when a test has closed the
// link.
void BoardTest::showBoard()
{
    session.board->showWindow();
    QWidget* top = session.board->window();
    top->show();
    top->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(top));
}

// Puts the model back to the state the expected lines assume: everything off, period 5, group 0,
// SPI 0 channel 0 at 1000 kHz. It may itself send lines while the link is open, which init() drops
// afterwards.
void BoardTest::resetModel()
{
    Board* b = session.board;
    b->ENABLECHIP.setValue(0);
    REPEAT_EN.setValue(0);
    REPEAT_PER.setValue(5);
    b->HBSEL.setValue(0);
    b->controlElementsProtection();   // a set variable alone leaves the groups as they were
    b->TSD.setValue(0);
    // Also clears the group bits in both halves, which setting HBSEL does not touch.
    b->SPI_IN_WR.setValue(31, 0, 0);
    b->SPI_OUT_WR.setValue(31, 0, 0);
    SpiRaw::spiNumber().setValue(0);
    SpiRaw::spiChannel().setValue(0);
    SpiRaw::spiFreq().setValue(1000);
}

void BoardTest::init()
{
    for (const QByteArray& name : errorNames)
        session.sim->setError(name, QByteArray());
    errorNames.clear();
    session.sim->setReplyPrefix(QByteArray());
    // Tests that disconnect leave the link closed, and after reconnecting the board has to be
    // shown and active again.
    if (!MainApp::instance()->isConnected()) {
        QVERIFY(session.connect());
        showBoard();
    }
    // No widget keeps the focus from an earlier case.
    session.board->ui->pbWR->setFocus();
    resetModel();
    // Lets pending widget updates finish first, so that a line they cause is dropped by the
    // clear() and not counted in the test.
    QCoreApplication::processEvents();
    session.clear();
}

// On connecting, the board does not send the values set while the link was closed. It switches pin
// and auto-resend off, sends those two lines and then the seven SPI configuration lines.
void BoardTest::connectAndResume()
{
    session.disconnect();
    // While the link is closed the model takes the user's values.
    QVariant on(1);
    QVERIFY(session.board->set(QStringLiteral("ENABLECHIP"), on));
    QVERIFY(session.board->set(QStringLiteral("REPEAT_EN"), on));
    QVERIFY(session.board->ui->cbEN->isChecked());
    QVERIFY(session.board->ui->cb_repeatEN->isChecked());
    session.clear();

    QVERIFY(session.connect());
    const ByteLines lines = session.lines();
    ByteLines expected{kPinOff, kRepeatOff};
    expected += spiConfigLines(0, 0, 1000000, 0, 0, 0, 0);
    // The run is searched within all lines, since connecting also sends others, such as the
    // identification.
    QVERIFY2(ChipSession::containsRun(lines, expected), lines.join(" | ").constData());
    // Identification first, then the board's lines.
    QVERIFY(lines.lastIndexOf("*IDN?") < lines.indexOf(kPinOff));

    // The widgets show what was sent: pin and auto-resend off.
    QCOMPARE(session.board->ENABLECHIP.value(), 0.0);
    QCOMPARE(REPEAT_EN.value(), 0.0);
    QTRY_VERIFY(!session.board->ui->cbEN->isChecked());
    QTRY_VERIFY(!session.board->ui->cb_repeatEN->isChecked());
    // The period can be edited while auto-resend is off, so the field must be open again.
    QVERIFY(session.board->ui->le_repeatPer->isEnabled());
    // The link is open here, so the next init() would not bring the board to the front itself.
    showBoard();
}

void BoardTest::functionTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("returns");
    QTest::newRow("Update") << "Update" << "This function updates hardware " << "parameters" << "return value";
    QTest::newRow("WriteRead") << "WriteRead" << "Read and Write SPI data string" << "" << "";
    QTest::newRow("CheckTSD") << "CheckTSD" << "Check Thermal Shutdown status" << "" << "";
}

void BoardTest::functionTable()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, parameters);
    QFETCH(QString, returns);
    session.board->run(QStringLiteral("__init__"));
    QCOMPARE(session.board->functions.size(), 3);
    FunctionHelp* help = session.board->functions.value(name);
    QVERIFY(help);
    QCOMPARE(help->description, description);
    QCOMPARE(help->parameters, parameters);
    QCOMPARE(help->returns, returns);
    QCOMPARE(session.board->run(QStringLiteral("__init__")), QVariant(false));
    QVERIFY(session.lines().isEmpty());
}

// Of the items listed, the pin and auto-resend alone have a line. The others are accepted and send
// nothing, and "*" sends both lines, the pin first.
void BoardTest::transferByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ByteLines>("expected");
    QTest::newRow("all") << "*" << ByteLines{kPinOff, kRepeatOff};
    QTest::newRow("pin") << "ENABLECHIP" << ByteLines{kPinOff};
    QTest::newRow("auto-resend") << "REPEAT_EN" << ByteLines{kRepeatOff};
    QTest::newRow("period") << "REPEAT_PER" << ByteLines{};
    QTest::newRow("group") << "HBSEL" << ByteLines{};
    QTest::newRow("thermal") << "TSD" << ByteLines{};
    QTest::newRow("input word") << "SPI_IN_WR" << ByteLines{};
    QTest::newRow("output word") << "SPI_OUT_WR" << ByteLines{};
}

void BoardTest::transferByName()
{
    QFETCH(QString, name);
    QFETCH(ByteLines, expected);
    // Modes 0 and 2 must behave alike: each gives the same result and the same lines.
    for (int mode : {0, 2}) {
        session.clear();
        QVERIFY(session.board->transfer(mode, name));
        QCOMPARE(session.lines(), expected);
    }
    // "Update" sends everything and reports it.
    session.clear();
    QCOMPARE(session.board->run(QStringLiteral("Update")), QVariant(true));
    QCOMPARE(session.lines(), (ByteLines{kPinOff, kRepeatOff}));
}

// The parts of the line can be read off the rows: period 300 is 012C and 65535 is FFFF. Group 0
// takes the low half of the input words and group 1 the high half. periodEditable is the opposite
// of enable.
void BoardTest::repeatLine_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("group");
    QTest::addColumn<uint>("inputWords");
    QTest::addColumn<int>("spiNumber");
    QTest::addColumn<int>("spiChannel");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("periodEditable");
    QTest::newRow("on, low half") << 1 << 5 << 0 << 0x00001234u << 0 << 0
                                  << QByteArray("set KDR3317SPI0CS0RPT=01050005021234") << false;
    QTest::newRow("off, high half, longest period") << 0 << 65535 << 1 << 0xEBCD0000u << 0 << 0
                                                    << QByteArray("set KDR3317SPI0CS0RPT=0005FFFF02EBCD") << true;
    // ABCD has bit 14, the group bit, clear although group 1 is chosen. It goes out unaltered: the
    // transfer does not fill in the bit.
    QTest::newRow("high half as written") << 1 << 65535 << 1 << 0xABCD0000u << 0 << 0
                                          << QByteArray("set KDR3317SPI0CS0RPT=0105FFFF02ABCD") << false;
    QTest::newRow("high half ignores the low") << 1 << 1 << 1 << 0x4001FFFFu << 0 << 0
                                               << QByteArray("set KDR3317SPI0CS0RPT=01050001024001") << false;
    QTest::newRow("low half ignores the high") << 0 << 300 << 0 << 0xFFFF00A5u << 0 << 0
                                               << QByteArray("set KDR3317SPI0CS0RPT=0005012C0200A5") << true;
    // The SPI number and channel from the raw-access window go into the item's name, here
    // SPI2CS15.
    QTest::newRow("other peripheral and channel") << 1 << 5 << 0 << 0u << 2 << 15
                                                  << QByteArray("set KDR3317SPI2CS15RPT=01050005020000") << false;
}

void BoardTest::repeatLine()
{
    QFETCH(int, enable);
    QFETCH(int, period);
    QFETCH(int, group);
    QFETCH(uint, inputWords);
    QFETCH(int, spiNumber);
    QFETCH(int, spiChannel);
    QFETCH(QByteArray, line);
    QFETCH(bool, periodEditable);
    Board* b = session.board;
    // The words first: setting the group afterwards must leave their group
    // bits as they are, so the data sent is the words as written.
    QVERIFY(b->SPI_IN_WR.setValue(31, 0, inputWords));
    QVERIFY(b->HBSEL.setValue(group));
    QVERIFY(REPEAT_PER.setValue(period));
    QVERIFY(SpiRaw::spiNumber().setValue(spiNumber));
    QVERIFY(SpiRaw::spiChannel().setValue(spiChannel));
    REPEAT_EN.setValue(enable);
    session.clear();

    QVERIFY(b->transfer(0, QStringLiteral("REPEAT_EN")));
    QCOMPARE(session.lines(), ByteLines{line});
    QCOMPARE(b->ui->le_repeatPer->isEnabled(), periodEditable);

    // "*" sends the pin first, then the same auto-resend line.
    session.clear();
    QVERIFY(b->transfer(0, QStringLiteral("*")));
    QCOMPARE(session.lines(), (ByteLines{kPinOff, line}));
}

// The pin line carries the value as a number, not as on or off, so 0.5 appears as it stands.
void BoardTest::pinLine_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("on") << 1.0 << QByteArray("set DIO10=1");
    QTest::newRow("off") << 0.0 << QByteArray("set DIO10=0");
    QTest::newRow("fraction from a script") << 0.5 << QByteArray("set DIO10=0.5");
}

void BoardTest::pinLine()
{
    QFETCH(double, value);
    QFETCH(QByteArray, line);
    // Starts from a different value, so that the set below is a real change: 1 and 0.5 start from
    // 0, and 0 starts from 1.
    session.board->ENABLECHIP.setValue(value == 0.0 ? 1.0 : 0.0);
    session.clear();
    // A changed value goes out while the window is active.
    QVariant v(value);
    QVERIFY(MainApp::instance()->set(QStringLiteral("Board.ENABLECHIP"), v));
    QCOMPARE(session.lines(), ByteLines{line});
}

// Plays the user on the widget with that object name. action is "click", "next item" or "type "
// followed by the text.
void BoardTest::act(const QString& widget, const QString& action)
{
    QWidget* w = session.board->findChild<QWidget*>(widget);
    QVERIFY2(w, qPrintable(widget));
    if (action == QLatin1String("click")) {
        auto* box = qobject_cast<QAbstractButton*>(w);
        QVERIFY(box);
        box->click();
    } else if (action.startsWith(QLatin1String("type "))) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        QVERIFY(edit);
        edit->setFocus();
        // The typed text replaces the selection, so the old value does not remain in front of it.
        edit->selectAll();
        QTest::keyClicks(edit, action.mid(5));
        QTest::keyClick(edit, Qt::Key_Return);
    } else if (action == QLatin1String("next item")) {
        auto* combo = qobject_cast<QComboBox*>(w);
        QVERIFY(combo);
        combo->setFocus();
        // Only a shown window gives the focus; the user's choice holds it.
        if (combo->isVisible())
            QTRY_VERIFY(combo->hasFocus());
        // A key press and not a call to setCurrentIndex(), because groupSelection() tells the
        // user's choice from a script's.
        QTest::keyClick(combo, Qt::Key_Down);
    } else {
        QFAIL("unknown action");
    }
    // Delivers what the action queued before the caller looks at the model or the lines.
    QCoreApplication::processEvents();
}

// expected holds what the action itself sends while the link is open. Pin and auto-resend go out
// at once; the period, the register fields and the group change the model alone.
void BoardTest::widgetsWhileActive_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("item");
    QTest::addColumn<uint>("value");
    QTest::addColumn<ByteLines>("expected");
    QTest::newRow("device enable") << "cbEN" << "click" << "ENABLECHIP" << 1u << ByteLines{"set DIO10=1"};
    QTest::newRow("auto-resend") << "cb_repeatEN" << "click" << "REPEAT_EN" << 1u
                                 << ByteLines{"set KDR3317SPI0CS0RPT=01050005020000"};
    QTest::newRow("period") << "le_repeatPer" << "type 100" << "REPEAT_PER" << 100u << ByteLines{};
    QTest::newRow("half-bridge enable") << "cbHBEN1" << "click" << "SPI_IN_WR[HBEN1]" << 1u << ByteLines{};
    QTest::newRow("overvoltage lockout") << "cbOLVO0" << "click" << "SPI_IN_WR[OVLO0]" << 1u << ByteLines{};
    QTest::newRow("configuration") << "cbHBCNF3" << "next item" << "SPI_IN_WR[HBCNF3]" << 1u << ByteLines{};
    QTest::newRow("group select") << "cbHBSELECT" << "next item" << "HBSEL" << 1u << ByteLines{};
}

void BoardTest::widgetsWhileActive()
{
    QFETCH(QString, widget);
    QFETCH(QString, action);
    QFETCH(QString, item);
    QFETCH(uint, value);
    QFETCH(ByteLines, expected);
    act(widget, action);
    QCOMPARE(session.board->get(item).toUInt(), value);
    if (item == QLatin1String("ENABLECHIP") || item == QLatin1String("REPEAT_EN")) {
        // The get itself writes these items once more.
        expected += expected;
    }
    QCOMPARE(session.lines(), expected);
}

void BoardTest::widgetsWhileInactive_data()
{
    widgetsWhileActive_data();
}

// With the link closed the board is inactive: the widgets still change the model, and get() does
// not send its extra line.
void BoardTest::widgetsWhileInactive()
{
    QFETCH(QString, widget);
    QFETCH(QString, action);
    QFETCH(QString, item);
    QFETCH(uint, value);
    session.disconnect();
    session.clear();
    act(widget, action);
    QCOMPARE(session.board->get(item).toUInt(), value);
    QTest::qWait(20);
    QVERIFY(session.lines().isEmpty());
}

// Reading the pin or auto-resend by script name sends its line again with the current value, 0
// after init(). Reading the period or a status field sends nothing.
void BoardTest::scriptGetSendsWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ByteLines>("expected");
    QTest::newRow("pin") << "Board.ENABLECHIP" << ByteLines{kPinOff};
    QTest::newRow("auto-resend") << "Board.REPEAT_EN" << ByteLines{kRepeatOff};
    QTest::newRow("period") << "Board.REPEAT_PER" << ByteLines{};
    QTest::newRow("status field") << "Board.SPI_OUT_WR[HBST1]" << ByteLines{};
}

void BoardTest::scriptGetSendsWrite()
{
    QFETCH(QString, name);
    QFETCH(ByteLines, expected);
    QVariant result;
    QVERIFY(MainApp::instance()->get(name, &result));
    QVERIFY(result.isValid());
    QCOMPARE(session.lines(), expected);
}

// The chosen half of SPI_IN_WR is sent, and the reply goes into the same half of SPI_OUT_WR while
// the other half stays. Group 0 with 0xABCD1234 sends 1234 and turns 0x55550000 into 0x55551234.
void BoardTest::writeRead_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<uint>("inputWords");
    QTest::addColumn<uint>("outputBefore");
    QTest::addColumn<QByteArray>("replyPrefix");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<QByteArray>("setLine");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("outputAfter");
    // Agrees with bits 2 and 1 of the low output half in each row: 0x1234 gives 2, 0xFFFF gives 3
    // and 0x5678 gives 0.
    QTest::addColumn<int>("hbst1");   // the status combo of half-bridge 1 afterwards
    // The simulated controller answers a get with what was written last. The
    // words carry the group bit (bit 14 of each half) of the chosen group.
    QTest::newRow("low half") << 0 << 0xABCD1234u << 0x55550000u << QByteArray() << QByteArray()
                              << QByteArray("set SPI0CS0DATA=021234") << true << 0x55551234u << 2;
    // The word cbcd comes back into the high half. The combo still shows 2, from the 5555 that
    // stays in the low half.
    QTest::newRow("high half") << 1 << 0xCBCD1234u << 0x00005555u << QByteArray() << QByteArray()
                               << QByteArray("set SPI0CS0DATA=02cbcd") << true << 0xCBCD5555u << 2;
    QTest::newRow("reply into low half") << 0 << 0u << 0u << QByteArray("SPI0CS0DATA=02ffff ") << QByteArray()
                                         << QByteArray("set SPI0CS0DATA=020000") << true << 0x0000FFFFu << 3;
    QTest::newRow("write refused") << 0 << 0x00000001u << 0x12345678u << QByteArray() << QByteArray("SPI0CS0DATA")
                                   << QByteArray("set SPI0CS0DATA=020001") << false << 0x12345678u << 0;
    // Here the set succeeds and the get is sent, but its reply has no readable word, so the output
    // register keeps its value.
    QTest::newRow("reply unreadable") << 1 << 0x40000000u << 0x12345678u << QByteArray("SPI0CS0DATA=02xyz ")
                                      << QByteArray() << QByteArray("set SPI0CS0DATA=024000") << false
                                      << 0x12345678u << 0;
}

void BoardTest::writeRead()
{
    QFETCH(int, group);
    QFETCH(uint, inputWords);
    QFETCH(uint, outputBefore);
    QFETCH(QByteArray, replyPrefix);
    QFETCH(QByteArray, failing);
    QFETCH(QByteArray, setLine);
    QFETCH(bool, ok);
    QFETCH(uint, outputAfter);
    QFETCH(int, hbst1);
    Board* b = session.board;
    QVERIFY(b->HBSEL.setValue(group));
    QVERIFY(b->SPI_IN_WR.setValue(31, 0, inputWords));
    QVERIFY(b->SPI_OUT_WR.setValue(31, 0, outputBefore));
    QCoreApplication::processEvents();
    session.sim->setReplyPrefix(replyPrefix);
    if (!failing.isEmpty()) {
        session.sim->setError(failing, "refused");
        errorNames.append(failing);
    }
    session.clear();

    QCOMPARE(b->run(QStringLiteral("WriteRead")), QVariant(ok));
    ByteLines expected{setLine};
    if (failing.isEmpty())
        expected.append("get SPI0CS0DATA");
    QCOMPARE(session.lines(), expected);
    QCOMPARE(b->SPI_OUT_WR.bits(31, 0), outputAfter);
    QTRY_COMPARE(b->ui->cbHBST1->currentIndex(), hbst1);
}

// pin is what DIO33 reads. In the failing rows the check box has to keep what it showed, so
// shownAfter equals shownBefore there.
void BoardTest::checkTsd_data()
{
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("shutdown") << QByteArray("1") << QByteArray() << false << true << true;
    QTest::newRow("no shutdown") << QByteArray("0") << QByteArray() << true << true << false;
    QTest::newRow("direction refused") << QByteArray("0") << QByteArray("DIO33DIR") << true << false << true;
    QTest::newRow("read refused") << QByteArray("0") << QByteArray("DIO33") << true << false << true;
    QTest::newRow("read not a number") << QByteArray("x") << QByteArray() << true << false << true;
    // An empty answer is a failure and not a 0.
    QTest::newRow("read empty") << QByteArray("") << QByteArray() << false << false << false;
}

void BoardTest::checkTsd()
{
    QFETCH(QByteArray, pin);
    QFETCH(QByteArray, failing);
    QFETCH(bool, shownBefore);
    QFETCH(bool, ok);
    QFETCH(bool, shownAfter);
    Board* b = session.board;
    b->ui->cbTSD->setChecked(shownBefore);
    session.sim->setValue("DIO33", pin);
    if (!failing.isEmpty()) {
        session.sim->setError(failing, "refused");
        errorNames.append(failing);
    }
    QSignalSpy logs(b, &Applet::signal_log);
    session.clear();

    QCOMPARE(b->run(QStringLiteral("CheckTSD")), QVariant(ok));
    ByteLines expected{"set DIO2DIR=0", "set DIO1DIR=1", "set DIO33DIR=1"};
    // If the direction of DIO33 is refused, the pin is not read.
    if (failing != "DIO33DIR")
        expected.append("get DIO33");
    // The SPI configuration follows in each case, also after a failure.
    expected += spiConfigLines(0, 0, 1000000, 0, 0, 0, 0);
    QCOMPARE(session.lines(), expected);
    QCOMPARE(b->ui->cbTSD->isChecked(), shownAfter);
    if (ok)
        QCOMPARE(b->TSD.value(), shownAfter ? 1.0 : 0.0);
    // An entry of level 4 is an error. It may be anywhere in the log, and there must be none when
    // the check succeeds.
    bool errorLogged = false;
    for (const QList<QVariant>& entry : logs)
        errorLogged = errorLogged || entry.at(0).toInt() == 4;
    QCOMPARE(errorLogged, !ok);
}

void BoardTest::groupSelection_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("group");
    QTest::addColumn<uint>("fieldsAfter");   // HBSEL0 and HBSEL1 of the input words
    QTest::addColumn<bool>("highOpen");      // the HB[12:7] groups enabled
    // Only the user's choice in the combo box writes the register fields and
    // opens the groups; a script changes the shown item and the variable alone.
    QTest::newRow("user picks high") << "combo" << 1 << 1u << true;
    QTest::newRow("script picks high") << "script" << 1 << 0u << false;
    // This row begins with the user's high choice. The script's low then changes HBSEL to 0 while
    // the register fields stay 1 and the high groups stay open.
    QTest::newRow("script picks low after the user's high") << "script" << 0 << 1u << true;
}

// Follows one choice through the variable, the combo box, the register fields and the group boxes,
// which agree after a user's choice and may differ after a script's.
void BoardTest::groupSelection()
{
    QFETCH(QString, way);
    QFETCH(int, group);
    QFETCH(uint, fieldsAfter);
    QFETCH(bool, highOpen);
    Board* b = session.board;
    Ui_Board* ui = b->ui;
    if (group == 0) {
        act(QStringLiteral("cbHBSELECT"), QStringLiteral("next item"));
        QCOMPARE(b->SPI_IN_WR.value(QStringLiteral("[HBSEL0]")), 1u);
        QVERIFY(ui->gb_Write12to7->isEnabled());
    }
    session.clear();
    if (way == QLatin1String("combo")) {
        act(QStringLiteral("cbHBSELECT"), QStringLiteral("next item"));
    } else {
        // Takes the focus off the combo box, so that the change is not mistaken for the user's
        // choice.
        ui->pbWR->setFocus();
        QVariant v(group);
        QVERIFY(MainApp::instance()->set(QStringLiteral("Board.HBSEL"), v));
    }
    QCOMPARE(b->HBSEL.value(), double(group));
    QTRY_COMPARE(ui->cbHBSELECT->currentIndex(), group);
    QCOMPARE(b->SPI_IN_WR.value(QStringLiteral("[HBSEL0]")), fieldsAfter);
    QCOMPARE(b->SPI_IN_WR.value(QStringLiteral("[HBSEL1]")), fieldsAfter);
    QCOMPARE(ui->gb_Write12to7->isEnabled(), highOpen);
    QCOMPARE(ui->gb_Read12to7->isEnabled(), highOpen);
    QCOMPARE(ui->gb_Write6to1->isEnabled(), !highOpen);
    QCOMPARE(ui->gb_Read6to1->isEnabled(), !highOpen);
    QVERIFY(session.lines().isEmpty());
}

// The data follows from the model set in traceLines(): auto-resend on, period 5, group 0 and the
// low word 0x1234 give 01050005021234.
void BoardTest::traceLines_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("update") << "Update" << QByteArray()
                            << QStringList{"\"set DIO10=0\"", "data \"01050005021234\""};
    QTest::newRow("write and read") << "WriteRead" << QByteArray()
                                    << QStringList{"Written data to device \"021234\"", "RdData \"1234\""};
    // The refusal is reported twice: the raw transfer's message comes with the board's own.
    QTest::newRow("write refused") << "WriteRead" << QByteArray("SPI0CS0DATA")
        << QStringList{"Written data to device \"021234\"", "SPI data transfer failed", "Spi transfer error"};
}

void BoardTest::traceLines()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, failing);
    QFETCH(QStringList, trace);
    if (!failing.isEmpty()) {
        session.sim->setError(failing, "refused");
        errorNames.append(failing);
    }
    QVERIFY(session.board->SPI_IN_WR.setValue(15, 0, 0x1234));
    // Needed for the leading 01 in the Update row; the WriteRead rows do not depend on it.
    REPEAT_EN.setValue(1);
    // Each line must be written, in the log file's words.
    for (const QString& line : trace)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    session.board->run(function);
}

QTEST_MAIN(BoardTest)
#include "BoardTest.moc"
