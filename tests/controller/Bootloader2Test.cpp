// The framed bootloader dialog: frames and their CRC-16, the de-framer, the
// HEX image, and whole erase/program/verify runs against a fake bootloader on
// a pseudo-terminal, with the port opened by the dialog or by the link.
#include "controller/BootProtocol.h"
#include "controller/Bootloader2.h"
#include "controller/BootloaderHost.h"
#include "controller/ControlBoard.h"
#include "controller/HexImage.h"
#include "controller/SerialPort.h"
#include "register/Crc.h"
#include "support/FakeBootloader.h"
#include "support/TestFirmware.h"
#include "FirmwareTestSupport.h"
#include "support/FileFaults.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Drives a firmware update dialog against a fake bootloader at the other end of a pseudo-terminal,
// and tests the framing, CRC and HEX image code below it directly. Every test and data row gets a
// new fake, board and dialog, while the temporary directory and the host object last for the whole
// run. The modal runs act from a timer inside the dialog's event loop, then compare its log with
// the frames and flash contents that the fake recorded. Closing the dialog sends a jump frame, so
// tests that expect no traffic copy the frames before the close.
class TestHost : public BootloaderHost
{
public:
    QString port;
    // Counts the calls, so a test can check that the log window was hidden exactly once in a run.
    int hides = 0;
    QString currentPort() const override { return port; }
    void hideLogWindow() override { ++hides; }
};

// At file scope because a Qt message handler is a plain function and can carry no context of its
// own.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    capturedMessages << text;
}

// Takes ints so that values such as 0xFF can be listed without a cast. Each is cut to one byte.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Clears the de-framer's carried escape state: any plain byte does.
void resetEscape()
{
    // parseFrame is called without an object, so its escape state outlasts a test and its dialog.
    // The single zero byte uses up a pending escape and completes no frame.
    Bootloader2::parseFrame(QByteArray(1, '\0'), nullptr, nullptr);
}

} // namespace

// The fixture owns the board through a bare pointer, and the dialog is built on that board. So
// each test's objects are taken down by hand in a fixed order instead of being left to the
// destructors.
class Bootloader2Test : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void defaultImage_data();
    void defaultImage();
    void frames_data();
    void frames();
    void crc_data();
    void crc();
    void crcMatchesRegisterHelper();
    void parse_data();
    void parse();
    void escapeCarriesOver();
    void image_data();
    void image();
    void loadFailures();
    void specialFiles_data();
    void specialFiles();
    void files_data();
    void files();
    void runs_data();
    void runs();
    void wholeRunDetails();
    void openLink();
    void closeDuringRun();

private:
    QString writeFile(const QByteArray& text) { return writeHexFile(m_dir, &m_files, text); }
    // Returns the file text and writes the bare data bytes to `data`, which must not be null.
    QByteArray records23(QByteArray* data) const;
    // Runs the dialog modally; `during` acts inside exec, then the window is closed.
    int runDialog(std::function<void()> during, bool closeAfter = true);
    QString logText() const { return m_dialog->findChild<QPlainTextEdit*>("pteLog")->toPlainText(); }
    QPushButton* programButton() const { return m_dialog->findChild<QPushButton*>("pbProgram"); }
    // The log view's lines shown in red.
    QStringList redLines() const;
    // The command bytes in the order in which the fake took them, repeats included.
    QList<char> commands() const;

    QTemporaryDir m_dir;
    int m_files = 0;
    TestHost m_host;
    std::unique_ptr<FakeBootloader> m_fake;
    ControlBoard* m_board = nullptr;
    std::unique_ptr<Bootloader2> m_dialog;
};

void Bootloader2Test::initTestCase()
{
    QVERIFY(m_dir.isValid());
    useDirectoryForEverything(m_dir.path());
    // Registered once by address. The later resets assign to the same object, so the pointer stays
    // good for all tests.
    BootloaderHost::setInstance(&m_host);
}

// Runs before each data row as well as each test, so no row sees the log, flash or frames of
// another.
void Bootloader2Test::init()
{
    // Sets the count of hides back to 0 and clears a port name that an earlier test put there.
    m_host = TestHost();
    m_host.port = QStringLiteral("COM5");
    // The same name as the host's port, so the port that the dialog starts with leads to this
    // fake.
    m_fake = std::make_unique<FakeBootloader>(m_dir.path(), "COM5");
    QVERIFY(m_fake->start());
    m_board = new ControlBoard;
    m_board->setTimeout(1000);
    m_dialog = std::make_unique<Bootloader2>(m_board);
    resetEscape();
}

// The reverse of the building order: the dialog goes before the board it was built on, and the
// fake stays until nobody uses its port.
void Bootloader2Test::cleanup()
{
    m_dialog.reset();
    delete m_board;
    m_board = nullptr;
    m_fake.reset();
}

// An address record, 21 data records of 16 bytes and the end record.
QByteArray Bootloader2Test::records23(QByteArray* data) const
{
    *data = pattern(21 * 16, 3);
    // 1 + 21 + 1 = 23 records with 336 = 0x150 data bytes. Upper part 0x1D00 and offset 0x0100
    // give the file address 0x1D000100, which the bootloader side sees as 0x9D000100.
    return linearRecord(0x1D00) + dataRecords(0x0100, *data) + eofRecord();
}

