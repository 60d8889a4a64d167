#pragma once

#include "Lock/DesktopLocking.h"
#include "Lock/PasswordChecking.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;

// The one object that knows whether the screen is locked. It turns the lock on, checks typed
// passwords, slows down guessing with a growing delay after wrong ones, and turns the lock off.
// It draws nothing: the screens are covered by the `cover`, when one is attached.
//
// It also chooses how a lock is made (route()): our own cover when one is attached, else the
// desktop's lock screen when the desktop offers one, else none, and then every lock is refused
// with lockUnavailableReason(). A lock through the desktop never makes this object "locked":
// the desktop holds the screen and the password, and the program goes on as before.
class ScreenLock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Route route READ route NOTIFY routeChanged)
    Q_PROPERTY(bool canLock READ canLock NOTIFY routeChanged)
    Q_PROPERTY(QString lockUnavailableReason READ lockUnavailableReason NOTIFY routeChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool isLocking READ isLocking NOTIFY isLockingChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(qint64 failedAttempts READ failedAttempts NOTIFY failedAttemptsChanged)

public:
    // Why a lock was refused.
    enum class Refusal {
        noAccount,         // no account to check a password against
        cannotCover,       // the screens could not be covered or the keyboard and pointer not taken
        desktopDidNotLock, // the desktop refused, or did not report its lock screen active
        unavailable,       // no way to lock in this session (see lockUnavailableReason())
    };
    Q_ENUM(Refusal)

    // How a lock is made now.
    enum class Route {
        none,    // nothing can lock: Lock is unavailable
        cover,   // our own lock view on the attached cover
        desktop, // the desktop's lock screen
    };
    Q_ENUM(Route)

    // Why no cover of our own is attached, for the reason shown when no route is left.
    enum class CoverAbsence {
        noDisplay,      // no display we could cover
        waylandSession, // a Wayland compositor, which an X11 cover cannot hold
        helperMissing,  // the program that holds the cover is not installed
    };
    Q_ENUM(CoverAbsence)

    // `clock` times the delay after a wrong password.
    ScreenLock(PasswordChecking &password, Clock &clock, QObject *parent = nullptr);
    ~ScreenLock() override;

    bool isLocked() const { return isLocked_; }
    // A check, or the delay after a wrong password, is running: no new attempt is accepted.
    bool isChecking() const { return isChecking_; }
    // Wrong passwords since the lock was last turned on; unlocking keeps the count.
    qint64 failedAttempts() const { return failedAttempts_; }

    LockCovering *cover() const { return cover_; }
    // Attaches (or, with nullptr, detaches) what covers the screens while locked; `absence`
    // says why there is none.
    void setCover(LockCovering *cover, CoverAbsence absence = CoverAbsence::noDisplay);
    // The desktop's lock screen, used while no cover is attached (may be null).
    void setDesktopLock(DesktopLocking *desktop);

    Route route() const { return route_; }
    // The route for a session with or without a cover of our own, given what the desktop offers
    // (none while it is still being asked).
    static Route routeFor(bool hasCover, DesktopLocking::Availability desktop);
    // Why Lock is unavailable when no cover of ours is attached (for `absence`) and the desktop
    // offers no lock screen.
    static QString unavailableReason(CoverAbsence absence);
    bool canLock() const { return route_ != Route::none; }
    // Why Lock is unavailable, in a sentence for the user; empty while it is available (or while
    // the desktop is still being asked).
    QString lockUnavailableReason() const;

    // Turns the lock on. The screen counts as locked only once the cover holds every display
    // and all input; until then no password is taken. Through the desktop, the lock is done
    // once the desktop reports its lock screen active, and isLocked() stays false. `done` gets std::nullopt once
    // locked, or why the lock was refused (then nothing changed); it runs later, while `context` lives. Every refusal
    // is also announced with lockRefused().
    void lock(QObject *context, std::function<void(std::optional<Refusal>)> done);
    // The same without an answer. False when the lock was refused at once.
    bool lock();
    // A lock was asked for and is not in place yet (the cover does not hold the input, or the
    // desktop has not reported its lock screen).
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
    void routeChanged();
    void lockRefused(ScreenLock::Refusal reason);

private:
    // Chooses the route again; announces it when it or the reason changed.
    void updateRoute();
    void lockThroughDesktop();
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
    CoverAbsence coverAbsence_ = CoverAbsence::noDisplay;
    QPointer<DesktopLocking> desktop_;
    QMetaObject::Connection desktopWatch_;
    Route route_ = Route::none;
    QString reason_; // as last announced
    // A lock through the desktop waits for the desktop's start-up probe to settle.
    bool awaitingDesktop_ = false;
    bool isLocked_ = false;
    bool isChecking_ = false;
    bool locking_ = false;
    std::vector<std::function<void(std::optional<Refusal>)>> lockWaiters_;
    qint64 failedAttempts_ = 0;
    std::function<void(bool)> pendingDone_;
    std::unique_ptr<ClockTimer> delay_;
};
