// Binding data-bound controls to items by their accessible names, user
// changes into the model, and model values into the controls.
#include <QSignalSpy>
#include <QtTest>

#include "applet/AppletFixture.h"
#include "applet/AppletItem.h"
#include "applet/FunctionHelp.h"
#include "controls/PushButton.h"
#include "shell/Globals.h"

namespace Elsewhere {
// A control class whose name does not mark it as one of the custom controls.
class PlainControl : public CustomControls::FakeControl
{
    Q_OBJECT
public:
    using FakeControl::FakeControl;
};
} // namespace Elsewhere

namespace CustomControls {
// The real function button, with its description readable.
class ProbeButton : public PushButton
{
public:
    using PushButton::PushButton;
    // Reads the inherited member, which pushButtons() checks after binding.
    QString description() const { return m_description; }
};

// A subclass without its own meta-object is collected as its base.
class SilentSubclass : public FakeControl
{
public:
    using FakeControl::FakeControl;
};
} // namespace CustomControls

// Checks binding from both sides: what a control is told when it is bound, and how values travel
// afterwards. A slot ending in _data supplies rows for the slot of the same name, and init() and
// cleanup() run around each row, so every row starts with a new applet and no change to the model
// carries over.
class AppletBindingTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void splitBindingName_data();
    void splitBindingName();
    void bindingRules_data();
    void bindingRules();
    void readOnlyAttribute_data();
    void readOnlyAttribute();
    void userChangeReachesModel_data();
    void userChangeReachesModel();
    void setRefreshesEveryControlOfTheItem();
    void refreshOfUnknownAndPlaceholderNames();
    void collectionDepthAndClassNames();
    void boundControlsAreNotBoundAgain();
    void unbindOnRemove();
    void pushButtons_data();
    void pushButtons();

private:
    // Made in init() and deleted in cleanup(). Controls created with it as parent are deleted with
    // it, so most tests free nothing themselves.
    TestApplet* applet = nullptr;
    MessageCapture* capture = nullptr;
};

void AppletBindingTest::init()
{
    // This flag is global and one test turns it on. A failed check leaves a test early, so it is
    // reset here and again in cleanup() instead of at the end of that test.
    dontUpdateUi = false;
    applet = new TestApplet;
    QVERIFY(applet->init());
    capture = new MessageCapture;
}

void AppletBindingTest::cleanup()
{
    delete capture;
    capture = nullptr;
    delete applet;
    applet = nullptr;
    dontUpdateUi = false;
}

void AppletBindingTest::splitBindingName_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::newRow("field") << "SPI_IN_WR[HBEN1]" << "-" << "SPI_IN_WR" << "HBEN1";
    QTest::newRow("range") << "SpiIn[15:0]" << "-" << "SpiIn" << "15:0";
    QTest::newRow("plain") << "ENABLECHIP" << "-" << "ENABLECHIP" << "-";
    // An empty pair of brackets sets the field to an empty text, unlike a plain name, which leaves
    // the field untouched.
    QTest::newRow("function") << "WriteRead()" << "-" << "WriteRead" << "";
    QTest::newRow("with applet") << "Board.SPI_IN_WR[HBEN1]" << "Board" << "SPI_IN_WR" << "HBEN1";
    // Without brackets the part before the dot is taken as the name and the part after it as the
    // field; only the bracketed form above yields a prefix.
    QTest::newRow("with applet, plain") << "Board.ENABLECHIP" << "-" << "Board" << "ENABLECHIP";
    // A blank makes the whole text unusable, so none of the three parts is written. The empty text
    // below differs: it does set the name, to empty.
    QTest::newRow("blank inside") << "A B C D E" << "-" << "-" << "-";
    QTest::newRow("empty") << "" << "-" << "" << "-";
}

void AppletBindingTest::splitBindingName()
{
    QFETCH(QString, full);
    QFETCH(QString, prefix);
    QFETCH(QString, name);
    QFETCH(QString, field);
    // "-" marks a part that is left as it was.
    QString p = QStringLiteral("-"), n = QStringLiteral("-"), f = QStringLiteral("-");
    // The result is 0 for every row, also when nothing was split off, so it can't be used to tell
    // whether the text matched.
    QCOMPARE(UniversalControl::splitBindingName(full, &p, &n, &f), 0);
    QCOMPARE(p, prefix);
    QCOMPARE(n, name);
    QCOMPARE(f, field);
    // Null pointers are skipped.
    QCOMPARE(UniversalControl::splitBindingName(full, nullptr, nullptr, nullptr), 0);
}

