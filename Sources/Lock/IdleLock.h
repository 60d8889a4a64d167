#pragma once

#include <QObject>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class IdleClock;
class SettingsStore;

// Locks the screen when the user has not touched the keyboard or mouse for
// "lockWhenIdleMinutes" minutes while a keep-awake session runs. One idle period locks at
// most once: after a lock, the next check that sees recent input re-arms it.
class IdleLock : public QObject
{
    Q_OBJECT
public:
    static constexpr double checkInterval = 15;
    static constexpr double checkTolerance = 5;

    // `timers` creates the check timer; `sessionActive` and `isLocked` answer whether a session
    // runs and whether the screen is locked now. Starts nothing.
    IdleLock(IdleClock &clock, SettingsStore &settings, Clock &timers, std::function<bool()> sessionActive,
             std::function<bool()> isLocked, QObject *parent = nullptr);
    ~IdleLock() override;

    // Starts or stops the check timer to match the setting and the session.
    void refresh();
    // One check; run by the timer.
    void checkNow();

    // The user's note for a desktop where the idle time stands still while the computer is kept
    // awake (IdleClock::pausedByIdleInhibitors, with the compositor's inhibitor held).
    static QString pausedNote();

    bool isWatching() const { return bool(timer_); }
    bool armed() const { return armed_; }

signals:
    // The user has been idle for the set time while a session runs: lock the screen.
    void lockRequested();

private:
    qint64 minutes() const;

    IdleClock &clock_;
    SettingsStore &settings_;
    Clock &timers_;
    std::function<bool()> sessionActive_;
    std::function<bool()> isLocked_;
    std::unique_ptr<ClockTimer> timer_;
    bool armed_ = true;
};
