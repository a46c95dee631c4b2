/*
 * Turns notices from the session manager and logind into three Qt signals, with all subscriptions
 * made in the constructor. Two sources lead to sessionEnding, so one session end can emit it more
 * than once and receivers must allow for that.
 */
#include "platform/PowerMonitor.h"

#include <QDBusConnection>
#include <QDebug>
#include <QGuiApplication>

namespace {
const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kInterface = "org.freedesktop.login1.Manager";
}

PowerMonitor::PowerMonitor(QObject* parent) : QObject(parent)
{
    // The cast gives null without a GUI application, so that object must exist before this one for
    // commit-data requests to be seen.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            emit sessionEnding();
        });
    }

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qDebug().noquote() << "PowerMonitor: no system bus, sleep and session end are not watched";
        return;
    }
    const bool sleep = bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                   QString::fromLatin1(kInterface), QStringLiteral("PrepareForSleep"),
                                   this, SLOT(onPrepareForSleep(bool)));
    const bool shutdown = bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                      QString::fromLatin1(kInterface),
                                      QStringLiteral("PrepareForShutdown"), this,
                                      SLOT(onPrepareForShutdown(bool)));
    // One successful subscription is enough to count as watching.
    m_watching = sleep || shutdown;
    if (!m_watching)
        qDebug().noquote() << "PowerMonitor: logind signals not available";
}

void PowerMonitor::onPrepareForSleep(bool start)
{
    if (start)
        emit suspending();
    else
        emit resumed();
}

void PowerMonitor::onPrepareForShutdown(bool start)
{
    // A false argument emits nothing, so receivers are not told when a shutdown is called off.
    if (start)
        emit sessionEnding();
}
