#pragma once

#include <QtGlobal>

// Where the idle time comes from.
class IdleClock
{
public:
    IdleClock() = default;
    Q_DISABLE_COPY_MOVE(IdleClock)
    virtual ~IdleClock() = default;
    // Seconds since the last input event of any kind from the user in this login session.
    virtual double secondsSinceLastInput() const = 0;
};
