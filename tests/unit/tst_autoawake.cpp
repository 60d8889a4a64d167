// Keeping awake by itself: the rules over fakes of the process and media watchers, the battery
// reader and the guards, on the manual clock.

#include "Engine/AutoAwake.h"
#include "Engine/BatteryGuard.h"
#include "FakeMediaWatching.h"
#include "FakePowerSourceReader.h"
#include "FakeProcessWatching.h"
#include "SessionRig.h"

#include <QCoreApplication>
#include <QTest>

using Reason = SleepManager::EndReason;

namespace {
struct Rig : SessionRig
{
    Rig() : SessionRig(false), reader(PowerState{100, false})
    {
        guard = std::make_unique<BatteryGuard>(*sleep, reader, store, clock);
        rules = std::make_unique<AutoAwake>(*sleep, store, processes, media, reader);
    }
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        power.settle();
        QCoreApplication::sendPostedEvents();
    }
    // "apps a,b" sets the application rules, "media" / "onlyac" switch those rules on, "run a,b"
    // sets the running processes ("run" alone: none), "play" / "pause" the player, "start" /
    // "stop" the user's session, "ac N" / "bat N" the power reading.
    void step(const QString &s)
    {
        const QString verb = s.section(u' ', 0, 0);
        const QString arg = s.section(u' ', 1);
        if (verb == QLatin1String("apps"))
            store.setString(Prefs::autoAwakeApps, arg);
        else if (verb == QLatin1String("media"))
            store.setBool(Prefs::autoAwakeMedia, true);
        else if (verb == QLatin1String("onlyac"))
            store.setBool(Prefs::autoAwakeOnlyOnAC, true);
        else if (verb == QLatin1String("run"))
            processes.setRunning(arg.split(u',', Qt::SkipEmptyParts));
        else if (verb == QLatin1String("play") || verb == QLatin1String("pause"))
            media.setPlaying(verb == QLatin1String("play"));
        else if (verb == QLatin1String("start"))
            sleep->activate(std::nullopt);
        else if (verb == QLatin1String("stop"))
            sleep->deactivate(Reason::user());
        else if (verb == QLatin1String("ac") || verb == QLatin1String("bat"))
            reader.deliver(PowerState{arg.toLongLong(), verb == QLatin1String("bat")});
        else
            QTest::qFail(qPrintable(QStringLiteral("bad step ") + s), __FILE__, __LINE__);
        settle();
    }
    // What keeps the machine awake and the assertion held: "session+app:x display",
    // "media display", "app:x system", or "off" and the status line.
    QString state() const
    {
        QStringList holders;
        if (sleep->isActive())
            holders << QStringLiteral("session");
        if (!sleep->automaticRule().isEmpty())
            holders << sleep->automaticRule();
        if (holders.isEmpty())
            return QStringLiteral("off: ") + sleep->statusDescription(clock.now());
        if (power.held().size() != 1)
            return QStringLiteral("%1 assertions").arg(power.held().size());
        const bool display = power.holds(AssertionType::preventUserIdleDisplaySleep);
        return holders.join(u'+') + (display ? QStringLiteral(" display") : QStringLiteral(" system"));
    }

    FakeProcessWatching processes;
    FakeMediaWatching media;
    FakePowerSourceReader reader;
    std::unique_ptr<BatteryGuard> guard;
    std::unique_ptr<AutoAwake> rules;
};
} // namespace

