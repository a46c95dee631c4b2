/*
 * Holds the pointers to the form's widgets and layouts, filled by setupUi and given their texts by
 * retranslateUi. The members are public so that the window can reach its widgets through its ui
 * pointer, which is usable once setupUi has run.
 */
#pragma once
// The form of the "SPI Raw" window: the SPI settings, the word to write and
// the word read back (each as a 16-bit field and 16 bit boxes) and the three
// function buttons. The widgets bind to the window's items by accessible name.
#include <QtCore/QCoreApplication>

// Forward declarations are enough for pointer members. A source file that calls a method on one of
// these widgets has to include the widget's own header.
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
namespace CustomControls {
class CheckBox;
class LineEdit;
class PushButton;
}

// The pointers do not own anything: Qt's parent and child tree frees the widgets, and deleting
// this object leaves them alive. Until setupUi has run they are null.
class Ui_SpiRaw
{
public:
    // The form's outermost layout; the rows, group boxes and buttons are stacked in it.
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLabel* label = nullptr;
    CustomControls::LineEdit* leSPIFreq = nullptr;
    CustomControls::PushButton* pbSspiRaw_setSPIFreq = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_17 = nullptr;
    CustomControls::LineEdit* leSPINumber = nullptr;
    QLabel* label_18 = nullptr;
    // The names leSPIChannel_2 to leSPIChannel_5 do not tell the setting: they hold CPOL, clock
    // phase, DLY BS and DLY BCT in that order. The setting is decided by the accessible name that
    // retranslateUi assigns.
    CustomControls::LineEdit* leSPIChannel_2 = nullptr;
    QLabel* label_20 = nullptr;
    CustomControls::LineEdit* leSPIChannel_4 = nullptr;
    QLabel* label_16 = nullptr;
    CustomControls::LineEdit* leSPIChannel = nullptr;
    QLabel* label_19 = nullptr;
    CustomControls::LineEdit* leSPIChannel_3 = nullptr;
    QLabel* label_21 = nullptr;
    CustomControls::LineEdit* leSPIChannel_5 = nullptr;
    // Starts the SPI configuration, while pbTransfer below starts the data transfer.
    CustomControls::PushButton* pbTransfer_2 = nullptr;
    QFrame* line = nullptr;
    QGroupBox* grIn = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_6 = nullptr;
    CustomControls::LineEdit* leSpiIn_15_0 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    // The sixteen boxes of the word to write, highest bit first, with a separator frame after each
    // group of four.
    CustomControls::CheckBox* cbSspiIn_15 = nullptr;
    CustomControls::CheckBox* cbSpiIn_14 = nullptr;
    CustomControls::CheckBox* cbSpiIn_13 = nullptr;
    CustomControls::CheckBox* cbSpiIn_12 = nullptr;
    QFrame* line_9 = nullptr;
    CustomControls::CheckBox* cbSpiIn_11 = nullptr;
    CustomControls::CheckBox* cbSpiIn_10 = nullptr;
    CustomControls::CheckBox* cbSpiIn_9 = nullptr;
    CustomControls::CheckBox* cbSpiIn_8 = nullptr;
    QFrame* line_10 = nullptr;
    CustomControls::CheckBox* cbSpiIn_7 = nullptr;
    CustomControls::CheckBox* cbSpiIn_6 = nullptr;
    CustomControls::CheckBox* cbSpiIn_5 = nullptr;
    CustomControls::CheckBox* cbSpiIn_4 = nullptr;
    QFrame* line_2 = nullptr;
    CustomControls::CheckBox* cbSpiIn_3 = nullptr;
    CustomControls::CheckBox* cbSpiIn_2 = nullptr;
    CustomControls::CheckBox* cbSpiIn_1 = nullptr;
    CustomControls::CheckBox* cbSpiIn_0 = nullptr;
    CustomControls::PushButton* pbTransfer = nullptr;
    QGroupBox* grOut = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* label_11 = nullptr;
    CustomControls::LineEdit* leSpiOut_15_0 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    // The boxes of the word read back, laid out like those of the input word.
    CustomControls::CheckBox* cbSpiOut_15 = nullptr;
    CustomControls::CheckBox* cbSpiOut_14 = nullptr;
    CustomControls::CheckBox* cbSpiOut_13 = nullptr;
    CustomControls::CheckBox* cbSpiOut_12 = nullptr;
    QFrame* line_6 = nullptr;
    CustomControls::CheckBox* cbSpiOut_11 = nullptr;
    CustomControls::CheckBox* cbSpiOut_10 = nullptr;
    CustomControls::CheckBox* cbSpiOut_9 = nullptr;
    CustomControls::CheckBox* cbSpiOut_8 = nullptr;
    QFrame* line_8 = nullptr;
    CustomControls::CheckBox* cbSpiOut_7 = nullptr;
    CustomControls::CheckBox* cbSpiOut_6 = nullptr;
    CustomControls::CheckBox* cbSpiOut_5 = nullptr;
    CustomControls::CheckBox* cbSpiOut_4 = nullptr;
    QFrame* line_12 = nullptr;
    CustomControls::CheckBox* cbSpiOut_3 = nullptr;
    CustomControls::CheckBox* cbSpiOut_2 = nullptr;
    CustomControls::CheckBox* cbSpiOut_1 = nullptr;
    CustomControls::CheckBox* cbSpiOut_0 = nullptr;

    // Call once on a form that has no layout, after the variant has been set. It calls
    // retranslateUi itself.
    void setupUi(QWidget* form);
    // Needs the widgets from setupUi. It may be called again, for instance after a language
    // change.
    void retranslateUi(QWidget* form);

    // The group-box look shared by the chip forms of the KDR3318 program.
    static QString groupBoxStyleSheet();
};
