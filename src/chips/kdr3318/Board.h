#pragma once
// The KDR3318 board window: the chip's two 16-bit SPI input words (SPI_IN_WR)
// and output words (SPI_OUT_WR), one per half-bridge group, the device enable
// pin, the group selection, the thermal-shutdown indicator and the
// controller's automatic resending of the SPI word.
#include <QString>
#include <QVariant>

#include "applet/Applet.h"
#include "register/Register.h"
#include "register/Variable.h"

namespace kdr3318 {

class Ui_Board;

// Program-wide: the controller's auto-resend of the SPI word.
extern Variable REPEAT_EN;
extern Variable REPEAT_PER;

class Board : public Applet
{
    Q_OBJECT
public:
    explicit Board(QWidget* parent = nullptr);
    ~Board() override;

    QVariant run(const QString& function, const QVariant& p1 = QVariant(),
                 const QVariant& p2 = QVariant(), const QVariant& p3 = QVariant(),
                 const QVariant& p4 = QVariant(), const QVariant& p5 = QVariant()) override;
    // Sends the enable pin ("ENABLECHIP") and the auto-resend command
    // ("REPEAT_EN"); "*" sends both. Other names send nothing.
    bool transfer(int mode, const QString& names) override;
    void onSuspend() override;
    void onResume() override;
    bool init() override;

    Variable ENABLECHIP;
    Variable HBSEL;
    Variable TSD;
    Register SPI_IN_WR;
    Register SPI_OUT_WR;
    Ui_Board* ui = nullptr;

public slots:
    void on_cbHBSELECT_currentIndexChanged(int arg1);
    void controlElementsProtection();
    void on_cb_repeatEN_clicked();

private:
    // The SPI input word of the selected group.
    quint32 selectedInputWord() const;
    bool writeRead();
    bool checkTsd();
};

} // namespace kdr3318
