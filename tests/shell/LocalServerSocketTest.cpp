// The command socket byte for byte, driven by a separate client process
// (python3, AF_UNIX) against the running core with stand-in chip windows.
#include <QtTest>

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "shell/Application.h"
#include "shell/LocalServer.h"
#include "platform/RuntimeDirectory.h"
#include "shell/MessageHandler.h"
#include "support/FileFaults.h"

namespace {
// runCoreTest() fills this by reference before any test slot runs, so the helpers below may be
// called only from inside a test. It stays empty when the private directory could not be made.
QString g_dir;

// Requests travel to the client as command line arguments, where a NUL would cut them short and a
// TAB or Latin-1 byte is hard to read. So "ok\n" becomes "6f6b0a". The digits are lower case and
// replies are compared as text, so the client has to print lower case too.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The listing needs a descriptor of its own while it reads the folder, so the number by itself
// means little. Compare two calls instead, as manyConnectionsLeaveNothingBehind() does.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// Where the server is expected to listen between tests: XDG_RUNTIME_DIR is g_dir then, and the
// name is the chip name that runCoreTest() sets. cleanup() takes any other path as a sign that a
// test moved the server.
QString home()
{
    return g_dir + QStringLiteral("/KDR3318");
}

// A failing QVERIFY or QCOMPARE leaves only this helper. The test is marked as failed, but the
// caller goes on with its next line. The bytes are on disk once the function returns, as the QFile
// closes itself there.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// What is at a path, byte for byte: its kind, a link's target, a file's bytes,
// a directory's entries with theirs.
QString describe(const QString& path)
{
    const QFileInfo info(path);
    // Links come first, because a link is to be reported as a link together with what it leads to.
    // One whose target is missing gives "link to <target> (nothing)", so a test notices when
    // somebody creates a file through it.
    if (info.isSymLink())
        return QStringLiteral("link to %1 (%2)").arg(info.symLinkTarget(), describe(info.symLinkTarget()));
    struct stat st;
    // Any failure of lstat() reads as "nothing", including a folder on the way that may not be
    // searched.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    // The mask keeps the nine permission bits and also setuid, setgid and sticky. The mode is
    // written in octal, so a folder with mode 01777 shows as "mode 1777".
    const QString owner = QStringLiteral(" uid %1 mode %2").arg(st.st_uid).arg(st.st_mode & 07777, 0, 8);
    if (S_ISDIR(st.st_mode)) {
        QStringList entries;
        // Hidden and System bring in dot files, sockets, FIFOs and dangling links, which a plain
        // listing leaves out. The names come sorted, so two snapshots of an unchanged folder are
        // equal strings.
        const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : names)
            entries << name + QLatin1Char('=') + describe(path + QLatin1Char('/') + name);
        return QStringLiteral("directory") + owner + QStringLiteral(" [") + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (S_ISREG(st.st_mode)) {
        QFile file(path);
        return QStringLiteral("file") + owner + QLatin1Char(' ') +
               (file.open(QIODevice::ReadOnly) ? hex(file.readAll()) : QStringLiteral("unreadable"));
    }
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket") + owner;
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo") + owner;
    return QStringLiteral("other") + owner;
}

// Foretells the last part of the per-user folder's name, "runtime-" plus this. The effective uid
// counts, and its number stands in where the user database has no entry for it.
QString userName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}

// Answers every message box as a user would, keeping "title|text" of each:
// Yes where there is one (go on with another name), else Ok.
struct BoxRecorder
{
    // Declared before the answerer, whose function writes to it, so the list is built first and
    // destroyed last.
    QStringList boxes;
    // The function runs from a timer inside the box's own event loop, so the recorder must exist
    // before the call that may open a box. The text is noted before a button is pressed: a box
    // with neither Yes nor Ok would be noted again at each tick, every 20 ms.
    ModalAnswerer answerer{[this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        return pressBoxButton(modal, QMessageBox::Yes) || pressBoxButton(modal, QMessageBox::Ok);
    }};
    // Without repeating, the timer would stop after the first answer and a second box would stay
    // open with the test stuck behind it.
    BoxRecorder() { answerer.setRepeat(true); }
};

// Gives the expected box in the "title|text" form that BoxRecorder keeps. The full stop is added
// here, so the reason is passed without one.
QString failedBox(const QString& reason)
{
    return QStringLiteral("Local server failed|Unable to start interprocess server: \n%1.").arg(reason);
}
} // namespace

class LocalServerSocketTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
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
    void socketPathInTheWay_data();
    void socketPathInTheWay();
    void startNameIsPlain_data();
    void startNameIsPlain();
    void typedPipeNameIsPlain_data();
    void typedPipeNameIsPlain();
    void runtimeDirectoryMustBePrivate_data();
    void runtimeDirectoryMustBePrivate();
    void noTemporaryFolderIsSaid_data();
    void noTemporaryFolderIsSaid();
    void nestedShutdownWaitsForOuterRequest();   // last: ends the core

private:
    // The digit in a step names the connection, so one script can hold several open at once. Going
    // by the expected lists, the steps starting with r, e and loop each give one line of output,
    // in order, while c, s, w and x give none.
    QStringList client(const QStringList& steps, int timeoutMs = 30000);

    StandInApplet* m_spi = nullptr;
    StandInApplet* m_board = nullptr;
    MainApp* m_core = nullptr;
    QStringList m_planted;   // removed after each test
};

