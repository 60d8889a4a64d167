#pragma once

#include <QObject>

#include <functional>

// The desktop's own lock screen, used where the program cannot cover the screen itself (a
// Wayland session, or no lock helper): the desktop locks, checks the password and unlocks, and
// the program's session goes on underneath.
class DesktopLocking : public QObject
{
    Q_OBJECT
public:
    enum class Availability {
        probing,     // still asking the desktop, right after start
        available,   // the desktop has a lock screen it will start on request
        unavailable, // nothing offers one
    };
    Q_ENUM(Availability)

    using QObject::QObject;

    // A query: answers from what the start-up probe found, never blocks.
    virtual Availability availability() const = 0;

    // Asks the desktop to lock. `done` gets true once the desktop reports its lock screen
    // active, false when it refused or did not report it within a few seconds. It runs later,
    // from the event loop, while `context` lives. Only asked while available().
    virtual void lock(QObject *context, std::function<void(bool locked)> done) = 0;

signals:
    // availability() changed: the probe settled, or the desktop's locker came or went.
    void availabilityChanged();
};
