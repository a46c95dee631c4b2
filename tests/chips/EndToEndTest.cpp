// The KDR3318 program as a child process, driven only through its named pipe,
// against the simulated controller: open the port, set a half-bridge field,
// write and read the chip, read a status field, refuse values that cannot be
// read exactly, shut down.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "support/SimController.h"

// Starts a program as a child process, sends it tab-separated requests over a local socket and
// compares the reply bytes and the lines that a simulated controller received. The program and the
// simulator meet in one temporary port directory, and each request goes over a connection of its
// own. The tests share one running program and depend on their order: the session rows build on
// the state left by earlier rows. After them the simulator's record is checked, and only then may
// the exact-value rows clear it.
class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pipeSession_data();
    void pipeSession();
    void controllerLines();
    void valuesReadExactly_data();
    void valuesReadExactly();

private:
    // The text "no connection" comes back when the socket cannot be reached, and an empty array
    // when nothing was answered in time.
    QByteArray exchange(const QByteArray& line, int timeoutMs = 10000);
    // Declared before the process and the simulator, so it is destroyed after both and the
    // directory outlives its users.
    QTemporaryDir dir;
    QString socketPath;
    QProcess program;
    std::unique_ptr<SimController> sim;
};

QByteArray EndToEndTest::exchange(const QByteArray& line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000))
        return "no connection";
    socket.write(line + '\n');
    socket.flush();
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // Replies of get and run carry no line end: take what comes until the
    // program has been quiet for a moment after the first bytes. A set's
    // reply is one line.
    const bool oneLine = line.startsWith("set\t");
    // A set is done at its line end. For a get or run the loop ends only through the break below
    // or the time limit.
    while (clock.elapsed() < timeoutMs && !(oneLine && reply.endsWith('\n'))) {
        // Before the first byte the wait is cut into 100 ms slices, so the time limit and the
        // connection state are looked at again. After it, 300 ms of silence counts as the end of
        // the reply.
        if (socket.waitForReadyRead(reply.isEmpty() ? 100 : 300))
            reply += socket.readAll();
        else if (!reply.isEmpty() || socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    socket.disconnectFromServer();
    return reply;
}

void EndToEndTest::initTestCase()
{
    const QString exe = qEnvironmentVariable("KDR3318_EXE");
    // A skip here skips every test of the class, so a build without the program does not fail.
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable())
        QSKIP("the KDR3318 program was not built");
    QVERIFY(dir.isValid());
    const QString ports = dir.filePath(QStringLiteral("ports"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(ports) && QDir().mkpath(work) && QDir().mkpath(temp));
    sim = std::make_unique<SimController>(ports, QStringLiteral("COM3"));
    // Started ahead of the program, so that COM3 can be there when the program scans its ports.
    QVERIFY(sim->start());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KDR_PORT_DIR"), ports);
    // Both variables name the same directory, so the socket's path is known whichever of them is
    // used, and it cannot clash with a program already running for this user.
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    // The program's error output appears in the test's own, while its standard output stays with
    // QProcess.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(exe, {});
    QVERIFY(program.waitForStarted(5000));

    // The pipe's socket is named after the program, in its runtime directory.
    socketPath = QDir(temp).filePath(QStringLiteral("KDR3318"));
    QElapsedTimer clock;
    clock.start();
    bool up = false;
    // Gives up early when the process has ended, so a crash at start does not cost the full
    // minute.
    while (!up && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        up = probe.waitForConnected(200);
        if (!up)
            QTest::qWait(100);
    }
    QVERIFY2(up, "the program's pipe never answered");
}

// Runs after a skipped or failed start too, hence the checks for a process that is not running and
// for a null simulator.
void EndToEndTest::cleanupTestCase()
{
    if (program.state() != QProcess::NotRunning) {
        // The reply does not matter here. What counts is whether the process ends within the 15
        // seconds below, and only otherwise is it killed.
        exchange("run\tMAINAPP.shutdown", 2000);
        if (!program.waitForFinished(15000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    if (sim)
        sim->stop();
}

// The rows form one session and must keep their order: the reads expect the values that the sets
// above them left.
void EndToEndTest::pipeSession_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // Without a link a set is refused.
    QTest::newRow("set before open") << QByteArray("set\tBoard.SPI_IN_WR[HBEN1]\ti1") << QByteArray("err\n");
    QTest::newRow("open") << QByteArray("run\tMAINAPP.open\tsCOM3") << QByteArray("i1");
    QTest::newRow("set enable") << QByteArray("set\tBoard.SPI_IN_WR[HBEN1]\ti1") << QByteArray("ok\n");
    QTest::newRow("set configuration") << QByteArray("set\tBoard.SPI_IN_WR[HBCNF1]\ti1") << QByteArray("ok\n");
    // Field and bit names reach the same register: HBEN1 is bit 7, so both this row and the next
    // read 1.
    QTest::newRow("read field back") << QByteArray("get\tBoard.SPI_IN_WR[HBEN1]") << QByteArray("i1");
    QTest::newRow("read bit") << QByteArray("get\tBoard.SPI_IN_WR[7]") << QByteArray("i1");
    QTest::newRow("read last bit") << QByteArray("get\tBoard.SPI_IN_WR[31]") << QByteArray("i0");
    // The register holds 128 + 2 = 130, from bit 7 and bit 1. Bits 7 to 1 are 130 shifted right by
    // one, which is 65.
    QTest::newRow("read range") << QByteArray("get\tBoard.SPI_IN_WR[7:1]") << QByteArray("i65");
    QTest::newRow("read whole register") << QByteArray("get\tBoard.SPI_IN_WR[]") << QByteArray("i130");
    QTest::newRow("read bare register") << QByteArray("get\tBoard.SPI_IN_WR") << QByteArray("i130");
    // Selectors that name nothing are refused, as their sets are, never read as 0.
    QTest::newRow("get missing field") << QByteArray("get\tBoard.SPI_IN_WR[NOPE]") << QByteArray("err\n");
    QTest::newRow("set missing field") << QByteArray("set\tBoard.SPI_IN_WR[NOPE]\ti1") << QByteArray("err\n");
    QTest::newRow("get bit beyond the register") << QByteArray("get\tBoard.SPI_IN_WR[99]") << QByteArray("err\n");
    QTest::newRow("get range beyond the register") << QByteArray("get\tBoard.SPI_IN_WR[40:33]")
                                                   << QByteArray("err\n");
    // Bit 31 exists and bit 32 does not: a range that is only partly inside is refused whole.
    QTest::newRow("get range past the end") << QByteArray("get\tBoard.SPI_IN_WR[32:31]") << QByteArray("err\n");
    // The word 0x0082 goes out and comes back: HBST1 (bits 1 and 2) reads 1.
    QTest::newRow("write and read") << QByteArray("run\tBoard.WriteRead") << QByteArray("i1");
    // Bits 1 and 2 of 130 give (130 >> 1) & 3 = 1.
    QTest::newRow("status field") << QByteArray("get\tBoard.SPI_OUT_WR[HBST1]") << QByteArray("i1");
    QTest::newRow("whole output word") << QByteArray("get\tBoard.SPI_OUT_WR") << QByteArray("i130");
    QTest::newRow("unknown item") << QByteArray("set\tBoard.NOSUCH\ti1") << QByteArray("err\n");
}

void EndToEndTest::pipeSession()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QByteArray answer = exchange(request);
    // The pipe answers before the program has scanned its ports; until then
    // the port is unknown and "open" gives no value.
    QElapsedTimer clock;
    clock.start();
    // Only the open request is repeated. A "None" from another request goes straight to the
    // comparison.
    while (request.contains("MAINAPP.open") && answer == "None" && clock.elapsed() < 30000) {
        QTest::qWait(200);
        answer = exchange(request);
    }
    QCOMPARE(answer, reply);
}

// Reads the record that the session rows left in the simulator, so it must run after them and
// before the record is cleared.
void EndToEndTest::controllerLines()
{
    const QList<QByteArray> lines = sim->receivedLines();
    const int pin = int(lines.indexOf("set DIO10=0"));
    // The last four digits are the register word: 0x0082 is 130.
    const int data = int(lines.indexOf("set SPI0CS0DATA=020082"));
    QVERIFY2(pin >= 0, "no resume lines");
    // Even the last identification query came before the first resume line.
    QVERIFY(lines.lastIndexOf("*IDN?") < pin);
    // value() gives an empty array past the end of the list, so a record that stops early fails
    // the comparison instead of reading out of range.
    QCOMPARE(lines.value(pin + 1), QByteArray("set KDR3317SPI0CS0RPT=00050005020000"));
    QCOMPARE(lines.value(pin + 2), QByteArray("set SPI0CONF"));
    // As pin is at least 0 here, this also fails when the write was not found and data is -1.
    QVERIFY2(data > pin, "the word was not written");
    QCOMPARE(lines.value(data + 1), QByteArray("get SPI0CS0DATA"));
    // Field sets and gets change only the model.
    QCOMPARE(lines.count("set SPI0CS0DATA=020082"), 1);
    QVERIFY(!lines.contains("get DIO10"));
}

void EndToEndTest::valuesReadExactly_data()
{
    // Each row first sets the item to `start`, then sends `value`; `after` is
    // what a get gives then (empty: what it gave before), `sent` the lines
    // the controller gets for the set.
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QList<QByteArray>>("sent");

    // The three items behave differently: the variable and the pin read back as reals when set
    // from these rows, the register as an integer, and only an accepted set of the pin sends a
    // line.
    const QByteArray dly = "SpiRaw.SPIDlyBct";
    const QByteArray word = "Board.SPI_IN_WR";
    const QByteArray pin = "Board.ENABLECHIP";
    const QByteArray err = "err\n";
    const QByteArray ok = "ok\n";
    // Stands for "unchanged" in the `after` column. It cannot be mistaken for a reply, because the
    // test insists that the first get is not empty.
    const QByteArray same;
    const QList<QByteArray> nothing;
    // Refused: the item stays as it was and nothing reaches the controller.
    QTest::newRow("i4294967296 on a variable") << dly << QByteArray("i250") << QByteArray("i4294967296") << err
                                               << same << nothing;
    QTest::newRow("fxyz") << dly << QByteArray("i250") << QByteArray("fxyz") << err << same << nothing;
    // 1e999 is past the range of a double, so it has no finite value to store.
    QTest::newRow("f1e999") << dly << QByteArray("i250") << QByteArray("f1e999") << err << same << nothing;
    QTest::newRow("f alone") << dly << QByteArray("i250") << QByteArray("f") << err << same << nothing;
    // The start value is 0x12345678, with a different digit in each place, so a partly written
    // register would show in the read-back.
    QTest::newRow("i99999999999 on a register") << word << QByteArray("i305419896") << QByteArray("i99999999999")
                                                << err << same << nothing;
    QTest::newRow("iabc") << word << QByteArray("i305419896") << QByteArray("iabc") << err << same << nothing;
    QTest::newRow("i alone") << word << QByteArray("i305419896") << QByteArray("i") << err << same << nothing;
    QTest::newRow("i below -2^31") << word << QByteArray("i305419896") << QByteArray("i-2147483649") << err
                                   << same << nothing;
    // This is 2^32 + 7: a value cut to 32 bits would store 7 instead of being refused.
    QTest::newRow("real beyond 32 bits") << word << QByteArray("i305419896") << QByteArray("f4294967303") << err
                                         << same << nothing;
    QTest::newRow("text beyond 32 bits") << word << QByteArray("i305419896") << QByteArray("s4294967303") << err
                                         << same << nothing;
    // The first piece is a good number and the second is not, so the whole list is refused.
    QTest::newRow("list with a bad piece") << pin << QByteArray("i1") << QByteArray("i#1;x") << err << same
                                           << nothing;
    // Cut to 32 bits this would be 0 and switch the pin off, which would show both in the
    // read-back and as a line sent.
    QTest::newRow("i4294967296 on the enable pin") << pin << QByteArray("i1") << QByteArray("i4294967296") << err
                                                   << same << nothing;
    QTest::newRow("iabc on the enable pin") << pin << QByteArray("i1") << QByteArray("iabc") << err << same
                                            << nothing;
    // Still read as before.
    QTest::newRow("i-1 writes all ones") << word << QByteArray("i0") << QByteArray("i-1") << ok
                                         << QByteArray("i4294967295") << nothing;
    QTest::newRow("i4294967295") << word << QByteArray("i0") << QByteArray("i4294967295") << ok
                                 << QByteArray("i4294967295") << nothing;
    // The lowest signed value is stored as its bit pattern 0x80000000, which reads back unsigned
    // as 2147483648.
    QTest::newRow("i-2147483648") << word << QByteArray("i0") << QByteArray("i-2147483648") << ok
                                  << QByteArray("i2147483648") << nothing;
    QTest::newRow("i with plus and blanks") << word << QByteArray("i0") << QByteArray("i +7 ") << ok
                                            << QByteArray("i7") << nothing;
    QTest::newRow("real rounds half up") << word << QByteArray("i0") << QByteArray("f7.5") << ok
                                         << QByteArray("i8") << nothing;
    QTest::newRow("real -1 writes all ones") << word << QByteArray("i0") << QByteArray("f-1") << ok
                                             << QByteArray("i4294967295") << nothing;
    QTest::newRow("number text") << word << QByteArray("i0") << QByteArray("s305419896") << ok
                                 << QByteArray("i305419896") << nothing;
    QTest::newRow("real on a variable") << dly << QByteArray("i0") << QByteArray("f2.5e2") << ok
                                        << QByteArray("f250") << nothing;
    // Starts from 0, so the set is a real change and exactly one line goes out.
    QTest::newRow("the enable pin") << pin << QByteArray("i0") << QByteArray("i1") << ok << QByteArray("f1")
                                    << QList<QByteArray>{"set DIO10=1"};
}

void EndToEndTest::valuesReadExactly()
{
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, after);
    QFETCH(QList<QByteArray>, sent);

    // A raw request waits for its reply: the controller has had every line
    // sent before it when the reply comes.
    const QByteArray mark = "run\tMAINAPP.write\tsget MARK";
    QCOMPARE(exchange("set\t" + item + "\t" + start), QByteArray("ok\n"));
    const QByteArray before = exchange("get\t" + item);
    // The first reading is the yardstick for "unchanged", so it has to be a real value.
    QVERIFY(!before.isEmpty() && before != "err\n");
    // The start value may itself have sent a line. Waiting for the raw reply makes sure that it
    // has arrived before the record is cleared, or it would count against the set under test.
    QVERIFY(exchange(mark).startsWith('x'));
    sim->clearReceived();

    QCOMPARE(exchange("set\t" + item + "\t" + value), reply);
    QVERIFY(exchange(mark).startsWith('x'));
    QList<QByteArray> lines = sim->receivedLines();
    lines.removeAll(QByteArray());
    // The second mark's own line closes the list: for a refused value the record is just "get
    // MARK".
    QCOMPARE(lines, sent + QList<QByteArray>{"get MARK"});
    QCOMPARE(exchange("get\t" + item), after.isEmpty() ? before : after);
}

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
