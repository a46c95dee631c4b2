// The help and scripting window of an applet and of MAINAPP: the pages'
// HTML, the name boxes, Set, Get and Run through the window's buttons, the
// result fields, the find marks and the refresh on a register change.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdlib>

#include "CoreTestSupport.h"
#include "applet/FunctionHelp.h"
#include "controller/ControlBoard.h"
#include "controls/LineEdit.h"
#include "controls/RealEdit.h"
#include "register/Register.h"
#include "register/Variable.h"
#include "shell/AppletHelper.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/MainAppHelp.h"
#include "shell/MainWindow.h"

using CustomControls::LineEdit;
using CustomControls::RealEdit;

namespace {

// Set by main() before any test runs; initTestCase() refuses to go on while it is empty.
QString g_dir;

// A register R with the fields A (one bit) and "<b>" (two bits), a variable
// V, a variable H that is not written into workspaces, and two functions. Its
// run answers with a value of the type its name says.
class HelpFixture : public Applet
{
public:
    // A lies in bit 0 with value 1 and <b> in bits 2 to 1 with value 2, which makes 1 + 2 * 2 = 5,
    // the value init() writes before each test. The angle brackets and the ampersand are there to
    // show whether the pages escape text.
    explicit HelpFixture(const QString& name)
    {
        setObjectName(name);
        setWindowTitle(name);
        reg = new Register(QStringLiteral("@register=R;"
                                          "@field=A @value=1 @descr=first @ADD=0;"
                                          "@field=<b>[2] @value=2 @descr=x < y & z"),
                           QStringLiteral("R"));
        // The limits 0 and 10 matter to setAndGet(), where 400 has to be refused and 7 and 8
        // accepted.
        v = new Variable(1.5, QStringLiteral("V"), QStringLiteral("level <i>"), 0, 10);
        h = new Variable(3.0, QStringLiteral("H"), QStringLiteral("scratch"), 0, 10);
    }
    // The fixture owns its three items. They are deleted before the base class destructor runs, so
    // from then on the applet's item lists must not be followed.
    ~HelpFixture() override
    {
        delete reg;
        delete v;
        delete h;
    }

    // The second argument for a register is its width, here one bit plus two. The last flag is
    // false only for H, which is what keeps it off the items page while a serial port is chosen.
    bool init() override
    {
        return addRegister(reg, 3, true) && addVariable(v, true) && addVariable(h, false);
    }

    // The help entries are made on the first call and the contains() tests keep later calls from
    // replacing them. An empty name only fills the entries: it returns false and leaves no trace
    // in runs or params.
    QVariant run(const QString& function, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                 const QVariant& p4, const QVariant& p5) override
    {
        if (!functions.contains(QStringLiteral("Fn1")))
            functions.insert(QStringLiteral("Fn1"), new FunctionHelp(this, QStringLiteral("Fn1"),
                                                                     QStringLiteral("does <b>one</b>"),
                                                                     QStringLiteral("p"), QStringLiteral("r")));
        if (!functions.contains(QStringLiteral("Fn2")))
            functions.insert(QStringLiteral("Fn2"), new FunctionHelp(this, QStringLiteral("Fn2"),
                                                                     QStringLiteral("two"), QString(), QString()));
        if (function.isEmpty())
            return QVariant(false);
        runs << function;
        params = {p1, p2, p3, p4, p5};
        // Keeps the global flag as it was inside the call, so a test can tell that the window
        // switched it off for the run and back on afterwards.
        interactiveDuringRun = interactiveMode;
        // The length 4 is given because the data has a zero byte in the middle; without it the
        // array would end after two bytes.
        if (function == QLatin1String("Bytes"))
            return QByteArray("\x01\xab\x00z", 4);
        if (function == QLatin1String("Real"))
            return 1500.0;
        if (function == QLatin1String("Int"))
            return int(-2);
        if (function == QLatin1String("UInt"))
            return 7u;
        if (function == QLatin1String("Bool"))
            return true;
        if (function == QLatin1String("Text"))
            return QStringLiteral("hello <b>");
        if (function == QLatin1String("Long"))
            return qint64(1) << 40;
        if (function == QLatin1String("List"))
            return QVariantList{1, 2};
        // Any other name, such as Params or Nothing, is recorded like the rest and answers with an
        // invalid value.
        return QVariant();
    }

