/*
 * Drives the chip by two routes: writeRead passes one 16-bit half of the input register through
 * the SPI window, while transfer and checkTsd send their own commands to the controller. HBSEL is
 * the shared switch that decides which half is sent, where the reply is stored and which groups of
 * the form are enabled. init has to run first, because it gives the registers their fields and
 * HBSEL its start value. onResume sets chip enable and repeat to 0 and sends that before it
 * configures the SPI bus.
 */
#include "chips/kdr3318/Board.h"

#include <QByteArray>
#include <QDebug>
#include <QGroupBox>

#include "applet/FunctionHelp.h"
#include "chips/SpiRaw.h"
#include "chips/kdr3318/Ui_Board.h"
#include "controller/ControlBoard.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"
#include "shell/Globals.h"
#include "shell/MainApp.h"

namespace kdr3318 {

// These two live at namespace scope and so outlast the window. onResume sets REPEAT_EN back to 0
// but leaves REPEAT_PER alone, so a chosen period survives.
Variable REPEAT_EN(0, QStringLiteral("REPEAT_EN"),
                   QStringLiteral("Enable or Disable auto-SPI command resending in QXMCU"), 0, 1);
// Starts at 5 ms. The upper limit 65535 is FFFF, the largest value that fits the four digits
// transfer reserves for it.
Variable REPEAT_PER(5, QStringLiteral("REPEAT_PER"), QStringLiteral("SPI command resend period in [ms]"),
                    1, 65535);

namespace {

// The second member is the half: 0 for bits 15 to 0, 1 for bits 31 to 16. Bit positions follow
// from row order and field widths, so each half has to add up to 16 bits for selectedInputWord and
// writeRead to cut in the right place.
struct FieldRow
{
    const char* name;
    int add;
};

// The chip's input word of each group, bit 0 first.
const FieldRow inputFields[] = {
    {"OVLO0", 0},   {"HBCNF1", 0},  {"HBCNF2", 0},  {"HBCNF3", 0},  {"HBCNF4", 0},
    {"HBCNF5", 0},  {"HBCNF6", 0},  {"HBEN1", 0},   {"HBEN2", 0},   {"HBEN3", 0},
    {"HBEN4", 0},   {"HBEN5", 0},   {"HBEN6", 0},   {"ULDSC0", 0},  {"HBSEL0", 0},
    {"SRR0", 0},    {"OVLO1", 1},   {"HBCNF7", 1},  {"HBCNF8", 1},  {"HBCNF9", 1},
    {"HBCNF10", 1}, {"HBCNF11", 1}, {"HBCNF12", 1}, {"HBEN7", 1},   {"HBEN8", 1},
    {"HBEN9", 1},   {"HBEN10", 1},  {"HBEN11", 1},  {"HBEN12", 1},  {"ULDSC1", 1},
    {"HBSEL1", 1},  {"SRR1", 1},
};

// The chip's output word of each group, bit 0 first; the status fields are two bits wide.
const FieldRow outputFields[] = {
    {"TW0", 0},         {"HBST1[1:0]", 0},  {"HBST2[1:0]", 0},  {"HBST3[1:0]", 0},
    {"HBST4[1:0]", 0},  {"HBST5[1:0]", 0},  {"HBST6[1:0]", 0},  {"ULD0", 0},
    {"PSF0", 0},        {"OCS0", 0},        {"TW1", 1},         {"HBST7[1:0]", 1},
    {"HBST8[1:0]", 1},  {"HBST9[1:0]", 1},  {"HBST10[1:0]", 1}, {"HBST11[1:0]", 1},
    {"HBST12[1:0]", 1}, {"ULD1", 1},        {"PSF1", 1},        {"OCS1", 1},
};

// Builds one description string from a table. Names are padded to at least nine characters and
// keep at least one blank after them, which matters for long ones such as "HBST10[1:0]".
template <size_t N>
QString registerText(const char* name, const FieldRow (&fields)[N])
{
    QString text = QStringLiteral("@register=%1;").arg(QLatin1String(name));
    for (const FieldRow& f : fields) {
        const QString field = QLatin1String(f.name);
        text += QStringLiteral("@field=%1@value=0        @ADD=%2      @DATA=1;")
                    .arg(field.leftJustified(qMax(9, int(field.size()) + 1)))
                    .arg(f.add);
    }
    return text;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// An upper-case hexadecimal number padded on the left to its width (never cut).
QString hex(double value, int width)
{
    // The fraction is dropped and a negative value appears as 32-bit two's complement. hex(5, 4)
    // gives "0005", but hex(-1, 2) gives eight digits, so values have to be in range for the
    // fields of a command to keep their places.
    return QStringLiteral("%1").arg(quint32(qint32(value)), width, 16, QLatin1Char('0')).toUpper();
}

// Looked up anew for each use. The callers test the result for null before they use it.
ControlBoard* link()
{
    return MainApp::instance()->controlBoard();
}

} // namespace

Board::Board(QWidget* parent)
    : Applet(parent)
    , ui(new Ui_Board)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Board"));
}

Board::~Board()
{
    delete ui;
}

bool Board::init()
{
    // The field description has to be in place before the register is added to the window.
    SPI_IN_WR.setDescription(registerText("SPI_IN_WR", inputFields));
    addRegister(&SPI_IN_WR, -1, true);
    SPI_IN_WR.setUpdateMode(0);
    SPI_OUT_WR.setDescription(registerText("SPI_OUT_WR", outputFields));
    addRegister(&SPI_OUT_WR, -1, true);
    SPI_OUT_WR.setUpdateMode(0);

    ENABLECHIP.parseDescription(QStringLiteral("@variable=ENABLECHIP @value=0 @min=0 @max=1"));
    addVariable(&ENABLECHIP, true);
    HBSEL.parseDescription(QStringLiteral("@variable=HBSEL @value=0 @min=0 @max=1"));
    addVariable(&HBSEL, true);
    TSD.parseDescription(QStringLiteral("@variable=TSD @value=0 @min=0 @max=1"));
    addVariable(&TSD, true);
    addVariable(&REPEAT_EN, true);
    addVariable(&REPEAT_PER, true);

    // Comes after HBSEL has been given its start value 0, so the form opens with groups 6 to 1
    // enabled and 12 to 7 disabled.
    controlElementsProtection();
    slot_updateAllControls();

    if (Applet* spi = spiRawApplet) {
        // The SPI window's items are reached by name, so the names must match those of the variant
        // in force: "SPINCPHA" is the phase name of the default one. The clock value 1000 is in
        // kHz.
        const struct { const char* name; int value; } start[] = {
            {"SPINumber", 0}, {"SPIChannel", 0}, {"SPIFreq", 1000}, {"SPICPOL", 0},
            {"SPINCPHA", 0},  {"SPIDlyBct", 0},  {"SPIDlyBs", 0},
        };
        for (const auto& s : start) {
            QVariant v(s.value);
            spi->set(QLatin1String(s.name), v);
        }
    } else {
        qDebug().noquote() << "Board: no SPI raw-access window";
    }

    // The group and the TSD box show what was read. Mouse clicks pass through them, while the code
    // can still change what they show.
    ui->gb_Read->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->gb_Read->setFocusPolicy(Qt::NoFocus);
    ui->cbTSD->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->cbTSD->setFocusPolicy(Qt::NoFocus);
    return true;
}

void Board::controlElementsProtection()
{
    // The enable states are set in opposite pairs from one value, so the read and write groups of
    // the same half are enabled together and never those of both halves.
    const bool low = HBSEL.value() == 0;
    ui->gb_Write12to7->setEnabled(!low);
    ui->gb_Read12to7->setEnabled(!low);
    ui->gb_Read6to1->setEnabled(low);
    ui->gb_Write6to1->setEnabled(low);
}

void Board::on_cbHBSELECT_currentIndexChanged(int arg1)
{
    Q_UNUSED(arg1);
    // Only the user's choice counts; a refresh of the combo box by the
    // framework changes its index without the focus.
    if (!ui->cbHBSELECT->hasFocus())
        return;
    const int i = ui->cbHBSELECT->currentIndex();
    // Both halves carry a select bit, bit 14 and bit 30, and each becomes bit 14 of the word sent.
    // Writing both keeps the bit right whichever half goes out next.
    SPI_IN_WR.setValue(QStringLiteral("[HBSEL0]"), quint32(i));
    SPI_IN_WR.setValue(QStringLiteral("[HBSEL1]"), quint32(i));
    HBSEL.setValue(i);
    controlElementsProtection();
}

void Board::on_cb_repeatEN_clicked() {}

// HBSEL 0 picks the half with channels 1 to 6, any other value the half with channels 7 to 12.
// transfer and writeRead both use it, so a repeated command and a single one carry the same word.
quint32 Board::selectedInputWord() const
{
    return HBSEL.value() != 0 ? SPI_IN_WR.bits(31, 16) : SPI_IN_WR.bits(15, 0);
}

bool Board::transfer(int mode, const QString& names)
{
    Q_UNUSED(mode);
    // "*" sends both commands, chip enable first. A name other than the two tested here sends
    // nothing. The result is true in each case, also without a controller, so it does not confirm
    // that anything arrived.
    const bool all = names == QLatin1String("*");
    if (all || names == QLatin1String("ENABLECHIP")) {
        const QString command = QStringLiteral("set DIO10=%1").arg(QString::number(ENABLECHIP.value(), 'g', 6));
        if (ControlBoard* board = link())
            board->request(command.toUtf8(), nullptr, -1, -1);
        qDebug().noquote() << quoted(command);
    }
    if (all || names == QLatin1String("REPEAT_EN")) {
        // The period goes out only as part of this command, so its field is locked while the
        // repeat is on: a change made then would not reach the controller.
        ui->le_repeatPer->setEnabled(REPEAT_EN.value() != 1);
        // With repeat on, a period of 5 ms and the word 4001 this gives 01, 05, 0005, 02 and 4001,
        // joined to "01050005024001". The widths are fixed, so each part is found by its position.
        const QString data = hex(REPEAT_EN.value(), 2) + QStringLiteral("05") + hex(REPEAT_PER.value(), 4)
                             + QStringLiteral("02") + hex(selectedInputWord(), 4);
        qDebug().noquote() << "data" << quoted(data);
        // Without an SPI window both numbers stay 0 and the command addresses SPI0CS0.
        int n = 0;
        int c = 0;
        if (Applet* spi = spiRawApplet) {
            n = int(spi->get(QStringLiteral("SPINumber")).toDouble());
            c = int(spi->get(QStringLiteral("SPIChannel")).toDouble());
        }
        if (ControlBoard* board = link())
            board->set(QStringLiteral("KDR3317SPI%1CS%2RPT").arg(n).arg(c), data.toUtf8());
    }
    return true;
}

void Board::onSuspend() {}

void Board::onResume()
{
    // The stored values are cleared first, because transfer sends whatever the variables hold.
    // Resuming thus starts with the chip disabled and no repeat running, whatever was set before.
    ENABLECHIP.setValue(0);
    REPEAT_EN.setValue(0);
    // The hook runs before the window counts as active, so the writes above
    // refresh nothing by themselves: show what is about to be sent.
    slot_updateControls(QStringLiteral("ENABLECHIP"));
    slot_updateControls(QStringLiteral("REPEAT_EN"));
    transfer(2, QStringLiteral("*"));
    // The bus settings follow last, and without an SPI window this step is skipped.
    if (spiRawApplet)
        spiRawApplet->configure();
}

bool Board::writeRead()
{
    Applet* spi = spiRawApplet;
    if (!spiRawApplet)
        return false;
    QVariant word = QVariant(uint(selectedInputWord()));
    // transferData sends whatever SpiIn holds, so the word has to be stored there first. This
    // overwrites a word typed into the SPI window.
    spi->set(QStringLiteral("SpiIn[]"), word);
    const bool ok = spiRawApplet->transferData();
    // After a failure SPI_OUT_WR is left as it was, so it still shows the last good reply.
    if (!ok) {
        qDebug().noquote() << "Spi transfer error";
        // The SPI window has already shown the failure in the log window.
        emit signal_log(-1, QStringLiteral("SPI data transfer failed"));
        return false;
    }
    const quint32 r = spi->get(QStringLiteral("SpiOut[]")).toUInt();
    qDebug().noquote() << "RdData" << quoted(QString::number(r, 16));
    // The selection may have changed while the transfer waited for the controller.
    if (HBSEL.value() != 0)
        SPI_OUT_WR.setValue(31, 16, r & 0xFFFFu);
    else
        SPI_OUT_WR.setValue(15, 0, r & 0xFFFFu);
    return true;
}

// True means that the state was read, not that a shutdown is present; the state itself goes to TSD
// and the check box.
bool Board::checkTsd()
{
    ControlBoard* board = link();
    bool read = false;
    int state = 0;
    if (board) {
        board->set(QStringLiteral("DIO2DIR"), QByteArray("0"));
        board->set(QStringLiteral("DIO1DIR"), QByteArray("1"));
        // DIO33 is read only if this setting was accepted. The results of the two settings before
        // it are not looked at.
        if (board->set(QStringLiteral("DIO33DIR"), QByteArray("1"))) {
            QByteArray v;
            // Trimming removes line ends, so a reply of "1\r\n" reads as 1. An empty or
            // non-numeric reply leaves read false and counts as a failed read, not as state 0.
            if (board->get(QStringLiteral("DIO33"), &v))
                state = v.trimmed().toInt(&read, 10);
        }
    }
    if (read) {
        ui->cbTSD->setChecked(state != 0);
        TSD.setValue(state != 0 ? 1 : 0);
    } else {
        // An unknown state is not "no shutdown": the box keeps what it showed.
        emit signal_log(4, QStringLiteral("Thermal shutdown status could not be read"));
        qDebug().noquote() << "Thermal shutdown status could not be read";
    }
    // The bus settings are sent again whether or not the read succeeded, and their outcome does
    // not change the result returned.
    if (spiRawApplet)
        spiRawApplet->configure();
    return read;
}

QVariant Board::run(const QString& function, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                    const QVariant& p4, const QVariant& p5)
{
    Q_UNUSED(p1);
    Q_UNUSED(p2);
    Q_UNUSED(p3);
    Q_UNUSED(p4);
    Q_UNUSED(p5);

    // Each help entry is added just before its name is compared, so a call of "Update" adds one
    // entry, while an unknown name runs through to the end, adds the missing ones and returns
    // false. The contains tests keep repeated calls from allocating new objects.
    if (!functions.contains(QStringLiteral("Update")))
        functions.insert(QStringLiteral("Update"),
                         new FunctionHelp(this, QStringLiteral("Update"),
                                          QStringLiteral("This function updates hardware "),
                                          QStringLiteral("parameters"), QStringLiteral("return value")));
    if (function == QLatin1String("Update"))
        return QVariant(transfer(2, QStringLiteral("*")));

    if (!functions.contains(QStringLiteral("WriteRead")))
        functions.insert(QStringLiteral("WriteRead"),
                         new FunctionHelp(this, QStringLiteral("WriteRead"),
                                          QStringLiteral("Read and Write SPI data string"), QString(),
                                          QString()));
    // The result is writeRead's own success flag. The word read is not returned: a script finds it
    // in SPI_OUT_WR.
    if (function == QLatin1String("WriteRead"))
        return QVariant(writeRead());

    if (!functions.contains(QStringLiteral("CheckTSD")))
        functions.insert(QStringLiteral("CheckTSD"),
                         new FunctionHelp(this, QStringLiteral("CheckTSD"),
                                          QStringLiteral("Check Thermal Shutdown status"), QString(),
                                          QString()));
    if (function == QLatin1String("CheckTSD"))
        return QVariant(checkTsd());

    return QVariant(false);
}

} // namespace kdr3318
