/*
 * Opens simulated controllers as serial ports and checks opening, exclusive use, timeouts, chunked
 * reads, loss of the far end and the listing of ports. The simulators appear as COM names in a
 * temporary directory that the port code is pointed to before the first test; a test then starts
 * the ones it needs, talks to them through SerialPort and may look at what arrived on the
 * simulator's side. They share one list, emptied after every test row, so names can be used again.
 * A few checks go to PosixSerial directly, below the SerialPort class.
 */
#include "controller/SerialPort.h"
#include "platform/PosixSerial.h"
#include "support/SimController.h"

#include <QtTest>
#include <memory>

class SerialPortTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void openByName_data();
    void openByName();
    void openPortStaysOpen_data();
    void openPortStaysOpen();
    void exclusiveUse();
    void refusedRate_data();
    void refusedRate();
    void turboRate();
    void readTimeout();
    void bytesWaitingAndChunks();
    void writeReachesController();
    void closedPort();
    void otherEndGone();
    void enumeration();

private:
    SimController* sim(const QString& com);
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<SimController>> m_sims;
};

void SerialPortTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Has to precede every open and listing, which find COM names through this directory.
    qputenv("KDR_PORT_DIR", QFile::encodeName(m_dir.path()));
    QCOMPARE(PosixSerial::portDirectory(), m_dir.path());
    QCOMPARE(PosixSerial::devicePath("COM3"), m_dir.path() + "/COM3");
}

void SerialPortTest::cleanup()
{
    m_sims.clear();
}

// Starts a controller under this name in the test directory; the result is null if it doesn't
// start and otherwise stays valid until cleanup().
SimController* SerialPortTest::sim(const QString& com)
{
    m_sims.push_back(std::make_unique<SimController>(m_dir.path(), com));
    if (!m_sims.back()->start())
        return nullptr;
    return m_sims.back().get();
}

void SerialPortTest::openByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opened");
    QTest::newRow("existing port") << "COM3" << true;
    QTest::newRow("never named") << "" << false;
    QTest::newRow("no such port") << "COM9" << false;
}

void SerialPortTest::openByName()
{
    QFETCH(QString, name);
    QFETCH(bool, opened);
    QVERIFY(sim("COM3"));
    SerialPort port;
    QCOMPARE(port.open(name, 115200), opened);
    QCOMPARE(port.isOpen(), opened);
    port.close();
    QVERIFY(!port.isOpen());
    port.close();   // closing a closed port is harmless
}

void SerialPortTest::openPortStaysOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("result");
    QTest::newRow("same name, other rate") << "COM3" << 9600 << true;
    QTest::newRow("no name") << "" << 9600 << true;
    QTest::newRow("another port") << "COM4" << 115200 << false;
}

void SerialPortTest::openPortStaysOpen()
{
    // Already open: not reopened; only its own name reports it as opened.
    QFETCH(QString, name);
    QFETCH(int, baud);
    QFETCH(bool, result);
    SimController* c = sim("COM3");
    QVERIFY(c);
    SimController* d = sim("COM4");
    QVERIFY(d);
    SerialPort port;
    QVERIFY(port.open("COM3", 115200));
    // Runs while COM3 is held: the empty name and the port's own return true, another name returns
    // false, and none of them changes what is open.
    QCOMPARE(port.open(name, baud), result);
    QVERIFY(port.isOpen());
    QCOMPARE(port.portName(), QString("COM3"));
    // The 9600 of two rows must not reach the line.
    QCOMPARE(c->lineRate(), 115200);
    QVERIFY(port.write("ping\n") == 5);
    QVERIFY(c->waitForLine("ping", 2000));
    QVERIFY(d->receivedLines().isEmpty());
    SerialPort other;   // the other port was left free
    QVERIFY(other.open("COM4", 115200));
}

void SerialPortTest::exclusiveUse()
{
    QVERIFY(sim("COM3"));
    SerialPort first, second;
    QVERIFY(first.open("COM3", 115200));
    QVERIFY(!second.open("COM3", 115200));
    first.close();
    QVERIFY(second.open("COM3", 115200));
}

void SerialPortTest::refusedRate_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -9600;
}

void SerialPortTest::refusedRate()
{
    QFETCH(int, baud);
    QVERIFY(sim("COM3"));
    SerialPort port;
    // Must come before the open; the test also fails if this message never appears.
    QTest::ignoreMessage(QtWarningMsg, "open_port: Unable to open ");
    QVERIFY(!port.open("COM3", baud));
    QVERIFY(!port.isOpen());
    // The refused attempt left nothing held.
    QVERIFY(port.open("COM3", 115200));
}

void SerialPortTest::turboRate()
{
    SimController* c = sim("COM3");
    QVERIFY(c);
    int fd = -1;
    // The raw descriptor from this open is what currentRate() needs; no object owns it, so it is
    // closed by hand.
    QCOMPARE(PosixSerial::openPort(c->linkPath(), 2304000, &fd), PosixSerial::Opened);
    QCOMPARE(PosixSerial::currentRate(fd), 2304000);
    PosixSerial::closePort(fd);
}

