// The command socket byte for byte, driven by a separate client process
// (python3, AF_UNIX) against the running core with stand-in chip windows.
#include <QtTest>

#include <QLocalSocket>
#include <QProcess>

#include "CoreTestSupport.h"
#include "shell/Application.h"
#include "shell/LocalServer.h"
#include "shell/MessageHandler.h"

namespace {
QString g_dir;

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}
} // namespace

class LocalServerSocketTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void exchange_data();
    void exchange();
    void typedValuesReachTheApplet_data();
    void typedValuesReachTheApplet();
    void logLines();
    void sameLineInTwoExchanges();
    void silentClientIsDropped_data();
    void silentClientIsDropped();
    void laterDataIsNotRead();
    void disconnectedLinkAnswersErr();
    void nestedRequestsKeepTheirBuffers();
    void manyConnectionsLeaveNothingBehind();
    void queuedClientThatLeft_data();
    void queuedClientThatLeft();
    void nestedShutdownWaitsForOuterRequest();   // last: ends the core

private:
    QStringList client(const QStringList& steps, int timeoutMs = 30000);

    StandInApplet* m_spi = nullptr;
    StandInApplet* m_board = nullptr;
    MainApp* m_core = nullptr;
};

QStringList LocalServerSocketTest::client(const QStringList& steps, int timeoutMs)
{
    QProcess process;
    const QString script = qEnvironmentVariable("KDR_SOURCE_DIR") + QStringLiteral("/tests/shell/pipe_client.py");
    process.start(QStringLiteral("python3"), QStringList{script, LocalServer::instance()->pipeName()} + steps);
    if (!process.waitForStarted(5000))
        return {QStringLiteral("not started")};
    // The server serves in this thread: keep the event loop running meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return {QStringLiteral("timed out")};
    }
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    if (!err.isEmpty())
        qWarning().noquote() << "client:" << err;
    return QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void LocalServerSocketTest::initTestCase()
{
    QVERIFY(!g_dir.isEmpty());
    installMessageHandler();
    QVERIFY(startCore(this, standInProfile(&m_spi, &m_board), &m_core));
    QVERIFY(LocalServer::instance()->isListening());
    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
}

void LocalServerSocketTest::init()
{
    m_board->values.clear();
    m_board->values[QStringLiteral("A")] = 5;
    m_board->values[QStringLiteral("D")] = 0.1 + 0.2;
    m_board->values[QStringLiteral("S")] = QString::fromLatin1("caf\xe9");
    m_board->values[QStringLiteral("L")] = QVariantList();
    m_board->values[QStringLiteral("X")] = QByteArray("\x01\xfe", 2);
    m_board->setCount = 0;
    m_board->lastFunction.clear();
    m_board->lastParams.clear();
    m_board->stopOnNested = false;
    if (!m_core->isConnected())
        QVERIFY(m_core->openPort(QStringLiteral("mockup")));
}

