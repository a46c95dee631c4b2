// Which presses on a data-bound control start the script drag of the active
// applet window. The drag needs the main window with an active applet, so
// this test starts the application core once.
#include <QDir>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "applet/Applet.h"
#include "controls/ButtonBox.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/Dial.h"
#include "controls/LineEdit.h"
#include "controls/ProgressBar.h"
#include "controls/RadioButton.h"
#include "controls/RealEdit.h"
#include "controls/Slider.h"
#include "controls/Switch.h"
#include "shell/DialogProgressBar.h"
#include "shell/Globals.h"
#include "shell/LocalServer.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"
#include "shell/MdiArea.h"
#include "ControlTestSupport.h"

using namespace CustomControls;

// Counts the objects made below the applet while it watches: the script drag
// is the only object a press creates there, and it is gone again when the
// press returns.
class ChildWatch : public QObject
{
public:
    // Set to 0 for each new watch, so the count covers just the time since that watch was made.
    int added = 0;
    // The filter sits on the applet because ChildAdded is sent to the parent. Qt drops the filter
    // when the watch is destroyed, so no removal is needed.
    explicit ChildWatch(QObject* applet) { applet->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The child may still be under construction when this event arrives, so it is asked only
        // whether it is a widget and is not cast to its own class. Widgets are left out because a
        // control may create some below the applet.
        if (e->type() == QEvent::ChildAdded && !static_cast<QChildEvent*>(e)->child()->isWidgetType())
            ++added;
        // False lets the event go on to the applet, which must behave as if nobody were watching.
        return false;
    }
};

// The core and the applet window are made once in initTestCase() and shared by all rows of
// press(). Each row creates its own control, presses it once and deletes it again.
class ScriptDragPressTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void press_data();
    void press();

private:
    // The directory is deleted together with the test object, which is after cleanupTestCase() has
    // moved the process out of it.
    QTemporaryDir dir;
    QString previousDir;
    Applet* applet = nullptr;
    MainWindow* window = nullptr;
};

void ScriptDragPressTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // Remembered before the change, as cleanupTestCase() goes back to it. Relative paths used by
    // the core from here on end up in the temporary directory.
    previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The program's name also names the core's pipe: one of its own per run.
    chipName = QStringLiteral("KDR3318_%1").arg(QCoreApplication::applicationPid());
    // The globals are set before init(), so the core sees them from its start.
    interactiveMode = false;
    MainApp::instance()->init();
    window = MainApp::instance()->mainWindow();
    QVERIFY(window);
    // The start-up splash is modal until the core's start releases it.
    if (progressDialog)
        progressDialog->hide();
    applet = new Applet;
    applet->setObjectName(QStringLiteral("Board"));
    QVERIFY(applet->setup());
    window->mdiArea()->addSubWindow(applet->createWindow(Applet::MdiSubWindow, nullptr));
    window->resize(800, 600);
    window->show();
    applet->showWindow();
    applet->mdiWindow->resize(400, 300);
    window->mdiArea()->setActiveSubWindow(applet->mdiWindow);
    // Activation may need some turns of the event loop, so this waits for it. Without an active
    // applet no press could start a drag.
    QTRY_COMPARE(window->activeApplet(), static_cast<QWidget*>(applet));
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void ScriptDragPressTest::cleanupTestCase()
{
    // Both pointers can still be null if initTestCase() stopped early. The window is deleted
    // before the core shuts down.
    if (applet && applet->mdiWindow)
        delete applet->mdiWindow;
    MainApp::instance()->shutdown();
    LocalServer::instance()->shutdown();
    // Leaving the temporary directory lets it be removed; some platforms refuse to delete the
    // current directory of a process.
    QDir::setCurrent(previousDir);
}

