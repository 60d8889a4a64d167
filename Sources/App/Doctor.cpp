/*
 * Diagnoses how well the current desktop session supports the program and prints one line per
 * finding, as plain text or JSON. `examine` first reads what it can answer at once: the display
 * kind, the desktop name, the inhibitor services and the lock and shortcut routes. It then starts
 * an Examination, whose asynchronous D-Bus queries each lower a pending count, and runs a local
 * event loop until that count reaches zero or the totalSeconds deadline quits it. Any waited check
 * that never stored a result becomes a "no-answer" Check. `run` validates the single optional
 * `--json` argument, mutes info logging and prints the report.
 */
#include "Doctor.h"

#include "Engine/AwakeHolders.h"
#include "Engine/Clock.h"
#include "Lock/HotKeys.h"
#include "Lock/IdleLock.h"
#include "Lock/ScreenLock.h"
#include "Platform/Linux/DBusCall.h"
#include "Platform/Linux/DBusControlService.h"
#include "Platform/Linux/Desktop/DesktopScreenLock.h"
#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/Holders/DesktopAwakeHolders.h"
#include "Platform/Linux/Lid/LogindLidControl.h"
#include "Platform/Linux/LinuxClock.h"
#include "Platform/Linux/LockGuard/LockGuardLink.h"
#include "Platform/Linux/LockRoute.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "Platform/Linux/Shortcuts/ConfigLineHotKeys.h"
#include "Platform/Linux/Shortcuts/HotKeyRoute.h"
#include "Platform/Linux/Shortcuts/KGlobalAccelHotKeys.h"
#include "Platform/Linux/UserAccount.h"
#include "Platform/Linux/Wayland/WaylandIdleClock.h"
#include "Platform/Linux/X11/X11Connection.h"
#include "Platform/Linux/X11/X11HotKeys.h"
#include "Platform/Linux/X11/X11LockGuardCover.h"
#include "Platform/Linux/X11/X11SystemTray.h"
#include "Tray/QuickMenu.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>

namespace Doctor {

namespace {

// Uses the "Doctor" catalogue context, the same one that Q_DECLARE_TR_FUNCTIONS(Doctor) gives
// Examination, so every string here is translated from one context.
QString tr(const char *text) { return QCoreApplication::translate("Doctor", text); }

// How long the whole examination may take, in seconds; a check that has not answered by then
// is reported as such.
constexpr double totalSeconds = 4.0;
// Each asyncCall waits at most 1.5 s, which is below totalSeconds. The fingerprint check chains
// two calls (up to 3 s), so it can still finish inside the 4 s deadline.
constexpr int callTimeoutMs = 1500;

// readBack recognises the test assertion among all listed holders only by comparing each holder's
// reason with this exact string, so no other holder may use it.
const QString testReason = QStringLiteral("Quillmoth doctor: checking that the inhibitor is seen");

// The titles of the checks that wait for the system bus.
QString waitedTitle(const QString &id)
{
    // Any id other than the three named here gets the fingerprint title, so a new waited check
    // needs its own branch.
    if (id == u"readBack")
        return tr("Test inhibitor");
    if (id == u"lid")
        return tr("Lid");
    if (id == u"polkit")
        return tr("Polkit rule");
    return tr("Fingerprint");
}

// The connection test comes first, so a disconnected bus reports false without a registration
// query.
bool hasName(const QDBusConnection &bus, const QString &name)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
}

// The two flags are independent: both true means XWayland; both false is the only failing session
// result.
struct Display
{
    bool wayland = false;
    bool x11 = false; // an X server accepts our connection
};

// The value string ("xwayland", "wayland", "x11", "none") is what the JSON report shows under the
// session id.
Check sessionCheck(const Display &d)
{
    if (d.wayland && d.x11)
        return {"session", "xwayland", true, tr("Session: Wayland, with XWayland for X11 programs"), {}};
    if (d.wayland)
        return {"session", "wayland", true, tr("Session: Wayland (no X11 display)"), {}};
    if (d.x11)
        return {"session", "x11", true, tr("Session: X11"), {}};
    return {"session", "none", false, tr("Session: no graphical session found (no X11 display, no Wayland socket)"),
            tr("Run Quillmoth inside your desktop session, where DISPLAY or WAYLAND_DISPLAY is set.")};
}

// Never fails; an empty XDG_CURRENT_DESKTOP only changes the value to "unknown".
Check desktopCheck()
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.isEmpty())
        return {"desktop", "unknown", true, tr("Desktop: not named (XDG_CURRENT_DESKTOP is empty)"), {}};
    return {"desktop", desktop, true, tr("Desktop: %1").arg(desktop), {}};
}