    Register* reg = nullptr;
    Variable* v = nullptr;
    Variable* h = nullptr;
    QStringList runs;
    QVariantList params;
    // Starts as true, the value that would fail the check, so a run that never happened cannot
    // pass for one with the flag switched off.
    bool interactiveDuringRun = true;
};

// The end that the expected text of each function shares: %1 takes the parameters and %2 the
// return value. It has to match the window's HTML to the character.
const QString paramsTail = QStringLiteral("<p><item>Parameters:</item></p><p style=\"margin-left: 40px\"><par>%1</par></p>"
                                          "<p><item>Returns:</item></p><p style=\"margin-left: 40px\"><par>%2</par></p>");

// Finds a nested child by type and object name. Callers mostly use the result unchecked, so the
// warning is what names a widget that is gone or renamed.
template <class T>
T* part(QWidget* window, const char* name)
{
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qWarning("no widget %s", name);
    return widget;
}

// Keeps the order of the box, so comparing the list checks the sorting as well as the names.
QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList tabTitles(QWidget* window)
{
    QStringList out;
    auto* tabs = part<QTabWidget>(window, "tabWidget");
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// The marked stretches of a document: runs of text with the solid blue
// background the find field gives, in document order.
QStringList markedStretches(QTextDocument* document)
{
    QStringList out;
    QString current;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush brush = fragment.charFormat().background();
            // Both style and colour are tested, as text without a background carries a brush with
            // no pattern.
            if (brush.style() == Qt::SolidPattern && brush.color() == QColor(Qt::blue)) {
                current += fragment.text();
            } else if (!current.isEmpty()) {
                out << current;
                current.clear();
            }
        }
        // Joining stops at the end of a block, so a match at the end of one paragraph and one at
        // the start of the next stay two entries.
        if (!current.isEmpty()) {
            // A stretch that reaches the next block ends with the block.
            out << current;
            current.clear();
        }
    }
    return out;
}

} // namespace

// All tests work on one core, one fixture applet and the one help window that applet keeps. What a
// test leaves behind is put right in two places: init() resets the port, the register, the
// variable V and the list of runs, while openHelp() empties the window's input fields.
class AppletHelperTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void itemsPage_data();
    void itemsPage();
    void functionsPage();
    void helpMenuOpensWindows_data();
    void helpMenuOpensWindows();
    void windowMadeOnceOnTopAndCentred();
    void setAndGet_data();
    void setAndGet();
    void runShowsResultByType_data();
    void runShowsResultByType();
    void runPassesParameters();
    void runWithUnreadableParameter();
    void mainAppRun_data();
    void mainAppRun();
    void findMarks_data();
    void findMarks();
    void registerChangeBringsItemsTab();
    void appletDeletedWhileOpen();
    void longItemList();
    void chooseRegisters_data();
    void chooseRegisters();

private:
    AppletHelper* openHelp(Applet* applet);
    void selectPort(const QString& port);
    void runFunction(AppletHelper* helper, const QString& function);

    MainApp* m_core = nullptr;
    // This and m_fixture are filled in by the profile's factory functions while the core starts,
    // not by the test class itself.
    StandInApplet* m_spi = nullptr;
    HelpFixture* m_fixture = nullptr;
};

void AppletHelperTest::initTestCase()
{
    QVERIFY(!g_dir.isEmpty());
    ProgramProfile profile = ProgramProfile::kdr3318();
    profile.createSpiRaw = [this] {
        m_spi = new StandInApplet(QStringLiteral("SpiRaw"), QStringLiteral("SPI Raw"));
        return static_cast<Applet*>(m_spi);
    };
    profile.createBoard = [this] {
        m_fixture = new HelpFixture(QStringLiteral("Fixture"));
        return static_cast<Applet*>(m_fixture);
    };
    QVERIFY(startCore(this, profile, &m_core));
    QVERIFY(m_fixture);
    QVERIFY(m_core->mainAppHelp());
    // A fixed size and place give windowMadeOnceOnTopAndCentred() a known main window to measure
    // against.
    m_core->mainWindow()->resize(900, 700);
    m_core->mainWindow()->move(40, 30);
}

void AppletHelperTest::cleanupTestCase()
{
    m_core->shutdown();
}

// The port is part of the reset because it decides which items the page lists. H is never changed
// by a test, so it needs no reset.
void AppletHelperTest::init()
{
    interactiveMode = true;
    selectPort(QStringLiteral("COM7"));
    m_fixture->reg->setUInt(5);
    m_fixture->v->setValue(1.5);
    m_fixture->runs.clear();
}

// Puts both ports in the list and then picks one. A QCOMPARE that fails in here marks the test as
// failed but returns only from this helper, so the caller still runs on.
void AppletHelperTest::selectPort(const QString& port)
{
    MainWindow* window = m_core->mainWindow();
    window->setPortList({QStringLiteral("COM7"), QStringLiteral("mockup")});
    // The port box is recognised by its content, not by its name: any box offering mockup is set
    // to the wanted port.
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->findText(QStringLiteral("mockup")) >= 0)
            box->setCurrentText(port);
    }
    QCOMPARE(window->currentPort(), port);
}

