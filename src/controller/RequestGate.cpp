#include "controller/RequestGate.h"

#include <QCoreApplication>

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
    if (m_depth <= 0)
        return;
    if (--m_depth == 0)
        QMetaObject::invokeMethod(this, "idle", Qt::QueuedConnection);
}
