#pragma once

#include "Lock/ScreenLock.h"

#include <optional>

// How this session's screen is locked, decided in one place for the program and for
// `quillmoth doctor`: our own lock view through the compositor's session lock where Qt runs on a
// Wayland compositor that offers it; else our own X11 cover, used only outside a Wayland session
// (under Xwayland the compositor keeps its own keys and the typed password never reaches it);
// else the desktop's lock screen (ScreenLock::routeFor); else none.
namespace LockRoute {

enum class OwnCover {
    compositor, // ext-session-lock, the compositor covers the outputs for us
    x11Guard,   // the lock guard's X11 cover
};

// The cover of our own to try in this session. Needs the QGuiApplication (it reads the
// compositor's globals Qt has seen).
OwnCover ownCover();

// Why `cover` cannot lock this session, or nothing when it can. `canCover`: it reaches a display
// to cover; `guardRunning`: the lock guard started this process (so its helper is there).
std::optional<ScreenLock::CoverAbsence> absence(OwnCover cover, bool canCover, bool guardRunning);

} // namespace LockRoute
