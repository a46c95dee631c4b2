// The library's smaller data-bound controls bound to a fixture applet: what a
// script write shows, what a user action writes to the model, and the shape
// every data-bound control shares (class name, kind, interface cast, tooltip,
// binding names, trigger connection, repaint rules).
#include <QAbstractButton>
#include <QBoxLayout>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include "applet/AppletFixture.h"
#include "controls/ButtonBox.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/Dial.h"
#include "controls/LineEdit.h"
#include "controls/ProgressBar.h"
#include "controls/PushButton.h"
#include "controls/RadioButton.h"
#include "controls/RealEdit.h"
#include "controls/Slider.h"
#include "controls/Switch.h"
#include "platform/ProgramGlobals.h"
#include "ControlTestSupport.h"

using namespace CustomControls;

namespace {

// The fixture applet's item under a binding name: CTRL bits or LEVEL.
double modelValue(TestApplet* applet, const QString& name)
{
    // Test names come in two shapes: the plain variable LEVEL, read from applet->var, and
    // CTRL[field], read from applet->reg. A name of another shape would be cut wrongly by the
    // slicing below.
    if (name == QLatin1String("LEVEL"))
        return applet->var->value();
    // Takes the text between the brackets: CTRL[MODE] has 10 characters, so mid(5, 4) skips the
    // five of "CTRL[" and stops before the "]", leaving MODE.
    return applet->reg->value(name.mid(5, name.size() - 6));
}

// Writes by binding name through the applet's set(), the path that also refreshes the bound
// control. The result is what set() returns, so callers wrap it in QVERIFY to stop a row whose
// write was refused.
bool scriptWrite(TestApplet* applet, const QString& name, double value)
{
    QVariant v(value);
    return applet->set(name, v);
}

} // namespace

// Each test slot with a _data partner runs once per row of that partner's table, and Qt Test calls
// init() and cleanup() around each row. No row therefore sees the model values or controls an
// earlier one left behind.
class DataControlsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void classShape_data();
    void classShape();
    void plainTooltip_data();
    void plainTooltip();
    void bindingNames_data();
    void bindingNames();
    void triggerConnection_data();
    void triggerConnection();
    void truncation_data();
    void truncation();

    void buttonBox_data();
    void buttonBox();
    void buttonBoxBuild_data();
    void buttonBoxBuild();
    void buttonBoxNotEditable();
    void radioButton_data();
    void radioButton();
    void radioButtonSiblings_data();
    void radioButtonSiblings();
    void dial_data();
    void dial();
    void rangeClamp_data();
    void rangeClamp();
    void slider_data();
    void slider();
    void progressBar_data();
    void progressBar();
    void switchControl_data();
    void switchControl();
    void repaintOnMove_data();
    void repaintOnMove();

private:
    // Must be called at most once per row for a single control, since it also runs the applet's
    // set-up. The optional callback configures the control before it is bound. A null result means
    // the set-up failed, so callers check it first.
    template <class C>
    C* bound(const QString& name, const std::function<void(C*)>& before = nullptr);

    // Valid between init() and cleanup(); it is also the parent, and so the owner, of the controls
    // made by bound() and by the sibling test.
    TestApplet* applet = nullptr;
};

void DataControlsTest::init()
{
    // This flag is global and outlives the applet, so it is put back to false before each row's
    // applet is built.
    dontUpdateUi = false;
    applet = new TestApplet;
    // Large enough to hold the controls at the positions given below; a control outside the window
    // could not be clicked.
    applet->resize(300, 300);
}

void DataControlsTest::cleanup()
{
    // Deletes the child controls along with the applet, so tests must not delete what bound() gave
    // them.
    delete applet;
    applet = nullptr;
}

// A control of the applet, named for an item, bound by the applet's set-up.
template <class C>
C* DataControlsTest::bound(const QString& name, const std::function<void(C*)>& before)
{
    // The applet becomes the parent and owner. If the set-up fails, the control is still freed
    // with it in cleanup().
    auto* control = new C(applet);
    // The accessible name carries the binding name, so it has to be in place before setup() looks
    // for items to bind.
    control->setAccessibleName(name);
    // The callback runs after this, so a control that needs another size, such as the switch, can
    // override these 120 by 60 pixels.
    control->setGeometry(10, 10, 120, 60);
    if (before)
        before(control);
    // Binding comes last because it shows the model's current value: a button box without its
    // buttons, for instance, would have nothing to check at this point.
    if (!applet->setup())
        return nullptr;
    return control;
}

