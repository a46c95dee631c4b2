/*
 * Builds the main window's menus, status bar and MDI area, and keeps them in step with the
 * connection that MainApp owns. User actions go out as calls on MainApp::instance(), and the
 * outcome comes back through slots such as slot_connected and slot_disconnected, which set the
 * button, port list and LEDs. Window positions are written to a state file before a disconnect or
 * a confirmed close, and read back on each connect. An event filter on the whole application turns
 * Ctrl+digit into opening an applet. MainApp must be usable before the window is constructed,
 * because the constructor already asks it for the configuration paths and the controller version.
 */
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDialog>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTextEdit>

#include <limits>

#include "applet/Applet.h"
#include "controller/ControlBoard.h"
#include "controls/MySwitch.h"
#include "shell/Globals.h"
#include "shell/LocalServer.h"
#include "shell/MainApp.h"
#include "shell/MdiArea.h"
#include "platform/ProgramProfile.h"
#include "platform/RegularFileReader.h"
#include "platform/WholeFileWriter.h"

using CustomControls::MySwitch;

namespace {

// The moment this file was built, as the compiler writes it.
QString buildDate() { return QString::fromLatin1(__DATE__); }
QString buildTime() { return QString::fromLatin1(__TIME__); }

// The version shown in the title and the About box (both programs).
const char* const programVersion = "00.0002";

// States are numbered in the order they are added, and the slots below rely on that: 0 is gray, 1
// green and 2 red. Reordering the addState calls would change what every setCurrentState call
// shows.
MySwitch* makeLed(QWidget* parent, bool named)
{
    auto* led = new MySwitch(parent);
    led->setReadOnly(true);
    const QString n1 = named ? QStringLiteral("1") : QString();
    const QString n2 = named ? QStringLiteral("2") : QString();
    const QString n3 = named ? QStringLiteral("3") : QString();
    led->addState(n1, QStringLiteral(":/leds/img_led_gray"), -1);
    led->addState(n2, QStringLiteral(":/leds/img_led_green"), -1);
    led->addState(n3, QStringLiteral(":/leds/img_led_red"), -1);
    led->setFixedSize(20, 20);
    led->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return led;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    // The menus come first: createStatusBar starts m_ledTimer and uses m_applicationMenu and
    // m_firmwareAction, all of which createMenus creates.
    createMenus();
    createStatusBar();
    // Installed on the application object, so key presses reach eventFilter whichever window or
    // dialog has the focus.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // The filter goes first, so no key press is handled while the members are being torn down. The
    // LED timer and the context menu were created without a parent, so Qt does not delete them and
    // it is done here.
    qApp->removeEventFilter(this);
    if (m_ledTimer) {
        m_ledTimer->stop();
        delete m_ledTimer;
        m_ledTimer = nullptr;
    }
    delete m_contextMenu;
}

// ---------------------------------------------------------------- menus

void MainWindow::createMenus()
{
    setWindowTitle(QStringLiteral("[%1] %2 from %3")
                       .arg(chipName, QString::fromLatin1(programVersion),
                            buildDate() + QLatin1Char(',') + buildTime()));

    m_mdiArea = new MdiArea;
    m_ledTimer = new QTimer;
    setCentralWidget(m_mdiArea);
    setStatusBar(new QStatusBar(this));
    setMenuBar(new QMenuBar(this));

    m_serviceMenu = menuBar()->addMenu(QStringLiteral("&Service"));
    m_applicationMenu = menuBar()->addMenu(QStringLiteral("&Application"));
    // Applets in this menu need a connection: slot_connected enables the menu and
    // slot_disconnected disables it again.
    m_applicationMenu->setEnabled(false);
    m_configMenu = menuBar()->addMenu(QStringLiteral("&Config"));
    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));

    auto* save = new QAction(QIcon(QStringLiteral(":/buttons/export")), QStringLiteral("&Save config"), this);
    connect(save, &QAction::triggered, this, &MainWindow::slot_SaveConfig);
    m_configMenu->addAction(save);
    auto* load = new QAction(QIcon(QStringLiteral(":/buttons/import")), QStringLiteral("&Load config"), this);
    connect(load, &QAction::triggered, this, &MainWindow::slot_LoadConfig);
    m_configMenu->addAction(load);
    m_configMenu->addSeparator();

    auto* about = new QAction(QIcon(QStringLiteral(":/buttons/info")), QStringLiteral("About"), this);
    connect(about, &QAction::triggered, this, &MainWindow::slot_AboutApp);
    m_serviceMenu->addAction(about);
    m_firmwareAction = new QAction(QIcon(QStringLiteral(":/buttons/settings")), QStringLiteral("Update Firmware"), this);
    connect(m_firmwareAction, &QAction::triggered, this, &MainWindow::slot_UpdateFirmware);
    m_serviceMenu->addAction(m_firmwareAction);
    m_noRefreshAction = new QAction(QIcon(QStringLiteral(":/buttons/refresh")), QStringLiteral("Don't update UI"), this);
    m_noRefreshAction->setCheckable(true);
    m_noRefreshAction->setChecked(false);
    connect(m_noRefreshAction, &QAction::toggled, this, &MainWindow::slot_pbDontUpdateUI);
    m_serviceMenu->addAction(m_noRefreshAction);
    if (ProgramProfile::current().neverSleepAction) {
        auto* neverSleep = new QAction(QIcon(QStringLiteral(":/buttons/monitor")), QStringLiteral("Never sleep"), this);
        neverSleep->setCheckable(true);
        neverSleep->setChecked(false);
        connect(neverSleep, &QAction::toggled, this, &MainWindow::slot_pbDontSleep);
        m_serviceMenu->addAction(neverSleep);
    }

    m_contextMenu = new QMenu;

    connect(m_ledTimer, &QTimer::timeout, this, &MainWindow::slot_supress_led);
    connect(&m_keepAwakeTimer, &QTimer::timeout, this, &MainWindow::slot_timeout);

    // Comes last because it appends to m_configMenu: the workspace entries must land below Save,
    // Load and the separator.
    refreshConfigMenu();
}

