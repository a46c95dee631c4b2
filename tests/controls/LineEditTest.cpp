/*
 * Drives a numeric line edit through simulated keys, clicks, wheel turns and context menus, and
 * checks the value, text, radix and style sheet that result. User input is first held as a pending
 * edit, marked blue when readable and red when not; Return or leaving the field applies it, fires
 * the connected trigger and clears the mark. Values set by code skip that path and send no
 * signals. Style changes can arrive through the event loop, so tests wait for them instead of
 * comparing at once. The part of a wheel turn that does not fill a notch carries over from one
 * field to another, so the order of turns matters.
 */
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "controls/LineEdit.h"
#include "ControlTestSupport.h"

using CustomControls::LineEdit;

// A window with two line edits and a plain widget to move the focus to.
struct Form
{
    // The window is the Qt parent of the three fields and destroys them, so the raw pointers are
    // valid as long as the form is.
    QWidget top;
    LineEdit* edit;
    LineEdit* other;
    QLineEdit* plain;
    Form()
    {
        auto* layout = new QVBoxLayout(&top);
        // Creation order is also the tab order. focusRefusedWithoutClick() needs plain to be last,
        // so that Tab from it wraps round to edit.
        edit = new LineEdit(&top);
        other = new LineEdit(&top);
        plain = new QLineEdit(&top);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(plain);
        edit->setAccessibleName(QStringLiteral("SpiIn[15:0]"));
    }
    // Focus the way a user gives it: a left click into the field.
    static void clickInto(LineEdit* e) { QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }
};

class LineEditTest : public QObject
{
    Q_OBJECT
private slots:
    void classShape();
    void setValue_data();
    void setValue();
    void typed_data();
    void typed();
    void apply_data();
    void apply();
    void leavingApplies();
    void wheel_data();
    void wheel();
    void wheelIgnoredWithoutFocus();
    void upDownKeys();
    void focusRefusedWithoutClick();
    void radixMenu_data();
    void radixMenu();
    void tooltip_data();
    void tooltip();
    void formStyleReplacedOnBinding();
    void ctrlOverlayOnlyWhileBound();
};

void LineEditTest::classShape()
{
    LineEdit edit;
    QCOMPARE(QString::fromLatin1(edit.metaObject()->className()), QStringLiteral("CustomControls::LineEdit"));
    // The control base is a second base class, so its address can differ from that of the edit
    // itself. The pointer is therefore compared after a cast to that base.
    QCOMPARE(edit.qt_metacast("UniversalControl"), static_cast<void*>(static_cast<UniversalControl*>(&edit)));
    QCOMPARE(edit.kind(), 4);
    QCOMPARE(edit.focusPolicy(), Qt::WheelFocus);
    QCOMPARE(edit.radix(), 10);
    edit.setAccessibleName(QStringLiteral("SpiIn[15:0]"));
    // Part 0 is the text between the brackets, part 1 the name before them and part 2 the whole
    // accessible name.
    QCOMPARE(edit.bindingName(0), QStringLiteral("15:0"));
    QCOMPARE(edit.bindingName(1), QStringLiteral("SpiIn"));
    QCOMPARE(edit.bindingName(2), QStringLiteral("SpiIn[15:0]"));
    edit.setEditable(false);
    QVERIFY(edit.isReadOnly());
    QVERIFY(!edit.isEditable());
}

