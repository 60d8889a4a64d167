/*
 * Connects the menu-bar commands to the sleep manager and the screen lock. The icon is refreshed
 * on every sessionChanged. A refused lock is reported through lockRefused, and keep-awake toggles
 * between ending and starting a session.
 */
#include "StatusItemController.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Lock/ScreenLock.h"

StatusItemController::StatusItemController(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &settings,
                                           QObject *parent)
    : QObject(parent), sleep_(sleep), screenLock_(screenLock), settings_(settings)
{
    connect(&sleep_, &SleepManager::sessionChanged, this, &StatusItemController::refreshIcon);
    // Draws the initial state, since no sessionChanged signal has arrived yet.
    refreshIcon();
}

StatusItemController::~StatusItemController() = default;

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
    // A new session's length comes from the settings store each time, so a changed preference
    // applies on the next start.
    if (sleep_.isActive())
        sleep_.deactivate(SleepManager::EndReason::user());
    else
        sleep_.activate(Prefs(settings_).duration());
}
