#pragma once
// Small helpers shared by the control tests: hand-built wheel events, a
// receiver standing in for an applet, window activation, and the Ctrl overlay.
#include <QApplication>
#include <QDrag>
#include <QMap>
#include <QMimeData>
#include <QPointer>
#include <QCursor>
#include <QImage>
#include <QObject>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "applet/UniversalControl.h"

namespace ControlTest {

// Sends one wheel event with the given vertical delta; returns whether the
// control accepted (consumed) it.
inline bool wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    e.setAccepted(false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

inline bool showActive(QWidget* top)
{
    top->show();
    top->activateWindow();
    return QTest::qWaitForWindowActive(top);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Stands in for an applet: counts the activations and, like the applet's
// refresh, shows the control's value again (through setValue).
class Receiver : public QObject
{
    Q_OBJECT
public:
    int triggered = 0;
    bool refresh = true;
public slots:
    void slot_ControlTriggered()
    {
        ++triggered;
        auto* control = dynamic_cast<CustomControls::UniversalControl*>(sender());
        if (refresh && control)
            control->setValue(control->value());
    }
};

// A widget standing in for an applet window: a drag source with a name and
// the applet's slot.
class AppletStandIn : public QWidget
{
    Q_OBJECT
public:
    int triggered = 0;
public slots:
    void slot_ControlTriggered() { ++triggered; }
};

// Records the payload of every drag made with the watched widget as source:
// the drag is read just before its scheduled deletion (or when the catcher
// goes, if it is still alive then).
class DragCatcher : public QObject
{
    Q_OBJECT
public:
    struct Payload
    {
        QMap<QString, QByteArray> data;
        QString text;
        QObject* source = nullptr;
    };
    QList<Payload> drags;

    explicit DragCatcher(QObject* source)
    {
        source->installEventFilter(this);
    }
    ~DragCatcher() override
    {
        for (const QPointer<QObject>& child : m_pending)
            if (auto* drag = qobject_cast<QDrag*>(child.data()))
                record(drag);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded) {
            // Still under construction: whether it is a drag shows later.
            QObject* child = static_cast<QChildEvent*>(e)->child();
            child->installEventFilter(this);
            m_pending << child;
        } else if (e->type() == QEvent::DeferredDelete) {
            if (auto* drag = qobject_cast<QDrag*>(watched)) {
                record(drag);
                m_pending.removeAll(watched);
            }
        }
        return false;
    }

private:
    void record(QDrag* drag)
    {
        Payload p;
        p.source = drag->source();
        if (const QMimeData* mime = drag->mimeData()) {
            for (const QString& f : mime->formats())
                p.data.insert(f, mime->data(f));
            p.text = mime->text();
        }
        drags << p;
    }
    QList<QPointer<QObject>> m_pending;
};

// The widget rendered once without and once with Ctrl held and the cursor
// over its centre; the two images let a test check the overlay colour.
struct Overlay
{
    QImage plain;
    QImage highlighted;
};

inline void setCtrl(QWidget* w, bool down)
{
    if (down)
        QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
    else
        QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
}

// Holds modifier keys the way a user does before pressing the mouse: a key
// press of the modifier key itself. NoModifier releases them all.
inline void holdModifiers(QWidget* w, Qt::KeyboardModifiers modifiers)
{
    if (modifiers == Qt::NoModifier) {
        QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
        return;
    }
    const Qt::Key key = (modifiers & Qt::ControlModifier) ? Qt::Key_Control
                        : (modifiers & Qt::ShiftModifier) ? Qt::Key_Shift
                                                          : Qt::Key_Alt;
    QTest::keyPress(w, key, modifiers);
}

// A mouse press with the modifiers held since before it; they are let go
// afterwards.
inline void pressWith(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      QPoint pos = QPoint())
{
    holdModifiers(w, modifiers);
    QTest::mousePress(w, button, modifiers, pos);
}

inline void releaseWith(QWidget* w, Qt::MouseButton button, QPoint pos = QPoint())
{
    QTest::mouseRelease(w, button, Qt::NoModifier, pos);
    holdModifiers(w, Qt::NoModifier);
}

inline Overlay renderOverlay(QWidget* w)
{
    Overlay o;
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)));
    setCtrl(w, false);
    o.plain = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    setCtrl(w, true);
    o.highlighted = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    setCtrl(w, false);
    return o;
}

// Whether every pixel of `highlighted` is `plain` with the translucent orange
// (255, 170, 0, alpha 100) painted over it.
inline bool isOrangeOverlay(const Overlay& o)
{
    if (o.plain.size() != o.highlighted.size() || o.plain.isNull())
        return false;
    const double a = 100.0 / 255.0;
    for (int y = 0; y < o.plain.height(); y += 3) {
        for (int x = 0; x < o.plain.width(); x += 3) {
            const QColor p = o.plain.pixelColor(x, y);
            const QColor h = o.highlighted.pixelColor(x, y);
            const int r = qRound(p.red() * (1 - a) + 255 * a);
            const int g = qRound(p.green() * (1 - a) + 170 * a);
            const int b = qRound(p.blue() * (1 - a) + 0 * a);
            if (qAbs(h.red() - r) > 2 || qAbs(h.green() - g) > 2 || qAbs(h.blue() - b) > 2)
                return false;
        }
    }
    return true;
}

inline bool isUnchanged(const Overlay& o)
{
    return o.plain == o.highlighted;
}

} // namespace ControlTest
