/*
 * Maps the checked state to 1 and 0 for data binding and stands in for Qt's exclusive set once the
 * button is bound. connectTrigger takes the button out of that set and notes it in
 * m_leftExclusiveSet; on a click, nextCheckState uses this note and hasSetSibling to decide
 * whether a checked button may be unchecked.
 */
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

void RadioButton::connectTrigger(const char* slot, QObject* receiver)
{
    DataControl<QRadioButton>::connectTrigger(slot, receiver);
    // Binding a second time finds autoExclusive already off and leaves the flag as it was.
    if (autoExclusive()) {
        m_leftExclusiveSet = true;
        setAutoExclusive(false);
    }
}

void RadioButton::nextCheckState()
{
    // A lone radio button toggles; the checked one of a set stays checked.
    if (m_leftExclusiveSet && isChecked() && hasSetSibling())
        return;
    DataControl<QRadioButton>::nextCheckState();
}

bool RadioButton::hasSetSibling() const
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return false;
    const QList<QAbstractButton*> buttons = parent->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    for (QAbstractButton* b : buttons) {
        // A button in a QButtonGroup is skipped, since its group governs exclusivity.
        if (b == this || b->group())
            continue;
        const auto* radio = qobject_cast<const RadioButton*>(b);
        // A bound sibling no longer reports autoExclusive, so its own flag has to be asked too.
        if (b->autoExclusive() || (radio && radio->m_leftExclusiveSet))
            return true;
    }
    return false;
}

} // namespace CustomControls
