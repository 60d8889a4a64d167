#pragma once

struct xcb_connection_t;

// The X11 system tray (XEmbed) of the application's display.
namespace X11SystemTray {
// Whether a tray owns the system-tray selection of the default screen now. False without an
// X11 display.
bool isRunning();
// The same on a connection of the caller's (a program without Qt's X11 platform).
bool isRunningOn(xcb_connection_t *connection);
} // namespace X11SystemTray