// Shows the applet's help and brings its inputs to a known state, as the window outlives the
// single test. Every LineEdit, the value field and the parameters alike, becomes 0, so a test that
// types a value clears the field first. Returns null if the applet has no help window of this
// type.
AppletHelper* AppletHelperTest::openHelp(Applet* applet)
{
    applet->slot_showHelp();
    auto* helper = qobject_cast<AppletHelper*>(applet->helpWindow.data());
    if (helper) {
        helper->findChild<QLineEdit*>(QStringLiteral("leFind"))->clear();
        for (LineEdit* field : helper->findChildren<LineEdit*>())
            field->setValue(0);
    }
    return helper;
}

// Enters the name as free text, so functions missing from the list can be run too. The click is
// handled before this returns.
void AppletHelperTest::runFunction(AppletHelper* helper, const QString& function)
{
    part<QComboBox>(helper, "cbFunctions")->setEditText(function);
    QTest::mouseClick(part<QPushButton>(helper, "pbRun"), Qt::LeftButton);
}

void AppletHelperTest::itemsPage_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("html");

    // The expected page for a register value of 5, binary 101: bit 0 gives A = 1 and bits 2 to 1
    // give <b> = 2. Angle brackets and the ampersand appear as entities, the page's own tags do
    // not.
    const QString reg = QStringLiteral(
        "<p><strong>(REG) &nbsp;Fixture.R[2..0]=5  (0x5)</strong></p><ul>"
        "<p><li><b><idx>{0 }</idx>&nbsp; A</b> = 1(0x1)&nbsp;<par>ADD=0 </par></li>first</p>"
        "<p><li><b><idx>{2:1 }</idx>&nbsp; &lt;b&gt;[2]</b> = 2(0x2)&nbsp;<par></par></li>x &lt; y &amp; z</p>"
        "</ul><br>");
    const QString v = QStringLiteral("<p><strong><em>(VARIABLE)  &nbsp;Fixture.V </strong><br>=1.5<br>level &lt;i&gt;<p>");
    const QString h = QStringLiteral("<p><strong><em>(VARIABLE)  &nbsp;Fixture.H </strong><br>=3<br>scratch<p>");
    QTest::newRow("serial port: the scratch variable is left out")
        << "COM7" << QStringLiteral("<body>") + reg + v + QStringLiteral("</body>");
    // With every item shown the order is H, R, V, so the scratch variable comes before the
    // register.
    QTest::newRow("mock-up port: every item") << "mockup" << QStringLiteral("<body>") + h + reg + v + QStringLiteral("</body>");
}

void AppletHelperTest::itemsPage()
{
    QFETCH(QString, port);
    QFETCH(QString, html);
    selectPort(port);
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    QCOMPARE(helper->nodesHtml(), html);
    // Every name is offered, shown or not; a register by field, then whole.
    QCOMPARE(items(part<QComboBox>(helper, "cbNodes")),
             (QStringList{"H", "R[A]", "R[<b>]", "R[]", "V"}));
    // Markup in names and descriptions reads as text.
    const QString shown = part<QTextEdit>(helper, "teNodes")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("<b>[2]")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("x < y & z")));
    // The name box offers H in both rows; only the page's text depends on the port.
    QCOMPARE(shown.contains(QStringLiteral("scratch")), port == QLatin1String("mockup"));
}

// Both texts are compared in full, so a change of wording, spacing or order in the window's HTML
// needs the same change here. Unlike item descriptions, a function's description keeps its markup:
// <b>one</b> stays bold.
void AppletHelperTest::functionsPage()
{
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    QCOMPARE(helper->functionsHtml(),
             QStringLiteral("<body><br><p><strong>Fixture.Fn1</strong></p><p>does <b>one</b></p>") +
                 paramsTail.arg(QStringLiteral("p"), QStringLiteral("r")) +
                 QStringLiteral("<br><p><strong>Fixture.Fn2</strong></p><p>two</p>") + paramsTail.arg(QString(), QString()) +
                 QStringLiteral("</body>"));
    QCOMPARE(items(part<QComboBox>(helper, "cbFunctions")), (QStringList{"Fn1", "Fn2"}));
    QVERIFY(part<QTextEdit>(helper, "teFunctions")->toHtml().contains(QStringLiteral("one")));

    const QString mainAppText =
        QStringLiteral("<br><p><strong>MAINAPP.write(data)</strong></p><p>Writes data to connected SerialPort </p>") +
        paramsTail.arg(QStringLiteral(" data - text string which is sent to MCU"), QStringLiteral("returns MCU answer")) +
        QStringLiteral("<br><p><strong>MAINAPP.updateUi()</strong></p><p>Writes data to connected SerialPort </p>") +
        paramsTail.arg(QStringLiteral(" data - text string"), QStringLiteral("returns MCU answer")) +
        QStringLiteral("<p><strong>MAINAPP.close()</strong></p><p>Close serial port connection </p>") +
        paramsTail.arg(QStringLiteral("no prarmeters"), QStringLiteral("always TRUE")) +
        QStringLiteral("<p><strong>MAINAPP.open(port_number)</strong></p><p>Open serial port connection </p>") +
        paramsTail.arg(QString(), QStringLiteral("always TRUE")) +
        QStringLiteral("<p><strong>MAINAPP.is_opened()</strong></p><p>Is port opened </p>") +
        paramsTail.arg(QStringLiteral("no prarmeters"), QStringLiteral("TRUE/FALSE"));
    MainAppHelp* mainHelp = m_core->mainAppHelp();
    QCOMPARE(mainHelp->functionsHtml(), mainAppText);
    // The box offers two names although the text describes more commands. Others can still be
    // typed in, as mainAppRun() does with is_opened.
    QCOMPARE(mainHelp->functionNames(), (QStringList{"update_ui", "write"}));
    QVERIFY(mainHelp->nodesHtml().isEmpty());
    QVERIFY(mainHelp->nodeNames().isEmpty());
    QVERIFY(AppletHelper::helpStyle().startsWith(QStringLiteral("<style type=\"text/css\";  line-height: 80%;>p {")));
    QVERIFY(AppletHelper::helpStyle().endsWith(QStringLiteral("par {color: green;}</style>")));
}

