#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "controls/PushButton.h"
#include "shell/Globals.h"
#include "ControlTestSupport.h"

using CustomControls::PushButton;

Q_DECLARE_METATYPE(QList<QVariant>)

namespace {

// The unsigned parameter matters: typed() writes the type name, so an int 5 would come out as
// int:5 and not match the uint:5 that a parsed number gives.
QVariant u(uint v) { return QVariant(v); }
// An empty literal becomes an empty QString value, which typed() writes as "QString:", so an empty
// argument still counts as one entry of the list.
QVariant t(const char* s) { return QVariant(QString::fromLatin1(s)); }

// The arguments as "type:value" texts, so a table can compare types too.
QStringList typed(const QList<QVariant>& list)
{
    QStringList out;
    // The number 12 gives uint:12 and the text 12 gives QString:12, so the comparison tells a
    // converted number from the same digits left as text. Both marks are filled by one arg() call,
    // so a value that itself contains %1 is not substituted again.
    for (const QVariant& v : list)
        out << QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
    return out;
}

} // namespace

// Qt Test runs the private slots as tests in the order of declaration. A slot ending in _data is
// not a test of its own but supplies the rows for its namesake, so the two names have to be
// changed together. A failed QCOMPARE or QVERIFY leaves the slot at once.
class PushButtonTest : public QObject
{
    Q_OBJECT
private slots:
    void classShape();
    void callText_data();
    void callText();
    void nonMatchingKeepsParse_data();
    void nonMatchingKeepsParse();
    void tooltip_data();
    void tooltip();
    void clickRunsReceiver();
    void runDrag_data();
    void runDrag();
    void noDrag_data();
    void noDrag();
};

void PushButtonTest::classShape()
{
    PushButton button;
    QCOMPARE(QString::fromLatin1(button.metaObject()->className()), QStringLiteral("CustomControls::PushButton"));
    // The expected side converts to UniversalControl* before void*, because a base class part can
    // lie at another address than the whole object. Converting &button straight to void* could
    // give a pointer that must not be used as a UniversalControl.
    QCOMPARE(button.qt_metacast("UniversalControl"), static_cast<void*>(static_cast<UniversalControl*>(&button)));
    QCOMPARE(button.kind(), 2);
    QVERIFY(button.testAttribute(Qt::WA_MouseTracking));
    QCOMPARE(button.value(), 0.0);
    QVERIFY(!button.isEditable());
    // Editable shows up as the checkable state of the Qt button: it is off at first, and
    // setEditable(true) has to switch checkable on.
    button.setEditable(true);
    QVERIFY(button.isCheckable());
    QVERIFY(button.functionName().isEmpty());
}

