#pragma once
// The form of the "FIRMWARE Update" dialog: the controller picture, the
// message area, the four step buttons and the progress bar.
#include <QtCore/QCoreApplication>

class QDialog;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class Ui_Bootloader
{
public:
    QGridLayout* gridLayout = nullptr;
    QLabel* lbPicture = nullptr;
    QPlainTextEdit* pteLog = nullptr;
    QPushButton* pbLoadHex = nullptr;
    QPushButton* pbDefault = nullptr;
    QPushButton* pbFlash = nullptr;
    QPushButton* pbRestart = nullptr;
    QProgressBar* progressBar = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
