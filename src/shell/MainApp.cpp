/*
 * Builds the program's windows and controller link, carries scripted calls to the chip windows and
 * tears everything down again. init() creates the main window, the log window, the applets and the
 * control board, and start(), which relies on a successful init(), fills the main window, scans
 * the ports and lets outside requests in. Script calls arrive through set(), get() and run(),
 * which split a name such as "AB.x" into applet and member. Signals of the control board drive the
 * connection slots, which identify the board and then resume or suspend the applets. Calls that
 * may run the event loop hold a CallGuard, and shutdown() waits until the last guard is gone.
 */
#include "shell/MainApp.h"

#include <QApplication>
#include <QDialog>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include "applet/Applet.h"
#include "shell/ApplicationFonts.h"
#include "controller/Bootloader.h"
#include "controller/ControlBoard.h"
#include "controller/RequestGate.h"
#include "platform/KeepAwake.h"
#include "platform/LogSink.h"
#include "platform/NullValue.h"
#include "shell/ShellBootloaderHost.h"
#include "shell/ShellHost.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/DialogProgressBar.h"
#include "shell/Globals.h"
#include "shell/MessageHandler.h"
#include "shell/LocalServer.h"
#include "shell/Logs.h"
#include "shell/MainAppHelp.h"
#include "shell/MainWindow.h"
#include "platform/SettingsFile.h"

MainApp* mainApp = nullptr;

