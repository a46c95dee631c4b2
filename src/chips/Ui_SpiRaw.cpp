/*
 * Builds the SPI window's widgets in code, from top to bottom: clock row, settings grid, configure
 * button, word to write, transfer button, word read back. setupUi creates the widgets and layouts
 * with their object names and then hands over to retranslateUi, which sets the captions, the
 * buttons' call texts and the accessible names that the binding relies on. Both steps read
 * SpiRaw::variant(), so the variant has to be in force before setupUi runs. A second retranslateUi
 * changes texts in place, while a second setupUi would create another set of widgets.
 */
#include "chips/Ui_SpiRaw.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "chips/SpiRaw.h"
#include "controls/CheckBox.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"

using CustomControls::CheckBox;
using CustomControls::LineEdit;
using CustomControls::PushButton;

namespace {

// The parent passed in owns the frame, so nothing deletes it by hand. HLine gives the rule across
// the form, VLine the separators between the bit groups.
QFrame* makeLine(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// W needs a constructor that takes just the parent widget, which then owns the new object. Nested
// layouts do not go through this helper because they get their parent later, from addLayout.
template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Ui_SpiRaw is not a QObject and has no tr of its own, so this function supplies the context.
// "SpiRaw" has to match the context in the translation files, otherwise the source text is shown.
QString tr(const char* text)
{
    return QCoreApplication::translate("SpiRaw", text);
}

} // namespace

// The selectors name the class QGroupBox, so setting the sheet once on a form reaches the group
// boxes inside it. The top margin makes room for the title, which sits on the border, and the 15px
// top padding keeps the contents clear of it.
QString Ui_SpiRaw::groupBoxStyleSheet()
{
    return QStringLiteral(
        "QGroupBox::title {\n"
        "subcontrol-origin: border;\n"
        "subcontrol-position: top center;\n"
        "background-color: #DA7F3C;\n"
        "border: 4px solid #DA7F3C;\n"
        "border-radius: 10px;\n"
        "color: #ffffff;\n"
        "padding: 1px 8px 1px 8px;\n"
        "}\n"
        "QGroupBox {\n"
        "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #E0E0E0, stop: 1 #FFFFFF);\n"
        "border: 2px solid #DA7F3C;\n"
        "padding: 15px 0px 0px 0px;\n"
        "border-radius: 10px;\n"
        "font-weight: bold;\n"
        "margin-top: 1ex;\n"
        "}");
}

// The form must not be null and must not have a layout yet, since Qt refuses a second top-level
// layout on one widget. The widgets become children of the form or of one of its two group boxes,
// so they are destroyed with the form and not with this object.
void Ui_SpiRaw::setupUi(QWidget* form)
{
    const SpiRawVariant& variant = SpiRaw::variant();
    // A name the caller has already given is kept, so lookups and style rules that use it still
    // match.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("SpiRaw"));
    // A starting size, not a limit: the default variant opens at 500 x 342 and the layouts follow
    // later resizing.
    form->resize(500, variant.formHeight);
    if (variant.styled)
        form->setStyleSheet(groupBoxStyleSheet());
    QFont bold;
    bold.setBold(true);

    // Passing the form to the constructor installs this layout on it. Rows are stacked in the
    // order they are added, so moving an add call moves the row on screen.
    verticalLayout_3 = new QVBoxLayout(form);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));

    // The row starts without a parent and is adopted by addLayout below. Without that call its
    // widgets would stay unplaced and the layout would never be freed.
    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    label = make<QLabel>(form, "label");
    horizontalLayout_5->addWidget(label);
    leSPIFreq = make<LineEdit>(form, "leSPIFreq");
    horizontalLayout_5->addWidget(leSPIFreq);
    pbSspiRaw_setSPIFreq = make<PushButton>(form, "pbSspiRaw_setSPIFreq");
    if (variant.styled)
        pbSspiRaw_setSPIFreq->setFont(bold);
    horizontalLayout_5->addWidget(pbSspiRaw_setSPIFreq);
    verticalLayout_3->addLayout(horizontalLayout_5);

    // Two rows of three label and field pairs: labels sit in columns 0, 2 and 4, fields in 1, 3
    // and 5. The first row holds number, CPOL and DLY BS, the second channel, clock phase and DLY
    // BCT.
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label_17 = make<QLabel>(form, "label_17");
    gridLayout->addWidget(label_17, 0, 0, 1, 1);
    leSPINumber = make<LineEdit>(form, "leSPINumber");
    gridLayout->addWidget(leSPINumber, 0, 1, 1, 1);
    label_18 = make<QLabel>(form, "label_18");
    gridLayout->addWidget(label_18, 0, 2, 1, 1);
    leSPIChannel_2 = make<LineEdit>(form, "leSPIChannel_2");
    gridLayout->addWidget(leSPIChannel_2, 0, 3, 1, 1);
    label_20 = make<QLabel>(form, "label_20");
    gridLayout->addWidget(label_20, 0, 4, 1, 1);
    leSPIChannel_4 = make<LineEdit>(form, "leSPIChannel_4");
    gridLayout->addWidget(leSPIChannel_4, 0, 5, 1, 1);
    label_16 = make<QLabel>(form, "label_16");
    gridLayout->addWidget(label_16, 1, 0, 1, 1);
    leSPIChannel = make<LineEdit>(form, "leSPIChannel");
    gridLayout->addWidget(leSPIChannel, 1, 1, 1, 1);
    label_19 = make<QLabel>(form, "label_19");
    gridLayout->addWidget(label_19, 1, 2, 1, 1);
    leSPIChannel_3 = make<LineEdit>(form, "leSPIChannel_3");
    gridLayout->addWidget(leSPIChannel_3, 1, 3, 1, 1);
    label_21 = make<QLabel>(form, "label_21");
    gridLayout->addWidget(label_21, 1, 4, 1, 1);
    leSPIChannel_5 = make<LineEdit>(form, "leSPIChannel_5");
    gridLayout->addWidget(leSPIChannel_5, 1, 5, 1, 1);
    verticalLayout_3->addLayout(gridLayout);

    pbTransfer_2 = make<PushButton>(form, "pbTransfer_2");
    if (variant.styled)
        pbTransfer_2->setFont(bold);
    verticalLayout_3->addWidget(pbTransfer_2);

    line = makeLine(form, "line", QFrame::HLine);
    verticalLayout_3->addWidget(line);

    // The label, field and boxes of this word take grIn as parent instead of the form, because a
    // layout arranges the children of the widget it is installed on.
    grIn = make<QGroupBox>(form, "grIn");
    verticalLayout = new QVBoxLayout(grIn);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_6 = make<QLabel>(grIn, "label_6");
    horizontalLayout_2->addWidget(label_6);
    leSpiIn_15_0 = make<LineEdit>(grIn, "leSpiIn_15_0");
    horizontalLayout_2->addWidget(leSpiIn_15_0);
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The boxes are added from bit 15 down to bit 0, so the row reads like a written binary
    // number.
    cbSspiIn_15 = make<CheckBox>(grIn, "cbSspiIn_15");
    horizontalLayout->addWidget(cbSspiIn_15);
    cbSpiIn_14 = make<CheckBox>(grIn, "cbSpiIn_14");
    horizontalLayout->addWidget(cbSpiIn_14);
    cbSpiIn_13 = make<CheckBox>(grIn, "cbSpiIn_13");
    horizontalLayout->addWidget(cbSpiIn_13);
    cbSpiIn_12 = make<CheckBox>(grIn, "cbSpiIn_12");
    horizontalLayout->addWidget(cbSpiIn_12);
    // The separators cut the row into fours, one hexadecimal digit each. The word 0xA001, for
    // example, ticks bits 15 and 13 in the first group, none in the middle two and bit 0 in the
    // last.
    line_9 = makeLine(grIn, "line_9", QFrame::VLine);
    horizontalLayout->addWidget(line_9);
    cbSpiIn_11 = make<CheckBox>(grIn, "cbSpiIn_11");
    horizontalLayout->addWidget(cbSpiIn_11);
    cbSpiIn_10 = make<CheckBox>(grIn, "cbSpiIn_10");
    horizontalLayout->addWidget(cbSpiIn_10);
    cbSpiIn_9 = make<CheckBox>(grIn, "cbSpiIn_9");
    horizontalLayout->addWidget(cbSpiIn_9);
    cbSpiIn_8 = make<CheckBox>(grIn, "cbSpiIn_8");
    horizontalLayout->addWidget(cbSpiIn_8);
    line_10 = makeLine(grIn, "line_10", QFrame::VLine);
    horizontalLayout->addWidget(line_10);
    cbSpiIn_7 = make<CheckBox>(grIn, "cbSpiIn_7");
    horizontalLayout->addWidget(cbSpiIn_7);
    cbSpiIn_6 = make<CheckBox>(grIn, "cbSpiIn_6");
    horizontalLayout->addWidget(cbSpiIn_6);
    cbSpiIn_5 = make<CheckBox>(grIn, "cbSpiIn_5");
    horizontalLayout->addWidget(cbSpiIn_5);
    cbSpiIn_4 = make<CheckBox>(grIn, "cbSpiIn_4");
    horizontalLayout->addWidget(cbSpiIn_4);
    line_2 = makeLine(grIn, "line_2", QFrame::VLine);
    horizontalLayout->addWidget(line_2);
    cbSpiIn_3 = make<CheckBox>(grIn, "cbSpiIn_3");
    horizontalLayout->addWidget(cbSpiIn_3);
    cbSpiIn_2 = make<CheckBox>(grIn, "cbSpiIn_2");
    horizontalLayout->addWidget(cbSpiIn_2);
    cbSpiIn_1 = make<CheckBox>(grIn, "cbSpiIn_1");
    horizontalLayout->addWidget(cbSpiIn_1);
    cbSpiIn_0 = make<CheckBox>(grIn, "cbSpiIn_0");
    horizontalLayout->addWidget(cbSpiIn_0);
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout_3->addWidget(grIn);

    pbTransfer = make<PushButton>(form, "pbTransfer");
    if (variant.styled)
        pbTransfer->setFont(bold);
    verticalLayout_3->addWidget(pbTransfer);

    grOut = make<QGroupBox>(form, "grOut");
    verticalLayout_2 = new QVBoxLayout(grOut);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    label_11 = make<QLabel>(grOut, "label_11");
    horizontalLayout_4->addWidget(label_11);
    leSpiOut_15_0 = make<LineEdit>(grOut, "leSpiOut_15_0");
    horizontalLayout_4->addWidget(leSpiOut_15_0);
    verticalLayout_2->addLayout(horizontalLayout_4);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // Same order and grouping as the input row, so a sent bit and its read-back bit stand in the
    // same place. The variant's lockReadBack is not consulted here: the widgets are the same
    // either way.
    cbSpiOut_15 = make<CheckBox>(grOut, "cbSpiOut_15");
    horizontalLayout_3->addWidget(cbSpiOut_15);
    cbSpiOut_14 = make<CheckBox>(grOut, "cbSpiOut_14");
    horizontalLayout_3->addWidget(cbSpiOut_14);
    cbSpiOut_13 = make<CheckBox>(grOut, "cbSpiOut_13");
    horizontalLayout_3->addWidget(cbSpiOut_13);
    cbSpiOut_12 = make<CheckBox>(grOut, "cbSpiOut_12");
    horizontalLayout_3->addWidget(cbSpiOut_12);
    line_6 = makeLine(grOut, "line_6", QFrame::VLine);
    horizontalLayout_3->addWidget(line_6);
    cbSpiOut_11 = make<CheckBox>(grOut, "cbSpiOut_11");
    horizontalLayout_3->addWidget(cbSpiOut_11);
    cbSpiOut_10 = make<CheckBox>(grOut, "cbSpiOut_10");
    horizontalLayout_3->addWidget(cbSpiOut_10);
    cbSpiOut_9 = make<CheckBox>(grOut, "cbSpiOut_9");
    horizontalLayout_3->addWidget(cbSpiOut_9);
    cbSpiOut_8 = make<CheckBox>(grOut, "cbSpiOut_8");
    horizontalLayout_3->addWidget(cbSpiOut_8);
    line_8 = makeLine(grOut, "line_8", QFrame::VLine);
    horizontalLayout_3->addWidget(line_8);
    cbSpiOut_7 = make<CheckBox>(grOut, "cbSpiOut_7");
    horizontalLayout_3->addWidget(cbSpiOut_7);
    cbSpiOut_6 = make<CheckBox>(grOut, "cbSpiOut_6");
    horizontalLayout_3->addWidget(cbSpiOut_6);
    cbSpiOut_5 = make<CheckBox>(grOut, "cbSpiOut_5");
    horizontalLayout_3->addWidget(cbSpiOut_5);
    cbSpiOut_4 = make<CheckBox>(grOut, "cbSpiOut_4");
    horizontalLayout_3->addWidget(cbSpiOut_4);
    line_12 = makeLine(grOut, "line_12", QFrame::VLine);
    horizontalLayout_3->addWidget(line_12);
    cbSpiOut_3 = make<CheckBox>(grOut, "cbSpiOut_3");
    horizontalLayout_3->addWidget(cbSpiOut_3);
    cbSpiOut_2 = make<CheckBox>(grOut, "cbSpiOut_2");
    horizontalLayout_3->addWidget(cbSpiOut_2);
    cbSpiOut_1 = make<CheckBox>(grOut, "cbSpiOut_1");
    horizontalLayout_3->addWidget(cbSpiOut_1);
    cbSpiOut_0 = make<CheckBox>(grOut, "cbSpiOut_0");
    horizontalLayout_3->addWidget(cbSpiOut_0);
    verticalLayout_2->addLayout(horizontalLayout_3);
    verticalLayout_3->addWidget(grOut);

    // Has to come last: retranslateUi uses the widget pointers without testing them, so one that
    // is still null would crash it.
    retranslateUi(form);
}

