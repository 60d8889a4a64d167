#pragma once

// Where the idle time comes from.
class IdleClock
{
public:
    virtual ~IdleClock() = default;
    // Seconds since the last input event of any kind from the user in this login session.
    virtual double secondsSinceLastInput() const = 0;
};