// Rebuilds the workspace entries from the directories MainApp lists. Only actions recorded in
// m_workspaceActions are removed, so the fixed entries above the separator survive any number of
// refreshes.
void MainWindow::refreshConfigMenu()
{
    while (!m_workspaceActions.isEmpty()) {
        QAction* action = m_workspaceActions.takeFirst();
        m_configMenu->removeAction(action);
        delete action;
    }
    const QStringList paths = MainApp::instance()->configPaths();
    for (const QString& path : paths) {
        const QDir dir(path);
        const QFileInfoList entries = dir.entryInfoList(QStringList() << QStringLiteral("*.labrig"));
        for (const QFileInfo& entry : entries) {
            QString base = entry.fileName();
            // Cuts seven characters by length, not by comparing text: "bench.labrig" becomes
            // "bench". The name filter ignores letter case, so "bench.LABRIG" is listed too and is
            // shortened in the same way.
            base.chop(int(qstrlen(".labrig")));
            auto* action = new QAction(base, this);
            action->setToolTip(path);
            // The entry loads the very file it lists: its name need not end in
            // ".labrig" in that letter case, and a twin in another case may
            // stand beside it.
            action->setData(entry.filePath());
            action->setStatusTip(QStringLiteral("Configuration file %1 located %2").arg(entry.fileName(), path));
            m_workspaceActions.append(action);
            connect(action, &QAction::triggered, this, &MainWindow::slot_LoadConfigName);
            m_configMenu->addAction(action);
        }
    }
}

void MainWindow::slot_SaveConfig()
{
    // A save can create a file and also register its directory as a new configuration path, so the
    // menu is rebuilt afterwards. This happens after a cancelled save as well.
    MainApp::instance()->saveWorkspace();
    refreshConfigMenu();
}

void MainWindow::slot_LoadConfig()
{
    // An empty path makes loadWorkspace ask for the file with an open dialog.
    MainApp::instance()->loadWorkspace(QString());
}

void MainWindow::slot_LoadConfigName()
{
    // One slot serves all workspace entries, and the sender tells which file was chosen. It works
    // only as the receiver of a signal: on a direct call sender() is null and nothing is loaded.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    MainApp::instance()->loadWorkspace(action->data().toString());
}

// ---------------------------------------------------------------- status bar

