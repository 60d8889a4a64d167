/*
 * Tests the text the app shows. It covers Format's minute, compact and clock strings, and
 * locale-dependent short times in the status line, the panel's "Since" line and the lock clock. It
 * also covers SleepManager's status line for running, refused and ended sessions. Each locale case
 * sets the default QLocale for its row and puts it back to C at the end. Each session case builds
 * its own clock, in-memory store with registered prefs, fake lid and fake power, turns lid-closed
 * mode off, and then makes the SleepManager.
 */
#include "Engine/Format.h"
#include "Engine/SleepManager.h"
#include "FakeLidControl.h"
#include "FakePowerManagement.h"
#include "Lock/LockViewModel.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"
#include "Tray/ControlPanel.h"
#include "Tray/LoginItem.h"

#include <QTest>

#include <cmath>

namespace {
// Newer locale data (Qt 6.8's CLDR) puts a narrow no-break space before AM/PM where older data
// has a plain one; both are the locale's own format.
QString spaced(QString text) { return text.replace(QChar(0x202F), u' '); }

// Login stub that reports not registered and lets register and unregister succeed; it is needed
// only to build a ControlPanel.
class NoLoginService : public LoginItemService
{
public:
    Status status() const override { return Status::notRegistered; }
    bool registerApp(QString *) override { return true; }
    bool unregisterApp(QString *) override { return true; }
};
} // namespace

