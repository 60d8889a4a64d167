/*
 * Brings up the buses, then a logind mock, then the Xvfb display, stopping at the first failure;
 * only then does it create the desktop tools, which need both the buses and the display's name.
 */
#include "TrayDesktop.h"

bool TrayDesktop::start()
{
    if (!buses.start() || !(logind = buses.startLogind()) || !display.start())
        return false;
    desktop = std::make_unique<TestDesktop>(buses, display.name());
    return true;
}

bool TrayDesktop::chooseFirstMenuItem() const
{
    return display.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
}

bool TrayDesktop::sessionRuns(bool running, int timeoutMs) const
{
    // Only idle inhibitors count, and running requires exactly one.
    return waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == (running ? 1 : 0); },
                     timeoutMs);
}
