#pragma once
// System sleep and session end, as the program needs to see them: logind's
// PrepareForSleep on the system bus (true: about to sleep, false: woken) and
// the session manager's commit-data request (or logind's PrepareForShutdown)
// for the end of the session. Without a system bus it stays silent.
#include <QObject>

class PowerMonitor : public QObject
{
    Q_OBJECT
public:
    explicit PowerMonitor(QObject* parent = nullptr);

    // Whether the logind signals could be subscribed.
    bool isWatching() const { return m_watching; }

signals:
    void suspending();
    void resumed();
    void sessionEnding();

private slots:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);

private:
    bool m_watching = false;
};