// The accessible names pass through the translation too, although they are binding keys and not
// texts for the user. A translation file must leave them unchanged, or the widget no longer
// carries the name of its item.
void Ui_SpiRaw::retranslateUi(QWidget* form)
{
    const SpiRawVariant& variant = SpiRaw::variant();
    const QString emptyTip = tr("<html><head/><body><p><br/></p></body></html>");
    form->setWindowTitle(tr("Form"));

    label->setText(tr("SPI Clock Frequency [kHz]"));
    leSPIFreq->setAccessibleName(tr("SPIFreq"));
    // The call text and the caption are separate strings: the caption can be reworded freely, but
    // the call text has to keep naming an existing function.
    pbSspiRaw_setSPIFreq->setCallText(tr("setSPIFreq()"));
    pbSspiRaw_setSPIFreq->setText(tr("Set Freq"));

    label_17->setText(tr("SPI Number"));
    leSPINumber->setToolTip(emptyTip);
    leSPINumber->setAccessibleName(tr("SPINumber"));
    label_18->setText(tr("SPI CPOL"));
    leSPIChannel_2->setToolTip(emptyTip);
    leSPIChannel_2->setAccessibleName(tr("SPICPOL"));
    label_20->setText(tr("DLY BS"));
    leSPIChannel_4->setToolTip(emptyTip);
    leSPIChannel_4->setAccessibleName(tr("SPIDlyBs"));
    label_16->setText(tr("SPI Channel"));
    leSPIChannel->setToolTip(emptyTip);
    leSPIChannel->setAccessibleName(tr("SPIChannel"));
    // The variant's strings are QStrings, while translate takes a UTF-8 char pointer. The
    // temporary byte array lives until the end of the whole expression, so the pointer stays valid
    // during the call.
    label_19->setText(QCoreApplication::translate("SpiRaw", variant.phaseLabel.toUtf8().constData()));
    leSPIChannel_3->setToolTip(emptyTip);
    // The name comes from the variant because the item itself is renamed: SPINCPHA by default,
    // SPICPHA for the second program. A fixed name here would leave the field unbound in one of
    // them.
    leSPIChannel_3->setAccessibleName(
        QCoreApplication::translate("SpiRaw", variant.phaseName.toUtf8().constData()));
    label_21->setText(tr("DLY BCT"));
    leSPIChannel_5->setToolTip(emptyTip);
    leSPIChannel_5->setAccessibleName(tr("SPIDlyBct"));

    // Despite the similar names, pbTransfer_2 starts the configuration and pbTransfer, further
    // down, the data transfer.
    pbTransfer_2->setCallText(tr("SPIConf()"));
    pbTransfer_2->setText(tr("SPI Configure"));

    grIn->setTitle(tr("Data IN"));
    label_6->setText(tr("WriteData[15:0]"));
    // This field covers the whole word and each box below one bit of the same item, so 0x8001 here
    // goes with ticks in boxes 15 and 0.
    leSpiIn_15_0->setAccessibleName(tr("SpiIn[15:0]"));
    // The index is the bit number, so the order of the entries matters: two swapped entries would
    // bind two boxes to each other's bits. Entry 15 is cbSspiIn_15.
    CheckBox* const in[16] = {cbSpiIn_0,  cbSpiIn_1,  cbSpiIn_2,  cbSpiIn_3,  cbSpiIn_4,  cbSpiIn_5,
                              cbSpiIn_6,  cbSpiIn_7,  cbSpiIn_8,  cbSpiIn_9,  cbSpiIn_10, cbSpiIn_11,
                              cbSpiIn_12, cbSpiIn_13, cbSpiIn_14, cbSspiIn_15};
    for (int bit = 15; bit >= 0; --bit) {
        // For bit 3 this gives "SpiIn[3]", the single-bit form of the "[15:0]" range used above.
        in[bit]->setAccessibleName(
            QCoreApplication::translate("SpiRaw", QStringLiteral("SpiIn[%1]").arg(bit).toUtf8().constData()));
        // The boxes carry no caption, so a bit is told by its position in the row.
        in[bit]->setText(QString());
    }

    pbTransfer->setCallText(tr("Transfer()"));
    pbTransfer->setText(tr("SPI Transfer"));

    grOut->setTitle(tr("Data OUT"));
    label_11->setText(tr("ReadData[15:0]"));
    leSpiOut_15_0->setAccessibleName(tr("SpiOut[15:0]"));
    // Again the index is the bit number, here for the word read back.
    CheckBox* const out[16] = {cbSpiOut_0,  cbSpiOut_1,  cbSpiOut_2,  cbSpiOut_3,  cbSpiOut_4,  cbSpiOut_5,
                               cbSpiOut_6,  cbSpiOut_7,  cbSpiOut_8,  cbSpiOut_9,  cbSpiOut_10, cbSpiOut_11,
                               cbSpiOut_12, cbSpiOut_13, cbSpiOut_14, cbSpiOut_15};
    for (int bit = 15; bit >= 0; --bit) {
        out[bit]->setAccessibleName(
            QCoreApplication::translate("SpiRaw", QStringLiteral("SpiOut[%1]").arg(bit).toUtf8().constData()));
        out[bit]->setText(QString());
    }
}
