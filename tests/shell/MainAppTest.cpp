// The application core with stand-in chip windows: dispatch of set, get and
// run, the MAINAPP commands, boxes while a script runs, the window shortcuts,
// the connection to a simulated controller (identification forms, the
// compatibility box, the speed switch, reconnect, window state), the power
// layer's reactions and the log file.
#include <QtTest>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QLocalSocket>
#include <QMdiSubWindow>

#include "CoreTestSupport.h"
#include "support/FileFaults.h"
#include "controller/ControlBoard.h"
#include "platform/PowerMonitor.h"
#include "shell/Application.h"
#include "shell/LocalServer.h"
#include "shell/Logs.h"
#include "shell/LogText.h"
#include "shell/MainWindow.h"
#include "shell/MessageHandler.h"
#include "platform/SettingsFile.h"
#include "support/SimController.h"

namespace {
// Base folder of the run. It is passed to runCoreTest in main, and the port folder, the pipe names
// and the updater's files are expected or made below it.
QString g_dir;
// Points at a local object of main, so it is valid while runCoreTest runs. It being set does not
// mean a file system was mounted: a user must also ask mounted().
SmallFileSystem* g_smallFs = nullptr;
}

// The tests share one core, one main window and one simulated controller, made in initTestCase. Qt
// Test runs the slots in the order they are declared here, and state such as the speed choice, the
// port list and the log file carries over from one to the next. A test that changes shared state
// therefore has to put it back, unless init() does so.
class MainAppTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function and also before each data row, so a row starts
    // with the link closed.
    void init();

    void startUp();
    void shortcutKeys();
    void dispatchDisconnected_data();
    void dispatchDisconnected();
    void dispatchConnected_data();
    void dispatchConnected();
    void interactiveFlagAfterCalls();
    void boxesBecomeLogLines_data();
    void boxesBecomeLogLines();
    void mainAppCommands();
    void identification_data();
    void identification();
    void scriptOpenKeepsIncompatibleLink();
    void turboAfterConnect();
    void openWhileConnected_data();
    void openWhileConnected();
    void windowStateRestored();
    void windowStateSaveFailsOnDisconnect_data();
    void windowStateSaveFailsOnDisconnect();
    void reconnectIdentifiesAgain();
    void closeWhileDisconnected();
    void powerSuspendAndResume();
    void sessionEndLogsLogout();
    void logFileLines();
    void updaterLaunch();

private:
    int logIndex(const QList<QList<QVariant>>& spy, int level, const QString& text) const;
    void connectSim(const QByteArray& idn);

    StandInApplet* m_spi = nullptr;
    StandInApplet* m_board = nullptr;
    SimController* m_sim = nullptr;
    MainApp* m_core = nullptr;
};

// Finds the first recorded signal_log call with this level and exactly this text. Argument 0 of
// the signal is the level and argument 1 the text. The result is -1 when there is none, so callers
// test for >= 0; index 0 is a hit.
int MainAppTest::logIndex(const QList<QList<QVariant>>& spy, int level, const QString& text) const
{
    for (int i = 0; i < spy.size(); ++i) {
        if (spy.at(i).at(0).toInt() == level && spy.at(i).at(1).toString() == text)
            return i;
    }
    return -1;
}

void MainAppTest::initTestCase()
{
    // With an empty base folder the paths built below would start at the root of the file system,
    // so the run stops here.
    QVERIFY(!g_dir.isEmpty());
    // Over the test framework's own handler, which then gets every message too.
    installMessageHandler();
    QDir().mkpath(g_dir + QStringLiteral("/ports"));
    // The simulator has to be up before the core starts, because startUp expects COM3 in the list
    // that was scanned by then.
    m_sim = new SimController(g_dir + QStringLiteral("/ports"), QStringLiteral("COM3"));
    QVERIFY(m_sim->start());

    QVERIFY(startCore(this, standInProfile(&m_spi, &m_board), &m_core));
    QVERIFY(m_spi && m_board);
    // A loaded machine must not turn the controller's replies into time-outs.
    m_core->controlBoard()->setTimeout(1000);
}

// The core goes first, while the simulator still runs, so that a link left open by the last test
// is closed against a live partner. After shutdown() there is no control board any more, so
// nothing that uses it may follow.
void MainAppTest::cleanupTestCase()
{
    m_core->shutdown();
    QVERIFY(m_core->controlBoard() == nullptr);
    m_core->shutdown();   // a second call does nothing
    m_sim->stop();
    delete m_sim;
}

void MainAppTest::init()
{
    // A failed check returns from its test at once, which can leave this flag false. Setting it
    // here keeps one failure from turning the boxes of later tests into log lines.
    interactiveMode = true;
    // The question comes first because closeConnection() reports a disconnect even when no link is
    // open, as closeWhileDisconnected shows.
    if (m_core->isConnected())
        m_core->closeConnection();
    // This reply is the one that connects without a compatibility box. Tests that need another
    // call connectSim afterwards.
    m_sim->setIdentification("Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024");
    m_sim->setAckEnabled(true);
    // Done after the close, so that lines sent while the old link was ending do not count for the
    // next test.
    m_sim->clearReceived();
}

