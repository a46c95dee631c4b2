// The program's registration switches, run as a user runs them: the per-user
// activation file written and removed, the type library written to a file,
// and clear failures where nothing can be written.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "automation/LabrigIds.h"
#include "automation/TypeLibrary.h"
#include "support/FailingSync.h"
#include "support/FileFaults.h"
#include "support/FileNode.h"

namespace {

// The reading end of a FIFO, opened before the program starts so that the
// program finds a reader there. A thread of its own takes what comes until
// the writer closes, or, given `leaveAfter`, goes away once that many bytes
// have come; either way within a bound.
class FifoReader
{
public:
    explicit FifoReader(const QString& fifo, qint64 leaveAfter = -1)
        : m_fd(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        m_thread = std::thread([this, leaveAfter] {
            QElapsedTimer clock;
            clock.start();
            char chunk[4096];
            while (clock.elapsed() < 30000) {
                // Nothing to read, and no hang-up, before a writer has come.
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0) {
                    m_sawEnd = n == 0;
                    break;
                }
                m_bytes.append(chunk, n);
                if (leaveAfter >= 0 && m_bytes.size() >= leaveAfter)
                    break;
            }
            ::close(m_fd);
        });
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // What came, once the reader is done.
    QByteArray bytes()
    {
        finish();
        return m_bytes;
    }
    // True when the writer closed its end (every byte it wrote was read).
    bool sawEnd()
    {
        finish();
        return m_sawEnd;
    }

private:
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int m_fd = -1;
    QByteArray m_bytes;
    bool m_sawEnd = false;
    std::thread m_thread;
};

} // namespace

class RegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registerAndUnregister_data();
    void registerAndUnregister();
    void registerOverALink();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
    void unregisterWhatIsThere_data();
    void unregisterWhatIsThere();
    void defaultDataHome();
    void unwritableDataHome_data();
    void unwritableDataHome();
    void busActivation_data();
    void busActivation();
    void dumpIdl_data();
    void dumpIdl();
    void dumpIdlIntoAStream_data();
    void dumpIdlIntoAStream();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();

private:
    int runProgram(const QStringList& arguments, const QString& dataHome, QByteArray* errors = nullptr,
                   const QString& home = QString(), const QString& program = QString());
    QString exe;
    QTemporaryDir dir;
    // Above 0: no file of the child may grow past this many bytes, as on a
    // full disk (the write stops short, then fails).
    rlim_t childFileLimit = 0;
    // The child's syncs fail as the FailingSync in force says.
    bool preloadFailingSync = false;
};

int RegistrationTest::runProgram(const QStringList& arguments, const QString& dataHome, QByteArray* errors,
                                 const QString& home, const QString& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.isEmpty() ? dir.path() : home);
    if (dataHome.isEmpty())
        env.remove(QStringLiteral("XDG_DATA_HOME"));
    else
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // No display is needed: the switches end the program before any window.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    if (preloadFailingSync)
        env = FailingSync::withPreload(env);
    QProcess p;
    if (childFileLimit > 0) {
        const rlim_t limit = childFileLimit;
        p.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit l;
            ::getrlimit(RLIMIT_FSIZE, &l);
            l.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
    }
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program.isEmpty() ? exe : program, arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (errors)
        *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void RegistrationTest::initTestCase()
{
    // An unset variable gives an empty path, which is not executable, so a skip here skips every
    // case.
    exe = qEnvironmentVariable("KDR3317B_EXE");
    if (!QFileInfo(exe).isExecutable())
        QSKIP("the KDR3317B program was not built");
    QVERIFY(dir.isValid());
}

void RegistrationTest::registerAndUnregister_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("unreg");
    QTest::newRow("dash") << "-regserver" << "-unregserver";
    QTest::newRow("slash") << "/regserver" << "/unregserver";
    // Mixes a dash with a slash as well as the letter case, so the two switches need not share a
    // style.
    QTest::newRow("letter case") << "-RegServer" << "/UNREGSERVER";
}

