// The day's log file: one line per message in the table's form, the "log"
// directory made on the first message, appending across programs and
// threads, and the fatal line written before the process ends.
#include <QtTest>

#include <QProcess>

#include <thread>

#include "shell/MessageHandler.h"

namespace {

// Child modes, run by the test in a directory of its own.
int runChild(const QByteArray& mode)
{
    // Set before the handler is installed, so that even the first message goes to this file.
    logFileName = QStringLiteral("child.log");
    installMessageHandler();
    if (mode == "fatal") {
        qDebug().noquote() << "before the end";
        // qFatal does not return: it aborts the process after the message is handled, so the
        // return below is not reached in this mode.
        qFatal("the end");
    }
    if (mode == "write")
        qDebug().noquote() << "child line" << QCoreApplication::applicationPid();
    return 0;
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    // A missing log gives an empty list, which the callers' line counts then reject.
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

private:
    int runChildIn(const QString& dir, const QByteArray& mode, QProcess::ExitStatus* status = nullptr);
};

// Runs this same executable again with KDR_LOG_CHILD set, which makes main() call runChild instead
// of the tests. Returns the child's exit code, or -1000 if it has not finished in 30 seconds;
// status is then left untouched.
int MessageHandlerTest::runChildIn(const QString& dir, const QByteArray& mode, QProcess::ExitStatus* status)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KDR_LOG_CHILD"), QString::fromLatin1(mode));
    // In an address sanitizer build, abort must still end the child by signal to count as a crash,
    // and a leak report must not change its exit code.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:handle_abort=0"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000))
        return -1000;
    if (status)
        *status = child.exitStatus();
    return child.exitCode();
}

void MessageHandlerTest::fatalLineIsLast()
{
    QTemporaryDir dir;
    QVERIFY(!QDir(dir.path() + QStringLiteral("/log")).exists());
    // Starts as the wrong answer, so a child that timed out fails the check below.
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
    // One line from each run; had the second run truncated the file, there would be one.
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines)
        QVERIFY(QRegularExpression(QStringLiteral("^Debug\\[[0-9:]{8}\\]: child line \\d+$")).match(line).hasMatch());
}

void MessageHandlerTest::threadsWriteWholeLines()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    logFileName = QStringLiteral("threads.log");
    // Takes Qt Test's handler off and keeps it, so that it can be put back once the threads are
    // done.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    installMessageHandler();
    auto writer = [](int id) {
        for (int i = 0; i < 200; ++i)
            qDebug().noquote() << QStringLiteral("thread %1 line %2").arg(id).arg(i);
    };
    std::thread other(writer, 1);
    writer(0);
    // Joined before the handler is swapped back, so none of the other thread's lines miss the log.
    other.join();
    qInstallMessageHandler(testHandler);
    QDir::setCurrent(old);

    const QStringList lines = linesOf(dir.path() + QStringLiteral("/log/threads.log"));
    // Two threads of 200 lines each. A lost line changes the count, and two lines run together
    // also break the anchored pattern below.
    QCOMPARE(lines.size(), 400);
    const QRegularExpression form(QStringLiteral("^Debug\\[[0-9:]{8}\\]: thread [01] line \\d+$"));
    for (const QString& line : lines)
        QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
}

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv("KDR_LOG_CHILD");
    QCoreApplication app(argc, argv);
    // A child must leave here: running the tests would make it start children of its own.
    if (!mode.isEmpty())
        return runChild(mode);
    MessageHandlerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MessageHandlerTest.moc"
