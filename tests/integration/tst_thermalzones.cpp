/*
 * Tests the reading of kernel-style thermal zones from a fixture directory, with the poll timer
 * driven by a ManualClock instead of real time. writeTree lays out thermal_zoneN folders with temp
 * and trip_point files, and readOnce starts a watching session and waits for its first reading.
 * The cases pin down four things: how each zone's temperature maps to a ThermalState against its
 * passive, hot and critical trips; that bad files are skipped and logged once; that polling runs
 * every 5 seconds only while watching; and that a blocking read leaves the event loop running.
 */
#include "ManualClock.h"
#include "Platform/Linux/Power/ThermalZones.h"
#include "TestBuses.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

// QTest::addColumn and QFETCH need ThermalState registered as a metatype.
Q_DECLARE_METATYPE(ThermalState)

namespace {
// Writes a fixture tree: each zone is "temp; type@temp; type@temp ...", in millidegrees.
// A field may be "-" for a missing file or any other text for garbage in it.
bool writeTree(const QString &root, const QStringList &zones)
{
    // A "-" field writes nothing, so the file is left missing; any other text is written verbatim
    // with a trailing newline, garbage included.
    const auto write = [](const QString &path, const QString &text) {
        if (text == QLatin1String("-"))
            return true;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8() + '\n') > 0;
    };
    for (qsizetype z = 0; z < zones.size(); ++z) {
        // Zones are numbered by list position, so {"a", "b"} gives thermal_zone0 and
        // thermal_zone1.
        const QString dir = root + QStringLiteral("/thermal_zone%1").arg(z);
        if (!QDir().mkpath(dir))
            return false;
        const QStringList fields = zones.at(z).split(u';');
        if (!write(dir + QStringLiteral("/temp"), fields.value(0).trimmed()))
            return false;
        for (qsizetype t = 1; t < fields.size(); ++t) {
            const QStringList trip = fields.at(t).trimmed().split(u'@');
            // Field 1 becomes trip_point_0, since the zone's temp takes field 0.
            const QString base = dir + QStringLiteral("/trip_point_%1_").arg(t - 1);
            if (!write(base + QStringLiteral("type"), trip.value(0))
                || !write(base + QStringLiteral("temp"), trip.value(1)))
                return false;
        }
    }
    return true;
}
// Starts watching and waits for the session's first reading.
bool readOnce(ThermalZones &source)
{
    // The source's first reading arrives asynchronously, so the test must wait for it.
    source.startWatching();
    return waitUntil([&] { return source.hasReading(); }, 5000);
}
} // namespace