// Returns when the dialog has closed. With closeAfter false, `during` itself has to bring about
// the close, or the modal loop goes on.
int Bootloader2Test::runDialog(std::function<void()> during, bool closeAfter)
{
    // Acts once the dialog runs modally (the entry before it processes events too).
    auto* timer = new QTimer(m_dialog.get());
    connect(timer, &QTimer::timeout, m_dialog.get(), [this, timer, during, closeAfter] {
        // Ticks that come before the dialog is the active modal window are passed over, and the
        // timer tries again 5 ms later.
        if (QApplication::activeModalWidget() != m_dialog.get())
            return;
        // Stopped before acting: a programming run inside `during` handles events, and a timer
        // still running would start `during` a second time.
        timer->stop();
        during();
        // A failed QVERIFY in `during` returns from that function only, so the close still takes
        // place and the test does not hang.
        if (closeAfter)
            m_dialog->close();
    });
    timer->start(5);
    return m_dialog->execDialog();
}

QStringList Bootloader2Test::redLines() const
{
    return redLinesOf(m_dialog->findChild<QPlainTextEdit*>("pteLog"));
}

QList<char> Bootloader2Test::commands() const
{
    QList<char> out;
    for (const FakeBootloader::Frame& f : m_fake->frames())
        out << f.command;
    return out;
}

void Bootloader2Test::window()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("FIRMWARE Update"));
    QCOMPARE(m_dialog->size(), QSize(550, 163));
    QCOMPARE(m_dialog->windowType(), Qt::Window);
    QVERIFY(m_dialog->windowFlags().testFlag(Qt::CustomizeWindowHint));
    QVERIFY(m_dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The doubled ampersand shows as a single one; a lone one would mark a shortcut key.
    QCOMPARE(programButton()->text(), QStringLiteral("Erase&&Program"));
    // There is nothing to program until an image has been loaded.
    QVERIFY(!programButton()->isEnabled());
    QCOMPARE(m_dialog->findChild<QPushButton*>("pbEnter")->text(), QStringLiteral("enter bldr"));
    auto* load = m_dialog->findChild<QToolButton*>("tbLoad");
    QCOMPARE(load->size(), QSize(150, 22));
    // The controller picture shows, with no text over it.
    auto* picture = m_dialog->findChild<QLabel*>("lbPicture");
    QVERIFY(!picture->pixmap().isNull());
    QVERIFY(picture->text().isEmpty());
}

// "Use default FW" exists exactly when a default image is compiled in, and
// then programs that image's bytes.
void Bootloader2Test::defaultImage_data()
{
    QTest::addColumn<bool>("compiledIn");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("image compiled in") << true << QStringList{"load *.hex file", "Use default FW"};
    QTest::newRow("no image compiled in") << false << QStringList{"load *.hex file"};
}

void Bootloader2Test::defaultImage()
{
    QFETCH(bool, compiledIn);
    QFETCH(QStringList, actions);
    std::unique_ptr<TestFirmware::Absent> absent;
    if (!compiledIn) {
        // Lives to the end of the test, so the image is absent while the new dialog is built and
        // also when loadDefault is called.
        absent = std::make_unique<TestFirmware::Absent>();
        // init has already built a dialog with the image present, so its list of actions would be
        // the wrong one here.
        m_dialog = std::make_unique<Bootloader2>(m_board);
    }
    auto* load = m_dialog->findChild<QToolButton*>("tbLoad");
    QStringList texts;
    for (QAction* a : load->actions())
        texts << a->text();
    QCOMPARE(texts, actions);
    // The last action made is the button's own.
    QCOMPARE(load->defaultAction()->text(), actions.last());

    QList<FakeBootloader::Frame> sent;
    runDialog([&] {
        if (compiledIn)
            load->defaultAction()->trigger();
        else
            m_dialog->loadDefault();   // what the action would do, were it there
        programButton()->click();
        // Copied while the dialog is still open. The jump that closing sends would otherwise break
        // the check that nothing was sent.
        sent = m_fake->frames();
    });
    if (!compiledIn) {
        QCOMPARE(logText(), QString());
        QVERIFY(!programButton()->isEnabled());
        QVERIFY(sent.isEmpty());
        return;
    }
    const QByteArray data = TestFirmware::data();
    // 0x12c is 300 bytes. The CRC is printed without leading zeros, as the field width of 0 does
    // here.
    QVERIFY2(logText().contains(QStringLiteral("Loaded ::/project/firmware.hex Start:0x9d000100 Length:0x12c crc=0x%1")
                                    .arg(FakeBootloader::crc16(data), 0, 16)),
             qPrintable(logText()));
    QVERIFY2(logText().contains("Verified-success"), qPrintable(logText()));
    QCOMPARE(m_fake->flash(0x9D000100u, int(data.size())), data);
}

