// The KDR3317B program as a child process on a session bus of its own, with
// the simulated controller as COM3, driven by clients in processes of their
// own (the tests' QtDBus client and gdbus): the members' results and errors,
// calls queued behind a waiting controller request, clients that die, a
// second program queued for the name, and the end after the last release or
// after a client that held locks left the bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "support/SimController.h"

namespace {

// The well-known bus name that the program requests. It serves for counting owners and as the
// destination for gdbus.
const QString kName = QStringLiteral("KDR3317B.Labrig");

// Counts the objects' destroyed_1 signals.
class EventCounter : public QObject
{
    Q_OBJECT
public:
    // Object paths in the order of arrival. The list is not cleared between tests; that works
    // because the first program does not reuse object numbers, so a path found here belongs to one
    // object.
    QStringList paths;
public slots:
    // The path is taken from the message because the signal is subscribed for any object; it tells
    // which object has gone.
    void destroyed1(const QDBusMessage& message) { paths.append(message.path()); }
};

} // namespace

// Most of these tests talk to one program that initTestCase() starts and a held lock keeps alive,
// so they depend on each other's order. Link state, register values and the object numbers in
// paths like /Labrig/16 carry over from test to test. secondProgramQueuesForTheName() leaves a
// second program running, endAfterTheLastRelease() ends both, and endAfterALockerLeft() starts its
// own once the bus name is free.
class AutomationBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs the slots in the order declared here. A new test that creates objects ahead of
    // callsWaitForARequest() would shift the numbers 16 to 18 expected there.
    void edgeCases_data();
    void edgeCases();
    void spiRawLines();
    void callsWaitForARequest();
    void clientDiesDuringItsCall();
    void gdbusRoad_data();
    void gdbusRoad();
    void killedClientLosesItsObject();
    void secondProgramQueuesForTheName();
    void withoutSessionBus();
    void endAfterTheLastRelease();
    void endAfterALockerLeft_data();
    void endAfterALockerLeft();

private:
    QProcessEnvironment environment(const QString& name) const;
    QStringList runClient(const QStringList& steps);
    // A client that stops at its "wait" step; the lines up to there.
    QProcess* startHeldClient(const QStringList& steps, QStringList* lines);
    QStringList finishHeldClient(QProcess* client);
    bool waitForOwners(int n, int timeoutMs);

    // Declared first and so destroyed last, after the processes and the simulator that use the
    // folder.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kdrbus-XXXXXX")};
    QString exe;
    QString clientExe;
    QProcess program;
    // The client whose lock keeps the first program from ending. endAfterTheLastRelease() finishes
    // it and sets this to null.
    QProcess* holder = nullptr;
    // Started in secondProgramQueuesForTheName() and needed again in endAfterTheLastRelease(),
    // where it takes over the bus name.
    QProcess* second = nullptr;
    std::unique_ptr<SimController> sim;
    EventCounter events;
};

// Gives a program its own home, work and temporary folders under the given name, so that several
// programs do not share logs or settings. The port folder is the same for all of them. The rest of
// the system environment is kept, including the session bus address.
QProcessEnvironment AutomationBusTest::environment(const QString& name) const
{
    const QString base = dir.filePath(name);
    QDir().mkpath(base + QStringLiteral("/work"));
    QDir().mkpath(base + QStringLiteral("/tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KDR_PORT_DIR"), dir.filePath(QStringLiteral("ports")));
    // The local socket of the program appears under this folder; withoutSessionBus() connects to
    // it there.
    env.insert(QStringLiteral("TMPDIR"), base + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), base);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Runs the client to its end, one argument for each step, and returns its output lines for
