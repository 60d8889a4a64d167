/*
 * Exercises SleepManager against fakes: a manual clock that moves only when a test advances,
 * suspends, jumps or steps it, an in-memory settings store, a lid-control fake that queues
 * requests until a test completes or answers them, and a power-management fake whose assertion
 * results take effect on settle. Each test builds a Rig, drives the manager through activate,
 * deactivate, extend, refreshAssertion, retryLidClosedMode and shutdown, then checks its dates,
 * end reason and signals against what the fakes hold. The lid-closed tests follow the owed flag in
 * the store, which records that lid sleep was switched off by the app and still has to be
 * restored.
 */
#include "Engine/BatteryGuard.h"
#include "Engine/SleepManager.h"
#include "Engine/ThermalGuard.h"
#include "FakeLidControl.h"
#include "FakePowerManagement.h"
#include "FakePowerSourceReader.h"
#include "FakeThermalStateSource.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"

#include <QSignalSpy>
#include <QTest>

using Outcome = LidSleep::Outcome;
using Status = SleepManager::LidStatus;
using Reason = SleepManager::EndReason;

namespace {
// Owns the fakes and the manager under test; changes counts sessionChanged emissions, so tests can
// tell announced session changes from silent ones.
struct Rig
{
    explicit Rig(bool lidMode = false, bool owed = false)
    {
        // Defaults are registered first so the writes below override them, and before the manager
        // is created and reads the store.
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, lidMode);
        // owed stands for a previous run that switched lid sleep off and never restored it; the
        // manager must find it at creation, as owedRestoreAtLaunch checks.
        if (owed)
            store.setBool(Prefs::lidSleepDisabledByApp, true);
        sleep = std::make_unique<SleepManager>(lid, store, power, clock);
        // Connected after construction, so anything the constructor announces is not counted.
        QObject::connect(sleep.get(), &SleepManager::sessionChanged, [this] { ++changes; });
        // Answering the creation-time check false leaves the queue holding only what the test
        // causes, apart from the restore an owed rig adds.
        lid.answer(false, "check"); // the passwordless check made at creation
    }
    bool owed() const { return store.boolForKey(Prefs::lidSleepDisabledByApp); }

    // Declared before sleep so that, members being destroyed in reverse order, the manager goes
    // first while the fakes it uses still exist.
    ManualClock clock;
    MemorySettingsStore store;
    FakeLidControl lid;
    FakePowerManagement power;
    std::unique_ptr<SleepManager> sleep;
    int changes = 0;
};
} // namespace