void SerialPortTest::readTimeout()
{
    QVERIFY(sim("COM3"));
    SerialPort port;
    QVERIFY(port.open("COM3", 115200));
    QByteArray out("kept");
    QElapsedTimer t;
    t.start();
    QCOMPARE(port.read(&out, 10), 0);
    const qint64 ms = t.elapsed();
    // The lower bound shows that the read waited; the wide upper one leaves room for a busy
    // machine.
    QVERIFY2(ms >= 4 && ms < 200, qPrintable(QString::number(ms)));
    QCOMPARE(out, QByteArray("kept"));
    QCOMPARE(port.bytesQueued(), 0);
    QCOMPARE(port.readAll(), QByteArray());
}

void SerialPortTest::bytesWaitingAndChunks()
{
    SimController* c = sim("COM3");
    QVERIFY(c);
    SerialPort port;
    QVERIFY(port.open("COM3", 115200));
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(char('A' + i % 26));
    c->sendRaw(data);
    // A pseudo-terminal holds about 4 KB in its line discipline; the rest follows
    // as it is read. Every chunk is at most 4096 bytes and nothing is lost.
    QTRY_VERIFY_WITH_TIMEOUT(port.bytesQueued() >= 4000, 3000);
    const QByteArray first = port.readAll();
    QVERIFY(first.size() >= 4000 && first.size() <= 4096);
    // The leading "x" shows whether read() appends; it is the 1 taken off in the loop condition
    // and skipped by mid(1).
    QByteArray acc("x");
    QElapsedTimer t;
    t.start();
    // The clock ends the loop if bytes go missing, since a read that times out returns 0 and is no
    // error here.
    while (acc.size() - 1 + first.size() < data.size() && t.elapsed() < 3000) {
        const int n = port.read(&acc, 10000);
        QVERIFY(n >= 0 && n <= 4096);
    }
    QCOMPARE(first + acc.mid(1), data);   // appended, not replaced

    c->sendRaw(QByteArray(6000, 'q'));
    QTRY_VERIFY_WITH_TIMEOUT(port.bytesQueued() >= 4000, 3000);
    QVERIFY(port.read(nullptr, 10000) <= 4096);
}

void SerialPortTest::writeReachesController()
{
    SimController* c = sim("COM3");
    QVERIFY(c);
    SerialPort port;
    QVERIFY(port.open("COM3", 115200));
    port.setRts(true);    // no modem lines on a pseudo-terminal: ignored
    port.setRts(false);
    QCOMPARE(port.write("get X\n"), 6);
    QVERIFY(port.flush());
    QVERIFY(c->waitForLine("get X", 2000));
    QTRY_VERIFY_WITH_TIMEOUT(port.bytesQueued() > 0, 2000);
    QByteArray answer;
    // The reply may come in pieces, and the macro evaluates this expression on each try, so the
    // pieces add up in answer.
    QTRY_VERIFY_WITH_TIMEOUT((answer += port.readAll()).contains("X=0\n"), 2000);
}

void SerialPortTest::closedPort()
{
    SerialPort port("COM3");
    QCOMPARE(port.portName(), QString("COM3"));
    port.setPortName("COM5");
    QCOMPARE(port.portName(), QString("COM5"));
    QCOMPARE(port.write("x"), 0);
    // -1 means the port can't be read, unlike the 0 of a timeout on an open port.
    QCOMPARE(port.read(nullptr, 1), -1);
    QCOMPARE(port.bytesQueued(), 0);
    QVERIFY(!port.flush());
    QCOMPARE(port.errorCode(), 0);
}

void SerialPortTest::otherEndGone()
{
    SimController* c = sim("COM3");
    QVERIFY(c);
    SerialPort port;
    QVERIFY(port.open("COM3", 115200));
    // The port is still open on this side, so the loss has to show in the read as -1, not as a
    // timeout's 0.
    c->stop();
    QByteArray out;
    QCOMPARE(port.read(&out, 1), -1);
    QCOMPARE(port.bytesQueued(), 0);
    QVERIFY(out.isEmpty());
}

void SerialPortTest::enumeration()
{
    QVERIFY(sim("COM1"));
    QVERIFY(sim("COM7"));
    QVERIFY(sim("COM4"));
    // Started like the others, yet in neither expected list: the listing doesn't reach this
    // number.
    QVERIFY(sim("COM60"));
    SerialPort held;
    QVERIFY(held.open("COM4", 115200));   // ours: not listed
    int other = -1;
    SimController* c12 = sim("COM12");
    QVERIFY(c12);
    QCOMPARE(PosixSerial::openPort(c12->linkPath(), 115200, &other), PosixSerial::Opened);   // another holder

    // The old entry has to go: the list is replaced, not added to.
    QStringList list{"stale"};
    QCOMPARE(SerialPort::enumeratePorts(&list), 2);
    QCOMPARE(list, QStringList({"COM1", "COM7"}));
    PosixSerial::closePort(other);
    held.close();
    QCOMPARE(SerialPort::enumeratePorts(&list), 4);
    // Order is by number: sorted as text, COM12 would come before COM4.
    QCOMPARE(list, QStringList({"COM1", "COM4", "COM7", "COM12"}));
    QCOMPARE(SerialPort::enumeratePorts(nullptr), 0);
}

QTEST_GUILESS_MAIN(SerialPortTest)
#include "SerialPortTest.moc"
