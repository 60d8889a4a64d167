/*
 * Each assertion becomes an Acquisition, keyed by a fresh id, that runs two asynchronous tracks
 * side by side. One track asks logind on the system bus for an idle inhibitor fd. The other lists
 * the session bus names, plans an ordered list of desktop routes and tries them one at a time
 * until one grants or none remain. Each track sets its answered flag and calls maybeSettle, which
 * reports through `settled` only once both have answered. Every reply looks its acquisition up
 * again by id, so a reply for an erased assertion does nothing.
 */
#include "LinuxPowerManagement.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Engine/LogOnce.h"
#include "Platform/Linux/DBusCall.h"
#include "Platform/Linux/PortalRequest.h"
#include "Platform/Linux/Wayland/WaylandIdleInhibitor.h"
#include "X11ScreenSaverSuspender.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

// Info is enabled by default in this category, so the route line logged in maybeSettle shows
// without extra logging rules.
Q_LOGGING_CATEGORY(lcInhibit, "com.tarnwick.quillmoth.inhibit", QtInfoMsg)

namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

const QString portalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString portalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString portalRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString gnomeService = QStringLiteral("org.gnome.SessionManager");
const QString gnomePath = QStringLiteral("/org/gnome/SessionManager");
const QString powerManagementService = QStringLiteral("org.freedesktop.PowerManagement");
const QString powerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString powerManagementInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString idleInhibitRoute = QStringLiteral("zwp_idle_inhibit_manager_v1");

const QString appName = QStringLiteral("Quillmoth");
const QString appId = QStringLiteral("com.tarnwick.quillmoth");

constexpr uint inhibitSuspend = 4;
constexpr uint inhibitIdle = 8;
// How long a desktop call may take before the route counts as refused (the portal's Response
// is timed by PortalRequest alike).
constexpr int desktopTimeoutMs = int(PortalRequest::timeoutSeconds * 1000);

// One logger built on first use and shared by every acquisition, so a warning tag is not repeated
// for each new assertion.
const LogOnce &logOnce()
{
    static const LogOnce log(lcInhibit);
    return log;
}
} // namespace

// Per-assertion state. The two answered flags gate settling, and the remaining fields record each
// thing taken so handBack can give back exactly those.
struct LinuxPowerManagement::Acquisition
{
    AssertionType type;
    QString name;
    Settled settled;
    bool released = false; // released before it settled
    // Each track sets its flag once; maybeSettle does nothing until both are set.
    bool logindAnswered = false;
    bool desktopAnswered = false;

    // Our own duplicate of logind's fd, or -1 while unanswered or refused; closing it drops the
    // lock.
    int logindFd = -1;

    // The desktop routes still to try, the one under way and its calls not yet answered.
    std::vector<Route> routes;
    std::optional<Route> route;
    // The freedesktop route can send two calls, and the route grants only if every one of them
    // grants.
    int pendingCalls = 0;
    // Set by any refused call of the current route and reset when the next route starts.
    bool routeRefused = false;
    // The value published as desktopRoute; it stays empty when only logind holds.
    QString grantedRoute;
    // Filled from ListNames in planRoutes; the ScreenSaver flag is only ever set for display
    // assertions.
    bool hasPowerManagement = false;
    bool hasScreenSaver = false;

    QPointer<PortalRequest> portalRequest; // the Inhibit whose Response is awaited
    QString portalHandle;                  // a granted portal inhibition, closed on release
    // Cookies from each Inhibit reply, passed back to Uninhibit or UnInhibit; they are set only
    // when the reply carries a uint.
    std::optional<uint> gnomeCookie;
    std::optional<uint> powerManagementCookie;
    std::optional<uint> screenSaverCookie;
    bool waylandHeld = false;
    bool x11Held = false;

    bool display() const { return type == AssertionType::preventUserIdleDisplaySleep; }
};

LinuxPowerManagement::Environment LinuxPowerManagement::Environment::fromProcess()
{
    Environment e;
    e.x11Display = qEnvironmentVariable("DISPLAY");
    e.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    // A session also counts as Wayland when WAYLAND_DISPLAY is empty but XDG_SESSION_TYPE says
    // wayland.
    e.waylandSession =
        !e.waylandDisplay.isEmpty() || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    e.sandboxed = QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
    return e;
}