namespace {

// The window shortcuts in the order they are handed out (Ctrl+key).
const char kShortcutKeys[] = "1234567890QWERTYUIOP";
// Equals the number of characters in kShortcutKeys, ten digits and ten letters, without the
// closing zero. A key added to the string needs this count raised as well.
const int kShortcutCount = 20;

// Anchoring makes match() succeed only when the whole text fits, so a name with trailing
// characters is refused instead of matched in part. The Unicode option lets \w take letters
// outside ASCII too.
QRegularExpression wholeMatch(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// Capture 1 is the applet name and capture 2 the member, which may hold brackets, colons and
// quotes: "AB.x[3]" gives "AB" and "x[3]". The expression is built on the first call and then
// reused.
const QRegularExpression& setGetPattern()
{
    static const QRegularExpression re = wholeMatch(QStringLiteral("(\\w+).([\\w\\[\\]\\:\\\"]+)"));
    return re;
}

// Narrower than the pattern for set and get: the second part takes word characters only, so
// "AB.x[3]" is no valid name for run().
const QRegularExpression& runPattern()
{
    static const QRegularExpression re = wholeMatch(QStringLiteral("(\\w+).(\\w+)"));
    return re;
}

// One lock shared by keepAwake(), which switches it, and shutdown(), which turns it off. It is
// built on first use.
KeepAwake& keepAwakeLock()
{
    static KeepAwake lock;
    return lock;
}

} // namespace

// Counts the core's calls that may run the event loop (script calls, the
// connection's requests). A shutdown asked for inside one of them is carried
// out when the outermost has returned, so nothing it uses is deleted under it.
class MainApp::CallGuard
{
public:
    explicit CallGuard(MainApp* core) : m_core(core) { ++m_core->m_callDepth; }
    ~CallGuard()
    {
        // Only the outermost guard brings the depth to 0. With openPort() called inside run() the
        // depth goes 1, 2, 1, 0, and a pending shutdown waits for that last step. The count drops
        // before the test, so shutdown() sees 0 and does not defer itself again.
        if (--m_core->m_callDepth == 0 && m_core->m_shutdownPending) {
            // Cleared first: a guard created and released while the shutdown runs also returns the
            // depth to 0 and would otherwise start a second one.
            m_core->m_shutdownPending = false;
            m_core->shutdownAndQuit();
        }
    }
    // A copy would lower the depth twice for a single increase, and a shutdown could then run
    // under a call still in progress.
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    MainApp* m_core;
};

// A pixmap and a widget are created here, so the application object must exist before the first
// call of instance(). The progress dialog stays hidden until init() shows it.
MainApp::MainApp()
{
    setObjectName(QStringLiteral("MainApp"));
    ShellHost::install();
    ShellBootloaderHost::install();
    const QPixmap picture(QStringLiteral("QX_Logo.png"));
    progressDialog = new DialogProgressBar(nullptr, picture);
}

// The constructor runs while the static is being initialised, so nothing it calls may call
// instance() in turn.
MainApp* MainApp::instance()
{
    static MainApp* core = new MainApp;
    return core;
}

// The profile is kept here for the core's own decisions and also handed to ProgramProfile as the
// current one, so both have to be set together.
void MainApp::setProfile(const ProgramProfile& profile)
{
    m_profile = profile;
    ProgramProfile::setCurrent(profile);
}

const ProgramProfile& MainApp::profile() const
{
    return m_profile;
}

namespace {

// Start-up holds the request gate from before the pipe listens until start()
// has ended (port scan included), so an outside request waits for it.
bool startupHeld = false;

// The flag keeps enter() and leave() paired: however often these two helpers are called, the gate
// is entered once and left once.
void holdStartup()
{
    if (!startupHeld) {
        startupHeld = true;
        RequestGate::instance()->enter();
    }
}

// Does nothing when the gate is not held, so both a failed init() and the end of start() may call
// it.
void releaseStartup()
{
    if (startupHeld) {
        startupHeld = false;
        RequestGate::instance()->leave();
    }
}

// Gives the gate back when init() fails, on whichever path.
struct StartupRelease
{
    // Stays false on an early return, so the destructor opens the gate again. init() sets it only
    // at its very end.
    bool keep = false;
    ~StartupRelease()
    {
        if (!keep)
            releaseStartup();
    }
};

} // namespace

// Returns false when the local server does not take its name, the project dialog is cancelled or
// an applet fails its setup. On success the request gate is still held when it returns, and
// start() must follow to release it.
bool MainApp::init()
{
    holdStartup();
    StartupRelease startupRelease;
    QFontDatabase::addApplicationFont(QStringLiteral(":/abduction2002.ttf"));
    ApplicationFonts::install();

    if (m_profile.automation) {
        qDebug().noquote() << "ActiveX Start...";
        if (m_profile.startAutomation)
            m_profile.startAutomation();
    }

    if (progressDialog) {
        progressDialog->show();
        progressDialog->setProgress(0, 100);
        progressDialog->setText(QStringLiteral("Initializing ..."));
        progressDialog->setProgress(10, 100);
    }

    m_mainWindow = new MainWindow(nullptr);
    placeMainWindow(m_mainWindow);

    // The log window comes before the other applets so that their setup already has a log sink. It
    // is not put into m_applets, so findApplet() and the suspend, resume and shutdown loops pass
    // it by.
    logsApplet = new Logs(nullptr);
    setLogSink(logsApplet);
    logsApplet->setup();

    if (!LocalServer::instance()->setName(chipName))
        return false;

    qDebug().noquote() << "Register specific";

    const QStringList types = projectTypes();
    if (types.size() > 1) {
        DialogCheckBoxes dialog(1, nullptr);
        dialog.setWindowTitle(QStringLiteral("Project type"));
        dialog.addItems(types);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        QStringList chosen;
        dialog.checkedItems(chosen);
        // value(0) gives an empty string when the dialog is accepted with nothing checked, where
        // indexing an empty list would not be allowed.
        m_projectType = chosen.value(0);
    } else if (types.size() == 1) {
        m_projectType = types.constFirst();
    }

    if (m_profile.createSpiRaw) {
        if (Applet* spi = m_profile.createSpiRaw()) {
            qDebug().noquote() << "Register:" << spi->objectName();
            m_applets.append(spi);
        }
    }
    if (m_profile.createBoard) {
        if (Applet* board = m_profile.createBoard()) {
            boardApplet = board;
            qDebug().noquote() << "Register:" << board->objectName();
            m_applets.append(board);
        }
    }

    if (progressDialog)
        progressDialog->setProgress(20, 100);

    bool result = true;
    // The first failing setup ends the loop and the applets after it are not set up. The rest of
    // init() still runs, and the failure is dealt with at its end.
    for (int i = 0; i < m_applets.size(); ++i) {
        Applet* applet = m_applets.at(i);
        if (progressDialog)
            progressDialog->setText(applet->objectName());
        qDebug().noquote() << QStringLiteral("init %1 %2").arg(i).arg(applet->objectName());
        const bool ok = applet->setup();
        // Only MDI windows use up a key, in registration order: the first gets '1', stored as 49,
        // and a title starting with "(Ctrl+1)", while the eleventh gets 'Q'. Once all keys are
        // given, further windows keep their title and get no shortcut here.
        if (applet->windowKind() == Applet::MdiSubWindow && m_shortcutsGiven < kShortcutCount) {
            const char key = kShortcutKeys[m_shortcutsGiven++];
            applet->shortcutKey = int(key);
            applet->setWindowTitle(QStringLiteral("(Ctrl+%1)").arg(QLatin1Char(key)) +
                                   applet->windowTitle());
        }
        if (!ok) {
            qDebug().noquote() << "Error";
            result = false;
            break;
        }
        qDebug().noquote() << "Ok";
        if (progressDialog)
            progressDialog->setProgress(progressDialog->value() + i, 100);
    }

    connect(this, &MainApp::signal_log, logsApplet, &Logs::slot_addLog);
    // A log file that is not used is said in the log window, the one place
    // left; the report may come from any thread that logs.
    const QPointer<MainApp> self(this);
    // The text is copied into the queued call, which runs in the application object's thread. The
    // pointer is tested there, just before use, and not in the thread that reports.
    setLogFileRefusalReporter([self](const QString& text) {
        QMetaObject::invokeMethod(
            qApp,
            [self, text] {
                if (self)
                    self->logWindowError(text);
            },
            Qt::QueuedConnection);
    });
    // What the settings have to say reaches the log window from now on; what
    // they said before it could show them (its own set-up reads them) comes now.
    SettingsFile::setReporter([this](SettingsFile::Severity severity, const QString& text) {
        // Errors take the same way as other file errors, through logFileError(). Anything milder
        // is written to the log and shown as an information line.
        if (severity == SettingsFile::Error) {
            logFileError(text);
            return;
        }
        qInfo().noquote() << text;
        // Escaped because the log view takes HTML: "a<b" is passed on as "a&lt;b" and so appears
        // as written.
        emit signal_log(LogInformation, text.toHtmlEscaped());
    });

    qDebug().noquote() << "Using Controller QxMcu ";
    // Created after the applets' setup, so controlBoard() is still null while setup() runs and an
    // applet must not expect a link there.
    m_controlBoard = new ControlBoard();
    connect(m_controlBoard, &ControlBoard::signal_log, logsApplet, &Logs::slot_addLog);
    connect(m_controlBoard, &ControlBoard::signal_tx, m_mainWindow, &MainWindow::slot_ActivityTx_LED);
    connect(m_controlBoard, &ControlBoard::signal_rx, m_mainWindow, &MainWindow::slot_ActivityRx_LED);
    connect(m_controlBoard, &ControlBoard::signal_stream, m_mainWindow, &MainWindow::slot_stream);
    connect(m_controlBoard, &ControlBoard::signal_disconnected, this, &MainApp::slot_disconnected);
    connect(m_controlBoard, &ControlBoard::signal_connected, this, &MainApp::slot_connected);
    connect(m_controlBoard, &ControlBoard::signal_try_reconnect, this, &MainApp::slot_reconnect);

    // The watcher has no directories yet; start() adds them after the main window is shown.
    m_watcher = new QFileSystemWatcher();
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &MainApp::slot_DirectoryChanged);

