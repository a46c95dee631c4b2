// Junk input for both HEX readers and the de-framer, from a fixed seed so a
// failure repeats. Run under the sanitizers, any read or write out of bounds
// fails the run; the checks here hold the results to their bounds.
#include "controller/Bootloader.h"
#include "controller/BootProtocol.h"
#include "controller/Bootloader2.h"
#include "controller/ControlBoard.h"
#include "controller/HexImage.h"
#include "FirmwareTestSupport.h"

#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Bytes a HEX reader meets: record marks, digits of both cases, line ends, anything.
QByteArray junk(std::mt19937& rng, int maxLength, bool hexStart)
{
    static const char digits[] = "0123456789ABCDEFabcdef";
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> any(0, 255);
    QByteArray out = hexStart ? QByteArray(":0") : QByteArray();
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        const int k = kind(rng);
        if (k < 8)
            out += ':';
        else if (k < 60)
            out += digits[any(rng) % 22];
        else if (k < 70)
            out += (k % 2) ? '\n' : '\r';
        else
            out += char(any(rng));
    }
    return out;
}

// Bytes a framed reply may hold, the protocol's own bytes often.
QByteArray wireJunk(std::mt19937& rng, int maxLength, bool allowDle)
{
    static const char special[] = {0x01, 0x04, 0x10};
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> any(0, 255);
    QByteArray out;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        char c = any(rng) < 80 ? special[any(rng) % 3] : char(any(rng));
        if (!allowDle && c == 0x10)
            c = 0x11;
        out += c;
    }
    return out;
}

// A sound file of `records` data records at random places from `base` on, in
// shuffled order, with LF or CR LF line ends at random, blank lines between
// them and the end record at the end when `withEnd`; `bytes` gets the data by
// offset from `base`.
QByteArray noisyFile(std::mt19937& rng, quint16 upper, bool withEnd, std::map<int, char>* bytes)
{
    std::uniform_int_distribution<int> count(1, 32);
    std::uniform_int_distribution<int> gap(0, 40);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> lineKind(0, 9);
    QList<QByteArray> lines;
    // Offset 0 is the lowest address; its record may stand anywhere in the file.
    int at = 0;
    const int n = 1 + any(rng) % 30;
    for (int i = 0; i < n; ++i) {
        QByteArray data(count(rng), '\0');
        for (char& c : data)
            c = char(any(rng));
        for (int k = 0; k < data.size(); ++k)
            (*bytes)[at + k] = data.at(k);
        lines << dataRecord(quint16(at), data);
        at += int(data.size()) + (i == 0 ? 0 : gap(rng));
    }
    std::shuffle(lines.begin(), lines.end(), rng);
    lines.prepend(linearRecord(upper));
    if (withEnd)
        lines << eofRecord();
    static const char* const blanks[] = {"\n", "\r\n", "  \r\n", "\n\n"};
    QByteArray out;
    for (QByteArray line : std::as_const(lines)) {
        const int kind = lineKind(rng);
        if (kind < 4)
            line.replace("\r\n", "\n");
        out += line;
        if (kind >= 8)
            out += blanks[any(rng) % 4];
    }
    return out;
}

} // namespace

class FirmwareFuzzTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void flashDialogReader();
    void imageReader();
    void deframer();
    void noisySoundFiles();

private:
    QTemporaryDir m_dir;
};

void FirmwareFuzzTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* var : {"KDR_PORT_DIR", "TMPDIR", "XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(var, QFile::encodeName(m_dir.path()));
}

void FirmwareFuzzTest::flashDialogReader()
{
    std::mt19937 rng(20240923u);
    ControlBoard board;   // never connected: nothing may be sent anyway
    auto dialog = std::make_unique<Bootloader>(&board);
    auto* flash = dialog->findChild<QPushButton*>("pbFlash");
    BoxAnswerer user;
    const QString path = m_dir.filePath("junk.hex");
    for (int round = 0; round < 80; ++round) {
        QByteArray text = junk(rng, 3000, round % 4 != 0);
        // Every third file carries good records among the junk.
        if (round % 3 == 0)
            text = linearRecord(0) + dataRecords(quint16(round * 16), pattern(64, round)) + text.mid(2);
        // Any count digit passes the first look; the record checks must catch the rest.
        if (round % 4 == 1)
            text[1] = "123456789ABCDEFabcdef"[round % 21];
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        const int boxesBefore = int(user.boxes.size());
        QVERIFY(dialog->loadHex(path));
        // A damaged file never becomes flashable, and junk asks for at most a few answers.
        const int boxes = int(user.boxes.size()) - boxesBefore;
        QVERIFY(boxes <= 11);
        if (boxes > 0)
            QVERIFY2(!flash->isEnabled(), qPrintable(QString::number(round)));
    }
    QVERIFY(!user.boxes.isEmpty());   // the junk was seen as junk
}