LinuxPowerManagement::LinuxPowerManagement(Clock &clock, QDBusConnection systemBus, QDBusConnection sessionBus,
                                           const Environment &environment, QObject *parent)
    : PowerManagement(parent), clock_(clock), system_(std::move(systemBus)), session_(std::move(sessionBus)),
      environment_(environment), x11_(std::make_unique<X11ScreenSaverSuspender>(environment.x11Display)),
      wayland_(std::make_unique<WaylandIdleInhibitor>(environment.waylandDisplay))
{
    // Without a system bus no wake signal is watched; logind sends PrepareForSleep(true) before
    // sleeping and PrepareForSleep(false) after resuming.
    if (system_.isConnected())
        system_.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
}

LinuxPowerManagement::~LinuxPowerManagement()
{
    // Unsettled acquisitions are handed back too, and their settled callbacks never run.
    for (auto &[id, a] : acquisitions_)
        handBack(*a);
}

void LinuxPowerManagement::onPrepareForSleep(bool start)
{
    // Only the resume edge is reported; going to sleep is ignored.
    if (!start)
        emit systemDidWake();
}

// Returns null for an id that was never issued, has failed or was released after settling; every
// asynchronous callback checks for that.
LinuxPowerManagement::Acquisition *LinuxPowerManagement::find(AssertionID id)
{
    auto it = acquisitions_.find(id);
    return it == acquisitions_.end() ? nullptr : it->second.get();
}

PowerManagement::AssertionID LinuxPowerManagement::createAssertion(AssertionType type, const QString &name,
                                                                   QObject *context, Settled settled)
{
    // Ids start at 1 and only count up, so a late reply cannot reach a newer assertion.
    const AssertionID id = nextId_++;
    auto acquisition = std::make_unique<Acquisition>();
    acquisition->type = type;
    acquisition->name = name;
    acquisition->settled = deliverLater<AssertionID, bool>(context, std::move(settled));
    // Stored before any call goes out, so even an immediate reply finds it.
    acquisitions_[id] = std::move(acquisition);

    // The logind lock: the assertion itself.
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    // Arguments are what, who, why and mode: logind holds off idle actions while the returned fd
    // stays open.
    inhibit << QStringLiteral("idle") << appName << name << QStringLiteral("block");
    asyncCall(system_, inhibit, this, [this, id](const QDBusMessage &reply) {
        Acquisition *a = find(id);
        if (!a)
            return;
        const QList<QVariant> args = reply.arguments();
        // An error reply, a wrong argument count or a non-fd argument all leave logindFd at -1,
        // which fails the assertion at settle time.
        if (reply.type() == QDBusMessage::ReplyMessage && args.size() == 1
            && args[0].canConvert<QDBusUnixFileDescriptor>()) {
            // The duplicate is close-on-exec, so a launched child cannot keep the lock alive after
            // we close ours; a failed dup yields -1 and counts as refused.
            const auto fd = args[0].value<QDBusUnixFileDescriptor>();
            // The message owns its copy; keep one of our own for as long as the lock is held.
            a->logindFd = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        }
        if (a->logindFd < 0)
            logOnce().warn(QStringLiteral("logind"),
                           QStringLiteral("logind refused the idle inhibitor lock: %1").arg(reply.errorMessage()));
        a->logindAnswered = true;
        maybeSettle(id);
    });

    // Which desktop services run decides the routes to try.
    if (!session_.isConnected()) {
        // With no session bus, routes are planned from an empty name list, which sends
        // tryNextRoute straight to the Wayland fallback. The call is queued so it runs after the
        // id has been returned.
        QMetaObject::invokeMethod(
            this, [this, id] { planRoutes(id, {}); }, Qt::QueuedConnection);
    } else {
        // ListNames returns only names owned right now, so a service that could be activated but
        // is not running is never tried.
        QDBusMessage list = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
        asyncCall(session_, list, this, [this, id](const QDBusMessage &reply) {
            QStringList names;
            // A failed ListNames behaves like an empty bus.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                names = reply.arguments().constFirst().toStringList();
            planRoutes(id, names);
        });
    }
    return id;
}