// Runs one client script to its end and returns its output lines. Where the script could not run
// or did not end, the list holds a single phrase instead, which no expected reply equals, so the
// caller's comparison fails with the cause in view.
QStringList LocalServerSocketTest::client(const QStringList& steps, int timeoutMs)
{
    QProcess process;
    // KDR_SOURCE_DIR has to be set for this test. Without it python3 still starts but finds no
    // script, and the cause shows only in the "client:" warning below, next to an empty result.
    const QString script = qEnvironmentVariable("KDR_SOURCE_DIR") + QStringLiteral("/tests/shell/pipe_client.py");
    // The path is read at each call, so after a test has moved the server the client goes to the
    // new socket.
    process.start(QStringLiteral("python3"), QStringList{script, LocalServer::instance()->pipeName()} + steps);
    if (!process.waitForStarted(5000))
        return {QStringLiteral("not started")};
    // The server serves in this thread: keep the event loop running meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    // A client still running here has used up its time. Killing it turns a hang into one failed
    // comparison, and the rest of the tests can go on.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return {QStringLiteral("timed out")};
    }
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    if (!err.isEmpty())
        qWarning().noquote() << "client:" << err;
    // Skipping empty parts removes the piece after the last line end. A reply without bytes is
    // kept, since its line still reads "r1:".
    return QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void LocalServerSocketTest::initTestCase()
{
    // With an empty g_dir the paths built from it would start at the root of the file system:
    // home() would be "/KDR3318".
    QVERIFY(!g_dir.isEmpty());
    installMessageHandler();
    // The server is already listening when startCore() returns, as the next line checks. The core
    // also gets a responder for the mock-up connection's box here, so openPort("mockup") below and
    // in init() does not wait for a user.
    QVERIFY(startCore(this, standInProfile(&m_spi, &m_board), &m_core));
    QVERIFY(LocalServer::instance()->isListening());
    QVERIFY(m_core->openPort(QStringLiteral("mockup")));
}

// Runs before every data row, so each starts with A equal to 5 and the set counter at 0. The
// expected "i5" replies and set counts in the tables rest on these values.
void LocalServerSocketTest::init()
{
    m_board->values.clear();
    m_board->values[QStringLiteral("A")] = 5;
    // As a double this sum is 0.30000000000000004, not 0.3. The "get double" row expects "f0.3",
    // so it fails if a reply is written with all the digits of the double.
    m_board->values[QStringLiteral("D")] = 0.1 + 0.2;
    // One byte per letter: the "get Latin-1 text" row expects the e with accent back as the single
    // byte e9. In UTF-8 it would be two.
    m_board->values[QStringLiteral("S")] = QString::fromLatin1("caf\xe9");
    m_board->values[QStringLiteral("L")] = QVariantList();
    m_board->values[QStringLiteral("X")] = QByteArray("\x01\xfe", 2);
    m_board->setCount = 0;
    m_board->lastFunction.clear();
    m_board->lastParams.clear();
    m_board->stopOnNested = false;
    // disconnectedLinkAnswersErr() leaves the link closed, and set and get answer "err" then. The
    // test after it would fail without this.
    if (!m_core->isConnected())
        QVERIFY(m_core->openPort(QStringLiteral("mockup")));
}

