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

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

std::unique_ptr<ClockTimer> ManualClock::singleShot(double seconds, QObject *context, std::function<void()> action)
{
    const quint64 id = nextId_++;
    timers_[id] = {now_.addMSecs(qint64(std::max(seconds, 0.0) * 1000)), 0, context, context != nullptr,
                   std::move(action)};
    return std::make_unique<Handle>(this, id);
}

std::unique_ptr<ClockTimer> ManualClock::repeating(double interval, double tolerance, QObject *context,
                                                   std::function<void()> action)
{
    const quint64 id = nextId_++;
    const qint64 ms = std::max<qint64>(qint64(interval * 1000), 1);
    timers_[id] = {now_.addMSecs(ms), ms, context, context != nullptr, std::move(action)};
    lastTolerance_ = tolerance;
    return std::make_unique<Handle>(this, id);
}

std::optional<double> ManualClock::nextDueIn() const
{
    std::optional<double> best;
    for (const auto &[id, e] : timers_) {
        const double in = now_.msecsTo(e.due) / 1000.0;
        if (!best || in < *best)
            best = in;
    }
    return best;
}

void ManualClock::advance(double seconds)
{
    const QDateTime target = now_.addMSecs(qint64(seconds * 1000));
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == timers_.end())
            break;
        Entry &e = next->second;
        now_ = std::max(now_, e.due);
        std::function<void()> action = e.action;
        const bool alive = !e.hasContext || e.context;
        if (e.intervalMs > 0)
            e.due = e.due.addMSecs(e.intervalMs);
        else
            timers_.erase(next); // a fired one-shot is gone; its handle's erase is then a no-op
        if (alive)
            action(); // may add or remove timers
    }
    now_ = target;
}