void PushButtonTest::callText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QList<QVariant>>("list");
    // Empty parentheses give one argument, an empty text, and not an empty list. An empty list is
    // what the texts without a valid call give in the last rows.
    QTest::newRow("WriteRead()") << "WriteRead()" << "" << "WriteRead" << "" << QList<QVariant>{ t("") };
    // Digits and 0x forms become unsigned numbers, so 0x10 is 16, while the arguments column keeps
    // the text exactly as it was written.
    QTest::newRow("object and arguments") << "SpiRaw.Transfer(0x10,5,abc)" << "SpiRaw" << "Transfer"
                                          << "0x10,5,abc" << QList<QVariant>{ u(16), u(5), t("abc") };
    QTest::newRow("empty middle argument") << "f(a,,b)" << "" << "f" << "a,,b"
                                           << QList<QVariant>{ t("a"), t(""), t("b") };
    // The object part runs to the last point before the parenthesis: a.b.f splits into a.b and f.
    // Points behind the parenthesis belong to the arguments and do not move the split.
    QTest::newRow("greedy object part") << "a.b.f(x.y)" << "a.b" << "f" << "x.y" << QList<QVariant>{ t("x.y") };
    QTest::newRow("point inside the arguments") << "f(a.b)" << "" << "f" << "a.b" << QList<QVariant>{ t("a.b") };
    // A capital X, a bare 0x and a leading blank each keep an argument from being read as
    // hexadecimal, whereas 0x1F becomes 31. The blank is also kept in the value, so arguments are
    // not trimmed.
    QTest::newRow("text forms stay text") << "f(0X1F,0x, 0x10,12,0x1F)" << "" << "f" << "0X1F,0x, 0x10,12,0x1F"
                                          << QList<QVariant>{ t("0X1F"), t("0x"), t(" 0x10"), u(12), u(31) };
    // 4294967295 is the largest 32-bit unsigned value. One more stays text instead of wrapping
    // round to 0.
    QTest::newRow("above 32 bits stays text") << "f(4294967296,4294967295)" << "" << "f"
                                              << "4294967296,4294967295"
                                              << QList<QVariant>{ t("4294967296"), u(4294967295u) };
    QTest::newRow("negative stays text") << "f(-1)" << "" << "f" << "-1" << QList<QVariant>{ t("-1") };
    // Any character matches where the call text takes any text, line ends included.
    QTest::newRow("line end in the arguments") << "f(a\nb)" << "" << "f" << "a\nb" << QList<QVariant>{ t("a\nb") };
    QTest::newRow("line end in the object part") << "x\ny.f(1)" << "x\ny" << "f" << "1" << QList<QVariant>{ u(1) };
    // Without a match all parts stay empty here, since a new button has no earlier parse to keep.
    // The row with "()" shows that parentheses alone are not enough: the function name needs at
    // least one character.
    QTest::newRow("no parentheses") << "WriteRead" << "" << "" << "" << QList<QVariant>{};
    QTest::newRow("empty") << "" << "" << "" << "" << QList<QVariant>{};
    QTest::newRow("no function name") << "()" << "" << "" << "" << QList<QVariant>{};
}

void PushButtonTest::callText()
{
    QFETCH(QString, text);
    QFETCH(QString, object);
    QFETCH(QString, function);
    QFETCH(QString, arguments);
    QFETCH(QList<QVariant>, list);
    PushButton button;
    button.setCallText(text);
    // The whole text is kept as the accessible name even when it is no valid call, so it can be
    // read back in the rows where all the parts are empty.
    QCOMPARE(button.accessibleName(), text);
    QCOMPARE(button.objectPart(), object);
    QCOMPARE(button.functionName(), function);
    QCOMPARE(button.argumentText(), arguments);
    QCOMPARE(typed(button.callArguments()), typed(list));
    // Index 0 gives the argument text, 1 the function name and 2 the whole call text. An index
    // beyond these, here 7, falls back to the function name.
    QCOMPARE(button.bindingName(0), arguments);
    QCOMPARE(button.bindingName(1), function);
    QCOMPARE(button.bindingName(2), text);
    QCOMPARE(button.bindingName(7), function);
}

void PushButtonTest::nonMatchingKeepsParse_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("no parentheses") << "Other";
    QTest::newRow("empty") << "";
}

// Sets a valid call and then a text that does not match. The parts of the first call survive while
// the stored text changes, so after such a text functionName() and accessibleName() no longer
// belong together.
void PushButtonTest::nonMatchingKeepsParse()
{
    QFETCH(QString, second);
    PushButton button;
    button.setCallText(QStringLiteral("Transfer(1,x)"));
    button.setCallText(second);
    QCOMPARE(button.functionName(), QStringLiteral("Transfer"));
    QCOMPARE(typed(button.callArguments()), typed({ u(1), t("x") }));
    QCOMPARE(button.accessibleName(), second);
    QCOMPARE(button.bindingName(2), second);   // read anew, never cached
}

