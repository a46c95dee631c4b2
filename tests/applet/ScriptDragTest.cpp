// The script snippets a Ctrl+drag on a data-bound control offers.
#include <QDir>
#include <QDrag>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "applet/AppletFixture.h"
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
#include "shell/Globals.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"
#include "shell/MdiArea.h"
#include "shell/LocalServer.h"

// The expected texts are written for the program "KDR3318".
static QString named(QString text)
{
    // The text comes in by value, so the replacement changes a copy and the caller's string stays
    // as it was. With process number 4711, "@KDR3318.get(" becomes "@KDR3318_4711.get(". It needs
    // the chipName set in initTestCase().
    return text.replace(QLatin1String("KDR3318"), chipName);
}

// The tests share one main window and one applet, both set up in initTestCase(). Those that look
// at a drag first call activate(), because currentDrag() searches below the active applet. The
// controls are children of the applet, so one left behind by a failed check still goes with the
// applet.
class ScriptDragTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void payload_data();
    void payload();
    void controlKinds_data();
    void controlKinds();
    void longNamesAreNotCut();
    void noActiveWindowNoDrag();
    void runDragForAFunction();

private:
    // The drag object the control made, found below the active applet.
    QDrag* currentDrag() const;
    void activate(TestApplet* applet);

    // Serves as the working directory during the run and is removed by its destructor, after
    // cleanupTestCase() has gone back to previousDir.
    QTemporaryDir dir;
    QString previousDir;
    TestApplet* applet = nullptr;
    MainWindow* window = nullptr;
};

void ScriptDragTest::initTestCase()
{
    QVERIFY(dir.isValid());
    previousDir = QDir::currentPath();
    // Done before the core's init(), so that relative paths used from there on lead into the
    // temporary directory.
    QDir::setCurrent(dir.path());
    // The program name also names the core's pipe: one of its own per test run.
    chipName = QStringLiteral("KDR3318_%1").arg(QCoreApplication::applicationPid());
    // Set before init(), like chipName above, so that both hold while the core starts.
    interactiveMode = false;
    MainApp::instance()->init();
    window = MainApp::instance()->mainWindow();
    QVERIFY2(window, "the application core makes the main window");
    QVERIFY(window->mdiArea());

    applet = new TestApplet;
    // This name is the first part of the paths in the expected texts, such as "SpiRaw2.SPIFreq";
    // changing it breaks the rows.
    applet->setObjectName(QStringLiteral("SpiRaw2"));
    QVERIFY(applet->setup());
    window->mdiArea()->addSubWindow(applet->createWindow(Applet::MdiSubWindow, nullptr));
}

void ScriptDragTest::cleanupTestCase()
{
    // Qt Test calls cleanupTestCase() even when initTestCase() stopped at a failed check, so both
    // pointers may still be null here.
    if (applet && applet->mdiWindow)
        delete applet->mdiWindow;   // takes the applet with it
    MainApp::instance()->shutdown();
    LocalServer::instance()->shutdown();
    // Leaves the temporary directory before its destructor deletes it; some platforms refuse to
    // remove a current directory.
    QDir::setCurrent(previousDir);
}

// Shows the main window and the applet's window before making the latter the active one, then
// waits until the main window reports the applet as active. It also brings the applet back after
// noActiveWindowNoDrag() has hidden it.
void ScriptDragTest::activate(TestApplet* a)
{
    window->show();
    a->showWindow();
    window->mdiArea()->setActiveSubWindow(a->mdiWindow);
    // The change may need the event loop, so the check is repeated until it holds or times out.
    // The cast gives both sides the same type, which the comparison needs.
    QTRY_COMPARE(window->activeApplet(), static_cast<QWidget*>(a));
}

