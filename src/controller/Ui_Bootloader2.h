#pragma once
// The form of the framed bootloader's "FIRMWARE Update" dialog: port list,
// entry button, picture, load and program buttons, message area, progress.
#include <QtCore/QCoreApplication>

class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class Ui_Bootloader2
{
public:
    QGridLayout* gridLayout = nullptr;
    QComboBox* cbPort = nullptr;
    QPushButton* pbEnter = nullptr;
    QLabel* lbPicture = nullptr;
    QToolButton* tbLoad = nullptr;
    QPushButton* pbProgram = nullptr;
    QPlainTextEdit* pteLog = nullptr;
    QProgressBar* progressBar = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
