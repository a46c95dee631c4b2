// "Never sleep" on the session bus: where a screen saver service runs, the
// keep-awake request holds its inhibition cookie, renews it new-before-old
// and gives it back when off; without one, nothing is asked and nothing fails.
// The screen saver is a stand-in registered on the test's own session bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>
#include <QThread>

#include "platform/KeepAwake.h"

namespace {

class ScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    quint32 next = 41;
public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        calls.append(QStringLiteral("Inhibit %1 %2 -> %3").arg(application, reason).arg(++next));
        return next;
    }
    void UnInhibit(uint cookie) { calls.append(QStringLiteral("UnInhibit %1").arg(cookie)); }
};

} // namespace

class KeepAwakeTest : public QObject
{
    Q_OBJECT

private slots:
    void withoutScreenSaver();
    void withScreenSaver();
};

void KeepAwakeTest::withoutScreenSaver()
{
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    KeepAwake lock;
    lock.set(true, QStringLiteral("KDR3317B"));
    QVERIFY(!lock.holdsScreenSaver());
    lock.set(false);
    QVERIFY(!lock.holdsScreenSaver());
}

void KeepAwakeTest::withScreenSaver()
{
    // The service lives on a connection of its own, as another program would.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
    QVERIFY(service.isConnected());
    // Its calls are served in a thread of their own, since the keep-awake
    // request blocks the calling thread until the answer.
    QThread thread;
    ScreenSaver saver;
    saver.moveToThread(&thread);
    thread.start();
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    {
        KeepAwake lock;
        lock.set(true, QStringLiteral("KDR3317B"));
        QVERIFY(lock.holdsScreenSaver());
        lock.set(true, QStringLiteral("KDR3317B"));   // the renewal every period
        lock.set(false);
        QVERIFY(!lock.holdsScreenSaver());
        lock.set(false);                              // off twice gives nothing back twice
        lock.set(true, QStringLiteral("KDR3317B"));
    }                                                 // the end of the program lets go too
    thread.quit();
    QVERIFY(thread.wait(5000));
    QCOMPARE(saver.calls, (QStringList{"Inhibit KDR3317B Never sleep -> 42", "Inhibit KDR3317B Never sleep -> 43",
                                       "UnInhibit 42", "UnInhibit 43", "Inhibit KDR3317B Never sleep -> 44",
                                       "UnInhibit 44"}));
    service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
}

QTEST_MAIN(KeepAwakeTest)
#include "KeepAwakeTest.moc"