void RegistrationTest::registerAndUnregister()
{
    QFETCH(QString, reg);
    QFETCH(QString, unreg);
    // Starts empty, so registering also has to create the folders above the activation file.
    QTemporaryDir data;
    const QString file = data.path() + QStringLiteral("/dbus-1/services/KDR3317B.Labrig.service");
    QCOMPARE(runProgram({reg}, data.path()), 0);
    QFile service(file);
    QVERIFY2(service.open(QIODevice::ReadOnly), qPrintable(file));
    // The bus may start the program from another directory, so the Exec line must hold the
    // absolute path.
    const QString program = QFileInfo(exe).absoluteFilePath();
    QCOMPARE(QString::fromUtf8(service.readAll()),
             QStringLiteral("[D-BUS Service]\nName=KDR3317B.Labrig\nExec=%1 -activex\n").arg(program));
    service.close();
    // Registering again rewrites the same file.
    QCOMPARE(runProgram({reg}, data.path()), 0);
    QVERIFY(QFile::exists(file));
    QCOMPARE(runProgram({unreg}, data.path()), 0);
    QVERIFY(!QFile::exists(file));
    // Nothing to remove is no failure.
    QCOMPARE(runProgram({unreg}, data.path()), 0);
}

// A user who keeps the activation file elsewhere and links it in: the file
// the link names is written, and the link stays. (A link to nothing is
// refused, below.)
void RegistrationTest::registerOverALink()
{
    QTemporaryDir data;
    const QString folder = data.path() + QStringLiteral("/dbus-1/services");
    const QString file = folder + QStringLiteral("/KDR3317B.Labrig.service");
    const QString target = data.path() + QStringLiteral("/kept.service");
    QVERIFY(QDir().mkpath(folder));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    QVERIFY(QFile::link(target, file));
    QCOMPARE(runProgram({"-regserver"}, data.path()), 0);
    QVERIFY(QFileInfo(file).isSymLink());
    QFile service(file);
    QVERIFY(service.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(service.readAll()),
             QStringLiteral("[D-BUS Service]\nName=KDR3317B.Labrig\nExec=%1 -activex\n")
                 .arg(QFileInfo(exe).absoluteFilePath()));
}

void RegistrationTest::refusesWhatIsNoFile_data()
{
    // Which switch; what stands at the name it writes; the reason given.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("-regserver over a FIFO") << "regserver" << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("-regserver over a character device")
        << "regserver" << "device" << "not a regular file (a character device)";
    QTest::newRow("-regserver over a directory") << "regserver" << "directory" << "not a regular file (a directory)";
    QTest::newRow("-regserver over a link to nowhere") << "regserver" << "dangling" << "a link that names nothing";
    QTest::newRow("-dumpidl over a directory") << "dumpidl" << "directory" << "not a regular file (a directory)";
    QTest::newRow("-dumpidl over a link to nowhere") << "dumpidl" << "dangling" << "a link that names nothing";
}

