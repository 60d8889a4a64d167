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
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Fires once after `seconds`. `context` guards the callback: once it is destroyed the
    // callback never runs.
    virtual std::unique_ptr<ClockTimer> singleShot(double seconds, QObject *context,
                                                   std::function<void()> action) = 0;

    // Fires every `interval` seconds; the system may delay a firing by up to `tolerance`
    // seconds to batch wakeups.
    virtual std::unique_ptr<ClockTimer> repeating(double interval, double tolerance, QObject *context,
                                                  std::function<void()> action) = 0;

    // Seconds from now until `date` (negative when it has passed).
    double secondsUntil(const QDateTime &date) const { return now().msecsTo(date) / 1000.0; }
};

// Production clock: the system time and QTimer on the main loop.
class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> singleShot(double seconds, QObject *context,
                                           std::function<void()> action) override;
    std::unique_ptr<ClockTimer> repeating(double interval, double tolerance, QObject *context,
                                          std::function<void()> action) override;
};
