/*
 * Opens an xcb connection to the display named, or to $DISPLAY, and keeps the root window of the
 * screen the name selects; on any failure connection_ stays null.
 */
#include "X11Connection.h"

#include <xcb/xcb.h>

X11Connection::X11Connection(const QByteArray &display)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(name.constData(), &screenNumber);
    // Even a failed xcb_connect returns an object that must be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The loop steps to the screen number from the display name; with fewer screens, rem ends at
    // 0.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = it.data->root;
}

X11Connection::~X11Connection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11Connection::isUsable() const { return connection_ && !xcb_connection_has_error(connection_); }
