#pragma once

#include "Tray/ShortcutAccess.h"

// On X11 the lock's keyboard and pointer grab already keeps other programs' shortcuts from
// acting behind the lock screen, and taking it needs no permission: the process is always
// trusted, so the question before a lock is never shown.
class X11AccessTrust : public AccessTrust
{
public:
    bool isTrusted() const override { return true; }
    void requestTrust() override {}
};
