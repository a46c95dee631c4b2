// The choice dialog (check boxes, radio buttons, push buttons) and the
// progress dialog.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "shell/DialogCheckBoxes.h"
#include "shell/DialogProgressBar.h"

namespace {

// Drives the choice dialog and the progress dialog through their real widgets and compares what
// they show and return. A choice dialog is built with a mode (0 check boxes, 1 radio buttons, 2
// push buttons), then filled from texts of the form "name=number". The tests read the result back
// from the list widget, from the buttons and from the dialog's own query methods. Button presses
// are simulated mouse clicks, and for a modal run they come from a timer, because exec() does not
// return until the dialog is answered.
QPushButton* boxButton(DialogCheckBoxes& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.buttonBox()->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    // Null is a result the tests use: buttonKinds() takes it as proof that the dialog has no such
    // button.
    return nullptr;
}

// The states come in the order of buttonList(), so they can be compared position by position with
// the items that were added.
QList<bool> checkStates(DialogCheckBoxes& dialog)
{
    QList<bool> states;
    for (QAbstractButton* button : dialog.buttonList())
        states.append(button->isChecked());
    return states;
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void buildsRowsFromItems_data();
    void buildsRowsFromItems();
    void buttonKinds_data();
    void buttonKinds();
    void allOnAllOff();
    void checkedIndicesAppends();
    void okAndCancelAsTheUserPresses_data();
    void okAndCancelAsTheUserPresses();
    void checkBoxesAreHighlightedWhenChecked();
    void progressSetsValueBeforeMaximum_data();
    void progressSetsValueBeforeMaximum();
    void progressPicture();
};

void DialogsTest::buildsRowsFromItems_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("checked");

    QTest::newRow("check boxes 1 and 0") << 0 << QStringList{"SpiRaw=1", "Board=0"}
                                         << QStringList{"SpiRaw", "Board"} << QList<bool>{true, false};
    QTest::newRow("check box without =") << 0 << QStringList{"Alone"} << QStringList{"Alone"}
                                         << QList<bool>{false};
    // With more than one "=" the name still ends at the first, but the number is not used: the box
    // keeps its unchecked state although "=1" appears twice.
    QTest::newRow("two = keep the state") << 0 << QStringList{"a=1=1"} << QStringList{"a"}
                                          << QList<bool>{false};
    QTest::newRow("not a number is 0") << 0 << QStringList{"a=yes"} << QStringList{"a"}
                                       << QList<bool>{false};
    // Any number other than 0 checks the box, not just 1.
    QTest::newRow("number not 0 checks") << 0 << QStringList{"a=7"} << QStringList{"a"}
                                         << QList<bool>{true};
    QTest::newRow("empty text") << 0 << QStringList{"=1"} << QStringList{""} << QList<bool>{true};
    QTest::newRow("radio first checked") << 1 << QStringList{"x", "y", "z"}
                                         << QStringList{"x", "y", "z"} << QList<bool>{true, false, false};
    // Without a number the first radio button is checked. Here "y=1" takes the check over, and x
    // loses it because the buttons exclude each other.
    QTest::newRow("radio later item moves the check") << 1 << QStringList{"x", "y=1", "z"}
                                                      << QStringList{"x", "y", "z"}
                                                      << QList<bool>{false, true, false};
    // The explicit 0 removes the check from the first button, and it does not pass on to y, so a
    // radio dialog can start with nothing chosen.
    QTest::newRow("radio first unchecked by text") << 1 << QStringList{"x=0", "y"}
                                                   << QStringList{"x", "y"} << QList<bool>{false, false};
    // The "=1" is still cut off the text, but it has no effect on a push button.
    QTest::newRow("push buttons never checked") << 2 << QStringList{"p=1", "q"}
                                                << QStringList{"p", "q"} << QList<bool>{false, false};
}