void LocalServerSocketTest::exchange_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("sets");

    QTest::newRow("set") << QByteArray("set\tBoard.A\ti7\n") << QByteArray("ok\n") << 1;
    QTest::newRow("set CR LF") << QByteArray("set\tBoard.A\ti7\r\n") << QByteArray("ok\n") << 1;
    QTest::newRow("CR anywhere") << QByteArray("se\rt\tBoard.A\ti7\n") << QByteArray("ok\n") << 1;
    QTest::newRow("duplicate lines run once") << QByteArray("set\tBoard.A\ti7\nset\tBoard.A\ti7\n")
                                              << QByteArray("ok\n") << 1;
    QTest::newRow("duplicate after blank line runs once")
        << QByteArray("set\tBoard.A\ti7\n \nset\tBoard.A\ti7\n") << QByteArray("ok\n") << 1;
    QTest::newRow("same line after another runs again")
        << QByteArray("set\tBoard.A\ti7\nset\tBoard.B\ti1\nset\tBoard.A\ti7\n") << QByteArray("ok\nok\nok\n") << 3;
    QTest::newRow("several sets") << QByteArray("set\tBoard.A\ti1\nset\tBoard.B\ti2\n") << QByteArray("ok\nok\n") << 2;
    QTest::newRow("get int") << QByteArray("get\tBoard.A\n") << QByteArray("i5") << 0;
    QTest::newRow("get double") << QByteArray("get\tBoard.D\n") << QByteArray("f0.3") << 0;
    QTest::newRow("get Latin-1 text") << QByteArray("get\tBoard.S\n") << QByteArray("scaf\xe9") << 0;
    QTest::newRow("get bytes") << QByteArray("get\tBoard.X\n") << QByteArray("x01fe") << 0;
    QTest::newRow("get empty list is None") << QByteArray("get\tBoard.L\n") << QByteArray("None") << 0;
    QTest::newRow("get missing item") << QByteArray("get\tBoard.Nothing\n") << QByteArray("err\n") << 0;
    QTest::newRow("get trailing TAB") << QByteArray("get\tBoard.A\t\n") << QByteArray("err\n") << 0;
    QTest::newRow("set trailing TAB") << QByteArray("set\tBoard.A\ti1\t\n") << QByteArray("err\n") << 0;
    QTest::newRow("set two fields") << QByteArray("set\tBoard.A\n") << QByteArray("err\n") << 0;
    QTest::newRow("set no value") << QByteArray("set\tBoard.A\t\n") << QByteArray("err\n") << 0;
    QTest::newRow("set upper-case prefix") << QByteArray("set\tBoard.A\tI5\n") << QByteArray("err\n") << 0;
    QTest::newRow("word upper case") << QByteArray("SET\tBoard.A\ti1\n") << QByteArray("err\n") << 0;
    QTest::newRow("blanks around word") << QByteArray(" set\tBoard.A\ti1\n") << QByteArray("err\n") << 0;
    QTest::newRow("unknown word") << QByteArray("hello\n") << QByteArray("err\n") << 0;
    QTest::newRow("run alone") << QByteArray("run\n") << QByteArray("err\n") << 0;
    QTest::newRow("run result") << QByteArray("run\tBoard.Echo\ti9\n") << QByteArray("i9") << 0;
    QTest::newRow("run no value is None") << QByteArray("run\tBoard.Nothing\n") << QByteArray("None") << 0;
    QTest::newRow("run seven parameters uses five")
        << QByteArray("run\tBoard.Params\ti1\ti2\ti3\ti4\ti5\ti6\ti7\n") << QByteArray("i#1;2;3;4;5") << 0;
    QTest::newRow("run text parameter") << QByteArray("run\tBoard.Echo\tsabc\n") << QByteArray("sabc") << 0;
    QTest::newRow("run of no applet") << QByteArray("run\tNobody.Do\n") << QByteArray("err\n") << 0;
    QTest::newRow("warning box becomes a log line") << QByteArray("run\tBoard.Warn\n") << QByteArray("i0") << 0;
    QTest::newRow("run MAINAPP") << QByteArray("run\tMAINAPP.is_opened\n") << QByteArray("i1") << 0;
    QTest::newRow("NUL ends the line") << QByteArray("get\tBoard.A\0junk\n", 17) << QByteArray("i5") << 0;
    QTest::newRow("replies are concatenated")
        << QByteArray("set\tBoard.A\ti3\nget\tBoard.A\nbad\n") << QByteArray("ok\ni3err\n") << 1;
    QTest::newRow("last line without LF is read too")
        << QByteArray("set\tBoard.A\ti3\nget\tBoard.A") << QByteArray("ok\ni3") << 1;
    QTest::newRow("blank lines only") << QByteArray("   \n\r\n\t\n") << QByteArray() << 0;
}

void LocalServerSocketTest::exchange()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, sets);

    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + hex(request),
                                    QStringLiteral("r1:300")});
    QCOMPARE(out, QStringList{QStringLiteral("r1:") + hex(reply)});
    QCOMPARE(m_board->setCount, sets);
    QVERIFY(interactiveMode);
}

void LocalServerSocketTest::typedValuesReachTheApplet_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("i7: 32-bit") << QByteArray("i7") << QVariant(int(7));
    QTest::newRow("i-1: 64-bit") << QByteArray("i-1") << QVariant(qlonglong(-1));
    QTest::newRow("i4294967295: 64-bit") << QByteArray("i4294967295") << QVariant(qlonglong(4294967295LL));
    QTest::newRow("i2147483648: 64-bit") << QByteArray("i2147483648") << QVariant(qlonglong(2147483648LL));
    QTest::newRow("f") << QByteArray("f2.5") << QVariant(2.5);
    QTest::newRow("s Latin-1") << QByteArray("s\xe9t\xe9") << QVariant(QString::fromLatin1("\xe9t\xe9"));
    QTest::newRow("x") << QByteArray("xa0b1") << QVariant(QByteArray("\xa0\xb1", 2));
    QTest::newRow("i#") << QByteArray("i#1;2") << QVariant(QVariantList{1, 2});
}

