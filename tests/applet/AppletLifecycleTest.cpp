// Set-up, the model-change road to the hardware, the window containers and
// their menu actions, suspend and resume.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "applet/AppletFixture.h"
#include "applet/AppletItem.h"
#include "shell/Globals.h"
#include "platform/LogSink.h"
#include "shell/Logs.h"

// A chip window with a form button connected by name.
class FormApplet : public TestApplet
{
    Q_OBJECT
public:
    // The button and both controls become children here, before setup() runs, because setup()
    // binds and connects the children it finds.
    explicit FormApplet(bool initResult) : TestApplet(nullptr, true), m_initResult(initResult)
    {
        auto* button = new QPushButton(this);
        // Has to match the middle part of on_pbGo_clicked(), since Qt's connection by name looks
        // for on_<object name>_<signal>.
        button->setObjectName(QStringLiteral("pbGo"));
        level = new FakeControl(QStringLiteral("LEVEL"), this);
        en = new FakeControl(QStringLiteral("CTRL[EN]"), this);
    }
    bool init() override
    {
        hooks << QStringLiteral("init");
        // The base result is dropped on purpose of the test row: what setup() gets to see is
        // m_initResult alone.
        TestApplet::init();
        // Stored while the applet is still inactive and its controls unbound, so the values must
        // reach the controls through the binding that follows and must cause no transfer.
        var->setValue(7.0);
        reg->setValue(QStringLiteral("CTRL[EN]"), 1);
        return m_initResult;
    }
    int clicks = 0;
    FakeControl* level = nullptr;
    FakeControl* en = nullptr;
public slots:
    void on_pbGo_clicked() { ++clicks; }
private:
    bool m_initResult;
};

// Qt Test takes the private slots as test functions and calls init() and cleanup() around each
// data row, so no row inherits an applet or messages from another. A slot ending in _data supplies
// the rows for the function of the same name.
class AppletLifecycleTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setup_data();
    void setup();
    void modelChangeGating_data();
    void modelChangeGating();
    void nestedTransferOfTheSameNameIsGuarded();
    void readRequestGating_data();
    void readRequestGating();
    void setupConnectsTheLogWindow();
    void loadStateWritesAllEvenWhenInactive();

    void subWindowSizes_data();
    void subWindowSizes();
    void actionText_data();
    void actionText();
    void closeButtonHidesSubWindow();
    void showAndHide();
    void dockWindowAction();
    void otherKindMakesNoContainer();
    void windowStateSignals_data();
    void windowStateSignals();
    void resumeAndSuspend_data();
    void resumeAndSuspend();
    void helpKey_data();
    void helpKey();
    void setNameRenamesEverything();

private:
    // Cleared when a container that owns the applet goes first.
    QPointer<TestApplet> applet;
    MessageCapture* capture = nullptr;
};

void AppletLifecycleTest::init()
{
    // A global flag that some rows set. It is reset here and in cleanup(), because a failing check
    // returns from the test early and would leave it set for the next row.
    dontUpdateUi = false;
    // Has no parent and is not set up yet: several tests must add controls or set sizes first, and
    // some check the state without any set-up.
    applet = new TestApplet;
    capture = new MessageCapture;
}

void AppletLifecycleTest::cleanup()
{
    delete capture;
    capture = nullptr;
    // Deletes the container only if it still holds the applet. The applet then dies as its child
    // and the QPointer turns null, so the dock check is skipped and the last delete acts on null,
    // which is harmless. With a plain pointer the applet would be deleted twice.
    if (applet && applet->mdiWindow && applet->mdiWindow->widget() == applet)
        delete applet->mdiWindow;       // takes the applet with it
    if (applet && applet->dockWindow && applet->dockWindow->widget() == applet)
        delete applet->dockWindow;
    delete applet.data();
    dontUpdateUi = false;
}

