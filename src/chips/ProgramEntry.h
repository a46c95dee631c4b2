#pragma once
// The entry both programs share: the application object, the log file, the
// core's init and start, the event loop and the orderly end. A program fills
// in its profile (its board factory at least) and the hooks it needs.
#include <functional>

#include "platform/ProgramProfile.h"

struct ProgramEntry
{
    // Its name becomes chipName; without a createSpiRaw the shared SPI
    // raw-access window is made.
    ProgramProfile profile;
    // After the log file is open, before the core is initialised.
    std::function<void()> beforeInit;
    // After start, just before the event loop would run.
    std::function<void()> beforeLoop;
};

// Returns the program's exit code.
int runProgram(int& argc, char** argv, ProgramEntry entry);
