/*
 * Builds the widgets of a two-page form and leaves their behaviour to the code that uses it.
 * setupUi creates each page, fills its layouts, adds it to the tab widget and then calls
 * retranslateUi for the texts, so the public pointers are usable only after setupUi has run.
 */
#include "shell/Ui_AppletHelper.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include "controls/LineEdit.h"
#include "controls/RealEdit.h"

using CustomControls::LineEdit;
using CustomControls::RealEdit;

namespace {

QSpacerItem* barSpacer()
{
    // Grows sideways and takes up the spare width of a row, so the widgets beside it keep their
    // size.
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Returns the pointer with its own type, so a widget can be created, named and stored in its typed
// member in one statement.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

void Ui_AppletHelper::setupUi(QWidget* form)
{
    // A name the caller has already given the form is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("AppletHelper"));
    form->resize(400, 400);
    // Constructing the layout with the form as parent also installs it there.
    gridLayout = named(new QGridLayout(form), "gridLayout");
    tabWidget = named(new QTabWidget(form), "tabWidget");

    // "Registers/Variables"
    tabNodes = named(new QWidget(), "tabNodes");
    gridNodes = named(new QGridLayout(tabNodes), "gridNodes");
    gridNodes->setVerticalSpacing(1);
    frameNodes = named(new QFrame(tabNodes), "frameNodes");
    // A style sheet reaches the frame's children, so the whole input row gets this font. The find
    // field and the items view are children of the page instead and are not affected.
    frameNodes->setStyleSheet(QStringLiteral("font: 10pt \"Consolas\";"));
    frameNodes->setFrameShape(QFrame::StyledPanel);
    frameNodes->setFrameShadow(QFrame::Raised);
    layoutNodes = named(new QHBoxLayout(frameNodes), "layoutNodes");
    layoutNodes->setContentsMargins(2, 2, 2, 2);
    cbNodes = named(new QComboBox(frameNodes), "cbNodes");
    cbNodes->setMinimumWidth(250);
    cbNodes->setEditable(true);
    layoutNodes->addWidget(cbNodes);
    lbEquals = named(new QLabel(frameNodes), "lbEquals");
    layoutNodes->addWidget(lbEquals);
    leValue = named(new LineEdit(frameNodes), "leValue");
    leValue->setMaximumWidth(150);
    layoutNodes->addWidget(leValue);
    // With a second spacer after Get, the spare width is split and the two buttons sit between the
    // halves.
    spacerNodes1 = barSpacer();
    layoutNodes->addItem(spacerNodes1);
    pbSet = named(new QPushButton(frameNodes), "pbSet");
    layoutNodes->addWidget(pbSet);
    pbGet = named(new QPushButton(frameNodes), "pbGet");
    layoutNodes->addWidget(pbGet);
    spacerNodes2 = barSpacer();
    layoutNodes->addItem(spacerNodes2);
    leFind = named(new QLineEdit(tabNodes), "leFind");
    teNodes = named(new QTextEdit(tabNodes), "teNodes");
    // All three rows span the same ten columns, so the grid behaves like a single column.
    gridNodes->addWidget(frameNodes, 0, 0, 1, 10);
    gridNodes->addWidget(leFind, 1, 0, 1, 10);
    gridNodes->addWidget(teNodes, 2, 0, 1, 10);
    // The page was made without a parent; addTab() takes it over. Its title stays empty until
    // retranslateUi sets it.
    tabWidget->addTab(tabNodes, QString());

    // "Functions"
    tabFunctions = named(new QWidget(), "tabFunctions");
    gridFunctions = named(new QGridLayout(tabFunctions), "gridFunctions");
    frameFunctions = named(new QFrame(tabFunctions), "frameFunctions");
    frameFunctions->setFrameShape(QFrame::StyledPanel);
    frameFunctions->setFrameShadow(QFrame::Raised);
    layoutFunctions = named(new QHBoxLayout(frameFunctions), "layoutFunctions");
    cbFunctions = named(new QComboBox(frameFunctions), "cbFunctions");
    cbFunctions->setMinimumWidth(150);
    cbFunctions->setEditable(true);
    layoutFunctions->addWidget(cbFunctions);
    lbOpen = named(new QLabel(frameFunctions), "lbOpen");
    layoutFunctions->addWidget(lbOpen);
    // The index starts at 0 but the object names at 1: i = 0 gives leP1 and i = 4 gives leP5.
    for (int i = 0; i < ParameterCount; ++i) {
        leParameters[i] = new LineEdit(frameFunctions);
        leParameters[i]->setObjectName(QStringLiteral("leP%1").arg(i + 1));
        leParameters[i]->setMinimumWidth(50);
        layoutFunctions->addWidget(leParameters[i]);
    }
    // Together with the opening label the row reads like a call: name ( five parameters )= result.
    lbClose = named(new QLabel(frameFunctions), "lbClose");
    layoutFunctions->addWidget(lbClose);
    leResultInt = named(new LineEdit(frameFunctions), "leResultInt");
    layoutFunctions->addWidget(leResultInt);
    leResultReal = named(new RealEdit(frameFunctions), "leResultReal");
    layoutFunctions->addWidget(leResultReal);
    leResultText = named(new QLineEdit(frameFunctions), "leResultText");
    layoutFunctions->addWidget(leResultText);
    spacerFunctions1 = barSpacer();
    layoutFunctions->addItem(spacerFunctions1);
    pbRun = named(new QPushButton(frameFunctions), "pbRun");
    layoutFunctions->addWidget(pbRun);
    lbTime = named(new QLabel(frameFunctions), "lbTime");
    // A fixed width keeps the row from shifting when the text changes length.
    lbTime->setFixedWidth(60);
    layoutFunctions->addWidget(lbTime);
    spacerFunctions2 = barSpacer();
    layoutFunctions->addItem(spacerFunctions2);
    teFunctions = named(new QTextEdit(tabFunctions), "teFunctions");
    gridFunctions->addWidget(frameFunctions, 0, 0);
    gridFunctions->addWidget(teFunctions, 1, 0);
    tabWidget->addTab(tabFunctions, QString());

    gridLayout->addWidget(tabWidget, 0, 0);
    // Must follow both addTab() calls: the titles are set through indexOf(), which gives -1 for a
    // page not yet added.
    retranslateUi(form);
    tabWidget->setCurrentIndex(0);
    // Both widgets must be in the same window for this, which holds once addTab() has taken the
    // page over.
    QWidget::setTabOrder(leValue, pbSet);
}

void Ui_AppletHelper::retranslateUi(QWidget* form)
{
    Q_UNUSED(form);
    lbEquals->setText(QStringLiteral("="));
    pbSet->setText(QStringLiteral("Set"));
    pbGet->setText(QStringLiteral("Get"));
    leFind->setPlaceholderText(QStringLiteral("Find text..."));
    // The page is looked up by pointer, so the titles stay right if the order of the tabs changes.
    tabWidget->setTabText(tabWidget->indexOf(tabNodes), QStringLiteral("Registers/Variables"));
    lbOpen->setText(QStringLiteral("("));
    lbClose->setText(QStringLiteral(")="));
    pbRun->setText(QStringLiteral("Run"));
    tabWidget->setTabText(tabWidget->indexOf(tabFunctions), QStringLiteral("Functions"));
}
