#include "controller/Bootloader2.h"

#include "controller/BootProtocol.h"
#include "controller/BootloaderHost.h"
#include "controller/ControlBoard.h"
#include "controller/RingBuffer.h"
#include "controller/SerialPort.h"
#include "platform/RegularFileReader.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

namespace {

// SOH and EOT bound a frame, and DLE marks the byte after it as data. CAN has no part in framing;
// startBootloader() sends it bare.
const char SOH = 0x01;
const char EOT = 0x04;
const char DLE = 0x10;
const char CAN = 0x18;

// The ":/" prefix names a Qt resource, so the file exists only if it was built into the program.
const QString defaultImage = QStringLiteral(":/project/firmware.hex");

// The de-framer's escape state: one for the program, kept from one reply to
// the next, as the byte stream it stands for is one.
bool frameEscape = false;

// Lowest byte first: 0x80050000 in 4 bytes goes out as 00 00 05 80. The value has 32 bits, so
// bytes must not exceed 4.
void appendLe(QByteArray* out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

// Board and port are borrowed. A null board is accepted and leaves the port null too, which is why
// later methods test both.
Bootloader2::Bootloader2(ControlBoard* board, QWidget* parent)
    : QDialog(parent)
    , m_board(board)
{
    buildUi();
    m_port = board ? board->port() : nullptr;
}

Bootloader2::~Bootloader2() = default;

void Bootloader2::buildUi()
{
    m_ui.setupUi(this);

    QAction* loadAction = new QAction(QStringLiteral("load *.hex file"), this);
    connect(loadAction, &QAction::triggered, this, &Bootloader2::loadCustomHex);
    m_ui.tbLoad->addAction(loadAction);
    // The last action added becomes the button's default: the built-in firmware if it exists,
    // otherwise the file dialog.
    QAction* last = loadAction;
    if (QFile::exists(defaultImage)) {
        QAction* defaultAction = new QAction(QStringLiteral("Use default FW"), this);
        connect(defaultAction, &QAction::triggered, this, &Bootloader2::loadDefault);
        m_ui.tbLoad->addAction(defaultAction);
        last = defaultAction;
    }
    m_ui.tbLoad->setDefaultAction(last);

    // Application-modal, so the user cannot work in other windows while this dialog has the port.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::WindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint));
    connect(m_ui.pbProgram, &QPushButton::clicked, this, &Bootloader2::startFlashMemory);
    connect(m_ui.pbEnter, &QPushButton::clicked, this, &Bootloader2::enableBootloader_clicked);
    m_ui.tbLoad->setFocus(Qt::OtherFocusReason);
}

bool Bootloader2::portIsOpen() const
{
    QMutexLocker lock(&linkMutex);
    return m_port && m_port->isOpen();
}

// Runs the dialog and restores the link thread afterwards. The state of the port at this moment is
// kept in m_connectedAtStart and decides for the whole run who opens and closes it.
int Bootloader2::execDialog()
{
    m_connectedAtStart = portIsOpen();
    if (m_connectedAtStart) {
        // The dialog reads the port itself: the link thread stays idle until it ends.
        if (m_board && !m_board->isPaused()) {
            m_board->setPaused(true);
            // Remembers that the pause was set here, so a pause that someone else had set before
            // is left in place at the end.
            m_pausedLink = true;
        }
        m_ui.cbPort->setEnabled(false);
        if (!startBootloader())
            m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Can't start bootloader</>"));
    } else {
        m_ui.cbPort->setEnabled(true);
        // Emptied first, so that running the dialog again does not list the ports twice.
        m_ui.cbPort->clear();
        if (m_board)
            m_ui.cbPort->addItems(m_board->portList(true));
    }
    const int result = exec();
    if (m_pausedLink) {
        m_board->setPaused(false);
        m_pausedLink = false;
    }
    return result;
}

// Does nothing when the link was already open at the start. Otherwise it opens the port chosen in
// the list, and closeAfterOperation() must follow.
void Bootloader2::openForOperation()
{
    if (m_connectedAtStart || !m_port)
        return;
    QMutexLocker lock(&linkMutex);
    m_port->open(m_ui.cbPort->currentText(), 115200);
}

void Bootloader2::closeAfterOperation()
{
    if (m_connectedAtStart || !m_port)
        return;
    QMutexLocker lock(&linkMutex);
    if (m_port->isOpen())
        m_port->close();
}

// Locking the load button also protects m_loadedFile, which startFlashMemory() reads while events
// are handled. Programming comes back only if a sound file is loaded.
void Bootloader2::setBusy(bool busy)
{
    m_busy = busy;
    m_ui.tbLoad->setEnabled(!busy);
    m_ui.pbEnter->setEnabled(!busy);
    m_ui.pbProgram->setEnabled(!busy && m_loaded);
}

void Bootloader2::loadCustomHex()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Spec path"), QString(),
                                                      QStringLiteral("Files (*.hex)"));
    loadHexFile(path);
}

