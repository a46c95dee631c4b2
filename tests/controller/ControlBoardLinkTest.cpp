// The link thread and the connection of ControlBoard against the simulated
// controller on a pseudo-terminal.
#include "controller/ControlBoard.h"
#include "controller/SerialPort.h"
#include "support/SimController.h"
#include "LinkTestSupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <thread>

class ControlBoardLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectSerial();
    void connectFailures_data();
    void connectFailures();
    void connectWhileConnected_data();
    void connectWhileConnected();
    void linkCheckVariants_data();
    void linkCheckVariants();
    void connectMockupShowsBox();
    void connectScriptCancelled();
    void disconnectReasons_data();
    void disconnectReasons();
    void idleCheck_data();
    void idleCheck();
    void reconnectEndsInDisconnect_data();
    void reconnectEndsInDisconnect();
    void reconnectSucceeds();
    void reconnectEndedByUser();
    void deleteDuringReconnect();
    void baudrateSwitch();
    void baudrateWithoutLink();
    void refusedRateStartsReconnect();
    void portListAndProbe();
    void boardReset();
    void rawAccess();
    void connectionSignalsWithoutLock();
    void hangUpOfTheReplacedDevice();
    void streamMode();
    void unplugUnderTraffic_data();
    void unplugUnderTraffic();
    void longWriteArrivesWhole_data();
    void longWriteArrivesWhole();

private:
    SimController* addSim(const QString& com);
    void connectBoard();

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<SimController>> m_sims;
    SimController* m_sim = nullptr;
    ControlBoard* m_board = nullptr;
    LogCollector* m_log = nullptr;
};

void ControlBoardLinkTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("KDR_PORT_DIR", QFile::encodeName(m_dir.path()));
}

SimController* ControlBoardLinkTest::addSim(const QString& com)
{
    m_sims.push_back(std::make_unique<SimController>(m_dir.path(), com));
    return m_sims.back()->start() ? m_sims.back().get() : nullptr;
}

void ControlBoardLinkTest::init()
{
    m_sim = addSim("COM3");
    QVERIFY(m_sim);
    m_board = new ControlBoard;
    m_board->setTimeout(1000);   // a loaded machine must not turn replies into time-outs
    m_log = new LogCollector;
    connect(m_board, &ControlBoard::signal_log, m_log, &LogCollector::onLog);
}

void ControlBoardLinkTest::cleanup()
{
    delete m_board;
    m_board = nullptr;
    delete m_log;
    m_log = nullptr;
    m_sims.clear();
    m_sim = nullptr;
}

void ControlBoardLinkTest::connectBoard()
{
    QSignalSpy connected(m_board, &ControlBoard::signal_connected);
    QVERIFY(m_board->connectPort("COM3"));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toString(), QString("COM3"));
}

void ControlBoardLinkTest::connectSerial()
{
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);
    connectBoard();
    QVERIFY(m_board->isLinkOpen());
    QCOMPARE(m_board->mode(), ControlBoard::SerialMode);
    QCOMPARE(m_board->portName(), QString("COM3"));
    QVERIFY(m_log->has("MCU.INF("));
    QVERIFY(m_log->has("):Connected to COM3</font>"));
    QCOMPARE(disconnected.count(), 0);
    // The port is ours: nobody else can open it, and it is not listed.
    SerialPort other;
    QVERIFY(!other.open("COM3", 115200));
    QVERIFY(!m_board->portList(true).contains("COM3"));

    m_board->disconnectBoard(0);
    QVERIFY(!m_board->isLinkOpen());
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(m_log->has("Disconnect by user"));
    QVERIFY(other.open("COM3", 115200));
}

void ControlBoardLinkTest::connectFailures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ackOn");
    QTest::addColumn<int>("minMs");
    QTest::newRow("no ACK") << "COM3" << false << 400;
    QTest::newRow("no such port") << "COM8" << true << 0;
    QTest::newRow("empty name") << "" << true << 0;
}