// The stored number is the input cut toward zero and then reduced modulo 2^32; the text shows that
// stored number in the chosen radix.
void LineEditTest::setValue_data()
{
    QTest::addColumn<int>("radix");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("dec 255") << 10 << 255.0 << "255" << 255.0;
    QTest::newRow("hex 255") << 16 << 255.0 << "0xFF" << 255.0;
    QTest::newRow("bin 255") << 2 << 255.0 << "0b11111111" << 255.0;
    QTest::newRow("hex 0") << 16 << 0.0 << "0x0" << 0.0;
    QTest::newRow("bin 0") << 2 << 0.0 << "0b0" << 0.0;
    QTest::newRow("2^32 wraps to 0") << 10 << 4294967296.0 << "0" << 0.0;
    QTest::newRow("-1 wraps") << 10 << -1.0 << "4294967295" << 4294967295.0;
    QTest::newRow("3.9 truncates") << 10 << 3.9 << "3" << 3.0;
    // -3.9 is cut to -3, and 4294967296 - 3 = 4294967293. Rounding down instead would give
    // 4294967292.
    QTest::newRow("-3.9 truncates toward zero") << 10 << -3.9 << "4294967293" << 4294967293.0;
    QTest::newRow("2^32+5") << 10 << 4294967301.0 << "5" << 5.0;
    // 1e20 does not fit a 64-bit integer, so a plain conversion to one cannot produce this
    // remainder. 0x63100000 is the low 32 bits of the exact value.
    QTest::newRow("1e20 modulo 2^32") << 16 << 1e20 << "0x63100000" << 1661992960.0;
    // Values that are not finite have no remainder and are stored as 0.
    QTest::newRow("not a number") << 10 << std::nan("") << "0" << 0.0;
    QTest::newRow("infinity") << 10 << inf << "0" << 0.0;
    QTest::newRow("-infinity") << 10 << -inf << "0" << 0.0;
}

void LineEditTest::setValue()
{
    QFETCH(int, radix);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, stored);
    LineEdit edit;
    edit.setRadix(radix);
    // The spies are attached after setRadix(), so they record setValue() alone.
    QSignalSpy textChanged(&edit, &QLineEdit::textChanged);
    QSignalSpy activated(&edit, &LineEdit::signal_activated);
    edit.setValue(value);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.value(), stored);
    QCOMPARE(textChanged.count(), 0);
    QCOMPARE(activated.count(), 0);
    // A value set by code is not a pending edit, so a later Return has nothing to apply.
    QVERIFY(!edit.isEdited());
}

// Unreadable text counts as value 0 and turns the field red, while the radix still follows the
// prefix that was typed.
void LineEditTest::typed_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("radix");
    QTest::addColumn<QString>("style");
    QTest::newRow("0xff") << "0xff" << 255.0 << 16 << "color:blue";
    QTest::newRow("0b101") << "0b101" << 5.0 << 2 << "color:blue";
    QTest::newRow("16 back to decimal") << "16" << 16.0 << 10 << "color:blue";
    // Only the lower-case prefix is recognised, so this is read as a decimal text with a stray
    // letter and the radix is 10.
    QTest::newRow("0X10 capital X") << "0X10" << 0.0 << 10 << "color:red";
    QTest::newRow("-1") << "-1" << 0.0 << 10 << "color:red";
    QTest::newRow("2^32-1") << "4294967295" << 4294967295.0 << 10 << "color:blue";
    // The largest accepted number is 2^32 - 1. Typed input beyond it is refused, unlike
    // setValue(), which wraps.
    QTest::newRow("2^32") << "4294967296" << 0.0 << 10 << "color:red";
    // The prefix alone already switches to hexadecimal, but without digits there is no number to
    // read.
    QTest::newRow("0x alone") << "0x" << 0.0 << 16 << "color:red";
    QTest::newRow("0b2") << "0b2" << 0.0 << 2 << "color:red";
    QTest::newRow("0xFFFFFFFF") << "0xFFFFFFFF" << 4294967295.0 << 16 << "color:blue";
    QTest::newRow("0x100000000") << "0x100000000" << 0.0 << 16 << "color:red";
}

