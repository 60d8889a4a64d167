#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Checks a password against the account of the logged-in user.
class PasswordChecking
{
public:
    PasswordChecking() = default;
    Q_DISABLE_COPY_MOVE(PasswordChecking)
    virtual ~PasswordChecking() = default;

    // Whether the account that passwords are checked against can be found now.
    virtual bool hasAccount() const = 0;

    // Checks `password` off the main thread and calls `done` on the main thread with true
    // only when it is the account's password; every failure of the check reports false.
    // `done` never runs once `context` is destroyed.
    virtual void check(const QString &password, QObject *context, std::function<void(bool)> done) = 0;
};

// Covers and uncovers the screens. Both calls are made on the main thread.
class LockCovering
{
public:
    LockCovering() = default;
    Q_DISABLE_COPY_MOVE(LockCovering)
    virtual ~LockCovering() = default;
    // False when nothing could be put on screen (then nothing is covered and `held` never runs).
    // Otherwise `held` runs once: with true as soon as every display is covered and all input is
    // taken (possibly before show() returns), or with false when the input could not be taken
    // (then the cover is already gone again).
    virtual bool show(std::function<void(bool held)> held = {}) = 0;
    virtual void hide() = 0;
};