void MainAppTest::startUp()
{
    QCOMPARE(m_core->applets().size(), 2);
    QCOMPARE(m_core->applets().at(0)->objectName(), QStringLiteral("SpiRaw"));
    QCOMPARE(m_core->applets().at(1)->objectName(), QStringLiteral("Board"));
    // The global board pointer has to be the profile's second window, not simply the first one
    // made.
    QCOMPARE(boardApplet, static_cast<Applet*>(m_board));
    QVERIFY(m_core->mainWindow());
    QVERIFY(m_core->mainWindow()->isVisible());
    QVERIFY(progressDialog == nullptr);
    QVERIFY(LocalServer::instance()->isListening());
    QCOMPARE(LocalServer::instance()->pipeName(), g_dir + QStringLiteral("/KDR3318"));
    // The scanned list: the simulated controller, then the pseudo ports.
    const QStringList ports = m_core->mainWindow()->portList();
    // The order counts as well as the names. The list belongs to the shared window, which is why
    // openWhileConnected puts it back after adding ports.
    QCOMPARE(ports, (QStringList{QStringLiteral("COM3"), QStringLiteral("mockup"), QStringLiteral("script")}));
    QVERIFY(!m_core->isConnected());
}

// Keys follow the order of the windows, starting at '1', and the key is put in front of the
// window's own title: the second window gets '2' and "(Ctrl+2)Board". With two windows '3' finds
// nothing and gives null. Applet names are compared with their case, so "board" is not "Board".
void MainAppTest::shortcutKeys()
{
    QCOMPARE(m_spi->shortcutKey, int('1'));
    QCOMPARE(m_board->shortcutKey, int('2'));
    QCOMPARE(m_spi->windowTitle(), QStringLiteral("(Ctrl+1)SPI Raw"));
    QCOMPARE(m_board->windowTitle(), QStringLiteral("(Ctrl+2)Board"));
    QCOMPARE(m_core->appletByShortcut('2'), static_cast<Applet*>(m_board));
    QVERIFY(m_core->appletByShortcut('3') == nullptr);
    QCOMPARE(m_core->findApplet(QStringLiteral("SpiRaw")), static_cast<Applet*>(m_spi));
    QVERIFY(!m_core->hasApplet(QStringLiteral("board")));
}

// call: "set", "get" or "run"; log: the expected warning ("" for none).
void MainAppTest::dispatchDisconnected_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("log");

    // The rows tell two kinds of failure apart. A name that fits the pattern but cannot be served
    // gives false and a warning; a name that does not fit gives false and no log line.
    QTest::newRow("set needs the link") << "set" << "Board.SPI_IN_WR[HBEN1]" << false
                                        << "Error SET:Board.SPI_IN_WR[HBEN1]";
    QTest::newRow("get needs the link") << "get" << "Board.A" << false << "Error GET Board.A";
    // The point of the pattern is any character: "Board" is "Boa", "r", "d".
    QTest::newRow("set of a bare applet name") << "set" << "Board" << false << "Error SET:Board";
    // The pattern needs a character for the applet, one for the separator and one for the item.
    // "Bo" has two, so it is turned down before any applet is looked for, and silently.
    QTest::newRow("set too short to match") << "set" << "Bo" << false << "";
    QTest::newRow("get without second part") << "get" << "Board." << false << "";
    QTest::newRow("run works without link") << "run" << "Board.Echo" << true << "";
    QTest::newRow("run of no applet") << "run" << "Nobody.Do" << false << "Error RUN:Nobody.Do";
    QTest::newRow("run of a bare applet name") << "run" << "Board" << false << "Error RUN:Board";
    QTest::newRow("run too short to match") << "run" << "Bo" << false << "";
    // Brackets are accepted in a name for set, as in SPI_IN_WR[HBEN1] above, but not in one for
    // run. So this row is a silent mismatch and not a failed call.
    QTest::newRow("run name with bracket") << "run" << "Board.A[1]" << false << "";
    // The core's own commands are recognised by this exact upper-case word. In lower case it is
    // taken for an applet name, and the next row gets the warning for an unknown applet.
    QTest::newRow("run MAINAPP") << "run" << "MAINAPP.is_opened" << true << "";
    QTest::newRow("run mainapp lower is no applet") << "run" << "mainapp.is_opened" << false
                                                    << "Error RUN:mainapp.is_opened";
}

void MainAppTest::dispatchDisconnected()
{
    QFETCH(QString, call);
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QString, log);

    // The spy must exist before the call, since it records just what is emitted during its life.
    QSignalSpy spy(m_core, &MainApp::signal_log);
    QVariant value(5), out, p1(7), p2, p3, p4, p5;
    bool got = false;
    if (call == QLatin1String("set"))
        got = m_core->set(name, value);
    else if (call == QLatin1String("get"))
        got = m_core->get(name, &out);
    else
        got = m_core->run(name, &out, p1, p2, p3, p4, p5);
    QCOMPARE(got, result);
    if (log.isEmpty()) {
        // Stricter than looking for a missing warning: no log line of any level may appear.
        QCOMPARE(spy.count(), 0);
    } else {
        QVERIFY(logIndex(spy, 3, log) >= 0);
    }
}

void MainAppTest::dispatchConnected_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("result");
    // The item is what the applet receives once its own name and the separator are cut off:
    // "Board.REG[3:0]" reaches it as "REG[3:0]". Rows that are refused leave it empty, and it is
    // not read for them.
    QTest::addColumn<QString>("item");

    QTest::newRow("set register field") << "set" << "Board.SPI_IN_WR[HBEN1]" << QVariant(1) << true
                                        << "SPI_IN_WR[HBEN1]";
    QTest::newRow("set field by range") << "set" << "Board.REG[3:0]" << QVariant(9) << true << "REG[3:0]";
    QTest::newRow("set quoted name") << "set" << "SpiRaw.A\"b\"" << QVariant(2) << true << "A\"b\"";
    QTest::newRow("set refused by applet") << "set" << "Board.ReadOnly" << QVariant(1) << false << "";
    // An invalid QVariant is refused even though the same name would be accepted with a value.
    QTest::newRow("set no value") << "set" << "Board.A" << QVariant() << false << "";
    QTest::newRow("set unknown applet") << "set" << "Nope.A" << QVariant(1) << false << "";
    QTest::newRow("set bad character") << "set" << "Board.A-B" << QVariant(1) << false << "";
}

