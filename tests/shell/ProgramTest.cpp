// The KDR3318 program as a user's script meets it: started offscreen in a
// directory of its own, it answers its command socket, connects to a
// simulated controller and to the mock-up port, and ends on MAINAPP.shutdown.
#include <QtTest>

#include <QLocalSocket>
#include <QProcess>
#include <QSettings>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "support/FileFaults.h"
#include "support/FileNode.h"
#include "support/SimController.h"

namespace {

QByteArray exchange(const QString& socketPath, const QByteArray& request, int idleMs = 500, int firstMs = 15000)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write(request);
    socket.flush();
    QByteArray reply;
    int wait = firstMs;
    while (socket.waitForReadyRead(wait)) {
        reply += socket.readAll();
        wait = idleMs;
    }
    return reply;
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void scriptSession();
    void mockupWhileServing();
    void socketPlace_data();
    void socketPlace();
    void fileAtSocketPathIsKept();
    void endsOnSignal_data();
    void endsOnSignal();
    void runScriptNamesPrograms();
    void shutdownRightAfterStart();
    void openAsSoonAsListening();
    void twoClientsGetTheirOwnReplies();
    void autoloadPassesOverSpecialFiles_data();
    void autoloadPassesOverSpecialFiles();
    void settingsFileNotRegular_data();
    void settingsFileNotRegular();
    void handEditedSettingsWithoutTemporaryFolder();
    void usersFoldersBesideTheSettingsFileAreKept();
    void noTemporaryFolderAtStartIsSaid();

private:
    // Starts the program without waiting for it. The environment's runtime
    // directory: "run" (a private folder of the test's), "unset", "missing"
    // (the absolute path of a folder that does not exist) or "relative" (a
    // name read against the working directory); `temporary` (when given) is
    // where its $TMPDIR points.
    bool launchProgram(const QString& runtime = QStringLiteral("run"), const QString& temporary = QString());
    // Starts the program; the socket lies in the runtime directory, or in the
    // temporary one when the environment names no runtime directory to use.
    bool startProgram(const QString& runtime = QStringLiteral("run"), const QString& temporary = QString());
    QByteArray logText() const;
    QTemporaryDir m_dir;
    QString m_socket;
    std::unique_ptr<SimController> m_sim;
    std::unique_ptr<QProcess> m_program;
};

void ProgramTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/ports")));
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/tmp")));
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/run")));
    QVERIFY(QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_sim = std::make_unique<SimController>(m_dir.path() + QStringLiteral("/ports"), QStringLiteral("COM3"));
    QVERIFY(m_sim->start());
}

void ProgramTest::cleanup()
{
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(5000);
    }
    m_program.reset();
}

bool ProgramTest::launchProgram(const QString& runtime, const QString& temporary)
{
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), temporary.isEmpty() ? m_dir.path() + QStringLiteral("/tmp") : temporary);
    m_socket = m_dir.path() + QStringLiteral("/tmp/KDR3318");
    if (runtime == QLatin1String("run")) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
        m_socket = m_dir.path() + QStringLiteral("/run/KDR3318");
    } else if (runtime == QLatin1String("missing")) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/gone"));
    } else if (runtime == QLatin1String("relative")) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("rel"));
    } else {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    env.insert(QStringLiteral("KDR_PORT_DIR"), m_dir.path() + QStringLiteral("/ports"));
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(m_dir.path());
    m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program->start(qEnvironmentVariable("KDR_BINARY_DIR") + QStringLiteral("/src/KDR3318"), {});
    return m_program->waitForStarted(10000);
}