void AppletLifecycleTest::setup_data()
{
    QTest::addColumn<bool>("initResult");
    QTest::newRow("init succeeds") << true;
    QTest::newRow("init fails, set-up goes on") << false;
}

void AppletLifecycleTest::setup()
{
    QFETCH(bool, initResult);
    FormApplet form(initResult);
    QCOMPARE(form.setup(), initResult);

    // Only init() was noted: setup() does not resume the applet, so onResume is absent.
    QCOMPARE(form.hooks, QStringList{QStringLiteral("init")});
    QVERIFY(form.action());
    QVERIFY(!form.action()->isEnabled());
    // The script hook runs once with five invalid arguments, each noted as "-", and does so in the
    // failing row too.
    QCOMPARE(form.runs, QStringList{QStringLiteral("__init__|-|-|-|-|-")});
    QVERIFY(form.level->isBound());
    QVERIFY(form.en->isBound());
    // Binding comes after init(), so the controls start with the 7 and 1 stored there and not with
    // their default 0.
    QCOMPARE(form.level->shown, 7.0);
    QCOMPARE(form.en->shown, 1.0);
    QVERIFY(!form.isActive());
    QCOMPARE(form.transfers, QStringList());
    // Expects exactly one timing line, of the form **[12ms]. The pattern is anchored at both ends,
    // so a longer message that merely contains such a piece does not count.
    QVERIFY(capture->take().filter(QRegularExpression(QStringLiteral("^\\*\\*\\[\\d+ms\\]$"))).size() == 1);

    // Form slots are connected by name.
    form.findChild<QPushButton*>(QStringLiteral("pbGo"))->click();
    QCOMPARE(form.clicks, 1);
}

void AppletLifecycleTest::modelChangeGating_data()
{
    // The columns separate two gates: being active decides on the transfer and the changed signal,
    // while the refresh flag holds back only the update of the controls.
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("noRefresh");
    QTest::addColumn<QStringList>("transfers");
    QTest::addColumn<int>("changedSignals");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("inactive: model only") << false << false << QStringList() << 0 << false;
    QTest::newRow("active: one write") << true << false << QStringList{"0:CTRL"} << 1 << true;
    QTest::newRow("active, refreshes off") << true << true << QStringList{"0:CTRL"} << 1 << false;
}

void AppletLifecycleTest::modelChangeGating()
{
    QFETCH(bool, active);
    QFETCH(bool, noRefresh);
    QFETCH(QStringList, transfers);
    QFETCH(int, changedSignals);
    QFETCH(bool, refreshed);

    // Must exist before setup(), which binds the controls it finds. The applet is its parent and
    // deletes it.
    auto* control = new FakeControl(QStringLiteral("CTRL[DATA]"), applet);
    QVERIFY(applet->setup());
    applet->setEnabled(true);
    if (active)
        applet->resume();
    QCOMPARE(applet->isActive(), active);
    dontUpdateUi = noRefresh;
    // Drops the values shown while binding and resuming, so whatever is listed later comes from
    // the change under test.
    control->shownValues.clear();

    QSignalSpy changed(applet, &Applet::signal_RegisterChanged);
    QVERIFY(applet->reg->setValue(QStringLiteral("CTRL[DATA]"), 0x42));
    QCOMPARE(applet->transfers, transfers);
    QCOMPARE(changed.size(), changedSignals);
    // The refresh is queued: it runs from the event loop, after the change.
    QCOMPARE(control->shownValues, QList<double>());
    // Delivers the queued refresh. Before this call the list is empty in all rows, which shows
    // that the refresh does not run inside setValue().
    QCoreApplication::processEvents();
    QCOMPARE(control->shownValues, refreshed ? QList<double>{double(0x42)} : QList<double>());
    // The model takes the value in each row, also when nothing is sent to the hardware.
    QCOMPARE(applet->reg->value(QStringLiteral("CTRL[DATA]")), 0x42u);
}