// The calls column is the exact sequence the control must receive, so a row fails on a changed
// order as well as on a missing or extra call.
void AppletBindingTest::bindingRules_data()
{
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<bool>("registerReadOnly");
    QTest::addColumn<bool>("variableReadOnly");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QStringList>("calls");

    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature.
    const QString connect = QStringLiteral("connectTrigger(1slot_ControlTriggered())");
    // Builds the sequence for a name with brackets: such a control is told whether it is editable
    // and gets a description, which may be empty.
    auto reg = [&](const char* editable, const QString& descr) {
        return QStringList{"prepare", QStringLiteral("setEditable(%1)").arg(QLatin1String(editable)),
                           "setDescription(" + descr + ")", connect};
    };
    QTest::newRow("named field") << "CTRL[EN]" << false << false << true << reg("true", "enable");
    QTest::newRow("read-only named field") << "CTRL[STAT]" << false << false << true << reg("false", "status");
    // A single bit takes both its description and its read-only state from the field that covers
    // it.
    QTest::newRow("bit, read-only by attribute") << "CTRL[5]" << false << false << true << reg("false", "status");
    QTest::newRow("bit, writable") << "CTRL[9]" << false << false << true << reg("true", "data byte");
    // A bit outside the register is still bound; with no field to ask, it stays editable and has
    // an empty description.
    QTest::newRow("bit beyond the end") << "CTRL[20]" << false << false << true << reg("true", "");
    QTest::newRow("range") << "CTRL[7:4]" << false << false << true << reg("false", "status");
    QTest::newRow("range, numbers swapped") << "CTRL[4:7]" << false << false << true << reg("false", "status");
    // Bit 4 belongs to the read-only status field, as the rows above show, but bit 0 is the lowest
    // of the range and lies in the enable field, so the control is editable.
    QTest::newRow("range, lowest bit decides") << "CTRL[4:0]" << false << false << true << reg("true", "enable");
    // Brackets that name no field or bit, here and in the next two rows, do not prevent binding;
    // they give the same result as a bit beyond the end.
    QTest::newRow("empty field") << "CTRL[]" << false << false << true << reg("true", "");
    QTest::newRow("unknown field") << "CTRL[NOPE]" << false << false << true << reg("true", "");
    QTest::newRow("other bracket text") << "CTRL[1-2]" << false << false << true << reg("true", "");
    // The register's own flag wins over its fields: EN is writable in the first row and read-only
    // here.
    QTest::newRow("read-only register") << "CTRL[EN]" << true << false << true << reg("false", "enable");
    // A whole register gets neither an editable state nor a description, only the preparation and
    // the trigger.
    QTest::newRow("whole register") << "CTRL" << false << false << true << QStringList{"prepare", connect};
    QTest::newRow("variable") << "LEVEL" << false << false << true
                              << QStringList{"prepare", "setDescription(output level)", "setRange(0,300)", connect};
    QTest::newRow("read-only variable") << "LEVEL" << false << true << true
                                        << QStringList{"prepare", "setDescription(output level)",
                                                       "setEditable(false)", "setRange(0,300)", connect};
    // An unknown name is bound as a placeholder: prepared and connected, with no model value
    // behind it.
    QTest::newRow("no such item") << "NOWHERE" << false << false << true << QStringList{"prepare", connect};
    // An empty name is the one case here that stays unbound, and the control receives no call at
    // all.
    QTest::newRow("empty name") << "" << false << false << false << QStringList();
}

void AppletBindingTest::bindingRules()
{
    QFETCH(QString, accessibleName);
    QFETCH(bool, registerReadOnly);
    QFETCH(bool, variableReadOnly);
    QFETCH(bool, bound);
    QFETCH(QStringList, calls);

    // The flags have to be set before bindControls(), because the editable state is passed on
    // during binding.
    applet->reg->setReadOnly(registerReadOnly);
    applet->var->setReadOnly(variableReadOnly);
    auto* control = new FakeControl(accessibleName, applet);
    // The signal is emitted while binding, so the spy must exist before it.
    QSignalSpy changed(applet, &Applet::signal_RegisterChanged);
    applet->bindControls();

    // Being collected and being bound are separate: the control with the empty name is in this
    // list too.
    QCOMPARE(applet->controls, QList<UniversalControl*>{control});
    QCOMPARE(control->isBound(), bound);
    QCOMPARE(control->calls, calls);
    QCOMPARE(changed.size(), bound ? 1 : 0);
    if (bound) {
        // The signal carries the full accessible name, brackets included, while the entry looked
        // up next is the one that holds the control.
        QCOMPARE(changed.at(0).at(0).toString(), accessibleName);
        const AppletItem* entry = applet->item(control->bindingName(1));
        QVERIFY(entry);
        QVERIFY(entry->controls.contains(control));
    }
}

