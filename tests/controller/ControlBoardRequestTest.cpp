// Requests, replies and traffic lines of ControlBoard: serial mode against the
// simulated controller, the mock-up answers and the script mode with python3.
#include "controller/ControlBoard.h"
#include "register/Variable.h"
#include "shell/Globals.h"
#include "platform/ProgramProfile.h"
#include "platform/PythonRunner.h"
#include "platform/SettingsFile.h"
#include "support/SimController.h"
#include "LinkTestSupport.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <memory>

// Drives ControlBoard through its serial, mock-up and script modes and checks three things of a
// request: its result, the reply bytes and the lines written to the log. Each case starts with a
// new simulated controller, board and log collector from init(); a helper then opens the link, the
// case primes the simulator, issues request(), get() or set(), and compares. The slots ending in
// _data supply the rows for the test of the same name. The working directory, the port directory,
// the settings file and the current program profile are shared by the whole process, so a change
// to them outlasts the case that made it.
class ControlBoardRequestTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest finds these three by name: initTestCase() runs once before the tests, init() and
    // cleanup() run around each test and, for tests with data, around each row.
    void initTestCase();
    void init();
    void cleanup();

    void refusedWithoutLink();
    void serialReplies_data();
    void serialReplies();
    void emptyCommand();
    void errorRequestTrace();
    void zeroTimeouts();
    void lateReplyAndRecovery();
    void setAndGetTakeOnlyTheirOwnReply_data();
    void setAndGetTakeOnlyTheirOwnReply();
    void slowControllerNeverGivesStaleValues();
    void overlongLineAndGarbage();
    void controllerDropsOffMidRequest();
    void setAndGetForms_data();
    void setAndGetForms();
    void replyValue_data();
    void replyValue();
    void splitTokens_data();
    void splitTokens();
    void variableLists();
    void identify();
    void identifyRetryOnce_data();
    void identifyRetryOnce();
    void trafficLines_data();
    void trafficLines();
    void trafficLineGap();
    void receivedLineCut();
    void mockupReplies_data();
    void mockupReplies();
    void mockupSequenceRestarts();
    void scriptMode();
    void pythonRunner();
    void pythonMissing();

private:
    void connectSerial();
    void connectMockup();
    QString writeScript();

    // Holds the simulated port, the settings file and board.py. It lives as long as the test
    // object, so a setting written by one case is still there for the next.
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<SimController> m_sim;
    // Owned by the fixture: created in init() and deleted in cleanup(), so a case must not delete
    // it or keep a copy of the pointer.
    ControlBoard* m_board = nullptr;
    LogCollector* m_log = nullptr;
};

// These process-wide settings are made once, before the first init(), because the simulators and
// boards built later depend on them.
void ControlBoardRequestTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The same directory is handed to SimController in init(), so both sides are pointed at one
    // place for the port name COM3.
    qputenv("KDR_PORT_DIR", QFile::encodeName(m_dir.path()));
    // The settings file (python_path) lives in the working directory.
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    chipName = QStringLiteral("KDR3318");
}

// Running anew for each data row keeps conditions such as setSilent() or a scripted reply from
// leaking into the next row.
void ControlBoardRequestTest::init()
{
    m_sim = std::make_unique<SimController>(m_dir.path(), "COM3");
    QVERIFY(m_sim->start());
    m_board = new ControlBoard;
    // Replies are awaited longer than the link's 100 ms, so a loaded machine
    // does not turn an answer into a time-out; cases about time-outs set their own.
    m_board->setTimeout(1000);
    m_log = new LogCollector;
    // Connected before any port is opened, so lines logged while connecting are collected too;
    // that is why the connect helpers clear the log afterwards.
    connect(m_board, &ControlBoard::signal_log, m_log, &LogCollector::onLog);
}

// Runs after a failed case as well. The board goes first, while the log collector it signals and
// the simulator at the other end of its link still exist.
void ControlBoardRequestTest::cleanup()
{
    delete m_board;
    m_board = nullptr;
    delete m_log;
    m_log = nullptr;
    m_sim.reset();
}

// Opens the serial link and leaves an empty log, so a case can count lines from its own first
// request.
void ControlBoardRequestTest::connectSerial()
{
    QVERIFY(m_board->connectPort("COM3"));
    // Lets events queued by connecting be delivered before the log is cleared; otherwise they
    // could add lines in the middle of a case.
    QCoreApplication::processEvents();
    m_log->clear();
}

// Opens the mock-up mode, which shows a message box while connecting, and leaves an empty log.
void ControlBoardRequestTest::connectMockup()
{
    // Must be armed before connectPort(): the modal box holds up that call until someone presses
    // OK.
    answerNextModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(m_board->connectPort("mockup"));
    m_log->clear();
}

// Without a link, requests fail at once and leave no trace: the caller's buffer keeps its content,
// nothing is logged and nothing reaches the simulator.
void ControlBoardRequestTest::refusedWithoutLink()
{
    QByteArray reply("untouched");
    QVERIFY(!m_board->request("get X", &reply));
    QVERIFY(!m_board->set("X", 1));
    QCOMPARE(reply, QByteArray("untouched"));
    QCOMPARE(m_board->identify(), QString());
    QVERIFY(m_log->lines.isEmpty());
    QVERIFY(m_sim->receivedLines().isEmpty());
}

// The condition the simulator is put in for one row. The table carries it as an int column, and
// serialReplies() casts it back.
enum SimSetup { Plain, ErrorWithText, ErrorNoText, Silent, ExtraLines, CrLf, Garbage, SecondUnanswered };

