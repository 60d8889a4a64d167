/*
 * Holds the lock state and moves it between unlocked, locking and locked, sending each request
 * either to the attached cover or to the desktop's lock screen. Every answer lock() queues in
 * lockWaiters_ is delivered by finishLocking(), called from lock() itself, from coverSettled(),
 * from the desktop's callback in lockThroughDesktop(), or from updateRoute() once a deferred probe
 * settles. attempt() hands the password to PasswordChecking, and checked() either unlocks or
 * raises failedAttempts_ and keeps isChecking_ true until the delay timer fires, so no second
 * attempt is taken meanwhile.
 */
#include "ScreenLock.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Engine/Observable.h"
#include "Lock/DesktopLocking.h"

#include <QPointer>

#include <algorithm>

// reason_ starts as lockUnavailableReason() so the first updateRoute() announces only a real
// change; with no cover and no desktop this is the noDisplay sentence.
ScreenLock::ScreenLock(PasswordChecking &password, Clock &clock, QObject *parent)
    : QObject(parent), password_(password), clock_(clock), reason_(lockUnavailableReason())
{}

ScreenLock::~ScreenLock() = default;

double ScreenLock::delayAfterFailure(qint64 n)
{
    if (n < 3)
        return 0.5;
    // Worked values: n below 3 waits 0.5 s; n=3 gives shift 0 and 1 s, n=4 2 s, n=5 4 s, n=8 would
    // be 32 s and is capped at 30 s, and any larger n clamps the shift at 5, so the shift stays
    // small.
    const qint64 shift = std::min<qint64>(n, 8) - 3;
    return double(std::min<qint64>(qint64(1) << shift, 30));
}

void ScreenLock::setCover(LockCovering *cover, CoverAbsence absence)
{
    // The absence is stored even when the cover is unchanged, so a new reason alone still reaches
    // updateRoute() and gets announced.
    coverAbsence_ = absence;
    if (cover != cover_) {
        cover_ = cover;
        emit coverChanged();
    }
    updateRoute();
}

void ScreenLock::setDesktopLock(DesktopLocking *desktop)
{
    // The old connection is dropped first so a replaced desktop lock no longer triggers
    // updateRoute().
    disconnect(desktopWatch_);
    desktop_ = desktop;
    if (desktop_)
        desktopWatch_ = connect(desktop_, &DesktopLocking::availabilityChanged, this, &ScreenLock::updateRoute);
    updateRoute();
}

QString ScreenLock::lockUnavailableReason() const
{
    // Empty while a route exists or the desktop probe runs, so no "unavailable" text shows during
    // start-up.
    if (route_ != Route::none)
        return QString();
    if (desktop_ && desktop_->availability() == DesktopLocking::Availability::probing)
        return QString();
    return unavailableReason(coverAbsence_);
}

QString ScreenLock::unavailableReason(CoverAbsence absence)
{
    switch (absence) {
    case CoverAbsence::waylandSession:
        return tr("This desktop offers no lock screen that Quillmoth can start.");
    case CoverAbsence::helperMissing:
        return tr("Quillmoth's lock helper is not installed, and the desktop offers no lock screen.");
    case CoverAbsence::noDisplay:
        break;
    }
    return tr("There is no screen Quillmoth can cover, and the desktop offers no lock screen.");
}

ScreenLock::Route ScreenLock::routeFor(bool hasCover, DesktopLocking::Availability desktop)
{
    // An attached cover always wins; without one a probing desktop gives none, like an unavailable
    // one.
    if (hasCover)
        return Route::cover;
    return desktop == DesktopLocking::Availability::available ? Route::desktop : Route::none;
}

