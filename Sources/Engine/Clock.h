#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

// A timer created by a Clock. Destroying it cancels it.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

// The wall clock and the source of every product timer, so tests can drive time by hand.
class Clock
{
public:
    Clock() = default;
    Q_DISABLE_COPY_MOVE(Clock)
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Fires once after `seconds`. `context` guards the callback: once it is destroyed the
    // callback never runs.
    virtual std::unique_ptr<ClockTimer> singleShot(double seconds, QObject *context, std::function<void()> action) = 0;

    // Fires every `interval` seconds; the system may delay a firing by up to `tolerance`
    // seconds to batch wakeups.
    virtual std::unique_ptr<ClockTimer> repeating(double interval, double tolerance, QObject *context,
                                                  std::function<void()> action) = 0;

    // Fires once when the wall clock reaches `date`, at once when it already has. Unlike
    // `singleShot`, whose interval runs on a clock that stops while the machine sleeps, this
    // follows the wall clock: a date that passed during a suspend fires on resume, and a wall
    // clock that is set forward or back moves the firing with it. A firing may still come
    // early on some clocks; owners compare against `now()` and arm again when it does.
    virtual std::unique_ptr<ClockTimer> atDate(const QDateTime &date, QObject *context,
                                               std::function<void()> action) = 0;

    // Seconds from now until `date` (negative when it has passed).
    double secondsUntil(const QDateTime &date) const { return now().msecsTo(date) / 1000.0; }
};

// Portable clock: the system time and QTimer on the main loop. Its `atDate` arms a QTimer for
// the remaining interval and, when that fires before the date (the wall clock was set back),
// arms again for the rest; a suspend delays it, so its owner re-checks on wake. The Linux
// clock replaces `atDate` with a wall-clock timer of the kernel.
class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> singleShot(double seconds, QObject *context, std::function<void()> action) override;
    std::unique_ptr<ClockTimer> repeating(double interval, double tolerance, QObject *context,
                                          std::function<void()> action) override;
    std::unique_ptr<ClockTimer> atDate(const QDateTime &date, QObject *context, std::function<void()> action) override;
};