void MainAppTest::dispatchConnected()
{
    QFETCH(QString, call);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, result);
    QFETCH(QString, item);

    // The mock-up counts as an open link, so set and get pass the check that stopped them in
    // dispatchDisconnected, with no controller involved.
    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
    // Names of unknown applets fall to the board here. That does no harm, as the target's values
    // are compared just for rows that succeed.
    StandInApplet* target = name.startsWith(QLatin1String("SpiRaw")) ? m_spi : m_board;
    target->values.clear();
    QVariant v = value;
    QCOMPARE(m_core->set(name, v), result);
    if (result) {
        // Checked from both ends: the value must have arrived in the applet under the stripped
        // name, and get must bring it back by the full name.
        QCOMPARE(target->values.value(item), value);
        QVariant out;
        QVERIFY(m_core->get(name, &out));
        QCOMPARE(out, value);
    }
    // A get of an item the applet has no value for fails although the applet exists.
    QVariant none;
    QVERIFY(!m_core->get(QStringLiteral("Board.Missing"), &none));
}

// Calls dispatched to an applet switch the flag back to true when they end. It is set to false
// before each call, because a true left by the call before would make the check pass without
// proof.
void MainAppTest::interactiveFlagAfterCalls()
{
    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
    interactiveMode = false;
    QVariant v(1), out, p1, p2, p3, p4, p5;
    m_core->set(QStringLiteral("Board.A"), v);
    QVERIFY(interactiveMode);
    interactiveMode = false;
    m_core->get(QStringLiteral("Board.A"), &out);
    QVERIFY(interactiveMode);
    interactiveMode = false;
    m_core->run(QStringLiteral("Board.Echo"), &out, p1, p2, p3, p4, p5);
    QVERIFY(interactiveMode);
    // The core's own commands leave the flag as their caller had it.
    interactiveMode = false;
    m_core->run(QStringLiteral("MAINAPP.is_opened"), &out, p1, p2, p3, p4, p5);
    QVERIFY(!interactiveMode);
    // The MAINAPP call did not restore the flag, so the test does it.
    interactiveMode = true;
}

void MainAppTest::boxesBecomeLogLines_data()
{
    // The kind picks the box function in the test: 0 warningBox, 1 criticalBox, 2 informationBox.
    // The level is the number the log line must carry; 3 is the same level as the warnings of a
    // failed set, get or run.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::newRow("warning") << 0 << 3;
    QTest::newRow("critical") << 1 << 4;
    QTest::newRow("information") << 2 << 0;
}

void MainAppTest::boxesBecomeLogLines()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QSignalSpy spy(m_core, &MainApp::signal_log);
    interactiveMode = false;
    const QString text = QStringLiteral("box text %1").arg(kind);
    int answer = -1;
    if (kind == 0)
        answer = m_core->warningBox(text, QMessageBox::Ok | QMessageBox::Cancel);
    else if (kind == 1)
        answer = m_core->criticalBox(text);
    else
        answer = m_core->informationBox(text);
    interactiveMode = true;
    // 0 is QMessageBox::NoButton, so a caller that compares the answer with a certain button finds
    // no match. scriptOpenKeepsIncompatibleLink depends on this: no answer is not Abort, and the
    // link stays.
    QCOMPARE(answer, 0);
    QVERIFY(logIndex(spy, level, text) >= 0);

    // While a person works with the program, the box shows with the program's title.
    QString title;
    // The box blocks inside warningBox until it is closed, so whatever presses its button has to
    // be in place before the call.
    ModalAnswerer answerer([&title](QWidget* modal) {
        title = modal->windowTitle();
        return pressBoxButton(modal, QMessageBox::Cancel);
    });
    // Cancel is pressed so that the result is plainly the chosen button, neither the 0 of a script
    // run nor the Ok offered beside it.
    QCOMPARE(m_core->warningBox(text, QMessageBox::Ok | QMessageBox::Cancel), int(QMessageBox::Cancel));
    QCOMPARE(title, QStringLiteral("KDR3318"));
}