// Example: sandboxed with the portal and gnome-session running gives portal then gnomeSession;
// unsandboxed with gnome-session, PowerManagement and the portal gives gnomeSession, freedesktop,
// portal.
void LinuxPowerManagement::planRoutes(AssertionID id, const QStringList &names)
{
    Acquisition *a = find(id);
    if (!a)
        return;
    a->hasPowerManagement = names.contains(powerManagementService);
    a->hasScreenSaver = a->display() && names.contains(screenSaverService);
    // The route is planned if either service runs; tryNextRoute calls only those present.
    const bool freedesktop = a->hasPowerManagement || a->hasScreenSaver;
    std::vector<Route> routes;
    if (environment_.sandboxed && names.contains(PortalRequest::service))
        routes.push_back(Route::portal);
    if (names.contains(gnomeService))
        routes.push_back(Route::gnomeSession);
    if (freedesktop)
        routes.push_back(Route::freedesktop);
    if (!environment_.sandboxed && names.contains(PortalRequest::service))
        routes.push_back(Route::portal);
    a->routes = std::move(routes);
    std::reverse(a->routes.begin(), a->routes.end()); // taken from the back
    tryNextRoute(id);
}

// Pops the next route, resets the per-route counters and sends that route's calls. routeFinished
// calls back here after a refusal, so the routes are tried strictly one after another.
void LinuxPowerManagement::tryNextRoute(AssertionID id)
{
    Acquisition *a = find(id);
    if (!a)
        return;
    if (a->released || a->routes.empty()) {
        a->route.reset();
        // No desktop service took it: in a Wayland session, tell the compositor directly.
        if (!a->released && environment_.waylandSession && wayland_->available()) {
            wayland_->hold();
            a->waylandHeld = true;
            a->grantedRoute = idleInhibitRoute;
        }
        a->desktopAnswered = true;
        maybeSettle(id);
        return;
    }
    const Route route = a->routes.back();
    a->routes.pop_back();
    a->route = route;
    // Reset per route, or a refusal by the previous route would taint this one.
    a->routeRefused = false;
    a->pendingCalls = 0;
    // A display assertion sends 4|8 = 12, any other sends 4.
    const uint flags = inhibitSuspend | (a->display() ? inhibitIdle : 0);

    // One desktop call of the route; `keep` stores what the reply hands us and says whether
    // it is what the interface promises.
    auto call = [this, id, a](const QDBusMessage &message, std::function<bool(Acquisition &, const QVariant &)> keep) {
        // Counted before sending. The reply closure captures only the id and looks the acquisition
        // up again, because it may be gone by then.
        a->pendingCalls++;
        asyncCall(
            session_, message, this,
            [this, id, keep = std::move(keep)](const QDBusMessage &reply) {
                Acquisition *a = find(id);
                if (!a)
                    return;
                // Granted needs a real reply with exactly one argument that `keep` accepts.
                const bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                                && keep(*a, reply.arguments().constFirst());
                // The tag is the error name, or the replying service when there is none.
                if (!ok)
                    logOnce().warn(reply.errorName().isEmpty() ? reply.service() : reply.errorName(),
                                   QStringLiteral("A desktop inhibitor was refused: %1 %2")
                                       .arg(reply.errorName(), reply.errorMessage()));
                routeCallDone(id, ok);
            },
            desktopTimeoutMs);
    };
    // Builds a `keep` that checks the exact type: a reply carrying a signed int is refused, not
    // converted.
    auto cookie = [](std::optional<uint> Acquisition::*field) {
        return [field](Acquisition &a, const QVariant &v) {
            if (v.metaType() != QMetaType::fromType<uint>())
                return false;
            a.*field = v.toUInt();
            return true;
        };
    };

    switch (route) {
    case Route::gnomeSession: {
        QDBusMessage m =
            QDBusMessage::createMethodCall(gnomeService, gnomePath, gnomeService, QStringLiteral("Inhibit"));
        // gnome-session takes app id, toplevel X window id (0 for none), reason and flags.
        m << appId << uint(0) << a->name << flags;
        call(m, cookie(&Acquisition::gnomeCookie));
        break;
    }
    case Route::freedesktop: {
        // With both services present, pendingCalls reaches 2 and routeCallDone waits for both
        // replies.
        if (a->hasPowerManagement) {
            QDBusMessage pm = QDBusMessage::createMethodCall(powerManagementService, powerManagementPath,
                                                             powerManagementInterface, QStringLiteral("Inhibit"));
            pm << appName << a->name;
            call(pm, cookie(&Acquisition::powerManagementCookie));
        }
        if (a->hasScreenSaver) {
            QDBusMessage ss = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                             QStringLiteral("Inhibit"));
            ss << appName << a->name;
            call(ss, cookie(&Acquisition::screenSaverCookie));
        }
        break;
    }
    case Route::portal:
        if (environment_.sandboxed) {
            askPortal(id);
            break;
        }
        // Outside a sandbox the portal knows us only by the application id we register.
        QDBusMessage m = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::objectPath,
                                                        portalRegistry, QStringLiteral("Register"));
        // The application id with an empty options map.
        m << appId << QVariantMap();
        asyncCall(
            session_, m, this,
            [this, id](const QDBusMessage &reply) {
                // A failed registration is only warned about; Inhibit is still asked for.
                if (reply.type() != QDBusMessage::ReplyMessage)
                    logOnce().warn(QStringLiteral("portal registry"),
                                   QStringLiteral("The portal did not register our application id (%1); the desktop "
                                                  "may drop the portal's inhibitor")
                                       .arg(reply.errorName()));
                askPortal(id);
            },
            desktopTimeoutMs);
        break;
    }
}

