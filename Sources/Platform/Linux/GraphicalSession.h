#pragma once

#include <QString>

// Whether the Qt platform the program will use can show anything, decided before Qt is asked
// (whose xcb and wayland plugins abort the process when their display cannot be reached).
//
// The platform is the one named by "-platform <name>" or QT_QPA_PLATFORM (a ";"-separated
// list, each entry possibly followed by ":options"), else whichever of X11 and Wayland is
// there. A named platform that needs no display server (offscreen, minimal, vnc...) always
// counts as usable; xcb needs $DISPLAY to accept a connection, wayland needs the socket named
// by $WAYLAND_DISPLAY to accept one.
namespace GraphicalSession {
// True when usable; otherwise `why` says what was missing, in a few words.
bool isUsable(int argc, char **argv, QString *why);
// Whether the login session is a Wayland one ($WAYLAND_DISPLAY set, or $XDG_SESSION_TYPE
// "wayland"), whatever platform Qt itself runs on: under Xwayland, X11 grabs and the X11 idle
// time see only X11 windows.
bool isWaylandSession();
// Whether $XDG_CURRENT_DESKTOP (a ":"-separated list) names `desktop`, case ignored.
bool desktopIs(const QString &desktop);
} // namespace GraphicalSession
