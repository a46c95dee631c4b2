#include "controls/Dial.h"

#include <QSignalBlocker>

namespace CustomControls {

Dial::Dial(QWidget* parent)
    : DataControl<QDial>(parent, {KindDial, SIGNAL(valueChanged(int)), DragSet | DragGet, true, true})
{
    setNotchesVisible(true);
}

Dial::~Dial() = default;

bool Dial::isEditable()
{
    return true;
}

void Dial::setEditable(bool)
{
}

void Dial::setValue(double value)
{
    const int n = truncatedToInt(value);
    if (n != m_lastValue) {
        // Showing a model value is no user change: were valueChanged to reach
        // the applet here, a value the dial clamps to its range would be
        // written back over the model's.
        const QSignalBlocker blocker(this);
        QDial::setValue(n);
    }
    m_lastValue = n;
}

double Dial::value()
{
    return QDial::value();
}

void Dial::setRange(double minimum, double maximum)
{
    setClampedRange(this, minimum, maximum);
}

} // namespace CustomControls
