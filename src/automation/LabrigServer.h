#pragma once
// The automation server on the session bus, in place of COM: the bus name
// "KDR3317B.Labrig" (the ProgID), the class factory object at "/Labrig" and
// one object "/Labrig/<n>" per creation request. Calls run in the GUI thread
// and never interleave with a waiting controller request: while the request
// gate is held, calls are queued and answered in order once it is idle, and
// each served call holds the gate. Objects and locks are counted per client;
// a client that leaves the bus loses them; the idle monitor ends the program
// once the count stays at zero.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "automation/QAxDefaultFactory.h"

class IdleMonitor;
class Labrig;
class QDBusServiceWatcher;

class LabrigServer : public QDBusVirtualObject
{
    Q_OBJECT
public:
    static LabrigServer* instance();

    // Connects to the session bus, exports the factory and asks for the bus
    // name (queued behind a running program that holds it). Without a
    // session bus: one debug line, and the program runs without automation.
    // Does nothing when already running.
    void startServer();
    // Releases the name, unexports the factory, then pauses 1000 ms. Does
    // nothing when not running.
    void stopServer();
    bool isRunning() const { return m_running; }
    // Ends the program's event loop; asked for before the loop runs (while
    // start-up still scans the ports), it ends the loop as soon as it starts.
    void requestQuit();
    // Called by the entry right before the event loop runs.
    void mainLoopStarting();
    bool quitRequested() const { return m_quitRequested; }
    // Objects handed out and not released, plus locks.
    int count() const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    const QAxDefaultFactory& factory() const { return m_factory; }

private:
    LabrigServer();
    struct Client
    {
        int objects = 0;
        int locks = 0;
    };
    struct Entry
    {
        Labrig* object = nullptr;
        QString owner;
    };

    void serveQueue();
    void serve(const QDBusMessage& message);
    QDBusMessage factoryCall(const QDBusMessage& message);
    QDBusMessage objectCall(const QDBusMessage& message, quint64 id);
    void release(quint64 id);
    void clientGone(const QString& service);
    void countChanged();
    void watch(const QString& owner);
    void forget(const QString& owner);

    QDBusConnection m_bus;
    QAxDefaultFactory m_factory;
    IdleMonitor* m_idle = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    QList<QDBusMessage> m_queue;
    QMap<quint64, Entry> m_objects;
    // Objects whose call is now executing (it may wait in a nested event
    // loop); their release waits until the call has returned.
    QSet<quint64> m_inCall;
    QSet<quint64> m_releaseAfterCall;
    QHash<QString, Client> m_clients;
    quint64 m_nextId = 1;
    int m_locks = 0;
    bool m_running = false;
    bool m_exported = false;
    bool m_mainLoop = false;
    bool m_quitRequested = false;
};