void ScreenLock::updateRoute()
{
    using Availability = DesktopLocking::Availability;
    const Availability desktop = desktop_ ? desktop_->availability() : Availability::unavailable;
    const Route before = route_;
    route_ = routeFor(cover_ != nullptr, desktop);
    // The reason is compared too: a new absence while the route stays none still emits
    // routeChanged.
    if (QString reason = lockUnavailableReason(); route_ != before || reason != reason_) {
        reason_ = std::move(reason);
        emit routeChanged();
    }

    // A lock asked for while the desktop was still being probed goes on now.
    if (awaitingDesktop_ && desktop != Availability::probing) {
        awaitingDesktop_ = false;
        if (desktop == Availability::available) {
            lockThroughDesktop();
        } else {
            // The probe ended without a desktop lock: the deferred request is refused and its
            // waiters answered.
            setLocking(false);
            finishLocking(Refusal::unavailable);
        }
    }
}

bool ScreenLock::lock()
{
    lock(nullptr, {});
    // True while the cover or the desktop is still settling; a refusal made inside lock() left
    // both flags false.
    return isLocked_ || locking_;
}

void ScreenLock::lock(QObject *context, std::function<void(std::optional<Refusal>)> done)
{
    if (done)
        lockWaiters_.push_back(deliverLater<std::optional<Refusal>>(context, std::move(done)));
    if (isLocked_) {
        // Already locked: this waiter, and any others queued, are answered with success at once.
        finishLocking(std::nullopt);
        return;
    }
    // A lock is under way: the new waiter just joins lockWaiters_ and gets the same answer.
    if (locking_)
        return;
    if (!cover_) {
        // The desktop locks and unlocks by itself; a lock with nothing on screen could never
        // be opened, so without the desktop's lock it is refused.
        const auto desktop = desktop_ ? desktop_->availability() : DesktopLocking::Availability::unavailable;
        if (desktop == DesktopLocking::Availability::unavailable) {
            finishLocking(Refusal::unavailable);
            return;
        }
        setLocking(true);
        if (desktop == DesktopLocking::Availability::probing)
            awaitingDesktop_ = true;
        else
            lockThroughDesktop();
        return;
    }
    if (!password_.hasAccount()) {
        finishLocking(Refusal::noAccount);
        return;
    }
    // A new lock counts wrong passwords afresh (a resumed one gets its count back meanwhile).
    setFailedAttempts(0);
    setLocking(true);
    // The cover may call back after this object is gone; the QPointer turns that call into
    // nothing.
    const QPointer<ScreenLock> self(this);
    const bool shown = cover_->show([self](bool held) {
        if (self)
            self->coverSettled(held);
    });
    // A false show() refuses at once; locking_ is checked so nothing is reported twice if the
    // cover already settled during show().
    if (!shown && locking_) {
        setLocking(false);
        finishLocking(Refusal::cannotCover);
    }
}

void ScreenLock::lockThroughDesktop()
{
    // Success through the desktop only clears locking_; isLocked_ stays false.
    desktop_->lock(this, [this](bool locked) {
        setLocking(false);
        finishLocking(locked ? std::nullopt : std::optional(Refusal::desktopDidNotLock));
    });
}

void ScreenLock::coverSettled(bool held)
{
    // An answer from the cover after the lock already settled is ignored.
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
    // The list is taken out before answering, so a callback that calls lock() again queues a fresh
    // waiter instead of changing the list being walked.
    const auto waiters = std::exchange(lockWaiters_, {});
    for (const auto &answer : waiters)
        answer(refusal);
    if (refusal)
        emit lockRefused(*refusal);
}

void ScreenLock::attempt(const QString &password, QObject *context, std::function<void(bool)> done)
{
    // Wrapped once so that immediate refusals and later results reach the caller the same way.
    done = deliverLater<bool>(context, std::move(done));
    if (!isLocked_ || isChecking_ || password.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    // isChecking_ goes true before the check, so pendingDone_ only ever holds one caller.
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
    // Counted before the delay is chosen, e.g. the third wrong password waits 1 s; isChecking_
    // stays true until the timer fires.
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
    // A check or delay already running is not stacked with a second one.
    if (wait <= 0 || isChecking_)
        return;
    setChecking(true);
    delay_ = clock_.singleShot(wait, this, [this] { setChecking(false); });
}

void ScreenLock::unlock()
{
    // Only the locked flag and the cover change; failedAttempts_ keeps its count.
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
