/*
 * Checks a picture switch that holds a list of states, each with a name, picture, value and
 * optional hit area, and a group that couples several such switches. A click is scaled and
 * mirrored back to picture coordinates and then either selects the state whose hit area contains
 * it or steps to the next state, wrapping at the end. Changes are reported through a signal that
 * carries the state's value, not its index. In a group, the mode decides whether the other members
 * reset, follow or stay when one member changes. The group also deletes its members, so the tests
 * mix parented, parentless and already deleted switches.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "controls/MySwitch.h"
#include "controls/MySwitchSet.h"
#include "ControlTestSupport.h"

using CustomControls::MySwitch;
using CustomControls::MySwitchSet;

namespace {

const QString gray = QStringLiteral(":/leds/img_led_gray");
const QString green = QStringLiteral(":/leds/img_led_green");
const QString red = QStringLiteral(":/leds/img_led_red");

// Takes the first argument of each recorded signal, so one comparison checks the number, order and
// values of the emissions.
QList<int> values(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toInt();
    return out;
}

// A two-state switch without hit areas (model 8: a button ring).
MySwitch* toggle(QWidget* parent = nullptr)
{
    // Without a parent, nothing owns the switch until a group takes it over.
    auto* sw = new MySwitch(parent);
    sw->setModel(8);
    // This is the size of the model 8 picture, so clicks and painting need no scaling.
    sw->resize(20, 20);
    return sw;
}

} // namespace

class MySwitchTest : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void ledStates();
    void explicitValues();
    void sharedValueLastWins();
    void setIndexBounds();
    void setStates();
    void models_data();
    void models();
    void clickToggles();
    void readOnlyIgnoresClicks();
    void clickMapping_data();
    void clickMapping();
    void nullHitAreaEndsWalk();
    void rotationDrawsRotated();
    void paintsPicture();
    void emptySwitch();
    void groupRule_data();
    void groupRule();
    void groupByKey();
    void groupSkipsDeletedMembers();
};

void MySwitchTest::construction()
{
    MySwitch sw;
    QCOMPARE(QString::fromLatin1(sw.metaObject()->className()), QStringLiteral("CustomControls::MySwitch"));
    QCOMPARE(sw.stateCount(), 0);
    // The index is 0 even while there are no states, so an index of 0 does not prove that a state
    // exists.
    QCOMPARE(sw.currentIndex(), 0);
    QVERIFY(!sw.isReadOnly());
    QCOMPARE(sw.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(sw.autoFillBackground());
    QCOMPARE(sw.angle(), 0.0);
    QVERIFY(!sw.mirroredX());
    QVERIFY(!sw.mirroredY());
    QVERIFY(sw.key().isEmpty());
    QCOMPARE(sw.model(), -1);
    sw.setReadOnly(true);
    // The cursor tells the user whether a click does anything, and it has to change back when
    // read-only is lifted.
    QCOMPARE(sw.cursor().shape(), Qt::ArrowCursor);
    sw.setReadOnly(false);
    QCOMPARE(sw.cursor().shape(), Qt::PointingHandCursor);
}

void MySwitchTest::ledStates()
{
    MySwitch sw;
    // A value of -1 stands for the state's own index, so the three states get 0, 1 and 2.
    sw.addState(QStringLiteral("1"), gray, -1);
    sw.addState(QStringLiteral("2"), green, -1);
    sw.addState(QStringLiteral("3"), red, -1);
    QCOMPARE(sw.state(0).value, 0);
    QCOMPARE(sw.state(1).value, 1);
    QCOMPARE(sw.state(2).value, 2);
    QVERIFY(sw.state(2).hitArea.isNull());
    // The first state is current from the start, without a call to select it.
    QCOMPARE(sw.currentValue(), 0);
    QVERIFY(sw.isCurrentName(QStringLiteral("1")));
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);
    sw.setCurrentState(1);
    QCOMPARE(values(changed), QList<int>({ 1 }));
    QCOMPARE(sw.currentIndex(), 1);
    QVERIFY(sw.isCurrentName(QStringLiteral("2")));
    QVERIFY(!sw.isCurrentName(QStringLiteral("3")));
    // Selecting the current value again, or a value that no state has, changes nothing and sends
    // no signal.
    sw.setCurrentState(1);
    sw.setCurrentState(5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(sw.currentValue(), 1);
}

void MySwitchTest::explicitValues()
{
    MySwitch sw;
    sw.addState(QString(), gray, 7);
    // The automatic value is the index, not the previous value plus one: after 7 comes 1, not 8.
    sw.addState(QString(), green, -1);
    sw.addState(QString(), red);   // the value left out stands for the index
    QCOMPARE(sw.state(0).value, 7);
    QCOMPARE(sw.state(1).value, 1);
    QCOMPARE(sw.state(2).value, 2);
}

void MySwitchTest::sharedValueLastWins()
{
    MySwitch sw;
    sw.addState(QString(), gray, 0);
    sw.addState(QString(), green, 1);
    sw.addState(QString(), red, 0);
    // Starts away from both states with value 0, so that each match below is a real change.
    QVERIFY(sw.setIndex(1));
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);
    // The search does not stop at the first match. It moves to index 0 and then to index 2,
    // sending value 0 each time, and so ends on the last state that shares the value.
    sw.setCurrentState(0);
    QCOMPARE(values(changed), QList<int>({ 0, 0 }));
    QCOMPARE(sw.currentIndex(), 2);
}

void MySwitchTest::setIndexBounds()
{
    MySwitch sw;
    sw.setModel(12);
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);
    // False means that nothing changed. Here 0 is already current; 3 and -1 lie outside the three
    // states of model 12.
    QVERIFY(!sw.setIndex(0));
    QVERIFY(!sw.setIndex(3));
    QVERIFY(!sw.setIndex(-1));
    QVERIFY(sw.setIndex(2));
    QCOMPARE(values(changed), QList<int>({ 2 }));
    // resetIndex() goes back to the first state silently, so the count stays at 1.
    sw.resetIndex();
    QCOMPARE(sw.currentIndex(), 0);
    QCOMPARE(changed.count(), 1);
}

void MySwitchTest::setStates()
{
    MySwitch sw;
    // An entry is split at the equals signs into name and picture. Further parts are ignored, and
    // an entry with no equals sign is a name with an empty picture.
    sw.setStates({ QStringLiteral("off=") + gray, QStringLiteral("on=") + green + QStringLiteral("=extra"),
                   QStringLiteral("bare") });
    QCOMPARE(sw.stateCount(), 3);
    QCOMPARE(sw.state(0).name, QStringLiteral("off"));
    QCOMPARE(sw.state(1).picture, green);
    QCOMPARE(sw.state(1).value, 1);
    QCOMPARE(sw.state(2).name, QStringLiteral("bare"));
    QVERIFY(sw.state(2).picture.isEmpty());
}

// Zero hit areas means that a click anywhere steps to the next state; otherwise there is one area
// per state.
void MySwitchTest::models_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("states");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("hitAreas");
    QTest::newRow("0 on/off") << 0 << 2 << QSize(32, 24) << 0;
    QTest::newRow("1 changeover") << 1 << 2 << QSize(32, 32) << 2;
    QTest::newRow("2 one of three") << 2 << 3 << QSize(32, 32) << 3;
    QTest::newRow("3 rotary") << 3 << 4 << QSize(50, 50) << 4;
    QTest::newRow("4 signal") << 4 << 2 << QSize(20, 20) << 0;
    QTest::newRow("5 contact") << 5 << 2 << QSize(20, 20) << 0;
    QTest::newRow("6 contact swapped") << 6 << 2 << QSize(20, 20) << 0;
    QTest::newRow("7 buffer") << 7 << 2 << QSize(32, 32) << 0;
    QTest::newRow("8 button") << 8 << 2 << QSize(20, 20) << 0;
    QTest::newRow("9 red button") << 9 << 2 << QSize(20, 20) << 0;
    QTest::newRow("10 LED red") << 10 << 2 << QSize(20, 20) << 0;
    QTest::newRow("11 LED green") << 11 << 2 << QSize(20, 20) << 0;
    QTest::newRow("12 LED three") << 12 << 3 << QSize(20, 20) << 0;
}

void MySwitchTest::models()
{
    QFETCH(int, model);
    QFETCH(int, states);
    QFETCH(QSize, size);
    QFETCH(int, hitAreas);
    // Fixes the length of the model table, so an added model fails here until the rows above are
    // extended to match.
    QCOMPARE(CustomControls::switchModels.size(), 13);
    const CustomControls::SwitchModel& entry = CustomControls::switchModels.at(model);
    QCOMPARE(entry.pictures.size(), states);
    QCOMPARE(entry.hitAreas.size(), hitAreas);
    for (const QString& path : entry.pictures) {
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        // Hit areas are given in picture coordinates, so a picture of another size would shift
        // where clicks land.
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
    }
    MySwitch sw;
    // The spy is attached before the model is loaded, because loading must not look like a change
    // of state.
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);
    sw.setModel(model);
    QCOMPARE(sw.model(), model);
    QCOMPARE(sw.stateCount(), states);
    QCOMPARE(changed.count(), 0);
    for (int i = 0; i < states; ++i) {
        QCOMPARE(sw.state(i).value, i);
        QCOMPARE(sw.state(i).picture, entry.pictures.at(i));
        // A model without hit areas leaves the rectangles null, which clickAt() takes as the end
        // of its search.
        QCOMPARE(sw.state(i).hitArea, hitAreas ? entry.hitAreas.at(i) : QRect());
    }
}

void MySwitchTest::clickToggles()
{
    QWidget top;
    MySwitch* sw = toggle(&top);
    QVERIFY(ControlTest::showActive(&top));
    QSignalSpy clicked(sw, &MySwitch::signal_clicked);
    QSignalSpy changed(sw, &MySwitch::signal_StateChanged);
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(sw->currentIndex(), 1);
    // From the last of the two states the step wraps back to 0, which gives the values 1, 0.
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(sw->currentIndex(), 0);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(values(changed), QList<int>({ 1, 0 }));
    QTest::mouseClick(sw, Qt::RightButton);
    QCOMPARE(clicked.count(), 2);
}

void MySwitchTest::readOnlyIgnoresClicks()
{
    QWidget top;
    MySwitch* sw = toggle(&top);
    sw->setReadOnly(true);
    QVERIFY(ControlTest::showActive(&top));
    QSignalSpy clicked(sw, &MySwitch::signal_clicked);
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(sw->currentIndex(), 0);
    QCOMPARE(clicked.count(), 0);
    // Read-only blocks the user, not the program: the state can still be set by code.
    sw->setCurrentState(1);
    QCOMPARE(sw->currentValue(), 1);
}

// A point is scaled by picture size over widget size, and a mirrored axis is then turned into size
// minus position. The result is looked up in the hit areas; a point in none of them steps to the
// next state.
void MySwitchTest::clickMapping_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mirrorX");
    QTest::addColumn<bool>("mirrorY");
    QTest::addColumn<int>("start");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("value");
    const QSize s32(32, 32), s64(64, 64), s50(50, 50), s100(100, 100);
    QTest::newRow("m1 lower contact") << 1 << s32 << false << false << 1 << QPoint(5, 25) << 0;
    QTest::newRow("m1 upper contact") << 1 << s32 << false << false << 0 << QPoint(5, 5) << 1;
    QTest::newRow("m1 between: next") << 1 << s32 << false << false << 1 << QPoint(5, 15) << 0;
    QTest::newRow("m1 edge of the upper area") << 1 << s32 << false << false << 0 << QPoint(31, 11) << 1;
    // The widget is twice the picture's size, so both coordinates are halved: 10 becomes 5 and 50
    // becomes 25.
    QTest::newRow("m1 64: (10,50) maps to (5,25)") << 1 << s64 << false << false << 1 << QPoint(10, 50) << 0;
    QTest::newRow("m1 64: (10,10) maps to (5,5)") << 1 << s64 << false << false << 0 << QPoint(10, 10) << 1;
    // 32 - 25 = 7, which lies in the upper contact.
    QTest::newRow("m1 mirrorY: (5,25) maps to (5,7)") << 1 << s32 << false << true << 0 << QPoint(5, 25) << 1;
    QTest::newRow("m1 mirrorY: (5,5) maps to (5,27)") << 1 << s32 << false << true << 1 << QPoint(5, 5) << 0;
    QTest::newRow("m1 mirrorX keeps the row") << 1 << s32 << true << false << 1 << QPoint(5, 25) << 0;
    QTest::newRow("m3 bottom") << 3 << s50 << false << false << 1 << QPoint(25, 45) << 0;
    QTest::newRow("m3 lower left") << 3 << s50 << false << false << 0 << QPoint(5, 30) << 1;
    QTest::newRow("m3 upper left") << 3 << s50 << false << false << 0 << QPoint(5, 10) << 2;
    QTest::newRow("m3 top") << 3 << s50 << false << false << 0 << QPoint(25, 5) << 3;
    QTest::newRow("m3 centre: next") << 3 << s50 << false << false << 2 << QPoint(25, 25) << 3;
    // State 3 is the last of four, so the step leads back to 0.
    QTest::newRow("m3 centre wraps") << 3 << s50 << false << false << 3 << QPoint(25, 25) << 0;
    QTest::newRow("m3 100: lower left") << 3 << s100 << false << false << 0 << QPoint(10, 60) << 1;
    QTest::newRow("m3 100: top") << 3 << s100 << false << false << 0 << QPoint(50, 10) << 3;
    // 50 - 45 = 5, so the right side of the widget stands for the left side of the picture.
    QTest::newRow("m3 mirrorX: right side maps left") << 3 << s50 << true << false << 0 << QPoint(45, 30) << 1;
    QTest::newRow("m3 mirrorX: left side maps right") << 3 << s50 << true << false << 0 << QPoint(5, 30) << 1;
    // 50 - 5 = 45 is the bottom area, value 0. A plain step from state 1 would give 2, so this row
    // shows that the area was found.
    QTest::newRow("m3 mirrorY: top maps bottom") << 3 << s50 << false << true << 1 << QPoint(25, 5) << 0;
}

void MySwitchTest::clickMapping()
{
    QFETCH(int, model);
    QFETCH(QSize, size);
    QFETCH(bool, mirrorX);
    QFETCH(bool, mirrorY);
    QFETCH(int, start);
    QFETCH(QPoint, pos);
    QFETCH(int, value);
    QWidget top;
    // The window has to be larger than the largest switch, 100 x 100, so that the clicked points
    // lie within it.
    top.resize(120, 120);
    auto* sw = new MySwitch(&top);
    sw->setModel(model);
    sw->resize(size);
    sw->setMirroredX(mirrorX);
    sw->setMirroredY(mirrorY);
    // The start is set before the spy exists. For a start of 0 the call returns false, because
    // that state is already current.
    sw->setIndex(start);
    QVERIFY(ControlTest::showActive(&top));
    QSignalSpy clicked(sw, &MySwitch::signal_clicked);
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(sw->currentValue(), value);
    // One click sends one clicked signal, whether it hit an area or only stepped on.
    QCOMPARE(clicked.count(), 1);
}

void MySwitchTest::nullHitAreaEndsWalk()
{
    MySwitch sw;
    sw.resize(32, 32);
    sw.addState(QString(), QStringLiteral(":/switches/img_sw1_3_on3"), -1);
    sw.addState(QString(), QStringLiteral(":/switches/img_sw1_3_on2"), -1);
    sw.addState(QString(), QStringLiteral(":/switches/img_sw1_3_on1"), -1);
    // A rectangle built from two points includes both corners, so this covers rows 22 to 31.
    sw.setStateHitArea(0, QRect(QPoint(0, 22), QPoint(31, 31)));
    sw.setStateHitArea(2, QRect(QPoint(0, 0), QPoint(31, 9)));
    sw.setStateHitArea(7, QRect(0, 0, 5, 5));   // beyond the list: ignored
    QSignalSpy clicked(&sw, &MySwitch::signal_clicked);
    // The search passes state 0, meets the null area of state 1 and stops. The click then counts
    // as outside all areas and steps from 0 to 1.
    sw.clickAt(QPoint(5, 5));   // in the third state's area, never reached
    QCOMPARE(sw.currentIndex(), 1);
    sw.clickAt(QPoint(5, 25));
    QCOMPARE(sw.currentIndex(), 0);
    sw.clickAt(QPoint(5, 25));   // a click on the current state's area
    QCOMPARE(sw.currentIndex(), 0);
    // The third click left the state as it was but still counts: clicked reports the click, not a
    // change.
    QCOMPARE(clicked.count(), 3);
}

void MySwitchTest::rotationDrawsRotated()
{
    MySwitch sw;
    sw.setModel(0);
    sw.resize(32, 24);
    QCOMPARE(sw.transformedPicture().size(), QSize(32, 24));
    sw.setAngle(90);
    // A quarter turn swaps width and height; mirroring afterwards leaves the size alone.
    QCOMPARE(sw.transformedPicture().size(), QSize(24, 32));
    sw.setMirroredX(true);
    QCOMPARE(sw.transformedPicture().size(), QSize(24, 32));
    // rotated 90 degrees clockwise: the picture's top-left pixel goes to the top right
    const QImage plain(QStringLiteral(":/switches/img_sw_off"));
    MySwitch turned;
    turned.setModel(0);
    turned.setAngle(90);
    const QImage r = turned.transformedPicture();
    // A clockwise quarter turn moves (x, y) to (height - 1 - y, x). The picture is 24 high, so (3,
    // 5) goes to (18, 3).
    QCOMPARE(r.pixel(r.width() - 1 - 5, 3), plain.pixel(3, 5));
    // the click still maps through the unrotated 32 x 24 picture
    sw.setMirroredX(false);
    sw.resize(24, 32);
    sw.clickAt(QPoint(23, 31));   // (31, 23) of the picture
    QCOMPARE(sw.currentIndex(), 1);
}

void MySwitchTest::paintsPicture()
{
    QWidget top;
    auto* sw = new MySwitch(&top);
    sw->setReadOnly(true);
    sw->addState(QString(), gray, -1);
    sw->addState(QString(), green, -1);
    sw->resize(40, 40);
    QVERIFY(ControlTest::showActive(&top));
    sw->setCurrentState(1);
    const QImage shown = sw->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor centre = shown.pixelColor(20, 18);
    // The margins make sure that the lamp is clearly green, not merely a grey with a slight tint.
    QVERIFY2(centre.green() > centre.red() + 60 && centre.green() > centre.blue() + 40,
             qPrintable(centre.name()));
    // the shadow below the lamp is darker than the background beside it
    const QColor below = shown.pixelColor(20, 36);
    // Both samples come from row 36, so they differ only in their distance from the lamp.
    const QColor beside = shown.pixelColor(1, 36);
    QVERIFY(below.lightness() < beside.lightness());
}

void MySwitchTest::emptySwitch()
{
    QWidget top;
    auto* sw = new MySwitch(&top);
    sw->resize(20, 20);
    QVERIFY(ControlTest::showActive(&top));
    QSignalSpy clicked(sw, &MySwitch::signal_clicked);
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(sw->currentValue(), 0);
    // With no states there is no current name, so even an empty name does not match.
    QVERIFY(!sw->isCurrentName(QString()));
    QVERIFY(sw->transformedPicture().isNull());
    // Painting must cope with a switch that has no picture; the image itself is not needed.
    sw->grab();
    // Valid models are 0 to 12. Numbers on either side of that range load no states.
    sw->setModel(13);
    sw->setModel(-1);
    QCOMPARE(sw->stateCount(), 0);
    // a picture that cannot be loaded: every click maps to (0, 0)
    sw->addState(QString(), QStringLiteral(":/no/such/picture"), -1);
    sw->addState(QString(), QStringLiteral(":/no/such/picture"), -1);
    // A single pixel at the origin is enough to catch the click at (15, 15), because without a
    // picture size it maps to (0, 0).
    sw->setStateHitArea(0, QRect(0, 0, 1, 1));
    sw->setIndex(1);
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    QCOMPARE(sw->currentIndex(), 0);
    sw->grab();
}

// The second switch is clicked first, then the first one. The lists hold the values of all three
// switches after each click.
void MySwitchTest::groupRule_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("afterSecond");
    QTest::addColumn<QList<int>>("afterFirst");
    QTest::newRow("exclusive") << 1 << QList<int>{ 0, 1, 0 } << QList<int>{ 1, 0, 0 };
    // The first click takes all three to 1. The first switch then toggles from 1 to 0, and the
    // others follow it down.
    QTest::newRow("follow") << 2 << QList<int>{ 1, 1, 1 } << QList<int>{ 0, 0, 0 };
    QTest::newRow("no rule") << 0 << QList<int>{ 0, 1, 0 } << QList<int>{ 1, 1, 0 };
}

void MySwitchTest::groupRule()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, afterSecond);
    QFETCH(QList<int>, afterFirst);
    QWidget top;
    top.resize(100, 30);
    auto* group = new MySwitchSet(mode);
    QList<MySwitch*> switches;
    for (int i = 0; i < 3; ++i) {
        MySwitch* sw = toggle(&top);
        // The switches are 20 wide and 30 apart, so they do not overlap, and the last one ends at
        // 80, inside the window.
        sw->move(i * 30, 0);
        switches << sw;
        group->addSwitch(sw);
    }
    // A null pointer is ignored and takes up no place, so the count stays at 3.
    group->addSwitch(nullptr);
    QCOMPARE(group->count(), 3);
    QCOMPARE(group->member(1), switches.at(1));
    QVERIFY(!group->member(3));
    QVERIFY(ControlTest::showActive(&top));
    auto current = [&] {
        QList<int> v;
        for (MySwitch* sw : switches)
            v << sw->currentValue();
        return v;
    };
    QTest::mouseClick(switches.at(1), Qt::LeftButton);
    QCOMPARE(current(), afterSecond);
    QTest::mouseClick(switches.at(0), Qt::LeftButton);
    QCOMPARE(current(), afterFirst);
    // The group owns its members.
    QPointer<MySwitch> first = switches.at(0);
    delete group;
    QVERIFY(first.isNull());
    // A destroyed child removes itself from its Qt parent, so the window does not delete the
    // switches a second time.
    QVERIFY(top.findChildren<MySwitch*>().isEmpty());
}

void MySwitchTest::groupByKey()
{
    MySwitchSet group(1);
    for (int i = 0; i < 3; ++i) {
        MySwitch* sw = toggle();
        // key() returns a reference, so the key is set by assigning to it.
        sw->key() = QStringLiteral("sw%1").arg(i);
        group.addSwitch(sw);
    }
    // A member can be addressed by its key or, as below, by its position in the order of adding.
    group.setMemberState(QStringLiteral("sw2"), 1);
    QCOMPARE(group.member(2)->currentValue(), 1);
    group.setMemberState(1, 1);   // the exclusive rule moves the others to 0
    QCOMPARE(group.member(1)->currentValue(), 1);
    QCOMPARE(group.member(2)->currentValue(), 0);
    // An unknown key or a position past the end changes no member.
    group.setMemberState(QStringLiteral("nobody"), 0);
    group.setMemberState(9, 1);
    QCOMPARE(group.member(1)->currentValue(), 1);
}

void MySwitchTest::groupSkipsDeletedMembers()
{
    auto* top = new QWidget;
    auto* group = new MySwitchSet(2);
    MySwitch* kept = toggle();
    // This member has two owners, the window as its Qt parent and the group, and the window goes
    // first.
    group->addSwitch(toggle(top));
    group->addSwitch(kept);
    group->addSwitch(kept);   // twice: still deleted once
    delete top;               // its Qt parent deletes the first member
    // The deleted member leaves a null entry and keeps its place, so the remaining switch is still
    // found at position 1.
    QVERIFY(!group->member(0));
    // The follow rule now has to go through a list with a null entry and the same switch twice.
    group->setMemberState(1, 1);
    QCOMPARE(kept->currentValue(), 1);
    delete group;             // must neither touch the deleted one nor delete twice
}

QTEST_MAIN(MySwitchTest)
#include "MySwitchTest.moc"
