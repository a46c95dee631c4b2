#pragma once
// The program's QApplication: it adds the reactions to system sleep, wake-up
// and the end of the session, which reach it through the power layer.
#include <QApplication>

class PowerMonitor;
class TerminationSignals;

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    PowerMonitor* powerMonitor() const { return m_power; }

    // From now on SIGTERM, SIGINT and SIGHUP end the program as a session end
    // does. Called by the programs' entries; tests keep the default reactions.
    void endOnTerminationSignals();
    // One of those signals came: the main loop is not to run (any more).
    bool terminationRequested() const { return m_terminationRequested; }

    // The compiled style sheet ":/stylesheet/stylesheet" up to its first NUL
    // byte, as Latin-1 text; empty when the resource is missing.
    static QString styleSheetText();

private slots:
    // About to sleep: the connection is closed and the pipe server stopped.
    void slot_suspending();
    // Woken: the pipe server starts again; the user reconnects.
    void slot_resumed();
    // Session end: a "logout" trace line; the program is not closed here.
    void slot_sessionEnding();
    // SIGTERM, SIGINT or SIGHUP: the program ends as at the end of a session,
    // through the event loop's end and the core's orderly shutdown (exit code 0).
    void slot_terminationRequested(int signalNumber);

private:
    PowerMonitor* m_power = nullptr;
    TerminationSignals* m_termination = nullptr;
    bool m_terminationRequested = false;
};