void DialogsTest::buildsRowsFromItems()
{
    QFETCH(int, mode);
    QFETCH(QStringList, items);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, checked);

    DialogCheckBoxes dialog(mode);
    dialog.addItems(items);
    QCOMPARE(dialog.listWidget()->count(), items.size());
    QStringList shown;
    for (int i = 0; i < dialog.listWidget()->count(); ++i) {
        // Each row's button is the widget set on its list item. The cast gives null where a row
        // has none, and the check that follows stops the test before it is used.
        auto* button = qobject_cast<QAbstractButton*>(dialog.listWidget()->itemWidget(dialog.listWidget()->item(i)));
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(150, 15));
        shown.append(button->text());
    }
    QCOMPARE(shown, texts);
    QCOMPARE(checkStates(dialog), checked);

    // The old entry must be gone afterwards: checkedItems() replaces the list, unlike
    // checkedIndices(), which appends.
    QStringList chosen{"stale"};
    const int count = dialog.checkedItems(chosen);
    // Derived from the row's own columns: for x, y=1, z only y is checked, so the list is {"y"}
    // and the count 1.
    QStringList expected;
    for (int i = 0; i < texts.size(); ++i) {
        if (checked.at(i))
            expected.append(texts.at(i));
    }
    QCOMPARE(chosen, expected);
    QCOMPARE(count, expected.size());
}

void DialogsTest::buttonKinds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("allButtons");
    QTest::newRow("check boxes") << 0 << "QCheckBox" << true;
    QTest::newRow("radio buttons") << 1 << "QRadioButton" << false;
    QTest::newRow("push buttons") << 2 << "QPushButton" << true;
    // An unknown mode creates no buttons for its items, yet still offers All On and All Off; only
    // the radio mode goes without them, as it cannot have several checked.
    QTest::newRow("unknown mode") << 5 << "" << true;
}

void DialogsTest::buttonKinds()
{
    QFETCH(int, mode);
    QFETCH(QString, className);
    QFETCH(bool, allButtons);
    DialogCheckBoxes dialog(mode);
    dialog.addItems({"one", "two"});
    // An empty class name in the data stands for "no buttons expected".
    if (className.isEmpty()) {
        QCOMPARE(dialog.buttonList().size(), 0);
    } else {
        QCOMPARE(dialog.buttonList().size(), 2);
        for (QAbstractButton* button : dialog.buttonList())
            QCOMPARE(QString::fromLatin1(button->metaObject()->className()), className);
    }
    QCOMPARE(boxButton(dialog, "All On") != nullptr, allButtons);
    QCOMPARE(boxButton(dialog, "All Off") != nullptr, allButtons);
    QVERIFY(dialog.buttonBox()->button(QDialogButtonBox::Ok));
    QVERIFY(dialog.buttonBox()->button(QDialogButtonBox::Cancel));
    QCOMPARE(dialog.buttonBox()->orientation(), Qt::Horizontal);
}

void DialogsTest::allOnAllOff()
{
    DialogCheckBoxes dialog(0);
    // Starts from a mix of checked, unchecked and no number given, so both All Off and All On have
    // something to change.
    dialog.addItems({"a=1", "b=0", "c"});
    dialog.show();
    QTest::mouseClick(boxButton(dialog, "All Off"), Qt::LeftButton);
    QCOMPARE(checkStates(dialog), (QList<bool>{false, false, false}));
    QStringList chosen;
    QCOMPARE(dialog.checkedItems(chosen), 0);
    QVERIFY(chosen.isEmpty());
    QVERIFY(dialog.isVisible());   // the action buttons do not close the dialog

    QTest::mouseClick(boxButton(dialog, "All On"), Qt::LeftButton);
    QCOMPARE(checkStates(dialog), (QList<bool>{true, true, true}));
    QCOMPARE(dialog.checkedItems(chosen), 3);
    QCOMPARE(chosen, (QStringList{"a", "b", "c"}));
    QVERIFY(dialog.isVisible());
}

void DialogsTest::checkedIndicesAppends()
{
    DialogCheckBoxes dialog(0);
    dialog.addItems({"a=0", "b=1", "c=1"});
    QList<int> indices{9};
    // The returned count is the length of the whole list, not the number of checked boxes: 9 was
    // there before, 1 and 2 are added, which makes 3.
    QCOMPARE(dialog.checkedIndices(indices), 3);
    QCOMPARE(indices, (QList<int>{9, 1, 2}));
}