void AppletHelperTest::helpMenuOpensWindows_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");       // empty: no window, the box instead
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("currentTab");
    QTest::addColumn<QStringList>("functionNames");
    QTest::newRow("MainApp") << "MainApp" << "MAINAPP" << QStringList{"Functions"} << "Functions"
                             << QStringList{"update_ui", "write"};
    QTest::newRow("chip window") << "Fixture" << "HELP:(Ctrl+2)Fixture"
                                 << QStringList{"Registers/Variables", "Functions"} << "Registers/Variables"
                                 << QStringList{"Fn1", "Fn2"};
    // An empty title marks the row where a message box is expected in place of a window; the other
    // columns are not looked at then.
    QTest::newRow("window without items or functions") << "SpiRaw" << QString() << QStringList() << QString()
                                                       << QStringList();
}

void AppletHelperTest::helpMenuOpensWindows()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(QStringList, tabs);
    QFETCH(QString, currentTab);
    QFETCH(QStringList, functionNames);
    QAction* action = nullptr;
    for (QAction* a : m_core->mainWindow()->helpMenu()->actions()) {
        if (a->text() == entry)
            action = a;
    }
    QVERIFY(action);
    QString boxText;
    // Has to exist before the action is triggered, because a modal box holds trigger() until
    // somebody answers it. Dialogs that are not message boxes are declined. boxText is declared
    // earlier, so it outlives the handler that refers to it.
    ModalAnswerer answerer([&boxText](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        boxText = box->text();
        return pressBoxButton(modal, QMessageBox::Ok);
    });
    action->trigger();

    QWidget* window = nullptr;
    if (entry == QLatin1String("MainApp"))
        window = m_core->mainAppHelp();
    else
        window = m_core->findApplet(entry)->helpWindow.data();
    if (title.isEmpty()) {
        QCOMPARE(boxText, QStringLiteral("Scripting is not available for this window"));
        // The applet may have no help window at all or a hidden one; both count as not opened.
        QVERIFY(!window || !window->isVisible());
        return;
    }
    // Still empty means that no message box came up on the way to the window.
    QVERIFY(boxText.isEmpty());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(tabTitles(window), tabs);
    auto* tabWidget = part<QTabWidget>(window, "tabWidget");
    QCOMPARE(tabWidget->tabText(tabWidget->currentIndex()), currentTab);
    QCOMPARE(items(part<QComboBox>(window, "cbFunctions")), functionNames);
    window->hide();
}

