#pragma once
// The "FIRMWARE Update" dialog: reads an Intel-HEX file into an image, sends
// it to the controller as "set flash=" lines (one 256-byte block a line, with
// its address, CRC-32 and length), closes the transfer with the end-marker
// line and lets the user reset the controller, which starts the new firmware.
#include <QByteArray>
#include <QDialog>

#include "controller/Ui_Bootloader.h"

class ControlBoard;
class QCloseEvent;

class Bootloader : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BlockSize = 256;
    static constexpr quint32 LoadAddress = 0x80050000u;
    static constexpr quint32 EndMarkerAddress = 0x8007FFFCu;
    static constexpr int ImageCapacity = 200000;
    // A HEX file of the largest image with one data byte a record is about
    // 3 MB; anything far beyond that is not a firmware of this controller.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;

    // The board is the program's controller link; it is not owned.
    explicit Bootloader(ControlBoard* board, QWidget* parent = nullptr);
    ~Bootloader() override;

    // Reads an Intel-HEX file into the image, erased first, with offset 0 at
    // the file's lowest data address; true when the file could be opened.
    bool loadHex(const QString& path);

    // The CRC-32 of a block: polynomial 0x04C11DB7 dividing the data itself,
    // most significant bit first, register from 0, nothing appended, no final XOR.
    static quint32 blockCrc(const uchar* data, int length);
    // "set flash=" with address, CRC, length and data in lower-case hex, then CR.
    static QByteArray flashLine(quint32 address, const uchar* data, int length);
    // The closing line: the end marker at 0x8007FFFC, its address written "8007fffC".
    static QByteArray endMarkerLine();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slot_pbLoadHex_clicked();
    void slot_pbFlash_clicked();
    void slot_pbDefault_clicked();
    void slot_pbRestart_clicked();

private:
    void buildUi();
    bool sendLine(const QByteArray& line);
    void setBusy(bool busy);
    void showWarning(const QString& title, const QString& text);

    QByteArray m_endMarkerLine;
    uchar m_image[ImageCapacity];
    QByteArray m_fileText;
    int m_imageLength = 0;

    Ui_Bootloader m_ui;
    ControlBoard* m_board = nullptr;
    bool m_defaultExists = false;
};
