/*
 * Exercises TouchIDUnlock against a fake sensor and a manual clock, so every delay is stepped by
 * hand. start() asks the sensor to prepare, and an Available answer starts listening. Verifying
 * begins startDelay later. A match releases the sensor and emits matched after a short pause. The
 * tests cover replies that arrive too late, how rejected fingers are counted, sensor states that
 * block use, how each round outcome decides whether and when a new round starts, and the growing
 * wait for a sensor that keeps refusing. Rig counts every matched signal in unlocked.
 */
#include "FakeBiometrics.h"
#include "Lock/TouchIDUnlock.h"
#include "ManualClock.h"

#include <QTest>

namespace {
using A = Biometrics::Availability;
using O = Biometrics::Outcome;

struct Rig
{
    ManualClock clock;
    FakeBiometrics sensor;
    // Declared after sensor and clock because members are built in declaration order and the model
    // is given both.
    TouchIDUnlock model{sensor, clock};
    int unlocked = 0;
    // Connecting in a member initialiser means counting starts before any test step runs.
    QMetaObject::Connection counting = QObject::connect(&model, &TouchIDUnlock::matched, [this] { ++unlocked; });

    // Starts and lets the round reach the sensor: prepared, then 0.2 s later verifying.
    void listen()
    {
        model.start();
        sensor.answerPrepare(A::Available);
        clock.advance(TouchIDUnlock::startDelay);
        QVERIFY(sensor.verifying());
    }
};
} // namespace

class TouchIDUnlockTest : public QObject
{
    Q_OBJECT
private slots:
    void matchUnlocksOnceAfterTheBadgeShowsIt()
    {
        Rig r;
        r.model.start();
        QVERIFY(!r.model.listening());
        r.sensor.answerPrepare(A::Available);
        QVERIFY(r.model.available());
        QVERIFY(r.model.listening());
        // The boundary is exact: at 0.19 s the model is still waiting, and at 0.2 s it asks the
        // sensor to verify.
        r.clock.advance(0.19);
        QVERIFY(!r.sensor.verifying());
        r.clock.advance(0.01);
        QVERIFY(r.sensor.verifying());

        r.sensor.answerVerify(O::Matched);
        QVERIFY(r.model.succeeded());
        QVERIFY(!r.model.listening());
        QCOMPARE(r.sensor.calls.last(), QStringLiteral("release"));
        // matched comes 0.35 s after the reported match, giving nothing at 0.34 s and one at 0.35
        // s. It fires only once, however long the clock then runs.
        r.clock.advance(0.34);
        QCOMPARE(r.unlocked, 0);
        r.clock.advance(0.01);
        QCOMPARE(r.unlocked, 1);
        r.clock.advance(10);
        QCOMPARE(r.unlocked, 1);
        QCOMPARE(r.sensor.count(QStringLiteral("verify")), 1);
    }

    // Replies that belong to a round ended by stop() or by a newer start() change nothing.
    void staleRepliesAreDropped()
    {
        Rig r;
        r.listen();
        r.model.stop();
        QVERIFY(!r.model.listening());
        r.sensor.answerVerify(O::Matched);
        r.clock.advance(5);
        QVERIFY(!r.model.succeeded());
        QCOMPARE(r.unlocked, 0);

        // A preparation overtaken by a newer start.
        r.model.start();
        // Two starts come before any answer, and the fake answers the newer preparation. stop()
        // then ends that round, so the single verify counted below is the one from listen().
        r.model.start();
        r.sensor.answerPrepare(A::Available); // answers the newer one
        r.model.stop();
        r.clock.advance(1);
        QVERIFY(!r.sensor.verifying());
        QCOMPARE(r.sensor.count(QStringLiteral("verify")), 1);
    }

    void rejectedFingersCount_data()
    {
        QTest::addColumn<bool>("eachFinger");
        QTest::addColumn<int>("misses");
        QTest::addRow("reported per finger") << true << 3;
        QTest::addRow("only the failed round") << false << 1;
    }
    void rejectedFingersCount()
    {
        QFETCH(bool, eachFinger);
        QFETCH(int, misses);
        Rig r;
        // When set, the fake reports each rejected finger on its own and not only the failed
        // round.
        r.sensor.eachFinger = eachFinger;
        r.listen();
        for (int i = 0; i < 3; ++i) {
            // Fingers come 0.5 s apart. This is past the 0.3 s after the round's start in which
            // rejections are ignored, and past the 0.45 s in which a following match would cancel
            // a miss.
            r.clock.advance(0.5);
            if (eachFinger)
                r.sensor.rejectFinger();
        }
        r.clock.advance(0.5);
        r.sensor.answerVerify(O::Rejected);
        r.clock.advance(0.5);
        // With per-finger reports, the three fingers give 3 and the rejected round adds none.
        // Without them, the failed round alone counts as 1.
        QCOMPARE(r.model.misses(), misses);
        // The failed round is followed by a new one 0.6 s after it ended.
        r.clock.advance(0.1);
        QVERIFY(r.sensor.preparing());
        QVERIFY(r.model.available());
    }

