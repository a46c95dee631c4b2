// The SPI raw-access window against the simulated controller: the exact
// lines of its configuration and its 16-bit transfer, the reply handling and
// what its functions report.
#include <QSignalSpy>
#include <QTest>

#include "applet/FunctionHelp.h"
#include "chips/Ui_SpiRaw.h"
#include "chips/ChipSession.h"
#include "controls/CheckBox.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"
#include "register/Register.h"
#include "register/Variable.h"

using ByteLines = QList<QByteArray>;
// Runs the window's functions against a simulated controller and compares the lines it received,
// the returned values, the read-back word and the log. One session is started and connected for
// the whole run, and the SPI settings and words are reached through static accessors, so they
// outlive a single test. init() therefore puts settings, words, simulated errors and the link back
// before each row. A method ending in _data fills the table whose rows the method of the same name
// then fetches. A test that makes the simulator refuse an item has to note it in errorNames, or
// the refusal lasts into the next row.
Q_DECLARE_METATYPE(ByteLines)

class SpiRawTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void functionTable_data();
    void functionTable();
    void unknownFunctions_data();
    void unknownFunctions();
    void configurationLines_data();
    void configurationLines();
    void frequencyRange_data();
    void frequencyRange();
    void commandResults_data();
    void commandResults();
    void transferData_data();
    void transferData();
    void failedSetSendsNoGet();
    void traceLines_data();
    void traceLines();
    void settingsChangeOnlyTheModel();
    void closedLinkSendsNothing();

private:
    // freq is in kHz, though the controller's line carries Hz. The arguments have the order of the
    // values lists in configurationLines_data().
    void setVariables(int number, int channel, int freq, int cpol, int phase, int dlyBs, int dlyBct);
    ChipSession session;
    // Items the current row made the simulator refuse. The tests append to it, and the next init()
    // withdraws those refusals with an empty error text.
    QList<QByteArray> errorNames;
};

void SpiRawTest::initTestCase()
{
    QVERIFY(session.start());
    QVERIFY(session.connect());
}

// Qt Test calls this before each test function and again before each data row, so a row can rely
// on 1000 kHz, zero for the other settings, zero words and an empty line record.
void SpiRawTest::init()
{
    for (const QByteArray& name : errorNames)
        session.sim->setError(name, QByteArray());
    errorNames.clear();
    session.sim->setReplyPrefix(QByteArray());
    if (!MainApp::instance()->isConnected())
        QVERIFY(session.connect());
    setVariables(0, 0, 1000, 0, 0, 0, 0);
    SpiRaw::spiIn().setValue(15, 0, 0);
    SpiRaw::spiOut().setValue(15, 0, 0);
    // Must stay last: reconnecting sends lines of its own, which would otherwise be counted as the
    // test's.
    session.clear();
}

void SpiRawTest::setVariables(int number, int channel, int freq, int cpol, int phase, int dlyBs, int dlyBct)
{
    QVERIFY(SpiRaw::spiNumber().setValue(number));
    QVERIFY(SpiRaw::spiChannel().setValue(channel));
    QVERIFY(SpiRaw::spiFreq().setValue(freq));
    QVERIFY(SpiRaw::spiCpol().setValue(cpol));
    QVERIFY(SpiRaw::spiPhase().setValue(phase));
    QVERIFY(SpiRaw::spiDlyBs().setValue(dlyBs));
    QVERIFY(SpiRaw::spiDlyBct().setValue(dlyBct));
}

void SpiRawTest::functionTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("Transfer") << "Transfer" << "SPI Write and Read";
    QTest::newRow("setSPIFreq") << "setSPIFreq" << "Sets SPI frequency";
    QTest::newRow("SPIConf") << "SPIConf" << "Configures SPI";
}

void SpiRawTest::functionTable()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QCOMPARE(session.spi->functions.size(), 3);
    FunctionHelp* help = session.spi->functions.value(name);
    QVERIFY(help);
    QCOMPARE(help->name, name);
    QCOMPARE(help->description, description);
    QVERIFY(help->parameters.isEmpty());
    QVERIFY(help->returns.isEmpty());
    QCOMPARE(help->owner, static_cast<Applet*>(session.spi));
}

// Names that run() has to refuse. The lookup is case-sensitive, so "transfer" is not "Transfer",
// and "Configure" is no way to reach configure().
void SpiRawTest::unknownFunctions_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("init") << "__init__";
    QTest::newRow("empty") << "";
    QTest::newRow("other case") << "transfer";
    QTest::newRow("unknown") << "Configure";
}

void SpiRawTest::unknownFunctions()
{
    QFETCH(QString, name);
    const QVariant result = session.spi->run(name);
    // The type comes first because toBool() on an invalid QVariant is false as well, which would
    // hide a missing result.
    QCOMPARE(result.typeId(), QMetaType::Bool);
    QCOMPARE(result.toBool(), false);
    QCOMPARE(session.spi->functions.size(), 3);
    QCOMPARE(session.lines(), ByteLines{});
}

