/*
 * Holds the widget pointers of one board form, and declares setupUi() and retranslateUi(), which
 * both take the form they work on. A new object has no widgets yet, because the pointers start out
 * null, so code may reach a widget through it only once setupUi() has run. The members are public,
 * so the window's own code uses them directly. Nothing here deletes a widget: the object holds
 * plain pointers and has no destructor of its own.
 */
#pragma once
// The form of the KDR3318 board window: the two SPI input words in "Write",
// the two output words in "Read", and below them the write-and-read button,
// the enable pin, the auto-resend and the thermal-shutdown check. The widgets
// bind to the board's items by accessible name.
#include <QtCore/QCoreApplication>

// Pointers need only the class names, so this header pulls in no widget headers. A source file
// that calls a method on a member must include that class's own header.
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;
namespace CustomControls {
// These are distinct types from the Qt classes of similar name. A pointer to one converts to a Qt
// base class only where its full definition is included.
class CheckBox;
class ComboBox;
class LineEdit;
class PushButton;
}

namespace kdr3318 {

// Copying an object copies the pointers alone, so both copies name the same widgets. A pointer is
// not reset when its widget is deleted.
class Ui_Board
{
public:
    QVBoxLayout* verticalLayout_5 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QGroupBox* gb_Write = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QGridLayout* gridLayout_9 = nullptr;
    QLabel* label_4 = nullptr;
    // One selector without a number, whereas OLVO, SRR and ULDSC have a box for 1 and another for
    // 0.
    CustomControls::ComboBox* cbHBSELECT = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;

    // In this block the suffix 1 marks the OLVO, SRR and ULDSC boxes, while HBEN and HBCNF carry
    // running numbers from 12 to 7. So cbSRR1 belongs here, but cbHBEN1 belongs with gb_Write6to1.
    QGroupBox* gb_Write12to7 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QLabel* label_19 = nullptr;
    CustomControls::CheckBox* cbOLVO1 = nullptr;
    QLabel* label_5 = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    // Declared in the order 12, 9, 11, 8, 10, 7, so pick a box by its name and not by its
    // position.
    CustomControls::CheckBox* cbHBEN12 = nullptr;
    CustomControls::CheckBox* cbHBEN9 = nullptr;
    CustomControls::CheckBox* cbHBEN11 = nullptr;
    CustomControls::CheckBox* cbHBEN8 = nullptr;
    CustomControls::CheckBox* cbHBEN10 = nullptr;
    CustomControls::CheckBox* cbHBEN7 = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QLabel* label_6 = nullptr;
    QGridLayout* gridLayout_7 = nullptr;
    // The label numbers say nothing about the channel: label_47 stands before cbHBCNF12, but
    // label_7 before cbHBCNF10.
    QLabel* label_47 = nullptr;
    CustomControls::ComboBox* cbHBCNF12 = nullptr;
    QLabel* label_46 = nullptr;
    CustomControls::ComboBox* cbHBCNF11 = nullptr;
    QLabel* label_7 = nullptr;
    CustomControls::ComboBox* cbHBCNF10 = nullptr;
    QLabel* label_8 = nullptr;
    CustomControls::ComboBox* cbHBCNF9 = nullptr;
    QLabel* label_9 = nullptr;
    CustomControls::ComboBox* cbHBCNF8 = nullptr;
    QLabel* label_10 = nullptr;
    CustomControls::ComboBox* cbHBCNF7 = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QGridLayout* gridLayout_8 = nullptr;
    QLabel* label_3 = nullptr;
    CustomControls::CheckBox* cbSRR1 = nullptr;
    QLabel* label_21 = nullptr;
    CustomControls::CheckBox* cbULDSC1 = nullptr;

    QGroupBox* gb_Write6to1 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label_42 = nullptr;
    CustomControls::CheckBox* cbOLVO0 = nullptr;
    QLabel* label_11 = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    // The order here is 6, 3, 5, 2, 4, 1, in the same pattern as the upper six.
    CustomControls::CheckBox* cbHBEN6 = nullptr;
    CustomControls::CheckBox* cbHBEN3 = nullptr;
    CustomControls::CheckBox* cbHBEN5 = nullptr;
    CustomControls::CheckBox* cbHBEN2 = nullptr;
    CustomControls::CheckBox* cbHBEN4 = nullptr;
    CustomControls::CheckBox* cbHBEN1 = nullptr;
    QSpacerItem* verticalSpacer_3 = nullptr;
    QLabel* label_14 = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QLabel* label_12 = nullptr;
    CustomControls::ComboBox* cbHBCNF6 = nullptr;
    QLabel* label_13 = nullptr;
    CustomControls::ComboBox* cbHBCNF5 = nullptr;
    QLabel* label_15 = nullptr;
    CustomControls::ComboBox* cbHBCNF4 = nullptr;
    QLabel* label_16 = nullptr;
    CustomControls::ComboBox* cbHBCNF3 = nullptr;
    QLabel* label_17 = nullptr;
    CustomControls::ComboBox* cbHBCNF2 = nullptr;
    QLabel* label_18 = nullptr;
    CustomControls::ComboBox* cbHBCNF1 = nullptr;
    QSpacerItem* verticalSpacer_4 = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    QLabel* label_20 = nullptr;
    CustomControls::CheckBox* cbSRR0 = nullptr;
    QLabel* label_22 = nullptr;
    CustomControls::CheckBox* cbULDSC0 = nullptr;

