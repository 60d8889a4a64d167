// The idle time in a Wayland session, from a real compositor's idle notifications: sway (run as
// an unprivileged user when the test runs as root, since sway refuses root) with no input
// devices, and wtype's virtual keyboard as the user's input. And on GNOME, from the shell's idle
// monitor (a dbusmock stand-in on a private bus).
#include "DesktopTools.h"
#include "Engine/Clock.h"
#include "HeadlessCompositor.h"
#include "ManualClock.h"
#include "Platform/Linux/Desktop/MutterIdleClock.h"
#include "Platform/Linux/Wayland/WaylandIdleClock.h"
#include "TestBuses.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class WaylandIdleTest : public QObject
{
    Q_OBJECT
    HeadlessCompositor sway_{HeadlessCompositor::Kind::sway};
    SystemClock clock_;

private slots:
    // GNOME: idle when the idle watch fires, active again when the user-active watch added then
    // fires; a shell restart starts over.
    void gnomeIdleMonitor()
    {
        TestBuses buses;
        QVERIFY(buses.start());
        auto monitor = buses.startTemplate(
            TestBuses::templateFile(QStringLiteral("mutteridlemonitor")), false, MutterIdleClock::serviceName,
            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), {{QStringLiteral("idletime"), 120000}});
        QVERIFY(monitor);
        ManualClock clock;
        MutterIdleClock idle(clock, buses.session(), 60);
        QSignalSpy watching(&idle, &MutterIdleClock::watching);
        QVERIFY(watching.wait(5000));
        QCOMPARE(monitor->callsOf(QStringLiteral("AddIdleWatch")).value(0).value(0).toULongLong(), 60000ull);
        const auto fire = [&](uint id) {
            monitor->emitSignal(QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("WatchFired"),
                                QStringLiteral("u"), {id});
        };
        fire(1);
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 60; }));
        QVERIFY(waitUntil([&] { return monitor->calledMethods().contains(QStringLiteral("GetIdletime")); }));
        clock.advance(30);
        QCOMPARE(idle.secondsSinceLastInput(), 90.0);
        fire(7); // someone else's watch
        fire(100);
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }));
    }

    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
            QSKIP("sway is not installed");
        QVERIFY(sway_.start(1));
    }

    // Idle after the timeout, active again at the first key, exact from the timeout on.
    void idleAndActiveAgain()
    {
        WaylandIdleClock idle(clock_, 1, sway_.socket());
        QSignalSpy ready(&idle, &WaylandIdleClock::ready);
        QVERIFY(ready.wait(5000));
        // sway 1.7 (wlroots 0.15) offers KDE's protocol; newer wlroots and KWin the standard one.
        QVERIFY(idle.protocol() != WaylandIdleClock::Protocol::none);
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);

        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
        QTest::qWait(600);
        const double later = idle.secondsSinceLastInput();
        QVERIFY2(later >= 1.5 && later < 5, qPrintable(QString::number(later)));

        QVERIFY(sway_.run(QStringLiteral("wtype"), {QStringLiteral("x")}));
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }, 5000));
        // And idle again after the next quiet second.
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
        WaylandIdleClock idle(clock_, 1, sway_.socket());
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
        QVERIFY(sway_.stop());
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }, 5000));
    }
};

QTEST_GUILESS_MAIN(WaylandIdleTest)
#include "tst_waylandidle.moc"