void AppletLifecycleTest::nestedTransferOfTheSameNameIsGuarded()
{
    QVERIFY(applet->setup());
    applet->resume();
    // Lets only the first CTRL transfer make the nested changes. If the guard failed, the test
    // would then report an extra entry instead of recursing without end.
    int nested = 0;
    applet->duringTransfer = [&](int, const QString& name) {
        if (name == QLatin1String("CTRL") && nested++ == 0) {
            // A read during the write stores a value, which announces itself again.
            applet->reg->setValue(QStringLiteral("CTRL[MODE]"), 3);
            applet->var->setValue(5.0);
        }
    };
    applet->reg->setValue(QStringLiteral("CTRL[EN]"), 1);
    // Setting EN sends CTRL. Inside that transfer the MODE change has the same name and is not
    // sent again, while LEVEL has another name and goes out as its own entry.
    QCOMPARE(applet->transfers, (QStringList{"0:CTRL", "0:LEVEL"}));
    // The guard drops the transfer, not the value: EN gives 1 and MODE gives 3 << 1 = 6, together
    // 7.
    QCOMPARE(applet->reg->toUInt(true), 0x0007u);
}

void AppletLifecycleTest::readRequestGating_data()
{
    // Reads are noted with mode 2, writes with mode 0. An inactive applet ignores the request, so
    // the hook that would change the model does not run either.
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("noRefresh");
    QTest::addColumn<QStringList>("transfers");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("inactive") << false << false << QStringList() << false;
    QTest::newRow("active: read, then refresh at once") << true << false << QStringList{"2:CTRL"} << true;
    QTest::newRow("active, refreshes off") << true << true << QStringList{"2:CTRL"} << false;
}

void AppletLifecycleTest::readRequestGating()
{
    QFETCH(bool, active);
    QFETCH(bool, noRefresh);
    QFETCH(QStringList, transfers);
    QFETCH(bool, refreshed);

    auto* control = new FakeControl(QStringLiteral("CTRL[EN]"), applet);
    QVERIFY(applet->setup());
    if (active)
        applet->resume();
    dontUpdateUi = noRefresh;
    control->shownValues.clear();
    // The read stores a new value into the model.
    applet->duringTransfer = [&](int mode, const QString&) {
        // Sets EN as a read from the hardware would, so the control bound to CTRL[EN] has a new
        // value to show.
        if (mode == 2)
            applet->reg->setBit(0, true);
    };
    emit applet->reg->signal_updateGet(QStringLiteral("CTRL"));
    QCOMPARE(applet->transfers, transfers);
    // Checked without processing events: after a read the refresh runs directly, unlike the queued
    // one after a model change.
    QCOMPARE(control->shownValues, refreshed ? QList<double>{1.0} : QList<double>());
}

void AppletLifecycleTest::setupConnectsTheLogWindow()
{
    Logs logs;
    // Has to precede setup(), which makes the connection to the sink.
    setLogSink(&logs);
    QVERIFY(applet->setup());
    // Taken after setup(), so that warnings from the set-up itself do not count.
    const int before = logs.warningCount();
    emit applet->signal_log(3, QStringLiteral("a warning line"));
    // The sink points to a local object, so it is cleared before that object goes out of scope.
    setLogSink(nullptr);
    QCOMPARE(logs.warningCount(), before + 1);
}

void AppletLifecycleTest::loadStateWritesAllEvenWhenInactive()
{
    QVERIFY(applet->setup());
    QVERIFY(applet->loadState(QByteArray("LEVEL:12.000000\n")));
    // While inactive, the changed LEVEL sends nothing by itself, yet loading still ends with one
    // write of all items, noted as "*".
    QCOMPARE(applet->transfers, QStringList{QStringLiteral("0:*")});
    QCOMPARE(applet->var->value(), 12.0);

    applet->resume();
    // Removes the entry of the first load, leaving only what the active applet sends.
    applet->transfers.clear();
    QVERIFY(applet->loadState(QByteArray("LEVEL:13.000000\n")));
    // Once active, the change from 12 to 13 is sent as LEVEL first, and the write of all items
    // follows.
    QCOMPARE(applet->transfers, (QStringList{"0:LEVEL", "0:*"}));
}