QDrag* ScriptDragTest::currentDrag() const
{
    QWidget* active = window->activeApplet();
    // Looks at direct children only: the tests expect the applet, not the control, to be the
    // parent of the drag. Null means that no applet is active or that it has no drag.
    return active ? active->findChild<QDrag*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The flags are bits: 1 offers set, 2 offers get and 4 offers run, so 3 is get and set. The texts
// keep the plain program name, and payload() passes them through named() when it compares.
void ScriptDragTest::payload_data()
{
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("setData");   // "-" when absent
    QTest::addColumn<QString>("getData");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("access");

    QTest::newRow("get and set") << "SPIFreq" << 3
                                 << "call @KDR3318.set(\"SpiRaw2.SPIFreq\", # ) "
                                 << "# = @KDR3318.get(\"SpiRaw2.SPIFreq\" ) "
                                 << "SpiRaw2.SPIFreq #KDR3318:get,set" << "rw";
    QTest::newRow("field of a register") << "SPI_IN_WR[HBEN1]" << 3
                                         << "call @KDR3318.set(\"SpiRaw2.SPI_IN_WR[HBEN1]\", # ) "
                                         << "# = @KDR3318.get(\"SpiRaw2.SPI_IN_WR[HBEN1]\" ) "
                                         << "SpiRaw2.SPI_IN_WR[HBEN1] #KDR3318:get,set" << "rw";
    // The "-" for the set text makes payload() check that the format is absent, not merely empty.
    QTest::newRow("get only") << "Temp" << 2 << "-"
                              << "# = @KDR3318.get(\"SpiRaw2.Temp\" ) "
                              << "SpiRaw2.Temp #KDR3318:get" << "r";
    // The comma belongs to the "set" part and stays without a "get" before it, hence ":,set".
    QTest::newRow("set only keeps the comma") << "Level" << 1
                                              << "call @KDR3318.set(\"SpiRaw2.Level\", # ) " << "-"
                                              << "SpiRaw2.Level #KDR3318:,set" << "w";
    // 7 is 1 + 2 + 4. The run call takes the place of the set text, and the get text is absent,
    // yet the plain text and the access still list the three abilities. The "5" between the
    // parentheses of the name is repeated as the call's argument, and "run" follows "set" without
    // a comma.
    QTest::newRow("run wins over get and set") << "Go(5)" << 7
                                               << "call @KDR3318.run(\"SpiRaw2.Go(5)\", \"5\" ) " << "-"
                                               << "SpiRaw2.Go(5) #KDR3318:get,setrun" << "rwx";
}

// Starts a drag on a fake control, reads it through currentDrag() while it is pending, and then
// ends it. The drag staying alive between startScriptDrag() and finishScriptDrag() is what makes
// its data readable here.
void ScriptDragTest::payload()
{
    QFETCH(QString, accessibleName);
    QFETCH(int, flags);
    QFETCH(QString, setData);
    QFETCH(QString, getData);
    QFETCH(QString, text);
    QFETCH(QString, access);

    activate(applet);
    auto* control = new FakeControl(accessibleName, applet);
    control->startScriptDrag(flags);
    QDrag* drag = currentDrag();
    QVERIFY(drag);
    const QMimeData* mime = drag->mimeData();
    QVERIFY(mime);
    // The script formats hold bytes in the local 8-bit encoding, so they are decoded that way
    // before the comparison.
    QCOMPARE(QString::fromLocal8Bit(mime->data("VBScript Init Object")),
             named(QStringLiteral("Set @KDR3318 = CreateObject(\"KDR3318.Labrig\") ")));
    // Comparing the presence itself catches both a missing format and one that should not be
    // offered.
    QCOMPARE(mime->hasFormat("VBScript Set Data"), setData != QLatin1String("-"));
    if (setData != QLatin1String("-"))
        QCOMPARE(QString::fromLocal8Bit(mime->data("VBScript Set Data")), named(setData));
    QCOMPARE(mime->hasFormat("VBScript Get Data"), getData != QLatin1String("-"));
    if (getData != QLatin1String("-"))
        QCOMPARE(QString::fromLocal8Bit(mime->data("VBScript Get Data")), named(getData));
    QCOMPARE(QString::fromLocal8Bit(mime->data("VBScript Clean-up")), named(QStringLiteral("Set @KDR3318 = Nothing ")));
    QCOMPARE(mime->text(), named(text));
    QCOMPARE(QString::fromLocal8Bit(mime->data("ControlAccess")), access);
    QCOMPARE(QString::fromLocal8Bit(mime->data("ControlPath")), "SpiRaw2." + accessibleName);
    QCOMPARE(QString::fromLocal8Bit(mime->data("Control")), chipName);
    QCOMPARE(mime->data("App"), QByteArray("Labrig"));
    QCOMPARE(QString::fromLocal8Bit(mime->data("AppPath")), QCoreApplication::applicationDirPath());

    // The guarded pointer turns null when the drag is destroyed. No event loop runs between the
    // two calls, so finishScriptDrag() has to delete the drag at once. The mime data belongs to
    // the drag and must not be used after that.
    QPointer<QDrag> watch(drag);
    control->finishScriptDrag();
    QVERIFY(watch.isNull());
    delete control;
}

void ScriptDragTest::controlKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<int>("flags");   // what the control's Ctrl+left press asks for
    // Every data-bound control offers get and set; the progress bar get only.
    QTest::newRow("check box") << "CheckBox" << "SPI_IN_WR[HBEN1]" << 3;
    QTest::newRow("line edit") << "LineEdit" << "SPIFreq" << 3;
    QTest::newRow("real-number edit") << "RealEdit" << "REPEAT_PER" << 3;
    QTest::newRow("combo box") << "ComboBox" << "SpiIn[15:8]" << 3;
    QTest::newRow("button box") << "ButtonBox" << "HBSEL" << 3;
    QTest::newRow("switch") << "Switch" << "ENABLECHIP" << 3;
    QTest::newRow("dial") << "Dial" << "Level" << 3;
    QTest::newRow("slider") << "Slider" << "REPEAT_PER" << 3;
    QTest::newRow("radio button") << "RadioButton" << "CTRL[EN]" << 3;
    QTest::newRow("progress bar") << "ProgressBar" << "Temp" << 2;
}