void LocalServerSocketTest::typedValuesReachTheApplet()
{
    QFETCH(QByteArray, field);
    QFETCH(QVariant, value);
    const QByteArray request = "set\tBoard.V\t" + field + "\n";
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + hex(request),
                                    QStringLiteral("r1:300")});
    QCOMPARE(out, QStringList{QStringLiteral("r1:") + hex("ok\n")});
    const QVariant got = m_board->values.value(QStringLiteral("V"));
    QCOMPARE(got.typeId(), value.typeId());
    QCOMPARE(got, value);
}

void LocalServerSocketTest::logLines()
{
    QSignalSpy spy(LocalServer::instance(), &LocalServer::log);
    client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("set\tBoard.A\ti7\nset\tBoard.A\ti7\nget\tBoard.A\n"),
            QStringLiteral("r1:300")});
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("set Board.A i7"));
    QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("get Board.A"));
    QCOMPARE(spy.at(2).at(0).toInt(), 1);
    QCOMPARE(spy.at(2).at(1).toString(), QStringLiteral("ok\ni7"));

    // Nothing executed: an empty received line, no bytes back.
    spy.clear();
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + hex(" \r\n"), QStringLiteral("r1:300")});
    QCOMPARE(out, QStringList{QStringLiteral("r1:")});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QString());
}

void LocalServerSocketTest::sameLineInTwoExchanges()
{
    const QString line = hex("set\tBoard.A\ti7\n");
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + line, QStringLiteral("r1:300"),
                                    QStringLiteral("x1"), QStringLiteral("c2"), QStringLiteral("s2:") + line,
                                    QStringLiteral("r2:300")});
    QCOMPARE(out, (QStringList{QStringLiteral("r1:") + hex("ok\n"), QStringLiteral("r2:") + hex("ok\n")}));
    QCOMPARE(m_board->setCount, 2);
}

void LocalServerSocketTest::silentClientIsDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("no line end") << QByteArray("set\tBoard.A\ti1");
}

void LocalServerSocketTest::silentClientIsDropped()
{
    QFETCH(QByteArray, sent);
    QStringList steps{QStringLiteral("c1")};
    if (!sent.isEmpty())
        steps << QStringLiteral("s1:") + hex(sent);
    steps << QStringLiteral("e1:2000");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(client(steps), QStringList{QStringLiteral("e1:closed")});
    QCOMPARE(m_board->setCount, 0);
    // The server did not keep serving the others waiting for it.
    QCOMPARE(client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("get\tBoard.A\n"), QStringLiteral("r1:300")}),
             QStringList{QStringLiteral("r1:") + hex("i5")});
}

void LocalServerSocketTest::laterDataIsNotRead()
{
    const QString get = hex("get\tBoard.A\n");
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + get, QStringLiteral("r1:300"),
                                    QStringLiteral("s1:") + hex("set\tBoard.A\ti9\n"), QStringLiteral("r1:400")});
    QCOMPARE(out, (QStringList{QStringLiteral("r1:") + hex("i5"), QStringLiteral("r1:")}));
    QCOMPARE(m_board->setCount, 0);
}

void LocalServerSocketTest::disconnectedLinkAnswersErr()
{
    m_core->closeConnection();
    QSignalSpy spy(m_core, &MainApp::signal_log);
    const QStringList out = client({QStringLiteral("c1"),
                                    QStringLiteral("s1:") + hex("set\tBoard.A\ti1\nget\tBoard.A\nrun\tBoard.Echo\ti4\n"),
                                    QStringLiteral("r1:300")});
    QCOMPARE(out, QStringList{QStringLiteral("r1:") + hex("err\nerr\ni4")});
    bool logged = false;
    for (const QList<QVariant>& args : spy)
        logged = logged || (args.at(0).toInt() == 3 && args.at(1).toString() == QStringLiteral("Error SET:Board.A"));
    QVERIFY(logged);
    // Nothing reached a box: the warning went to the log.
    QVERIFY(interactiveMode);
}

