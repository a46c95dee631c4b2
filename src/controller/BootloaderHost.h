#pragma once
// What the framed bootloader dialog asks of the application above the link:
// the port the main window shows and the log window to hide while it
// programs. The creator of the dialog registers it; without one the port
// reads as empty and nothing is hidden.
#include <QString>

class BootloaderHost
{
public:
    virtual ~BootloaderHost();
    // The main window's current port ("mockup", "script" or a COM name).
    virtual QString currentPort() const = 0;
    // Hides the program's log window.
    virtual void hideLogWindow() = 0;

    static BootloaderHost* instance();
    // The host is not owned; pass null to remove it.
    static void setInstance(BootloaderHost* host);
};