void AppletHelperTest::windowMadeOnceOnTopAndCentred()
{
    AppletHelper* first = openHelp(m_fixture);
    QVERIFY(first);
    // Hidden between the openings, so that each visibility check proves a new showing and not one
    // left from before.
    first->hide();
    // F1 in the chip window opens the same window again.
    QTest::keyClick(m_fixture, Qt::Key_F1);
    QVERIFY(first->isVisible());
    first->hide();
    AppletHelper* second = openHelp(m_fixture);
    QCOMPARE(second, first);
    QVERIFY(second->isVisible());
    QVERIFY(second->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Without a parent widget the window is a top-level one, and its life is not tied to the main
    // window by Qt's parent rule.
    QVERIFY(!second->parentWidget());
    QCOMPARE(second->applet(), static_cast<Applet*>(m_fixture));
    // Centred up to the window frame's margins.
    const QPoint offset = second->geometry().center() - m_core->mainWindow()->geometry().center();
    // The limit is on the sum of both distances: an offset of 4 and 5 passes with 9, one of 6 and
    // 5 fails with 11.
    QVERIFY2(offset.manhattanLength() <= 10, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    second->hide();
}

// Each row states the register and the variable after Set, so writing one also proves that the
// other kept its starting value, 5 or 1.5.
void AppletHelperTest::setAndGet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withReturn");
    QTest::addColumn<uint>("registerValue");
    QTest::addColumn<double>("variableValue");
    QTest::addColumn<QString>("gotText");      // the value field after Get
    QTest::newRow("variable") << "V" << "7" << false << 5u << 7.0 << "7";
    QTest::newRow("variable by Return") << "V" << "8" << true << 5u << 8.0 << "8";
    // Clearing bit 0 of 5, binary 101, leaves 100, which is 4; the field <b> keeps its 2.
    QTest::newRow("register field") << "R[A]" << "0" << false << 4u << 1.5 << "0";
    // The field goes on showing hexadecimal after Get, since the text typed before was
    // hexadecimal.
    QTest::newRow("whole register, hexadecimal") << "R[]" << "0x6" << false << 6u << 1.5 << "0x6";
    // The variable stays at 1.5, and Get shows that as 1 because the value field drops the
    // fraction.
    QTest::newRow("outside the range: refused") << "V" << "400" << false << 5u << 1.5 << "1";
    QTest::newRow("unreadable value: nothing written") << "V" << "abc" << false << 5u << 1.5 << "1";
    // Get replaces the typed 3 by 0, so an unknown name cannot leave a value standing that looks
    // like an answer.
    QTest::newRow("unknown name: Get shows 0") << "Nope" << "3" << false << 5u << 1.5 << "0";
}

void AppletHelperTest::setAndGet()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, withReturn);
    QFETCH(uint, registerValue);
    QFETCH(double, variableValue);
    QFETCH(QString, gotText);
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    auto* box = part<QComboBox>(helper, "cbNodes");
    auto* value = part<LineEdit>(helper, "leValue");
    box->setEditText(name);
    // openHelp() left a 0 in the field; typed text would be added to it.
    value->clear();
    QTest::keyClicks(value, typed);
    if (withReturn)
        QTest::keyClick(value, Qt::Key_Return);
    else
        QTest::mouseClick(part<QPushButton>(helper, "pbSet"), Qt::LeftButton);
    QCOMPARE(m_fixture->reg->toUInt(true), registerValue);
    QCOMPARE(m_fixture->v->value(), variableValue);
    // The refresh after Set shows the model and keeps the name.
    QCOMPARE(box->currentText(), name);
    QVERIFY(helper->nodesHtml().contains(QStringLiteral("Fixture.R[2..0]=%1 ").arg(registerValue)));
    // Only text that cannot be read as a number marks the field. The 400 is readable and is
    // refused by the variable's range, so it leaves no mark.
    QCOMPARE(value->isError(), typed == QLatin1String("abc"));

    QTest::mouseClick(part<QPushButton>(helper, "pbGet"), Qt::LeftButton);
    QCOMPARE(value->text(), gotText);
    QVERIFY(interactiveMode);
}

void AppletHelperTest::runShowsResultByType_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("byte array as hexadecimal") << "Bytes" << "leResultText" << "01ab007a";
    QTest::newRow("real number") << "Real" << "leResultReal" << "1.50k";
    // The bits of -2 are shown unsigned: 4294967296 - 2 = 4294967294.
    QTest::newRow("signed integer as 32 bits") << "Int" << "leResultInt" << "4294967294";
    QTest::newRow("unsigned integer") << "UInt" << "leResultInt" << "7";
    QTest::newRow("truth value") << "Bool" << "leResultInt" << "1";
    QTest::newRow("text") << "Text" << "leResultText" << "hello <b>";
    // 2 to the power of 40 does not fit in 32 bits, so the value goes to the text field, where no
    // digit is lost.
    QTest::newRow("64-bit integer as text") << "Long" << "leResultText" << "1099511627776";
    // A list has no plain text form, so the field is empty, the same as for a run without a value.
    QTest::newRow("list") << "List" << "leResultText" << "";
    QTest::newRow("no value") << "Nothing" << "leResultText" << "";
}

// Runs two functions in a row and checks after the second that just the expected field is showing,
// with the expected text. The fixture's records tell that the function was really called and that
// interactiveMode was off meanwhile.
void AppletHelperTest::runShowsResultByType()
{
    QFETCH(QString, function);
    QFETCH(QString, field);
    QFETCH(QString, text);
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    // A different type first, so every row shows a change of field.
    runFunction(helper, function == QLatin1String("Real") ? QStringLiteral("Bytes") : QStringLiteral("Real"));
    runFunction(helper, function);
    QCOMPARE(m_fixture->runs.constLast(), function);
    QVERIFY(!m_fixture->interactiveDuringRun);
    QVERIFY(interactiveMode);
    for (const char* name : {"leResultInt", "leResultReal", "leResultText"}) {
        QLineEdit* edit = part<QLineEdit>(helper, name);
        QCOMPARE(!edit->isHidden(), field == QLatin1String(name));
    }
    QCOMPARE(part<QLineEdit>(helper, qPrintable(field))->text(), text);
    const QString timing = part<QLabel>(helper, "lbTime")->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ \\[ms\\]$")).match(timing).hasMatch(), qPrintable(timing));
}

