/*
 * Fits QProgressBar's integer value to the double interface of DataControl and stays non-editable
 * whatever setEditable is given.
 */
#include "controls/ProgressBar.h"

namespace CustomControls {

ProgressBar::ProgressBar(QWidget* parent)
    : DataControl<QProgressBar>(parent, {KindProgressBar, nullptr, DragGet, false, true})
{
}

ProgressBar::~ProgressBar() = default;

bool ProgressBar::isEditable()
{
    return false;
}

void ProgressBar::setEditable(bool)
{
}

void ProgressBar::setValue(double value)
{
    // The base class must be named: an unqualified call would find this double overload again and
    // recurse.
    QProgressBar::setValue(truncatedToInt(value));
}

double ProgressBar::value()
{
    return QProgressBar::value();
}

void ProgressBar::setRange(double minimum, double maximum)
{
    setClampedRange(this, minimum, maximum);
}

} // namespace CustomControls
