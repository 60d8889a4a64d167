/*
 * Wires the lock triggers to the screen lock, the session and the settings. rewire(), run at
 * construction and on each routeChanged, picks the managed hot keys from canLock(), applies the
 * shortcuts setting, and creates or destroys the IdleLock. Session and settings changes only
 * refresh the parts already built.
 */
#include "LockTriggers.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Lock/HotKeys.h"
#include "Lock/IdleLock.h"
#include "Lock/ScreenLock.h"

LockTriggers::LockTriggers(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &settings, Clock &clock,
                           HotKeyRegistering &registrar, IdleClock &idleClock, QObject *parent)
    : QObject(parent), sleep_(sleep), screenLock_(screenLock), settings_(settings), clock_(clock), idleClock_(idleClock)
{
    // Starts with no keys, so nothing registers before rewire() picks them.
    hotKeys_ = std::make_unique<HotKeys>(
        registrar, [this] { return screenLock_.isLocked(); }, QList<HotKey>{});
    connect(hotKeys_.get(), &HotKeys::lockScreenPressed, this, &LockTriggers::lockScreenPressed);
    connect(hotKeys_.get(), &HotKeys::toggleKeepAwakePressed, &sleep_, &SleepManager::toggle);

    connect(&screenLock_, &ScreenLock::routeChanged, this, &LockTriggers::rewire);
    connect(&settings_, &SettingsStore::changed, this, &LockTriggers::settingsChanged);
    connect(&sleep_, &SleepManager::sessionChanged, this, [this] {
        if (idleLock_)
            idleLock_->refresh();
    });
    rewire();
}

LockTriggers::~LockTriggers() = default;

void LockTriggers::rewire()
{
    const bool canLock = screenLock_.canLock();
    // Without a lock route only the keep-awake shortcut stays managed; setKeys runs before
    // setEnabled so the enabled state applies to the new set.
    hotKeys_->setKeys(canLock ? allHotKeys : QList<HotKey>{HotKey::toggleKeepAwake});
    hotKeys_->setEnabled(settings_.boolForKey(Prefs::keyboardShortcutsEnabled));

    if (!canLock) {
        // Destroying the IdleLock stops its timer and releases the idle clock.
        idleLock_.reset();
        return;
    }
    if (!idleLock_) {
        idleLock_ = std::make_unique<IdleLock>(
            idleClock_, settings_, clock_, [this] { return sleep_.isActive(); },
            [this] { return screenLock_.isLocked(); });
        // The screen lock is the connection's context, so the connection ends with either object.
        connect(idleLock_.get(), &IdleLock::lockRequested, &screenLock_, [this] { screenLock_.lock(); });
    }
    idleLock_->refresh();
}

void LockTriggers::settingsChanged()
{
    hotKeys_->setEnabled(settings_.boolForKey(Prefs::keyboardShortcutsEnabled));
    if (idleLock_)
        idleLock_->refresh();
}
