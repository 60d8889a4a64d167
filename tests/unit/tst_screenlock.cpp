#include "FakeLock.h"
#include "Lock/ScreenLock.h"
#include "ManualClock.h"

#include <QSignalSpy>
#include <QTest>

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

    void lockWithoutAccount()
    {
        Rig r;
        r.password.account = false;
        QVERIFY(!r.lock.lock());
        QVERIFY(!r.lock.isLocked());
        QCOMPARE(r.cover.shown, 0);
    }

    // A cover that cannot show anything refuses the lock rather than locking an invisible screen.
    void lockThatCannotCover()
    {
        Rig r;
        r.cover.refuse = true;
        QVERIFY(!r.lock.lock());
        QVERIFY(!r.lock.isLocked());
        r.cover.refuse = false;
        QVERIFY(r.lock.lock());
        QVERIFY(r.lock.isLocked());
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

    void withoutCoverOnlyStateChanges()
    {
        Rig r(false);
        QVERIFY(r.lock.lock());
        QVERIFY(r.lock.isLocked());
        r.lock.unlockWithTouchID();
        QVERIFY(!r.lock.isLocked());
    }
};

QTEST_GUILESS_MAIN(ScreenLockTest)
#include "tst_screenlock.moc"
