// The main window inside a running core (mock-up connection): status bar,
// menus, LEDs, connection displays, Ctrl+digit shortcuts, the close question,
// the workspace menu and the window-state file.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QScreen>
#include <QTextEdit>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QMutex>
#include <QtTest>

#include <functional>

#include "support/FailingSync.h"
#include "support/FileFaults.h"
#include "applet/Applet.h"
#include "controller/ControlBoard.h"
#include "controls/MySwitch.h"
#include "shell/Globals.h"
#include "shell/LocalServer.h"
#include "shell/Logs.h"
#include "shell/LogText.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"
#include "shell/MdiArea.h"
#include "platform/ProgramProfile.h"

using CustomControls::MySwitch;

namespace {

// A chip window with nothing in it but its name and size.
class PlainApplet : public Applet
{
public:
    explicit PlainApplet(const QString& name)
    {
        // Object name and title are the same word, so the menus, the window-state lines and the
        // tests can all be compared with one text.
        setObjectName(name);
        setWindowTitle(name);
        resize(240, 120);
    }
    // Set-up has to succeed, because MainApp::init() fails as soon as a chip window's set-up does,
    // and initTestCase could not go on.
    bool init() override { return true; }
};

// Presses a button of every modal box that comes, as a user would, and records its text.
class BoxAnswerer : public QObject
{
public:
    // Create it before the action that opens a box: the action blocks inside the box's own event
    // loop, and this timer keeps firing there. It stops answering when it goes out of scope, so
    // its life should cover just the boxes meant for it.
    explicit BoxAnswerer(QMessageBox::StandardButton button, bool byKey = false)
        : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, byKey] {
            // With no modal widget, or one that is not a message box, the cast gives null and the
            // tick does nothing; other dialogs are left to the test.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Every box is answered, so a box too many shows as a failure, not a hang.
            texts.append(box->text());
            // Text and title are taken before the button closes the box, and both lists grow
            // together, so the same index belongs to the same box.
            titles.append(box->windowTitle());
            // Return presses the box's default button, so m_button plays no part in this mode. In
            // the other mode a box without the wanted button is rejected, which still closes it.
            if (byKey)
                QTest::keyClick(box, Qt::Key_Return);
            else if (QAbstractButton* b = box->button(m_button))
                b->click();
            else
                box->reject();
        });
        m_timer.start(20);
    }
    QStringList texts;
    QStringList titles;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

// The debug lines of the process while a piece of code runs.
QStringList debugLinesOf(const std::function<void()>& run)
{
    // Other threads may write messages meanwhile.
    static QMutex guard;
    // The message handler is a plain function pointer and its lambda can capture nothing, so the
    // target list has to be reachable through a static. Calls of debugLinesOf must therefore not
    // be nested.
    static QStringList* lines = nullptr;
    QStringList captured;
    lines = &captured;
    // While this handler is installed messages are not passed on to the previous one; debug lines
    // are collected and other kinds are dropped.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            const QMutexLocker lock(&guard);
            // The null check covers a handler call on another thread that started before the old
            // handler was put back and gets the lock only after the list was let go.
            if (type == QtDebugMsg && lines)
                lines->append(text);
        });
    // The lock is not held here: the handler takes it on this same thread, and QMutex is not
    // recursive, so the first debug line would block forever.
    run();
    qInstallMessageHandler(previous);
    const QMutexLocker lock(&guard);
    // The pointer leads to a local variable, so it is cleared under the lock before the function
    // returns.
    lines = nullptr;
    return captured;
}

} // namespace

// One core, one main window and two chip windows serve the whole class. Qt Test runs the slots in
// the order declared, so a test that changes shared state puts it back or leaves it to cleanup(),
// which ends the connection after each test. Port lists, speed, LED timer and file permissions are
// restored by the tests themselves.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void windowTitleAndMenus();
    void statusBarOrderAndTexts();
    void speedList();
    void ledsFollowTraffic();
    void ledTimerSwitchesOneLedPerTick();
    void streamDisplay();
    void streamEndWithoutStart();
    void connectionStatusAndReconnecting();
    void noRefreshEntry();
    void portListAndRescan();
    void shortcutWhileDisconnectedAsks();
    void workspaceEntries();
    void watermark();
    void connectAndDisconnectWithTheButton();
    void failedConnectionGivesTheButtonBack();
    void shortcutsWhileConnected_data();
    void shortcutsWhileConnected();
    void shortcutLeavesFocusedComboAlone();
    void connectedShowsUnknownPortFirst();
    void loadWindowState_data();
    void loadWindowState();
    void saveWindowStateRoundTrip();
    void saveWindowStateNegativeCoordinates();
    void saveWindowStateEmptyListAndUnwritable();
    void windowStateSaveFails_data();
    void windowStateSaveFails();
    void loadWindowStateBringsBackIntoView_data();
    void loadWindowStateBringsBackIntoView();
    void windowStateTraceLines();
    void aboutBox();
    void contextMenuIsEmpty();
    void placement();
    void closeCancelled();
    void closeConfirmedWhileConnected();   // last: it leaves the program quitting

private:
    void connectMockup();
    QList<QWidget*> statusWidgetsLeftToRight() const;
    void resetApplets();

    QTemporaryDir workDir;
    QTemporaryDir portDir;
    MainApp* core = nullptr;
    MainWindow* window = nullptr;
    // Both pointers are filled by the profile's factory functions while core->init() runs and are
    // null before that.
    PlainApplet* spi = nullptr;
    PlainApplet* board = nullptr;
};

void MainWindowTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(portDir.isValid());
    // The window-state file has a relative name, so the working folder decides where it lies. This
    // keeps it in a folder that is removed at the end.
    QVERIFY(QDir::setCurrent(workDir.path()));
    // The folder is empty, so a port scan finds no device whatever is plugged into the machine.
    // The variable is set before the core starts.
    qputenv("KDR_PORT_DIR", portDir.path().toLocal8Bit());
    // The pipe's socket goes to the temporary directory: keep it private.
    qputenv("TMPDIR", workDir.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", workDir.path().toLocal8Bit());
    chipName = QStringLiteral("KDR3318");

    // Only the two factory functions are replaced; the remaining profile, with its name and
    // limits, is the real one of the first program.
    ProgramProfile profile = ProgramProfile::kdr3318();
    profile.createSpiRaw = [this] { spi = new PlainApplet("SpiRaw"); return spi; };
    profile.createBoard = [this] { board = new PlainApplet("Board"); return board; };
    core = MainApp::instance();
    mainApp = core;
    // The profile has to be in place before init(), which calls its factories to make the chip
    // windows.
    core->setProfile(profile);
    QVERIFY(core->init());
    core->start();
    window = core->mainWindow();
    QVERIFY(window);
    QVERIFY(spi && board);
    // Later tests click, grab pixels and read positions, which needs a window that is really on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void MainWindowTest::cleanup()
{
    // This runs after each test, also after a failed one, so a test that stops early does not hand
    // an open connection to the next.
    if (core->isConnected()) {
        core->closeConnection();
        QTRY_VERIFY(!core->isConnected());
    }
    // The button changes back a little after the core reports the end of the link, so it is waited
    // for separately.
    QTRY_COMPARE(window->connectButton()->text(), QString("Connect"));
}

void MainWindowTest::connectMockup()
{
    // If the entry were not in the list, findText would give -1 and clear the selection; the
    // comparison below catches that before a click.
    window->portComboBox()->setCurrentIndex(window->portComboBox()->findText("mockup"));
    QCOMPARE(window->currentPort(), QString("mockup"));
    // Connecting to the mock-up shows one box. The answerer has to exist before the click, or the
    // box would wait for a user.
    BoxAnswerer answer(QMessageBox::Ok);
    QTest::mouseClick(window->connectButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->connectButton()->text(), QString("Disconnect"), 5000);
    QVERIFY(core->isConnected());
    // Exactly one box: a second question would have been answered as well and shows up only in
    // this count.
    QCOMPARE(answer.texts.size(), 1);
}

QList<QWidget*> MainWindowTest::statusWidgetsLeftToRight() const
{
    QList<QWidget*> widgets;
    // Only direct children are taken, since the combo boxes and other widgets have child widgets
    // of their own that are not entries of the bar.
    for (QWidget* w : window->statusBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The size grip is also a direct child of the status bar, but Qt puts it there, so it is
        // left out of the order.
        if (w->isVisible() && w->parentWidget() == window->statusBar() && !qobject_cast<QSizeGrip*>(w))
            widgets.append(w);
    }
    // findChildren follows the object tree and not the screen, so the list is sorted by the left
    // edge.
    std::sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return widgets;
}

void MainWindowTest::resetApplets()
{
    for (PlainApplet* applet : {spi, board}) {
        applet->hideWindow();
        // This rectangle is the mark for "not touched": tests that load a state file expect
        // exactly 1, 2, 250, 150 for a window the file must leave alone. It is set on the
        // container, whose position counts within the MDI area.
        applet->container()->setGeometry(QRect(1, 2, 250, 150));
    }
}

void MainWindowTest::windowTitleAndMenus()
{
    // The pattern matches the form of the compiler's date and time stamp. That date pads a day
    // below 10 with a blank, hence the class that takes a blank or a digit.
    QVERIFY(QRegularExpression(R"(^\[KDR3318\] 00\.0002 from [A-Z][a-z]{2} [ \d]\d \d{4},\d\d:\d\d:\d\d$)")
                .match(window->windowTitle()).hasMatch());
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus.append(action->text());
    QCOMPARE(menus, (QStringList{"&Service", "&Application", "&Config", "&Help"}));
    // The chip windows are offered only with a connection; connectAndDisconnectWithTheButton
    // checks the other half.
    QVERIFY(!window->applicationMenu()->isEnabled());

    QStringList service;
    for (QAction* action : window->serviceMenu()->actions())
        service.append(action->text());
    QCOMPARE(service, (QStringList{"About", "Update Firmware", "Don't update UI", "Logs"}));
    QVERIFY(window->noRefreshAction()->isCheckable());
    QVERIFY(!window->noRefreshAction()->isChecked());
    QVERIFY(window->firmwareAction()->isEnabled());
    // The entry is the log window's own action, the same object and not a copy, so its check mark
    // follows the window.
    QCOMPARE(window->serviceMenu()->actions().last(), logsApplet->action());
    // The log window is docked at the right, hidden until the user opens it.
    QCOMPARE(window->dockWidgetArea(logsApplet->dockWindow), Qt::RightDockWidgetArea);
    QVERIFY(!logsApplet->dockWindow->isVisible());
    QVERIFY(!logsApplet->action()->isChecked());
    // Triggered twice, the action opens and closes the window, which also leaves it hidden for the
    // tests that follow.
    logsApplet->action()->trigger();
    QVERIFY(logsApplet->dockWindow->isVisible());
    QVERIFY(logsApplet->action()->isChecked());
    logsApplet->action()->trigger();
    QVERIFY(!logsApplet->dockWindow->isVisible());

    QStringList config;
    for (QAction* action : window->configMenu()->actions())
        config.append(action->isSeparator() ? QString("|") : action->text());
    // Only the first three entries are fixed. Workspace files found in the folders come after the
    // separator and are tested in workspaceEntries.
    QCOMPARE(config.mid(0, 3), (QStringList{"&Save config", "&Load config", "|"}));

    QStringList applications;
    for (QAction* action : window->applicationMenu()->actions())
        applications.append(action->text());
    QCOMPARE(applications, (QStringList{"SpiRaw", "Board"}));

    QStringList help;
    for (QAction* action : window->helpMenu()->actions())
        help.append(action->text());
    QCOMPARE(help, (QStringList{"MainApp", "SpiRaw", "Board"}));
    // An entry without a name or without a receiver is refused; the count below stays at the three
    // entries listed above.
    window->addHelpAction(QString(), core, SLOT(slot_showHelp()));
    window->addHelpAction("Nobody", nullptr, SLOT(slot_showHelp()));
    QCOMPARE(window->helpMenu()->actions().size(), 3);

    QVERIFY(qobject_cast<MdiArea*>(window->centralWidget()));
    QCOMPARE(window->mdiArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(window->mdiArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Both chip windows are in the area from the start, hidden, and are only shown later.
    QCOMPARE(window->mdiArea()->subWindowList().size(), 2);
}

void MainWindowTest::statusBarOrderAndTexts()
{
    const QList<QWidget*> widgets = statusWidgetsLeftToRight();
    QCOMPARE(widgets.size(), 13);
    QCOMPARE(widgets.at(0), window->connectButton());
    QCOMPARE(widgets.at(1), window->portComboBox());
    QCOMPARE(widgets.at(2), window->rescanButton());
    QCOMPARE(widgets.at(3), window->speedComboBox());
    QCOMPARE(widgets.at(4), window->statusLabel());
    QCOMPARE(widgets.at(5), window->connectionLabel());
    QCOMPARE(widgets.at(6), window->connectionLed());
    QCOMPARE(qobject_cast<QLabel*>(widgets.at(7))->text(), QString(" rx "));
    QCOMPARE(widgets.at(8), window->rxLed());
    QCOMPARE(qobject_cast<QLabel*>(widgets.at(9))->text(), QString(" tx "));
    QCOMPARE(widgets.at(10), window->txLed());
    QCOMPARE(widgets.at(11), logsApplet->hornButton());
    QCOMPARE(widgets.at(12), logsApplet->statusLabel());

    QCOMPARE(window->connectButton()->text(), QString("Connect"));
    // The button can be checked only while connected, when a pressed look marks the open link.
    QVERIFY(!window->connectButton()->isCheckable());
    QCOMPARE(window->connectButton()->size(), QSize(100, 20));
    QCOMPARE(window->portComboBox()->size(), QSize(150, 20));
    QCOMPARE(window->speedComboBox()->size(), QSize(100, 20));
    QCOMPARE(window->rescanButton()->size(), QSize(20, 20));
    QVERIFY(window->rescanButton()->text().isEmpty());
    QVERIFY(window->rescanButton()->isEnabled());
    QCOMPARE(window->statusLabel()->width(), 250);
    QVERIFY(window->statusLabel()->wordWrap());
    QCOMPARE(window->connectionLabel()->text(), QString("Connection"));
    // The three LEDs share one set of values: 0 is dark, 1 is lit and 2 is used by the connection
    // LED for a running stream.
    for (MySwitch* led : {window->connectionLed(), window->rxLed(), window->txLed()}) {
        QCOMPARE(led->size(), QSize(20, 20));
        QVERIFY(led->isReadOnly());
        QCOMPARE(led->stateCount(), 3);
        QCOMPARE(led->currentValue(), 0);
        QCOMPARE(led->state(2).value, 2);
    }
    QCOMPARE(window->rxLed()->state(0).name, QString("1"));
    QVERIFY(window->txLed()->state(0).name.isEmpty());
}

void MainWindowTest::speedList()
{
    QComboBox* speed = window->speedComboBox();
    QCOMPARE(speed->count(), 2);
    QCOMPARE(speed->itemText(0), QString("Normal"));
    // The entry's text is only a label; the baud rate sits in its user data, which is where a
    // change of the labels would not disturb it.
    QCOMPARE(speed->itemData(0, Qt::UserRole).toInt(), 115200);
    QCOMPARE(speed->itemText(1), QString("Turbo"));
    QCOMPARE(speed->itemData(1, Qt::UserRole).toInt(), 2304000);
    QCOMPARE(window->connectionSpeed(), 115200u);
    speed->setCurrentIndex(1);
    QCOMPARE(window->connectionSpeed(), 2304000u);
    QCOMPARE(core->controlBoard()->baudrate(), 2304000);   // recorded for the next link
    // Back to the first entry, because the window is shared and later connections would otherwise
    // start with the other speed.
    speed->setCurrentIndex(0);
    QCOMPARE(core->controlBoard()->baudrate(), 115200);
    QVERIFY(speed->isEnabled());
}

void MainWindowTest::ledsFollowTraffic()
{
    QElapsedTimer clock;
    clock.start();
    // The test emits the board's signals itself in place of real traffic. The LEDs are compared
    // straight afterwards, so the slots must have run within the emit.
    emit core->controlBoard()->signal_rx();
    emit core->controlBoard()->signal_tx();
    QCOMPARE(window->rxLed()->currentValue(), 1);
    QCOMPARE(window->txLed()->currentValue(), 1);
    // The sum is 0 only when both LEDs are dark. If the first tick comes 30 ms after the signals,
    // one LED goes out at about 30 ms and the other at about 130 ms.
    QTRY_COMPARE_WITH_TIMEOUT(window->rxLed()->currentValue() + window->txLed()->currentValue(), 0, 2000);
    // The free-running timer turns one LED off per tick, so two lit LEDs need
    // two ticks: at least one whole interval, less the timer's coarseness.
    QVERIFY2(clock.elapsed() >= 80, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(window->ledTimer()->interval(), 100);
    QVERIFY(window->ledTimer()->isActive());
}

void MainWindowTest::ledTimerSwitchesOneLedPerTick()
{
    // With the timer stopped, ticks come only from the direct calls below and can be counted.
    window->ledTimer()->stop();
    window->slot_ActivityRx_LED();
    window->slot_ActivityTx_LED();
    window->slot_supress_led();
    QCOMPARE(window->rxLed()->currentValue() + window->txLed()->currentValue(), 1);
    // Which LED has its turn depends on how many ticks ran before, so the test notes it instead of
    // assuming it.
    const bool txFirst = window->txLed()->currentValue() == 0;
    window->slot_supress_led();
    QCOMPARE(window->rxLed()->currentValue() + window->txLed()->currentValue(), 0);
    // The ticks alternate: light both again, the same LED goes first.
    window->slot_ActivityRx_LED();
    window->slot_ActivityTx_LED();
    window->slot_supress_led();
    // Two ticks bring the turn back to where it was, so the same LED has to go out first again.
    QCOMPARE(window->txLed()->currentValue() == 0, txFirst);
    window->slot_supress_led();
    // A tick on a dark LED changes nothing.
    window->slot_ActivityTx_LED();
    // Two calls, so that each LED has had its turn whichever one comes first.
    window->slot_supress_led();
    window->slot_supress_led();
    QCOMPARE(window->txLed()->currentValue(), 0);
    // The connection LED shows a state and not traffic, so the ticks leave it alone.
    QCOMPARE(window->connectionLed()->currentValue(), 0);
    // The shared window needs its timer again, with the same interval as before.
    window->ledTimer()->start(100);
}

void MainWindowTest::streamDisplay()
{
    // The LED is lit first so that the end of the stream has something to bring back: it goes from
    // 1 to 2 and returns to 1.
    window->slot_Connection_LED(true);
    emit core->controlBoard()->signal_stream(true);
    QCOMPARE(window->connectionLabel()->text(), QString("Stream..."));
    QCOMPARE(window->connectionLed()->currentValue(), 2);
    emit core->controlBoard()->signal_stream(false);
    QCOMPARE(window->connectionLabel()->text(), QString("Connection"));
    QCOMPARE(window->connectionLed()->currentValue(), 1);
    window->slot_Connection_LED(false);
    QCOMPARE(window->connectionLed()->currentValue(), 0);
}

void MainWindowTest::streamEndWithoutStart()
{
    // A window of its own is used, so the blank label does not stay behind in the shared one.
    MainWindow fresh;
    fresh.slot_Connection_LED(true);
    // The end of a stream shows what was remembered at its start. With no start the remembered
    // text is empty and the value 0, so even the LED lit one line earlier goes dark.
    fresh.slot_stream(false);
    QVERIFY(fresh.connectionLabel()->text().isEmpty());
    QCOMPARE(fresh.connectionLed()->currentValue(), 0);
}

void MainWindowTest::connectionStatusAndReconnecting()
{
    window->setConnectionStatus("KDR3318 42 (1.0)", "color:red;");
    QCOMPARE(window->statusLabel()->text(), QString("KDR3318 42 (1.0)"));
    QCOMPARE(window->statusLabel()->styleSheet(), QString("color:red;"));
    // While the link is being rebuilt the button is disabled and cannot be clicked;
    // slot_disconnected() makes it usable again.
    window->showReconnecting();
    QCOMPARE(window->connectButton()->text(), QString("reconnect..."));
    QVERIFY(!window->connectButton()->isEnabled());
    window->slot_disconnected();
    QCOMPARE(window->connectButton()->text(), QString("Connect"));
    QVERIFY(window->connectButton()->isEnabled());
    QVERIFY(window->statusLabel()->text().isEmpty());
    // Text and style are cleared together, or an empty label would keep the colours of the last
    // controller.
    QVERIFY(window->statusLabel()->styleSheet().isEmpty());
}

void MainWindowTest::noRefreshEntry()
{
    QVERIFY(!dontUpdateUi);
    window->noRefreshAction()->trigger();
    QVERIFY(dontUpdateUi);
    // The second trigger also resets the global flag, which is shared by the whole process.
    window->noRefreshAction()->trigger();
    QVERIFY(!dontUpdateUi);
}

void MainWindowTest::portListAndRescan()
{
    window->setPortList({"COM3", "COM12", "mockup"});
    QCOMPARE(window->portList(), (QStringList{"COM3", "COM12", "mockup"}));
    // Filling the list selects its first entry.
    QCOMPARE(window->currentPort(), QString("COM3"));
    QTest::mouseClick(window->rescanButton(), Qt::LeftButton);
    // Nothing answers in the empty port directory: only the pseudo ports remain.
    QCOMPARE(window->portList(), (QStringList{"mockup", "script"}));
    // The override cursor is null when none is set, so a wait cursor left behind by the scan would
    // show here.
    QVERIFY(!QApplication::overrideCursor());
}

void MainWindowTest::shortcutWhileDisconnectedAsks()
{
    // The edit sits inside a chip window, so its keys do not go to the main window directly; the
    // shortcut has to be noticed all the same.
    auto* edit = new QLineEdit(board);
    edit->show();
    int keysSeen = 0;
    struct Spy : QObject {
        int* seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // QTest presses the Control key itself first; count the others.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Control)
                ++*seen;
            // False lets the event go on to the edit, so the spy only counts and changes nothing.
            return false;
        }
    } spy;
    spy.seen = &keysSeen;
    edit->installEventFilter(&spy);
    {
        // Each block has its own answerer, which ends with the block; two of them alive together
        // would both look at the same box.
        BoxAnswerer answer(QMessageBox::Ok);
        QTest::keyClick(edit, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(answer.texts, QStringList{"Connect board before window open."});
        QCOMPARE(answer.titles, QStringList{QString()});
    }
    // A count of 0 means that the key was taken before the edit's own event filters ran. The plain
    // A further down shows that the spy does count.
    QCOMPARE(keysSeen, 0);   // the shortcut is not typed into the edit
    QVERIFY(board->container()->isHidden());
    {
        // Answered from the keyboard, the box still comes once per press,
        // though the press goes on to the edit's parents afterwards.
        BoxAnswerer answer(QMessageBox::Ok, true);
        QTest::keyClick(edit, Qt::Key_5, Qt::ControlModifier);
        // A repeated box would open in this time and be recorded, since the answerer looks every
        // 20 ms.
        QTest::qWait(50);
        QCOMPARE(answer.texts, QStringList{"Connect board before window open."});
    }
    QCOMPARE(keysSeen, 0);
    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(keysSeen, 1);
    {
        // Every press asks again; letters and keys without Control do not.
        BoxAnswerer answer(QMessageBox::Ok);
        // Only two chip windows exist, yet Ctrl+0 asks, as Ctrl+5 did above: without a connection
        // the digit is not checked against the windows first.
        QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_1);
        QCOMPARE(answer.texts.size(), 1);
    }
    // The board lives on for the other tests, so the extra child is removed here.
    delete edit;
}

void MainWindowTest::workspaceEntries()
{
    QTemporaryDir first;
    QTemporaryDir second;
    for (const QString& dir : {first.path(), second.path()}) {
        // The same file name in two folders has to give two entries; only their tips tell them
        // apart.
        QFile one(dir + "/Setup.labrig");
        QVERIFY(one.open(QIODevice::WriteOnly));
    }
    // This name has the ending in the middle and in capitals, but ends in .txt, so it must not be
    // listed.
    QFile other(first.path() + "/alpha.LABRIG.txt");
    QVERIFY(other.open(QIODevice::WriteOnly));
    QFile beta(first.path() + "/beta.labrig");
    QVERIFY(beta.open(QIODevice::WriteOnly));
    // This folder is never added with addConfigPath(); its file is listed because it is the
    // current folder.
    QFile here(workDir.path() + "/Here.labrig");
    QVERIFY(here.open(QIODevice::WriteOnly));
    core->addConfigPath(first.path());
    // A folder that does not exist adds no entries and does not stop the folders after it.
    core->addConfigPath(workDir.path() + "/missing");
    core->addConfigPath(second.path());
    window->refreshConfigMenu();
    window->refreshConfigMenu();   // rebuilding replaces the entries

    QStringList texts;
    QStringList tips;
    for (QAction* action : window->workspaceActions()) {
        texts.append(action->text());
        tips.append(action->toolTip());
        QVERIFY(window->configMenu()->actions().contains(action));
    }
    // The current folder comes first, then the added ones in the order they were added. Within a
    // folder the case of letters is ignored: by character codes Setup would come before beta.
    QCOMPARE(texts, (QStringList{"Here", "beta", "Setup", "Setup"}));
    QCOMPARE(tips, (QStringList{QDir::currentPath(), first.path(), first.path(), second.path()}));
    QCOMPARE(window->workspaceActions().at(3)->statusTip(),
             QString("Configuration file Setup.labrig located %1").arg(second.path()));
    // Three fixed entries and four workspace entries; had the second rebuild only added to the
    // menu, there would be more.
    QCOMPARE(window->configMenu()->actions().size(), 3 + 4);
    // The temporary folders clean up after themselves, but this file lies in the working folder
    // that all tests share.
    QFile::remove(workDir.path() + "/Here.labrig");
}

void MainWindowTest::watermark()
{
    QCOMPARE(MdiArea::watermarkText(), QString("KDR3318"));
    // The area paints on its viewport, so the picture is taken from there.
    const QImage image = window->mdiArea()->viewport()->grab().toImage();
    bool gray = false;
    // Every second pixel in both directions is looked at, and both loops end at the first hit. One
    // pixel of the exact gray is enough, because smoothed letter edges have other shades.
    for (int y = 0; y < image.height() && !gray; y += 2) {
        for (int x = 0; x < image.width() && !gray; x += 2)
            gray = QColor(image.pixel(x, y)) == QColor(167, 167, 167);
    }
    QVERIFY(gray);
}

void MainWindowTest::connectAndDisconnectWithTheButton()
{
    // With the old file gone, the file found at the end must come from this disconnect.
    QFile::remove(MainWindow::windowStateFileName());
    connectMockup();
    QVERIFY(window->connectButton()->isCheckable());
    QVERIFY(window->connectButton()->isChecked());
    QVERIFY(window->connectButton()->isEnabled());
    QVERIFY(window->applicationMenu()->isEnabled());
    // The port choice and the rescan button are locked while the link is open and are released by
    // the disconnect below.
    QVERIFY(!window->portComboBox()->isEnabled());
    QCOMPARE(window->currentPort(), QString("mockup"));
    QCOMPARE(window->connectionLed()->currentValue(), 1);
    QVERIFY(!window->rescanButton()->isEnabled());
    QVERIFY(window->firmwareAction()->isEnabled());
    QCOMPARE(window->statusLabel()->text(), QString("!!! SIMULATION !!!"));

    QTest::mouseClick(window->connectButton(), Qt::LeftButton);
    QTRY_COMPARE(window->connectButton()->text(), QString("Connect"));
    QVERIFY(!core->isConnected());
    QVERIFY(!window->connectButton()->isCheckable());
    QVERIFY(!window->applicationMenu()->isEnabled());
    QVERIFY(window->portComboBox()->isEnabled());
    QVERIFY(window->rescanButton()->isEnabled());
    QCOMPARE(window->connectionLed()->currentValue(), 0);
    QVERIFY(window->statusLabel()->text().isEmpty());
    // The button's disconnect wrote the window-state file first.
    QFile state(MainWindow::windowStateFileName());
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = state.readAll().split('\n');
    // Each line ends with a line feed, so two lines split into three pieces with an empty one at
    // the end.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("Applet:SpiRaw,x="));
    QVERIFY(lines.at(1).startsWith("Applet:Board,x="));
    QVERIFY(lines.at(2).isEmpty());
}

void MainWindowTest::failedConnectionGivesTheButtonBack()
{
    // No device answers for COM5 in the empty port folder, so the attempt must fail.
    window->setPortList({"COM5", "mockup"});
    QCOMPARE(window->currentPort(), QString("COM5"));
    BoxAnswerer answer(QMessageBox::Ok);
    QTest::mouseClick(window->connectButton(), Qt::LeftButton);
    // The attempt ends some time after the click, so the box is waited for. The answerer closes
    // it, and only then can the button return to its first state.
    QTRY_COMPARE(answer.texts, QStringList{"Can't connect"});
    QCOMPARE(answer.titles, QStringList{"KDR3318"});
    QTRY_COMPARE(window->connectButton()->text(), QString("Connect"));
    QVERIFY(window->connectButton()->isEnabled());
    QVERIFY(window->portComboBox()->isEnabled());
    QVERIFY(!core->isConnected());
    // The made-up list is replaced by a real scan, so that later tests find the mock-up in its
    // usual place.
    window->slot_Rescan();
}

void MainWindowTest::shortcutsWhileConnected_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << "SpiRaw";
    // Shift and Alt beside Control make no difference; the digit alone selects the window.
    QTest::newRow("Ctrl+Shift+2") << int(Qt::Key_2) << int(Qt::ControlModifier | Qt::ShiftModifier) << "Board";
    QTest::newRow("Ctrl+Alt+1") << int(Qt::Key_1) << int(Qt::ControlModifier | Qt::AltModifier) << "SpiRaw";
    // There are only two chip windows. When connected, a digit without a window is ignored without
    // any question.
    QTest::newRow("Ctrl+3 has no window") << int(Qt::Key_3) << int(Qt::ControlModifier) << "";
    QTest::newRow("Ctrl+Q is no digit") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "";
    QTest::newRow("2 without Control") << int(Qt::Key_2) << int(Qt::NoModifier) << "";
}

void MainWindowTest::shortcutsWhileConnected()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opened);
    QFile::remove(MainWindow::windowStateFileName());
    connectMockup();
    // The reset comes after the connection, so whatever connecting did to the windows is undone
    // before the key is pressed.
    resetApplets();
    BoxAnswerer answer(QMessageBox::Ok);
    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::qWait(50);
    QVERIFY(answer.texts.isEmpty());
    // In rows with an empty name both comparisons expect a hidden window, so they also prove that
    // nothing opened.
    QCOMPARE(spi->container()->isVisible(), opened == "SpiRaw");
    QCOMPARE(board->container()->isVisible(), opened == "Board");
    if (!opened.isEmpty()) {
        Applet* applet = opened == "SpiRaw" ? static_cast<Applet*>(spi) : board;
        // The area knows the container and activeApplet() the widget inside it; both have to point
        // at the window just opened.
        QCOMPARE(window->mdiArea()->activeSubWindow(), applet->container());
        QCOMPARE(window->activeApplet(), static_cast<QWidget*>(applet));
        QVERIFY(applet->action()->isChecked());
    }
}

