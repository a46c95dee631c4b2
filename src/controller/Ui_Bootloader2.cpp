/*
 * Builds a fixed-size dialog form whose widgets belong to the dialog and share one grid. setupUi
 * creates and places them, then has retranslateUi set the texts, which needs the widgets to exist.
 * The port list and the load button get no content here.
 */
#include "controller/Ui_Bootloader2.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

void Ui_Bootloader2::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("Bootloader2"));
    dialog->setFixedSize(550, 163);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    cbPort = new QComboBox(dialog);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    gridLayout->addWidget(cbPort, 0, 0);

    pbEnter = new QPushButton(dialog);
    pbEnter->setObjectName(QStringLiteral("pbEnter"));
    gridLayout->addWidget(pbEnter, 1, 0);

    lbPicture = new QLabel(dialog);
    lbPicture->setObjectName(QStringLiteral("lbPicture"));
    // An empty text would clear a picture set before it.
    lbPicture->setText(QString());
    lbPicture->setPixmap(QPixmap(QStringLiteral(":/qxmcu2.png")));
    lbPicture->setScaledContents(true);
    // The scaled picture fills its label, so this cap also limits the drawn width to 80 pixels.
    lbPicture->setMaximumWidth(80);
    // Takes rows 2 and 3, under the port list and the entry button.
    gridLayout->addWidget(lbPicture, 2, 0, 2, 1);

    tbLoad = new QToolButton(dialog);
    tbLoad->setObjectName(QStringLiteral("tbLoad"));
    tbLoad->setFixedSize(150, 22);
    gridLayout->addWidget(tbLoad, 0, 1);

    pbProgram = new QPushButton(dialog);
    pbProgram->setObjectName(QStringLiteral("pbProgram"));
    pbProgram->setEnabled(false);
    pbProgram->setFixedSize(150, 22);
    gridLayout->addWidget(pbProgram, 0, 2);

    pteLog = new QPlainTextEdit(dialog);
    pteLog->setObjectName(QStringLiteral("pteLog"));
    // Covers rows 1 to 3 and columns 1 to 3; no button sits in column 3, which leaves it free to
    // take up spare width.
    gridLayout->addWidget(pteLog, 1, 1, 3, 3);

    progressBar = new QProgressBar(dialog);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    gridLayout->addWidget(progressBar, 4, 0, 1, 4);

    retranslateUi(dialog);
}

void Ui_Bootloader2::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("Bootloader2", "FIRMWARE Update"));
    pbEnter->setText(QCoreApplication::translate("Bootloader2", "enter bldr"));
    // The doubled ampersand shows as a single one; one alone would turn the next letter into a
    // shortcut.
    pbProgram->setText(QCoreApplication::translate("Bootloader2", "Erase&&Program"));
}
