/*
 * Checks a line edit for real numbers that shows values with prefix letters from G to p, reads
 * such texts back and steps them by wheel and arrow keys. Formatting and parsing are checked by
 * tables on a lone edit, while stepping and applying need a shown, active window because they
 * depend on the focus. Typing and the wheel mark the edit as edited and colour it blue; Return or
 * loss of focus then applies the value and triggers the bound receiver once, and Escape drops the
 * edit without a trigger. The arrow keys step the value without marking it.
 */
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include "controls/RealEdit.h"
#include "ControlTestSupport.h"

using CustomControls::RealEdit;

// One window with two real edits and an ordinary line edit, so a test can move the focus to
// another real edit or away from both. The edits are children of top, which deletes them when the
// form goes out of scope.
struct Form
{
    QWidget top;
    RealEdit* edit;
    RealEdit* other;
    QLineEdit* plain;
    Form()
    {
        auto* layout = new QVBoxLayout(&top);
        edit = new RealEdit(&top);
        other = new RealEdit(&top);
        plain = new QLineEdit(&top);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(plain);
    }
};

class RealEditTest : public QObject
{
    Q_OBJECT
private slots:
    void prefixTable();
    void newEdit();
    void format_data();
    void format();
    void parse_data();
    void parse();
    void prefixIndex_data();
    void prefixIndex();
    void precision();
    void wheel_data();
    void wheel();
    void wheelIgnoredWithoutFocus();
    void keys_data();
    void keys();
    void escapeRestoresFirstKeystroke();
    void applying();
    void plainMode();
    void prepare_data();
    void prepare();
    void ctrlOverlayOnlyWhileBound();
};

void RealEditTest::prefixTable()
{
    QString letters;
    for (const auto& p : CustomControls::engineeringPrefixes)
        letters += QLatin1Char(p.letter);
    // The order is part of the contract, since prefixIndex() and currentPrefixIndex() return
    // positions in this table. The blank at index 3 stands for no prefix.
    QCOMPARE(letters, QStringLiteral("GMk munp"));
    const double factors[8] = { 1e9, 1e6, 1e3, 1, 1e-3, 1e-6, 1e-9, 1e-12 };
    for (int i = 0; i < 8; ++i)
        QCOMPARE(CustomControls::engineeringPrefixes[i].factor, factors[i]);
}

void RealEditTest::newEdit()
{
    RealEdit edit;
    QCOMPARE(QString::fromLatin1(edit.metaObject()->className()), QStringLiteral("CustomControls::RealEdit"));
    // The inner cast first finds the UniversalControl part of the object, whose address may differ
    // from that of the edit itself.
    QCOMPARE(edit.qt_metacast("UniversalControl"), static_cast<void*>(static_cast<UniversalControl*>(&edit)));
    QCOMPARE(edit.kind(), 5);
    QCOMPARE(edit.text(), QStringLiteral("0.00"));
    QCOMPARE(edit.value(), 0.0);
    QVERIFY(!edit.isEdited());
    QVERIFY(edit.isEngineering());
    QCOMPARE(edit.precision(), 2);
    QCOMPARE(edit.styleSheet(), QString());
    // a result field of the help window
    edit.setValue(0.0047);
    QCOMPARE(edit.text(), QStringLiteral("4.70m"));
    edit.setDescription(QStringLiteral("the result"));
    QCOMPARE(edit.toolTip(), QStringLiteral("the result"));
}

