#include "Engine/BatteryGuard.h"
#include "Engine/SleepManager.h"
#include "FakePowerSourceReader.h"
#include "SessionRig.h"
#include "Tray/BatteryMenuItems.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using Reason = SleepManager::EndReason;

namespace {
PowerState ac(qint64 percent) { return {percent, false}; }
PowerState bat(qint64 percent) { return {percent, true}; }

struct Rig : SessionRig
{
    explicit Rig(std::optional<PowerState> initial = ac(100), bool ready = true) : reader(initial, ready)
    {
        guard = std::make_unique<BatteryGuard>(*sleep, reader, store, clock);
    }
    // Starts a session (no time limit) and lets the guard see the new start date.
    void start()
    {
        sleep->activate(std::nullopt);
        settle();
    }
    static void settle() { QCoreApplication::sendPostedEvents(); }
    // "ac N" / "bat N" delivers a reading, "none" takes the reading away, "start" starts a
    // session, "stop" ends it, "poll" waits a minute.
    void step(const QString &s)
    {
        const QStringList parts = s.split(u' ');
        if (s == QLatin1String("start"))
            start();
        else if (s == QLatin1String("stop"))
            sleep->deactivate(Reason::user());
        else if (s == QLatin1String("none"))
            reader.deliver(std::nullopt);
        else if (s == QLatin1String("poll"))
            clock.advance(60);
        else if (parts.value(0) == QLatin1String("ac"))
            reader.deliver(ac(parts.value(1).toLongLong()));
        else if (parts.value(0) == QLatin1String("bat"))
            reader.deliver(bat(parts.value(1).toLongLong()));
        else
            QTest::qFail(qPrintable(QStringLiteral("bad step ") + s), __FILE__, __LINE__);
        settle();
    }
    QString outcome() const
    {
        if (sleep->isActive())
            return QStringLiteral("running");
        const auto r = sleep->lastEndReason();
        if (!r)
            return QStringLiteral("never started");
        switch (r->kind) {
        case Reason::Kind::lowBattery:
            return QStringLiteral("lowBattery %1").arg(r->percent);
        case Reason::Kind::unplugged:
            return QStringLiteral("unplugged");
        default:
            return QStringLiteral("other");
        }
    }

    FakePowerSourceReader reader;
    std::unique_ptr<BatteryGuard> guard;
};
} // namespace

class BatteryGuardTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row: settings, the reading at session start, then a sequence of changes. When the
    // row expects the session to end, it must end at the last step and not before.
    void rules_data()
    {
        QTest::addColumn<int>("cutoff");
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("cutoff off: low battery never fires")
            << 0 << false << QStringList{"ac 80", "start", "bat 3", "bat 1"} << "running";
        QTest::newRow("cutoff off: unplugged still works")
            << 0 << true << QStringList{"ac 80", "start", "bat 80"} << "unplugged";
        QTest::newRow("at the cutoff after starting plugged in")
            << 20 << false << QStringList{"ac 60", "start", "bat 21", "bat 20"} << "lowBattery 20";
        QTest::newRow("low on external power is fine")
            << 20 << false << QStringList{"ac 10", "start", "ac 5"} << "running";
        QTest::newRow("started on battery at the cutoff")
            << 20 << false << QStringList{"bat 20", "start", "bat 19", "bat 2"} << "running";
        QTest::newRow("started on battery above the cutoff")
            << 20 << false << QStringList{"bat 21", "start", "bat 20"} << "lowBattery 20";
        QTest::newRow("15% plugged in, unplugged, switch off")
            << 20 << false << QStringList{"ac 15", "start", "bat 15"} << "lowBattery 15";
        QTest::newRow("15% plugged in, unplugged, switch on: unplugged wins")
            << 20 << true << QStringList{"ac 15", "start", "bat 15"} << "unplugged";
        QTest::newRow("started on battery: no unplug without a plug")
            << 20 << true << QStringList{"bat 80", "start", "bat 79", "bat 78"} << "running";
        QTest::newRow("started on battery: plug, then unplug")
            << 20 << true << QStringList{"bat 80", "start", "ac 80", "bat 80"} << "unplugged";
        QTest::newRow("first reading of a session is never unplugged")
            << 20 << true << QStringList{"ac 80", "stop", "bat 80", "start", "bat 79"} << "running";
        QTest::newRow("readings before the session do not count")
            << 20 << true << QStringList{"ac 80", "bat 80", "start"} << "running";
        QTest::newRow("a restart forgets the last reading")
            << 20 << true << QStringList{"ac 80", "start", "stop", "bat 80", "start", "bat 79"} << "running";
        QTest::newRow("a missing reading keeps the last one")
            << 20 << true << QStringList{"ac 80", "start", "none", "bat 80"} << "unplugged";
        QTest::newRow("a missing first reading: the next one is the start")
            << 20 << false << QStringList{"none", "start", "bat 20"} << "running";
    }
    void rules()
    {
        QFETCH(int, cutoff);
        QFETCH(bool, unplug);
        QFETCH(QStringList, steps);
        QFETCH(QString, outcome);
        Rig r;
        r.store.setInteger(Prefs::batteryCutoffPercent, cutoff);
        r.store.setBool(Prefs::stopWhenUnplugged, unplug);
        QVERIFY(r.guard->hasBattery());
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (i == steps.size() - 1 && outcome != QLatin1String("running"))
                QVERIFY2(r.sleep->isActive(), "ended too early");
            r.step(steps.at(i));
        }
        QCOMPARE(r.outcome(), outcome);
    }

    // The poll finds a change that came without a notification, once a minute and only
    // during a session; the session's end drops the poll and the readings.
    void pollsOnlyDuringASession()
    {
        Rig r(ac(50));
        QCOMPARE(r.clock.pendingTimers(), 0);
        r.start();
        QVERIFY(r.guard->isPolling());
        QCOMPARE(r.clock.nextDueIn(), std::optional<double>(60));
        QCOMPARE(r.clock.lastTolerance(), 10.0);
        QCOMPARE(r.guard->start(), std::optional(ac(50)));

        r.reader.setQuietly(bat(15));
        r.clock.advance(59);
        QVERIFY(r.sleep->isActive());
        r.clock.advance(1);
        r.settle();
        QCOMPARE(r.outcome(), QStringLiteral("lowBattery 15"));
        QVERIFY(!r.guard->isPolling());
        QVERIFY(!r.guard->start());
        QVERIFY(!r.guard->last());
        QCOMPARE(r.clock.pendingTimers(), 0);

        // Idle: notifications are looked at and ignored.
        r.reader.deliver(bat(5));
        QVERIFY(!r.guard->start());
    }

    // Extending a session keeps its start date, and so its first reading.
    void extendingKeepsTheStart()
    {
        Rig r(bat(30));
        r.sleep->activate(600);
        r.settle();
        r.reader.deliver(bat(25));
        r.sleep->extend(600);
        r.settle();
        QCOMPARE(r.guard->start(), std::optional(bat(30)));
        QCOMPARE(r.guard->last(), std::optional(bat(25)));
        r.reader.deliver(bat(20));
        QCOMPARE(r.outcome(), QStringLiteral("lowBattery 20"));
    }

    // The cutoff is read at each check, and a new value does not trigger a check by itself.
    void settingsAreReadAtTheNextCheck()
    {
        Rig r(ac(80));
        r.start();
        r.reader.deliver(bat(40));
        r.store.setInteger(Prefs::batteryCutoffPercent, 50);
        QVERIFY(r.sleep->isActive());
        r.clock.advance(60);
        QCOMPARE(r.outcome(), QStringLiteral("lowBattery 40"));
    }

    // Without a usable reading the guard ends nothing, whatever else the reader says.
    void withoutBatteryNothingEnds()
    {
        Rig r(std::nullopt);
        QVERIFY(!r.guard->hasBattery());
        BatteryMenuItems items(*r.guard, r.store);
        QVERIFY(!items.visible());

        r.start();
        r.reader.deliver(std::nullopt);
        r.clock.advance(600);
        QVERIFY(r.sleep->isActive());
    }

    // "Has a battery" follows the readings: a reader that needs a moment, a battery that is
    // unusable at first (or a power service that starts late), a battery that goes away and
    // comes back. A session that started meanwhile is guarded from the first usable reading.
    void hasBatteryFollowsTheReadings()
    {
        Rig r(std::nullopt, false);
        QSignalSpy spy(r.guard.get(), &BatteryGuard::hasBatteryChanged);
        r.store.setBool(Prefs::stopWhenUnplugged, true);
        r.start();

        r.reader.becomeReady(std::nullopt); // the first reading is unusable
        QVERIFY(!r.guard->hasBattery());
        QVERIFY(r.sleep->isActive());

        r.reader.deliver(ac(70)); // usable later
        QVERIFY(r.guard->hasBattery());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(r.guard->start(), std::optional(ac(70)));

        r.reader.deliver(std::nullopt); // gone again: no stop, and no battery settings
        QVERIFY(!r.guard->hasBattery());
        QCOMPARE(spy.count(), 2);
        r.reader.deliver(bat(70)); // back, now unplugged after a reading on external power
        QVERIFY(r.guard->hasBattery());
        QCOMPARE(r.outcome(), QStringLiteral("unplugged"));
    }

    void menuItems()
    {
        Rig r;
        BatteryMenuItems items(*r.guard, r.store);
        QVERIFY(items.visible());
        QCOMPARE(items.cutoff(), 20);
        QCOMPARE(items.cutoffTitle(), QStringLiteral("Stop on Low Battery: 20%"));
        QStringList titles;
        for (const QVariant &c : items.choices())
            titles << c.toMap().value("title").toString() + u'=' + c.toMap().value("value").toString();
        QCOMPARE(titles, (QStringList{"Off=0", "10%=10", "20%=20", "30%=30", "50%=50"}));

        QSignalSpy cutoffSpy(&items, &BatteryMenuItems::cutoffChanged);
        items.setCutoff(0);
        QCOMPARE(r.store.integerForKey(Prefs::batteryCutoffPercent), 0);
        QCOMPARE(items.cutoffTitle(), QStringLiteral("Stop on Low Battery: Off"));
        QCOMPARE(cutoffSpy.count(), 1);

        QCOMPARE(items.stopOnUnplugTitle(), QStringLiteral("Stop When Unplugged"));
        QVERIFY(!items.stopOnUnplug());
        QSignalSpy unplugSpy(&items, &BatteryMenuItems::stopOnUnplugChanged);
        r.store.setBool(Prefs::stopWhenUnplugged, true);
        QVERIFY(items.stopOnUnplug());
        QCOMPARE(unplugSpy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(BatteryGuardTest)
#include "tst_batteryguard.moc"