void ControlBoardLinkTest::connectFailures()
{
    QFETCH(QString, port);
    QFETCH(bool, ackOn);
    QFETCH(int, minMs);
    m_sim->setAckEnabled(ackOn);
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);
    QSignalSpy connected(m_board, &ControlBoard::signal_connected);
    QElapsedTimer t;
    t.start();
    QVERIFY(!m_board->connectPort(port));
    QVERIFY(t.elapsed() >= minMs);
    QVERIFY(t.elapsed() < 3000);
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(connected.count(), 0);
    QVERIFY(!m_board->isLinkOpen());
    QVERIFY(!m_log->has("Connected to"));
    {
        QMutexLocker lock(&linkMutex);
        QVERIFY(rxBuffer.isEmpty());
        QVERIFY(txBuffer.isEmpty());
    }
    SerialPort other;   // the port was closed again
    QVERIFY(other.open("COM3", 115200));
    if (!ackOn)
        QCOMPARE(m_sim->enqCount(), 3);
}

void ControlBoardLinkTest::connectWhileConnected_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("result");
    QTest::newRow("same port") << "COM3" << true;
    QTest::newRow("another port") << "COM5" << false;
    QTest::newRow("missing port") << "COM7" << false;
}

void ControlBoardLinkTest::connectWhileConnected()
{
    // Connected to COM3, a connect names a port; the next request shows which
    // controller the link talks to.
    QFETCH(QString, port);
    QFETCH(bool, result);
    SimController* other = addSim("COM5");
    QVERIFY(other);
    connectBoard();
    m_log->clear();
    m_sim->clearReceived();
    const int enqBefore = m_sim->enqCount();
    QSignalSpy connected(m_board, &ControlBoard::signal_connected);
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);

    QCOMPARE(m_board->connectPort(port), result);
    QVERIFY(m_board->isLinkOpen());
    QCOMPARE(m_board->portName(), QString("COM3"));
    QCOMPARE(disconnected.count(), 0);
    if (result) {
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.at(0).at(0).toString(), QString("COM3"));
        QVERIFY(m_sim->enqCount() > enqBefore);   // checked the port it was asked for
    } else {
        QCOMPARE(connected.count(), 0);
        QCOMPARE(m_log->lines.size(), 1);
        QCOMPARE(m_log->levels.first(), 3);
        QVERIFY2(m_log->lines.first().contains("Already connected to COM3, " + port + " not opened"),
                 qPrintable(m_log->lines.first()));
        QVERIFY(!m_log->has("Connected to"));
        QCOMPARE(m_sim->enqCount(), enqBefore);   // the open link was left alone
    }
    // The other port was never opened nor checked: it is free for others.
    QCOMPARE(other->enqCount(), 0);
    SerialPort probe;
    QVERIFY(probe.open("COM5", 115200));
    probe.close();

    m_sim->setValue("X", "3");
    other->setValue("X", "5");
    QByteArray v;
    QVERIFY(m_board->get("X", &v));
    QCOMPARE(v, QByteArray("3"));
    QVERIFY(m_sim->receivedLines().contains("get X"));
    QVERIFY(other->receivedLines().isEmpty());
}

void ControlBoardLinkTest::linkCheckVariants_data()
{
    QTest::addColumn<QByteArray>("strayBytes");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<char>("answer");
    QTest::addColumn<bool>("passes");
    QTest::newRow("prompt ACK") << QByteArray() << 0 << char(0x06) << true;
    QTest::newRow("stray byte before ACK") << QByteArray("\x07") << 0 << char(0x06) << true;
    QTest::newRow("garbage before ACK") << QByteArray("zz\r\n") << 0 << char(0x06) << true;
    QTest::newRow("late ACK within the tries") << QByteArray() << 120 << char(0x06) << true;
    QTest::newRow("ACK after the last try") << QByteArray() << 700 << char(0x06) << false;
    // Only ACK answers the check: neither NAK nor any other byte does.
    QTest::newRow("NAK instead of ACK") << QByteArray() << 0 << char(0x15) << false;
    QTest::newRow("BEL instead of ACK") << QByteArray() << 0 << char(0x07) << false;
    QTest::newRow("letter instead of ACK") << QByteArray() << 0 << 'A' << false;
}

