// The "set flash=" firmware dialog against the simulated controller: HEX
// loading, the flash lines and their CRC, faults of the link and of the
// controller, the buttons during a run, the restart.
#include "controller/BootProtocol.h"
#include "controller/Bootloader.h"
#include "controller/ControlBoard.h"
#include "support/SimController.h"
#include "support/TestFirmware.h"
#include "FirmwareTestSupport.h"
#include "TestImageCheck.h"
#include "support/FileFaults.h"
#include "LinkTestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Each test drives the real dialog through its named widgets or its slots and then judges the
// result from two sides: what the dialog shows in its log, progress bar and message boxes, and
// what the simulated controller recorded as received. A fresh simulator, board and dialog are
// built before every data row, in that order, because the board connects to the simulator's port
// and the dialog works on the board. Files written for loading go to one temporary directory
// shared by all tests. A click on Flash or Restart returns only when the run has ended, so checks
// can follow it directly; anything that must happen during a run comes from a timer or a second
// thread.
Q_DECLARE_METATYPE(SimController::FlashFault)

namespace {
struct Sent { quint32 address; QByteArray data; };
}

class BootloaderTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void blockCrc_data();
    void blockCrc();
    void lineFormats();
    void loadAndFlash_data();
    void loadAndFlash();
    void refusedFiles_data();
    void refusedFiles();
    void failedLoadDisablesFlash();
    void specialFiles_data();
    void specialFiles();
    void defaultImage_data();
    void defaultImage();
    void flashFaults_data();
    void flashFaults();
    void mockupRun_data();
    void mockupRun();
    void closedLink();
    void unpluggedMidRun();
    void buttonsAndCloseDuringRun();
    void restart_data();
    void restart();

private:
    QString writeFile(const QByteArray& text) { return writeHexFile(m_dir, &m_files, text); }
    // Load, then the file's name typed into the chooser, as a user picks it.
    void loadByUser(BoxAnswerer* user, const QString& path)
    {
        user->filesToPick << path;
        button("pbLoadHex")->click();
    }
    QPushButton* button(const char* name) const { return m_dialog->findChild<QPushButton*>(name); }
    QString logText() const { return m_dialog->findChild<QPlainTextEdit*>("pteLog")->toPlainText(); }
    int redErrorLines() const { return int(logText().split('\n').count(QStringLiteral("Error"))); }
    QProgressBar* progress() const { return m_dialog->findChild<QProgressBar*>("progressBar"); }

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<SimController> m_sim;
    // Owned by the test through init and cleanup; the dialog gets only this raw pointer, so the
    // board must outlive it.
    ControlBoard* m_board = nullptr;
    std::unique_ptr<Bootloader> m_dialog;
};

void BootloaderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    useDirectoryForEverything(m_dir.path());
}

// Runs before each data row, so no row sees the image, log or counters of another. The simulator
// must be started before connectPort, and the port name has to be the same in both places.
void BootloaderTest::init()
{
    m_sim = std::make_unique<SimController>(m_dir.path(), "COM3");
    QVERIFY(m_sim->start());
    m_board = new ControlBoard;
    // Longer than the link's 100 ms so a loaded machine does not make a time-out.
    m_board->setTimeout(1000);
    QVERIFY(m_board->connectPort("COM3"));
    m_dialog = std::make_unique<Bootloader>(m_board);
}

// Takes things down in the reverse order of init: the dialog holds the board's pointer, and the
// board is connected to the simulator. Setting m_board to null keeps a later cleanup from deleting
// the same board twice should init stop before making a new one.
void BootloaderTest::cleanup()
{
    m_dialog.reset();
    delete m_board;
    m_board = nullptr;
    m_sim.reset();
}

