/*
 * Maps tray clicks to actions; only a left click depends on whether the popover is shown and on
 * when it last closed.
 */
#include "TrayClickRouter.h"

#include <algorithm>

TrayClickRouter::Action TrayClickRouter::route(Button button, double atSeconds, bool popoverShown) const
{
    switch (button) {
    case Button::right:
        return Action::showQuickMenu;
    case Button::middle:
        return Action::toggleSession;
    case Button::left:
        break;
    }
    if (popoverShown)
        return Action::closePopover;
    // With a close at 10.0, a click at 10.2 or at exactly 10.3 does nothing, and one at 10.4 opens
    // the popover.
    return atSeconds > closedAt_ + sameClickSeconds ? Action::openPopover : Action::none;
}

void TrayClickRouter::popoverClosed(double atSeconds) { closedAt_ = std::max(closedAt_, atSeconds); }
