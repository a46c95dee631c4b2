#include "controller/Bootloader.h"

#include "controller/BootProtocol.h"
#include "controller/ControlBoard.h"
#include "platform/RegularFileReader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>

namespace {

const QString defaultImage = QStringLiteral(":/project/firmware.hex");

// A file with more bad records than this is junk, not a damaged image: the
// scan stops instead of asking the user to dismiss a box per stray ':'.
const int maxReportedBadRecords = 10;

// Scans the text of a HEX file the way the controller's tools write it: two
// hex digits a byte, any case; a position past the end reads as a zero byte.
class HexText
{
public:
    HexText(const QByteArray& text) : m_data(text.constData()), m_size(qint64(text.size())) {}
    qint64 size() const { return m_size; }
    char at(qint64 pos) const { return pos >= 0 && pos < m_size ? m_data[pos] : '\0'; }
    int digit(qint64 pos) const
    {
        const int c = uchar(at(pos));
        if (c <= '9')
            return c - '0';
        if (c <= 'F')
            return c - 55;
        return c - 87;
    }
    int byteAt(qint64 pos) const { return digit(pos) * 16 + digit(pos + 1); }

private:
    const char* m_data;
    qint64 m_size;
};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void appendHex(QByteArray* out, quint32 value)
{
    static const char digits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out->append(digits[(value >> shift) & 0xF]);
}

} // namespace

Bootloader::Bootloader(ControlBoard* board, QWidget* parent)
    : QDialog(parent)
    , m_board(board)
{
    // Erased flash reads 0xFF: offsets no file wrote carry that.
    std::memset(m_image, 0xFF, sizeof m_image);
    buildUi();
    m_defaultExists = QFile::exists(defaultImage);
    m_ui.pbDefault->setEnabled(m_defaultExists);
}

Bootloader::~Bootloader() = default;

void Bootloader::buildUi()
{
    m_ui.setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::WindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint));
    connect(m_ui.pbDefault, &QPushButton::clicked, this, &Bootloader::slot_pbDefault_clicked);
    connect(m_ui.pbFlash, &QPushButton::clicked, this, &Bootloader::slot_pbFlash_clicked);
    connect(m_ui.pbLoadHex, &QPushButton::clicked, this, &Bootloader::slot_pbLoadHex_clicked);
    connect(m_ui.pbRestart, &QPushButton::clicked, this, &Bootloader::slot_pbRestart_clicked);
}

void Bootloader::closeEvent(QCloseEvent*)
{
    // Closing only hides the dialog; a running flash goes on to its end.
}

