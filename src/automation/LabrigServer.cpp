/*
 * Offers Labrig objects to other programs over the session bus and keeps account of who holds
 * them. A method call enters through handleMessage, which answers introspection at once and passes
 * the rest to serve, directly or through m_queue while the RequestGate is busy. serve hands it to
 * factoryCall, which makes objects and counts locks, or to objectCall, which maps the arguments
 * and calls the object. m_objects, m_clients and m_locks must change together: release, clientGone
 * and forget keep them in step, and countChanged reports the sum to the IdleMonitor, whose signal
 * leads to requestQuit.
 */
#include "automation/LabrigServer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include "automation/BusValue.h"
#include "automation/IdleMonitor.h"
#include "automation/Labrig.h"
#include "automation/LabrigIds.h"
#include "automation/TypeLibrary.h"
#include "controller/RequestGate.h"

namespace {

const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kUnsupportedType = QStringLiteral("KDR3317B.Error.UnsupportedType");

QString objectPath(quint64 id)
{
    return LabrigIds::factoryPath + QLatin1Char('/') + QString::number(id);
}

QDBusMessage unknownMethod(const QDBusMessage& message)
{
    return message.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("No such method '%1' in interface '%2' at object path '%3' (signature '%4')")
            .arg(message.member(), message.interface(), message.path(), message.signature()));
}

QDBusMessage unknownObject(const QDBusMessage& message)
{
    return message.createErrorReply(QDBusError::UnknownObject,
                                    QStringLiteral("No object at path '%1'").arg(message.path()));
}

QDBusMessage resultReply(const QDBusMessage& message, const QVariant& result)
{
    QDBusVariant out;
    QString error;
    // The member has already run by now; a result that cannot be sent turns only its reply into an
    // error.
    if (!BusValue::toBus(result, &out, &error))
        return message.createErrorReply(kUnsupportedType, error);
    return message.createReply(QVariant::fromValue(out));
}

} // namespace

LabrigServer* LabrigServer::instance()
{
    static LabrigServer* server = new LabrigServer;
    return server;
}

LabrigServer::LabrigServer()
    : m_bus(QStringLiteral("kdr-not-connected"))
    , m_factory(LabrigIds::typeLibraryId, LabrigIds::applicationId)
{
    setObjectName(QStringLiteral("LabrigServer"));
    connect(RequestGate::instance(), &RequestGate::idle, this, &LabrigServer::serveQueue);
}

int LabrigServer::count() const
{
    return int(m_objects.size()) + m_locks;
}

// The object path is exported before the bus name is claimed, so a client that finds the name can
// call it at once. A failure before m_running is set leaves the server stopped, and a later call
// tries again.
void LabrigServer::startServer()
{
    if (m_running)
        return;
    m_bus = QDBusConnection::sessionBus();
    if (!m_bus.isConnected()) {
        qDebug().noquote() << "Automation: no session bus (" + m_bus.lastError().message()
                                  + "), the program runs without automation";
        return;
    }
    if (!m_bus.registerVirtualObject(LabrigIds::factoryPath, this, QDBusConnection::SubPath)) {
        qDebug().noquote() << "Automation: the object path" << LabrigIds::factoryPath << "cannot be exported:"
                           << m_bus.lastError().message();
        return;
    }
    m_running = true;
    m_exported = true;

    m_watcher = new QDBusServiceWatcher(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &LabrigServer::clientGone);

    m_idle = new IdleMonitor(5000, this);
    // The monitor emits idleQuit from its own thread while holding its mutex; the queued
    // connection lets requestQuit run in this object's thread instead.
    connect(m_idle, &IdleMonitor::idleQuit, this, &LabrigServer::requestQuit, Qt::QueuedConnection);
    m_idle->start();

    const QString name = LabrigIds::progId();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        qDebug().noquote() << "Automation: the bus name" << name << "was refused:" << reply.error().message();
    else if (reply.value() == QDBusConnectionInterface::ServiceQueued)
        qDebug().noquote() << "Automation: the bus name" << name
                           << "is held by another program; this one serves once it ends";
    else
        qDebug().noquote() << "Automation: serving" << name << "on the session bus";
}

