// The two chip forms: every bound widget's class, object name and accessible
// name, the texts, the combo item orders, the layout, and what the windows
// make of the forms once they are set up.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QSpacerItem>
#include <QTest>

#include <functional>

#include "applet/AppletItem.h"
#include "applet/UniversalControl.h"
#include "chips/SpiRaw.h"
#include "chips/Ui_SpiRaw.h"
#include "chips/kdr3318/Board.h"
#include "chips/kdr3318/Ui_Board.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"
#include "register/Register.h"
#include "register/Variable.h"
#include "shell/Globals.h"

using kdr3318::Board;
using kdr3318::REPEAT_PER;
using kdr3318::Ui_Board;

namespace {

// The position of a widget in its grid layout.
bool gridCell(QWidget* w, int* row, int* column, int* rowSpan, int* columnSpan)
{
    // A widget without a parent cannot sit in a layout, so it is reported as not found and the
    // output arguments stay untouched.
    QWidget* parent = w->parentWidget();
    if (!parent)
        return false;
    // The search is recursive, so it also finds grids nested inside other layouts of the same
    // parent. A group box can hold several grids, and taking just the parent's top layout would
    // miss the inner ones.
    const QList<QGridLayout*> grids = parent->findChildren<QGridLayout*>();
    for (QGridLayout* grid : grids) {
        // indexOf looks at the direct items of one grid and gives -1 when the widget is not among
        // them. The first grid that knows the widget is the right one, since a widget belongs to
        // one layout at a time.
        const int index = grid->indexOf(w);
        if (index >= 0) {
            grid->getItemPosition(index, row, column, rowSpan, columnSpan);
            return true;
        }
    }
    // The widget lies in some other kind of layout, such as a box layout. Callers wrap the call in
    // QVERIFY, so this ends the test instead of comparing stale positions.
    return false;
}

// Returns the item texts in index order, so comparing the result with a list checks the texts,
// their order and their count in one step. A combo without items gives an empty list.
QStringList comboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Fills the data table of the test function that is about to run, so it has to be called from a
// _data slot. Each row streams its values in the order of the three columns: object name, class
// name with namespace, accessible name. The accessible name is the binding name of the widget. The
// table has 44 rows: 28 for the spelled-out and output-side singles and the input bits, 16 for the
// output bits.
void addSpiRawWidgets()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("accessible");
    const QString le = QStringLiteral("CustomControls::LineEdit");
    const QString cb = QStringLiteral("CustomControls::CheckBox");
    const QString pb = QStringLiteral("CustomControls::PushButton");
    QTest::newRow("leSPIFreq") << "leSPIFreq" << le << "SPIFreq";
    QTest::newRow("pbSspiRaw_setSPIFreq") << "pbSspiRaw_setSPIFreq" << pb << "setSPIFreq()";
    QTest::newRow("leSPINumber") << "leSPINumber" << le << "SPINumber";
    // The numbered leSPIChannel fields do not tell from their names which item they show. The rows
    // pin the pairing: _2 is SPICPOL, _3 is SPINCPHA, _4 is SPIDlyBs and _5 is SPIDlyBct.
    QTest::newRow("leSPIChannel_2") << "leSPIChannel_2" << le << "SPICPOL";
    QTest::newRow("leSPIChannel_4") << "leSPIChannel_4" << le << "SPIDlyBs";
    QTest::newRow("leSPIChannel") << "leSPIChannel" << le << "SPIChannel";
    QTest::newRow("leSPIChannel_3") << "leSPIChannel_3" << le << "SPINCPHA";
    QTest::newRow("leSPIChannel_5") << "leSPIChannel_5" << le << "SPIDlyBct";
    QTest::newRow("pbTransfer_2") << "pbTransfer_2" << pb << "SPIConf()";
    QTest::newRow("leSpiIn_15_0") << "leSpiIn_15_0" << le << "SpiIn[15:0]";
    // Bit 15 has an object name with a different spelling from the other input bits, so it gets
    // its own row and the loop below starts at 14. Its binding name follows the common pattern.
    QTest::newRow("cbSspiIn_15") << "cbSspiIn_15" << cb << "SpiIn[15]";
    for (int bit = 14; bit >= 0; --bit) {
        const QString name = QStringLiteral("cbSpiIn_%1").arg(bit);
        // The row tag may come from a temporary string because newRow keeps its own copy of it.
        QTest::newRow(qPrintable(name)) << name << cb << QStringLiteral("SpiIn[%1]").arg(bit);
    }
    QTest::newRow("pbTransfer") << "pbTransfer" << pb << "Transfer()";
    QTest::newRow("leSpiOut_15_0") << "leSpiOut_15_0" << le << "SpiOut[15:0]";
    for (int bit = 15; bit >= 0; --bit) {
        const QString name = QStringLiteral("cbSpiOut_%1").arg(bit);
        QTest::newRow(qPrintable(name)) << name << cb << QStringLiteral("SpiOut[%1]").arg(bit);
    }
}