void PushButtonTest::tooltip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("no object") << "WriteRead()"
        << "<font color=blue>WriteRead<b>(</b><font color=green></font><b>)</b></font><br><font color=grey>Writes and reads<br>See F1 for help</font><br>";
    // With an object part the tip takes another form: the colour is written as #0000ff, and the
    // arguments bring their own parentheses inside the bold ones. Without an object the bare
    // argument text stands there.
    QTest::newRow("with object") << "SpiRaw.Transfer(0x10,5,abc)"
        << "<font color=#0000ff>SpiRaw.Transfer<b>(</b><font color=green>(0x10,5,abc)</font><b>)</b></font><br><font color=grey>Writes and reads<br>See F1 for help</font><br>";
    // The object part is a single blank here. It is treated like a missing one, so the tip shows f
    // without a leading blank or point.
    QTest::newRow("blank object counts as none") << " .f(1)"
        << "<font color=blue>f<b>(</b><font color=green>1</font><b>)</b></font><br><font color=grey>Writes and reads<br>See F1 for help</font><br>";
}

void PushButtonTest::tooltip()
{
    QFETCH(QString, text);
    QFETCH(QString, tip);
    PushButton button;
    button.setCallText(text);
    button.setDescription(QStringLiteral("Writes and reads<br>See F1 for help"));
    // Sending the help event directly avoids waiting for a real hover. The tip is read only after
    // the event has been handled, and the <br> in the description has to arrive in it unescaped.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(&button, &help);
    QCOMPARE(button.toolTip(), tip);
}

void PushButtonTest::clickRunsReceiver()
{
    QWidget top;
    auto* button = new PushButton(&top);
    button->setCallText(QStringLiteral("WriteRead()"));
    button->resize(100, 30);
    QVERIFY(ControlTest::showActive(&top));
    ControlTest::Receiver receiver;
    // The leading 1 is the code that Qt's SLOT() macro puts before a signature; string-based
    // connections need it to recognise a slot.
    button->connectTrigger("1slot_ControlTriggered()", &receiver);
    QVERIFY(button->isBound());
    QCOMPARE(button->receiver(), &receiver);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(receiver.triggered, 1);
    button->disconnectTrigger();
    QTest::mouseClick(button, Qt::LeftButton);
    // The count stays at 1 because the second click no longer arrives. The button still remembers
    // its receiver, so receiver() alone does not tell whether a trigger is connected; isBound() is
    // the check used for that above.
    QCOMPARE(receiver.triggered, 1);
    QCOMPARE(button->receiver(), &receiver);
}

void PushButtonTest::runDrag_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("callText");
    QTest::addColumn<QByteArray>("init");
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<QByteArray>("cleanup");
    QTest::addColumn<QString>("text");
    // The payload is three script pieces that create the object, call it and release it, each
    // ending in a blank. Empty parentheses give one empty argument, hence the single pair of
    // quotes after the comma.
    QTest::newRow("Transfer()") << "KDR3318" << "Transfer()"
        << QByteArray("Set @KDR3318 = CreateObject(\"KDR3318.Labrig\") ")
        << QByteArray("call @KDR3318.run(\"SpiRaw.Transfer\" ,\"\") ")
        << QByteArray("Set @KDR3318 = Nothing ")
        << "SpiRaw.Transfer #KDR3318:run";
    // The script names SpiRaw, as the applet is called, and drops Other from the call text. The
    // arguments are quoted one by one, the number 1 included.
    QTest::newRow("two arguments, object ignored") << "KDR3317B" << "Other.Transfer(1,x)"
        << QByteArray("Set @KDR3317B = CreateObject(\"KDR3317B.Labrig\") ")
        << QByteArray("call @KDR3317B.run(\"SpiRaw.Transfer\" ,\"1\",\"x\") ")
        << QByteArray("Set @KDR3317B = Nothing ")
        << "SpiRaw.Transfer #KDR3317B:run";
    // The script is built from the parsed values and not from the argument text: 0x1F has already
    // become 31.
    QTest::newRow("hexadecimal argument as its number") << "KDR3318" << "Set(0x1F)"
        << QByteArray("Set @KDR3318 = CreateObject(\"KDR3318.Labrig\") ")
        << QByteArray("call @KDR3318.run(\"SpiRaw.Set\" ,\"31\") ")
        << QByteArray("Set @KDR3318 = Nothing ")
        << "SpiRaw.Set #KDR3318:run";
}