void LocalServerSocketTest::cleanup()
{
    // A test that moved the server or planted files puts everything back, so
    // that the next one finds the server listening at its usual place.
    qputenv("XDG_RUNTIME_DIR", g_dir.toLocal8Bit());
    // The rows with a relative name work inside a folder that is removed further down, so the
    // process has to step out of it first.
    QDir::setCurrent(g_dir);
    LocalServer* server = LocalServer::instance();
    // Most tests leave the server where it is, and for them a restart would be wasted time. Any
    // one of three signs asks for it: planted paths, a server that is not listening, or one
    // listening elsewhere.
    const bool moved = !m_planted.isEmpty() || !server->isListening() || server->pipeName() != home();
    if (!moved || m_core->isShutDown())
        return;
    // The server goes first, since its socket may lie inside a folder that is about to be removed.
    server->shutdown();
    for (const QString& path : std::as_const(m_planted)) {
        const QFileInfo info(path);
        // isDir() follows links, so a link to a folder needs the second check. Only the link
        // itself is removed then, and the folder behind it is handled when its own path comes up.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    m_planted.clear();
    // setName() also starts the server. It can succeed only now that the planted paths are gone
    // and the runtime directory is back in the environment.
    QVERIFY(server->setName(QStringLiteral("KDR3318")));
    QCOMPARE(server->pipeName(), home());
}

void LocalServerSocketTest::exchange_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // How many set() calls the board accepted. It tells a line that ran twice from one that ran
    // once, which the reply alone would not always show.
    QTest::addColumn<int>("sets");

    QTest::newRow("set") << QByteArray("set\tBoard.A\ti7\n") << QByteArray("ok\n") << 1;
    QTest::newRow("set CR LF") << QByteArray("set\tBoard.A\ti7\r\n") << QByteArray("ok\n") << 1;
    QTest::newRow("CR anywhere") << QByteArray("se\rt\tBoard.A\ti7\n") << QByteArray("ok\n") << 1;
    // Two equal lines in a row count as one, with one "ok" for both. The next rows mark the
    // limits: a blank line between them does not separate them, but another command does, so A, B,
    // A runs three times.
    QTest::newRow("duplicate lines run once") << QByteArray("set\tBoard.A\ti7\nset\tBoard.A\ti7\n")
                                              << QByteArray("ok\n") << 1;
    QTest::newRow("duplicate after blank line runs once")
        << QByteArray("set\tBoard.A\ti7\n \nset\tBoard.A\ti7\n") << QByteArray("ok\n") << 1;
    QTest::newRow("same line after another runs again")
        << QByteArray("set\tBoard.A\ti7\nset\tBoard.B\ti1\nset\tBoard.A\ti7\n") << QByteArray("ok\nok\nok\n") << 3;
    QTest::newRow("several sets") << QByteArray("set\tBoard.A\ti1\nset\tBoard.B\ti2\n") << QByteArray("ok\nok\n") << 2;
    // The first letter gives the type: i, f, s or x. A value is not followed by a line end,
    // whereas "ok" and "err" are, which is why several replies run together as "ok\ni3err\n" in a
    // later row.
    QTest::newRow("get int") << QByteArray("get\tBoard.A\n") << QByteArray("i5") << 0;
    QTest::newRow("get double") << QByteArray("get\tBoard.D\n") << QByteArray("f0.3") << 0;
    QTest::newRow("get Latin-1 text") << QByteArray("get\tBoard.S\n") << QByteArray("scaf\xe9") << 0;
    QTest::newRow("get bytes") << QByteArray("get\tBoard.X\n") << QByteArray("x01fe") << 0;
    QTest::newRow("get empty list is None") << QByteArray("get\tBoard.L\n") << QByteArray("None") << 0;
    QTest::newRow("get missing item") << QByteArray("get\tBoard.Nothing\n") << QByteArray("err\n") << 0;
    // A trailing TAB makes one more, empty field, and the number of fields has to be right. The
    // line is refused rather than trimmed.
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
    // Applet::run() takes five parameters, so the sixth and seventh are dropped without an error.
    // "Params" returns the valid ones it was given as a list, which makes this visible.
    QTest::newRow("run seven parameters uses five")
        << QByteArray("run\tBoard.Params\ti1\ti2\ti3\ti4\ti5\ti6\ti7\n") << QByteArray("i#1;2;3;4;5") << 0;
    // A parameter that cannot be read is passed as no value, never as 0.
    QTest::newRow("run unreadable parameter is no value")
        << QByteArray("run\tBoard.Params\ti1\tiabc\ti3\tf1e999\ti#1;x\n") << QByteArray("i#1;3") << 0;
    QTest::newRow("run list with a bad piece is no value")
        << QByteArray("run\tBoard.Echo\tf#1;bad\n") << QByteArray("None") << 0;
    QTest::newRow("run i# alone is a list of one 0") << QByteArray("run\tBoard.Echo\ti#\n") << QByteArray("i#0") << 0;
    QTest::newRow("run text parameter") << QByteArray("run\tBoard.Echo\tsabc\n") << QByteArray("sabc") << 0;
    QTest::newRow("run of no applet") << QByteArray("run\tNobody.Do\n") << QByteArray("err\n") << 0;
    // "Warn" returns what warningBox() gave it. During a request that is 0, which is neither Ok
    // (1024) nor Cancel, so the applet can tell that no button was pressed.
    QTest::newRow("warning box becomes a log line") << QByteArray("run\tBoard.Warn\n") << QByteArray("i0") << 0;
    QTest::newRow("run MAINAPP") << QByteArray("run\tMAINAPP.is_opened\n") << QByteArray("i1") << 0;
    // The length is needed because the text holds a NUL: 11 bytes of command, the NUL, "junk" and
    // the line end make 17. Without it the array would stop at the NUL and lose the line end as
    // well.
    QTest::newRow("NUL ends the line") << QByteArray("get\tBoard.A\0junk\n", 17) << QByteArray("i5") << 0;
    QTest::newRow("replies are concatenated")
        << QByteArray("set\tBoard.A\ti3\nget\tBoard.A\nbad\n") << QByteArray("ok\ni3err\n") << 1;
    // An unfinished last line runs here because a complete line came before it in the same data.
    // Data with no line end at all is treated differently, see silentClientIsDropped().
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
    // The flag is global, so a request that changed it and did not put it back would affect every
    // later row. That is why it is checked after each exchange, including the one that warns.
    QVERIFY(interactiveMode);
}