// This table also serves plainTooltip(), which reads the control column alone, so a row added here
// is run by both tests.
void DataControlsTest::classShape_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tracking");
    QTest::addColumn<bool>("editable");
    QTest::newRow("button box") << "ButtonBox" << "CustomControls::ButtonBox" << 7 << true << true;
    // A false in the tracking column means that tracking is not checked, not that it must be off.
    QTest::newRow("radio button") << "RadioButton" << "CustomControls::RadioButton" << 12 << false << true;
    QTest::newRow("dial") << "Dial" << "CustomControls::Dial" << 10 << true << true;
    QTest::newRow("slider") << "Slider" << "CustomControls::Slider" << 11 << true << true;
    QTest::newRow("progress bar") << "ProgressBar" << "CustomControls::ProgressBar" << 3 << true << false;
    QTest::newRow("switch") << "Switch" << "CustomControls::Switch" << 8 << true << true;
    QTest::newRow("real edit") << "RealEdit" << "CustomControls::RealEdit" << 5 << false << true;
}

// With a null parent the caller owns the result and has to free it, which the tests do with a
// QScopedPointer; otherwise the parent frees it.
static QWidget* makeControl(const QString& control, QWidget* parent)
{
    if (control == QLatin1String("ButtonBox"))
        return new ButtonBox(parent);
    if (control == QLatin1String("RadioButton"))
        return new RadioButton(parent);
    if (control == QLatin1String("Dial"))
        return new Dial(parent);
    if (control == QLatin1String("Slider"))
        return new Slider(parent);
    if (control == QLatin1String("ProgressBar"))
        return new ProgressBar(parent);
    if (control == QLatin1String("CheckBox"))
        return new CheckBox(parent);
    if (control == QLatin1String("ComboBox"))
        return new ComboBox(parent);
    if (control == QLatin1String("LineEdit"))
        return new LineEdit(parent);
    if (control == QLatin1String("RealEdit"))
        return new RealEdit(parent);
    if (control == QLatin1String("PushButton"))
        return new PushButton(parent);
    // Any name not matched above ends up here, so a misspelt control name in a table silently
    // tests a Switch.
    return new Switch(parent);
}

void DataControlsTest::classShape()
{
    QFETCH(QString, control);
    QFETCH(QString, className);
    QFETCH(int, kind);
    QFETCH(bool, tracking);
    QFETCH(bool, editable);
    QScopedPointer<QWidget> widget(makeControl(control, nullptr));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // A cross cast from the widget side to the interface side of the same object; it gives null if
    // the control does not derive from UniversalControl.
    auto* uc = dynamic_cast<UniversalControl*>(widget.data());
    QVERIFY(uc);
    // With several base classes the interface part can lie at another address than the widget. The
    // meta-object cast must return that adjusted address, because its void pointer is used without
    // further conversion.
    QCOMPARE(widget->qt_metacast("UniversalControl"), static_cast<void*>(uc));
    QCOMPARE(widget->qt_metacast(className.toLatin1().constData()), static_cast<void*>(widget.data()));
    QCOMPARE(uc->kind(), kind);
    // Qt's radio button tracks the mouse for its hover look on its own.
    if (tracking)
        QVERIFY(widget->hasMouseTracking());
    // The control was made without an applet, and nothing has called connectTrigger(), so it must
    // start unbound.
    QVERIFY(!uc->isBound());
    QCOMPARE(uc->isEditable(), editable);
}

void DataControlsTest::plainTooltip_data()
{
    classShape_data();
}

void DataControlsTest::plainTooltip()
{
    QFETCH(QString, control);
    QScopedPointer<QWidget> widget(makeControl(control, nullptr));
    auto* uc = dynamic_cast<UniversalControl*>(widget.data());
    widget->setAccessibleName(QStringLiteral("LEVEL"));
    // The angle brackets show whether the description passes through unchanged: they must appear
    // in the tooltip as typed, neither escaped nor removed.
    uc->setDescription(QStringLiteral("output <level>"));
    // A synthetic tooltip request, so the test needs neither a visible window nor the hover delay.
    // sendEvent() delivers it before returning, so toolTip() can be read straight afterwards.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget.data(), &help);
    if (control == QLatin1String("Switch")) {
        // The switch builds its HTML tooltip on request.
        QCOMPARE(widget->toolTip(),
                 QStringLiteral("<font color=blue>LEVEL</><font color=magenta>=0</><br><font color=grey>output <level></>"));
    } else {
        QCOMPARE(widget->toolTip(), QStringLiteral("output <level>"));
    }
}

void DataControlsTest::bindingNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("otherPart");   // what a part number beyond 2 answers
    QTest::newRow("check box") << "CheckBox" << "SPI_IN_WR[HBEN1]";
    QTest::newRow("combo box") << "ComboBox" << "SPI_IN_WR[HBEN1]";
    // The line edit differs in its answer for part 3: it gives the register name, where the other
    // controls listed give the full name.
    QTest::newRow("line edit: the item") << "LineEdit" << "SPI_IN_WR";
    QTest::newRow("real edit") << "RealEdit" << "SPI_IN_WR[HBEN1]";
    QTest::newRow("button box") << "ButtonBox" << "SPI_IN_WR[HBEN1]";
    QTest::newRow("dial") << "Dial" << "SPI_IN_WR[HBEN1]";
    QTest::newRow("switch") << "Switch" << "SPI_IN_WR[HBEN1]";
}

