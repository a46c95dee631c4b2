/*
 * Exercises the check box control both as a Qt button and as a UniversalControl: how numbers map
 * to its state, when it notifies a receiver, and how its names and tooltip are built. The last two
 * tests also cover sibling controls, for the Ctrl highlight and for repainting under the mouse.
 * Tests that click or paint place the control in a parent widget and wait for that window to
 * become active before sending events; the others use a box that is not shown. Each test builds
 * its own widgets, so none depends on the order of the others.
 */
#include <QSignalSpy>
#include <QTest>

#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"
#include "controls/RealEdit.h"
#include "ControlTestSupport.h"

using CustomControls::CheckBox;

class CheckBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void classShape();
    void setValue_data();
    void setValue();
    void userClick_data();
    void userClick();
    void refreshDoesNotCallBack();
    void doubleClick();
    void bindingNamesAndTooltip();
    void ctrlOverlay_data();
    void ctrlOverlay();
    void repaintOnMoveAndLeave_data();
    void repaintOnMoveAndLeave();
};

void CheckBoxTest::classShape()
{
    CheckBox box;
    QCOMPARE(QString::fromLatin1(box.metaObject()->className()), QStringLiteral("CustomControls::CheckBox"));
    // qt_metacast() hands back an untyped pointer, so it must already point at the
    // UniversalControl base, whose address can differ from that of the QObject part. Casting the
    // expected pointer to that base first makes the same adjustment.
    QCOMPARE(box.qt_metacast("UniversalControl"), static_cast<void*>(static_cast<UniversalControl*>(&box)));
    QCOMPARE(box.kind(), 1);
    QVERIFY(box.isEditable());
    QVERIFY(!box.isBound());
}

void CheckBoxTest::setValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("checked");
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("1") << 1.0 << true;
    // A half must count as checked, which rules out truncating the value to an integer before
    // testing it. It then reads back as 1.0, since value() reports just the state.
    QTest::newRow("0.5") << 0.5 << true;
    QTest::newRow("-1") << -1.0 << true;
}

void CheckBoxTest::setValue()
{
    QFETCH(double, value);
    QFETCH(bool, checked);
    CheckBox box;
    box.setValue(value);
    QCOMPARE(box.isChecked(), checked);
    QCOMPARE(box.value(), checked ? 1.0 : 0.0);
}

void CheckBoxTest::userClick_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("editable") << true << true;
    QTest::newRow("not editable") << false << false;
}

void CheckBoxTest::userClick()
{
    QFETCH(bool, editable);
    QFETCH(bool, toggles);
    QWidget top;
    auto* box = new CheckBox(&top);
    box->setText(QStringLiteral("bit"));
    box->setAccessibleName(QStringLiteral("SPI_IN_WR[HBEN1]"));
    box->resize(120, 30);
    QVERIFY(ControlTest::showActive(&top));
    ControlTest::Receiver receiver;
    // Keeps the receiver from writing the value back, so the state checked below comes from the
    // click alone.
    receiver.refresh = false;
    box->setEditable(editable);
    // The leading "1" is the code that Qt's SLOT() macro puts before a slot signature; the string
    // is passed here ready-made.
    box->connectTrigger("1slot_ControlTriggered()", &receiver);
    QVERIFY(box->isBound());
    QCOMPARE(box->isEditable(), editable);

    // QCheckBox reacts to its indicator and label, not to its whole width. The default click
    // position, the centre of a 120-pixel box, could miss the short label, so the click aims at
    // the left edge, halfway down.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 15));
    QCOMPARE(box->isChecked(), toggles);
    QCOMPARE(receiver.triggered, toggles ? 1 : 0);

    box->disconnectTrigger();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 15));
    QCOMPARE(receiver.triggered, toggles ? 1 : 0);
    // Disconnecting stops the notifications but does not undo the binding, so isBound() is no test
    // for a live connection.
    QVERIFY(box->isBound());
}

// A value set by the program must show, hence one toggled signal, yet must not trigger the
// receiver. The receiver answers a trigger with setValue(), so a trigger from there could feed
// back into itself.
void CheckBoxTest::refreshDoesNotCallBack()
{
    CheckBox box;
    ControlTest::Receiver receiver;
    box.connectTrigger("1slot_ControlTriggered()", &receiver);
    QSignalSpy toggled(&box, &QCheckBox::toggled);
    box.setValue(1);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(receiver.triggered, 0);
}

void CheckBoxTest::doubleClick()
{
    QWidget top;
    auto* box = new CheckBox(&top);
    box->setText(QStringLiteral("bit"));
    box->resize(120, 30);
    QVERIFY(ControlTest::showActive(&top));
    QSignalSpy doubles(box, &CheckBox::doubleClick);
    QSignalSpy clicks(box, &QAbstractButton::clicked);
    QSignalSpy toggles(box, &QAbstractButton::toggled);
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 15));
    QCOMPARE(doubles.count(), 1);
    // The double click still acts as two ordinary clicks, so the box goes on and off again and
    // ends unchecked; the doubleClick signal comes in addition to them.
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(toggles.count(), 2);
    QVERIFY(!box->isChecked());
}