// The first row spells its lines out, which fixes their text and order independently of the helper
// spiConfigLines() used by the other rows. kHz become Hz on the way: 1000 gives SPEED=1000000.
void SpiRawTest::configurationLines_data()
{
    QTest::addColumn<QList<int>>("values");   // number, channel, kHz, cpol, phase, dly bs, dly bct
    QTest::addColumn<ByteLines>("expected");
    QTest::newRow("start values") << QList<int>{0, 0, 1000, 0, 0, 0, 0}
                                  << ByteLines{"set SPI0CONF", "set SPI0CS0CONF", "set SPI0CS0SPEED=1000000",
                                               "set SPI0CS0CPOL=0", "set SPI0CS0NCPHA=0", "set SPI0CS0DLYBS=0",
                                               "set SPI0CS0DLYBCT=0"};
    QTest::newRow("last peripheral and channel")
        << QList<int>{2, 15, 1000, 0, 0, 0, 0} << spiConfigLines(2, 15, 1000000, 0, 0, 0, 0);
    QTest::newRow("fastest clock") << QList<int>{0, 0, 24000, 0, 0, 0, 0}
                                   << spiConfigLines(0, 0, 24000000, 0, 0, 0, 0);
    QTest::newRow("every setting") << QList<int>{1, 7, 250, 1, 1, 12345, 999999999}
                                   << spiConfigLines(1, 7, 250000, 1, 1, 12345, 999999999);
}

void SpiRawTest::configurationLines()
{
    QFETCH(QList<int>, values);
    QFETCH(ByteLines, expected);
    setVariables(values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
    session.spi->run(QStringLiteral("SPIConf"));
    QCOMPARE(session.lines(), expected);

    // The board window's resume and thermal check use the same sequence.
    session.clear();
    session.spi->configure();
    QCOMPARE(session.lines(), expected);
}

// taken is what set() must answer; line is the clock line sent afterwards. The limits 250 and
// 24000 are themselves accepted, and one kHz beyond either is refused.
void SpiRawTest::frequencyRange_data()
{
    QTest::addColumn<double>("kHz");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("highest") << 24000.0 << true << QByteArray("set SPI0CS0SPEED=24000000");
    QTest::newRow("lowest") << 250.0 << true << QByteArray("set SPI0CS0SPEED=250000");
    // A refused value leaves the 1000 kHz from init() in place, so the line shows 1000000 and not
    // the nearest limit.
    QTest::newRow("below range") << 249.0 << false << QByteArray("set SPI0CS0SPEED=1000000");
    QTest::newRow("above range") << 24001.0 << false << QByteArray("set SPI0CS0SPEED=1000000");
    // 1000.9999 kHz are 1000999.9 Hz; the part below one Hz is dropped, where rounding would give
    // 1001000.
    QTest::newRow("fraction truncated") << 1000.9999 << true << QByteArray("set SPI0CS0SPEED=1000999");
}

void SpiRawTest::frequencyRange()
{
    QFETCH(double, kHz);
    QFETCH(bool, taken);
    QFETCH(QByteArray, line);
    QVariant value(kHz);
    QCOMPARE(session.spi->set(QStringLiteral("SPIFreq"), value), taken);
    // Setting the model sends nothing; the function sends the clock alone.
    QVERIFY(session.lines().isEmpty());
    QCOMPARE(session.spi->run(QStringLiteral("setSPIFreq")), QVariant(true));
    QCOMPARE(session.lines(), ByteLines{line});
}

// failing names the item the simulator refuses, empty for none. lineCount includes the refused
// line, since the simulator receives it before it answers.
void SpiRawTest::commandResults_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("clock answered") << "setSPIFreq" << QByteArray() << true << 1;
    QTest::newRow("clock refused") << "setSPIFreq" << QByteArray("SPI0CS0SPEED") << false << 1;
    QTest::newRow("configuration answered") << "SPIConf" << QByteArray() << true << 7;
    // A refused line does not stop the sequence.
    QTest::newRow("configuration line refused") << "SPIConf" << QByteArray("SPI0CS0CPOL") << false << 7;
    QTest::newRow("first line refused") << "SPIConf" << QByteArray("SPI0CONF") << false << 7;
    QTest::newRow("transfer answered") << "Transfer" << QByteArray() << true << 2;
    // The transfer stops early, unlike the configuration: after a refused set there is no get,
    // hence one line and not two.
    QTest::newRow("transfer refused") << "Transfer" << QByteArray("SPI0CS0DATA") << false << 1;
}