void LocalServerSocketTest::nestedRequestsKeepTheirBuffers()
{
    // A connection that comes while another one's request waits is not served
    // inside that wait: it waits its turn, and each gets its own replies.
    m_board->stopOnNested = true;
    StandInApplet::waitSawNested = true;
    const QStringList out = client({QStringLiteral("c1"),
                                    QStringLiteral("s1:") + hex("set\tBoard.A\ti1\nset\tBoard.B\ti7\nrun\tBoard.Wait\ti1000\nget\tBoard.B\n"),
                                    QStringLiteral("w:300"), QStringLiteral("c2"),
                                    QStringLiteral("s2:") + hex("set\tBoard.B\ti3\nget\tBoard.B\n"),
                                    QStringLiteral("r1:1500"), QStringLiteral("r2:500")});
    QCOMPARE(out, (QStringList{QStringLiteral("r1:") + hex("ok\nok\nswaitedi7"), QStringLiteral("r2:") + hex("ok\ni3")}));
    QVERIFY(!StandInApplet::waitSawNested);
}

void LocalServerSocketTest::queuedClientThatLeft_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("seenAfter");   // the third client's reply
    QTest::addColumn<int>("sets");
    // A fire-and-forget set is not lost because its client did not wait.
    QTest::newRow("complete line, run") << QByteArray("set\tBoard.A\ti42\n") << QByteArray("i42") << 1;
    QTest::newRow("no line end, dropped") << QByteArray("set\tBoard.A\ti42") << QByteArray("i5") << 0;
}

void LocalServerSocketTest::queuedClientThatLeft()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, seenAfter);
    QFETCH(int, sets);
    m_board->stopOnNested = false;
    // The second client sends while the first one's request runs and leaves
    // before its turn. The third one, still there, is served after both.
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("run\tBoard.Wait\ti800\n"),
                                    QStringLiteral("w:200"), QStringLiteral("c2"),
                                    QStringLiteral("s2:") + hex(sent), QStringLiteral("w:50"),
                                    QStringLiteral("x2"), QStringLiteral("c3"),
                                    QStringLiteral("s3:") + hex("get\tBoard.A\n"),
                                    QStringLiteral("r1:1500"), QStringLiteral("r3:500")});
    QCOMPARE(out.value(0), QStringLiteral("r1:") + hex("swaited"));
    QCOMPARE(out.value(1), QStringLiteral("r3:") + hex(seenAfter));
    QCOMPARE(m_board->setCount, sets);
}

void LocalServerSocketTest::manyConnectionsLeaveNothingBehind()
{
    // Warm up, so lazily made objects are not counted.
    client({QStringLiteral("loop:5:") + hex("get\tBoard.A\n") + QLatin1Char(':') + hex("i5")});
    QTest::qWait(50);
    const int fdsBefore = openDescriptors();

    const QStringList out = client({QStringLiteral("loop:2000:") + hex("get\tBoard.A\n") + QLatin1Char(':') + hex("i5")},
                                   120000);
    QCOMPARE(out, QStringList{QStringLiteral("loop:ok")});
    QTRY_COMPARE_WITH_TIMEOUT(LocalServer::instance()->findChildren<QLocalSocket*>().size(), 0, 5000);
    QVERIFY2(openDescriptors() <= fdsBefore + 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(fdsBefore).arg(openDescriptors())));
}

void LocalServerSocketTest::nestedShutdownWaitsForOuterRequest()
{
    m_board->stopOnNested = false;
    StandInApplet::waitSawNested = true;
    StandInApplet::boardAliveAfterWait = false;
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("run\tBoard.Wait\ti800\n"),
                                    QStringLiteral("w:200"), QStringLiteral("c2"),
                                    QStringLiteral("s2:") + hex("run\tMAINAPP.shutdown\n"),
                                    QStringLiteral("r1:2000"), QStringLiteral("r2:500")});
    // The shutdown's connection waited for the first one's request to return.
    QCOMPARE(out, (QStringList{QStringLiteral("r1:") + hex("swaited"), QStringLiteral("r2:") + hex("i1")}));
    // Inside the outer request nothing was taken down.
    QVERIFY(!StandInApplet::waitSawNested);
    QVERIFY(StandInApplet::boardAliveAfterWait);
    // Carried out once the outer request had returned.
    QVERIFY(m_core->isShutDown());
    QVERIFY(m_core->controlBoard() == nullptr);
    QVERIFY(m_core->applets().isEmpty());
    // Later requests find nothing, and nothing deleted is touched.
    QCOMPARE(client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("get\tBoard.A\nrun\tBoard.Echo\ti1\n"),
                     QStringLiteral("r1:300")}),
             QStringList{QStringLiteral("r1:") + hex("err\nerr\n")});
}

int main(int argc, char** argv)
{
    return runCoreTest<LocalServerSocketTest>(argc, argv, g_dir, true);
}

#include "LocalServerSocketTest.moc"
