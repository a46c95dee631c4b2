/*
 * Models the chip's two registers as text descriptions built from the field tables. registerText
 * turns a table into one description string, and init hands the strings to the registers before it
 * adds them to the window. run offers "Update", which ends in a transfer that sends nothing and
 * reports false.
 */
#include "chips/kdr3317b/Board.h"

#include "applet/FunctionHelp.h"
#include "chips/kdr3317b/Ui_Board.h"

namespace kdr3317b {

namespace {

// A row does not store its bit position: it follows from the order of the rows and their widths.
// Inserting, removing or widening a row therefore moves the fields after it.
struct FieldRow
{
    const char* name;   // with a bit range "[h:l]" for a wider field
    int add;            // the half: 0 the first, 1 the second
    int data;           // 0 for the reserved fields
};

// The input word, bit 0 first: two halves of 16 bits.
const FieldRow inputFields[] = {
    {"OVLO", 0, 1},    {"HBCNF1", 0, 1},  {"HBCNF2", 0, 1},   {"HBCNF3", 0, 1},  {"HBCNF4", 0, 1},
    {"HBCNF5", 0, 1},  {"HBCNF6", 0, 1},  {"HBEN1", 0, 1},    {"HBEN2", 0, 1},   {"HBEN3", 0, 1},
    {"HBEN4", 0, 1},   {"HBEN5", 0, 1},   {"HBEN6", 0, 1},    {"ULDSC0", 0, 1},  {"HBSEL", 0, 1},
    {"SRR0", 0, 1},    {"OVLO", 1, 1},    {"HBCNF7", 1, 1},   {"HBCNF8", 1, 1},  {"HBCNF9", 1, 1},
    {"HBCNF10", 1, 1}, {"NA2[1:0]", 1, 0}, {"HBEN7", 1, 1},   {"HBEN8", 1, 1},   {"HBEN9", 1, 1},
    {"HBEN10", 1, 1},  {"NA1[1:0]", 1, 0}, {"ULDSC1", 1, 1},  {"HBSEL", 1, 1},   {"SRR1", 1, 1},
};

// The output word, bit 0 first: two halves of 17 bits, so the second half's
// last two bits lie beyond the 32 bits of a whole-register value.
const FieldRow outputFields[] = {
    {"TW", 0, 1},          {"HBST1[1:0]", 0, 1},  {"HBST2[1:0]", 0, 1}, {"HBST3[1:0]", 0, 1},
    {"HBST4[1:0]", 0, 1},  {"HBST5[1:0]", 0, 1},  {"HBST6[1:0]", 0, 1}, {"ULD0", 0, 1},
    {"PSF", 0, 1},         {"OCS0", 0, 1},        {"TSD", 0, 1},        {"TW", 1, 1},
    {"HBST7[1:0]", 1, 1},  {"HBST8[1:0]", 1, 1},  {"HBST9[1:0]", 1, 1}, {"HBST10[1:0]", 1, 1},
    {"NA1[3:0]", 1, 0},    {"ULD1", 1, 1},        {"PSF", 1, 1},        {"OCS1", 1, 1},
    {"TSD", 1, 1},
};

// N is deduced from the table, so the loop covers a table of any length without a separate count.
template <size_t N>
QString registerText(const char* name, const FieldRow (&fields)[N])
{
    QString text = QStringLiteral("@register=%1;").arg(QLatin1String(name));
    for (const FieldRow& f : fields) {
        const QString field = QLatin1String(f.name);
        // Names are padded to nine characters, or to one more than their length if that is longer,
        // so a blank always follows the name. "OVLO" gets five blanks, and "HBST10[1:0]" with its
        // 11 characters gets one.
        text += QStringLiteral("@field=%1@value=0        @ADD=%2      @DATA=%3;")
                    .arg(field.leftJustified(qMax(9, int(field.size()) + 1)))
                    .arg(f.add)
                    .arg(f.data);
    }
    return text;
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

QString Board::inputDescription()
{
    return registerText("SPI_IN_WR", inputFields);
}

QString Board::outputDescription()
{
    return registerText("SPI_OUT_WR", outputFields);
}

bool Board::init()
{
    // The description comes first, so the register has its fields by the time it is added to the
    // window.
    SPI_IN_WR.setDescription(inputDescription());
    addRegister(&SPI_IN_WR, -1, true);
    SPI_IN_WR.setUpdateMode(0);
    SPI_OUT_WR.setDescription(outputDescription());
    addRegister(&SPI_OUT_WR, -1, true);
    SPI_OUT_WR.setUpdateMode(0);
    return true;
}

QVariant Board::run(const QString& function, const QVariant&, const QVariant&, const QVariant&,
                    const QVariant&, const QVariant&)
{
    const QString update = QStringLiteral("Update");
    // The entry is created on the first call of run, whatever function was asked for. The test
    // keeps later calls from allocating another help object and replacing the first.
    if (!functions.contains(update))
        functions.insert(update, new FunctionHelp(this, update, QStringLiteral("This function updates hardware "),
                                                  QStringLiteral("parameters"), QStringLiteral("return value")));
    if (function == update)
        return QVariant(transfer(2, QStringLiteral("*")));
    return QVariant(false);
}

bool Board::transfer(int, const QString&)
{
    return false;
}

} // namespace kdr3317b
