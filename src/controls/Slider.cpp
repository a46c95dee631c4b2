#include "controls/Slider.h"

namespace CustomControls {

Slider::Slider(QWidget* parent)
    : DataControl<QSlider>(parent, {KindSlider, SIGNAL(sliderMoved(int)), DragSet | DragGet, true, true})
{
}

Slider::~Slider() = default;

bool Slider::isEditable()
{
    // The flag only gates mouse presses; the binding always sees an editable slider.
    return true;
}

void Slider::setEditable(bool editable)
{
    m_editable = editable;
}

void Slider::setValue(double value)
{
    // sliderMoved comes only from a drag of the handle, never from here.
    const int n = truncatedToInt(value);
    if (n != m_lastValue)
        QSlider::setValue(n);
    m_lastValue = n;
}

double Slider::value()
{
    // sliderMoved is emitted before the slider takes the new position as its
    // value: the position is what the user has dragged the handle to.
    return sliderPosition();
}

} // namespace CustomControls