void DataControlsTest::bindingNames()
{
    QFETCH(QString, control);
    QFETCH(QString, otherPart);
    QScopedPointer<QWidget> widget(makeControl(control, nullptr));
    auto* uc = dynamic_cast<UniversalControl*>(widget.data());
    widget->setAccessibleName(QStringLiteral("SPI_IN_WR[HBEN1]"));
    // Part 0 is the text inside the brackets, part 1 the text before them and part 2 the whole
    // name. This first call must come before the rename below, since it is what fixes the names.
    QCOMPARE(uc->bindingName(0), QStringLiteral("HBEN1"));
    // The names are kept as first read.
    widget->setAccessibleName(QStringLiteral("ENABLECHIP"));
    QCOMPARE(uc->bindingName(1), QStringLiteral("SPI_IN_WR"));
    QCOMPARE(uc->bindingName(2), QStringLiteral("SPI_IN_WR[HBEN1]"));
    QCOMPARE(uc->bindingName(3), otherPart);
}

void DataControlsTest::triggerConnection_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("signal");   // emitted as the user's action would
    QTest::addColumn<int>("triggers");
    QTest::newRow("check box") << "CheckBox" << "clicked()" << 1;
    // The zero rows guard against connecting the wrong signal. The control really has the signal,
    // but emitting it must leave the receiver uncalled.
    QTest::newRow("check box: signal_activated is not its activation") << "CheckBox" << "signal_activated()" << 0;
    QTest::newRow("combo box") << "ComboBox" << "signal_activated()" << 1;
    QTest::newRow("line edit") << "LineEdit" << "signal_activated()" << 1;
    QTest::newRow("real edit") << "RealEdit" << "signal_activated()" << 1;
    QTest::newRow("push button") << "PushButton" << "clicked()" << 1;
    QTest::newRow("button box") << "ButtonBox" << "signal_clicked()" << 1;
    QTest::newRow("dial") << "Dial" << "valueChanged(int)" << 1;
    // A slider triggers on sliderMoved, which comes from dragging, while a dial triggers on
    // valueChanged, which a value set from code emits too. The dial and slider tests further down
    // rest on this difference.
    QTest::newRow("slider") << "Slider" << "sliderMoved(int)" << 1;
    QTest::newRow("slider: valueChanged is not its activation") << "Slider" << "valueChanged(int)" << 0;
    QTest::newRow("switch") << "Switch" << "signal_clicked()" << 1;
    QTest::newRow("progress bar connects nothing") << "ProgressBar" << "valueChanged(int)" << 0;
}

void DataControlsTest::triggerConnection()
{
    QFETCH(QString, control);
    QFETCH(QString, signal);
    QFETCH(int, triggers);
    QScopedPointer<QWidget> widget(makeControl(control, nullptr));
    auto* uc = dynamic_cast<UniversalControl*>(widget.data());
    // The lookup needs the normalised signature and answers -1 for an unknown one. Without the
    // check that follows, a row expecting 0 triggers could pass merely because its signal does not
    // exist.
    const int index = widget->metaObject()->indexOfSignal(signal.toLatin1().constData());
    QVERIFY(index >= 0);
    const QMetaMethod method = widget->metaObject()->method(index);
    auto emitSignal = [&] {
        // The signals in the table take either no argument or one int. The 5 is an arbitrary
        // payload, and the direct connection runs the slot before invoke() returns, so the count
        // can be compared at once.
        if (method.parameterCount() == 1)
            QVERIFY(method.invoke(widget.data(), Qt::DirectConnection, Q_ARG(int, 5)));
        else
            QVERIFY(method.invoke(widget.data(), Qt::DirectConnection));
    };
    ControlTest::Receiver receiver;
    receiver.refresh = false;
    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature, so this is
    // SLOT(slot_ControlTriggered()) written out as a string.
    uc->connectTrigger("1slot_ControlTriggered()", &receiver);
    // Being bound does not depend on having a connection: the progress bar connects nothing and
    // must still report true.
    QVERIFY(uc->isBound());
    emitSignal();
    QCOMPARE(receiver.triggered, triggers);
    // Disconnected, the control no longer reaches the receiver; it stays bound.
    uc->disconnectTrigger();
    // The second emission must leave the count as it was, at 1 for a connected signal and at 0 for
    // the others.
    emitSignal();
    QCOMPARE(receiver.triggered, triggers);
    QVERIFY(uc->isBound());
}

void DataControlsTest::truncation_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("result");
    // Rounding is towards zero, not down: 1.9 gives 1, -0.5 gives 0 and -2.7 gives -2 rather than
    // -3.
    QTest::newRow("1.9") << 1.9 << 1;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-2.7") << -2.7 << -2;
    QTest::newRow("int max") << 2147483647.0 << 2147483647;
    // In C++ a plain cast of a double that does not fit an int is undefined. The function has to
    // give one fixed answer instead, INT_MIN, for values too large as well as too small, for NaN
    // and for infinity.
    QTest::newRow("beyond int") << 3e9 << int(INT_MIN);
    QTest::newRow("below int") << -3e9 << int(INT_MIN);
    QTest::newRow("nan") << std::nan("") << int(INT_MIN);
    QTest::newRow("infinity") << HUGE_VAL << int(INT_MIN);
}

