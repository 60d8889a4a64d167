/*
 * Checks UPowerReader against a dbusmock UPower daemon on a private system bus, and checks the
 * static readingOf against a table of device property maps. Each bus test starts its own mock
 * through startUPower, builds a reader, and waits for isReady. It then drives the mock by adding
 * batteries, changing properties, removing devices or stopping the daemon, and polls read() with
 * waitUntil while a QSignalSpy counts changed signals. The last test wires the reader into
 * BatteryGuard and SleepManager with a ManualClock and in-memory settings, as the program does.
 */
#include "Engine/BatteryGuard.h"
#include "Engine/SleepManager.h"
#include "FakeLidControl.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "Platform/Linux/Power/UPowerReader.h"
#include "TestBuses.h"

#include <QDBusObjectPath>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
// Prefix for device object paths; malformedReplies appends a name to it to announce a device the
// mock does not have.
const QString devices = QStringLiteral("/org/freedesktop/UPower/devices/");

// Builds the smallest property set the table accepts as a reading. Percent comes from Energy over
// EnergyFull: 4 of 7 is 57.14, giving 57, and 1 of 8 is 12.5, rounding up to 13.
QVariantMap battery(double energy, double full)
{
    // Type must be a uint32 of value 2: the table expects no reading for uint 1 and for an int32
    // 2.
    return {{"Type", QVariant::fromValue(uint(2))},
            {"PowerSupply", true},
            {"IsPresent", true},
            {"Energy", energy},
            {"EnergyFull", full}};
}
} // namespace

class UPowerReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Created once for the whole run; each test starts and drops its own mocks on these buses.
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
    }

    // Which device properties make a reading, and the charge they give.
    void readingOfADevice_data()
    {
        QTest::addColumn<QVariantMap>("device");
        QTest::addColumn<qint64>("percent"); // -1: no reading

        QTest::newRow("4 of 7") << battery(4, 7) << qint64(57);
        QTest::newRow("1 of 8 rounds half up") << battery(1, 8) << qint64(13);
        QTest::newRow("full") << battery(51.3, 51.3) << qint64(100);
        QTest::newRow("empty") << battery(0, 51.3) << qint64(0);
        QTest::newRow("more than full is kept") << battery(55, 50) << qint64(110);
        QTest::newRow("full energy 0") << battery(4, 0) << qint64(-1);
        QTest::newRow("full energy negative") << battery(4, -7) << qint64(-1);
        QTest::newRow("energy negative: a bad reading, not 0 %") << battery(-0.2, 7) << qint64(-1);
        QTest::newRow("energy not a number") << battery(NAN, 7) << qint64(-1);
        // 1e300 / 1e-300 overflows a double to infinity, so the expected result is no reading
        // rather than a huge percent.
        QTest::newRow("tiny full energy overflows") << battery(1e300, 1e-300) << qint64(-1);
        QVariantMap d = battery(4, 7);
        d["Type"] = QVariant::fromValue(uint(1));
        QTest::newRow("line power") << d << qint64(-1);
        d = battery(4, 7);
        d["Type"] = 2; // int32, not uint32
        QTest::newRow("type of the wrong type") << d << qint64(-1);
        d = battery(4, 7);
        d["IsPresent"] = false;
        QTest::newRow("not present") << d << qint64(-1);
        d = battery(4, 7);
        d["PowerSupply"] = false;
        QTest::newRow("a mouse's battery") << d << qint64(-1);
        d = battery(4, 7);
        d.remove("Energy");
        QTest::newRow("no energy") << d << qint64(-1);
        d = battery(4, 7);
        d["EnergyFull"] = QVariant::fromValue(uint(7));
        // Only a double EnergyFull is accepted; a uint32 of the same value gives no reading.
        QTest::newRow("full energy as an integer") << d << qint64(-1);
    }
    void readingOfADevice()
    {
        QFETCH(QVariantMap, device);
        QFETCH(qint64, percent);
        // Every row that yields a reading expects onBattery to be true, matching the true passed
        // here.
        const auto reading = UPowerReader::readingOf(device, true);
        if (percent < 0) {
            QVERIFY(!reading);
        } else {
            QVERIFY(reading);
            QCOMPARE(reading->percent, percent);
            QVERIFY(reading->onBattery);
        }
    }

    // A battery appears, its charge changes, the machine goes on battery, the battery goes.
    void followsTheDaemon()
    {
        auto mock = startUPower();
        QVERIFY(mock);
        UPowerReader reader(buses_->system());
        QVERIFY(waitUntil([&] { return reader.isReady(); }));
        // A daemon with no battery makes the reader ready but gives an empty reading.
        QVERIFY(!reader.read());
        // Attached only after the reader is ready, so the spy counts only changes caused by the
        // steps below.
        QSignalSpy changed(&reader, &PowerSourceReader::changed);

        const QString bat = addBattery(*mock, "BAT0", 42);
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{42, false}; }));
        QCOMPARE(reader.devicePath(), bat);
        QCOMPARE(changed.count(), 1);

        // Property changes carry their values: the daemon is not asked again.
        const auto asked = mock->callsOf(QStringLiteral("EnumerateDevices")).size();
        setDevice(*mock, bat, {{"EnergyFull", 7.0}, {"Energy", 4.0}});
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{57, false}; }));
        // The two properties arrive as two changes: first the old Energy over the new EnergyFull
        // of 7 (600 %), then 4 of 7 (57 %), which is three signals in all with the battery's first
        // appearance.
        QCOMPARE(changed.count(), 3); // 42 of 7 gave 600 % on the way

        // Changes that do not touch the reading are not announced.
        setDevice(*mock, bat, {{"TimeToEmpty", qlonglong(60)}});
        mock->setProperty(upower, QStringLiteral("LidIsClosed"), true);
        mock->setProperty(upower, QStringLiteral("OnBattery"), true);
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{57, true}; }));
        // TimeToEmpty and LidIsClosed leave the count alone; only OnBattery adds the fourth
        // signal.
        QCOMPARE(changed.count(), 4);
        // The property-change signals carry the new values, so no further EnumerateDevices call is
        // made.
        QCOMPARE(mock->callsOf(QStringLiteral("EnumerateDevices")).size(), asked);

        mock->control(QStringLiteral("RemoveDevice"), {QVariant::fromValue(QDBusObjectPath(bat))});
        QVERIFY(waitUntil([&] { return !reader.read(); }));
        QVERIFY(reader.devicePath().isEmpty());
        // Removing the battery clears both the reading and the device path, and emits one more
        // signal.
        QCOMPARE(changed.count(), 5);
    }

    // Only the first present battery that powers the machine counts, in the daemon's order.
    void firstQualifyingDevice()
    {
        auto mock = startUPower();
        QVERIFY(mock);
        // The line-power device is listed first, so the reader has to skip it to reach BAT0.
        mock->control(QStringLiteral("AddAC"), {QStringLiteral("AC"), QStringLiteral("Mains")});
        const QString first = addBattery(*mock, "BAT0", 30);
        const QString second = addBattery(*mock, "BAT1", 80);
        UPowerReader reader(buses_->system());
        QVERIFY(waitUntil([&] { return reader.isReady(); }));
        QCOMPARE(reader.read(), std::optional(PowerState{30, false}));
        QCOMPARE(reader.devicePath(), first);

        // Its own change (taken out) moves the reading to the next one.
        setDevice(*mock, first, {{"IsPresent", false}});
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{80, false}; }));
        QCOMPARE(reader.devicePath(), second);
    }

    void lineOnly()
    {
        // With only line power there is no reading, and a battery added later still gets picked
        // up.
        auto mock = startUPower();
        QVERIFY(mock);
        mock->control(QStringLiteral("AddAC"), {QStringLiteral("AC"), QStringLiteral("Mains")});
        UPowerReader reader(buses_->system());
        QVERIFY(waitUntil([&] { return reader.isReady(); }));
        QVERIFY(!reader.read());

        // A battery that appears later is read.
        addBattery(*mock, "BAT0", 50);
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{50, false}; }));
    }

    // No daemon: no reading. It starts later, and later it goes away.
    void daemonComesAndGoes()
    {
        // The reader becomes ready even when no UPower is on the bus.
        UPowerReader reader(buses_->system());
        QVERIFY(waitUntil([&] { return reader.isReady(); }));
        QVERIFY(!reader.read());

        auto mock = startUPower();
        QVERIFY(mock);
        addBattery(*mock, "BAT0", 64);
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{64, false}; }));

        QSignalSpy changed(&reader, &PowerSourceReader::changed);
        // Dropping the mock takes the daemon off the bus; the reader loses its reading with
        // exactly one signal.
        mock.reset();
        QVERIFY(waitUntil([&] { return !reader.read(); }));
        QCOMPARE(changed.count(), 1);
    }

    // Replies of the wrong shape give no reading and one log line each.
    void malformedReplies()
    {
        auto mock = startUPower();
        QVERIFY(mock);
        addBattery(*mock, "BAT0", 50);
        UPowerReader reader(buses_->system());
        QVERIFY(waitUntil([&] { return reader.read().has_value(); }));

        // The warning is expected exactly once; a string OnBattery makes read() empty rather than
        // guessing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OnBattery is missing or not a boolean"));
        mock->setProperty(upower, QStringLiteral("OnBattery"), QStringLiteral("yes"));
        QVERIFY(waitUntil([&] { return !reader.read(); }));

        mock->setProperty(upower, QStringLiteral("OnBattery"), true);
        // A valid OnBattery value brings the reading back without restarting anything.
        QVERIFY(waitUntil([&] { return reader.read() == PowerState{50, true}; }));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listed its devices as \"s\" instead of \"ao\""));
        mock->addMethod(upower, QStringLiteral("EnumerateDevices"), QString(), QStringLiteral("s"),
                        QStringLiteral("ret = 'BAT0'"));
        // DeviceAdded makes the reader list devices again, and the "s" reply from the replaced
        // method drops the reading.
        mock->emitSignal(upower, QStringLiteral("DeviceAdded"), QStringLiteral("o"),
                         {QVariant::fromValue(QDBusObjectPath(devices + "BAT1"))});
        QVERIFY(waitUntil([&] { return !reader.read(); }));
    }

    // The guard with the real engine, as the program wires them: a session started on external
    // power at 15 % ends when UPower reports the machine on battery.
    void sessionOnExternalPowerEndsWhenUnplugged()
    {
        // A logind mock runs on the test system bus beside UPower for the real power management
        // wiring.
        auto logind = buses_->startLogind();
        QVERIFY(logind);
        auto mock = startUPower();
        QVERIFY(mock);
        addBattery(*mock, "BAT0", 15);

        ManualClock clock;
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {});
        SleepManager sleep(lid, store, power, clock);
        lid.drain();
        UPowerReader reader(buses_->system());
        BatteryGuard guard(sleep, reader, store, clock);
        // The guard counts as having a battery only after the reader has found BAT0.
        QVERIFY(waitUntil([&] { return guard.hasBattery(); }));

        sleep.activate(std::nullopt);
        // The guard records the state at the start of the session, 15 % on external power, and
        // SleepManager must hold an assertion.
        QVERIFY(waitUntil([&] { return guard.start() == PowerState{15, false} && sleep.assertionID() != 0; }));
        QVERIFY(sleep.isActive());

        mock->setProperty(upower, QStringLiteral("OnBattery"), true);
        QVERIFY(waitUntil([&] { return !sleep.isActive(); }));
        // Unplugging at 15 % ends the session with a low-battery reason carrying that percent,
        // releases the assertion, and leaves no ManualClock timer pending.
        QCOMPARE(sleep.lastEndReason(), std::optional(SleepManager::EndReason::lowBattery(15)));
        QCOMPARE(sleep.assertionID(), 0u);
        QCOMPARE(clock.pendingTimers(), 0);
    }