void LabrigServer::requestQuit()
{
    // Before the main loop runs an exit call would have no effect, so the request is only noted
    // here and mainLoopStarting's timer acts on it.
    m_quitRequested = true;
    // exit, not quit: quit would first ask the windows to close, and the main
    // window answers that with its "Close application?" box.
    if (m_mainLoop)
        QCoreApplication::exit(0);
}

void LabrigServer::mainLoopStarting()
{
    // The zero timer waits for event processing to begin; setting m_mainLoop directly would let
    // requestQuit call exit too early.
    QTimer::singleShot(0, this, [this] {
        m_mainLoop = true;
        if (m_quitRequested)
            QCoreApplication::exit(0);
    });
}

void LabrigServer::stopServer()
{
    if (!m_running)
        return;
    m_running = false;
    m_bus.interface()->unregisterService(LabrigIds::progId());
    // The factory goes; the objects that clients still hold stay until the
    // process ends.
    m_exported = false;
    // The thread is stopped before it is deleted, and the null pointer makes later countChanged
    // and factoryCall skip the monitor.
    if (m_idle) {
        m_idle->stopMonitor();
        delete m_idle;
        m_idle = nullptr;
    }
    QThread::msleep(1000);
}

QString LabrigServer::introspect(const QString& path) const
{
    if (path == LabrigIds::factoryPath) {
        if (!m_exported)
            return QString();
        QString children;
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it)
            children += QStringLiteral("<node name=\"%1\"/>\n").arg(it.key());
        return TypeLibrary::factoryInterface() + children;
    }
    const QString prefix = LabrigIds::factoryPath + QLatin1Char('/');
    if (path.startsWith(prefix)) {
        bool ok = false;
        const quint64 id = path.mid(prefix.size()).toULongLong(&ok);
        if (ok && m_objects.contains(id))
            return TypeLibrary::interfaces();
    }
    // An unknown path gives no error: handleMessage then describes the Introspectable interface
    // alone.
    return QString();
}

bool LabrigServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.interface() == kIntrospectable && message.member() == QLatin1String("Introspect")) {
        const QString inner = introspect(message.path());
        const QDBusMessage reply =
            message.createReply(QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object "
                                               "Introspection 1.0//EN\"\n \"http://www.freedesktop.org/standards/"
                                               "dbus/1.0/introspect.dtd\">\n<node>\n"
                                               "<interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                                               "  <method name=\"Introspect\">\n"
                                               "    <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                                               "  </method>\n</interface>\n")
                                + inner + QStringLiteral("</node>\n"));
        connection.send(reply);
        return true;
    }
    // Tells Qt not to send a reply of its own when this returns; serve sends the real one later.
    message.setDelayedReply(true);
    // A waiting queue counts as busy too, or a new call could overtake the ones that came before
    // it.
    if (RequestGate::instance()->isBusy() || !m_queue.isEmpty()) {
        m_queue.append(message);
        return true;
    }
    serve(message);
    return true;
}

void LabrigServer::serveQueue()
{
    // The message leaves the queue before it is served, so a nested run of this loop cannot serve
    // it twice. The gate is asked again each time round, since it may be taken after a call.
    while (!m_queue.isEmpty() && !RequestGate::instance()->isBusy())
        serve(m_queue.takeFirst());
}

void LabrigServer::serve(const QDBusMessage& message)
{
    QDBusMessage reply;
    {
        const RequestGate::Hold hold;
        const QString path = message.path();
        const QString prefix = LabrigIds::factoryPath + QLatin1Char('/');
        if (path == LabrigIds::factoryPath) {
            reply = m_exported ? factoryCall(message) : unknownObject(message);
        } else if (path.startsWith(prefix)) {
            bool ok = false;
            const quint64 id = path.mid(prefix.size()).toULongLong(&ok);
            // Writing the number back accepts just the form objectPath builds: "/Labrig/07" parses
            // as 7, but "7" is not "07", so it is refused.
            if (ok && m_objects.contains(id) && QString::number(id) == path.mid(prefix.size())) {
                // While the id is in m_inCall, release only notes it in m_releaseAfterCall, so the
                // object outlives the call running on it. The id has to leave m_inCall before
                // release(id) below, which would otherwise put the work off again. For a Release
                // call this means the object is deleted and its signal sent before the reply goes
                // out.
                m_inCall.insert(id);
                reply = objectCall(message, id);
                m_inCall.remove(id);
                if (m_releaseAfterCall.remove(id))
                    release(id);
            } else {
                reply = unknownObject(message);
            }
        } else {
            reply = unknownObject(message);
        }
    }
    m_bus.send(reply);
}