void LineEditTest::typed()
{
    QFETCH(QString, keys);
    QFETCH(double, value);
    QFETCH(int, radix);
    QFETCH(QString, style);
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    Form::clickInto(form.edit);
    QVERIFY(form.edit->hasFocus());
    // With the old content selected, the first key replaces it, so the field ends up holding just
    // the typed keys.
    form.edit->selectAll();
    QTest::keyClicks(form.edit, keys);
    QCOMPARE(form.edit->text(), keys);
    QCOMPARE(form.edit->value(), value);
    QCOMPARE(form.edit->radix(), radix);
    QTRY_COMPARE(form.edit->styleSheet(), style);
}

void LineEditTest::apply_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("activations");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    // Applying rewrites the text in the field's own format, so the digits typed in lower case come
    // back in upper case.
    QTest::newRow("hex applied and shown again") << "0xff" << 1 << "0xFF" << "";
    QTest::newRow("decimal") << "12" << 1 << "12" << "";
    // An emptied field is readable when applied: it stands for 0, fires the trigger and shows "0".
    QTest::newRow("emptied field applies 0") << "" << 1 << "0" << "";
    // An unreadable text applies nothing and keeps its red mark.
    QTest::newRow("unreadable applies nothing") << "0x1G" << 0 << "0x1G" << "color:red";
}

void LineEditTest::apply()
{
    QFETCH(QString, keys);
    QFETCH(int, activations);
    QFETCH(QString, text);
    QFETCH(QString, style);
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    // The leading 1 is the code that Qt's SLOT() macro puts before a slot signature. String-based
    // connections need it.
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    // Starting from 7 gives Backspace something to delete, so the row with no keys still counts as
    // an edit.
    form.edit->setValue(7);
    Form::clickInto(form.edit);
    form.edit->selectAll();
    QTest::keyClick(form.edit, Qt::Key_Backspace);
    QTest::keyClicks(form.edit, keys);
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, activations);
    QCOMPARE(form.edit->text(), text);
    QTRY_COMPARE(form.edit->styleSheet(), style);
    // A second Return on an applied field applies nothing more.
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, activations);
}

void LineEditTest::leavingApplies()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    Form::clickInto(form.edit);
    QTest::keyClicks(form.edit, QStringLiteral("42"));
    // A click into another field takes the focus away, which applies the pending 42 without
    // Return.
    QTest::mouseClick(form.plain, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!form.edit->hasFocus());
    QCOMPARE(receiver.triggered, 1);
    QCOMPARE(form.edit->value(), 42.0);
    QTRY_COMPARE(form.edit->styleSheet(), QString());
}

// A wheel notch is 120 units and steps the value by one; what is left over is kept for the next
// turn. Each row's deltas, over both fields, add up to whole notches. A new row should do the
// same, or its remainder could leak into the rows that follow.
void LineEditTest::wheel_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<double>("value");
    QTest::addColumn<QList<int>>("otherDeltas");
    QTest::addColumn<double>("otherValue");
    // 60 + 60 = 120, so the second turn completes one notch and 10 becomes 11.
    QTest::newRow("two half notches step once") << QList<int>{ 60, 60 } << 11.0 << QList<int>{} << 0.0;
    QTest::newRow("-240 steps by -2") << QList<int>{ -240 } << 8.0 << QList<int>{} << 0.0;
    QTest::newRow("119 does nothing, 1 more steps") << QList<int>{ 119, 1 } << 11.0 << QList<int>{} << 0.0;
    // 200 is one notch with 80 left. The other field adds 40, reaches 120 and goes from 0 to 1.
    QTest::newRow("200 leaves 80 for the other field")
        << QList<int>{ 200 } << 11.0 << QList<int>{ 40 } << 1.0;
    // -200 is one step down with -80 left. The other field's -40 completes -120, and 0 - 1 wraps
    // to 4294967295.
    QTest::newRow("-200 leaves -80 for the other field, wrapping")
        << QList<int>{ -200 } << 9.0 << QList<int>{ -40 } << 4294967295.0;
}