void BootloaderTest::window()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("FIRMWARE Update"));
    QCOMPARE(m_dialog->size(), QSize(550, 163));
    // A frame with a close button only: set as exactly these two hints (Qt
    // adds the window type and its title hints), no dialog type, no help button.
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(m_dialog->windowType(), Qt::Window);
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint) && !flags.testFlag(Qt::WindowMinMaxButtonsHint));
    QCOMPARE(m_dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(button("pbLoadHex")->text(), QStringLiteral("[1] Load *.hex"));
    QCOMPARE(button("pbDefault")->text(), QStringLiteral("[1] Use default"));
    QCOMPARE(button("pbFlash")->text(), QStringLiteral("[2] Flash"));
    QCOMPARE(button("pbRestart")->text(), QStringLiteral("[3] Restart"));
    // A default image is compiled into this test, so Default is offered; nothing is loaded yet.
    QVERIFY(button("pbDefault")->isEnabled());
    QVERIFY(!button("pbFlash")->isEnabled());
    QVERIFY(button("pbRestart")->isEnabled());
    // The controller picture shows, with no text over it.
    auto* picture = m_dialog->findChild<QLabel*>("lbPicture");
    QVERIFY(!picture->pixmap().isNull());
    QVERIFY(picture->text().isEmpty());
}

// The expected values come from three sources: fixed constants, short inputs that can be worked
// out by hand, and the simulator's own calculation. Inputs of up to four bytes come out unchanged
// as a big-endian number, which shows that the register starts at zero and that nothing is
// inverted at the end.
void BootloaderTest::blockCrc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("check text") << QByteArray("123456789") << 0xCCBD34E2u;
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("one byte is itself") << QByteArray("\xab", 1) << 0xABu;
    QTest::newRow("four bytes are themselves") << QByteArray("\x12\x34\x56\x78", 4) << 0x12345678u;
    // x^39 folded by hand: poly << 5, one fold, one more shift.
    QTest::newRow("top bit folds at the fifth byte") << QByteArray("\x80\x00\x00\x00\x00", 5) << 0x690CE0EEu;
    const QByteArray block = pattern(256, 7);
    QTest::newRow("whole block, as the controller checks") << block << SimController::flashCrc(block);
}

void BootloaderTest::blockCrc()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(Bootloader::blockCrc(reinterpret_cast<const uchar*>(data.constData()), int(data.size())), crc);
}

// Pins the line layout by position: ten characters of "set flash=", then address, CRC and length
// as eight hex digits each at offsets 10, 18 and 26, then the data from offset 34 and a closing
// CR. The comparisons are byte for byte, so the case of the digits counts too.
void BootloaderTest::lineFormats()
{
    const QByteArray block = pattern(256);
    const QByteArray whole = Bootloader::flashLine(0x80050000u, reinterpret_cast<const uchar*>(block.constData()), 256);
    // 10 for the command, 24 for the three fields, 512 for 256 bytes in hex and 1 for the CR make
    // 547.
    QCOMPARE(whole.size(), 547);
    QVERIFY(whole.startsWith("set flash=80050000"));
    QCOMPARE(whole.mid(18, 8), QByteArray::number(SimController::flashCrc(block), 16).rightJustified(8, '0'));
    QCOMPARE(whole.mid(26, 8), QByteArray("00000100"));
    QCOMPARE(whole.mid(34, 512), block.toHex());
    QVERIFY(whole.endsWith('\r'));

    const QByteArray shortLine =
        Bootloader::flashLine(0x80050100u, reinterpret_cast<const uchar*>(block.constData()), 44);
    // A short block is not padded: 44 bytes give the length field 2c and 88 data digits, so the
    // line has 10 + 24 + 88 + 1 = 123 characters.
    QCOMPARE(shortLine.mid(10, 8), QByteArray("80050100"));
    QCOMPARE(shortLine.mid(26, 8), QByteArray("0000002c"));
    QCOMPARE(shortLine.size(), 10 + 24 + 88 + 1);

    const QByteArray marker = QByteArray::number(BootProtocol::flashEndMarker, 16).rightJustified(8, '0');
    // The marker stands twice because the CRC of a four-byte block is the block itself, so the CRC
    // field and the data field are equal. The capital C in the address is part of the expected
    // text.
    QCOMPARE(Bootloader::endMarkerLine(), "set flash=8007fffC" + marker + "00000004" + marker + "\r");
}