QDBusMessage LabrigServer::factoryCall(const QDBusMessage& message)
{
    // D-Bus lets a caller leave the interface out, so an empty one is accepted and the member name
    // decides.
    const QString interface = message.interface();
    if (!interface.isEmpty() && interface != LabrigIds::factoryInterface)
        return unknownMethod(message);
    const QString member = message.member();
    const QString signature = message.signature();
    const QString owner = message.service();

    if (member == QLatin1String("CreateObject") && signature.isEmpty()) {
        // Reported before the work, so a round of the idle monitor in progress does not end the
        // program under this request.
        if (m_idle)
            m_idle->activity();
        Labrig* object = qobject_cast<Labrig*>(m_factory.createObject(LabrigIds::className));
        if (!object)
            return message.createErrorReply(QDBusError::Failed, QStringLiteral("The object cannot be made"));
        const quint64 id = m_nextId++;
        m_objects.insert(id, Entry{object, owner});
        ++m_clients[owner].objects;
        watch(owner);
        countChanged();
        return message.createReply(QVariant::fromValue(QDBusObjectPath(objectPath(id))));
    }
    if (member == QLatin1String("LockServer") && signature == QLatin1String("b")) {
        if (m_idle)
            m_idle->activity();
        // The reference is valid only until forget, which may erase the record. A client takes
        // back only locks of its own: after two locks and one unlock its count is 1, and an unlock
        // without a lock changes no total, its fresh record being erased again.
        Client& client = m_clients[owner];
        if (message.arguments().value(0).toBool()) {
            ++client.locks;
            ++m_locks;
            watch(owner);
        } else if (client.locks > 0) {
            --client.locks;
            --m_locks;
        }
        forget(owner);
        countChanged();
        return message.createReply();
    }
    return unknownMethod(message);
}

QDBusMessage LabrigServer::objectCall(const QDBusMessage& message, quint64 id)
{
    const QString interface = message.interface();
    if (!interface.isEmpty() && interface != LabrigIds::objectInterface)
        return unknownMethod(message);
    const QString member = message.member();
    const QString signature = message.signature();
    const QList<QVariant> args = message.arguments();
    Labrig* object = m_objects.value(id).object;

    // The variant arguments from index "from" on, each mapped to a QVariant.
    QVariant values[5];
    QString error;
    // Values not sent stay invalid QVariants, the empty value for the member. A run with signature
    // "svv" fills values[0] and values[1]; the pattern below allows five variants at most, which
    // is what the array holds.
    auto variants = [&](int from) {
        for (int i = from; i < args.size(); ++i) {
            if (!BusValue::fromBus(args.at(i), &values[i - from], &error))
                return false;
        }
        return true;
    };
    auto invalidArgs = [&] {
        return message.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("%1: %2").arg(member, error));
    };

    if (member == QLatin1String("quit") && signature.isEmpty()) {
        object->quit();
        return message.createReply();
    }
    if (member == QLatin1String("set") && signature == QLatin1String("sv")) {
        if (!variants(1))
            return invalidArgs();
        return message.createReply(object->set(args.at(0).toString(), values[0]));
    }
    static const QRegularExpression runSignature(QStringLiteral("^sv{0,5}$"));
    if (member == QLatin1String("run") && runSignature.match(signature).hasMatch()) {
        if (!variants(1))
            return invalidArgs();
        // run and get answer with a variant, so their results pass through resultReply; set, open,
        // close and transfer reply with their bool or byte array as it is.
        return resultReply(message,
                           object->run(args.at(0).toString(), values[0], values[1], values[2], values[3], values[4]));
    }
    if (member == QLatin1String("get") && signature == QLatin1String("s"))
        return resultReply(message, object->get(args.at(0).toString()));
    if (member == QLatin1String("open") && signature == QLatin1String("s"))
        return message.createReply(object->open(args.at(0).toString()));
    if (member == QLatin1String("close") && signature.isEmpty())
        return message.createReply(object->close());
    if (member == QLatin1String("transfer") && signature == QLatin1String("ay"))
        return message.createReply(object->transfer(args.at(0).toByteArray()));
    if (member == QLatin1String("EnableUi") && signature.isEmpty()) {
        object->EnableUi();
        return message.createReply();
    }
    if (member == QLatin1String("DisableUi") && signature.isEmpty()) {
        object->DisableUi();
        return message.createReply();
    }
    if (member == QLatin1String("UpdateUi") && (signature.isEmpty() || signature == QLatin1String("v"))) {
        if (!variants(0))
            return invalidArgs();
        object->UpdateUi(values[0]);
        return message.createReply();
    }
    if (member == QLatin1String("Release") && signature.isEmpty()) {
        release(id);
        return message.createReply();
    }
    return unknownMethod(message);
}