// In the column "lines", -1 leaves the number of awaited reply lines to request(), which then
// follows the number of command lines, as the last row shows.
void ControlBoardRequestTest::serialReplies_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("errorLine");   // the error line's text, empty: none

    // This command has no line end while the next row's has one; both forms are accepted and count
    // as one command.
    QTest::newRow("set answered ok") << int(Plain) << QByteArray("set A=1") << -1 << true
                                     << QByteArray("A:ok\n") << QString();
    QTest::newRow("get answered") << int(Plain) << QByteArray("get X\n") << -1 << true
                                  << QByteArray("X=42\n") << QString();
    // An :err reply is a complete answer, so its bytes are still handed over, but the result is
    // false. The text in parentheses becomes the error line; without parentheses the line says
    // "unknown".
    QTest::newRow(":err with text") << int(ErrorWithText) << QByteArray("set A=7") << -1 << false
                                    << QByteArray("A:err(out of range)\n") << QString("out of range");
    QTest::newRow(":err without text") << int(ErrorNoText) << QByteArray("set A=7") << -1 << false
                                       << QByteArray("A:err\n") << QString("unknown");
    QTest::newRow("no answer") << int(Silent) << QByteArray("get X") << -1 << false << QByteArray()
                               << QString("timeout");
    // The simulator adds two extra lines to its own answer, so 1 + 2 = 3 lines are awaited and all
    // three end up in the reply.
    QTest::newRow("several reply lines") << int(ExtraLines) << QByteArray("get X") << 3 << true
                                         << QByteArray("X=42\nextra1\nextra2\n") << QString();
    // One line comes where two are awaited: the request times out, yet the line that did arrive
    // stays in the reply.
    QTest::newRow("fewer lines than asked") << int(Plain) << QByteArray("get X") << 2 << false
                                            << QByteArray("X=42\n") << QString("timeout");
    // A CR already ends a line, so the reply stops at "X=42\r" and the LF is left behind. The
    // closing request of serialReplies() shows that this leftover does not get into the next
    // reply.
    QTest::newRow("CR LF counts the CR line") << int(CrLf) << QByteArray("get X") << -1 << true
                                              << QByteArray("X=42\r") << QString();
    // Bytes in front of the answer are passed on unfiltered; a raw request does not look for the
    // start of the name.
    QTest::newRow("garbage before the reply") << int(Garbage) << QByteArray("get X") << -1 << true
                                              << QByteArray("\x01\x7f\x02X=42\n") << QString();
    // Two command lines need two reply lines. "get X" is answered and "get B" is not, so the
    // result is a time-out with the first answer kept.
    QTest::newRow("two commands, one answered") << int(SecondUnanswered) << QByteArray("get X\nget B\n") << -1
                                                << false << QByteArray("X=42\n") << QString("timeout");
}

// Sets one condition, sends one request and checks result, reply, error line and error flag, then
// restores normal replies and sends a second request to prove that the link recovered.
void ControlBoardRequestTest::serialReplies()
{
    QFETCH(int, setup);
    QFETCH(QByteArray, command);
    QFETCH(int, lines);
    QFETCH(bool, result);
    QFETCH(QByteArray, reply);
    QFETCH(QString, errorLine);

    m_sim->setValue("X", "42");
    connectSerial();
    // Applied after connecting, so that opening the port is not affected by the condition under
    // test.
    switch (SimSetup(setup)) {
    case ErrorWithText: m_sim->setError("A", "out of range"); break;
    case ErrorNoText: m_sim->setScriptedReply("set A=7", "A:err\n"); break;
    case Silent: m_sim->setSilent(true); break;
    case ExtraLines: m_sim->setExtraReplyLines(2); break;
    case CrLf: m_sim->setLineEnd("\r\n"); break;
    case Garbage: m_sim->setReplyPrefix("\x01\x7f\x02"); break;
    // An empty scripted reply makes the simulator stay quiet for this one command, while
    // setSilent() stops all answers.
    case SecondUnanswered: m_sim->setScriptedReply("get B", QByteArray()); break;
    case Plain: break;
    }
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // The time-out of -1 means the board's own, 1000 ms from init(). The bound of 2000 ms below
    // therefore leaves room for one full time-out, but not for two.
    const bool ok = m_board->request(command, &got, -1, lines);
    QCOMPARE(ok, result);
    QCOMPARE(got, reply);
    QVERIFY(t.elapsed() < 2000);
    const QStringList errors = m_log->lines.filter("MCU.RX_ERROR(");
    if (errorLine.isEmpty()) {
        QVERIFY(errors.isEmpty());
    } else {
        // One failed request gives exactly one error line, logged at level 3, whatever the cause.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().endsWith("):" + errorLine + "</font>"), qPrintable(errors.first()));
        QCOMPARE(m_log->levels.at(m_log->lines.indexOf(errors.first())), 3);
    }
    // Only an :err reply raises the flag, a time-out does not: the row "no answer" has a false
    // result and a false flag. Taking the flag also clears it, hence the second call.
    QCOMPARE(m_board->takeErrorFlag(), ok ? false : reply.contains(":err"));
    QVERIFY(!m_board->takeErrorFlag());
    // The program keeps working: the next request gets its own answer.
    m_sim->setSilent(false);
    // Scripted replies and the error set for A stay in force, which does no harm because the
    // closing request uses the item Z.
    m_sim->setExtraReplyLines(0);
    m_sim->setLineEnd("\n");
    m_sim->setReplyPrefix(QByteArray());
    QByteArray next;
    QVERIFY(m_board->request("set Z=1", &next));
    QCOMPARE(next, QByteArray("Z:ok\n"));
}