void PushButtonTest::runDrag()
{
    QFETCH(QString, program);
    QFETCH(QString, callText);
    QFETCH(QByteArray, init);
    QFETCH(QByteArray, run);
    QFETCH(QByteArray, cleanup);
    QFETCH(QString, text);
    // chipName is shared by the whole program, so the old value is put back right after the press,
    // before the checks below can leave the method early.
    const QString savedName = chipName;
    chipName = program;
    ControlTest::AppletStandIn applet;
    applet.setObjectName(QStringLiteral("SpiRaw"));
    auto* button = new PushButton(&applet);
    button->setCallText(callText);
    button->resize(100, 30);
    QVERIFY(ControlTest::showActive(&applet));
    // The trigger is needed even though no click is tested: the unbound row of noDrag shows that a
    // button without one starts no drag.
    button->connectTrigger("1slot_ControlTriggered()", &applet);
    {
        ControlTest::DragCatcher catcher(&applet);
        ControlTest::pressWith(button, Qt::LeftButton, Qt::ControlModifier);
        chipName = savedName;
        // the finished drag is only scheduled for deletion
        QTRY_VERIFY(applet.findChildren<QDrag*>().isEmpty());
        QCOMPARE(catcher.drags.size(), 1);
        const ControlTest::DragCatcher::Payload& drag = catcher.drags.first();
        // The drag starts from the applet and not from the button that was pressed, which is also
        // why the wait above looks for QDrag children of the applet.
        QCOMPARE(drag.source, &applet);
        QCOMPARE(drag.data.value(QStringLiteral("VBScript Init Object")), init);
        QCOMPARE(drag.data.value(QStringLiteral("VBScript Set Data")), run);
        QCOMPARE(drag.data.value(QStringLiteral("VBScript Clean-up")), cleanup);
        QCOMPARE(drag.text, text);
        // The plain text was compared above, so it is taken out here. Comparing the whole
        // remaining list also catches an extra format, which the single lookups would miss.
        QStringList formats = drag.data.keys();
        formats.removeAll(QStringLiteral("text/plain"));
        QCOMPARE(formats, QStringList({ QStringLiteral("VBScript Clean-up"), QStringLiteral("VBScript Init Object"),
                                        QStringLiteral("VBScript Set Data") }));
    }
    ControlTest::releaseWith(button, Qt::LeftButton);
}

// Each row breaks one condition of the drag: a bound trigger, the left button, and Ctrl as the
// sole modifier. Ctrl together with Shift or Alt is refused, so testing merely whether Ctrl is
// among the modifiers would fail here.
void PushButtonTest::noDrag_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("unbound") << false << int(Qt::LeftButton) << int(Qt::ControlModifier);
    QTest::newRow("no modifier") << true << int(Qt::LeftButton) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Shift") << true << int(Qt::LeftButton) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt") << true << int(Qt::LeftButton) << int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("right button") << true << int(Qt::RightButton) << int(Qt::ControlModifier);
    QTest::newRow("middle button") << true << int(Qt::MiddleButton) << int(Qt::ControlModifier);
}

void PushButtonTest::noDrag()
{
    QFETCH(bool, bound);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    ControlTest::AppletStandIn applet;
    applet.setObjectName(QStringLiteral("SpiRaw"));
    ControlTest::DragCatcher catcher(&applet);
    auto* pb = new PushButton(&applet);
    pb->setCallText(QStringLiteral("Transfer()"));
    pb->resize(100, 30);
    QVERIFY(ControlTest::showActive(&applet));
    if (bound)
        pb->connectTrigger("1slot_ControlTriggered()", &applet);
    ControlTest::pressWith(pb, Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers));
    // Lets pending events run first, so that a drag started with a delay would be noticed too.
    QTest::qWait(0);
    QVERIFY(applet.findChildren<QDrag*>().isEmpty());
    QVERIFY(catcher.drags.isEmpty());
    // A Qt button goes down for the left button alone, so the right and middle rows expect false.
    QCOMPARE(pb->isDown(), button == Qt::LeftButton);   // the normal press happened
    ControlTest::releaseWith(pb, Qt::MouseButton(button));
}

QTEST_MAIN(PushButtonTest)
#include "PushButtonTest.moc"