void FirmwareFuzzTest::imageReader()
{
    std::mt19937 rng(77u);
    HexImage hex;
    for (int round = 0; round < 400; ++round) {
        QByteArray text = junk(rng, 2000, round % 2 == 0);
        if (round % 5 == 0)
            text = linearRecord(quint16(0x1D00 + (round % 0x300))) + dataRecords(quint16(rng()), pattern(40, round)) + text;
        hex.parse(text);
        quint32 start = 0, length = 0;
        quint16 crc = 0;
        if (!hex.build(&start, &length, &crc))
            continue;
        if (start == 0xFFFFFFFCu) {
            QCOMPARE(length, 4u);
            QCOMPARE(int(crc), 0x99CF);
            continue;
        }
        QVERIFY(start >= HexImage::ImageBase && start < HexImage::WindowEnd);
        const quint32 offset = start - HexImage::ImageBase;
        QVERIFY(offset >= quint32(HexImage::ImageSize) ? length == 0 : offset + length <= quint32(HexImage::ImageSize));
        QCOMPARE(int(crc), int(BootProtocol::frameCrc(QByteArray::fromRawData(
                               reinterpret_cast<const char*>(HexImage::image()) + (length ? offset : 0), int(length)))));
    }
}

void FirmwareFuzzTest::deframer()
{
    std::mt19937 rng(5u);
    std::uniform_int_distribution<int> command(1, 5);
    for (int round = 0; round < 3000; ++round) {
        // Junk alone: any result, within bounds.
        char c = 0;
        QByteArray payload;
        const QByteArray raw = wireJunk(rng, 80, true);
        if (Bootloader2::parseFrame(raw, &c, &payload))
            QVERIFY(payload.size() <= raw.size());
        Bootloader2::parseFrame(QByteArray(1, '\0'), nullptr, nullptr);   // clears a carried escape

        // Junk without DLE before a good frame: the frame still comes through whole.
        const char cmd = char(command(rng));
        const QByteArray sent = wireJunk(rng, 40, true);
        const QByteArray reply = wireJunk(rng, 20, false) + Bootloader2::buildFrame(cmd, sent);
        c = 0;
        payload.clear();
        QVERIFY(Bootloader2::parseFrame(reply, &c, &payload));
        QCOMPARE(c, cmd);
        QCOMPARE(payload, sent);
    }
}

// Sound files with blank lines and mixed line ends load whole in both
// dialogs; the same files without their end record are refused by both.
void FirmwareFuzzTest::noisySoundFiles()
{
    std::mt19937 rng(31337u);
    ControlBoard board;   // never connected
    Bootloader flashDialog(&board);
    Bootloader2 framedDialog(&board);
    auto* flash = flashDialog.findChild<QPushButton*>("pbFlash");
    auto* program = framedDialog.findChild<QPushButton*>("pbProgram");
    BoxAnswerer user;
    const QString path = m_dir.filePath("noisy.hex");
    HexImage hex;
    for (int round = 0; round < 120; ++round) {
        const bool withEnd = round % 3 != 0;
        const QString where = QStringLiteral("round %1").arg(round);
        for (const quint16 upper : {quint16(0), quint16(0x1D00)}) {
            std::map<int, char> bytes;
            const QByteArray text = noisyFile(rng, upper, withEnd, &bytes);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
            f.close();
            if (upper == 0) {
                QVERIFY(flashDialog.loadHex(path));
                QVERIFY2(flash->isEnabled() == withEnd, qPrintable(where));
                continue;
            }
            hex.parse(text);
            QVERIFY2(hex.hasEndRecord() == withEnd, qPrintable(where));
            QCOMPARE(hex.badChecksumLine(), 0);
            QCOMPARE(hex.unreadableLine(), 0);
            QVERIFY(hex.build(nullptr, nullptr, nullptr));
            for (const auto& [offset, value] : bytes)
                QVERIFY2(HexImage::image()[offset] == uchar(value), qPrintable(where));
            QCOMPARE(framedDialog.loadHexFile(path), withEnd);
            QVERIFY2(program->isEnabled() == withEnd, qPrintable(where));
        }
    }
    QVERIFY2(user.boxes.isEmpty(), qPrintable(user.boxes.join(", ")));
}

QTEST_MAIN(FirmwareFuzzTest)
#include "FirmwareFuzzTest.moc"
