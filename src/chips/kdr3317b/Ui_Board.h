#pragma once
// The form of the KDR3317B board window: no widgets, only the window's name,
// size and title.
#include <QtCore/QCoreApplication>

class QWidget;

namespace kdr3317b {

class Ui_Board
{
public:
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace kdr3317b