class SleepManagerTest : public QObject
{
    Q_OBJECT
private slots:
    // The end timer fires at 600 s, not 599, and ending clears both dates, releases the assertion
    // and leaves no timer behind.
    void timedSessionRunsToItsEnd()
    {
        Rig r;
        r.sleep->activate(600);
        QVERIFY(r.sleep->isActive());
        QCOMPARE(r.sleep->startDate(), r.clock.now());
        QCOMPARE(r.sleep->endDate(), r.clock.now().addSecs(600));
        QCOMPARE(r.sleep->sessionLength(), std::optional<double>(600));
        QCOMPARE(r.changes, 1);
        QCOMPARE(r.power.lastName, QStringLiteral("Keeping the computer awake on request"));
        // Before settle only the request and its name are recorded; the held assertion is checked
        // after the fake delivers its result.
        r.power.settle();
        QVERIFY(r.power.holds(AssertionType::preventUserIdleDisplaySleep));
        QVERIFY(!r.sleep->assertionFailed());

        r.clock.advance(599);
        QVERIFY(r.sleep->isActive());
        r.clock.advance(1);
        QVERIFY(!r.sleep->isActive());
        QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::timer()));
        QVERIFY(!r.sleep->startDate().isValid());
        QVERIFY(!r.sleep->endDate().isValid());
        QCOMPARE(r.sleep->assertionID(), 0u);
        QVERIFY(r.power.held().empty());
        // One change for the start and one for the end.
        QCOMPARE(r.changes, 2);
        QCOMPARE(r.clock.pendingTimers(), 0);
    }

    // activate(std::nullopt) starts an open-ended session with no end date, no length and no
    // timer, so only deactivate can end it.
    void noTimeLimit()
    {
        Rig r;
        r.sleep->activate(std::nullopt);
        QVERIFY(!r.sleep->endDate().isValid());
        QVERIFY(!r.sleep->sessionLength());
        QCOMPARE(r.clock.pendingTimers(), 0);
        r.sleep->extend(900); // nothing to extend
        QVERIFY(!r.sleep->endDate().isValid());
    }

    // Restarting an active session re-times it without a second isActiveChanged or any end reason,
    // still emits sessionChanged, and keeps exactly one assertion once settled.
    void restartKeepsOneAssertionAndNotifiesOnlyRealChanges()
    {
        Rig r;
        QSignalSpy active(r.sleep.get(), &SleepManager::isActiveChanged);
        QSignalSpy reason(r.sleep.get(), &SleepManager::lastEndReasonChanged);
        r.sleep->activate(600);
        r.power.settle();
        r.clock.advance(60);
        r.sleep->activate(1200);
        r.power.settle();
        QCOMPARE(active.count(), 1);
        QCOMPARE(reason.count(), 0);
        QCOMPARE(r.changes, 2);
        QCOMPARE(r.power.held().size(), size_t(1));
        // The restart counts from its own time: restarted 60 s in, the end lies 60 + 1200 = 1260 s
        // after the first start.
        QCOMPARE(r.sleep->endDate(), r.clock.now().addSecs(1200));
        // The first session's timer is replaced, not kept alongside the new one.
        QCOMPARE(r.clock.pendingTimers(), 1);
    }

    // extend adds to the current end, 600 + 900 giving 1500 s after the unchanged start, and emits
    // no sessionChanged.
    void extendMovesTheEnd()
    {
        Rig r;
        r.sleep->activate(600);
        const QDateTime start = r.sleep->startDate();
        r.sleep->extend(900);
        QCOMPARE(r.sleep->endDate(), start.addSecs(1500));
        QCOMPARE(r.sleep->sessionLength(), std::optional<double>(1500));
        QCOMPARE(r.changes, 1);

        // The end already passed but was not processed yet: the new end counts from now.
        r.clock.jump(2000);
        // The 1500 s end now lies 500 s in the past, so the 900 s are added to now rather than to
        // that end.
        r.sleep->extend(900);
        QCOMPARE(r.sleep->endDate(), r.clock.now().addSecs(900));
        QCOMPARE(r.sleep->startDate(), start);
        r.clock.advance(899);
        QVERIFY(r.sleep->isActive());
        r.clock.advance(1);
        QVERIFY(!r.sleep->isActive());

        // Idle: nothing to extend.
        r.sleep->extend(900);
        QVERIFY(!r.sleep->endDate().isValid());
    }

    // After a suspend, the wall clock is compared with the end date when the power fake reports a
    // wake.
    void wakeChecksTheWallClock()
    {
        Rig r;
        r.sleep->activate(600);
        r.clock.suspend(590); // 10 minutes session, woken with 10 s left: nothing happens
        r.power.wake();
        QVERIFY(r.sleep->isActive());
        // 590 + 9.6 = 599.6 s elapsed leaves 0.4 s, under the half-second margin, so the wake ends
        // the session with the timer reason.
        r.clock.suspend(9.6); // within half a second of the end counts as the end
        r.power.wake();
        QVERIFY(!r.sleep->isActive());
        QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::timer()));

        // Slept an hour across the end.
        r.sleep->activate(600);
        r.clock.suspend(3600);
        r.power.wake();
        QVERIFY(!r.sleep->isActive());
        // Two starts and two ends give four changes.
        QCOMPARE(r.changes, 4);
    }

    // The end date is a wall-clock time: sleeping or setting the clock must not move it.
    void sessionEndsAtItsEndDate_data()
    {
        // interruption picks a suspend or a wall-clock step; wakeEvent says whether the power fake
        // reports the wake afterwards.
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("wakeEvent");
        QTest::newRow("4 min suspend, woken with 1 min left") << "suspend" << 240.0 << true;
        QTest::newRow("4 min suspend, wake event lost") << "suspend" << 240.0 << false;
        QTest::newRow("clock set back 60 s") << "step" << -60.0 << false;
        QTest::newRow("clock set forward 60 s") << "step" << 60.0 << false;
    }
    // After 30 s of a 300 s session each row interrupts it, then advances to one second past the
    // end date; the end must be seen exactly at the end date. Set back 60 s, now is 30 s before
    // the start and 331 s are advanced; set forward, now is 90 s in and 211 s are advanced.
    void sessionEndsAtItsEndDate()
    {
        QFETCH(QString, interruption);
        QFETCH(double, seconds);
        QFETCH(bool, wakeEvent);
        Rig r;
        r.sleep->activate(300);
        const QDateTime end = r.sleep->endDate();
        QDateTime endedAt;
        // Records the clock's time at the announcement that the session went idle.
        QObject::connect(r.sleep.get(), &SleepManager::sessionChanged, [&] {
            if (!r.sleep->isActive())
                endedAt = r.clock.now();
        });
        r.clock.advance(30);
        if (interruption == QLatin1String("suspend"))
            r.clock.suspend(seconds);
        else
            r.clock.stepWallClock(seconds);
        if (wakeEvent)
            r.power.wake();
        // No row reaches the end: the suspend leaves 30 s and the forward step leaves 210 s.
        QVERIFY(r.sleep->isActive());
        r.clock.advance(r.clock.now().secsTo(end) + 1.0);
        QVERIFY(!r.sleep->isActive());
        QCOMPARE(endedAt, end);
        QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::timer()));
        QCOMPARE(r.clock.pendingTimers(), 0);
    }

    // deactivate on an idle manager neither emits a change nor overwrites the previous end reason.
    void deactivateWhenIdleChangesNothing()
    {
        Rig r;
        r.sleep->activate(600);
        r.sleep->deactivate(Reason::lowBattery(20));
        QCOMPARE(r.changes, 2);
        r.sleep->deactivate(Reason::user());
        QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::lowBattery(20)));
        QCOMPARE(r.changes, 2);
        // EndReason equality includes the battery percentage, so the same kind at 20 and 15
        // differs.
        QVERIFY(Reason::lowBattery(20) == Reason::lowBattery(20));
        QVERIFY(Reason::lowBattery(20) != Reason::lowBattery(15));
        // A new session clears the reason.
        r.sleep->activate(600);
        QVERIFY(!r.sleep->lastEndReason());
    }

    // Changing keepDisplayOn swaps the assertion type mid-session with no moment where none is
    // held, and without touching the session's dates.
    void kindSwitchNeverLeavesAGap()
    {
        Rig r;
        r.sleep->activate(600);
        r.power.settle();
        const QDateTime start = r.sleep->startDate(), end = r.sleep->endDate();
        // The option changed anywhere (here: the store alone, as a hand edit of the file) reaches
        // the session, once.
        const int createdBefore = r.power.created;
        // The store is written directly, not through the manager, yet exactly one new assertion is
        // created; writing the same value again creates none.
        r.store.setBool(Prefs::keepDisplayOn, false);
        QCOMPARE(r.power.created, createdBefore + 1);
        r.store.setBool(Prefs::keepDisplayOn, false); // no real change: nothing
        QCOMPARE(r.power.created, createdBefore + 1);
        // The display assertion stays until the system one holds.
        QVERIFY(r.power.holds(AssertionType::preventUserIdleDisplaySleep));
        r.power.settle();
        QVERIFY(r.power.holds(AssertionType::preventUserIdleSystemSleep));
        QVERIFY(!r.power.holds(AssertionType::preventUserIdleDisplaySleep));
        QCOMPARE(r.sleep->startDate(), start);
        QCOMPARE(r.sleep->endDate(), end);

        // Two flips before either settles: only the newest stays.
        r.store.setBool(Prefs::keepDisplayOn, true);
        r.store.setBool(Prefs::keepDisplayOn, false);
        r.power.settle();
        // The display assertion requested by the first flip is not left held.
        QCOMPARE(r.power.held().size(), size_t(1));
        QVERIFY(r.power.holds(AssertionType::preventUserIdleSystemSleep));

        // Stopping while a swap is pending releases both.
        r.sleep->refreshAssertion();
        r.sleep->deactivate(Reason::user());
        r.power.settle();
        QVERIFY(r.power.held().empty());

        // Idle: refresh takes nothing.
        const int created = r.power.created;
        r.sleep->refreshAssertion();
        QCOMPARE(r.power.created, created);
    }

    // A refused assertion leaves the session active but marked failed, with ID 0 and a status text
    // saying so; refreshAssertion after the refusal lifts takes one and clears the flag.
    void refusedAssertion()
    {
        Rig r;
        r.power.refuse = true;
        r.sleep->activate(600);
        r.power.settle();
        QVERIFY(r.sleep->isActive());
        QVERIFY(r.sleep->assertionFailed());
        QCOMPARE(r.sleep->assertionID(), 0u);
        QCOMPARE(r.sleep->statusDescription(r.clock.now()), QStringLiteral("The system refused to stay awake"));
        r.power.refuse = false;
        r.sleep->refreshAssertion();
        r.power.settle();
        QVERIFY(!r.sleep->assertionFailed());
        QVERIFY(r.sleep->assertionID() != 0);
    }

    // shutdown releases the held assertion but keeps the session active and announces nothing;
    // with lid mode off nothing is owed, so no blocking restore runs.
    void shutdownReleasesButKeepsTheSession()
    {
        Rig r;
        r.sleep->activate(600);
        r.power.settle();
        r.sleep->shutdown();
        QVERIFY(r.power.held().empty());
        QVERIFY(r.sleep->isActive());
        QCOMPARE(r.changes, 1);
        QVERIFY(!r.lid.log.contains("blocking-off")); // nothing owed
    }

    // Lid-closed mode

    void lidOnThenOffWithSleep()
    {
        // With lid mode on, activate marks the restore as owed before the switch-on completes, so
        // a later launch that finds the flag still restores lid sleep.
        Rig r(true);
        QSignalSpy status(r.sleep.get(), &SleepManager::lidStatusChanged);
        r.sleep->activate(600);
        QCOMPARE(r.sleep->lidStatus(), Status::pending);
        QVERIFY(r.owed()); // promised before anything ran
        // complete settles the oldest queued lid request with the given outcome and returns the
        // name of the request it settled.
        QCOMPARE(r.lid.complete(Outcome::success, "on"), QStringLiteral("on"));
        QCOMPARE(r.sleep->lidStatus(), Status::on);

        r.sleep->deactivate(Reason::user());
        // The status turns off as soon as deactivate runs, before the restore completes.
        QCOMPARE(r.sleep->lidStatus(), Status::off);
        r.lid.complete(Outcome::success, "off");
        QVERIFY(!r.owed());
        // After a successful restore the manager asks about the lid; answering true makes it put
        // the machine to sleep once.
        r.lid.answer(true, "lid");
        QCOMPARE(r.lid.sleeps, 1);
        QCOMPARE(status.count(), 3); // pending, on, off
    }

    // Stopping before the switch-on returns: the late success must not turn the status on, and the
    // flag stays owed until the queued off completes.
    void stopWhileSwitchOnPending()
    {
        Rig r(true);
        r.sleep->activate(600);
        r.sleep->deactivate(Reason::timer());
        QCOMPARE(r.sleep->lidStatus(), Status::off);
        r.lid.complete(Outcome::success, "on"); // overtaken: ignored
        QCOMPARE(r.sleep->lidStatus(), Status::off);
        QVERIFY(r.owed());
        r.lid.complete(Outcome::success, "off");
        QVERIFY(!r.owed());
        r.lid.answer(true, "lid");
        QCOMPARE(r.lid.sleeps, 1);
        QCOMPARE(r.sleep->lidStatus(), Status::off);
    }

    void switchOnRefused_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<Status>("status");
        QTest::newRow("cancelled") << Outcome::cancelled << Status::cancelled;
        QTest::newRow("failed") << Outcome::failed << Status::failed;
    }
    // A cancelled or failed switch-on maps to the matching status, clears the owed flag since
    // nothing was switched, and leaves the session running.
    void switchOnRefused()
    {
        QFETCH(Outcome, outcome);
        QFETCH(Status, status);
        Rig r(true);
        r.sleep->activate(600);
        r.lid.complete(outcome, "on");
        QCOMPARE(r.sleep->lidStatus(), status);
        QVERIFY(!r.owed());
        QVERIFY(r.sleep->isActive());
        // A restart retries; so does the retry action.
        r.sleep->activate(600);
        QCOMPARE(r.sleep->lidStatus(), Status::pending);
        r.lid.complete(outcome, "on");
        // The restart's request is refused again, then retryLidClosedMode queues a fresh
        // switch-on, which succeeds.
        r.sleep->retryLidClosedMode();
        QCOMPARE(r.lid.complete(Outcome::success, "on"), QStringLiteral("on"));
        QCOMPARE(r.sleep->lidStatus(), Status::on);
        // With the mode on, a restart asks nothing.
        r.sleep->activate(600);
        // No switch-on is queued when lid-closed mode is already on.
        QVERIFY(r.lid.queue.empty());
        // Ending the session never switched off by us: nothing runs, no sleep.
        r.store.setBool(Prefs::lidSleepDisabledByApp, false);
        r.sleep->deactivate(Reason::user());
        QVERIFY(r.lid.queue.empty());
        QCOMPARE(r.lid.sleeps, 0);
    }

    void failedRestoreStaysOwed_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("cancelled") << Outcome::cancelled;
        QTest::newRow("failed") << Outcome::failed;
    }
    // A cancelled or failed restore leaves the flag owed and asks no lid question, so the machine
    // is not put to sleep.
    void failedRestoreStaysOwed()
    {
        QFETCH(Outcome, outcome);
        Rig r(true);
        r.sleep->activate(600);
        r.lid.complete(Outcome::success, "on");
        r.sleep->deactivate(Reason::user());
        r.lid.complete(outcome, "off");
        QVERIFY(r.owed());
        QCOMPARE(r.sleep->lidStatus(), Status::off);
        QVERIFY(r.lid.queue.empty()); // no lid question, no sleep
        QCOMPARE(r.lid.sleeps, 0);

        // Termination tries again, blocking.
        r.lid.blockingOutcome = outcome;
        // shutdown retries the owed restore through the fake's blocking call; a refusal keeps the
        // flag, and a second shutdown that succeeds clears it.
        r.sleep->shutdown();
        QVERIFY(r.lid.log.contains("blocking-off"));
        QVERIFY(r.owed());
        r.lid.blockingOutcome = Outcome::success;
        r.sleep->shutdown();
        QVERIFY(!r.owed());
    }

    // With the flag already owed, the manager queues the restore itself at creation.
    void owedRestoreAtLaunch()
    {
        Rig r(true, true);
        // The creation queued the restore before the passwordless check; the rig answered the check.
        QCOMPARE(r.lid.queue.size(), size_t(1));
        // Called without a name, complete still returns what it settled, which must be the
        // restore.
        QCOMPARE(r.lid.complete(Outcome::success), QStringLiteral("off"));
        QVERIFY(!r.owed());
        QVERIFY(r.lid.queue.empty()); // no sleep at launch
    }

    // Lid sleep after a restore happens only if no new session started meanwhile and the lid is
    // reported closed.
    void noSleepWhenANewSessionStarted()
    {
        Rig r(true);
        r.sleep->activate(600);
        r.lid.complete(Outcome::success, "on");
        r.sleep->deactivate(Reason::user());
        r.lid.complete(Outcome::success, "off");
        r.sleep->activate(600); // the lid question is still out
        // The lid answer arrives after a new session began, so it is ignored.
        r.lid.answer(true, "lid");
        QCOMPARE(r.lid.sleeps, 0);

        // A new session before the restore returns: the restore is overtaken.
        r.lid.complete(Outcome::success, "on");
        r.sleep->deactivate(Reason::user());
        r.sleep->activate(600);
        // This restore completes after the next session started; it queues no lid question,
        // leaving only that session's switch-on.
        r.lid.complete(Outcome::success, "off");
        QVERIFY(r.lid.queue.size() == 1 && r.lid.queue.front().what == "on");
        QCOMPARE(r.lid.sleeps, 0);

        // Lid open: no sleep.
        r.lid.complete(Outcome::success, "on");
        r.sleep->deactivate(Reason::overheating());
        r.lid.complete(Outcome::success, "off");
        // The restore belongs to the latest session and succeeded, but an open lid means no sleep.
        r.lid.answer(false, "lid");
        QCOMPARE(r.lid.sleeps, 0);
    }

    // Turning keepAwakeWithLidClosed off mid-session queues one restore and shows off at once,
    // while the session keeps running.
    void preferenceFlipDuringSession()
    {
        Rig r(true);
        r.sleep->activate(600);
        r.lid.complete(Outcome::success, "on");
        r.store.setBool(Prefs::keepAwakeWithLidClosed, false); // reaches the session by itself, once
        QCOMPARE(r.lid.queue.size(), size_t(1));
        QCOMPARE(r.sleep->lidStatus(), Status::off);
        r.lid.complete(Outcome::success, "off");
        QVERIFY(r.lid.queue.empty()); // restored without sleeping
        QVERIFY(r.sleep->isActive());
        r.sleep->retryLidClosedMode(); // preference off: nothing
        QVERIFY(r.lid.queue.empty());
        // Turning the preference back on queues a switch-on for the running session.
        r.store.setBool(Prefs::keepAwakeWithLidClosed, true);
        QCOMPARE(r.lid.queue.size(), size_t(1));
        QCOMPARE(r.sleep->lidStatus(), Status::pending);
    }

    // installPasswordless queues an install request; whatever its outcome, readiness is taken from
    // the check that follows.
    void passwordlessReadiness()
    {
        Rig r;
        QSignalSpy ready(r.sleep.get(), &SleepManager::passwordlessReadyChanged);
        r.sleep->installPasswordless();
        r.lid.complete(Outcome::cancelled, "install");
        r.lid.answer(true, "check"); // readiness is whatever the re-check says
        QVERIFY(r.sleep->passwordlessReady());
        // Readiness went from false to true once.
        QCOMPARE(ready.count(), 1);
    }

    // A settings write made while starting (the lid-closed promise) reaches the thermal guard
    // at once; a machine already critical ends the session right there. The start must still
    // complete as one change and the stop follow it, leaving nothing half-switched.
    void guardEndingASessionAsItStarts()
    {
        // Built by hand so both guards share the manager and store; they are attached after the
        // creation check is answered.
        ManualClock clock;
        MemorySettingsStore store;
        FakeLidControl lid;
        FakePowerManagement power;
        Prefs::registerIn(store); // the registered defaults: lid-closed mode and "stop when hot" on
        SleepManager sleep(lid, store, power, clock);
        lid.answer(false, "check");
        FakeThermalStateSource thermal;
        thermal.state = ThermalState::critical;
        ThermalGuard thermalGuard(sleep, thermal, store);
        FakePowerSourceReader battery(PowerState{80, false});
        BatteryGuard batteryGuard(sleep, battery, store, clock);

        // What an observer sees at each announced change.
        QStringList seen;
        // Each announcement logs active or idle, whether a start date exists, and the lid status
        // name as QVariant converts it.
        QObject::connect(&sleep, &SleepManager::sessionChanged, [&] {
            seen << QStringLiteral("%1 %2 %3")
                        .arg(sleep.isActive() ? "active" : "idle")
                        .arg(sleep.startDate().isValid() ? "started" : "-")
                        .arg(QVariant::fromValue(sleep.lidStatus()).toString());
        });
        sleep.activate(600);
        // Exactly two announcements: the full start with lid pending, then the guard's stop with
        // lid off, and no mixed state between.
        QCOMPARE(seen, (QStringList{"active started pending", "idle - off"}));
        QCOMPARE(sleep.lastEndReason(), std::optional(Reason::overheating()));
        QCOMPARE(sleep.lidStatus(), Status::off);
        // The stop also leaves the battery guard not polling.
        QVERIFY(!batteryGuard.isPolling());

        // The switch-on was overtaken by the restore queued behind it; the restore settles it.
        QCOMPARE(lid.complete(Outcome::success), QStringLiteral("on"));
        QCOMPARE(sleep.lidStatus(), Status::off);
        // The late switch-on keeps the status off, and the flag stays owed until the restore
        // behind it succeeds.
        QVERIFY(store.boolForKey(Prefs::lidSleepDisabledByApp));
        QCOMPARE(lid.complete(Outcome::success), QStringLiteral("off"));
        QVERIFY(!store.boolForKey(Prefs::lidSleepDisabledByApp));
        // The lid question comes only after the restore; answered false, it is the last request
        // queued.
        QCOMPARE(lid.answer(false), QStringLiteral("lid"));
        QVERIFY(lid.queue.empty());
        QCOMPARE(sleep.lidStatus(), Status::off);
    }

    // Observers never see a session that is half started or half stopped.
    void observersSeeWholeTransitions()
    {
        // Each of the four property signals logs the whole visible state when it fires, showing
        // every property is updated before any is announced.
        Rig r(true);
        QStringList seen;
        // The outer lambda captures seen and r by reference, so the slot reads them live; signal
        // is copied because the parameter ends with the call.
        auto snapshot = [&](const char *signal) {
            return [&, signal] {
                seen << QStringLiteral("%1: %2 %3 %4 %5")
                            .arg(signal)
                            .arg(r.sleep->isActive())
                            .arg(r.sleep->startDate().isValid())
                            .arg(r.sleep->endDate().isValid())
                            .arg(QVariant::fromValue(r.sleep->lidStatus()).toString());
            };
        };
        QObject::connect(r.sleep.get(), &SleepManager::isActiveChanged, snapshot("active"));
        QObject::connect(r.sleep.get(), &SleepManager::startDateChanged, snapshot("start"));
        QObject::connect(r.sleep.get(), &SleepManager::endDateChanged, snapshot("end"));
        QObject::connect(r.sleep.get(), &SleepManager::lidStatusChanged, snapshot("lid"));
        r.sleep->activate(600);
        for (const QString &line : std::as_const(seen))
            QVERIFY2(line.endsWith(QLatin1String(": 1 1 1 pending")), qPrintable(line));
        // Four lines means each signal fired once for the start.
        QCOMPARE(seen.size(), 4);
        seen.clear();
        r.sleep->deactivate(Reason::user());
        for (const QString &line : std::as_const(seen))
            QVERIFY2(line.endsWith(QLatin1String(": 0 0 0 off")), qPrintable(line));
        QCOMPARE(seen.size(), 4);
    }

    // The manager is destroyed while a lid request, an assertion request and a timer are
    // outstanding; there are no checks, and the test passes if delivering them afterwards does not
    // crash.
    void resultsAfterTheManagerIsGoneAreDropped()
    {
        auto r = std::make_unique<Rig>(true);
        r->sleep->activate(600);
        // Resetting sleep alone destroys the manager while the fakes in the heap-held rig stay
        // alive.
        r->sleep.reset();
        r->lid.complete(Outcome::success, "on");
        r->power.settle();
        r->clock.advance(1000);
    }
};

QTEST_GUILESS_MAIN(SleepManagerTest)
#include "tst_sleepmanager.moc"