// Loads a file, flashes it, and compares the lines the controller took.
void BootloaderTest::loadAndFlash_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("image");       // what the controller must hold from 0x80050000
    QTest::addColumn<QList<int>>("lengths");     // the length field of each block line
    QTest::addColumn<QByteArray>("earlier");     // loaded into the same dialog first; empty: none

    const QByteArray b256 = pattern(256);
    QTest::newRow("exactly 256 bytes: one whole block")
        << linearRecord(0) + dataRecords(0, b256) + eofRecord() << b256 << QList<int>{256} << QByteArray();
    const QByteArray b300 = pattern(300);
    QTest::newRow("300 bytes: whole block and 44")
        << linearRecord(0) + dataRecords(0, b300) + eofRecord() << b300 << QList<int>{256, 44}
        << QByteArray();
    const QByteArray b20 = pattern(20);
    QTest::newRow("fewer than 256: one short block")
        << linearRecord(0) + dataRecords(0, b20) + eofRecord() << b20 << QList<int>{20} << QByteArray();
    // Toolchains write a file for address 0 without an address record: its
    // first line is a data record of 16 bytes or more, ":10..." or ":FF...".
    const QByteArray b48 = pattern(48, 3);
    QTest::newRow("first record of 16 bytes at 0, no address record")
        << dataRecords(0, b48) + eofRecord() << b48 << QList<int>{48} << QByteArray();
    const QByteArray b255 = pattern(255, 8);
    QTest::newRow("first record of 255 bytes, lower case")
        << (dataRecord(0, b255) + eofRecord()).toLower() << b255 << QList<int>{255} << QByteArray();
    QTest::newRow("extended linear base: first byte to the load address")
        << linearRecord(1) + dataRecords(0x1000, b20) + eofRecord() << b20 << QList<int>{20} << QByteArray();
    const QByteArray b40 = pattern(40);
    QTest::newRow("lower-case digits")
        << (linearRecord(0) + dataRecords(0x200, b40) + eofRecord()).toLower() << b40 << QList<int>{40}
        << QByteArray();
    // Each byte at its own offset; the length reaches the highest byte, wherever its record stands.
    const QByteArray a = pattern(16, 1), b = pattern(16, 50), c = pattern(16, 100);
    QTest::newRow("out of order: length covers the highest byte")
        << linearRecord(0) + dataRecord(0, a) + dataRecord(0x20, c) + dataRecord(0x10, b) + eofRecord() << a + b + c
        << QList<int>{48} << QByteArray();
    const QByteArray b900 = pattern(900, 5);
    QTest::newRow("out of order across blocks: the last record is not the highest")
        << linearRecord(0) + dataRecord(0, b900.left(16)) + dataRecords(0x258, b900.mid(600))
               + dataRecords(16, b900.mid(16, 584)) + eofRecord()
        << b900
        << QList<int>{256, 256, 256, 132} << QByteArray();
    QTest::newRow("records after the end record are read")
        << linearRecord(0) + dataRecord(0, a) + eofRecord() + dataRecord(0x10, b) << a + b << QList<int>{32}
        << QByteArray();
    QByteArray joined = linearRecord(0) + dataRecord(0, a) + dataRecord(0x10, b) + eofRecord();
    joined.replace("\r\n", "");
    QTest::newRow("no line ends between records")
        << joined << a + b << QList<int>{32} << QByteArray();
    QByteArray mixed = linearRecord(0) + dataRecords(0, b300) + eofRecord();
    mixed.replace(":1", "\n\n:1");
    QTest::newRow("blank lines, CR LF and LF mixed") << mixed << b300 << QList<int>{256, 44} << QByteArray();
    // The base is the lowest address, wherever its record stands; the gap is erased flash.
    const QByteArray erased240(240, char(0xFF));
    QTest::newRow("out of order: the first record above the second")
        << linearRecord(0) + dataRecord(0x100, b) + dataRecord(0, a) + eofRecord() << a + erased240 + b
        << QList<int>{256, 16} << QByteArray();
    QTest::newRow("out of order across an address record")
        << linearRecord(1) + dataRecord(0, b) + linearRecord(0) + dataRecord(0xFFF0, a) + eofRecord() << a + b
        << QList<int>{32} << QByteArray();
    // A second load in the same dialog carries nothing of the first.
    const QByteArray ones(16, char(0x11)), twos(16, char(0x22));
    QTest::newRow("second load, smaller and sparser: nothing of the first")
        << linearRecord(0) + dataRecord(0, ones) + dataRecord(0x100, twos) + eofRecord() << ones + erased240 + twos
        << QList<int>{256, 16}
        << linearRecord(0) + dataRecords(0, QByteArray(512, char(0xAA))) + eofRecord();
    QTest::newRow("second load after one at another base")
        << linearRecord(0) + dataRecord(0, ones) + dataRecord(0x20, twos) + eofRecord()
        << ones + QByteArray(16, char(0xFF)) + twos << QList<int>{48}
        << linearRecord(2) + dataRecords(0, pattern(300, 9)) + eofRecord();
}