bool ProgramTest::startProgram(const QString& runtime, const QString& temporary)
{
    if (!launchProgram(runtime, temporary))
        return false;
    // Ready once the command socket answers.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && m_program->state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(m_socket);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

void ProgramTest::scriptSession()
{
    QVERIFY(startProgram());
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i0"));
    // Set and get need the link.
    QCOMPARE(exchange(m_socket, "set\tBoard.HBSEL\ti1\n"), QByteArray("err\n"));

    QCOMPARE(exchange(m_socket, "run\tMAINAPP.open\tsCOM3\n"), QByteArray("i1"));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i1"));
    QVERIFY(m_sim->receivedLines().contains("*IDN?"));
    // The speed chosen in the status bar ("Normal") follows the identification.
    QVERIFY(m_sim->waitForLine("set baudrate=115200", 3000));

    QCOMPARE(exchange(m_socket, "set\tBoard.HBSEL\ti1\n"), QByteArray("ok\n"));
    QCOMPARE(exchange(m_socket, "get\tBoard.HBSEL\n"), QByteArray("f1"));
    QCOMPARE(exchange(m_socket, "get\tBoard.NoSuchItem\n"), QByteArray("err\n"));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.close\n"), QByteArray("i1"));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i0"));

    QCOMPARE(exchange(m_socket, "run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);

    // Its trace went to the day's log file.
    const QByteArray trace = logText();
    QVERIFY(trace.contains("]: MainApp Starting...\n"));
    QVERIFY(trace.contains("]: init 0 SpiRaw\n"));
    QVERIFY(trace.contains("]: init 1 Board\n"));
}

void ProgramTest::mockupWhileServing()
{
    QVERIFY(startProgram());
    // The mock-up connection waits for its confirmation box. Requests of other
    // clients wait behind it rather than running inside it; the program stays
    // alive meanwhile.
    QLocalSocket opener;
    opener.connectToServer(m_socket);
    QVERIFY(opener.waitForConnected(3000));
    opener.write("run\tMAINAPP.open\tsmockup\n");
    opener.flush();
    QTest::qWait(500);
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n", 500, 1000), QByteArray());
    QCOMPARE(exchange(m_socket, "run\tSpiRaw.NoSuchFunction\n", 500, 500), QByteArray());
    QVERIFY(m_program->state() == QProcess::Running);
}

QByteArray ProgramTest::logText() const
{
    QFile log(m_dir.path() + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) +
              QStringLiteral(".log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

void ProgramTest::socketPlace_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("folder");
    QTest::newRow("runtime directory") << "run" << "run";
    QTest::newRow("temporary directory without one") << "unset" << "tmp";
    QTest::newRow("runtime directory missing") << "missing" << "tmp";
    QTest::newRow("runtime directory relative") << "relative" << "tmp";
}

void ProgramTest::socketPlace()
{
    QFETCH(QString, runtime);
    QFETCH(QString, folder);
    // What a failed row made there is not left for the next one.
    auto tidy = qScopeGuard([this] {
        QDir(m_dir.path() + QStringLiteral("/gone")).removeRecursively();
        QDir(m_dir.path() + QStringLiteral("/rel")).removeRecursively();
    });
    QVERIFY(startProgram(runtime));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i0"));
    const QString path = m_dir.path() + QLatin1Char('/') + folder + QStringLiteral("/KDR3318");
    QCOMPARE(m_socket, path);
    QVERIFY(QFileInfo(path).exists());
    // The other place holds nothing.
    const QString other =
        m_dir.path() + (folder == QLatin1String("run") ? QStringLiteral("/tmp") : QStringLiteral("/run"));
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/KDR3318")));
    // A runtime directory that the environment names but that is not there
    // is left to the login session: nothing was made in its place.
    QVERIFY(!QFileInfo::exists(m_dir.path() + QStringLiteral("/gone")));
    QVERIFY(!QFileInfo::exists(m_dir.path() + QStringLiteral("/rel")));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QVERIFY(!QFileInfo::exists(path));
}

void ProgramTest::fileAtSocketPathIsKept()
{
    // A user's file where the socket would go: the program does not listen,
    // says so (its box waits for the user; the log file has the reason), and
    // the file stays byte for byte.
    const QString path = m_dir.path() + QStringLiteral("/run/KDR3318");
    const QByteArray notes("the user's notes\n");
    auto removeNotes = qScopeGuard([&path] { QFile::remove(path); });
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(notes), qint64(notes.size()));
    }
    QVERIFY(launchProgram());
    const QByteArray said = path.toUtf8() + " is a regular file, not a socket; it is left as it is";
    QElapsedTimer clock;
    clock.start();
    while (!logText().contains(said) && clock.elapsed() < 60000 && m_program->state() == QProcess::Running &&
           QFileInfo(path).isFile())
        QTest::qWait(50);
    QVERIFY2(logText().contains(said), logText().right(2000).constData());
    QCOMPARE(m_program->state(), QProcess::Running);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), notes);
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
}

void ProgramTest::endsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("connected");   // false: sent as soon as the socket answers, during start-up
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM while starting") << int(SIGTERM) << false;
}

