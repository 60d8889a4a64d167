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
enum class Kind {
    x11Grabs,         // key grabs on the X server
    kdeService,       // KDE's org.kde.kglobalaccel
    gnomeKeybindings, // GNOME's custom keybindings that run this program's commands
    configLine,       // none: a line for the compositor's configuration file is suggested
    portal,           // the desktop portal's GlobalShortcuts
};
// The way this session registers them (what forThisSession builds).
Kind kindForThisSession();
std::unique_ptr<HotKeyRegistering> forThisSession(const QString &program, const QDBusConnection &sessionBus,
                                                  Clock &clock);
// The first name in $XDG_CURRENT_DESKTOP, which the configuration line is written for.
QString desktopName();
} // namespace HotKeyRoute
