#pragma once
// The "SPI Raw" window: the controller's SPI bus settings, the 16-bit word to
// write (SpiIn) and the word read back (SpiOut), the SPI configuration
// sequence and one 16-bit write-and-read. The board windows drive the chip
// through it (spiRawApplet).
#include <QString>
#include <QVariant>

#include "applet/Applet.h"

class Ui_SpiRaw;
class Register;
class Variable;

// What the two programs of the family do differently in this window. The
// program sets it (SpiRaw::setVariant) before the window is created.
struct SpiRawVariant
{
    // The clock-phase setting: item name, controller command part
    // ("set SPI%1CS%2<command>=%3"), debug label, form label and start value.
    QString phaseName = QStringLiteral("SPINCPHA");
    QString phaseCommand = QStringLiteral("NCPHA");
    QString phaseDebugLabel = QStringLiteral("Configure SPI NCPHA ");
    QString phaseLabel = QStringLiteral("SPI NCPHA");
    int phaseDefault = 0;
    // The clock frequency in kHz: start value, range and description.
    int freqDefault = 1000;
    int freqMinimum = 250;
    int freqMaximum = 24000;
    QString freqDescription = QStringLiteral("SPI Clk. Freq. kHz (250 kHz - 24 MHz)");
    // The "Data OUT" group ignores mouse and keyboard (the read-back word is
    // shown only).
    bool lockReadBack = true;
    // The form's group-box style sheet and bold push buttons.
    bool styled = true;
    int formHeight = 342;
    // "SPIConf" writes its closing debug line.
    bool confDebugLine = true;

    // The second program's window: the clock phase "SPICPHA" starting at 1,
    // the clock at 300 kHz within 1..10000, an editable read-back word, a
    // plain form.
    static SpiRawVariant kdr3317b();
};

class SpiRaw : public Applet
{
    Q_OBJECT
public:
    explicit SpiRaw(QWidget* parent = nullptr);
    ~SpiRaw() override;

    QVariant run(const QString& function, const QVariant& p1 = QVariant(),
                 const QVariant& p2 = QVariant(), const QVariant& p3 = QVariant(),
                 const QVariant& p4 = QVariant(), const QVariant& p5 = QVariant()) override;
    // Settings and words change the model only: nothing is sent.
    bool transfer(int mode, const QString& names) override;
    void onSuspend() override;
    void onResume() override;
    bool init() override;

    // Sends the seven configuration lines. True when every line was answered
    // without error.
    bool configure();
    // Sends only the clock frequency. True when the line was answered without error.
    bool setFrequency();
    // One 16-bit write of SpiIn and read into SpiOut; true when both controller
    // requests succeeded and the reply held a readable word.
    bool transferData();

    // The variant in force, and the one the next window and the program-wide
    // items take (renames, ranges and start values are applied at once).
    static const SpiRawVariant& variant();
    static void setVariant(const SpiRawVariant& variant);

    // The program-wide items (built before main, in this order).
    static Register& spiIn();
    static Register& spiOut();
    static Variable& spiFreq();
    static Variable& spiChannel();
    static Variable& spiNumber();
    static Variable& spiCpol();
    static Variable& spiPhase();
    static Variable& spiDlyBct();
    static Variable& spiDlyBs();

    Ui_SpiRaw* ui = nullptr;
};