void BootloaderTest::loadAndFlash()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, image);
    QFETCH(QList<int>, lengths);
    QFETCH(QByteArray, earlier);

    BoxAnswerer user;
    if (!earlier.isEmpty())
        QVERIFY(m_dialog->loadHex(writeFile(earlier)));
    const QString path = writeFile(hex);
    QVERIFY(m_dialog->loadHex(path));
    QVERIFY(user.boxes.isEmpty());
    QVERIFY(logText().contains("File loaded ::" + path));
    QVERIFY(button("pbFlash")->isEnabled());

    button("pbFlash")->click();
    QVERIFY2(user.boxes.isEmpty(), qPrintable(user.boxes.join(", ")));
    const QList<SimController::FlashBlock> blocks = m_sim->flashBlocks();
    QCOMPARE(blocks.size(), lengths.size() + 1);
    QByteArray received;
    for (int i = 0; i < lengths.size(); ++i) {
        QCOMPARE(blocks.at(i).address, 0x80050000u + quint32(256 * i));
        QCOMPARE(int(blocks.at(i).data.size()), lengths.at(i));
        received += blocks.at(i).data;
    }
    QCOMPARE(received, image);
    QCOMPARE(blocks.last().address, 0x8007FFFCu);
    QCOMPARE(m_sim->endMarkerCount(), 1);
    // Every block went through, a short last one included: the bar is full.
    QCOMPARE(progress()->maximum(), int(lengths.size()));
    QCOMPARE(progress()->value(), progress()->maximum());
    // HTML folds the line end of "Finished.\n Please ..." into a blank.
    QVERIFY(logText().contains("Finished. Please restart MCU! it can take up to 10 seconds"));
    // Only flash lines went out, each as long as its length field says.
    for (const QByteArray& line : m_sim->receivedLines()) {
        QVERIFY(line.startsWith("set flash="));
        QCOMPARE(int(line.size()), 34 + 2 * line.mid(26, 8).toInt(nullptr, 16));
    }
}

