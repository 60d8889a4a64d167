/*
 * Hand-driven clock for tests that keeps a wall time and a separate monotonic millisecond count,
 * with its timers stored in a map by id. Monotonic timers are due at a monotonic millisecond and
 * date timers at a wall time; wallDue maps both onto the wall clock so they can be compared.
 * advance moves both clocks and fires due timers in order. suspend and stepWallClock move only the
 * wall clock before firing, and jump moves both without firing anything. Each timer lives as long
 * as its returned handle.
 */
#include "ManualClock.h"

class ManualClock::Handle : public ClockTimer
{
public:
    Handle(ManualClock *clock, quint64 id) : clock_(clock), id_(id) {}
    ~Handle() override { clock_->timers_.erase(id_); }

private:
    ManualClock *clock_;
    quint64 id_;
};

ManualClock::ManualClock(QDateTime start) : wall_(std::move(start)) {}

std::unique_ptr<ClockTimer> ManualClock::add(Entry entry)
{
    const quint64 id = nextId_++;
    timers_[id] = std::move(entry);
    return std::make_unique<Handle>(this, id);
}

std::unique_ptr<ClockTimer> ManualClock::singleShot(double seconds, QObject *context, std::function<void()> action)
{
    // A negative delay is clamped to zero, so singleShot(-1) fires on the next advance, even
    // advance(0).
    return add({false,
                {},
                monoMs_ + qint64(std::max(seconds, 0.0) * 1000),
                0,
                context,
                context != nullptr,
                std::move(action)});
}

std::unique_ptr<ClockTimer> ManualClock::repeating(double interval, double tolerance, QObject *context,
                                                   std::function<void()> action)
{
    // An interval under 1 ms is rounded up to 1 ms, because fireUntil treats a zero interval as a
    // one-shot.
    const qint64 ms = std::max<qint64>(qint64(interval * 1000), 1);
    lastTolerance_ = tolerance;
    return add({false, {}, monoMs_ + ms, ms, context, context != nullptr, std::move(action)});
}

std::unique_ptr<ClockTimer> ManualClock::atDate(const QDateTime &date, QObject *context, std::function<void()> action)
{
    return add({true, date, 0, 0, context, context != nullptr, std::move(action)});
}

QDateTime ManualClock::wallDue(const Entry &e) const { return e.wall ? e.date : wall_.addMSecs(e.dueMs - monoMs_); }

std::optional<double> ManualClock::nextDueIn() const
{
    std::optional<double> best;
    for (const auto &[id, e] : timers_) {
        const double in = wall_.msecsTo(wallDue(e)) / 1000.0;
        if (!best || in < *best)
            best = in;
    }
    return best;
}

void ManualClock::fireUntil(const QDateTime &until)
{
    for (;;) {
        auto next = timers_.end();
        QDateTime nextDue;
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            const QDateTime due = wallDue(it->second);
            if (due <= until && (next == timers_.end() || due < nextDue)) {
                next = it;
                nextDue = due;
            }
        }
        if (next == timers_.end())
            return;
        if (nextDue > wall_) { // time runs up to the firing; an overdue one fires "now"
            monoMs_ += wall_.msecsTo(nextDue);
            wall_ = nextDue;
        }
        Entry &e = next->second;
        // Copies the action before the entry may be erased, since erasing a one-shot destroys its
        // entry.
        std::function<void()> action = e.action;
        const bool alive = !e.hasContext || e.context;
        // An overdue repeating timer is rescheduled one interval past now, not past its old due
        // time, so after jump(10) a one-second timer fires once, not ten times.
        if (e.intervalMs > 0)
            e.dueMs = std::max(e.dueMs, monoMs_) + e.intervalMs;
        else
            timers_.erase(next); // a fired one-shot is gone; its handle's erase is then a no-op
        if (alive)
            action(); // may add or remove timers
    }
}

void ManualClock::advance(double seconds)
{
    const QDateTime target = wall_.addMSecs(qint64(seconds * 1000));
    fireUntil(target);
    monoMs_ += wall_.msecsTo(target);
    wall_ = target;
}

void ManualClock::suspend(double seconds)
{
    wall_ = wall_.addMSecs(qint64(seconds * 1000));
    // The monotonic count does not move, so singleShot(5) followed by suspend(60) does not fire;
    // only date timers that came due fire.
    fireUntil(wall_);
}

void ManualClock::stepWallClock(double seconds)
{
    wall_ = wall_.addMSecs(qint64(seconds * 1000));
    fireUntil(wall_);
}

void ManualClock::jump(double seconds)
{
    const qint64 ms = qint64(seconds * 1000);
    wall_ = wall_.addMSecs(ms);
    monoMs_ += ms;
}
