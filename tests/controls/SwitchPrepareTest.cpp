// The switch control's label text: which picture set, angle and mirroring it
// gives, and what a second reading does; its properties and tooltip.
#include <QEvent>
#include <QHelpEvent>
#include <QTest>

#include "applet/AppletFixture.h"
#include "controls/Switch.h"
#include "platform/ProgramGlobals.h"

using CustomControls::Switch;

// Each test builds its own switch, so no state passes from one to the next and the order of the
// tests does not matter.
class SwitchPrepareTest : public QObject
{
    Q_OBJECT
private slots:
    void prepare_data();
    void prepare();
    void secondPrepareRebuilds();
    void typeNames_data();
    void typeNames();
    void setValue_data();
    void setValue();
    void properties();
    void tooltip();
    void boundByApplet();
};

// The text is a list of key=value items parted by commas. A model of -1 with no states means that
// no type key was found. An unknown or empty type value still loads a set, model 8 with two
// states.
void SwitchPrepareTest::prepare_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("model");      // -1: none loaded
    QTest::addColumn<int>("states");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("mirrorX");
    QTest::addColumn<bool>("mirrorY");
    QTest::newRow("type, angle and mirrorX") << "type=sw1:2,angle=90,mirrorX=1" << 1 << 2 << 90.0 << true << false;
    // A blank before a key is dropped, so " angle" is read as angle.
    QTest::newRow("blank after a comma") << "type=OnOff, angle=180" << 0 << 2 << 180.0 << false << false;
    // A blank after the key is kept: "type " is not the key type, and nothing is loaded.
    QTest::newRow("blank before '='") << "type = OnOff" << -1 << 0 << 0.0 << false << false;
    // A blank after the value is kept as well, so "sw1:2 " matches no known name and falls back to
    // model 8 instead of 1.
    QTest::newRow("blank after the type value") << "type=sw1:2 " << 8 << 2 << 0.0 << false << false;
    QTest::newRow("later type wins") << "type=ledRed,type=ledGreen" << 11 << 2 << 0.0 << false << false;
    // The mirror values are read as integers: "true" gives 0 and so false, while 2, like other
    // numbers that are not 0, gives true.
    QTest::newRow("mirrorX=true is no integer") << "type=dir,mirrorX=true,mirrorY=2" << 7 << 2 << 0.0 << false << true;
    QTest::newRow("angle not a number") << "type=sw1:4,angle=left" << 3 << 4 << 0.0 << false << false;
    QTest::newRow("keys are case-sensitive") << "Type=OnOff,ANGLE=5" << -1 << 0 << 0.0 << false << false;
    QTest::newRow("empty text") << "" << -1 << 0 << 0.0 << false << false;
    // Items without a key are skipped. The "type=" among them counts as given with an empty value,
    // so model 8 is loaded, unlike the empty text above.
    QTest::newRow("junk items") << ",,=,==,type=," << 8 << 2 << 0.0 << false << false;
    QTest::newRow("markup in the value") << "type=<b>x</b>" << 8 << 2 << 0.0 << false << false;
}

void SwitchPrepareTest::prepare()
{
    QFETCH(QString, label);
    QFETCH(int, model);
    QFETCH(int, states);
    QFETCH(double, angle);
    QFETCH(bool, mirrorX);
    QFETCH(bool, mirrorY);
    Switch sw;
    sw.setText(label);
    sw.prepare();
    QCOMPARE(sw.model(), model);
    QCOMPARE(sw.stateCount(), states);
    for (int i = 0; i < states; ++i)
        QCOMPARE(sw.state(i).value, i);
    QCOMPARE(sw.angle(), angle);
    QCOMPARE(sw.mirroredX(), mirrorX);
    QCOMPARE(sw.mirroredY(), mirrorY);
}

// prepare() starts afresh each time: the states are replaced, not added to (3, not 6), and the
// shown state goes back to 0. A value set before a second prepare() is lost.
void SwitchPrepareTest::secondPrepareRebuilds()
{
    Switch sw;
    sw.setText(QStringLiteral("type=sw1:3"));
    sw.prepare();
    sw.setValue(2);
    QCOMPARE(sw.currentIndex(), 2);
    sw.prepare();
    QCOMPARE(sw.stateCount(), 3);
    QCOMPARE(sw.currentIndex(), 0);
    // A new text gives the new states only.
    sw.setText(QStringLiteral("type=OnOff"));
    sw.prepare();
    QCOMPARE(sw.stateCount(), 2);
    QCOMPARE(sw.model(), 0);
    QCOMPARE(sw.state(0).picture, QStringLiteral(":/switches/img_sw_off"));
}

