#pragma once
// Keeps outside callers (pipe clients, automation calls) from interleaving with
// a controller exchange. A waiting controller request, a served outside call or
// the program's start-up holds the gate; while it is held, a server queues what
// arrives and serves it, in arrival order, once the gate falls idle. Lives in
// the GUI thread.
#include <QObject>

class RequestGate : public QObject
{
    Q_OBJECT
public:
    static RequestGate* instance();

    // True while anyone holds the gate.
    bool isBusy() const { return m_depth > 0; }
    int depth() const { return m_depth; }

    void enter();
    void leave();

    // Holds the gate for the lifetime of the object.
    class Hold
    {
    public:
        Hold() { RequestGate::instance()->enter(); }
        ~Hold() { RequestGate::instance()->leave(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

signals:
    // Sent (queued, so the last holder has returned first) when the gate falls
    // idle. A receiver re-checks isBusy() before serving.
    void idle();

private:
    explicit RequestGate(QObject* parent = nullptr);
    int m_depth = 0;
};