    if (!result) {
        // The program ends without its event loop and without shutdown: the
        // link thread must not outlive it.
        delete m_controlBoard;
        m_controlBoard = nullptr;
    }
    // On success the gate stays closed until start() releases it; on failure the helper opens it
    // as this function returns.
    startupRelease.keep = result;
    return result;
}

// Uses the main window, the log window and the watcher without testing them, so it may run only
// after init() has returned true.
void MainApp::start()
{
    qDebug().noquote() << "MainApp Starting...";
    if (progressDialog) {
        progressDialog->setText(QStringLiteral("Starting mainwindow"));
        progressDialog->setProgress(90, 100);
    }

    m_help = new MainAppHelp();
    m_mainWindow->addHelpAction(QStringLiteral("MainApp"), this, SLOT(slot_showHelp()));
    m_mainWindow->addDockApplet(logsApplet);
    logsApplet->setAppletEnabled(true);

    for (int i = 0; i < m_applets.size(); ++i) {
        Applet* applet = m_applets.at(i);
        if (progressDialog)
            progressDialog->setProgress(progressDialog->value() + i, 100);
        qDebug().noquote() << QStringLiteral("Add:%1").arg(applet->objectName());
        m_mainWindow->addApplet(applet);
        m_mainWindow->addHelpAction(applet->objectName(), applet, SLOT(slot_showHelp()));
    }

    if (progressDialog)
        progressDialog->setText(QStringLiteral("Initializing channel connection..."));
    // Fills the main window's port list, against which the "open" command later checks the port it
    // is given.
    scanPorts();

    if (progressDialog) {
        progressDialog->hide();
        progressDialog->deleteLater();
        // deleteLater() removes the dialog only once the event loop runs. Clearing the pointer now
        // keeps the tests on progressDialog from finding a dialog that is about to go.
        progressDialog = nullptr;
    }

    m_mainWindow->show();

    for (const QString& dir : configPaths()) {
        if (QFileInfo(dir).isDir() && !m_watcher->directories().contains(dir))
            m_watcher->addPath(dir);
    }
    autoloadWorkspaces();
    // Last step, so a waiting outside request finds the applets added, the ports scanned and the
    // workspaces loaded.
    releaseStartup();
}

