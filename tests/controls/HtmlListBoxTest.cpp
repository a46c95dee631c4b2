// The HTML list box: rows of HTML text laid out as rich text, the same item
// size for every row, no editing in place, the current row and item texts.
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include "applet/AppletFixture.h"
#include "controls/HtmlListBox.h"
#include "controls/HtmlTextItemDelegate.h"
#include "ControlTestSupport.h"

using namespace CustomControls;

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// it is named after, which then runs once per row.
class HtmlListBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void setRowCountLogs();
    void itemSizeFollowsWidth();
    void currentRow_data();
    void currentRow();
    void noEditingInPlace();
    void htmlIsRendered();
};

void HtmlListBoxTest::rows_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");
    // An initial value of -1 is a marker that selects the constructor without a row count. That
    // box starts with one empty row, so the added text lands in row 1.
    QTest::newRow("parent-only constructor, add") << -1 << "add" << QStringList{"<b>x</b>"} << QStringList{"", "<b>x</b>"};
    QTest::newRow("five rows, setItems three") << 5 << "set" << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("setItems empty") << 5 << "set" << QStringList{} << QStringList{};
    QTest::newRow("setItems grows") << 1 << "set" << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("clear") << 3 << "clear" << QStringList{} << QStringList{};
    // Writing to row 9 of a two-row box must neither grow the list nor change the existing texts.
    QTest::newRow("setItemText of a missing row") << 2 << "text9" << QStringList{"z"} << QStringList{"", ""};
    // The text is read back as the markup that went in, with entities still escaped, not as the
    // words shown on screen.
    QTest::newRow("setItemText row 1") << 2 << "text1" << QStringList{"<i>&lt;name&gt;</i>"}
                                       << QStringList{"", "<i>&lt;name&gt;</i>"};
    QTest::newRow("zero rows") << 0 << "add" << QStringList{"a"} << QStringList{"a"};
    // -5 is used because -1 is taken as the marker in rows(). A negative count gives no rows, so
    // the added text becomes row 0.
    QTest::newRow("negative rows") << -5 << "add" << QStringList{"a"} << QStringList{"a"};
}