// Names come in pairs, a drawn form and a word, for one picture set. Case matters: "OnOff" is
// model 0, "onoff" is model 8. The red-green names share model 11 with green.
void SwitchPrepareTest::typeNames_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("model");
    const QList<QPair<QString, int>> names = {
        {"[/--]", 0}, {"OnOff", 0}, {"[/-2]", 1}, {"sw1:2", 1}, {"[/-3]", 2}, {"sw1:3", 2},
        {"[/-4]", 3}, {"sw1:4", 3}, {"[x]", 4}, {"sigOnOff", 4}, {"[on-off]", 5}, {"sigOnOff2", 5},
        {"[off-on]", 6}, {"sigOffOn2", 6}, {"[<>]", 7}, {"dir", 7}, {"[RED]", 10}, {"ledRed", 10},
        {"[GREEN]", 11}, {"ledGreen", 11}, {"[RED-GREEN]", 11}, {"ledRedGreen", 11}, {"[*]", 8},
        {"onoff", 8}, {"", 8}};
    for (const auto& n : names)
        QTest::newRow(qPrintable(n.first.isEmpty() ? QStringLiteral("(empty)") : n.first)) << n.first << n.second;
}

void SwitchPrepareTest::typeNames()
{
    QFETCH(QString, type);
    QFETCH(int, model);
    QCOMPARE(Switch::modelForType(type), model);
}

// Fractions are cut toward zero, so 1.7 becomes 1 and -0.5 becomes 0. A number with no state, even
// one too large for an int, leaves the shown state as it was.
void SwitchPrepareTest::setValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    QTest::newRow("1.7 shows 1") << 1.7 << 1;
    QTest::newRow("-0.5 shows 0") << -0.5 << 0;
    QTest::newRow("3 names no state") << 3.0 << 1;
    QTest::newRow("huge names no state") << 1e12 << 1;
}

void SwitchPrepareTest::setValue()
{
    QFETCH(double, value);
    QFETCH(int, shown);
    Switch sw;
    sw.setText(QStringLiteral("type=sw1:2"));
    sw.prepare();
    // Starts from 1, so a refused value can be told from a fall back to state 0.
    sw.setValue(1);
    sw.setValue(value);
    // value() gives the number of the state on show, not the number that was passed in: after 1.7
    // it is 1.0.
    QCOMPARE(sw.value(), double(shown));
}

void SwitchPrepareTest::properties()
{
    Switch sw;
    // setProperty() returns true only for a declared property that takes the value. An unknown
    // name would become a dynamic property and return false, so these checks also guard the
    // property names.
    QVERIFY(sw.setProperty("model", 12));
    QCOMPARE(sw.stateCount(), 3);
    // The model has to be set first: state 2 exists only once model 12 has loaded its three
    // states.
    QVERIFY(sw.setProperty("currentState", 2));
    QCOMPARE(sw.currentIndex(), 2);
    QCOMPARE(sw.property("currentState").toInt(), 2);
    QVERIFY(sw.setProperty("angle", 45.0));
    QVERIFY(sw.setProperty("mirroredX", true));
    QVERIFY(sw.setProperty("mirroredY", true));
    QCOMPARE(sw.angle(), 45.0);
    QVERIFY(sw.mirroredX() && sw.mirroredY());
    QCOMPARE(sw.property("model").toInt(), 12);
}

// The text is read after a help event sent straight to the switch, so no window has to be shown.
// It carries the name, the current value and the description, and the value is there only because
// prepare() made the states before setValue(1).
void SwitchPrepareTest::tooltip()
{
    Switch sw;
    sw.setText(QStringLiteral("type=ledGreen"));
    sw.prepare();
    sw.setAccessibleName(QStringLiteral("ENABLECHIP"));
    sw.setDescription(QStringLiteral("D"));
    sw.setValue(1);
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&sw, &help);
    QCOMPARE(sw.toolTip(),
             QStringLiteral("<font color=blue>ENABLECHIP</><font color=magenta>=1</><br><font color=grey>D</>"));
}

void SwitchPrepareTest::boundByApplet()
{
    // The applet's binding reads the label text once, through prepare.
    dontUpdateUi = false;
    TestApplet applet;
    auto* sw = new Switch(&applet);
    sw->setText(QStringLiteral("type=sw1:4"));
    sw->setAccessibleName(QStringLiteral("CTRL[MODE]"));
    QVERIFY(applet.setup());
    // The test never calls prepare() itself, so four states show that setup() did.
    QCOMPARE(sw->stateCount(), 4);
    QVERIFY(sw->isBound());
    QVariant v(3);
    QVERIFY(applet.set(QStringLiteral("CTRL[MODE]"), v));
    QCOMPARE(sw->value(), 3.0);
    // The accessible name CTRL[MODE] is split for the binding: index 1 holds the register, index 0
    // the field inside the brackets.
    QCOMPARE(sw->bindingName(1), QStringLiteral("CTRL"));
    QCOMPARE(sw->bindingName(0), QStringLiteral("MODE"));
}

QTEST_MAIN(SwitchPrepareTest)
#include "SwitchPrepareTest.moc"
