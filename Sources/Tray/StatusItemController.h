#pragma once

#include <QObject>

class ScreenLock;
class SettingsStore;
class ShortcutAccess;
class SleepManager;

// Owns the program's menu-bar item: its icon follows the session, and its commands start,
// stop and lock.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    StatusItemController(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &settings,
                         ShortcutAccess &shortcutAccess, QObject *parent = nullptr);
    ~StatusItemController() override;

    ScreenLock &screenLock() const { return screenLock_; }

    // The lock command of the menu, the panel and the lock shortcut. Asks about shortcut access
    // first when that is needed; the lock follows from the event loop.
    void lockScreen();
    // Ends an active session, or starts one for the length the settings select.
    void toggleKeepAwake();

signals:
    // lock() was refused because the account could not be found.
    void lockRefused();

private:
    void refreshIcon();

    SleepManager &sleep_;
    ScreenLock &screenLock_;
    SettingsStore &settings_;
    ShortcutAccess &shortcutAccess_;
};