class ThermalZonesTest : public QObject
{
    Q_OBJECT
private slots:
    void classify_data()
    {
        QTest::addColumn<QStringList>("zones");
        QTest::addColumn<ThermalState>("state");

        // One zone against its own trips.
        const QString trips = QStringLiteral("; passive@90000; critical@105000");
        QTest::newRow("cool") << QStringList{"50000" + trips} << ThermalState::nominal;
        QTest::newRow("just below the fair band") << QStringList{"79999" + trips} << ThermalState::nominal;
        // The fair band begins 10 degrees below the lowest passive trip: with passive at 90000,
        // 80000 is fair and 79999 stays nominal.
        QTest::newRow("10 degrees below passive") << QStringList{"80000" + trips} << ThermalState::fair;
        QTest::newRow("at passive") << QStringList{"90000" + trips} << ThermalState::serious;
        QTest::newRow("at critical") << QStringList{"105000" + trips} << ThermalState::critical;
        QTest::newRow("at a hot trip") << QStringList{"95000; passive@80000; hot@95000; critical@110000"}
                                       << ThermalState::critical;
        QTest::newRow("lowest passive trip counts")
            << QStringList{"71000; passive@95000; passive@81000"} << ThermalState::fair;
        QTest::newRow("no passive: 15 degrees below critical")
            << QStringList{"85000; active@60000; critical@100000"} << ThermalState::fair;
        QTest::newRow("no passive: further below critical")
            << QStringList{"84999; active@60000; critical@100000"} << ThermalState::nominal;
        QTest::newRow("active trips alone never count") << QStringList{"99000; active@50000"} << ThermalState::nominal;
        QTest::newRow("no trips") << QStringList{"120000"} << ThermalState::nominal;

        // Several zones: the hottest state wins, whatever the temperatures.
        QTest::newRow("the hottest state wins")
            << QStringList{"70000" + trips, "60000; passive@55000", "40000"} << ThermalState::serious;
        // The second zone's 66000 is at or over its own critical trip of 65000, which outranks the
        // first zone's nominal state even though that zone is hotter.
        QTest::newRow("a cooler zone can be the critical one")
            << QStringList{"95000; critical@120000", "66000; critical@65000"} << ThermalState::critical;

        // Bad input: that file or that zone is skipped.
        QTest::newRow("no zones") << QStringList{} << ThermalState::nominal;
        QTest::newRow("missing temp") << QStringList{"-" + trips, "85000" + trips} << ThermalState::fair;
        QTest::newRow("garbage temp") << QStringList{"hot!" + trips} << ThermalState::nominal;
        QTest::newRow("empty temp") << QStringList{"; passive@1000"} << ThermalState::nominal;
        QTest::newRow("garbage trip temp")
            << QStringList{"95000; passive@ninety; critical@105000"} << ThermalState::fair;
        // Only critical at 120000 remains, and its band starts at 105000, above 95000.
        QTest::newRow("missing trip temp") << QStringList{"95000; passive@-; critical@120000"} << ThermalState::nominal;
        QTest::newRow("missing trip type") << QStringList{"95000; -@90000"} << ThermalState::nominal;
        QTest::newRow("unset trips are ignored")
            << QStringList{"30000; critical@0; passive@-273000"} << ThermalState::nominal;
        QTest::newRow("below freezing") << QStringList{"-5000" + trips} << ThermalState::nominal;
    }
    void classify()
    {
        QFETCH(QStringList, zones);
        QFETCH(ThermalState, state);
        QTemporaryDir root;
        QVERIFY(writeTree(root.path(), zones));
        ManualClock clock;
        ThermalZones source(clock, root.path());
        QVERIFY(readOnce(source));
        QCOMPARE(source.thermalState(), state);
        // No zones, nothing to poll.
        QCOMPARE(source.isPolling(), !zones.isEmpty());
    }