void MainApp::shutdown()
{
    if (m_shutDown)
        return;
    // Inside a guarded call the applets and the link are still in use, so the work is only marked
    // and the outermost guard carries it out.
    if (m_callDepth > 0) {
        deferShutdown();
        return;
    }
    // Set before the teardown starts, so a second call that arrives while the connection is
    // closing returns at once.
    m_shutDown = true;
    // Must come before the applets and the board go: suspending needs both the applets and an open
    // link.
    closeConnection();
    if (m_profile.automation && m_profile.stopAutomation)
        m_profile.stopAutomation();
    keepAwakeLock().set(false);
    // The member list is emptied before the applets are handed to deleteLater(), so findApplet()
    // and the loops over m_applets no longer reach an applet waiting for deletion.
    const QList<Applet*> applets = m_applets;
    m_applets.clear();
    for (Applet* applet : applets)
        applet->deleteLater();
    boardApplet = nullptr;
    spiRawApplet = nullptr;
    delete m_controlBoard;
    m_controlBoard = nullptr;
}

// To be called only at call depth 0. Inside a guarded call shutdown() would merely defer itself,
// yet the event loop would be told to exit.
void MainApp::shutdownAndQuit()
{
    shutdown();
    QCoreApplication::exit(0);
}

void MainApp::deferShutdown()
{
    m_shutdownPending = true;
    // The firmware dialog first, as a close by the user ends it (a flash in
    // progress goes on to its end, then the dialog returns), then any modal
    // box that is still open above the waiting call.
    if (m_firmwareDialog && m_firmwareDialog->isVisible())
        m_firmwareDialog->close();
    // Closing one box can bring up the one below it or a new one, so each pass takes whatever is
    // on top. The limit of 20 passes keeps this from running forever when boxes keep appearing.
    for (int i = 0; i < 20; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        // The firmware dialog is left alone here, as it has already been asked to close and may
        // need to finish its flash first.
        if (!modal || modal == m_firmwareDialog)
            break;
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            // A box without an escape button ignores the close.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                break;
        }
    }
}