// Same three columns as for the SPI form, 57 rows in all. Two of them are push buttons bound to
// functions; the other 55 are bound to values, the number that boardCounts finds again in the
// form.
void addBoardWidgets()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("accessible");
    const QString le = QStringLiteral("CustomControls::LineEdit");
    const QString cb = QStringLiteral("CustomControls::CheckBox");
    const QString co = QStringLiteral("CustomControls::ComboBox");
    const QString pb = QStringLiteral("CustomControls::PushButton");
    // The object name doubles as the row tag, so a failure in the log names the widget directly.
    auto row = [](const QString& object, const QString& cls, const QString& accessible) {
        QTest::newRow(qPrintable(object)) << object << cls << accessible;
    };
    // The group selector is bound to the item HBSEL as a whole and not to a register field.
    // boardCounts checks the other side of this: no widget is bound to HBSEL0 or HBSEL1 in the
    // input words.
    row("cbHBSELECT", co, "HBSEL");
    // Input words: the overvoltage boxes read "OLVO" but name the OVLO fields.
    row("cbOLVO1", cb, "SPI_IN_WR[OVLO1]");
    row("cbOLVO0", cb, "SPI_IN_WR[OVLO0]");
    // Each half bridge has three widgets: enable and configuration come from the input words, the
    // status from the output words. For i = 3 the rows are cbHBEN3, cbHBCNF3 and cbHBST3.
    for (int i = 1; i <= 12; ++i) {
        row(QStringLiteral("cbHBEN%1").arg(i), cb, QStringLiteral("SPI_IN_WR[HBEN%1]").arg(i));
        row(QStringLiteral("cbHBCNF%1").arg(i), co, QStringLiteral("SPI_IN_WR[HBCNF%1]").arg(i));
        row(QStringLiteral("cbHBST%1").arg(i), co, QStringLiteral("SPI_OUT_WR[HBST%1]").arg(i));
    }
    row("cbSRR1", cb, "SPI_IN_WR[SRR1]");
    row("cbSRR0", cb, "SPI_IN_WR[SRR0]");
    row("cbULDSC1", cb, "SPI_IN_WR[ULDSC1]");
    row("cbULDSC0", cb, "SPI_IN_WR[ULDSC0]");
    // Output words, with the pairs whose names do not follow the object names.
    row("cbTW_2", cb, "SPI_OUT_WR[TW1]");
    row("cbTW", cb, "SPI_OUT_WR[TW0]");
    row("cbULD1", cb, "SPI_OUT_WR[ULD1]");
    row("cbULD0", cb, "SPI_OUT_WR[ULD0]");
    row("cbOCS1", cb, "SPI_OUT_WR[OCS1]");
    row("cbOCS0", cb, "SPI_OUT_WR[OCS0]");
    // The suffix works the other way round here than for the TW boxes: plain cbPSF is field 1 and
    // cbPSF_2 is field 0, while plain cbTW is field 0 and cbTW_2 is field 1.
    row("cbPSF", cb, "SPI_OUT_WR[PSF1]");
    row("cbPSF_2", cb, "SPI_OUT_WR[PSF0]");
    row("pbWR", pb, "WriteRead()");
    row("cbEN", cb, "ENABLECHIP");
    row("cb_repeatEN", cb, "REPEAT_EN");
    row("le_repeatPer", le, "REPEAT_PER");
    row("cbTSD", cb, "TSD");
    row("pbTSD", pb, "CheckTSD()");
}

} // namespace

// Builds one window of each kind, then checks the two in a series of test slots. Qt Test calls
// initTestCase first, the tests in the order of their declaration, and cleanupTestCase last; a
// slot with the suffix _data supplies the rows for the slot of the same name. The windows and the
// static SPI items are shared, so a value written by one test is still there in the next. Tests
// that need an untouched form build their own on a plain widget.
class FormsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void spiRawWidgets_data();
    void spiRawWidgets();
    void spiRawTexts_data();
    void spiRawTexts();
    void spiRawLayout();
    void spiRawWindow();
    void spiRawItems_data();
    void spiRawItems();
    // These two tests write to the SPI words, and each sets its own start value first, so neither
    // depends on what the other left behind.
    void readBackIgnoresTheMouse();
    void bitBoxSetsTheWord();

    void boardWidgets_data();
    void boardWidgets();
    void boardTexts_data();
    void boardTexts();
    void boardComboItems_data();
    void boardComboItems();
    void boardCells_data();
    void boardCells();
    void boardCounts();
    void boardWindow();
    void boardRegisterLayout_data();
    void boardRegisterLayout();

    void objectNames_data();
    void objectNames();

private:
    // Both windows have no parent and belong to this class. They are null until initTestCase has
    // made them.
    SpiRaw* spi = nullptr;
    Board* board = nullptr;
};

void FormsTest::initTestCase()
{
    spi = new SpiRaw(nullptr);
    // The global pointer is set before either window is set up, so code that looks the SPI window
    // up during set-up finds this one.
    spiRawApplet = spi;
    // QVERIFY leaves the function on failure, so the board is not created when the SPI window
    // cannot be set up. When initTestCase fails, Qt Test runs none of the test functions, and so
    // none of them meets a null pointer.
    QVERIFY(spi->setup());
    board = new Board(nullptr);
    QVERIFY(board->setup());
}

void FormsTest::cleanupTestCase()
{
    // The windows go in the reverse order of their creation. Deleting a null pointer does nothing,
    // which covers a set-up that stopped before the board was made.
    delete board;
    delete spi;
}

void FormsTest::spiRawWidgets_data()
{
    addSpiRawWidgets();
}

void FormsTest::spiRawWidgets()
{
    QFETCH(QString, object);
    QFETCH(QString, className);
    QFETCH(QString, accessible);
    // findChild searches all levels, so the bit boxes are found inside their group boxes as well
    // as the fields directly on the window.
    QWidget* w = spi->findChild<QWidget*>(object);
    QVERIFY(w);
    // The meta object gives the exact class. A plain QLineEdit put in place of the custom one
    // would still pass a cast to the Qt base class, but it fails here.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(w->accessibleName(), accessible);
    // The framework bound it when the window was set up.
    auto* control = dynamic_cast<UniversalControl*>(w);
    // dynamic_cast crosses from the QWidget side of the object to its UniversalControl side and
    // gives null if the widget is not such a control.
    QVERIFY(control);
    QVERIFY(control->isBound());
    if (auto* box = qobject_cast<QCheckBox*>(w))
        QVERIFY(box->text().isEmpty());
    // The order of the branches matters. The prefix "cbS" also fits the output boxes, so those
    // must be taken out first; after that it covers both spellings of the input boxes, cbSspiIn_15
    // and cbSpiIn_14 down to cbSpiIn_0. What remains sits on the window itself, because a layout
    // never becomes the parent of a widget.
    if (object.startsWith(QLatin1String("cbSpiOut")) || object == QLatin1String("leSpiOut_15_0"))
        QCOMPARE(w->parentWidget(), static_cast<QWidget*>(spi->ui->grOut));
    else if (object.startsWith(QLatin1String("cbS")) || object == QLatin1String("leSpiIn_15_0"))
        QCOMPARE(w->parentWidget(), static_cast<QWidget*>(spi->ui->grIn));
    else
        QCOMPARE(w->parentWidget(), static_cast<QWidget*>(spi));
}