// The desktop's own idle inhibitors, in the order the power management chooses them.
Check inhibitorsCheck(const QDBusConnection &system, const QDBusConnection &session)
{
    // Only logind decides `ok`. The offered list is ordered logind, then the desktop services in
    // list order, then screensaver. `used` is the first desktop service found: with portal and
    // gnome-session both present, value is "logind,portal,gnome-session" and used is "portal". The
    // screensaver service is listed but never becomes `used`.
    const bool logind = hasName(system, QStringLiteral("org.freedesktop.login1"));
    const QList<std::pair<QString, QString>> desktop{
        {QStringLiteral("portal"), QStringLiteral("org.freedesktop.portal.Desktop")},
        {QStringLiteral("gnome-session"), QStringLiteral("org.gnome.SessionManager")},
        {QStringLiteral("freedesktop-power-management"), QStringLiteral("org.freedesktop.PowerManagement")},
    };
    QStringList offered;
    if (logind)
        offered << QStringLiteral("logind");
    QString used;
    for (const auto &[name, service] : desktop) {
        if (!hasName(session, service))
            continue;
        offered << name;
        if (used.isEmpty())
            used = name;
    }
    if (hasName(session, QStringLiteral("org.freedesktop.ScreenSaver")))
        offered << QStringLiteral("screensaver");
    Check check{"inhibitors", offered.isEmpty() ? QStringLiteral("none") : offered.join(u','), logind, {}, {}};
    const QString list = offered.isEmpty() ? tr("none") : offered.join(QStringLiteral(", "));
    // The three texts cover: logind unreachable (failure), logind with no desktop inhibitor (ok,
    // with advice), and logind plus the chosen desktop inhibitor.
    if (!logind) {
        check.text = tr("Idle inhibitors: %1; logind is not reachable").arg(list);
        check.fix = tr("Quillmoth needs systemd-logind on the system bus to keep the computer awake.");
    } else if (used.isEmpty()) {
        check.text = tr("Idle inhibitors: %1; Quillmoth uses logind's idle lock only").arg(list);
        check.fix = tr("This desktop offers no inhibitor of its own: if it still blanks or suspends while Quillmoth "
                       "is on, set its power manager to honour applications' inhibitors.");
    } else {
        check.text = tr("Idle inhibitors: %1; Quillmoth uses logind and %2").arg(list, used);
    }
    return check;
}

// A StatusNotifier host wins over an X11 tray. `x11` may be null when no X server accepted the
// connection, so it is tested before it is handed to X11SystemTray.
Check trayCheck(const QDBusConnection &session, xcb_connection_t *x11)
{
    if (hasName(session, QStringLiteral("org.kde.StatusNotifierWatcher")))
        return {"tray", "sni", true, tr("Tray: a StatusNotifier tray host runs"), {}};
    if (x11 && X11SystemTray::isRunningOn(x11))
        return {"tray", "xembed", true, tr("Tray: an X11 system tray runs"), {}};
    return {"tray", "none", false, tr("Tray: no system tray runs"),
            tr("Add a system tray to your panel (on GNOME, an AppIndicator extension); without one Quillmoth shows "
               "its panel as a window.")};
}

// How a shortcut reads in the menus.
QString keyText(HotKey key)
{
    // lockScreen maps to the lock shortcut, and every other key maps to the keep-awake toggle.
    return QuickMenu::shortcutText(key == HotKey::lockScreen ? QuickMenu::Shortcut::lockScreen
                                                             : QuickMenu::Shortcut::toggleKeepAwake);
}

QString bothKeys() { return tr("%1 and %2").arg(keyText(HotKey::toggleKeepAwake), keyText(HotKey::lockScreen)); }