// Only branches that call store() write the result. An unlisted port, a write without a link or an
// unknown command leaves it as the caller set it.
void MainApp::runMainAppCommand(const QString& command, const QVariant& parameter, QVariant* result)
{
    const QString lower = command.toLower();
    auto store = [result](const QVariant& v) {
        if (result)
            *result = v;
    };

    if (lower == QLatin1String("shutdown")) {
        // Stored before the shutdown begins, so the caller gets its answer whichever way it is
        // carried out. Commands that come through run() take the deferred way, since run() holds a
        // guard.
        store(true);
        if (m_callDepth > 0)
            deferShutdown();   // carried out when the outer call returns
        else
            shutdownAndQuit();
    } else if (lower == QLatin1String("close")) {
        closeConnection();
        store(true);
    } else if (lower == QLatin1String("open")) {
        // Only a port the last scan put into the window's list is opened; the text is not passed
        // on to the board otherwise.
        const QString port = parameter.toString();
        if (m_mainWindow && m_mainWindow->portList().contains(port))
            store(openPort(port));
    } else if (lower == QLatin1String("is_opened")) {
        store(isConnected());
    } else if (lower == QLatin1String("set_timeout")) {
        // toInt() gives 0 for text that is not a number, and that 0 is then set as the timeout.
        if (m_controlBoard)
            m_controlBoard->setTimeout(parameter.toString().toInt());
        store(true);
    } else if (lower == QLatin1String("write")) {
        if (isConnected()) {
            // Needed when the command does not come through run(): the request may run the event
            // loop, and a shutdown in there would delete the board in use.
            CallGuard guard(this);
            QByteArray reply;
            m_controlBoard->request(parameter.toString().toLatin1(), &reply);
            store(reply);
        }
    } else if (command == QLatin1String("update_ui")) {
        const QString name = parameter.toString();
        // An empty name refreshes every registered applet, a given name just that one; a name that
        // is not found is ignored.
        if (name.isEmpty()) {
            for (Applet* applet : m_applets)
                applet->slot_updateAllControls();
        } else if (Applet* applet = findApplet(name)) {
            applet->slot_updateAllControls();
        }
    }
}

int MainApp::messageBox(QMessageBox::Icon icon, int level, const QString& text,
                        QMessageBox::StandardButtons buttons)
{
    // While a script call runs nobody may be there to press a button, so the text becomes a log
    // line. The 0 returned equals no button: a caller that tests for Abort goes on as if the user
    // had not aborted.
    if (!interactiveMode) {
        emit signal_log(level, text);
        return 0;
    }
    QMessageBox box(icon, chipName, text, buttons);
    return box.exec();
}

int MainApp::warningBox(const QString& text, QMessageBox::StandardButtons buttons)
{
    // The numbers passed as level here and in the next two methods are those of LogType: 3
    // warning, 4 error, 0 information.
    return messageBox(QMessageBox::Warning, 3, text, buttons);
}

int MainApp::criticalBox(const QString& text, QMessageBox::StandardButtons buttons)
{
    return messageBox(QMessageBox::Critical, 4, text, buttons);
}

int MainApp::informationBox(const QString& text, QMessageBox::StandardButtons buttons)
{
    return messageBox(QMessageBox::Information, 0, text, buttons);
}

// The comparison is exact, upper and lower case included. With two applets of the same name the
// one registered first is found; without a match the result is null, which callers must test.
Applet* MainApp::findApplet(const QString& name) const
{
    for (Applet* applet : m_applets) {
        if (applet->objectName() == name)
            return applet;
    }
    return nullptr;
}

bool MainApp::hasApplet(const QString& name) const
{
    return findApplet(name) != nullptr;
}

Applet* MainApp::appletByShortcut(int key) const
{
    for (Applet* applet : m_applets) {
        if (applet->shortcutKey == key)
            return applet;
    }
    return nullptr;
}

void MainApp::hideAllApplets()
{
    for (Applet* applet : m_applets)
        applet->hideWindow();
}

// Also false before init() has created the board and after shutdown() has deleted it, so a true
// result lets the caller use m_controlBoard without a further test.
bool MainApp::isConnected() const
{
    return m_controlBoard && m_controlBoard->isLinkOpen();
}

QStringList MainApp::projectTypes() const
{
    return QStringList();
}

void MainApp::updateFirmware()
{
    if (!m_controlBoard || m_shutDown)
        return;
    // The dialog's loop serves pipe requests; a shutdown among them closes the
    // dialog and is carried out once it has returned, so the link it flashes
    // through outlives it.
    CallGuard guard(this);
    // The link check rests while the dialog uses the link, and resumes only after the inner block
    // has destroyed the dialog.
    m_controlBoard->setLinkCheckPaused(true);
    {
        // The dialog holds its 200000-byte image: on the heap, not the stack.
        std::unique_ptr<Bootloader> dialog(new Bootloader(m_controlBoard));
        // A QPointer, so it turns null when the dialog is destroyed, and deferShutdown() can test
        // it at any time.
        m_firmwareDialog = dialog.get();
        dialog->exec();
    }
    if (m_controlBoard)
        m_controlBoard->setLinkCheckPaused(false);
}