void MainWindowTest::shortcutLeavesFocusedComboAlone()
{
    // A combo box whose entries start with digits, like the board's
    // half-bridge group, keeps its entry when Ctrl+digit opens a window.
    QFile::remove(MainWindow::windowStateFileName());
    connectMockup();
    resetApplets();
    auto* combo = new QComboBox(board);
    // A combo box searches its entries by the typed character, so a 1 that reached it would jump
    // to the second entry.
    combo->addItems({"0. HB[6:1]", "1. HB[12:7]"});
    board->showWindow();
    combo->show();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_1, Qt::ControlModifier);
    QTest::qWait(20);
    // The entry stays at 0 while the chip window opens: the key did its work without reaching the
    // combo box.
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(spi->container()->isVisible());
    QTest::keyClick(combo, Qt::Key_1);   // without Control the digit still selects
    QCOMPARE(combo->currentIndex(), 1);
    delete combo;
}

void MainWindowTest::connectedShowsUnknownPortFirst()
{
    window->setPortList({"COM3", "mockup"});
    // The slot is called directly, with no link behind it. A port missing from the list is put in
    // front and selected.
    window->slot_connected("COM9");
    QCOMPARE(window->portList(), (QStringList{"COM9", "COM3", "mockup"}));
    QCOMPARE(window->currentPort(), QString("COM9"));
    // A port already in the list is only selected; the list neither grows nor changes its order.
    window->slot_connected("COM3");
    QCOMPARE(window->portList(), (QStringList{"COM9", "COM3", "mockup"}));
    QCOMPARE(window->currentPort(), QString("COM3"));
    // The display goes back to disconnected and the scan restores the real list, since no link was
    // opened that cleanup() could end.
    window->slot_disconnected();
    window->slot_Rescan();
}