void MainAppTest::mainAppCommands()
{
    QVariant out, p2, p3, p4, p5;
    // The result is cleared before each command. If it is still invalid afterwards, the command
    // did not write to it, which a value left from the command before would hide.
    auto runCmd = [&](const QString& command, const QVariant& parameter) {
        out = QVariant();
        QVariant p1 = parameter;
        return m_core->run(QStringLiteral("MAINAPP.") + command, &out, p1, p2, p3, p4, p5);
    };

    QVERIFY(runCmd(QStringLiteral("is_opened"), QVariant()));
    QCOMPARE(out, QVariant(false));
    // write while disconnected: true, result untouched.
    QVERIFY(runCmd(QStringLiteral("write"), QStringLiteral("get a")));
    // The return value of run says that the command was taken, not that it had an effect. A script
    // has to look at the result to tell the two apart.
    QVERIFY(!out.isValid());
    // A port name is compared exactly; the command name in lower case.
    QVERIFY(runCmd(QStringLiteral("open"), QStringLiteral("MOCKUP")));
    QVERIFY(!out.isValid());
    QVERIFY(!m_core->isConnected());
    QVERIFY(runCmd(QStringLiteral("Open"), QStringLiteral("mockup")));
    QCOMPARE(out, QVariant(true));
    QVERIFY(m_core->isConnected());
    QVERIFY(runCmd(QStringLiteral("IS_OPENED"), QVariant()));
    QCOMPARE(out, QVariant(true));
    QVERIFY(runCmd(QStringLiteral("write"), QStringLiteral("get a")));
    // With a link open the same write now gives a byte array, even when the link is the mock-up.
    QCOMPARE(out.typeId(), int(QMetaType::QByteArray));
    QVERIFY(runCmd(QStringLiteral("set_timeout"), QStringLiteral("250")));
    QCOMPARE(out, QVariant(true));
    // Scripts pass the number as text and it is converted: "250" becomes 250. Text that is no
    // number becomes 0 and is still set, as the next command shows.
    QCOMPARE(m_core->controlBoard()->timeout(), 250);
    QVERIFY(runCmd(QStringLiteral("set_timeout"), QStringLiteral("abc")));
    QCOMPARE(m_core->controlBoard()->timeout(), 0);
    // Puts back the value from initTestCase. The board is shared, so the 0 from the line before
    // would otherwise stay in force for the tests that talk to the simulator.
    QVERIFY(runCmd(QStringLiteral("set_timeout"), QStringLiteral("1000")));
    // update_ui is matched exactly; unknown commands leave the result.
    QVERIFY(runCmd(QStringLiteral("update_ui"), QString()));
    QVERIFY(!out.isValid());
    QVERIFY(runCmd(QStringLiteral("UPDATE_UI"), QString()));
    QVERIFY(runCmd(QStringLiteral("no_such_command"), QString()));
    QVERIFY(!out.isValid());
    QVERIFY(runCmd(QStringLiteral("close"), QVariant()));
    QCOMPARE(out, QVariant(true));
    QVERIFY(!m_core->isConnected());
}

// Prepares the reply for the next identification and forgets the lines received so far. It does
// not open the port; the caller does that, and may then count or order the lines knowing they
// belong to its own connection.
void MainAppTest::connectSim(const QByteArray& idn)
{
    m_sim->setIdentification(idn);
    m_sim->clearReceived();
}

// answer: 0 no box expected, 1 Ignore, 2 Abort.
void MainAppTest::identification_data()
{
    // The status and colour are not read in rows that end disconnected, so these hold "" and -1.
    // The colour is the number handed to statusStyleSheet: 2 for a compatible controller, 1 for
    // one kept in spite of the box, 0 for an unreadable reply and 3 for the mock-up.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("idn");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("version");   // -1: unchanged

    // The second form ends in a date and is accepted without a box when project, build and date
    // all fit. The rows after it change one of the three at a time: 0x1046F is one below the
    // accepted build, and Sep 22 is one day before the accepted date.
    QTest::newRow("second form, compatible") << "COM3" << QByteArray("Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024")
        << 0 << true << "GENERIC build:0x10470" << 2 << 1;
    QTest::newRow("second form, old build, Ignore") << "COM3" << QByteArray("Quorvex,GENERIC,0x1046F,Mon Sep 23 10:00:00 2024")
        << 1 << true << "GENERIC build:0x1046F" << 1 << 1;
    // The project name has to match as a whole; beginning with "GENERIC" is not enough.
    QTest::newRow("second form, other project, Abort") << "COM3" << QByteArray("Quorvex,GENERIC2,0x10470,Mon Sep 23 10:00:00 2024")
        << 2 << false << "" << -1 << -1;
    QTest::newRow("second form, early date, Ignore") << "COM3" << QByteArray("Quorvex,GENERIC,0x10470,Sun Sep 22 10:00:00 2024")
        << 1 << true << "GENERIC build:0x10470" << 1 << 1;
    // The first form has a version where the second has a date, and brings up the box even with
    // the accepted build. "[V2]" makes the controller version 2 and is dropped from the text: "1.2
    // [V2]" is shown as "(1.2)". Without the mark the version is 1.
    QTest::newRow("first form, V2, Ignore") << "COM3" << QByteArray("Quorvex,GENERIC,0x10470,1.2 [V2]")
        << 1 << true << "GENERIC 0x10470 (1.2)" << 1 << 2;
    QTest::newRow("first form, no V2, Ignore") << "COM3" << QByteArray("Quorvex,GENERIC,0x10470,3.4")
        << 1 << true << "GENERIC 0x10470 (3.4)" << 1 << 1;
    QTest::newRow("first form, Abort") << "COM3" << QByteArray("Quorvex,GENERIC,0x10470,3.4")
        << 2 << false << "" << -1 << -1;
    // A reply that does not begin as expected is no reason to close: no box appears, the link
    // stays open and the version keeps its earlier value.
    QTest::newRow("no maker prefix") << "COM3" << QByteArray("SomeBoard,GENERIC,0x10470,x")
        << 0 << true << "error reading IDN" << 0 << -1;
    QTest::newRow("mockup skips identification") << "mockup" << QByteArray("Quorvex,GENERIC,0x10470,3.4 [V2]")
        << 0 << true << "!!! SIMULATION !!!" << 3 << -1;
}

