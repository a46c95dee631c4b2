// The day's log file: one line per message in the table's form, the "log"
// directory made on the first message, appending across programs and
// threads, and the fatal line written before the process ends.
#include <QtTest>

#include <QProcess>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "support/FileNode.h"
#include "shell/LogText.h"
#include "shell/Logs.h"
#include "shell/MessageHandler.h"

namespace {

// Child modes, run by the test in a directory of its own.
int runChild(const QByteArray& mode)
{
    // The name is set before the handler is installed, so the first message already goes to
    // log/child.log under the child's working directory.
    logFileName = QStringLiteral("child.log");
    installMessageHandler();
    if (mode == "fatal") {
        qDebug().noquote() << "before the end";
        // qFatal aborts the process, so this mode never reaches the return below and the parent
        // sees a crash exit.
        qFatal("the end");
    }
    if (mode == "write")
        qDebug().noquote() << "child line" << QCoreApplication::applicationPid();
    // Two messages in one process let the parent check that both lines are appended, or that a
    // refused file is reported once and not per message.
    if (mode == "twice") {
        qDebug().noquote() << "first line";
        qWarning().noquote() << "second line";
    }
    return 0;
}

// The program's core over a log file it does not use: what its log window shows goes to stdout.
int runCoreChild(int argc, char** argv)
{
    chipName = QStringLiteral("KDR3318");
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    logFileName = QStringLiteral("child.log");
    installMessageHandler();
    StandInApplet* spi = nullptr;
    StandInApplet* board = nullptr;
    MainApp* core = nullptr;
    if (!startCore(&app, standInProfile(&spi, &board), &core))
        return 2;
    qDebug().noquote() << "after the start";
    // The wait runs the event loop, so work still queued for the log window is done before its
    // text is read.
    QTest::qWait(200);
    std::fputs(logsApplet->logText()->toPlainText().toLocal8Bit().constData(), stdout);
    core->shutdown();
    return 0;
}

// Empty parts are dropped, so the newline at the end adds no entry: "a\nb\n" gives 2 lines. A file
// that cannot be opened gives an empty list, which the callers' size checks turn into a failure.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class MessageHandlerTest : public QObject
{
    Q_OBJECT
private slots:
    void fatalLineIsLast();
    void programsAppendToOneFile();
    void threadsWriteWholeLines();
    void onlyAPlainFileIsWritten_data();
    void onlyAPlainFileIsWritten();
    void logWindowSaysTheFileIsNotUsed();

private:
    int runChildIn(const QString& dir, const QByteArray& mode, QProcess::ExitStatus* status = nullptr,
                   QByteArray* out = nullptr, QByteArray* err = nullptr);
};

// Runs this same executable again, with the mode in KDR_LOG_CHILD for main to pick up. Returns the
// exit code, or -1000 when the child did not start or finish within 30 seconds; the out parameters
// are then left untouched. After a crash the exit code means nothing, so a caller expecting one
// must look at status.
int MessageHandlerTest::runChildIn(const QString& dir, const QByteArray& mode, QProcess::ExitStatus* status,
                                   QByteArray* out, QByteArray* err)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KDR_LOG_CHILD"), QString::fromLatin1(mode));
    // handle_abort=0 lets the abort from qFatal end the child as a real crash under
    // AddressSanitizer, and detect_leaks=0 keeps a leak report from changing the exit code.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:handle_abort=0"));
    env.insert(QStringLiteral("KDR_PORT_DIR"), dir + QStringLiteral("/ports"));
    env.insert(QStringLiteral("TMPDIR"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000))
        return -1000;
    if (status)
        *status = child.exitStatus();
    if (out)
        *out = child.readAllStandardOutput();
    if (err)
        *err = child.readAllStandardError();
    return child.exitCode();
}

void MessageHandlerTest::fatalLineIsLast()
{
    QTemporaryDir dir;
    QVERIFY(!QDir(dir.path() + QStringLiteral("/log")).exists());
    // Starts as the opposite of what is expected, so a child that timed out and left it unset
    // fails the comparison.
    QProcess::ExitStatus status = QProcess::NormalExit;
    runChildIn(dir.path(), "fatal", &status);
    QCOMPARE(status, QProcess::CrashExit);
    const QStringList lines = linesOf(dir.path() + QStringLiteral("/log/child.log"));
    QCOMPARE(lines.size(), 2);
    QVERIFY(QRegularExpression(QStringLiteral("^Debug\\[\\d\\d:\\d\\d:\\d\\d\\]: before the end$")).match(lines.at(0)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^Fatal\\[\\d\\d:\\d\\d:\\d\\d\\]: the end$")).match(lines.at(1)).hasMatch());
}

void MessageHandlerTest::programsAppendToOneFile()
{
    QTemporaryDir dir;
    QCOMPARE(runChildIn(dir.path(), "write"), 0);
    QCOMPARE(runChildIn(dir.path(), "write"), 0);
    const QStringList lines = linesOf(dir.path() + QStringLiteral("/log/child.log"));
    // One line from each run: had the second program truncated the file, only 1 would be left.
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines)
        QVERIFY(QRegularExpression(QStringLiteral("^Debug\\[[0-9:]{8}\\]: child line \\d+$")).match(line).hasMatch());
}

void MessageHandlerTest::threadsWriteWholeLines()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // The handler's "log" directory is relative to the current directory, and this test runs in
    // its own process rather than in a child, so the directory is changed here and put back
    // afterwards.
    QVERIFY(QDir::setCurrent(dir.path()));
    logFileName = QStringLiteral("threads.log");
    // Keeps Qt Test's own handler, to be put back once the writing is over.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    installMessageHandler();
    auto writer = [](int id) {
        for (int i = 0; i < 200; ++i)
            qDebug().noquote() << QStringLiteral("thread %1 line %2").arg(id).arg(i);
    };
    std::thread other(writer, 1);
    writer(0);
    other.join();
    // Swapped back only after the join, so none of the writer lines can reach Qt Test's handler
    // instead of the file.
    qInstallMessageHandler(testHandler);
    QDir::setCurrent(old);

    const QStringList lines = linesOf(dir.path() + QStringLiteral("/log/threads.log"));
    // Two writers of 200 lines each. A lost line breaks this count and a torn or mixed one breaks
    // the pattern below; the order between the threads is left open.
    QCOMPARE(lines.size(), 400);
    const QRegularExpression form(QStringLiteral("^Debug\\[[0-9:]{8}\\]: thread [01] line \\d+$"));
    for (const QString& line : lines)
        QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
}

