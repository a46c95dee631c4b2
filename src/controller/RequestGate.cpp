/*
 * Counts the nested holders and, when the last one leaves, has the event loop send the idle
 * signal.
 */
#include "controller/RequestGate.h"

#include <QCoreApplication>
#include <QMetaMethod>

RequestGate::RequestGate(QObject* parent)
    : QObject(parent)
{
}

RequestGate* RequestGate::instance()
{
    static RequestGate* gate = new RequestGate;
    return gate;
}

void RequestGate::enter()
{
    ++m_depth;
}

void RequestGate::leave()
{
    // A leave without a matching enter is ignored, so the depth never falls below zero.
    if (m_depth <= 0)
        return;
    // Nobody listening (no server yet): nothing to post.
    if (--m_depth == 0 && isSignalConnected(QMetaMethod::fromSignal(&RequestGate::idle)))
        QMetaObject::invokeMethod(this, "idle", Qt::QueuedConnection);
}