void MainAppTest::identification()
{
    QFETCH(QString, port);
    QFETCH(QByteArray, idn);
    QFETCH(int, answer);
    QFETCH(bool, connected);
    QFETCH(QString, status);
    QFETCH(int, colour);
    QFETCH(int, version);

    connectSim(idn);
    // The version outlives a connection, so rows with -1 are compared with whatever the row or
    // test before left here.
    const int versionBefore = m_core->controllerVersion();
    QString boxText;
    // Dialogs that are not message boxes are left alone. The text is read before the button is
    // pressed, while the box is sure to exist.
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        boxText = box->text();
        return pressBoxButton(modal, answer == 2 ? QMessageBox::Abort : QMessageBox::Ignore);
    });
    if (answer == 0)
        answerer.setRepeat(true);

    // Abort closes the link, yet the attempt counts as made.
    QVERIFY(m_core->openPort(port));
    QCOMPARE(m_core->isConnected(), connected);
    QCOMPARE(answerer.answered, answer == 0 ? 0 : 1);
    if (answer != 0)
        QCOMPARE(boxText, QStringLiteral("Board is not fully compatible!"));
    if (connected) {
        QCOMPARE(m_core->mainWindow()->statusLabel()->text(), status);
        QCOMPARE(m_core->mainWindow()->statusLabel()->styleSheet(), MainApp::statusStyleSheet(colour));
        // Both windows become active on any connection that stays open, also when the
        // identification could not be read.
        QVERIFY(m_board->isActive());
        QVERIFY(m_spi->isActive());
    } else {
        QCOMPARE(m_core->mainWindow()->connectButton()->text(), QStringLiteral("Connect"));
        QVERIFY(!m_board->isActive());
    }
    QCOMPARE(m_core->controllerVersion(), version < 0 ? versionBefore : version);

    const bool identified = port != QLatin1String("mockup");
    int idnQueries = 0;
    // The simulator keeps its lines without their line ending, so the comparison is with the bare
    // command.
    for (const QByteArray& line : m_sim->receivedLines()) {
        if (line == "*IDN?")
            ++idnQueries;
    }
    // The query goes out twice; the second reply is used.
    QCOMPARE(idnQueries, identified ? 2 : 0);
}

void MainAppTest::scriptOpenKeepsIncompatibleLink()
{
    // A script's open: the compatibility box becomes a log line, no answer,
    // so the link stays open with the yellow status.
    connectSim("Quorvex,GENERIC,0x1046F,Mon Sep 23 10:00:00 2024");
    // The box text must appear here as a log line, which also shows that no box was opened that
    // would have waited for a person.
    QSignalSpy spy(m_core, &MainApp::signal_log);
    QVariant out, p1(QStringLiteral("COM3")), p2, p3, p4, p5;
    interactiveMode = false;
    QVERIFY(m_core->run(QStringLiteral("MAINAPP.open"), &out, p1, p2, p3, p4, p5));
    interactiveMode = true;
    QCOMPARE(out, QVariant(true));
    QVERIFY(m_core->isConnected());
    QVERIFY(logIndex(spy, 3, QStringLiteral("Board is not fully compatible!")) >= 0);
    QCOMPARE(m_core->mainWindow()->statusLabel()->styleSheet(), MainApp::statusStyleSheet(1));
}

void MainAppTest::turboAfterConnect()
{
    QComboBox* speed = m_core->mainWindow()->speedComboBox();
    // findText gives -1 for a missing entry, and setCurrentIndex(-1) would just clear the choice.
    // The check below makes that a clear failure.
    const int turbo = speed->findText(QStringLiteral("Turbo"));
    const int normal = speed->findText(QStringLiteral("Normal"));
    QVERIFY(turbo >= 0 && normal >= 0);

    // Chosen while the link is closed, so the rate command seen later must come from connecting
    // and not from the change of the box.
    speed->setCurrentIndex(turbo);
    connectSim("Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024");
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    QVERIFY(m_sim->waitForLine("set baudrate=2304000", 2000));
    // Two waits, because the command reaches the simulator before the line has changed its rate.
    // 2304000 is twenty times the 115200 the link starts with.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->baudRate(), 2304000, 3000);
    // The switch comes after the identification.
    const QList<QByteArray> lines = m_sim->receivedLines();
    // The last query is compared with the first rate command, so both queries must have gone out
    // at the old rate.
    QVERIFY(lines.lastIndexOf("*IDN?") < lines.indexOf("set baudrate=2304000"));
    // The link works at the new rate.
    QVariant out, p1(QStringLiteral("*IDN?")), p2, p3, p4, p5;
    // A full round trip: if one side had kept the old rate, the reply would not be readable.
    QVERIFY(m_core->run(QStringLiteral("MAINAPP.write"), &out, p1, p2, p3, p4, p5));
    QVERIFY(out.toByteArray().contains("Quorvex"));
    m_core->closeConnection();

    // "Normal" also sends the rate, though it is the rate connected at.
    speed->setCurrentIndex(normal);
    m_sim->clearReceived();
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    QVERIFY(m_sim->waitForLine("set baudrate=115200", 2000));
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->baudRate(), 115200, 3000);
}

// A script's open while the link to COM3 is open: another port (one that
// exists, one that does not, the mock-up) is refused, and the COM3 link goes on
// as it was: no rate switch sent, its link check running, requests on COM3.
void MainAppTest::openWhileConnected_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("result");
    QTest::newRow("same port") << "COM3" << true;
    QTest::newRow("another port") << "COM5" << false;
    QTest::newRow("missing port") << "COM7" << false;
    QTest::newRow("mock-up") << "mockup" << false;
}