void LinuxPowerManagement::askPortal(AssertionID id)
{
    Acquisition *a = find(id);
    if (!a)
        return;
    // Released meanwhile, for example during Register: the route finishes ungranted, and
    // tryNextRoute then ends the desktop track.
    if (a->released)
        return routeFinished(id, false);
    const uint flags = inhibitSuspend | (a->display() ? inhibitIdle : 0);
    QDBusMessage m = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::objectPath, portalInhibit,
                                                    QStringLiteral("Inhibit"));
    // Parent window identifier (empty), flags and options; the options map is argument 2, hence
    // the index passed to send.
    m << QString() << flags << QVariantMap{{QStringLiteral("reason"), a->name}};
    // Held through a QPointer so releaseAssertion can cancel the wait; it clears once the request
    // is gone.
    a->portalRequest = PortalRequest::send(clock_, session_, m, 2, this,
                                           [this, id](uint response, const QVariantMap &, const QString &request) {
                                               portalAnswered(id, response, request);
                                           });
}

void LinuxPowerManagement::portalAnswered(AssertionID id, uint response, const QString &request)
{
    Acquisition *a = find(id);
    if (!a)
        return;
    // After a release the non-zero answer comes from our own cancel(), so only a refusal while
    // still wanted is warned about.
    if (response == 0)
        a->portalHandle = request; // closing the request ends the inhibition
    else if (!a->released)
        logOnce().warn(QStringLiteral("portal response %1").arg(response),
                       QStringLiteral("The portal declined Inhibit (Response %1)").arg(response));
    routeFinished(id, response == 0);
}

// Example: freedesktop sends two calls. PowerManagement grants (2→1, wait), then ScreenSaver
// refuses (1→0): the route fails and handBackDesktop uninhibits the PowerManagement cookie.
void LinuxPowerManagement::routeCallDone(AssertionID id, bool granted)
{
    Acquisition *a = find(id);
    if (!a)
        return;
    if (!granted)
        a->routeRefused = true;
    if (--a->pendingCalls > 0)
        return;
    routeFinished(id, !a->routeRefused);
}

void LinuxPowerManagement::routeFinished(AssertionID id, bool granted)
{
    Acquisition *a = find(id);
    // Nothing happens unless a route is under way, so a second finish for the same route is
    // ignored.
    if (!a || !a->route)
        return;
    const Route route = *std::exchange(a->route, std::nullopt);
    // Both a refusal and a release after a grant give back the route's partial gains before moving
    // on.
    if (!granted || a->released) {
        handBackDesktop(*a); // a route counts whole or not at all
        return tryNextRoute(id);
    }
    // freedesktop is reported under the PowerManagement name whichever of its services were
    // called.
    switch (route) {
    case Route::gnomeSession:
        a->grantedRoute = gnomeService;
        break;
    case Route::freedesktop:
        a->grantedRoute = powerManagementService;
        break;
    case Route::portal:
        a->grantedRoute = portalInhibit;
        break;
    }
    a->desktopAnswered = true;
    maybeSettle(id);
}