// A command of blanks only is refused after its sent line has been logged at level 2; no command
// line reaches the controller.
void ControlBoardRequestTest::emptyCommand()
{
    connectSerial();
    QVERIFY(!m_board->request("   "));
    QCOMPARE(m_log->lines.size(), 1);   // the sent line only
    QCOMPARE(m_log->levels.first(), 2);
    // Gives any bytes that were sent by mistake time to arrive, so that the empty list means
    // something.
    QTest::qWait(50);
    QVERIFY(m_sim->receivedLines().isEmpty());
}

// The expected message must be registered before the request. QtTest then fails the case if the
// message does not appear.
void ControlBoardRequestTest::errorRequestTrace()
{
    connectSerial();
    m_sim->setError("A", "bad");
    // The failed command goes to the log file, in double quotes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error request: \"set A=7"));
    QVERIFY(!m_board->request("set A=7"));
    QVERIFY(m_log->lines.last().endsWith("):bad</font>"));
}

// Separates two meanings of zero: as an argument it means "do not wait for a reply", as the link's
// time-out it means "wait as briefly as possible".
void ControlBoardRequestTest::zeroTimeouts()
{
    connectSerial();
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    // Succeeds with an empty reply because no answer is awaited; the check on the simulator below
    // proves that the command was really sent.
    QVERIFY(m_board->request("set A=1", &reply, 0));
    QVERIFY(reply.isEmpty());
    QVERIFY(m_sim->waitForLine("set A=1", 1000));
    QTest::qWait(100);   // its reply arrives unawaited and is cleared by the next request

    // A link timeout of 0 still looks once after at least a millisecond.
    m_sim->setSilent(true);
    m_board->setTimeout(0);
    t.restart();
    QVERIFY(!m_board->request("get X", &reply));
    // The lower bound shows that the link was looked at after some waiting, the upper one that the
    // 1000 ms from init() no longer apply.
    QVERIFY(t.elapsed() >= 1 && t.elapsed() < 500);
    QVERIFY(m_log->lines.last().endsWith("):timeout</font>"));
}

// A reply that misses its time-out must not be taken for the answer to the next command. The reply
// is due after 250 ms, but the request gives up after 100 ms.
void ControlBoardRequestTest::lateReplyAndRecovery()
{
    connectSerial();
    m_sim->setReplyDelay(250);
    QByteArray reply;
    QVERIFY(!m_board->request("get X", &reply, 100));
    QVERIFY(reply.isEmpty());
    // The late reply lands in the receive buffer.
    auto waiting = [] {
        // The receive buffer is shared with the receiving side of the link, so it is read only
        // under the link's mutex.
        QMutexLocker lock(&linkMutex);
        return rxBuffer.count();
    };
    QTRY_VERIFY_WITH_TIMEOUT(waiting() >= 4, 3000);   // "X=0\n"
    m_sim->setReplyDelay(0);
    m_sim->setValue("Y", "9");
    // The buffer still holds "X=0\n" here. The request has to drop it before waiting; otherwise
    // the reply would be that line and not "Y=9\n".
    QVERIFY(m_board->request("get Y", &reply));
    QCOMPARE(reply, QByteArray("Y=9\n"));
}

// Each row scripts all bytes that answer one command for AIN2. Rows with a false result end in a
// time-out or in AIN2's own error.
void ControlBoardRequestTest::setAndGetTakeOnlyTheirOwnReply_data()
{
    QTest::addColumn<bool>("isGet");
    QTest::addColumn<QByteArray>("scripted");   // the bytes answering the command
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("value");      // get: the value after it ("old" before)

    QTest::newRow("get: other item, then own") << true << QByteArray("AIN1=0\nAIN2=42\n") << true
                                               << QByteArray("42");
    QTest::newRow("get: other item only") << true << QByteArray("AIN1=0\n") << false << QByteArray("old");
    // An error that belongs to another item is skipped like any other foreign line; it must not
    // fail this get.
    QTest::newRow("get: other item's error, then own") << true << QByteArray("AIN1:err(late)\nAIN2=7\n") << true
                                                       << QByteArray("7");
    // A line may carry several items. It counts as the item's own as soon as one of its tokens
    // names the item, wherever that token stands.
    QTest::newRow("get: own among others") << true << QByteArray("AIN1=1 AIN2=5\n") << true << QByteArray("5");
    QTest::newRow("set: other item's ok, then own") << false << QByteArray("B:ok\nAIN2:ok\n") << true
                                                    << QByteArray();
    QTest::newRow("set: other item's ok only") << false << QByteArray("B:ok\n") << false << QByteArray();
    QTest::newRow("set: own error after other's ok") << false << QByteArray("B:ok\nAIN2:err(range)\n") << false
                                                     << QByteArray();
    // A line without a name cannot be told to belong to another item, so set() accepts it. The
    // bare word in the next row is treated the same way.
    QTest::newRow("set: a line naming no item") << false << QByteArray(":ok\n") << true << QByteArray();
    QTest::newRow("set: a bare word") << false << QByteArray("ok\n") << true << QByteArray();
}