void ControlBoardLinkTest::linkCheckVariants()
{
    QFETCH(QByteArray, strayBytes);
    QFETCH(int, delayMs);
    QFETCH(char, answer);
    QFETCH(bool, passes);
    m_sim->setAckPrefix(strayBytes);
    m_sim->setReplyDelay(delayMs);
    m_sim->setEnqAnswer(answer);
    QCOMPARE(m_board->connectPort("COM3"), passes);
    QCOMPARE(m_board->isLinkOpen(), passes);
}

void ControlBoardLinkTest::connectMockupShowsBox()
{
    for (int round = 0; round < 2; ++round) {
        QString text;
        answerNextModal([this, &text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            text = box->text();
            QVERIFY(!m_board->isLinkOpen());   // opened only once the box is closed
            box->button(QMessageBox::Ok)->click();
        });
        QSignalSpy connected(m_board, &ControlBoard::signal_connected);
        QVERIFY(m_board->connectPort("mockup"));
        QCOMPARE(text, QString("Software is in Mock-up mode. \n Communication is simulated!"));
        QVERIFY(m_board->isLinkOpen());
        QCOMPARE(m_board->mode(), ControlBoard::MockupMode);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.at(0).at(0).toString(), QString("mockup"));
        QVERIFY(m_log->has("Connected to mockup"));
        m_board->disconnectBoard(0);
    }
}

void ControlBoardLinkTest::connectScriptCancelled()
{
    answerNextModal([](QWidget* w) {
        QCOMPARE(w->windowTitle(), QString("Script path"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);
    QVERIFY(!m_board->connectPort("script"));
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!m_board->isLinkOpen());
    QVERIFY(m_log->lines.isEmpty());
}

void ControlBoardLinkTest::disconnectReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("level");      // -1: no line
    QTest::addColumn<QString>("line");
    QTest::newRow("by user") << 0 << 0 << "<font color=black>MCU.INF(";
    QTest::newRow("due to errors") << 1 << 3 << "<font color=red>MCU.RX_ERROR(+";
    QTest::newRow("other reason") << 2 << -1 << QString();
}

void ControlBoardLinkTest::disconnectReasons()
{
    QFETCH(int, reason);
    QFETCH(int, level);
    QFETCH(QString, line);
    connectBoard();
    m_log->clear();
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);
    m_board->disconnectBoard(reason);
    QVERIFY(!m_board->isLinkOpen());
    QCOMPARE(disconnected.count(), 1);
    if (level < 0) {
        QVERIFY(m_log->lines.isEmpty());
    } else {
        QCOMPARE(m_log->lines.size(), 1);
        QCOMPARE(m_log->levels.first(), level);
        QVERIFY2(m_log->lines.first().startsWith(line), qPrintable(m_log->lines.first()));
        QVERIFY(m_log->lines.first().contains(reason == 0 ? "):Disconnect by user</font>"
                                                          : "):Disconnect due to errors</font>"));
    }
    // The serial port was closed, whatever the reason; with no link a disconnect
    // runs the same way again.
    SerialPort other;
    QVERIFY(other.open("COM3", 115200));
    other.close();
    m_board->disconnectBoard(reason);
    QCOMPARE(disconnected.count(), 2);
}

void ControlBoardLinkTest::idleCheck_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("trafficEveryMs");   // 0: none
    QTest::addColumn<bool>("expectEnq");
    QTest::newRow("silent link gets ENQ") << false << 0 << true;
    QTest::newRow("traffic every 500 ms gets none") << false << 500 << false;
    QTest::newRow("paused check gets none") << true << 0 << false;
}

void ControlBoardLinkTest::idleCheck()
{
    QFETCH(bool, paused);
    QFETCH(int, trafficEveryMs);
    QFETCH(bool, expectEnq);
    connectBoard();
    const int enqAfterConnect = m_sim->enqCount();
    m_board->setLinkCheckPaused(paused);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2600) {
        if (trafficEveryMs > 0) {
            QVERIFY(m_board->set("DIO10", 1));
            QTest::qWait(trafficEveryMs);
        } else {
            QTest::qWait(50);
        }
    }
    const int idleEnq = m_sim->enqCount() - enqAfterConnect;
    if (expectEnq)
        QVERIFY2(idleEnq >= 1 && idleEnq <= 3, qPrintable(QString::number(idleEnq)));
    else
        QCOMPARE(idleEnq, 0);
    QVERIFY(m_board->isLinkOpen());
    QVERIFY(!m_log->has("reconnecting"));
}

