/*
 * Turns the shared SPI settings into text commands for the ControlBoard and stores the word read
 * back. run() picks a command by name and leads to transferData(), setFrequency() or configure(),
 * which take their input from one file-wide set of registers and variables, so two windows would
 * work on the same values. The variant is file-wide too: setVariant() has to run before init(),
 * which reads lockReadBack once, while configure() reads the phase command afresh at each call.
 */
#include "chips/SpiRaw.h"

#include <QDebug>

#include "applet/FunctionHelp.h"
#include "chips/Ui_SpiRaw.h"
#include "register/Register.h"
#include "register/Variable.h"

#include <QGroupBox>

#include "controller/ControlBoard.h"
#include "shell/MainApp.h"

namespace {

// The program-wide SPI items, built before main in this order and destroyed
// at exit in the reverse order.
struct SpiVariables
{
    Register SpiIn{16, QStringLiteral("SpiIn"), Register::SameNameAllowed | Register::KeepDescription};
    Register SpiOut{16, QStringLiteral("SpiOut"), Register::SameNameAllowed | Register::KeepDescription};
    Variable SPIFreq{1000, QStringLiteral("SPIFreq"),
                     QStringLiteral("SPI Clk. Freq. kHz (250 kHz - 24 MHz)"), 250, 24000};
    Variable SPIChannel{0, QStringLiteral("SPIChannel"), QStringLiteral("SPI channel"), 0, 15};
    Variable SPINumber{0, QStringLiteral("SPINumber"), QStringLiteral("SPI number"), 0, 2};
    Variable SPICPOL{0, QStringLiteral("SPICPOL"),
                     QStringLiteral("SPI clock polarity (0=falling edge, 1=rising edge)"), 0, 1};
    Variable SPINCPHA{0, QStringLiteral("SPINCPHA"),
                      QStringLiteral("SPI clock phase (0=leading edge, 1=trailing edge)"), 0, 1};
    Variable SPIDlyBct{0, QStringLiteral("SPIDlyBct"), QStringLiteral("SPI delay between transfers"),
                       0, 999999999};
    Variable SPIDlyBs{0, QStringLiteral("SPIDlyBs"),
                      QStringLiteral("SPI delay between CS and transmission"), 0, 999999999};
};

SpiVariables spiVariables;
SpiRawVariant currentVariant;

// A command number: the value truncated toward zero to a 32-bit integer.
QString number(double value)
{
    // The fraction is dropped: 300.9 gives 300 and -1.5 gives -1. A double outside the qint32
    // range has no defined result here; the largest initial limits, 999999999 for a delay and
    // 24000 * 1000 for the speed, both fit.
    return QString::number(qint32(value));
}

QString quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// Fetched anew for each command rather than kept; callers test the result for null before using
// it.
ControlBoard* link()
{
    return MainApp::instance()->controlBoard();
}

// One configuration line; true when the controller answered it without error.
bool sendLine(const QString& command, const QString& debugLabel)
{
    bool ok = false;
    if (ControlBoard* board = link())
        ok = board->request(command.toUtf8(), nullptr, -1, -1);
    // Logged in every case, also without a board, so the line tells what was to be sent and not
    // that it was answered.
    qDebug().noquote() << debugLabel << quoted(command);
    return ok;
}

} // namespace

SpiRaw::SpiRaw(QWidget* parent)
    : Applet(parent)
    , ui(new Ui_SpiRaw)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("SPI Raw"));
    fixedWidth = true;
    fixedHeight = true;
}

SpiRaw::~SpiRaw()
{
    delete ui;
}

SpiRawVariant SpiRawVariant::kdr3317b()
{
    SpiRawVariant v;
    v.phaseName = QStringLiteral("SPICPHA");
    // phaseName is what the variable is called, phaseCommand the word configure() sends. With the
    // default phase below, and number and channel at 0, the line becomes set SPI0CS0CPHA=1.
    v.phaseCommand = QStringLiteral("CPHA");
    v.phaseDebugLabel = QStringLiteral("Configure SPI CPHA ");
    v.phaseLabel = QStringLiteral("SPI CPHA");
    v.phaseDefault = 1;
    v.freqDefault = 300;
    v.freqMinimum = 1;
    v.freqMaximum = 10000;
    v.freqDescription = QStringLiteral("SPI Clk. Freq. kHz");
    v.lockReadBack = false;
    v.styled = false;
    v.formHeight = 339;
    v.confDebugLine = false;
    return v;
}

const SpiRawVariant& SpiRaw::variant()
{
    return currentVariant;
}