void LineEditTest::wheel()
{
    QFETCH(QList<int>, deltas);
    QFETCH(double, value);
    QFETCH(QList<int>, otherDeltas);
    QFETCH(double, otherValue);
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    form.edit->setValue(10);
    Form::clickInto(form.edit);
    for (int d : deltas)
        QVERIFY(ControlTest::wheel(form.edit, d));
    QCOMPARE(form.edit->value(), value);
    // Wheel steps are pending edits just like typed text: marked blue, with no trigger fired until
    // they are applied.
    QVERIFY(form.edit->isEdited());
    QTRY_COMPARE(form.edit->styleSheet(), QStringLiteral("color:blue"));
    QCOMPARE(receiver.triggered, 0);
    if (!otherDeltas.isEmpty()) {
        Form::clickInto(form.other);
        // Leaving the first field applied its stepped value.
        QCOMPARE(receiver.triggered, 1);
        for (int d : otherDeltas)
            QVERIFY(ControlTest::wheel(form.other, d));
        QCOMPARE(form.other->value(), otherValue);
    }
}

void LineEditTest::wheelIgnoredWithoutFocus()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    form.edit->setValue(10);
    // The wheel neither focuses the field nor changes it, and the turn is not
    // handed on to the parent.
    QVERIFY(ControlTest::wheel(form.edit, 120));
    QVERIFY(ControlTest::wheel(form.edit, 120));
    QCOMPARE(form.edit->value(), 10.0);
    QVERIFY(!form.edit->isEdited());
    // Read-only and focused: nothing either.
    Form::clickInto(form.edit);
    // The field is made read-only after the click, so it holds the focus and only the read-only
    // state can stop the wheel.
    form.edit->setEditable(false);
    QVERIFY(ControlTest::wheel(form.edit, 120));
    QCOMPARE(form.edit->value(), 10.0);
}

void LineEditTest::upDownKeys()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    form.edit->setRadix(16);
    Form::clickInto(form.edit);
    // Stepping wraps at both ends: Down from 0 gives 0xFFFFFFFF, and Up from there gives 0 again.
    QTest::keyClick(form.edit, Qt::Key_Down);
    QCOMPARE(form.edit->text(), QStringLiteral("0xFFFFFFFF"));
    QTest::keyClick(form.edit, Qt::Key_Up);
    QCOMPARE(form.edit->text(), QStringLiteral("0x0"));
    form.edit->setEditable(false);
    // Unlike the wheel, the arrow keys still step a read-only field. The step is not kept as a
    // pending edit, so Return fires no trigger.
    QTest::keyClick(form.edit, Qt::Key_Up);
    QCOMPARE(form.edit->text(), QStringLiteral("0x1"));
    QVERIFY(!form.edit->isEdited());
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, 0);
}

void LineEditTest::focusRefusedWithoutClick()
{
    QStringList order;   // outlives the form, whose teardown moves the focus
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    QObject::connect(form.edit, &LineEdit::focusIn, [&] { order << QStringLiteral("in"); });
    QObject::connect(form.edit, &LineEdit::focusOut, [&] { order << QStringLiteral("out"); });
    form.plain->setFocus();
    QVERIFY(form.plain->hasFocus());
    // Tab brings the focus without a click, and the field gives it up again.
    QTest::keyClick(form.plain, Qt::Key_Tab);   // wraps round to the first field
    QVERIFY(!form.edit->hasFocus());
    // For a refused focus the out signal comes before the in signal, so code listening to both
    // must not expect them in the natural order.
    QCOMPARE(order, QStringList({ QStringLiteral("out"), QStringLiteral("in") }));
    form.edit->setFocus();
    QVERIFY(!form.edit->hasFocus());
    // Drops what the refused setFocus() call recorded, so the click is judged on its own.
    order.clear();
    Form::clickInto(form.edit);
    QVERIFY(form.edit->hasFocus());
    QCOMPARE(order, QStringList({ QStringLiteral("in") }));
}