class AutoAwakeTest : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        const QString off = QStringLiteral("off: Off. The computer sleeps as usual");
        QTest::newRow("app runs") << QStringList{"apps blender,vlc", "run vlc,bash"} << "app:vlc system";
        QTest::newRow("last app exits") << QStringList{"apps blender,vlc", "run vlc,blender", "run blender", "run"}
                                        << off;
        QTest::newRow("not a rule") << QStringList{"apps blender", "run firefox"} << off;
        QTest::newRow("rule removed while running") << QStringList{"apps blender", "run blender", "apps "} << off;
        QTest::newRow("media keeps the display on") << QStringList{"media", "play"} << "media display";
        QTest::newRow("media paused") << QStringList{"media", "play", "pause"} << off;
        QTest::newRow("media rule off") << QStringList{"play"} << off;
        QTest::newRow("app and media") << QStringList{"media", "apps vlc", "play", "run vlc"} << "app:vlc display";
        // The session and a rule overlap; each ends on its own.
        QTest::newRow("session over a hold")
            << QStringList{"apps vlc", "run vlc", "start"} << "session+app:vlc display";
        QTest::newRow("session stopped, hold stays")
            << QStringList{"apps vlc", "run vlc", "start", "stop"} << "app:vlc system";
        QTest::newRow("hold ends, session stays")
            << QStringList{"apps vlc", "run vlc", "start", "run"} << "session display";
        // Only on external power.
        QTest::newRow("on battery") << QStringList{"onlyac", "apps vlc", "bat 80", "run vlc"} << off;
        QTest::newRow("plugged in") << QStringList{"onlyac", "apps vlc", "bat 80", "run vlc", "ac 80"}
                                    << "app:vlc system";
        QTest::newRow("unplugged") << QStringList{"onlyac", "apps vlc", "run vlc", "bat 80"} << off;
        QTest::newRow("battery without the condition")
            << QStringList{"apps vlc", "run vlc", "bat 80"} << "app:vlc system";
        // A safety stop ends the hold and says so; the rule waits for its condition to cycle.
        const QString stopped = QStringLiteral("off: Stopped at 15% battery");
        QTest::newRow("guard ends a hold") << QStringList{"apps vlc", "run vlc", "bat 50", "bat 15"} << stopped;
        QTest::newRow("no re-arm while it runs")
            << QStringList{"apps vlc", "run vlc", "bat 50", "bat 15", "ac 15", "bat 14"} << stopped;
        QTest::newRow("re-armed once it ran again")
            << QStringList{"apps vlc", "run vlc", "bat 50", "bat 15", "run", "run vlc"} << "app:vlc system";
        QTest::newRow("another app still holds")
            << QStringList{"apps vlc,gimp", "run vlc", "bat 50", "bat 15", "run vlc,gimp"} << "app:gimp system";
        QTest::newRow("guard ends media") << QStringList{"media", "play", "bat 50", "bat 15", "play"} << stopped;
        QTest::newRow("media re-armed") << QStringList{"media", "play", "bat 50", "bat 15", "pause", "play"}
                                        << "media display";
        QTest::newRow("guard ends session and hold")
            << QStringList{"apps vlc", "run vlc", "start", "bat 50", "bat 15"} << stopped;
    }
    void rules()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        Rig rig;
        for (const QString &s : steps)
            rig.step(s);
        QCOMPARE(rig.state(), state);
    }

    // The status line names the rule; the guards follow the hold as they follow a session.
    void statusAndGuards()
    {
        Rig rig;
        rig.step(QStringLiteral("apps blender.desktop"));
        rig.step(QStringLiteral("run blender.desktop"));
        QCOMPARE(rig.sleep->statusDescription(rig.clock.now()), QStringLiteral("Awake while blender runs"));
        QVERIFY(rig.sleep->isAwake());
        QVERIFY(!rig.sleep->isActive());
        QVERIFY(rig.guard->isPolling());
        rig.step(QStringLiteral("run"));
        QVERIFY(!rig.sleep->isAwake());
        QVERIFY(!rig.guard->isPolling());
        QVERIFY(rig.power.held().empty());
    }

    // No rule, nothing watched; a rule watches only what it needs. Bad names are skipped.
    void watchesOnlyWhatRulesNeed()
    {
        Rig rig;
        QVERIFY(rig.processes.watched.isEmpty());
        QVERIFY(!rig.media.watching);
        rig.step(QStringLiteral("apps  firefox, ../bin/sh,,blender ,firefox,a b"));
        QCOMPARE(rig.processes.watched, QStringList({"firefox", "blender"}));
        QCOMPARE(rig.rules->apps(), QStringList({"firefox", "blender"}));
        QVERIFY(!rig.media.watching);
        rig.step(QStringLiteral("media"));
        QVERIFY(rig.media.watching);
        const int calls = rig.processes.watchCalls;
        rig.step(QStringLiteral("onlyac"));
        QCOMPARE(rig.processes.watchCalls, calls); // an unrelated change does not restart the watcher
        AutoAwake::removeApp(rig.store, QStringLiteral("firefox"));
        AutoAwake::addApp(rig.store, QStringLiteral("gimp"));
        AutoAwake::addApp(rig.store, QStringLiteral("/usr/bin/evil"));
        QCOMPARE(rig.store.stringForKey(Prefs::autoAwakeApps), QStringLiteral("blender,gimp"));
        rig.step(QStringLiteral("apps "));
        QVERIFY(rig.processes.watched.isEmpty());
    }
};

QTEST_GUILESS_MAIN(AutoAwakeTest)
#include "tst_autoawake.moc"
