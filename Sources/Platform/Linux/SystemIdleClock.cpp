/*
 * Reads the time since the last user input from the X server's screen-saver extension. The
 * connection is made lazily on the first read and tried only once. A failed connection, or one
 * that is later lost, makes every following read return 0.
 */
#include "SystemIdleClock.h"

#include <QLoggingCategory>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

// Only warnings and above are shown unless the category is enabled otherwise.
Q_LOGGING_CATEGORY(lcIdleClock, "com.tarnwick.quillmoth.idleclock", QtWarningMsg)

SystemIdleClock::SystemIdleClock(QString display) : display_(std::move(display)) {}

SystemIdleClock::~SystemIdleClock()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool SystemIdleClock::connect() const
{
    // Later calls return the outcome of the first attempt, or false once a broken connection has
    // cleared usable_.
    if (tried_)
        return usable_;
    tried_ = true;
    const QByteArray name = display_.isEmpty() ? qgetenv("DISPLAY") : display_.toLocal8Bit();
    if (name.isEmpty()) {
        qCWarning(lcIdleClock, "no X display; idle time reads as 0");
        return false;
    }
    int screenNumber = 0;
    connection_ = xcb_connect(name.constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        qCWarning(lcIdleClock, "cannot connect to the X display; idle time reads as 0");
        return false;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection_, &xcb_screensaver_id);
    if (!ext || !ext->present) {
        qCWarning(lcIdleClock, "the X server has no MIT-SCREEN-SAVER extension; idle time reads as 0");
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Walks to the screen that xcb_connect chose, to get its root window.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    root_ = it.data->root;
    usable_ = true;
    return true;
}

double SystemIdleClock::secondsSinceLastInput() const
{
    if (!connect())
        return 0;
    xcb_screensaver_query_info_reply_t *reply =
        xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
    if (!reply) {
        if (xcb_connection_has_error(connection_))
            usable_ = false; // the server went away: never idle from now on
        return 0;
    }
    // The server counts milliseconds: 2500 gives 2.5 seconds.
    const double seconds = reply->ms_since_user_input / 1000.0;
    // xcb allocates the reply with malloc, and the caller frees it.
    std::free(reply);
    return seconds;
}
