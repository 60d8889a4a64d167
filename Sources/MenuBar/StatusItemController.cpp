#include "StatusItemController.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Lock/HotKeys.h"
#include "Lock/IdleClock.h"
#include "Lock/IdleLock.h"
#include "Lock/ScreenLock.h"

#include <QPointer>

StatusItemController::StatusItemController(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &defaults,
                                           Clock &clock, std::unique_ptr<HotKeyRegistering> registrar,
                                           std::unique_ptr<IdleClock> idleClock, QObject *parent)
    : QObject(parent), sleep_(sleep), screenLock_(screenLock), defaults_(defaults), registrar_(std::move(registrar)),
      idleClock_(std::move(idleClock))
{
    const bool canLock = screenLock.cover() != nullptr;
    const QPointer<StatusItemController> self(this);
    const QPointer<ScreenLock> lock(&screenLock);
    const QPointer<SleepManager> session(&sleep);
    auto isLocked = [lock] { return lock && lock->isLocked(); };

    // The shortcuts.
    hotKeys_ = std::make_unique<HotKeys>(*registrar_, isLocked,
                                         canLock ? allHotKeys : QList<HotKey>{HotKey::toggleKeepAwake});
    if (canLock) {
        hotKeys_->lockScreen = [self] {
            if (self)
                self->lockScreen();
        };
    }
    hotKeys_->toggleKeepAwake = [self] {
        if (self)
            self->toggleKeepAwake();
    };
    hotKeys_->setEnabled(defaults_.boolForKey(Prefs::keyboardShortcutsEnabled));

    // The idle lock.
    if (canLock) {
        idleLock_ = std::make_unique<IdleLock>(
            *idleClock_, defaults_, clock, [session] { return session && session->isActive(); }, isLocked,
            [lock] {
                if (lock)
                    lock->lock();
            });
    }

    // Settings changes.
    connect(&defaults_, &SettingsStore::changed, this, &StatusItemController::defaultsChanged);

    // The session's one change hook.
    sleep_.onChange = [self] {
        if (self)
            self->sessionChanged();
    };
    refreshIcon();
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::sessionChanged()
{
    refreshIcon();
    if (idleLock_)
        idleLock_->refresh();
}

void StatusItemController::refreshIcon()
{
    // The icon follows the session once the menu-bar item is drawn.
}

void StatusItemController::lockScreen()
{
    if (!screenLock_.lock())
        emit lockRefused();
}

void StatusItemController::toggleKeepAwake()
{
    if (sleep_.isActive())
        sleep_.deactivate(SleepManager::EndReason::user());
    else
        sleep_.activate(Prefs(defaults_).duration());
}

void StatusItemController::defaultsChanged()
{
    hotKeys_->setEnabled(defaults_.boolForKey(Prefs::keyboardShortcutsEnabled));
    if (idleLock_)
        idleLock_->refresh();
}
