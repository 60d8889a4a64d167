/*
 * Decides, before Qt starts, whether the chosen platform's display can be reached: it finds the
 * platform named in argv or QT_QPA_PLATFORM and then really connects to X11 or to the Wayland
 * socket. It also reads the session type and desktop names from the environment.
 */
#include "GraphicalSession.h"

#include "Platform/Linux/X11/X11Connection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

bool x11Reachable() { return !qgetenv("DISPLAY").isEmpty() && X11Connection().isOpen(); }

bool waylandReachable()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    QByteArray path = name;
    // A relative name is resolved against XDG_RUNTIME_DIR, e.g. "wayland-0" with "/run/user/1000"
    // becomes "/run/user/1000/wayland-0".
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address = {};
    // The address is zeroed and the path must be shorter than sun_path, so at least one
    // terminating zero byte always follows it.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only a successful connect shows that something listens on the socket; it is closed at once.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

QString requestedPlatform(int argc, char **argv)
{
    // The first platform argument wins, as "-platform name" or "-platform=name"; a trailing
    // "-platform" with no value is skipped.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if ((arg == "-platform" || arg == "--platform") && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        if (arg.startsWith("-platform=") || arg.startsWith("--platform="))
            return QString::fromLocal8Bit(arg.mid(arg.indexOf('=') + 1));
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

} // namespace

bool GraphicalSession::isUsable(int argc, char **argv, QString *why)
{
    const QString requested = requestedPlatform(argc, argv);
    if (requested.isEmpty()) {
        if (x11Reachable() || waylandReachable())
            return true;
        if (why)
            *why = QStringLiteral("no X11 or Wayland display could be reached (DISPLAY, WAYLAND_DISPLAY)");
        return false;
    }
    // Entries are tried in order and the first reachable one wins, e.g. "wayland;xcb" with no
    // Wayland socket but a working DISPLAY succeeds through xcb.
    for (const QString &entry : requested.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (x11Reachable())
                return true;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (waylandReachable())
                return true;
        } else {
            // Any other name returns true without a check.
            return true; // a platform of its own (offscreen, minimal, vnc, eglfs...)
        }
    }
    if (why)
        *why = QStringLiteral("the display of platform \"%1\" could not be reached").arg(requested);
    return false;
}

bool GraphicalSession::isWaylandSession()
{
    return !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

bool GraphicalSession::desktopIs(const QString &desktop)
{
    // E.g. "ubuntu:GNOME" matches a desktop of "gnome".
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    return std::any_of(names.cbegin(), names.cend(),
                       [&](const QString &name) { return name.compare(desktop, Qt::CaseInsensitive) == 0; });
}