// Each refused file comes after a good one, picked as a user picks it: the
// log's last line names the refused file, so it never reads as if the good
// one were still there to flash.
void BootloaderTest::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("reason");    // what follows the path in the refusal line

    const QByteArray good = linearRecord(0) + dataRecords(0, pattern(48));
    QByteArray bad = dataRecord(0x30, pattern(16));
    const char flipped = bad.at(bad.size() - 3) == '0' ? '1' : '0';
    bad[bad.size() - 3] = flipped;   // break the checksum
    const QStringList badFormat{"Error|bad HEX file format!"};
    const QStringList badRecord{"|Error in HEX file!"};
    QTest::newRow("bad checksum amid good records")
        << good + bad + dataRecord(0x40, pattern(16)) + eofRecord() << badRecord << " (bad records)";
    QTest::newRow("two bad records, two boxes") << good + bad + bad << badRecord + badRecord << " (bad records)";
    QTest::newRow("empty file") << QByteArray() << badFormat << " (bad HEX file format)";
    QTest::newRow("text file") << QByteArray("Firmware notes\r\n:10 records follow\r\n") << badFormat
                               << " (bad HEX file format)";
    QTest::newRow("text before the first record") << "junk\r\n" + good << badFormat << " (bad HEX file format)";
    QTest::newRow("record mark, then no digit") << ":x" + good << badFormat << " (bad HEX file format)";
    QTest::newRow("record mark alone") << QByteArray(":") << badFormat << " (bad HEX file format)";
    // A file that begins ":1" passes the first look only; its records decide.
    QTest::newRow("first record ':1' with a wrong count")
        << QByteArray(":1") + good.mid(2) + eofRecord() << badRecord << " (bad records)";
    QByteArray first16 = dataRecord(0, pattern(16)) + dataRecord(0x10, pattern(16)) + eofRecord();
    first16[41] = first16.at(41) == '0' ? '1' : '0';   // the first record's checksum
    QTest::newRow("first record ':10' with a bad checksum") << first16 << badRecord << " (bad records)";
    QTest::newRow("first record ':10', a data digit changed")
        << QByteArray(dataRecords(0, pattern(32))).replace(9, 2, "FF") + eofRecord() << badRecord << " (bad records)";
    QTest::newRow("first record ':10', cut short")
        << dataRecords(0, pattern(48)) << QStringList() << " (no end-of-file record)";
    QTest::newRow("':1' and junk") << QByteArray(":1 is not a record\r\n") << badRecord << " (bad records)";
    QTest::newRow("truncated last record")
        << good + dataRecord(0x30, pattern(16)).left(20) << badRecord << " (bad records)";
    QTest::newRow("huge count") << good + ":FF00000000\r\n" << badRecord << " (bad records)";
    // The span from the lowest to the highest byte must fit, in either order of the records.
    const QStringList tooWide{"Error|HEX file does not fit the firmware image!"};
    QTest::newRow("data at offset 200000")
        << linearRecord(0) + dataRecord(0, pattern(16)) + linearRecord(3) + dataRecord(0x0D40, pattern(16))
        << tooWide << " (data outside the image)";
    QTest::newRow("data 200000 bytes below the first record")
        << linearRecord(3) + dataRecord(0x0D30, pattern(17)) + linearRecord(0) + dataRecord(0, pattern(16))
               + eofRecord()
        << tooWide << " (data outside the image)";
    // A file cut short holds sound records only: without its end it is not the whole firmware.
    QTest::newRow("cut at a line end") << good << QStringList() << " (no end-of-file record)";
    QTest::newRow("cut after a record, no line end")
        << good.left(good.size() - 2) << QStringList() << " (no end-of-file record)";
    QTest::newRow("no data records: nothing to flash")
        << linearRecord(0) + eofRecord() << QStringList() << " (no data records)";
}

void BootloaderTest::refusedFiles()
{
    QFETCH(QByteArray, hex);
    QFETCH(QStringList, boxes);
    QFETCH(QString, reason);

    BoxAnswerer user;
    const QString goodPath = writeFile(linearRecord(0) + dataRecords(0, pattern(64)) + eofRecord());
    loadByUser(&user, goodPath);
    QVERIFY(button("pbFlash")->isEnabled());
    const QString path = writeFile(hex);
    loadByUser(&user, path);
    QVERIFY(user.filesToPick.isEmpty());
    QCOMPARE(user.boxes, boxes);
    QCOMPARE(logText(), "File loaded ::" + goodPath + "\nFile not accepted ::" + path + reason);
    QCOMPARE(redLinesOf(m_dialog->findChild<QPlainTextEdit*>("pteLog")),
             QStringList{"File not accepted ::" + path + reason});
    QVERIFY(!button("pbFlash")->isEnabled());
    // Even a click that got through sends nothing.
    QMetaObject::invokeMethod(m_dialog.get(), "slot_pbFlash_clicked");
    QCOMPARE(m_sim->flashLineCount(), 0);
}

void BootloaderTest::failedLoadDisablesFlash()
{
    BoxAnswerer user;
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(64)) + eofRecord())));
    QVERIFY(button("pbFlash")->isEnabled());
    // A cancelled file choice shows nothing and a file that cannot be read one
    // line naming it; neither leaves an image to flash.
    const QString loaded = logText();
    button("pbLoadHex")->click();   // and the chooser cancelled
    QVERIFY(!button("pbFlash")->isEnabled());
    QCOMPARE(logText(), loaded);
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(64)) + eofRecord())));
    const QString missing = m_dir.filePath("missing.hex");
    QVERIFY(!m_dialog->loadHex(missing));
    QVERIFY(!button("pbFlash")->isEnabled());
    QVERIFY(logText().endsWith("\nFile not accepted ::" + missing + " (no such file)"));
    QVERIFY(user.boxes.isEmpty());
    // A file far larger than any image is refused before it is read.
    QFile big(m_dir.filePath("big.hex"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(Bootloader::MaxFileSize + 1));
    big.close();
    QVERIFY(m_dialog->loadHex(big.fileName()));
    QCOMPARE(user.boxes, QStringList{"Error|HEX file too large!"});
    QVERIFY(!button("pbFlash")->isEnabled());
}

