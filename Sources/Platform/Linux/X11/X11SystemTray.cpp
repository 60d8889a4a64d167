/*
 * Tells whether an XEmbed system tray is running by checking whether some window owns the
 * _NET_SYSTEM_TRAY_S<n> selection for the screen named in $DISPLAY. isRunning borrows Qt's own X
 * connection and hands it to isRunningOn.
 */
#include "X11SystemTray.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

bool X11SystemTray::isRunning()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && isRunningOn(c);
}

bool X11SystemTray::isRunningOn(xcb_connection_t *c)
{
    // Qt connects to the screen the display name gives; the tray of that screen counts.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    // A screen number counts only after a dot that follows the last colon: ":1.2" gives 2, ":1"
    // gives 0.
    const int screen = dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt() : 0;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    // With only_if_exists set to 1 the atom is looked up, never created.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false; // nobody ever created the name: no tray
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A failed request counts as no tray.
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}