void AppletLifecycleTest::subWindowSizes_data()
{
    QTest::addColumn<bool>("fixedWidth");
    QTest::addColumn<bool>("fixedHeight");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    // Qt's own value for a widget without a size limit.
    const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // All rows start from an applet of 400 x 300. A free direction adds 20 to the width or 40 to
    // the height, a fixed one 10 or 35, giving 420 x 340 or 410 x 335. A minimum of -1 means that
    // direction is not checked.
    QTest::newRow("free") << false << false << QSize(420, 340) << QSize(-1, -1) << unlimited;
    QTest::newRow("both fixed") << true << true << QSize(410, 335) << QSize(410, 335) << QSize(410, 335);
    QTest::newRow("width fixed") << true << false << QSize(410, 340) << QSize(410, -1) << QSize(410, QWIDGETSIZE_MAX);
    QTest::newRow("height fixed") << false << true << QSize(420, 335) << QSize(-1, 335) << QSize(QWIDGETSIZE_MAX, 335);
}

void AppletLifecycleTest::subWindowSizes()
{
    QFETCH(bool, fixedWidth);
    QFETCH(bool, fixedHeight);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    applet->fixedWidth = fixedWidth;
    applet->fixedHeight = fixedHeight;
    // Set before the container is made, because the container takes its position and size from the
    // applet's geometry.
    applet->setGeometry(30, 40, 400, 300);
    auto* w = qobject_cast<QMdiSubWindow*>(applet->createWindow(Applet::MdiSubWindow, nullptr));
    QVERIFY(w);
    QCOMPARE(applet->container(), w);
    QCOMPARE(applet->createWindow(Applet::MdiSubWindow, nullptr), w);   // made once
    QCOMPARE(w->widget(), applet);
    QCOMPARE(w->size(), size);
    QCOMPARE(w->pos(), QPoint(30, 40));
    if (minimum.width() >= 0)
        QCOMPARE(w->minimumWidth(), minimum.width());
    if (minimum.height() >= 0)
        QCOMPARE(w->minimumHeight(), minimum.height());
    QCOMPARE(w->maximumSize(), maximum);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->isHidden());
}

void AppletLifecycleTest::actionText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The name is added in brackets only when it differs from the title, so "Test" does not become
    // "Test(Test)".
    QTest::newRow("title equals name") << "Test" << "Test";
    QTest::newRow("title differs") << "(Ctrl+2)Board" << "(Ctrl+2)Board(Test)";
}

void AppletLifecycleTest::actionText()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    applet->setWindowTitle(title);
    QAction* a = applet->action();
    QVERIFY(a);
    QCOMPARE(applet->action(), a);
    QCOMPARE(a->text(), text);
    QVERIFY(a->isCheckable());
    // Holds the bare name whatever the title is.
    QCOMPARE(a->whatsThis(), QStringLiteral("Test"));
}

void AppletLifecycleTest::closeButtonHidesSubWindow()
{
    QMdiArea area;
    area.resize(800, 600);
    QVERIFY(applet->setup());
    applet->resume();
    area.addSubWindow(applet->createWindow(Applet::MdiSubWindow, nullptr));
    area.show();
    applet->showWindow();
    QVERIFY(applet->mdiWindow->isVisible());
    QVERIFY(applet->action()->isChecked());
    QVERIFY(applet->isOpened());

    QSignalSpy hide(applet, &Applet::signal_HideWindow);
    applet->mdiWindow->close();
    // One close request gives one hide signal. The window survives it: it stays in the area's list
    // and the applet keeps its items.
    QCOMPARE(hide.size(), 1);
    QVERIFY(!applet->mdiWindow->isVisible());
    QVERIFY(!applet->action()->isChecked());
    QVERIFY(!applet->isOpened());
    QCOMPARE(area.subWindowList().size(), 1);   // hidden, not closed
    QVERIFY(applet->item(QStringLiteral("CTRL")));

    // The menu action opens it again.
    applet->action()->trigger();
    QVERIFY(applet->mdiWindow->isVisible());
    QVERIFY(applet->action()->isChecked());
    // The area is a local object and would delete its sub-windows, and the applet inside, on
    // leaving the function. Taking the window out leaves the deletion to cleanup().
    area.removeSubWindow(applet->mdiWindow);
}

