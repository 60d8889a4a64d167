#pragma once

#include "Engine/PowerManagement.h"

#include <QDBusConnection>
#include <QStringList>

#include <map>
#include <memory>

class Clock;
class X11ScreenSaverSuspender;
class WaylandIdleInhibitor;

// Power assertions on a Linux desktop.
//
// Every assertion holds a systemd-logind "idle" inhibitor (a file descriptor): that lock is the
// assertion, and a refused one fails it. Beside it the desktop's own inhibition is taken, best
// effort, by the first route that grants it:
//   - gnome-session `Inhibit` with our application id (flag 4, plus 8 for the display);
//   - org.freedesktop.PowerManagement (sleep) and, for the display, org.freedesktop.ScreenSaver
//     (KDE PowerDevil, xfce4-power-manager);
//   - the xdg-desktop-portal Inhibit, waiting for its Response; outside a sandbox only after
//     registering our application id with the portal (it otherwise forwards an empty one that
//     gnome-session refuses while answering success).
// Inside a sandbox (Flatpak, Snap) the portal comes first. A route that is missing or refuses
// hands back what it took and the next is tried; when none grants, the logind lock holds alone.
// Where no desktop route holds in a Wayland session, an idle inhibitor on a transparent 1×1
// overlay surface tells the compositor itself (wlroots idle daemons before swayidle 1.8 ignore
// logind). A display assertion also suspends the X server's screen saver and DPMS.
//
// A process that dies holds nothing afterwards: the kernel closes the inhibitor fd, the buses
// drop the desktop inhibitions with our connection, and the X server and the compositor drop
// what our connections held.
class LinuxPowerManagement : public PowerManagement
{
    Q_OBJECT
    // Which desktop inhibition the latest settled assertion holds beside the logind lock:
    // "org.gnome.SessionManager", "org.freedesktop.PowerManagement", "org.freedesktop.portal.Inhibit",
    // "zwp_idle_inhibit_manager_v1", or empty for none.
    Q_PROPERTY(QString desktopRoute READ desktopRoute NOTIFY desktopRouteChanged)
public:
    struct Environment
    {
        QString x11Display{};     // the X display whose screen saver to suspend; empty: none
        QString waylandDisplay{}; // the compositor to hold an idle inhibitor on; empty: none
        bool waylandSession = false;
        bool sandboxed = false;
        // $DISPLAY, $WAYLAND_DISPLAY, $XDG_SESSION_TYPE, /.flatpak-info and $SNAP.
        static Environment fromProcess();
    };

    LinuxPowerManagement(Clock &clock, QDBusConnection systemBus, QDBusConnection sessionBus,
                         const Environment &environment = Environment::fromProcess(), QObject *parent = nullptr);
    ~LinuxPowerManagement() override;

    AssertionID createAssertion(AssertionType type, const QString &name, QObject *context, Settled settled) override;
    void releaseAssertion(AssertionID id) override;

    QString desktopRoute() const { return desktopRoute_; }
    // Whether the latest settled assertion holds an idle inhibitor on the compositor itself.
    bool holdsCompositorInhibitor() const { return desktopRoute_ == u"zwp_idle_inhibit_manager_v1"; }

signals:
    void desktopRouteChanged();

private slots:
    void onPrepareForSleep(bool start);

private:
    struct Acquisition;
    enum class Route { gnomeSession, freedesktop, portal };

    void planRoutes(AssertionID id, const QStringList &names);
    void tryNextRoute(AssertionID id);
    void routeCallDone(AssertionID id, bool granted);
    void routeFinished(AssertionID id, bool granted);
    void askPortal(AssertionID id);
    void portalAnswered(AssertionID id, uint response, const QString &request);
    void maybeSettle(AssertionID id);
    void handBackDesktop(Acquisition &a);
    void handBack(Acquisition &a);
    Acquisition *find(AssertionID id);

    Clock &clock_;
    QDBusConnection system_;
    QDBusConnection session_;
    Environment environment_;
    std::unique_ptr<X11ScreenSaverSuspender> x11_;
    std::unique_ptr<WaylandIdleInhibitor> wayland_;
    AssertionID nextId_ = 1;
    std::map<AssertionID, std::unique_ptr<Acquisition>> acquisitions_;
    QString desktopRoute_;
};
