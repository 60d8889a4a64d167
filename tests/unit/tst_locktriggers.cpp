/*
 * Checks how LockTriggers ties the global shortcuts and the idle lock to the keep-awake session
 * and to the screen lock. Each test builds a Rig. The Rig adds a fake password check, a cover, a
 * hotkey registrar and an idle clock to SessionRig, then creates LockTriggers over them. Its
 * constructor also connects lockScreenPressed to ScreenLock::lock, doing the tray host's part.
 * Tests press fake hotkeys, write settings, attach or remove a cover or desktop lock, and advance
 * the clock. They then read back the registered shortcuts, the session state, the idle lock and
 * the lock state.
 */
#include "Engine/SleepManager.h"
#include "FakeLock.h"
#include "Lock/IdleLock.h"
#include "Lock/LockTriggers.h"
#include "Lock/ScreenLock.h"
#include "SessionRig.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using Reason = SleepManager::EndReason;

namespace {
// Members are built before the constructor body runs, so the body can hand screenLock, registrar
// and idleClock to LockTriggers; triggers stays null until that body assigns it.
struct Rig : SessionRig
{
    // shortcuts reaches the store through the callback given to SessionRig. withCover sets the
    // cover before LockTriggers is made, so the triggers see it from the start.
    explicit Rig(bool withCover, bool shortcuts = true)
        : SessionRig(false, [shortcuts](auto &s) { s.setBool(Prefs::keyboardShortcutsEnabled, shortcuts); })
    {
        if (withCover)
            screenLock.setCover(&cover);
        triggers = std::make_unique<LockTriggers>(*sleep, screenLock, store, clock, registrar, idleClock);
        // The tray host locks on the lock shortcut.
        QObject::connect(triggers.get(), &LockTriggers::lockScreenPressed, &screenLock, [this] { screenLock.lock(); });
    }

    FakePasswordCheck password;
    FakeCover cover;
    ScreenLock screenLock{password, clock};
    FakeHotKeyRegistrar registrar;
    FakeIdleClock idleClock;
    std::unique_ptr<LockTriggers> triggers;

    // Pending events are processed after the press, so whatever the press posted to the event loop
    // has run before the caller checks the lock.
    void pressLock()
    {
        registrar.press(quint32(HotKey::lockScreen));
        QCoreApplication::processEvents();
    }
};
} // namespace

