/*
 * Holds two independent locks over D-Bus: a screen saver cookie from the session bus and a file
 * descriptor from logind on the system bus. set() deals with the screen saver first and then the
 * descriptor, and failing to get one does not stop the attempt at the other. Calling it again
 * while on renews both, and the destructor releases them through set(false). The Inhibit calls
 * block the calling thread, for up to two seconds each.
 */
#include "platform/KeepAwake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <fcntl.h>
#include <unistd.h>

KeepAwake::~KeepAwake()
{
    set(false);
}

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                                          method);
}

} // namespace

void KeepAwake::setScreenSaver(bool on, const QString& who)
{
    if (!on && !m_hasCookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Kept aside because a granted renewal overwrites m_cookie before the old cookie is given
    // back.
    const bool had = m_hasCookie;
    const quint32 old = m_cookie;
    if (on) {
        // Only a running service is asked: nothing is started for us, and a
        // session without one is not kept waiting.
        const QDBusReply<bool> running = bus.interface()->isServiceRegistered(kScreenSaver);
        if (running.isValid() && running.value()) {
            QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
            call << (who.isEmpty() ? QStringLiteral("KDR") : who) << QStringLiteral("Never sleep");
            const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                m_cookie = reply.arguments().constFirst().toUInt();
                m_hasCookie = true;
            } else {
                qDebug().noquote() << "KeepAwake: the screen saver refused the inhibition";
            }
        }
    } else {
        // m_cookie keeps its number; m_hasCookie alone tells whether it counts, so 0 can be a
        // valid cookie.
        m_hasCookie = false;
    }
    // The old cookie goes after the new one is held (or when off).
    if (had && (!m_hasCookie || m_cookie != old)) {
        // Reached when turning off, or when 7 was held and 8 is granted. After a refused renewal
        // m_cookie still equals old, so the earlier inhibition stays.
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << old;
        bus.call(call, QDBus::Block, 2000);
    }
}

void KeepAwake::set(bool on, const QString& who)
{
    setScreenSaver(on, who);
    if (!on) {
        // Closing the descriptor is itself the release; logind needs no further call.
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << (who.isEmpty() ? QStringLiteral("KDR") : who)
         << QStringLiteral("Never sleep") << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // m_fd is untouched here, so a failed renewal keeps the earlier lock.
        qDebug().noquote() << "KeepAwake: inhibitor not granted";
        return;
    }
    const QDBusUnixFileDescriptor descriptor =
        qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!descriptor.isValid())
        return;
    // The reply's descriptor is closed with its QDBusUnixFileDescriptor, so a duplicate is needed
    // to outlive this call. Close-on-exec stops child programs from inheriting it and prolonging
    // the lock.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The new lock is held before the old one goes, so there is no gap.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}