void ControlBoardRequestTest::setAndGetTakeOnlyTheirOwnReply()
{
    // A reply line that names another item is an earlier command's late reply:
    // skipped, and the wait goes on for this item's own line.
    QFETCH(bool, isGet);
    QFETCH(QByteArray, scripted);
    QFETCH(bool, result);
    QFETCH(QByteArray, value);
    const QByteArray command = isGet ? QByteArray("get AIN2") : QByteArray("set AIN2=3");
    // The scripted reply is found by the exact command line, so this text has to match what get()
    // and set() build below.
    m_sim->setScriptedReply(command, scripted);
    connectSerial();
    // Short enough to keep the failing rows quick, and at the same time the limit that tells an
    // immediate answer from one found only after waiting.
    const int timeout = 300;
    m_board->setTimeout(timeout);
    QByteArray v("old");
    QElapsedTimer clock;
    clock.start();
    if (isGet) {
        QCOMPARE(m_board->get("AIN2", &v), result);
        QCOMPARE(v, value);
    } else {
        QCOMPARE(m_board->set("AIN2", QByteArray("3")), result);
    }
    // The line that answers is taken as it comes: no wait for a time-out.
    if (result)
        QVERIFY2(clock.elapsed() < timeout, qPrintable(QString::number(clock.elapsed())));
    // A raw request keeps taking whatever line comes first.
    QTest::qWait(100);
    QByteArray reply;
    m_board->request(command, &reply);
    // Up to and including the first line end: for "AIN1=0\nAIN2=42\n" the index is 6, so 7 bytes,
    // "AIN1=0\n", are expected although the command asked for AIN2.
    QCOMPARE(reply, scripted.left(scripted.indexOf('\n') + 1));
}

void ControlBoardRequestTest::slowControllerNeverGivesStaleValues()
{
    // Every reply comes 150 ms after its command, with a 100 ms time-out: a get
    // either fails or returns its own item's value, never the previous one's.
    for (int i = 1; i <= 4; ++i)
        m_sim->setValue("AIN" + QByteArray::number(i), QByteArray::number(i * 100));
    connectSerial();
    m_board->setTimeout(100);
    m_sim->setReplyDelay(150);
    for (int round = 0; round < 12; ++round) {
        // Cycles through 1, 2, 3, 4, so neighbouring rounds ask for different items. The answer to
        // AIN1 from round 0 can arrive while round 1 waits for AIN2 and must then be skipped.
        const int i = round % 4 + 1;
        QByteArray v("none");
        // Success is not demanded, as it depends on timing; a success must bring the right value,
        // and a failure must leave the buffer alone.
        if (m_board->get(QStringLiteral("AIN%1").arg(i), &v)) {
            QCOMPARE(v, QByteArray::number(i * 100));
        } else {
            QVERIFY(v == "none");
        }
    }
    m_sim->setReplyDelay(0);
    m_board->setTimeout(1000);
    // Lets the last delayed replies arrive before the final get, which must succeed under normal
    // timing.
    QTest::qWait(300);
    QByteArray v;
    QVERIFY(m_board->get("AIN3", &v));
    QCOMPARE(v, QByteArray("300"));
}

// Input that never forms a proper line must neither be returned as a reply nor stop the link from
// working afterwards.
void ControlBoardRequestTest::overlongLineAndGarbage()
{
    connectSerial();
    // A "line" longer than the receive buffer, never ended.
    m_sim->setScriptedReply("get BIG", QByteArray(150000, 'x'));
    QByteArray reply;
    // No line end ever comes, so no line is complete: the request times out and the reply stays
    // empty, although many bytes arrived.
    QVERIFY(!m_board->request("get BIG", &reply));
    QVERIFY(reply.isEmpty());
    // The length is given because the data starts with a NUL. The CR is the fourth byte, so two
    // bytes remain behind the accepted line.
    m_sim->setScriptedReply("get JUNK", QByteArray("\x00\xff\x13\r\x05\x06", 6));
    QVERIFY(m_board->request("get JUNK", &reply));   // ended by its CR
    QTest::qWait(300);
    QVERIFY(m_board->request("set A=1", &reply));
    // Compares only the end, so stray bytes left from the earlier input may stand in front of the
    // answer.
    QVERIFY(reply.endsWith("A:ok\n"));
}

// Losing the controller during a request shows up as an ordinary time-out, and the board can still
// be asked again and disconnected.
void ControlBoardRequestTest::controllerDropsOffMidRequest()
{
    connectSerial();
    m_sim->setReplyDelay(300);
    // Needs its own thread because request() blocks this one. It waits for the command to arrive,
    // then stops the simulator well inside the 300 ms reply delay.
    JoiningThread dropper([this] {
        m_sim->waitForLine("get X", 2000);
        m_sim->stop();   // gone before its reply is due
    });
    QByteArray reply;
    QVERIFY(!m_board->request("get X", &reply));
    // Joined before going on, so that the second request certainly meets a stopped simulator.
    dropper.join();
    QVERIFY(m_log->lines.last().endsWith("):timeout</font>"));
    QVERIFY(!m_board->request("get X", &reply, 50));
    m_board->disconnectBoard(0);
    QVERIFY(!m_board->isLinkOpen());
}

// Both forms of get() run on each row. They must agree on the result, while the value columns show
// what is left in a target preset to "old" or -1.
void ControlBoardRequestTest::setAndGetForms_data()
{
    QTest::addColumn<QByteArray>("scripted");   // reply to "get N"; empty: the simulator's own
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("value");      // after the get, which starts as "old"
    QTest::addColumn<int>("intValue");          // the int form, which starts as -1

    QTest::newRow("value") << QByteArray() << true << QByteArray("17") << 17;
    QTest::newRow("name missing from the reply") << QByteArray("M=3\n") << false << QByteArray("old") << -1;
    // The name was found, so the get succeeds, but an empty value does not overwrite the target in
    // either form.
    QTest::newRow("empty value keeps the old") << QByteArray("N=\n") << true << QByteArray("old") << -1;
    // The int form succeeds as well and stores 0, so a result of true does not prove that the
    // reply was numeric.
    QTest::newRow("not a number") << QByteArray("N=abc\n") << true << QByteArray("abc") << 0;
    // The value ends at the second equals sign: "N=5=x" gives "5" in both forms.
    QTest::newRow("among others") << QByteArray("A=1 N=5=x B=2\n") << true << QByteArray("5") << 5;
    QTest::newRow(":err reply") << QByteArray("N:err(busy)\n") << false << QByteArray("old") << -1;
}

