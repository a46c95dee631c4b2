/*
 * Decides from the application's keyboard state whether Ctrl is held, and from the global cursor
 * position whether a widget gets the overlay.
 */
#include "controls/CtrlHighlight.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace CustomControls {

bool CtrlHighlight::ctrlOnly()
{
    // Equality, not a bit test: Ctrl+Shift gives false.
    return QApplication::keyboardModifiers() == Qt::ControlModifier;
}

bool CtrlHighlight::isDragPress(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && ctrlOnly();
}

void CtrlHighlight::paint(QWidget* widget)
{
    if (!ctrlOnly())
        return;
    if (!widget->rect().contains(widget->mapFromGlobal(QCursor::pos())))
        return;
    QPainter painter(widget);
    painter.fillRect(0, 0, widget->width(), widget->height(), QBrush(color()));
}

} // namespace CustomControls