void AppletLifecycleTest::showAndHide()
{
    QMdiArea area;
    QVERIFY(applet->setup());
    area.addSubWindow(applet->createWindow(Applet::MdiSubWindow, nullptr));
    area.show();
    applet->showWindow();
    QVERIFY(applet->mdiWindow->isVisible());
    QVERIFY(applet->action()->isChecked());
    applet->hideWindow();
    QVERIFY(!applet->mdiWindow->isVisible());
    QVERIFY(!applet->action()->isChecked());
    // Qt ignores trigger() on a disabled action, so neither the check mark nor the window changes.
    // After setup() the action stays disabled until resume().
    applet->action()->trigger();          // disabled before a connection
    QVERIFY(!applet->mdiWindow->isVisible());
    applet->resume();
    // Triggering a checkable action flips its check mark first, and the window follows the new
    // state. This is why the same call shows the window here and hides it next time.
    applet->action()->trigger();          // checked: shows
    QVERIFY(applet->mdiWindow->isVisible());
    applet->action()->trigger();          // unchecked: hides
    QVERIFY(!applet->mdiWindow->isVisible());
    area.removeSubWindow(applet->mdiWindow);
}

void AppletLifecycleTest::dockWindowAction()
{
    QMainWindow main;
    auto* dock = qobject_cast<QDockWidget*>(applet->createWindow(Applet::DockWidget, &main));
    QVERIFY(dock);
    QCOMPARE(applet->windowKind(), Applet::DockWidget);
    QCOMPARE(applet->container(), dock);
    QCOMPARE(dock->widget(), applet);
    QCOMPARE(dock->windowTitle(), applet->windowTitle());
    // A dock uses Qt's own toggle action, whose check mark follows the visibility of the dock, as
    // the direct hide() below shows.
    QCOMPARE(applet->action(), dock->toggleViewAction());
    main.addDockWidget(Qt::BottomDockWidgetArea, dock);
    main.show();
    applet->showWindow();   // the main window owns the dock and the applet from here on
    QVERIFY(dock->isVisible());
    QVERIFY(applet->action()->isChecked());
    dock->hide();
    // When the main window is destroyed at the end, the dock and the applet go with it. The
    // QPointer is null by then, and cleanup() has nothing left to delete.
    QVERIFY(!applet->action()->isChecked());
}

void AppletLifecycleTest::otherKindMakesNoContainer()
{
    QVERIFY(!applet->createWindow(Applet::WindowKind(2), nullptr));
    QVERIFY(!applet->container());
    // After a refused kind the action is null as well, so callers have to test it before use.
    QVERIFY(!applet->action());
}

void AppletLifecycleTest::windowStateSignals_data()
{
    QTest::addColumn<int>("oldState");
    QTest::addColumn<int>("newState");
    QTest::addColumn<bool>("activated");
    // The new state decides: it must contain the active flag and not the minimized one. Maximized
    // with active therefore counts as activated, but minimized with active counts as inactive.
    QTest::newRow("activated") << int(Qt::WindowNoState) << int(Qt::WindowActive) << true;
    QTest::newRow("activated while maximized") << int(Qt::WindowMaximized) << int(Qt::WindowMaximized | Qt::WindowActive) << true;
    QTest::newRow("loses focus") << int(Qt::WindowActive) << int(Qt::WindowNoState) << false;
    QTest::newRow("minimized") << int(Qt::WindowActive) << int(Qt::WindowMinimized | Qt::WindowActive) << false;
    QTest::newRow("maximized") << int(Qt::WindowNoState) << int(Qt::WindowMaximized) << false;
}