// Checks the real control classes in two steps: first the data that scriptMimeData() builds,
// format by format, then that a started drag carries the same bytes. A kind not named in the chain
// ends up as a progress bar, so a new row needs a branch of its own.
void ScriptDragTest::controlKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, accessibleName);
    QFETCH(int, flags);
    activate(applet);
    QWidget* widget = nullptr;
    if (kind == QLatin1String("CheckBox"))
        widget = new CustomControls::CheckBox(applet);
    else if (kind == QLatin1String("LineEdit"))
        widget = new CustomControls::LineEdit(applet);
    else if (kind == QLatin1String("RealEdit"))
        widget = new CustomControls::RealEdit(applet);
    else if (kind == QLatin1String("ComboBox"))
        widget = new CustomControls::ComboBox(applet);
    else if (kind == QLatin1String("ButtonBox"))
        widget = new CustomControls::ButtonBox(applet);
    else if (kind == QLatin1String("Switch"))
        widget = new CustomControls::Switch(applet);
    else if (kind == QLatin1String("Dial"))
        widget = new CustomControls::Dial(applet);
    else if (kind == QLatin1String("Slider"))
        widget = new CustomControls::Slider(applet);
    else if (kind == QLatin1String("RadioButton"))
        widget = new CustomControls::RadioButton(applet);
    else
        widget = new CustomControls::ProgressBar(applet);
    widget->setAccessibleName(accessibleName);
    // The widget is held as a plain QWidget, so the cast has to find the control interface at run
    // time; null means that the class does not implement it.
    auto* control = dynamic_cast<UniversalControl*>(widget);
    QVERIFY(control);
    // True for flags 3 and false for the progress bar's 2; the expected formats, access and text
    // below follow from it.
    const bool sets = flags & UniversalControl::DragSet;

    // The drag carries what this function builds.
    std::unique_ptr<QMimeData> mime(control->scriptMimeData(flags));
    QVERIFY(mime);
    QStringList formats = mime->formats();
    // The order of the formats does not matter to the test. The expected list is written in sorted
    // order, capitals before "text/plain", and a new entry has to keep to that.
    formats.sort();
    QStringList expectedFormats{"App", "AppPath", "Control", "ControlAccess", "ControlPath", "VBScript Clean-up",
                                "VBScript Get Data", "VBScript Init Object", "VBScript Set Data", "text/plain"};
    // Leaves nine of the ten formats for a get-only control.
    if (!sets)
        expectedFormats.removeOne(QStringLiteral("VBScript Set Data"));
    QCOMPARE(formats, expectedFormats);
    const QString path = QStringLiteral("SpiRaw2.") + accessibleName;
    QList<QPair<QString, QString>> expected{
        {"VBScript Init Object", named(QStringLiteral("Set @KDR3318 = CreateObject(\"KDR3318.Labrig\") "))},
        {"VBScript Get Data", named(QStringLiteral("# = @KDR3318.get(\"%1\" ) ").arg(path))},
        {"VBScript Clean-up", named(QStringLiteral("Set @KDR3318 = Nothing "))},
        {"ControlAccess", sets ? QStringLiteral("rw") : QStringLiteral("r")},
        {"ControlPath", path},
        {"Control", chipName},
        {"App", QStringLiteral("Labrig")},
        {"AppPath", QCoreApplication::applicationDirPath()}};
    if (sets)
        expected.append({"VBScript Set Data", named(QStringLiteral("call @KDR3318.set(\"%1\", # ) ").arg(path))});
    for (const auto& entry : expected)
        QCOMPARE(mime->data(entry.first), entry.second.toLocal8Bit());
    QCOMPARE(mime->text(), named(path + (sets ? QStringLiteral(" #KDR3318:get,set") : QStringLiteral(" #KDR3318:get"))));

    // And a started drag holds the same until it is finished.
    control->startScriptDrag(flags);
    // The applet was made active at the top of the test, so the new drag is found below it.
    QDrag* drag = currentDrag();
    QVERIFY(drag);
    for (const QString& format : formats)
        QCOMPARE(drag->mimeData()->data(format), mime->data(format));
    // The drag ends before the control that started it is deleted.
    control->finishScriptDrag();
    delete widget;
}

