/*
 * Drives ThermalGuard through scripted sequences of thermal states, session starts and stops, and
 * setting changes, then checks whether it ended the session as overheating and which baseline it
 * holds. Rig builds the guard on the shared session rig with a fake state source. step() turns
 * each word into one action and then flushes posted events, so queued reactions land before the
 * next word. The rows show the rule kept: critical ends a session at any time, while serious ends
 * it only when the baseline is cooler. The baseline follows the state down but not up, and states
 * delivered between sessions change nothing.
 */
#include "Engine/SleepManager.h"
#include "Engine/ThermalGuard.h"
#include "FakeThermalStateSource.h"
#include "SessionRig.h"
#include "Tray/ThermalMenuItems.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using Reason = SleepManager::EndReason;

// Registers ThermalState with the meta-type system so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(ThermalState)

namespace {
struct Rig : SessionRig
{
    Rig() { guard = std::make_unique<ThermalGuard>(*sleep, source, store); }
    // Runs the events already posted, so anything the guard or the manager queued has taken effect
    // by the time step() returns.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // A state name delivers that state; "start" starts (or restarts) a session; "stop" ends
    // it; "hot on" / "hot off" switch the setting; "write" writes an unrelated setting.
    void step(const QString &s)
    {
        static const QHash<QString, ThermalState> states{{"nominal", ThermalState::nominal},
                                                         {"fair", ThermalState::fair},
                                                         {"serious", ThermalState::serious},
                                                         {"critical", ThermalState::critical}};
        if (states.contains(s)) {
            source.deliver(states.value(s));
        } else if (s == QLatin1String("start")) {
            // session() is compared with startDate() in watchesOnlyDuringASession, so this
            // one-second step is what gives a restart a start date different from the session it
            // replaces.
            clock.advance(1); // a restart gets a new start date
            sleep->activate(std::nullopt);
        } else if (s == QLatin1String("stop")) {
            sleep->deactivate(Reason::user());
        } else if (s.startsWith(QLatin1String("hot "))) {
            ThermalMenuItems(store).setStopWhenHot(s == QLatin1String("hot on"));
        } else if (s == QLatin1String("write")) {
            // Rows ending in "write" check that storing an unrelated setting neither ends the
            // session nor moves the baseline.
            store.setInteger(Prefs::timerMinutes, 30);
        } else {
            // An unknown word fails the test at once rather than being skipped, so a typo in a row
            // cannot pass silently.
            QTest::qFail(qPrintable(QStringLiteral("bad step ") + s), __FILE__, __LINE__);
        }
        settle();
    }

    FakeThermalStateSource source;
    std::unique_ptr<ThermalGuard> guard;
};
} // namespace

class ThermalGuardTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row starts at nominal with "stopWhenHot" on. A row that expects the session to end
    // must end it at its last step and not before.
    void rule_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<ThermalState>("baseline");

        QTest::newRow("cool start, fair") << QStringList{"start", "fair"} << false << ThermalState::nominal;
        QTest::newRow("cool start, serious")
            << QStringList{"start", "fair", "serious"} << true << ThermalState::nominal;
        QTest::newRow("fair start, serious") << QStringList{"fair", "start", "serious"} << true << ThermalState::fair;
        QTest::newRow("serious start, serious again")
            << QStringList{"serious", "start", "serious", "write"} << false << ThermalState::serious;
        QTest::newRow("serious start, critical")
            << QStringList{"serious", "start", "critical"} << true << ThermalState::serious;
        QTest::newRow("serious start, cools to fair, serious again")
            << QStringList{"serious", "start", "fair", "serious"} << true << ThermalState::fair;
        QTest::newRow("critical start ends at once")
            << QStringList{"critical", "start"} << true << ThermalState::critical;
        QTest::newRow("switched on while serious")
            << QStringList{"hot off", "start", "serious", "hot on"} << true << ThermalState::nominal;
        QTest::newRow("off: never ends, baseline still follows")
            << QStringList{"hot off", "serious", "start", "fair", "critical", "write"} << false << ThermalState::fair;
        QTest::newRow("a restart takes a fresh baseline")
            << QStringList{"hot off", "start", "serious", "start", "hot on"} << false << ThermalState::serious;
        QTest::newRow("a new session forgets the old baseline")
            << QStringList{"start", "stop", "serious", "start", "critical"} << true << ThermalState::serious;
        QTest::newRow("changes between sessions are ignored")
            << QStringList{"start", "stop", "critical", "nominal", "start", "fair"} << false << ThermalState::nominal;
    }
    void rule()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, ends);
        QFETCH(ThermalState, baseline);
        Rig r;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // A last step of "start" is exempt because the session begins and ends inside that
            // single step, as in "critical start ends at once".
            if (ends && i == steps.size() - 1 && steps.at(i) != QLatin1String("start"))
                QVERIFY2(r.sleep->isActive(), "ended too early");
            r.step(steps.at(i));
        }
        // The outcome is checked after the whole row, and the baseline is checked for every row,
        // including rows whose session ended.
        QCOMPARE(!r.sleep->isActive(), ends);
        if (ends)
            QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::overheating()));
        QCOMPARE(r.guard->baseline(), baseline);
    }

    // The source is watched only while a session runs.
    void watchesOnlyDuringASession()
    {
        Rig r;
        QVERIFY(!r.source.watching);
        r.step("start");
        QVERIFY(r.source.watching);
        QCOMPARE(r.guard->session(), r.sleep->startDate());
        r.step("serious");
        // The baseline is nominal here, so serious ends the session, and the guard stops watching
        // the source along with it.
        QVERIFY(!r.sleep->isActive());
        QVERIFY(!r.source.watching);
    }

    void menuItem()
    {
        MemorySettingsStore store;
        Prefs::registerIn(store);
        ThermalMenuItems item(store);
        QCOMPARE(item.title(), QStringLiteral("Stop If the Computer Gets Hot"));
        // After registerIn, the default has the setting on, which is the starting point the rule
        // rows assume.
        QVERIFY(item.stopWhenHot());
        QSignalSpy spy(&item, &ThermalMenuItems::stopWhenHotChanged);
        item.setStopWhenHot(false);
        QVERIFY(!store.boolForKey(Prefs::stopWhenHot));
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(ThermalGuardTest)
#include "tst_thermalguard.moc"
