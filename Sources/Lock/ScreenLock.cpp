#include "ScreenLock.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Engine/Observable.h"

#include <QPointer>

#include <algorithm>

ScreenLock::ScreenLock(PasswordChecking &password, Clock &clock, QObject *parent)
    : QObject(parent), password_(password), clock_(clock)
{}

ScreenLock::~ScreenLock() = default;

double ScreenLock::delayAfterFailure(qint64 n)
{
    if (n < 3)
        return 0.5;
    const qint64 shift = std::min<qint64>(n, 8) - 3;
    return double(std::min<qint64>(qint64(1) << shift, 30));
}

void ScreenLock::setCover(LockCovering *cover) { assignIfChanged(this, cover_, cover, &ScreenLock::coverChanged); }

bool ScreenLock::lock()
{
    lock(nullptr, {});
    return isLocked_ || locking_;
}

void ScreenLock::lock(QObject *context, std::function<void(std::optional<Refusal>)> done)
{
    if (done)
        lockWaiters_.push_back(deliverLater<std::optional<Refusal>>(context, std::move(done)));
    if (isLocked_) {
        finishLocking(std::nullopt);
        return;
    }
    if (locking_)
        return;
    if (!password_.hasAccount()) {
        finishLocking(Refusal::noAccount);
        return;
    }
    // A lock with nothing on screen could never be opened: refuse it.
    if (!cover_) {
        finishLocking(Refusal::cannotCover);
        return;
    }
    // A new lock counts wrong passwords afresh (a resumed one gets its count back meanwhile).
    setFailedAttempts(0);
    setLocking(true);
    const QPointer<ScreenLock> self(this);
    const bool shown = cover_->show([self](bool held) {
        if (self)
            self->coverSettled(held);
    });
    if (!shown && locking_) {
        setLocking(false);
        finishLocking(Refusal::cannotCover);
    }
}

void ScreenLock::coverSettled(bool held)
{
    if (!locking_)
        return;
    if (held) {
        setLocked(true);
        setLocking(false);
        finishLocking(std::nullopt);
    } else {
        setLocking(false);
        finishLocking(Refusal::cannotCover);
    }
}

void ScreenLock::finishLocking(std::optional<Refusal> refusal)
{
    const auto waiters = std::exchange(lockWaiters_, {});
    for (const auto &answer : waiters)
        answer(refusal);
    if (refusal)
        emit lockRefused(*refusal);
}

void ScreenLock::attempt(const QString &password, QObject *context, std::function<void(bool)> done)
{
    done = deliverLater<bool>(context, std::move(done));
    if (!isLocked_ || isChecking_ || password.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    setChecking(true);
    pendingDone_ = std::move(done);
    // The result is applied even if a fingerprint unlocked meanwhile: a late success unlocks
    // again harmlessly, a late failure still counts and waits.
    password_.check(password, this, [this](bool correct) { checked(correct); });
}

void ScreenLock::checked(bool correct)
{
    if (correct) {
        unlock();
        setChecking(false);
        if (auto done = std::exchange(pendingDone_, {}))
            done(true);
        return;
    }
    setFailedAttempts(failedAttempts_ + 1);
    delay_ = clock_.singleShot(delayAfterFailure(failedAttempts_), this, [this] {
        setChecking(false);
        if (auto done = std::exchange(pendingDone_, {}))
            done(false);
    });
}

void ScreenLock::unlockWithTouchID()
{
    if (isLocked_)
        unlock();
}

void ScreenLock::resumeFailures(qint64 count, double secondsAgo)
{
    if ((!isLocked_ && !locking_) || count <= failedAttempts_)
        return;
    setFailedAttempts(count);
    // An unknown or future time counts as now: the wait is never shortened.
    const double wait = delayAfterFailure(count) - (secondsAgo > 0 ? secondsAgo : 0);
    if (wait <= 0 || isChecking_)
        return;
    setChecking(true);
    delay_ = clock_.singleShot(wait, this, [this] { setChecking(false); });
}

void ScreenLock::unlock()
{
    setLocked(false);
    if (cover_)
        cover_->hide();
}

void ScreenLock::setLocked(bool locked) { assignIfChanged(this, isLocked_, locked, &ScreenLock::isLockedChanged); }

void ScreenLock::setLocking(bool locking) { assignIfChanged(this, locking_, locking, &ScreenLock::isLockingChanged); }

void ScreenLock::setChecking(bool checking)
{
    assignIfChanged(this, isChecking_, checking, &ScreenLock::isCheckingChanged);
}

void ScreenLock::setFailedAttempts(qint64 count)
{
    assignIfChanged(this, failedAttempts_, count, &ScreenLock::failedAttemptsChanged);
}