void MainAppTest::openWhileConnected()
{
    QFETCH(QString, port);
    QFETCH(bool, result);
    // A second live controller, so that a wrongly opened COM5 would really answer and leave traces
    // in its counters.
    SimController other(g_dir + QStringLiteral("/ports"), QStringLiteral("COM5"));
    QVERIFY(other.start());
    // The list a rescan gives once COM5 and COM7 were seen (COM7 has gone since).
    MainWindow* window = m_core->mainWindow();
    const QStringList listed = window->portList();
    // COM7 has no simulator behind it but must be listed. mainAppCommands shows that a name
    // outside the list leaves the result unset, while these rows are about a port that is known
    // and still refused with false.
    window->setPortList(listed + QStringList{QStringLiteral("COM5"), QStringLiteral("COM7")});
    connectSim("Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024");
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    // Waits for the rate switch of the first connection before clearing. If that line came in
    // later, it would look like one caused by the refused open.
    QVERIFY(m_sim->waitForLine("set baudrate=115200", 2000));
    m_sim->clearReceived();

    interactiveMode = false;
    QVariant out, p1(port), p2, p3, p4, p5;
    QVERIFY(m_core->run(QStringLiteral("MAINAPP.open"), &out, p1, p2, p3, p4, p5));
    interactiveMode = true;
    // The refusal is in the result; run itself gives true for every row.
    QCOMPARE(out, QVariant(result));
    QVERIFY(m_core->isConnected());
    QCOMPARE(m_core->controlBoard()->portName(), QStringLiteral("COM3"));
    if (!result) {
        // The idle link is checked again within its second.
        const int enq = m_sim->enqCount();
        // One more enquiry than were counted a moment ago proves that the check of the idle link
        // still runs after the refusal. An old count alone could stem from before it.
        QVERIFY(m_sim->waitForEnq(enq + 1, 3000));
        QVERIFY(!m_sim->receivedLines().contains("set baudrate=115200"));
    }
    QVariant reply, w1(QStringLiteral("*IDN?"));
    QVERIFY(m_core->run(QStringLiteral("MAINAPP.write"), &reply, w1, p2, p3, p4, p5));
    QVERIFY(reply.toByteArray().contains("Quorvex"));
    // Together with the reply above, this shows that the request went to COM3 and nothing reached
    // COM5.
    QCOMPARE(other.enqCount(), 0);
    QVERIFY(other.receivedLines().isEmpty());
    m_core->closeConnection();
    // The window is shared, so the added ports must not stay in its list.
    window->setPortList(listed);
    other.stop();
}

void MainAppTest::windowStateRestored()
{
    // The chip windows reopen where the state file puts them after each connection.
    QFile state(MainWindow::windowStateFileName());
    // Written while disconnected, because the file is read when the connection comes up. Closing
    // it below brings the buffered text to disk before that.
    QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    state.write("Applet:SpiRaw,x=10,y=20,width=300,height=200,opened=1\n"
                "Applet:Board,x=40,y=50,width=320,height=240,opened=1\n");
    state.close();

    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
    // The container is tested first, as it can still be null until the window has been opened.
    QTRY_VERIFY_WITH_TIMEOUT(m_spi->container() && m_spi->container()->isVisible(), 2000);
    QCOMPARE(m_spi->container()->pos(), QPoint(10, 20));
    // Closing hides them again.
    m_core->closeConnection();
    // The container is hidden, not deleted, so it can still be asked after the close.
    QVERIFY(!m_spi->container()->isVisible());
    QVERIFY(!m_spi->isActive());
    // Left in place, the file would open these windows again at the connections of later tests.
    QFile::remove(MainWindow::windowStateFileName());
}

void MainAppTest::windowStateSaveFailsOnDisconnect_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder in the file's place") << "folder";
    QTest::newRow("full file system") << "small fs";
    QTest::newRow("read-only file") << "file";
}