void RealEditTest::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("prefix");
    QTest::newRow("1500") << 1500.0 << "1.50k" << 2;
    QTest::newRow("0.0047") << 0.0047 << "4.70m" << 4;
    // The prefix follows the magnitude without the sign: 2.2e-6 is at least 1e-6, which gives u at
    // index 5.
    QTest::newRow("-2.2e-6") << -2.2e-6 << "-2.20u" << 5;
    QTest::newRow("2.5e9") << 2.5e9 << "2.50G" << 0;
    // G is the largest prefix, so the number in front of it grows instead: 2.5e12 / 1e9 = 2500.
    QTest::newRow("2.5e12") << 2.5e12 << "2500.00G" << 0;
    // Less than 1p finds no prefix and is shown in plain units, where two decimals leave 0.00. The
    // index is then 3, as for a real zero.
    QTest::newRow("1e-13") << 1e-13 << "0.00" << 3;
    QTest::newRow("0") << 0.0 << "0.00" << 3;
    QTest::newRow("5") << 5.0 << "5.00" << 3;
    // 999.999 is still below 1000 when the prefix is chosen, so it gets none. Rounding to two
    // decimals afterwards gives 1000.00 and not 1.00k.
    QTest::newRow("prefix before rounding 999.999") << 999.999 << "1000.00" << 3;
    QTest::newRow("prefix before rounding 999999.9") << 999999.9 << "1000.00k" << 2;
    QTest::newRow("2.2p") << 2.2e-12 << "2.20p" << 7;
}

void RealEditTest::format()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(int, prefix);
    RealEdit edit;
    edit.setValue(value);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.currentPrefixIndex(), prefix);
    // A value set by code is no edit: the flag stays off and the blue colour is not applied, so a
    // later Return has nothing to apply.
    QVERIFY(!edit.isEdited());
    QCOMPARE(edit.styleSheet(), QString());
}

void RealEditTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("1.50k") << "1.50k" << 1500.0;
    QTest::newRow("1.5k") << "1.5k" << 1500.0;
    QTest::newRow("15k") << "15k" << 15000.0;
    // A letter between digits takes the place of the decimal point: 4k7 is 4.7 * 1000 = 4700. With
    // nothing before the letter, as in k5, the number is 0.5 * 1000 = 500.
    QTest::newRow("4k7") << "4k7" << 4700.0;
    QTest::newRow("4M7") << "4M7" << 4.7e6;
    QTest::newRow("4n7") << "4n7" << 4.7e-9;
    QTest::newRow("2p2") << "2p2" << 2.2e-12;
    QTest::newRow("k5") << "k5" << 500.0;
    QTest::newRow(".5M") << ".5M" << 500000.0;
    QTest::newRow("5m") << "5m" << 0.005;
    QTest::newRow("1e3") << "1e3" << 1000.0;
    QTest::newRow("-2.20u") << "-2.20u" << -2.2e-6;
    // The sign covers the whole number, -4.7 * 1000. Adding the part behind the letter to a signed
    // -4 would give -3300 instead.
    QTest::newRow("-4k7 keeps its sign") << "-4k7" << -4700.0;
    // Unreadable text gives 0, so a caller cannot tell it from a typed zero by the result alone.
    QTest::newRow("abc") << "abc" << 0.0;
    // A blank is accepted at the end of a plain number, but a leading blank or one beside a prefix
    // letter makes the text unreadable.
    QTest::newRow("trailing blank") << "1.5 " << 1.5;
    QTest::newRow("blank before k") << "1.5 k" << 0.0;
    QTest::newRow("leading blank") << " 5" << 0.0;
    QTest::newRow("blank after k") << "1.5k " << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    // Qt's own text-to-double conversion accepts inf and nan, so these need separate handling to
    // end up as 0.
    QTest::newRow("infinity is unreadable") << "inf" << 0.0;
    QTest::newRow("nan is unreadable") << "nan" << 0.0;
}

void RealEditTest::parse()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    RealEdit edit;
    const double read = edit.parseValue(text);
    // The exact comparison comes first because qFuzzyCompare works relative to the size of the
    // numbers and is unsuited to an expected 0. The message prints 17 digits, enough to tell any
    // two doubles apart.
    QVERIFY2(read == value || qFuzzyCompare(read, value), qPrintable(QString::number(read, 'g', 17)));
    // Reading through the widget has to agree with parseValue(). setText() is used here because
    // setValue() would round to the shown decimals first.
    edit.setText(text);
    const double shown = edit.value();
    QVERIFY(shown == value || qFuzzyCompare(shown, value));
}