void FormsTest::spiRawTexts_data()
{
    // One text column serves three kinds of widget. spiRawTexts picks the matching getter by
    // class: text for labels and buttons, title for group boxes.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("label") << "label" << "SPI Clock Frequency [kHz]";
    QTest::newRow("label_17") << "label_17" << "SPI Number";
    QTest::newRow("label_18") << "label_18" << "SPI CPOL";
    QTest::newRow("label_20") << "label_20" << "DLY BS";
    QTest::newRow("label_16") << "label_16" << "SPI Channel";
    QTest::newRow("label_19") << "label_19" << "SPI NCPHA";
    QTest::newRow("label_21") << "label_21" << "DLY BCT";
    QTest::newRow("label_6") << "label_6" << "WriteData[15:0]";
    QTest::newRow("label_11") << "label_11" << "ReadData[15:0]";
    QTest::newRow("grIn") << "grIn" << "Data IN";
    QTest::newRow("grOut") << "grOut" << "Data OUT";
    QTest::newRow("pbSspiRaw_setSPIFreq") << "pbSspiRaw_setSPIFreq" << "Set Freq";
    QTest::newRow("pbTransfer_2") << "pbTransfer_2" << "SPI Configure";
    QTest::newRow("pbTransfer") << "pbTransfer" << "SPI Transfer";
}