// A field's "readonly" mark makes its bit-bound widgets read-only only when
// the mark reads as a whole number other than 0.
void AppletBindingTest::readOnlyAttribute_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("editable");

    QTest::newRow("1") << "@readonly=1" << false;
    QTest::newRow("0") << "@readonly=0" << true;
    QTest::newRow("a word") << "@readonly=yes" << true;
    // The zero character must not end the text early: read as just "1" the mark would count, but
    // the whole text is no number, so the field stays editable.
    QTest::newRow("zero character inside") << QStringLiteral("@readonly=1") + QChar(0) + QStringLiteral("x") << true;
}

void AppletBindingTest::readOnlyAttribute()
{
    QFETCH(QString, mark);
    QFETCH(bool, editable);

    // LOW takes four bits, 0 to 3, so FLAG lands on bit 4, the bit the control and fieldAt() ask
    // for. The mark is added at the end and so belongs to FLAG.
    Register reg(QStringLiteral("@register=MARKS;@field=LOW[4] @descr=low;@field=FLAG @descr=flag ") + mark,
                 QStringLiteral("MARKS"));
    QVERIFY(applet->addRegister(&reg, 5, false));
    auto* control = new FakeControl(QStringLiteral("MARKS[4]"), applet);
    applet->bindControls();
    QVERIFY(control->isBound());
    QCOMPARE(control->editable, editable);
    // The mark must show on the field itself as well, not only on the control bound to it.
    QCOMPARE(reg.fieldAt(4)->isReadOnly(), !editable);
    // The register is local to this function while the applet lives until cleanup(), so its item
    // is removed before the register goes out of scope.
    applet->removeItem(QStringLiteral("MARKS"));
    delete control;
}

// The reg and var columns hold the whole model after the change, so each row also shows that the
// item it does not address stays at 0.
void AppletBindingTest::userChangeReachesModel_data()
{
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<double>("entered");
    QTest::addColumn<uint>("reg");
    QTest::addColumn<double>("var");
    QTest::addColumn<double>("shownAfter");

    QTest::newRow("field") << "CTRL[EN]" << 1.0 << 0x0001u << 0.0 << 1.0;
    QTest::newRow("bit") << "CTRL[3]" << 1.0 << 0x0008u << 0.0 << 1.0;
    // 3.7 is cut to 3, which at bits 11 to 8 is 3 << 8 = 0x0300. The control then shows 3, the
    // value stored, not the one entered.
    QTest::newRow("fraction cut toward zero") << "CTRL[11:8]" << 3.7 << 0x0300u << 0.0 << 3.0;
    // In eight bits -1 becomes 0xFF, which shifted by 8 gives 0xFF00; read back it is unsigned, so
    // the control shows 255.
    QTest::newRow("minus one is all ones") << "CTRL[15:8]" << -1.0 << 0xFF00u << 0.0 << 255.0;
    QTest::newRow("whole register") << "CTRL" << double(0x1234) << 0x1234u << 0.0 << double(0x1234);
    QTest::newRow("variable") << "LEVEL" << 120.0 << 0u << 120.0 << 120.0;
    // 400 is above the variable's range of 0 to 300, so the variable keeps 0 and the control is
    // set back to 0.
    QTest::newRow("refused value is put back") << "LEVEL" << 400.0 << 0u << 0.0 << 0.0;
    // With no item behind the name nothing is written or put back, so the control keeps the 5
    // entered.
    QTest::newRow("placeholder writes nothing") << "NOWHERE" << 5.0 << 0u << 0.0 << 5.0;
}