void MainWindowTest::loadWindowState_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRect>("spiGeometry");
    QTest::addColumn<bool>("spiOpen");
    QTest::addColumn<QRect>("boardGeometry");
    QTest::addColumn<bool>("boardOpen");

    // The same rectangle that resetApplets() sets; in these rows it means the file did not reach
    // that window.
    const QRect untouched(1, 2, 250, 150);
    // An array and not a pointer, so that sizeof counts past the zero byte in the middle; the row
    // below subtracts 1 for the closing zero.
    static const char withNul[] =
        "Applet:SpiRaw,x=10,y=20,width=300,height=200,opened=1\n\0Applet:Board,x=1,y=1,width=300,height=200,opened=1\n";
    QTest::newRow("one line")
        << QByteArray("Applet:SpiRaw,x=10,y=20,width=300,height=200,opened=1\n")
        << QRect(10, 20, 300, 200) << true << untouched << false;
    // The board is treated differently: 0 opens it as well, while the row with two lines shows
    // that 0 hides SpiRaw.
    QTest::newRow("board opened=0 is shown anyway")
        << QByteArray("Applet:Board,x=5,y=6,width=270,height=180,opened=0\n")
        << untouched << false << QRect(5, 6, 270, 180) << true;
    // The value 2 is the one that keeps the board closed, although its geometry is still applied.
    QTest::newRow("opened=2 hides, also a board")
        << QByteArray("Applet:SpiRaw,x=3,y=3,width=260,height=160,opened=2\nApplet:Board,x=4,y=4,width=260,height=160,opened=2\n")
        << QRect(3, 3, 260, 160) << false << QRect(4, 4, 260, 160) << false;
    // The line is ignored as a whole, not just the one coordinate, so neither the size nor the
    // opened state is taken.
    QTest::newRow("negative coordinate does not match")
        << QByteArray("Applet:SpiRaw,x=-5,y=20,width=300,height=200,opened=1\n")
        << untouched << false << untouched << false;
    QTest::newRow("two lines for one applet: the last decides")
        << QByteArray("Applet:SpiRaw,x=10,y=10,width=300,height=200,opened=1\nApplet:SpiRaw,x=30,y=40,width=260,height=170,opened=0\n")
        << QRect(30, 40, 260, 170) << false << untouched << false;
    QTest::newRow("unknown applet skipped, others apply")
        << QByteArray("Applet:Nobody,x=1,y=1,width=9,height=9,opened=1\nApplet:Board,x=7,y=8,width=280,height=190,opened=1\n")
        << untouched << false << QRect(7, 8, 280, 190) << true;
    QTest::newRow("last line without line end is read")
        << QByteArray("Applet:SpiRaw,x=11,y=12,width=301,height=201,opened=1")
        << QRect(11, 12, 301, 201) << true << untouched << false;
    // A match may begin anywhere in the text, even behind other words on the line, and the
    // carriage return after the last value does no harm.
    QTest::newRow("any order, text between, CRLF")
        << QByteArray("# saved\r\nApplet:Board,x=1,y=2,width=300,height=150,opened=1\r\njunk Applet:SpiRaw,x=2,y=3,width=300,height=150,opened=1\r\n")
        << QRect(2, 3, 300, 150) << true << QRect(1, 2, 300, 150) << true;
    // The value does not fit an int and becomes 0, but the line still counts and its other numbers
    // are applied.
    QTest::newRow("number too long reads as 0")
        << QByteArray("Applet:SpiRaw,x=99999999999,y=7,width=300,height=200,opened=1\n")
        << QRect(0, 7, 300, 200) << true << untouched << false;
    QTest::newRow("a zero byte ends the text")
        << QByteArray(withNul, sizeof(withNul) - 1)
        << QRect(10, 20, 300, 200) << true << untouched << false;
    QTest::newRow("name with a minus does not match")
        << QByteArray("Applet:Spi-Raw,x=10,y=20,width=300,height=200,opened=1\n")
        << untouched << false << untouched << false;
    QTest::newRow("names are case-sensitive")
        << QByteArray("Applet:spiraw,x=10,y=20,width=300,height=200,opened=1\napplet:Board,x=1,y=1,width=300,height=200,opened=1\n")
        << untouched << false << untouched << false;
    QTest::newRow("empty file") << QByteArray() << untouched << false << untouched << false;
}

