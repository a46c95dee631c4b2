/*
 * Keeps one process-wide log receiver and connects senders to it by signal and slot name.
 */
#include "platform/LogSink.h"

#include <QObject>
#include <QPointer>

namespace {
// The QPointer becomes null when the sink is destroyed, leaving no dangling pointer.
QPointer<QObject>& sinkObject()
{
    static QPointer<QObject> sink;
    return sink;
}
}

QObject* logSink()
{
    return sinkObject().data();
}

void setLogSink(QObject* sink)
{
    sinkObject() = sink;
}

void connectToLogSink(QObject* sender)
{
    QObject* sink = logSink();
    if (!sender || !sink)
        return;
    QObject::connect(sender, SIGNAL(signal_log(int,QString)), sink, SLOT(slot_addLog(int,QString)),
                     Qt::UniqueConnection);
}
