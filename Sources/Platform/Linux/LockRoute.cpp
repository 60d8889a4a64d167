/*
 * Picks which cover of our own a session gets and says why it cannot lock, checking the reasons in
 * a fixed order so the first that applies is reported.
 */
#include "LockRoute.h"

#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/LockGuard/LockGuardLink.h"
#ifdef QUILLMOTH_SESSION_LOCK
#include "Platform/Linux/Wayland/SessionLockCover.h"
#endif

#include <QFileInfo>

LockRoute::OwnCover LockRoute::ownCover()
{
#ifdef QUILLMOTH_SESSION_LOCK
    if (SessionLockCover::supported())
        return OwnCover::compositor;
#endif
    return OwnCover::x11Guard;
}

std::optional<ScreenLock::CoverAbsence> LockRoute::absence(OwnCover cover, bool canCover, bool guardRunning)
{
    if (cover != OwnCover::compositor && GraphicalSession::isWaylandSession())
        return ScreenLock::CoverAbsence::waylandSession;
    if (!canCover)
        return ScreenLock::CoverAbsence::noDisplay;
    // The helper file is checked only for the X11 cover and only when no guard already started
    // this process.
    if (cover == OwnCover::x11Guard && !guardRunning && !QFileInfo(LockGuardLink::defaultGuardPath()).isExecutable())
        return ScreenLock::CoverAbsence::helperMissing;
    return std::nullopt;
}