private:
    // Starts the upower template on the system bus with the daemon version set and OnBattery
    // false; the result is null when the mock could not start.
    std::unique_ptr<DBusMock> startUPower()
    {
        return buses_->startTemplate(QStringLiteral("upower"), true, upower, upowerPath,
                                     {{"DaemonVersion", "0.99.20"}, {"OnBattery", false}});
    }
    static QString addBattery(DBusMock &mock, const QString &name, double percent)
    {
        // Returns the new battery's object path, taken from the first reply argument; if the reply
        // has no arguments, the result is an empty string.
        const QDBusMessage reply = mock.control(QStringLiteral("AddDischargingBattery"),
                                                {name, QStringLiteral("Battery"), percent, qlonglong(3600)});
        return reply.arguments().value(0).toString();
    }
    static void setDevice(DBusMock &mock, const QString &path, const QVariantMap &properties)
    {
        // Sends every property in one control call; the mock emits the changes one by one, which
        // followsTheDaemon relies on when it counts signals.
        mock.control(QStringLiteral("SetDeviceProperties"), {QVariant::fromValue(QDBusObjectPath(path)), properties});
    }

    std::unique_ptr<TestBuses> buses_;
};

QTEST_GUILESS_MAIN(UPowerReaderTest)
#include "tst_upowerreader.moc"