void MainWindow::createStatusBar()
{
    m_cbPorts = new QComboBox(this);
    m_cbPorts->setFixedSize(150, 20);

    m_cbSpeed = new QComboBox(this);
    m_cbSpeed->setFixedSize(100, 20);
    // The rate travels as item data and connectionSpeed reads it from there, so the visible text
    // can change without affecting the link.
    m_cbSpeed->addItem(QStringLiteral("Normal"), QVariant(115200));
    m_cbSpeed->addItem(QStringLiteral("Turbo"), QVariant(2304000));

    m_pbConnect = new QPushButton(QStringLiteral("Connect"), this);
    m_pbConnect->setFixedSize(100, 20);

    m_ledConnection = makeLed(this, true);
    m_ledRx = makeLed(this, true);
    m_ledTx = makeLed(this, false);
    m_ledConnection->setCurrentState(0);
    m_ledRx->setCurrentState(0);

    m_pbRescan = new QPushButton(this);
    m_pbRescan->setIcon(QIcon(QStringLiteral(":/buttons/refresh")));
    m_pbRescan->setFixedSize(20, 20);
    m_pbRescan->setEnabled(true);

    m_labelStatus = new QLabel(this);
    m_labelStatus->setFixedWidth(250);
    m_labelStatus->setAlignment(Qt::AlignHCenter);
    m_labelStatus->setWordWrap(true);

    // Ticks every 100 ms. slot_supress_led serves rx and tx in turn, so each of them is looked at
    // every 200 ms.
    m_ledTimer->start(100);

    m_applicationMenu->setEnabled(false);
    m_cbPorts->setEnabled(true);

    QStatusBar* bar = statusBar();
    bar->addWidget(m_pbConnect, 0);
    bar->addWidget(m_cbPorts, 0);
    bar->addWidget(m_pbRescan, 0);
    // While disconnected, controller version 1 has no firmware update entry to click.
    // slot_connected enables the action whatever the version, and slot_disconnected applies this
    // test again.
    if (MainApp::instance()->controllerVersion() == 1)
        m_firmwareAction->setEnabled(false);
    bar->addWidget(m_cbSpeed, 0);
    bar->addWidget(m_labelStatus, 0);
    m_labelConnection = new QLabel(QStringLiteral("Connection"), this);
    bar->addWidget(m_labelConnection, 0);
    bar->addWidget(m_ledConnection, 0);
    bar->addWidget(new QLabel(QStringLiteral(" rx "), this), 0);
    bar->addWidget(m_ledRx, 0);
    bar->addWidget(new QLabel(QStringLiteral(" tx "), this), 0);
    bar->addWidget(m_ledTx, 0);

    connect(m_pbConnect, &QPushButton::clicked, this, &MainWindow::slot_pbConnectBoard_clicked);
    connect(m_pbRescan, &QPushButton::clicked, this, &MainWindow::slot_Rescan);
    // Connected after the combo box has been filled: adding the first item changes the current
    // index, which would otherwise call the speed slot during construction.
    connect(m_cbSpeed, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::slot_ChangeConenctionSpeed);
}

// Replaces the whole list. The first port then becomes the current one, so an earlier selection is
// not kept; with an empty list currentPort returns an empty string.
void MainWindow::setPortList(const QStringList& ports)
{
    m_cbPorts->clear();
    m_cbPorts->insertItems(0, ports);
}

// Read back from the combo box, the only store of the list here, so it includes a port that
// slot_connected had to insert.
QStringList MainWindow::portList() const
{
    QStringList ports;
    for (int i = 0; i < m_cbPorts->count(); ++i)
        ports.append(m_cbPorts->itemText(i));
    return ports;
}

QString MainWindow::currentPort() const
{
    return m_cbPorts->currentText();
}

unsigned int MainWindow::connectionSpeed() const
{
    // Gives 115200 or 2304000 for the two entries, and 0 if no entry is selected.
    return m_cbSpeed->currentData(Qt::UserRole).toUInt();
}

// The text and style stay until the next call or until slot_disconnected clears both.
void MainWindow::setConnectionStatus(const QString& text, const QString& styleSheet)
{
    m_labelStatus->setStyleSheet(styleSheet);
    m_labelStatus->setText(text);
}

void MainWindow::addStatusWidget(QWidget* widget)
{
    // Placed after the widgets from createStatusBar. It is not a permanent widget, so temporary
    // messages, such as the status tips of the workspace entries, can cover it.
    statusBar()->addWidget(widget, 0);
}

