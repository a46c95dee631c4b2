/*
 * Exercises the combo box control, which reads its value in two ways: from the position of the
 * current item, or, once filled by setItemsFromMap(), from the data of that item. In data mode a
 * text-editable box also accepts typed numbers with a unit prefix, and the parse and format tests
 * pin that notation in both directions. The remaining tests cover mouse and keyboard use, the
 * tooltip and the Ctrl highlight. Those that send input or render the box first show its parent
 * window and wait until it is active.
 */
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "controls/ComboBox.h"
#include "ControlTestSupport.h"

using CustomControls::ComboBox;

namespace {

// Plain addItem() leaves the box in index mode. The first item added becomes current, so a filled
// box starts at index 0. The parent owns the box.
ComboBox* indexBox(QWidget* parent, int items)
{
    auto* box = new ComboBox(parent);
    for (int i = 0; i < items; ++i)
        box->addItem(QStringLiteral("item %1").arg(i));
    return box;
}

// The keys become the item data, so "Off" reads as 0 and "On" as 1.
QMap<int, QString> offOn()
{
    return { { 0, QStringLiteral("Off") }, { 1, QStringLiteral("On") } };
}

} // namespace

class ComboBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void classShape();
    void indexMode_data();
    void indexMode();
    void readOnlyIgnoresPressOnly();
    void returnApplies();
    void dataMode_data();
    void dataMode();
    void typedDataMode_data();
    void typedDataMode();
    void formatValue_data();
    void formatValue();
    void parseValue_data();
    void parseValue();
    void itemsFromMap();
    void tooltip();
    void ctrlOverlayOnlyWhileBound();
};

void ComboBoxTest::classShape()
{
    ComboBox box;
    QCOMPARE(QString::fromLatin1(box.metaObject()->className()), QStringLiteral("CustomControls::ComboBox"));
    // The expected pointer is cast to the base first because that base need not share the address
    // of the widget, and void pointers are compared unadjusted.
    QCOMPARE(box.qt_metacast("UniversalControl"), static_cast<void*>(static_cast<UniversalControl*>(&box)));
    QCOMPARE(box.kind(), 6);
    // Without mouse tracking a widget gets move events only while a button is held, so hovering
    // would go unnoticed.
    QVERIFY(box.testAttribute(Qt::WA_MouseTracking));
    QVERIFY(box.isEditable());
    QVERIFY(!box.isDataMode());
    box.setEditable(false);
    QVERIFY(!box.isEditable());
    // The control's own setEditable() decides about user access, whereas QComboBox's decides
    // whether there is a text field. The two share a name but must stay independent.
    QVERIFY(!box.QComboBox::isEditable());
}

void ComboBoxTest::indexMode_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("2.9") << 4 << 2.9 << 2;
    // Conversion cuts toward zero, so -0.5 selects item 0; rounding down would give -1 and no
    // item.
    QTest::newRow("-0.5") << 4 << -0.5 << 0;
    QTest::newRow("beyond the items: none current") << 4 << 7.0 << -1;
    // NaN, like 1e300 below, has no int equivalent and converting it is undefined in C++, so such
    // values must be caught before the cast.
    QTest::newRow("not a number: none current") << 4 << std::nan("") << -1;
    QTest::newRow("huge") << 4 << 1e300 << -1;
    QTest::newRow("empty box") << 0 << 1.0 << -1;
}

void ComboBoxTest::indexMode()
{
    QFETCH(int, items);
    QFETCH(double, value);
    QFETCH(int, index);
    QWidget top;
    ComboBox* box = indexBox(&top, items);
    QSignalSpy activated(box, &ComboBox::signal_activated);
    box->setValue(value);
    QCOMPARE(box->currentIndex(), index);
    // With no current item the value reads as -1.0, not as the number that was set.
    QCOMPARE(box->value(), double(index));
    // Setting a value from the program must not look like a choice made by the user.
    QCOMPARE(activated.count(), 0);
}

