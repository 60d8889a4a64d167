/*
 * Runs LinuxPowerManagement against D-Bus mocks on private test buses. Each assertion takes one
 * logind "idle" block lock and, beside it, at most one desktop inhibition, chosen among
 * gnome-session, the PowerManagement/ScreenSaver pair and the xdg portal. A refused or silent
 * route falls through to the next, and release hands everything back. The test class starts the
 * buses and a shared logind mock once, builds desktop mocks per test through its private helpers,
 * and reads back what they hold; Taker wraps createAssertion and waits for its answer. The same
 * executable also serves as a child process that holds an assertion until it is killed.
 */
#include "Engine/SleepManager.h"
#include "FakeLidControl.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "TestBuses.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {
// logind's bus name, object and manager interface, used both to reach the mock and to listen for
// its signals.
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
// The reason text given with every assertion, checked back as the logind inhibitor's "why" and the
// gnome-session reason.
const QString name = QStringLiteral("Keeping the computer awake on request");

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
// The application id that gnome-session's Inhibit and the portal's Register are expected to
// receive.
const QString appId = QStringLiteral("com.tarnwick.quillmoth");
const QString gnome = QStringLiteral("org.gnome.SessionManager");
const QString gnomePath = QStringLiteral("/org/gnome/SessionManager");
// The PowerManagement and ScreenSaver services share one cookie-based Inhibit/UnInhibit shape,
// built by startCookieService.
const QString pm = QStringLiteral("org.freedesktop.PowerManagement");
const QString pmPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString pmIface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString ss = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ssPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Takes one assertion and waits until it settles.
struct Taker
{
    // Held by reference, so the PowerManagement must outlive the Taker.
    PowerManagement &power;
    // Empty until the assertion's callback runs, then the ok value it reported.
    std::optional<bool> held;
    // The id createAssertion returned, needed later for releaseAssertion.
    PowerManagement::AssertionID id = 0;
    explicit Taker(PowerManagement &p) : power(p) {}
    void start(AssertionType type)
    {
        // Cleared first so wait() sees this call's answer and not one left from an earlier start.
        held.reset();
        // The callback's context is the power object itself, so the answer is tied to that
        // object's lifetime.
        id = power.createAssertion(type, name, &power, [this](PowerManagement::AssertionID, bool ok) { held = ok; });
    }
    bool wait()
    {
        // True once any answer, granted or refused, has come within waitUntil's time.
        return waitUntil([this] { return held.has_value(); });
    }
    bool take(AssertionType type)
    {
        start(type);
        return wait();
    }
};
} // namespace

// buses_ and logind_ are shared by every test; logindRefusesNothingStaysHeld swaps the logind mock
// out and must put a fresh one back for later tests.
class LinuxPowerManagementTest : public QObject
{
    Q_OBJECT
public slots:
    // Counts logind's PrepareForSleep signals as they reach this connection.
    void sawPrepareForSleep(bool) { ++prepareForSleepSeen_; }

private slots:
    void initTestCase()
    {
        // The buses and logind mock are started once for the whole run, not per test.
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }

    // The desktop route taken beside the logind lock, by which services run, and whether the
    // program runs in a sandbox; everything is handed back on release.
    void routes_data()
    {
        // Which desktop services to start, whether the program is told it is sandboxed, and the
        // desktopRoute expected afterwards (empty for none).
        QTest::addColumn<QStringList>("services");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("route");
        const QString none;
        QTest::newRow("nothing") << QStringList{} << false << none;
        QTest::newRow("gnome-session") << QStringList{gnome} << false << gnome;
        QTest::newRow("gnome-session before the portal") << QStringList{gnome, portal} << false << gnome;
        QTest::newRow("KDE or Xfce") << QStringList{pm, ss} << false << pm;
        // Not sandboxed, so the portal expects Register before Inhibit.
        QTest::newRow("only the portal: registered first") << QStringList{portal} << false << portalInhibit;
        // With gnome-session also running, the sandbox flag alone is what puts the portal ahead of
        // it.
        QTest::newRow("sandboxed: the portal first") << QStringList{gnome, portal} << true << portalInhibit;
    }
    void routes()
    {
        QFETCH(QStringList, services);
        QFETCH(bool, sandboxed);
        QFETCH(QString, route);
        std::map<QString, std::unique_ptr<DBusMock>> mocks;
        for (const QString &service : services) {
            // The portal mock is built to answer 0, a grant, on its request.
            mocks[service] = service == gnome    ? startGnome()
                             : service == portal ? startPortal(0)
                                                 : startCookieService(service);
            QVERIFY(mocks[service]);
        }
        // Each row is run for both assertion kinds; the calls are cleared so each round counts
        // only its own.
        for (bool display : {false, true}) {
            for (const auto &[service, mock] : mocks)
                mock->clearCalls();
            ManualClock clock;
            // A new object each round, so the route is chosen afresh.
            LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {.sandboxed = sandboxed});
            QSignalSpy routeChanged(&power, &LinuxPowerManagement::desktopRouteChanged);
            Taker taker(power);
            QVERIFY(taker.take(display ? AssertionType::preventUserIdleDisplaySleep
                                       : AssertionType::preventUserIdleSystemSleep));
            QCOMPARE(taker.held, std::optional<bool>(true));
            QCOMPARE(power.desktopRoute(), route);
            // desktopRouteChanged fires once when a route is taken and not at all when none is.
            QCOMPARE(routeChanged.count(), route.isEmpty() ? 0 : 1);
            QCOMPARE(power.desktopCaveat(), QString());

            // Whatever the desktop route, logind gets exactly one "idle" block lock.
            const auto held = logindInhibitors(*logind_);
            QCOMPARE(held.size(), 1);
            QCOMPARE(held[0].what, QStringLiteral("idle"));
            QCOMPARE(held[0].who, QStringLiteral("Quillmoth"));
            QCOMPARE(held[0].why, name);
            QCOMPARE(held[0].mode, QStringLiteral("block"));

            // Only the chosen route was asked.
            for (const auto &[service, mock] : mocks) {
                // The pm route also uses ScreenSaver, and the portal route is named by its
                // interface while its mock is keyed by service name.
                const bool chosen =
                    service == route || (route == pm && service == ss) || (route == portalInhibit && service == portal);
                if (!chosen)
                    QVERIFY2(mock->calledMethods().isEmpty(), qPrintable(service));
            }
            // Inhibit flags: 4 inhibits suspend, 8 inhibits idle, so the display kind asks for
            // both (12) and the system kind for suspend alone.
            const uint flags = display ? 12 : 4;
            if (route == gnome) {
                const auto calls = mocks[gnome]->callsOf(QStringLiteral("Inhibit"));
                QCOMPARE(calls.size(), 1);
                // gnome-session's Inhibit takes (app id, toplevel id, reason, flags), hence
                // indices 2 and 3.
                QCOMPARE(calls[0].value(2).toString(), name);
                QCOMPARE(calls[0].value(3).toUInt(), flags);
                QCOMPARE(gnomeInhibitorApps(*mocks[gnome]), QStringList{appId});
            } else if (route == pm) {
                QCOMPARE(mocks[pm]->callsOf(QStringLiteral("Inhibit")).size(), 1);
                // ScreenSaver is asked only when the display must stay on.
                QCOMPARE(mocks[ss]->callsOf(QStringLiteral("Inhibit")).size(), display ? 1 : 0);
            } else if (route == portalInhibit) {
                // A sandboxed program skips Register.
                const QStringList expected = sandboxed ? QStringList{"Inhibit"} : QStringList{"Register", "Inhibit"};
                QCOMPARE(mocks[portal]->calledMethods(), expected);
                if (!sandboxed)
                    QCOMPARE(mocks[portal]->callsOf(QStringLiteral("Register"))[0].value(0).toString(), appId);
                // The portal's Inhibit takes (window, flags, options), so the flags are at index
                // 1.
                QCOMPARE(mocks[portal]->callsOf(QStringLiteral("Inhibit"))[0].value(1).toUInt(), flags);
            }

            power.releaseAssertion(taker.id);
            QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
            if (route == gnome) {
                QVERIFY(waitUntil([&] { return gnomeInhibitorApps(*mocks[gnome]).isEmpty(); }));
            } else if (route == pm) {
                QVERIFY(waitUntil([&] { return mocks[pm]->callsOf(QStringLiteral("UnInhibit")).size() == 1; }));
                QVERIFY(waitUntil(
                    [&] { return mocks[ss]->callsOf(QStringLiteral("UnInhibit")).size() == (display ? 1 : 0); }));
                // UnInhibit is handed the cookie 7 the mock gave out.
                QCOMPARE(mocks[pm]->callsOf(QStringLiteral("UnInhibit"))[0].value(0).toUInt(), 7u);
            } else if (route == portalInhibit) {
                // The portal inhibition ends by Close on the request object, found from the handle
                // token of the last Inhibit.
                QVERIFY(waitUntil(
                    [&] { return mocks[portal]->calledMethods(requestOf(*mocks[portal])).contains("Close"); }));
            }
        }
    }

    // A desktop route that is refused, declines or stays silent is handed back and the next
    // one tried; when none is left, the logind lock holds alone and the assertion still holds.
    void refusedRoutesFallThrough_data()
    {
        // How the first route fails, whether another route is running after it, and the route
        // expected to end up held.
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("withNext");
        QTest::addColumn<QString>("route");
        QTest::newRow("gnome-session refuses, alone") << QStringLiteral("gnome refuses") << false << QString();
        QTest::newRow("gnome-session refuses, then KDE") << QStringLiteral("gnome refuses") << true << pm;
        QTest::newRow("portal answers 2, alone") << QStringLiteral("portal 2") << false << QString();
        QTest::newRow("portal answers 2, then gnome") << QStringLiteral("portal 2") << true << gnome;
        QTest::newRow("portal silent, then gnome") << QStringLiteral("portal silent") << true << gnome;
    }
    void refusedRoutesFallThrough()
    {
        QFETCH(QString, first);
        QFETCH(bool, withNext);
        QFETCH(QString, route);
        // Portal cases run sandboxed, so the portal is the route tried first.
        const bool portalFirst = first.startsWith(QLatin1String("portal"));
        std::unique_ptr<DBusMock> refusing;
        if (portalFirst) {
            // 2 makes the portal decline on its request; -1 makes it never answer.
            refusing = startPortal(first == QLatin1String("portal 2") ? 2 : -1);
        } else {
            // A gnome-session whose Inhibit always raises GeneralError.
            refusing = buses_->startObject(false, gnome, gnomePath, gnome);
            refusing->addMethod(gnome, QStringLiteral("Inhibit"), QStringLiteral("susu"), QStringLiteral("u"),
                                QStringLiteral("raise dbus.exceptions.DBusException('no', "
                                               "name='org.gnome.SessionManager.GeneralError')"));
        }
        QVERIFY(refusing);
        std::vector<std::unique_ptr<DBusMock>> next;
        // The next route is started only for rows that expect one.
        if (withNext && route == gnome)
            next.push_back(startGnome());
        if (withNext && route == pm) {
            next.push_back(startCookieService(pm));
            next.push_back(startCookieService(ss));
        }

        ManualClock clock;
        // In a sandbox, so the portal comes first; in a Wayland session without a compositor
        // to tell, so a logind lock alone is reported as a caveat.
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(),
                                   {.waylandSession = true, .sandboxed = portalFirst});
        Taker taker(power);
        taker.start(AssertionType::preventUserIdleDisplaySleep);
        // The assertion must not settle while the manual clock stands still; only advancing it by
        // 10 lets the silent portal be given up.
        if (first == QLatin1String("portal silent")) {
            QVERIFY(waitUntil([&] { return refusing->calledMethods().contains("Inhibit"); }));
            QVERIFY(!waitUntil([&] { return taker.held.has_value(); }, 300));
            clock.advance(10);
        }
        QVERIFY(taker.wait());
        QCOMPARE(taker.held, std::optional<bool>(true));
        // The logind lock is held in every row, with or without a desktop route.
        QCOMPARE(quillmothInhibitors(*logind_, QStringLiteral("idle")), 1);
        QCOMPARE(power.desktopRoute(), route);
        // The caveat is reported exactly when no desktop route holds.
        QCOMPARE(power.desktopCaveat().isEmpty(), !route.isEmpty());
        if (first == QLatin1String("portal silent")) // a late grant could still come: the request is closed
            QVERIFY(waitUntil([&] { return refusing->calledMethods(requestOf(*refusing)).contains("Close"); }));
        // next[0] is the gnome-session mock only in rows whose route is gnome.
        if (route == gnome)
            QCOMPARE(gnomeInhibitorApps(*next[0]), QStringList{appId});

        power.releaseAssertion(taker.id);
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        if (route == gnome)
            QVERIFY(waitUntil([&] { return gnomeInhibitorApps(*next[0]).isEmpty(); }));
        // next[1] is the ScreenSaver mock in pm rows, and the display kind means it was asked too.
        if (route == pm)
            QVERIFY(waitUntil([&] { return next[1]->callsOf(QStringLiteral("UnInhibit")).size() == 1; }));
    }

    void logindRefusesNothingStaysHeld()
    {
        // A logind whose Inhibit says no (as polkit would).
        logind_.reset();
        // The old name must be gone before the refusing logind can claim it.
        QVERIFY(TestBuses::waitForName(buses_->system(), login1, false));
        auto refusing = buses_->startObject(true, login1, login1Path, manager);
        QVERIFY(refusing);
        refusing->addMethod(
            manager, QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"),
            QStringLiteral(
                "raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.AccessDenied')"));
        // gnome-session still grants, so this checks that its grant is undone when logind refuses.
        auto gnomeMock = startGnome();

        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {});
        Taker taker(power);
        QVERIFY(taker.take(AssertionType::preventUserIdleDisplaySleep));
        // Without the logind lock the assertion counts as refused, even though the desktop
        // granted.
        QCOMPARE(taker.held, std::optional<bool>(false));
        // What the desktop granted was handed back.
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Uninhibit")).size() == 1; }));

        // Through the session: the status says so, and the session runs on.
        MemorySettingsStore store;
        Prefs::registerIn(store);
        // Turned off so the session relies on the power assertion alone, not the lid.
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        SleepManager sleep(lid, store, power, clock);
        sleep.activate(600);
        QVERIFY(waitUntil([&] { return sleep.assertionFailed(); }));
        QVERIFY(sleep.isActive());
        // The session runs on with no assertion id once the assertion failed.
        QCOMPARE(sleep.assertionID(), 0u);

        // Puts a working logind back for the tests after this one, again waiting for the name to
        // be free.
        refusing.reset();
        QVERIFY(TestBuses::waitForName(buses_->system(), login1, false));
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }

    // Released before it settles: nothing stays taken, whichever replies were still under way,
    // and no answer comes.
    void releasedBeforeItSettles()
    {
        auto gnomeMock = startGnome();
        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {});
        bool called = false;
        const auto id = power.createAssertion(AssertionType::preventUserIdleSystemSleep, name, &power,
                                              [&](PowerManagement::AssertionID, bool) { called = true; });
        // Released at once, before any reply has come back.
        power.releaseAssertion(id);
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        // Equal Inhibit and Uninhibit counts mean any inhibition that did land was handed back.
        QVERIFY(waitUntil([&] {
            return gnomeInhibitorApps(*gnomeMock).isEmpty()
                   && gnomeMock->callsOf(QStringLiteral("Inhibit")).size()
                          == gnomeMock->callsOf(QStringLiteral("Uninhibit")).size();
        }));
        // A released assertion never reports its result.
        QVERIFY(!called);
    }

    // Switching "keep display on" in a session: the new locks are in place before the old go.
    void kindSwitchThroughTheSession()
    {
        auto gnomeMock = startGnome();
        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {});
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        SleepManager sleep(lid, store, power, clock);
        sleep.activate(600);
        // Both locks of the active session are in place before the switch.
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Inhibit")).size() == 1; }));
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).size() == 1; }));
        // Cleared so only the calls made by the switch are counted.
        gnomeMock->clearCalls();

        store.setBool(Prefs::keepDisplayOn, false); // the session follows the option by itself
        QVERIFY(waitUntil([&] { return gnomeMock->calledMethods().size() == 2; }));
        // Inhibit comes before Uninhibit, so there is no moment without a desktop lock.
        QCOMPARE(gnomeMock->calledMethods(), (QStringList{"Inhibit", "Uninhibit"}));
        // The new lock is the system kind only: flags 4.
        QCOMPARE(gnomeMock->callsOf(QStringLiteral("Inhibit"))[0].value(3).toUInt(), 4u);
        // Still one logind lock after the swap.
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).size() == 1; }));
        QVERIFY(!sleep.assertionFailed());

        sleep.deactivate(SleepManager::EndReason::user());
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        // Two Uninhibits since the clear: one from the switch, one from deactivate.
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Uninhibit")).size() == 2; }));
    }

    void wakeComesFromPrepareForSleep()
    {
        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {});
        QSignalSpy woke(&power, &PowerManagement::systemDidWake);
        // A second listener on the same connection: once it has seen both signals, so has the
        // power management, which then must have counted only the second as a wake.
        prepareForSleepSeen_ = 0;
        QVERIFY(buses_->system().connect(login1, login1Path, manager, QStringLiteral("PrepareForSleep"), this,
                                         SLOT(sawPrepareForSleep(bool))));
        // true announces going to sleep, false the return from it; only the false one should count
        // as a wake.
        logind_->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {true});
        logind_->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {false});
        QVERIFY(waitUntil([&] { return prepareForSleepSeen_ == 2; }));
        // Exactly one wake for the pair of signals.
        QCOMPARE(woke.count(), 1);
        buses_->system().disconnect(login1, login1Path, manager, QStringLiteral("PrepareForSleep"), this,
                                    SLOT(sawPrepareForSleep(bool)));
    }

    // A process killed with SIGKILL holds nothing afterwards.
    void nothingLeftAfterSigkill()
    {
        QProcess child;
        child.setProcessEnvironment(buses_->environment());
        // Re-runs this executable in child mode, on the same test buses through the environment.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-assertion")});
        QVERIFY(child.waitForStarted());
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).size() == 1; }));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        // The child's lock is gone once the process is dead, though it never released it.
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
    }