void Bootloader2::loadDefault()
{
    loadHexFile(defaultImage);
}

bool Bootloader2::loadHexFile(const QString& path)
{
    // One arg() call for all parts: a "%2" in the path stays as it is.
    const QString shownPath = path.toHtmlEscaped();
    // Withdraws the permission to flash. That matters after parse(), when m_loadedFile no longer
    // holds the file accepted before.
    auto refuse = [&](const QString& line) {
        m_loaded = false;
        m_ui.pbProgram->setEnabled(false);
        m_ui.pteLog->appendHtml(line);
        return false;
    };
    // Only a regular file is read, and never more than the limit: a FIFO
    // would hold the dialog until a writer came, and /dev/zero never ends.
    QByteArray text;
    QString why;
    switch (RegularFileReader::read(path, MaxFileSize, &text, &why)) {
    case RegularFileReader::Read:
        break;
    // Returns before m_loadedFile is touched, so a file accepted earlier can still be programmed.
    case RegularFileReader::NotFound:
    case RegularFileReader::Failed:
        return false;
    case RegularFileReader::NotRegular:
    case RegularFileReader::TooLarge:
        return refuse(QStringLiteral("<font color=red>Not loaded :%1 %2</>").arg(shownPath, why));
    }
    m_loadedFile.parse(text);
    quint32 start = 0;
    quint32 length = 0;
    quint16 crc = 0;
    // A record whose count does not match its data: nothing of it is sent.
    if (!m_loadedFile.build(&start, &length, &crc))
        return refuse(QStringLiteral("<font color=red>Loaded :%1 Size of data in HEX is wrong</>").arg(shownPath));
    // Only a whole, sound file is flashed: a damaged record, a file cut short
    // or one with nothing for this flash would end in a success line over an
    // image that is not the file's.
    why.clear();
    // The first reason found is the one shown. A line that is no record counts only when the end
    // record is missing as well.
    if (m_loadedFile.badChecksumLine() > 0)
        why = QStringLiteral("record checksum wrong in line %1").arg(m_loadedFile.badChecksumLine());
    else if (!m_loadedFile.hasEndRecord() && m_loadedFile.unreadableLine() > 0)
        why = QStringLiteral("line %1 is no record").arg(m_loadedFile.unreadableLine());
    else if (!m_loadedFile.hasEndRecord())
        why = QStringLiteral("no end-of-file record");
    else if (!m_loadedFile.hasData())
        why = QStringLiteral("no data for 0x%1 to 0x%2")
                  .arg(QString::number(HexImage::ImageBase, 16), QString::number(HexImage::WindowEnd - 1, 16));
    if (!why.isEmpty())
        return refuse(QStringLiteral("<font color=red>Not loaded :%1 %2</>").arg(shownPath, why));
    m_ui.pteLog->appendHtml(QStringLiteral("<font color=green>Loaded :%1 Start:0x%2 Length:0x%3 crc=0x%4</>")
                                .arg(shownPath, QString::number(start, 16), QString::number(length, 16),
                                     QString::number(crc, 16)));
    m_loaded = true;
    m_ui.pbProgram->setEnabled(!m_busy);
    return true;
}

QByteArray Bootloader2::buildFrame(char command, const QByteArray& payload)
{
    if (command < BootInfo || command > Jump)
        return QByteArray();
    QByteArray body;
    body.reserve(payload.size() + 3);
    body.append(command);
    body.append(payload);
    const quint16 crc = BootProtocol::frameCrc(body);
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    QByteArray frame;
    frame.reserve(2 * body.size() + 2);
    frame.append(SOH);
    for (const char b : std::as_const(body)) {
        if (b == SOH || b == EOT || b == DLE)
            frame.append(DLE);
        frame.append(b);
    }
    frame.append(EOT);
    return frame;
}