// ---------------------------------------------------------------- applets

QWidget* MainWindow::activeApplet() const
{
    // The MDI area keeps a hidden sub-window as its active one; a window the
    // user cannot see is not the one being worked in.
    QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
    // Null when there is no visible sub-window. MainApp::saveWorkspace compares this pointer with
    // its applets to put the active one first, so it must be the inner widget and not the
    // sub-window frame.
    return sub && !sub->isHidden() ? sub->widget() : nullptr;
}

// Creates the applet's window and lists its action in the Application menu, so it can be chosen
// there only while connected. If createWindow returns something other than an MDI sub-window, just
// the menu entry is added.
void MainWindow::addApplet(Applet* applet)
{
    if (!applet)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(applet->createWindow(Applet::MdiSubWindow, this)))
        m_mdiArea->addSubWindow(sub, Qt::WindowFlags());
    m_applicationMenu->addAction(applet->action());
}

// The window docks at the right edge. Its action goes into the Service menu, which stays enabled
// without a connection.
void MainWindow::addDockApplet(Applet* applet)
{
    if (!applet)
        return;
    if (auto* dock = qobject_cast<QDockWidget*>(applet->createWindow(Applet::DockWidget, this)))
        addDockWidget(Qt::RightDockWidgetArea, dock);
    m_serviceMenu->addAction(applet->action());
}

// Differs from addApplet only in the menu: an entry under Service can be chosen while
// disconnected.
void MainWindow::addServiceApplet(Applet* applet)
{
    if (!applet)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(applet->createWindow(Applet::MdiSubWindow, this)))
        m_mdiArea->addSubWindow(sub, Qt::WindowFlags());
    m_serviceMenu->addAction(applet->action());
}

// The slot must be text made with the SLOT() macro, since the connection is by string. A misspelt
// slot therefore shows up as a warning at run time, not as a compile error.
void MainWindow::addHelpAction(const QString& name, QObject* receiver, const char* slot)
{
    if (!receiver || name.isEmpty())
        return;
    QAction* action = m_helpMenu->addAction(QIcon(QStringLiteral(":/buttons/py_ref")), name);
    connect(action, SIGNAL(triggered()), receiver, slot);
    action->setShortcut(QKeySequence());
}

// ---------------------------------------------------------------- connection

void MainWindow::slot_pbConnectBoard_clicked()
{
    MainApp* core = MainApp::instance();
    if (core->isConnected()) {
        // Saved before the connection is closed, the same order as in closeEvent, so the file
        // records the windows as they stood while connected. The next slot_connected restores
        // them.
        saveWindowState();
        core->closeConnection();
        return;
    }
    const QString port = m_cbPorts->currentText();
    // The disabled button keeps a second click from starting another open. It stays disabled until
    // slot_connected or slot_disconnected enables it.
    m_pbConnect->setText(QStringLiteral("Connecting..."));
    m_pbConnect->setEnabled(false);
    m_cbPorts->setEnabled(false);
    if (!core->openPort(port))
        core->criticalBox(QStringLiteral("Can't connect"), QMessageBox::Ok);
}

void MainWindow::slot_connected(QString port_name)
{
    m_pbConnect->setEnabled(true);
    m_pbConnect->setText(QStringLiteral("Disconnect"));
    {
        // The button looks pressed for as long as the connection lasts. The blocker keeps
        // setChecked from emitting toggled for a change the user did not make.
        const QSignalBlocker block(m_pbConnect);
        m_pbConnect->setCheckable(true);
        m_pbConnect->setChecked(true);
    }
    m_applicationMenu->setEnabled(true);

    m_cbPorts->setEnabled(false);
    {
        const QSignalBlocker block(m_cbPorts);
        int index = -1;
        for (int i = 0; i < m_cbPorts->count(); ++i) {
            if (m_cbPorts->itemText(i) == port_name) {
                index = i;
                break;
            }
        }
        // The connection may be on a port the list does not hold. With COM3 and COM4 listed and
        // COM7 connected, the list becomes COM7, COM3, COM4 and index 0 is selected.
        if (index < 0) {
            m_cbPorts->insertItem(0, port_name);
            index = 0;
        }
        m_cbPorts->setCurrentIndex(index);
    }
    m_ledConnection->setCurrentState(1);
    m_pbRescan->setEnabled(false);
    m_firmwareAction->setEnabled(true);
    // Done on each connect: this moves, shows and hides the applet windows as the state file says.
    loadWindowState();
}

