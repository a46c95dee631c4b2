#pragma once
// What the library's smaller data-bound controls share, written once: the
// binding names, the trigger connection, the plain tooltip, the Ctrl+left
// press that starts the script drag, the repaint on mouse move and leave and
// the Ctrl highlight. A control derives from DataControl<its Qt widget>, so
// the Qt widget stays its first base and UniversalControl its second, and
// implements only what is its own.
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <limits>

#include "applet/UniversalControl.h"
#include "controls/CtrlHighlight.h"

namespace CustomControls {

// A double cut toward zero to an int; a value beyond the int range, or not a
// number, becomes the smallest int.
inline int truncatedToInt(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<int>::min();
    const double t = std::trunc(value);
    if (t < static_cast<double>(std::numeric_limits<int>::min())
        || t > static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// The range rule of the dial and the progress bar: the minimum first, cut
// and raised to 0 when negative; then the maximum, cut, when it lies in 1 to
// 60000, else 60000. The widget's own rule applies between the two calls.
template <class Widget>
void setClampedRange(Widget* widget, double minimum, double maximum)
{
    const int low = truncatedToInt(minimum);
    widget->setMinimum(low < 0 ? 0 : low);
    const int high = truncatedToInt(maximum);
    widget->setMaximum(high >= 1 && high <= 60000 ? high : 60000);
}

template <class Base>
class DataControl : public Base, public UniversalControl
{
public:
    // How a control of the family differs in the shared parts.
    struct Traits
    {
        int kind;
        const char* activation;   // SIGNAL(...) connected by connectTrigger; null: none
        int dragFlags;            // access flags of the Ctrl drag
        bool baseMoveAndLeave;    // the base handles move and leave before the repaint
        bool mouseTracking;
    };

    DataControl(QWidget* parent, const Traits& traits)
        : Base(parent), m_traits(traits)
    {
        setKind(traits.kind);
        if (traits.mouseTracking)
            this->setAttribute(Qt::WA_MouseTracking);
    }

    QString bindingName(int part) override
    {
        return commonBindingName(this->accessibleName(), part);
    }

    void connectTrigger(const char* slot, QObject* receiver) override
    {
        m_bound = true;
        if (m_traits.activation)
            m_trigger = QObject::connect(this, m_traits.activation, receiver, slot);
    }

    void disconnectTrigger() override
    {
        QObject::disconnect(m_trigger);
    }

    // The plain tooltip: the description as it is, nothing kept.
    void setDescription(const QString& text) override
    {
        this->setToolTip(text);
    }

    // The meta-object cast answers "UniversalControl" with the interface part.
    void* qt_metacast(const char* name) override
    {
        if (name && std::strcmp(name, "UniversalControl") == 0)
            return static_cast<UniversalControl*>(this);
        return Base::qt_metacast(name);
    }

protected:
    // A press that reaches nothing at all: no base handling, no drag.
    virtual bool ignoresPress() const { return false; }
    // Whether the base class handles the press before the drag test.
    virtual bool pressReachesBase() const { return true; }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (ignoresPress())
            return;
        if (pressReachesBase())
            Base::mousePressEvent(e);
        if (CtrlHighlight::isDragPress(e)) {
            startScriptDrag(m_traits.dragFlags);
            finishScriptDrag();
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_traits.baseMoveAndLeave)
            Base::mouseMoveEvent(e);
        this->repaint();
    }

    void leaveEvent(QEvent* e) override
    {
        if (m_traits.baseMoveAndLeave)
            Base::leaveEvent(e);
        this->repaint();
    }

    void paintEvent(QPaintEvent* e) override
    {
        Base::paintEvent(e);
        CtrlHighlight::paint(this);
    }

private:
    Traits m_traits;
    QMetaObject::Connection m_trigger;
};

} // namespace CustomControls
