#pragma once

#include <QObject>

#include <memory>

class Clock;
class HotKeyRegistering;
class HotKeys;
class IdleClock;
class IdleLock;
class ScreenLock;
class SettingsStore;
class SleepManager;

// Owns the program's menu-bar item and wires the global shortcuts and the idle lock to the
// session and the screen lock.
//
// The lock triggers (Ctrl+Alt+Super+L and the idle lock) are set up only when the screen lock
// has a cover to show: a lock with nothing on screen could not be undone.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    // `registrar` and `idleClock` are the system side of the shortcuts and of the idle time;
    // `clock` runs the idle lock's check timer.
    StatusItemController(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &defaults, Clock &clock,
                         std::unique_ptr<HotKeyRegistering> registrar, std::unique_ptr<IdleClock> idleClock,
                         QObject *parent = nullptr);
    ~StatusItemController() override;

    // The lock command of the menu, the panel and the lock shortcut.
    void lockScreen();
    // Ends an active session, or starts one for the length the settings select.
    void toggleKeepAwake();
    // Runs after every change of the settings store.
    void defaultsChanged();

    HotKeys &hotKeys() const { return *hotKeys_; }
    // Absent while the screen lock has no cover.
    IdleLock *idleLock() const { return idleLock_.get(); }

signals:
    // lock() was refused because the account could not be found.
    void lockRefused();

private:
    void sessionChanged();
    void refreshIcon();

    SleepManager &sleep_;
    ScreenLock &screenLock_;
    SettingsStore &defaults_;
    std::unique_ptr<HotKeyRegistering> registrar_;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<IdleClock> idleClock_;
    std::unique_ptr<IdleLock> idleLock_;
};