    void rejectionsThatDoNotCount()
    {
        Rig r;
        // Within 0.3 s of the round's start: ignored.
        r.listen();
        // A rejection exactly 0.3 s into verifying still falls inside the ignored window.
        r.clock.advance(0.3);
        r.sensor.rejectFinger();
        r.clock.advance(1);
        QCOMPARE(r.model.misses(), 0);

        // Followed by a match within 0.45 s: the match wins.
        r.sensor.rejectFinger();
        // 0.44 s lies inside the 0.45 s window, so the match cancels the miss. The following 1 s
        // exceeds the 0.35 s pause, so matched has fired.
        r.clock.advance(0.44);
        r.sensor.answerVerify(O::Matched);
        r.clock.advance(1);
        QCOMPARE(r.model.misses(), 0);
        QCOMPARE(r.unlocked, 1);

        // After stop: nothing listens any more.
        Rig s;
        s.listen();
        s.clock.advance(1);
        s.model.stop();
        s.sensor.rejectFinger();
        s.clock.advance(1);
        QCOMPARE(s.model.misses(), 0);
    }

    void sensorCannotBeUsed_data()
    {
        QTest::addColumn<A>("availability");
        QTest::addColumn<QString>("note");
        QTest::addRow("no sensor") << A::NotAvailable << QString();
        QTest::addRow("no finger enrolled") << A::NotEnrolled << QString();
        // Only a lockout shows a note. The other two leave it empty.
        QTest::addRow("locked out") << A::LockedOut << TouchIDUnlock::lockoutText();
    }
    void sensorCannotBeUsed()
    {
        QFETCH(A, availability);
        QFETCH(QString, note);
        Rig r;
        r.model.start();
        r.sensor.answerPrepare(availability);
        QVERIFY(!r.model.available());
        QVERIFY(!r.model.listening());
        QCOMPARE(r.model.note(), note);
        // Ten minutes bring no retry: prepare stays at one call and verify is never asked.
        r.clock.advance(600);
        QCOMPARE(r.sensor.count(QStringLiteral("verify")), 0);
        QCOMPARE(r.sensor.count(QStringLiteral("prepare")), 1);
        QCOMPARE(r.model.misses(), 0);
    }

    void roundEnds_data()
    {
        QTest::addColumn<O>("outcome");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("misses");
        QTest::addColumn<double>("retryAfter"); // 0: no new round
        QTest::addRow("cancelled") << O::Interrupted << true << QString() << 0 << 0.6;
        QTest::addRow("sensor gone") << O::NotAvailable << false << QString() << 0 << 0.0;
        QTest::addRow("fingers removed") << O::NotEnrolled << false << QString() << 0 << 0.0;
        // A lockout ending a round also counts one miss, unlike the other outcomes.
        QTest::addRow("locked out") << O::LockedOut << false << TouchIDUnlock::lockoutText() << 1 << 0.0;
        QTest::addRow("refused for now") << O::TryLater << true << QString() << 0 << TouchIDUnlock::firstBackOff;
    }
    void roundEnds()
    {
        QFETCH(O, outcome);
        QFETCH(bool, available);
        QFETCH(QString, note);
        QFETCH(int, misses);
        QFETCH(double, retryAfter);
        Rig r;
        r.listen();
        r.sensor.answerVerify(outcome);
        QCOMPARE(r.model.available(), available);
        QCOMPARE(r.model.note(), note);
        QCOMPARE(r.model.misses(), misses);
        QVERIFY(!r.model.succeeded());
        // The new round is checked on both sides of its due time: nothing 0.01 s early, preparing
        // exactly on time.
        if (retryAfter > 0) {
            r.clock.advance(retryAfter - 0.01);
            QVERIFY(!r.sensor.preparing());
            r.clock.advance(0.01);
            QVERIFY(r.sensor.preparing());
        } else {
            // Outcomes with retryAfter 0 stop listening and stay idle for ten minutes.
            QVERIFY(!r.model.listening());
            r.clock.advance(600);
            QVERIFY(!r.sensor.preparing());
        }
    }

    // A sensor that keeps refusing (busy, overheated) is asked less and less often.
    void refusalsBackOff()
    {
        Rig r;
        r.model.start();
        r.sensor.answerPrepare(A::TryLater);
        QVERIFY(!r.model.available());
        // Each refusal doubles the wait from 5 s up to a cap of 60 s.
        const double waits[] = {5, 10, 20, 40, 60, 60};
        for (double wait : waits) {
            r.clock.advance(wait - 0.01);
            QVERIFY(!r.sensor.preparing());
            r.clock.advance(0.01);
            QVERIFY(r.sensor.preparing());
            r.sensor.answerPrepare(A::TryLater);
        }
        // Once the sensor is back, a real finger result resets the back-off.
        r.clock.advance(60);
        r.sensor.answerPrepare(A::Available);
        QVERIFY(r.model.available());
        r.clock.advance(0.2);
        r.sensor.answerVerify(O::Rejected);
        // A rejected round is followed by a new preparation 0.6 s later, as in
        // rejectedFingersCount.
        r.clock.advance(0.6);
        r.sensor.answerPrepare(A::Available);
        r.clock.advance(0.2);
        r.sensor.answerVerify(O::TryLater);
        // The refusal after a real finger result waits only firstBackOff again rather than 60 s,
        // showing that the back-off was reset.
        r.clock.advance(TouchIDUnlock::firstBackOff);
        QVERIFY(r.sensor.preparing());
    }
};

QTEST_GUILESS_MAIN(TouchIDUnlockTest)
#include "tst_touchidunlock.moc"