// Where a lock screen comes from in this session, as the program chooses it (LockRoute, then
// ScreenLock::routeFor with what the desktop answered).
Check lockRouteCheck(LockRoute::OwnCover own, std::optional<ScreenLock::CoverAbsence> absence,
                     const DesktopScreenLock *desktop)
{
    using Kind = DesktopScreenLock::Kind;
    // No absence means the program's own cover can lock: a Wayland session lock when the
    // compositor holds it, otherwise the X11 cover.
    if (!absence) {
        if (own == LockRoute::OwnCover::compositor)
            return {"lock",
                    "session-lock",
                    true,
                    tr("Lock screen: drawn by Quillmoth on every output; the compositor holds it (Wayland session "
                       "lock)"),
                    {}};
        return {"lock", "x11-cover", true, tr("Lock screen: drawn by Quillmoth over every display (X11)"), {}};
    }
    // desktop is null when examine did not ask Examination to probe the desktop's lock, and that
    // case counts as unavailable.
    const DesktopLocking::Availability availability =
        desktop ? desktop->availability() : DesktopLocking::Availability::unavailable;
    QString why;
    switch (*absence) {
    case ScreenLock::CoverAbsence::waylandSession:
        why = tr("this compositor offers no session lock");
        break;
    case ScreenLock::CoverAbsence::helperMissing:
        why = tr("its lock helper is not installed");
        break;
    case ScreenLock::CoverAbsence::noDisplay:
        why = tr("there is no display to cover");
        break;
    }
    switch (ScreenLock::routeFor(false, availability)) {
    case ScreenLock::Route::desktop:
        // A logind or empty kind falls through to the logind result, whose fix explains that some
        // locker must act on loginctl lock-session.
        switch (desktop->kind()) {
        case Kind::gnome:
            return {"lock",
                    "desktop-gnome",
                    true,
                    tr("Lock screen: GNOME Shell's own (Quillmoth cannot draw one here: %1)").arg(why),
                    {}};
        case Kind::screenSaver:
            return {"lock",
                    "desktop-screensaver",
                    true,
                    tr("Lock screen: the desktop's screen locker (Quillmoth cannot draw one here: %1)").arg(why),
                    {}};
        case Kind::logind:
        case Kind::none:
            break;
        }
        return {"lock", "desktop-logind", true,
                tr("Lock screen: asked of logind for this session (Quillmoth cannot draw one here: %1)").arg(why),
                tr("Lock works only where a screen locker follows logind's lock request (loginctl lock-session), "
                   "such as swayidle with a lock command or xss-lock; Quillmoth reports a lock that does not come "
                   "up.")};
    case ScreenLock::Route::cover:
        break;
    case ScreenLock::Route::none:
        // Still probing after the loop ended means the deadline passed before the desktop settled,
        // which is reported as no answer rather than as no lock.
        if (availability == DesktopLocking::Availability::probing)
            return {"lock", "no-answer", false, tr("Lock screen: the desktop did not say in time whether it can lock"),
                    tr("Run the doctor again; if this stays, the desktop's lock service does not answer.")};
        break;
    }
    // Reached by the cover route and by a settled "none". The fix depends only on why the
    // program's own cover is absent.
    QString fix;
    switch (*absence) {
    case ScreenLock::CoverAbsence::waylandSession:
        fix = tr("Run a screen locker that follows logind's lock request (loginctl lock-session), or use a "
                 "compositor with the session lock protocol.");
        break;
    case ScreenLock::CoverAbsence::helperMissing:
        fix = tr("Reinstall Quillmoth: its lock helper %1 is missing.").arg(LockGuardLink::defaultGuardPath());
        break;
    case ScreenLock::CoverAbsence::noDisplay:
        fix = tr("Run Quillmoth inside your desktop session, where DISPLAY or WAYLAND_DISPLAY is set.");
        break;
    }
    return {"lock", "none", false, tr("Lock screen: none. %1").arg(ScreenLock::unavailableReason(*absence)), fix};
}

// Trial-registers each key on a temporary X11HotKeys and unregisters it straight away. `free`
// stays true only if the connection opened and every registration succeeded. Once it is false,
// later keys are not tried but are still unregistered. The result table: running with keys taken
// means "registered", running with keys free means "off", not running with keys free means
// "available", and otherwise "taken".
Check x11ShortcutsCheck(const Display &d, bool programRuns)
{
    if (!d.x11)
        return {"shortcuts", "unavailable", false, tr("Shortcuts: no X11 display to register them on"),
                tr("Run Quillmoth inside your desktop session, where DISPLAY is set.")};
    X11HotKeys keys;
    bool free = keys.connected();
    for (const HotKey key : allHotKeys) {
        if (!free || !keys.registerKey(key))
            free = false;
        keys.unregisterKey(key);
    }
    if (programRuns && !free)
        return {"shortcuts",
                "registered",
                true,
                tr("Shortcuts: %1 registered (held by the running Quillmoth)").arg(bothKeys()),
                {}};
    if (programRuns)
        return {"shortcuts", "off", true, tr("Shortcuts: the running Quillmoth holds none"),
                tr("Turn on Keyboard Shortcuts in the tray menu to use them.")};
    if (free)
        return {
            "shortcuts", "available", true, tr("Shortcuts: %1 are free for Quillmoth to register").arg(bothKeys()), {}};
    return {"shortcuts", "taken", false, tr("Shortcuts: another program holds Quillmoth's key combinations"),
            tr("Free %1 in the program that holds them.").arg(bothKeys())};
}