void MainWindow::slot_disconnected()
{
    // Removes the status text and its style together, so no message about the ended connection
    // stays behind.
    m_labelStatus->setStyleSheet(QString());
    m_labelStatus->setText(QString());
    m_pbConnect->setEnabled(true);
    m_pbConnect->setText(QStringLiteral("Connect"));
    {
        const QSignalBlocker block(m_pbConnect);
        m_pbConnect->setCheckable(false);
        m_pbConnect->setChecked(false);
    }
    m_applicationMenu->setEnabled(false);
    m_cbPorts->setEnabled(true);
    m_ledConnection->setCurrentState(0);
    m_pbRescan->setEnabled(true);
    if (MainApp::instance()->controllerVersion() == 1)
        m_firmwareAction->setEnabled(false);
}

// Changes only the button. It stays disabled with this text until slot_connected or
// slot_disconnected sets it again.
void MainWindow::showReconnecting()
{
    m_pbConnect->setText(QStringLiteral("reconnect..."));
    m_pbConnect->setEnabled(false);
}

void MainWindow::slot_Rescan()
{
    // Override cursors form a stack: this call must be matched by exactly one restore, so any
    // return added in between has to restore the cursor too.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_cbPorts->clear();
    MainApp::instance()->scanPorts();
    QApplication::restoreOverrideCursor();
}

void MainWindow::slot_ChangeConenctionSpeed()
{
    // A new speed is applied to an existing link at once. Without one the choice just stays in the
    // combo box, where connectionSpeed finds it.
    if (ControlBoard* link = MainApp::instance()->controlBoard())
        link->setBaudrate(int(connectionSpeed()));
}

// ---------------------------------------------------------------- LEDs

void MainWindow::slot_ActivityRx_LED()
{
    // Only switches the LED on; slot_supress_led turns it gray again. However many packets arrive
    // between two ticks, the LED is cleared once.
    m_ledRx->setCurrentState(1);
}

void MainWindow::slot_ActivityTx_LED()
{
    m_ledTx->setCurrentState(1);
}

void MainWindow::slot_Connection_LED(bool on)
{
    m_ledConnection->setCurrentState(on ? 1 : 0);
}

void MainWindow::slot_supress_led()
{
    // One LED per tick: heavy traffic costs no more than this timer.
    ++m_ledTicks;
    // Odd ticks clear tx and even ticks clear rx: tick 1 is tx, tick 2 is rx. An LED that is
    // already gray is left alone, so an idle link causes no state changes.
    MySwitch* led = (m_ledTicks % 2 != 0) ? m_ledTx : m_ledRx;
    if (led->currentValue() != 0)
        led->setCurrentState(0);
}

void MainWindow::slot_stream(bool on)
{
    // Calls must alternate: the label text and LED state found at the start are what the end puts
    // back. A second start in a row would save "Stream..." and red as the state to restore.
    // Restoring also relies on currentValue returning the number that setCurrentState takes.
    if (on) {
        m_savedConnectionText = m_labelConnection->text();
        m_savedConnectionLed = m_ledConnection->currentValue();
        m_labelConnection->setText(QStringLiteral("Stream..."));
        m_ledConnection->setCurrentState(2);
    } else {
        m_labelConnection->setText(m_savedConnectionText);
        m_ledConnection->setCurrentState(m_savedConnectionLed);
    }
}

// ---------------------------------------------------------------- service entries

void MainWindow::slot_UpdateLabrigSoftware()
{
    MainApp::instance()->updateSoftware();
}

void MainWindow::slot_UpdateFirmware()
{
    MainApp::instance()->updateFirmware();
}

void MainWindow::slot_restartPipe()
{
    LocalServer* server = LocalServer::instance();
    // The running server is shut down before the new start. The restart button in the About box
    // leads here.
    server->shutdown();
    server->start();
}

void MainWindow::slot_pbDontSleep(bool on)
{
    if (on) {
        // The request is made at once and then repeated by slot_timeout every 200,000 ms, that is
        // every 3 minutes 20 seconds.
        m_keepAwakeTimer.start(200000);
        MainApp::instance()->keepAwake(true);
    } else {
        // The timer stops before the request is withdrawn, so no later tick can renew it.
        m_keepAwakeTimer.stop();
        MainApp::instance()->keepAwake(false);
    }
}