// Files that are not regular ones are refused at once with one line, and
// leave nothing to flash: a FIFO would hold the dialog for good, /dev/zero
// would fill the memory.
void BootloaderTest::specialFiles_data()
{
    addSpecialFileRows();
}

void BootloaderTest::specialFiles()
{
    QFETCH(QString, kind);
    const QString path = specialFile(m_dir, kind);
    QVERIFY(!path.isEmpty());
    BoxAnswerer user;
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(64)) + eofRecord())));
    QVERIFY(button("pbFlash")->isEnabled());
    // The successful load above has logged its own line; without clearing it the exact comparison
    // below would fail.
    m_dialog->findChild<QPlainTextEdit*>("pteLog")->clear();

    {
        // The inner block ends the watch as soon as the load has been judged. The watch is given
        // the pipe's path so that a load stuck on it can be released and reported instead of
        // hanging the whole test run.
        const CallWatch watch({m_dir.filePath("pipe.hex")});
        m_dialog->loadHex(path);
        QVERIFY2(!watch.hadToUnblock(), "the load did not return at once");
    }
    QCOMPARE(logText(), "File not accepted ::" + path + " (not a regular file)");
    QVERIFY2(user.boxes.isEmpty(), qPrintable(user.boxes.join(", ")));
    QVERIFY(!button("pbFlash")->isEnabled());
    QMetaObject::invokeMethod(m_dialog.get(), "slot_pbFlash_clicked");
    QCOMPARE(m_sim->flashLineCount(), 0);
}

// "[1] Use default" is offered exactly when a default image is compiled in,
// and then flashes that image's bytes.
void BootloaderTest::defaultImage_data()
{
    QTest::addColumn<bool>("compiledIn");
    QTest::newRow("image compiled in") << true;
    QTest::newRow("no image compiled in") << false;
}

void BootloaderTest::defaultImage()
{
    QFETCH(bool, compiledIn);
    std::unique_ptr<TestFirmware::Absent> absent;
    if (!compiledIn) {
        absent = std::make_unique<TestFirmware::Absent>();
        m_dialog = std::make_unique<Bootloader>(m_board);
    }
    QCOMPARE(QFile::exists(":/project/firmware.hex"), compiledIn);
    QCOMPARE(button("pbDefault")->isEnabled(), compiledIn);

    BoxAnswerer user;
    // What a click would do, whether or not the button lets it.
    QMetaObject::invokeMethod(m_dialog.get(), "slot_pbDefault_clicked");
    button("pbFlash")->click();
    QVERIFY2(user.boxes.isEmpty(), qPrintable(user.boxes.join(", ")));
    if (!compiledIn) {
        QCOMPARE(logText(), QStringLiteral("File not accepted :::/project/firmware.hex (no such file)"));
        QVERIFY(!button("pbFlash")->isEnabled());
        QCOMPARE(m_sim->flashLineCount(), 0);
        return;
    }
    QVERIFY(logText().startsWith("File loaded :::/project/firmware.hex"));
    QVERIFY(logText().contains("Please restart MCU!"));
    verifyTestImageFlashed(*m_sim);
    if (QTest::currentTestFailed())
        return;
}

void BootloaderTest::flashFaults_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("faultLine");
    QTest::addColumn<SimController::FlashFault>("fault");
    QTest::addColumn<int>("linesSent");
    QTest::addColumn<int>("progressValue");   // of a maximum of one per block line
    QTest::addColumn<int>("redErrors");
    QTest::addColumn<bool>("finished");

    // 600 bytes: lines 0 and 1 whole blocks, 2 the short block, 3 the end marker.
    using F = SimController::FlashFault;
    QTest::newRow("all taken") << 600 << -1 << F::None << 4 << 3 << 0 << true;
    QTest::newRow("flash:err on the first block") << 600 << 0 << F::FlashErr << 1 << 0 << 1 << false;
    QTest::newRow(":err reply on the second block") << 600 << 1 << F::CommandErr << 2 << 1 << 1 << false;
    QTest::newRow("controller stops answering") << 600 << 1 << F::Silent << 2 << 1 << 1 << false;
    QTest::newRow("short block refused") << 600 << 2 << F::FlashErr << 3 << 2 << 1 << false;
    QTest::newRow("end marker refused") << 600 << 3 << F::FlashErr << 4 << 3 << 0 << false;
    // 20 bytes: line 0 the one short block, 1 the end marker.
    QTest::newRow("short image refused") << 20 << 0 << F::FlashErr << 1 << 0 << 1 << false;
    QTest::newRow("short image, controller silent") << 20 << 0 << F::Silent << 1 << 0 << 1 << false;
    QTest::newRow("short image, end marker refused") << 20 << 1 << F::FlashErr << 2 << 1 << 0 << false;
}

