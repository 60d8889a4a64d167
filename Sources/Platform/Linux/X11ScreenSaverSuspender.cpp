/*
 * Suspends the X screen saver while at least one caller holds it, using the screensaver
 * extension's suspend request. available() connects to the display lazily and only once. hold()
 * and release() keep a holder count, so only the first hold and the last matching release reach
 * the server.
 */
#include "X11ScreenSaverSuspender.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

X11ScreenSaverSuspender::X11ScreenSaverSuspender(const QString &display) : display_(display) {}

X11ScreenSaverSuspender::~X11ScreenSaverSuspender()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11ScreenSaverSuspender::available()
{
    // The result is cached after the first try, including a failed connection, so no later call
    // retries.
    if (tried_)
        return usable_;
    tried_ = true;
    // An empty display name falls back to the DISPLAY environment variable; if both are empty,
    // nothing connects.
    const QByteArray name = display_.isEmpty() ? qgetenv("DISPLAY") : display_.toLocal8Bit();
    if (name.isEmpty())
        return false;
    connection_ = xcb_connect(name.constData(), nullptr);
    // xcb_connect returns a connection object even on failure, so it must still be disconnected
    // and then nulled, which keeps the destructor from freeing it twice.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection_, &xcb_screensaver_id);
    usable_ = ext && ext->present;
    return usable_;
}

void X11ScreenSaverSuspender::send(bool suspend)
{
    xcb_screensaver_suspend(connection_, suspend ? 1 : 0);
    xcb_flush(connection_);
}

void X11ScreenSaverSuspender::hold()
{
    if (!available())
        return;
    // Only the 0→1 transition sends a suspend. For example, hold, hold, release leaves one holder
    // and sends nothing more.
    if (holders_++ == 0)
        send(true);
}

void X11ScreenSaverSuspender::release()
{
    // A release when the extension was never usable, or without a matching hold, is ignored, so
    // the count cannot drop below zero.
    if (!usable_ || holders_ == 0)
        return;
    if (--holders_ == 0)
        send(false);
}