void MainWindowTest::loadWindowState()
{
    QFETCH(QByteArray, file);
    QFETCH(QRect, spiGeometry);
    QFETCH(bool, spiOpen);
    QFETCH(QRect, boardGeometry);
    QFETCH(bool, boardOpen);

    resetApplets();
    QFile state(MainWindow::windowStateFileName());
    // The file is not opened in text mode, so zero bytes and line ends reach the disk exactly as
    // the row gives them.
    QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    state.write(file);
    // Closing writes out what is still buffered; loading before that could see an incomplete file.
    state.close();

    window->loadWindowState();
    QCOMPARE(spi->container()->geometry(), spiGeometry);
    QCOMPARE(spi->isOpened(), spiOpen);
    // The check mark in the menu has to follow the window also when the file opens it, not only
    // after a click.
    QCOMPARE(spi->action()->isChecked(), spiOpen);
    QCOMPARE(board->container()->geometry(), boardGeometry);
    QCOMPARE(board->isOpened(), boardOpen);
}

void MainWindowTest::saveWindowStateRoundTrip()
{
    resetApplets();
    spi->container()->setGeometry(QRect(12, 34, 280, 160));
    spi->showWindow();
    board->container()->setGeometry(QRect(50, 60, 300, 170));
    window->saveWindowState();
    QFile state(MainWindow::windowStateFileName());
    QVERIFY(state.open(QIODevice::ReadOnly));
    // The whole file is compared, which fixes the order of the fields, the order of the windows
    // and the final line feed.
    QCOMPARE(state.readAll(), QByteArray("Applet:SpiRaw,x=12,y=34,width=280,height=160,opened=1\n"
                                         "Applet:Board,x=50,y=60,width=300,height=170,opened=0\n"));
    state.close();

    // Without this reset the windows would already stand where the file puts them, and loading
    // would prove nothing.
    resetApplets();
    window->loadWindowState();
    QCOMPARE(spi->container()->geometry(), QRect(12, 34, 280, 160));
    QVERIFY(spi->isOpened());
    QCOMPARE(board->container()->geometry(), QRect(50, 60, 300, 170));
    QVERIFY(board->isOpened());   // a board window comes back open
}

