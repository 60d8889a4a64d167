/*
 * Checks the Prefs helpers: snapping minutes to the timer stops, the session duration read from
 * settings, and mapping between stops and slider positions. It also covers the idle-lock title,
 * the trimmed lock note and the defaults registered in a store. Settings tests register defaults
 * in a MemorySettingsStore, write raw or typed values, then wrap the store in Prefs to read them
 * back.
 */
#include "Engine/Prefs.h"
#include "MemorySettingsStore.h"

#include <QTest>

#include <cmath>

class PrefsTest : public QObject
{
    Q_OBJECT
private slots:
    void snap_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<int>("stop");
        QTest::newRow("7 is nearer 5") << 7.0 << 5;
        // Values exactly halfway between two stops go to the higher stop.
        QTest::newRow("tie 7.5 goes up") << 7.5 << 10;
        QTest::newRow("tie 25 goes up") << 25.0 << 30;
        QTest::newRow("tie 37.5 goes up") << 37.5 << 45;
        QTest::newRow("exact stop") << 90.0 << 90;
        // Values outside the stop range clamp to the first or last stop.
        QTest::newRow("below first") << -3.0 << 5;
        QTest::newRow("above last") << 1000.0 << 480;
        // Non-finite input gives 10, the same as the registered timerMinutes default.
        QTest::newRow("nan") << double(NAN) << 10;
        QTest::newRow("infinity") << double(INFINITY) << 10;
    }
    void snap()
    {
        QFETCH(double, minutes);
        QFETCH(int, stop);
        QCOMPARE(Prefs::snap(minutes), stop);
    }

    void durationFollowsSettings_data()
    {
        QTest::addColumn<QString>("timerMinutes"); // empty = never written
        QTest::addColumn<bool>("noTimeout");
        QTest::addColumn<double>("seconds"); // -1 = no time limit
        QTest::newRow("default") << QString() << false << 600.0;
        // Durations are the snapped stop in seconds: 7 snaps to 5, giving 300, and 1000 clamps to
        // 480, giving 28800.
        QTest::newRow("7 minutes") << "7" << false << 300.0;
        QTest::newRow("7.5 minutes") << "7.5" << false << 600.0;
        QTest::newRow("1000 minutes") << "1000" << false << 28800.0;
        QTest::newRow("-3 minutes") << "-3" << false << 300.0;
        QTest::newRow("not finite") << "nan" << false << 600.0;
        QTest::newRow("no timeout wins") << "60" << true << -1.0;
    }
    void durationFollowsSettings()
    {
        QFETCH(QString, timerMinutes);
        QFETCH(bool, noTimeout);
        QFETCH(double, seconds);
        MemorySettingsStore store;
        Prefs::registerIn(store);
        // An empty column leaves the key unwritten, so the registered default of 10 minutes is
        // read.
        if (!timerMinutes.isEmpty())
            store.setRaw(Prefs::timerMinutes, timerMinutes);
        store.setBool(Prefs::noTimeout, noTimeout);
        const std::optional<double> d = Prefs(store).duration();
        if (seconds < 0)
            QVERIFY(!d);
        else
            QCOMPARE(d.value(), seconds);
    }

    void slider()
    {
        // Positions are indexes into the 15 stops, so 5 is 0 and 480 is 14. noTimeout takes 15,
        // one past the last stop.
        QCOMPARE(Prefs::sliderPosition(25, false), 4.0); // 25 snaps up to 30, the fifth stop
        QCOMPARE(Prefs::sliderPosition(5, false), 0.0);
        QCOMPARE(Prefs::sliderPosition(480, false), 14.0);
        QCOMPARE(Prefs::sliderPosition(60, true), 15.0);

        // choice rounds the position and clamps low values to the first stop. 14.5 rounds to 15,
        // the no-limit position, which gives nullopt, and so does 99.
        QCOMPARE(Prefs::choice(-1), std::optional<int>(5));
        QCOMPARE(Prefs::choice(0.5), std::optional<int>(10)); // halves away from zero
        QCOMPARE(Prefs::choice(14.49), std::optional<int>(480));
        QCOMPARE(Prefs::choice(14.5), std::nullopt);
        QCOMPARE(Prefs::choice(99), std::nullopt);
        // Every stop survives the trip to a slider position and back.
        for (int i = 0; i < 15; ++i)
            QCOMPARE(Prefs::choice(Prefs::sliderPosition(Prefs::stops[i], false)), std::optional<int>(Prefs::stops[i]));
    }

    void idleLockTitle()
    {
        QCOMPARE(Prefs::idleLockTitle(0), QStringLiteral("Off"));
        QCOMPARE(Prefs::idleLockTitle(2), QStringLiteral("After 2 Minutes"));
        QCOMPARE(Prefs::idleLockTitle(15), QStringLiteral("After 15 Minutes"));
    }

    void lockNote_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QString seventy = QString(70, u'a');
        // The three spaces are trimmed first, then 60 of the 70 characters are kept.
        QTest::newRow("leading spaces, 70 characters") << QStringLiteral("   ") + seventy << QString(60, u'a');
        QTest::newRow("only white space") << QStringLiteral("  \n\t \n") << QString();
        QTest::newRow("cut then trimmed again") << QString(59, u'b') + QStringLiteral("  tail") << QString(59, u'b');
        // A letter with a combining mark and an emoji with a modifier each count as one.
        const QString e = QStringLiteral("e\u0301");
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("grapheme clusters")
            << e.repeated(30) + thumbs.repeated(40) << e.repeated(30) + thumbs.repeated(30);
    }
    void lockNote()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        MemorySettingsStore store;
        Prefs::registerIn(store);
        // Before any note is written the shown note is empty.
        QCOMPARE(Prefs(store).lockNote(), QString());
        store.setString(Prefs::lockScreenNote, stored);
        QCOMPARE(Prefs(store).lockNote(), shown);
    }

    void defaultsAreRegisteredNotStored()
    {
        MemorySettingsStore store;
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        QCOMPARE(store.boolForKey(Prefs::keepAwakeWithLidClosed), true);
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 20);
        QCOMPARE(store.boolForKey(Prefs::stopWhenUnplugged), false);
        QCOMPARE(store.boolForKey(Prefs::stopWhenHot), true);
        QCOMPARE(store.boolForKey(Prefs::keyboardShortcutsEnabled), true);
        QCOMPARE(store.integerForKey(Prefs::lockWhenIdleMinutes), 0);
        QCOMPARE(store.boolForKey(Prefs::lidSleepDisabledByApp), false);
        // All defaults are readable while nothing was written to the store.
        QCOMPARE(store.writes(), 0);
    }
};

QTEST_GUILESS_MAIN(PrefsTest)
#include "tst_prefs.moc"