void ControlBoardRequestTest::setAndGetForms()
{
    QFETCH(QByteArray, scripted);
    QFETCH(bool, result);
    QFETCH(QByteArray, value);
    QFETCH(int, intValue);
    m_sim->setValue("N", "17");
    if (!scripted.isEmpty())
        m_sim->setScriptedReply("get N", scripted);
    connectSerial();
    QByteArray v("old");
    QCOMPARE(m_board->get("N", &v), result);
    QCOMPARE(v, value);
    int i = -1;
    QCOMPARE(m_board->get("N", &i), result);
    QCOMPARE(i, intValue);

    // A value is cut at its first NUL: of these seven bytes only "21" is sent, as the line seen by
    // the simulator confirms.
    QVERIFY(m_board->set("N", QByteArray("21\0junk", 7)));
    QVERIFY(m_sim->waitForLine("set N=21", 1000));
    QCOMPARE(m_sim->value("N"), QByteArray("21"));
    QVERIFY(m_board->set("N", -4));
    QCOMPARE(m_sim->value("N"), QByteArray("-4"));
}

// Fixes the parsing rules: tokens are separated by blanks alone, the name must match the whole
// text before the equals sign, and the value runs to the next equals sign or the end of the token.
void ControlBoardRequestTest::replyValue_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("single") << QByteArray("X=1") << "X" << true << QByteArray("1");
    QTest::newRow("second token") << QByteArray("A=1  X=22") << "X" << true << QByteArray("22");
    QTest::newRow("up to the next =") << QByteArray("X=1=2") << "X" << true << QByteArray("1");
    // Found with an empty value, and the output is overwritten here; get() differs, as it keeps
    // the old value in this case.
    QTest::newRow("nothing after =") << QByteArray("X=") << "X" << true << QByteArray();
    QTest::newRow("case-sensitive") << QByteArray("x=1") << "X" << false << QByteArray("none");
    QTest::newRow("prefix is not the name") << QByteArray("XY=1") << "X" << false << QByteArray("none");
    QTest::newRow("CR belongs to the token") << QByteArray("X=5\r") << "X" << true << QByteArray("5\r");
    // The tab does not separate, so the whole text is one token named A and X is not found.
    QTest::newRow("tab belongs to the token") << QByteArray("A=1\tX=2") << "X" << false << QByteArray("none");
    QTest::newRow("bare name is no value") << QByteArray("X Y=2") << "X" << false << QByteArray("none");
    QTest::newRow("first match wins") << QByteArray("X=1 X=2") << "X" << true << QByteArray("1");
    QTest::newRow("empty reply") << QByteArray() << "X" << false << QByteArray("none");
}

void ControlBoardRequestTest::replyValue()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);
    QByteArray v("none");
    QCOMPARE(ControlBoard::replyValue(reply, name, &v), found);
    QCOMPARE(v, value);
    // Without a place for the value the answer is false, even in rows where the name is present.
    QVERIFY(!ControlBoard::replyValue(reply, name, nullptr));
    QByteArray hex;
    // The digits are taken in pairs: 41 and 42 are the codes of A and B.
    if (ControlBoard::replyValueHex("H=4142 " + reply, "H", &hex))
        QCOMPARE(hex, QByteArray("AB"));
}

// Only the blank separates tokens, and runs of blanks give no empty tokens. CR, LF and tab stay
// inside a token, which is why "a\tb\r\n" remains whole.
void ControlBoardRequestTest::splitTokens_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("tokens");
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("blanks only") << QByteArray("   ") << QList<QByteArray>{};
    QTest::newRow("runs of blanks") << QByteArray("  a  b c ") << QList<QByteArray>{"a", "b", "c"};
    QTest::newRow("CR LF tab stay") << QByteArray("a\tb\r\n c") << QList<QByteArray>{"a\tb\r\n", "c"};
}

void ControlBoardRequestTest::splitTokens()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, tokens);
    // Starts with an entry to show that tokens are appended and the list is not cleared; a caller
    // reusing a list has to clear it.
    QList<QByteArray> got{"before"};
    QCOMPARE(ControlBoard::splitTokens(text, &got), int(tokens.size()));
    QCOMPARE(got, QList<QByteArray>{"before"} + tokens);   // appended
    // With a null list the function only counts.
    QCOMPARE(ControlBoard::splitTokens(text, nullptr), int(tokens.size()));
}

// Covers the list forms, which put all variables into a single command line and share out the
// single reply by name.
void ControlBoardRequestTest::variableLists()
{
    connectSerial();
    QList<Variable> list;
    // An empty list is refused both ways, and so is a null list, before the real exchange starts.
    QVERIFY(!m_board->setVariables(list));
    QVERIFY(!m_board->getVariables(&list));
    QVERIFY(!m_board->getVariables(nullptr));
    list.reserve(3);   // copies of a variable carry no name: names are given in place
    list.append(Variable(7, "I", ""));
    list.append(Variable(2.5, "R", ""));
    Variable bytes;
    // Four bytes with a NUL inside; only "on" goes out, as with the byte form of set().
    bytes.setBytes(QByteArray("on\0x", 4));
    list.append(bytes);
    list[0].setName("I");
    list[1].setName("R");
    list[2].setName("S");
    QVERIFY(m_board->setVariables(list));
    QVERIFY(m_sim->waitForLine("set I=7 R=2.5 S=on", 1000));
    QCOMPARE(m_sim->value("R"), QByteArray("2.5"));

    m_sim->setValue("I", "9");
    m_sim->setValue("R", "0.125");
    m_sim->setValue("S", "off");
    QVERIFY(m_board->getVariables(&list));
    QCOMPARE(list.at(0).value(), 9.0);
    QCOMPARE(list.at(1).value(), 0.125);
    QCOMPARE(list.at(2).bytes(), QByteArray("off"));

    // A name the reply lacks fails the list and gives that variable 0.
    m_sim->setScriptedReply("get I R S ", "I=1 R=2\n");
    QVERIFY(!m_board->getVariables(&list));
    QCOMPARE(list.at(0).value(), 1.0);
    QCOMPARE(list.at(2).bytes(), QByteArray());
}

