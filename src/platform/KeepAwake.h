#pragma once
// Keeps the system from sleeping while on: a logind "sleep:idle" block
// inhibitor whose descriptor is held until off. Renewing takes the new lock
// before the old one is released. Silent when logind is absent.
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

private:
    int m_fd = -1;
};