// A frame is 0x01, the command, the payload, the CRC low byte first, and 0x04. A 0x01, 0x04 or
// 0x10 between the two ends gets a 0x10 in front.
void Bootloader2Test::frames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    // The command 0x01 is escaped to 10 01. Its CRC is 0x1021, sent as 21 and then 10, and the 10
    // is doubled.
    QTest::newRow("boot information") << 1 << QByteArray() << bytes({0x01, 0x10, 0x01, 0x21, 0x10, 0x10, 0x04});
    // The CRC 0x2042 goes out as 42 20. Neither byte needs an escape.
    QTest::newRow("erase") << 2 << QByteArray() << bytes({0x01, 0x02, 0x42, 0x20, 0x04});
    QTest::newRow("jump") << 5 << QByteArray() << bytes({0x01, 0x05, 0xa5, 0x50, 0x04});
    QTest::newRow("payload DLE doubled") << 3 << bytes({0x10}) << bytes({0x01, 0x03, 0x10, 0x10, 0x62, 0x47, 0x04});
    // The CRC here is 0x4701. Its low byte equals the start mark, so the escape must cover the CRC
    // as well as the payload.
    QTest::newRow("CRC byte 0x01 escaped") << 3 << bytes({0x00, 0x76})
                                           << bytes({0x01, 0x03, 0x00, 0x76, 0x10, 0x01, 0x47, 0x04});
    // The expected bytes come from the fake's own encoder, so the two encoders are held against
    // each other.
    QTest::newRow("payload SOH and EOT escaped") << 4 << bytes({0x01, 0x04}) << FakeBootloader::frame(4, bytes({0x01, 0x04}));
    // Commands just outside 1 to 5 give an empty array, whether or not there is a payload.
    QTest::newRow("command 0: no frame") << 0 << QByteArray("x") << QByteArray();
    QTest::newRow("command 6: no frame") << 6 << QByteArray() << QByteArray();
}

void Bootloader2Test::frames()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    // Compared as spaced hex, so that a failure prints readable bytes.
    QCOMPARE(Bootloader2::buildFrame(char(command), payload).toHex(' '), frame.toHex(' '));
    // Without a frame there is nothing to parse back.
    if (frame.isEmpty())
        return;
    // What goes out comes back whole.
    char parsedCommand = 0;
    QByteArray parsedPayload;
    QVERIFY(Bootloader2::parseFrame(frame, &parsedCommand, &parsedPayload));
    QCOMPARE(int(parsedCommand), command);
    QCOMPARE(parsedPayload, payload);
}

void Bootloader2Test::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    QTest::newRow("check text") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("four erased bytes") << bytes({0xFF, 0xFF, 0xFF, 0xFF}) << 0x99CF;
    // The CRC starts from 0, so no data leaves 0.
    QTest::newRow("empty") << QByteArray() << 0;
    // A single 1 bit shifted all the way through leaves the polynomial itself, 0x1021.
    QTest::newRow("command 1") << bytes({0x01}) << 0x1021;
    const QByteArray long_ = pattern(1000, 9);
    // The expected value comes from the fake's separate computation, so an error in the dialog's
    // version cannot hide in both.
    QTest::newRow("1000 bytes, bit by bit") << long_ << int(FakeBootloader::crc16(long_));
}

void Bootloader2Test::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(BootProtocol::frameCrc(data)), crc);
}

void Bootloader2Test::crcMatchesRegisterHelper()
{
    // The register model's wordwise CRC-16 (most significant bit first, init 0)
    // is the same XMODEM CRC over words taken high byte first.
    const QByteArray data = pattern(64, 77);
    QList<quint16> words;
    // Takes two bytes at a time, which needs an even length: 64 bytes make 32 words.
    for (int i = 0; i < data.size(); i += 2)
        words << quint16((uchar(data.at(i)) << 8) | uchar(data.at(i + 1)));
    QCOMPARE(BootProtocol::frameCrc(data), crc16(0, 0x1021, words.constData(), int(words.size()), 1));
}

void Bootloader2Test::parse_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray crcReply = FakeBootloader::frame(4, bytes({0x34, 0x12}));
    QTest::newRow("good frame") << crcReply << true << 4 << bytes({0x34, 0x12});
    QTest::newRow("junk before SOH") << bytes({0x55, 0xAA, 0x00, 0x99}) + crcReply << true << 4 << bytes({0x34, 0x12});
    QByteArray bad = crcReply;
    // The byte before the end mark is the last one of the CRC. Flipping one bit of it leaves the
    // framing whole and only the check wrong.
    bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 0x40);
    QTest::newRow("wrong CRC") << bad << false << 0 << QByteArray();
    // Bytes after a complete frame do not undo it.
    QTest::newRow("good frame, stray bytes after it")
        << crcReply + bytes({0x77, 0x66, 0x55}) << true << 4 << bytes({0x34, 0x12});
    // The start of a second frame that has no end does not replace the first result.
    QTest::newRow("good frame, then a broken one") << crcReply + bytes({0x01, 0x09, 0x08}) << true << 4
                                                    << bytes({0x34, 0x12});
    QTest::newRow("no payload") << FakeBootloader::frame(3, QByteArray()) << true << 3 << QByteArray();
    QTest::newRow("one payload byte") << FakeBootloader::frame(4, bytes({0x7F})) << true << 4 << bytes({0x7F});
    QTest::newRow("stuffed payload") << FakeBootloader::frame(4, bytes({0x10, 0x01, 0x04}))
                                     << true << 4 << bytes({0x10, 0x01, 0x04});
    QTest::newRow("EOT alone") << bytes({0x04}) << false << 0 << QByteArray();
    // One byte between the marks is too short to hold a command and a two-byte CRC.
    QTest::newRow("one byte then EOT") << bytes({0x01, 0x00, 0x04}) << false << 0 << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << 0 << QByteArray();
    // Everything but the end mark is there, and without it the frame does not count.
    QTest::newRow("no EOT") << crcReply.left(crcReply.size() - 1) << false << 0 << QByteArray();
}

