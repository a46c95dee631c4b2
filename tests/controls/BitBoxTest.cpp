// The bit box: one check box per bit, named "cb<name>_<bit>", placed in its
// grid by the layout mode in force when each is added.
#include <QGridLayout>
#include <QTest>

#include "controls/BitBox.h"
#include "controls/CheckBox.h"
#include "register/Register.h"

using namespace CustomControls;

namespace {

// Returns the cell as (column, row), the x, y order of QPoint. The index counts the box's own
// list, so it is first translated to the grid's item index. A check box missing from the grid
// leaves the starting values and gives (-1, -1).
QPoint cellOf(const BitBox& box, int index)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    const int at = box.grid()->indexOf(box.boxes().at(index));
    box.grid()->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

} // namespace

class BitBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void registerLayout_data();
    void registerLayout();
    void fieldSpec_data();
    void fieldSpec();
    void modeChangeBetweenAdditions();
    void clearStartsOver();
};

void BitBoxTest::registerLayout_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("firstCell");   // of the highest bit (column, row)
    QTest::addColumn<QPoint>("lastCell");    // of bit 0
    QTest::newRow("16 bits, rows of eight") << 16 << 3 << QPoint(0, 0) << QPoint(7, 1);
    QTest::newRow("16 bits, rows of sixteen") << 16 << 4 << QPoint(0, 0) << QPoint(15, 0);
    // The single row and single column count from 1, so sixteen boxes fill 1 to 16, while the
    // wrapped layouts start at 0.
    QTest::newRow("16 bits, one row") << 16 << 0 << QPoint(1, 0) << QPoint(16, 0);
    QTest::newRow("16 bits, one column") << 16 << 1 << QPoint(0, 1) << QPoint(0, 16);
    QTest::newRow("mode 2 stacks in the first cell") << 4 << 2 << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("negative mode stacks too") << 3 << -1 << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("one bit") << 1 << 3 << QPoint(0, 0) << QPoint(0, 0);
    // Bit 0 is added last, at index 33: 33 % 16 = 1 and 33 / 16 = 2 give column 1, row 2. In the
    // next row index 999 gives 999 % 8 = 7 and 999 / 8 = 124.
    QTest::newRow("34 bits, rows of sixteen") << 34 << 4 << QPoint(0, 0) << QPoint(1, 2);
    QTest::newRow("1000 bits, rows of eight") << 1000 << 3 << QPoint(0, 0) << QPoint(7, 124);
}

void BitBoxTest::registerLayout()
{
    QFETCH(int, bits);
    QFETCH(int, mode);
    QFETCH(QPoint, firstCell);
    QFETCH(QPoint, lastCell);
    Register reg(bits, QStringLiteral("CTRL"));
    BitBox box;
    // The mode must be set before the register is added, because a box gets its cell at the moment
    // it is added.
    box.setLayoutMode(mode);
    box.addRegister(&reg);
    QCOMPARE(int(box.boxes().size()), bits);
    // Boxes run from the highest bit down, so 16 bits start with cbCTRL_15.
    QCOMPARE(box.boxes().first()->objectName(), QStringLiteral("cbCTRL_%1").arg(bits - 1));
    QCOMPARE(box.boxes().last()->objectName(), QStringLiteral("cbCTRL_0"));
    QVERIFY(box.boxes().first()->accessibleName().isEmpty());
    QCOMPARE(box.boxes().first()->parentWidget(), &box);
    QCOMPARE(cellOf(box, 0), firstCell);
    QCOMPARE(cellOf(box, bits - 1), lastCell);
}

void BitBoxTest::fieldSpec_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("CTRL[3:0]") << "CTRL[3:0]" << QStringList{"cbCTRL_3", "cbCTRL_2", "cbCTRL_1", "cbCTRL_0"};
    // A range written upwards still yields the highest bit first.
    QTest::newRow("CTRL[0:3]") << "CTRL[0:3]" << QStringList{"cbCTRL_3", "cbCTRL_2", "cbCTRL_1", "cbCTRL_0"};
    QTest::newRow("single index") << "CTRL[5]" << QStringList{"cbCTRL_5"};
    QTest::newRow("value and description ignored") << "G[1:0]=3#gain" << QStringList{"cbG_1", "cbG_0"};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("unreadable") << "A[1]:2[" << QStringList{};
    // This range asks for 2000000001 boxes; it must be refused as a whole, not cut down to a
    // partial set.
    QTest::newRow("too wide for any register") << "W[0:2000000000]" << QStringList{};
}

void BitBoxTest::fieldSpec()
{
    QFETCH(QString, spec);
    QFETCH(QStringList, names);
    BitBox box;
    box.addFieldSpec(spec);
    QStringList made;
    for (CheckBox* b : box.boxes())
        made << b->objectName();
    // Comparing the lists checks the order of creation as well as the names.
    QCOMPARE(made, names);
}

// A new mode leaves placed boxes alone: a and b keep columns 1 and 2. c goes to row 3, not row 1,
// because the two earlier boxes still count.
void BitBoxTest::modeChangeBetweenAdditions()
{
    BitBox box;
    box.setLayoutMode(BitBox::Row);
    box.addBit(QStringLiteral("a"));
    box.addBit(QStringLiteral("b"));
    box.setLayoutMode(BitBox::Column);
    box.addBit(QStringLiteral("c"));
    QCOMPARE(cellOf(box, 0), QPoint(1, 0));
    QCOMPARE(cellOf(box, 1), QPoint(2, 0));
    // The third box by the new mode, from the total count.
    QCOMPARE(cellOf(box, 2), QPoint(0, 3));
}

void BitBoxTest::clearStartsOver()
{
    Register reg(8, QStringLiteral("R"));
    BitBox box;
    box.setLayoutMode(BitBox::Rows8);
    box.addRegister(&reg);
    box.clear();
    QVERIFY(box.boxes().isEmpty());
    QCOMPARE(box.grid()->count(), 0);
    // No event loop runs between clear() and this line, so the boxes must be deleted at once;
    // deleteLater() would leave them to be found here.
    QVERIFY(box.findChildren<CheckBox*>().isEmpty());
    box.addBit(QStringLiteral("x"));
    // Had the eight removed boxes still counted, x would have index 8 and land in column 0, row 1.
    QCOMPARE(cellOf(box, 0), QPoint(0, 0));
    // A register without bits adds nothing.
    Register empty(0, QStringLiteral("E"));
    box.addRegister(&empty);
    QCOMPARE(int(box.boxes().size()), 1);
}

QTEST_MAIN(BitBoxTest)
#include "BitBoxTest.moc"