void BootloaderTest::flashFaults()
{
    QFETCH(int, bytes);
    QFETCH(int, faultLine);
    QFETCH(SimController::FlashFault, fault);
    QFETCH(int, linesSent);
    QFETCH(int, progressValue);
    QFETCH(int, redErrors);
    QFETCH(bool, finished);

    BoxAnswerer user;
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(bytes)) + eofRecord())));
    m_sim->setFlashFault(faultLine, fault);
    button("pbFlash")->click();
    QCOMPARE(m_sim->flashLineCount(), linesSent);
    QCOMPARE(progress()->maximum(), (bytes + 255) / 256);
    QCOMPARE(progress()->value(), progressValue);
    QCOMPARE(redErrorLines(), redErrors);
    QCOMPARE(logText().contains("Please restart MCU!"), finished);
    QCOMPARE(m_sim->endMarkerCount(), finished ? 1 : 0);
    if (finished) {
        QVERIFY(user.boxes.isEmpty());
    } else {
        QCOMPARE(user.boxes, QStringList{"|Some error during sending appears"});
        // A failure without a red block line is the end marker's.
        if (redErrors == 0)
            QVERIFY(logText().contains("Flash failed"));
    }
    QVERIFY(button("pbFlash")->isEnabled());
}

// The mock-up takes every line: the bar ends full, also for an image of one
// short block, and the run closes with the end marker's "Finished".
void BootloaderTest::mockupRun_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("blocks");
    QTest::newRow("fewer than 256 bytes") << 20 << 1;
    QTest::newRow("exactly 256 bytes") << 256 << 1;
    QTest::newRow("several blocks and a short one") << 600 << 3;
}

void BootloaderTest::mockupRun()
{
    QFETCH(int, bytes);
    QFETCH(int, blocks);

    BoxAnswerer user;
    m_board->disconnectBoard();
    QVERIFY(m_board->connectPort("mockup"));
    user.boxes.clear();   // the mock-up's own notice
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(bytes)) + eofRecord())));
    button("pbFlash")->click();
    QVERIFY2(user.boxes.isEmpty(), qPrintable(user.boxes.join(", ")));
    QVERIFY(logText().contains("Finished. Please restart MCU!"));
    QCOMPARE(progress()->maximum(), blocks);
    QCOMPARE(progress()->value(), blocks);
    QCOMPARE(m_sim->flashLineCount(), 0);
}

void BootloaderTest::closedLink()
{
    BoxAnswerer user;
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(600)) + eofRecord())));
    // Disconnecting after the load shows that loading leaves no promise about the link: the run
    // must fail on its first line, with progress still at 0.
    m_board->disconnectBoard();
    button("pbFlash")->click();
    QCOMPARE(m_sim->flashLineCount(), 0);
    QCOMPARE(user.boxes, QStringList{"|Some error during sending appears"});
    QCOMPARE(redErrorLines(), 1);
    QCOMPARE(progress()->value(), 0);
    QVERIFY(!logText().contains("Finished"));
}

void BootloaderTest::unpluggedMidRun()
{
    BoxAnswerer user;
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(2000)) + eofRecord())));
    // The controller goes away once the first line came.
    m_sim->setReplyDelay(30);
    // The click below blocks this thread until the run ends, so the simulator is stopped from a
    // second one. 2000 bytes need seven whole blocks, one of 208 bytes and the end marker, and the
    // 30 ms reply delay leaves time to stop long before the last.
    JoiningThread unplug([this] {
        if (m_sim->waitForLine("set flash=", 5000))
            m_sim->stop();
    });
    button("pbFlash")->click();
    unplug.join();
    QCOMPARE(user.boxes, QStringList{"|Some error during sending appears"});
    QVERIFY(!logText().contains("Finished"));
    QVERIFY(progress()->value() < progress()->maximum());
}