void Bootloader::showWarning(const QString& title, const QString& text)
{
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

bool Bootloader::loadHex(const QString& path)
{
    m_imageLength = 0;
    // Every load starts from erased flash: bytes of an earlier file never
    // travel with this one.
    std::memset(m_image, 0xFF, sizeof m_image);
    // Only a load that stored a whole, sound image may be flashed.
    m_ui.pbFlash->setEnabled(false);
    if (path.isEmpty())
        return false;
    // Every refused file gets a line of its own, so the log never ends on an
    // earlier file that is no longer the one to flash.
    const QString shownPath = path.toHtmlEscaped();
    auto refuse = [&](const QString& reason) {
        m_ui.pteLog->appendHtml(QStringLiteral("File not accepted ::<font color=red>") + shownPath
                                + QStringLiteral("</font> (") + reason + QLatin1Char(')'));
    };
    // Only a regular file is read, and never more than the limit: a FIFO
    // would hold the dialog until a writer came, and /dev/zero never ends.
    QString why;
    switch (RegularFileReader::read(path, MaxFileSize, &m_fileText, &why)) {
    case RegularFileReader::Read:
        break;
    case RegularFileReader::NotFound:
    case RegularFileReader::Failed:
        refuse(why);
        return false;
    case RegularFileReader::TooLarge:
        showWarning(QStringLiteral("Error"), QStringLiteral("HEX file too large!"));
        Q_FALLTHROUGH();
    case RegularFileReader::NotRegular:
        refuse(why);
        return true;
    }

    // A HEX file begins with a record mark and a digit of its count; whatever
    // follows is judged by the record checks below. (A first record of 16 or
    // more bytes at address 0, with no address record before it, begins ":1".)
    if (m_fileText.size() < 2 || m_fileText.at(0) != ':' || !isHexDigit(m_fileText.at(1))) {
        showWarning(QStringLiteral("Error"), QStringLiteral("bad HEX file format!"));
        refuse(QStringLiteral("bad HEX file format"));
        return true;
    }

    // Records may come in any order, so the image starts at the file's lowest
    // data address: the data records are noted while the text is checked and
    // placed once that address is known.
    struct DataRecord
    {
        qint64 address;
        qint64 textPos;   // of its first data digit
        int count;
    };
    QList<DataRecord> dataRecords;
    const HexText text(m_fileText);
    qint64 lowest = 0;
    qint64 end = 0;   // one past the highest data byte
    qint64 upper = 0;
    int badRecords = 0;
    bool outside = false;
    bool sawEnd = false;
    for (qint64 p = 0; p < text.size() && !outside && badRecords < maxReportedBadRecords; ++p) {
        if (text.at(p) != ':')
            continue;
        const int count = text.byteAt(p + 1);
        const int addressHigh = text.byteAt(p + 3);
        const int addressLow = text.byteAt(p + 5);
        const qint64 recordAddress = qint64(addressHigh) * 256 + addressLow;
        const char type = text.at(p + 8);
        int sum = count + addressHigh + addressLow + text.digit(p + 8);
        for (int i = 0; i < count; ++i)
            sum += text.byteAt(p + 9 + 2 * qint64(i));
        if (type == '0' && count > 0) {
            const qint64 address = upper * 65536 + recordAddress;
            const qint64 newLowest = dataRecords.isEmpty() ? address : qMin(lowest, address);
            const qint64 newEnd = dataRecords.isEmpty() ? address + count : qMax(end, address + count);
            if (newEnd - newLowest > ImageCapacity) {
                outside = true;
            } else {
                lowest = newLowest;
                end = newEnd;
                dataRecords.append({address, p + 9, count});
            }
        } else if (type == '1' && text.at(p + 7) == '0') {
            sawEnd = true;
        } else if (type == '4') {
            upper = qint64(text.digit(p + 9) * 4096 + text.digit(p + 10) * 256 + text.digit(p + 11) * 16
                           + text.digit(p + 12)) & 0xFFFF;
        }
        const int check = text.byteAt(p + 9 + 2 * qint64(count));
        if ((check & 0xFF) != ((256 - (sum & 0xFF)) & 0xFF)) {
            ++badRecords;
            QMessageBox::warning(nullptr, QString(), QStringLiteral("Error in HEX file!"), QMessageBox::Ok);
        }
    }

    m_ui.progressBar->setValue(0);
    if (outside) {
        showWarning(QStringLiteral("Error"), QStringLiteral("HEX file does not fit the firmware image!"));
        refuse(QStringLiteral("data outside the image"));
        return true;
    }
    if (badRecords > 0) {
        refuse(QStringLiteral("bad records"));
        return true;
    }
    if (!sawEnd) {
        // A file cut short: what it holds is not the whole firmware.
        refuse(QStringLiteral("no end-of-file record"));
        return true;
    }
    if (dataRecords.isEmpty()) {
        // Flashing it would send the end marker alone.
        refuse(QStringLiteral("no data records"));
        return true;
    }
    // The span from the lowest to the highest byte fits the image, so every
    // offset lies inside it.
    for (const DataRecord& record : std::as_const(dataRecords)) {
        for (int i = 0; i < record.count; ++i)
            m_image[record.address - lowest + i] = uchar(text.byteAt(record.textPos + 2 * qint64(i)));
    }
    m_ui.pteLog->appendHtml(QStringLiteral("File loaded ::<font color=blue>") + shownPath + QStringLiteral("</font>"));
    m_imageLength = int(end - lowest);
    m_ui.pbFlash->setEnabled(true);
    return true;
}

quint32 Bootloader::blockCrc(const uchar* data, int length)
{
    quint32 reg = 0;
    for (int i = 0; i < length; ++i) {
        const uchar byte = data[i];
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (reg & 0x80000000u) != 0;
            reg = (reg << 1) | ((byte >> bit) & 1u);
            if (top)
                reg ^= 0x04C11DB7u;
        }
    }
    return reg;
}