void MainWindowTest::saveWindowStateNegativeCoordinates()
{
    resetApplets();
    spi->container()->setGeometry(QRect(-20, -5, 280, 160));
    spi->showWindow();
    window->saveWindowState();
    QFile state(MainWindow::windowStateFileName());
    QVERIFY(state.open(QIODevice::ReadOnly));
    // Saving writes negative numbers as they are, for a window pushed past the upper left edge.
    QVERIFY(state.readAll().startsWith("Applet:SpiRaw,x=-20,y=-5,width=280,height=160,opened=1\n"));
    state.close();

    // A third position, different from both the saved one and the reset one, shows that the load
    // left the window alone: the negative numbers do not match when read back.
    spi->container()->setGeometry(QRect(8, 9, 270, 150));
    spi->hideWindow();
    window->loadWindowState();
    QCOMPARE(spi->container()->geometry(), QRect(8, 9, 270, 150));
    QVERIFY(!spi->isOpened());
}

void MainWindowTest::saveWindowStateEmptyListAndUnwritable()
{
    // An empty list still writes the file, so the lines of an earlier save do not survive.
    window->saveWindowState(QList<Applet*>());
    QFile state(MainWindow::windowStateFileName());
    QVERIFY(state.exists());
    QCOMPARE(state.size(), 0);

    // A folder in the file's place: nothing is written or applied, and each
    // of the two says so in one red line.
    QVERIFY(state.remove());
    QVERIFY(QDir().mkdir(MainWindow::windowStateFileName()));
    resetApplets();
    const QString shown = QFileInfo(MainWindow::windowStateFileName()).absoluteFilePath();
    // Each record holds the kind of the message first and its text second.
    QSignalSpy lines(core, &MainApp::signal_log);
    window->saveWindowState();
    window->loadWindowState();
    QCOMPARE(spi->container()->geometry(), QRect(1, 2, 250, 150));
    QVERIFY(QFileInfo(MainWindow::windowStateFileName()).isDir());
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.at(0).at(0).toInt(), int(LogError));
    // Only the beginning is compared, since the reason after the colon comes from the failed
    // operation; the load message below is fixed and compared in full.
    QVERIFY2(lines.at(0).at(1).toString().startsWith(
                 QStringLiteral("<font color=red>Window state %1 not saved: ").arg(shown)),
             qPrintable(lines.at(0).at(1).toString()));
    QCOMPARE(lines.at(1).at(0).toInt(), int(LogError));
    QCOMPARE(lines.at(1).at(1).toString(),
             QStringLiteral("<font color=red>Window state %1 not loaded: not a regular file</font>").arg(shown));
    QVERIFY(QDir().rmdir(MainWindow::windowStateFileName()));
    // The two messages above are dropped, so the count of 0 below speaks for the missing file
    // alone.
    lines.clear();
    window->loadWindowState();   // a missing file leaves the windows alone, quietly
    QVERIFY(!spi->isOpened());
    QCOMPARE(lines.count(), 0);
}

void MainWindowTest::windowStateSaveFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("disk full") << "limit";
    QTest::newRow("read-only file") << "file";
    QTest::newRow("read-only folder") << "folder";
    QTest::newRow("sync fails") << "sync";
}