// comparison. On a time-out the single line returned matches no expected list, so the failure
// shows up in the caller's QCOMPARE.
QStringList AutomationBusTest::runClient(const QStringList& steps)
{
    QProcess client;
    // Error output goes straight to the test's own, so the lines compared come from standard
    // output alone.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(clientExe, steps);
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished(5000);
        return {QStringLiteral("client did not finish")};
    }
    return QString::fromUtf8(client.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns once the client has printed "waiting", has ended, or 30 seconds are over. The caller
// tells these apart by the lines: {"lock true", "wait", "lock false"} should give "ok" and
// "waiting". The process is still running on success and is meant to go to finishHeldClient().
QProcess* AutomationBusTest::startHeldClient(const QStringList& steps, QStringList* lines)
{
    auto* client = new QProcess(this);
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->start(clientExe, steps);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("waiting\n") && clock.elapsed() < 30000 && client->state() != QProcess::NotRunning) {
        // Short waits of 200 ms let the loop look at the clock and at the process state again.
        // Output is gathered in out because a line may arrive in pieces.
        client->waitForReadyRead(200);
        out += client->readAllStandardOutput();
    }
    *lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return client;
}

// The newline lets the client go on from its "wait" step. The lines returned belong to the steps
// after it, since startHeldClient() has already read the earlier ones: for {"create", "wait",
// "Release"} that is a single "ok".
QStringList AutomationBusTest::finishHeldClient(QProcess* client)
{
    client->write("\n");
    client->closeWriteChannel();
    if (!client->waitForFinished(30000))
        client->kill();
    const QStringList lines = QString::fromUtf8(client->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The object is deleted by the event loop soon after, so the caller must not use the pointer
    // again.
    client->deleteLater();
    return lines;
}

// Polls the bus until exactly n connections own the name or queue for it. The list includes the
// present owner, so one program gives 1 and a second one waiting behind it gives 2.
bool AutomationBusTest::waitForOwners(int n, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"))
            << kName;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        // The bus answers with an error when nobody owns the name, and that counts as 0 owners.
        // This is how endAfterALockerLeft() can wait for the name to be free.
        const int owners = reply.type() == QDBusMessage::ReplyMessage ? int(reply.arguments().value(0).toStringList().size()) : 0;
        if (owners == n)
            return true;
        // Unlike a plain sleep, qWait() runs the event loop, so bus signals and process events are
        // handled between two polls.
        QTest::qWait(100);
    }
    return false;
}

// Brings things up in the order they depend on each other: the port folder, the simulator on COM3,
// the signal subscription, the program and finally the client holding the lock.
void AutomationBusTest::initTestCase()
{
    exe = qEnvironmentVariable("KDR3317B_EXE");
    clientExe = qEnvironmentVariable("LABRIG_CLIENT_EXE");
    // An unset variable gives an empty path, which is not executable either. QSKIP at this point
    // skips all tests of the class.
    if (!QFileInfo(exe).isExecutable() || !QFileInfo(clientExe).isExecutable())
        QSKIP("the KDR3317B program or the test client was not built");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ports"))));
    sim = std::make_unique<SimController>(dir.filePath(QStringLiteral("ports")), QStringLiteral("COM3"));
    QVERIFY(sim->start());

    // Empty service and path match any sender and any object. Subscribing before the program
    // starts means that no destroyed_1 signal can be missed.
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("KDR3317B.ILabrigEvents"),
                                                  QStringLiteral("destroyed_1"), &events,
                                                  SLOT(destroyed1(QDBusMessage))));

    const QProcessEnvironment env = environment(QStringLiteral("first"));
    program.setProcessEnvironment(env);
    // The program writes its log folder below the working directory, which is where the later
    // tests look for it.
    program.setWorkingDirectory(env.value(QStringLiteral("HOME")) + QStringLiteral("/work"));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(exe, {});
    QVERIFY(program.waitForStarted(5000));
    QVERIFY2(waitForOwners(1, 30000), "the program never took its bus name");

    // A lock keeps the program alive until the last test lets go.
    QStringList lines;
    holder = startHeldClient({QStringLiteral("lock true"), QStringLiteral("wait"), QStringLiteral("lock false")}, &lines);
    QCOMPARE(lines, (QStringList{"ok", "waiting"}));
}

