// The idle time in a Wayland session, from a real compositor's idle notifications: sway (run as
// an unprivileged user when the test runs as root, since sway refuses root) with no input
// devices, and wtype's virtual keyboard as the user's input. And on GNOME, from the shell's idle
// monitor (a dbusmock stand-in on a private bus, and the real shell with gnome-session).
#include "DesktopTools.h"
#include "Engine/Clock.h"
#include "HeadlessCompositor.h"
#include "ManualClock.h"
#include "Platform/Linux/Desktop/MutterIdleClock.h"
#include "Platform/Linux/Wayland/WaylandIdleClock.h"
#include "Platform/Linux/Wayland/WaylandIdleInhibitor.h"
#include "TestBuses.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class WaylandIdleTest : public QObject
{
    Q_OBJECT
    // sway, or labwc when QUILLMOTH_COMPOSITOR says so (the Debian 13 lab runs both).
    HeadlessCompositor compositor_{qgetenv("QUILLMOTH_COMPOSITOR") == "labwc" ? HeadlessCompositor::Kind::labwc
                                                                              : HeadlessCompositor::Kind::sway};
    SystemClock clock_;

private slots:
    // GNOME: the monitor's idle time, asked for only while wanted; a wrong answer counts as
    // active.
    void gnomeIdleMonitor()
    {
        if (compositor_.kind() == HeadlessCompositor::Kind::labwc)
            QSKIP("runs beside sway");
        TestBuses buses;
        QVERIFY(buses.start());
        auto monitor = buses.startTemplate(
            TestBuses::templateFile(QStringLiteral("mutteridlemonitor")), false, MutterIdleClock::serviceName,
            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), {{QStringLiteral("idletime"), 120000}});
        QVERIFY(monitor);
        ManualClock clock;
        MutterIdleClock idle(clock, buses.session());
        QSignalSpy polled(&idle, &MutterIdleClock::polled);
        QCOMPARE(clock.pendingTimers(), 0);
        idle.setWanted(true);
        QVERIFY(polled.wait(5000));
        QCOMPARE(idle.secondsSinceLastInput(), 120.0);

        const auto answer = [&](const QString &signature, const QString &code) {
            monitor->addMethod(QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), {},
                               signature, code);
            clock.advance(MutterIdleClock::pollInterval + MutterIdleClock::pollTolerance);
            return polled.wait(5000);
        };
        QVERIFY(answer(QStringLiteral("t"), QStringLiteral("ret = dbus.UInt64(2500)")));
        QCOMPARE(idle.secondsSinceLastInput(), 2.5);
        QVERIFY(answer(QStringLiteral("s"), QStringLiteral("ret = 'soon'")));
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);

        idle.setWanted(false);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // The real GNOME Shell while gnome-session lists our idle inhibitor (a keep-awake session):
    // its idle watches stay silent then, but the idle time it reports keeps counting, and that
    // is what the idle lock reads. The shell's idle time grows in real time (a peer timing).
    void gnomeShellWhileInhibited()
    {
        if (compositor_.kind() == HeadlessCompositor::Kind::labwc)
            QSKIP("runs beside sway");
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-shell")).isEmpty()
            || !QFile::exists(QStringLiteral("/usr/libexec/gnome-session-binary")))
            QSKIP("GNOME Shell and gnome-session are not installed");
        TestBuses buses;
        QVERIFY(buses.start());
        auto logind = buses.startLogind();
        QVERIFY(logind);
        logind->control(QStringLiteral("AddSeat"), {QStringLiteral("seat0")});
        logind->control(QStringLiteral("AddUser"), {uint(getuid()), QStringLiteral("user"), true});
        logind->control(QStringLiteral("AddSession"),
                        {QStringLiteral("c1"), QStringLiteral("seat0"), uint(getuid()), QStringLiteral("user"), true});
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config/gnome-session/sessions")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("run")) && QDir(home.path()).mkpath(QStringLiteral("auto")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile session(home.filePath(QStringLiteral(".config/gnome-session/sessions/qm.session")));
        QVERIFY(session.open(QIODevice::WriteOnly));
        session.write("[GNOME Session]\nName=qm\nRequiredComponents=\n");
        session.close();
        QProcessEnvironment env = buses.environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("c1"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Peer gnomeSession, shell;
        for (Peer *peer : {&gnomeSession, &shell}) {
            peer->process.setProcessEnvironment(env);
            peer->process.setStandardOutputFile(QProcess::nullDevice());
            peer->process.setStandardErrorFile(QProcess::nullDevice());
        }
        // gnome-session 43 runs without systemd only when told to; 48 has no such option.
        const QString gnomeSessionBinary = QStringLiteral("/usr/libexec/gnome-session-binary");
        QStringList sessionArguments{QStringLiteral("--session=qm"), QStringLiteral("--disable-acceleration-check"),
                                     QStringLiteral("-a"), home.filePath(QStringLiteral("auto"))};
        if (runTool(env, gnomeSessionBinary, {QStringLiteral("--help")}).value_or(QByteArray()).contains("--builtin"))
            sessionArguments.prepend(QStringLiteral("--builtin"));
        gnomeSession.process.start(gnomeSessionBinary, sessionArguments);
        shell.process.start(QStringLiteral("gnome-shell"),
                            {QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
                             QStringLiteral("640x480"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                             QStringLiteral("--wayland-display"), QStringLiteral("qm-idle-gnome"),
                             QStringLiteral("--sm-disable")});
        const QString sessionManager = QStringLiteral("org.gnome.SessionManager");
        QVERIFY(TestBuses::waitForName(buses.session(), sessionManager, true, 60000));
        QVERIFY(TestBuses::waitForName(buses.session(), MutterIdleClock::serviceName, true, 60000));

        QDBusMessage inhibit = QDBusMessage::createMethodCall(
            sessionManager, QStringLiteral("/org/gnome/SessionManager"), sessionManager, QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("com.tarnwick.quillmoth") << 0u << QStringLiteral("test") << 8u;
        const QDBusMessage cookie = buses.session().call(inhibit);
        QCOMPARE(cookie.type(), QDBusMessage::ReplyMessage);

        ManualClock clock;
        MutterIdleClock idle(clock, buses.session());
        QSignalSpy polled(&idle, &MutterIdleClock::polled);
        idle.setWanted(true);
        QVERIFY(polled.wait(5000));
        const double first = idle.secondsSinceLastInput();
        QTest::qWait(2500);
        clock.advance(MutterIdleClock::pollInterval + MutterIdleClock::pollTolerance);
        QVERIFY(polled.wait(5000));
        QVERIFY2(idle.secondsSinceLastInput() >= first + 2, qPrintable(QString::number(idle.secondsSinceLastInput())));
    }

    void initTestCase()
    {
        const QString program =
            compositor_.kind() == HeadlessCompositor::Kind::labwc ? QStringLiteral("labwc") : QStringLiteral("sway");
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP("the compositor is not installed");
        QVERIFY(compositor_.start(1));
    }

    // Idle after the timeout, active again at the first key, exact from the timeout on.
    void idleAndActiveAgain()
    {
        WaylandIdleClock idle(clock_, 1, compositor_.socket());
        QSignalSpy ready(&idle, &WaylandIdleClock::ready);
        QVERIFY(ready.wait(5000));
        // sway 1.7 (wlroots 0.15) offers KDE's protocol; newer wlroots and KWin the standard one.
        QVERIFY(idle.protocol() != WaylandIdleClock::Protocol::none);
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);

        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
        QTest::qWait(600);
        const double later = idle.secondsSinceLastInput();
        QVERIFY2(later >= 1.5 && later < 5, qPrintable(QString::number(later)));

        QVERIFY(compositor_.run(QStringLiteral("wtype"), {QStringLiteral("x")}));
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }, 5000));
        // And idle again after the next quiet second.
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
    }

    // While our own idle inhibitor keeps the compositor awake (a keep-awake session), the idle
    // time counts where the compositor offers input-only notifications, and the clock says it
    // stands still where it does not (sway 1.7 and wlroots 0.18 withhold their notifications).
    void idleWhileInhibited()
    {
        WaylandIdleInhibitor inhibitor(compositor_.socket());
        QVERIFY(inhibitor.available());
        inhibitor.hold();
        WaylandIdleClock idle(clock_, 1, compositor_.socket());
        QSignalSpy ready(&idle, &WaylandIdleClock::ready);
        QVERIFY(ready.wait(5000));
        QVERIFY(idle.protocol() != WaylandIdleClock::Protocol::none);
        const bool counted = waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 3000);
        qInfo("Protocol %d; idle time counted while inhibited: %s", int(idle.protocol()), counted ? "yes" : "no");
        QCOMPARE(counted, !idle.pausedByIdleInhibitors());
        inhibitor.release();
        // Without the inhibitor the notifications come again.
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
    }

    // No compositor: never idle, no crash, ready all the same.
    void noCompositor()
    {
        QTemporaryDir empty;
        WaylandIdleClock idle(clock_, 1, empty.filePath(QStringLiteral("no-such-socket")));
        QSignalSpy ready(&idle, &WaylandIdleClock::ready);
        QVERIFY(ready.wait(5000));
        QCOMPARE(idle.protocol(), WaylandIdleClock::Protocol::none);
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);
    }

    // The compositor goes away while idle: the connection's end is noticed, and the user no
    // longer counts as idle (the idle lock must not fire on a stale answer).
    void compositorGone()
    {
        WaylandIdleClock idle(clock_, 1, compositor_.socket());
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
        QVERIFY(compositor_.stop());
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }, 5000));
    }
};

QTEST_GUILESS_MAIN(WaylandIdleTest)
#include "tst_waylandidle.moc"