QByteArray Bootloader::flashLine(quint32 address, const uchar* data, int length)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray line;
    line.reserve(10 + 24 + 2 * length + 1);
    line.append("set flash=");
    appendHex(&line, address);
    appendHex(&line, blockCrc(data, length));
    appendHex(&line, quint32(length));
    for (int i = 0; i < length; ++i) {
        line.append(digits[data[i] >> 4]);
        line.append(digits[data[i] & 0xF]);
    }
    line.append('\r');
    return line;
}

QByteArray Bootloader::endMarkerLine()
{
    const quint32 marker = BootProtocol::flashEndMarker;
    const uchar bytes[4] = {uchar(marker >> 24), uchar(marker >> 16), uchar(marker >> 8), uchar(marker)};
    QByteArray line = flashLine(EndMarkerAddress, bytes, 4);
    // The boot code looks for the address exactly as its own tools write it.
    line[10 + 7] = 'C';
    return line;
}

bool Bootloader::sendLine(const QByteArray& line)
{
    if (!m_board)
        return false;
    QByteArray reply;
    const bool ok = m_board->request(line, &reply, -1, -1);
    return ok && !reply.contains("flash:err");
}

void Bootloader::setBusy(bool busy)
{
    m_ui.pbLoadHex->setEnabled(!busy);
    m_ui.pbDefault->setEnabled(!busy && m_defaultExists);
    m_ui.pbFlash->setEnabled(!busy && m_imageLength > 0);
    m_ui.pbRestart->setEnabled(!busy);
}

void Bootloader::slot_pbLoadHex_clicked()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Spec path"), QString(),
                                                      QStringLiteral("Files (*.hex)"));
    loadHex(path);
}

void Bootloader::slot_pbDefault_clicked()
{
    loadHex(defaultImage);
}

void Bootloader::slot_pbFlash_clicked()
{
    const int total = m_imageLength;
    // Without data the run would send the end marker alone and mark an
    // application that is not there.
    if (total <= 0)
        return;
    setBusy(true);
    // The bar counts every line of the image, a short last block included, and
    // shows the blocks the controller took: full after a run that went
    // through, where it stopped after one that did not, and never a busy bar.
    const int blocks = (total + BlockSize - 1) / BlockSize;
    m_ui.progressBar->setMaximum(blocks);
    m_ui.progressBar->setValue(0);
    m_ui.pteLog->appendHtml(QStringLiteral("Flash..."));

    bool failed = false;
    for (int k = 0; k < blocks && !failed; ++k) {
        const int offset = BlockSize * k;
        const int length = qMin(BlockSize, total - offset);
        failed = !sendLine(flashLine(LoadAddress + quint32(offset), m_image + offset, length));
        if (failed) {
            m_ui.pteLog->appendHtml(QStringLiteral("<font color=red> Error</font>"));
            showWarning(QString(), QStringLiteral("Some error during sending appears"));
        } else {
            m_ui.progressBar->setValue(k + 1);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    m_endMarkerLine = endMarkerLine();
    if (!failed) {
        if (sendLine(m_endMarkerLine)) {
            m_ui.pteLog->appendHtml(QStringLiteral("Finished.\n Please restart MCU! it can take up to 10 seconds "));
        } else {
            showWarning(QString(), QStringLiteral("Some error during sending appears"));
            m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Flash failed: the end marker was not taken</font>"));
        }
    }
    setBusy(false);
}

void Bootloader::slot_pbRestart_clicked()
{
    setBusy(true);
    m_ui.pteLog->appendHtml(QStringLiteral("Restarting..."));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // "Done!" only when the controller answered after its reset.
    const bool connected = m_board && m_board->isLinkOpen();
    if (m_board && m_board->boardReset())
        m_ui.pteLog->appendHtml(QStringLiteral("Done!"));
    else if (connected)
        m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Restart failed: the controller did not answer</font>"));
    else
        m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Restart failed: no controller is connected</font>"));
    setBusy(false);
}