void CheckBoxTest::bindingNamesAndTooltip()
{
    CheckBox box;
    box.setAccessibleName(QStringLiteral("SPI_IN_WR[HBEN1]"));
    // Name 0 is the part in brackets, 1 the part before them and 2 the full text. These reads must
    // come before the accessible name changes below, because they settle what the binding keeps.
    QCOMPARE(box.bindingName(0), QStringLiteral("HBEN1"));
    QCOMPARE(box.bindingName(1), QStringLiteral("SPI_IN_WR"));
    QCOMPARE(box.bindingName(2), QStringLiteral("SPI_IN_WR[HBEN1]"));
    // An unset description leaves its grey section in place but empty.
    QCOMPARE(box.toolTipText(), QStringLiteral("<font color=blue>SPI_IN_WR[HBEN1]</><br><font color=grey></>"));

    box.setDescription(QStringLiteral("Enable half-bridge 1"));
    box.setAccessibleName(QStringLiteral("ENABLECHIP"));
    // The binding keeps the names as first read; the tooltip is built anew.
    QCOMPARE(box.bindingName(1), QStringLiteral("SPI_IN_WR"));
    QCOMPARE(box.bindingName(2), QStringLiteral("SPI_IN_WR[HBEN1]"));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), QPoint(2, 2));
    // The tooltip event makes the box rebuild its text; sendEvent() returns after handling, so the
    // result can be read right away.
    QApplication::sendEvent(&box, &help);
    QCOMPARE(box.toolTip(), QStringLiteral("<font color=blue>ENABLECHIP</><br><font color=grey>Enable half-bridge 1</>"));
}

void CheckBoxTest::ctrlOverlay_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("bound");
    QTest::newRow("check box unbound") << "CheckBox" << false;
    QTest::newRow("check box bound") << "CheckBox" << true;
    QTest::newRow("push button unbound") << "PushButton" << false;
    QTest::newRow("push button bound") << "PushButton" << true;
}

void CheckBoxTest::ctrlOverlay()
{
    QFETCH(QString, control);
    QFETCH(bool, bound);
    QWidget top;
    // The common button type lets one path set up both controls. UniversalControl is not a base of
    // QAbstractButton, so binding needs a dynamic_cast across to the other base of the object.
    QAbstractButton* button = nullptr;
    if (control == QLatin1String("CheckBox"))
        button = new CheckBox(&top);
    else
        button = new CustomControls::PushButton(&top);
    button->setText(QStringLiteral("bit"));
    button->resize(90, 30);
    QVERIFY(ControlTest::showActive(&top));
    ControlTest::Receiver receiver;
    if (bound)
        dynamic_cast<UniversalControl*>(button)->connectTrigger("1slot_ControlTriggered()", &receiver);
    // Check boxes and push buttons paint the highlight bound or not.
    QVERIFY(ControlTest::isOrangeOverlay(ControlTest::renderOverlay(button)));
}

void CheckBoxTest::repaintOnMoveAndLeave_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("repaints");
    QTest::newRow("check box") << "CheckBox" << true;
    QTest::newRow("combo box") << "ComboBox" << true;
    QTest::newRow("push button") << "PushButton" << true;
    // the edit fields keep QLineEdit's handlers and repaints only when Qt does
    QTest::newRow("line edit") << "LineEdit" << false;
    QTest::newRow("real edit") << "RealEdit" << false;
}

void CheckBoxTest::repaintOnMoveAndLeave()
{
    QFETCH(QString, control);
    QFETCH(bool, repaints);
    QWidget top;
    QWidget* w = nullptr;
    if (control == QLatin1String("CheckBox"))
        w = new CheckBox(&top);
    else if (control == QLatin1String("ComboBox"))
        w = new CustomControls::ComboBox(&top);
    else if (control == QLatin1String("PushButton"))
        w = new CustomControls::PushButton(&top);
    else if (control == QLatin1String("RealEdit"))
        w = new CustomControls::RealEdit(&top);
    else
        w = new CustomControls::LineEdit(&top);
    w->resize(100, 28);
    QVERIFY(ControlTest::showActive(&top));
    // Lets the paints caused by showing the window pass before the counter is installed; otherwise
    // they could be taken for a reaction to the mouse.
    QTest::qWait(20);
    ControlTest::PaintCounter counter;
    w->installEventFilter(&counter);
    // The paint happens at once, inside the handler: no event loop runs here.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    // update() would merely queue a paint and leave the count at 0, so the controls marked true
    // have to use repaint() or an equivalent.
    QCOMPARE(counter.paints > 0, repaints);
    // Reset so that the leave event is judged on its own paints.
    counter.paints = 0;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    QCOMPARE(counter.paints > 0, repaints);
}

QTEST_MAIN(CheckBoxTest)
#include "CheckBoxTest.moc"