// Whatever stands at the log file's name, the program goes on at once: a
// regular file or a link to one takes the lines; anything else is left as it
// is, never opened, and standard error says once which file is not used.
void MessageHandlerTest::onlyAPlainFileIsWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");   // empty: the file is used

    QTest::newRow("link to a regular file") << "link to file" << "";
    QTest::newRow("FIFO, nobody reading") << "fifo" << "a FIFO";
    // The test body looks for "with a reader" in this row's name, so renaming it would drop the
    // reader. Without a reader a blocking open for writing would hang; with one it would succeed
    // and bytes could pass.
    QTest::newRow("FIFO with a reader") << "fifo" << "a FIFO";
    QTest::newRow("character device") << "device" << "a character device";
    QTest::newRow("link to a character device") << "link to device" << "a symbolic link to a character device";
    QTest::newRow("link to a FIFO") << "link to fifo" << "a symbolic link to a FIFO";
    QTest::newRow("socket") << "socket" << "a socket";
    QTest::newRow("directory") << "directory" << "a directory";
    QTest::newRow("link that names nothing") << "dangling link" << "a symbolic link that names nothing";
}

void MessageHandlerTest::onlyAPlainFileIsWritten()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("log")));
    const QString path = dir.filePath("log/child.log");
    if (!plantAt(path, kind))
        QSKIP("this kind of file cannot be made here (mknod needs root)");
    const FileNode before = FileNode::at(path);
    const QString target = path + QStringLiteral(".target");
    const FileNode targetBefore = FileNode::at(target);
    int reader = -1;
    // O_NONBLOCK lets the open for reading return at once although nobody writes yet.
    if (QByteArray(QTest::currentDataTag()).contains("with a reader"))
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);

    QElapsedTimer clock;
    clock.start();
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray err;
    QCOMPARE(runChildIn(dir.path(), "twice", &status, nullptr, &err), 0);
    QCOMPARE(status, QProcess::NormalExit);
    QVERIFY2(clock.elapsed() < 10000, "the program waited on what stands at the log file's name");

    QVERIFY(FileNode::at(path) == before);
    // In the row with a link to a regular file the target has gained two lines by now, so FileNode
    // equality has to ignore a file's content.
    QVERIFY(FileNode::at(target) == targetBefore);
    const QStringList told = QString::fromLocal8Bit(err).split(QLatin1Char('\n')).filter(QStringLiteral("is not used"));
    if (what.isEmpty()) {
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        const QStringList lines = linesOf(target);
        // The line "target" planted beforehand plus the child's two; finding it still first shows
        // that the file was appended to, not truncated.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("target"));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("]: second line")));
    } else {
        // The whole list is compared, so a second report for the second message would fail too.
        QCOMPARE(told, QStringList{QStringLiteral("Log file %1 is not used: it is %2")
                                       .arg(QFileInfo(path).absoluteFilePath(), what)});
    }
    if (reader >= 0) {
        char byte;
        // With no writer left, an empty FIFO reads as end of file, 0; a byte written by the child
        // would still be buffered and give 1.
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0));   // nothing came through the FIFO
        ::close(reader);
    }
}

// With the log file refused, the log window carries the one red line.
void MessageHandlerTest::logWindowSaysTheFileIsNotUsed()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("log")));
    QVERIFY(QDir().mkpath(dir.filePath("ports")));
    QVERIFY(plantAt(dir.filePath("log/child.log"), QStringLiteral("fifo")));
    QByteArray out;
    QByteArray err;
    QCOMPARE(runChildIn(dir.path(), "core", nullptr, &out, &err), 0);
    const QString shown = QString::fromLocal8Bit(out);
    const QString text = QStringLiteral("Log file %1 is not used: it is a FIFO").arg(dir.filePath("log/child.log"));
    // The core child logs more messages after the refusal, and the count of 1 shows that they do
    // not repeat it.
    QCOMPARE(shown.count(text), 1);
    QCOMPARE(QString::fromLocal8Bit(err).count(text), 1);
}

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv("KDR_LOG_CHILD");
    // Decided before the QCoreApplication below is made, because runCoreChild builds its own
    // Application and a process may hold only one. With the variable unset the mode is empty and
    // the tests run.
    if (mode == "core")
        return runCoreChild(argc, argv);
    QCoreApplication app(argc, argv);
    if (!mode.isEmpty())
        return runChild(mode);
    MessageHandlerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MessageHandlerTest.moc"