void SpiRaw::setVariant(const SpiRawVariant& v)
{
    currentVariant = v;
    // The member stays SPINCPHA while the name it carries follows the variant, so spiPhase()
    // returns the same item under either name.
    Variable& phase = spiVariables.SPINCPHA;
    phase.setName(v.phaseName);
    phase.setValue(v.phaseDefault);
    Variable& freq = spiVariables.SPIFreq;
    // The range goes first, so the default is set under the limits it belongs to.
    freq.setRange(v.freqMinimum, v.freqMaximum);
    freq.setDescription(v.freqDescription);
    freq.setValue(v.freqDefault);
}

Register& SpiRaw::spiIn() { return spiVariables.SpiIn; }
Register& SpiRaw::spiOut() { return spiVariables.SpiOut; }
Variable& SpiRaw::spiFreq() { return spiVariables.SPIFreq; }
Variable& SpiRaw::spiChannel() { return spiVariables.SPIChannel; }
Variable& SpiRaw::spiNumber() { return spiVariables.SPINumber; }
Variable& SpiRaw::spiCpol() { return spiVariables.SPICPOL; }
Variable& SpiRaw::spiPhase() { return spiVariables.SPINCPHA; }
Variable& SpiRaw::spiDlyBct() { return spiVariables.SPIDlyBct; }
Variable& SpiRaw::spiDlyBs() { return spiVariables.SPIDlyBs; }

// Hands over the addresses of the file-wide items, which outlive the window; the controls are
// updated once all nine have been added.
bool SpiRaw::init()
{
    SpiVariables& s = spiVariables;
    addRegister(&s.SpiIn, -1, true);
    addRegister(&s.SpiOut, -1, true);
    addVariable(&s.SPIFreq, true);
    addVariable(&s.SPIChannel, true);
    addVariable(&s.SPINumber, true);
    addVariable(&s.SPICPOL, true);
    addVariable(&s.SPINCPHA, true);
    addVariable(&s.SPIDlyBct, true);
    addVariable(&s.SPIDlyBs, true);
    slot_updateAllControls();
    if (currentVariant.lockReadBack && ui->grOut) {
        // The read-back word is shown, never edited.
        ui->grOut->setAttribute(Qt::WA_TransparentForMouseEvents);
        ui->grOut->setFocusPolicy(Qt::NoFocus);
    }
    return true;
}

QVariant SpiRaw::run(const QString& function, const QVariant& p1, const QVariant& p2,
                     const QVariant& p3, const QVariant& p4, const QVariant& p5)
{
    // The arguments are ignored, because each function takes its input from the shared variables.
    Q_UNUSED(p1);
    Q_UNUSED(p2);
    Q_UNUSED(p3);
    Q_UNUSED(p4);
    Q_UNUSED(p5);

    // Help entries are made on the way to the match: a call of Transfer adds only its own, while
    // an unknown name passes all three, adds them and ends in false. The contains() test keeps
    // repeated calls from making a second FunctionHelp for a name.
    auto entry = [this](const QString& name, const QString& description) {
        if (!functions.contains(name))
            functions.insert(name, new FunctionHelp(this, name, description, QString(), QString()));
    };

    entry(QStringLiteral("Transfer"), QStringLiteral("SPI Write and Read"));
    if (function == QLatin1String("Transfer")) {
        const bool ok = transferData();
        // Comes after the transfer has run, so in the log it follows the lines of transferData().
        qDebug().noquote() << "Enter Transfer";
        return QVariant(ok);
    }
    entry(QStringLiteral("setSPIFreq"), QStringLiteral("Sets SPI frequency"));
    if (function == QLatin1String("setSPIFreq"))
        return QVariant(setFrequency());
    entry(QStringLiteral("SPIConf"), QStringLiteral("Configures SPI"));
    if (function == QLatin1String("SPIConf")) {
        const bool ok = configure();
        if (currentVariant.confDebugLine)
            qDebug().noquote() << "SPIConf";
        return QVariant(ok);
    }
    return QVariant(false);
}

// Sends nothing and reports success for whatever is passed; the SPI exchange itself is
// transferData(), reached through run().
bool SpiRaw::transfer(int mode, const QString& names)
{
    Q_UNUSED(mode);
    Q_UNUSED(names);
    return true;
}

void SpiRaw::onSuspend() {}

void SpiRaw::onResume() {}