void Bootloader2Test::parse()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    resetEscape();
    char parsedCommand = 0;
    QByteArray parsedPayload;
    // The variables start at 0 and empty, and the refused rows expect them so afterwards: a failed
    // parse hands out no part of a frame.
    QCOMPARE(Bootloader2::parseFrame(raw, &parsedCommand, &parsedPayload), valid);
    QCOMPARE(int(parsedCommand), command);
    QCOMPARE(parsedPayload, payload);
    // Null out-arguments are allowed.
    resetEscape();
    // The answer must not depend on whether the caller wants the contents. The reset before it
    // gives both calls the same starting state.
    QCOMPARE(Bootloader2::parseFrame(raw, nullptr, nullptr), valid);
}

// Pins down that a pending escape survives from one call to the next, which is why the other
// parser tests reset it first.
void Bootloader2Test::escapeCarriesOver()
{
    const QByteArray good = FakeBootloader::frame(3, QByteArray());
    // A reply ending on an unpaired DLE makes the next reply's SOH literal.
    QVERIFY(Bootloader2::parseFrame(good + bytes({0x10}), nullptr, nullptr));
    // The start mark is taken as an escaped plain byte, so no frame begins. That uses up the
    // escape, and the same bytes parse again in the next call.
    QVERIFY(!Bootloader2::parseFrame(good, nullptr, nullptr));
    QVERIFY(Bootloader2::parseFrame(good, nullptr, nullptr));
}

// Each row gives the HEX text and the start and bytes expected of the built image. File addresses
// from 0x1D000000 appear in the image from 0x9D000000.
void Bootloader2Test::image_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<QByteArray>("range");   // the image bytes from start; their CRC is expected

    const QByteArray d16 = pattern(16, 1);
    const QByteArray ff(1, char(0xFF));
    const QByteArray base = linearRecord(0x1D00);
    QTest::newRow("0x1D00 base lands at offset 0") << base + dataRecord(0, d16) + eofRecord() << true << 0x9D000000u
                                                  << d16;
    // The end is filled with as many erased bytes as its remainder modulo 4: 17 bytes become 18,
    // 18 become 20 and 19 become 22.
    QTest::newRow("end remainder 1") << base + dataRecord(0, pattern(17)) << true << 0x9D000000u << pattern(17) + ff;
    QTest::newRow("end remainder 2") << base + dataRecord(0, pattern(18)) << true << 0x9D000000u
                                     << pattern(18) + ff + ff;
    QTest::newRow("end remainder 3") << base + dataRecord(0, pattern(19)) << true << 0x9D000000u
                                     << pattern(19) + ff + ff + ff;
    // The start moves from offset 2 down to 0, which puts two erased bytes in front. The data ends
    // at 6, remainder 2, so two more follow and the length is 8.
    QTest::newRow("start rounded down") << base + dataRecord(2, pattern(4)) << true << 0x9D000000u
                                        << ff + ff + pattern(4) + ff + ff;
    // Bytes are placed by address, so the order of the records in the file does not matter.
    QTest::newRow("records out of order") << base + dataRecord(0x10, d16) + dataRecord(0, pattern(16, 9)) << true
                                          << 0x9D000000u << pattern(16, 9) + d16;
    const QByteArray erased4 = ff + ff + ff + ff;
    // A build without data still succeeds, with a start at the very top of the address space and a
    // length of 4.
    QTest::newRow("no data: four erased bytes at the top") << eofRecord() << true << 0xFFFFFFFCu << erased4;
    // This address is the first one past the window, so the record is left out and the result is
    // the same as for no data.
    QTest::newRow("0x1FC00000 lies outside the window")
        << linearRecord(0x1FC0) + dataRecord(0, d16) << true << 0xFFFFFFFCu << erased4;
    // The record outside the window does not stretch the range: only the four bytes inside it
    // count.
    QTest::newRow("window edge beside data") << base + dataRecord(0, pattern(4)) + linearRecord(0x1FC0)
                                                    + dataRecord(0, d16)
                                             << true << 0x9D000000u << pattern(4);
    // With the upper address part back at 0 the data falls at address 0, outside the window, so it
    // is as if there were none.
    QTest::newRow("segment record clears the linear part")
        << base + segmentRecord(0x1000) + dataRecord(0, d16) << true << 0xFFFFFFFCu << erased4;
    QTest::newRow("other record type clears it too")
        << base + hexRecord(5, 0, pattern(4)) + dataRecord(0, d16) << true << 0xFFFFFFFCu << erased4;
    // The line has an odd number of digits. Records before it are kept and the one after it is not
    // read, yet the build succeeds.
    QTest::newRow("odd-length line ends the list")
        << base + dataRecord(0, d16) + ":123\n" + dataRecord(0x10, d16) << true << 0x9D000000u << d16;
    QTest::newRow("blank line between records is skipped")
        << base + dataRecord(0, d16) + "\n" + dataRecord(0x10, pattern(16, 9)) << true << 0x9D000000u
        << d16 + pattern(16, 9);
    QTest::newRow("file beginning with a line end")
        << "\n" + base + dataRecord(0, d16) << true << 0x9D000000u << d16;
    QTest::newRow("blank CR LF lines")
        << "\r\n" + base + "\r\n\r\n" + dataRecord(0, d16) << true << 0x9D000000u << d16;
    // Hex digits are read in either case, and a line may end without a carriage return.
    QTest::newRow("lower-case, LF only") << (base + dataRecord(0, d16)).toLower().replace('\r', "") << true
                                         << 0x9D000000u << d16;
    // Count 0x10 with 8 data bytes.
    QTest::newRow("count mismatch stops the build")
        << base + ":10000000" + pattern(8).toHex() + "00\r\n" << false << 0u << QByteArray();
}

