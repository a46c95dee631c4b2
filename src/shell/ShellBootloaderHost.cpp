/*
 * Passes requests on to the main window and the log window, and copes when either does not exist.
 */
#include "shell/ShellBootloaderHost.h"

#include "shell/Globals.h"
#include "shell/Logs.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"

QString ShellBootloaderHost::currentPort() const
{
    MainWindow* window = MainApp::instance()->mainWindow();
    return window ? window->currentPort() : QString();
}

void ShellBootloaderHost::hideLogWindow()
{
    if (logsApplet)
        logsApplet->hideWindow();
}

void ShellBootloaderHost::install()
{
    // Static, because its address is handed on and must outlive this call.
    static ShellBootloaderHost host;
    BootloaderHost::setInstance(&host);
}
