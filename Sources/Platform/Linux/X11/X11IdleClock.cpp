/*
 * Reports the seconds since the last user input by asking the X server's screen-saver extension
 * for its idle counter, on a connection that connect() opens on the first query. The outcome of
 * that first attempt is kept, so a missing display or extension makes every later call return 0
 * without trying again.
 */
#include "X11IdleClock.h"

#include "X11Connection.h"

#include <QLoggingCategory>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcIdleClock, "com.tarnwick.quillmoth.idleclock", QtWarningMsg)

X11IdleClock::X11IdleClock(QString display) : display_(std::move(display)) {}

X11IdleClock::~X11IdleClock() = default;

bool X11IdleClock::connect() const
{
    // Only the first call connects; later calls return the remembered result.
    if (tried_)
        return usable_;
    tried_ = true;
    x_ = std::make_unique<X11Connection>(display_.toLocal8Bit());
    if (!x_->isOpen()) {
        qCWarning(lcIdleClock, "cannot connect to the X display; idle time reads as 0");
        return false;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(x_->get(), &xcb_screensaver_id);
    if (!ext || !ext->present) {
        qCWarning(lcIdleClock, "the X server has no MIT-SCREEN-SAVER extension; idle time reads as 0");
        return false;
    }
    usable_ = true;
    return true;
}

double X11IdleClock::secondsSinceLastInput() const
{
    if (!connect())
        return 0;
    xcb_connection_t *c = x_->get();
    xcb_screensaver_query_info_reply_t *reply =
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, x_->root()), nullptr);
    if (!reply) {
        // A null reply on a still-usable connection is a single failed query and reads as 0 this
        // time only.
        if (!x_->isUsable())
            usable_ = false; // the server went away: never idle from now on
        return 0;
    }
    // The counter is in milliseconds: 1500 reads as 1.5 seconds.
    const double seconds = reply->ms_since_user_input / 1000.0;
    std::free(reply);
    return seconds;
}