void MainApp::updateSoftware()
{
    QString path = generalSetting(QStringLiteral("updater_path")).toString();
    // Asks again until the path names an existing file or the user cancels. After a cancel the
    // path is still no file, so the code below shows the warning instead of starting anything.
    while (!QFileInfo(path).isFile()) {
        bool ok = false;
        const QString entered = QInputDialog::getText(nullptr, QString(),
                                                      QStringLiteral("Enter updater path:"),
                                                      QLineEdit::Normal, defaultUpdaterPath(), &ok);
        if (!ok)
            break;
        path = entered;
    }
    // Program and arguments go to the process as they are: no shell reads them.
    if (QFileInfo(path).isFile() &&
        QProcess::startDetached(path, QStringList{chipName, QDir::currentPath()})) {
        // Stored only once the process has started, so a path that could not be started is not
        // remembered.
        QString why;
        if (!setSetting(QStringLiteral("General"), QStringLiteral("updater_path"), path, &why))
            logFileError(QStringLiteral("Updater path %1 not stored: %2").arg(path, why));
    } else {
        warningBox(QStringLiteral("Error starting updater. \n Updater is not installed!"),
                   QMessageBox::Abort | QMessageBox::Ignore);
    }
}

void MainApp::keepAwake(bool on)
{
    if (m_profile.neverSleepAction)
        keepAwakeLock().set(on, chipName);
}

void MainApp::versionInfo(const QString& key, QVariant* result)
{
    if (result && key.toLower() == QLatin1String("version"))
        *result = QStringLiteral("Mon Jun 19 11:34:32 2018");
}

// ---------------------------------------------------------------- script calls

bool MainApp::set(QString name, QVariant& value)
{
    const QRegularExpressionMatch m = setGetPattern().match(name);
    if (!m.hasMatch())
        return false;
    // A malformed name is refused above without a message; an unknown applet or a closed link is
    // refused with a warning line in the log.
    Applet* applet = findApplet(m.captured(1));
    if (applet && isConnected()) {
        CallGuard guard(this);
        // Off during the applet's call so that message boxes of the core become log lines. It is
        // on again before the guard is released, so a deferred shutdown runs in interactive mode.
        interactiveMode = false;
        const bool ok = applet->set(m.captured(2), value);
        interactiveMode = true;
        return ok;
    }
    emit signal_log(3, QStringLiteral("Error SET:%1").arg(name));
    return false;
}

bool MainApp::get(QString name, QVariant* pdata_result)
{
    const QRegularExpressionMatch m = setGetPattern().match(name);
    if (!m.hasMatch())
        return false;
    Applet* applet = findApplet(m.captured(1));
    if (applet && isConnected()) {
        CallGuard guard(this);
        interactiveMode = false;
        const QVariant value = applet->get(m.captured(2));
        interactiveMode = true;
        if (pdata_result)
            *pdata_result = value;
        // The value has already been handed over at this point, so a null value reaches the caller
        // together with a false result.
        return !isNullValue(value);
    }
    emit signal_log(3, QStringLiteral("Error GET %1").arg(name));
    return false;
}

bool MainApp::run(QString name, QVariant* pdata_result, QVariant& p1, QVariant& p2, QVariant& p3,
                  QVariant& p4, QVariant& p5)
{
    const QRegularExpressionMatch m = runPattern().match(name);
    if (!m.hasMatch())
        return false;
    // Unlike set() and get(), run() asks for no open link. The guard also covers the MAINAPP
    // commands, so a shutdown among them waits until this call returns.
    CallGuard guard(this);
    if (Applet* applet = findApplet(m.captured(1))) {
        interactiveMode = false;
        const QVariant value = applet->run(m.captured(2), p1, p2, p3, p4, p5);
        interactiveMode = true;
        if (pdata_result)
            *pdata_result = value;
        // True means the applet was found and called; whether the function succeeded shows only in
        // its value.
        return true;
    }
    if (m.captured(1) == QLatin1String("MAINAPP")) {
        // Only the first parameter is used, as text: "MAINAPP.open" with p1 "COM3" becomes the
        // command "open" with "COM3". The result is true even for a command that is not known.
        runMainAppCommand(m.captured(2), QVariant(p1.toString()), pdata_result);
        return true;
    }
    emit signal_log(3, QStringLiteral("Error RUN:%1").arg(name));
    return false;
}

