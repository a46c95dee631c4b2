#pragma once
// The form of the help and scripting window: a tab widget with the
// "Registers/Variables" page (item name, value, Set and Get, a find field and
// the items view) and the "Functions" page (function name, five parameters,
// the result fields, Run with its timing label and the functions view).
#include <QtCore/QCoreApplication>

class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QTabWidget;
class QTextEdit;
class QWidget;
namespace CustomControls {
class LineEdit;
class RealEdit;
}

class Ui_AppletHelper
{
public:
    static constexpr int ParameterCount = 5;

    QGridLayout* gridLayout = nullptr;
    QTabWidget* tabWidget = nullptr;

    QWidget* tabNodes = nullptr;
    QGridLayout* gridNodes = nullptr;
    QFrame* frameNodes = nullptr;
    QHBoxLayout* layoutNodes = nullptr;
    QComboBox* cbNodes = nullptr;
    QLineEdit* leFind = nullptr;
    QLabel* lbEquals = nullptr;
    CustomControls::LineEdit* leValue = nullptr;
    QSpacerItem* spacerNodes1 = nullptr;
    QPushButton* pbSet = nullptr;
    QPushButton* pbGet = nullptr;
    QSpacerItem* spacerNodes2 = nullptr;
    QTextEdit* teNodes = nullptr;

    QWidget* tabFunctions = nullptr;
    QGridLayout* gridFunctions = nullptr;
    QFrame* frameFunctions = nullptr;
    QHBoxLayout* layoutFunctions = nullptr;
    QComboBox* cbFunctions = nullptr;
    QLabel* lbOpen = nullptr;
    CustomControls::LineEdit* leParameters[ParameterCount] = {};
    QLabel* lbClose = nullptr;
    CustomControls::LineEdit* leResultInt = nullptr;
    CustomControls::RealEdit* leResultReal = nullptr;
    QLineEdit* leResultText = nullptr;
    QSpacerItem* spacerFunctions1 = nullptr;
    QPushButton* pbRun = nullptr;
    QLabel* lbTime = nullptr;
    QSpacerItem* spacerFunctions2 = nullptr;
    QTextEdit* teFunctions = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