void DialogsTest::okAndCancelAsTheUserPresses_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
    // 0 is no standard button; the test takes it as the sign to close the window instead of
    // pressing something.
    QTest::newRow("window closed") << 0 << int(QDialog::Rejected);
}

void DialogsTest::okAndCancelAsTheUserPresses()
{
    QFETCH(int, button);
    QFETCH(int, result);
    DialogCheckBoxes dialog(0);
    dialog.setWindowTitle("Save");
    dialog.addItems({"SpiRaw=1"});
    bool pressed = false;
    QTimer timer;
    timer.setInterval(20);
    // Runs inside the event loop of exec(). The lambda refers to local variables, which is sound
    // because the timer is declared after them and so is destroyed first.
    connect(&timer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<DialogCheckBoxes*>(QApplication::activeModalWidget());
        // The dialog may not be up yet at this tick; the timer keeps running and tries again 20 ms
        // later.
        if (!modal)
            return;
        // Stopped before the dialog is answered, so that no further tick can answer it twice.
        timer.stop();
        pressed = true;
        if (button == 0)
            modal->close();
        else
            QTest::mouseClick(modal->buttonBox()->button(QDialogButtonBox::StandardButton(button)), Qt::LeftButton);
    });
    // Has to start before exec(), which blocks this function until the dialog is closed.
    timer.start();
    QCOMPARE(dialog.exec(), result);
    QVERIFY(pressed);
}

void DialogsTest::checkBoxesAreHighlightedWhenChecked()
{
    DialogCheckBoxes dialog(0);
    dialog.addItems({"a=1"});
    // The colour hangs on the :checked state within the style sheet, so Qt shows and removes it as
    // the box changes. The text is compared exactly, including its spacing.
    QCOMPARE(dialog.buttonList().first()->styleSheet(),
             QString("QCheckBox:checked{background-color: rgb(255, 170, 0);}"));
    DialogCheckBoxes radios(1);
    radios.addItems({"a"});
    QVERIFY(radios.buttonList().first()->styleSheet().isEmpty());
}

void DialogsTest::progressSetsValueBeforeMaximum_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("shown");
    QTest::newRow("within") << 40 << 100 << 40;
    // The value is set while the maximum is still 100. QProgressBar ignores a value outside its
    // range, so 150 is dropped, 0 stays, and only then does the maximum become 200.
    QTest::newRow("above the old maximum") << 150 << 200 << 0;
}

void DialogsTest::progressSetsValueBeforeMaximum()
{
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(int, shown);
    DialogProgressBar dialog;
    // Sets the old state that the second call meets: value 0 and maximum 100.
    dialog.setProgress(0, 100);
    dialog.setProgress(value, maximum);
    QCOMPARE(dialog.value(), shown);
    QCOMPARE(dialog.progressBar()->maximum(), maximum);
    dialog.setText("Starting mainwindow");
    QCOMPARE(dialog.textLabel()->text(), QString("Starting mainwindow"));
    QVERIFY(dialog.isModal());
}

void DialogsTest::progressPicture()
{
    // Deliberately neither square nor as large as the label, which must measure 200 by 200
    // whatever the picture's size.
    QPixmap picture(64, 32);
    picture.fill(Qt::red);
    DialogProgressBar withPicture(nullptr, picture);
    QCOMPARE(withPicture.pictureLabel()->size(), QSize(200, 200));
    QVERIFY(!withPicture.pictureLabel()->pixmap().isNull());
    QCOMPARE(withPicture.layout()->indexOf(withPicture.pictureLabel()), 2);

    // Without a picture the label is still in the layout at the same place, only its pixmap is
    // null, so the positions of the other widgets do not depend on it.
    DialogProgressBar without;
    QVERIFY(without.pictureLabel()->pixmap().isNull());
    QCOMPARE(without.layout()->indexOf(without.progressBar()), 0);
    QCOMPARE(without.layout()->indexOf(without.textLabel()), 1);
    QCOMPARE(without.layout()->indexOf(without.pictureLabel()), 2);
}

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
