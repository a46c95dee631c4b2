#pragma once
// The framed bootloader's "FIRMWARE Update" dialog. It speaks the boot
// program's byte protocol straight on the controller's COM port: frames of a
// command byte, a payload and a CRC-16, stuffed with DLE between SOH and EOT.
// It enters the bootloader, checks its identity, erases, programs the HEX
// file's records, compares the controller's CRC of the range with its own and
// starts the application when the window closes.
#include <QByteArray>
#include <QDialog>

#include "controller/HexImage.h"
#include "controller/Ui_Bootloader2.h"

class ControlBoard;
class QCloseEvent;
class SerialPort;

class Bootloader2 : public QDialog
{
    Q_OBJECT
public:
    enum Command : char { BootInfo = 1, Erase = 2, Program = 3, ReadCrc = 4, Jump = 5 };
    static constexpr int RecordsPerFrame = 11;
    // The largest image (5 MiB) in 16-byte records is about 15 MB of text.
    static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

    // The board is the program's controller link; it is not owned.
    explicit Bootloader2(ControlBoard* board, QWidget* parent = nullptr);
    ~Bootloader2() override;

    int execDialog();
    bool loadHexFile(const QString& path);

    static QByteArray buildFrame(char command, const QByteArray& payload);
    // De-frames a reply; true when a frame with a good CRC was seen. The
    // escape state carries over to the next call, as on the wire.
    static bool parseFrame(const QByteArray& raw, char* command, QByteArray* payload);

public slots:
    void loadCustomHex();
    void loadDefault();
    void startFlashMemory();
    void enableBootloader_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    bool startBootloader();
    bool checkBootInfo();
    void jumpToApplication();
    bool exchange(int timeout);
    static void delay(int ms);
    void openForOperation();
    void closeAfterOperation();
    void setBusy(bool busy);
    bool portIsOpen() const;

    HexImage m_loadedFile;
    bool m_connectedAtStart = false;
    SerialPort* m_port = nullptr;
    QByteArray m_frame;
    QByteArray m_reply;

    Ui_Bootloader2 m_ui;
    ControlBoard* m_board = nullptr;
    bool m_loaded = false;
    bool m_busy = false;
    bool m_closePending = false;
    bool m_pausedLink = false;
};
