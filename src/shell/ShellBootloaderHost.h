#pragma once
// The shell's answers to what the framed firmware dialog asks of the
// application: the port the main window shows and the log window to hide.
#include "controller/BootloaderHost.h"

class ShellBootloaderHost : public BootloaderHost
{
public:
    QString currentPort() const override;
    void hideLogWindow() override;

    // Registers the one host of the process (idempotent).
    static void install();
};