void MainWindow::slot_pbDontUpdateUI(bool on)
{
    dontUpdateUi = on;
}

void MainWindow::slot_timeout()
{
    MainApp::instance()->keepAwake(true);
}

void MainWindow::slot_AboutApp()
{
    QDialog box(nullptr);
    box.setWindowTitle(QStringLiteral("About"));
    auto* grid = new QGridLayout(&box);
    // The places are numbered by argument, not by position: %4, the version, appears before %2.
    // All four values are filled in by one call, so a percent sign inside one of them is not taken
    // for another place.
    auto* info = new QLabel(QStringLiteral("<p>PROJECT:<b>%1</b></p><p>VERSION<b> %4</b> from:<b>%2</b></p><p>COMPILATION:<font color=blue> %3</color></p>")
                                .arg(chipName, QStringLiteral("Mon Jun 19 11:34:32 2018"),
                                     buildDate() + QStringLiteral("  ") + buildTime(),
                                     QString::fromLatin1(programVersion)),
                            &box);
    grid->addWidget(info, 1, 1, 1, 2);
    auto* pipe = new QLabel(QStringLiteral("Pipe:%1").arg(LocalServer::instance()->pipeName()), &box);
    grid->addWidget(pipe, 2, 1, 1, 1);
    auto* restart = new QPushButton(QStringLiteral("restart"), &box);
    connect(restart, &QPushButton::clicked, this, &MainWindow::slot_restartPipe);
    grid->addWidget(restart, 2, 2, 1, 1);

    // Each program shows the change list of its own.
    QFile changes(ProgramProfile::current().changeList);
    // If the change list cannot be opened, the box appears without it.
    if (changes.open(QIODevice::ReadOnly)) {
        QByteArray bytes = changes.readAll();
        // The text ends at the first NUL byte; whatever follows is not shown.
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        auto* text = new QTextEdit(&box);
        text->setFixedSize(400, 500);
        text->setText(QString::fromLatin1(bytes));
        // Rows 1 and 2 are in use, so rowCount() is 3 and the text lands in a new row below them.
        grid->addWidget(text, grid->rowCount(), 1, 1, grid->columnCount());
    }
    box.setModal(true);
    box.exec();
}

// ---------------------------------------------------------------- events

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    bool handled = false;
    // Qt also delivers key presses to the QWindow behind a widget. That object is not a widget, so
    // it passes here and the press is not handled twice.
    if (event->type() == QEvent::KeyPress && watched && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key press travels from its receiver up through the parents and
        // passes this filter at every step: act on its first receiver only.
        auto* widget = static_cast<QWidget*>(watched);
        // The address alone does not identify a press, since a later event can occupy the same
        // memory. The timestamp must match too, and this widget must be an ancestor of the last
        // receiver. A key that a line edit ignores comes again with its parent as the widget, and
        // counts as propagated.
        const bool propagated = key == m_lastKeyEvent && key->timestamp() == m_lastKeyTimestamp
                                && m_lastKeyReceiver && m_lastKeyReceiver != widget
                                && widget->isAncestorOf(m_lastKeyReceiver);
        // Only the Ctrl bit is tested, so Ctrl+Shift+digit qualifies as well if the key still
        // arrives as a digit.
        if (!propagated && (key->modifiers() & Qt::ControlModifier)
            && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
            // Set before anything is looked up: the digit is swallowed even when no applet has
            // this shortcut or only the message box appears.
            handled = true;
            MainApp* core = MainApp::instance();
            if (core->isConnected()) {
                if (Applet* applet = core->appletByShortcut(key->key())) {
                    applet->showWindow();
                    // Only an MDI sub-window can be made the active one; an applet in a dock is
                    // just shown.
                    if (auto* sub = qobject_cast<QMdiSubWindow*>(applet->container()))
                        m_mdiArea->setActiveSubWindow(sub);
                }
            } else {
                QMessageBox::information(nullptr, QString(), QStringLiteral("Connect board before window open."),
                                         QMessageBox::Ok);
            }
        }
        // Noted after the handling: keys pressed inside the box must not
        // make this press look new when it goes on to the parents.
        m_lastKeyEvent = key;
        m_lastKeyTimestamp = key->timestamp();
        m_lastKeyReceiver = widget;
    }
    // A window shortcut is not also typed into the focused widget: here
    // Ctrl+digit carries the digit as text, and a focused combo box would
    // select its entry starting with that digit (the half-bridge group, say).
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMessageBox box(nullptr);
    box.setText(QStringLiteral("Close application?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Yes) {
        MainApp* core = MainApp::instance();
        // The window state is saved only while connected. After a disconnect the button has
        // already saved it, so nothing is written a second time.
        if (core->isConnected()) {
            saveWindowState();
            core->closeConnection();
        }
        QCoreApplication::quit();
    }
    // Ignored after either answer: on Cancel the window stays open, and after Yes the end is left
    // to quit() rather than to the closing of this window.
    event->ignore();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    m_contextMenu->exec(event->globalPos());
}