void ControlBoardLinkTest::reconnectEndsInDisconnect_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::newRow("controller stops answering ENQ") << false;
    QTest::newRow("cable pulled") << true;
}

void ControlBoardLinkTest::reconnectEndsInDisconnect()
{
    QFETCH(bool, unplug);
    connectBoard();
    QSignalSpy tryReconnect(m_board, &ControlBoard::signal_try_reconnect);
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);
    m_board->setLinkCheckPaused(false);
    if (unplug)
        m_sim->stop();
    else
        m_sim->setAckEnabled(false);
    QElapsedTimer t;
    t.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 3000);
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(tryReconnect.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("Disconnect due to errors"), 6000);
    QVERIFY(!m_board->isLinkOpen());
    // Three failed attempts and the final disconnect.
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 4, 2000);
    const int i = m_log->lines.indexOf(QRegularExpression(".*Disconnect due to errors.*"));
    QCOMPARE(m_log->levels.at(i), 3);
    QVERIFY(m_log->lines.at(i).startsWith("<font color=red>MCU.RX_ERROR(+"));
    // The program keeps working: a new controller on the same name connects.
    m_sims.clear();
    m_sim = addSim("COM3");
    QVERIFY(m_sim);
    QVERIFY(m_board->connectPort("COM3"));
}

void ControlBoardLinkTest::reconnectSucceeds()
{
    connectBoard();
    QSignalSpy connected(m_board, &ControlBoard::signal_connected);
    m_board->setLinkCheckPaused(false);
    m_sim->setAckEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 3000);
    m_sim->setAckEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 5000);
    QCOMPARE(connected.at(0).at(0).toString(), QString("COM3"));
    QVERIFY(m_board->isLinkOpen());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count("Connected to COM3"), 2, 1000);
    QVERIFY(!m_log->has("Disconnect due to errors"));
    // The reconnect put the controller back to 115200.
    QCOMPARE(m_sim->baudRate(), 115200);
    QVERIFY(m_board->set("A", 1));
}

void ControlBoardLinkTest::reconnectEndedByUser()
{
    connectBoard();
    m_board->setLinkCheckPaused(false);
    m_sim->setAckEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 3000);
    m_board->disconnectBoard(0);
    QTest::qWait(3500);   // longer than the attempts left would take
    QVERIFY(!m_log->has("Disconnect due to errors"));
    QVERIFY(!m_board->isLinkOpen());
    QVERIFY(m_log->has("Disconnect by user"));
}

void ControlBoardLinkTest::deleteDuringReconnect()
{
    connectBoard();
    m_board->setLinkCheckPaused(false);
    m_sim->setAckEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 3000);
    QElapsedTimer t;
    t.start();
    delete m_board;
    m_board = nullptr;
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    SerialPort other;   // the port was closed
    QVERIFY(other.open("COM3", 115200));
}

void ControlBoardLinkTest::baudrateSwitch()
{
    connectBoard();
    QVERIFY(m_board->setBaudrate(2304000));
    QCOMPARE(m_board->baudrate(), 2304000);
    QVERIFY(m_sim->waitForLine("set baudrate=2304000", 2000));
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->baudRate(), 2304000, 2000);
    // The switch went out at the old rate; only then was the port set to the new one.
    const QList<QByteArray> lines = m_sim->receivedLines();
    const int at = int(lines.indexOf("set baudrate=2304000"));
    QVERIFY(at >= 0);
    QCOMPARE(m_sim->receivedLineRates().value(at), 115200);
    QCOMPARE(m_sim->lineRate(), 2304000);
    // No traffic line for the switch, and the link goes on at the new rate.
    QVERIFY(!m_log->has("baudrate"));
    QVERIFY(m_board->isLinkOpen());
    m_sim->setValue("X", "5");
    QByteArray v;
    QVERIFY(m_board->get("X", &v));
    QCOMPARE(v, QByteArray("5"));
    QCOMPARE(m_sim->receivedLineRates().value(int(m_sim->receivedLines().indexOf("get X"))), 2304000);
    // Connecting again switches the controller back first.
    QVERIFY(m_board->connectPort("COM3"));
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->baudRate(), 115200, 2000);
    QCOMPARE(m_sim->lineRate(), 115200);
}