void BootloaderTest::buttonsAndCloseDuringRun()
{
    BoxAnswerer user;
    QVERIFY(m_dialog->loadHex(writeFile(linearRecord(0) + dataRecords(0, pattern(1024)) + eofRecord())));
    m_sim->setReplyDelay(20);
    m_dialog->show();
    QStringList seen;
    QTimer probe;
    // The timer can fire only if the dialog processes events while it waits for replies; otherwise
    // seen stays empty and the comparison fails. Waiting for two lines makes sure that the run is
    // under way, and the test on seen makes the probe act once.
    connect(&probe, &QTimer::timeout, this, [&] {
        if (m_sim->flashLineCount() < 2 || !seen.isEmpty())
            return;
        for (const char* name : {"pbLoadHex", "pbDefault", "pbFlash", "pbRestart"})
            seen << QString::fromLatin1(name) + (button(name)->isEnabled() ? "=on" : "=off");
        // The user closes the window mid-run: the run still goes to its end.
        m_dialog->close();
    });
    probe.start(5);
    button("pbFlash")->click();
    probe.stop();
    QCOMPARE(seen, (QStringList{"pbLoadHex=off", "pbDefault=off", "pbFlash=off", "pbRestart=off"}));
    QVERIFY(!m_dialog->isVisible());
    // 1024 bytes are four whole blocks, and the end marker is the fifth line, so closing the
    // window cut nothing off.
    QCOMPARE(m_sim->flashLineCount(), 5);
    QCOMPARE(m_sim->endMarkerCount(), 1);
    for (const char* name : {"pbLoadHex", "pbDefault", "pbFlash", "pbRestart"})
        QVERIFY2(button(name)->isEnabled(), name);
}

// "Done!" follows only a controller that answered its reset; otherwise one
// red line says why.
void BootloaderTest::restart_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("outcome");   // the line after "Restarting..."
    QTest::addColumn<bool>("red");
    QTest::addColumn<int>("resets");        // CAN resets the controller saw

    QTest::newRow("controller answers") << "answers" << "Done!" << false << 1;
    QTest::newRow("no controller connected") << "disconnected" << "Restart failed: no controller is connected"
                                             << true << 0;
    QTest::newRow("mock-up link") << "mockup" << "Done!" << false << 0;
    // Waits out the whole 10 s of the reset.
    QTest::newRow("controller silent to ENQ") << "silent" << "Restart failed: the controller did not answer"
                                              << true << 1;
}

void BootloaderTest::restart()
{
    QFETCH(QString, controller);
    QFETCH(QString, outcome);
    QFETCH(bool, red);
    QFETCH(int, resets);

    BoxAnswerer user;
    if (controller == "disconnected" || controller == "mockup")
        m_board->disconnectBoard();
    // The mock-up takes the place of the simulator on the link, so the restart reports success
    // while the simulator counts no reset.
    if (controller == "mockup")
        QVERIFY(m_board->connectPort("mockup"));
    // The simulator still takes the reset but no longer acknowledges, so the dialog has to give up
    // by itself after the full wait.
    if (controller == "silent")
        m_sim->setAckEnabled(false);
    QElapsedTimer clock;
    clock.start();
    button("pbRestart")->click();
    // Read right after the click so that the checks do not add to it. The limits tell the outcomes
    // apart: a silent controller must use up the 10 s, while an answer or a missing link must end
    // the wait early.
    const qint64 took = clock.elapsed();
    QCOMPARE(logText(), "Restarting...\n" + outcome);
    QCOMPARE(redLinesOf(m_dialog->findChild<QPlainTextEdit*>("pteLog")), red ? QStringList{outcome} : QStringList());
    QCOMPARE(m_sim->resetCount(), resets);
    if (resets > 0)
        QVERIFY(m_sim->enqCount() >= 1);
    if (controller == "silent")
        QVERIFY2(took >= 10000, qPrintable(QString::number(took)));
    else
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QVERIFY(button("pbRestart")->isEnabled());
}

QTEST_MAIN(BootloaderTest)
#include "BootloaderTest.moc"
