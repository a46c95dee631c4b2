/*
 * Turns power-layer signals into calls on the program core: sleep leads to powerSuspend, wake-up
 * to restartLocalServer, while a session end only writes a trace line. The power monitor is
 * connected at construction, the termination signals only once endOnTerminationSignals is called.
 * A termination request sets a flag and then ends the event loops.
 */
#include "shell/Application.h"

#include <QDebug>
#include <QFile>

#include "platform/PowerMonitor.h"
#include "platform/TerminationSignals.h"
#include "shell/MainApp.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    m_power = new PowerMonitor(this);
    connect(m_power, &PowerMonitor::suspending, this, &Application::slot_suspending);
    connect(m_power, &PowerMonitor::resumed, this, &Application::slot_resumed);
    connect(m_power, &PowerMonitor::sessionEnding, this, &Application::slot_sessionEnding);
}

void Application::endOnTerminationSignals()
{
    // A repeated call keeps the first object; a second one would add another connection to the
    // same slot.
    if (m_termination)
        return;
    m_termination = new TerminationSignals(this);
    connect(m_termination, &TerminationSignals::terminationRequested, this,
            &Application::slot_terminationRequested);
}

Application::~Application() = default;

void Application::slot_suspending()
{
    MainApp::instance()->powerSuspend();
}

void Application::slot_resumed()
{
    MainApp::instance()->restartLocalServer();
}

void Application::slot_sessionEnding()
{
    qDebug().noquote() << "logout";
}

void Application::slot_terminationRequested(int signalNumber)
{
    qDebug().noquote() << QStringLiteral("signal %1: ending the program").arg(signalNumber);
    slot_sessionEnding();
    // Every running event loop ends (a modal box's too); main then runs the
    // core's shutdown, which closes the link. A signal that comes during
    // start-up keeps the main loop from starting.
    m_terminationRequested = true;
    QCoreApplication::exit(0);
}

QString Application::styleSheetText()
{
    QFile file(QStringLiteral(":/stylesheet/stylesheet"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    file.close();
    // indexOf gives -1 without a NUL, and the whole text stays; the bytes "a{}", NUL, "x" give
    // index 3 and leave "a{}".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(bytes);
}