void AppletHelperTest::runPassesParameters()
{
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    // Decimal, hexadecimal and binary forms, an empty field that counts as 0, and 4000000000,
    // which is beyond a signed 32-bit integer and shows that parameters are not squeezed into one.
    const QStringList typed{"1", "0x2", "0b11", "", "4000000000"};
    for (int i = 0; i < typed.size(); ++i) {
        auto* field = part<LineEdit>(helper, qPrintable(QStringLiteral("leP%1").arg(i + 1)));
        field->clear();
        QTest::keyClicks(field, typed.at(i));
    }
    runFunction(helper, QStringLiteral("Params"));
    QCOMPARE(m_fixture->runs, QStringList{QStringLiteral("Params")});
    QCOMPARE(m_fixture->params, (QVariantList{1.0, 2.0, 3.0, 0.0, 4000000000.0}));
    // Comparing variants may convert between number types, so the lists could be equal with
    // integers inside. The type is therefore checked separately.
    for (const QVariant& p : std::as_const(m_fixture->params))
        QCOMPARE(p.typeId(), int(QMetaType::Double));
}

void AppletHelperTest::runWithUnreadableParameter()
{
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    // A good run first, so that there is an old result which the failing run has to take away.
    runFunction(helper, QStringLiteral("UInt"));
    QCOMPARE(part<QLineEdit>(helper, "leResultInt")->text(), QStringLiteral("7"));
    m_fixture->runs.clear();
    auto* p2 = part<LineEdit>(helper, "leP2");
    // The q makes the text unreadable. The second parameter is used to show that the fields are
    // checked even when the function, like this one, ignores them.
    QTest::keyClicks(p2, QStringLiteral("12q"));
    runFunction(helper, QStringLiteral("UInt"));
    // Nothing ran; the old result is not left standing as if it were new.
    QVERIFY(m_fixture->runs.isEmpty());
    QVERIFY(p2->isError());
    // The window falls back to an empty text field and an empty time label, which sets a run that
    // was not started apart from one that answered 0.
    QVERIFY(part<QLineEdit>(helper, "leResultInt")->isHidden());
    QVERIFY(!part<QLineEdit>(helper, "leResultText")->isHidden());
    QVERIFY(part<QLineEdit>(helper, "leResultText")->text().isEmpty());
    QVERIFY(part<QLabel>(helper, "lbTime")->text().isEmpty());
    QVERIFY(interactiveMode);
}

void AppletHelperTest::mainAppRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("is_opened while disconnected") << "is_opened" << "leResultInt" << "0";
    QTest::newRow("write while disconnected leaves no value") << "write" << "leResultText" << "";
    // This command is not among the names offered in the box, so the row shows that free text gets
    // through to the core.
    QTest::newRow("a command typed into the box") << "set_timeout" << "leResultInt" << "1";
    QTest::newRow("unknown command") << "nothing" << "leResultText" << "";
}

void AppletHelperTest::mainAppRun()
{
    QFETCH(QString, command);
    QFETCH(QString, field);
    QFETCH(QString, text);
    m_core->slot_showHelp();
    MainAppHelp* helper = m_core->mainAppHelp();
    QVERIFY(helper->isVisible());
    // Becomes the first parameter of every command; for set_timeout it is the new timeout, which
    // is read back from the control board at the end.
    part<LineEdit>(helper, "leP1")->setValue(100);
    runFunction(helper, command);
    for (const char* name : {"leResultInt", "leResultReal", "leResultText"})
        QCOMPARE(!part<QLineEdit>(helper, name)->isHidden(), field == QLatin1String(name));
    QCOMPARE(part<QLineEdit>(helper, qPrintable(field))->text(), text);
    QVERIFY(part<QLabel>(helper, "lbTime")->text().endsWith(QStringLiteral(" [ms]")));
    QVERIFY(interactiveMode);
    if (command == QLatin1String("set_timeout"))
        QCOMPARE(m_core->controlBoard()->timeout(), 100);
    helper->hide();
}