bool Bootloader2::parseFrame(const QByteArray& raw, char* command, QByteArray* payload)
{
    QByteArray collected;
    collected.reserve(raw.size());
    bool valid = false;
    QByteArray frame;   // the collection at the last EOT whose CRC held
    for (const char b : raw) {
        if (!frameEscape && b == SOH) {
            collected.clear();
        } else if (!frameEscape && b == DLE) {
            frameEscape = true;
        } else if (!frameEscape && b == EOT) {
            if (collected.size() >= 2) {
                const QByteArray body = collected.left(collected.size() - 2);
                const quint16 crc = quint16(uchar(collected.at(collected.size() - 2)))
                    | quint16(uchar(collected.at(collected.size() - 1)) << 8);
                if (BootProtocol::frameCrc(body) == crc) {
                    valid = true;
                    frame = collected;
                }
            }
        } else {
            collected.append(b);
            frameEscape = false;
        }
    }
    if (valid) {
        // Command and payload come from the frame that passed its check, not
        // from stray bytes that followed it.
        if (command)
            *command = frame.isEmpty() ? char(0) : frame.at(0);
        if (payload && frame.size() > 3)
            *payload = frame.mid(1, frame.size() - 3);
    }
    return valid;
}

// Blocks the calling thread and handles no events meanwhile.
void Bootloader2::delay(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QThread::usleep(500);
}