// How the shortcuts are registered in this session, as the program chooses it (HotKeyRoute).
Check shortcutsCheck(const Display &d, const QDBusConnection &session, bool programRuns)
{
    // Shared fix for the KDE and portal cases where no registration service is reachable.
    const QString bindCommands = tr("Bind 'quillmoth toggle' and 'quillmoth lock' in your desktop's keyboard "
                                    "settings, or use the tray menu.");
    switch (HotKeyRoute::kindForThisSession()) {
    case HotKeyRoute::Kind::x11Grabs:
        return x11ShortcutsCheck(d, programRuns);
    case HotKeyRoute::Kind::kdeService:
        if (!hasName(session, KGlobalAccelHotKeys::serviceName))
            return {"shortcuts", "unavailable", false,
                    tr("Shortcuts: KDE's shortcut service (kglobalaccel) is not running"), bindCommands};
        return {"shortcuts",
                "kde",
                true,
                tr("Shortcuts: %1 through KDE's shortcut service (change them in System Settings, Shortcuts)")
                    .arg(bothKeys()),
                {}};
    case HotKeyRoute::Kind::gnomeKeybindings:
        return {"shortcuts",
                "gnome",
                true,
                tr("Shortcuts: %1 as GNOME custom shortcuts that run 'quillmoth toggle' and 'quillmoth lock'")
                    .arg(bothKeys()),
                {}};
    // Reported as not ok because no program can register here. The fix prints the two
    // configuration lines, one per key, for this desktop and this executable's path.
    case HotKeyRoute::Kind::configLine: {
        const QString program = QCoreApplication::applicationFilePath();
        const QString desktop = HotKeyRoute::desktopName();
        return {"shortcuts", "config-line", false,
                tr("Shortcuts: %1 lets no program register global shortcuts").arg(desktop),
                tr("Add these lines to its configuration:\n%1\n%2")
                    .arg(ConfigLineHotKeys::configLine(desktop, program, HotKey::toggleKeepAwake),
                         ConfigLineHotKeys::configLine(desktop, program, HotKey::lockScreen))};
    }
    // The portal route leaves the switch and is tested below against the portal service on the
    // session bus.
    case HotKeyRoute::Kind::portal:
        break;
    }
    if (!hasName(session, QStringLiteral("org.freedesktop.portal.Desktop")))
        return {"shortcuts", "unavailable", false, tr("Shortcuts: this desktop offers no way to register them"),
                bindCommands};
    return {
        "shortcuts", "portal", true,
        tr("Shortcuts: %1 asked of the desktop portal (the desktop may ask you once to allow them)").arg(bothKeys()),
        tr("If they do nothing: %1").arg(bindCommands)};
}

// The checks that wait for answers: the test inhibitor and the lists, the lid, the polkit
// rule, the fingerprint reader.
class Examination : public QObject
{
    // The doctor's catalogue context, not QObject's (QObject::tr would hide the free tr above).
    Q_DECLARE_TR_FUNCTIONS(Doctor)

public:
    // system_, session_ and clock_ are declared before power_, holders_ and lid_, so they are
    // initialised first and can be passed in here.
    Examination(QDBusConnection system, QDBusConnection session)
        : system_(std::move(system)), session_(std::move(session)), power_(clock_, system_, session_),
          holders_(system_, session_, QCoreApplication::applicationPid()), lid_(system_)
    {}