void Bootloader2Test::image()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(quint32, start);
    QFETCH(QByteArray, range);

    HexImage hex;
    hex.parse(text);
    // Started at 1, a value no row expects, so an untouched result can be told from one that was
    // written.
    quint32 gotStart = 1, gotLength = 1;
    quint16 gotCrc = 1;
    QCOMPARE(hex.build(&gotStart, &gotLength, &gotCrc), ok);
    if (!ok) {
        QCOMPARE(gotStart, 1u);   // nothing reported
        return;
    }
    QCOMPARE(gotStart, start);
    QCOMPARE(gotLength, quint32(range.size()));
    QCOMPARE(int(gotCrc), int(FakeBootloader::crc16(range)));
    QCOMPARE(hex.crc(), int(gotCrc));
    // The start reported for no data lies outside the image buffer, so there are no bytes to
    // compare and the offset would point past it.
    if (start != 0xFFFFFFFCu)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(HexImage::image()) + (start - HexImage::ImageBase),
                            int(range.size())),
                 range);
}

void Bootloader2Test::loadFailures()
{
    // A file that does not exist fails without a log line, unlike the refusals further down.
    QVERIFY(!m_dialog->loadHexFile(m_dir.filePath("missing.hex")));
    QCOMPARE(logText(), QString());

    QByteArray data;
    QVERIFY(m_dialog->loadHexFile(writeFile(records23(&data))));
    QVERIFY(programButton()->isEnabled());
    QVERIFY(logText().contains(QStringLiteral("Start:0x9d000100 Length:0x150 crc=0x%1")
                                   .arg(FakeBootloader::crc16(data), 0, 16)));

    // A record whose count does not match its data: named, and nothing to send.
    const QString broken = writeFile(linearRecord(0x1D00) + ":10000000" + pattern(8).toHex() + "00\r\n");
    // Follows a good load on purpose: the failure must also switch off the button which that load
    // switched on.
    QVERIFY(!m_dialog->loadHexFile(broken));
    QVERIFY(logText().contains("Loaded :" + broken + " Size of data in HEX is wrong"));
    QVERIFY(!programButton()->isEnabled());

    // A range past the image's end is clipped to it in the "Loaded" line.
    QVERIFY(m_dialog->loadHexFile(writeFile(linearRecord(0x1D00) + dataRecord(0, pattern(4)) + linearRecord(0x1FBF)
                                            + dataRecord(0xFFF0, pattern(16)) + eofRecord())));
    // The last record ends at 0x1FC00000, so the range spans 0x2C00000 bytes from the start. The
    // image holds 0x500000 and the line reports that length.
    QVERIFY(logText().contains("Start:0x9d000000 Length:0x500000"));

    QFile big(m_dir.filePath("big.hex"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte over the limit. Setting the size alone is enough, as no content has to be written
    // for it.
    QVERIFY(big.resize(Bootloader2::MaxFileSize + 1));
    big.close();
    QVERIFY(!m_dialog->loadHexFile(big.fileName()));
    QVERIFY(logText().contains("larger than"));
    QVERIFY(!programButton()->isEnabled());
}

// Files that are not regular ones are refused at once with one red line,
// and the program button goes off: a FIFO would hold the dialog for good,
// /dev/zero would fill the memory.
void Bootloader2Test::specialFiles_data()
{
    addSpecialFileRows();
}

// Loads a good file first, so the button is on and an image is ready. The refusal then has
// something to take away.
void Bootloader2Test::specialFiles()
{
    QFETCH(QString, kind);
    const QString path = specialFile(m_dir, kind);
    QVERIFY(!path.isEmpty());
    QByteArray data;
    QVERIFY(m_dialog->loadHexFile(writeFile(records23(&data))));
    QVERIFY(programButton()->isEnabled());
    // Drops the line of the good load, so the whole log can be compared with the one red line.
    m_dialog->findChild<QPlainTextEdit*>("pteLog")->clear();

    {
        // Watches the FIFO's path during the load, so that a blocked load is reported instead of
        // holding up the test. The block ends the watch before the other checks.
        const CallWatch watch({m_dir.filePath("pipe.hex")});
        QVERIFY(!m_dialog->loadHexFile(path));
        QVERIFY2(!watch.hadToUnblock(), "the load did not return at once");
    }
    QCOMPARE(redLines(), QStringList{"Not loaded :" + path + " not a regular file"});
    // The log holds the red line and nothing else.
    QCOMPARE(logText(), redLines().join('\n'));
    QVERIFY(!programButton()->isEnabled());
    // Even a call past the button sends nothing.
    m_dialog->startFlashMemory();
    QVERIFY(m_fake->frames().isEmpty());
}

// Whole files through the dialog: a sound one is programmed and verified,
// and the fake's flash then holds exactly its data; any other is refused at
// load with one red line saying why, and nothing at all goes to the bootloader.
void Bootloader2Test::files_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("fileName");   // empty: a plain one
    QTest::addColumn<QByteArray>("data");    // flashed from 0x9D000100; empty when refused
    QTest::addColumn<QString>("refusal");    // the reason in the red line

    const QByteArray data = pattern(21 * 16, 3);
    const QByteArray records = dataRecords(0x0100, data);
    const QByteArray base = linearRecord(0x1D00);
    // A record is 45 characters: the colon, 42 hex digits and CR LF. The search starts at 8 * 45 =
    // 360, where the ninth record begins.
    const int cut = int(records.indexOf(":", 8 * 45));   // the start of a record amid the file
    QTest::newRow("blank line amid the records")
        << base + records.left(cut) + "\n" + records.mid(cut) + eofRecord() << QString() << data << QString();
    QTest::newRow("file beginning with a line end") << "\n" + base + records + eofRecord() << QString() << data
                                                   << QString();
    QByteArray mixed = base + records + eofRecord();
    // A colon occurs only at the start of a record, and the 16-byte records begin with ":10", so
    // each of them gets a blank line in front.
    mixed.replace(":1", "\n:1");   // LF-only blank lines before CR LF records
    QTest::newRow("CR LF and LF mixed, blank lines") << mixed << QString() << data << QString();
    // The name holds text that QString::arg would take for a placeholder. It must come through to
    // the log unchanged.
    QTest::newRow("%N in the file name") << base + records + eofRecord() << "fw_100%2_x.hex" << data << QString();

    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray() << "no end-of-file record";
    QTest::newRow("plain text") << QByteArray("hello world\nthis is no firmware\n") << QString() << QByteArray()
                                << "record checksum wrong in line 1";
    // The literal is split after \x7f because the E would otherwise be read as another hex digit.
    // The explicit length of 10 keeps the zero bytes at the end.
    QTest::newRow("binary junk") << QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10) << QString()
                                 << QByteArray() << "line 1 is no record";
    // The file is complete in form but has nothing to program, so the reason names the address
    // window.
    QTest::newRow("only an end record") << eofRecord() << QString() << QByteArray()
                                        << "no data for 0x9d000000 to 0x9fbfffff";
    QTest::newRow("data outside the window") << linearRecord(0x1FC0) + records + eofRecord() << QString()
                                             << QByteArray() << "no data for 0x9d000000 to 0x9fbfffff";
    QTest::newRow("cut at a line end") << base + records << QString() << QByteArray() << "no end-of-file record";
    QTest::newRow("cut mid-record") << base + records.left(cut + 8) << QString() << QByteArray()
                                    << QStringLiteral("line %1 is no record").arg(2 + cut / 45);
    QByteArray bad = base + records + eofRecord();
    bad[bad.indexOf(":", 45 * 3) + 12] = bad.at(bad.indexOf(":", 45 * 3) + 12) == '0' ? '1' : '0';
    QTest::newRow("record checksum wrong") << bad << QString() << QByteArray() << "record checksum wrong in line 5";
}