void DataControlsTest::truncation()
{
    QFETCH(double, value);
    QFETCH(int, result);
    QCOMPARE(truncatedToInt(value), result);
}

// ---- button box -------------------------------------------------------------

void DataControlsTest::buttonBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("script");
    QTest::addColumn<int>("checked");   // -1: none
    QTest::addColumn<int>("click");
    QTest::addColumn<double>("model");
    QTest::newRow("field: script 2, click 1") << "CTRL[MODE]" << 2.0 << 2 << 1 << 1.0;
    // The box has buttons 0 to 2, so 5 matches none of them. Button 0, checked by the set-up, is
    // the one found checked afterwards, and value() is 0 although the model holds 5.
    QTest::newRow("field: script 5 names no button") << "CTRL[MODE]" << 5.0 << 0 << 2 << 2.0;
    QTest::newRow("field: click the checked one") << "CTRL[MODE]" << 1.0 << 1 << 1 << 1.0;
    QTest::newRow("variable: script 2, click 0") << "LEVEL" << 2.0 << 2 << 0 << 0.0;
    QTest::newRow("variable: script 250 names no button") << "LEVEL" << 250.0 << 0 << 1 << 1.0;
}

void DataControlsTest::buttonBox()
{
    QFETCH(QString, name);
    QFETCH(double, script);
    QFETCH(int, checked);
    QFETCH(int, click);
    QFETCH(double, model);
    // The buttons are made inside the callback so that they exist when the set-up shows the
    // model's value.
    ButtonBox* box = bound<ButtonBox>(name, [](ButtonBox* b) {
        b->setButtons(ButtonBox::Vertical, ButtonBox::RadioButtons, {"zero", "one", "two"});
    });
    QVERIFY(box);
    QVERIFY(box->isBound());
    // The set-up showed the model's 0.
    QVERIFY(box->buttons().at(0)->isChecked());
    QVERIFY(scriptWrite(applet, name, script));
    // Checks all three buttons, so a second one left checked after the script write fails as well
    // as a wrong one.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(box->buttons().at(i)->isChecked(), i == checked);
    // A box with nothing checked would report 0 too, hence the qMax that turns a -1 in the table
    // into 0.
    QCOMPARE(box->value(), double(qMax(checked, 0)));

    QVERIFY(ControlTest::showActive(applet));
    QAbstractButton* button = box->buttons().at(click);
    // Clicks near the left edge, on the indicator. A radio button reacts only over its indicator
    // and label, so a click at the centre of a wide button with a short caption could miss.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, button->height() / 2));
    QCOMPARE(modelValue(applet, name), model);
    QCOMPARE(box->value(), double(click));
}

void DataControlsTest::buttonBoxBuild_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("buttonType");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<bool>("built");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("buttonClass");
    QTest::newRow("radio, vertical") << 1 << 1 << QStringList{"a", "b", "c"} << true << 3 << "QRadioButton";
    QTest::newRow("push, horizontal") << 0 << 0 << QStringList{"a", "b"} << true << 2 << "QPushButton";
    QTest::newRow("other orientation is horizontal") << 7 << 0 << QStringList{"a"} << true << 1 << "QPushButton";
    // Being built means having a layout, not having buttons: an unknown button type still installs
    // the layout and blocks a later build, while an empty caption list does neither.
    QTest::newRow("type 2: built, no buttons") << 1 << 2 << QStringList{"a", "b"} << true << 0 << "";
    QTest::newRow("empty list: not built") << 1 << 1 << QStringList{} << false << 0 << "";
}