    // `probeDesktopLock`: no cover of our own can lock here; ask the desktop for its lock screen.
    void start(QEventLoop &loop, bool probeDesktopLock)
    {
        // Kept so finishOne can quit the loop once the last pending answer arrives.
        loop_ = &loop;
        if (probeDesktopLock) {
            // pending_ counts outstanding answers; each increment here is matched by exactly one
            // finishOne.
            ++pending_;
            desktopLock_ = std::make_unique<DesktopScreenLock>(session_, system_, clock_);
            // availabilityChanged may fire more than once. Only the first change away from probing
            // counts, so this probe lowers pending_ once.
            connect(desktopLock_.get(), &DesktopLocking::availabilityChanged, this, [this] {
                if (desktopLockSettled_ || desktopLock_->availability() == DesktopLocking::Availability::probing)
                    return;
                desktopLockSettled_ = true;
                finishOne();
            });
            desktopLock_->probe();
        }
        // Without a system bus the four waited checks are filled at once and pending_ is not
        // raised for them. A desktop lock probe started above still counts.
        if (!system_.isConnected()) {
            // Nothing on the system bus can answer: say so at once rather than wait.
            for (const char *id : {"readBack", "lid", "polkit", "fingerprint"})
                results_.insert(QString::fromLatin1(id),
                                {id, "no-system-bus", false,
                                 tr("%1: no system bus").arg(waitedTitle(QString::fromLatin1(id))),
                                 tr("Quillmoth needs the system D-Bus with systemd-logind.")});
            return;
        }
        // Four answers are expected: readBack (assertion callback, then holder list), polkit,
        // fingerprint (one finishOne on each of its paths) and logind's lid action.
        pending_ += 4;
        const auto id = power_.createAssertion(AssertionType::preventUserIdleSystemSleep, testReason, this,
                                               [this](PowerManagement::AssertionID, bool held) { readBack(held); });
        assertion_ = id;
        // The polkit check asks whether a passwordless rule exists for lid-closed mode; either
        // answer settles it.
        lid_.hasPasswordlessRule(this, [this](bool ready) {
            results_.insert("polkit", ready ? Check{"polkit",
                                                    "installed",
                                                    true,
                                                    tr("Polkit rule: installed (lid-closed mode needs no password)"),
                                                    {}}
                                            : Check{"polkit", "missing", false,
                                                    tr("Polkit rule: not installed (lid-closed mode asks for a "
                                                       "password)"),
                                                    tr("Choose Skip Password Prompts… in the panel's More Options.")});
            finishOne();
        });
        fingerprint();
        logindLidAction();
    }

    // In a Wayland session outside GNOME: the compositor's idle notifications, as the idle
    // lock reads them.
    void watchIdle()
    {
        // Called before start, only for Wayland sessions outside GNOME. Its ready signal lowers
        // pending_ like any other answer.
        ++pending_;
        idle_ = std::make_unique<WaylandIdleClock>(clock_, 60);
        connect(idle_.get(), &WaylandIdleClock::ready, this, [this] { finishOne(); });
    }

    // Whether Lock When Idle can fire during a session here; a test inhibitor must have been
    // taken (it tells whether a session holds the compositor's idle inhibitor).
    Check idleLockCheck() const
    {
        // Decision order: an X11 session; then no idle clock, which means GNOME's monitor; then a
        // compositor with no idle protocol; then a compositor that pauses idle time while this
        // program holds its inhibitor; otherwise compositor idle time.
        const QString fix = tr("Lock before you leave: Lock Screen, its shortcut or 'quillmoth lock'.");
        if (!GraphicalSession::isWaylandSession())
            return {"idleLock", "x11", true, tr("Idle lock: idle time from the X server"), {}};
        if (!idle_)
            return {"idleLock",
                    "gnome",
                    true,
                    tr("Idle lock: idle time from GNOME's idle monitor, also while the computer is kept awake"),
                    {}};
        if (idle_->protocol() == WaylandIdleClock::Protocol::none)
            return {"idleLock", "none", false,
                    tr("Idle lock: this compositor reports no idle time to programs; Lock When Idle never fires"), fix};
        if (idle_->pausedByIdleInhibitors() && power_.holdsCompositorInhibitor())
            return {"idleLock", "paused", false,
                    tr("Idle lock: cannot fire while Quillmoth keeps the computer awake (this compositor stops "
                       "counting idle time while an idle inhibitor is held)"),
                    fix + u' '
                        + tr("Compositors offering version 2 of the ext-idle-notify protocol count idle time "
                             "all the same.")};
        return {"idleLock",
                "compositor",
                true,
                tr("Idle lock: idle time from the compositor, also while the computer is kept awake"),
                {}};
    }

    // examine runs the event loop only when this is true, so a session with nothing to wait for
    // returns at once.
    bool waiting() const { return pending_ > 0; }
    const DesktopScreenLock *desktopLock() const { return desktopLock_.get(); }