void LineEditTest::radixMenu_data()
{
    QTest::addColumn<int>("startRadix");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("radix");
    QTest::newRow("DEC to BIN") << 10 << "BIN" << "0b1010" << 2;
    QTest::newRow("DEC to HEX") << 10 << "HEX" << "0xA" << 16;
    QTest::newRow("HEX to DEC") << 16 << "DEC" << "10" << 10;
    // An empty choice matches no menu entry, and radixMenu() then closes the menu with Escape.
    QTest::newRow("closed without a choice") << 16 << "" << "0xA" << 16;
}

void LineEditTest::radixMenu()
{
    QFETCH(int, startRadix);
    QFETCH(QString, choice);
    QFETCH(QString, text);
    QFETCH(int, radix);
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    form.edit->setRadix(startRadix);
    form.edit->setValue(10);
    QStringList entries;
    QString checked;
    // The menu runs its own event loop inside sendEvent() below, which does not return until the
    // menu closes. The timer must therefore be started first; it fires within that loop, reads the
    // entries and then closes the menu.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no popup is open, the lists stay empty and the comparison of entries reports the
        // failure.
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            entries << a->text();
            if (a->isChecked())
                checked = a->text();
            if (a->text() == choice)
                menu->setActiveAction(a);
        }
        QTest::keyClick(menu, choice.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), form.edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form.edit, &e);
    QCOMPARE(entries, QStringList({ QStringLiteral("HEX"), QStringLiteral("BIN"), QStringLiteral("DEC") }));
    // Only starting radices 16 and 10 are told apart here; a row that starts in binary would need
    // its own case.
    QCOMPARE(checked, startRadix == 16 ? QStringLiteral("HEX") : QStringLiteral("DEC"));
    QCOMPARE(form.edit->text(), text);
    QCOMPARE(form.edit->radix(), radix);
}

// The tooltip gives the value in decimal, hexadecimal and binary together, whatever radix the
// field itself uses.
void LineEditTest::tooltip_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("magenta");
    QTest::newRow("255") << 255.0 << "=255<br>0xFF<br>0b11111111";
    QTest::newRow("2^32-1") << 4294967295.0
                            << "=4294967295<br>0xFFFFFFFF<br>0b11111111111111111111111111111111";
    QTest::newRow("0") << 0.0 << "=0<br>0x0<br>0b0";
}

void LineEditTest::tooltip()
{
    QFETCH(double, value);
    QFETCH(QString, magenta);
    LineEdit edit;
    edit.setAccessibleName(QStringLiteral("SpiIn[15:0]"));
    edit.setDescription(QStringLiteral("SPI input word"));
    edit.setValue(value);
    // The help event is sent directly, so the text can be read without showing the field or
    // waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(&edit, &help);
    QCOMPARE(edit.toolTip(), QStringLiteral("<font color=blue>SpiIn[15:0]</><font color=magenta>%1</><br><font color=grey>SPI input word</>").arg(magenta));
}

void LineEditTest::formStyleReplacedOnBinding()
{
    Form form;
    // Binding replaces the field's whole style sheet, including one set beforehand by the form.
    form.edit->setStyleSheet(QStringLiteral("background:yellow"));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    QCOMPARE(form.edit->styleSheet(), QStringLiteral("background:yellow"));   // queued
    QTRY_COMPARE(form.edit->styleSheet(), QString());
}

void LineEditTest::ctrlOverlayOnlyWhileBound()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    // Before a trigger is connected, the overlay must leave the picture as it was.
    QVERIFY(ControlTest::isUnchanged(ControlTest::renderOverlay(form.edit)));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    // Waiting here lets the work queued by the binding finish before the overlay is drawn.
    QTRY_COMPARE(form.edit->styleSheet(), QString());
    QVERIFY(ControlTest::isOrangeOverlay(ControlTest::renderOverlay(form.edit)));
}

QTEST_MAIN(LineEditTest)
#include "LineEditTest.moc"