void LocalServerSocketTest::typedValuesReachTheApplet_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("i7: 32-bit") << QByteArray("i7") << QVariant(int(7));
    // The type depends on the number. 7 arrives as an int, while -1 and anything above 2147483647
    // arrive as 64 bits. The accepted range runs from -2147483648 to 4294967295, and the refused
    // rows further down stand one step outside it on both sides.
    QTest::newRow("i-1: 64-bit") << QByteArray("i-1") << QVariant(qlonglong(-1));
    QTest::newRow("i4294967295: 64-bit") << QByteArray("i4294967295") << QVariant(qlonglong(4294967295LL));
    QTest::newRow("i2147483648: 64-bit") << QByteArray("i2147483648") << QVariant(qlonglong(2147483648LL));
    QTest::newRow("f") << QByteArray("f2.5") << QVariant(2.5);
    QTest::newRow("s Latin-1") << QByteArray("s\xe9t\xe9") << QVariant(QString::fromLatin1("\xe9t\xe9"));
    QTest::newRow("x") << QByteArray("xa0b1") << QVariant(QByteArray("\xa0\xb1", 2));
    QTest::newRow("i#") << QByteArray("i#1;2") << QVariant(QVariantList{1, 2});
    QTest::newRow("i# alone") << QByteArray("i#") << QVariant(QVariantList{0});
    QTest::newRow("f#") << QByteArray("f#1.5;-2") << QVariant(QVariantList{1.5, -2.0});
    // Blanks around the number and a plus sign are accepted, and the value is an ordinary int.
    QTest::newRow("i with plus and blanks") << QByteArray("i +5 ") << QVariant(int(5));
    // Not one number that fits: no value reaches the applet, and the set is refused.
    const QVariant none;
    QTest::newRow("i4294967296") << QByteArray("i4294967296") << none;
    QTest::newRow("i99999999999") << QByteArray("i99999999999") << none;
    QTest::newRow("i-2147483649") << QByteArray("i-2147483649") << none;
    QTest::newRow("iabc") << QByteArray("iabc") << none;
    QTest::newRow("i alone") << QByteArray("i") << none;
    QTest::newRow("fxyz") << QByteArray("fxyz") << none;
    // Too large for a double, so it would become infinity. Infinity is refused when written out
    // too, as the next row shows.
    QTest::newRow("f1e999") << QByteArray("f1e999") << none;
    QTest::newRow("finf") << QByteArray("finf") << none;
    QTest::newRow("i# bad piece") << QByteArray("i#1;x") << none;
    // An empty piece between others spoils the whole list, although "i#" with nothing after it is
    // read as one 0.
    QTest::newRow("i# empty piece") << QByteArray("i#1;;2") << none;
    // 4294967295 is accepted as a single value but not inside a list, where each piece has to fit
    // a 32-bit int.
    QTest::newRow("i# piece beyond 32 bits") << QByteArray("i#1;4294967295") << none;
    QTest::newRow("f# bad piece") << QByteArray("f#1.5;bad") << none;
}

void LocalServerSocketTest::typedValuesReachTheApplet()
{
    QFETCH(QByteArray, field);
    QFETCH(QVariant, value);
    const QByteArray request = "set\tBoard.V\t" + field + "\n";
    const QStringList out = client({QStringLiteral("c1"), QStringLiteral("s1:") + hex(request),
                                    QStringLiteral("r1:300")});
    // An invalid value in the table means that the line must be refused: the client gets "err",
    // and the board neither counts a set nor holds an item V.
    if (!value.isValid()) {
        QCOMPARE(out, QStringList{QStringLiteral("r1:") + hex("err\n")});
        QCOMPARE(m_board->setCount, 0);
        QVERIFY(!m_board->values.contains(QStringLiteral("V")));
        return;
    }
    QCOMPARE(out, QStringList{QStringLiteral("r1:") + hex("ok\n")});
    const QVariant got = m_board->values.value(QStringLiteral("V"));
    // QVariant compares numbers by value, so an int 7 equals a 64-bit 7. Only the type check tells
    // them apart.
    QCOMPARE(got.typeId(), value.typeId());
    QCOMPARE(got, value);
}

void LocalServerSocketTest::logLines()
{
    QSignalSpy spy(LocalServer::instance(), &LocalServer::log);
    client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("set\tBoard.A\ti7\nset\tBoard.A\ti7\nget\tBoard.A\n"),
            QStringLiteral("r1:300")});
    // Four things could have been logged, but the repeated set leaves no line of its own. What
    // remains is the set, the get and one line for the whole reply. Requests come with level 2 and
    // their TABs shown as blanks, the reply with level 1.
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
    // The rule about repeated lines ends with the connection. The same set sent over a second one
    // is carried out again.
    QCOMPARE(m_board->setCount, 2);
}

void LocalServerSocketTest::silentClientIsDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing") << QByteArray();
    // This would be a valid command if a line end followed. Since none comes, it must not be run,
    // and the set counter has to stay at 0.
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
    // The client waits up to two seconds for the server to close the connection by itself. Time
    // spent here also holds up other clients, which the second exchange below checks.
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
    // A connection is good for one exchange. The second send gets no bytes back and the set in it
    // is not carried out, so a client has to connect anew for its next request.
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
    // set and get need the link, but run is passed on to the applet without it, so "Echo" still
    // answers.
    QCOMPARE(out, QStringList{QStringLiteral("r1:") + hex("err\nerr\ni4")});
    bool logged = false;
    // The core may log other lines around this one, so the whole list is searched instead of a
    // fixed position.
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
    // Set to the bad value beforehand. "Wait" clears it when it starts, so the check at the end
    // also fails if "Wait" never ran.
    StandInApplet::waitSawNested = true;
    const QStringList out = client({QStringLiteral("c1"),
                                    QStringLiteral("s1:") + hex("set\tBoard.A\ti1\nset\tBoard.B\ti7\nrun\tBoard.Wait\ti1000\nget\tBoard.B\n"),
                                    QStringLiteral("w:300"), QStringLiteral("c2"),
                                    QStringLiteral("s2:") + hex("set\tBoard.B\ti3\nget\tBoard.B\n"),
                                    QStringLiteral("r1:1500"), QStringLiteral("r2:500")});
    // The second client writes 3 to B while the first is inside its one-second wait. The first
    // still reads back its own 7, so the other's set ran after its whole request and not between
    // two of its lines. With stopOnNested on, a set that slipped in would also have ended the wait
    // early.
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
    // value() gives an empty string where a line is missing, so a short result fails the
    // comparison instead of stopping the program.
    QCOMPARE(out.value(0), QStringLiteral("r1:") + hex("swaited"));
    // The third client's answer shows the order: 42 means that the set of the client that had left
    // ran before the third one was served, 5 that it was dropped.
    QCOMPARE(out.value(1), QStringLiteral("r3:") + hex(seenAfter));
    QCOMPARE(m_board->setCount, sets);
}