// Also runs when a test has failed or initTestCase() has skipped, so processes may still be
// running and sim may be null.
void AutomationBusTest::cleanupTestCase()
{
    for (QProcess* p : {holder, second}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
    if (sim)
        sim->stop();
}

// Each list of steps belongs to a new client, and the expected list has one line for each step.
// Plain results read "ok true", results wrapped in a variant "ok v(b)true", and "ok v(av)" is the
// empty value. The prefix matters: S:400 is refused as a value where s:430 is accepted.
void AutomationBusTest::edgeCases_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    const QString unknownMethod = QStringLiteral("error org.freedesktop.DBus.Error.UnknownMethod");
    const QString unknownObject = QStringLiteral("error org.freedesktop.DBus.Error.UnknownObject");
    // The rows run in order against one program: first without a link.
    QTest::newRow("not connected")
        << QStringList{"create", "set S:Board.SPI_IN_WR[HBEN1] i:1", "run S:MAINAPP.is_opened", "close",
                       "transfer A:get\\sX", "get S:Board.SPI_IN_WR"}
        << QStringList{"ok /Labrig/1", "ok false", "ok v(b)false", "ok false", "ok ", "ok v(av)"};
    // The number goes up although object 2 was released first, so an old path cannot come to mean
    // a new object.
    QTest::newRow("numbers are never reused")
        << QStringList{"create", "Release", "create"} << QStringList{"ok /Labrig/2", "ok", "ok /Labrig/3"};
    // The link stays open after this client has gone. The rows below work on it until the last row
    // closes it.
    QTest::newRow("open") << QStringList{"create", "open S:COM3"} << QStringList{"ok /Labrig/4", "ok true"};
    QTest::newRow("unknown applet, bare name, unknown item")
        << QStringList{"create", "get S:Foo.bar", "get S:SPIFreq", "get S:Board.NOSUCH", "set S:Foo.bar i:1"}
        << QStringList{"ok /Labrig/5", "ok v(av)", "ok v(av)", "ok v(av)", "ok false"};
    // The name counts as an argument: five further ones make six and reach the program, six make
    // seven and find no such method. The Transfer here sends the data word that spiRawLines()
    // looks for ahead of the configuration.
    QTest::newRow("run with one to six arguments, not seven")
        << QStringList{"create", "run S:SpiRaw.Transfer", "run S:Board.Update e", "run S:Board.Foo e e e e e",
                       "run S:SpiRaw.Transfer e e e e e e", "run S:Nowhere.Foo", "run S:NoPoint"}
        << QStringList{"ok /Labrig/6", "ok v(b)true", "ok v(b)false", "ok v(b)false", unknownMethod, "ok v(av)",
                       "ok v(av)"};
    // Two kinds of refusal: a signature that no member has gives UnknownMethod, while an array
    // inside the variant reaches set and is turned down there as InvalidArgs.
    QTest::newRow("wrong argument types")
        << QStringList{"create", "set S:SpiRaw.SPIFreq S:400", "set S:SpiRaw.SPIFreq ai:1,2", "transfer S:get",
                       "get", "Frobnicate", "UpdateUi e e"}
        << QStringList{"ok /Labrig/7", unknownMethod, "error org.freedesktop.DBus.Error.InvalidArgs", unknownMethod,
                       unknownMethod, unknownMethod, unknownMethod};
    // The refused "fast" and 10001 leave 430 in place. The last step sets 300, which later tests
    // count on: spiRawLines() expects a speed of 300000, and two others read 300 back.
    QTest::newRow("values of every mapped type")
        << QStringList{"create", "set S:SpiRaw.SPIFreq d:250.5", "get S:SpiRaw.SPIFreq", "set S:SpiRaw.SPIFreq x:400",
                       "set S:SpiRaw.SPIFreq t:410", "set S:SpiRaw.SPIFreq u:420", "set S:SpiRaw.SPIFreq s:430",
                       "get S:SpiRaw.SPIFreq", "set S:SpiRaw.SPIFreq s:fast", "set S:SpiRaw.SPIFreq i:10001",
                       "get S:SpiRaw.SPIFreq", "set S:SpiRaw.SPIFreq i:300"}
        << QStringList{"ok /Labrig/8", "ok true", "ok v(d)250.5", "ok true", "ok true", "ok true", "ok true",
                       "ok v(d)430", "ok false", "ok false", "ok v(d)430", "ok true"};
    // The selectors that name nothing (a missing field, bits beyond the
    // register) give the empty value, never a 0, beside valid ones that read.
    QTest::newRow("board halves share names, selectors that name nothing")
        << QStringList{"create", "set S:Board.SPI_IN_WR[HBSEL] i:2", "get S:Board.SPI_IN_WR",
                       "set S:Board.SPI_OUT_WR[TSD] i:2", "get S:Board.SPI_OUT_WR[TSD]", "get S:Board.SPI_OUT_WR[16]",
                       "get S:Board.SPI_OUT_WR[33]", "get S:Board.SPI_IN_WR[30]", "get S:Board.SPI_IN_WR[31:30]",
                       "get S:Board.SPI_IN_WR[]", "get S:Board.SPI_IN_WR[NOPE]", "get S:Board.SPI_IN_WR[99]",
                       "get S:Board.SPI_IN_WR[40:33]", "get S:Board.SPI_IN_WR[32:30]", "get S:Board.SPI_OUT_WR[34]",
                       "set S:Board.SPI_IN_WR[NOPE] i:1"}
        << QStringList{"ok /Labrig/9", "ok true", "ok v(u)1073741824", "ok true", "ok v(u)2", "ok v(u)0",
                       "ok v(u)1", "ok v(u)1", "ok v(u)1", "ok v(u)1073741824", "ok v(av)", "ok v(av)",
                       "ok v(av)", "ok v(av)", "ok v(av)", "ok false"};
    // A missing line end is added and an existing one is not doubled, so the first two transfers
    // give the same reply. With two lines in one call the result holds both replies.
    QTest::newRow("transfer adds the line end and waits for every line")
        << QStringList{"create", "transfer A:get\\sX", "transfer A:get\\sX\\n", "transfer A:get\\sX\\nget\\sY\\n"}
        << QStringList{"ok /Labrig/10", "ok X=0\\n", "ok X=0\\n", "ok X=0\\nY=0\\n"};
    // The last step puts SPIChannel at 0, and the next row's SPIConf runs with that value.
    QTest::newRow("widget refreshing")
        << QStringList{"create", "DisableUi", "set S:SpiRaw.SPIChannel i:3", "EnableUi", "UpdateUi", "UpdateUi s:spiraw",
                       "UpdateUi s:SpiRaw", "UpdateUi e", "set S:SpiRaw.SPIChannel i:0"}
        << QStringList{"ok /Labrig/11", "ok", "ok true", "ok", "ok", "ok", "ok", "ok", "ok true"};
    // spiRawLines() expects the configuration exactly once in all the lines received so far, so no
    // other row may run SPIConf.
    QTest::newRow("SPI configuration only on request")
        << QStringList{"create", "run S:SpiRaw.SPIConf"} << QStringList{"ok /Labrig/12", "ok v(b)true"};
    // A "path" step answers "ok" even for an object that does not exist; the error comes with the
    // next call on it. The signal for object 13 is awaited later in spiRawLines().
    QTest::newRow("release twice, then calls on the released object")
        << QStringList{"create", "Release", "Release", "get S:SpiRaw.SPIFreq", "path /Labrig/999", "close",
                       "path /Labrig/x", "close"}
        << QStringList{"ok /Labrig/13", "ok", unknownObject, unknownObject, "ok", unknownObject, "ok", unknownObject};
    // A register takes 32 bits; a wider value is refused, not cut to its low bits.
    QTest::newRow("register values beyond 32 bits")
        << QStringList{"create", "set S:Board.SPI_IN_WR u:7", "set S:Board.SPI_IN_WR x:4294967296",
                       "set S:Board.SPI_IN_WR t:4294967304", "set S:Board.SPI_IN_WR x:-2147483649",
                       "set S:Board.SPI_IN_WR d:4294967304", "get S:Board.SPI_IN_WR", "set S:Board.SPI_IN_WR x:-1",
                       "get S:Board.SPI_IN_WR", "set S:Board.SPI_IN_WR x:1073741824"}
        << QStringList{"ok /Labrig/14", "ok true", "ok false", "ok false", "ok false", "ok false", "ok v(u)7",
                       "ok true", "ok v(u)4294967295", "ok true"};
    // The second close returns false because nothing is open any more. callsWaitForARequest()
    // therefore opens the port again.
    QTest::newRow("close twice, then the link is closed")
        << QStringList{"create", "close", "close", "transfer A:get\\sX", "get S:SpiRaw.SPIFreq"}
        << QStringList{"ok /Labrig/15", "ok true", "ok false", "ok ", "ok v(av)"};
}