// One routine for both kinds of row: an empty `refusal` means that the file must be programmed and
// verified.
void Bootloader2Test::files()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, data);
    QFETCH(QString, refusal);

    QString path;
    if (fileName.isEmpty()) {
        path = writeFile(hex);
    } else {
        path = m_dir.filePath(fileName);
        // The file object ends with this block, which closes the file and writes out its data
        // before the load.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(hex);
    }
    bool loaded = false;
    bool programEnabled = false;
    QList<FakeBootloader::Frame> sent;
    runDialog([&] {
        loaded = m_dialog->loadHexFile(path);
        // Noted straight after the load, before the run can change the button.
        programEnabled = programButton()->isEnabled();
        // What a click on Program would do, whether or not the button lets it.
        m_dialog->startFlashMemory();
        // Taken before the dialog closes, because the closing jump would count as traffic for a
        // refused file.
        sent = m_fake->frames();
    });
    if (!refusal.isEmpty()) {
        QVERIFY(!loaded);
        QVERIFY(!programEnabled);
        QCOMPARE(redLines(), QStringList{"Not loaded :" + path + " " + refusal});
        QVERIFY2(sent.isEmpty(), "nothing may reach the bootloader");
        return;
    }
    QVERIFY(loaded);
    QVERIFY(programEnabled);
    QVERIFY2(logText().contains("Loaded :" + path + " Start:0x9d000100 Length:0x150 crc=0x"), qPrintable(logText()));
    QVERIFY2(logText().contains("Verified-success"), qPrintable(logText()));
    // A good run leaves no red line at all.
    QCOMPARE(redLines(), QStringList());
    QCOMPARE(m_fake->flash(0x9D000100u, int(data.size())), data);
    QCOMPARE(m_fake->badRecords(), 0);
}