void LabrigServer::release(quint64 id)
{
    const auto it = m_objects.find(id);
    if (it == m_objects.end())
        return;
    if (m_inCall.contains(id)) {
        m_releaseAfterCall.insert(id);
        return;
    }
    // A copy, because erase invalidates the iterator. The entry leaves the map before the delete,
    // so no lookup can meet a dead pointer.
    const Entry entry = it.value();
    m_objects.erase(it);
    delete entry.object;
    m_bus.send(QDBusMessage::createSignal(objectPath(id), LabrigIds::eventsInterface, QStringLiteral("destroyed_1")));
    auto client = m_clients.find(entry.owner);
    if (client != m_clients.end())
        --client->objects;
    forget(entry.owner);
    countChanged();
}

void LabrigServer::clientGone(const QString& service)
{
    // The ids are collected first, since release erases from m_objects and would upset a running
    // iteration.
    QList<quint64> owned;
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        if (it.value().owner == service)
            owned.append(it.key());
    }
    const auto client = m_clients.find(service);
    if (client != m_clients.end()) {
        // With 3 locks in all and 2 of this client, 1 remains. Zeroing the client's own count
        // keeps a second call for the same client from subtracting again.
        m_locks -= client->locks;
        client->locks = 0;
    }
    if (!owned.isEmpty())
        qDebug().noquote() << "Automation: client" << service << "left the bus; its objects are released";
    // An object in the middle of a call stays for now; its client record keeps objects above zero,
    // so forget leaves the record until serve completes the release.
    for (quint64 id : owned)
        release(id);
    forget(service);
    countChanged();
}

void LabrigServer::countChanged()
{
    if (m_idle)
        m_idle->setCount(count());
}

void LabrigServer::watch(const QString& owner)
{
    if (!m_watcher || owner.isEmpty() || m_watcher->watchedServices().contains(owner))
        return;
    // The watch comes before the check below, so a client leaving in between is caught by one or
    // the other. The call to clientGone is queued because factoryCall is still using the client's
    // entries.
    m_watcher->addWatchedService(owner);
    // A client that left before its call was served is not seen leaving.
    if (!m_bus.interface()->isServiceRegistered(owner).value())
        QMetaObject::invokeMethod(this, [this, owner] { clientGone(owner); }, Qt::QueuedConnection);
}

void LabrigServer::forget(const QString& owner)
{
    const auto client = m_clients.find(owner);
    if (client == m_clients.end() || client->objects > 0 || client->locks > 0)
        return;
    // The record goes once the client holds neither object nor lock; its next create or lock makes
    // a new one and watches it anew.
    m_clients.erase(client);
    if (m_watcher)
        m_watcher->removeWatchedService(owner);
}
