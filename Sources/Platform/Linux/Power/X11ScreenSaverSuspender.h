#pragma once

#include <QString>

#include <memory>

class X11Connection;

// Suspends the X server's screen saver and DPMS (MIT-SCREEN-SAVER Suspend) while at least one
// holder wants it, on a connection of its own. The server lifts the suspension by itself when
// that connection closes, so a dead process leaves nothing suspended.
class X11ScreenSaverSuspender
{
public:
    // `display`: an X display name; empty means no X server.
    explicit X11ScreenSaverSuspender(const QString &display);
    ~X11ScreenSaverSuspender();

    // Whether an X server with the extension is reachable (connects on first use).
    bool available();
    void hold();
    void release();
    int holders() const { return holders_; }

private:
    void send(bool suspend);

    QString display_;
    std::unique_ptr<X11Connection> x_;
    bool tried_ = false;
    bool usable_ = false;
    int holders_ = 0;
};