// Acts only once both tracks have answered. A release or a refused logind lock hands everything
// back and erases the acquisition. The caller hears false only if it has not released.
void LinuxPowerManagement::maybeSettle(AssertionID id)
{
    auto it = acquisitions_.find(id);
    if (it == acquisitions_.end())
        return;
    Acquisition &a = *it->second;
    if (!a.logindAnswered || !a.desktopAnswered)
        return;
    if (a.released || a.logindFd < 0) {
        handBack(a);
        // Moved out before the erase destroys it, and called after the erase, so a callback that
        // creates or releases assertions finds the map already updated.
        Settled settled = std::move(a.settled);
        const bool tell = !a.released;
        acquisitions_.erase(it);
        if (tell)
            settled(id, false);
        return;
    }
    // The X server's screen saver is suspended only once the assertion succeeds, and only for
    // display assertions.
    if (a.display() && x11_->available()) {
        x11_->hold();
        a.x11Held = true;
    }
    // Logged only when the published route changes.
    if (desktopRoute_ != a.grantedRoute)
        qCInfo(lcInhibit).noquote() << "Desktop inhibitor beside the logind lock:"
                                    << (a.grantedRoute.isEmpty() ? QStringLiteral("none") : a.grantedRoute);
    assignIfChanged(this, desktopRoute_, a.grantedRoute, &LinuxPowerManagement::desktopRouteChanged);
    // In a Wayland session nothing but logind holds: an idle daemon that does not read logind's
    // inhibitors (swayidle before 1.8) still runs its timeouts.
    setDesktopCaveat(a.grantedRoute.isEmpty() && environment_.waylandSession ? QCoreApplication::translate(
                         "PowerManagement",
                         "This desktop may not honour keep-awake: neither a desktop service nor the compositor "
                         "took the request, only the system's inhibitor lock. Idle daemons that ignore it "
                         "(swayidle before 1.8) can still lock or blank the screen.")
                                                                             : QString());
    // Copied, not moved: a settled acquisition stays in the map until releaseAssertion.
    Settled settled = a.settled;
    settled(id, true);
}

// Unknown ids, including assertions that already failed, are ignored.
void LinuxPowerManagement::releaseAssertion(AssertionID id)
{
    auto it = acquisitions_.find(id);
    if (it == acquisitions_.end())
        return;
    Acquisition &a = *it->second;
    // Before settling, the replies still outstanding give back what they bring. Cancelling the
    // portal wait answers 1, which finishes that route ungranted.
    if (!a.logindAnswered || !a.desktopAnswered) {
        a.released = true; // hand back the rest as the replies come in
        if (a.portalRequest)
            a.portalRequest->cancel();
        return;
    }
    handBack(a);
    acquisitions_.erase(it);
}

// Each held item is cleared as it is given back, so a second call sends nothing. Release calls get
// no reply handling.
void LinuxPowerManagement::handBackDesktop(Acquisition &a)
{
    if (!a.portalHandle.isEmpty())
        fireAndForget(session_,
                      QDBusMessage::createMethodCall(PortalRequest::service, std::exchange(a.portalHandle, {}),
                                                     portalRequestInterface, QStringLiteral("Close")));
    // GNOME spells it Uninhibit; the freedesktop interfaces below spell it UnInhibit.
    if (a.gnomeCookie) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(gnomeService, gnomePath, gnomeService, QStringLiteral("Uninhibit"));
        m << *std::exchange(a.gnomeCookie, std::nullopt);
        fireAndForget(session_, m);
    }
    if (a.powerManagementCookie) {
        QDBusMessage m = QDBusMessage::createMethodCall(powerManagementService, powerManagementPath,
                                                        powerManagementInterface, QStringLiteral("UnInhibit"));
        m << *std::exchange(a.powerManagementCookie, std::nullopt);
        fireAndForget(session_, m);
    }
    if (a.screenSaverCookie) {
        QDBusMessage m = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                        QStringLiteral("UnInhibit"));
        m << *std::exchange(a.screenSaverCookie, std::nullopt);
        fireAndForget(session_, m);
    }
    if (a.waylandHeld) {
        a.waylandHeld = false;
        wayland_->release();
    }
}

// The logind fd closes first, ending the lock itself; then the desktop inhibitions and the X11
// suspension are given back.
void LinuxPowerManagement::handBack(Acquisition &a)
{
    if (a.logindFd >= 0)
        ::close(std::exchange(a.logindFd, -1));
    handBackDesktop(a);
    if (a.x11Held) {
        a.x11Held = false;
        x11_->release();
    }
}
