// "Update Firmware" in the main window runs the flashing dialog modally with
// the link check paused: the compiled-in image goes to the simulated controller,
// the restart resets it, and the link check runs again afterwards. The framed
// dialog, opened inside the core, finds the shell's answers to what it asks.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>

#include "CoreTestSupport.h"
#include "applet/FunctionHelp.h"
#include "chips/ProgramEntry.h"
#include "controller/BootProtocol.h"
#include "controller/Bootloader.h"
#include "controller/Bootloader2.h"
#include "controller/ControlBoard.h"
#include "controller/FirmwareTestSupport.h"
#include "controller/TestImageCheck.h"
#include "support/FileFaults.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/Globals.h"
#include "shell/Logs.h"
#include "shell/MainWindow.h"
#include "support/FakeBootloader.h"
#include "support/ModalGuard.h"
#include "support/SimController.h"
#include "support/TestFirmware.h"

QString g_dir;

namespace {
// The user of the firmware dialog: every message box is noted in *boxes and
// answered with OK; the dialog itself is handed to act.
std::function<bool(QWidget*)> firmwareDialogUser(QStringList* boxes, std::function<bool(Bootloader*)> act)
{
    return [boxes, act](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *boxes << box->text();
            return pressBoxButton(modal, QMessageBox::Ok);
        }
        auto* dialog = qobject_cast<Bootloader*>(modal);
        return dialog && act(dialog);
    };
}

QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}
} // namespace

class FirmwareMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void updateFirmware();
    void specialFilePicked_data();
    void specialFilePicked();
    void framedDialogInCore();
    void shutdownOverDialog_data();
    void shutdownOverDialog();

private:
    MainApp* m_core = nullptr;
    SimController* m_sim = nullptr;
    StandInApplet* m_spi = nullptr;
    StandInApplet* m_board = nullptr;
};

void FirmwareMenuTest::initTestCase()
{
    QVERIFY(!g_dir.isEmpty());
    for (const char* var : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(var, QFile::encodeName(g_dir));
    m_sim = new SimController(g_dir + QStringLiteral("/ports"), QStringLiteral("COM3"));
    QVERIFY(m_sim->start());
    QVERIFY(startCore(this, standInProfile(&m_spi, &m_board), &m_core));
    m_core->controlBoard()->setTimeout(1000);
}

void FirmwareMenuTest::cleanupTestCase()
{
    m_core->shutdown();
    m_sim->stop();
    delete m_sim;
}

void FirmwareMenuTest::updateFirmware()
{
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    QVERIFY(!m_core->controlBoard()->isLinkCheckPaused());
    m_sim->clearFlash();

    bool pausedInside = false;
    QString log;
    // Any box the dialog might show (a failed line) is noted and answered.
    QStringList boxes;
    ModalAnswerer user(firmwareDialogUser(&boxes, [&](Bootloader* dialog) {
        pausedInside = m_core->controlBoard()->isLinkCheckPaused();
        dialog->findChild<QPushButton*>("pbDefault")->click();
        dialog->findChild<QPushButton*>("pbFlash")->click();
        dialog->findChild<QPushButton*>("pbRestart")->click();
        log = dialog->findChild<QPlainTextEdit*>("pteLog")->toPlainText();
        dialog->close();
        return true;
    }));
    user.setRepeat(true);
    m_core->mainWindow()->firmwareAction()->trigger();

    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(", ")));
    QVERIFY(pausedInside);
    QVERIFY(!m_core->controlBoard()->isLinkCheckPaused());
    QVERIFY(log.contains("File loaded :::/project/firmware.hex"));
    QVERIFY(log.contains("Please restart MCU!"));
    QVERIFY(log.endsWith("Restarting...\nDone!"));
    verifyTestImageFlashed(*m_sim);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_sim->resetCount(), 1);
    m_core->closeConnection();
}

// A FIFO or /dev/zero picked in the dialog's file chooser is refused at once
// with one line, and leaves nothing to flash.
void FirmwareMenuTest::specialFilePicked_data()
{
    addSpecialFileRows(false);
}