void AppletLifecycleTest::windowStateSignals()
{
    QFETCH(int, oldState);
    QFETCH(int, newState);
    QFETCH(bool, activated);
    auto* w = qobject_cast<QMdiSubWindow*>(applet->createWindow(Applet::MdiSubWindow, nullptr));
    QSignalSpy on(applet, &Applet::activated);
    QSignalSpy off(applet, &Applet::inactive);
    // Emitted by hand, so the test needs neither a visible window nor real focus from the
    // platform.
    emit w->windowStateChanged(Qt::WindowStates(oldState), Qt::WindowStates(newState));
    QCOMPARE(on.size(), activated ? 1 : 0);
    // Each change gives exactly one of the two signals, never both or none.
    QCOMPARE(off.size(), activated ? 0 : 1);
}

void AppletLifecycleTest::resumeAndSuspend_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void AppletLifecycleTest::resumeAndSuspend()
{
    QFETCH(bool, enabled);
    QVERIFY(applet->setup());
    applet->setAppletEnabled(enabled);
    QCOMPARE(applet->action()->isEnabled(), enabled);
    // Switched off by hand, so that the enabled row proves resume() turns the action on again and
    // does not just find it on.
    applet->action()->setEnabled(false);

    applet->resume();
    QCOMPARE(applet->isActive(), enabled);
    QCOMPARE(applet->action()->isEnabled(), enabled);
    // A disabled applet refuses to resume: it stays inactive and its hook is not called.
    QCOMPARE(applet->hooks, enabled ? QStringList{"onResume"} : QStringList());

    applet->suspend();
    QVERIFY(!applet->isActive());
    QVERIFY(!applet->action()->isEnabled());
    // suspend() calls its hook only if the applet was active, so the disabled row ends with no
    // hook at all.
    QCOMPARE(applet->hooks, enabled ? (QStringList{"onResume", "onSuspend"}) : QStringList());
}

void AppletLifecycleTest::helpKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    // Only F1 without modifiers asks for help.
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F1") << int(Qt::Key_F1) << int(Qt::ShiftModifier) << false;
    QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier) << false;
}

void AppletLifecycleTest::helpKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    applet->setWindowTitle(QStringLiteral("Test window"));
    capture->take();
    // The applet offers neither items nor functions: the help request ends in
    // a box, answered as a user would.
    QString boxText;
    // The box is modal and blocks keyClick() in its own event loop, so something running inside
    // that loop has to answer it. The timer repeats because the box may not be up at the first
    // tick.
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, [&boxText] {
        // Null while no modal window is open; such ticks do nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();
    QTest::keyClick(applet, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(capture->take().contains(QStringLiteral("HELP:Test window")), opens);
    // Stays empty if no box appeared, which is what the rows for other keys expect.
    QCOMPARE(boxText, opens ? QStringLiteral("Scripting is not available for this window") : QString());
}

void AppletLifecycleTest::setNameRenamesEverything()
{
    // Fetched before the rename, to show that the existing action gets the new text.
    QAction* a = applet->action();
    applet->setName(QStringLiteral("Other"));
    QCOMPARE(applet->name(), QStringLiteral("Other"));
    QCOMPARE(applet->title(), QStringLiteral("Other"));
    QCOMPARE(a->text(), QStringLiteral("Other"));
    // Releasing clears the applet's action pointer, so the text of the action is checked before
    // this call.
    applet->releaseWindow();
    QVERIFY(!applet->menuAction);
}

// Creates the QApplication that widgets need and runs the test slots. The moc file is included
// below because the Q_OBJECT classes are declared in a source file.
QTEST_MAIN(AppletLifecycleTest)
#include "AppletLifecycleTest.moc"
