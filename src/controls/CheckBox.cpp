#include "controls/CheckBox.h"

#include <QMouseEvent>

namespace CustomControls {

CheckBox::CheckBox(QWidget* parent)
    : DataControl<QCheckBox>(parent, {KindCheckBox, SIGNAL(clicked()), DragSet | DragGet, false, false, HtmlToolTip})
{
}

CheckBox::~CheckBox() = default;

bool CheckBox::isEditable()
{
    return m_editable;
}

void CheckBox::setEditable(bool editable)
{
    m_editable = editable;
}

void CheckBox::setValue(double value)
{
    // setChecked emits toggled/stateChanged but never clicked(), so a refresh
    // from the model does not come back to the applet as a user change.
    setChecked(value != 0.0);
}

double CheckBox::value()
{
    return isChecked() ? 1.0 : 0.0;
}

QString CheckBox::toolTipText()
{
    return QStringLiteral("<font color=blue>%1</><br><font color=grey>%2</>")
        .arg(accessibleName(), m_description);
}

void CheckBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit doubleClick();
    // QWidget's default treats the double click as a further press.
    QWidget::mouseDoubleClickEvent(e);
}

} // namespace CustomControls