void RegistrationTest::refusesWhatIsNoFile()
{
    QFETCH(QString, which);
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("dbus-1/services"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = which == QLatin1String("regserver")
        ? folder + QLatin1Char('/') + LabrigIds::progId() + QStringLiteral(".service")
        : folder + QStringLiteral("/labrig.xml");
    const QString nowhere = data.filePath(QStringLiteral("nowhere.service"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device") && !makeNullDevice(path))
        QSKIP("device nodes cannot be made here");
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(path));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(nowhere, path));
    const FileNode before = FileNode::at(path);
    const QStringList entries = folderEntries(folder);

    QByteArray errors;
    const QStringList arguments = which == QLatin1String("regserver") ? QStringList{QStringLiteral("-regserver")}
                                                                      : QStringList{QStringLiteral("-dumpidl"), path};
    QCOMPARE(runProgram(arguments, data.path(), &errors), 1);
    QVERIFY2(errors.contains(QStringLiteral("Cannot write %1: %2").arg(path, why).toUtf8()), errors.constData());
    // Kept as it was; nothing made where a link to nowhere points, nothing left beside.
    QVERIFY(FileNode::at(path) == before);
    QCOMPARE(folderEntries(folder), entries);
    QVERIFY(!FileNode::at(nowhere).exists);
}

void RegistrationTest::unregisterWhatIsThere_data()
{
    // What is at the activation file's path before "-unregserver".
    QTest::addColumn<QString>("there");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("nothing") << "nothing" << 0;
    QTest::newRow("the file") << "file" << 0;
    QTest::newRow("a link to nowhere") << "dangling link" << 0;
    QTest::newRow("a link to a file") << "link" << 0;
    QTest::newRow("a directory") << "directory" << 1;
}

void RegistrationTest::unregisterWhatIsThere()
{
    QFETCH(QString, there);
    QFETCH(int, exitCode);
    QTemporaryDir data;
    const QString folder = data.path() + QStringLiteral("/dbus-1/services");
    const QString file = folder + QStringLiteral("/KDR3317B.Labrig.service");
    const QString target = data.path() + QStringLiteral("/elsewhere.service");
    QVERIFY(QDir().mkpath(folder));
    if (there == QLatin1String("file") || there == QLatin1String("link")) {
        // For "link" the text goes to the target and the path gets the link. For "dangling link"
        // nothing is written, so the link made below names a missing file.
        QFile out(there == QLatin1String("file") ? file : target);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[D-BUS Service]\n");
    }
    if (there == QLatin1String("link") || there == QLatin1String("dangling link"))
        QVERIFY(QFile::link(target, file));
    if (there == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(file));

    QByteArray errors;
    QCOMPARE(runProgram({"-unregserver"}, data.path(), &errors), exitCode);
    if (exitCode == 0) {
        // Gone, the link itself included.
        QVERIFY(!QFileInfo(file).exists());
        // exists() follows links and is false for a dangling one, so only this check shows that
        // the link itself was removed.
        QVERIFY(!QFileInfo(file).isSymLink());
        QVERIFY(errors.isEmpty());
    } else {
        QVERIFY(QFileInfo(file).isDir());
        // The message must name the path that could not be removed.
        QVERIFY2(errors.contains(file.toUtf8()), errors.constData());
    }
    // What a link named is not the program's to remove.
    if (there == QLatin1String("link"))
        QVERIFY(QFileInfo(target).isFile());
}

void RegistrationTest::defaultDataHome()
{
    QTemporaryDir home;
    // The empty data home removes the variable, so the program must fall back to .local/share
    // below the given home.
    QCOMPARE(runProgram({"-regserver"}, QString(), nullptr, home.path()), 0);
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/.local/share/dbus-1/services/KDR3317B.Labrig.service")));
}

void RegistrationTest::unwritableDataHome_data()
{
    QTest::addColumn<bool>("readOnlyFolder");   // else a file where the folder should be
    QTest::newRow("a file in the way") << false;
    QTest::newRow("read-only folder") << true;
}

void RegistrationTest::unwritableDataHome()
{
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && ::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    QTemporaryDir data;
    if (readOnlyFolder) {
        // Without write permission the folder can be entered but nothing can be created in it.
        QVERIFY(QFile::setPermissions(data.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // Opening for writing creates an empty plain file, so no services folder can be made below
        // that name.
        QFile blocker(data.path() + QStringLiteral("/dbus-1"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QByteArray errors;
    QCOMPARE(runProgram({"-regserver"}, data.path(), &errors), 1);
    QVERIFY2(errors.contains(data.path().toUtf8()), errors.constData());
    QVERIFY(!QFile::exists(data.path() + QStringLiteral("/dbus-1/services/KDR3317B.Labrig.service")));
    // Gives write permission back so the temporary directory can be removed.
    QVERIFY(QFile::setPermissions(data.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void RegistrationTest::busActivation_data()
{
    // The folder the program is installed in, below the session's folder
    // (empty: the program where it was built).
    QTest::addColumn<QString>("folder");
    QTest::newRow("where it was built") << QString();
    QTest::newRow("a single quote") << QStringLiteral("it's");
    QTest::newRow("blanks and both quotes") << QStringLiteral("the \"lab\" rig's");
    // Characters that a shell, a quoting rule or a percent code would change if they were written
    // unescaped. There is no slash among them, so this stays one folder name.
    QTest::newRow("shell characters") << QStringLiteral("$HOME `id` back\\slash #1 ~;&|*?()<>%f");
    // The activation file is read line by line, so a raw line end in the path would cut the Exec
    // line in two.
    QTest::newRow("tab and line end") << QStringLiteral("a\tb\nc\rd");
}

void RegistrationTest::busActivation()
{
    // A session bus of its own that reads the registered activation file:
    // the first client's call starts the program with "-activex", so the bus
    // split the Exec line back into the program's path.
    QFETCH(QString, folder);
    const QString client = qEnvironmentVariable("LABRIG_CLIENT_EXE");
    if (!QFileInfo(client).isExecutable())
        QSKIP("the test client was not built");
    QTemporaryDir data;
    QString program = exe;
    if (!folder.isEmpty()) {
        QVERIFY(QDir(data.path()).mkpath(folder));
        program = data.path() + QLatin1Char('/') + folder + QStringLiteral("/KDR3317B");
        // A second name of the same file where the file system allows it.
        if (::link(QFile::encodeName(exe).constData(), QFile::encodeName(program).constData()) != 0)
            QVERIFY(QFile::copy(exe, program));
    }
    // Run through the new name, so the Exec line has to carry that path with its special
    // characters.
    QCOMPARE(runProgram({"-regserver"}, data.path(), nullptr, QString(), program), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same data home as in the registration, which is where the bus looks for the activation
    // file.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("HOME"), data.path());
    env.insert(QStringLiteral("TMPDIR"), data.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), data.path());
    env.insert(QStringLiteral("KDR_PORT_DIR"), data.path());
    // Unlike the switches, "-activex" keeps the program running, so it needs a platform that works
    // without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess session;
    session.setProcessEnvironment(env);
    session.setWorkingDirectory(data.path());
    // Errors go to the test's own output, which keeps standard output clean for the exact
    // comparison.
    session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session.start(QStringLiteral("dbus-run-session"),
                  {"--", client, "create", "run S:MAINAPP.is_opened", "quit", "gone"});
    QVERIFY(session.waitForFinished(90000));
    // One line for each of the four client steps, in their order.
    QCOMPARE(QString::fromUtf8(session.readAllStandardOutput()),
             QStringLiteral("ok /Labrig/1\nok v(b)false\nok\nok\n"));
    // The program started as the bus asked, in the session's folder.
    QVERIFY(QDir(data.path() + QStringLiteral("/log")).entryList({"*.log"}).size() == 1);
}

void RegistrationTest::dumpIdl_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("version");
    QTest::newRow("without version") << QStringList() << "1.0";
    QTest::newRow("with version") << QStringList{"-version", "2.5"} << "2.5";
    QTest::newRow("slash switches") << QStringList{"/version", "3.0"} << "3.0";
}

void RegistrationTest::dumpIdl()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, version);
    // Each row has its own version and so its own file: "2.5" writes labrig-2.5.xml, and no row
    // can pass on another's output.
    const QString file = dir.filePath(QStringLiteral("labrig-%1.xml").arg(version));
    // The main switch takes the style of the extra ones: "/version" gives "/dumpidl", no extras
    // give the dash. isEmpty() comes first because first() needs an element.
    const QString dash = extra.isEmpty() || extra.first().startsWith('-') ? "-dumpidl" : "/dumpidl";
    QCOMPARE(runProgram(QStringList{dash, file} + extra, QString()), 0);
    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    QVERIFY(text.contains("<interface name=\"KDR3317B.ILabrig\">"));
    QVERIFY(text.contains("<interface name=\"KDR3317B.ILabrigEvents\">"));
    QVERIFY(text.contains("<signal name=\"destroyed_1\">"));
    QVERIFY(text.contains(("\"KDR3317B.ClassID\" value=\"" + LabrigIds::classId.toString() + "\"").toUtf8()));
    QVERIFY(text.contains(("\"KDR3317B.TypeLibraryVersion\" value=\"" + version + "\"").toUtf8()));
}

void RegistrationTest::dumpIdlIntoAStream_data()
{
    // What stands at the name; how a reader takes it ("all", "leaves early",
    // "none": no reader, or no reader needed); the exit status; what the
    // error output says.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("FIFO with a reader") << "fifo" << "all" << 0 << "";
    QTest::newRow("link to a FIFO with a reader") << "fifo-link" << "all" << 0 << "";
    QTest::newRow("FIFO nobody reads") << "fifo" << "none" << 1 << "nothing reads from it";
    QTest::newRow("reader that leaves early") << "fifo" << "leaves early" << 1
                                              << QString::fromLocal8Bit(std::strerror(EPIPE));
    QTest::newRow("character device") << "device" << "none" << 0 << "";
    QTest::newRow("link to a character device") << "device-link" << "none" << 0 << "";
    QTest::newRow("regular file, longer before") << "regular" << "none" << 0 << "";
}

// "-dumpidl /dev/stdout | less": a FIFO or a terminal takes the text as a
// stream and stays what it is; the exit status says whether every byte went
// out, and a FIFO nobody reads fails at once instead of waiting.
void RegistrationTest::dumpIdlIntoAStream()
{
    QFETCH(QString, kind);
    QFETCH(QString, reader);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QTemporaryDir data;
    const QString thing = data.filePath(QStringLiteral("out"));
    const QString path = kind.endsWith(QLatin1String("-link")) ? data.filePath(QStringLiteral("link")) : thing;
    if (kind.startsWith(QLatin1String("fifo")))
        QCOMPARE(::mkfifo(QFile::encodeName(thing).constData(), 0600), 0);
    else if (kind.startsWith(QLatin1String("device")) && !makeNullDevice(thing))
        QSKIP("device nodes cannot be made here");
    else if (kind == QLatin1String("regular"))
        QVERIFY(writeBytes(thing, QByteArray(20000, 'o')));
    if (path != thing)
        QVERIFY(QFile::link(thing, path));
    const FileNode before = FileNode::at(thing);
    // Far more than a pipe holds, for a reader to leave in the middle.
    const QString version = reader == QLatin1String("leaves early") ? QString(100000, QLatin1Char('9')) : QString();
    const QByteArray xml = TypeLibrary::xml(version).toUtf8();
    QStringList arguments{QStringLiteral("-dumpidl"), path};
    if (!version.isEmpty())
        arguments << QStringLiteral("-version") << version;

    std::unique_ptr<FifoReader> fifo;
    if (reader != QLatin1String("none")) {
        fifo = std::make_unique<FifoReader>(thing, reader == QLatin1String("all") ? -1 : 4096);
        QVERIFY(fifo->isOpen());
    }
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runProgram(arguments, data.path(), &errors), exitCode);
    QVERIFY2(clock.elapsed() < 15000, "the program waited");
    if (error.isEmpty())
        QVERIFY2(errors.isEmpty(), errors.constData());
    else
        QVERIFY2(errors.contains(QStringLiteral("Cannot write %1: ").arg(path).toUtf8() + error.toUtf8()),
                 errors.constData());
    if (reader == QLatin1String("all")) {
        QVERIFY(fifo->sawEnd());
        QCOMPARE(fifo->bytes(), xml);
    }
    if (kind == QLatin1String("regular")) {
        // Replaced whole: nothing of the longer old text is left.
        QCOMPARE(fileBytes(thing), xml);
        QVERIFY(QFileInfo(thing).isFile());
    } else {
        QVERIFY(FileNode::at(thing) == before);
    }
    QCOMPARE(folderEntries(data.path()), path == thing ? QStringList{"out"} : (QStringList{"link", "out"}));
}

// A write that fails part way, or a sync that fails at the end, leaves the
// file that was there as it was and says so in the exit status, where a cut
// file would otherwise replace it.
void RegistrationTest::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("how");   // "limit": the disk fills; "sync": the sync fails
    QTest::newRow("-regserver") << "regserver" << "limit";
    QTest::newRow("-dumpidl") << "dumpidl" << "limit";
    QTest::newRow("-regserver, sync fails") << "regserver" << "sync";
    QTest::newRow("-dumpidl, sync fails") << "dumpidl" << "sync";
}

void RegistrationTest::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, which);
    QFETCH(QString, how);
    if (how == QLatin1String("sync") && !QFileInfo(FailingSync::library()).isFile())
        QSKIP("the failing-sync library was not built");
    QTemporaryDir data;
    const QString services = data.filePath(QStringLiteral("dbus-1/services"));
    QVERIFY(QDir().mkpath(services));
    const QString target = which == QLatin1String("regserver")
        ? services + QLatin1Char('/') + LabrigIds::progId() + QStringLiteral(".service")
        : data.filePath(QStringLiteral("labrig.xml"));
    const QByteArray old("the user's own file, which must survive a failed write\n");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    QByteArray errors;
    const QStringList arguments = which == QLatin1String("regserver")
        ? QStringList{QStringLiteral("-regserver")}
        : QStringList{QStringLiteral("-dumpidl"), target};
    int code;
    if (how == QLatin1String("limit")) {
        // Less than either file's new text, more than the old one.
        childFileLimit = 64;
        code = runProgram(arguments, data.path(), &errors);
        childFileLimit = 0;
    } else {
        const FailingSync failing(data.path());
        preloadFailingSync = true;
        code = runProgram(arguments, data.path(), &errors);
        preloadFailingSync = false;
    }
    QCOMPARE(code, 1);
    QVERIFY2(errors.contains("Cannot write " + QFile::encodeName(target)), errors.constData());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(target).fileName()});
}

QTEST_MAIN(RegistrationTest)
#include "RegistrationTest.moc"