// A row cannot be run on its own, since its /Labrig number counts the objects created by the rows
// before it. The state check ties a crash of the program to the row that caused it.
void AutomationBusTest::edgeCases()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(runClient(steps), expected);
    QCOMPARE(program.state(), QProcess::Running);
}

void AutomationBusTest::spiRawLines()
{
    // Nothing but "SPIConf" sends the SPI configuration, with this program's
    // clock phase command and defaults; a Transfer before it sent only the word.
    const QList<QByteArray> lines = sim->receivedLines();
    // indexOf() gives -1 for a line that was not sent, and the check below covers that as well as
    // the order.
    const int data = int(lines.indexOf("set SPI0CS0DATA=020000"));
    const int conf = int(lines.indexOf("set SPI0CONF"));
    QVERIFY2(data >= 0 && conf > data, lines.join('|').constData());
    QCOMPARE(lines.mid(conf, 7), (QList<QByteArray>{"set SPI0CONF", "set SPI0CS0CONF", "set SPI0CS0SPEED=300000",
                                                    "set SPI0CS0CPOL=0", "set SPI0CS0CPHA=1", "set SPI0CS0DLYBS=0",
                                                    "set SPI0CS0DLYBCT=0"}));
    QCOMPARE(lines.count("set SPI0CONF"), 1);
    // The events: one destroyed_1 for each object released or dropped.
    QTRY_VERIFY(events.paths.contains(QStringLiteral("/Labrig/13")));
}