void DataControlsTest::buttonBoxBuild()
{
    QFETCH(int, orientation);
    QFETCH(int, buttonType);
    QFETCH(QStringList, captions);
    QFETCH(bool, built);
    QFETCH(int, buttons);
    QFETCH(QString, buttonClass);
    ButtonBox box;
    box.setButtons(orientation, buttonType, captions);
    QCOMPARE(box.isBuilt(), built);
    QCOMPARE(int(box.buttons().size()), buttons);
    for (int i = 0; i < buttons; ++i) {
        QAbstractButton* b = box.buttons().at(i);
        QCOMPARE(QString::fromLatin1(b->metaObject()->className()), buttonClass);
        QCOMPARE(b->text(), captions.at(i));
        QVERIFY(b->isCheckable());
        // Auto-exclusion makes even the push buttons act as a set in which checking one releases
        // the others. Qt applies it among siblings, which is why the parent is checked next.
        QVERIFY(b->autoExclusive());
        QCOMPARE(b->parentWidget(), &box);
    }
    if (built) {
        QCOMPARE(box.layout(), box.boxLayout());
        QCOMPARE(box.boxLayout()->direction(),
                 orientation == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        QCOMPARE(box.boxLayout()->contentsMargins(), QMargins(2, 2, 2, 2));
    }
    // No model value has been shown yet, and the value is 0 with or without buttons.
    QCOMPARE(box.value(), 0.0);
    // A built box is built once; an unbuilt one can still be built.
    box.setButtons(1, 1, {"x", "y", "z", "w"});
    // The row with three radio buttons keeps its 3 and the type 2 row keeps its 0; the row with
    // the empty list takes the second call and gets 4.
    QCOMPARE(int(box.buttons().size()), built ? buttons : 4);
}

void DataControlsTest::buttonBoxNotEditable()
{
    ButtonBox* box = bound<ButtonBox>(QStringLiteral("CTRL[STAT]"), [](ButtonBox* b) {
        b->setButtons(ButtonBox::Horizontal, ButtonBox::PushButtons, {"0", "1", "2"});
    });
    QVERIFY(box);
    // STAT is read-only: every button disabled, the checked one still shown.
    QVERIFY(!box->isEditable());
    for (QAbstractButton* b : box->buttons())
        QVERIFY(!b->isEnabled());
    // The field is changed in the register directly, and the controls are then told by register
    // name, so the box must follow the model even though the user cannot edit it.
    applet->reg->setValue(QStringLiteral("STAT"), 2);
    applet->slot_updateControls(QStringLiteral("CTRL"));
    QVERIFY(box->buttons().at(2)->isChecked());
    QVERIFY(ControlTest::showActive(applet));
    QTest::mouseClick(box->buttons().at(0), Qt::LeftButton);
    QCOMPARE(applet->reg->value(QStringLiteral("STAT")), 2u);
    QVERIFY(box->buttons().at(2)->isChecked());
    // The control's own flag decides here: the buttons come back to life although the field they
    // are bound to has not changed.
    box->setEditable(true);
    for (QAbstractButton* b : box->buttons())
        QVERIFY(b->isEnabled());
}

// ---- radio button -----------------------------------------------------------

void DataControlsTest::radioButton_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("script");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<double>("model");   // after a click
    QTest::newRow("bit off, click sets it") << "CTRL[EN]" << 0.0 << false << 1.0;
    // A radio button alone among its siblings can be unchecked.
    QTest::newRow("bit on, click clears it") << "CTRL[EN]" << 1.0 << true << 0.0;
    // Any value other than 0 shows as checked, but value() then gives 1, not 7. The click unchecks
    // the button and so writes 0.
    QTest::newRow("variable 7 shows checked") << "LEVEL" << 7.0 << true << 0.0;
    QTest::newRow("read-only field: not checkable") << "CTRL[STAT]" << 0.0 << false << 0.0;
}

void DataControlsTest::radioButton()
{
    QFETCH(QString, name);
    QFETCH(double, script);
    QFETCH(bool, checked);
    QFETCH(double, model);
    RadioButton* radio = bound<RadioButton>(name, [](RadioButton* r) { r->setText(QStringLiteral("choice")); });
    QVERIFY(radio);
    const bool readOnly = name == QLatin1String("CTRL[STAT]");
    QCOMPARE(radio->isEditable(), !readOnly);
    // The read-only row makes no script write; its checked column describes what the set-up
    // showed.
    if (!readOnly)
        QVERIFY(scriptWrite(applet, name, script));
    QCOMPARE(radio->isChecked(), checked);
    QCOMPARE(radio->value(), checked ? 1.0 : 0.0);
    QVERIFY(ControlTest::showActive(applet));
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
    QCOMPARE(modelValue(applet, name), model);
    if (readOnly) {
        // Not checkable: setting 1 leaves it unchecked until it is editable again.
        radio->setValue(1);
        QVERIFY(!radio->isChecked());
        radio->setEditable(true);
        radio->setValue(1);
        QVERIFY(radio->isChecked());
    }
}

// Three radio buttons of one applet, each bound to its own item: after every
// click and every script write each shows what its item holds.
void DataControlsTest::radioButtonSiblings_data()
{
    QTest::addColumn<QStringList>("steps");   // "click N" or "write N V", N the button's index
    QTest::addColumn<QList<double>>("model"); // LEVEL, CTRL[EN], CTRL[MODE] at the end
    // Qt refuses to uncheck the checked button of an exclusive set through setChecked(false). The
    // script's 0 must get past that, or the button would go on showing 1.
    QTest::newRow("script write of 0 after a click")
        << QStringList{"click 0", "write 0 0"} << QList<double>{0, 0, 0};
    // In a plain Qt set the second click would release the first button. Here LEVEL and CTRL[EN]
    // are separate items, so both end at 1 and both buttons stay checked.
    QTest::newRow("click on a sibling leaves the other item shown")
        << QStringList{"click 0", "click 1"} << QList<double>{1, 1, 0};
    QTest::newRow("clicks on every sibling")
        << QStringList{"click 2", "click 0", "click 1"} << QList<double>{1, 1, 1};
    QTest::newRow("script write of 0 to the sibling clicked last")
        << QStringList{"click 0", "click 1", "write 1 0"} << QList<double>{1, 0, 0};
    QTest::newRow("script writes of 1 to two siblings")
        << QStringList{"write 0 1", "write 2 1"} << QList<double>{1, 0, 1};
    // LEVEL and CTRL[MODE] go to 1 by script, the click sets CTRL[EN] to 1, and the last write
    // clears CTRL[MODE] while the other two keep their 1.
    QTest::newRow("click after script writes")
        << QStringList{"write 0 1", "write 2 1", "click 1", "write 2 0"} << QList<double>{1, 1, 0};
    // As in Qt's exclusive set, the checked one of several stays checked.
    QTest::newRow("click on the checked button keeps it")
        << QStringList{"click 0", "click 0"} << QList<double>{1, 0, 0};
}

