#include "IdleClock.h"

#include "Engine/Clock.h"

#include <algorithm>

IdleTransitionClock::IdleTransitionClock(const Clock &clock, double resolution) : clock_(clock), resolution_(resolution)
{}

double IdleTransitionClock::secondsSinceLastInput() const
{
    if (!lastInput_)
        return 0;
    // A clock set back while idle never makes the idle time shorter than what was reported.
    return std::max(resolution_, double(lastInput_->msecsTo(clock_.now())) / 1000);
}

void IdleTransitionClock::becameIdle()
{
    if (!lastInput_)
        lastInput_ = clock_.now().addMSecs(qint64(-resolution_ * 1000));
}

void IdleTransitionClock::becameActive() { lastInput_.reset(); }