void MainAppTest::windowStateSaveFailsOnDisconnect()
{
    // The Connect button's disconnect saves the window state first: when that
    // fails, the old file stays, one red line says so, and the link still closes.
    QFETCH(QString, how);
    // Permission bits do not hold back root, so the save would succeed and the row would prove
    // nothing.
    if (how == QLatin1String("file") && ::geteuid() == 0)
        QSKIP("root writes over every file");
    if (how == QLatin1String("small fs") && !(g_smallFs && g_smallFs->mounted()))
        QSKIP("no small file system could be mounted (root only)");
    const QString stateFile = MainWindow::windowStateFileName();
    // Nothing left in the file's place by a row before.
    if (QFileInfo(stateFile).isDir())
        QVERIFY(QDir().rmdir(stateFile));
    // The result is not checked, since normally there is no such file.
    QFile::remove(stateFile);
    const QByteArray old("Applet:SpiRaw,x=10,y=20,width=300,height=200,opened=1\n"
                         "Applet:Board,x=40,y=50,width=320,height=240,opened=0\n");
    // The place where the old bytes really lie. It differs from the state file in the small file
    // system row, where the state file is just a link to it.
    QString target = stateFile;
    if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(stateFile));
    } else if (how == QLatin1String("small fs")) {
        // The file lies on a file system with no room left.
        target = g_smallFs->path() + QLatin1Char('/') + stateFile;
        // The order matters: the old content is written while there is room, then the link is
        // made, and the space is filled last. Filled first, the file system could not take the old
        // content.
        QVERIFY(writeBytes(target, old));
        QVERIFY(QFile::link(target, stateFile));
        QVERIFY(g_smallFs->fill(0));
    } else {
        QVERIFY(writeBytes(stateFile, old));
        QVERIFY(QFile::setPermissions(stateFile, QFileDevice::ReadOwner));
    }

    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
    // The same button connects and disconnects, so the click means a disconnect once it carries
    // this text.
    QTRY_VERIFY_WITH_TIMEOUT(m_core->mainWindow()->connectButton()->text() == QStringLiteral("Disconnect"), 5000);
    // Started after the connection is up, so that the count of error lines below covers the
    // disconnect alone.
    QSignalSpy lines(m_core, &MainApp::signal_log);
    // The test goes through the button and not closeConnection(), since the save belongs to the
    // button's way of disconnecting.
    QTest::mouseClick(m_core->mainWindow()->connectButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_core->isConnected(), 5000);
    QTRY_COMPARE(m_core->mainWindow()->connectButton()->text(), QStringLiteral("Connect"));

    if (how == QLatin1String("folder"))
        QVERIFY(QFileInfo(stateFile).isDir());
    else
        QCOMPARE(fileBytes(target), old);
    // The message ends in a reason that differs from row to row, so the comparisons stop at the
    // colon. The path in it is absolute, although the state file's name is relative.
    const QString text = QStringLiteral("Window state %1 not saved: ").arg(QFileInfo(stateFile).absoluteFilePath());
    QStringList errors;
    for (const QList<QVariant>& line : lines) {
        if (line.at(0).toInt() == LogError)
            errors << line.at(1).toString();
    }
    QCOMPARE(errors.size(), 1);
    // The same message is checked in three places: with its colour markup in the signal, as plain
    // text in the log window, and as plain text after the time stamp in the log file.
    QVERIFY2(errors.first().startsWith(QStringLiteral("<font color=red>") + text), qPrintable(errors.first()));
    QVERIFY(logsApplet->logText()->toPlainText().contains(text));
    QFile log(QStringLiteral("log/") + logFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromLocal8Bit(log.readAll()).contains(QStringLiteral("]: ") + text));

    if (how == QLatin1String("folder")) {
        QVERIFY(QDir().rmdir(stateFile));
    } else if (how == QLatin1String("small fs")) {
        g_smallFs->empty();
        // Removing a link takes away the link and not the file it points to, so the target needs a
        // removal of its own.
        QVERIFY(QFile::remove(stateFile));
        QVERIFY(QFile::remove(target));
    } else {
        // Makes the file writable again before it is removed.
        QFile::setPermissions(stateFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::remove(stateFile));
    }
}

void MainAppTest::reconnectIdentifiesAgain()
{
    connectSim("Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024");
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    QSignalSpy tries(m_core->controlBoard(), &ControlBoard::signal_try_reconnect);
    QSignalSpy connects(m_core->controlBoard(), &ControlBoard::signal_connected);
    // The new build, 0x10471, differs from the first one by one and needs no box. The status text
    // at the end can therefore only come from the second identification.
    m_sim->setIdentification("Quorvex,GENERIC,0x10471,Mon Sep 23 10:00:00 2024");
    // Without acknowledgements the check of the idle link fails, which makes the board start
    // reconnecting. The spies above are already in place by then.
    m_sim->setAckEnabled(false);
    QVERIFY(tries.wait(8000));
    // The button text may be replaced before the loop looks at it, so a connection that is already
    // back counts too.
    QTRY_VERIFY_WITH_TIMEOUT(m_core->mainWindow()->connectButton()->text() == QStringLiteral("reconnect...") ||
                                 connects.count() > 0, 3000);
    m_sim->setAckEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(connects.count() > 0, 8000);
    // The queued slot_connected identifies the controller again.
    QTRY_COMPARE_WITH_TIMEOUT(m_core->mainWindow()->statusLabel()->text(), QStringLiteral("GENERIC build:0x10471"), 5000);
    QVERIFY(m_core->isConnected());
    QVERIFY(m_board->isActive());
}

// Closing without a link still sends the disconnected signal once and sets the button, so
// receivers must cope with a disconnect that had no connection before it.
void MainAppTest::closeWhileDisconnected()
{
    QVERIFY(!m_core->isConnected());
    QSignalSpy disconnects(m_core->controlBoard(), &ControlBoard::signal_disconnected);
    m_core->closeConnection();
    QCOMPARE(disconnects.count(), 1);
    QCOMPARE(m_core->mainWindow()->connectButton()->text(), QStringLiteral("Connect"));
}

void MainAppTest::powerSuspendAndResume()
{
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(app && app->powerMonitor());
    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
    QVERIFY(LocalServer::instance()->isListening());

    // The monitor's signals are emitted by hand, so no real suspend is needed. The checks follow
    // without waiting, so the core must have closed the link and the pipe by the time emit
    // returns.
    emit app->powerMonitor()->suspending();
    QVERIFY(!m_core->isConnected());
    QVERIFY(!LocalServer::instance()->isListening());
    QVERIFY(!m_board->isActive());

    emit app->powerMonitor()->resumed();
    QVERIFY(LocalServer::instance()->isListening());
    // The server must come back under its old name, or other programs would no longer find it.
    QCOMPARE(LocalServer::instance()->pipeName(), g_dir + QStringLiteral("/KDR3318"));
    // The connection stays closed until the user reconnects.
    QVERIFY(!m_core->isConnected());
    // The restarted server answers.
    QLocalSocket client;
    client.connectToServer(LocalServer::instance()->pipeName());
    QVERIFY(client.waitForConnected(2000));
}

