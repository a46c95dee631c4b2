// The simulated controller itself: its flash-line check and the stand-alone
// program that end-to-end tests start as a child process.
#include "controller/ControlBoard.h"
#include "support/SimController.h"

#include <QProcess>
#include <QtTest>

// Each row of flashLines() builds its own simulator in this process, while childProcess() starts
// the program separately and can judge it only by its output, its port entry and its log file.
class SimControllerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void flashCrc_data();
    void flashCrc();
    void flashLines_data();
    void flashLines();
    void childProcess();

private:
    // Shared by the whole run: it holds the simulated ports and childProcess()'s log, and is
    // removed with the test object.
    QTemporaryDir m_dir;
};

void SimControllerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Has to be set before a board connects, so that "COM2" and "COM9" are looked up in the
    // directory the simulators are given.
    qputenv("KDR_PORT_DIR", QFile::encodeName(m_dir.path()));
}

void SimControllerTest::flashCrc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("nine digits") << QByteArray("123456789") << quint32(0xCCBD34E2);
    // Fewer than 33 bits are their own remainder when no zero bits are appended, so 12 34 56 78
    // comes back as 0x12345678.
    QTest::newRow("four bytes are their own CRC") << QByteArray("\x12\x34\x56\x78") << quint32(0x12345678);
    QTest::newRow("empty") << QByteArray() << quint32(0);
}

void SimControllerTest::flashCrc()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(SimController::flashCrc(data), crc);
}

void SimControllerTest::flashLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray data("123456789");
    // After "=" come address, CRC and byte count, eight hex digits each, then the data in hex. The
    // CRC is the one flashCrc_data() lists for these nine bytes; the last row claims 0xa = 10
    // bytes but sends nine.
    QTest::newRow("good block") << QByteArray("set flash=80050000ccbd34e200000009" + data.toHex() + "\r")
                                << QByteArray("flash:ok\n");
    QTest::newRow("bad CRC") << QByteArray("set flash=80050000ccbd34e300000009" + data.toHex() + "\r")
                             << QByteArray("flash:err\n");
    QTest::newRow("short data") << QByteArray("set flash=80050000ccbd34e20000000a" + data.toHex() + "\r")
                                << QByteArray("flash:err\n");
}

void SimControllerTest::flashLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    SimController sim(m_dir.path(), "COM2");
    QVERIFY(sim.start());
    ControlBoard board;
    board.setTimeout(1000);   // a loaded machine must not turn replies into time-outs
    QVERIFY(board.connectPort("COM2"));
    QByteArray got;
    QCOMPARE(board.request(line, &got), reply.startsWith("flash:ok"));
    QCOMPARE(got, reply);
    // A refused block must leave no record, even though its address was readable.
    QCOMPARE(sim.flashBlocks().size(), reply.startsWith("flash:ok") ? 1 : 0);
    if (!sim.flashBlocks().isEmpty()) {
        QCOMPARE(sim.flashBlocks().first().address, quint32(0x80050000));
        QCOMPARE(sim.flashBlocks().first().data, QByteArray("123456789"));
    }
}

void SimControllerTest::childProcess()
{
    const QString lines = m_dir.filePath("lines.txt");
    QProcess sim;
    sim.start(QStringLiteral(KDR_SIMCONTROLLER),
              {m_dir.path(), "COM9", "Quorvex,GENERIC,0x10471,Tue Oct 1 09:00:00 2024", lines});
    QVERIFY(sim.waitForReadyRead(5000));
    QVERIFY(sim.readAllStandardOutput().startsWith("ready "));

    ControlBoard board;
    board.setTimeout(1000);
    // The program may close and reopen the port as often as it likes.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(board.connectPort("COM9"));
        QVERIFY(board.identify().contains("0x10471"));
        QVERIFY(board.set("A", round));
        board.disconnectBoard(0);
    }
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFile::exists(m_dir.filePath("COM9")));
    QFile f(lines);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> got = f.readAll().split('\n');
    QCOMPARE(got.count("set A=2"), 1);
    // Three rounds with two queries each; a change in how often connecting or identifying asks
    // alters this number. The count compares whole lines, so the log must not keep a trailing
    // carriage return.
    QCOMPARE(got.count("*IDN?"), 6);
}

QTEST_MAIN(SimControllerTest)
#include "SimControllerTest.moc"