    // Keyed by check id and read by examine after the loop; a missing key becomes a "no-answer"
    // Check.
    QMap<QString, Check> results_;

private:
    // The loop_ test covers answers that arrive before start has stored the loop.
    void finishOne()
    {
        if (--pending_ == 0 && loop_)
            loop_->quit();
    }

    // Lists the current awake holders, then releases the test assertion. It ORs the source flags
    // of every entry carrying testReason, since one assertion can appear once per source. It takes
    // as lid holder any entry that holds the lid and is neither ours nor named Quillmoth; if
    // several match, the last one wins. Both the inhibitor and lid results are built here, but
    // only one finishOne is made, for readBack.
    void readBack(bool held)
    {
        holders_.list(this, [this, held](const QList<AwakeHolder> &holders) {
            power_.releaseAssertion(assertion_);
            int sources = 0;
            QString lidHolder;
            for (const AwakeHolder &h : holders) {
                if (h.why == testReason)
                    sources |= h.sources;
                else if ((h.what & AwakeHolder::lid) && !h.ours && !h.who.contains(QLatin1String("Quillmoth")))
                    lidHolder = h.who;
            }
            inhibitorResult(held, sources);
            lidHolder_ = lidHolder;
            lidListed_ = true;
            lidResult();
            finishOne();
        });
    }

    // desktopList is true where the session manager or the power management lists inhibitors
    // itself, so the test must also carry the desktop source there. Example: held, sources =
    // logind only, GNOME session manager present gives "logind", not ok, with the sandbox advice.
    void inhibitorResult(bool held, int sources)
    {
        const bool desktopList = hasName(session_, QStringLiteral("org.gnome.SessionManager"))
                                 || hasName(session_, QStringLiteral("org.kde.Solid.PowerManagement"));
        // Placeholder; each branch below replaces it whole.
        Check c{"readBack", {}, true, {}, {}};
        if (!held) {
            c = {"readBack", "refused", false, tr("Test inhibitor: refused"),
                 tr("logind or the desktop refused the inhibitor; check that you are in a local session "
                    "(loginctl session-status) and that polkit allows inhibitors.")};
        } else if (!(sources & AwakeHolder::logind)) {
            c = {"readBack", "not-in-logind", false, tr("Test inhibitor: taken, but logind does not list it"),
                 tr("Check that systemd-logind runs and that this session belongs to it.")};
        } else if (desktopList && !(sources & AwakeHolder::desktop)) {
            c = {"readBack", "logind", false, tr("Test inhibitor: logind lists it, the desktop does not"),
                 hasName(session_, QStringLiteral("org.kde.Solid.PowerManagement"))
                     ? tr("Plasma may have blocked Quillmoth: unblock it in the battery applet's list of "
                          "applications blocking sleep.")
                     : tr("GNOME may ignore inhibitors of sandboxed applications: run Quillmoth outside the "
                          "sandbox.")};
        } else {
            c = {"readBack",
                 desktopList ? "logind+desktop" : "logind",
                 true,
                 desktopList ? tr("Test inhibitor: seen by logind and by the desktop")
                             : tr("Test inhibitor: seen by logind"),
                 {}};
        }
        results_.insert("readBack", c);
    }

    void logindLidAction()
    {
        // Reads logind's HandleLidSwitch property through Properties.Get; its one reply argument
        // is a variant wrapping the action string.
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("HandleLidSwitch");
        asyncCall(
            system_, get, this,
            [this](const QDBusMessage &reply) {
                // An error or an unexpected reply leaves logindAction_ empty. The answer still
                // counts, so lidResult can settle as "unknown".
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
                    logindAction_ = reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
                logindAnswered_ = true;
                lidResult();
                finishOne();
            },
            callTimeoutMs);
    }

