// The KDR3317B board window: its two registers built from their texts, fields
// whose names both halves share, bits beyond the 32 of a whole-register value,
// the "Update" function and a transfer hook that sends nothing.
#include <QTest>

#include "applet/FunctionHelp.h"
#include "chips/kdr3317b/Board.h"
#include "register/RegisterField.h"

using kdr3317b::Board;

// Builds a board window on its own, with no session and no simulated controller, and examines its
// two registers through their fields, through script items and bit by bit. A fresh window is set
// up before each row and deleted after it, so the registers start at zero and no row sees
// another's writes. The tables in the _data methods pair a bit or an item with what the register
// has to show for it. The remaining tests cover the function table, the transfer hook and the
// saved state.
class BoardTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void writes_data();
    void writes();
    void functions();
    void window();

private:
    // Owned here: init() creates it and cleanup() deletes it, so it is null between rows.
    Board* board = nullptr;
};

void BoardTest::init()
{
    board = new Board;
    QVERIFY(board->setup());
}

void BoardTest::cleanup()
{
    delete board;
    board = nullptr;
}

// ADD tells the two halves apart: OVLO is at bit 0 with ADD 0 and at bit 16 with ADD 1. The output
// halves have 17 bits, so ADD changes between bits 16 and 17.
void BoardTest::layout_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("data");
    QTest::newRow("in 0") << "SPI_IN_WR" << 0 << "OVLO" << "0" << "1";
    QTest::newRow("in 7") << "SPI_IN_WR" << 7 << "HBEN1" << "0" << "1";
    QTest::newRow("in 14") << "SPI_IN_WR" << 14 << "HBSEL" << "0" << "1";
    QTest::newRow("in 16") << "SPI_IN_WR" << 16 << "OVLO" << "1" << "1";
    QTest::newRow("in 22") << "SPI_IN_WR" << 22 << "NA2" << "1" << "0";
    QTest::newRow("in 27") << "SPI_IN_WR" << 27 << "NA1" << "1" << "0";
    QTest::newRow("in 31") << "SPI_IN_WR" << 31 << "SRR1" << "1" << "1";
    QTest::newRow("out 2") << "SPI_OUT_WR" << 2 << "HBST1" << "0" << "1";
    QTest::newRow("out 16") << "SPI_OUT_WR" << 16 << "TSD" << "0" << "1";
    QTest::newRow("out 17") << "SPI_OUT_WR" << 17 << "TW" << "1" << "1";
    QTest::newRow("out 29") << "SPI_OUT_WR" << 29 << "NA1" << "1" << "0";
    QTest::newRow("out 32") << "SPI_OUT_WR" << 32 << "OCS1" << "1" << "1";
    QTest::newRow("out 33") << "SPI_OUT_WR" << 33 << "TSD" << "1" << "1";
}

void BoardTest::layout()
{
    QFETCH(QString, reg);
    QFETCH(int, bit);
    QFETCH(QString, name);
    QFETCH(QString, add);
    QFETCH(QString, data);
    Register& r = reg == QLatin1String("SPI_IN_WR") ? board->SPI_IN_WR : board->SPI_OUT_WR;
    QCOMPARE(r.size(), reg == QLatin1String("SPI_IN_WR") ? 32 : 34);
    RegisterField* field = r.fieldAt(bit);
    QVERIFY(field);
    QCOMPARE(field->name(), name);
    QCOMPARE(field->attribute(QStringLiteral("ADD")), add);
    QCOMPARE(field->attribute(QStringLiteral("DATA")), data);
    QVERIFY(!field->value());
    QVERIFY(board->unusedFirst.isEmpty() && board->unusedSecond.isEmpty());
}

