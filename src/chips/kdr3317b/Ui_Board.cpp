#include "chips/kdr3317b/Ui_Board.h"

#include <QSizePolicy>
#include <QWidget>

namespace kdr3317b {

void Ui_Board::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("Board"));
    form->resize(1099, 466);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(form->sizePolicy().hasHeightForWidth());
    form->setSizePolicy(policy);
    retranslateUi(form);
    // The applet framework connects the slots by name; doing it here too
    // would double every connection.
}

void Ui_Board::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("Board", "Board"));
}

} // namespace kdr3317b