    // Called from both the holder-list callback and the logind callback; only the second arrival,
    // when both flags are set, builds the result. A holder outranks logind's action.
    void lidResult()
    {
        if (!lidListed_ || !logindAnswered_)
            return;
        Check c{"lid", lidHolder_, true, {}, {}};
        // For these two power managers lid-closed mode changes their own lid action, so the result
        // stays ok with the holder's name as value. Any other holder fails the check, because only
        // logind's lid lock is taken against it.
        if (lidHolder_ == u"PowerDevil" || lidHolder_ == u"xfce4-power-manager") {
            c.text = tr("Lid: %1 handles it; lid-closed mode sets its lid action to do nothing while a session "
                        "runs and puts it back afterwards")
                         .arg(lidHolder_);
        } else if (!lidHolder_.isEmpty()) {
            c.ok = false;
            c.text = tr("Lid: %1 handles it; lid-closed mode takes logind's lid lock, which it may not honour")
                         .arg(lidHolder_);
            c.fix = tr("If the computer still sleeps with the lid closed, set %1's lid action to do nothing.")
                        .arg(lidHolder_);
        } else if (!logindAction_.isEmpty()) {
            c.value = QStringLiteral("logind");
            c.text =
                tr("Lid: logind handles it (action: %1); lid-closed mode takes logind's lid lock").arg(logindAction_);
        } else {
            c = {"lid", "unknown", false, tr("Lid: logind does not say what it does with the lid"),
                 tr("Quillmoth needs systemd-logind for lid-closed mode.")};
        }
        results_.insert("lid", c);
    }

    // Two chained calls: GetDefaultDevice, then ListEnrolledFingers on that device for the current
    // login name. An error ending in NoSuchDevice means no reader; any other error is read as
    // fprintd missing. Both of those are ok results, since the password still unlocks.
    void fingerprint()
    {
        const QString service = QStringLiteral("net.reactivated.Fprint");
        QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/net/reactivated/Fprint/Manager"),
                                                        QStringLiteral("net.reactivated.Fprint.Manager"),
                                                        QStringLiteral("GetDefaultDevice"));
        asyncCall(
            system_, m, this,
            [this, service](const QDBusMessage &reply) {
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    const bool noReader = reply.errorName().endsWith(QLatin1String("NoSuchDevice"));
                    results_.insert("fingerprint",
                                    noReader ? Check{"fingerprint",
                                                     "no-reader",
                                                     true,
                                                     tr("Fingerprint: no reader found; the lock screen takes your "
                                                        "password"),
                                                     {}}
                                             : Check{"fingerprint", "no-fprintd", true,
                                                     tr("Fingerprint: fprintd is not available; the lock screen "
                                                        "takes your password"),
                                                     tr("Install fprintd to unlock with a finger.")});
                    // The error path ends here with its one finishOne; the success path defers
                    // finishOne to the inner call.
                    return finishOne();
                }
                const auto device = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
                const auto account = UserAccount::current();
                QDBusMessage list = QDBusMessage::createMethodCall(service, device.path(),
                                                                   QStringLiteral("net.reactivated.Fprint.Device"),
                                                                   QStringLiteral("ListEnrolledFingers"));
                // With no current account an empty name is sent.
                list << (account ? QString::fromUtf8(account->loginName) : QString());
                asyncCall(
                    system_, list, this,
                    [this](const QDBusMessage &fingers) {
                        // An error reply to the list call counts as no enrolled finger.
                        const bool enrolled = fingers.type() == QDBusMessage::ReplyMessage
                                              && !fingers.arguments().value(0).toStringList().isEmpty();
                        results_.insert(
                            "fingerprint",
                            enrolled
                                ? Check{"fingerprint", "enrolled", true, tr("Fingerprint: a finger is enrolled"), {}}
                                : Check{"fingerprint", "not-enrolled", false,
                                        tr("Fingerprint: a reader, but no enrolled finger"),
                                        tr("Enrol a finger with fprintd-enroll.")});
                        finishOne();
                    },
                    callTimeoutMs);
            },
            callTimeoutMs);
    }

    // Declaration order here fixes initialisation order; see the constructor.
    QDBusConnection system_;
    QDBusConnection session_;
    LinuxClock clock_;
    LinuxPowerManagement power_;
    DesktopAwakeHolders holders_;
    LogindLidControl lid_;
    std::unique_ptr<DesktopScreenLock> desktopLock_;
    std::unique_ptr<WaylandIdleClock> idle_;
    // Set once the desktop lock probe has lowered pending_, so later availability changes are
    // ignored.
    bool desktopLockSettled_ = false;
    // The test assertion's id, released in readBack after the holders are listed.
    PowerManagement::AssertionID assertion_ = 0;
    QString lidHolder_;
    QString logindAction_;
    // lidListed_ and logindAnswered_ are the two halves lidResult waits for.
    bool lidListed_ = false;
    bool logindAnswered_ = false;
    QEventLoop *loop_ = nullptr;
    int pending_ = 0;
};

} // namespace