// A name found in both halves acts as one number whose lower bits lie in the lower half. HBSEL
// holds bits 14 and 30: 1 sets bit 14 (0x4000), 2 sets bit 30 (0x40000000) and 3 sets both.
void BoardTest::writes_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("readBack");       // an item read afterwards
    QTest::addColumn<qlonglong>("expected");
    QTest::addColumn<QList<int>>("setBits");     // bits of the register that are 1 afterwards
    QTest::newRow("HBSEL 1") << "SPI_IN_WR[HBSEL]" << 1LL << "SPI_IN_WR" << 0x4000LL << QList<int>{14};
    QTest::newRow("HBSEL 2") << "SPI_IN_WR[HBSEL]" << 2LL << "SPI_IN_WR" << 0x40000000LL << QList<int>{30};
    QTest::newRow("HBSEL 3") << "SPI_IN_WR[HBSEL]" << 3LL << "SPI_IN_WR[HBSEL]" << 3LL << QList<int>{14, 30};
    QTest::newRow("HBEN1 is bit 7") << "SPI_IN_WR[HBEN1]" << 1LL << "SPI_IN_WR" << 0x80LL << QList<int>{7};
    QList<int> all;
    for (int i = 0; i < 32; ++i)
        all.append(i);
    QTest::newRow("whole word, reserved bits too")
        << "SPI_IN_WR[]" << 4294967295LL << "SPI_IN_WR[NA1]" << 3LL << all;
    QTest::newRow("TSD 2") << "SPI_OUT_WR[TSD]" << 2LL << "SPI_OUT_WR[33]" << 1LL << QList<int>{33};
    QTest::newRow("TSD 1") << "SPI_OUT_WR[TSD]" << 1LL << "SPI_OUT_WR[16]" << 1LL << QList<int>{16};
    QTest::newRow("NA1 of the output") << "SPI_OUT_WR[NA1]" << 15LL << "SPI_OUT_WR[NA1]" << 15LL
                                       << QList<int>{26, 27, 28, 29};
    QTest::newRow("HBST1") << "SPI_OUT_WR[HBST1]" << 3LL << "SPI_OUT_WR[HBST1]" << 3LL << QList<int>{1, 2};
    QTest::newRow("OCS1 by name") << "SPI_OUT_WR[OCS1]" << 1LL << "SPI_OUT_WR[32]" << 1LL << QList<int>{32};
    // The empty brackets write bits 0 to 31. TSD lies on bits 16 and 33, so it reads 1, as bit 33
    // stays 0.
    QTest::newRow("a whole word leaves bits 32 and 33")
        << "SPI_OUT_WR[]" << 4294967295LL << "SPI_OUT_WR[TSD]" << 1LL << all;
}

void BoardTest::writes()
{
    QFETCH(QString, item);
    QFETCH(qlonglong, value);
    QFETCH(QString, readBack);
    QFETCH(qlonglong, expected);
    QFETCH(QList<int>, setBits);
    QVariant v(value);
    QVERIFY(board->set(item, v));
    QCOMPARE(board->get(readBack).toLongLong(), expected);
    Register& r = item.startsWith(QLatin1String("SPI_IN_WR")) ? board->SPI_IN_WR : board->SPI_OUT_WR;
    QList<int> ones;
    // Runs to the register's own size, so bits 32 and 33 of the output register are checked and a
    // stray bit anywhere fails the comparison.
    for (int i = 0; i < r.size(); ++i) {
        if (r.bitValue(i))
            ones.append(i);
    }
    QCOMPARE(ones, setBits);
}

void BoardTest::functions()
{
    // The setup's "__init__" run added the entry; any run adds it again.
    QVERIFY(board->functions.contains(QStringLiteral("Update")));
    // take() hands the entry over, so it is deleted here. The table must be without it for the
    // next run to show that it comes back.
    delete board->functions.take(QStringLiteral("Update"));
    // An unknown name is refused and still puts the missing entry back.
    QCOMPARE(board->run(QStringLiteral("Foo")), QVariant(false));
    FunctionHelp* help = board->functions.value(QStringLiteral("Update"));
    QVERIFY(help);
    QCOMPARE(help->description, QStringLiteral("This function updates hardware "));
    QCOMPARE(board->run(QStringLiteral("Update")), QVariant(false));
    QCOMPARE(board->run(QStringLiteral("__init__")), QVariant(false));
    QCOMPARE(board->functions.size(), 1);
    // The same pointer shows that later runs leave an existing entry in place and do not replace
    // it.
    QCOMPARE(board->functions.value(QStringLiteral("Update")), help);
    // Active or not, the hook sends nothing and says so.
    board->resume();
    QVERIFY(!board->transfer(0, QStringLiteral("SPI_IN_WR")));
    QVERIFY(!board->transfer(2, QStringLiteral("*")));
}

void BoardTest::window()
{
    QCOMPARE(board->objectName(), QStringLiteral("Board"));
    QCOMPARE(board->windowTitle(), QStringLiteral("Board"));
    QCOMPARE(board->size(), QSize(1099, 466));
    QVERIFY(board->findChildren<QWidget*>().isEmpty());
    // Both registers travel in the state text of workspace files.
    QVariant v(qlonglong(5));
    QVERIFY(board->set(QStringLiteral("SPI_IN_WR[]"), v));
    const QByteArray state = board->saveState();
    // Both names are expected although the input register alone was written: the output register
    // is saved with its start value too.
    QVERIFY2(state.contains("SPI_IN_WR") && state.contains("SPI_OUT_WR"), state.constData());
}

QTEST_MAIN(BoardTest)
#include "BoardTest.moc"