void FormsTest::spiRawTexts()
{
    QFETCH(QString, object);
    QFETCH(QString, text);
    QWidget* w = spi->findChild<QWidget*>(object);
    QVERIFY(w);
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        QCOMPARE(group->title(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QCOMPARE(button->text(), text);
        // All three buttons of this form are bold, so the check needs no column in the table. The
        // board form has a bold column instead because its texts are mixed.
        QVERIFY(button->font().bold());
    } else
        QFAIL("unexpected class");
}

void FormsTest::spiRawLayout()
{
    // A fresh form on a plain widget, before any binding touches the tooltips.
    QWidget form;
    // The struct just holds pointers. The widgets that setupUi creates belong to the form and go
    // away with it at the end of the test.
    Ui_SpiRaw ui;
    ui.setupUi(&form);
    QCOMPARE(form.size(), QSize(500, 342));
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(form.styleSheet(), Ui_SpiRaw::groupBoxStyleSheet());
    const QString style = form.styleSheet();
    // The fragments are looked up one by one, so their order in the sheet is free, but the spacing
    // inside a fragment must match. The fragment is also the failure message and tells which rule
    // is absent.
    for (const char* rule : {"QGroupBox::title", "subcontrol-position: top center", "background-color: #DA7F3C",
                             "border: 4px solid #DA7F3C", "padding: 1px 8px 1px 8px",
                             "stop: 0 #E0E0E0, stop: 1 #FFFFFF", "border: 2px solid #DA7F3C",
                             "padding: 15px 0px 0px 0px", "font-weight: bold", "margin-top: 1ex"})
        QVERIFY2(style.contains(QLatin1String(rule)), rule);
    // This tooltip is markup around an empty paragraph and so not an empty string. The six
    // settings fields carry it, while boardCounts expects the widgets of the board form to have no
    // tooltip at all.
    const QString emptyTip = QStringLiteral("<html><head/><body><p><br/></p></body></html>");
    for (QWidget* w : {static_cast<QWidget*>(ui.leSPINumber), static_cast<QWidget*>(ui.leSPIChannel_2),
                       static_cast<QWidget*>(ui.leSPIChannel_4), static_cast<QWidget*>(ui.leSPIChannel),
                       static_cast<QWidget*>(ui.leSPIChannel_3), static_cast<QWidget*>(ui.leSPIChannel_5)})
        QCOMPARE(w->toolTip(), emptyTip);

    // The settings grid: two rows of label and field.
    const struct { QWidget* w; int row; int column; } cells[] = {
        {ui.label_17, 0, 0}, {ui.leSPINumber, 0, 1},    {ui.label_18, 0, 2}, {ui.leSPIChannel_2, 0, 3},
        {ui.label_20, 0, 4}, {ui.leSPIChannel_4, 0, 5}, {ui.label_16, 1, 0}, {ui.leSPIChannel, 1, 1},
        {ui.label_19, 1, 2}, {ui.leSPIChannel_3, 1, 3}, {ui.label_21, 1, 4}, {ui.leSPIChannel_5, 1, 5},
    };
    for (const auto& c : cells) {
        // The start values are no valid cell, so a position that was never filled in cannot pass
        // as row 0, column 0.
        int row = -1, column = -1, rs = 0, cs = 0;
        QVERIFY(gridCell(c.w, &row, &column, &rs, &cs));
        QCOMPARE(row, c.row);
        QCOMPARE(column, c.column);
        QCOMPARE(rs, 1);
        QCOMPARE(cs, 1);
    }

    // The bit rows: bit 15 on the left, a sunken line after every four bits.
    const QList<QWidget*> inRow = {ui.cbSspiIn_15, ui.cbSpiIn_14, ui.cbSpiIn_13, ui.cbSpiIn_12, ui.line_9,
                                   ui.cbSpiIn_11,  ui.cbSpiIn_10, ui.cbSpiIn_9,  ui.cbSpiIn_8,  ui.line_10,
                                   ui.cbSpiIn_7,   ui.cbSpiIn_6,  ui.cbSpiIn_5,  ui.cbSpiIn_4,  ui.line_2,
                                   ui.cbSpiIn_3,   ui.cbSpiIn_2,  ui.cbSpiIn_1,  ui.cbSpiIn_0};
    // Both lists must stay the same length, 16 boxes and 3 lines, because the loop below runs over
    // the first and indexes both. The lines stand at positions 4, 9 and 14.
    const QList<QWidget*> outRow = {ui.cbSpiOut_15, ui.cbSpiOut_14, ui.cbSpiOut_13, ui.cbSpiOut_12, ui.line_6,
                                    ui.cbSpiOut_11, ui.cbSpiOut_10, ui.cbSpiOut_9,  ui.cbSpiOut_8,  ui.line_8,
                                    ui.cbSpiOut_7,  ui.cbSpiOut_6,  ui.cbSpiOut_5,  ui.cbSpiOut_4,  ui.line_12,
                                    ui.cbSpiOut_3,  ui.cbSpiOut_2,  ui.cbSpiOut_1,  ui.cbSpiOut_0};
    for (int i = 0; i < inRow.size(); ++i) {
        QCOMPARE(ui.horizontalLayout->itemAt(i)->widget(), inRow.at(i));
        QCOMPARE(ui.horizontalLayout_3->itemAt(i)->widget(), outRow.at(i));
    }
    for (QFrame* line : {ui.line_9, ui.line_10, ui.line_2, ui.line_6, ui.line_8, ui.line_12}) {
        QCOMPARE(line->frameShape(), QFrame::VLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
    }
    // This line lies across the window and separates the settings part from the transfer part; it
    // is item 3 of the column checked below.
    QCOMPARE(ui.line->frameShape(), QFrame::HLine);
    QCOMPARE(ui.line->frameShadow(), QFrame::Sunken);

    // The window's column, top to bottom.
    QLayout* column = ui.verticalLayout_3;
    // The count includes spacers. With seven items, and each of the seven identified below, there
    // is no room for a stretch between the parts.
    QCOMPARE(column->count(), 7);
    // layout() gives null for an item that holds a widget, and widget() gives null for one that
    // holds a layout, so an item of the wrong kind fails too. The casts bring both sides to the
    // same pointer type, which QCOMPARE needs.
    QCOMPARE(column->itemAt(0)->layout(), static_cast<QLayout*>(ui.horizontalLayout_5));
    QCOMPARE(column->itemAt(1)->layout(), static_cast<QLayout*>(ui.gridLayout));
    QCOMPARE(column->itemAt(2)->widget(), static_cast<QWidget*>(ui.pbTransfer_2));
    QCOMPARE(column->itemAt(3)->widget(), static_cast<QWidget*>(ui.line));
    QCOMPARE(column->itemAt(4)->widget(), static_cast<QWidget*>(ui.grIn));
    QCOMPARE(column->itemAt(5)->widget(), static_cast<QWidget*>(ui.pbTransfer));
    QCOMPARE(column->itemAt(6)->widget(), static_cast<QWidget*>(ui.grOut));
}

void FormsTest::spiRawWindow()
{
    QCOMPARE(spi->objectName(), QStringLiteral("SpiRaw"));
    QCOMPARE(spi->windowTitle(), QStringLiteral("SPI Raw"));
    QVERIFY(spi->fixedWidth);
    QVERIFY(spi->fixedHeight);
    // The attribute also keeps mouse events from the children of the group box, so the sixteen
    // read-back boxes need no setting of their own. readBackIgnoresTheMouse tries this with real
    // clicks.
    QVERIFY(spi->ui->grOut->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(spi->ui->grOut->focusPolicy(), Qt::NoFocus);
    QVERIFY(!spi->ui->grIn->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The board's set-up gave the SPI settings their start values.
    QCOMPARE(SpiRaw::spiFreq().value(), 1000.0);
    // The field shows the same number as the item, so the start value has reached the widget too.
    // It is in kHz and lies within the range 250 to 24000 that spiRawItems checks.
    QCOMPARE(spi->ui->leSPIFreq->value(), 1000.0);
    // Seven settings, listed in spiRawItems_data, plus the two 16-bit words.
    QCOMPARE(spi->itemNames().size(), 9);
}

void FormsTest::spiRawItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("description");
    // The limits are written as double literals because the streamed type must be the column type;
    // a plain 250 would be an int and Qt Test would reject the row. The frequency is kept in kHz,
    // so 24 MHz appears as 24000.
    QTest::newRow("SPIFreq") << "SPIFreq" << 250.0 << 24000.0 << "SPI Clk. Freq. kHz (250 kHz - 24 MHz)";
    QTest::newRow("SPIChannel") << "SPIChannel" << 0.0 << 15.0 << "SPI channel";
    QTest::newRow("SPINumber") << "SPINumber" << 0.0 << 2.0 << "SPI number";
    QTest::newRow("SPICPOL") << "SPICPOL" << 0.0 << 1.0 << "SPI clock polarity (0=falling edge, 1=rising edge)";
    QTest::newRow("SPINCPHA") << "SPINCPHA" << 0.0 << 1.0 << "SPI clock phase (0=leading edge, 1=trailing edge)";
    QTest::newRow("SPIDlyBct") << "SPIDlyBct" << 0.0 << 999999999.0 << "SPI delay between transfers";
    QTest::newRow("SPIDlyBs") << "SPIDlyBs" << 0.0 << 999999999.0 << "SPI delay between CS and transmission";
}

void FormsTest::spiRawItems()
{
    QFETCH(QString, name);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(QString, description);
    // The items are reached through static functions, so no window is needed to get at them. A new
    // setting needs an entry here as well as a row in the data table.
    Variable* const all[] = {&SpiRaw::spiFreq(), &SpiRaw::spiChannel(), &SpiRaw::spiNumber(), &SpiRaw::spiCpol(),
                             &SpiRaw::spiPhase(), &SpiRaw::spiDlyBct(), &SpiRaw::spiDlyBs()};
    Variable* var = nullptr;
    for (Variable* v : all) {
        if (v->name() == name)
            var = v;
    }
    // The pointer is still null when no item has the name from the row, which catches a renamed
    // item before it is used.
    QVERIFY(var);
    QCOMPARE(var->type(), Variable::Integer);
    QVERIFY(!var->isReadOnly());
    QCOMPARE(var->minimum(), minimum);
    QCOMPARE(var->maximum(), maximum);
    QCOMPARE(var->description(), description);
    QCOMPARE(var->updateMode(), int(Variable::UpdateOnChange));
    // The two words: sixteen bits each, all with the register's filler name,
    // reported only when a bit changed.
    for (Register* r : {&SpiRaw::spiIn(), &SpiRaw::spiOut()}) {
        QCOMPARE(r->size(), 16);
        // The options are compared as a whole, so an additional option fails the test as much as
        // one that is absent.
        QCOMPARE(r->options(), Register::SameNameAllowed | Register::KeepDescription);
        QCOMPARE(r->updateMode(), int(Register::UpdateOnChange));
        // With sixteen equal names a bit can be told apart by its number alone, which is how the
        // bindings of the bit boxes address it, as in SpiIn[3].
        for (int bit = 0; bit < 16; ++bit)
            QCOMPARE(r->fieldAt(bit)->name(), QStringLiteral("_"));
    }
}

void FormsTest::readBackIgnoresTheMouse()
{
    spi->show();
    // The clicks below go to the native window, which has to be on the screen before it can pass
    // events on to its widgets.
    QVERIFY(QTest::qWaitForWindowExposed(spi));
    // The arguments are the highest bit, the lowest bit and the value. Both words start at zero,
    // so one click on a box of bit 3 can be seen as exactly 8.
    SpiRaw::spiOut().setValue(15, 0, 0);
    SpiRaw::spiIn().setValue(15, 0, 0);
    spi->slot_updateAllControls();
    QCheckBox* out = spi->ui->cbSpiOut_3;
    QCheckBox* in = spi->ui->cbSpiIn_3;
    // The click is given in window coordinates. mapTo yields them because the SPI window has no
    // parent and is itself the top-level window.
    const QPoint outCenter = out->mapTo(spi, out->rect().center());
    const QPoint inCenter = in->mapTo(spi, in->rect().center());
    // A click that reaches the window where the read-back box sits changes nothing.
    QTest::mouseClick(spi->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, outCenter);
    // The clicks are sent to the window and not to the boxes, because a click sent to a widget
    // directly skips the search for the widget under the pointer, and with it the attribute under
    // test. The input box is clicked second as a cross-check that clicks do arrive.
    QTest::mouseClick(spi->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, inCenter);
    // Events of the window may need the event loop, so the macro retries for a while. Bit 3 set
    // gives 8. Once the second click has shown its effect, the first one has been handled as well,
    // so the zero in the next line means ignored and not merely late.
    QTRY_COMPARE(SpiRaw::spiIn().bits(15, 0), 8u);
    QCOMPARE(SpiRaw::spiOut().bits(15, 0), 0u);
    QVERIFY(!out->isChecked());
    spi->hide();
}

// Follows a bit from its box into the word and on to the field that shows the whole word. click()
// works on the button itself, so the window can stay hidden.
void FormsTest::bitBoxSetsTheWord()
{
    // Bit 8 is set beforehand to show that a box changes its own bit and leaves the others alone.
    // Bit 3 is clear, so the click sets it; on a set bit the click would clear it.
    SpiRaw::spiIn().setValue(15, 0, 0x0100);
    spi->slot_updateAllControls();
    spi->ui->cbSpiIn_3->click();
    // 0x0100 with bit 3 (0x0008) added is 0x0108.
    QCOMPARE(SpiRaw::spiIn().bits(15, 0), 0x0108u);
    QCOMPARE(spi->ui->leSpiIn_15_0->value(), double(0x0108));
    spi->ui->cbSspiIn_15->click();
    QCOMPARE(SpiRaw::spiIn().bits(15, 0), 0x8108u);
    // Bit 15 adds 0x8000, which makes 0x8108. The field shows it as 33032, so the top bit counts
    // as part of the number and not as a sign.
    QCOMPARE(spi->ui->leSpiIn_15_0->value(), double(0x8108));
}

void FormsTest::boardWidgets_data()
{
    addBoardWidgets();
}

void FormsTest::boardWidgets()
{
    QFETCH(QString, object);
    QFETCH(QString, className);
    QFETCH(QString, accessible);
    QWidget* w = board->findChild<QWidget*>(object);
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(w->accessibleName(), accessible);
    auto* control = dynamic_cast<UniversalControl*>(w);
    QVERIFY(control);
    QVERIFY(control->isBound());
    // Every bound name is an item of the board or one of its functions.
    QString item;
    QString field;
    // Splits the binding name into item and field: SPI_IN_WR[HBEN3] gives the item SPI_IN_WR and
    // the field HBEN3, while HBSEL gives an item and an empty field. The first output is not
    // needed here and is passed as null.
    UniversalControl::splitBindingName(accessible, nullptr, &item, &field);
    // Buttons call functions and the other controls show values, and the board keeps the two in
    // separate tables.
    if (className.endsWith(QLatin1String("PushButton")))
        QVERIFY(board->functions.contains(item));
    else
        QVERIFY2(board->items.contains(item), qPrintable(item));
    // A field name occurs with register items alone, so reg is read just for those. The check ties
    // the form to the register layout: a field renamed in one place and not in the other is caught
    // here.
    if (!field.isEmpty())
        QVERIFY(board->items.value(item)->reg->contains(field));
}

void FormsTest::boardTexts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    // Works in one direction: true demands a bold font, while false leaves the weight unchecked.
    QTest::addColumn<bool>("bold");
    QTest::newRow("gb_Write") << "gb_Write" << "Write" << false;
    QTest::newRow("gb_Read") << "gb_Read" << "Read" << false;
    QTest::newRow("gb_Write12to7") << "gb_Write12to7" << "Half Bridge [12:7]" << false;
    QTest::newRow("gb_Write6to1") << "gb_Write6to1" << "Half Bridge [6:1]" << false;
    QTest::newRow("gb_Read12to7") << "gb_Read12to7" << "Half Bridge [12:7]" << false;
    QTest::newRow("gb_Read6to1") << "gb_Read6to1" << "Half Bridge [6:1]" << false;
    QTest::newRow("label_4") << "label_4" << "Channel Group Select" << false;
    QTest::newRow("label_19") << "label_19" << "VSx Overvoltage Lockout Enable" << true;
    QTest::newRow("label_42") << "label_42" << "VSx Overvoltage Lockout Enable" << true;
    QTest::newRow("label_5") << "label_5" << "Half Bridge Enable" << true;
    QTest::newRow("label_11") << "label_11" << "Half Bridge Enable" << true;
    QTest::newRow("label_6") << "label_6" << "Half Bridge Configuration" << true;
    QTest::newRow("label_14") << "label_14" << "Half Bridge Configuration" << true;
    // The configuration labels are sampled at the ends of each group: 12 and 7, then 6 and 1. The
    // places of the labels in between are covered by boardCells.
    QTest::newRow("label_47") << "label_47" << "HBCNF12" << false;
    QTest::newRow("label_10") << "label_10" << "HBCNF7" << false;
    QTest::newRow("label_12") << "label_12" << "HBCNF6" << false;
    QTest::newRow("label_18") << "label_18" << "HBCNF1" << false;
    QTest::newRow("label_3") << "label_3" << "Status Register Reset" << false;
    QTest::newRow("label_20") << "label_20" << "Status Register Reset" << false;
    QTest::newRow("label_21") << "label_21" << "ULD Shutdown CTRL EN" << false;
    QTest::newRow("label_22") << "label_22" << "ULD Shutdown CTRL EN" << false;
    QTest::newRow("label_44") << "label_44" << "Themal Warning" << false;
    QTest::newRow("label_29") << "label_29" << "Themal Warning" << false;
    QTest::newRow("label_25") << "label_25" << "Underload Detect" << false;
    QTest::newRow("label_28") << "label_28" << "Latched OC Shutdown" << false;
    QTest::newRow("label_24") << "label_24" << "VS1 o VS2 UV/OV" << false;
    QTest::newRow("label_45") << "label_45" << "VS1 or VS2 UV/OV" << false;
    QTest::newRow("label_31") << "label_31" << "Half Bridge Output Status" << true;
    QTest::newRow("label_32") << "label_32" << "Half Bridge Output Status" << true;
    QTest::newRow("label_49") << "label_49" << "HBST12" << false;
    QTest::newRow("label_41") << "label_41" << "HBST1" << false;
    QTest::newRow("label") << "label" << "Repeat period [ms]" << false;
    // Unlike the bit boxes of the SPI form, the check boxes here carry their own caption. Both
    // boxes of a pair show the same text without the number, so the binding name is what tells
    // them apart.
    QTest::newRow("cbOLVO1") << "cbOLVO1" << "OLVO" << false;
    QTest::newRow("cbHBEN12") << "cbHBEN12" << "HBEN12" << false;
    QTest::newRow("cbHBEN1") << "cbHBEN1" << "HBEN1" << false;
    QTest::newRow("cbSRR0") << "cbSRR0" << "SRR" << false;
    QTest::newRow("cbULDSC1") << "cbULDSC1" << "ULDSC" << false;
    QTest::newRow("cbTW_2") << "cbTW_2" << "TW" << false;
    QTest::newRow("cbULD0") << "cbULD0" << "ULD" << false;
    QTest::newRow("cbOCS1") << "cbOCS1" << "OCS" << false;
    QTest::newRow("cbPSF_2") << "cbPSF_2" << "PSF" << false;
    QTest::newRow("pbWR") << "pbWR" << "Write and Read" << true;
    QTest::newRow("cbEN") << "cbEN" << "Device ENABLE" << true;
    QTest::newRow("cb_repeatEN") << "cb_repeatEN" << "SPI Command auto-resend Enable" << false;
    QTest::newRow("cbTSD") << "cbTSD" << "Thermal Shutdown" << false;
    QTest::newRow("pbTSD") << "pbTSD" << "Check TSD" << true;
}

void FormsTest::boardTexts()
{
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QWidget* w = board->findChild<QWidget*>(object);
    QVERIFY(w);
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        QCOMPARE(group->title(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(button->text(), text);
    else
        QFAIL("unexpected class");
    if (bold)
        QVERIFY(w->font().bold());
}

void FormsTest::boardComboItems_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("items");
    // The number at the start of each text repeats the index of the item, so a changed order would
    // make the text contradict the value. The lengths fit the register fields: two choices for the
    // one-bit HBCNF fields, four for the two-bit HBST fields.
    QTest::newRow("cbHBSELECT") << "cbHBSELECT" << QStringList{"0. HB[6:1]", "1. HB[12:7]"};
    for (int i = 1; i <= 12; ++i) {
        QTest::newRow(qPrintable(QStringLiteral("cbHBCNF%1").arg(i)))
            << QStringLiteral("cbHBCNF%1").arg(i) << QStringList{"0. LS on, HS off", "1. LS off, HS on"};
        QTest::newRow(qPrintable(QStringLiteral("cbHBST%1").arg(i)))
            << QStringLiteral("cbHBST%1").arg(i)
            << QStringList{"0. Disabled", "1. OCS", "2. ULD", "3. Enabled"};
    }
}

void FormsTest::boardComboItems()
{
    QFETCH(QString, object);
    QFETCH(QStringList, items);
    auto* combo = board->findChild<QComboBox*>(object);
    QVERIFY(combo);
    QCOMPARE(comboItems(combo), items);
    // A second translation pass leaves exactly the same items.
    QWidget form;
    // A separate form is used so that the extra pass does not touch the combos of the board, which
    // are already bound.
    Ui_Board ui;
    ui.setupUi(&form);
    // setupUi has already set the texts once. If the second pass added items in place of renaming
    // them, a combo with two entries would now have four.
    ui.retranslateUi(&form);
    QCOMPARE(comboItems(form.findChild<QComboBox*>(object)), items);
}

void FormsTest::boardCells_data()
{
    // The same cell can appear several times under one parent, because a group box holds several
    // grids. In gb_Write12to7, cbHBEN12, label_47 and label_3 all stand at row 0, column 0, each
    // in a grid of its own. gridCell finds the grid that fits the widget.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QList<int>>("cell");   // row, column, row span, column span
    QTest::newRow("label_4") << "label_4" << "gb_Write" << QList<int>{1, 0, 1, 2};
    QTest::newRow("cbHBSELECT") << "cbHBSELECT" << "gb_Write" << QList<int>{1, 2, 1, 2};
    // The names are listed row by row for a grid of two columns, which is why the numbers jump.
    // Read downwards, the left column is 12, 11, 10 and the right one 9, 8, 7.
    const char* const enables12[] = {"cbHBEN12", "cbHBEN9", "cbHBEN11", "cbHBEN8", "cbHBEN10", "cbHBEN7"};
    const char* const enables6[] = {"cbHBEN6", "cbHBEN3", "cbHBEN5", "cbHBEN2", "cbHBEN4", "cbHBEN1"};
    for (int i = 0; i < 6; ++i) {
        // The index is turned into a cell by division and remainder: i = 3 gives row 1, column 1,
        // which is cbHBEN8 in one group and cbHBEN2 in the other.
        QTest::newRow(enables12[i]) << enables12[i] << "gb_Write12to7" << QList<int>{i / 2, i % 2, 1, 1};
        QTest::newRow(enables6[i]) << enables6[i] << "gb_Write6to1" << QList<int>{i / 2, i % 2, 1, 1};
    }
    const char* const labels12[] = {"label_47", "label_46", "label_7", "label_8", "label_9", "label_10"};
    const char* const labels6[] = {"label_12", "label_13", "label_15", "label_16", "label_17", "label_18"};
    // The highest bridge is at the top, so the number falls as the row grows: row 0 holds 12 and
    // 6, row 2 holds 10 and 4, row 5 holds 7 and 1. The same rule serves the configuration and the
    // status combos.
    for (int row = 0; row < 6; ++row) {
        QTest::newRow(labels12[row]) << labels12[row] << "gb_Write12to7" << QList<int>{row, 0, 1, 1};
        QTest::newRow(qPrintable(QStringLiteral("cbHBCNF%1").arg(12 - row)))
            << QStringLiteral("cbHBCNF%1").arg(12 - row) << "gb_Write12to7" << QList<int>{row, 1, 1, 1};
        QTest::newRow(labels6[row]) << labels6[row] << "gb_Write6to1" << QList<int>{row, 0, 1, 1};
        QTest::newRow(qPrintable(QStringLiteral("cbHBCNF%1").arg(6 - row)))
            << QStringLiteral("cbHBCNF%1").arg(6 - row) << "gb_Write6to1" << QList<int>{row, 1, 1, 1};
        QTest::newRow(qPrintable(QStringLiteral("cbHBST%1").arg(12 - row)))
            << QStringLiteral("cbHBST%1").arg(12 - row) << "gb_Read12to7" << QList<int>{row, 1, 1, 1};
        QTest::newRow(qPrintable(QStringLiteral("cbHBST%1").arg(6 - row)))
            << QStringLiteral("cbHBST%1").arg(6 - row) << "gb_Read6to1" << QList<int>{row, 1, 1, 1};
    }
    QTest::newRow("label_3") << "label_3" << "gb_Write12to7" << QList<int>{0, 0, 1, 1};
    QTest::newRow("cbSRR1") << "cbSRR1" << "gb_Write12to7" << QList<int>{0, 1, 1, 1};
    QTest::newRow("cbULDSC0") << "cbULDSC0" << "gb_Write6to1" << QList<int>{1, 1, 1, 1};
    // In the read groups a status label covers columns 0 and 1 and its box stands in column 2. The
    // heading of the bridge status, further down in row 5, covers all three.
    QTest::newRow("label_44") << "label_44" << "gb_Read12to7" << QList<int>{0, 0, 1, 2};
    QTest::newRow("cbTW_2") << "cbTW_2" << "gb_Read12to7" << QList<int>{0, 2, 1, 1};
    QTest::newRow("cbULD1") << "cbULD1" << "gb_Read12to7" << QList<int>{1, 2, 1, 1};
    QTest::newRow("cbOCS1") << "cbOCS1" << "gb_Read12to7" << QList<int>{2, 2, 1, 1};
    QTest::newRow("cbPSF") << "cbPSF" << "gb_Read12to7" << QList<int>{3, 2, 1, 1};
    QTest::newRow("label_31") << "label_31" << "gb_Read12to7" << QList<int>{5, 0, 1, 3};
    QTest::newRow("cbTW") << "cbTW" << "gb_Read6to1" << QList<int>{0, 2, 1, 1};
    QTest::newRow("label_45") << "label_45" << "gb_Read6to1" << QList<int>{3, 0, 1, 2};
    QTest::newRow("cbPSF_2") << "cbPSF_2" << "gb_Read6to1" << QList<int>{3, 2, 1, 1};
    QTest::newRow("label_32") << "label_32" << "gb_Read6to1" << QList<int>{5, 0, 1, 3};
}

void FormsTest::boardCells()
{
    QFETCH(QString, object);
    QFETCH(QString, parent);
    QFETCH(QList<int>, cell);
    QWidget* w = board->findChild<QWidget*>(object);
    QVERIFY(w);
    // The parent is checked first because gridCell looks through the grids of whatever parent the
    // widget has; without this a widget in the wrong group could pass with the right numbers.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    QVERIFY(gridCell(w, &row, &column, &rowSpan, &columnSpan));
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), cell);
}

void FormsTest::boardCounts()
{
    // A form of its own holds just what setupUi creates, so the counts are not affected by
    // anything the window or the framework adds.
    QWidget form;
    Ui_Board ui;
    ui.setupUi(&form);
    QCOMPARE(form.size(), QSize(862, 623));
    QCOMPARE(form.windowTitle(), QStringLiteral("Board"));
    QCOMPARE(form.styleSheet(), Ui_SpiRaw::groupBoxStyleSheet());
    QCOMPARE(form.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(form.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(form.findChildren<QGroupBox*>().size(), 6);
    // findChildren goes through all levels, so these are totals for the whole form. Adding or
    // removing a widget means changing the number here too.
    QCOMPARE(form.findChildren<QLabel*>().size(), 46);
    QCOMPARE(form.findChildren<CustomControls::CheckBox*>().size(), 29);
    QCOMPARE(form.findChildren<CustomControls::ComboBox*>().size(), 25);
    QCOMPARE(form.findChildren<CustomControls::PushButton*>().size(), 2);
    QCOMPARE(form.findChildren<CustomControls::LineEdit*>().size(), 1);
    QCOMPARE(form.findChildren<QLayout*>().size(), 22);
    int spacers = 0;
    // Spacers are not QObjects and findChildren cannot see them, so the layouts are walked by
    // hand. The function calls itself for nested layouts and for the layouts inside group boxes;
    // it is a std::function captured by reference because a plain lambda has no name to call
    // itself by.
    std::function<void(QLayout*)> count = [&](QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->spacerItem())
                ++spacers;
            else if (item->layout())
                count(item->layout());
            else if (item->widget() && item->widget()->layout())
                count(item->widget()->layout());
        }
    };
    count(form.layout());
    QCOMPARE(spacers, 16);
    QCOMPARE(ui.pbWR->minimumWidth(), 200);
    QCOMPARE(ui.pbTSD->minimumWidth(), 100);
    // No widget of the form brings a tooltip of its own.
    for (QWidget* w : form.findChildren<QWidget*>())
        QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
    // The value-bound widgets carry distinct names.
    QStringList names;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Push buttons are left out because they are bound to functions. What remains is 29 check
        // boxes, 25 combo boxes and one line edit, together 55.
        if (dynamic_cast<UniversalControl*>(w) && !qobject_cast<QPushButton*>(w))
            names.append(w->accessibleName());
    }
    QCOMPARE(names.size(), 55);
    // Removing duplicates must leave the count at 55. A lower number would mean that two widgets
    // carry the same binding name, as happens easily after copying one in the form.
    names.removeDuplicates();
    QCOMPARE(names.size(), 55);
    QVERIFY(!names.contains(QStringLiteral("SPI_IN_WR[HBSEL0]")));
    QVERIFY(!names.contains(QStringLiteral("SPI_IN_WR[HBSEL1]")));
}