// Reads the log file afresh at each call, so lines written a moment ago are included. It gives an
// empty list when the file cannot be opened; last() must not be called on that. The path is
// relative, so the working directory must be the one the program logs in.
static QStringList readLogLines()
{
    QFile file(QStringLiteral("log/") + logFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void MainAppTest::sessionEndLogsLogout()
{
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    emit app->powerMonitor()->sessionEnding();
    const QStringList lines = readLogLines();
    QVERIFY(!lines.isEmpty());
    // The line is looked for at the very end of the file, so it must be written before emit
    // returns and nothing may be logged between.
    QVERIFY2(QRegularExpression(QStringLiteral("^Debug\\[\\d\\d:\\d\\d:\\d\\d\\]: logout$")).match(lines.last()).hasMatch(),
             qPrintable(lines.last()));
    // The program is not closed by it.
    QVERIFY(!m_core->isShutDown());
}

void MainAppTest::logFileLines()
{
    // The start-up lines went to the day's file, one line each, LF only.
    QFile file(QStringLiteral("log/") + logFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    // The file was opened without the text flag, so carriage returns would show up here and not be
    // translated away.
    QVERIFY(!all.contains('\r'));
    const QStringList lines = QString::fromLocal8Bit(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral("^Debug\\[[0-9:]{8}\\]: Register specific$"))) >= 0);
    QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral("^Debug\\[[0-9:]{8}\\]: init 0 SpiRaw$"))) >= 0);
    QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral("^Debug\\[[0-9:]{8}\\]: MainApp Starting...$"))) >= 0);
    // 66672 is 0x10470 in decimal, and the time of day in the reply has been dropped from the
    // date. This test opens no port itself, so the line has to come from a connection made by a
    // test before it.
    QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral("^Debug\\[[0-9:]{8}\\]: CheckProjectCompatible project \"GENERIC\" build_number 66672 d\\(to string\\) \"Mon Sep 23 2024\"$"))) >= 0);
    // Passes through the handler installed in initTestCase. The line is read back at once, so the
    // handler must not hold it in a buffer.
    qWarning("a warning line");
    QVERIFY(readLogLines().last().startsWith(QLatin1String("Warning[")));
    QVERIFY(readLogLines().last().endsWith(QLatin1String("]: a warning line")));
}

void MainAppTest::updaterLaunch()
{
    // The updater gets the program name and the working directory, each as
    // one argument, however many blanks they hold; no shell reads them.
    const QString home = QDir::currentPath();
    const QString blanks = g_dir + QStringLiteral("/with blanks; $(touch x)");
    QVERIFY(QDir().mkpath(blanks));
    const QString script = g_dir + QStringLiteral("/updater tool.py");
    const QString args = g_dir + QStringLiteral("/updater-args.txt");
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes its arguments one to a line into its own folder, not the working
        // directory. An argument split at a blank would show up as an extra line.
        file.write("#!/usr/bin/env python3\n"
                   "import os, sys\n"
                   "here = os.path.dirname(os.path.abspath(sys.argv[0]))\n"
                   "open(os.path.join(here, 'updater-args.txt'), 'w').write('\\n'.join(sys.argv[1:]))\n");
        file.close();
        // The script is started by its path, so it needs the execute permission.
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    QVERIFY(QDir::setCurrent(blanks));
    setSetting(QStringLiteral("General"), QStringLiteral("updater_path"), script);
    m_core->updateSoftware();
    // The updater runs by itself after updateSoftware() returns, so its output is waited for. The
    // size is tested too, because the file exists for a moment before its text is in it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args) && QFileInfo(args).size() > 0, 10000);
    QFile file(args);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("KDR3318"), blanks}));
    // A shell would have run the "touch x" in the folder's name and left a file x behind, so both
    // likely places are checked.
    QVERIFY(!QFile::exists(blanks + QStringLiteral("/x")));
    QVERIFY(!QFile::exists(g_dir + QStringLiteral("/x")));
    // Started, so its path is kept.
    QCOMPARE(getSetting(QStringLiteral("General"), QStringLiteral("updater_path"), QVariant()).toString(), script);

    // A missing updater: the path is asked for; Cancel gives the warning.
    setSetting(QStringLiteral("General"), QStringLiteral("updater_path"), g_dir + QStringLiteral("/nothing"));
    QStringList seen;
    ModalAnswerer answerer([&seen](QWidget* modal) {
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen << input->labelText() << input->textValue();
            input->reject();
            return false;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->text();
            return pressBoxButton(modal, QMessageBox::Abort);
        }
        return false;
    });
    // Two dialogs follow one another, the question for the path and then the warning, and the
    // answerer has to deal with both.
    answerer.setRepeat(true);
    m_core->updateSoftware();
    // The order of the entries proves the order of the dialogs. The field is filled with the
    // default path, not with the one that could not be started.
    QCOMPARE(seen, (QStringList{QStringLiteral("Enter updater path:"), defaultUpdaterPath(),
                                QStringLiteral("Error starting updater. \n Updater is not installed!")}));
    QVERIFY(QDir::setCurrent(home));
}

int main(int argc, char** argv)
{
    // Before any thread: the file system is mounted for this process alone.
    SmallFileSystem smallFs;
    // The object is declared before the run and destroyed after it, so the pointer holds for every
    // test.
    g_smallFs = &smallFs;
    return runCoreTest<MainAppTest>(argc, argv, g_dir, true);
}

#include "MainAppTest.moc"