void DataControlsTest::radioButtonSiblings()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<double>, model);
    // The order matters: the step texts address the buttons by these indexes, and the model column
    // lists its values in the same order.
    const QStringList names{"LEVEL", "CTRL[EN]", "CTRL[MODE]"};
    QList<RadioButton*> radios;
    for (int i = 0; i < names.size(); ++i) {
        auto* radio = new RadioButton(applet);
        radio->setAccessibleName(names[i]);
        radio->setText(names[i]);
        // Rows start at 10, 50 and 90 and are 30 high, so the buttons do not overlap and each
        // click reaches the one intended.
        radio->setGeometry(10, 10 + 40 * i, 160, 30);
        radios << radio;
    }
    // One set-up binds all three, so it has to wait until the loop has made them.
    QVERIFY(applet->setup());
    QVERIFY(ControlTest::showActive(applet));
    for (const QString& step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        RadioButton* radio = radios[parts[1].toInt()];
        if (parts[0] == QLatin1String("click"))
            QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
        else
            QVERIFY(scriptWrite(applet, radio->accessibleName(), parts[2].toDouble()));
        // All the buttons are compared after each step, not just the one acted on, because
        // exclusivity shows its effect on the siblings.
        for (RadioButton* r : radios)
            QVERIFY2(r->isChecked() == (modelValue(applet, r->accessibleName()) != 0.0),
                     qPrintable(step + QStringLiteral(": ") + r->accessibleName()));
    }
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(modelValue(applet, names[i]), model[i]);
}

// ---- dial -------------------------------------------------------------------

void DataControlsTest::dial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("script");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("model");   // after the key
    QTest::newRow("variable 150, Up") << "LEVEL" << 150.0 << 150 << int(Qt::Key_Up) << 151.0;
    QTest::newRow("variable at maximum, Up") << "LEVEL" << 300.0 << 300 << int(Qt::Key_Up) << 300.0;
    QTest::newRow("variable 10, Down") << "LEVEL" << 10.0 << 10 << int(Qt::Key_Down) << 9.0;
    // A register field gets no range: the dial keeps 0 to 99, and showing a
    // larger model value does not write the clamped one back.
    QTest::newRow("field beyond the dial's range") << "CTRL[DATA]" << 200.0 << 99 << int(Qt::Key_Up) << 200.0;
    QTest::newRow("field within range, Down") << "CTRL[DATA]" << 40.0 << 40 << int(Qt::Key_Down) << 39.0;
}

void DataControlsTest::dial()
{
    QFETCH(QString, name);
    QFETCH(double, script);
    QFETCH(int, shown);
    QFETCH(int, key);
    QFETCH(double, model);
    Dial* dial = bound<Dial>(name);
    QVERIFY(dial);
    QVERIFY(dial->notchesVisible());
    // The variable brings its own range to the dial. A register field brings none, so the range is
    // not checked for it.
    if (name == QLatin1String("LEVEL")) {
        QCOMPARE(dial->minimum(), 0);
        QCOMPARE(dial->maximum(), 300);
    }
    QVERIFY(scriptWrite(applet, name, script));
    QCOMPARE(dial->value(), shown);
    // Showing a value can itself emit valueChanged, the dial's trigger. The model must still hold
    // what the script wrote: after 200 on the field, the dial reads 99 but the field stays 200.
    QCOMPARE(modelValue(applet, name), script);
    QVERIFY(ControlTest::showActive(applet));
    dial->setFocus();
    QTest::keyClick(dial, Qt::Key(key));
    // At 150 the Up key writes 151. At the maximum the key changes nothing, so no signal is sent
    // and the model keeps 300, or 200 for the field whose dial stands at 99.
    QCOMPARE(modelValue(applet, name), model);
}

