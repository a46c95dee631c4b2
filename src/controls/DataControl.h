#pragma once
// What every data-bound control shares, written once: the binding names, the
// trigger connection, the tooltip (plain, or built on each request), the
// Ctrl+left press that starts the script drag, the repaint on mouse move and
// leave and the Ctrl highlight. A control derives from DataControl<its Qt
// widget>, so the Qt widget stays its first base and UniversalControl its
// second. What is fixed for its class it states in its traits (kind,
// activation signal, drag, tooltip, repaint and highlight rules); a press rule
// that follows its editable state, or a drag of its own, it gives in the
// protected hooks; the rest it implements itself.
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

// A double truncated toward zero and taken modulo 2^32 (-1 gives 2^32 - 1);
// not-a-number and infinities give 0.
inline quint32 wrappedToUInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double modulus = 4294967296.0;
    double wrapped = std::fmod(std::trunc(value), modulus);
    if (wrapped < 0)
        wrapped += modulus;
    return static_cast<quint32>(wrapped);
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

// The rules of the shared parts that only some controls follow.
enum DataControlRule {
    // setDescription keeps the text, and each tooltip request shows
    // toolTipText() built anew; otherwise the description is the tooltip.
    HtmlToolTip = 0x1,
    DragOnlyWhileBound = 0x2,
    HighlightOnlyWhileBound = 0x4,
    // No repaint of its own on move and leave: the edit fields leave both to
    // the base, which repaints when Qt does.
    NoRepaintOnMoveAndLeave = 0x8,
};

// How a control of the family differs in the shared parts, fixed for its class.
struct DataControlTraits
{
    int kind;
    const char* activation;   // SIGNAL(...) connected by connectTrigger; null: none
    int dragFlags;            // what the Ctrl drag offers: DragSet, DragGet; DragRun: a function call
    bool baseMoveAndLeave;    // the base handles move and leave (before the repaint)
    bool mouseTracking;
    int rules = 0;            // DataControlRule flags
};

template <class Base>
class DataControl : public Base, public UniversalControl
{
public:
    using Traits = DataControlTraits;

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

    void setDescription(const QString& text) override
    {
        if (m_traits.rules & HtmlToolTip)
            m_description = text;
        else
            this->setToolTip(text);
    }

    // The text the next tooltip request shows.
    virtual QString toolTipText() { return this->toolTip(); }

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
    // The drag of a Ctrl+left press; it has ended when this returns.
    virtual void startPressDrag()
    {
        startScriptDrag(m_traits.dragFlags);
        finishScriptDrag();
    }

    bool event(QEvent* e) override
    {
        if ((m_traits.rules & HtmlToolTip) && e->type() == QEvent::ToolTip)
            this->setToolTip(toolTipText());
        return Base::event(e);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (ignoresPress())
            return;
        if (pressReachesBase())
            Base::mousePressEvent(e);
        if (CtrlHighlight::isDragPress(e) && followsWhileBound(DragOnlyWhileBound))
            startPressDrag();
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_traits.baseMoveAndLeave)
            Base::mouseMoveEvent(e);
        if (!(m_traits.rules & NoRepaintOnMoveAndLeave))
            this->repaint();
    }

    void leaveEvent(QEvent* e) override
    {
        if (m_traits.baseMoveAndLeave)
            Base::leaveEvent(e);
        if (!(m_traits.rules & NoRepaintOnMoveAndLeave))
            this->repaint();
    }

    void paintEvent(QPaintEvent* e) override
    {
        Base::paintEvent(e);
        if (followsWhileBound(HighlightOnlyWhileBound))
            CtrlHighlight::paint(this);
    }

private:
    // False only for a rule that waits for the binding, while unbound.
    bool followsWhileBound(DataControlRule rule) const { return m_bound || !(m_traits.rules & rule); }

    Traits m_traits;
    QMetaObject::Connection m_trigger;
};

} // namespace CustomControls
