#pragma once

#include "Engine/Clock.h"

// The production clock on Linux. Interval timers are QTimers (they run on the monotonic clock,
// which stands still while the machine sleeps). A timer at a date is a timerfd on
// CLOCK_REALTIME armed for that absolute time: the kernel fires it when the wall clock gets
// there, also right after a resume that passed it, and cancels it when the wall clock is set,
// after which it is armed again for the same date.
class LinuxClock : public SystemClock
{
public:
    std::unique_ptr<ClockTimer> atDate(const QDateTime &date, QObject *context, std::function<void()> action) override;
};
