/*
 * Suspends the X screen saver through the MIT-SCREEN-SAVER extension, counting holders so that
 * only the first hold and the last release reach the server.
 */
#include "X11ScreenSaverSuspender.h"

#include "Platform/Linux/X11/X11Connection.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

X11ScreenSaverSuspender::X11ScreenSaverSuspender(const QString &display) : display_(display) {}

X11ScreenSaverSuspender::~X11ScreenSaverSuspender() = default;

bool X11ScreenSaverSuspender::available()
{
    // The connection is attempted once; a failure stays cached, and later calls return false
    // without reconnecting.
    if (tried_)
        return usable_;
    tried_ = true;
    if (display_.isEmpty())
        return false;
    x_ = std::make_unique<X11Connection>(display_.toLocal8Bit());
    if (!x_->isOpen())
        return false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(x_->get(), &xcb_screensaver_id);
    usable_ = ext && ext->present;
    return usable_;
}

void X11ScreenSaverSuspender::send(bool suspend)
{
    xcb_screensaver_suspend(x_->get(), suspend ? 1 : 0);
    xcb_flush(x_->get());
}

void X11ScreenSaverSuspender::hold()
{
    if (!available())
        return;
    if (holders_++ == 0)
        send(true);
}

void X11ScreenSaverSuspender::release()
{
    // Without usable_ no hold was ever counted, and a release at zero is ignored, so the count
    // never goes negative.
    if (!usable_ || holders_ == 0)
        return;
    if (--holders_ == 0)
        send(false);
}
