#include "HotKeyRoute.h"

#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/Shortcuts/ConfigLineHotKeys.h"
#include "Platform/Linux/Shortcuts/GnomeCustomKeybindings.h"
#include "Platform/Linux/Shortcuts/KGlobalAccelHotKeys.h"
#include "Platform/Linux/Shortcuts/PortalGlobalShortcuts.h"
#include "Platform/Linux/X11/X11HotKeys.h"

#include <QFile>

std::unique_ptr<HotKeyRegistering> HotKeyRoute::forThisSession(const QString &program,
                                                               const QDBusConnection &sessionBus, Clock &clock)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(u':', 0, 0);
    const auto configLine = [program, desktop](HotKey key) {
        return ConfigLineHotKeys::configLine(desktop, program, key);
    };
    // Inside a sandbox only the portal reaches the desktop.
    if (QFile::exists(QStringLiteral("/.flatpak-info")))
        return std::make_unique<PortalGlobalShortcuts>(clock, sessionBus, configLine);
    if (!GraphicalSession::isWaylandSession())
        return std::make_unique<X11HotKeys>();
    if (GraphicalSession::desktopIs(QStringLiteral("KDE")))
        return std::make_unique<KGlobalAccelHotKeys>(sessionBus);
    if (GraphicalSession::desktopIs(QStringLiteral("GNOME")) && GnomeCustomKeybindings::available())
        return std::make_unique<GnomeCustomKeybindings>(program);
    // Compositors configured by a file offer programs no way at all.
    for (const char *name : {"sway", "labwc"}) {
        if (GraphicalSession::desktopIs(QLatin1String(name)))
            return std::make_unique<ConfigLineHotKeys>(program, desktop);
    }
    return std::make_unique<PortalGlobalShortcuts>(clock, sessionBus, configLine);
}