void ProgramTest::endsOnSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, connected);
    QFile::remove(m_dir.path() + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) +
                  QStringLiteral(".log"));
    QVERIFY(startProgram());
    if (connected) {
        // Connected, so the orderly end has a link to close.
        QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i0"));
        QCOMPARE(exchange(m_socket, "run\tMAINAPP.open\tsCOM3\n"), QByteArray("i1"));
    }
    QVERIFY(::kill(pid_t(m_program->processId()), signalNumber) == 0);
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(m_socket));
    const QByteArray trace = logText();
    QVERIFY(trace.contains(QStringLiteral("]: signal %1: ending the program\n").arg(signalNumber).toLatin1()));
    QVERIFY(trace.contains("]: logout\n"));
    QVERIFY(trace.contains("]: LocalServer:shutdown\n"));
}

void ProgramTest::runScriptNamesPrograms()
{
    // An unknown name is answered at once, before any build.
    QProcess run;
    run.start(QStringLiteral("bash"), {qEnvironmentVariable("KDR_SOURCE_DIR") + QStringLiteral("/scripts/run"),
                                       QStringLiteral("KDR9999")});
    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitCode(), 2);
    const QByteArray text = run.readAllStandardError();
    QVERIFY2(text.contains("Unknown program: KDR9999\n"), text.constData());
    QVERIFY2(text.contains("Programs it can start: KDR3318"), text.constData());
    QVERIFY(run.readAllStandardOutput().isEmpty());
}

void ProgramTest::shutdownRightAfterStart()
{
    // The first request can arrive while the program still scans its ports;
    // a shutdown then must still end it.
    QVERIFY(startProgram());
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(m_socket));
}

void ProgramTest::openAsSoonAsListening()
{
    // A client that connects the moment the socket appears, while the program
    // is still starting (scanning its ports), is served once start-up is over:
    // the port opens.
    QVERIFY(launchProgram());
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    bool connected = false;
    while (!connected && clock.elapsed() < 60000 && m_program->state() == QProcess::Running) {
        socket.connectToServer(m_socket);
        connected = socket.waitForConnected(50);
        if (!connected)
            QTest::qWait(5);
    }
    QVERIFY(connected);
    socket.write("run\tMAINAPP.open\tsCOM3\n");
    socket.flush();
    QByteArray reply;
    int wait = 30000;
    while (socket.waitForReadyRead(wait)) {
        reply += socket.readAll();
        wait = 300;
    }
    QCOMPARE(reply, QByteArray("i1"));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i1"));
}

void ProgramTest::twoClientsGetTheirOwnReplies()
{
    // Two clients at once, each looping a raw controller request with its own
    // reply: no one ever gets the other's.
    m_sim->setValue("AIN1", "1111");
    m_sim->setValue("AIN2", "2222");
    QVERIFY(startProgram());
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.open\tsCOM3\n"), QByteArray("i1"));
    const QString script = qEnvironmentVariable("KDR_SOURCE_DIR") + QStringLiteral("/tests/shell/pipe_client.py");
    auto loop = [this, &script](const QByteArray& name, const QByteArray& value) {
        auto* client = new QProcess(this);
        const QByteArray request = "run\tMAINAPP.write\tsget " + name + "\n";
        const QByteArray reply = "x" + QByteArray(name + "=" + value + "\n").toHex();
        client->start(QStringLiteral("python3"),
                      {script, m_socket, QStringLiteral("loop:150:%1:%2")
                                             .arg(QString::fromLatin1(request.toHex()), QString::fromLatin1(reply.toHex()))});
        return client;
    };
    QProcess* first = loop("AIN1", "1111");
    QProcess* second = loop("AIN2", "2222");
    QVERIFY(first->waitForFinished(90000));
    QVERIFY(second->waitForFinished(90000));
    QCOMPARE(first->readAllStandardOutput().trimmed(), QByteArray("loop:ok"));
    QCOMPARE(second->readAllStandardOutput().trimmed(), QByteArray("loop:ok"));
}

void ProgramTest::autoloadPassesOverSpecialFiles_data()
{
    QTest::addColumn<QStringList>("special");   // what the links before the good workspace point to
    QTest::newRow("link to a FIFO") << QStringList{"fifo"};
    QTest::newRow("link to /dev/zero") << QStringList{"zero"};
    QTest::newRow("both") << QStringList{"fifo", "zero"};
}