// The result starts with an empty line in front of the identification and contains the
// identification once, although two queries have reached the simulator by then.
void ControlBoardRequestTest::identify()
{
    m_sim->setIdentification("Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024");
    connectSerial();
    const QString idn = m_board->identify();
    QCOMPARE(idn, QString("\nQuorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024\n"));
    QCOMPARE(m_sim->receivedLines().count("*IDN?"), 2);
}

// The second program asks once for two lines within a fixed 100 ms and repeats
// a failed try once, keeping what the first try brought in front.
void ControlBoardRequestTest::identifyRetryOnce_data()
{
    QTest::addColumn<int>("setup");           // 0 answered, 1 only the identification line, 2 silent
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("queries");         // "*IDN?" lines the controller got
    QTest::addColumn<QStringList>("misses");  // the MISS debug lines, as regular expressions
    const QString idn = "Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024";
    QTest::newRow("answered at once") << 0 << "\n" + idn + "\n" << 1 << QStringList();
    // Each try gets one of the two awaited lines. What the first try received is kept, so the
    // first MISS line shows the text once and the second shows it twice.
    QTest::newRow("one line short each time")
        << 1 << QString() << 2
        << QStringList{"^\\*{26}MISS \"" + QRegularExpression::escape(idn) + "\\\\n\"$",
                       "^\\*{26}MISS \"(" + QRegularExpression::escape(idn) + "\\\\n){2}\"$"};
    QTest::newRow("silent") << 2 << QString() << 2 << QStringList{"^\\*{26}MISS \"\"$", "^\\*{26}MISS \"\"$"};
}

void ControlBoardRequestTest::identifyRetryOnce()
{
    QFETCH(int, setup);
    QFETCH(QString, result);
    QFETCH(int, queries);
    QFETCH(QStringList, misses);
    // The profile is global to the process and is switched before the board connects.
    ProgramProfile::setCurrent(ProgramProfile::kdr3317b());
    // A destructor restores the profile because a failing check leaves the function early; without
    // it, later cases would run under the wrong profile.
    struct Restore { ~Restore() { ProgramProfile::setCurrent(ProgramProfile::kdr3318()); } } restore;
    connectSerial();
    if (setup == 1)
        m_sim->setScriptedReply("", QByteArray());   // the empty first line goes unanswered
    else if (setup == 2)
        m_sim->setSilent(true);
    // Registered before identify() runs, one entry for each expected message, so a missing MISS
    // line fails the row.
    for (const QString& miss : misses)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(miss));
    QElapsedTimer t;
    t.start();
    QCOMPARE(m_board->identify(), result);
    // 100 ms a try, not the link's 1000 ms.
    QVERIFY2(t.elapsed() < 900, qPrintable(QString::number(t.elapsed())));
    QTest::qWait(50);
    QCOMPARE(m_sim->receivedLines().count("*IDN?"), queries);
    const QStringList sent = m_log->lines.filter("MCU.TX(");
    QCOMPARE(sent.size(), queries);
    for (const QString& line : sent)
        QVERIFY2(line.contains(",to=100):&lt;cr&gt; *IDN?&lt;cr&gt;  </font>"), qPrintable(line));
}

// Sent and information lines carry the time of day, received and error lines the time since an
// earlier line. The level column is 2 for sent, 1 for received, 0 for information and 3 for
// errors.
void ControlBoardRequestTest::trafficLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("pattern");   // whole line
    const QString time = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";
    QTest::newRow("sent") << int(ControlBoard::TxLine) << "set A=1\n" << -1 << 2
                          << "<font color=blue>MCU\\.TX\\(" + time + "\\):set A=1&lt;cr&gt;  </font>";
    QTest::newRow("sent with time-out") << int(ControlBoard::TxLine) << "get X\nget Y\n" << 250 << 2
                                        << "<font color=blue>MCU\\.TX\\(" + time
                                               + ",to=250\\):get X&lt;cr&gt; get Y&lt;cr&gt;  </font>";
    QTest::newRow("received") << int(ControlBoard::RxLine) << "X=1\n" << -1 << 1
                              << "<p style=\"color:green\">MCU\\.RX\\(\\+\\d+m?s\\):X=1&lt;cr&gt; </p>";
    // Only the name with its :err is coloured. The text in parentheses stays outside the tag, and
    // names may contain digits and underscores.
    QTest::newRow("received :err in red") << int(ControlBoard::RxLine) << "A:ok B:err(x) C_2:err\n" << -1 << 1
                                          << "<p style=\"color:green\">MCU\\.RX\\(\\+\\d+m?s\\):A:ok "
                                             "<font color=red>B:err</font>\\(x\\) <font color=red>C_2:err</font>"
                                             "&lt;cr&gt; </p>";
    // Log lines are HTML, so received characters that mean markup are escaped; otherwise a reply
    // could change how the log is displayed.
    QTest::newRow("received markup is text") << int(ControlBoard::RxLine) << "<b>x&y</b>" << -1 << 1
                                             << "<p style=\"color:green\">MCU\\.RX\\(\\+\\d+m?s\\):"
                                                "&lt;b&gt;x&amp;y&lt;/b&gt;</p>";
    QTest::newRow("information") << int(ControlBoard::InfoLine) << "Board reset" << -1 << 0
                                 << "<font color=black>MCU\\.INF\\(" + time + "\\):Board reset</font>";
    QTest::newRow("error") << int(ControlBoard::ErrorLine) << "bad <range>" << -1 << 3
                           << "<font color=red>MCU\\.RX_ERROR\\(\\+\\d+m?s\\):bad &lt;range&gt;</font>";
    // An unknown kind produces no line at all; the level -1 tells trafficLines() to expect that.
    QTest::newRow("other kind") << 7 << "x" << -1 << -1 << QString();
}