class LockTriggersTest : public QObject
{
    Q_OBJECT
private slots:
    void toggleStartsAndEndsTheSession_data()
    {
        QTest::addColumn<bool>("noTimeout");
        QTest::addColumn<double>("seconds"); // -1 = no end
        QTest::newRow("25 minutes snap to 30") << false << 1800.0;
        QTest::newRow("no time limit") << true << -1.0;
    }
    // With timerMinutes at 25 the session lasts 1800 seconds, the 30 minute stop. With noTimeout
    // set there is no valid end date. The second press ends the session and records a user end
    // reason.
    void toggleStartsAndEndsTheSession()
    {
        QFETCH(bool, noTimeout);
        QFETCH(double, seconds);
        Rig r(false);
        r.store.setDouble(Prefs::timerMinutes, 25);
        r.store.setBool(Prefs::noTimeout, noTimeout);
        r.registrar.press(quint32(HotKey::toggleKeepAwake));
        QVERIFY(r.sleep->isActive());
        if (seconds < 0)
            QVERIFY(!r.sleep->endDate().isValid());
        else
            QCOMPARE(r.sleep->sessionLength(), std::optional<double>(seconds));
        r.registrar.press(quint32(HotKey::toggleKeepAwake));
        QVERIFY(!r.sleep->isActive());
        QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::user()));
    }

    void withoutCoverNothingLocks()
    {
        Rig r(false);
        // With no cover, only the keep-awake shortcut is registered and no idle lock exists.
        QCOMPARE(r.registrar.active, QSet<HotKey>{HotKey::toggleKeepAwake});
        QVERIFY(!r.triggers->idleLock());
        r.pressLock(); // not registered; even a stray id locks nothing
        QVERIFY(!r.screenLock.isLocked());
    }

    void withCoverBothShortcutsWork()
    {
        Rig r(true);
        QCOMPARE(r.registrar.active, (QSet<HotKey>{HotKey::lockScreen, HotKey::toggleKeepAwake}));
        r.pressLock();
        QVERIFY(r.screenLock.isLocked());
        // Locking shows the cover exactly once.
        QCOMPARE(r.cover.shown, 1);
        // While locked the session shortcut does nothing.
        r.registrar.press(quint32(HotKey::toggleKeepAwake));
        // The toggle press is ignored while locked, so no session starts.
        QVERIFY(!r.sleep->isActive());
    }

    void shortcutSettingSwitchesLive()
    {
        Rig r(false, false);
        // Starting with shortcuts off makes no registrar calls at all.
        QVERIFY(r.registrar.calls.isEmpty());
        r.store.setBool(Prefs::keyboardShortcutsEnabled, true);
        QCOMPARE(r.registrar.active, QSet<HotKey>{HotKey::toggleKeepAwake});
        r.store.setBool(Prefs::keyboardShortcutsEnabled, false);
        QVERIFY(r.registrar.active.isEmpty());
        // A change of another setting retries nothing while switched off.
        r.registrar.calls.clear();
        r.store.setInteger(Prefs::timerMinutes, 60);
        QVERIFY(r.registrar.calls.isEmpty());
    }

    // A cover attached after start-up (or taken away) re-wires the lock shortcut and the idle lock.
    void coverAttachedLaterWiresTheLockTriggers()
    {
        Rig r(false);
        r.store.setInteger(Prefs::lockWhenIdleMinutes, 5);
        QVERIFY(!r.triggers->idleLock());

        r.screenLock.setCover(&r.cover);
        QCOMPARE(r.registrar.active, (QSet<HotKey>{HotKey::lockScreen, HotKey::toggleKeepAwake}));
        QVERIFY(r.triggers->idleLock());
        r.pressLock();
        QVERIFY(r.screenLock.isLocked());
        QCOMPARE(r.cover.shown, 1);
        // Unlocking first means the later pressLock checks a fresh lock rather than the one
        // already taken.
        r.screenLock.unlockWithTouchID();

        r.screenLock.setCover(nullptr);
        QCOMPARE(r.registrar.active, QSet<HotKey>{HotKey::toggleKeepAwake});
        QVERIFY(!r.triggers->idleLock());
        r.pressLock();
        QVERIFY(!r.screenLock.isLocked());
    }

    // The desktop's lock screen wires the lock shortcut and the idle lock as a cover does, once
    // the desktop says it has one; the shortcut then locks through it.
    void desktopLockWiresTheLockTriggers()
    {
        Rig r(false);
        r.store.setInteger(Prefs::lockWhenIdleMinutes, 5);
        FakeDesktopLock desk;
        r.screenLock.setDesktopLock(&desk);
        QCOMPARE(r.registrar.active, QSet<HotKey>{HotKey::toggleKeepAwake});
        QVERIFY(!r.triggers->idleLock());

        desk.setAvailability(DesktopLocking::Availability::available);
        QCOMPARE(r.registrar.active, (QSet<HotKey>{HotKey::lockScreen, HotKey::toggleKeepAwake}));
        QVERIFY(r.triggers->idleLock());
        r.pressLock();
        // The shortcut asks the desktop lock once, and ScreenLock itself stays unlocked.
        QCOMPARE(desk.asked, 1);
        QVERIFY(!r.screenLock.isLocked());

        desk.setAvailability(DesktopLocking::Availability::unavailable);
        QCOMPARE(r.registrar.active, QSet<HotKey>{HotKey::toggleKeepAwake});
        QVERIFY(!r.triggers->idleLock());
    }

    void idleLockFollowsSessionAndSetting()
    {
        Rig r(true);
        r.store.setInteger(Prefs::lockWhenIdleMinutes, 5);
        IdleLock *idle = r.triggers->idleLock();
        QVERIFY(idle);
        QVERIFY(!idle->isWatching());
        // The idle lock watches only once a session is active.
        r.registrar.press(quint32(HotKey::toggleKeepAwake));
        QVERIFY(idle->isWatching());

        // An idle time of 300 seconds equals the 5 minute setting, so once the clock moves the
        // idle lock locks the screen and shows the cover.
        r.idleClock.idle = 300;
        r.clock.advance(15);
        QVERIFY(r.screenLock.isLocked());
        QCOMPARE(r.cover.shown, 1);

        r.screenLock.unlockWithTouchID();
        // Zero minutes stops watching, a nonzero value resumes it during the session, and ending
        // the session stops it again.
        r.store.setInteger(Prefs::lockWhenIdleMinutes, 0);
        QVERIFY(!idle->isWatching());
        r.store.setInteger(Prefs::lockWhenIdleMinutes, 2);
        QVERIFY(idle->isWatching());
        r.registrar.press(quint32(HotKey::toggleKeepAwake));
        QVERIFY(!idle->isWatching());
    }
};

QTEST_GUILESS_MAIN(LockTriggersTest)
#include "tst_locktriggers.moc"
