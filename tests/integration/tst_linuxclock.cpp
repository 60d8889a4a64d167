#include "Platform/Linux/LinuxClock.h"

#include <QTest>

// The wall-clock timers of the Linux clock, against the real kernel clock. Setting the real
// wall clock would disturb the whole machine, so the re-arm after a clock change is covered by
// the session tests on the manual clock, not here.
class LinuxClockTest : public QObject
{
    Q_OBJECT
private slots:
    void firesAtTheDateAndNotBefore()
    {
        LinuxClock clock;
        QObject context;
        const QDateTime date = clock.now().addMSecs(300);
        QDateTime firedAt;
        auto timer = clock.atDate(date, &context, [&] { firedAt = clock.now(); });
        QTRY_VERIFY_WITH_TIMEOUT(firedAt.isValid(), 10000);
        QVERIFY2(firedAt >= date, qPrintable(firedAt.toString(Qt::ISODateWithMs)));
    }

    void aPassedDateFiresFromTheLoop()
    {
        LinuxClock clock;
        QObject context;
        bool fired = false;
        auto timer = clock.atDate(clock.now().addSecs(-5), &context, [&] { fired = true; });
        QVERIFY(!fired); // never from inside the call
        QTRY_VERIFY_WITH_TIMEOUT(fired, 10000);
    }

    // A timer whose handle or context is gone never fires; a timer armed for the same moment
    // afterwards is the sentinel that the moment has passed.
    void cancelledTimersStayQuiet()
    {
        LinuxClock clock;
        const QDateTime date = clock.now().addMSecs(200);
        QStringList fired;
        auto dropped = clock.atDate(date, this, [&] { fired << "dropped"; });
        auto context = std::make_unique<QObject>();
        auto orphaned = clock.atDate(date, context.get(), [&] { fired << "orphaned"; });
        bool sentinel = false;
        auto later = clock.atDate(date.addMSecs(50), this, [&] { sentinel = true; });
        dropped.reset();
        context.reset();
        QTRY_VERIFY_WITH_TIMEOUT(sentinel, 10000);
        QCOMPARE(fired, QStringList());
    }

    // The owner may replace the timer from inside its own action.
    void rearmFromTheAction()
    {
        LinuxClock clock;
        int firings = 0;
        std::unique_ptr<ClockTimer> timer;
        std::function<void()> action = [&] {
            if (++firings < 3)
                timer = clock.atDate(clock.now().addMSecs(20), this, action);
            else
                timer.reset();
        };
        timer = clock.atDate(clock.now().addMSecs(20), this, action);
        QTRY_COMPARE_WITH_TIMEOUT(firings, 3, 10000);
    }
};

QTEST_GUILESS_MAIN(LinuxClockTest)
#include "tst_linuxclock.moc"