// Shows that the program finishes one controller request before it answers another client. The
// link's time-out is raised to 3000 ms first, so that the 600 ms reply delay is a wait and not a
// failure.
void AutomationBusTest::callsWaitForARequest()
{
    QCOMPARE(runClient({"create", "open S:COM3", "run S:MAINAPP.set_timeout s:3000"}),
             (QStringList{"ok /Labrig/16", "ok true", "ok v(b)true"}));
    // The first client's raw command waits 600 ms for its reply (within the
    // link's time-out); the second client's call arrives meanwhile and is
    // answered after it.
    sim->clearReceived();
    sim->setReplyDelay(600);
    QElapsedTimer clock;
    clock.start();
    QProcess slow, quick;
    qint64 slowEnd = -1, quickEnd = -1;
    // These handlers run while QTRY_VERIFY_WITH_TIMEOUT below spins the event loop, and they note
    // when each client ended.
    connect(&slow, &QProcess::finished, this, [&] { slowEnd = clock.elapsed(); });
    connect(&quick, &QProcess::finished, this, [&] { quickEnd = clock.elapsed(); });
    slow.start(clientExe, {"create", "transfer A:get\\sX"});
    // The second client starts after the simulator has seen the request, so its call surely meets
    // one that is still under way.
    QVERIFY(sim->waitForLine("get X", 10000));
    quick.start(clientExe, {"create", "get S:Board.SPI_IN_WR[HBSEL]"});
    QTRY_VERIFY_WITH_TIMEOUT(slowEnd >= 0 && quickEnd >= 0, 30000);
    sim->setReplyDelay(0);
    // Restores the short time-out after the delay has been taken away. This client creates an
    // object as well, so the next number is 20.
    runClient({"create", "run S:MAINAPP.set_timeout s:100"});
    QCOMPARE(QString::fromUtf8(slow.readAllStandardOutput()), QStringLiteral("ok /Labrig/17\nok X=0\\n\n"));
    // The field reads 2 because the rows of edgeCases() left SPI_IN_WR at 1073741824, which is 2
    // shifted left by 29.
    QCOMPARE(QString::fromUtf8(quick.readAllStandardOutput()), QStringLiteral("ok /Labrig/18\nok v(u)2\n"));
    // The two clients end as separate processes, so 100 ms of slack is allowed in the order of
    // their ends.
    QVERIFY2(quickEnd >= slowEnd - 100, qPrintable(QStringLiteral("%1 %2").arg(quickEnd).arg(slowEnd)));
}