// Sends m_frame and gathers the answer in m_reply; true means that some bytes came, not that they
// form a valid frame. A timeout of 0 sends without listening, so the result is then false.
bool Bootloader2::exchange(int timeout)
{
    if (!m_board)
        return false;
    BootloaderHost* host = BootloaderHost::instance();
    const bool mockup = host && host->currentPort() == QLatin1String("mockup");
    if (mockup)
        qDebug() << "TX:" << m_frame.toHex() << QStringLiteral("timeout:%1").arg(timeout);
    // Held for the whole exchange: whatever the link thread does, it takes no
    // byte of the reply from the port.
    QMutexLocker lock(&linkMutex);
    m_board->writeRaw(m_frame);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_reply.clear();
    // The timeout covers the wait for the first byte. After that the answer ends once about 100 ms
    // pass in silence, as each piece read restarts the clock. With a timeout of 200 and no answer,
    // the call takes about 300 ms.
    if (timeout > 0) {
        QElapsedTimer clock;
        clock.start();
        while (m_board->bytesAvailable() <= 0 && clock.elapsed() < timeout)
            QThread::usleep(200);
        clock.restart();
        while (clock.elapsed() <= 99) {
            if (m_board->bytesAvailable() > 0) {
                m_reply.append(m_board->readRaw());
                clock.restart();
            } else {
                QThread::usleep(200);
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (mockup && !m_reply.isEmpty())
        qDebug() << "RX:" << m_reply.toHex();
    return !m_reply.isEmpty();
}

// Sends five CAN bytes, then the pair AA 55 three times with 200 ms after each, and succeeds only
// if the boot information comes back as expected.
bool Bootloader2::startBootloader()
{
    m_ui.pteLog->appendHtml(QStringLiteral("<font color=blue>Starting bootloader...</>"));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_reply.clear();
    m_frame = QByteArray(5, CAN);
    exchange(0);
    m_frame = QByteArray("\xAA\x55", 2);
    for (int i = 0; i < 3; ++i) {
        exchange(0);
        delay(200);
    }
    // Discards what arrived during the wake-up. checkBootInfo() compares the whole reply, so one
    // leftover byte would make it fail.
    if (m_board)
        m_board->readRaw();
    if (!checkBootInfo())
        return false;
    m_ui.pteLog->clear();
    m_ui.pteLog->appendHtml(QStringLiteral("<font color=blue>Starting bootloader-ok!</>"));
    return true;
}

// Compares the raw bytes, escapes included, and so leaves the de-framer's escape state alone.
bool Bootloader2::checkBootInfo()
{
    m_frame = buildFrame(BootInfo, QByteArray());
    exchange(200);
    return m_reply == BootProtocol::bootInfoAnswer();
}

void Bootloader2::enableBootloader_clicked()
{
    if (m_busy)
        return;
    setBusy(true);
    openForOperation();
    if (!startBootloader())
        m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Can't start bootloader</>"));
    closeAfterOperation();
    // Must come before close(), because closeEvent() refuses to close while the busy flag is set.
    setBusy(false);
    if (m_closePending)
        close();
}

// Runs in a fixed order: boot information, erase, program, CRC. Without the right boot information
// nothing is erased.
void Bootloader2::startFlashMemory()
{
    // Without a file that built completely there is nothing sound to send.
    if (m_busy || !m_loaded)
        return;
    setBusy(true);
    if (BootloaderHost* host = BootloaderHost::instance())
        host->hideLogWindow();
    // A reference into m_loadedFile, so no other file may be parsed while the loop runs.
    const QList<QByteArray>& records = m_loadedFile.records();
    m_ui.progressBar->setMaximum(int(records.size()));
    m_ui.progressBar->setValue(0);
    openForOperation();

    if (!checkBootInfo()) {
        m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Not in bootloader mode</>"));
    } else {
        m_ui.pteLog->appendHtml(QStringLiteral("<font color=blue>Erasing...</>"));
        m_frame = buildFrame(Erase, QByteArray());
        // Allows up to five seconds for the first byte, by far the longest wait here.
        if (exchange(5000))
            parseFrame(m_reply, nullptr, nullptr);

        m_ui.pteLog->appendHtml(QStringLiteral("<font color=blue>Programming...</>"));
        for (int first = 0; first < records.size(); first += RecordsPerFrame) {
            // The last frame takes whatever records remain.
            const int end = qMin(int(records.size()), first + RecordsPerFrame);
            QByteArray payload;
            for (int i = first; i < end; ++i)
                payload.append(records.at(i));
            m_frame = buildFrame(Program, payload);
            bool ok = false;
            // Sends the same frame up to three times until a reply passes its CRC. With no replies
            // this gives up after about 0.9 s.
            for (int attempt = 0; attempt < 3 && !ok; ++attempt)
                ok = exchange(200) && parseFrame(m_reply, nullptr, nullptr);
            if (!ok) {
                m_ui.pteLog->appendHtml(QStringLiteral("<font color=blue>Oops something went wrong!</>"));
                break;
            }
            m_ui.progressBar->setValue(end);
            // Lets the progress bar repaint but holds back clicks and keys.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }

        quint32 start = 0;
        quint32 length = 0;
        quint16 crc = 0;
        bool answered = false;
        // Yields start, length and CRC of the image again; they make up the 10-byte payload of the
        // CRC request, 4 + 4 + 2.
        if (m_loadedFile.build(&start, &length, &crc)) {
            QByteArray payload;
            appendLe(&payload, start, 4);
            appendLe(&payload, length, 4);
            appendLe(&payload, crc, 2);
            m_frame = buildFrame(ReadCrc, payload);
            QByteArray answer;
            answered = exchange(100) && parseFrame(m_reply, nullptr, &answer);
            if (answered) {
                // Low byte first: an answer of 34 12 reads as 0x1234. A byte that is missing
                // counts as zero.
                int controllerCrc = 0;
                if (answer.size() >= 1)
                    controllerCrc = uchar(answer.at(0));
                if (answer.size() >= 2)
                    controllerCrc |= uchar(answer.at(1)) << 8;
                if (controllerCrc == m_loadedFile.crc())
                    m_ui.pteLog->appendHtml(QStringLiteral("<font color=green>Verified-success</>"));
                else
                    m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>CRC fail</>"));
            }
        }
        // Without the controller's CRC nothing is verified: the run ends as a failure.
        if (!answered)
            m_ui.pteLog->appendHtml(QStringLiteral("<font color=red>Verify failed: no CRC answer</>"));
    }
    closeAfterOperation();
    setBusy(false);
    if (m_closePending)
        close();
}

// Sends the command without waiting for a reply, opening the port for it if this dialog manages
// the port.
void Bootloader2::jumpToApplication()
{
    openForOperation();
    m_frame = buildFrame(Jump, QByteArray());
    exchange(0);
    closeAfterOperation();
}

// Ends the session: the jump command goes out first, while the port can still be used, and then
// the port is closed even if it was open before the dialog began.
void Bootloader2::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        // A run in progress ends first; the window closes when it is done.
        m_closePending = true;
        event->ignore();
        return;
    }
    m_closePending = false;
    jumpToApplication();
    {
        // The inner block releases the mutex before the base class handles the event.
        QMutexLocker lock(&linkMutex);
        if (m_port && m_port->isOpen())
            m_port->close();
    }
    QDialog::closeEvent(event);
}
