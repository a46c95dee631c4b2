#pragma once
// What every data-bound control shares for the Ctrl key: the test for "exactly
// Ctrl held" and the translucent orange overlay painted while the cursor rests
// over a control with Ctrl held.
#include <QColor>

class QWidget;
class QMouseEvent;

namespace CustomControls {

class CtrlHighlight
{
public:
    // The overlay colour painted over a control.
    static QColor color() { return QColor(255, 170, 0, 100); }
    // True when the modifier keys held are Ctrl alone.
    static bool ctrlOnly();
    // True for a left press with exactly Ctrl held: the start of a script drag.
    static bool isDragPress(const QMouseEvent* event);
    // Paints the overlay over the whole widget when Ctrl alone is held and the
    // cursor lies inside the widget. Call after the widget's own painting.
    static void paint(QWidget* widget);
};

} // namespace CustomControls
