/*
 * Locks the screen after a set idle time during a keep-awake session. refresh() runs a repeating
 * check only while the minutes setting is at least 1 and a session runs, and marks the idle clock
 * as wanted exactly while that timer exists; it must be called again whenever the setting or the
 * session changes. Each checkNow() compares the idle seconds with the minutes times 60.
 */
#include "IdleLock.h"

#include "Engine/Clock.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Lock/IdleClock.h"

IdleLock::IdleLock(IdleClock &clock, SettingsStore &settings, Clock &timers, std::function<bool()> sessionActive,
                   std::function<bool()> isLocked, QObject *parent)
    : QObject(parent), clock_(clock), settings_(settings), timers_(timers), sessionActive_(std::move(sessionActive)),
      isLocked_(std::move(isLocked))
{}

IdleLock::~IdleLock()
{
    if (timer_)
        clock_.setWanted(false);
}

QString IdleLock::pausedNote()
{
    return tr("Can't lock by itself while kept awake on this desktop: lock before you leave");
}

qint64 IdleLock::minutes() const { return settings_.integerForKey(Prefs::lockWhenIdleMinutes); }

void IdleLock::refresh()
{
    if (minutes() < 1 || !sessionActive_()) {
        if (timer_)
            clock_.setWanted(false);
        timer_.reset();
        return;
    }
    if (timer_)
        return; // keeps running; a new number of minutes applies at the next check
    armed_ = true;
    clock_.setWanted(true);
    timer_ = timers_.repeating(checkInterval, checkTolerance, this, [this] { checkNow(); });
}

void IdleLock::checkNow()
{
    const qint64 mins = minutes();
    if (mins <= 0 || !sessionActive_())
        return;
    const double idle = clock_.secondsSinceLastInput();
    // With 5 minutes the bound is 300 s: 299 s of idleness re-arms, and 300 s or more requests one
    // lock if armed and unlocked.
    if (idle < double(mins) * 60) {
        armed_ = true; // the user has been active since the last lock
        return;
    }
    // While the screen is locked, armed_ stays as it is, so nothing fires.
    if (armed_ && !isLocked_()) {
        armed_ = false;
        emit lockRequested();
    }
}