void LocalServerSocketTest::socketPathInTheWay_data()
{
    // What is at the socket's path when the server starts again (as after a
    // suspend): only a socket nobody answers may be replaced.
    QTest::addColumn<QString>("planted");
    // "%1" becomes the socket's path when the test builds the expected box.
    QTest::addColumn<QString>("reason");   // empty: the server listens
    QTest::newRow("a regular file") << "file" << "%1 is a regular file, not a socket; it is left as it is";
    QTest::newRow("a directory") << "directory" << "%1 is a directory, not a socket; it is left as it is";
    QTest::newRow("a link to a file") << "link" << "%1 is a symbolic link, not a socket; it is left as it is";
    QTest::newRow("a link to nowhere") << "dangling link"
                                       << "%1 is a symbolic link, not a socket; it is left as it is";
    QTest::newRow("a FIFO") << "fifo" << "%1 is a FIFO, not a socket; it is left as it is";
    QTest::newRow("a socket another program answers")
        << "live socket" << "%1 is in use by another program; it is left as it is";
    QTest::newRow("a stale socket") << "stale socket" << QString();
}

void LocalServerSocketTest::socketPathInTheWay()
{
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    LocalServer* server = LocalServer::instance();
    const QString path = server->pipeName();
    QCOMPARE(path, home());
    server->shutdown();
    // A server that shuts down takes its socket file with it. Something left here would get in the
    // way of what is planted next.
    QCOMPARE(describe(path), QStringLiteral("nothing"));
    const QString target = g_dir + QStringLiteral("/notes.txt");
    // Listed before anything is created, so cleanup() removes it even when a check below ends the
    // test early.
    m_planted << path << target;

    // Declared outside the branches so that it goes on listening until the end of the test. Inside
    // its branch it would close at once, and the path would be free again.
    QLocalServer occupant;
    if (planted == QLatin1String("file")) {
        writeFile(path, "the user's notes\n");
    } else if (planted == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
        writeFile(path + QStringLiteral("/inside.txt"), "kept\n");
    } else if (planted == QLatin1String("link")) {
        writeFile(target, "the user's notes\n");
        QVERIFY(QFile::link(target, path));
    } else if (planted == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(target, path));
    } else if (planted == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (planted == QLatin1String("live socket")) {
        QVERIFY(occupant.listen(path));
    } else {
        QVERIFY(makeStaleSocket(path));
    }
    // The link's target is part of the snapshot, because writing through the link would change the
    // target and leave the link as it was.
    const QString before = describe(path) + QLatin1Char(';') + describe(target);

    BoxRecorder recorder;
    // start() uses the name the server already has, so it meets exactly what was planted.
    const bool listens = server->start();
    if (reason.isEmpty()) {
        QVERIFY(listens);
        // A stale socket is replaced without asking the user anything.
        QCOMPARE(recorder.boxes, QStringList());
        QCOMPARE(client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("get\tBoard.A\n"), QStringLiteral("r1:300")}),
                 QStringList{QStringLiteral("r1:") + hex("i5")});
        return;
    }
    // Said in the box of a server that cannot start; the path left as it was.
    QVERIFY(!listens);
    QVERIFY(!server->isListening());
    QCOMPARE(recorder.boxes, QStringList{failedBox(reason.arg(path))});
    QCOMPARE(describe(path) + QLatin1Char(';') + describe(target), before);
    if (planted == QLatin1String("live socket")) {
        // Its clients still reach it.
        QLocalSocket probe;
        probe.connectToServer(path);
        QVERIFY(probe.waitForConnected(2000));
        QVERIFY(occupant.waitForNewConnection(2000));
    }
}

void LocalServerSocketTest::startNameIsPlain_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("up and out") << "../notes.txt";
    QTest::newRow("absolute path") << "<dir>/notes.txt";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
}

void LocalServerSocketTest::startNameIsPlain()
{
    // The name the program starts with is held to the same rule as a typed
    // one: refused with a line, no question, nothing touched.
    QFETCH(QString, name);
    // With g_dir as /tmp/x, "<dir>/notes.txt" becomes "/tmp/x/notes.txt". Seen from the runtime
    // directory, "../notes.txt" is the same file, so both rows aim at something that exists and
    // could be damaged.
    name.replace(QStringLiteral("<dir>"), g_dir);
    const QString run = g_dir + QStringLiteral("/run");
    const QString notes = g_dir + QStringLiteral("/notes.txt");
    m_planted << run << notes;
    QVERIFY(QDir().mkpath(run));
    // The folder must pass the check for a private runtime directory. Otherwise the server could
    // turn away from it for that reason, and the name would not be what is tested.
    QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(notes, "the user's notes\n");
    const QString before = describe(notes);
    qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());

    LocalServer* server = LocalServer::instance();
    server->shutdown();
    BoxRecorder recorder;
    QSignalSpy lines(server, &LocalServer::log);
    QVERIFY(!server->setName(name));
    QVERIFY(!server->isListening());
    // After a refused name no path is kept, not even the one used before.
    QCOMPARE(server->pipeName(), QString());
    QCOMPARE(recorder.boxes, QStringList());
    QCOMPARE(lines.size(), 1);
    // A refusal is a log line with level 4 and does not open a box, unlike a start that fails
    // because of what is at the path.
    QCOMPARE(lines.at(0).at(0).toInt(), 4);
    QVERIFY2(lines.at(0).at(1).toString().startsWith(QStringLiteral("Pipe name \"%1\" refused").arg(name)),
             qPrintable(lines.at(0).at(1).toString()));
    QCOMPARE(describe(notes), before);
    QCOMPARE(QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
}

