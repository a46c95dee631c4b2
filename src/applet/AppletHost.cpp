/*
 * Keeps a non-owning pointer to the current host and clears it when that host is destroyed.
 */
#include "applet/AppletHost.h"

namespace {
AppletHost* currentHost = nullptr;
}

AppletHost::~AppletHost()
{
    if (currentHost == this)
        currentHost = nullptr;
}

AppletHost* AppletHost::instance()
{
    return currentHost;
}

void AppletHost::setInstance(AppletHost* host)
{
    currentHost = host;
}