void ProgramTest::autoloadPassesOverSpecialFiles()
{
    // Special files among the workspaces of a configuration directory: the
    // program starts without waiting on them or filling its memory, says
    // which it passed over, loads the good one after them and serves its pipe.
    QFETCH(QStringList, special);
    QTemporaryDir configs(m_dir.path() + QStringLiteral("/configs-XXXXXX"));
    QVERIFY(configs.isValid());
    const QString fifo = configs.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList passedOver;
    for (const QString& kind : special) {
        const QString link = configs.filePath(QStringLiteral("a_%1.labrig").arg(kind));
        QVERIFY(QFile::link(kind == QLatin1String("fifo") ? fifo : QStringLiteral("/dev/zero"), link));
        passedOver << link;
    }
    QVERIFY(writeBytes(configs.filePath(QStringLiteral("b_good.labrig")),
                       "# @autoload\nBoard\n{\nHBSEL:1.000000\n}\n"));
    const QString ini = m_dir.path() + QStringLiteral("/kdr3318.ini");
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("General/_Path0"), configs.path());
    }
    QFile::remove(m_dir.path() + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))
                  + QStringLiteral(".log"));

    QVERIFY(launchProgram());
    // Its memory is watched from the start; a program that grows past the
    // bound is ended at once.
    const qint64 boundKiB = 1024 * 1024;
    qint64 peakKiB = 0;
    auto watchedExchange = [&](const QByteArray& request) {
        QLocalSocket socket;
        QElapsedTimer clock;
        clock.start();
        bool connected = false;
        while (!connected && clock.elapsed() < 60000 && m_program->state() == QProcess::Running) {
            peakKiB = qMax(peakKiB, residentKiB(m_program->processId()));
            if (peakKiB > boundKiB)
                return QByteArray("memory past the bound");
            socket.connectToServer(m_socket);
            connected = socket.waitForConnected(100);
        }
        if (!connected)
            return QByteArray("no connection");
        socket.write(request);
        socket.flush();
        QByteArray reply;
        clock.restart();
        while (clock.elapsed() < 20000 && m_program->state() == QProcess::Running) {
            peakKiB = qMax(peakKiB, residentKiB(m_program->processId()));
            if (peakKiB > boundKiB)
                return QByteArray("memory past the bound");
            if (socket.waitForReadyRead(100)) {
                reply += socket.readAll();
                while (socket.waitForReadyRead(300))
                    reply += socket.readAll();
                break;
            }
        }
        return reply;
    };
    QCOMPARE(watchedExchange("run\tMAINAPP.is_opened\n"), QByteArray("i0"));
    QCOMPARE(watchedExchange("run\tMAINAPP.open\tsCOM3\n"), QByteArray("i1"));
    // The good workspace after them was loaded.
    QCOMPARE(watchedExchange("get\tBoard.HBSEL\n"), QByteArray("f1"));
    QVERIFY2(peakKiB < boundKiB, QByteArray::number(peakKiB).constData());
    QCOMPARE(watchedExchange("run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitCode(), 0);

    const QString trace = QString::fromLocal8Bit(logText());
    for (const QString& link : passedOver)
        QVERIFY2(trace.contains(QStringLiteral("]: Workspace %1 not loaded: not a regular file\n").arg(link)),
                 qPrintable(link));
    QVERIFY(QFile::remove(ini));
}

void ProgramTest::settingsFileNotRegular_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo" << "a FIFO";
    QTest::newRow("link to a device node") << "device" << "a symbolic link to a character device";
}

void ProgramTest::settingsFileNotRegular()
{
    // Something else than a regular file at the settings file's name: the
    // program starts without waiting on it, serves its pipe, leaves it as it
    // is, and its log file says which file it does not use and why.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString ini = m_dir.path() + QStringLiteral("/kdr3318.ini");
    const QString node = ini + QStringLiteral(".target");
    const auto removeThem = qScopeGuard([&] {
        QFile::remove(ini);
        QFile::remove(node);
    });
    if (!plantAt(ini, kind == QLatin1String("fifo") ? kind : QStringLiteral("link to device")))
        QSKIP("no device node can be made here (mknod needs root)");
    const FileNode iniBefore = FileNode::at(ini);
    const FileNode nodeBefore = FileNode::at(node);
    QFile::remove(m_dir.path() + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))
                  + QStringLiteral(".log"));

    QVERIFY(startProgram());
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.is_opened\n"), QByteArray("i0"));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.open\tsCOM3\n"), QByteArray("i1"));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitCode(), 0);

    QVERIFY(FileNode::at(ini) == iniBefore);
    QVERIFY(FileNode::at(node) == nodeBefore);
    const QString said = QStringLiteral("]: Settings file %1 is not used: it is %2; the settings of this run are kept in memory\n")
                             .arg(ini, reason);
    const QString trace = QString::fromLocal8Bit(logText());
    QVERIFY2(trace.count(said) == 1, qPrintable(trace.right(2000)));
}