void ControlBoardLinkTest::baudrateWithoutLink()
{
    QVERIFY(m_board->setBaudrate(2304000));
    QCOMPARE(m_board->baudrate(), 2304000);
    QTest::qWait(100);
    QVERIFY(m_sim->receivedLines().isEmpty());
    QCOMPARE(m_sim->baudRate(), 115200);
}

void ControlBoardLinkTest::refusedRateStartsReconnect()
{
    connectBoard();
    m_board->setLinkCheckPaused(false);
    QTest::ignoreMessage(QtWarningMsg, "open_port: Unable to open ");
    QVERIFY(m_board->setBaudrate(0));
    // The port is closed while the link still counts as open ...
    QVERIFY(m_board->isLinkOpen());
    {
        QMutexLocker lock(&linkMutex);
        QVERIFY(!m_board->port()->isOpen());
    }
    // ... until the next idle check fails and the reconnect opens it at 115200.
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count("Connected to COM3"), 2, 5000);
    QVERIFY(m_board->isLinkOpen());
    QVERIFY(m_board->set("A", 3));
}

void ControlBoardLinkTest::portListAndProbe()
{
    SimController* silent = addSim("COM5");
    QVERIFY(silent);
    silent->setAckEnabled(false);
    QVERIFY(addSim("COM60"));

    QCOMPARE(m_board->portList(false), QStringList({"COM3", "COM5", "mockup", "script"}));
    QCOMPARE(m_board->portList(true), QStringList({"COM3", "COM5"}));

    QStringList out;
    // The port that opens but stays silent is named once in the log.
    QTest::ignoreMessage(QtDebugMsg, "Scan: COM5 answers no link check");
    m_board->probePorts({"COM5", "script", "COM3", "COM9", "mockup"}, &out);
    QCOMPARE(out, QStringList({"script", "COM3", "mockup"}));
    QVERIFY(!m_board->isLinkOpen());

    connectBoard();
    QStringList unchanged{"kept"};
    m_board->probePorts({"COM3", "mockup"}, &unchanged);
    QCOMPARE(unchanged, QStringList{"kept"});
}

void ControlBoardLinkTest::boardReset()
{
    connectBoard();
    QElapsedTimer t;
    t.start();
    QVERIFY(m_board->boardReset());
    QVERIFY(t.elapsed() < 2000);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->resetCount(), 1, 1000);
    QCOMPARE(m_sim->canCount(), 6);
    QVERIFY(m_log->has("Board reset"));
    // The link goes on afterwards.
    QVERIFY(m_board->set("A", 2));
    // Without an open port nobody can answer, and nothing is waited for.
    m_board->disconnectBoard(0);
    t.restart();
    QVERIFY(!m_board->boardReset());
    QVERIFY(t.elapsed() < 1000);
    QCOMPARE(m_sim->canCount(), 6);
}

void ControlBoardLinkTest::rawAccess()
{
    connectBoard();
    m_board->setLinkCheckPaused(true);
    // Raw reads compete with the link thread, so the link is closed for them.
    m_board->disconnectBoard(0);
    SerialPort* port = m_board->port();
    QVERIFY(port);
    QVERIFY(port->open("COM3", 115200));
    m_log->clear();
    QCOMPARE(m_board->writeRaw(QByteArray("get X\n")), 6);
    QVERIFY(m_log->lines.last().contains("MCU.TX(") && m_log->lines.last().contains(",to=0):get X&lt;cr&gt;  </font>"));
    QTRY_VERIFY_WITH_TIMEOUT(m_board->bytesAvailable() >= 4, 2000);
    QCOMPARE(m_board->readRaw(), QByteArray("X=0\n"));
    QCOMPARE(m_board->writeRaw(QByteArray("\x81\x02", 2)), 2);
    QVERIFY(m_log->lines.last().contains("):8102 </font>"));
    port->close();
}

