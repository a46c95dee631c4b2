#include "controls/RadioButton.h"

namespace CustomControls {

RadioButton::RadioButton(QWidget* parent)
    : DataControl<QRadioButton>(parent, {KindRadioButton, SIGNAL(clicked()), DragSet | DragGet, false, false})
{
}

RadioButton::~RadioButton() = default;

bool RadioButton::isEditable()
{
    return isCheckable();
}

void RadioButton::setEditable(bool editable)
{
    setCheckable(editable);
}

void RadioButton::setValue(double value)
{
    // setChecked never emits clicked(): a refresh does not come back as a user change.
    setChecked(value != 0.0);
}

double RadioButton::value()
{
    return isChecked() ? 1.0 : 0.0;
}

} // namespace CustomControls