void FirmwareMenuTest::specialFilePicked()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = specialFile(dir, kind);
    QVERIFY(!path.isEmpty());
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    m_sim->clearFlash();

    // The file chooser runs inside the dialog's Load button: a second user answers it.
    bool picked = false;
    ModalAnswerer chooser([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (!files)
            return false;
        // Typed into the name field, as a user names a file the "*.hex"
        // filter does not list: selecting it in the list works only while
        // the chooser has not yet read the folder.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(path);
        static_cast<QDialog*>(files)->accept();
        picked = true;
        return true;
    });
    QStringList boxes;
    QString log;
    bool flashEnabled = true;
    ModalAnswerer user(firmwareDialogUser(&boxes, [&](Bootloader* dialog) {
        dialog->findChild<QPushButton*>("pbLoadHex")->click();
        log = dialog->findChild<QPlainTextEdit*>("pteLog")->toPlainText();
        flashEnabled = dialog->findChild<QPushButton*>("pbFlash")->isEnabled();
        dialog->close();
        return true;
    }));
    user.setRepeat(true);
    {
        const CallWatch watch({dir.filePath("pipe.hex")}, 20000);
        m_core->mainWindow()->firmwareAction()->trigger();
        QVERIFY2(!watch.hadToUnblock(), "the load did not return at once");
    }

    QVERIFY(picked);
    QCOMPARE(log, "File not accepted ::" + path + " (not a regular file)");
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(", ")));
    QVERIFY(!flashEnabled);
    QCOMPARE(m_sim->flashLineCount(), 0);
    m_core->closeConnection();
}

void FirmwareMenuTest::framedDialogInCore()
{
    QVERIFY(!m_core->isConnected());
    FakeBootloader fake(g_dir + QStringLiteral("/ports"), QStringLiteral("COM5"));
    QVERIFY(fake.start());
    // The main window shows the mock-up port: the dialog traces its frames.
    QComboBox* ports = m_core->mainWindow()->portComboBox();
    ports->setCurrentIndex(ports->findText(QStringLiteral("mockup")));
    QCOMPARE(m_core->mainWindow()->currentPort(), QStringLiteral("mockup"));
    logsApplet->showWindow();
    QVERIFY(logsApplet->container()->isVisible());

    QTemporaryDir dir;
    int files = 0;
    const QByteArray data = pattern(40 * 16, 11);
    const QString path =
        writeHexFile(dir, &files, linearRecord(0x1D00) + dataRecords(0x0100, data) + eofRecord());
    Bootloader2 dialog(m_core->controlBoard());
    QString log;
    bool logShownBefore = false;
    ModalAnswerer user([&](QWidget* modal) {
        if (modal != &dialog)
            return false;
        auto* list = dialog.findChild<QComboBox*>("cbPort");
        list->setCurrentIndex(list->findText(QStringLiteral("COM5")));
        logShownBefore = logsApplet->container()->isVisible();
        dialog.loadHexFile(path);
        dialog.findChild<QPushButton*>("pbProgram")->click();
        log = dialog.findChild<QPlainTextEdit*>("pteLog")->toPlainText();
        dialog.close();
        return true;
    });
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    dialog.execDialog();
    qInstallMessageHandler(previous);

    QVERIFY2(log.contains("Verified-success"), qPrintable(log));
    QCOMPARE(fake.flash(0x9D000100u, int(data.size())), data);
    QVERIFY(logShownBefore);
    QVERIFY(!logsApplet->container()->isVisible());
    QVERIFY2(g_messages.contains(QStringLiteral("TX: \"01100121101004\" \"timeout:200\"")),
             qPrintable(g_messages.join('\n')));
    QVERIFY(g_messages.contains("RX: \"" + QString::fromLatin1(BootProtocol::bootInfoAnswer().toHex()) + "\""));
    // Closing starts the application: the jump, sent without a wait.
    QVERIFY(g_messages.contains(QStringLiteral("TX: \"0105a55004\" \"timeout:0\"")));
}

namespace {

// A board whose function "Ask" puts a question to the engineer with two
// answers and no escape among them, so the box ignores a close (a step that
// asks whether to retry a failed transfer).
class AskingBoard : public StandInApplet
{
public:
    AskingBoard() : StandInApplet(QStringLiteral("Board"), QStringLiteral("Board"))
    {
        functions.insert(QStringLiteral("Ask"), new FunctionHelp(this, QStringLiteral("Ask"),
                                                                 QStringLiteral("Asks whether to retry"),
                                                                 QString(), QString()));
    }

    QVariant run(const QString& function, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                 const QVariant& p4, const QVariant& p5) override
    {
        if (function != QLatin1String("Ask"))
            return StandInApplet::run(function, p1, p2, p3, p4, p5);
        QMessageBox box(QMessageBox::Question, windowTitle(), question(), QMessageBox::Retry | QMessageBox::Ignore);
        return box.exec();
    }

