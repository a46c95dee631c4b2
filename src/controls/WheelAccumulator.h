#pragma once
// Gathers wheel deltas into whole notches of 120 units. What is left over
// stays for the next event, so a slow turn on a fine wheel still steps.

class QWheelEvent;

namespace CustomControls {

class WheelAccumulator
{
public:
    // Adds the event's delta (vertical, else horizontal) and returns the whole
    // notches gathered, keeping the remainder; 0 while less than one notch.
    int add(const QWheelEvent* event);

private:
    int m_units = 0;
};

} // namespace CustomControls