// Kills a client while the program is still waiting for the controller on its behalf. The object
// must go, and both the program and its link must stay usable for others.
void AutomationBusTest::clientDiesDuringItsCall()
{
    QCOMPARE(runClient({"create", "run S:MAINAPP.set_timeout s:3000"}).value(1), QStringLiteral("ok v(b)true"));
    // Removes the "get X" of the previous test, which waitForLine() below might otherwise take for
    // the new one.
    sim->clearReceived();
    // Within the link's time-out and its link check's patience.
    sim->setReplyDelay(600);
    QProcess client;
    client.start(clientExe, {"create", "transfer A:get\\sX"});
    QVERIFY(client.waitForReadyRead(10000));
    // The client prints "ok /Labrig/N" for its create step; without the first three characters
    // this is the object path.
    const QString path = QString::fromUtf8(client.readLine()).trimmed().mid(3);
    QVERIFY(sim->waitForLine("get X", 10000));
    client.kill();
    client.waitForFinished(5000);
    // The object goes once its call has returned; the program serves on.
    QTRY_VERIFY_WITH_TIMEOUT(events.paths.contains(path), 10000);
    sim->setReplyDelay(0);
    const QStringList after = runClient({"create", "run S:MAINAPP.set_timeout s:100", "path " + path, "close"});
    // The first line is left out because it holds the number of the newly created object, which
    // does not matter here.
    QCOMPARE(after.mid(1), (QStringList{"ok v(b)true", "ok", "error org.freedesktop.DBus.Error.UnknownObject"}));
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(runClient({"create", "run S:MAINAPP.is_opened"}).value(1), QStringLiteral("ok v(b)true"));
}

// The same members called through gdbus, which writes variants in angle brackets. The output
// column needs to be just a part of the text, and a refused call ends with exit code 1.
void AutomationBusTest::gdbusRoad_data()
{
    QTest::addColumn<QStringList>("call");    // member and arguments in gdbus' notation
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");      // a part of standard output or error
    QTest::newRow("get") << QStringList{"KDR3317B.ILabrig.get", "SpiRaw.SPIFreq"} << 0 << "(<300.0>,)";
    QTest::newRow("get of a bare name") << QStringList{"KDR3317B.ILabrig.get", "SPIFreq"} << 0 << "(<@av []>,)";
    QTest::newRow("empty signature as argument")
        << QStringList{"KDR3317B.ILabrig.run", "Board.Update", "<@g ''>"} << 0 << "(<false>,)";
    QTest::newRow("set") << QStringList{"KDR3317B.ILabrig.set", "Board.SPI_IN_WR[HBEN1]", "<1>"} << 0 << "(true,)";
    QTest::newRow("seven arguments")
        << QStringList{"KDR3317B.ILabrig.run", "SpiRaw.Transfer", "<1>", "<2>", "<3>", "<4>", "<5>", "<6>"} << 1
        << "Error: GDBus.Error:org.freedesktop.DBus.Error.UnknownMethod";
}

// An object goes away with the client that created it, and gdbus leaves the bus after a single
// call. A held client therefore owns the object, which also shows that another connection may call
// it.
void AutomationBusTest::gdbusRoad()
{
    QFETCH(QStringList, call);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The object belongs to a Qt client that holds it; gdbus calls it.
    QStringList lines;
    QProcess* owner = startHeldClient({"create", "wait", "Release"}, &lines);
    QCOMPARE(lines.size(), 2);
    const QString path = lines.first().mid(3);
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), QStringList{"call", "--session", "--dest", kName, "--object-path", path,
                                                      "--method"} + call);
    QVERIFY(gdbus.waitForFinished(30000));
    // gdbus prints results and errors on different channels, so both are joined before looking for
    // the expected part.
    const QString text = QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
    QCOMPARE(gdbus.exitCode(), exitCode);
    QVERIFY2(text.contains(output), qPrintable(text));
    QCOMPARE(finishHeldClient(owner), QStringList{"ok"});
}