void AppletHelperTest::findMarks_data()
{
    QTest::addColumn<QStringList>("searches");   // the find field's texts, one after the other
    QTest::addColumn<int>("marks");
    QTest::addColumn<QString>("selected");       // the view's selection afterwards: the first
                                                 // match of the last search that found one
    QTest::newRow("one match") << QStringList{"first"} << 1 << "first";
    // The two matches are the headings of R and V. With the serial port chosen by init() the
    // heading of H is not on the page.
    QTest::newRow("case-insensitive, every match") << QStringList{"FIXTURE"} << 2 << "Fixture";
    QTest::newRow("inside a word") << QStringList{"ixtu"} << 2 << "ixtu";
    QTest::newRow("the next search replaces the marks") << QStringList{"fixture", "level"} << 1 << "level";
    // Clearing the field takes away the marks but not the view's selection, which stays on the
    // first match of the search before.
    QTest::newRow("an empty field clears them") << QStringList{"fixture", ""} << 0 << "Fixture";
    // The page has no q, so the first letter already finds nothing and the selection from fixture
    // remains.
    QTest::newRow("no match") << QStringList{"fixture", "qq"} << 0 << "Fixture";
}

void AppletHelperTest::findMarks()
{
    QFETCH(QStringList, searches);
    QFETCH(int, marks);
    QFETCH(QString, selected);
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    auto* find = part<QLineEdit>(helper, "leFind");
    auto* view = part<QTextEdit>(helper, "teNodes");
    const QString plain = view->toPlainText();
    // Moves the cursor to the start without a selection, so one left by the previous row cannot
    // satisfy the check at the end.
    view->setTextCursor(QTextCursor(view->document()));
    for (const QString& text : searches) {
        find->clear();
        // Typed letter by letter: every longer text replaces the marks before.
        QTest::keyClicks(find, text);
    }
    const QStringList stretches = markedStretches(view->document());
    QCOMPARE(stretches.size(), marks);
    // A stretch can be longer than the search text when matches touch, so only its beginning is
    // compared, ignoring case.
    for (const QString& stretch : stretches)
        QVERIFY2(stretch.startsWith(searches.constLast(), Qt::CaseInsensitive), qPrintable(stretch));
    QCOMPARE(view->textCursor().selectedText(), selected);
    // Marks change formats only, never the text.
    QCOMPARE(view->toPlainText(), plain);
}

void AppletHelperTest::registerChangeBringsItemsTab()
{
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    auto* tabs = part<QTabWidget>(helper, "tabWidget");
    // The functions page is put in front, as otherwise the switch to the items page could not be
    // seen.
    tabs->setCurrentWidget(part<QWidget>(helper, "tabFunctions"));
    // The applet is active only around the write, so that the change is announced by the applet
    // itself and not by the test.
    m_fixture->active = true;
    m_fixture->reg->setValue(2, 1, 0);   // the window sends its change signal
    m_fixture->active = false;
    // Queued: the change handling is over before the window refreshes.
    QCOMPARE(tabs->currentWidget(), part<QWidget>(helper, "tabFunctions"));
    QTRY_COMPARE(tabs->currentWidget(), part<QWidget>(helper, "tabNodes"));
    QVERIFY(part<QTextEdit>(helper, "teNodes")->toPlainText().contains(QStringLiteral("Fixture.R[2..0]=1 (0x1)")));

    // Also while hidden.
    helper->hide();
    // The signal is sent directly this time, with an empty name: the switch of pages depends
    // neither on a real change nor on the window being visible.
    tabs->setCurrentWidget(part<QWidget>(helper, "tabFunctions"));
    emit m_fixture->signal_RegisterChanged(QString());
    QTRY_COMPARE(tabs->currentWidget(), part<QWidget>(helper, "tabNodes"));
}