void LocalServerSocketTest::typedPipeNameIsPlain_data()
{
    // Typed at "Use another pipename?" while the program's name is in use.
    QTest::addColumn<QString>("typed");
    QTest::newRow("up and out") << "../notes.txt";
    QTest::newRow("absolute path") << "<dir>/notes.txt";
    QTest::newRow("into a folder") << "a/b";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
}

void LocalServerSocketTest::typedPipeNameIsPlain()
{
    QFETCH(QString, typed);
    typed.replace(QStringLiteral("<dir>"), g_dir);
    // The runtime directory one below the user's notes.
    const QString run = g_dir + QStringLiteral("/run");
    const QString notes = g_dir + QStringLiteral("/notes.txt");
    m_planted << run << notes;
    // Makes "a/b" lead to a real file, so a name with a folder in it would have something to
    // overwrite.
    QVERIFY(QDir().mkpath(run + QStringLiteral("/a")));
    QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(notes, "the user's notes\n");
    writeFile(run + QStringLiteral("/a/b"), "kept\n");
    const QString before = describe(notes) + QLatin1Char(';') + describe(run + QStringLiteral("/a"));
    qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
    QLocalServer occupant;
    // Takes the program's own name, which makes setName() ask for another one.
    QVERIFY(occupant.listen(run + QStringLiteral("/KDR3318")));

    LocalServer* server = LocalServer::instance();
    server->shutdown();
    QStringList seen;
    // The first input gets the name under test, the second a good one. Should the server ask more
    // often than expected, it gets "Other" again, so the loop ends and the list of questions shows
    // what happened.
    QStringList answers{typed, QStringLiteral("Other")};
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen << input->labelText();
            input->setTextValue(answers.isEmpty() ? QStringLiteral("Other") : answers.takeFirst());
            input->accept();
            return true;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        seen << box->text();
        return pressBoxButton(modal, QMessageBox::Yes) || pressBoxButton(modal, QMessageBox::Ok);
    });
    answerer.setRepeat(true);
    QSignalSpy lines(server, &LocalServer::log);

    QVERIFY(server->setName(QStringLiteral("KDR3318")));
    // Refused, and asked again; the next name is taken.
    const QString question = QStringLiteral("Pipe is already used by another software\nUse another pipename?(Yes)");
    // The whole question comes a second time, not just the input field. The reason for the refusal
    // is not in any box, which is why the log is checked next.
    QCOMPARE(seen, (QStringList{question, QStringLiteral("Pipename"), question, QStringLiteral("Pipename")}));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(0).toInt(), 4);
    QCOMPARE(lines.at(0).at(1).toString(),
             QStringLiteral("Pipe name \"%1\" refused: a pipe name is a plain name, without \"/\" and not \".\" or \"..\"")
                 .arg(typed));
    QCOMPARE(server->pipeName(), run + QStringLiteral("/Other"));
    // Nothing but the new socket was touched, the notes least of all.
    QCOMPARE(describe(notes) + QLatin1Char(';') + describe(run + QStringLiteral("/a")), before);
    QStringList inRun = QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // entryList() sorts without regard to case and would put "a" first. This sort goes by
    // character code, with capitals before small letters, as the expected list has them.
    inRun.sort();
    QCOMPARE(inRun, (QStringList{QStringLiteral("KDR3318"), QStringLiteral("Other"), QStringLiteral("a")}));
    QCOMPARE(client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("get\tBoard.A\n"), QStringLiteral("r1:300")}),
             QStringList{QStringLiteral("r1:") + hex("i5")});
}

void LocalServerSocketTest::runtimeDirectoryMustBePrivate_data()
{
    // The runtime directory as it is found, and what is already at the place
    // of the per-user directory under the temporary directory.
    QTest::addColumn<uint>("owner");      // 0: this user
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("fallback");   // "", "private", "foreign", "open", "link", "file"
    // How the environment names it: "absolute" (its full path), "missing"
    // (the full path of a folder that is not there), "relative" (the name
    // "rel" of a folder in the working directory) or "unset".
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("used");       // "runtime", "fallback", "temp" or "none"

    QTest::newRow("own, 0700") << 0u << 0700 << "" << "absolute" << "runtime";
    // Others may read and search the directory. What rules it out in the rows below is another
    // owner, or write permission for the group or for everybody, and the sticky bit does not make
    // up for that.
    QTest::newRow("own, 0755") << 0u << 0755 << "" << "absolute" << "runtime";
    QTest::newRow("another user's, 0700") << 65534u << 0700 << "" << "absolute" << "fallback";
    QTest::newRow("another user's, 0777") << 65534u << 0777 << "" << "absolute" << "fallback";
    QTest::newRow("own, 0777") << 0u << 0777 << "" << "absolute" << "fallback";
    QTest::newRow("own, group may write") << 0u << 0770 << "" << "absolute" << "fallback";
    QTest::newRow("own, sticky and open") << 0u << 01777 << "" << "absolute" << "fallback";
    // A per-user folder from an earlier run is used again if it is private. The rows after it show
    // that it is not repaired or replaced when it is something else.
    QTest::newRow("fallback made before") << 65534u << 0777 << "private" << "absolute" << "fallback";
    QTest::newRow("fallback planted by another user") << 65534u << 0777 << "foreign" << "absolute" << "none";
    QTest::newRow("fallback open to others") << 65534u << 0777 << "open" << "absolute" << "none";
    QTest::newRow("fallback a link to a private folder") << 65534u << 0777 << "link" << "absolute" << "none";
    QTest::newRow("fallback a regular file") << 65534u << 0777 << "file" << "absolute" << "none";
    // A relative name is ignored, as if none were given: the temporary
    // directory, whatever folder of that name the working directory holds.
    QTest::newRow("unset") << 0u << 0700 << "" << "unset" << "temp";
    // The login session makes its runtime directory; none is made in its place.
    QTest::newRow("absolute, no folder there") << 0u << 0700 << "" << "missing" << "temp";
    QTest::newRow("relative, a private folder of that name here") << 0u << 0700 << "" << "relative" << "temp";
    QTest::newRow("relative, a folder open to others here") << 0u << 0777 << "" << "relative" << "temp";
}

