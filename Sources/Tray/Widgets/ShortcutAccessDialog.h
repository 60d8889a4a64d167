#pragma once

#include "Tray/ShortcutAccess.h"

// The question asked before a lock when the process may not hold back other programs'
// shortcuts: "Allow Access…" or "Lock Without It", with a "Don't ask again" box. Opened with
// open(); `answer` runs when it closes (closing it any other way counts as "Lock Without It").
void askShortcutAccess(std::function<void(ShortcutAccess::Choice, bool dontAskAgain)> answer);