void DataControlsTest::rangeClamp_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // The lower end is raised from -3 to 0, and an upper end of 0 is replaced by 60000.
    QTest::newRow("-3 to 0") << -3.0 << 0.0 << 0 << 60000;
    // Fractions are cut off, so 5.7 gives 5 and 60000.5 gives 60000.
    QTest::newRow("5.7 to 60000.5") << 5.7 << 60000.5 << 5 << 60000;
    QTest::newRow("just above 60000") << 0.0 << 60001.0 << 0 << 60000;
    // A maximum below the minimum pulls the minimum down to it, leaving the single value 50.
    QTest::newRow("100 to 50") << 100.0 << 50.0 << 50 << 50;
    QTest::newRow("0 to 1") << 0.0 << 1.0 << 0 << 1;
    // NaN compares false with everything, so it needs a defined outcome: the widest range, 0 to
    // 60000.
    QTest::newRow("not a number") << std::nan("") << std::nan("") << 0 << 60000;
}

void DataControlsTest::rangeClamp()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, low);
    QFETCH(int, high);
    Dial dial;
    dial.setRange(minimum, maximum);
    QCOMPARE(dial.minimum(), low);
    QCOMPARE(dial.maximum(), high);
    // The dial and the progress bar must clamp alike, so both are held to the same table.
    ProgressBar bar;
    bar.setRange(minimum, maximum);
    QCOMPARE(bar.minimum(), low);
    QCOMPARE(bar.maximum(), high);
}

// ---- slider -----------------------------------------------------------------

void DataControlsTest::slider_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<double>("script");
    QTest::addColumn<int>("shown");
    QTest::addColumn<double>("afterKey");    // keys move it but report nothing
    QTest::addColumn<double>("afterDrag");   // the handle dragged to 120
    QTest::newRow("field") << "CTRL[DATA]" << true << 100.0 << 100 << 100.0 << 120.0;
    QTest::newRow("variable") << "LEVEL" << true << 30.0 << 30 << 30.0 << 120.0;
    // The slider can show no more than 255, so the Right key has nowhere to go and the model keeps
    // 290. The drag then writes 120.
    QTest::newRow("variable beyond the form's range") << "LEVEL" << true << 290.0 << 255 << 290.0 << 120.0;
    QTest::newRow("own flag clear") << "CTRL[DATA]" << false << 100.0 << 100 << 100.0 << 120.0;
}

void DataControlsTest::slider()
{
    QFETCH(QString, name);
    QFETCH(bool, editable);
    QFETCH(double, script);
    QFETCH(int, shown);
    QFETCH(double, afterKey);
    QFETCH(double, afterDrag);
    Slider* slider = bound<Slider>(name, [](Slider* s) {
        s->setOrientation(Qt::Horizontal);
        // Calls QSlider's own setRange by name, setting the range as a form would. It runs before
        // the binding, so the check below can tell whether the binding changed it.
        s->QSlider::setRange(0, 255);
    });
    QVERIFY(slider);
    // The binding's range does not reach the slider: it keeps its form's.
    QCOMPARE(slider->maximum(), 255);
    slider->setEditable(editable);
    // Holds even in the row that has just cleared the flag; there the flag shows its effect on the
    // mouse press further down.
    QVERIFY(slider->isEditable());
    QVERIFY(scriptWrite(applet, name, script));
    QCOMPARE(slider->value(), shown);
    QVERIFY(ControlTest::showActive(applet));
    slider->setFocus();
    // The key moves the handle one step, from 100 to 101, but sends no sliderMoved, so the model
    // stays at 100.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), shown == 255 ? 255 : shown + 1);
    QCOMPARE(modelValue(applet, name), afterKey);

    // A press is ignored entirely while the own flag is clear.
    const int before = slider->value();
    // Presses near the right end, where a slider that accepted the press could move. With the flag
    // set the outcome is not checked; the drag below sets the position anyway.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 3, slider->height() / 2));
    if (!editable)
        QCOMPARE(slider->value(), before);

    // Dragging the handle reports each position.
    slider->setSliderDown(true);
    // While the slider is marked as down, setSliderPosition() emits sliderMoved, the signal that
    // writes to the model. No mouse event is involved, so the row with the flag clear also ends at
    // 120.
    slider->setSliderPosition(120);
    slider->setSliderDown(false);
    QCOMPARE(modelValue(applet, name), afterDrag);
}

// ---- progress bar -----------------------------------------------------------

void DataControlsTest::progressBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("script");
    QTest::addColumn<int>("shown");
    QTest::newRow("variable 200 of 300") << "LEVEL" << 200.0 << 200;
    QTest::newRow("variable 12.9") << "LEVEL" << 12.9 << 12;
    QTest::newRow("field 77") << "CTRL[DATA]" << 77.0 << 77;
    // Beyond the bar's range of 0 to 100 the bar keeps what it showed.
    QTest::newRow("field 150 beyond the bar") << "CTRL[DATA]" << 150.0 << 0;
}