void MainWindowTest::windowStateSaveFails()
{
    QFETCH(QString, how);
    // The permission bits do not hold root back, so these two rows could not produce a failure.
    if ((how == QLatin1String("file") || how == QLatin1String("folder")) && ::geteuid() == 0)
        QSKIP("root writes into every folder and over every file");
    const QByteArray old("Applet:SpiRaw,x=12,y=34,width=280,height=160,opened=1\n"
                         "Applet:Board,x=50,y=60,width=300,height=170,opened=0\n");
    // A good earlier file is written first; the point of each row is that a failed save leaves it
    // as it was.
    QVERIFY(writeBytes(MainWindow::windowStateFileName(), old));
    resetApplets();
    QSignalSpy lines(core, &MainApp::signal_log);
    if (how == QLatin1String("limit")) {
        // Many lines, so that the file stops short of them at the limit.
        const QList<Applet*> many(3000, spi);
        // One line here has 52 bytes, so 3000 of them need about 156000, far beyond the limit. The
        // limit object lives only in this branch and is gone before the file is read back.
        const FileSizeLimit limit(4096);
        window->saveWindowState(many);
    } else if (how == QLatin1String("sync")) {
        const FailingSync failing(workDir.path());
        window->saveWindowState();
    } else if (how == QLatin1String("file")) {
        // The folder stays writable, so a new file could be moved over this one without regard to
        // its permission. The save is expected to respect the read-only mark all the same.
        QVERIFY(QFile::setPermissions(MainWindow::windowStateFileName(), QFileDevice::ReadOwner));
        window->saveWindowState();
        QFile::setPermissions(MainWindow::windowStateFileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        const QFileDevice::Permissions before = QFile::permissions(workDir.path());
        // Without write permission on the folder no new file can be made beside the old one,
        // although the old one itself may be written. The permissions are restored right after the
        // save.
        QVERIFY(QFile::setPermissions(workDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        window->saveWindowState();
        QFile::setPermissions(workDir.path(), before);
    }
    // Byte for byte the earlier content: neither emptied nor partly overwritten.
    QCOMPARE(fileBytes(MainWindow::windowStateFileName()), old);
    const QString text = QStringLiteral("Window state %1 not saved: ")
                             .arg(QFileInfo(MainWindow::windowStateFileName()).absoluteFilePath());
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toInt(), int(LogError));
    QVERIFY(lines.at(0).at(1).toString().startsWith(QStringLiteral("<font color=red>") + text));
    // The same message has to reach the log window, where the font tag has become formatting and
    // is not part of the plain text.
    QVERIFY(logsApplet->logText()->toPlainText().contains(text));
    // Nothing half-written beside it.
    QCOMPARE(QDir(workDir.path()).entryList({QStringLiteral("*.state*"), QStringLiteral(".*state*")},
                                            QDir::Files | QDir::Hidden),
             QStringList{MainWindow::windowStateFileName()});
}

namespace {

// "N", "W", "H", "W-N", "H-N" or "H+N", with W and H the area's width and height.
qint64 areaValue(const QString& text, const QSize& area)
{
    // The parts are an optional base letter, an optional sign and the digits. In an area 800 wide,
    // "W-300" gives 800 - 300 = 500, while "300" has no letter and counts from 0.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^([WH]?)([+-]?)(\\d*)$")).match(text);
    if (!m.hasMatch())
        return -1;
    const int base = m.captured(1) == QLatin1String("W") ? area.width()
                     : m.captured(1) == QLatin1String("H") ? area.height() : 0;
    // A lone "W" has no digits and adds nothing. The sum is kept in 64 bits, because a row may use
    // the largest int.
    const qint64 n = m.captured(3).isEmpty() ? 0 : m.captured(3).toLongLong();
    return m.captured(2) == QLatin1String("-") ? base - n : base + n;
}

QRect areaRect(const QStringList& values, const QSize& area)
{
    // A list that is too short gives an empty text, which matches the pattern and counts as 0.
    return QRect(int(areaValue(values.value(0), area)), int(areaValue(values.value(1), area)),
                 int(areaValue(values.value(2), area)), int(areaValue(values.value(3), area)));
}

} // namespace

void MainWindowTest::loadWindowStateBringsBackIntoView_data()
{
    // Left, top, width and height: as stored, and as applied.
    QTest::addColumn<QString>("applet");
    // The values stay text because the size of the area is known only when the test runs;
    // areaValue() turns them into numbers there.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("applied");
    using L = QStringList;

    QTest::newRow("far out of view: moved back, size kept")
        << "SpiRaw" << L{"30000", "30000", "300", "200"} << L{"W-300", "H-200", "300", "200"};
    QTest::newRow("huge size: bounded to the area")
        << "Board" << L{"0", "0", "2000000000", "2000000000"} << L{"0", "0", "W", "H"};
    // Left edge plus width is 4294967294 here, which overflows an int, so the row also checks how
    // the limits are calculated.
    QTest::newRow("largest numbers an int holds")
        << "Board" << L{"2147483647", "2147483647", "2147483647", "2147483647"} << L{"0", "0", "W", "H"};
    // The size is cut to the area first; a window as large as the area then fits only at 0, 0,
    // however far out it was stored.
    QTest::newRow("huge size far out of view")
        << "Board" << L{"30000", "30000", "2000000000", "2000000000"} << L{"0", "0", "W", "H"};
    // The window fits but sticks out by 10 on the right, so it is moved to 0 and keeps its width.
    QTest::newRow("close button beyond the right edge")
        << "SpiRaw" << L{"10", "20", "W", "100"} << L{"0", "20", "W", "100"};
    // Only 5 pixels of the title bar would show. The window moves up until its whole height of 150
    // fits, not just until the title bar is visible.
    QTest::newRow("title bar below the bottom edge")
        << "SpiRaw" << L{"10", "H-5", "200", "150"} << L{"10", "H-150", "200", "150"};
    // Each direction is handled by itself: the height is cut and the top goes to 0, while the left
    // edge stays at 5.
    QTest::newRow("taller than the area")
        << "SpiRaw" << L{"5", "5", "200", "H+100"} << L{"5", "0", "200", "H"};
    // The right edge falls exactly on W, which still counts as inside.
    QTest::newRow("right edge on the area's edge: as stored")
        << "SpiRaw" << L{"W-300", "5", "300", "200"} << L{"W-300", "5", "300", "200"};
    QTest::newRow("the whole area: as stored") << "Board" << L{"0", "0", "W", "H"} << L{"0", "0", "W", "H"};
    // The window reaches 90 below the area, but its title bar can still be grabbed, so the user's
    // placement is kept.
    QTest::newRow("lower part below the area, title bar in view: as stored")
        << "SpiRaw" << L{"5", "H-60", "200", "150"} << L{"5", "H-60", "200", "150"};
}

void MainWindowTest::loadWindowStateBringsBackIntoView()
{
    QFETCH(QString, applet);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, applied);
    resetApplets();
    // The area as the user sees it, with no scroll bars left from a window before.
    QWidget* viewport = window->mdiArea()->viewport();
    // A visible scroll bar takes space from the viewport, and the area measured below would then
    // be too small.
    QTRY_VERIFY(!window->mdiArea()->horizontalScrollBar()->isVisible()
                && !window->mdiArea()->verticalScrollBar()->isVisible());
    const QSize area = viewport->size();
    // The rows subtract up to 300 from the width and 200 from the height; in a smaller area the
    // expected places would turn negative or need other corrections.
    QVERIFY2(area.width() >= 400 && area.height() >= 250, qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));

    // Each later arg() call fills the lowest marker still left, so the four stored values land in
    // x, y, width and height in that order.
    QString line = QStringLiteral("Applet:%1,x=%2,y=%3,width=%4,height=%5,opened=1\n").arg(applet);
    for (const QString& value : stored)
        line = line.arg(areaValue(value, area));
    QVERIFY(writeBytes(MainWindow::windowStateFileName(), line.toLatin1()));
    window->loadWindowState();
    PlainApplet* target = applet == QLatin1String("SpiRaw") ? spi : board;
    PlainApplet* other = target == spi ? board : spi;
    QCOMPARE(target->container()->geometry(), areaRect(applied, area));
    QVERIFY(target->isOpened());
    // Its title bar, close button included, is within reach.
    QVERIFY(QRect(QPoint(0, 0), area).contains(QRect(target->container()->geometry().topLeft(),
                                                     QSize(target->container()->width(), 20))));
    // The file names one window only, so the other one has to stay where the reset put it.
    QCOMPARE(other->container()->geometry(), QRect(1, 2, 250, 150));
}