void RealEditTest::prefixIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("4.7k") << "4.7k" << 2;
    // The match latest in the table wins, wherever it stands in the text: k has index 2 and the
    // blank 3, so the result is 3. In the same way Mm holds 1 and 4 and gives 4. A text with none
    // of the letters also gives 3.
    QTest::newRow("1.5 k: the blank comes after k") << "1.5 k" << 3;
    QTest::newRow("5") << "5" << 3;
    QTest::newRow("M and m: the last in table order") << "Mm" << 4;
    QTest::newRow("p") << "2p2" << 7;
}

void RealEditTest::prefixIndex()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QCOMPARE(RealEdit::prefixIndex(text), index);
}

void RealEditTest::precision()
{
    RealEdit edit;
    edit.setValue(1500);
    // A new precision is shown at once, without another setValue(). The step is one unit of the
    // last decimal, 0.0001 for four decimals and 1 for none.
    edit.setPrecision(4);
    QCOMPARE(edit.text(), QStringLiteral("1.5000k"));
    QCOMPARE(edit.step(), 0.0001);
    // With no decimals 1.5 is rounded to 2, so the text becomes 2k.
    edit.setPrecision(0);
    QCOMPARE(edit.text(), QStringLiteral("2k"));
    QCOMPARE(edit.step(), 1.0);
    // out-of-range entries are limited, never used as they are
    edit.setPrecision(-3);
    // The limits are 0 and 15: -3 is raised to 0 and 400 is cut to 15.
    QCOMPARE(edit.precision(), 0);
    edit.setPrecision(400);
    QCOMPARE(edit.precision(), 15);
}

void RealEditTest::wheel_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("text");
    // A notch is a delta of 120 and moves the last shown decimal in the unit of the prefix: 1.50k
    // + 0.01k = 1.51k, a change of 10 in the value.
    QTest::newRow("one notch") << "1.50k" << QList<int>{ 120 } << false << "1.51k";
    QTest::newRow("one notch down") << "1.50k" << QList<int>{ -120 } << false << "1.49k";
    // Smaller deltas are added up until they make a notch: 60 + 60 = 120 gives one step. The
    // deltas of every row add up to whole notches, so nothing is left over for a later wheel
    // event.
    QTest::newRow("two half notches") << "1.50k" << QList<int>{ 60, 60 } << false << "1.51k";
    QTest::newRow("shift: whole prefix units") << "1.50k" << QList<int>{ 120 } << true << "2.50k";
    // Stepping down from exactly 1.00k counts in the next smaller unit: 1000 - 0.01 = 999.99. A
    // step in kilo would jump to 990. Going up from the same value stays in kilo.
    QTest::newRow("down from the boundary takes the finer unit") << "1.00k" << QList<int>{ -120 } << false << "999.99";
    QTest::newRow("up from the boundary") << "1.00k" << QList<int>{ 120 } << false << "1.01k";
    QTest::newRow("plain units") << "5.00" << QList<int>{ 240 } << false << "5.02";
    // The same rule one prefix lower: 1 is 1000m, and 1000m - 0.01m gives 999.99m.
    QTest::newRow("down from 1 into milli") << "1.00" << QList<int>{ -120 } << false << "999.99m";
    // Below the smallest prefix nothing can be shown but 0.00.
    QTest::newRow("down from the smallest prefix") << "1.00p" << QList<int>{ -120 } << false << "0.00";
}

