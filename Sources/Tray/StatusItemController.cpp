/*
 * Connects the menu-bar item's commands to the session and the screen lock: the constructor
 * follows session changes, lockScreen leaves the lock to the shortcut-access step, and
 * toggleKeepAwake ends or starts the session.
 */
#include "StatusItemController.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Lock/ScreenLock.h"
#include "Tray/ShortcutAccess.h"

StatusItemController::StatusItemController(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &settings,
                                           ShortcutAccess &shortcutAccess, QObject *parent)
    : QObject(parent), sleep_(sleep), screenLock_(screenLock), settings_(settings), shortcutAccess_(shortcutAccess)
{
    connect(&sleep_, &SleepManager::sessionChanged, this, &StatusItemController::refreshIcon);
    refreshIcon();
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::refreshIcon()
{
    // The icon follows the session once the menu-bar item is drawn.
}

void StatusItemController::lockScreen()
{
    // The lock runs inside the answer, after any question has been settled; when the answer is
    // false no lock is tried, and a failed lock is reported only through lockRefused.
    shortcutAccess_.askIfNeeded(this, [this](bool lockNow) {
        if (lockNow && !screenLock_.lock())
            emit lockRefused();
    });
}

void StatusItemController::toggleKeepAwake()
{
    if (sleep_.isActive())
        sleep_.deactivate(SleepManager::EndReason::user());
    else
        sleep_.activate(Prefs(settings_).duration());
}
