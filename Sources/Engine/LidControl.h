#pragma once

#include <QObject>

#include <functional>

namespace LidSleep {
// The result of a privileged change.
enum class Outcome {
    success,
    cancelled, // the user dismissed the authorisation prompt
    failed,    // anything else
};
} // namespace LidSleep

// The privileged lid-closed control used by the session. Operations run one after another in
// submission order; results come back on the main thread, and only while `context` lives.
class LidControl
{
public:
    LidControl() = default;
    Q_DISABLE_COPY_MOVE(LidControl)
    using OutcomeHandler = std::function<void(LidSleep::Outcome)>;
    using BoolHandler = std::function<void(bool)>;

    virtual ~LidControl() = default;

    // true: keep running with the lid closed; false: restore the normal lid action.
    virtual void setDisabled(bool disabled, QObject *context, OutcomeHandler done) = 0;
    // The same, waiting for it and for anything queued before it. Used only at termination.
    virtual LidSleep::Outcome setDisabledBlocking(bool disabled) = 0;
    virtual void hasPasswordlessRule(QObject *context, BoolHandler done) = 0;
    virtual void installPasswordlessRule(QObject *context, OutcomeHandler done) = 0;
    // Whether the lid is closed and the lid action in force would put the machine to sleep.
    virtual void lidClosedAndWouldSleep(QObject *context, BoolHandler done) = 0;
    virtual void sleepNow() = 0;
};
