#pragma once

#include "Lock/IdleClock.h"

#include <QString>

struct xcb_connection_t;

// Idle time from the X server's MIT-SCREEN-SAVER extension, on a connection of its own.
// Without an X display or the extension the user never counts as idle (0 seconds).
class SystemIdleClock : public IdleClock
{
public:
    // An empty `display` means $DISPLAY.
    explicit SystemIdleClock(QString display = {});
    ~SystemIdleClock() override;

    double secondsSinceLastInput() const override;

private:
    bool connect() const;

    QString display_;
    mutable xcb_connection_t *connection_ = nullptr;
    mutable unsigned int root_ = 0;
    mutable bool tried_ = false;
    mutable bool usable_ = false;
};
