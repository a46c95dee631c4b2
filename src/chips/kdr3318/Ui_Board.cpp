/*
 * Builds the widget tree of the Board window and gives its controls their texts and binding names.
 * setupUi creates the widgets and layouts first and ends by calling retranslateUi, which
 * dereferences the pointers just stored and fills in the captions, combo items and accessible
 * names. The small helpers above setupUi keep object naming, spacer policies and translation
 * context uniform. The accessible names, such as SPI_IN_WR[HBEN9] or ENABLECHIP, tie a control to
 * a register field or variable, so they matter as much as the visible text. The two half-bridge
 * groups are built separately but labelled from tables whose rows must match the grid order used
 * in setupUi.
 */
#include "chips/kdr3318/Ui_Board.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "chips/Ui_SpiRaw.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"

using CustomControls::CheckBox;
using CustomControls::ComboBox;
using CustomControls::LineEdit;
using CustomControls::PushButton;

namespace kdr3318 {

namespace {

// Creates a widget as a child of parent, so Qt deletes it together with that parent and the stored
// pointer must not outlive it. W needs a constructor that takes only a parent widget.
template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    // Qt's by-name lookup and its on_object_signal slot convention work on this string. Board has
    // slots of that form for cbHBSELECT and cb_repeatEN, so keep those object names and the slot
    // names in step.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Creates a layout in one of two ways. With a parent it is installed as that widget's top-level
// layout; without one it belongs to nobody until addLayout hands it to another layout, so each
// call without a parent needs a matching addLayout.
template <class L>
L* makeLayout(const char* name, QWidget* parent = nullptr)
{
    // A widget can hold only one top-level layout, so pass each parent here once at most.
    L* layout = parent ? new L(parent) : new L();
    layout->setObjectName(QString::fromLatin1(name));
    return layout;
}

// A gap that stays 20 pixels high, because the vertical policy is Fixed. Spacer items are not
// QObjects and have no parent; the layout takes ownership when addItem is called.
QSpacerItem* fixedGap()
{
    return new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Takes up spare height: 40 is only the preferred height, and Expanding lets the item grow. The
// layout that receives it owns it.
QSpacerItem* verticalStretch()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// The same idea for width. One on each side of a control keeps it centred as the window grows.
QSpacerItem* horizontalStretch()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Looks text up in the translation context "Board" and returns it unchanged when no translation is
// found. The context is the bare word, whereas the tr() that Q_OBJECT gives the Board class would
// use "kdr3318::Board", so catalogue entries for these texts belong under "Board".
QString tr(const char* text)
{
    return QCoreApplication::translate("Board", text);
}

// Overload for strings put together at run time, such as "HBCNF10". Qt's string extraction tool
// works on literals and cannot collect these, so a catalogue entry has to exist for the finished
// text, not for the "%1" pattern.
QString tr(const QString& text)
{
    // The temporary UTF-8 buffer lives until the end of the full expression, by which time
    // translate has returned its own QString. Don't store the constData() pointer.
    return QCoreApplication::translate("Board", text.toUtf8().constData());
}

// Replaces the whole item list, so a second pass of retranslateUi does not append duplicates. The
// order of items fixes their indexes: the captions passed in start with the index they must land
// on, for example "1. OCS" at index 1.
void fill(ComboBox* combo, const QStringList& items)
{
    // With QComboBox behaviour, clearing drops the selection and the first insertion selects index
    // 0, so an earlier choice is lost and index-change signals may be sent.
    combo->clear();
    combo->insertItems(0, items);
}

// A check box that shows the name of the input field it is bound to.
void inputBox(CheckBox* box, const QString& field)
{
    box->setText(tr(field));
    // The register name comes first and the field name stands in brackets, so "HBEN9" gives
    // "SPI_IN_WR[HBEN9]". The result goes through tr() as well, so a catalogue entry for that
    // exact text would alter the binding name and not just a caption.
    box->setAccessibleName(tr(QStringLiteral("SPI_IN_WR[%1]").arg(field)));
}

} // namespace

// Builds the window from the outside in: the Write and Read boxes side by side, then three rows
// below them. Each widget is parented to the box whose layout will hold it, even when it first
// goes into a nested layout that is not attached yet. No tab order is set, so keyboard focus
// follows the order in which the widgets are created; moving a creation line moves its tab stop
// too.
void Ui_Board::setupUi(QWidget* form)
{
    // A name the caller has already given the form is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("Board"));
    form->resize(862, 623);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // Assigning a new policy replaces the old one entirely, so the form's height-for-width flag is
    // copied across first.
    policy.setHeightForWidth(form->sizePolicy().hasHeightForWidth());
    form->setSizePolicy(policy);
    // A style sheet set on the form also applies to its descendants, so the nested group boxes
    // pick it up without being styled one by one.
    form->setStyleSheet(Ui_SpiRaw::groupBoxStyleSheet());
    QFont bold;
    bold.setBold(true);

    verticalLayout_5 = makeLayout<QVBoxLayout>("verticalLayout_5", form);
    horizontalLayout_5 = makeLayout<QHBoxLayout>("horizontalLayout_5");

    // ---- Write
    gb_Write = make<QGroupBox>(form, "gb_Write");
    verticalLayout_4 = makeLayout<QVBoxLayout>("verticalLayout_4", gb_Write);
    gridLayout_9 = makeLayout<QGridLayout>("gridLayout_9");
    label_4 = make<QLabel>(gb_Write, "label_4");
    gridLayout_9->addWidget(label_4, 1, 0, 1, 2);
    cbHBSELECT = make<ComboBox>(gb_Write, "cbHBSELECT");
    gridLayout_9->addWidget(cbHBSELECT, 1, 2, 1, 2);
    verticalLayout_4->addLayout(gridLayout_9);
    horizontalLayout_2 = makeLayout<QHBoxLayout>("horizontalLayout_2");

    // Half bridges 12 to 7 stand on the left although they are group 1 in the selector; 6 to 1,
    // group 0, stand on the right.
    gb_Write12to7 = make<QGroupBox>(gb_Write, "gb_Write12to7");
    verticalLayout_3 = makeLayout<QVBoxLayout>("verticalLayout_3", gb_Write12to7);
    label_19 = make<QLabel>(gb_Write12to7, "label_19");
    label_19->setFont(bold);
    verticalLayout_3->addWidget(label_19);
    cbOLVO1 = make<CheckBox>(gb_Write12to7, "cbOLVO1");
    verticalLayout_3->addWidget(cbOLVO1);
    label_5 = make<QLabel>(gb_Write12to7, "label_5");
    label_5->setFont(bold);
    verticalLayout_3->addWidget(label_5);
    // Two columns of three: 12, 11, 10 on the left and 9, 8, 7 on the right. The boxes are created
    // row by row, giving 12, 9, 11, 8, 10, 7, and the enables table in retranslateUi lists them in
    // that same order.
    gridLayout_3 = makeLayout<QGridLayout>("gridLayout_3");
    cbHBEN12 = make<CheckBox>(gb_Write12to7, "cbHBEN12");
    gridLayout_3->addWidget(cbHBEN12, 0, 0, 1, 1);
    cbHBEN9 = make<CheckBox>(gb_Write12to7, "cbHBEN9");
    gridLayout_3->addWidget(cbHBEN9, 0, 1, 1, 1);
    cbHBEN11 = make<CheckBox>(gb_Write12to7, "cbHBEN11");
    gridLayout_3->addWidget(cbHBEN11, 1, 0, 1, 1);
    cbHBEN8 = make<CheckBox>(gb_Write12to7, "cbHBEN8");
    gridLayout_3->addWidget(cbHBEN8, 1, 1, 1, 1);
    cbHBEN10 = make<CheckBox>(gb_Write12to7, "cbHBEN10");
    gridLayout_3->addWidget(cbHBEN10, 2, 0, 1, 1);
    cbHBEN7 = make<CheckBox>(gb_Write12to7, "cbHBEN7");
    gridLayout_3->addWidget(cbHBEN7, 2, 1, 1, 1);
    verticalLayout_3->addLayout(gridLayout_3);
    verticalSpacer = fixedGap();
    verticalLayout_3->addItem(verticalSpacer);
    label_6 = make<QLabel>(gb_Write12to7, "label_6");
    label_6->setFont(bold);
    verticalLayout_3->addWidget(label_6);
    // Row 0 holds number 12 and each row below holds one less, down to 7 in row 5. retranslateUi
    // computes the field numbers from the row, so a reordered row would get another field's name
    // unless its table changes too.
    gridLayout_7 = makeLayout<QGridLayout>("gridLayout_7");
    label_47 = make<QLabel>(gb_Write12to7, "label_47");
    gridLayout_7->addWidget(label_47, 0, 0, 1, 1);
    cbHBCNF12 = make<ComboBox>(gb_Write12to7, "cbHBCNF12");
    gridLayout_7->addWidget(cbHBCNF12, 0, 1, 1, 1);
    label_46 = make<QLabel>(gb_Write12to7, "label_46");
    gridLayout_7->addWidget(label_46, 1, 0, 1, 1);
    cbHBCNF11 = make<ComboBox>(gb_Write12to7, "cbHBCNF11");
    gridLayout_7->addWidget(cbHBCNF11, 1, 1, 1, 1);
    label_7 = make<QLabel>(gb_Write12to7, "label_7");
    gridLayout_7->addWidget(label_7, 2, 0, 1, 1);
    cbHBCNF10 = make<ComboBox>(gb_Write12to7, "cbHBCNF10");
    gridLayout_7->addWidget(cbHBCNF10, 2, 1, 1, 1);
    label_8 = make<QLabel>(gb_Write12to7, "label_8");
    gridLayout_7->addWidget(label_8, 3, 0, 1, 1);
    cbHBCNF9 = make<ComboBox>(gb_Write12to7, "cbHBCNF9");
    gridLayout_7->addWidget(cbHBCNF9, 3, 1, 1, 1);
    label_9 = make<QLabel>(gb_Write12to7, "label_9");
    gridLayout_7->addWidget(label_9, 4, 0, 1, 1);
    cbHBCNF8 = make<ComboBox>(gb_Write12to7, "cbHBCNF8");
    gridLayout_7->addWidget(cbHBCNF8, 4, 1, 1, 1);
    label_10 = make<QLabel>(gb_Write12to7, "label_10");
    gridLayout_7->addWidget(label_10, 5, 0, 1, 1);
    cbHBCNF7 = make<ComboBox>(gb_Write12to7, "cbHBCNF7");
    gridLayout_7->addWidget(cbHBCNF7, 5, 1, 1, 1);
    verticalLayout_3->addLayout(gridLayout_7);
    // The stretch absorbs spare height above the reset and underload controls, which keeps them at
    // the bottom of the box and level with those of the other group.
    verticalSpacer_2 = verticalStretch();
    verticalLayout_3->addItem(verticalSpacer_2);
    gridLayout_8 = makeLayout<QGridLayout>("gridLayout_8");
    label_3 = make<QLabel>(gb_Write12to7, "label_3");
    gridLayout_8->addWidget(label_3, 0, 0, 1, 1);
    cbSRR1 = make<CheckBox>(gb_Write12to7, "cbSRR1");
    gridLayout_8->addWidget(cbSRR1, 0, 1, 1, 1);
    label_21 = make<QLabel>(gb_Write12to7, "label_21");
    gridLayout_8->addWidget(label_21, 1, 0, 1, 1);
    cbULDSC1 = make<CheckBox>(gb_Write12to7, "cbULDSC1");
    gridLayout_8->addWidget(cbULDSC1, 1, 1, 1, 1);
    verticalLayout_3->addLayout(gridLayout_8);
    horizontalLayout_2->addWidget(gb_Write12to7);

    gb_Write6to1 = make<QGroupBox>(gb_Write, "gb_Write6to1");
    verticalLayout_2 = makeLayout<QVBoxLayout>("verticalLayout_2", gb_Write6to1);
    label_42 = make<QLabel>(gb_Write6to1, "label_42");
    label_42->setFont(bold);
    verticalLayout_2->addWidget(label_42);
    cbOLVO0 = make<CheckBox>(gb_Write6to1, "cbOLVO0");
    verticalLayout_2->addWidget(cbOLVO0);
    label_11 = make<QLabel>(gb_Write6to1, "label_11");
    label_11->setFont(bold);
    verticalLayout_2->addWidget(label_11);
    // Same column pattern as the other group: 6, 5, 4 on the left and 3, 2, 1 on the right,
    // created as 6, 3, 5, 2, 4, 1.
    gridLayout_4 = makeLayout<QGridLayout>("gridLayout_4");
    cbHBEN6 = make<CheckBox>(gb_Write6to1, "cbHBEN6");
    gridLayout_4->addWidget(cbHBEN6, 0, 0, 1, 1);
    cbHBEN3 = make<CheckBox>(gb_Write6to1, "cbHBEN3");
    gridLayout_4->addWidget(cbHBEN3, 0, 1, 1, 1);
    cbHBEN5 = make<CheckBox>(gb_Write6to1, "cbHBEN5");
    gridLayout_4->addWidget(cbHBEN5, 1, 0, 1, 1);
    cbHBEN2 = make<CheckBox>(gb_Write6to1, "cbHBEN2");
    gridLayout_4->addWidget(cbHBEN2, 1, 1, 1, 1);
    cbHBEN4 = make<CheckBox>(gb_Write6to1, "cbHBEN4");
    gridLayout_4->addWidget(cbHBEN4, 2, 0, 1, 1);
    cbHBEN1 = make<CheckBox>(gb_Write6to1, "cbHBEN1");
    gridLayout_4->addWidget(cbHBEN1, 2, 1, 1, 1);
    verticalLayout_2->addLayout(gridLayout_4);
    verticalSpacer_3 = fixedGap();
    verticalLayout_2->addItem(verticalSpacer_3);
    label_14 = make<QLabel>(gb_Write6to1, "label_14");
    label_14->setFont(bold);
    verticalLayout_2->addWidget(label_14);
    // Rows count down from 6 to 1, as the numbering in retranslateUi expects.
    gridLayout_5 = makeLayout<QGridLayout>("gridLayout_5");
    label_12 = make<QLabel>(gb_Write6to1, "label_12");
    gridLayout_5->addWidget(label_12, 0, 0, 1, 1);
    cbHBCNF6 = make<ComboBox>(gb_Write6to1, "cbHBCNF6");
    gridLayout_5->addWidget(cbHBCNF6, 0, 1, 1, 1);
    label_13 = make<QLabel>(gb_Write6to1, "label_13");
    gridLayout_5->addWidget(label_13, 1, 0, 1, 1);
    cbHBCNF5 = make<ComboBox>(gb_Write6to1, "cbHBCNF5");
    gridLayout_5->addWidget(cbHBCNF5, 1, 1, 1, 1);
    label_15 = make<QLabel>(gb_Write6to1, "label_15");
    gridLayout_5->addWidget(label_15, 2, 0, 1, 1);
    cbHBCNF4 = make<ComboBox>(gb_Write6to1, "cbHBCNF4");
    gridLayout_5->addWidget(cbHBCNF4, 2, 1, 1, 1);
    label_16 = make<QLabel>(gb_Write6to1, "label_16");
    gridLayout_5->addWidget(label_16, 3, 0, 1, 1);
    cbHBCNF3 = make<ComboBox>(gb_Write6to1, "cbHBCNF3");
    gridLayout_5->addWidget(cbHBCNF3, 3, 1, 1, 1);
    label_17 = make<QLabel>(gb_Write6to1, "label_17");
    gridLayout_5->addWidget(label_17, 4, 0, 1, 1);
    cbHBCNF2 = make<ComboBox>(gb_Write6to1, "cbHBCNF2");
    gridLayout_5->addWidget(cbHBCNF2, 4, 1, 1, 1);
    label_18 = make<QLabel>(gb_Write6to1, "label_18");
    gridLayout_5->addWidget(label_18, 5, 0, 1, 1);
    cbHBCNF1 = make<ComboBox>(gb_Write6to1, "cbHBCNF1");
    gridLayout_5->addWidget(cbHBCNF1, 5, 1, 1, 1);
    verticalLayout_2->addLayout(gridLayout_5);
    verticalSpacer_4 = verticalStretch();
    verticalLayout_2->addItem(verticalSpacer_4);
    gridLayout_6 = makeLayout<QGridLayout>("gridLayout_6");
    label_20 = make<QLabel>(gb_Write6to1, "label_20");
    gridLayout_6->addWidget(label_20, 0, 0, 1, 1);
    cbSRR0 = make<CheckBox>(gb_Write6to1, "cbSRR0");
    gridLayout_6->addWidget(cbSRR0, 0, 1, 1, 1);
    label_22 = make<QLabel>(gb_Write6to1, "label_22");
    gridLayout_6->addWidget(label_22, 1, 0, 1, 1);
    cbULDSC0 = make<CheckBox>(gb_Write6to1, "cbULDSC0");
    gridLayout_6->addWidget(cbULDSC0, 1, 1, 1, 1);
    verticalLayout_2->addLayout(gridLayout_6);
    horizontalLayout_2->addWidget(gb_Write6to1);
    // horizontalLayout_2 joins its parent layout only now, after both group boxes are in it. Until
    // this call it has no owner.
    verticalLayout_4->addLayout(horizontalLayout_2);
    horizontalLayout_5->addWidget(gb_Write);

    // ---- Read
    gb_Read = make<QGroupBox>(form, "gb_Read");
    verticalLayout = makeLayout<QVBoxLayout>("verticalLayout", gb_Read);
    horizontalLayout = makeLayout<QHBoxLayout>("horizontalLayout");

    gb_Read12to7 = make<QGroupBox>(gb_Read, "gb_Read12to7");
    gridLayout = makeLayout<QGridLayout>("gridLayout", gb_Read12to7);
    label_44 = make<QLabel>(gb_Read12to7, "label_44");
    gridLayout->addWidget(label_44, 0, 0, 1, 2);
    // The _2 suffix does not tell the group: the thermal warning box of [12:7] is cbTW_2, but the
    // PSF box of the same group is cbPSF, and in [6:1] it is the other way round. Go by the parent
    // box and the reads table in retranslateUi.
    cbTW_2 = make<CheckBox>(gb_Read12to7, "cbTW_2");
    gridLayout->addWidget(cbTW_2, 0, 2, 1, 1);
    label_25 = make<QLabel>(gb_Read12to7, "label_25");
    gridLayout->addWidget(label_25, 1, 0, 1, 2);
    cbULD1 = make<CheckBox>(gb_Read12to7, "cbULD1");
    gridLayout->addWidget(cbULD1, 1, 2, 1, 1);
    label_27 = make<QLabel>(gb_Read12to7, "label_27");
    gridLayout->addWidget(label_27, 2, 0, 1, 2);
    cbOCS1 = make<CheckBox>(gb_Read12to7, "cbOCS1");
    gridLayout->addWidget(cbOCS1, 2, 2, 1, 1);
    label_24 = make<QLabel>(gb_Read12to7, "label_24");
    gridLayout->addWidget(label_24, 3, 0, 1, 2);
    cbPSF = make<CheckBox>(gb_Read12to7, "cbPSF");
    gridLayout->addWidget(cbPSF, 3, 2, 1, 1);
    verticalSpacer_5 = fixedGap();
    gridLayout->addItem(verticalSpacer_5, 4, 0, 1, 1);
    label_31 = make<QLabel>(gb_Read12to7, "label_31");
    label_31->setFont(bold);
    gridLayout->addWidget(label_31, 5, 0, 1, 3);
    // The status rows sit in their own grid so that their label and combo columns are sized apart
    // from the flag rows above. Row 0 is half bridge 12 and row 5 is 7.
    gridLayout_11 = makeLayout<QGridLayout>("gridLayout_11");
    label_49 = make<QLabel>(gb_Read12to7, "label_49");
    gridLayout_11->addWidget(label_49, 0, 0, 1, 1);
    cbHBST12 = make<ComboBox>(gb_Read12to7, "cbHBST12");
    gridLayout_11->addWidget(cbHBST12, 0, 1, 1, 1);
    label_48 = make<QLabel>(gb_Read12to7, "label_48");
    gridLayout_11->addWidget(label_48, 1, 0, 1, 1);
    cbHBST11 = make<ComboBox>(gb_Read12to7, "cbHBST11");
    gridLayout_11->addWidget(cbHBST11, 1, 1, 1, 1);
    label_30 = make<QLabel>(gb_Read12to7, "label_30");
    gridLayout_11->addWidget(label_30, 2, 0, 1, 1);
    cbHBST10 = make<ComboBox>(gb_Read12to7, "cbHBST10");
    gridLayout_11->addWidget(cbHBST10, 2, 1, 1, 1);
    label_33 = make<QLabel>(gb_Read12to7, "label_33");
    gridLayout_11->addWidget(label_33, 3, 0, 1, 1);
    cbHBST9 = make<ComboBox>(gb_Read12to7, "cbHBST9");
    gridLayout_11->addWidget(cbHBST9, 3, 1, 1, 1);
    label_34 = make<QLabel>(gb_Read12to7, "label_34");
    gridLayout_11->addWidget(label_34, 4, 0, 1, 1);
    cbHBST8 = make<ComboBox>(gb_Read12to7, "cbHBST8");
    gridLayout_11->addWidget(cbHBST8, 4, 1, 1, 1);
    label_35 = make<QLabel>(gb_Read12to7, "label_35");
    gridLayout_11->addWidget(label_35, 5, 0, 1, 1);
    cbHBST7 = make<ComboBox>(gb_Read12to7, "cbHBST7");
    gridLayout_11->addWidget(cbHBST7, 5, 1, 1, 1);
    // Rows 6 to 9 of the outer grid hold nothing and take no height, so the jump from row 5 to row
    // 10 does not show. The row number only has to lie between the heading and the stretch.
    gridLayout->addLayout(gridLayout_11, 10, 0, 1, 4);
    verticalSpacer_6 = verticalStretch();
    gridLayout->addItem(verticalSpacer_6, 11, 0, 1, 3);
    horizontalLayout->addWidget(gb_Read12to7);

    gb_Read6to1 = make<QGroupBox>(gb_Read, "gb_Read6to1");
    gridLayout_2 = makeLayout<QGridLayout>("gridLayout_2", gb_Read6to1);
    label_29 = make<QLabel>(gb_Read6to1, "label_29");
    gridLayout_2->addWidget(label_29, 0, 0, 1, 2);
    cbTW = make<CheckBox>(gb_Read6to1, "cbTW");
    gridLayout_2->addWidget(cbTW, 0, 2, 1, 1);
    label_26 = make<QLabel>(gb_Read6to1, "label_26");
    gridLayout_2->addWidget(label_26, 1, 0, 1, 2);
    cbULD0 = make<CheckBox>(gb_Read6to1, "cbULD0");
    gridLayout_2->addWidget(cbULD0, 1, 2, 1, 1);
    label_28 = make<QLabel>(gb_Read6to1, "label_28");
    gridLayout_2->addWidget(label_28, 2, 0, 1, 2);
    cbOCS0 = make<CheckBox>(gb_Read6to1, "cbOCS0");
    gridLayout_2->addWidget(cbOCS0, 2, 2, 1, 1);
    label_45 = make<QLabel>(gb_Read6to1, "label_45");
    gridLayout_2->addWidget(label_45, 3, 0, 1, 2);
    cbPSF_2 = make<CheckBox>(gb_Read6to1, "cbPSF_2");
    gridLayout_2->addWidget(cbPSF_2, 3, 2, 1, 1);
    verticalSpacer_7 = fixedGap();
    gridLayout_2->addItem(verticalSpacer_7, 4, 0, 1, 1);
    label_32 = make<QLabel>(gb_Read6to1, "label_32");
    label_32->setFont(bold);
    gridLayout_2->addWidget(label_32, 5, 0, 1, 3);
    // Half bridges 6 to 1, again counting down by row. This grid goes into row 12 of its outer
    // grid rather than row 10, with no visible difference, since empty rows collapse.
    gridLayout_10 = makeLayout<QGridLayout>("gridLayout_10");
    label_36 = make<QLabel>(gb_Read6to1, "label_36");
    gridLayout_10->addWidget(label_36, 0, 0, 1, 1);
    cbHBST6 = make<ComboBox>(gb_Read6to1, "cbHBST6");
    gridLayout_10->addWidget(cbHBST6, 0, 1, 1, 1);
    label_37 = make<QLabel>(gb_Read6to1, "label_37");
    gridLayout_10->addWidget(label_37, 1, 0, 1, 1);
    cbHBST5 = make<ComboBox>(gb_Read6to1, "cbHBST5");
    gridLayout_10->addWidget(cbHBST5, 1, 1, 1, 1);
    label_38 = make<QLabel>(gb_Read6to1, "label_38");
    gridLayout_10->addWidget(label_38, 2, 0, 1, 1);
    cbHBST4 = make<ComboBox>(gb_Read6to1, "cbHBST4");
    gridLayout_10->addWidget(cbHBST4, 2, 1, 1, 1);
    label_39 = make<QLabel>(gb_Read6to1, "label_39");
    gridLayout_10->addWidget(label_39, 3, 0, 1, 1);
    cbHBST3 = make<ComboBox>(gb_Read6to1, "cbHBST3");
    gridLayout_10->addWidget(cbHBST3, 3, 1, 1, 1);
    label_40 = make<QLabel>(gb_Read6to1, "label_40");
    gridLayout_10->addWidget(label_40, 4, 0, 1, 1);
    cbHBST2 = make<ComboBox>(gb_Read6to1, "cbHBST2");
    gridLayout_10->addWidget(cbHBST2, 4, 1, 1, 1);
    label_41 = make<QLabel>(gb_Read6to1, "label_41");
    gridLayout_10->addWidget(label_41, 5, 0, 1, 1);
    cbHBST1 = make<ComboBox>(gb_Read6to1, "cbHBST1");
    gridLayout_10->addWidget(cbHBST1, 5, 1, 1, 1);
    gridLayout_2->addLayout(gridLayout_10, 12, 0, 1, 4);
    verticalSpacer_8 = verticalStretch();
    gridLayout_2->addItem(verticalSpacer_8, 13, 0, 1, 3);
    horizontalLayout->addWidget(gb_Read6to1);
    verticalLayout->addLayout(horizontalLayout);
    horizontalLayout_5->addWidget(gb_Read);
    verticalLayout_5->addLayout(horizontalLayout_5);

    // ---- the bottom rows
    horizontalLayout_4 = makeLayout<QHBoxLayout>("horizontalLayout_4");
    // Equal stretches on both sides centre the button, and the row below centres the enable box in
    // the same way.
    horizontalSpacer = horizontalStretch();
    horizontalLayout_4->addItem(horizontalSpacer);
    pbWR = make<PushButton>(form, "pbWR");
    // Only the width has a lower bound here; a minimum height of 0 leaves the height to the size
    // hint.
    pbWR->setMinimumSize(200, 0);
    pbWR->setFont(bold);
    horizontalLayout_4->addWidget(pbWR);
    horizontalSpacer_2 = horizontalStretch();
    horizontalLayout_4->addItem(horizontalSpacer_2);
    verticalLayout_5->addLayout(horizontalLayout_4);

    horizontalLayout_3 = makeLayout<QHBoxLayout>("horizontalLayout_3");
    horizontalSpacer_3 = horizontalStretch();
    horizontalLayout_3->addItem(horizontalSpacer_3);
    cbEN = make<CheckBox>(form, "cbEN");
    cbEN->setFont(bold);
    horizontalLayout_3->addWidget(cbEN);
    horizontalSpacer_4 = horizontalStretch();
    horizontalLayout_3->addItem(horizontalSpacer_4);
    verticalLayout_5->addLayout(horizontalLayout_3);

    // Four stretches divide this row into three clusters: the auto-resend box, the repeat period
    // with its label, and the thermal shutdown box with its button.
    horizontalLayout_6 = makeLayout<QHBoxLayout>("horizontalLayout_6");
    horizontalSpacer_5 = horizontalStretch();
    horizontalLayout_6->addItem(horizontalSpacer_5);
    cb_repeatEN = make<CheckBox>(form, "cb_repeatEN");
    horizontalLayout_6->addWidget(cb_repeatEN);
    horizontalSpacer_6 = horizontalStretch();
    horizontalLayout_6->addItem(horizontalSpacer_6);
    label = make<QLabel>(form, "label");
    horizontalLayout_6->addWidget(label);
    le_repeatPer = make<LineEdit>(form, "le_repeatPer");
    horizontalLayout_6->addWidget(le_repeatPer);
    horizontalSpacer_7 = horizontalStretch();
    horizontalLayout_6->addItem(horizontalSpacer_7);
    cbTSD = make<CheckBox>(form, "cbTSD");
    horizontalLayout_6->addWidget(cbTSD);
    pbTSD = make<PushButton>(form, "pbTSD");
    pbTSD->setMinimumSize(100, 0);
    pbTSD->setFont(bold);
    horizontalLayout_6->addWidget(pbTSD);
    horizontalSpacer_8 = horizontalStretch();
    horizontalLayout_6->addItem(horizontalSpacer_8);
    verticalLayout_5->addLayout(horizontalLayout_6);

    // Must come last: retranslateUi uses nearly every widget created above, and until it runs the
    // controls have no captions, combo items or accessible names.
    retranslateUi(form);
}

// Sets every text and binding name and can run again after a language change, provided setupUi has
// run first. A repeat call refills the combo boxes too, which resets their selection; anything
// that must keep its value has to be restored afterwards. The form argument serves only for the
// window title.
void Ui_Board::retranslateUi(QWidget* form)
{
    form->setWindowTitle(tr("Board"));

    // One bit per half bridge: the item index equals the number that starts its text, so
    // translations may change the wording but the order must stay.
    const QStringList configItems = {tr("0. LS on, HS off"), tr("1. LS off, HS on")};
    // Four states, indexes 0 to 3, shared by all twelve status combos.
    const QStringList statusItems = {tr("0. Disabled"), tr("1. OCS"), tr("2. ULD"), tr("3. Enabled")};

    gb_Write->setTitle(tr("Write"));
    label_4->setText(tr("Channel Group Select"));
    // Index 0 is group [6:1] and index 1 is [12:7]. That is the reverse of the order in the writes
    // and reads tables below, so the selector's index must not be used to index them.
    fill(cbHBSELECT, {tr("0. HB[6:1]"), tr("1. HB[12:7]")});
    cbHBSELECT->setAccessibleName(tr("HBSEL"));

    // Both halves of the input word have the same build.
    struct WriteGroup
    {
        QGroupBox* box;
        const char* title;
        QLabel* overvoltageLabel;
        CheckBox* overvoltage;
        // The suffix of the group's field names, 1 for [12:7] and 0 for [6:1]. It serves OVLO, SRR
        // and ULDSC alike and is not a bit position in the word.
        int ovloBit;
        QLabel* enableLabel;
        CheckBox* enables[6];      // in grid order
        // Runs parallel to enables: entry i must be the number of the box at entry i, such as 9
        // for cbHBEN9 at index 1.
        int enableNumbers[6];
        QLabel* configLabel;
        QLabel* configLabels[6];   // rows 0 to 5
        ComboBox* configs[6];
        int firstConfig;           // the number in row 0 (counting down)
        QLabel* resetLabel;
        CheckBox* reset;
        QLabel* uldLabel;
        CheckBox* uld;
    };
    // Filled by position, and many neighbouring members are QLabel pointers, so two swapped
    // entries still compile and only show up as wrong captions. The table copies the member
    // pointers as they are at this moment, so it is a local rebuilt on each call and must not
    // become static, or a second window would relabel the first one's widgets.
    const WriteGroup writes[2] = {
        {gb_Write12to7, "Half Bridge [12:7]", label_19, cbOLVO1, 1, label_5,
         {cbHBEN12, cbHBEN9, cbHBEN11, cbHBEN8, cbHBEN10, cbHBEN7}, {12, 9, 11, 8, 10, 7}, label_6,
         {label_47, label_46, label_7, label_8, label_9, label_10},
         {cbHBCNF12, cbHBCNF11, cbHBCNF10, cbHBCNF9, cbHBCNF8, cbHBCNF7}, 12, label_3, cbSRR1, label_21,
         cbULDSC1},
        {gb_Write6to1, "Half Bridge [6:1]", label_42, cbOLVO0, 0, label_11,
         {cbHBEN6, cbHBEN3, cbHBEN5, cbHBEN2, cbHBEN4, cbHBEN1}, {6, 3, 5, 2, 4, 1}, label_14,
         {label_12, label_13, label_15, label_16, label_17, label_18},
         {cbHBCNF6, cbHBCNF5, cbHBCNF4, cbHBCNF3, cbHBCNF2, cbHBCNF1}, 6, label_20, cbSRR0, label_22,
         cbULDSC0},
    };
    for (const WriteGroup& g : writes) {
        g.box->setTitle(tr(g.title));
        g.overvoltageLabel->setText(tr("VSx Overvoltage Lockout Enable"));
        // The box reads "OLVO" but is bound to the OVLO field.
        g.overvoltage->setText(tr("OLVO"));
        g.overvoltage->setAccessibleName(tr(QStringLiteral("SPI_IN_WR[OVLO%1]").arg(g.ovloBit)));
        g.enableLabel->setText(tr("Half Bridge Enable"));
        // For i = 1 in the first group, cbHBEN9 is paired with 9 and gets the caption "HBEN9" and
        // the name "SPI_IN_WR[HBEN9]".
        for (int i = 0; i < 6; ++i)
            inputBox(g.enables[i], QStringLiteral("HBEN%1").arg(g.enableNumbers[i]));
        g.configLabel->setText(tr("Half Bridge Configuration"));
        for (int row = 0; row < 6; ++row) {
            // Row 2 of the first group gives 12 - 2 = 10, so label_7 and cbHBCNF10 both get
            // HBCNF10; row 5 gives 7. In the second group the same rows give 4 and 1.
            const QString field = QStringLiteral("HBCNF%1").arg(g.firstConfig - row);
            g.configLabels[row]->setText(tr(field));
            fill(g.configs[row], configItems);
            g.configs[row]->setAccessibleName(tr(QStringLiteral("SPI_IN_WR[%1]").arg(field)));
        }
        g.resetLabel->setText(tr("Status Register Reset"));
        g.reset->setText(tr("SRR"));
        // Gives SPI_IN_WR[SRR1] for the first group and SPI_IN_WR[SRR0] for the second.
        g.reset->setAccessibleName(tr(QStringLiteral("SPI_IN_WR[SRR%1]").arg(g.ovloBit)));
        g.uldLabel->setText(tr("ULD Shutdown CTRL EN"));
        g.uld->setText(tr("ULDSC"));
        g.uld->setAccessibleName(tr(QStringLiteral("SPI_IN_WR[ULDSC%1]").arg(g.ovloBit)));
    }

    gb_Read->setTitle(tr("Read"));
    struct ReadGroup
    {
        QGroupBox* box;
        const char* title;
        // Number appended to the flag names of the output word: TW1, ULD1, OCS1 and PSF1 for
        // [12:7], and the same names with 0 for [6:1].
        int half;
        QLabel* twLabel;
        CheckBox* tw;
        QLabel* uldLabel;
        CheckBox* uld;
        QLabel* ocsLabel;
        CheckBox* ocs;
        QLabel* psfLabel;
        const char* psfText;
        CheckBox* psf;
        QLabel* statusLabel;
        QLabel* statusLabels[6];
        ComboBox* statuses[6];
        int firstStatus;
    };
    // The place where the uneven _2 suffixes are sorted out: the first entry takes cbTW_2 with
    // cbPSF, the second cbTW with cbPSF_2. As in writes, the entries are matched by position.
    const ReadGroup reads[2] = {
        {gb_Read12to7, "Half Bridge [12:7]", 1, label_44, cbTW_2, label_25, cbULD1, label_27, cbOCS1, label_24,
         "VS1 o VS2 UV/OV", cbPSF, label_31, {label_49, label_48, label_30, label_33, label_34, label_35},
         {cbHBST12, cbHBST11, cbHBST10, cbHBST9, cbHBST8, cbHBST7}, 12},
        {gb_Read6to1, "Half Bridge [6:1]", 0, label_29, cbTW, label_26, cbULD0, label_28, cbOCS0, label_45,
         "VS1 or VS2 UV/OV", cbPSF_2, label_32, {label_36, label_37, label_38, label_39, label_40, label_41},
         {cbHBST6, cbHBST5, cbHBST4, cbHBST3, cbHBST2, cbHBST1}, 6},
    };
    for (const ReadGroup& g : reads) {
        g.box->setTitle(tr(g.title));
        g.twLabel->setText(tr("Themal Warning"));
        g.tw->setText(tr("TW"));
        // Both groups show the caption "TW"; only the accessible name tells TW1 from TW0. The same
        // holds for the other three flags.
        g.tw->setAccessibleName(tr(QStringLiteral("SPI_OUT_WR[TW%1]").arg(g.half)));
        g.uldLabel->setText(tr("Underload Detect"));
        g.uld->setText(tr("ULD"));
        g.uld->setAccessibleName(tr(QStringLiteral("SPI_OUT_WR[ULD%1]").arg(g.half)));
        g.ocsLabel->setText(tr("Latched OC Shutdown"));
        g.ocs->setText(tr("OCS"));
        g.ocs->setAccessibleName(tr(QStringLiteral("SPI_OUT_WR[OCS%1]").arg(g.half)));
        g.psfLabel->setText(tr(g.psfText));
        g.psf->setText(tr("PSF"));
        g.psf->setAccessibleName(tr(QStringLiteral("SPI_OUT_WR[PSF%1]").arg(g.half)));
        g.statusLabel->setText(tr("Half Bridge Output Status"));
        for (int row = 0; row < 6; ++row) {
            // Row 4 of the second group gives 6 - 4 = 2, so label_40 and cbHBST2 get HBST2 and the
            // name "SPI_OUT_WR[HBST2]".
            const QString field = QStringLiteral("HBST%1").arg(g.firstStatus - row);
            g.statusLabels[row]->setText(tr(field));
            fill(g.statuses[row], statusItems);
            g.statuses[row]->setAccessibleName(tr(QStringLiteral("SPI_OUT_WR[%1]").arg(field)));
        }
    }

    // The call text is a command string kept apart from the caption. It passes through tr() too,
    // so leave it untranslated in the catalogue.
    pbWR->setCallText(tr("WriteRead()"));
    pbWR->setText(tr("Write and Read"));
    cbEN->setText(tr("Device ENABLE"));
    // Bare names without a register prefix refer to variables: ENABLECHIP, HBSEL and TSD are
    // members of Board, while REPEAT_EN and REPEAT_PER are program-wide. ENABLECHIP and REPEAT_EN
    // are also the names Board::transfer accepts, so a rename has to cover both places.
    cbEN->setAccessibleName(tr("ENABLECHIP"));
    cb_repeatEN->setText(tr("SPI Command auto-resend Enable"));
    cb_repeatEN->setAccessibleName(tr("REPEAT_EN"));
    label->setText(tr("Repeat period [ms]"));
    le_repeatPer->setAccessibleName(tr("REPEAT_PER"));
    cbTSD->setText(tr("Thermal Shutdown"));
    cbTSD->setAccessibleName(tr("TSD"));
    pbTSD->setCallText(tr("CheckTSD()"));
    pbTSD->setText(tr("Check TSD"));
}

} // namespace kdr3318
