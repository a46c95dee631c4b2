// The automation object's members inside a running core with this program's
// windows: widget refreshing switched off and on around script writes,
// UpdateUi by exact name, the interactive flag around set/get/run, close and
// transfer on a closed link; a request of the program itself keeps pipe and
// bus clients waiting until its reply is in.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLocalSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include "../shell/CoreTestSupport.h"
#include "chips/kdr3317b/Board.h"
#include "automation/Labrig.h"
#include "chips/SpiRaw.h"
#include "chips/Ui_SpiRaw.h"
#include "automation/LabrigServer.h"
#include "controller/ControlBoard.h"
#include "controls/LineEdit.h"
#include "shell/LocalServer.h"
#include "support/SimController.h"

namespace {
QString g_dir;
}

class LabrigTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closedLink();
    void refreshing_data();
    void refreshing();
    void interactiveFlag();
    void ownRequestHoldsOffClients();

private:
    double shownChannel() const { return spi->ui->leSPIChannel->value(); }
    double shownNumber() const { return spi->ui->leSPINumber->value(); }
    MainApp* core = nullptr;
    SpiRaw* spi = nullptr;
    Labrig object;
};

void LabrigTest::initTestCase()
{
    chipName = QStringLiteral("KDR3317B");
    answerMockupBoxes(this);
    ProgramProfile profile = ProgramProfile::kdr3317b();
    profile.createSpiRaw = [this] {
        spi = new SpiRaw(nullptr);
        spiRawApplet = spi;
        return static_cast<Applet*>(spi);
    };
    profile.createBoard = [] { return static_cast<Applet*>(new kdr3317b::Board(nullptr)); };
    core = MainApp::instance();
    mainApp = core;
    core->setProfile(profile);
    QVERIFY(core->init());
    core->start();
    QVERIFY(spi);
    QCOMPARE(automationObject().objectName(), QStringLiteral("labrigboard"));
    QCOMPARE(&automationObject(), &automationObject());
}

void LabrigTest::cleanupTestCase()
{
    dontUpdateUi = false;
    core->shutdown();
}

void LabrigTest::closedLink()
{
    QVERIFY(!object.close());
    QVERIFY(object.transfer("get X").isEmpty());
    QVERIFY(!object.set(QStringLiteral("SpiRaw.SPIChannel"), QVariant(1)));
    QVERIFY(!object.get(QStringLiteral("SpiRaw.SPIChannel")).isValid());
    QCOMPARE(object.run(QStringLiteral("MAINAPP.is_opened")), QVariant(false));
    QVERIFY(object.open(QStringLiteral("mockup")));
    QVERIFY(object.close());
    QVERIFY(!object.close());
    QVERIFY(object.open(QStringLiteral("mockup")));
}

void LabrigTest::refreshing_data()
{
    QTest::addColumn<QVariant>("appname");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("every window") << QVariant() << true;
    QTest::newRow("empty text") << QVariant(QString()) << true;
    QTest::newRow("exact name") << QVariant(QStringLiteral("SpiRaw")) << true;
    QTest::newRow("other letter case") << QVariant(QStringLiteral("spiraw")) << false;
    QTest::newRow("another window") << QVariant(QStringLiteral("Board")) << false;
}

void LabrigTest::refreshing()
{
    QFETCH(QVariant, appname);
    QFETCH(bool, refreshed);
    QVERIFY(core->isConnected());
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPIChannel"), QVariant(1)));
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPINumber"), QVariant(0)));
    QTRY_COMPARE(shownChannel(), 1.0);

    object.DisableUi();
    QVERIFY(dontUpdateUi);
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPIChannel"), QVariant(7)));
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPINumber"), QVariant(2)));
    QTest::qWait(100);
    QCOMPARE(shownChannel(), 1.0);   // the model moved, the widgets did not
    QCOMPARE(object.get(QStringLiteral("SpiRaw.SPIChannel")).toInt(), 7);
    object.UpdateUi();               // while switched off nothing shows
    QTest::qWait(100);
    QCOMPARE(shownChannel(), 1.0);

    object.EnableUi();
    QVERIFY(!dontUpdateUi);
    object.UpdateUi(appname);
    QTest::qWait(100);
    QCOMPARE(shownChannel(), refreshed ? 7.0 : 1.0);
    QCOMPARE(shownNumber(), refreshed ? 2.0 : 0.0);
}

