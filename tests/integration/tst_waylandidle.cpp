// The idle time in a Wayland session, from a real compositor's idle notifications: sway (run as
// an unprivileged user when the test runs as root, since sway refuses root) with no input
// devices, and wtype's virtual keyboard as the user's input. And on GNOME, from the shell's idle
// monitor (a dbusmock stand-in on a private bus).
#include "DesktopTools.h"
#include "Engine/Clock.h"
#include "ManualClock.h"
#include "Platform/Linux/Desktop/MutterIdleClock.h"
#include "Platform/Linux/Wayland/WaylandIdleClock.h"
#include "TestBuses.h"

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
    QTemporaryDir runtime_{QDir::tempPath() + QStringLiteral("/keys-idle-XXXXXX")};
    Peer sway_;
    QString socket_;
    SystemClock clock_;

    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        return env;
    }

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
        QFile config(runtime_.filePath(QStringLiteral("sway.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("output * resolution 640x480\n");
        config.close();
        QProcessEnvironment env = clientEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (::geteuid() == 0) {
            // The compositor's runtime folder must be its own.
            QVERIFY(::chown(QFile::encodeName(runtime_.path()).constData(), 65534, 65534) == 0);
            QVERIFY(::chown(QFile::encodeName(config.fileName()).constData(), 65534, 65534) == 0);
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
                      + command;
        }
        sway_.process.setProcessEnvironment(env);
        sway_.process.setStandardOutputFile(QProcess::nullDevice());
        sway_.process.setStandardErrorFile(runtime_.filePath(QStringLiteral("sway.log")));
        sway_.process.start(command.first(), command.mid(1));
        QVERIFY(sway_.process.waitForStarted(5000));
        QVERIFY2(waitUntil([&] {
                     for (const QString &name :
                          QDir(runtime_.path()).entryList({QStringLiteral("wayland-*")}, QDir::System))
                         if (!name.endsWith(QLatin1String(".lock")))
                             socket_ = runtime_.filePath(name);
                     return !socket_.isEmpty() || sway_.process.state() != QProcess::Running;
                 }),
                 "sway did not start");
        QVERIFY(sway_.process.state() == QProcess::Running);
    }

    // Idle after the timeout, active again at the first key, exact from the timeout on.
    void idleAndActiveAgain()
    {
        WaylandIdleClock idle(clock_, 1, socket_);
        QSignalSpy ready(&idle, &WaylandIdleClock::ready);
        QVERIFY(ready.wait(5000));
        // sway 1.7 (wlroots 0.15) offers KDE's protocol; newer wlroots and KWin the standard one.
        QVERIFY(idle.protocol() != WaylandIdleClock::Protocol::none);
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);

        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
        QTest::qWait(600);
        const double later = idle.secondsSinceLastInput();
        QVERIFY2(later >= 1.5 && later < 5, qPrintable(QString::number(later)));

        QVERIFY(runTool(clientEnvironment(), QStringLiteral("wtype"), {QStringLiteral("x")}));
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }, 5000));
        // And idle again after the next quiet second.
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
    }

    // No compositor: never idle, no crash, ready all the same.
    void noCompositor()
    {
        WaylandIdleClock idle(clock_, 1, runtime_.filePath(QStringLiteral("no-such-socket")));
        QSignalSpy ready(&idle, &WaylandIdleClock::ready);
        QVERIFY(ready.wait(5000));
        QCOMPARE(idle.protocol(), WaylandIdleClock::Protocol::none);
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);
    }

    // The compositor goes away while idle: the connection's end is noticed, and the user no
    // longer counts as idle (the idle lock must not fire on a stale answer).
    void compositorGone()
    {
        WaylandIdleClock idle(clock_, 1, socket_);
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1; }, 5000));
        sway_.process.terminate();
        QVERIFY(sway_.process.waitForFinished(5000));
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() == 0; }, 5000));
    }
};

QTEST_GUILESS_MAIN(WaylandIdleTest)
#include "tst_waylandidle.moc"