void MainWindowTest::windowStateTraceLines()
{
    resetApplets();
    // The list is compared as a whole, so an additional debug line would fail as well as a missing
    // one.
    QCOMPARE(debugLinesOf([this] { window->saveWindowState(); }),
             QStringList{"Start saving workspace..."});
    QCOMPARE(debugLinesOf([this] { window->loadWindowState(); }),
             QStringList{"Start loading saved workspace..."});
    // The lines come also when the file cannot be opened.
    QVERIFY(QFile::remove(MainWindow::windowStateFileName()));
    QCOMPARE(debugLinesOf([this] { window->loadWindowState(); }),
             QStringList{"Start loading saved workspace..."});
}

void MainWindowTest::aboutBox()
{
    QAction* about = window->serviceMenu()->actions().first();
    QCOMPARE(about->text(), QString("About"));
    QStringList labels;
    QString changes;
    QSize editSize;
    bool restarted = false;
    bool seen = false;
    QTimer timer;
    // The action blocks until its dialog is closed, so the dialog is inspected from this timer,
    // which runs inside the dialog's own event loop.
    connect(&timer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // One visit is enough; without the stop the timer would go on looking for dialogs after
        // this one.
        timer.stop();
        seen = box->windowTitle() == "About";
        for (QLabel* label : box->findChildren<QLabel*>())
            labels.append(label->text());
        if (auto* edit = box->findChild<QTextEdit*>()) {
            // Text and size are copied while the dialog is open, because its widgets may not exist
            // once it has closed.
            changes = edit->toPlainText();
            editSize = edit->size();
        }
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == "restart") {
                // The restart happens with the dialog still open; its effect is checked at the end
                // with a real client.
                button->click();
                restarted = true;
            }
        }
        box->close();
    });
    timer.start(20);
    about->trigger();
    QVERIFY(seen);
    QVERIFY(restarted);
    QCOMPARE(labels.size(), 2);
    // The comparison stops before the compilation time, which differs from build to build.
    QVERIFY(labels.at(0).startsWith("<p>PROJECT:<b>KDR3318</b></p><p>VERSION<b> 00.0002</b> from:<b>Mon Jun 19 11:34:32 2018</b></p><p>COMPILATION:<font color=blue> "));
    QCOMPARE(labels.at(1), QString("Pipe:%1").arg(LocalServer::instance()->pipeName()));
    // The first program's own change list.
    QFile resource(":/project/changes.txt");
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QCOMPARE(changes, QString::fromLatin1(resource.readAll()));
    QVERIFY(changes.startsWith("KDR3318 - changes\n"));
    QVERIFY(!changes.contains("KDR3317B"));
    QCOMPARE(editSize, QSize(400, 500));

    // The pipe server listens again after its restart.
    QLocalSocket client;
    // A connection that succeeds shows the server accepting clients again under the same name,
    // which its state alone would not prove.
    client.connectToServer(LocalServer::instance()->pipeName());
    QVERIFY(client.waitForConnected(2000));
}

void MainWindowTest::contextMenuIsEmpty()
{
    bool ended = false;
    QTimer::singleShot(3000, this, [&] {
        if (!ended && QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
    // sendEvent() returns only when the event has been handled, so a menu with its own event loop
    // would hold the test at this line.
    QApplication::sendEvent(window, &event);
    ended = true;
    QVERIFY(!QApplication::activePopupWidget());
}

void MainWindowTest::placement()
{
    QWidget probe;
    probe.resize(300, 120);
    placeMainWindow(&probe);
    const int desktop = QGuiApplication::primaryScreen()->virtualGeometry().height();
    // The lower edge is placed at half the height of the desktop: with a height of 1080 the top is
    // 539 - 120 = 419.
    QCOMPARE(probe.pos(), QPoint(200, (desktop - 1) / 2 - 120));
    // A window taller than half the screen keeps its top edge on the screen.
    probe.resize(300, 4000);
    placeMainWindow(&probe);
    // The same sum would give a top edge far above the screen for a height of 4000, so the upper
    // limit of the usable area takes over.
    QCOMPARE(probe.pos(), QPoint(200, QGuiApplication::primaryScreen()->availableVirtualGeometry().top()));
    // A null window is accepted and ignored; the test only needs the call to return.
    placeMainWindow(nullptr);
}

void MainWindowTest::closeCancelled()
{
    BoxAnswerer answer(QMessageBox::Cancel);
    // close() gives false when the window refuses the close event, which is how the cancelled
    // question becomes visible to the caller.
    QVERIFY(!window->close());
    QCOMPARE(answer.texts, QStringList{"Close application?"});
    QCOMPARE(answer.titles, QStringList{QString()});
    QVERIFY(window->isVisible());
}

void MainWindowTest::closeConfirmedWhileConnected()
{
    QFile::remove(MainWindow::windowStateFileName());
    connectMockup();
    resetApplets();
    // Only the board is opened, so the line checked at the end must say opened=1 for it.
    board->showWindow();
    BoxAnswerer answer(QMessageBox::Yes);
    // It starts as true so that the later check for false can pass only if the call below has
    // really run.
    bool closed = true;
    // The close is queued to run inside exec(): a request to quit made before the event loop
    // starts would have no effect on it.
    QTimer::singleShot(0, window, [&] { closed = window->close(); });
    // If the program does not quit by itself, this ends the loop after ten seconds with 7, and the
    // comparison with 0 fails instead of hanging.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);   // the program quits
    QVERIFY(!closed);                        // but the window refused its close event
    QCOMPARE(answer.texts, QStringList{"Close application?"});
    QTRY_VERIFY(!core->isConnected());
    QFile state(MainWindow::windowStateFileName());
    QVERIFY(state.open(QIODevice::ReadOnly));
    // Closing saves the window state too. The board is the second line; with a shorter file
    // value(1) gives an empty array and the comparison fails cleanly.
    QCOMPARE(state.readAll().split('\n').value(1), QByteArray("Applet:Board,x=1,y=2,width=250,height=150,opened=1"));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