// Unlike in clientDiesDuringItsCall(), the client is idle when it is killed, so its leaving the
// bus is the sole cause for dropping the object.
void AutomationBusTest::killedClientLosesItsObject()
{
    QStringList lines;
    QProcess* client = startHeldClient({"create", "wait"}, &lines);
    QCOMPARE(lines.size(), 2);
    const QString path = lines.first().mid(3);
    client->kill();
    client->waitForFinished(5000);
    client->deleteLater();
    QTRY_VERIFY_WITH_TIMEOUT(events.paths.contains(path), 10000);
    QCOMPARE(runClient({"path " + path, "get S:SpiRaw.SPIFreq"}),
             (QStringList{"ok", "error org.freedesktop.DBus.Error.UnknownObject"}));
    QCOMPARE(program.state(), QProcess::Running);
}

// A second program on the same bus has to wait in line for the name while the first one goes on
// serving. It is left running on purpose, because endAfterTheLastRelease() checks that it takes
// over.
void AutomationBusTest::secondProgramQueuesForTheName()
{
    const QProcessEnvironment env = environment(QStringLiteral("second"));
    second = new QProcess(this);
    second->setProcessEnvironment(env);
    second->setWorkingDirectory(env.value(QStringLiteral("HOME")) + QStringLiteral("/work"));
    second->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second->start(exe, {});
    QVERIFY(second->waitForStarted(5000));
    QVERIFY2(waitForOwners(2, 30000), "the second program did not queue for the name");
    // It says so in its log file.
    const QString logDir = env.value(QStringLiteral("HOME")) + QStringLiteral("/work/log");
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(logDir).entryList({"*.log"}).isEmpty(), 10000);
    QFile log(QDir(logDir).filePath(QDir(logDir).entryList({"*.log"}).constFirst()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("is held by another program"));
    // The first program still serves.
    QCOMPARE(runClient({"create", "get S:SpiRaw.SPIFreq"}).value(1), QStringLiteral("ok v(d)300"));
}

void AutomationBusTest::withoutSessionBus()
{
    // No bus to be had: a debug line, and the program serves its pipe.
    QProcessEnvironment env = environment(QStringLiteral("nobus"));
    // No socket exists at this path, so connecting to the session bus must fail. The entry
    // replaces the real address copied from the system environment.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + dir.filePath(QStringLiteral("nobus/none")));
    QProcess lone;
    lone.setProcessEnvironment(env);
    const QString home = env.value(QStringLiteral("HOME"));
    lone.setWorkingDirectory(home + QStringLiteral("/work"));
    lone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lone.start(exe, {});
    QVERIFY(lone.waitForStarted(5000));
    // Opens a new connection for one line and returns the reply, or nothing if the socket is not
    // there yet. The first part of a reply may take 5000 ms; after that, 300 ms of silence counts
    // as its end.
    auto exchange = [&](const QByteArray& line) {
        QLocalSocket socket;
        socket.connectToServer(home + QStringLiteral("/tmp/KDR3317B"));
        if (!socket.waitForConnected(200))
            return QByteArray();
        socket.write(line + '\n');
        socket.flush();
        QByteArray reply;
        while (socket.waitForReadyRead(reply.isEmpty() ? 5000 : 300))
            reply += socket.readAll();
        return reply;
    };
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // The socket appears some time after the process has started, so the question is repeated
    // until it is answered, the program ends or 30 seconds pass.
    while (reply.isEmpty() && clock.elapsed() < 30000 && lone.state() == QProcess::Running) {
        reply = exchange("run\tMAINAPP.is_opened");
        if (reply.isEmpty())
            QTest::qWait(100);
    }
    QCOMPARE(reply, QByteArray("i0"));
    QFile log(home + "/work/log/" + QDir(home + "/work/log").entryList({"*.log"}).value(0));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Exactly one line: the failed connection is logged once and not again with further attempts.
    QCOMPARE(text.count("no session bus"), 1);
    exchange("run\tMAINAPP.shutdown");
    QVERIFY(lone.waitForFinished(30000));
    QCOMPARE(lone.exitCode(), 0);
}

