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

// What starts a lock or a session without a click: the global shortcuts (Ctrl+Alt+Super+L,
// Ctrl+Alt+Super+K) and the idle lock, wired to the settings, the session and the screen lock.
//
// The lock triggers exist only while the screen lock can lock (its own cover or the desktop's
// lock screen), since a lock with nothing on screen could not be undone; they are wired again
// whenever that changes. The session shortcut works either way.
class LockTriggers : public QObject
{
    Q_OBJECT
public:
    // `registrar` and `idleClock` are the system side of the shortcuts and of the idle time;
    // `clock` runs the idle lock's check timer.
    LockTriggers(SleepManager &sleep, ScreenLock &screenLock, SettingsStore &settings, Clock &clock,
                 HotKeyRegistering &registrar, IdleClock &idleClock, QObject *parent = nullptr);
    ~LockTriggers() override;

    HotKeys &hotKeys() const { return *hotKeys_; }
    // Absent while the screen lock cannot lock.
    IdleLock *idleLock() const { return idleLock_.get(); }

signals:
    // Ctrl+Alt+Super+L was pressed (only while the screen can be locked and is unlocked);
    // the tray host locks and says so when the lock is refused. Ctrl+Alt+Super+K toggles the
    // session here.
    void lockScreenPressed();

private:
    void rewire();
    void settingsChanged();

    SleepManager &sleep_;
    ScreenLock &screenLock_;
    SettingsStore &settings_;
    Clock &clock_;
    IdleClock &idleClock_;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<IdleLock> idleLock_;
};
