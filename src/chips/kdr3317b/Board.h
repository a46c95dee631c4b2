#pragma once
// The KDR3317B board window: the chip's 32-bit input word (SPI_IN_WR) and
// 34-bit output word (SPI_OUT_WR), each two halves that share field names,
// and the script function "Update". The window has no widgets and never talks
// to the controller: the registers are a model for scripts and workspaces;
// the chip is driven through the SPI raw-access window.
#include <QString>
#include <QVariant>

#include "applet/Applet.h"
#include "register/Register.h"

namespace kdr3317b {

class Ui_Board;

class Board : public Applet
{
    Q_OBJECT
public:
    explicit Board(QWidget* parent = nullptr);
    ~Board() override;

    // Adds "Update" to the function table when it is missing; "Update" gives
    // the (always false) result of transfer, every other name false.
    QVariant run(const QString& function, const QVariant& p1 = QVariant(),
                 const QVariant& p2 = QVariant(), const QVariant& p3 = QVariant(),
                 const QVariant& p4 = QVariant(), const QVariant& p5 = QVariant()) override;
    // Sends nothing, whatever the mode and names.
    bool transfer(int mode, const QString& names) override;
    bool init() override;

    // The description texts init builds the registers from.
    static QString inputDescription();
    static QString outputDescription();

    Register unusedFirst;
    Register unusedSecond;
    Register SPI_IN_WR;
    Register SPI_OUT_WR;
    Ui_Board* ui = nullptr;
};

} // namespace kdr3317b