void DataControlsTest::progressBar()
{
    QFETCH(QString, name);
    QFETCH(double, script);
    QFETCH(int, shown);
    ProgressBar* bar = bound<ProgressBar>(name);
    QVERIFY(bar);
    QVERIFY(bar->isBound());
    QVERIFY(!bar->isEditable());
    // A progress bar takes no input, so asking for it to be editable must have no effect.
    bar->setEditable(true);
    QVERIFY(!bar->isEditable());
    QVERIFY(scriptWrite(applet, name, script));
    // QProgressBar ignores a value outside its range: 150 leaves the 0 shown by the set-up. The
    // 200 on LEVEL fits because the variable's range up to 300 reached the bar.
    QCOMPARE(bar->value(), shown);
    QCOMPARE(bar->UniversalControl::kind(), 3);
    // Nothing to disconnect; the bound flag stays.
    bar->disconnectTrigger();
    QVERIFY(bar->isBound());
}

// ---- switch -----------------------------------------------------------------

void DataControlsTest::switchControl_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("script");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<double>("model");   // after the click
    QTest::newRow("on/off on a bit, 1 then toggle") << "type=OnOff" << "CTRL[EN]" << QSize(32, 24) << 1.0 << 1
                                                  << QPoint(5, 5) << 0.0;
    // The three states are stacked from the bottom up: in a height of 32, a click at y 28 picks
    // state 0, and one at y 2, as in the next row, picks state 2.
    QTest::newRow("one-of-three, click the bottom") << "type=sw1:3" << "CTRL[MODE]" << QSize(32, 32) << 2.0 << 2
                                                    << QPoint(5, 28) << 0.0;
    // A value without a state shows as 0 while the model keeps 5, until the click at the top
    // writes 2.
    QTest::newRow("one-of-three, 5 has no state") << "type=sw1:3" << "CTRL[MODE]" << QSize(32, 32) << 5.0 << 0
                                                  << QPoint(5, 2) << 2.0;
    QTest::newRow("LED on a variable") << "type=ledGreen" << "LEVEL" << QSize(20, 20) << 1.0 << 1 << QPoint(5, 5)
                                       << 0.0;
    // No states: nothing to show, and a click writes nothing.
    QTest::newRow("no label text") << "" << "LEVEL" << QSize(20, 20) << 9.0 << 0 << QPoint(5, 5) << 9.0;
    QTest::newRow("no type item") << "angle=90" << "LEVEL" << QSize(20, 20) << 9.0 << 0 << QPoint(5, 5) << 9.0;
}

void DataControlsTest::switchControl()
{
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(double, script);
    QFETCH(int, shown);
    QFETCH(QPoint, click);
    QFETCH(double, model);
    // The callback runs inside bound(), so capturing the locals by reference is sound. The resize
    // replaces the default 120 by 60, which the click positions in the table depend on.
    Switch* sw = bound<Switch>(name, [&](Switch* s) {
        s->setText(label);
        s->resize(size);
    });
    QVERIFY(sw);
    QVERIFY(sw->isBound());
    // The spy is in place before the script write, to prove that showing a value does not count as
    // a click.
    QSignalSpy clicked(sw, &MySwitch::signal_clicked);
    QVERIFY(scriptWrite(applet, name, script));
    QCOMPARE(sw->value(), double(shown));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(ControlTest::showActive(applet));
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(modelValue(applet, name), model);
    // A switch without states swallows the click: no signal is sent, and the model keeps its 9.
    QCOMPARE(clicked.count(), sw->stateCount() > 0 ? 1 : 0);
    // Not editable: clicks are ignored, script writes still show.
    sw->setEditable(false);
    QVERIFY(!sw->isEditable());
    QCOMPARE(sw->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(modelValue(applet, name), model);
}

// ---- repaint rules ----------------------------------------------------------

void DataControlsTest::repaintOnMove_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("button box") << "ButtonBox";
    QTest::newRow("radio button") << "RadioButton";
    QTest::newRow("dial") << "Dial";
    QTest::newRow("slider") << "Slider";
    QTest::newRow("progress bar") << "ProgressBar";
    QTest::newRow("switch") << "Switch";
}

void DataControlsTest::repaintOnMove()
{
    QFETCH(QString, control);
    QWidget top;
    top.resize(200, 120);
    QWidget* widget = makeControl(control, &top);
    widget->setGeometry(10, 10, 100, 60);
    // The window must be on screen first, because Qt does not paint hidden widgets.
    QVERIFY(ControlTest::showActive(&top));
    ControlTest::PaintCounter counter;
    // Installed after the window is shown, so the paints of the first display are not counted.
    widget->installEventFilter(&counter);
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), widget->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    // Checked without returning to the event loop, so the control has to repaint at once; an
    // update() that only schedules painting would not have been counted yet.
    QVERIFY(counter.paints >= 1);
    const int afterMove = counter.paints;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    // Strictly more than before: leaving must cause a repaint of its own, not rely on the one from
    // the move.
    QVERIFY(counter.paints > afterMove);

    // With Ctrl held and the cursor over it, the control is painted orange.
    const ControlTest::Overlay o = ControlTest::renderOverlay(widget);
    QVERIFY(ControlTest::isOrangeOverlay(o));
}

// Supplies main() with the QApplication that widgets need. The class with Q_OBJECT is defined in
// this source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(DataControlsTest)
#include "DataControlsTest.moc"