void ScriptDragPressTest::press_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("drags");
    // The columns are plain ints, so the enum values are converted here and combined flags are
    // cast in the rows; press() turns them back into Qt types.
    const int ctrl = Qt::ControlModifier;
    const int left = Qt::LeftButton;
    QTest::newRow("check box") << "CheckBox" << true << true << left << ctrl << true;
    // A check box starts the drag even when it is unbound or not editable; only the button and the
    // modifiers decide.
    QTest::newRow("check box unbound") << "CheckBox" << false << true << left << ctrl << true;
    QTest::newRow("check box not editable") << "CheckBox" << true << false << left << ctrl << true;
    // The modifiers must be Ctrl alone: adding Shift or Alt, or leaving Ctrl out, prevents the
    // drag.
    QTest::newRow("check box Ctrl+Shift") << "CheckBox" << true << true << left << int(ctrl | Qt::ShiftModifier) << false;
    QTest::newRow("check box right button") << "CheckBox" << true << true << int(Qt::RightButton) << ctrl << false;
    QTest::newRow("check box middle button") << "CheckBox" << true << true << int(Qt::MiddleButton) << ctrl << false;
    QTest::newRow("check box no Ctrl") << "CheckBox" << true << true << left << int(Qt::NoModifier) << false;
    QTest::newRow("line edit") << "LineEdit" << true << true << left << ctrl << true;
    QTest::newRow("line edit unbound") << "LineEdit" << false << true << left << ctrl << true;
    QTest::newRow("line edit not editable") << "LineEdit" << true << false << left << ctrl << true;
    QTest::newRow("line edit Ctrl+Alt") << "LineEdit" << true << true << left << int(ctrl | Qt::AltModifier) << false;
    QTest::newRow("real edit") << "RealEdit" << true << true << left << ctrl << true;
    // Unlike the line edit, a real edit has to be bound; being not editable does not stop it, as
    // the next row shows.
    QTest::newRow("real edit unbound") << "RealEdit" << false << true << left << ctrl << false;
    QTest::newRow("real edit not editable") << "RealEdit" << true << false << left << ctrl << true;
    QTest::newRow("combo box") << "ComboBox" << true << true << left << ctrl << true;
    // The combo box is the strictest in this table: it must be both bound and editable.
    QTest::newRow("combo box unbound") << "ComboBox" << false << true << left << ctrl << false;
    QTest::newRow("combo box not editable") << "ComboBox" << true << false << left << ctrl << false;
    QTest::newRow("button box") << "ButtonBox" << true << true << left << ctrl << true;
    QTest::newRow("button box not editable") << "ButtonBox" << true << false << left << ctrl << true;
    QTest::newRow("button box Ctrl+Shift") << "ButtonBox" << true << true << left << int(ctrl | Qt::ShiftModifier) << false;
    QTest::newRow("radio button unbound") << "RadioButton" << false << true << left << ctrl << true;
    QTest::newRow("radio button right button") << "RadioButton" << true << true << int(Qt::RightButton) << ctrl << false;
    QTest::newRow("dial") << "Dial" << true << true << left << ctrl << true;
    QTest::newRow("slider") << "Slider" << true << true << left << ctrl << true;
    // A slider that is not editable starts no drag, while a switch in the same state does.
    QTest::newRow("slider own flag clear") << "Slider" << true << false << left << ctrl << false;
    QTest::newRow("progress bar") << "ProgressBar" << true << true << left << ctrl << true;
    QTest::newRow("progress bar no Ctrl") << "ProgressBar" << true << true << left << int(Qt::NoModifier) << false;
    QTest::newRow("switch") << "Switch" << true << true << left << ctrl << true;
    QTest::newRow("switch not editable") << "Switch" << true << false << left << ctrl << true;
    QTest::newRow("switch Ctrl+Alt") << "Switch" << true << true << left << int(ctrl | Qt::AltModifier) << false;
}

void ScriptDragPressTest::press()
{
    QFETCH(QString, control);
    QFETCH(bool, bound);
    QFETCH(bool, editable);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(bool, drags);
    // The control is a direct child of the applet. A name that matches none of the branches ends
    // in the last one and gives a combo box.
    QWidget* widget = nullptr;
    if (control == QLatin1String("CheckBox"))
        widget = new CheckBox(applet);
    else if (control == QLatin1String("LineEdit"))
        widget = new LineEdit(applet);
    else if (control == QLatin1String("RealEdit"))
        widget = new RealEdit(applet);
    else if (control == QLatin1String("ButtonBox"))
        widget = new ButtonBox(applet);
    else if (control == QLatin1String("RadioButton"))
        widget = new RadioButton(applet);
    else if (control == QLatin1String("Dial"))
        widget = new Dial(applet);
    else if (control == QLatin1String("Slider"))
        widget = new Slider(applet);
    else if (control == QLatin1String("ProgressBar"))
        widget = new ProgressBar(applet);
    else if (control == QLatin1String("Switch"))
        widget = new Switch(applet);
    else
        widget = new ComboBox(applet);
    auto* uc = dynamic_cast<UniversalControl*>(widget);
    QVERIFY(uc);
    // A name in the form register[field], as a control bound to a register field carries it.
    widget->setAccessibleName(QStringLiteral("SPI_IN_WR[HBEN1]"));
    widget->setGeometry(10, 10, 120, 28);
    // A right press opens no menu here (the main window's would run modally).
    widget->setContextMenuPolicy(Qt::PreventContextMenu);
    widget->show();
    // Declared after the widget pointer but destroyed only when the function ends, so it outlives
    // the widget deleted on the last line.
    ControlTest::AppletStandIn receiver;
    // Being bound means here that a trigger receiver is connected; no register is involved.
    if (bound)
        uc->connectTrigger("1slot_ControlTriggered()", &receiver);
    uc->setEditable(editable);
    QTRY_COMPARE(window->activeApplet(), static_cast<QWidget*>(applet));

    QVERIFY(widget->isVisible());
    // The press point must hit the control itself. If another widget covered it, a row that
    // expects no drag would pass for the wrong reason.
    QCOMPARE(widget->window()->childAt(widget->mapTo(widget->window(), QPoint(5, 14))), widget);
    // Created only after the control is complete, so objects made while it was set up are not
    // counted.
    ChildWatch watch(applet);
    ControlTest::pressWith(widget, Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers), QPoint(5, 14));
    // One drag must give exactly one new object, so a press that starts two would fail as well.
    QCOMPARE(watch.added, drags ? 1 : 0);
    // finishScriptDrag has deleted the drag before the press returned
    QVERIFY(applet->findChildren<QDrag*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // The matching release ends the press, so no button stays held for the next row.
    ControlTest::releaseWith(widget, Qt::MouseButton(button), QPoint(5, 14));
    // A press that starts no drag can open the combo box's list, which is closed before its owner
    // is deleted.
    if (auto* box = qobject_cast<QComboBox*>(widget))
        box->hidePopup();
    // Deleted here because the next row puts its control at the same place below the same applet.
    delete widget;
}

QTEST_MAIN(ScriptDragPressTest)
#include "ScriptDragPressTest.moc"