void RealEditTest::wheel()
{
    QFETCH(QString, start);
    QFETCH(QList<int>, deltas);
    QFETCH(bool, shift);
    QFETCH(QString, text);
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    form.edit->setValue(form.edit->parseValue(start));
    // Makes sure the value really is displayed as the row says, since the step size depends on the
    // prefix shown.
    QCOMPARE(form.edit->text(), start);
    form.edit->setFocus();   // any focus will do for a real edit
    for (int d : deltas)
        QVERIFY(ControlTest::wheel(form.edit, d, shift ? Qt::ShiftModifier : Qt::NoModifier));
    QCOMPARE(form.edit->text(), text);
    QVERIFY(form.edit->isEdited());
    QCOMPARE(form.edit->styleSheet(), QStringLiteral("color:blue;"));
    // Turning the wheel marks the value as edited but does not apply it. The receiver hears of it
    // once, when Return is pressed, and that clears the mark.
    QCOMPARE(receiver.triggered, 0);
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, 1);
    QVERIFY(!form.edit->isEdited());
}

void RealEditTest::wheelIgnoredWithoutFocus()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    form.edit->setValue(1500);
    form.plain->setFocus();
    // The edit swallows the event even though it does not step, so a surrounding view would not
    // scroll instead.
    QVERIFY(ControlTest::wheel(form.edit, 120));   // consumed, not passed on
    QCOMPARE(form.edit->text(), QStringLiteral("1.50k"));
    QVERIFY(!form.edit->isEdited());

    // 200 steps once and leaves 80, which a 40 over the other edit completes.
    form.other->setValue(2);
    form.edit->setFocus();
    QVERIFY(ControlTest::wheel(form.edit, 200));
    QCOMPARE(form.edit->text(), QStringLiteral("1.51k"));
    // The remainder is shared between the edits and not held by each one: 80 + 40 = 120 makes the
    // step from 2.00 to 2.01 here. With a counter per edit, 40 would do nothing.
    form.other->setFocus();
    QVERIFY(ControlTest::wheel(form.other, 40));
    QCOMPARE(form.other->text(), QStringLiteral("2.01"));

    // Even with the focus, an edit that is not editable keeps its value, and it still swallows the
    // event.
    form.other->setEditable(false);
    QVERIFY(ControlTest::wheel(form.other, 120));
    QCOMPARE(form.other->text(), QStringLiteral("2.01"));
}

// The keys follow the same step rules as the wheel, including the change to the finer unit below
// 1.00k.
void RealEditTest::keys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("up in kilo") << "1.50k" << int(Qt::Key_Up) << "1.51k";
    QTest::newRow("down in kilo") << "1.50k" << int(Qt::Key_Down) << "1.49k";
    QTest::newRow("up in milli") << "4.70m" << int(Qt::Key_Up) << "4.71m";
    QTest::newRow("down from the boundary") << "1.00k" << int(Qt::Key_Down) << "999.99";
}

void RealEditTest::keys()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, text);
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    form.edit->setValue(form.edit->parseValue(start));
    form.edit->setReadOnly(true);   // the keys step also a read-only edit
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key(key));
    QCOMPARE(form.edit->text(), text);
    // Unlike the wheel, a key step does not mark the edit as edited, so the Return that follows
    // has nothing to apply and the receiver stays at 0.
    QVERIFY(!form.edit->isEdited());
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, 0);
}

void RealEditTest::escapeRestoresFirstKeystroke()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    form.edit->setValue(1500);
    form.edit->setFocus();
    form.edit->selectAll();
    // With everything selected the 2 replaces 1.50k, and the 5 makes it 25. Escape goes back to
    // the value after the first key, 2, shown as 2.00, and not to the 1500 from before the typing.
    QTest::keyClick(form.edit, Qt::Key_2);
    QTest::keyClick(form.edit, Qt::Key_5);
    QCOMPARE(form.edit->text(), QStringLiteral("25"));
    QVERIFY(form.edit->isEdited());
    QCOMPARE(form.edit->styleSheet(), QStringLiteral("color:blue;"));
    QTest::keyClick(form.edit, Qt::Key_Escape);
    QCOMPARE(form.edit->text(), QStringLiteral("2.00"));
    QVERIFY(!form.edit->isEdited());
    QCOMPARE(receiver.triggered, 0);
}