// ---------------------------------------------------------------- window-state file

QString MainWindow::windowStateFileName()
{
    // A relative name, so the file lies in the working directory, one for each chipName. The error
    // messages turn it into an absolute path to show where that is.
    return chipName + QStringLiteral(".state");
}

void MainWindow::saveWindowState()
{
    saveWindowState(MainApp::instance()->applets());
}

void MainWindow::loadWindowState()
{
    loadWindowState(MainApp::instance()->applets());
}

void MainWindow::saveWindowState(const QList<Applet*>& applets)
{
    if (ProgramProfile::current().windowStateDebugLines)
        qDebug().noquote() << "Start saving workspace...";
    QByteArray buffer;
    for (Applet* applet : applets) {
        if (!applet)
            continue;
        QWidget* box = applet->container();
        const QRect geometry = box ? box->geometry() : QRect();
        // Writes one line per applet, for example
        // "Applet:Console,x=10,y=20,width=300,height=200,opened=1". The pattern in loadWindowState
        // must match this format, so change both together. An applet without a container is
        // written with zeros for position and size.
        buffer += QStringLiteral("Applet:%1,x=%2,y=%3,width=%4,height=%5,opened=%6\n")
                      .arg(applet->name())
                      .arg(geometry.left())
                      .arg(geometry.top())
                      .arg(geometry.width())
                      .arg(geometry.height())
                      .arg(applet->isOpened() ? 1 : 0)
                      .toLatin1();
    }
    // Written whole or not at all: on a full disk the last good state stays.
    QString why;
    if (!WholeFileWriter::write(windowStateFileName(), buffer, &why))
        MainApp::instance()->logFileError(QStringLiteral("Window state %1 not saved: %2")
                                              .arg(QFileInfo(windowStateFileName()).absoluteFilePath(), why));
}

