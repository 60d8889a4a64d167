#pragma once

#include "Lock/PasswordChecking.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;

// The one object that knows whether the screen is locked. It turns the lock on, checks typed
// passwords, slows down guessing with a growing delay after wrong ones, and turns the lock off.
// It draws nothing: the screens are covered by the `cover`, when one is attached.
class ScreenLock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool isLocking READ isLocking NOTIFY isLockingChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(qint64 failedAttempts READ failedAttempts NOTIFY failedAttemptsChanged)

public:
    // Why a lock was refused.
    enum class Refusal {
        noAccount,   // no account to check a password against
        cannotCover, // the screens could not be covered or the keyboard and pointer not taken
    };
    Q_ENUM(Refusal)

    // `clock` times the delay after a wrong password.
    ScreenLock(PasswordChecking &password, Clock &clock, QObject *parent = nullptr);
    ~ScreenLock() override;

    bool isLocked() const { return isLocked_; }
    // A check, or the delay after a wrong password, is running: no new attempt is accepted.
    bool isChecking() const { return isChecking_; }
    // Wrong passwords since the lock was last turned on; unlocking keeps the count.
    qint64 failedAttempts() const { return failedAttempts_; }

    LockCovering *cover() const { return cover_; }
    // Attaches (or, with nullptr, detaches) what covers the screens while locked.
    void setCover(LockCovering *cover);

    // Turns the lock on. The screen counts as locked only once the cover holds every display
    // and all input; until then no password is taken. `done` gets std::nullopt once locked, or
    // why the lock was refused (then nothing changed); it runs later, while `context` lives.
    // Every refusal is also announced with lockRefused().
    void lock(QObject *context, std::function<void(std::optional<Refusal>)> done);
    // The same without an answer. False when the lock was refused at once.
    bool lock();
    // A lock was asked for and the cover is not holding the input yet.
    bool isLocking() const { return locking_; }

    // Checks `password` and unlocks on success. `done` gets true only when this call unlocked,
    // from the event loop while `context` lives; an attempt that is refused at once (not locked,
    // a check or delay running, an empty password) reports false and is not counted.
    void attempt(const QString &password, QObject *context = nullptr, std::function<void(bool)> done = {});

    // A fingerprint was accepted: unlocks if locked, otherwise does nothing.
    void unlockWithTouchID();

    // The lock was already on before this program started (it was restarted while locked):
    // carries on that lock's count of wrong passwords, the last of which was `secondsAgo`
    // seconds ago, and waits out the rest of the delay after it. Only while locking or locked;
    // a count no higher than the current one changes nothing.
    void resumeFailures(qint64 count, double secondsAgo);

    // Seconds to wait after the wrong password number `n` (1-based).
    static double delayAfterFailure(qint64 n);

signals:
    void isLockedChanged();
    void isLockingChanged();
    void isCheckingChanged();
    void failedAttemptsChanged();
    void coverChanged();
    void lockRefused(ScreenLock::Refusal reason);

private:
    void coverSettled(bool held);
    void finishLocking(std::optional<Refusal> refusal);
    void checked(bool correct);
    void unlock();
    void setLocked(bool locked);
    void setLocking(bool locking);
    void setChecking(bool checking);
    void setFailedAttempts(qint64 count);

    PasswordChecking &password_;
    Clock &clock_;
    LockCovering *cover_ = nullptr;
    bool isLocked_ = false;
    bool isChecking_ = false;
    bool locking_ = false;
    std::vector<std::function<void(std::optional<Refusal>)>> lockWaiters_;
    qint64 failedAttempts_ = 0;
    std::function<void(bool)> pendingDone_;
    std::unique_ptr<ClockTimer> delay_;
};