void RealEditTest::applying()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    form.edit->setFocus();
    // Return applies only a pending edit. Taking the focus does not create one.
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, 0);   // nothing edited
    form.edit->selectAll();
    QTest::keyClicks(form.edit, QStringLiteral("4k7"));
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(receiver.triggered, 1);   // Return's editingFinished finds nothing left
    QCOMPARE(form.edit->text(), QStringLiteral("4.70k"));
    form.edit->selectAll();
    QTest::keyClicks(form.edit, QStringLiteral("2p2"));
    form.plain->setFocus();            // leaving applies
    QCOMPARE(receiver.triggered, 2);
    QCOMPARE(form.edit->text(), QStringLiteral("2.20p"));
    form.edit->disconnectTrigger();
    form.edit->setFocus();
    form.edit->selectAll();
    QTest::keyClicks(form.edit, QStringLiteral("1"));
    QTest::keyClick(form.edit, Qt::Key_Return);
    // The third text is typed and confirmed like the first one, but the trigger has been
    // disconnected, so the count stays at 2.
    QCOMPARE(receiver.triggered, 2);
}

void RealEditTest::plainMode()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    ControlTest::Receiver receiver;
    receiver.refresh = false;   // as a field that is shown again only later
    form.edit->setEngineering(false);
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    // Without engineering mode no prefix is chosen: 1500 is written out in full with the default
    // two decimals.
    form.edit->setValue(1500);
    QCOMPARE(form.edit->text(), QStringLiteral("1500.00"));
    form.edit->setFocus();
    form.edit->selectAll();
    QTest::keyClicks(form.edit, QStringLiteral("2.125"));
    QTest::keyClick(form.edit, Qt::Key_Return);
    // applying takes the number of decimals from the text
    QCOMPARE(receiver.triggered, 1);
    // The typed 2.125 has three digits after the point, so the precision goes from 2 to 3. With
    // two decimals the last digit would be lost from the display.
    QCOMPARE(form.edit->precision(), 3);
    QCOMPARE(form.edit->text(), QStringLiteral("2.125"));
}

void RealEditTest::prepare_data()
{
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<QString>("designText");
    QTest::addColumn<bool>("engineeringAfter");
    QTest::addColumn<int>("precisionAfter");
    // In engineering mode the decimals of the text are ignored: 1.234 has three, but the precision
    // stays at 2.
    QTest::newRow("constructed state keeps mode and precision") << true << "1.234" << true << 2;
    QTest::newRow("plain takes the decimals of the text") << false << "1.234" << false << 3;
    // A text without a point has no decimals, so the precision becomes 0 and not the default 2.
    QTest::newRow("plain without a point") << false << "100" << false << 0;
    // The k decides the mode before the decimals count: engineering is switched on and the
    // precision stays at 2, although 4.7 has one decimal.
    QTest::newRow("a prefix letter turns engineering on") << false << "4.7k" << true << 2;
}

void RealEditTest::prepare()
{
    QFETCH(bool, engineering);
    QFETCH(QString, designText);
    QFETCH(bool, engineeringAfter);
    QFETCH(int, precisionAfter);
    RealEdit edit;
    // The mode and the text have to be in place before prepare(), which works out the final mode
    // and precision from both.
    edit.setEngineering(engineering);
    edit.setText(designText);
    edit.prepare();
    QCOMPARE(edit.isEngineering(), engineeringAfter);
    QCOMPARE(edit.precision(), precisionAfter);
}

void RealEditTest::ctrlOverlayOnlyWhileBound()
{
    Form form;
    QVERIFY(ControlTest::showActive(&form.top));
    // The same edit is drawn before and after binding, so the trigger is the one thing that can
    // account for the orange overlay.
    QVERIFY(ControlTest::isUnchanged(ControlTest::renderOverlay(form.edit)));
    ControlTest::Receiver receiver;
    form.edit->connectTrigger("1slot_ControlTriggered()", &receiver);
    QVERIFY(ControlTest::isOrangeOverlay(ControlTest::renderOverlay(form.edit)));
}

QTEST_MAIN(RealEditTest)
#include "RealEditTest.moc"