// The name has 507 characters, 500 letters and the seven of "[FIELD]". A fixed-length buffer on
// the way to the set text would show up as a shortened command.
void ScriptDragTest::longNamesAreNotCut()
{
    activate(applet);
    const QString longName = QString(500, QLatin1Char('A')) + QStringLiteral("[FIELD]");
    auto* control = new FakeControl(longName, applet);
    control->startScriptDrag(3);
    QDrag* drag = currentDrag();
    QVERIFY(drag);
    QCOMPARE(QString::fromLocal8Bit(drag->mimeData()->data("VBScript Set Data")),
             named(QStringLiteral("call @KDR3318.set(\"SpiRaw2.%1\", # ) ").arg(longName)));
    control->finishScriptDrag();
    delete control;
}

void ScriptDragTest::noActiveWindowNoDrag()
{
    activate(applet);
    // Hiding the window and clearing the active one leaves the main window without an active
    // applet; the wait below lets that change arrive before the drag is tried.
    applet->hideWindow();
    window->mdiArea()->setActiveSubWindow(nullptr);
    QTRY_VERIFY(!window->activeApplet());
    auto* control = new FakeControl(QStringLiteral("SPIFreq"), applet);
    control->startScriptDrag(3);
    // Searches the whole tree below the applet, unlike currentDrag(), so a drag hung below the
    // control would be found as well.
    QVERIFY(!applet->findChild<QDrag*>());
    // Ending a drag that never started has to be harmless too.
    control->finishScriptDrag();
    delete control;
}

void ScriptDragTest::runDragForAFunction()
{
    // The drag is made and deleted inside the call; only its end can be seen.
    QWidget source;
    // Needs neither a control nor an active applet: the source widget, the function's path and its
    // arguments are passed in. The call has to return by itself, as nothing here ends the drag.
    UniversalControl::startRunScriptDrag(&source, "SpiRaw.Transfer", "0x10,5");
    QVERIFY(!source.findChild<QDrag*>());
}

QTEST_MAIN(ScriptDragTest)
#include "ScriptDragTest.moc"