    static QString question() { return QStringLiteral("Retry the transfer?"); }
};

} // namespace

// A program run whose user opens "Update Firmware" right after connecting
// to COM3; with "flash" it loads the file named in the environment and
// flashes it. With "question" the user instead runs the board's "Ask" from
// its help window and leaves the question unanswered. It tells on its
// standard output when the dialog or the question is up.
int runProgramWithOpenDialog(int argc, char** argv, const QByteArray& mode)
{
    static StandInApplet* spi = nullptr;
    static StandInApplet* board = nullptr;
    ProgramEntry entry;
    entry.profile = standInProfile(&spi, &board);
    if (mode == "question")
        entry.profile.createBoard = [] { return static_cast<Applet*>(board = new AskingBoard); };
    entry.beforeLoop = [mode] {
        MainApp* core = MainApp::instance();
        core->controlBoard()->setTimeout(2000);
        if (!core->openPort(QStringLiteral("COM3")))
            std::fputs("not connected\n", stdout);
        auto* user = new ModalAnswerer([mode](QWidget* modal) {
            if (mode == "save fails") {
                // Save config, as a user picks it, into a folder that cannot
                // be: the parent of the name is a file.
                if (auto* choice = qobject_cast<DialogCheckBoxes*>(modal)) {
                    choice->findChildren<QCheckBox*>().value(0)->click();
                    choice->buttonBox()->button(QDialogButtonBox::Ok)->click();
                    return false;
                }
                if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        edit->setText(qEnvironmentVariable("KDR_WORKSPACE_FILE"));
                    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                    return false;
                }
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || !box->text().startsWith(QLatin1String("Workspace ")))
                    return false;
                std::fputs("save box open\n", stdout);
                std::fflush(stdout);
                return true;
            }
            if (mode == "question") {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || box->text() != AskingBoard::question())
                    return false;
                std::fputs("question open\n", stdout);
                std::fflush(stdout);
                return true;
            }
            auto* dialog = qobject_cast<Bootloader*>(modal);
            if (!dialog)
                return false;
            if (mode.startsWith("flash")) {
                dialog->loadHex(qEnvironmentVariable("KDR_FIRMWARE_FILE"));
                if (mode == "flash-call") {
                    // A script call served between two blocks, as the bus serves one.
                    auto* later = new QTimer(dialog);
                    QObject::connect(later, &QTimer::timeout, dialog, [dialog, later] {
                        if (dialog->findChild<QProgressBar*>("progressBar")->value() < 2)
                            return;
                        later->stop();
                        QVariant result, p1, p2, p3, p4, p5;
                        MainApp::instance()->run(QStringLiteral("MAINAPP.shutdown"), &result, p1, p2, p3, p4, p5);
                    });
                    later->start(5);
                }
                std::fputs("flashing\n", stdout);
                std::fflush(stdout);
                dialog->findChild<QPushButton*>("pbFlash")->click();
            } else {
                std::fputs("dialog open\n", stdout);
                std::fflush(stdout);
            }
            return true;
        });
        user->setParent(qApp);
        if (mode == "question") {
            QTimer::singleShot(0, board, [] {
                board->slot_showHelp();
                QWidget* help = board->helpWindow.data();
                help->findChild<QComboBox*>(QStringLiteral("cbFunctions"))->setEditText(QStringLiteral("Ask"));
                help->findChild<QPushButton*>(QStringLiteral("pbRun"))->click();
            });
        } else if (mode == "save fails") {
            QTimer::singleShot(0, core->mainWindow(), [core] {
                for (QAction* action : core->mainWindow()->configMenu()->actions()) {
                    if (action->text() == QLatin1String("&Save config"))
                        action->trigger();
                }
            });
        } else {
            QTimer::singleShot(0, core->mainWindow()->firmwareAction(), &QAction::trigger);
        }
    };
    return runProgram(argc, argv, entry);
}

