#pragma once

#include <QObject>

#include <functional>

// A fingerprint sensor that verifies the logged-in user.
//
// A listening round is `prepare` (can the sensor be used now?) followed by `verify` (wait for
// one finger). Replies come later, on the main thread, and only while their `context` lives.
// `cancel()` and `release()` drop the reply of a running `verify`; one already on its way to
// the main thread may still arrive, so callers tell their rounds apart themselves.
class Biometrics : public QObject
{
    Q_OBJECT
public:
    enum class Availability {
        Available,
        NotAvailable, // no sensor, or not allowed to use it
        NotEnrolled,  // a sensor, but no finger of this user on it
        LockedOut,    // too many tries: the sensor refuses until the next login
        TryLater,     // busy (another program holds it) or gone for a moment
    };
    Q_ENUM(Availability)

    enum class Outcome {
        Matched,
        Rejected,     // the round ended on a finger that was not recognised
        NotAvailable, // the sensor or the permission went away for good
        NotEnrolled,
        LockedOut,
        Interrupted, // cancelled or ended for another reason: try again
        TryLater,    // the sensor refuses for now (busy, overheated, unplugged): try again later
    };
    Q_ENUM(Outcome)

    using QObject::QObject;
    ~Biometrics() override = default;

    // Whether `fingerRejected` is emitted for every finger that was not recognised. When it is
    // not, a rejected round is the only sign of a wrong finger.
    virtual bool reportsEachFinger() const = 0;

    virtual void prepare(QObject *context, std::function<void(Availability)> done) = 0;
    // Listens for one finger; `done` gets the outcome once the round ends.
    virtual void verify(QObject *context, std::function<void(Outcome)> done) = 0;
    // Stops listening; the sensor stays reserved for the next round.
    virtual void cancel() = 0;
    // Stops listening and hands the sensor back to the system.
    virtual void release() = 0;

signals:
    // A finger was placed and not recognised while `verify` was listening.
    void fingerRejected();
};