    QGroupBox* gb_Read = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;

    QGroupBox* gb_Read12to7 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_44 = nullptr;
    // The suffix _2 does not mark a group: TW has it in this block, PSF in the block of
    // gb_Read6to1.
    CustomControls::CheckBox* cbTW_2 = nullptr;
    QLabel* label_25 = nullptr;
    CustomControls::CheckBox* cbULD1 = nullptr;
    QLabel* label_27 = nullptr;
    CustomControls::CheckBox* cbOCS1 = nullptr;
    QLabel* label_24 = nullptr;
    CustomControls::CheckBox* cbPSF = nullptr;
    QSpacerItem* verticalSpacer_5 = nullptr;
    QLabel* label_31 = nullptr;
    QGridLayout* gridLayout_11 = nullptr;
    QLabel* label_49 = nullptr;
    // Has the same type as cbHBCNF12, so the compiler does not notice when one is used for the
    // other.
    CustomControls::ComboBox* cbHBST12 = nullptr;
    QLabel* label_48 = nullptr;
    CustomControls::ComboBox* cbHBST11 = nullptr;
    QLabel* label_30 = nullptr;
    CustomControls::ComboBox* cbHBST10 = nullptr;
    QLabel* label_33 = nullptr;
    CustomControls::ComboBox* cbHBST9 = nullptr;
    QLabel* label_34 = nullptr;
    CustomControls::ComboBox* cbHBST8 = nullptr;
    QLabel* label_35 = nullptr;
    CustomControls::ComboBox* cbHBST7 = nullptr;
    QSpacerItem* verticalSpacer_6 = nullptr;

    QGroupBox* gb_Read6to1 = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label_29 = nullptr;
    CustomControls::CheckBox* cbTW = nullptr;
    QLabel* label_26 = nullptr;
    CustomControls::CheckBox* cbULD0 = nullptr;
    QLabel* label_28 = nullptr;
    CustomControls::CheckBox* cbOCS0 = nullptr;
    QLabel* label_45 = nullptr;
    CustomControls::CheckBox* cbPSF_2 = nullptr;
    QSpacerItem* verticalSpacer_7 = nullptr;
    QLabel* label_32 = nullptr;
    QGridLayout* gridLayout_10 = nullptr;
    QLabel* label_36 = nullptr;
    CustomControls::ComboBox* cbHBST6 = nullptr;
    QLabel* label_37 = nullptr;
    CustomControls::ComboBox* cbHBST5 = nullptr;
    QLabel* label_38 = nullptr;
    CustomControls::ComboBox* cbHBST4 = nullptr;
    QLabel* label_39 = nullptr;
    CustomControls::ComboBox* cbHBST3 = nullptr;
    QLabel* label_40 = nullptr;
    CustomControls::ComboBox* cbHBST2 = nullptr;
    QLabel* label_41 = nullptr;
    CustomControls::ComboBox* cbHBST1 = nullptr;
    QSpacerItem* verticalSpacer_8 = nullptr;

    QHBoxLayout* horizontalLayout_4 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    CustomControls::PushButton* pbWR = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    // A single box, not to be confused with the twelve numbered cbHBEN boxes.
    CustomControls::CheckBox* cbEN = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QSpacerItem* horizontalSpacer_5 = nullptr;
    CustomControls::CheckBox* cb_repeatEN = nullptr;
    QSpacerItem* horizontalSpacer_6 = nullptr;
    QLabel* label = nullptr;
    // A text field, so its content has to be converted and checked before it can serve as a
    // number.
    CustomControls::LineEdit* le_repeatPer = nullptr;
    QSpacerItem* horizontalSpacer_7 = nullptr;
    // The box and the button differ only in the prefix, cb or pb.
    CustomControls::CheckBox* cbTSD = nullptr;
    CustomControls::PushButton* pbTSD = nullptr;
    QSpacerItem* horizontalSpacer_8 = nullptr;

    // Belongs before any connect() on a member: Qt refuses a connection from a null sender with no
    // more than a run-time warning.
    void setupUi(QWidget* form);
    // Works on existing widgets, so the pointers must be filled first.
    void retranslateUi(QWidget* form);
};

} // namespace kdr3318