class FormatTest : public QObject
{
    Q_OBJECT
private slots:
    void durationAndCompact_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("compact");
        QTest::newRow("0") << 0 << "0 min"
                           << "0m";
        QTest::newRow("45") << 45 << "45 min"
                            << "45m";
        QTest::newRow("59") << 59 << "59 min"
                            << "59m";
        // compact uses hours only for whole hours: 60 → 1h and 120 → 2h, but 61 → 61m and 90 →
        // 90m. duration drops a zero minute part: "2 hr".
        QTest::newRow("60") << 60 << "1 hr"
                            << "1h";
        QTest::newRow("61") << 61 << "1 hr 1 min"
                            << "61m";
        QTest::newRow("90") << 90 << "1 hr 30 min"
                            << "90m";
        QTest::newRow("120") << 120 << "2 hr"
                             << "2h";
        QTest::newRow("480") << 480 << "8 hr"
                             << "8h";
    }
    void durationAndCompact()
    {
        QFETCH(int, minutes);
        QFETCH(QString, duration);
        QFETCH(QString, compact);
        QCOMPARE(Format::duration(minutes), duration);
        QCOMPARE(Format::compact(minutes), compact);
    }

    void clock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("countingDown");
        QTest::addColumn<QString>("text");
        // Counting down rounds a partial second up: 59.4 → 1:00 and 3599.2 → 1:00:00. Counting up
        // drops it: 3599.2 → 59:59, yet 59.9995 still reaches 1:00. An hours field appears from
        // 3600 s on: 3723 → 1:02:03.
        QTest::newRow("zero") << 0.0 << true << "0:00";
        QTest::newRow("9:05") << 545.0 << false << "9:05";
        QTest::newRow("long form") << 3723.0 << false << "1:02:03";
        QTest::newRow("eight hours") << 28800.0 << true << "8:00:00";
        QTest::newRow("59.4 down shows 60 s") << 59.4 << true << "1:00";
        QTest::newRow("59.9995 up shows 60 s") << 59.9995 << false << "1:00";
        QTest::newRow("hour less 0.8 s, down") << 3599.2 << true << "1:00:00";
        QTest::newRow("hour less 0.8 s, up") << 3599.2 << false << "59:59";
        QTest::newRow("negative") << -5.0 << true << "0:00";
        QTest::newRow("exact minute down") << 60.0 << true << "1:00";
    }
    void clock()
    {
        QFETCH(double, seconds);
        QFETCH(bool, countingDown);
        QFETCH(QString, text);
        QCOMPARE(Format::clock(seconds, countingDown), text);
    }

    // Times shown to the minute carry no seconds, also where the locale's short format has them
    // (C): the status line (also the quick menu's first line), the panel's "Since", the lock clock.
    void shortTimes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("time");  // 15:45:30
        QTest::addColumn<QString>("since"); // 15:15:30
        QTest::newRow("C") << "C"
                           << "15:45"
                           << "15:15";
        QTest::newRow("en_US") << "en_US"
                               << "3:45 PM"
                               << "3:15 PM";
        QTest::newRow("en_GB") << "en_GB"
                               << "15:45"
                               << "15:15";
        QTest::newRow("de_DE") << "de_DE"
                               << "15:45"
                               << "15:15";
    }
    void shortTimes()
    {
        QFETCH(QString, locale);
        QFETCH(QString, time);
        QFETCH(QString, since);
        // The default locale drives all the formatting below; it is reset to C at the end of the
        // function.
        QLocale::setDefault(QLocale(locale));
        const QDateTime start(QDate(2026, 3, 10), QTime(15, 15, 30));
        ManualClock clock(start);
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        FakePowerManagement power;
        SleepManager sleep(lid, store, power, clock);
        NoLoginService service;
        LoginItem login(service);
        ControlPanel panel(sleep, login, store, clock);
        // The session starts at 15:15:30 for 30 min, so it ends at 15:45:30. 600 s later it is
        // still running, and its start gives the Since time.
        sleep.activate(30 * 60);
        power.settle();
        clock.advance(600);

        QCOMPARE(spaced(Format::shortTime(QTime(15, 45, 30))), time);
        QCOMPARE(spaced(sleep.statusDescription(clock.now())), QStringLiteral("Awake until ") + time);
        QCOMPARE(spaced(panel.sinceText()), QStringLiteral("Since ") + since);
        // The lock clock gets the same end instant, start + 1800 s.
        QCOMPARE(spaced(LockViewModel::timeLine(start.addSecs(1800), QLocale())), time);
        QLocale::setDefault(QLocale::c());
    }

    // The status line in two locales: an English 12-hour one and a 24-hour one.
    void statusDescription_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<double>("minutes");  // < 0: no time limit
        QTest::addColumn<double>("extendBy"); // seconds added afterwards
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("text");
        const QString en = QStringLiteral("en_US");
        const QString de = QStringLiteral("de_DE");
        // 2026-03-10 is a Tuesday.
        QTest::newRow("same day, 12-hour") << en << QTime(9, 0) << 45.0 << 0.0 << false << "Awake until 9:45 AM";
        QTest::newRow("ends at 23:59") << en << QTime(23, 0) << 59.0 << 0.0 << false << "Awake until 11:59 PM";
        // 23:00 + 8 h is 07:00 the next day, so it reads "tomorrow".
        QTest::newRow("tomorrow") << en << QTime(23, 0) << 480.0 << 0.0 << false << "Awake until tomorrow 7:00 AM";
        // Adding 2·86400 − 28800 s to an 8 h session puts the end exactly 48 h after Tuesday 9:30.
        // That is Thursday, shown by weekday ("Do." in German).
        QTest::newRow("two days later") << en << QTime(9, 30) << 480.0 << 2 * 86400.0 - 480 * 60 << false
                                        << "Awake until Thu 9:30 AM";
        QTest::newRow("same day, 24-hour") << de << QTime(15, 0) << 45.0 << 0.0 << false << "Awake until 15:45";
        QTest::newRow("tomorrow, 24-hour")
            << de << QTime(23, 0) << 480.0 << 0.0 << false << "Awake until tomorrow 07:00";
        QTest::newRow("weekday, 24-hour")
            << de << QTime(9, 30) << 480.0 << 2 * 86400.0 - 480 * 60 << false << "Awake until Do. 09:30";
        QTest::newRow("no limit") << en << QTime(9, 0) << -1.0 << 0.0 << false << "Awake until you turn it off";
        // When the fake power refuses, the refusal text replaces the until-text, here even with no
        // limit.
        QTest::newRow("refused wins") << en << QTime(9, 0) << -1.0 << 0.0 << true << "The system refused to stay awake";
    }
    void statusDescription()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, start);
        QFETCH(double, minutes);
        QFETCH(double, extendBy);
        QFETCH(bool, refused);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        ManualClock clock(QDateTime(QDate(2026, 3, 10), start));
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        FakePowerManagement power;
        // The refusal is set on the fake before the manager is built, so it applies to this row's
        // session.
        power.refuse = refused;
        SleepManager sleep(lid, store, power, clock);
        // A negative minute count starts a session with no limit; otherwise minutes become
        // seconds.
        sleep.activate(minutes < 0 ? std::nullopt : std::optional<double>(minutes * 60));
        power.settle();
        if (extendBy > 0)
            sleep.extend(extendBy);
        QCOMPARE(spaced(sleep.statusDescription(clock.now())), text);
        QLocale::setDefault(QLocale::c());
    }

    void idleTexts()
    {
        ManualClock clock;
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        FakePowerManagement power;
        SleepManager sleep(lid, store, power, clock);
        // Before any session has run, the idle text is the plain off message.
        QCOMPARE(sleep.statusDescription(clock.now()), QStringLiteral("Off. The computer sleeps as usual"));
        const QList<std::pair<SleepManager::EndReason, QString>> rows = {
            {SleepManager::EndReason::user(), "Off. The computer sleeps as usual"},
            {SleepManager::EndReason::timer(), "Time's up. The computer sleeps as usual"},
            {SleepManager::EndReason::unplugged(), "Stopped. Power unplugged"},
            {SleepManager::EndReason::overheating(), "Stopped. The computer was running hot"},
            {SleepManager::EndReason::lowBattery(7), "Stopped at 7% battery"},
            {SleepManager::EndReason::lowBattery(20), "Stopped at 20% battery"},
        };
        // Each row starts a 600 s session and ends it with its reason. The status line then
        // reports that last reason, with the battery percentage for the low-battery rows.
        for (const auto &[reason, text] : rows) {
            sleep.activate(600);
            sleep.deactivate(reason);
            QCOMPARE(sleep.statusDescription(clock.now()), text);
        }
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "tst_format.moc"