void SpiRawTest::commandResults()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, failing);
    QFETCH(bool, result);
    QFETCH(int, lineCount);
    if (!failing.isEmpty()) {
        session.sim->setError(failing, "refused");
        errorNames.append(failing);
    }
    const QVariant answer = session.spi->run(function);
    QCOMPARE(answer.typeId(), QMetaType::Bool);
    QCOMPARE(answer.toBool(), result);
    QCOMPARE(session.lines().size(), lineCount);
}

// The line carries "02" and then the word as four lower-case hexadecimal digits, padded with
// zeros: 0x1F0 becomes 0201f0. readBack is the word expected in spiOut() afterwards.
void SpiRawTest::transferData_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QByteArray>("replyPrefix");   // put before the controller's reply
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("readBack");

    // Without a prefix the simulated controller answers with what was written.
    QTest::newRow("word 1F0") << 0x1F0u << QByteArray() << QByteArray("set SPI0CS0DATA=0201f0") << true << 0x1F0u;
    QTest::newRow("zero") << 0u << QByteArray() << QByteArray("set SPI0CS0DATA=020000") << true << 0u;
    QTest::newRow("lower-case letters") << 0xABCDu << QByteArray() << QByteArray("set SPI0CS0DATA=02abcd")
                                        << true << 0xABCDu;
    // The reply now holds the item twice, once from the prefix and once as the controller's own
    // 021234. The first one counts, so the word read is abcd, 43981 in decimal.
    QTest::newRow("reply abcd") << 0x1234u << QByteArray("SPI0CS0DATA=02abcd ")
                                << QByteArray("set SPI0CS0DATA=021234") << true << 43981u;
    QTest::newRow("reply upper case") << 0u << QByteArray("SPI0CS0DATA=02BEEF ")
                                      << QByteArray("set SPI0CS0DATA=020000") << true << 0xBEEFu;
    // After the 02 come five digits, 12345; the word keeps the low 16 bits, 0x2345.
    QTest::newRow("reply wider than 16 bits") << 0u << QByteArray("SPI0CS0DATA=0212345 ")
                                              << QByteArray("set SPI0CS0DATA=020000") << true << 0x2345u;
    // Failures leave the read-back word as it was (0x5A5A).
    QTest::newRow("reply not hexadecimal") << 0u << QByteArray("SPI0CS0DATA=02zz ")
                                           << QByteArray("set SPI0CS0DATA=020000") << false << 0x5A5Au;
    QTest::newRow("reply without word") << 0u << QByteArray("SPI0CS0DATA=02 ")
                                        << QByteArray("set SPI0CS0DATA=020000") << false << 0x5A5Au;
    QTest::newRow("reply negative") << 0u << QByteArray("SPI0CS0DATA=02-1 ")
                                    << QByteArray("set SPI0CS0DATA=020000") << false << 0x5A5Au;
    // The prefix keeps the item's name out of the get's reply without making the
    // set's reply name another item (which a set would skip as a late reply).
    QTest::newRow("reply without token") << 0u << QByteArray(":") << QByteArray("set SPI0CS0DATA=020000")
                                         << false << 0x5A5Au;
}

void SpiRawTest::transferData()
{
    QFETCH(uint, word);
    QFETCH(QByteArray, replyPrefix);
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(uint, readBack);
    SpiRaw::spiIn().setValue(15, 0, word);
    // The marker differs from zero, so a failure that cleared the word would be noticed.
    // Successful rows start from the zero set by init().
    if (!ok)
        SpiRaw::spiOut().setValue(15, 0, 0x5A5A);
    session.sim->setReplyPrefix(replyPrefix);
    QSignalSpy logs(session.spi, &Applet::signal_log);

    QCOMPARE(session.spi->transferData(), ok);
    // Both lines go out in the failing rows too: there the set succeeds, and it is the get's reply
    // that cannot be used.
    QCOMPARE(session.lines(), (ByteLines{line, "get SPI0CS0DATA"}));
    QCOMPARE(SpiRaw::spiOut().bits(15, 0), readBack);
    QCOMPARE(session.spi->get(QStringLiteral("SpiOut[]")).toUInt(), readBack);
    // The "Data OUT" widgets follow the word.
    QTRY_COMPARE(session.spi->ui->leSpiOut_15_0->value(), double(readBack));
    QCOMPARE(session.spi->ui->cbSpiOut_0->isChecked(), (readBack & 1u) != 0);

    // A failure is an error line in the log window.
    const bool failureLogged = !logs.isEmpty() && logs.last().at(0).toInt() == 4
                               && logs.last().at(1).toString() == QLatin1String("SPI data transfer failed");
    // Compared both ways: a failure has to end with this error entry, and a success must not.
    QCOMPARE(failureLogged, !ok);
}