void ControlBoardRequestTest::trafficLines()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, timeout);
    QFETCH(int, level);
    QFETCH(QString, pattern);
    // Called directly without an open link, since formatting a line does not depend on a
    // connection.
    m_board->logTraffic(kind, text, timeout);
    if (level < 0) {
        QVERIFY(m_log->lines.isEmpty());
        return;
    }
    QCOMPARE(m_log->lines.size(), 1);
    QCOMPARE(m_log->levels.first(), level);
    // Anchored, so the pattern has to cover the whole line and unexpected text before or after it
    // fails the row.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QVERIFY2(re.match(m_log->lines.first()).hasMatch(), qPrintable(m_log->lines.first()));
}

// A gap of about 1300 ms is shown in whole seconds as +1s, a gap of about 300 ms in milliseconds.
void ControlBoardRequestTest::trafficLineGap()
{
    m_board->logTraffic(ControlBoard::InfoLine, "a");
    QTest::qWait(1300);
    m_board->logTraffic(ControlBoard::RxLine, "b");
    QVERIFY2(m_log->lines.last().contains("MCU.RX(+1s):b"), qPrintable(m_log->lines.last()));
    QTest::qWait(300);
    m_board->logTraffic(ControlBoard::ErrorLine, "c");
    // The gap counts from line "b". Counted from line "a" it would be about 1600 ms and would
    // appear in seconds.
    QVERIFY2(QRegularExpression("MCU\\.RX_ERROR\\(\\+\\d+ms\\):c").match(m_log->lines.last()).hasMatch(),
             qPrintable(m_log->lines.last()));
}

// The caller gets the full value of 298 bytes while the log line is shortened.
void ControlBoardRequestTest::receivedLineCut()
{
    connectSerial();
    const QByteArray longLine = "L=" + QByteArray(298, 'v') + "\n";
    m_sim->setScriptedReply("get L", longLine);
    QByteArray reply;
    QVERIFY(m_board->get("L", &reply));
    QCOMPARE(reply.size(), 298);
    const QStringList rx = m_log->lines.filter("MCU.RX(");
    QCOMPARE(rx.size(), 1);
    // The log keeps 200 characters, the 2 of "L=" and 198 of the value. The line end lies behind
    // the cut, so no <cr> is shown.
    QVERIFY(rx.first().endsWith(":L=" + QString(198, 'v') + "</p>"));
}

// The mock-up answers a set with "name:ok " for each token, including a blank after the last, and
// a get with name=value pairs; neither ends in a line end.
void ControlBoardRequestTest::mockupReplies_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("set") << QByteArray("set DIO10=1\n") << QByteArray("DIO10:ok ");
    QTest::newRow("set several") << QByteArray("set a=1 b=2") << QByteArray("a:ok b:ok ");
    QTest::newRow("set without =") << QByteArray("set flag") << QByteArray("flag:ok ");
    // Empty parts are dropped when the token is split at the equals sign, so the value 5 ends up
    // in the place of the name.
    QTest::newRow("set token starting with =") << QByteArray("set =5") << QByteArray("5:ok ");
    QTest::newRow("get DIO is 0") << QByteArray("get DIO33") << QByteArray("DIO33=0");
    // The text "set" anywhere in the command selects the set answer, and "offset" contains it. The
    // word "get" is then acknowledged like an item.
    QTest::newRow("name holding set is a set") << QByteArray("get offset") << QByteArray("get:ok offset:ok ");
    // DIO1 reports 0 but still uses up a draw: X in second place gets 1216, the same as B in
    // second place in mockupSequenceRestarts().
    QTest::newRow("get draws a value for each name") << QByteArray("get DIO1 X AIN2")
                                                     << QByteArray("DIO1=0 X=1216 AIN2=300");
}

void ControlBoardRequestTest::mockupReplies()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    connectMockup();
    QByteArray got("old");
    QVERIFY(m_board->request(command, &got));
    QCOMPARE(got, reply);
    // A mock-up request is logged like a real one, first the sent line, then the received line.
    QCOMPARE(m_log->levels, QList<int>({2, 1}));
    QVERIFY(m_log->lines.at(1).endsWith("):" + QString::fromLatin1(reply).toHtmlEscaped() + "</p>"));
}

// The values come from a fixed sequence that starts again with each connection, so the second
// round must repeat the first even though further requests were made in between.
void ControlBoardRequestTest::mockupSequenceRestarts()
{
    for (int round = 0; round < 2; ++round) {
        connectMockup();
        QByteArray reply;
        QVERIFY(m_board->request("get A B C", &reply));
        QCOMPARE(reply, QByteArray("A=365 B=1216 C=5415"));
        QByteArray v;
        QVERIFY(m_board->get("DIO33", &v));
        QCOMPARE(v, QByteArray("0"));
        QVERIFY(m_board->set("DIO10", 1));
        m_board->disconnectBoard(0);
    }
}

