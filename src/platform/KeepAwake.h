#pragma once
// Keeps the system from sleeping while on: a logind "sleep:idle" block
// inhibitor whose descriptor is held until off, and, where a screen saver
// service answers on the session bus, its Inhibit cookie (the display stays
// on). Renewing takes the new lock before the old one is released. Silent
// when either service is absent.
#include <QString>

class KeepAwake
{
public:
    KeepAwake() = default;
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // on: take (or renew) the lock; off: release it.
    void set(bool on, const QString& who = QString());
    bool isHeld() const { return m_fd >= 0; }
    bool holdsScreenSaver() const { return m_hasCookie; }

private:
    void setScreenSaver(bool on, const QString& who);
    int m_fd = -1;
    quint32 m_cookie = 0;
    bool m_hasCookie = false;
};
