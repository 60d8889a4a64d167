#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <optional>

class Clock;

// Where the idle time comes from.
class IdleClock
{
public:
    IdleClock() = default;
    Q_DISABLE_COPY_MOVE(IdleClock)
    virtual ~IdleClock() = default;
    // Seconds since the last input event of any kind from the user in this login session.
    virtual double secondsSinceLastInput() const = 0;
    // Whether someone reads the idle time now and then (the idle lock during a session). A source
    // that has to ask for the idle time asks only while it is wanted; unwanted, it answers 0.
    virtual void setWanted(bool wanted) { Q_UNUSED(wanted); }
    // Whether the idle time stands still while an idle inhibitor on the compositor is held: the
    // compositor then withholds its idle notifications and offers none that ignore inhibitors.
    // Answers from what is known now (false until the source is set up).
    virtual bool pausedByIdleInhibitors() const { return false; }
};

// Idle time from a source that reports only transitions: "the user has been idle for
// `resolution` seconds" and "the user is active again" (a Wayland idle notification). The answer is exact from
// `resolution` seconds of idleness on; below that it is 0. The production types feed the transitions; `clock` gives the
// time.
class IdleTransitionClock : public IdleClock
{
public:
    IdleTransitionClock(const Clock &clock, double resolution);

    double secondsSinceLastInput() const override;
    double resolution() const { return resolution_; }

    // The source says the user has now been idle for `resolution` seconds.
    void becameIdle();
    // The source says the user is active again (or the source is gone).
    void becameActive();

private:
    const Clock &clock_;
    double resolution_;
    std::optional<QDateTime> lastInput_; // set while idle
};