private:
    // gnome-session: refuses an empty application id, as the real one does; lists what it
    // holds as Inhibitor objects (GetInhibitors, AppId). Cookies count from 42.
    std::unique_ptr<DBusMock> startGnome()
    {
        auto m = buses_->startObject(false, gnome, gnomePath, gnome);
        // A null mock is handed back so the caller's QVERIFY fails.
        if (!m)
            return m;
        // Each Inhibit makes an Inhibitor object named by its cookie (42, 43, …) carrying the
        // caller's AppId and returns the cookie; an empty app id raises instead.
        m->addMethod(gnome, QStringLiteral("Inhibit"), QStringLiteral("susu"), QStringLiteral("u"),
                     QStringLiteral("if not args[0]: raise dbus.exceptions.DBusException("
                                    "'Application ID not specified', name='org.gnome.SessionManager.GeneralError')\n"
                                    "self.cookie = getattr(self, 'cookie', 41) + 1\n"
                                    "self.AddObject('/org/gnome/SessionManager/Inhibitor%d' % self.cookie, "
                                    "'org.gnome.SessionManager.Inhibitor', {'AppId': args[0]}, [])\n"
                                    "ret = self.cookie"));
        // Uninhibit removes the object whose cookie it is given.
        m->addMethod(gnome, QStringLiteral("Uninhibit"), QStringLiteral("u"), QString(),
                     QStringLiteral("self.RemoveObject('/org/gnome/SessionManager/Inhibitor%d' % args[0])"));
        m->addMethod(
            gnome, QStringLiteral("GetInhibitors"), QString(), QStringLiteral("ao"),
            QStringLiteral("ret = [p for p in objects if p.startswith('/org/gnome/SessionManager/Inhibitor')]"));
        return m;
    }
    // Lists the AppId of every Inhibitor object the gnome-session mock holds, reading each through
    // the Properties interface.
    QStringList gnomeInhibitorApps(DBusMock &m)
    {
        QStringList apps;
        const QDBusMessage reply = m.call(gnome, QStringLiteral("GetInhibitors"));
        if (reply.arguments().isEmpty())
            return {QStringLiteral("no answer")};
        const QDBusArgument paths = reply.arguments().constFirst().value<QDBusArgument>();
        paths.beginArray();
        while (!paths.atEnd()) {
            QDBusObjectPath path;
            paths >> path;
            QDBusMessage get = QDBusMessage::createMethodCall(
                gnome, path.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.gnome.SessionManager.Inhibitor") << QStringLiteral("AppId");
            apps << buses_->session().call(get).arguments().value(0).value<QDBusVariant>().variant().toString();
        }
        paths.endArray();
        return apps;
    }
    // The request object the mock portal made for our latest Inhibit: named by its handle token.
    static QString requestOf(DBusMock &portal)
    {
        const QList<QVariantList> calls = portal.callsOf(QStringLiteral("Inhibit"));
        // Options are the third Inhibit argument; with no call yet, the token is empty and the
        // path ends in the slash.
        const QVariant options = calls.isEmpty() ? QVariant() : calls.constLast().value(2);
        return QStringLiteral("/org/freedesktop/portal/desktop/request/1/")
               + qdbus_cast<QVariantMap>(options).value(QStringLiteral("handle_token")).toString();
    }
    // The portal: each Inhibit hands out a request object whose Close ends the inhibition, and
    // answers `response` on it a moment after the reply (-1: never). It also takes Register.
    std::unique_ptr<DBusMock> startPortal(int response)
    {
        auto m = buses_->startObject(false, portal, portalPath, portalInhibit);
        if (!m)
            return m;
        // The request object is made once per token and its recorded calls cleared on each
        // Inhibit, so a Close seen on it belongs to the latest request.
        QString code = QStringLiteral(
            "p = '/org/freedesktop/portal/desktop/request/1/' + args[2]['handle_token']\n"
            "if p not in objects: self.AddObject(p, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])\n"
            "objects[p].ClearCalls()\n");
        // The response is sent 20 ms after the call; the lambda's result is falsy, so GLib runs it
        // only once.
        if (response >= 0)
            code += QStringLiteral("from gi.repository import GLib\n"
                                   "GLib.timeout_add(20, lambda p=p: objects[p].EmitSignal("
                                   "'org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
                                   "[dbus.UInt32(%1), dbus.Dictionary({}, signature='sv')]) and False)\n")
                        .arg(response);
        code += QStringLiteral("ret = p");
        m->addMethod(portalInhibit, QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"), QStringLiteral("o"), code);
        // Register is accepted and does nothing.
        m->addMethod(QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"),
                     QStringLiteral("sa{sv}"), QString(), QString());
        return m;
    }
    // org.freedesktop.PowerManagement or org.freedesktop.ScreenSaver: cookie 7.
    std::unique_ptr<DBusMock> startCookieService(const QString &service)
    {
        // The service name picks the object path and interface of the matching pair member.
        const QString path = service == pm ? pmPath : ssPath;
        const QString iface = service == pm ? pmIface : ss;
        auto m = buses_->startObject(false, service, path, iface);
        if (m) {
            // Every Inhibit answers the same cookie, 7.
            m->addMethod(iface, QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                         QStringLiteral("ret = 7"));
            m->addMethod(iface, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString());
        }
        return m;
    }

    // Declared before logind_, so the logind mock is destroyed before the buses it runs on.
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    // Bumped by sawPrepareForSleep; wakeComesFromPrepareForSleep resets it.
    int prepareForSleepSeen_ = 0;
};

// As a child: take a display assertion on the buses of the environment and wait to be killed.
static int holdAssertion(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ManualClock clock;
    // Uses the buses named in the environment the parent set, not the test object's connections.
    LinuxPowerManagement power(clock, QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    // The answer is ignored; the child only has to hold the lock until it is killed.
    power.createAssertion(AssertionType::preventUserIdleDisplaySleep, name, &power,
                          [](PowerManagement::AssertionID, bool) {});
    return app.exec();
}

int main(int argc, char **argv)
{
    // Child mode is picked before QTest sees the arguments, so the flag never reaches the test
    // runner.
    if (argc > 1 && qstrcmp(argv[1], "--hold-assertion") == 0)
        return holdAssertion(argc, argv);
    QCoreApplication app(argc, argv);
    LinuxPowerManagementTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_linuxpowermanagement.moc"