void ComboBoxTest::readOnlyIgnoresPressOnly()
{
    QWidget top;
    ComboBox* box = indexBox(&top, 3);
    box->resize(120, 28);
    QVERIFY(ControlTest::showActive(&top));
    ControlTest::Receiver receiver;
    receiver.refresh = false;
    box->connectTrigger("1slot_ControlTriggered()", &receiver);
    box->setEditable(false);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->view()->isVisible());   // the list does not open
    box->setFocus();
    // Moves from item 0 to item 1. Being read-only blocks the mouse press, not the arrow keys, so
    // the receiver is still triggered once.
    QTest::keyClick(box, Qt::Key_Down);   // the keyboard still chooses and applies
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(receiver.triggered, 1);

    box->setEditable(true);
    QTest::mouseClick(box, Qt::LeftButton);
    // The list may open with a delay, so the check is retried for a while instead of being made
    // once.
    QTRY_VERIFY(box->view()->isVisible());
    box->hidePopup();
}

void ComboBoxTest::returnApplies()
{
    QWidget top;
    ComboBox* box = indexBox(&top, 3);
    QVERIFY(ControlTest::showActive(&top));
    QSignalSpy activated(box, &ComboBox::signal_activated);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    // Return applies the current item again even though the selection has not changed.
    QCOMPARE(activated.count(), 1);
    QTest::keyClick(box, Qt::Key_Enter);   // the keypad's Enter is QComboBox's
    QCOMPARE(activated.count(), 1);
}

void ComboBoxTest::dataMode_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("current");
    QTest::addColumn<double>("read");
    QTest::newRow("1 selects On") << 0 << 1.0 << "On" << 1.0;
    QTest::newRow("0 selects Off") << 1 << 0.0 << "Off" << 0.0;
    // No item carries 5, so the selection stays where it was; index mode would drop to no current
    // item instead.
    QTest::newRow("5 leaves the current item") << 1 << 5.0 << "On" << 1.0;
}

void ComboBoxTest::dataMode()
{
    QFETCH(int, start);
    QFETCH(double, value);
    QFETCH(QString, current);
    QFETCH(double, read);
    ComboBox box;
    box.setItemsFromMap(offOn());
    QVERIFY(box.isDataMode());
    // Each start differs from the item expected after a successful match, so a setValue() that did
    // nothing would show.
    box.setCurrentIndex(start);
    box.setValue(value);
    QCOMPARE(box.currentText(), current);
    QCOMPARE(box.value(), read);
}

void ComboBoxTest::typedDataMode_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");
    QTest::newRow("4.7k") << "4.7k" << 4700.0;
    // The digits are joined and the prefix applied afterwards: 4k7 becomes 47 times 1000, not 4.7
    // times 1000.
    QTest::newRow("4k7: no letter-inside form") << "4k7" << 47000.0;
    QTest::newRow("unreadable") << "abc" << 0.0;
    // The text of an item yields the data of that item, here 1, instead of being parsed as a
    // number.
    QTest::newRow("an item's text") << "On" << 1.0;
}

void ComboBoxTest::typedDataMode()
{
    QFETCH(QString, keys);
    QFETCH(double, value);
    QWidget top;
    auto* box = new ComboBox(&top);
    // The base class has to be named, because the control's own setEditable() would not create the
    // text field that lineEdit() returns below.
    box->QComboBox::setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setItemsFromMap(offOn());
    QVERIFY(ControlTest::showActive(&top));
    box->setFocus();
    // Selects the text already shown so that the typed keys replace it instead of being added to
    // it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), keys);
    // The mark has to be checked before value() is called, since that call clears both the mark
    // and the blue text.
    QVERIFY(box->isEdited());
    QCOMPARE(box->styleSheet(), QStringLiteral("color:blue;"));
    QCOMPARE(box->value(), value);
    QVERIFY(!box->isEdited());   // reading the value ends the mark
    QCOMPARE(box->styleSheet(), QString());

    // a value shown in a text-editable box writes its text form
    box->setValue(1500);
    // No item carries 1500. Where a box without a text field keeps its item, this one shows the
    // number as text, and doing so does not count as an edit.
    QCOMPARE(box->currentText(), QStringLiteral("1.5k"));
    QVERIFY(!box->isEdited());
}