// A shutdown while the firmware dialog is open, or while it flashes, ends
// the dialog first (a flash goes on to its end, as after a close) and then
// the program: exit code 0, the socket file gone. A question that ignores a
// close, open inside a call that waits for its answer, is turned down, and so
// is the warning of a Save config that failed. Nobody else
// closes them: the program ends soon after it was asked to, and the child's
// modal guard never had to step in.
void FirmwareMenuTest::shutdownOverDialog_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("shownLine");
    QTest::addColumn<bool>("byPipe");   // else the program's own script call asks for it
    QTest::newRow("dialog open, pipe") << QByteArray("open") << QByteArray("dialog open\n") << true;
    QTest::newRow("mid-flash, pipe") << QByteArray("flash") << QByteArray("flashing\n") << true;
    QTest::newRow("mid-flash, between two blocks") << QByteArray("flash-call") << QByteArray("flashing\n") << false;
    QTest::newRow("question without escape in the help window's run, pipe")
        << QByteArray("question") << QByteArray("question open\n") << true;
    QTest::newRow("failed Save config's box, pipe") << QByteArray("save fails") << QByteArray("save box open\n") << true;
}

void FirmwareMenuTest::shutdownOverDialog()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, shownLine);
    QFETCH(bool, byPipe);
    const bool flashing = mode.startsWith("flash");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* sub : {"ports", "tmp", "run"})
        QVERIFY(QDir().mkpath(dir.filePath(QString::fromLatin1(sub))));
    QVERIFY(QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    SimController sim(dir.filePath("ports"), QStringLiteral("COM3"));
    QVERIFY(sim.start());
    // Slow lines: a flash takes more than half a second.
    if (flashing)
        sim.setReplyDelay(30);
    int files = 0;
    const QByteArray data = pattern(20 * 256, 17);
    const QString hex = writeHexFile(dir, &files, linearRecord(0) + dataRecords(0, data) + eofRecord());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KDR_PORT_DIR", dir.filePath("ports"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("KDR_FIRMWARE_SHUTDOWN_RUN", QString::fromLatin1(mode));
    env.insert("KDR_FIRMWARE_FILE", hex);
    QVERIFY(writeBytes(dir.filePath("plain"), "a file, not a folder\n"));
    env.insert("KDR_WORKSPACE_FILE", dir.filePath("plain/ws.labrig"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(program.waitForStarted(10000));
    QByteArray shown;
    QElapsedTimer clock;
    clock.start();
    while (!shown.contains(shownLine) && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        if (program.waitForReadyRead(1000))
            shown += program.readAllStandardOutput();
    }
    QCOMPARE(shown, shownLine);
    // From the moment the program was asked to end (for the program's own
    // call, when the flash it comes from began).
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    const QString socketPath = dir.filePath("run/KDR3318");
    if (byPipe) {
        if (flashing) {
            QVERIFY(sim.waitForLine("set flash=", 10000));
            QVERIFY(sim.flashLineCount() < 21);   // sent while blocks are still to go
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        QVERIFY(socket.waitForConnected(5000));
        socket.write("run\tMAINAPP.shutdown\n");
        socket.flush();
        QByteArray reply;
        while (reply.isEmpty() && socket.waitForReadyRead(30000))
            reply += socket.readAll();
        QCOMPARE(reply, QByteArray("i1"));
        sinceAsked.restart();
    }

    QVERIFY(program.waitForFinished(60000));
    const qint64 ended = sinceAsked.elapsed();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socketPath));
    // The child's guard closes a box left open after a few seconds and says so
    // in the program's log: a shutdown that left it there still ends, later.
    QString trace;
    for (const QFileInfo& file : QDir(dir.filePath("log")).entryInfoList({"*.log"}, QDir::Files)) {
        QFile log(file.filePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        trace += QString::fromLocal8Bit(log.readAll());
    }
    QVERIFY(!trace.isEmpty());
    const QStringList unanswered = trace.split(QLatin1Char('\n')).filter(QStringLiteral("a modal box nobody answered"));
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join(QLatin1Char('\n'))));
    QVERIFY2(ended < ModalGuard::patienceMs / 2, qPrintable(QStringLiteral("ended %1 ms after the shutdown").arg(ended)));
    if (flashing) {
        // The run went on to its end: the whole image, then the end marker.
        const QList<SimController::FlashBlock> blocks = sim.flashBlocks();
        QCOMPARE(blocks.size(), 21);
        QByteArray received;
        for (int i = 0; i < 20; ++i)
            received += blocks.at(i).data;
        QCOMPARE(received, data);
        QCOMPARE(sim.endMarkerCount(), 1);
    } else {
        QCOMPARE(sim.flashLineCount(), 0);
    }
}

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv("KDR_FIRMWARE_SHUTDOWN_RUN");
    if (!mode.isEmpty())
        return runProgramWithOpenDialog(argc, argv, mode);
    return runCoreTest<FirmwareMenuTest>(argc, argv, g_dir, false);
}

#include "FirmwareMenuTest.moc"
