#pragma once

#include "Lock/IdleClock.h"

#include <QString>

#include <memory>

class X11Connection;

// Idle time from the X server's MIT-SCREEN-SAVER extension, on a connection of its own
// (opened on first use). Without an X display or the extension the user never counts as
// idle (0 seconds).
class X11IdleClock : public IdleClock
{
public:
    // An empty `display` means $DISPLAY.
    explicit X11IdleClock(QString display = {});
    ~X11IdleClock() override;

    double secondsSinceLastInput() const override;

private:
    bool connect() const;

    QString display_;
    mutable std::unique_ptr<X11Connection> x_;
    mutable bool tried_ = false;
    mutable bool usable_ = false;
};
