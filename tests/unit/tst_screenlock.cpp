#include "FakeLock.h"
#include "Lock/ScreenLock.h"
#include "ManualClock.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {
struct Rig
{
    Rig(bool withCover = true)
    {
        if (withCover)
            lock.setCover(&cover);
    }
    // Submits a password; the result lands in `results` when the attempt completes, always
    // from the event loop.
    void attempt(const QString &password)
    {
        const qsizetype before = results.size();
        lock.attempt(password, &lock, [this](bool unlocked) { results << unlocked; });
        QVERIFY2(results.size() == before, "answered inside the request");
    }
    const QList<bool> &settled()
    {
        QCoreApplication::processEvents();
        return results;
    }

    ManualClock clock;
    FakePasswordCheck password;
    FakeCover cover;
    ScreenLock lock{password, clock};
    QList<bool> results;
};
} // namespace

class ScreenLockTest : public QObject
{
    Q_OBJECT
private slots:
    void wrongPasswordDelays_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("delay");
        const double delays[] = {0.5, 0.5, 1, 2, 4, 8, 16, 30, 30};
        for (int n = 1; n <= 9; ++n)
            QTest::addRow("wrong password %d", n) << n << delays[n - 1];
    }
    void wrongPasswordDelays()
    {
        QFETCH(int, attempt);
        QFETCH(double, delay);
        Rig r;
        QVERIFY(r.lock.lock());
        for (int n = 1; n <= attempt; ++n) {
            r.attempt(QStringLiteral("wrong"));
            r.password.answer(false);
            QCOMPARE(r.lock.failedAttempts(), n);
            QVERIFY(r.lock.isChecking());
            const double expected = ScreenLock::delayAfterFailure(n);
            // Still checking just before the delay ends; free again right at its end.
            r.clock.advance(expected - 0.1);
            QVERIFY(r.lock.isChecking());
            r.clock.advance(0.1);
            QVERIFY(!r.lock.isChecking());
            QCOMPARE(r.settled().size(), n);
            QCOMPARE(r.settled().last(), false);
        }
        QCOMPARE(ScreenLock::delayAfterFailure(attempt), delay);
        QVERIFY(r.lock.isLocked());
        QCOMPARE(r.cover.hidden, 0);
    }

    void attemptsRefusedWithoutCounting()
    {
        Rig r;
        // Not locked: no check.
        r.attempt(QStringLiteral("secret"));
        QCOMPARE(r.settled(), QList<bool>{false});
        QVERIFY(r.password.checked.isEmpty());

        QVERIFY(r.lock.lock());
        // Empty password: refused without a check.
        r.attempt(QString());
        QVERIFY(r.password.checked.isEmpty());

        // While a check runs.
        r.attempt(QStringLiteral("first"));
        r.attempt(QStringLiteral("second"));
        QCOMPARE(r.password.checked, QStringList{QStringLiteral("first")});
        QCOMPARE(r.settled(), (QList<bool>{false, false, false}));

        // During the delay after a wrong one.
        r.password.answer(false);
        QCOMPARE(r.lock.failedAttempts(), 1);
        r.attempt(QStringLiteral("third"));
        QCOMPARE(r.password.checked.size(), 1);
        QCOMPARE(r.lock.failedAttempts(), 1);
        QCOMPARE(r.settled().size(), 4);

        // After the delay a new attempt is checked again, and a right one unlocks.
        r.clock.advance(0.5);
        r.attempt(QStringLiteral("right"));
        QCOMPARE(r.password.checked.size(), 2);
        r.password.answer(true);
        QVERIFY(!r.lock.isLocked());
        QVERIFY(!r.lock.isChecking());
        QCOMPARE(r.settled().last(), true);
        QCOMPARE(r.cover.hidden, 1);
    }

    void lockAndUnlockCounts()
    {
        Rig r;
        QSignalSpy lockedChanges(&r.lock, &ScreenLock::isLockedChanged);
        QVERIFY(r.lock.lock());
        r.attempt(QStringLiteral("wrong"));
        r.password.answer(false);
        r.clock.advance(1);

        // Locking again while locked keeps the count and does not show the cover twice.
        QVERIFY(r.lock.lock());
        QCOMPARE(r.lock.failedAttempts(), 1);
        QCOMPARE(r.cover.shown, 1);

        r.attempt(QStringLiteral("right"));
        r.password.answer(true);
        QVERIFY(!r.lock.isLocked());
        QCOMPARE(r.lock.failedAttempts(), 1); // kept after the unlock
        QCOMPARE(r.cover.hidden, 1);

        QVERIFY(r.lock.lock());
        QCOMPARE(r.lock.failedAttempts(), 0); // a new lock starts counting afresh
        QCOMPARE(r.cover.shown, 2);
        QCOMPARE(lockedChanges.count(), 3);
    }

    // Every way a lock can fail leaves the screen unlocked, answers with the reason and
    // announces it once; a later lock that can be held works.
    void refusedLock_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<ScreenLock::Refusal>("reason");
        QTest::newRow("no account") << 0 << ScreenLock::Refusal::noAccount;
        QTest::newRow("no cover attached") << 1 << ScreenLock::Refusal::unavailable;
        QTest::newRow("cover cannot show") << 2 << ScreenLock::Refusal::cannotCover;
        QTest::newRow("input not taken in time") << 3 << ScreenLock::Refusal::cannotCover;
    }
    void refusedLock()
    {
        QFETCH(int, failure);
        QFETCH(ScreenLock::Refusal, reason);
        Rig r(failure != 1);
        r.password.account = failure != 0;
        r.cover.refuse = failure == 2;
        r.cover.holdLater = failure == 3;
        QSignalSpy refused(&r.lock, &ScreenLock::lockRefused);
        QSignalSpy lockedChanges(&r.lock, &ScreenLock::isLockedChanged);
        QObject context;
        QList<std::optional<ScreenLock::Refusal>> answers;
        r.lock.lock(&context, [&](std::optional<ScreenLock::Refusal> why) { answers << why; });
        if (failure == 3) {
            QVERIFY(r.lock.isLocking());
            r.cover.settle(false);
        }
        QCoreApplication::processEvents();
        QCOMPARE(answers, QList<std::optional<ScreenLock::Refusal>>{reason});
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].value<ScreenLock::Refusal>(), reason);
        QVERIFY(!r.lock.isLocked());
        QVERIFY(!r.lock.isLocking());
        QCOMPARE(lockedChanges.size(), 0);
        QCOMPARE(r.cover.hidden, failure == 3 ? 1 : 0);
    }

    // The lock is done only once the cover holds the input: no password is taken before, and
    // every caller asking meanwhile gets the one answer.
    void lockWaitsForTheInput()
    {
        Rig r;
        r.cover.holdLater = true;
        QObject context;
        QList<std::optional<ScreenLock::Refusal>> answers;
        const auto ask = [&] { r.lock.lock(&context, [&](auto why) { answers << why; }); };
        ask();
        ask();
        QCOMPARE(r.cover.shown, 1);
        QVERIFY(!r.lock.isLocked());
        r.attempt(QStringLiteral("right"));
        QCOMPARE(r.settled(), QList<bool>{false});
        QCOMPARE(r.password.open(), size_t(0));
        r.cover.settle(true);
        QVERIFY(r.lock.isLocked());
        QVERIFY(!r.lock.isLocking());
        QCoreApplication::processEvents();
        QCOMPARE(answers, (QList<std::optional<ScreenLock::Refusal>>{std::nullopt, std::nullopt}));
    }

    // Our own cover first, else the desktop's lock screen once the desktop says it has one,
    // else none, with a reason once the desktop has answered.
    void routeFollowsCoverAndDesktop_data()
    {
        using A = DesktopLocking::Availability;
        QTest::addColumn<bool>("withCover");
        QTest::addColumn<A>("desktop");
        QTest::addColumn<ScreenLock::Route>("route");
        QTest::addColumn<bool>("hasReason");
        QTest::newRow("cover, desktop too") << true << A::available << ScreenLock::Route::cover << false;
        QTest::newRow("cover, no desktop") << true << A::unavailable << ScreenLock::Route::cover << false;
        QTest::newRow("desktop only") << false << A::available << ScreenLock::Route::desktop << false;
        QTest::newRow("desktop still asked") << false << A::probing << ScreenLock::Route::none << false;
        QTest::newRow("nothing") << false << A::unavailable << ScreenLock::Route::none << true;
    }
    void routeFollowsCoverAndDesktop()
    {
        QFETCH(bool, withCover);
        QFETCH(DesktopLocking::Availability, desktop);
        QFETCH(ScreenLock::Route, route);
        QFETCH(bool, hasReason);
        Rig r(false);
        FakeDesktopLock desk;
        r.lock.setDesktopLock(&desk);
        QSignalSpy changes(&r.lock, &ScreenLock::routeChanged);
        if (withCover)
            r.lock.setCover(&r.cover);
        desk.setAvailability(desktop);
        QCOMPARE(r.lock.route(), route);
        QCOMPARE(r.lock.canLock(), route != ScreenLock::Route::none);
        QCOMPARE(!r.lock.lockUnavailableReason().isEmpty(), hasReason);
        // Announced once per real change only.
        const qsizetype announced = changes.size();
        QCOMPARE(announced, qsizetype(route != ScreenLock::Route::none || hasReason ? 1 : 0));
        desk.setAvailability(desktop);
        QCOMPARE(changes.size(), announced);
    }

    // Why nothing can lock depends on why our own cover is missing.
    void reasonNamesTheMissingCover()
    {
        Rig r(false);
        FakeDesktopLock desk;
        desk.setAvailability(DesktopLocking::Availability::unavailable);
        r.lock.setDesktopLock(&desk);
        QSet<QString> reasons;
        for (const auto absence : {ScreenLock::CoverAbsence::noDisplay, ScreenLock::CoverAbsence::waylandSession,
                                   ScreenLock::CoverAbsence::helperMissing}) {
            r.lock.setCover(nullptr, absence);
            reasons << r.lock.lockUnavailableReason();
        }
        QCOMPARE(reasons.size(), 3);
        QVERIFY(!reasons.contains(QString()));
    }

    // Through the desktop: no account or cover needed, the lock is done when the desktop says
    // so, callers meanwhile share the one request, and the program itself never counts as
    // locked (so it can still quit, and no password is taken).
    void lockThroughTheDesktop_data()
    {
        QTest::addColumn<bool>("desktopLocks");
        QTest::newRow("desktop locks") << true;
        QTest::newRow("desktop does not") << false;
    }
    void lockThroughTheDesktop()
    {
        QFETCH(bool, desktopLocks);
        Rig r(false);
        r.password.account = false;
        FakeDesktopLock desk;
        desk.setAvailability(DesktopLocking::Availability::available);
        r.lock.setDesktopLock(&desk);
        QSignalSpy lockedChanges(&r.lock, &ScreenLock::isLockedChanged);
        QSignalSpy refused(&r.lock, &ScreenLock::lockRefused);
        QObject context;
        QList<std::optional<ScreenLock::Refusal>> answers;
        const auto ask = [&] { r.lock.lock(&context, [&](auto why) { answers << why; }); };
        ask();
        ask();
        QCOMPARE(desk.asked, 1);
        QVERIFY(r.lock.isLocking());
        desk.answer(desktopLocks);
        // The desktop's answer, then the lock's, each from the event loop.
        QTRY_COMPARE(answers.size(), 2);
        const std::optional<ScreenLock::Refusal> expected =
            desktopLocks ? std::nullopt : std::optional(ScreenLock::Refusal::desktopDidNotLock);
        QCOMPARE(answers, (QList<std::optional<ScreenLock::Refusal>>{expected, expected}));
        QCOMPARE(refused.size(), desktopLocks ? 0 : 1);
        QVERIFY(!r.lock.isLocking());
        QVERIFY(!r.lock.isLocked());
        QCOMPARE(lockedChanges.size(), 0);
        r.attempt(QStringLiteral("secret"));
        QCOMPARE(r.settled(), QList<bool>{false});
        QCOMPARE(r.cover.shown, 0);
    }

    // A lock asked for while the desktop is still being asked waits for its answer.
    void lockWaitsForTheDesktopsAnswer_data()
    {
        QTest::addColumn<DesktopLocking::Availability>("answer");
        QTest::newRow("has a lock screen") << DesktopLocking::Availability::available;
        QTest::newRow("has none") << DesktopLocking::Availability::unavailable;
    }
    void lockWaitsForTheDesktopsAnswer()
    {
        QFETCH(DesktopLocking::Availability, answer);
        Rig r(false);
        FakeDesktopLock desk;
        r.lock.setDesktopLock(&desk);
        QObject context;
        QList<std::optional<ScreenLock::Refusal>> answers;
        r.lock.lock(&context, [&](auto why) { answers << why; });
        QCoreApplication::processEvents();
        QVERIFY(r.lock.isLocking());
        QVERIFY(answers.isEmpty());
        QCOMPARE(desk.asked, 0);
        desk.setAvailability(answer);
        if (answer == DesktopLocking::Availability::available) {
            QCOMPARE(desk.asked, 1);
            desk.answer(true);
        }
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers,
                 (QList<std::optional<ScreenLock::Refusal>>{answer == DesktopLocking::Availability::available
                                                                ? std::nullopt
                                                                : std::optional(ScreenLock::Refusal::unavailable)}));
        QVERIFY(!r.lock.isLocking());
    }

    // A program restarted while locked gets the lock's count back, arriving before or after the
    // cover holds the input: the rest of the delay after the last wrong password still holds
    // (never less, whatever time the guard reports), and the next wrong one climbs on from there.
    void resumedFailures_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<bool>("beforeHeld");
        QTest::addColumn<double>("wait"); // left of the delay after resuming
        QTest::newRow("mid-delay") << qint64(5) << 1.0 << false << 3.0;
        QTest::newRow("before the input is held") << qint64(5) << 1.0 << true << 3.0;
        QTest::newRow("delay over") << qint64(5) << 10.0 << false << 0.0;
        QTest::newRow("time in the future") << qint64(5) << -60.0 << false << 4.0;
        QTest::newRow("unreadable time") << qint64(5) << qQNaN() << false << 4.0;
        QTest::newRow("far past the ladder's top") << qint64(1) << 30.0 << false << 0.0;
        QTest::newRow("huge count") << std::numeric_limits<qint64>::max() - 1 << 0.0 << false << 30.0;
    }
    void resumedFailures()
    {
        QFETCH(qint64, count);
        QFETCH(double, secondsAgo);
        QFETCH(bool, beforeHeld);
        QFETCH(double, wait);
        Rig r;
        r.cover.holdLater = true;
        QVERIFY(r.lock.lock());
        if (!beforeHeld)
            r.cover.settle(true);
        r.lock.resumeFailures(count, secondsAgo);
        if (beforeHeld)
            r.cover.settle(true);
        QVERIFY(r.lock.isLocked());
        QCOMPARE(r.lock.failedAttempts(), count);
        QCOMPARE(r.lock.isChecking(), wait > 0);
        if (wait > 0) {
            r.clock.advance(wait - 0.1);
            r.attempt(QStringLiteral("right"));
            QVERIFY(r.password.checked.isEmpty());
            r.clock.advance(0.1);
            QVERIFY(!r.lock.isChecking());
        }
        if (count < 100) {
            r.attempt(QStringLiteral("wrong"));
            r.password.answer(false);
            QCOMPARE(r.lock.failedAttempts(), count + 1);
            r.clock.advance(ScreenLock::delayAfterFailure(count + 1) - 0.1);
            QVERIFY(r.lock.isChecking());
        }
    }

    // A count is carried on only into a lock, and never lowered.
    void resumedFailuresIgnored()
    {
        Rig r;
        r.lock.resumeFailures(5, 0); // not locked
        QCOMPARE(r.lock.failedAttempts(), 0);
        QVERIFY(!r.lock.isChecking());
        QVERIFY(r.lock.lock());
        for (int n = 0; n < 2; ++n) {
            r.attempt(QStringLiteral("wrong"));
            r.password.answer(false);
            r.clock.advance(0.5);
        }
        QSignalSpy changes(&r.lock, &ScreenLock::failedAttemptsChanged);
        r.lock.resumeFailures(1, 0);
        r.lock.resumeFailures(2, 0);
        QCOMPARE(r.lock.failedAttempts(), 2);
        QVERIFY(!r.lock.isChecking());
        QCOMPARE(changes.size(), 0);
    }

    void touchID()
    {
        Rig r;
        r.lock.unlockWithTouchID(); // unlocked: nothing happens
        QCOMPARE(r.cover.hidden, 0);

        QVERIFY(r.lock.lock());
        r.lock.unlockWithTouchID();
        QVERIFY(!r.lock.isLocked());
        QCOMPARE(r.cover.hidden, 1);
        r.lock.unlockWithTouchID();
        QCOMPARE(r.cover.hidden, 1);
    }

    void lateCheckResultAfterTouchID()
    {
        Rig r;
        QVERIFY(r.lock.lock());
        r.attempt(QStringLiteral("wrong"));
        r.lock.unlockWithTouchID();
        QVERIFY(!r.lock.isLocked());
        // A failure that arrives after the fingerprint still counts and waits.
        r.password.answer(false);
        QCOMPARE(r.lock.failedAttempts(), 1);
        QVERIFY(r.lock.isChecking());
        r.clock.advance(0.5);
        QVERIFY(!r.lock.isChecking());
        QVERIFY(!r.lock.isLocked());
    }
};

QTEST_GUILESS_MAIN(ScreenLockTest)
#include "tst_screenlock.moc"
