#include "Doctor.h"

#include "Engine/AwakeHolders.h"
#include "Engine/Clock.h"
#include "Lock/HotKeys.h"
#include "Platform/Linux/DBusCall.h"
#include "Platform/Linux/DBusControlService.h"
#include "Platform/Linux/Holders/DesktopAwakeHolders.h"
#include "Platform/Linux/Lid/LogindLidControl.h"
#include "Platform/Linux/LinuxClock.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "Platform/Linux/UserAccount.h"
#include "Platform/Linux/X11/X11Connection.h"
#include "Platform/Linux/X11/X11HotKeys.h"
#include "Platform/Linux/X11/X11SystemTray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace Doctor {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("Doctor", text); }

// How long the whole examination may take, in seconds; a check that has not answered by then
// is reported as such.
constexpr double totalSeconds = 4.0;
constexpr int callTimeoutMs = 1500;

const QString testReason = QStringLiteral("Quillmoth doctor: checking that the inhibitor is seen");

// The titles of the checks that wait for the system bus.
QString waitedTitle(const QString &id)
{
    if (id == u"readBack")
        return tr("Test inhibitor");
    if (id == u"lid")
        return tr("Lid");
    if (id == u"polkit")
        return tr("Polkit rule");
    return tr("Fingerprint");
}

bool hasName(const QDBusConnection &bus, const QString &name)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
}

struct Display
{
    bool wayland = false;
    bool x11 = false; // an X server accepts our connection
};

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

// Where a lock screen comes from on this desktop: the X11 cover on an X11 session, nothing of
// Quillmoth's own elsewhere. This mirrors the choice the program makes at launch; point it at
// that choice when it can be asked directly.
Check lockRouteCheck(const Display &d)
{
    if (d.x11 && !d.wayland)
        return {"lock", "x11-cover", true, tr("Lock screen: drawn by Quillmoth over every display (X11)"), {}};
    return {"lock", "none", false, tr("Lock screen: Quillmoth cannot draw one in this session"),
            tr("Lock with your desktop's own lock screen (loginctl lock-session).")};
}

Check shortcutsCheck(const Display &d, bool programRuns)
{
    if (!d.x11 || d.wayland)
        return {"shortcuts", "unavailable", false, tr("Shortcuts: global shortcuts need an X11 session here"),
                tr("Use the tray menu, or bind 'quillmoth toggle' and 'quillmoth lock' in your desktop's keyboard "
                   "settings.")};
    X11HotKeys keys;
    bool free = keys.connected();
    for (const HotKey key : allHotKeys) {
        if (!free || !keys.registerKey(key))
            free = false;
        keys.unregisterKey(key);
    }
    if (programRuns && !free)
        return {"shortcuts", "registered", true, tr("Shortcuts: registered (held by the running Quillmoth)"), {}};
    if (programRuns)
        return {"shortcuts", "off", true, tr("Shortcuts: the running Quillmoth holds none"),
                tr("Turn on Keyboard Shortcuts in the tray menu to use them.")};
    if (free)
        return {"shortcuts", "available", true, tr("Shortcuts: free for Quillmoth to register"), {}};
    return {"shortcuts", "taken", false, tr("Shortcuts: another program holds Quillmoth's key combinations"),
            tr("Free Ctrl+Alt+Super+K and Ctrl+Alt+Super+L in the program that holds them.")};
}

// The checks that wait for answers: the test inhibitor and the lists, the lid, the polkit
// rule, the fingerprint reader.
class Examination : public QObject
{
public:
    Examination(QDBusConnection system, QDBusConnection session)
        : system_(std::move(system)), session_(std::move(session)), power_(clock_, system_, session_),
          holders_(system_, session_, QCoreApplication::applicationPid()), lid_(system_)
    {}

