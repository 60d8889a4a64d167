#include "Clock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// QTimer takes an int of milliseconds; longer waits are made of several legs.
constexpr qint64 maxLegMs = 24LL * 3600 * 1000;

class QtClockTimer : public ClockTimer
{
public:
    QtClockTimer(qint64 totalMs, bool repeating, Qt::TimerType type, QObject *context, std::function<void()> action)
        : context_(context), action_(std::move(action)), repeating_(repeating), intervalMs_(totalMs)
    {
        timer_.setTimerType(type);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { onLegDone(); });
        remainingMs_ = intervalMs_;
        armLeg();
    }

private:
    void armLeg()
    {
        const qint64 leg = std::min(remainingMs_, maxLegMs);
        remainingMs_ -= leg;
        timer_.start(int(std::max<qint64>(leg, 0)));
    }

    void onLegDone()
    {
        if (remainingMs_ > 0) {
            armLeg();
            return;
        }
        if (repeating_) {
            remainingMs_ = intervalMs_;
            armLeg();
        }
        if (context_)
            action_(); // may destroy this timer: nothing after this line
    }

    QTimer timer_;
    QPointer<QObject> context_;
    std::function<void()> action_;
    bool repeating_;
    qint64 intervalMs_;
    qint64 remainingMs_ = 0;
};

// Fires at a wall-clock date, one interval leg at a time, re-measuring after each leg.
class DateTimer : public ClockTimer
{
public:
    DateTimer(const Clock &clock, QDateTime date, QObject *context, std::function<void()> action)
        : clock_(clock), date_(std::move(date)), context_(context), action_(std::move(action))
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { onTimeout(); });
        arm();
    }

private:
    void arm()
    {
        const qint64 left = std::clamp<qint64>(clock_.now().msecsTo(date_), 0, maxLegMs);
        timer_.start(int(left));
    }

    void onTimeout()
    {
        if (clock_.now() < date_) {
            arm();
            return;
        }
        if (context_)
            action_(); // may destroy this timer: nothing after this line
    }

    const Clock &clock_;
    QDateTime date_;
    QTimer timer_;
    QPointer<QObject> context_;
    std::function<void()> action_;
};

qint64 toMs(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return qint64(std::ceil(seconds * 1000.0));
}

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

std::unique_ptr<ClockTimer> SystemClock::singleShot(double seconds, QObject *context, std::function<void()> action)
{
    return std::make_unique<QtClockTimer>(toMs(seconds), false, Qt::PreciseTimer, context, std::move(action));
}

std::unique_ptr<ClockTimer> SystemClock::repeating(double interval, double tolerance, QObject *context,
                                                   std::function<void()> action)
{
    // A coarse timer may move by up to 5% of its interval; use it only when that is
    // within the tolerance the caller allows.
    const Qt::TimerType type = tolerance >= interval * 0.05 ? Qt::CoarseTimer : Qt::PreciseTimer;
    return std::make_unique<QtClockTimer>(std::max<qint64>(toMs(interval), 1), true, type, context, std::move(action));
}

std::unique_ptr<ClockTimer> SystemClock::atDate(const QDateTime &date, QObject *context, std::function<void()> action)
{
    return std::make_unique<DateTimer>(*this, date, context, std::move(action));
}