// When the set is refused there is nothing to read back, so the get is left out, the old word
// stays and exactly one error is logged.
void SpiRawTest::failedSetSendsNoGet()
{
    session.sim->setError("SPI0CS0DATA", "busy");
    errorNames.append("SPI0CS0DATA");
    SpiRaw::spiIn().setValue(15, 0, 0x00FF);
    SpiRaw::spiOut().setValue(15, 0, 0x1111);
    QSignalSpy logs(session.spi, &Applet::signal_log);
    QCOMPARE(session.spi->transferData(), false);
    QCOMPARE(session.lines(), ByteLines{"set SPI0CS0DATA=0200ff"});
    QCOMPARE(SpiRaw::spiOut().bits(15, 0), 0x1111u);
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().at(0).toInt(), 4);
}

// The quotation marks and double blanks belong to the messages and are compared exactly. The
// transfer rows use the word 0x1F0 set in traceLines().
void SpiRawTest::traceLines_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("configuration") << "SPIConf" << QByteArray()
        << QStringList{"Configure SPI  \"set SPI0CONF\"", "Configure SPI CS conf \"set SPI0CS0CONF\"",
                       "Sets SPI frequency to  \"set SPI0CS0SPEED=1000000\"",
                       "Configure SPI CPOL  \"set SPI0CS0CPOL=0\"", "Configure SPI NCPHA  \"set SPI0CS0NCPHA=0\"",
                       "Configure SPI DLY BS  \"set SPI0CS0DLYBS=0\"",
                       "Configure SPI DLY BCT  \"set SPI0CS0DLYBCT=0\"", "SPIConf"};
    QTest::newRow("clock") << "setSPIFreq" << QByteArray()
                           << QStringList{"Sets SPI frequency to  \"set SPI0CS0SPEED=1000000\""};
    QTest::newRow("transfer") << "Transfer" << QByteArray()
                              << QStringList{"Written data to device \"0201f0\"", "Enter Transfer"};
    QTest::newRow("transfer refused") << "Transfer" << QByteArray("SPI0CS0DATA")
        << QStringList{"Written data to device \"0201f0\"", "SPI data transfer failed", "Enter Transfer"};
}

// ignoreMessage() does more than silence the output: Qt Test fails the test if an announced
// message does not arrive. It does not check the order, and further debug messages do not fail the
// test.
void SpiRawTest::traceLines()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, failing);
    QFETCH(QStringList, trace);
    if (!failing.isEmpty()) {
        session.sim->setError(failing, "refused");
        errorNames.append(failing);
    }
    SpiRaw::spiIn().setValue(15, 0, 0x1F0);
    // Each line must be written, in the log file's words.
    for (const QString& line : trace)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    session.spi->run(function);
}

// Values can arrive by typing or by set(); both must stop at the model until a function is run.
void SpiRawTest::settingsChangeOnlyTheModel()
{
    Ui_SpiRaw* ui = session.spi->ui;
    // The user types a new clock and a word: nothing goes to the controller.
    ui->leSPIFreq->clear();
    QTest::keyClicks(ui->leSPIFreq, QStringLiteral("2000"));
    QTest::keyClick(ui->leSPIFreq, Qt::Key_Return);
    QCOMPARE(SpiRaw::spiFreq().value(), 2000.0);
    QVariant word(uint(0x0F0F));
    QVERIFY(session.spi->set(QStringLiteral("SpiIn[]"), word));
    QVariant channel(3);
    QVERIFY(session.spi->set(QStringLiteral("SPIChannel"), channel));
    QVERIFY(session.spi->get(QStringLiteral("SPIChannel")).isValid());
    // Gives a line sent with a delay time to arrive before the check that there is none.
    QTest::qWait(20);
    QVERIFY(session.lines().isEmpty());

    // "Set Freq" then sends the new clock.
    ui->pbSspiRaw_setSPIFreq->click();
    // Both changes show in the one line: 2000 kHz as 2000000 and channel 3 in CS3.
    QCOMPARE(session.lines(), ByteLines{"set SPI0CS3SPEED=2000000"});
}

// Without a link the functions answer false and leave the read-back word alone. The link stays
// closed at the end; init() reopens it if another test follows.
void SpiRawTest::closedLinkSendsNothing()
{
    session.disconnect();
    QVERIFY(!MainApp::instance()->isConnected());
    session.clear();
    SpiRaw::spiOut().setValue(15, 0, 0x7777);
    QCOMPARE(session.spi->run(QStringLiteral("Transfer")), QVariant(false));
    QCOMPARE(session.spi->run(QStringLiteral("setSPIFreq")), QVariant(false));
    QCOMPARE(session.spi->run(QStringLiteral("SPIConf")), QVariant(false));
    QTest::qWait(20);
    QVERIFY(session.lines().isEmpty());
    QCOMPARE(SpiRaw::spiOut().bits(15, 0), 0x7777u);
}

QTEST_MAIN(SpiRawTest)
#include "SpiRawTest.moc"