bool SpiRaw::setFrequency()
{
    const SpiVariables& s = spiVariables;
    // SPIFreq is in kHz and the command carries a thousand times that. The product is formed
    // before the fraction is dropped, so 300 sends 300000 and 1.5 sends 1500.
    const QString command = QStringLiteral("set SPI%1CS%2SPEED=%3")
                                .arg(number(s.SPINumber.value()), number(s.SPIChannel.value()),
                                     number(s.SPIFreq.value() * 1000));
    return sendLine(command, QStringLiteral("Sets SPI frequency to "));
}

bool SpiRaw::configure()
{
    const SpiVariables& s = spiVariables;
    bool ok = true;
    // Every line is sent whatever happened to the one before it; each reads the
    // values of the moment it is built.
    auto line = [&s](const QString& pattern, const QString& value) {
        // The two-argument arg() fills %1 and %2 together and leaves %3 for the second step. A
        // null value marks a pattern that has no %3, so that step is skipped.
        QString text = pattern.arg(number(s.SPINumber.value()), number(s.SPIChannel.value()));
        if (!value.isNull())
            text = text.arg(value);
        return text;
    };
    // With &= the right side is called even when ok is already false, whereas && would skip the
    // remaining lines. The result is true only if all seven lines succeeded.
    ok &= sendLine(QStringLiteral("set SPI%1CONF").arg(number(s.SPINumber.value())),
                   QStringLiteral("Configure SPI "));
    ok &= sendLine(line(QStringLiteral("set SPI%1CS%2CONF"), QString()),
                   QStringLiteral("Configure SPI CS conf"));
    ok &= setFrequency();
    ok &= sendLine(line(QStringLiteral("set SPI%1CS%2CPOL=%3"), number(s.SPICPOL.value())),
                   QStringLiteral("Configure SPI CPOL "));
    // The phase command is joined into the pattern before the placeholders are filled, so it must
    // not contain a percent sign followed by a digit.
    ok &= sendLine(line(QStringLiteral("set SPI%1CS%2") + currentVariant.phaseCommand
                            + QStringLiteral("=%3"),
                        number(s.SPINCPHA.value())),
                   currentVariant.phaseDebugLabel);
    ok &= sendLine(line(QStringLiteral("set SPI%1CS%2DLYBS=%3"), number(s.SPIDlyBs.value())),
                   QStringLiteral("Configure SPI DLY BS "));
    ok &= sendLine(line(QStringLiteral("set SPI%1CS%2DLYBCT=%3"), number(s.SPIDlyBct.value())),
                   QStringLiteral("Configure SPI DLY BCT "));
    return ok;
}

bool SpiRaw::transferData()
{
    SpiVariables& s = spiVariables;
    // Each byte is padded to two hexadecimal digits so that the word always takes four: 0x1A05
    // gives 021a05, and without the padding the low byte would shrink to a single 5.
    const QString data = QStringLiteral("02%1%2")
                             .arg(s.SpiIn.bits(15, 8), 2, 16, QLatin1Char('0'))
                             .arg(s.SpiIn.bits(7, 0), 2, 16, QLatin1Char('0'));
    const QString name = QStringLiteral("SPI%1CS%2DATA")
                             .arg(number(s.SPINumber.value()), number(s.SPIChannel.value()));
    // Stays false without a board, after a failed write or read, and for an unreadable reply, so
    // all of these reach the one report at the end.
    bool ok = false;
    ControlBoard* board = link();
    const bool written = board && board->set(name, data.toUtf8());
    // Logged whether or not the write succeeded; only written decides if a read is tried.
    qDebug().noquote() << "Written data to device" << quoted(data);
    if (written) {
        QByteArray value;
        if (board->get(name, &value)) {
            // The word follows a two-character prefix; a reply that does not
            // hold a hexadecimal word is a failed read.
            const QString digits = QString::fromLatin1(value.mid(2)).trimmed();
            bool readable = false;
            const qulonglong word = digits.toULongLong(&readable, 16);
            // The number parser accepts a leading plus, so a reply such as +1a has to be refused
            // separately. A reply of two characters or fewer leaves no digits and is already
            // unreadable.
            if (readable && !digits.startsWith(QLatin1Char('+')) && !digits.startsWith(QLatin1Char('-'))) {
                // Keeps the low 16 bits, the width of SpiOut, and passes them on as decimal text:
                // a reply of 021a05 gives 6661, and digits 12345 would be cut to 0x2345.
                QVariant text(QString::number(word & 0xFFFFu));
                set(QStringLiteral("SpiOut[]"), text);
                ok = true;
            }
        }
    }
    if (!ok) {
        // The user must see this: the window has no other sign of a failed transfer.
        emit signal_log(4, QStringLiteral("SPI data transfer failed"));
        qDebug().noquote() << "SPI data transfer failed";
    }
    return ok;
}