// Takes away one by one what keeps the program alive: first the lock, then the two objects. It
// ends after the last of them, and the waiting second program gets the name.
void AutomationBusTest::endAfterTheLastRelease()
{
    // Two clients, two objects in the one program; the lock goes first.
    QStringList first, other;
    QProcess* a = startHeldClient({"create", "wait", "Release"}, &first);
    QProcess* b = startHeldClient({"create", "wait", "Release"}, &other);
    QCOMPARE(first.size(), 2);
    QCOMPARE(other.size(), 2);
    QVERIFY(first.first() != other.first());
    QCOMPARE(finishHeldClient(holder), QStringList{"ok"});
    // finishHeldClient() has handed the process over for deletion, so cleanupTestCase() must not
    // find it here.
    holder = nullptr;
    // Longer than the idle round of 5000 ms, so a program that ignored its remaining objects would
    // have started to end by now.
    QTest::qWait(6000);
    QCOMPARE(program.state(), QProcess::Running);   // the objects still count

    QCOMPARE(finishHeldClient(a), QStringList{"ok"});
    QCOMPARE(finishHeldClient(b), QStringList{"ok"});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(program.waitForFinished(30000));
    // A round of 5000 ms without activity, then the shutdown's 1000 ms pause.
    QVERIFY2(clock.elapsed() >= 4500 && clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // The queued second program now has the name and serves; quit ends it.
    QVERIFY(waitForOwners(1, 10000));
    // Numbers and link state belong to a process: the second program starts again at /Labrig/1 and
    // has no open port, although the first one had.
    QCOMPARE(runClient({"create", "run S:MAINAPP.is_opened", "quit"}),
             (QStringList{"ok /Labrig/1", "ok v(b)false", "ok"}));
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitCode(), 0);
}

void AutomationBusTest::endAfterALockerLeft_data()
{
    // What a client asks for before it leaves the bus without unlocking.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one lock") << QStringList{"lock true"};
    // Two of the three locks are still held when the client leaves, so dropping just one of them
    // would keep the program running.
    QTest::newRow("three locks, one unlocked") << QStringList{"lock true", "lock true", "lock true", "lock false"};
}

void AutomationBusTest::endAfterALockerLeft()
{
    // A program of its own once the others have ended: the locks go with the
    // client that leaves, and the program ends after its idle round.
    QFETCH(QStringList, steps);
    // The programs of the earlier tests must have left the bus, or the wait for one owner below
    // could be satisfied by one of them.
    QVERIFY(waitForOwners(0, 10000));
    // Makes a folder name from the row's name, for example "locker-three-locks-one-unlocked", so
    // that each row starts with an empty home.
    QString folder = QStringLiteral("locker-") + QString::fromLatin1(QTest::currentDataTag());
    folder.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
    const QProcessEnvironment env = environment(folder);
    QProcess alone;
    alone.setProcessEnvironment(env);
    alone.setWorkingDirectory(env.value(QStringLiteral("HOME")) + QStringLiteral("/work"));
    alone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    alone.start(exe, {});
    QVERIFY(alone.waitForStarted(5000));
    QVERIFY2(waitForOwners(1, 30000), "the program never took its bus name");
    // The client has left the bus when runClient() returns, and the clock starts right after that.
    // Each step answers "ok", so the expected list is as long as the steps: one line or four.
    QCOMPARE(runClient(steps), QStringList(steps.size(), QStringLiteral("ok")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(alone.waitForFinished(30000), "the lock of the client that left still holds the program");
    // About 6000 ms are expected, the idle round plus the pause at shutdown. The lower bound shows
    // that the program did not end at once when the client left.
    QVERIFY2(clock.elapsed() >= 4500 && clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(alone.exitStatus(), QProcess::NormalExit);
    QCOMPARE(alone.exitCode(), 0);
}

QTEST_MAIN(AutomationBusTest)
#include "AutomationBusTest.moc"