QString ControlBoardRequestTest::writeScript()
{
    const QString path = m_dir.filePath("board.py");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The branches serve particular checks: "two" prints several lines, an empty command prints
    // nothing, and "sleep" flushes "partial" before waiting so that this text is already out when
    // the run is stopped. Other commands are echoed with CR LF.
    f.write("import sys, time\n"
            "cmd = sys.argv[1]\n"
            "if cmd == '*IDN?':\n"
            "    print('Quorvex,GENERIC,0x10470,Mon Sep 23 10:00:00 2024')\n"
            "elif cmd.startswith('sleep'):\n"
            "    print('partial', flush=True)\n"
            "    time.sleep(float(cmd.split()[1]))\n"
            "    print('late')\n"
            "elif cmd == 'two':\n"
            "    print('one')\n"
            "    print('two')\n"
            "elif cmd == '':\n"
            "    pass\n"
            "else:\n"
            "    sys.stdout.write('echo:' + cmd + '\\r\\n')\n");
    return path;
}

// In script mode each request runs the chosen script with the command as its argument, and what it
// prints becomes the reply; the simulator must see none of this.
void ControlBoardRequestTest::scriptMode()
{
    const QString script = writeScript();
    QVERIFY(!script.isEmpty());
    setSetting("General", "python_path", "/usr/bin/python3");
    // Armed before connectPort(), which opens a modal file dialog. The path is typed into the name
    // field and confirmed with Return, as a user would do.
    answerNextModal([script](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        // This is the object name inside Qt's own file dialog; a native system dialog has no such
        // child.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        edit->setText(script);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QSignalSpy connected(m_board, &ControlBoard::signal_connected);
    QVERIFY(m_board->connectPort("script"));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(m_board->mode(), ControlBoard::ScriptMode);
    QCOMPARE(m_board->scriptPath(), script);

    QByteArray reply;
    m_log->clear();
    QVERIFY(m_board->request("get X", &reply, 700));
    QCOMPARE(reply, QByteArray("echo:get X"));
    // A sent line with the command and the time-out argument, then the script's answer.
    QCOMPARE(m_log->levels, QList<int>({2, 1}));
    QVERIFY2(m_log->lines.at(0).contains(",to=700):get X&lt;cr&gt;  </font>"), qPrintable(m_log->lines.at(0)));
    QVERIFY2(m_log->lines.at(1).endsWith("):echo:get X</p>"), qPrintable(m_log->lines.at(1)));
    QVERIFY(m_board->request("two", &reply));
    // Line ends are removed and nothing is put in their place, so "one" and "two" run together.
    // The CR LF of the echo branch disappears in the same way.
    QCOMPARE(reply, QByteArray("onetwo"));
    // An empty command is run and succeeds here, unlike a command of blanks on the serial link.
    QVERIFY(m_board->request("", &reply));
    QCOMPARE(reply, QByteArray());
    QVERIFY(m_board->identify().contains("Quorvex,GENERIC,0x10470"));
    QByteArray v;
    QVERIFY(!m_board->get("X", &v));   // "echo:get X" holds no X=value
    QVERIFY(m_sim->receivedLines().isEmpty());
}

// Checks runPython() without a board: how the argument is passed, how the output is returned and
// what happens when the script takes too long.
void ControlBoardRequestTest::pythonRunner()
{
    const QString script = writeScript();
    setSetting("General", "python_path", "/usr/bin/python3");
    QByteArray out("old");
    // The argument ends at the NUL, so the script receives "get" and the old content of the output
    // is replaced.
    QVERIFY(runPython(script, QByteArray("get\0hidden", 10), &out));
    QCOMPARE(out, QByteArray("echo:get"));

    // A run that outlives its wait is stopped with what it printed so far, and
    // the next run gets its own answer.
    QElapsedTimer t;
    t.start();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("runPython: script outlived its wait"));
    // The script would sleep for 20 s but is awaited for 2 s. The run still returns true, with the
    // text printed before the stop; "late" never appears.
    QVERIFY(runPython(script, "sleep 20", &out, 2000));
    QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(out, QByteArray("partial"));
    QVERIFY(runPython(script, "next", &out));
    QCOMPARE(out, QByteArray("echo:next"));
    // The output pointer may be null when the caller does not need the text.
    QVERIFY(runPython(script, "next", nullptr));
}

// Covers a missing setting, a missing interpreter and a missing script. In all three runPython()
// returns true, so a caller can see a failed run only by its empty output.
void ControlBoardRequestTest::pythonMissing()
{
    removeSetting("General", "python_path");
    const QString script = writeScript();
    QByteArray out("old");
    // With the setting removed, the run falls back to the default interpreter and works normally.
    QVERIFY(runPython(script, "x", &out));
    // Reading the setting wrote the default into the settings file.
    QSettings ini(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(ini.value("General/python_path").toString(), QString("/usr/bin/python3"));
    QCOMPARE(out, QByteArray("echo:x"));

    setSetting("General", "python_path", m_dir.filePath("no-such-python"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("runPython: cannot start"));
    QVERIFY(runPython(script, "x", &out));
    // Empty, not the "echo:x" of the run before: the output is cleared even when nothing could be
    // started.
    QCOMPARE(out, QByteArray());

    setSetting("General", "python_path", "/usr/bin/python3");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("runPython: script ended with"));
    // Here the interpreter does start but ends with an error because the script file does not
    // exist, hence a different debug message than above.
    QVERIFY(runPython(m_dir.filePath("missing.py"), "x", &out));
    QCOMPARE(out, QByteArray());
}

// The moc output has to be included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(ControlBoardRequestTest)
#include "ControlBoardRequestTest.moc"