    void badFileIsLoggedOnce()
    {
        QTemporaryDir root;
        QVERIFY(writeTree(root.path(), {"garbage; passive@90000"}));
        ManualClock clock;
        ThermalZones source(clock, root.path());
        // Any warning fails the test except the single expected one, so logging the same garbage
        // again in a later session or poll would fail.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("temp holds \"garbage\", not a temperature")));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(readOnce(source));
            QCOMPARE(source.thermalState(), ThermalState::nominal);
        }
        QSignalSpy polled(&source, &ThermalZones::pollFinished);
        // A poll 5 seconds later must finish without logging the bad file again.
        clock.advance(5);
        QVERIFY(waitUntil([&] { return polled.count() == 1; }));
    }

    void missingRootIsNominal()
    {
        ManualClock clock;
        ThermalZones source(clock, QStringLiteral("/nonexistent/thermal"));
        QVERIFY(readOnce(source));
        QCOMPARE(source.thermalState(), ThermalState::nominal);
        // With no root directory there is nothing to poll, so no timer is left pending.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // While watching, a change is noticed at the next 5-second poll and announced once;
    // before watching and after, nothing is polled. Trip points are read once per session.
    void pollsOnlyWhileWatching()
    {
        QTemporaryDir root;
        QVERIFY(writeTree(root.path(), {"50000; passive@90000"}));
        ManualClock clock;
        ThermalZones source(clock, root.path());
        QSignalSpy changed(&source, &ThermalStateSource::changed);
        QSignalSpy polled(&source, &ThermalZones::pollFinished);
        QCOMPARE(clock.pendingTimers(), 0);

        QVERIFY(readOnce(source));
        QCOMPARE(changed.count(), 1); // the session's first reading
        // The next poll is due exactly 5 seconds after the first reading.
        QCOMPARE(clock.nextDueIn(), std::optional<double>(5));
        QVERIFY(writeTree(root.path(), {"91000; passive@90000"}));
        // Advancing in two steps shows that nothing fires at 4.9 seconds and the poll fires at 5.
        clock.advance(4.9);
        clock.advance(0.1);
        QVERIFY(waitUntil([&] { return polled.count() == 1; }));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(source.thermalState(), ThermalState::serious);
        clock.advance(5);
        QVERIFY(waitUntil([&] { return polled.count() == 2; }));
        QCOMPARE(changed.count(), 2); // no change, no signal

        // A trip point changed mid-session is not read again until the next session.
        QVERIFY(writeTree(root.path(), {"91000; passive@95000"}));
        // Under the new 95000 trip, 91000 would be fair, but the trips cached at session start
        // keep it serious.
        clock.advance(5);
        QVERIFY(waitUntil([&] { return polled.count() == 3; }));
        QCOMPARE(source.thermalState(), ThermalState::serious);

        // Stopping the session must cancel the pending poll timer.
        source.stopWatching();
        QCOMPARE(clock.pendingTimers(), 0);

        // Watching again reads the trips afresh.
        QVERIFY(readOnce(source));
        // The fresh trip of 95000 puts the fair band at 85000, and 91000 lies inside it.
        QCOMPARE(source.thermalState(), ThermalState::fair);
    }

    // A zone whose temperature never comes (a read that blocks) must not freeze the main loop.
    void blockingReadDoesNotFreezeTheLoop()
    {
        QTemporaryDir root;
        QVERIFY(writeTree(root.path(), {"50000; passive@90000"}));
        // A FIFO replaces the zone's temp file, so reading it blocks until a writer opens the
        // other end.
        const QByteArray fifo = QFile::encodeName(root.filePath(QStringLiteral("thermal_zone0/temp")));
        QVERIFY(QFile::remove(QString::fromLocal8Bit(fifo)));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

        // The writer answers when told, or after 10 s so that a frozen loop ends the test.
        std::promise<void> go;
        std::thread writer([&, ready = go.get_future()] {
            // The writer waits for the signal or for 10 seconds, whichever comes first; if the
            // loop is frozen, the test still ends rather than hanging.
            ready.wait_for(std::chrono::seconds(10));
            // Opening for writing blocks until the source's reader has the FIFO open.
            const int fd = ::open(fifo.constData(), O_WRONLY);
            if (fd >= 0) {
                [[maybe_unused]] ssize_t n = ::write(fd, "95000\n", 6);
                ::close(fd);
            }
        });

        ManualClock clock;
        ThermalZones source(clock, root.path());
        source.startWatching();
        bool loopRan = false;
        // A zero-delay timer runs only if the event loop keeps turning while the read is blocked.
        QTimer::singleShot(0, [&] { loopRan = true; });
        QVERIFY(waitUntil([&] { return loopRan; }, 2000));
        // The FIFO has no data yet, so no reading can have arrived.
        QVERIFY(!source.hasReading());

        go.set_value();
        writer.join();
        QVERIFY(waitUntil([&] { return source.hasReading(); }));
        // Once 95000 arrives through the FIFO it is at or over the passive trip of 90000, so the
        // state is serious.
        QCOMPARE(source.thermalState(), ThermalState::serious);
    }
};

QTEST_GUILESS_MAIN(ThermalZonesTest)
#include "tst_thermalzones.moc"
