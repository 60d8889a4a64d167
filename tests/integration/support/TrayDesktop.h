#pragma once

#include "DesktopTools.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <memory>

// What a real-program test of a tray on X11 stands on: the test buses with logind, an Xvfb
// display and the desktop's tools on it; and the steps of a user in the tray's menus.
struct TrayDesktop
{
    TestBuses buses;
    std::unique_ptr<DBusMock> logind;
    XvfbDisplay display;
    std::unique_ptr<TestDesktop> desktop;

    bool start();
    // Chooses the first item of the open menu that can be chosen, with the keyboard.
    bool chooseFirstMenuItem() const;
    // Whether, within `timeoutMs`, the program holds its session's idle inhibitor (`running`)
    // or holds none.
    bool sessionRuns(bool running, int timeoutMs = 10000) const;
};