void LocalServerSocketTest::runtimeDirectoryMustBePrivate()
{
    QFETCH(uint, owner);
    QFETCH(int, mode);
    QFETCH(QString, fallback);
    QFETCH(QString, given);
    QFETCH(QString, used);
    // Changing a folder's owner needs the superuser. The rows that only vary the mode run for
    // everybody.
    if ((owner != 0 || fallback == QLatin1String("foreign")) && ::geteuid() != 0)
        QSKIP("only the superuser gives a folder to another user");
    const uid_t me = ::geteuid();
    // In the table 0 means whoever runs the test, not the superuser, so it is translated before
    // chown() sees it.
    const uid_t other = owner == 0 ? me : uid_t(owner);

    // A relative name is looked for in a working directory other than the
    // temporary one, where a local server would put a relative socket name.
    const QString here = g_dir + QStringLiteral("/here");
    const QString runtime =
        given == QLatin1String("relative") ? here + QStringLiteral("/rel") : g_dir + QStringLiteral("/xdg");
    // The temporary directory is g_dir itself, since TMPDIR points there. The folder is therefore
    // the test's own and not the user's real one.
    const QString spare = QDir::tempPath() + QStringLiteral("/runtime-") + userName();
    const QString mine = g_dir + QStringLiteral("/mine");
    m_planted << runtime << spare << mine << here;
    if (given != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), other, gid_t(-1)), 0);
        // mkpath() leaves the mode to the process's umask. chmod() sets exactly the bits of the
        // row, and it comes after chown() because a change of owner may clear some of them.
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode_t(mode)), 0);
    }
    if (fallback == QLatin1String("private") || fallback == QLatin1String("foreign") ||
        fallback == QLatin1String("open")) {
        QVERIFY(QDir().mkdir(spare));
        QCOMPARE(::chmod(QFile::encodeName(spare).constData(), fallback == QLatin1String("open") ? 0777 : 0700), 0);
        if (fallback == QLatin1String("foreign"))
            QCOMPARE(::chown(QFile::encodeName(spare).constData(), 65534, gid_t(-1)), 0);
    } else if (fallback == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(mine));
        QVERIFY(QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(mine, spare));
    } else if (fallback == QLatin1String("file")) {
        writeFile(spare, "not a folder\n");
    }
    // Both are recorded, since a server that followed the link would leave its socket in the
    // folder behind it and not change the link.
    const QString spareBefore = describe(spare) + QLatin1Char(';') + describe(mine);
    if (given == QLatin1String("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (given == QLatin1String("relative")) {
        QVERIFY(QDir::setCurrent(here));
        qputenv("XDG_RUNTIME_DIR", "rel");
    } else {
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }

    LocalServer* server = LocalServer::instance();
    server->shutdown();
    BoxRecorder recorder;
    const bool listens = server->setName(QStringLiteral("KDR3318"));

    if (used == QLatin1String("runtime")) {
        QVERIFY(listens);
        QCOMPARE(server->pipeName(), runtime + QStringLiteral("/KDR3318"));
    } else {
        // Nothing was put where another user could replace it.
        QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
    }
    if (used == QLatin1String("fallback")) {
        QVERIFY(listens);
        QCOMPARE(server->pipeName(), spare + QStringLiteral("/KDR3318"));
        struct stat st;
        // lstat() does not follow a link, so a link to a private folder would fail the directory
        // check here.
        QCOMPARE(::lstat(QFile::encodeName(spare).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, me);
        // The folder must be closed to everybody else, whether the server has just made it or
        // found it.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
    if (used == QLatin1String("temp")) {
        QVERIFY(listens);
        QCOMPARE(server->pipeName(), QDir::tempPath() + QStringLiteral("/KDR3318"));
        // Without a usable runtime directory in the environment, the socket goes straight into the
        // temporary directory and no per-user folder is made.
        QCOMPARE(describe(spare), QStringLiteral("nothing"));
        if (given == QLatin1String("missing"))
            QCOMPARE(describe(runtime), QStringLiteral("nothing"));
    }
    if (used == QLatin1String("none")) {
        // The server cannot start and says why; what was found stays.
        QVERIFY(!listens);
        QVERIFY(!server->isListening());
        QCOMPARE(server->pipeName(), QString());
        QCOMPARE(recorder.boxes.size(), 1);
        QVERIFY2(recorder.boxes.at(0).startsWith(QStringLiteral("Local server failed|Unable to start interprocess server: \n")),
                 qPrintable(recorder.boxes.at(0)));
        // The box names the folder at fault, so the user knows which one to look at.
        QVERIFY2(recorder.boxes.at(0).contains(spare), qPrintable(recorder.boxes.at(0)));
        QCOMPARE(describe(spare) + QLatin1Char(';') + describe(mine), spareBefore);
        return;
    }
    // Moving to another directory is not worth a question: the server starts without a box, and
    // the client below reaches it at the new path.
    QCOMPARE(recorder.boxes, QStringList());
    QCOMPARE(client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("get\tBoard.A\n"), QStringLiteral("r1:300")}),
             QStringList{QStringLiteral("r1:") + hex("i5")});
}