    void start(QEventLoop &loop)
    {
        loop_ = &loop;
        if (!system_.isConnected()) {
            // Nothing on the system bus can answer: say so at once rather than wait.
            for (const char *id : {"readBack", "lid", "polkit", "fingerprint"})
                results_.insert(QString::fromLatin1(id),
                                {id, "no-system-bus", false,
                                 tr("%1: no system bus").arg(waitedTitle(QString::fromLatin1(id))),
                                 tr("Quillmoth needs the system D-Bus with systemd-logind.")});
            return;
        }
        pending_ = 4;
        const auto id = power_.createAssertion(AssertionType::preventUserIdleSystemSleep, testReason, this,
                                               [this](PowerManagement::AssertionID, bool held) { readBack(held); });
        assertion_ = id;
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

    bool waiting() const { return pending_ > 0; }

    QMap<QString, Check> results_;

private:
    void finishOne()
    {
        if (--pending_ == 0 && loop_)
            loop_->quit();
    }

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

    void inhibitorResult(bool held, int sources)
    {
        const bool desktopList = hasName(session_, QStringLiteral("org.gnome.SessionManager"))
                                 || hasName(session_, QStringLiteral("org.kde.Solid.PowerManagement"));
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
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("HandleLidSwitch");
        asyncCall(
            system_, get, this,
            [this](const QDBusMessage &reply) {
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
                    logindAction_ = reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
                logindAnswered_ = true;
                lidResult();
                finishOne();
            },
            callTimeoutMs);
    }

    void lidResult()
    {
        if (!lidListed_ || !logindAnswered_)
            return;
        Check c{"lid", lidHolder_, true, {}, {}};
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
                    return finishOne();
                }
                const auto device = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
                const auto account = UserAccount::current();
                QDBusMessage list = QDBusMessage::createMethodCall(service, device.path(),
                                                                   QStringLiteral("net.reactivated.Fprint.Device"),
                                                                   QStringLiteral("ListEnrolledFingers"));
                list << (account ? QString::fromUtf8(account->loginName) : QString());
                asyncCall(
                    system_, list, this,
                    [this](const QDBusMessage &fingers) {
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

    QDBusConnection system_;
    QDBusConnection session_;
    LinuxClock clock_;
    LinuxPowerManagement power_;
    DesktopAwakeHolders holders_;
    LogindLidControl lid_;
    PowerManagement::AssertionID assertion_ = 0;
    QString lidHolder_;
    QString logindAction_;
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
    display.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                      || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    X11Connection x11;
    display.x11 = x11.isOpen();
    const bool programRuns = hasName(session, DBusControlService::serviceName);

    Examination examination(system, session);
    QEventLoop loop;
    SystemClock clock;
    const auto deadline = clock.singleShot(totalSeconds, &loop, [&loop] { loop.quit(); });
    examination.start(loop);
    if (examination.waiting())
        loop.exec();

    const auto waited = [&](const char *id) {
        const QString key = QString::fromLatin1(id);
        return examination.results_.value(
            key, Check{id, "no-answer", false, tr("%1: no answer in time").arg(waitedTitle(key)),
                       tr("A service on the system bus did not answer; run the doctor again.")});
    };
    return {
        sessionCheck(display),
        desktopCheck(),
        inhibitorsCheck(system, session),
        waited("readBack"),
        waited("lid"),
        waited("polkit"),
        trayCheck(session, x11.get()),
        lockRouteCheck(display),
        shortcutsCheck(display, programRuns),
        waited("fingerprint"),
    };
}

QString plainReport(const QList<Check> &checks)
{
    QStringList lines;
    for (const Check &c : checks) {
        lines << (c.ok ? QStringLiteral("ok  ") : QStringLiteral("!!  ")) + c.text;
        if (!c.fix.isEmpty())
            lines << QStringLiteral("    → ") + c.fix;
    }
    return lines.join(u'\n');
}

QString jsonReport(const QList<Check> &checks)
{
    QJsonObject report;
    for (const Check &c : checks)
        report.insert(c.id, QJsonObject{{QStringLiteral("value"), c.value},
                                        {QStringLiteral("ok"), c.ok},
                                        {QStringLiteral("text"), c.text},
                                        {QStringLiteral("fix"), c.fix}});
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)).trimmed();
}

int run(const QStringList &args)
{
    const bool json = args == QStringList{QStringLiteral("--json")};
    if (!args.isEmpty() && !json) {
        std::fputs(qPrintable(QStringLiteral("quillmoth: ") + tr("doctor takes only --json") + u'\n'), stderr);
        return 2;
    }
    const QList<Check> checks = examine();
    std::fputs(qPrintable((json ? jsonReport(checks) : plainReport(checks)) + u'\n'), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace Doctor