void AppletBindingTest::userChangeReachesModel()
{
    QFETCH(QString, accessibleName);
    QFETCH(double, entered);
    QFETCH(uint, reg);
    QFETCH(double, var);
    QFETCH(double, shownAfter);

    auto* control = new FakeControl(accessibleName, applet);
    // A second control on the same register shows whether a change made in one reaches the others.
    auto* whole = new FakeControl(QStringLiteral("CTRL"), applet);
    applet->bindControls();
    control->userEnters(entered);
    QCOMPARE(applet->reg->toUInt(true), reg);
    QCOMPARE(applet->var->value(), var);
    QCOMPARE(control->shown, shownAfter);
    // Every control of the register shows the model's value at once.
    if (accessibleName.startsWith(QLatin1String("CTRL")))
        QCOMPARE(whole->shown, double(reg));
    // Inactive: the model only.
    QCOMPARE(applet->transfers, QStringList());
}

void AppletBindingTest::setRefreshesEveryControlOfTheItem()
{
    auto* en = new FakeControl(QStringLiteral("CTRL[EN]"), applet);
    auto* data = new FakeControl(QStringLiteral("CTRL[DATA]"), applet);
    auto* level = new FakeControl(QStringLiteral("LEVEL"), applet);
    applet->bindControls();
    // Written straight into the register, past the applet, so the DATA control is not told. It
    // shows 0x5A below only because setting EN refreshes every control of CTRL.
    applet->reg->setValue(QStringLiteral("CTRL[DATA]"), 0x5A);

    QVariant one(1);
    QVERIFY(applet->set(QStringLiteral("CTRL[EN]"), one));
    QCOMPARE(en->shown, 1.0);
    QCOMPARE(data->shown, double(0x5A));
    // LEVEL is another item, so it is left alone. The empty list also shows that binding by itself
    // puts no value into a control.
    QCOMPARE(level->shownValues, QList<double>());

    // While refreshes are off, the model still changes.
    dontUpdateUi = true;
    QVariant zero(0);
    QVERIFY(applet->set(QStringLiteral("CTRL[EN]"), zero));
    QCOMPARE(applet->reg->value(QStringLiteral("CTRL[EN]")), 0u);
    // The model is already 0 here; the control still shows 1 because its refresh was held back.
    QCOMPARE(en->shown, 1.0);
    // The way from the control to the model has to stay open while refreshes are off.
    en->userEnters(1);
    QCOMPARE(applet->reg->value(QStringLiteral("CTRL[EN]")), 1u);
    // Cleared so that the check after the update of all controls sees only what that call shows.
    data->shownValues.clear();
    applet->slot_updateAllControls();
    QCOMPARE(data->shownValues, QList<double>());
}

void AppletBindingTest::refreshOfUnknownAndPlaceholderNames()
{
    auto* control = new FakeControl(QStringLiteral("NOWHERE"), applet);
    applet->bindControls();
    // Discards what binding may have logged, so the next check sees only messages from the
    // refresh.
    capture->take();
    // A placeholder is a known name without a value, so its refresh does nothing and logs nothing;
    // a name no control or item uses is reported below.
    applet->slot_updateControls(QStringLiteral("NOWHERE"));
    QCOMPARE(capture->take(), QStringList());
    QCOMPARE(control->shownValues, QList<double>());
    applet->slot_updateControls(QStringLiteral("MISSING"));
    QCOMPARE(capture->take(), QStringList{QStringLiteral("Fail to update MISSING")});
}

void AppletBindingTest::collectionDepthAndClassNames()
{
    // Level 1 is a child of the applet; eleven levels are collected.
    QWidget* parent = applet;
    QList<FakeControl*> byLevel;
    for (int level = 1; level <= 12; ++level) {
        // Each turn puts a control and a plain box side by side in the current parent, then moves
        // into the box. The control of level 3 thus lies two boxes below the applet and is named
        // CTRL[2].
        byLevel << new FakeControl(QStringLiteral("CTRL[%1]").arg(level - 1), parent);
        auto* box = new QWidget(parent);
        parent = box;
    }
    // Both classes derive from FakeControl, but collection goes by the class name in the
    // meta-object. The first reports its own name and is passed over; the second has none of its
    // own and reports its base's.
    auto* plain = new Elsewhere::PlainControl(QStringLiteral("LEVEL"), applet);
    auto* silent = new CustomControls::SilentSubclass(QStringLiteral("LEVEL"), applet);

    applet->bindControls();
    // Level 11 is the last one bound, and level 12 is left out.
    for (int level = 1; level <= 12; ++level)
        QCOMPARE(byLevel.at(level - 1)->isBound(), level <= 11);
    QVERIFY(!plain->isBound());
    QVERIFY(silent->isBound());
    QVERIFY(!applet->controls.contains(plain));
    // There is one name per collected control, and the applet's direct child comes first.
    QCOMPARE(applet->controlNames().size(), applet->controls.size());
    QCOMPARE(applet->controlNames().first(), QStringLiteral("CTRL[0]"));
}