void LabrigTest::interactiveFlag()
{
    interactiveMode = true;
    // A name that is no item, an unknown applet, a function: the flag is
    // set again after each.
    object.set(QStringLiteral("Nowhere.X"), QVariant(1));
    QVERIFY(interactiveMode);
    object.get(QStringLiteral("Nowhere.X"));
    QVERIFY(interactiveMode);
    QCOMPARE(object.run(QStringLiteral("Board.Update")), QVariant(false));
    QVERIFY(interactiveMode);
}

void LabrigTest::ownRequestHoldsOffClients()
{
    // The program's own request (as a chip window's button makes it) waits for
    // a slow controller; a pipe client and a bus client arrive meanwhile. They
    // are served after its last reply line, and every caller gets its own reply.
    SimController sim(g_dir + QStringLiteral("/ports"), QStringLiteral("COM3"));
    QVERIFY(sim.start());
    for (int i = 1; i <= 4; ++i)
        sim.setValue("A" + QByteArray::number(i), QByteArray::number(10 + i));
    sim.setValue("P", "16");
    sim.setValue("Q", "17");
    core->closeConnection();
    interactiveMode = false;   // the compatibility box becomes a log line
    const bool opened = core->openPort(QStringLiteral("COM3"));
    interactiveMode = true;
    QVERIFY(opened);
    ControlBoard* board = core->controlBoard();
    board->setLinkCheckPaused(true);   // the slow controller would fail the check
    const int timeoutBefore = board->timeout();
    board->setTimeout(3000);
    LabrigServer::instance()->startServer();
    QVERIFY(LabrigServer::instance()->isRunning());

    const QString pipe = LocalServer::instance()->pipeName();
    const QByteArray service = "KDR3317B.Labrig";
    std::atomic<bool> created{false}, pipeDone{false}, busDone{false};
    QByteArray pipeReply, busReply;
    std::unique_ptr<QThread> pipeClient(QThread::create([&] {
        if (sim.waitForLine("get A1", 10000)) {
            QLocalSocket socket;
            socket.connectToServer(pipe);
            if (socket.waitForConnected(5000)) {
                socket.write("run\tMAINAPP.write\tsget P\n");
                socket.waitForBytesWritten(5000);
                // The reply has no end mark: it is in once the line falls quiet.
                int wait = 20000;
                while (socket.waitForReadyRead(wait)) {
                    pipeReply += socket.readAll();
                    wait = 500;
                }
            }
        }
        pipeDone = true;
    }));
    std::unique_ptr<QThread> busClient(QThread::create([&] {
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("gate"));
            const QDBusMessage made = bus.call(
                QDBusMessage::createMethodCall(service, QStringLiteral("/Labrig"), QStringLiteral("KDR3317B.LabrigFactory"),
                                               QStringLiteral("CreateObject")),
                QDBus::Block, 20000);
            const QString path = made.arguments().isEmpty()
                ? QString() : qvariant_cast<QDBusObjectPath>(made.arguments().first()).path();
            created = true;
            if (!path.isEmpty() && sim.waitForLine("get A1", 10000)) {
                QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("KDR3317B.ILabrig"),
                                                                   QStringLiteral("transfer"));
                call << QByteArray("get Q");
                const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
                busReply = reply.arguments().isEmpty() ? reply.errorName().toLatin1()
                                                       : reply.arguments().first().toByteArray();
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("gate"));
        busDone = true;
    }));
    busClient->start();
    QTRY_VERIFY_WITH_TIMEOUT(created.load(), 20000);
    pipeClient->start();
    sim.clearReceived();
    sim.setReplyDelay(300);   // each reply line 300 ms after its command line

    QByteArray reply;
    const bool ok = board->request("get A1\nget A2\nget A3\nget A4\n", &reply);
    QTRY_VERIFY_WITH_TIMEOUT(pipeDone.load() && busDone.load(), 30000);
    pipeClient->wait();
    busClient->wait();
    sim.setReplyDelay(0);
    board->setTimeout(timeoutBefore);
    LabrigServer::instance()->stopServer();

    QVERIFY(ok);
    QCOMPARE(reply, QByteArray("A1=11\nA2=12\nA3=13\nA4=14\n"));
    QCOMPARE(pipeReply, "x" + QByteArray("P=16\n").toHex());
    QCOMPARE(busReply, QByteArray("Q=17\n"));
    // The controller saw the program's command whole before either client's.
    const QList<QByteArray> lines = sim.receivedLines();
    QCOMPARE(lines.mid(0, 4), (QList<QByteArray>{"get A1", "get A2", "get A3", "get A4"}));
    QCOMPARE(lines.size(), 6);
    core->closeConnection();
}

int main(int argc, char** argv)
{
    return runCoreTest<LabrigTest>(argc, argv, g_dir, false);
}

#include "LabrigTest.moc"