QList<Check> examine()
{
    const QDBusConnection system = QDBusConnection::systemBus();
    const QDBusConnection session = QDBusConnection::sessionBus();
    Display display;
    // Wayland is assumed from either a compositor socket name or the session type. X11 is whatever
    // X server accepts a connection, so both can be true.
    display.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                      || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    X11Connection x11;
    display.x11 = x11.isOpen();
    // The program counts as running when its control service name is owned on the session bus; the
    // shortcut check reads this.
    const bool programRuns = hasName(session, DBusControlService::serviceName);
    // The lock's route, chosen as the program chooses it.
    const LockRoute::OwnCover ownCover = LockRoute::ownCover();
    // The program can draw its own cover when the compositor offers a session lock or the X11
    // cover is possible; absence is empty in those cases.
    const bool canCover = ownCover == LockRoute::OwnCover::compositor || X11LockGuardCover::platformCanCover();
    const std::optional<ScreenLock::CoverAbsence> absence = LockRoute::absence(ownCover, canCover, false);

    // The Examination, loop and clock are all locals, living until the report is assembled.
    Examination examination(system, session);
    QEventLoop loop;
    SystemClock clock;
    // Quits the loop after totalSeconds even if some check never answers, so the doctor always
    // ends.
    const auto deadline = clock.singleShot(totalSeconds, &loop, [&loop] { loop.quit(); });
    // The idle time's source, chosen as the program chooses it.
    if (GraphicalSession::isWaylandSession() && !GraphicalSession::desktopIs(QStringLiteral("GNOME")))
        examination.watchIdle();
    // The desktop's lock is probed only when the program cannot draw its own cover.
    examination.start(loop, absence.has_value());
    if (examination.waiting())
        loop.exec();

    // Returns the stored result or a not-ok "no-answer" Check titled through waitedTitle.
    const auto waited = [&](const char *id) {
        const QString key = QString::fromLatin1(id);
        return examination.results_.value(
            key, Check{id, "no-answer", false, tr("%1: no answer in time").arg(waitedTitle(key)),
                       tr("A service on the system bus did not answer; run the doctor again.")});
    };
    // The report order is fixed here. Each id is distinct, so none is overwritten in the JSON
    // object.
    return {
        sessionCheck(display),
        desktopCheck(),
        inhibitorsCheck(system, session),
        waited("readBack"),
        waited("lid"),
        waited("polkit"),
        trayCheck(session, x11.get()),
        lockRouteCheck(ownCover, absence, examination.desktopLock()),
        examination.idleLockCheck(),
        shortcutsCheck(display, session, programRuns),
        waited("fingerprint"),
    };
}

// Each check is one line prefixed "ok  " or "!!  ". A fix follows on its own line after an arrow,
// and newlines inside a fix, such as the two config lines, are indented six spaces to sit under
// the arrow's text.
QString plainReport(const QList<Check> &checks)
{
    QStringList lines;
    for (const Check &c : checks) {
        lines << (c.ok ? QStringLiteral("ok  ") : QStringLiteral("!!  ")) + c.text;
        if (!c.fix.isEmpty())
            lines << QStringLiteral("    → ") + QString(c.fix).replace(u'\n', QStringLiteral("\n      "));
    }
    return lines.join(u'\n');
}

// A single object keyed by check id, each holding value, ok, text and fix; an absent fix appears
// as an empty string.
QString jsonReport(const QList<Check> &checks)
{
    QJsonObject report;
    for (const Check &c : checks)
        report.insert(c.id, QJsonObject{{QStringLiteral("value"), c.value},
                                        {QStringLiteral("ok"), c.ok},
                                        {QStringLiteral("text"), c.text},
                                        {QStringLiteral("fix"), c.fix}});
    // Trimmed so that run's own trailing newline is the only one.
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)).trimmed();
}

// Accepts no arguments or exactly "--json"; anything else prints a message to stderr and returns
// 2. The exit status is 0 whatever the checks found.
int run(const QStringList &args)
{
    const bool json = args == QStringList{QStringLiteral("--json")};
    if (!args.isEmpty() && !json) {
        std::fputs(qPrintable(QStringLiteral("quillmoth: ") + tr("doctor takes only --json") + u'\n'), stderr);
        return 2;
    }
    // The report says what the checks found; what they log on the way is for the program's log.
    QLoggingCategory::setFilterRules(QStringLiteral("com.tarnwick.quillmoth.*.info=false"));
    const QList<Check> checks = examine();
    std::fputs(qPrintable((json ? jsonReport(checks) : plainReport(checks)) + u'\n'), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace Doctor
