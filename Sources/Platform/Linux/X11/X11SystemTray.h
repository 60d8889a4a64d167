#pragma once

// The X11 system tray (XEmbed) of the application's display.
namespace X11SystemTray {
// Whether a tray owns the system-tray selection of the default screen now. False without an
// X11 display.
bool isRunning();
} // namespace X11SystemTray