void FormsTest::boardWindow()
{
    QCOMPARE(board->objectName(), QStringLiteral("Board"));
    QCOMPARE(board->windowTitle(), QStringLiteral("Board"));
    Ui_Board* ui = board->ui;
    // The status group passes the attribute on to the widgets in it. The thermal shutdown box is
    // checked on its own and carries the same two settings.
    for (QWidget* w : {static_cast<QWidget*>(ui->gb_Read), static_cast<QWidget*>(ui->cbTSD)}) {
        QVERIFY(w->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }
    QVERIFY(!ui->gb_Write->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Group HB[6:1] is chosen at start.
    QCOMPARE(board->HBSEL.value(), 0.0);
    QVERIFY(ui->gb_Write6to1->isEnabled());
    QVERIFY(ui->gb_Read6to1->isEnabled());
    QVERIFY(!ui->gb_Write12to7->isEnabled());
    QVERIFY(!ui->gb_Read12to7->isEnabled());
    // This equals the number of different items that addBoardWidgets binds to: the two registers,
    // HBSEL, ENABLECHIP, REPEAT_EN, REPEAT_PER and TSD.
    QCOMPARE(board->itemNames().size(), 7);
    QCOMPARE(board->SPI_IN_WR.size(), 32);
    QCOMPARE(board->SPI_OUT_WR.size(), 32);
    // The repeat period, in milliseconds, is an object of the namespace and not a member of the
    // board. The next line checks that its field shows the same start value.
    QCOMPARE(REPEAT_PER.value(), 5.0);
    QCOMPARE(ui->le_repeatPer->value(), 5.0);
}

void FormsTest::boardRegisterLayout_data()
{
    QTest::addColumn<QString>("reg");
    // The widths of each list must add up to 32, with 16 bits for each half. In the output words
    // HBST1 takes bits 1 and 2, OCS0 is bit 15, TW1 opens the upper half at bit 16 and HBST7
    // follows in bits 17 and 18.
    QTest::addColumn<QStringList>("fields");   // bit 0 first, "NAME:width"
    QTest::newRow("input words") << "SPI_IN_WR"
        << QStringList{"OVLO0:1",   "HBCNF1:1",  "HBCNF2:1",  "HBCNF3:1",  "HBCNF4:1",  "HBCNF5:1",
                       "HBCNF6:1",  "HBEN1:1",   "HBEN2:1",   "HBEN3:1",   "HBEN4:1",   "HBEN5:1",
                       "HBEN6:1",   "ULDSC0:1",  "HBSEL0:1",  "SRR0:1",    "OVLO1:1",   "HBCNF7:1",
                       "HBCNF8:1",  "HBCNF9:1",  "HBCNF10:1", "HBCNF11:1", "HBCNF12:1", "HBEN7:1",
                       "HBEN8:1",   "HBEN9:1",   "HBEN10:1",  "HBEN11:1",  "HBEN12:1",  "ULDSC1:1",
                       "HBSEL1:1",  "SRR1:1"};
    QTest::newRow("output words") << "SPI_OUT_WR"
        << QStringList{"TW0:1",    "HBST1:2",  "HBST2:2",  "HBST3:2",  "HBST4:2",  "HBST5:2",  "HBST6:2",
                       "ULD0:1",   "PSF0:1",   "OCS0:1",   "TW1:1",    "HBST7:2",  "HBST8:2",  "HBST9:2",
                       "HBST10:2", "HBST11:2", "HBST12:2", "ULD1:1",   "PSF1:1",   "OCS1:1"};
}

void FormsTest::boardRegisterLayout()
{
    QFETCH(QString, reg);
    QFETCH(QStringList, fields);
    // Any name other than SPI_IN_WR selects the output words. The result is a reference to the
    // register of the board, not a copy.
    Register& r = reg == QLatin1String("SPI_IN_WR") ? board->SPI_IN_WR : board->SPI_OUT_WR;
    QCOMPARE(r.size(), 32);
    // Every write reports itself, changed or not.
    QCOMPARE(r.updateMode(), 0);
    int bit = 0;
    for (const QString& entry : fields) {
        // Splits an entry at the colon: "HBST1:2" gives the name HBST1 and the width 2. An entry
        // without a readable width counts as 0 bits, takes no place and shows up in the total at
        // the end.
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        const int width = entry.section(QLatin1Char(':'), 1).toInt();
        // bit runs on over all entries while i counts within one field. Both bits of a two-bit
        // field must therefore return a field of the same name.
        for (int i = 0; i < width; ++i, ++bit) {
            RegisterField* f = r.fieldAt(bit);
            QVERIFY(f);
            QCOMPARE(f->name(), name);
            // The HB[6:1] word is address 0, the HB[12:7] word address 1.
            QCOMPARE(f->attribute(QStringLiteral("ADD")), QString::number(bit < 16 ? 0 : 1));
            QCOMPARE(f->attribute(QStringLiteral("DATA")), QStringLiteral("1"));
        }
    }
    // Catches a list that is too short, which the loop alone would accept because it stops with
    // the last entry.
    QCOMPARE(bit, 32);
}

void FormsTest::objectNames_data()
{
    // setupUi gives its own name just to a widget that has none yet. A name set by the caller,
    // such as "Other", has to survive, since the window may already be looked up by it.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spi unnamed") << "spi" << "" << "SpiRaw";
    QTest::newRow("spi named") << "spi" << "Other" << "Other";
    QTest::newRow("board unnamed") << "board" << "" << "Board";
    QTest::newRow("board named") << "board" << "Other" << "Other";
}

void FormsTest::objectNames()
{
    QFETCH(QString, form);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    // A new plain widget for each row, because the name has to be in place before setupUi runs and
    // a form is set up once per widget. The name stays readable after the ui struct has gone out
    // of scope.
    QWidget w;
    w.setObjectName(given);
    if (form == QLatin1String("spi")) {
        Ui_SpiRaw ui;
        ui.setupUi(&w);
    } else {
        Ui_Board ui;
        ui.setupUi(&w);
    }
    QCOMPARE(w.objectName(), expected);
}

// Creates main with a QApplication, which the widgets need, and runs the slots of the class. The
// moc file is included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(FormsTest)
#include "FormsTest.moc"
