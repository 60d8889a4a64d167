#include "Engine/Prefs.h"
#include "FakeLock.h"
#include "Lock/IdleLock.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"

#include <QTest>

namespace {
struct Rig
{
    explicit Rig(int minutes)
    {
        Prefs::registerIn(store);
        store.setInteger(Prefs::lockWhenIdleMinutes, minutes);
    }
    ManualClock clock;
    MemorySettingsStore store;
    FakeIdleClock idle;
    bool session = true;
    bool locked = false;
    IdleLock idleLock{idle, store, clock, [this] { return session; }, [this] { return locked; }};
    int locks = 0;
    QMetaObject::Connection counting = QObject::connect(&idleLock, &IdleLock::lockRequested, [this] { ++locks; });
};
} // namespace

class IdleLockTest : public QObject
{
    Q_OBJECT
private slots:
    void offWhenSettingIsZeroOrNoSession()
    {
        Rig r(0);
        r.idleLock.refresh();
        QVERIFY(!r.idleLock.isWatching());
        r.idle.idle = 1e6;
        r.idleLock.checkNow();
        QCOMPARE(r.locks, 0);

        r.store.setInteger(Prefs::lockWhenIdleMinutes, 5);
        r.session = false;
        r.idleLock.refresh();
        QVERIFY(!r.idleLock.isWatching());
        QCOMPARE(r.clock.pendingTimers(), 0);
    }

    void locksOncePerIdlePeriod()
    {
        Rig r(5);
        r.idleLock.refresh();
        QVERIFY(r.idleLock.isWatching());
        QCOMPARE(r.clock.nextDueIn(), std::optional<double>(15));
        QCOMPARE(r.clock.lastTolerance(), 5.0);

        r.idle.idle = 299;
        r.clock.advance(15);
        QCOMPARE(r.locks, 0);
        r.idle.idle = 300;
        r.clock.advance(15);
        QCOMPARE(r.locks, 1);
        QVERIFY(!r.idleLock.armed());
        // Still idle (and the lock failed, so not even locked): no second lock.
        r.idle.idle = 400;
        r.clock.advance(60);
        QCOMPARE(r.locks, 1);
        // Activity re-arms; the next idle period locks again.
        r.idle.idle = 2;
        r.clock.advance(15);
        QVERIFY(r.idleLock.armed());
        r.idle.idle = 301;
        r.clock.advance(15);
        QCOMPARE(r.locks, 2);
    }

    void alreadyLockedStaysArmed()
    {
        Rig r(5);
        r.idleLock.refresh();
        r.locked = true;
        r.idle.idle = 600;
        r.clock.advance(15);
        QCOMPARE(r.locks, 0);
        QVERIFY(r.idleLock.armed());
    }

    void refreshKeepsTheRunningTimer()
    {
        Rig r(5);
        r.idleLock.refresh();
        r.idle.idle = 300;
        r.clock.advance(15);
        QCOMPARE(r.locks, 1);
        // Every session change calls refresh(): it neither restarts the timer nor re-arms.
        r.clock.advance(10);
        r.idleLock.refresh();
        QVERIFY(!r.idleLock.armed());
        QCOMPARE(r.clock.nextDueIn(), std::optional<double>(5));
        // A new number of minutes applies at the next check without a restart.
        r.store.setInteger(Prefs::lockWhenIdleMinutes, 10);
        r.idleLock.refresh();
        r.clock.advance(5);
        QVERIFY(r.idleLock.armed()); // 300 s is now below the threshold
    }

    // The idle time is wanted only while the idle lock watches a session, so a source that has
    // to ask for it asks only then.
    void sessionEndDropsTheTimer()
    {
        Rig r(5);
        QVERIFY(!r.idle.wanted);
        r.idleLock.refresh();
        QVERIFY(r.idle.wanted);
        r.session = false;
        r.idle.idle = 1000;
        r.clock.advance(15); // a check after the end, before refresh(), does nothing
        QCOMPARE(r.locks, 0);
        r.idleLock.refresh();
        QVERIFY(!r.idleLock.isWatching());
        QVERIFY(!r.idle.wanted);
        QCOMPARE(r.clock.pendingTimers(), 0);
        // A new session starts armed.
        r.session = true;
        r.idleLock.refresh();
        QVERIFY(r.idleLock.armed());
        r.clock.advance(15);
        QCOMPARE(r.locks, 1);
    }

    // Idle time from "idle now" / "active again" transitions, as the Wayland idle notifications
    // report it: exact from the notification's timeout on, and enough to lock at the threshold.
    void idleTimeFromTransitions()
    {
        ManualClock clock;
        IdleTransitionClock idle(clock, 60);
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);
        clock.advance(90);
        idle.becameIdle(); // the watch fires 60 s after the last input
        QCOMPARE(idle.secondsSinceLastInput(), 60.0);
        clock.advance(240);
        idle.becameIdle(); // a repeated report does not move the last input
        QCOMPARE(idle.secondsSinceLastInput(), 300.0);
        idle.becameActive();
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);

        // Driving the idle lock: one lock at five idle minutes.
        Rig r(5);
        IdleTransitionClock source(r.clock, 60);
        IdleLock idleLock{source, r.store, r.clock, [] { return true; }, [] { return false; }};
        int locks = 0;
        connect(&idleLock, &IdleLock::lockRequested, [&] { ++locks; });
        idleLock.refresh();
        r.clock.advance(60);
        source.becameIdle();
        r.clock.advance(IdleLock::checkInterval * 16 + IdleLock::checkTolerance);
        QCOMPARE(locks, 1);
    }
};

QTEST_GUILESS_MAIN(IdleLockTest)
#include "tst_idlelock.moc"