void HtmlListBoxTest::rows()
{
    QFETCH(int, initial);
    QFETCH(QString, operation);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    // The box has no parent, so the scoped pointer deletes it even when a failed check returns
    // early.
    QScopedPointer<HtmlListBox> box(initial == -1 ? new HtmlListBox(nullptr) : new HtmlListBox(initial, nullptr));
    if (operation == QLatin1String("add")) {
        for (const QString& t : texts)
            box->addItem(t);
    } else if (operation == QLatin1String("set")) {
        box->setItems(texts);
    } else if (operation == QLatin1String("clear")) {
        box->clear();
        // QStandardItemModel::clear() drops the columns along with the rows, so the single column
        // has to be there again afterwards.
        QCOMPARE(box->itemModel()->columnCount(), 1);
    } else if (operation.startsWith(QLatin1String("text"))) {
        // The digits after "text" are the row: "text9" gives 9. Such a table row needs at least
        // one entry in texts.
        box->setItemText(operation.mid(4).toInt(), texts.first());
    }
    QCOMPARE(box->rowCount(), int(expected.size()));
    QCOMPARE(box->count(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(box->itemText(i), expected.at(i));
    // One past the end and -1 both give an empty string. For an emptied box the first of these
    // asks for row 0.
    QCOMPARE(box->itemText(expected.size()), QString());
    QCOMPARE(box->itemText(-1), QString());
}

void HtmlListBoxTest::setRowCountLogs()
{
    HtmlListBox box;
    // Capturing starts after construction, so only the message from setRowCount is counted.
    MessageCapture capture;
    box.setRowCount(4);
    QCOMPARE(box.rowCount(), 4);
    const QStringList lines = capture.take();
    QVERIFY2(lines.size() == 1 && lines.first().contains(QLatin1Char('4')), qPrintable(lines.join('|')));
    // A negative count is treated as zero rows.
    box.setRowCount(-3);
    QCOMPARE(box.rowCount(), 0);
}

void HtmlListBoxTest::itemSizeFollowsWidth()
{
    QWidget top;
    auto* box = new HtmlListBox(&top);
    box->resize(300, 100);
    QVERIFY(ControlTest::showActive(&top));
    // The expected widths fit half the box width less 10, rounded down: 300 gives 140, 201 gives
    // 90 and 100 gives 40. The check waits because the resize may be handled only in the event
    // loop.
    QTRY_COMPARE(box->delegate()->itemSize(), QSize(140, 20));
    box->resize(201, 100);
    QTRY_COMPARE(box->delegate()->itemSize(), QSize(90, 20));
    box->setItemSize(33, 44);
    QCOMPARE(box->delegate()->itemSize(), QSize(33, 44));
    // The hint is the same for a default option and an invalid index, which is how the rows all
    // get one size.
    QCOMPARE(box->delegate()->sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(33, 44));
    // A later resize replaces the width that was set by hand but keeps the height, so 33 x 44
    // becomes 40 x 44.
    box->resize(100, 100);
    QTRY_COMPARE(box->delegate()->itemSize(), QSize(40, 44));
}

void HtmlListBoxTest::currentRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("current");
    QTest::newRow("row 2") << 2 << 2;
    QTest::newRow("row 0") << 0 << 0;
    // Asking for a row that does not exist leaves no current row instead of the nearest one.
    QTest::newRow("missing row") << 7 << -1;
    QTest::newRow("negative row") << -1 << -1;
}

void HtmlListBoxTest::currentRow()
{
    QFETCH(int, row);
    QFETCH(int, current);
    HtmlListBox box(3, nullptr);
    // Having rows does not make one current; that takes a call or a user action.
    QCOMPARE(box.currentRow(), -1);
    box.setCurrentRow(row);
    QCOMPARE(box.currentRow(), current);
}

void HtmlListBoxTest::noEditingInPlace()
{
    QWidget top;
    auto* box = new HtmlListBox(&top);
    box->resize(300, 100);
    box->setItems({QStringLiteral("<b>bold</b>")});
    QVERIFY(ControlTest::showActive(&top));
    box->setCurrentRow(0);
    // The cell's rectangle is read after the window is shown, when the view has its final layout.
    const QRect cell = box->visualRect(box->itemModel()->index(0, 0));
    // A double click and F2 are the usual ways to start editing in a Qt item view. The standard
    // editor for text is a QLineEdit inside the view, so finding none means that neither opened
    // it.
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::keyClick(box, Qt::Key_F2);
    QVERIFY(box->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(box->itemText(0), QStringLiteral("<b>bold</b>"));
}

void HtmlListBoxTest::htmlIsRendered()
{
    // The markup is laid out, not shown: a bold word paints more ink than
    // the same word plain, and the tags' characters add none.
    auto inkOf = [](const QString& html) {
        QWidget top;
        auto* box = new HtmlListBox(&top);
        box->resize(300, 60);
        box->setItems({html});
        top.resize(300, 60);
        top.show();
        // Grabbing the viewport alone keeps the frame of the box out of the count.
        const QImage image = box->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++dark;
        return dark;
    };
    const int plain = inkOf(QStringLiteral("word"));
    const int bold = inkOf(QStringLiteral("<b>word</b>"));
    // Escaped tags are shown as characters, so this paints eleven characters where the bold row
    // paints four.
    const int shown = inkOf(QStringLiteral("&lt;b&gt;word&lt;/b&gt;"));
    // Without ink in the plain word, the comparisons below could pass on a blank picture.
    QVERIFY(plain > 0);
    QVERIFY2(bold > plain, qPrintable(QStringLiteral("%1 %2").arg(bold).arg(plain)));
    QVERIFY2(shown > bold, qPrintable(QStringLiteral("%1 %2").arg(shown).arg(bold)));
}

QTEST_MAIN(HtmlListBoxTest)
#include "HtmlListBoxTest.moc"