// Each row names a fault for the fake, the log texts that must appear and the exact commands that
// the fake must see.
void Bootloader2Test::runs_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("outcome");
    QTest::addColumn<QList<char>>("commands");

    // Boot information, erase, three program frames, read CRC, and the jump that closing the
    // dialog sends.
    const QList<char> whole{1, 2, 3, 3, 3, 4, 5};
    QTest::newRow("clean run") << 0 << QStringList{"Verified-success"} << whole;
    QTest::newRow("verify fails") << 1 << QStringList{"CRC fail"} << whole;
    // Each bad reply costs one repeat of a program frame: 3 frames and 2 repeats make five
    // commands 3.
    QTest::newRow("bad CRC twice, then good") << 2 << QStringList{"Verified-success"} << QList<char>{1, 2, 3, 3, 3, 3, 3, 4, 5};
    // A frame without an answer is not repeated. The run goes on to the CRC check, so both
    // messages appear.
    QTest::newRow("program frame never answered") << 3 << QStringList{"Oops something went wrong!", "CRC fail"}
                                                  << QList<char>{1, 2, 3, 3, 3, 4, 5};
    // Without boot information nothing is erased or programmed, and only the closing jump follows.
    QTest::newRow("no boot information") << 4 << QStringList{"Not in bootloader mode"} << QList<char>{1, 5};
    // The frame parser skips junk before a start mark, but here one extra byte before the answer
    // is enough for a refusal.
    QTest::newRow("junk before the boot answer") << 5 << QStringList{"Not in bootloader mode"} << QList<char>{1, 5};
    QTest::newRow("read CRC unanswered") << 6 << QStringList{"Verify failed: no CRC answer"} << whole;
    QTest::newRow("read CRC answer broken") << 7 << QStringList{"Verify failed: no CRC answer"} << whole;
}

void Bootloader2Test::runs()
{
    QFETCH(int, fault);
    QFETCH(QStringList, outcome);
    // Hides the method of the same name, which is why the comparison below calls it through
    // `this`.
    QFETCH(QList<char>, commands);
    switch (fault) {
    case 1: m_fake->setCorruptAfterProgram(true); break;
    case 2: m_fake->setBadCrcReplies(2); break;
    case 3: m_fake->setProgramSilent(true); break;
    case 4: m_fake->setAnswerBootInfo(false); break;
    case 5: m_fake->setReplyPrefix(bytes({0x33})); break;
    case 6: m_fake->setCrcAnswer(FakeBootloader::CrcAnswer::Silent); break;
    case 7: m_fake->setCrcAnswer(FakeBootloader::CrcAnswer::Broken); break;
    default: break;
    }
    QByteArray data;
    const QString path = writeFile(records23(&data));
    runDialog([&] {
        QVERIFY(m_dialog->loadHexFile(path));
        programButton()->click();
    });
    for (const QString& line : outcome)
        QVERIFY2(logText().contains(line), qPrintable(logText()));
    // The fake may still be taking the last frame (the jump) off the line.
    QTRY_COMPARE_WITH_TIMEOUT(this->commands(), commands, 3000);
    const QStringList outcomes{"Verified-success", "CRC fail", "Oops something went wrong!", "Not in bootloader mode",
                               "Verify failed: no CRC answer"};
    // Outcomes that the row does not list must not appear, so a run cannot report success and
    // failure together.
    for (const QString& other : outcomes)
        QVERIFY(outcome.contains(other) || !logText().contains(other));
    // A success line only over the file's data; every other end is a red line.
    if (outcome.contains("Verified-success"))
        QCOMPARE(m_fake->flash(0x9D000100u, int(data.size())), data);
    else
        QVERIFY(!redLines().isEmpty());
    // Even with faults in its replies, the fake has received only well-formed frames and records.
    QCOMPARE(m_fake->badFrames(), 0);
    QCOMPARE(m_fake->badRecords(), 0);
    // The dialog opened the port for each step and gave it back.
    QVERIFY(!m_board->port()->isOpen());
}