void MainWindow::loadWindowState(const QList<Applet*>& applets)
{
    if (ProgramProfile::current().windowStateDebugLines)
        qDebug().noquote() << "Start loading saved workspace...";
    // Finds entries anywhere in the text and passes over what does not match, for example a number
    // with a minus sign. The Unicode option lets \w accept accented letters, which the Latin-1
    // file can hold in a name.
    static const QRegularExpression pattern(
        QStringLiteral("Applet:(\\w+),x=(\\d+),y=(\\d+),width=(\\d+),height=(\\d+),opened=(\\d+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Only a regular file is read, within its limit; a missing one leaves the
    // windows as they are, quietly.
    QByteArray bytes;
    QString why;
    const RegularFileReader::Result read =
        RegularFileReader::read(windowStateFileName(), MaxWindowStateBytes, &bytes, &why);
    if (read != RegularFileReader::Read) {
        if (read != RegularFileReader::NotFound)
            MainApp::instance()->logFileError(QStringLiteral("Window state %1 not loaded: %2")
                                                  .arg(QFileInfo(windowStateFileName()).absoluteFilePath(), why));
        return;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromLatin1(bytes);
    const bool keepBoardOpen = ProgramProfile::current().keepBoardWindowOpen;

    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        Applet* applet = nullptr;
        // The first applet with this name is taken, and an entry naming no present applet is
        // skipped. If the file names an applet twice, both entries are applied in order and the
        // later one wins.
        for (Applet* candidate : applets) {
            if (candidate && candidate->name() == name) {
                applet = candidate;
                break;
            }
        }
        if (!applet)
            continue;
        // A number too long for an int reads as 0.
        const int x = match.captured(2).toInt(nullptr, 10);
        const int y = match.captured(3).toInt(nullptr, 10);
        const int width = match.captured(4).toInt(nullptr, 10);
        const int height = match.captured(5).toInt(nullptr, 10);
        const int opened = match.captured(6).toInt(nullptr, 10);
        if (QWidget* box = applet->container())
            box->setGeometry(reachableGeometry(box, x, y, width, height));
        // Only the value 1 opens the window; any other number hides it. The position was set just
        // before, so the window appears in its final place.
        if (opened == 1)
            applet->showWindow();
        else
            applet->hideWindow();
        // Must follow the hiding above, which it undoes: with keepBoardOpen set, an applet whose
        // name contains "Board" and that was saved with opened=0 ends up shown.
        if (keepBoardOpen && name.contains(QStringLiteral("Board")) && opened == 0)
            applet->showWindow();
    }
}

// Returns the stored rectangle unchanged if it can be used, otherwise moved and shrunk into the
// MDI area. Without a known area it only keeps the edges within int range. loadWindowState passes
// no negative numbers, because its pattern accepts digits only.
QRect MainWindow::reachableGeometry(const QWidget* box, int x, int y, int width, int height)
{
    // The edges are worked out in 64 bits: a width of 2,000,000,000 at a
    // position of 2,000,000,000 does not fit an int.
    const qint64 right = qint64(x) + width;
    const qint64 bottom = qint64(y) + height;
    // A sub-window lives in its MDI area's viewport: that is what the user
    // can see and reach with the mouse.
    const auto* sub = qobject_cast<const QMdiSubWindow*>(box);
    // Null for a dock or any other container that is not an MDI sub-window. The area is then empty
    // and the branch below returns, so the code after it can use sub without a test.
    const QWidget* viewport = sub && sub->mdiArea() ? sub->mdiArea()->viewport() : nullptr;
    const QRect area = viewport ? viewport->rect() : QRect();
    if (area.isEmpty()) {
        // With x and width both 2,000,000,000 the right edge would be 4,000,000,000, so the width
        // is cut to 2,147,483,647 - 2,000,000,000 = 147,483,647.
        const int most = std::numeric_limits<int>::max();
        return QRect(x, y, right > most ? most - x : width, bottom > most ? most - y : height);
    }
    // The title bar, with its buttons at the right end, is how the window is
    // moved and closed: it must lie wholly in view, and the window can be no
    // larger than the area.
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.titleBarFlags = sub->windowFlags();
    const int titleBar = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub)
                         + sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1: in an area 800 wide,
    // x=500 with width 300 just fits. Downwards only the title bar must be in view: in an area 600
    // high, y=500 with a 30-pixel title bar fits even if the window reaches further down.
    const bool fits = x >= area.left() && y >= area.top() && right <= area.right() + 1
                      && qint64(y) + titleBar <= area.bottom() + 1 && width <= area.width()
                      && height <= area.height();
    if (fits)
        return QRect(x, y, width, height);
    // Brought back into the area, whole, at no more than its size.
    const int w = qMin(width, area.width());
    const int h = qMin(height, area.height());
    // The size is limited first, so each upper bound is no smaller than its lower one, as qBound
    // requires. In an 800 by 600 area, a 300 by 200 window stored at 700,590 comes back at
    // 500,400.
    return QRect(qBound(area.left(), x, area.right() + 1 - w), qBound(area.top(), y, area.bottom() + 1 - h), w, h);
}

// ---------------------------------------------------------------- placement

void placeMainWindow(QWidget* window)
{
    if (!window)
        return;
    // Without a primary screen both values stay 0 and the window goes to the top, y = 0.
    int desktopHeight = 0;
    int top = 0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        desktopHeight = screen->virtualGeometry().height();
        top = screen->availableVirtualGeometry().top();
    }
    // A tall window would start above the screen, with its title and menu bar
    // out of reach: its top edge stays on the screen.
    const int y = qMax(top, (desktopHeight - 1) / 2 - window->geometry().height());
    // The formula puts the bottom edge at about half the desktop height: with 1080 and a window
    // 400 high, y is 539 - 400 = 139. At 800 high it would be -261, so the top limit is used
    // instead. The desktop height spans all screens.
    window->move(200, y);
}