// ---------------------------------------------------------------- connection

bool MainApp::scanPorts()
{
    qDebug().noquote() << "Initialize Connection...";
    qDebug().noquote() << "Using QXMCU Controller";
    if (!m_controlBoard || !m_mainWindow)
        return true;
    CallGuard guard(this);
    const QStringList candidates = m_controlBoard->portList(false);
    QStringList found;
    m_controlBoard->probePorts(candidates, &found);
    m_mainWindow->setPortList(found);
    return true;
}

bool MainApp::openPort(const QString& port)
{
    if (!m_controlBoard)
        return false;
    CallGuard guard(this);
    // Qt stacks override cursors, so each one set needs its restore. Nothing between here and the
    // restore may return early.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // After a successful connect the check stays paused here; slot_connected() resumes it once the
    // board has been identified.
    m_controlBoard->setLinkCheckPaused(true);
    const bool ok = m_controlBoard->connectPort(port);
    if (m_controlBoard) {
        if (!ok && m_controlBoard->isLinkOpen()) {
            // Refused because another port's link is open: that link goes on
            // as it was, at its rate and with its check running.
            m_controlBoard->setLinkCheckPaused(false);
        } else if (m_mainWindow) {
            m_controlBoard->setBaudrate(int(m_mainWindow->connectionSpeed()));
        }
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

// State 1 gives a yellow background and border with black text; 0 is red, 2 grey and 3 blue.
// Outside 0 to 3 the text is returned with its placeholders still in it, which the range test
// prefers to reading past the tables.
QString MainApp::statusStyleSheet(int state)
{
    static const char* const background[] = {"red", "yellow", "grey", "blue"};
    static const char* const foreground[] = {"white", "black", "white", "red"};
    QString style = QStringLiteral(
        "background-color:%bg_color;border-radius:5px;border:1px solid %bg_color;color:%fg_color;");
    if (state < 0 || state > 3)
        return style;
    style.replace(QStringLiteral("%fg_color"), QLatin1String(foreground[state]));
    style.replace(QStringLiteral("%bg_color"), QLatin1String(background[state]));
    return style;
}

void MainApp::slot_connected(QString port_name)
{
    if (!m_controlBoard)
        return;
    CallGuard guard(this);
    QString text;
    int state = -1;

    // The simulated port is not asked for its identity and skips the compatibility check; state 3
    // sets it apart by colour.
    if (port_name == QLatin1String("mockup")) {
        text = QStringLiteral("!!! SIMULATION !!!");
        state = 3;
    } else {
        const QString reply = m_controlBoard->identify();
        static const QRegularExpression first(
            QStringLiteral("Quorvex,(\\w+),(\\w+),([\\d\\.]+)\\s*(\\[V2\\])*"),
            QRegularExpression::UseUnicodePropertiesOption);
        static const QRegularExpression second(QStringLiteral("Quorvex,(\\w+),(\\w+),(.*)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch m1 = first.match(reply);
        // The looser pattern is tried only when the first fails, that is when the third field does
        // not start with a digit or a dot, such as "Mon Jun 4 10:20:30 2018". Below, m stands for
        // whichever matched.
        const QRegularExpressionMatch m2 = m1.hasMatch() ? QRegularExpressionMatch() : second.match(reply);
        const QRegularExpressionMatch& m = m1.hasMatch() ? m1 : m2;
        if (m.hasMatch()) {
            if (CheckProjectCompatible(m.captured(1), m.captured(2), m.captured(3))) {
                state = 2;
            } else {
                state = 1;
                const int answer = warningBox(QStringLiteral("Board is not fully compatible!"),
                                              QMessageBox::Abort | QMessageBox::Ignore);
                // On Abort the slot ends here: the applets are not resumed and the window is not
                // told of a connection. Any other answer, also the 0 given while no box may be
                // shown, goes on with state 1.
                if (answer == QMessageBox::Abort) {
                    if (m1.hasMatch())
                        qDebug().noquote() << "Abort";
                    // Tested again because the box above ran an event loop, in which the board may
                    // have changed.
                    if (m_controlBoard)
                        m_controlBoard->disconnectBoard(0);
                    return;
                }
            }
            if (m1.hasMatch()) {
                // Capture 4 is empty when the marker is absent, so such a board counts as version
                // 1.
                m_controllerVersion = m1.captured(4).trimmed() == QLatin1String("[V2]") ? 2 : 1;
                text = QStringLiteral("%1 %2 (%3)").arg(m1.captured(1), m1.captured(2), m1.captured(3));
            } else {
                m_controllerVersion = 1;
                text = QStringLiteral("%1 build:%2").arg(m2.captured(1), m2.captured(2));
            }
        } else {
            // An unreadable identity does not end the connection: the red status shows it, and the
            // applets are resumed all the same.
            text = QStringLiteral("error reading IDN");
            state = 0;
        }
    }

    if (!m_controlBoard)
        return;
    // Resumed only now, so the check stays out of the way while the identity is read and the user
    // is asked.
    m_controlBoard->setLinkCheckPaused(false);
    if (m_mainWindow)
        m_mainWindow->setConnectionStatus(text, statusStyleSheet(state));
    resumeApplets();
    if (m_mainWindow)
        m_mainWindow->slot_connected(port_name);
}

bool MainApp::CheckProjectCompatible(const QString& project, const QString& build, const QString& date)
{
    // The day and month names in the text are English whatever the system's language, hence the
    // fixed locale. "Mon Jun 4 10:20:30 2018" gives 4 June 2018; text in another form gives an
    // invalid date, which fails the test below.
    const QDate day = QLocale(QLocale::English)
                          .toDateTime(date.trimmed(), QStringLiteral("ddd MMM d hh:mm:ss yyyy"))
                          .date();
    bool ok = false;
    // The first two characters are dropped and the rest is read as hexadecimal: "0x1F" gives 31. A
    // text with nothing readable after them counts as build 0.
    qint64 number = build.mid(2).toLongLong(&ok, 16);
    if (!ok)
        number = 0;
    qDebug().noquote() << "CheckProjectCompatible" << "project" << QStringLiteral("\"%1\"").arg(project)
                       << "build_number" << number << "d(to string)"
                       << QStringLiteral("\"%1\"").arg(day.toString(Qt::TextDate));
    // The build limit is exclusive and the date limit inclusive: with a limit of 30, build 31
    // passes and build 30 does not, while a board built on the minimum date itself passes.
    return project == m_profile.compatibleProject && number > m_profile.minBuildExclusive &&
           day.isValid() && day >= m_profile.minBuildDate;
}

void MainApp::closeConnection()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Before the disconnect, because suspendApplets() does nothing once the link is closed.
    suspendApplets();
    if (m_controlBoard)
        m_controlBoard->disconnectBoard(0);
    QApplication::restoreOverrideCursor();
}

void MainApp::suspendApplets()
{
    // Both closeConnection() and slot_disconnected() come here, and applets are suspended only
    // while the link is still open.
    if (!isConnected())
        return;
    for (Applet* applet : m_applets) {
        qDebug().noquote() << QStringLiteral("Suspend:%1").arg(applet->objectName());
        applet->suspend();
        applet->hideWindow();
    }
}

// Does not test the link itself; slot_connected() calls it after identification. The windows
// hidden by suspendApplets() are not shown again by this loop.
void MainApp::resumeApplets()
{
    for (Applet* applet : m_applets) {
        qDebug().noquote() << QStringLiteral("Resume:%1").arg(applet->objectName());
        applet->resume();
    }
}

void MainApp::slot_disconnected()
{
    suspendApplets();
    if (m_mainWindow)
        m_mainWindow->slot_disconnected();
}

void MainApp::slot_reconnect()
{
    if (m_mainWindow)
        m_mainWindow->showReconnecting();
}

// The link is closed before the local server stops. restartLocalServer() brings back the server
// alone, so the port has to be opened anew.
void MainApp::powerSuspend()
{
    closeConnection();
    LocalServer::instance()->shutdown();
}

void MainApp::restartLocalServer()
{
    LocalServer::instance()->start();
}

void MainApp::slot_DirectoryChanged()
{
    if (m_mainWindow)
        m_mainWindow->refreshConfigMenu();
}

void MainApp::slot_showHelp()
{
    // The help window is created in start(), so a request before that is ignored.
    if (!m_help)
        return;
    m_help->refresh(QStringLiteral("functions"));
    m_help->showHelper();
    m_help->activateWindow();
    m_help->raise();
}