// Receivers of the connection signals run requests of their own (identification
// after signal_connected), so the link lock must be free whenever one is emitted,
// in the GUI thread and in the link thread alike.
void ControlBoardLinkTest::connectionSignalsWithoutLock()
{
    std::atomic<int> emitted{0};
    std::atomic<int> heldByEmitter{0};
    // The probe asks for the lock from another thread while the emitting thread
    // waits for it. The other thread of the link holds the lock only briefly (a
    // link check at most, under half a second), so the probe gets it in time;
    // only a lock held by the emitter itself, which is blocked on the probe,
    // keeps it from the probe for the whole wait.
    auto probe = [&emitted, &heldByEmitter] {
        ++emitted;
        bool taken = false;
        std::thread other([&taken] {
            taken = linkMutex.tryLock(5000);
            if (taken)
                linkMutex.unlock();
        });
        other.join();
        if (!taken)
            ++heldByEmitter;
    };
    connect(m_board, &ControlBoard::signal_connected, this, probe, Qt::DirectConnection);
    connect(m_board, &ControlBoard::signal_disconnected, this, probe, Qt::DirectConnection);
    connect(m_board, &ControlBoard::signal_try_reconnect, this, probe, Qt::DirectConnection);

    QVERIFY(!m_board->connectPort("COM8"));   // failed connection
    connectBoard();
    m_board->setLinkCheckPaused(false);
    m_sim->setAckEnabled(false);               // reconnect in the link thread
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 3000);
    m_sim->setAckEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->count("Connected to COM3") == 2, 5000);
    m_board->disconnectBoard(0);
    QVERIFY(emitted.load() >= 5);
    QCOMPARE(heldByEmitter.load(), 0);
}

void ControlBoardLinkTest::hangUpOfTheReplacedDevice()
{
    // While the link thread waits on the port's descriptor, the port is closed
    // and reopened on a new device of the same name, under the same descriptor
    // number; then the old device hangs up. That hang-up is not the reopened
    // port's: the link goes on without a reconnect.
    connectBoard();   // the link check stays paused: the link thread sits in its wait
    QSignalSpy tryReconnect(m_board, &ControlBoard::signal_try_reconnect);
    {
        QMutexLocker lock(&linkMutex);
        SerialPort* port = m_board->port();
        const int before = port->descriptor();
        QVERIFY(before >= 0);
        // The old controller goes (its line hangs up) and the new one comes
        // before the port is closed, so that no descriptor of theirs can take
        // the number the port frees.
        m_sims.clear();
        m_sim = addSim("COM3");
        QVERIFY(m_sim);
        port->close();
        // Lower free numbers are filled first, so the reopened port gets the
        // old number back and only the open count tells the two apart.
        std::vector<int> fillers;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0 && fd <= before);
            if (fd == before) {
                ::close(fd);
                break;
            }
            fillers.push_back(fd);
        }
        const bool reopened = port->open("COM3", 115200);
        for (int fd : fillers)
            ::close(fd);
        QVERIFY(reopened);
        QCOMPARE(port->descriptor(), before);
    }
    m_log->clear();
    QVERIFY(m_board->set("A", 1));
    QVERIFY(m_sim->waitForLine("set A=1", 2000));
    QCOMPARE(tryReconnect.count(), 0);
    QVERIFY(!m_log->has("reconnecting..."));
    QVERIFY(m_board->isLinkOpen());
}

class CaptureReceiver : public QObject
{
    Q_OBJECT
public:
    QByteArray captured;
public slots:
    void slot_capturedData(QByteArray data) { captured += data; }
};