void LocalServerSocketTest::noTemporaryFolderIsSaid_data()
{
    QTest::addColumn<QString>("what");   // what stands where $TMPDIR points
    QTest::addColumn<QString>("said");
    QTest::newRow("nothing") << "nothing" << "does not exist";
    QTest::newRow("a regular file") << "file" << "is a regular file";
}

void LocalServerSocketTest::noTemporaryFolderIsSaid()
{
    // No runtime directory to use, and $TMPDIR naming no folder: the server
    // cannot start, and its box and the log file say which folder and why.
    // Nothing is made there, nor anywhere in its place.
    QFETCH(QString, what);
    QFETCH(QString, said);
    const QString temp = g_dir + QStringLiteral("/no-temp");
    m_planted << temp;
    if (what == QLatin1String("file"))
        writeFile(temp, "not a folder\n");
    // Taken before the server tries to start, so that a folder made in this place would show up as
    // a difference.
    const QString before = describe(temp);
    const TemporaryFolderAt at(temp);
    qunsetenv("XDG_RUNTIME_DIR");
    const QString reason = QStringLiteral("$TMPDIR names no folder: %1 %2").arg(temp, said);

    LocalServer* server = LocalServer::instance();
    server->shutdown();
    BoxRecorder recorder;
    // This does more than keep the warning out of the output: Qt Test fails the test if the
    // message does not come. It has to be announced before setName() causes it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("LocalServer: not listening: ") + reason));
    QVERIFY(!server->setName(QStringLiteral("KDR3318")));
    QVERIFY(!server->isListening());
    QCOMPARE(recorder.boxes, QStringList{failedBox(reason)});
    QCOMPARE(describe(temp), before);
    // The place taken for a runtime directory open to others has no folder either.
    QString why;
    // The lookup used for an unsuitable runtime directory meets the same missing folder. It
    // returns an empty path and hands the reason back through the argument, in the same words.
    QCOMPARE(RuntimeDirectory::fallbackPath(&why), QString());
    QCOMPARE(why, reason);
}

void LocalServerSocketTest::manyConnectionsLeaveNothingBehind()
{
    // Warm up, so lazily made objects are not counted.
    client({QStringLiteral("loop:5:") + hex("get\tBoard.A\n") + QLatin1Char(':') + hex("i5")});
    QTest::qWait(50);
    const int fdsBefore = openDescriptors();

    // Each connection gets its own exchange and the replies are checked by the client, so the
    // default 30 seconds could be too short for 2000 of them.
    const QStringList out = client({QStringLiteral("loop:2000:") + hex("get\tBoard.A\n") + QLatin1Char(':') + hex("i5")},
                                   120000);
    QCOMPARE(out, QStringList{QStringLiteral("loop:ok")});
    // Closed sockets may be deleted a little later from the event loop, so the count is tried
    // again for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(LocalServer::instance()->findChildren<QLocalSocket*>().size(), 0, 5000);
    // Two more are tolerated, as something unrelated may have been opened meanwhile. A descriptor
    // lost per connection would add about 2000.
    QVERIFY2(openDescriptors() <= fdsBefore + 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(fdsBefore).arg(openDescriptors())));
}

void LocalServerSocketTest::nestedShutdownWaitsForOuterRequest()
{
    m_board->stopOnNested = false;
    // Both flags start with the opposite of what is expected, so they prove something only if
    // "Wait" really ran and set them.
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
    // Read from static members, because the board object is gone by now and m_board must no longer
    // be used.
    QVERIFY(StandInApplet::boardAliveAfterWait);
    // Carried out once the outer request had returned.
    QVERIFY(m_core->isShutDown());
    // The client had its "i1" before this point, so the shutdown is answered and the core then
    // taken down, while the server still accepts the connection below.
    QVERIFY(m_core->controlBoard() == nullptr);
    QVERIFY(m_core->applets().isEmpty());
    // Later requests find nothing, and nothing deleted is touched.
    QCOMPARE(client({QStringLiteral("c1"), QStringLiteral("s1:") + hex("get\tBoard.A\nrun\tBoard.Echo\ti1\n"),
                     QStringLiteral("r1:300")}),
             QStringList{QStringLiteral("r1:") + hex("err\nerr\n")});
}

int main(int argc, char** argv)
{
    // The last argument also names the day's log file, which has to happen before the tests start.
    return runCoreTest<LocalServerSocketTest>(argc, argv, g_dir, true);
}

#include "LocalServerSocketTest.moc"