void Bootloader2Test::wholeRunDetails()
{
    m_host.port = QStringLiteral("mockup");   // the main window's port: traced frames
    QByteArray data;
    const QString path = writeFile(records23(&data));
    QStringList portItems;
    // Starts as true and can only be turned to false by a probe, so the check fails if no probe
    // ever found the button off.
    bool enabledDuringRun = true;
    capturedMessages.clear();
    // The old handler is put back after the run. No check in between may leave this function
    // early, and those in the lambda leave only the lambda.
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        // Three frames mean that boot information, erase and the first program frame are out, so
        // the run is well under way.
        if (m_fake->frames().size() >= 3)
            enabledDuringRun = enabledDuringRun && programButton()->isEnabled();
    });
    runDialog([&] {
        auto* list = m_dialog->findChild<QComboBox*>("cbPort");
        for (int i = 0; i < list->count(); ++i)
            portItems << list->itemText(i);
        QVERIFY(list->isEnabled());
        QVERIFY(m_dialog->loadHexFile(path));
        // Started before the click, because click() returns only when the run is over. The zero
        // interval lets it fire whenever the run handles events.
        probe.start(0);
        programButton()->click();
        probe.stop();
    });
    qInstallMessageHandler(previous);

    // The list holds the real port only, not the name that the host gave.
    QCOMPARE(portItems, QStringList{"COM5"});
    QCOMPARE(m_host.hides, 1);
    QVERIFY(!enabledDuringRun);
    auto* bar = m_dialog->findChild<QProgressBar*>("progressBar");
    // The bar counts records of the file, address and end records included.
    QCOMPARE(bar->maximum(), 23);
    QCOMPARE(bar->value(), 23);
    // No wake-up without an open link at start; the port closes after each step.
    QCOMPARE(m_fake->wakeUps(), 0);
    QCOMPARE(m_fake->cancels(), 0);
    // Waiting for the jump also makes sure that the frame list read below is complete.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake->jumps(), 1, 3000);

    // Three program frames of 11, 11 and 1 whole records, in file order.
    HexImage hex;
    hex.parse(records23(&data));
    const QList<QByteArray> records = hex.records();
    QCOMPARE(records.size(), 23);
    const QList<FakeBootloader::Frame> frames = m_fake->frames();
    QCOMPARE(frames.size(), 7);
    // Joins n records from the given index, so the payloads can be compared with the file's own
    // records.
    auto joined = [&](int from, int n) {
        QByteArray out;
        for (int i = from; i < from + n; ++i)
            out += records.at(i);
        return out;
    };
    QCOMPARE(frames.at(2).payload, joined(0, 11));
    QCOMPARE(frames.at(3).payload, joined(11, 11));
    QCOMPARE(frames.at(4).payload, joined(22, 1));
    // Read CRC: start, length, CRC, each least significant byte first.
    const quint16 crc = FakeBootloader::crc16(data);
    // The start 0x9D000100 becomes 00 01 00 9D, and the length 0x150 becomes 50 01 00 00.
    QByteArray expected = bytes({0x00, 0x01, 0x00, 0x9D, 0x50, 0x01, 0x00, 0x00});
    expected += char(crc & 0xFF);
    expected += char(crc >> 8);
    QCOMPARE(frames.at(5).payload.toHex(' '), expected.toHex(' '));
    QCOMPARE(m_fake->flash(0x9D000100u, int(data.size())), data);

    // The trace shows the bytes as sent, with marks and escapes: 01 10 01 21 10 10 04. The inner
    // quotes belong to the message text.
    QVERIFY(capturedMessages.contains(QStringLiteral("TX: \"01100121101004\" \"timeout:200\"")));
    QVERIFY(capturedMessages.contains("RX: \"" + QString::fromLatin1(BootProtocol::bootInfoAnswer().toHex()) + "\""));
}

void Bootloader2Test::openLink()
{
    m_fake->setAckEnq(true);
    // Connected before the dialog runs, which is what brings on the wake-up sequence at its start.
    QVERIFY(m_board->connectPort("COM5"));
    QVERIFY(!m_board->isPaused());
    QByteArray data;
    const QString path = writeFile(records23(&data));
    // These start at the opposite of what is expected, so a `during` that was never called cannot
    // pass.
    bool pausedInside = false;
    bool listEnabled = true;
    QString logAtStart;
    runDialog([&] {
        pausedInside = m_board->isPaused();
        listEnabled = m_dialog->findChild<QComboBox*>("cbPort")->isEnabled();
        // Taken before the load adds its own line.
        logAtStart = logText();
        QVERIFY(m_dialog->loadHexFile(path));
        programButton()->click();
    });
    // The entry: five CAN, three wake-up pairs, then boot information.
    QCOMPARE(m_fake->cancels(), 5);
    QCOMPARE(m_fake->wakeUps(), 3);
    QCOMPARE(logAtStart, QStringLiteral("Starting bootloader-ok!"));
    QVERIFY(pausedInside);
    QVERIFY(!listEnabled);
    QVERIFY(logText().contains("Verified-success"));
    // Boot information appears twice: once from the entry and once at the start of the programming
    // run.
    QTRY_COMPARE_WITH_TIMEOUT(commands(), (QList<char>{1, 1, 2, 3, 3, 3, 4, 5}), 3000);
    // The link thread has the port again; the dialog closed it on its way out.
    QVERIFY(!m_board->isPaused());
    QVERIFY(!m_board->port()->isOpen());
}

// Closing the window in mid-run must not cut the programming short, or the flash would be left
// half written.
void Bootloader2Test::closeDuringRun()
{
    QByteArray data;
    const QString path = writeFile(records23(&data));
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (m_fake->frames().size() >= 3) {
            // Stopped first, so that later events of the same run do not close the window again.
            closer.stop();
            m_dialog->close();   // the user closes the window mid-run
        }
    });
    runDialog([&] {
        QVERIFY(m_dialog->loadHexFile(path));
        // Must be running before the click, which does not return until the run has ended. The
        // `false` below leaves the closing to this timer.
        closer.start(0);
        programButton()->click();
    }, false);
    // The run went to its end before the jump that closing sends.
    QTRY_COMPARE_WITH_TIMEOUT(commands(), (QList<char>{1, 2, 3, 3, 3, 4, 5}), 3000);
    QVERIFY(logText().contains("Verified-success"));
    QVERIFY(!m_dialog->isVisible());
}

QTEST_MAIN(Bootloader2Test)
#include "Bootloader2Test.moc"