void ControlBoardLinkTest::streamMode()
{
    connectBoard();
    CaptureReceiver receiver;
    QSignalSpy stream(m_board, &ControlBoard::signal_stream);
    m_log->clear();
    m_board->startStream("capture 10", &receiver);
    QVERIFY(m_board->isStreaming());
    QByteArray untouched("kept");
    QVERIFY(!m_board->request("get X", &untouched));   // refused while streaming
    QCOMPARE(untouched, QByteArray("kept"));
    QVERIFY(!m_log->has("MCU.TX("));
    QVERIFY(m_sim->waitForLine("capture 10", 2000));
    QTRY_COMPARE_WITH_TIMEOUT(stream.count(), 1, 2000);
    QCOMPARE(stream.at(0).at(0).toBool(), true);
    // RTS is raised for the stream (the level the controller sees).
    QVERIFY(m_board->port()->rts());
    QCOMPARE(m_sim->nakCount(), 0);
    m_sim->sendRaw("samples");
    QTRY_VERIFY_WITH_TIMEOUT(receiver.captured.contains("samples"), 2000);
    m_board->stopStream();
    QTRY_COMPARE_WITH_TIMEOUT(stream.count(), 2, 2000);
    QCOMPARE(stream.at(1).at(0).toBool(), false);
    // The end of the stream: RTS low again and three NAKs.
    QVERIFY(!m_board->port()->rts());
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->nakCount(), 3, 2000);
    QVERIFY(m_log->has("Start stream") && m_log->has("RTS=1") && m_log->has("RTS=0") && m_log->has("Stop stream"));
    QVERIFY(m_board->set("A", 1));
}

void ControlBoardLinkTest::unplugUnderTraffic_data()
{
    QTest::addColumn<bool>("checkPaused");
    QTest::newRow("link check on") << false;
    QTest::newRow("link check paused") << true;
}

void ControlBoardLinkTest::unplugUnderTraffic()
{
    // A request every 100 ms keeps the idle clock from ever running out; the
    // port's own error must start the reconnect all the same.
    QFETCH(bool, checkPaused);
    connectBoard();
    m_board->setLinkCheckPaused(checkPaused);
    QSignalSpy disconnected(m_board, &ControlBoard::signal_disconnected);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(m_board->set("A", i));
        QTest::qWait(100);
    }
    QElapsedTimer sinceUnplug;
    std::atomic<qint64> noticedAfter{-1};
    // Taken in the link thread, the moment the reconnect begins.
    connect(m_board, &ControlBoard::signal_try_reconnect, m_board,
            [&] { noticedAfter.store(sinceUnplug.elapsed()); }, Qt::DirectConnection);
    sinceUnplug.start();
    m_sim->stop();
    while (sinceUnplug.elapsed() < 3000 && noticedAfter.load() < 0) {
        m_board->set("A", 9);
        QTest::qWait(100);
    }
    QVERIFY2(noticedAfter.load() >= 0 && noticedAfter.load() <= 500, qPrintable(QString::number(noticedAfter.load())));
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("reconnecting..."), 2000);
    // Nothing to reconnect to: the attempts fail and the link closes.
    QTRY_VERIFY_WITH_TIMEOUT(m_log->has("Disconnect due to errors"), 6000);
    QVERIFY(!m_board->isLinkOpen());
    QVERIFY(disconnected.count() >= 1);
    QVERIFY(!m_board->set("A", 10));
}

void ControlBoardLinkTest::longWriteArrivesWhole_data()
{
    QTest::addColumn<int>("stallMs");   // 0: the controller keeps reading
    QTest::newRow("controller keeps reading") << 0;
    // Far longer than the port's write time-out: the port takes part of a
    // chunk, then nothing, and the rest must still go out.
    QTest::newRow("controller stalls mid-command") << 300;
}

void ControlBoardLinkTest::longWriteArrivesWhole()
{
    // A command longer than the send buffer: every byte reaches the controller
    // in order, the line end included, and the next command stays separate.
    QFETCH(int, stallMs);
    connectBoard();
    QByteArray command("set X=");
    for (int i = 0; command.size() < 100000; ++i)
        command += char('0' + i % 10);
    QCOMPARE(command.size(), 100000);
    m_board->setTimeout(5000);
    if (stallMs > 0)
        m_sim->pauseReadingAfter(10000, stallMs);
    QVERIFY(m_board->request(command));
    QByteArray v;
    QVERIFY(m_board->get("DIO33", &v));
    const QList<QByteArray> lines = m_sim->receivedLines();
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(lines.size() - 2).size(), command.size());
    QCOMPARE(lines.at(lines.size() - 2), command);
    QCOMPARE(lines.last(), QByteArray("get DIO33"));
    QCOMPARE(m_sim->value("X"), command.mid(6));
}

QTEST_MAIN(ControlBoardLinkTest)
#include "ControlBoardLinkTest.moc"
