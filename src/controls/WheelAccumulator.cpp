/*
 * Sums wheel deltas across events and hands out whole steps, signed by the direction of the turn.
 */
#include "controls/WheelAccumulator.h"

#include <QWheelEvent>

namespace CustomControls {

int WheelAccumulator::add(const QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    m_units += delta.y() != 0 ? delta.y() : delta.x();
    if (m_units >= -119 && m_units <= 119)
        return 0;
    // Division and remainder truncate toward zero: -250 gives -2 steps and leaves -10.
    const int steps = m_units / 120;
    m_units %= 120;
    return steps;
}

} // namespace CustomControls