// Uses an applet of its own, because the shared fixture must survive for the tests that follow.
// The applet is deleted with a refresh already queued, so the queued call must not reach it any
// more.
void AppletHelperTest::appletDeletedWhileOpen()
{
    auto* extra = new HelpFixture(QStringLiteral("Extra"));
    QVERIFY(extra->setup());
    AppletHelper* opened = openHelp(extra);
    QVERIFY(opened);
    // Turns null by itself when the window is deleted, which makes both outcomes testable below:
    // the window gone at once, or still there without its applet.
    QPointer<AppletHelper> helper(opened);
    QVERIFY(helper->isVisible());
    // A refresh is on its way when the applet goes.
    emit extra->signal_RegisterChanged(QStringLiteral("R"));
    delete extra;
    QVERIFY(!helper || !helper->applet());
    if (helper) {
        // What is left of the window does nothing and breaks nothing.
        QTest::mouseClick(part<QPushButton>(helper, "pbGet"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(helper, "pbSet"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(helper, "pbRun"), Qt::LeftButton);
        QVERIFY(helper->nodesHtml().isEmpty());
    }
    // If the window outlived its applet for a moment, it has to go once the event loop runs.
    QTRY_VERIFY(helper.isNull());
    QVERIFY(interactiveMode);
}

void AppletHelperTest::longItemList()
{
    // Builds @register=BIG;F0;F1 and so on up to F999. Fields without a width take one bit each,
    // which gives the size of 1000.
    QStringList segments{QStringLiteral("@register=BIG")};
    for (int i = 0; i < 1000; ++i)
        segments << QStringLiteral("F%1").arg(i);
    // The register lives on the stack and the fixture only borrows it, so it has to be removed
    // again before this function ends.
    Register big(segments.join(QLatin1Char(';')), QStringLiteral("BIG"));
    QCOMPARE(big.size(), 1000);
    QVERIFY(m_fixture->addRegister(&big, 1000, true));
    QElapsedTimer clock;
    clock.start();
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    const QStringList names = items(part<QComboBox>(helper, "cbNodes"));
    // 1000 fields and the whole register BIG[] make 1001, and the fixture's own items add the five
    // names H, R[A], R[<b>], R[] and V. BIG sorts before them all.
    QCOMPARE(names.size(), 1001 + 5);
    QCOMPARE(names.first(), QStringLiteral("BIG[F0]"));
    QCOMPARE(names.at(999), QStringLiteral("BIG[F999]"));
    QCOMPARE(names.at(1000), QStringLiteral("BIG[]"));
    const QString html = helper->nodesHtml();
    // Over 32 bits the heading carries no value.
    QVERIFY(html.contains(QStringLiteral("<p><strong>(REG) &nbsp;Fixture.BIG[999..0]</strong></p><ul>")));
    QVERIFY(html.contains(QStringLiteral("<idx>{999 }</idx>&nbsp; F999</b> = 0(0x0)")));
    QTest::keyClicks(part<QLineEdit>(helper, "leFind"), QStringLiteral("F999"));
    // One match only: the heading contains 999 but no F before it, and no other field name
    // contains F999.
    QCOMPARE(markedStretches(part<QTextEdit>(helper, "teNodes")->document()).size(), 1);
    // A wide limit that covers filling the page, reading it and searching it; it is there to catch
    // effort that grows out of hand with the number of fields.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    part<QLineEdit>(helper, "leFind")->clear();
    m_fixture->removeRegister(&big);
    // Builds the items page and its name box again after the removal, so the window offers no
    // names of a register that is about to disappear.
    helper->refresh(QStringLiteral("nodes"));
    QCOMPARE(part<QComboBox>(helper, "cbNodes")->count(), 5);
}

void AppletHelperTest::chooseRegisters_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("two ticked") << QStringList{"R", "V"} << true << QStringList{"R", "V"};
    QTest::newRow("none ticked") << QStringList{} << true << QStringList{};
    // R is ticked before the dialog is cancelled, so an empty result shows that the ticks are
    // dropped and not merely missing.
    QTest::newRow("cancelled") << QStringList{"R"} << false << QStringList{};
}

void AppletHelperTest::chooseRegisters()
{
    QFETCH(QStringList, ticked);
    QFETCH(bool, accept);
    QFETCH(QStringList, chosen);
    AppletHelper* helper = openHelp(m_fixture);
    QVERIFY(helper);
    QStringList offered;
    QString title;
    // The handler works while chooseRegisters() is waiting for its dialog. It writes into the
    // local variables above, which are declared before the answerer and so outlive it.
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<DialogCheckBoxes*>(modal);
        if (!dialog)
            return false;
        title = dialog->windowTitle();
        for (QAbstractButton* button : dialog->buttonList()) {
            offered << button->text();
            button->setChecked(ticked.contains(button->text()));
        }
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        return true;
    });
    QCOMPARE(helper->chooseRegisters(), chosen);
    QCOMPARE(title, QStringLiteral("REGISTER"));
    // The dialog offers whole registers and variables, one entry each, where the name box lists a
    // register field by field.
    QCOMPARE(offered, (QStringList{"H", "R", "V"}));
}

// Written out by hand because the environment and the chip name have to be set before the
// application object is made, and the private directory removed after the last test.
int main(int argc, char** argv)
{
    // Everything the test process writes stays in a directory of its own.
    g_dir = enterPrivateDirectory();
    if (g_dir.isEmpty())
        return 1;
    for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        setenv(name, g_dir.toLocal8Bit().constData(), 1);
    qputenv("KDR_PORT_DIR", (g_dir + QStringLiteral("/ports")).toLocal8Bit());
    QDir().mkpath(g_dir + QStringLiteral("/ports"));
    chipName = QStringLiteral("KDR3318");
    Application app(argc, argv);
    // The tests keep hiding windows; without this, closing the last visible one could end the
    // event loop that the waiting checks rely on.
    app.setQuitOnLastWindowClosed(false);
    AppletHelperTest test;
    // The result is kept so that the directory can be removed first; it is the number of failed
    // tests, with 0 for success.
    const int rc = QTest::qExec(&test, argc, argv);
    removePrivateDirectory(g_dir);
    return rc;
}

#include "AppletHelperTest.moc"
