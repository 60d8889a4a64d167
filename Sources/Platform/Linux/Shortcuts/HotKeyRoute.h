#pragma once

#include "Lock/HotKeys.h"

#include <QDBusConnection>

#include <memory>

class Clock;

// The way this session registers global shortcuts. In an X11 session: key grabs on the X
// server. In a Wayland session (whatever platform Qt runs on, since grabs through Xwayland
// fire only while an X11 window has focus): KDE's shortcut service on Plasma, the settings
// daemon's custom keybindings on GNOME, nothing on compositors configured by a file (sway,
// labwc, ...: a configuration line is suggested instead), and the desktop portal elsewhere and
// inside a sandbox (with that suggestion when it binds nothing). `program` is the absolute path
// of this program, for the desktop to run; `clock` times the desktop's answers.
namespace HotKeyRoute {
std::unique_ptr<HotKeyRegistering> forThisSession(const QString &program, const QDBusConnection &sessionBus,
                                                  Clock &clock);
} // namespace HotKeyRoute
