/*
 * Chooses how this session registers global shortcuts and builds the matching registrar.
 * kindForThisSession checks in a fixed order: a sandbox first, then X11, then the desktop's name,
 * falling back to the portal. forThisSession maps that kind to a registrar and gives the portal a
 * fallback that writes a configuration line for the desktop named by desktopName.
 */
#include "HotKeyRoute.h"

#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/Shortcuts/ConfigLineHotKeys.h"
#include "Platform/Linux/Shortcuts/GnomeCustomKeybindings.h"
#include "Platform/Linux/Shortcuts/KGlobalAccelHotKeys.h"
#include "Platform/Linux/Shortcuts/PortalGlobalShortcuts.h"
#include "Platform/Linux/X11/X11HotKeys.h"

#include <QFile>

// Keeps only the part before the first colon: "A:B" gives "A", and an unset variable gives an
// empty name.
QString HotKeyRoute::desktopName() { return qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(u':', 0, 0); }

HotKeyRoute::Kind HotKeyRoute::kindForThisSession()
{
    // Inside a sandbox only the portal reaches the desktop.
    if (QFile::exists(QStringLiteral("/.flatpak-info")))
        return Kind::portal;
    // Checked before any desktop name, so an X11 session of Plasma or GNOME still uses key grabs.
    if (!GraphicalSession::isWaylandSession())
        return Kind::x11Grabs;
    if (GraphicalSession::desktopIs(QStringLiteral("KDE")))
        return Kind::kdeService;
    if (GraphicalSession::desktopIs(QStringLiteral("GNOME")) && GnomeCustomKeybindings::available())
        return Kind::gnomeKeybindings;
    // Compositors configured by a file offer programs no way at all.
    for (const char *name : {"sway", "labwc"}) {
        if (GraphicalSession::desktopIs(QLatin1String(name)))
            return Kind::configLine;
    }
    return Kind::portal;
}

std::unique_ptr<HotKeyRegistering> HotKeyRoute::forThisSession(const QString &program,
                                                               const QDBusConnection &sessionBus, Clock &clock)
{
    const QString desktop = desktopName();
    switch (kindForThisSession()) {
    case Kind::x11Grabs:
        return std::make_unique<X11HotKeys>();
    case Kind::kdeService:
        return std::make_unique<KGlobalAccelHotKeys>(sessionBus);
    case Kind::gnomeKeybindings:
        return std::make_unique<GnomeCustomKeybindings>(program);
    case Kind::configLine:
        return std::make_unique<ConfigLineHotKeys>(program, desktop);
    case Kind::portal:
        break;
    }
    // The lambda captures the path and the desktop name by value, because it is called later from
    // inside the registrar, after this call has returned.
    return std::make_unique<PortalGlobalShortcuts>(clock, sessionBus, [program, desktop](HotKey key) {
        return ConfigLineHotKeys::configLine(desktop, program, key);
    });
}
