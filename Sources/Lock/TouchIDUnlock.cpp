/*
 * Runs fingerprint rounds against Biometrics: start() prepares the sensor, prepared() schedules
 * verify() after startDelay, and finished() ends the round, retries, or on a match sets succeeded
 * and emits matched after successDelay. start(), stop() and endRound() bump generation_, and every
 * callback and timer carries the value it was made with, so stale replies are dropped. Misses come
 * either per finger through fingerRejected() or once per Rejected outcome when the sensor does not
 * report each finger.
 */
#include "Lock/TouchIDUnlock.h"

#include "Engine/Clock.h"
#include "Engine/Observable.h"

#include <algorithm>

QString TouchIDUnlock::lockoutText() { return tr("Too many tries. Use your password for now."); }

TouchIDUnlock::TouchIDUnlock(Biometrics &biometrics, Clock &clock, QObject *parent)
    : QObject(parent), biometrics_(biometrics), clock_(clock)
{
    // Forwarded rejections are filtered by listening_ and the grace window in fingerRejected().
    connect(&biometrics_, &Biometrics::fingerRejected, this, &TouchIDUnlock::fingerRejected);
}

TouchIDUnlock::~TouchIDUnlock()
{
    // Also when a preparation is still on its way: its claim is handed back when it lands.
    biometrics_.release();
}

void TouchIDUnlock::start()
{
    // The retry timer may be the caller: it is left to expire, its round is over anyway.
    ++generation_;
    startTimer_.reset();
    missTimers_.clear();
    // A verify still running is cancelled, and listening stays false until the new preparation
    // answers.
    biometrics_.cancel();
    setListening(false);
    const qint64 round = generation_;
    biometrics_.prepare(this, [this, round](Biometrics::Availability a) { prepared(round, a); });
}

void TouchIDUnlock::stop()
{
    ++generation_;
    startTimer_.reset();
    retryTimer_.reset();
    missTimers_.clear();
    biometrics_.release();
    setListening(false);
}

void TouchIDUnlock::prepared(qint64 round, Biometrics::Availability availability)
{
    if (round != generation_)
        return;
    using A = Biometrics::Availability;
    switch (availability) {
    case A::Available:
        setNote(QString());
        setAvailable(true);
        setListening(true);
        // The timer rechecks both round and listening_, so a stop or restart within these 0.2 s
        // drops the verify.
        startTimer_ = clock_.singleShot(startDelay, this, [this, round] {
            if (round != generation_ || !listening_)
                return;
            roundStart_ = clock_.now();
            biometrics_.verify(this, [this, round](Biometrics::Outcome o) { finished(round, o); });
        });
        return;
    case A::LockedOut:
        setAvailable(false);
        setNote(lockoutText());
        return;
    case A::TryLater:
        // Someone else holds the sensor: offer the password meanwhile and look again later.
        setAvailable(false);
        setNote(QString());
        // nextBackOff() stretches each further wait: 5, 10, 20, 40, then 60 s.
        retryAfter(nextBackOff());
        return;
    case A::NotAvailable:
    case A::NotEnrolled:
        setAvailable(false);
        setNote(QString());
        return;
    }
}

void TouchIDUnlock::finished(qint64 round, Biometrics::Outcome outcome)
{
    if (round != generation_)
        return;
    using O = Biometrics::Outcome;
    switch (outcome) {
    case O::Matched:
        // endRound() bumps the counter first, so miss timers still pending for this round are
        // dropped.
        endRound();
        setSucceeded(true);
        successTimer_ = clock_.singleShot(successDelay, this, [this] { emit matched(); });
        return;
    case O::NotAvailable:
    case O::NotEnrolled:
        endRound();
        setAvailable(false);
        return;
    case O::Rejected:
        // A rejection means the sensor answers again, so the back-off starts over at 5 s.
        backOff_ = firstBackOff;
        // When the sensor reports each finger, fingerRejected() already counted it; counting here
        // too would count it twice.
        if (!biometrics_.reportsEachFinger())
            setMisses(misses_ + 1);
        retryAfter(retryDelay);
        return;
    case O::LockedOut:
        endRound();
        setAvailable(false);
        setNote(lockoutText());
        // The lockout also counts as a miss, so the view reacts as it does to a wrong finger.
        setMisses(misses_ + 1);
        return;
    case O::Interrupted:
        retryAfter(retryDelay);
        return;
    case O::TryLater:
        retryAfter(nextBackOff());
        return;
    }
}

void TouchIDUnlock::fingerRejected()
{
    if (!listening_)
        return;
    // Rejections within 300 ms of the verify starting are ignored; an invalid roundStart_ never
    // ignores one.
    if (roundStart_.isValid() && roundStart_.msecsTo(clock_.now()) <= qint64(rejectGrace * 1000))
        return;
    const qint64 round = generation_;
    // The miss counts only after 0.45 s and only if the round and no success came meanwhile: a
    // match 0.2 s later bumps the counter and drops it. missTimers_ grows until start() or stop()
    // clears it.
    missTimers_.push_back(clock_.singleShot(rejectSettle, this, [this, round] {
        if (round == generation_ && !succeeded_)
            setMisses(misses_ + 1);
    }));
}

void TouchIDUnlock::endRound()
{
    ++generation_;
    startTimer_.reset();
    retryTimer_.reset();
    biometrics_.release();
    setListening(false);
}

void TouchIDUnlock::retryAfter(double seconds)
{
    const qint64 round = generation_;
    retryTimer_ = clock_.singleShot(seconds, this, [this, round] {
        if (round == generation_)
            start();
    });
}

double TouchIDUnlock::nextBackOff()
{
    const double wait = backOff_;
    // Returns the current wait and doubles the next, capped at maxBackOff: 5, 10, 20, 40, 60, 60
    // s.
    backOff_ = std::min(backOff_ * 2, maxBackOff);
    return wait;
}

void TouchIDUnlock::setListening(bool value)
{
    assignIfChanged(this, listening_, value, &TouchIDUnlock::listeningChanged);
}
void TouchIDUnlock::setNote(const QString &value) { assignIfChanged(this, note_, value, &TouchIDUnlock::noteChanged); }
void TouchIDUnlock::setMisses(qint64 value) { assignIfChanged(this, misses_, value, &TouchIDUnlock::missesChanged); }
void TouchIDUnlock::setAvailable(bool value)
{
    assignIfChanged(this, available_, value, &TouchIDUnlock::availableChanged);
}
void TouchIDUnlock::setSucceeded(bool value)
{
    assignIfChanged(this, succeeded_, value, &TouchIDUnlock::succeededChanged);
}
