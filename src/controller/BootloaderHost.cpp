/*
 * Holds the one registered host as a bare pointer, null until a creator sets it.
 */
#include "controller/BootloaderHost.h"

namespace {
BootloaderHost* theHost = nullptr;
}

BootloaderHost::~BootloaderHost() = default;

BootloaderHost* BootloaderHost::instance()
{
    return theHost;
}

void BootloaderHost::setInstance(BootloaderHost* host)
{
    theHost = host;
}
