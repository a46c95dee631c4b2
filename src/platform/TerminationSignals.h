#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal in the thread that made the
// object: the handler only writes the signal's number into a pipe, and a
// socket notifier reads it in the event loop, so whatever reacts runs in the
// GUI thread and may do anything an ordinary slot does. One object a process.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be installed.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // The process was asked to end; signalNumber is SIGTERM, SIGINT or SIGHUP.
    void terminationRequested(int signalNumber);

private:
    void readPending();
    QSocketNotifier* m_notifier = nullptr;
};
