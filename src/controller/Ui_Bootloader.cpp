/*
 * Builds the widgets of a fixed-size dialog, places them in a grid and sets their texts. Each
 * widget is a child of the dialog, so Qt deletes it along with the dialog. setupUi must run first;
 * retranslateUi can then be called again by itself to renew the texts.
 */
#include "controller/Ui_Bootloader.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

void Ui_Bootloader::setupUi(QDialog* dialog)
{
    // A name the caller has already given is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("Bootloader"));
    dialog->setFixedSize(550, 163);
    // Passing the dialog to the constructor also installs the grid as its layout.
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    lbPicture = new QLabel(dialog);
    lbPicture->setObjectName(QStringLiteral("lbPicture"));
    // An empty text would clear a picture set before it.
    lbPicture->setText(QString());
    lbPicture->setPixmap(QPixmap(QStringLiteral(":/qxmcu.png")));
    lbPicture->setScaledContents(true);
    lbPicture->setMinimumWidth(80);
    // Four rows high, so the picture stands beside all four buttons, as the log does in column 1.
    gridLayout->addWidget(lbPicture, 0, 0, 4, 1);

    pteLog = new QPlainTextEdit(dialog);
    pteLog->setObjectName(QStringLiteral("pteLog"));
    gridLayout->addWidget(pteLog, 0, 1, 4, 1);

    pbLoadHex = new QPushButton(dialog);
    pbLoadHex->setObjectName(QStringLiteral("pbLoadHex"));
    pbLoadHex->setMinimumWidth(100);
    gridLayout->addWidget(pbLoadHex, 0, 2);

    pbDefault = new QPushButton(dialog);
    pbDefault->setObjectName(QStringLiteral("pbDefault"));
    // Starts disabled, and this class does not enable it later.
    pbDefault->setEnabled(false);
    gridLayout->addWidget(pbDefault, 1, 2);

    pbFlash = new QPushButton(dialog);
    pbFlash->setObjectName(QStringLiteral("pbFlash"));
    pbFlash->setEnabled(false);
    gridLayout->addWidget(pbFlash, 2, 2);

    pbRestart = new QPushButton(dialog);
    pbRestart->setObjectName(QStringLiteral("pbRestart"));
    gridLayout->addWidget(pbRestart, 3, 2);

    progressBar = new QProgressBar(dialog);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    // Row 4 lies below the buttons, and the bar spans all three columns.
    gridLayout->addWidget(progressBar, 4, 0, 1, 3);

    // Comes last because it writes through the button pointers, which are null until set above.
    retranslateUi(dialog);
}

void Ui_Bootloader::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("Bootloader", "FIRMWARE Update"));
    pbLoadHex->setText(QCoreApplication::translate("Bootloader", "[1] Load *.hex"));
    pbDefault->setText(QCoreApplication::translate("Bootloader", "[1] Use default"));
    pbFlash->setText(QCoreApplication::translate("Bootloader", "[2] Flash"));
    pbRestart->setText(QCoreApplication::translate("Bootloader", "[3] Restart"));
}