void ProgramTest::handEditedSettingsWithoutTemporaryFolder()
{
    // A settings file edited by hand, and $TMPDIR naming a folder that is
    // not there: the list read at start stores its end mark all the same,
    // keeping every setting, and the log file says once what was left out.
    const QString ini = m_dir.path() + QStringLiteral("/kdr3318.ini");
    const auto removeIt = qScopeGuard([&ini] { QFile::remove(ini); });
    QVERIFY(writeBytes(ini, "\xef\xbb\xbf# my settings\n[%General]\npython_path=/opt/py\n_Path0=/kept\nstray\n"));
    const QString missing = m_dir.path() + QStringLiteral("/no-such-tmp");
    QFile::remove(m_dir.path() + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))
                  + QStringLiteral(".log"));

    QVERIFY(startProgram(QStringLiteral("run"), missing));
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitCode(), 0);

    const QSettings stored(ini, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("General/python_path")).toString(), QStringLiteral("/opt/py"));
    QCOMPARE(stored.value(QStringLiteral("General/_Path0")).toString(), QStringLiteral("/kept"));
    QVERIFY(stored.contains(QStringLiteral("General/_Path1")));
    QVERIFY(!QFileInfo::exists(missing));
    const QString trace = QString::fromLocal8Bit(logText());
    QVERIFY2(!trace.contains(QLatin1String("not stored")), qPrintable(trace.right(2000)));
    const QString said = QStringLiteral("]: Settings file %1: lines that are no settings (comments, or text that "
                                        "cannot be read) are left out when it is stored\n")
                             .arg(ini);
    QVERIFY2(trace.count(said) == 1, qPrintable(trace.right(2000)));
}

void ProgramTest::usersFoldersBesideTheSettingsFileAreKept()
{
    // Folders of the user's own beside the settings file, named like the
    // settings store's scratch: the program stores its settings at start and
    // at its end they are all there, to the last byte.
    const QString ini = m_dir.path() + QStringLiteral("/kdr3318.ini");
    const QList<FolderPlan> planted = scratchLikeFoldersOfTheUser(m_dir.path());
    const auto tidy = qScopeGuard([&] {
        QFile::remove(ini);
        for (const auto& plant : planted)
            QDir(plant.first).removeRecursively();
    });
    QVERIFY(writeBytes(ini, "[%General]\n_Path0=/kept\n"));
    QVERIFY(plantFolders(planted));
    auto scratchLike = [this] {
        QStringList lines;
        for (const QString& line : treeOf(m_dir.path())) {
            if (line.startsWith(QLatin1String(".kdr3318.ini")) || line.startsWith(QLatin1String(".KDR3318")))
                lines << line;
        }
        return lines;
    };
    const QStringList before = scratchLike();
    QCOMPARE(before.size(), 12);

    QVERIFY(startProgram());
    QCOMPARE(exchange(m_socket, "run\tMAINAPP.shutdown\n"), QByteArray("i1"));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("General/_Path0")).toString(),
             QStringLiteral("/kept"));
    QVERIFY(QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("General/_Path1")));
    QCOMPARE(scratchLike(), before);
}

void ProgramTest::noTemporaryFolderAtStartIsSaid()
{
    // No runtime directory and $TMPDIR naming no folder: the program cannot
    // serve its pipe, and says why in its box (which waits for the user) and
    // in its log file. Nothing is made where $TMPDIR points.
    const QString missing = m_dir.path() + QStringLiteral("/no-such-tmp");
    QVERIFY(launchProgram(QStringLiteral("unset"), missing));
    const QByteArray said = "LocalServer: not listening: $TMPDIR names no folder: " + missing.toUtf8() +
                            " does not exist\n";
    QElapsedTimer clock;
    clock.start();
    while (!logText().contains(said) && clock.elapsed() < 60000 && m_program->state() == QProcess::Running)
        QTest::qWait(50);
    QVERIFY2(logText().contains(said), logText().right(2000).constData());
    QCOMPARE(m_program->state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(missing));
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
