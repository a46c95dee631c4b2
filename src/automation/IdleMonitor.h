#pragma once
// Ends the program some seconds after its last automation client let go: once
// the server's count falls to zero, the monitor (a thread of its own) waits in
// rounds and, after a round without create or lock activity and with the count
// still zero, posts the quit to the GUI thread. It touches nothing else of the
// program. Until the count first falls to zero it does nothing, so a program
// that no client ever used is not ended.
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class IdleMonitor : public QThread
{
    Q_OBJECT
public:
    explicit IdleMonitor(int roundMs = 5000, QObject* parent = nullptr);
    ~IdleMonitor() override;

    // Called by the server (any thread): a create or lock request arrived.
    void activity();
    // The current count; a fall to zero starts the rounds.
    void setCount(int count);
    // Ends the thread and waits for it.
    void stopMonitor();

signals:
    // The count stayed at zero for a whole round: the program should end.
    void idleQuit();

protected:
    void run() override;

private:
    const int m_roundMs;
    QMutex m_mutex;
    QWaitCondition m_wake;
    int m_count = 0;
    bool m_armed = false;
    bool m_activity = false;
    bool m_stop = false;
};