void AppletBindingTest::boundControlsAreNotBoundAgain()
{
    auto* control = new FakeControl(QStringLiteral("CTRL[EN]"), applet);
    applet->bindControls();
    // Drops the calls of the first binding, so that anything recorded afterwards comes from the
    // second.
    control->calls.clear();
    applet->bindControls();
    QCOMPARE(control->calls, QStringList());
    // The entry must hold the control once, since a second registration would refresh it twice.
    QCOMPARE(applet->item(QStringLiteral("CTRL"))->controls.size(), 1);
    // One activation, one write.
    control->userEnters(1);
    QCOMPARE(applet->reg->toUInt(true), 1u);
}

void AppletBindingTest::unbindOnRemove()
{
    auto* control = new FakeControl(QStringLiteral("LEVEL"), applet);
    applet->bindControls();
    applet->removeItem(QStringLiteral("LEVEL"));
    // Removing an item cuts the control's trigger but does not reset the control: it still counts
    // as bound and stays in the applet's list.
    QVERIFY(control->calls.contains(QStringLiteral("disconnectTrigger")));
    QVERIFY(control->isBound());
    QVERIFY(applet->controls.contains(control));
    control->userEnters(5);
    // The variable can still be read after its item is removed, and it keeps 0 because the 5
    // entered no longer reaches it.
    QCOMPARE(applet->var->value(), 0.0);
}

// The run column is the function name followed by five parameter places, with "-" for each one not
// given.
void AppletBindingTest::pushButtons_data()
{
    QTest::addColumn<QString>("callText");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("run");
    QTest::addColumn<QStringList>("logLines");

    QTest::newRow("known function") << "WriteRead()" << "Writes and reads.<br>See F1 for help"
                                    << "WriteRead|-|-|-|-|-" << QStringList();
    // The applet's name before the dot only addresses the call; the function runs under its bare
    // name.
    QTest::newRow("known, with applet") << "Test.WriteRead()" << "Writes and reads.<br>See F1 for help"
                                        << "WriteRead|-|-|-|-|-" << QStringList();
    // A function without help is still bound and run. It has an empty description, and the click
    // logs that it is not supported.
    QTest::newRow("unknown function, one argument") << "Update(3)" << ""
                                                    << "Update|uint=3|-|-|-|-"
                                                    << QStringList{"Test.Update() is not supported"};
    // Arguments are typed by their look: 0x10 is read as hexadecimal and passed as the unsigned
    // number 16, while abc stays text.
    QTest::newRow("text and hex arguments") << "Update(0x10,abc)" << ""
                                            << "Update|uint=16|QString=abc|-|-|-"
                                            << QStringList{"Test.Update() is not supported"};
}

void AppletBindingTest::pushButtons()
{
    QFETCH(QString, callText);
    QFETCH(QString, description);
    QFETCH(QString, run);
    QFETCH(QStringList, logLines);

    // The help has to be in place before bindControls(), as the button's description is taken from
    // it then.
    applet->functions.insert(QStringLiteral("WriteRead"),
                             new FunctionHelp(applet, QStringLiteral("WriteRead"),
                                              QStringLiteral("Writes and reads."), QString(), QString()));
    auto* button = new CustomControls::ProbeButton(applet);
    button->setCallText(callText);
    // Counted after the button exists, so that only entries made by binding could change the
    // number.
    const int itemsBefore = applet->itemNames().size();
    applet->bindControls();
    QVERIFY(button->isBound());
    QCOMPARE(button->description(), description);
    QCOMPARE(applet->itemNames().size(), itemsBefore);   // buttons make no entry

    // Created after binding, so only lines logged by the click are counted.
    QSignalSpy log(applet, &Applet::signal_log);
    button->click();
    QCOMPARE(applet->runs, QStringList{run});
    // Collects the second argument of each signal, the text; the first is the level.
    QStringList lines;
    for (const QList<QVariant>& args : log)
        lines << args.at(1).toString();
    QCOMPARE(lines, logLines);
}

// Supplies main() with an application object, which must exist before the first widget is made.
QTEST_MAIN(AppletBindingTest)
#include "AppletBindingTest.moc"
