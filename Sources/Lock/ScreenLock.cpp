#include "ScreenLock.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Engine/Observable.h"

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
    if (isLocked_)
        return true;
    if (!password_.hasAccount())
        return false;
    setFailedAttempts(0);
    setLocked(true);
    if (cover_ && !cover_->show()) {
        // A lock with nothing on screen could never be opened: stay unlocked.
        setLocked(false);
        return false;
    }
    return true;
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

void ScreenLock::unlock()
{
    setLocked(false);
    if (cover_)
        cover_->hide();
}

void ScreenLock::setLocked(bool locked) { assignIfChanged(this, isLocked_, locked, &ScreenLock::isLockedChanged); }

void ScreenLock::setChecking(bool checking)
{
    assignIfChanged(this, isChecking_, checking, &ScreenLock::isCheckingChanged);
}

void ScreenLock::setFailedAttempts(qint64 count)
{
    assignIfChanged(this, failedAttempts_, count, &ScreenLock::failedAttemptsChanged);
}