void ComboBoxTest::formatValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1500") << 1500.0 << "1.5k";
    QTest::newRow("0.0047") << 0.0047 << "4.7m";
    QTest::newRow("4.7e-9") << 4.7e-9 << "4.7n";
    // Without a prefix a blank takes its place, so the text still ends in one character after the
    // number.
    QTest::newRow("5 with a blank") << 5.0 << "5 ";
    QTest::newRow("0 with a blank") << 0.0 << "0 ";
    // 1234567 is 1.234567M, rounded to six significant digits.
    QTest::newRow("six digits") << 1234567.0 << "1.23457M";
}

void ComboBoxTest::formatValue()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    ComboBox box;
    QCOMPARE(box.formatValue(value), text);
}

void ComboBoxTest::parseValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("1.5k") << "1.5k" << 1500.0;
    QTest::newRow("5 blank") << "5 " << 5.0;
    // Blanks are dropped wherever they stand, which also lets the "5 " written by formatValue()
    // read back as 5.
    QTest::newRow("1 000") << "1 000" << 1000.0;
    QTest::newRow("4k7") << "4k7" << 47000.0;
    QTest::newRow("unreadable") << "x" << 0.0;
    // Qt's own number conversion accepts "inf", so infinity needs a check of its own to end up as
    // 0.
    QTest::newRow("infinity") << "inf" << 0.0;
}

void ComboBoxTest::parseValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    ComboBox box;
    QCOMPARE(box.parseValue(text), value);
}

void ComboBoxTest::itemsFromMap()
{
    ComboBox box;
    const QMap<int, QString> items = { { 0, QStringLiteral("i") }, { 1, QStringLiteral("a much longer item text") },
                                       { 2, QStringLiteral("mid size") } };
    box.setItemsFromMap(items);
    const QFontMetrics metrics(box.font());
    int widest = 0;
    for (const QString& t : items)
        widest = qMax(widest, metrics.horizontalAdvance(t));
    // The minimum is the widest text in the box's own font plus 20 pixels.
    QCOMPARE(box.minimumWidth(), widest + 20);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(1), QStringLiteral("a much longer item text"));
    QCOMPARE(box.itemData(2), QVariant(2));
    // an empty map keeps the items and the mode
    box.setItemsFromMap({});
    QCOMPARE(box.count(), 3);
    QVERIFY(box.isDataMode());
}

void ComboBoxTest::tooltip()
{
    QWidget top;
    ComboBox* box = indexBox(&top, 12);
    box->setAccessibleName(QStringLiteral("HBSELECT"));
    box->setDescription(QStringLiteral("half-bridge"));
    // Index 10 needs at least eleven items, and its hex form is a letter, which shows that upper
    // case is expected: 0xA, and 8 + 2 as 0b1010.
    box->setCurrentIndex(10);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(box, &help);
    QCOMPARE(box->toolTip(), QStringLiteral("<font color=blue>HBSELECT</><font color=magenta>=10<br>0xA<br>0b1010</><br><font color=grey>half-bridge</>"));
}

void ComboBoxTest::ctrlOverlayOnlyWhileBound()
{
    QWidget top;
    ComboBox* box = indexBox(&top, 2);
    box->resize(100, 28);
    QVERIFY(ControlTest::showActive(&top));
    // Rendered before binding on purpose: unlike check boxes and push buttons, an unbound combo
    // box must look the same with Ctrl held.
    QVERIFY(ControlTest::isUnchanged(ControlTest::renderOverlay(box)));
    ControlTest::Receiver receiver;
    box->connectTrigger("1slot_ControlTriggered()", &receiver);
    QVERIFY(ControlTest::isOrangeOverlay(ControlTest::renderOverlay(box)));
}

QTEST_MAIN(ComboBoxTest)
#include "ComboBoxTest.moc"
