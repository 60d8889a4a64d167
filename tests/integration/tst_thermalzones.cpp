#include "ManualClock.h"
#include "Platform/Linux/ThermalZones.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(ThermalState)

namespace {
// Writes a fixture tree: each zone is "temp; type@temp; type@temp ...", in millidegrees.
// A field may be "-" for a missing file or any other text for garbage in it.
bool writeTree(const QString &root, const QStringList &zones)
{
    const auto write = [](const QString &path, const QString &text) {
        if (text == QLatin1String("-"))
            return true;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8() + '\n') > 0;
    };
    for (qsizetype z = 0; z < zones.size(); ++z) {
        const QString dir = root + QStringLiteral("/thermal_zone%1").arg(z);
        if (!QDir().mkpath(dir))
            return false;
        const QStringList fields = zones.at(z).split(u';');
        if (!write(dir + QStringLiteral("/temp"), fields.value(0).trimmed()))
            return false;
        for (qsizetype t = 1; t < fields.size(); ++t) {
            const QStringList trip = fields.at(t).trimmed().split(u'@');
            const QString base = dir + QStringLiteral("/trip_point_%1_").arg(t - 1);
            if (!write(base + QStringLiteral("type"), trip.value(0)) || !write(base + QStringLiteral("temp"), trip.value(1)))
                return false;
        }
    }
    return true;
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
        QTest::newRow("10 degrees below passive") << QStringList{"80000" + trips} << ThermalState::fair;
        QTest::newRow("at passive") << QStringList{"90000" + trips} << ThermalState::serious;
        QTest::newRow("at critical") << QStringList{"105000" + trips} << ThermalState::critical;
        QTest::newRow("at a hot trip") << QStringList{"95000; passive@80000; hot@95000; critical@110000"} << ThermalState::critical;
        QTest::newRow("lowest passive trip counts") << QStringList{"71000; passive@95000; passive@81000"} << ThermalState::fair;
        QTest::newRow("no passive: 15 degrees below critical") << QStringList{"85000; active@60000; critical@100000"} << ThermalState::fair;
        QTest::newRow("no passive: further below critical") << QStringList{"84999; active@60000; critical@100000"} << ThermalState::nominal;
        QTest::newRow("active trips alone never count") << QStringList{"99000; active@50000"} << ThermalState::nominal;
        QTest::newRow("no trips") << QStringList{"120000"} << ThermalState::nominal;

        // Several zones: the hottest state wins, whatever the temperatures.
        QTest::newRow("the hottest state wins") << QStringList{"70000" + trips, "60000; passive@55000", "40000"} << ThermalState::serious;
        QTest::newRow("a cooler zone can be the critical one")
            << QStringList{"95000; critical@120000", "66000; critical@65000"} << ThermalState::critical;

        // Bad input: that file or that zone is skipped.
        QTest::newRow("no zones") << QStringList{} << ThermalState::nominal;
        QTest::newRow("missing temp") << QStringList{"-" + trips, "85000" + trips} << ThermalState::fair;
        QTest::newRow("garbage temp") << QStringList{"hot!" + trips} << ThermalState::nominal;
        QTest::newRow("empty temp") << QStringList{"; passive@1000"} << ThermalState::nominal;
        QTest::newRow("garbage trip temp") << QStringList{"95000; passive@ninety; critical@105000"} << ThermalState::fair;
        QTest::newRow("missing trip temp") << QStringList{"95000; passive@-; critical@120000"} << ThermalState::nominal;
        QTest::newRow("missing trip type") << QStringList{"95000; -@90000"} << ThermalState::nominal;
        QTest::newRow("unset trips are ignored") << QStringList{"30000; critical@0; passive@-273000"} << ThermalState::nominal;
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
        QCOMPARE(source.thermalState(), state);
    }

    void badFileIsLoggedOnce()
    {
        QTemporaryDir root;
        QVERIFY(writeTree(root.path(), {"garbage; passive@90000"}));
        ManualClock clock;
        ThermalZones source(clock, root.path());
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("temp holds \"garbage\", not a temperature")));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(source.thermalState(), ThermalState::nominal);
    }

    void missingRootIsNominal()
    {
        ManualClock clock;
        ThermalZones source(clock, QStringLiteral("/nonexistent/thermal"));
        QCOMPARE(source.thermalState(), ThermalState::nominal);
    }

    // While watching, a change is noticed at the next 5-second poll and announced once;
    // before watching and after, nothing is polled.
    void pollsOnlyWhileWatching()
    {
        QTemporaryDir root;
        QVERIFY(writeTree(root.path(), {"50000; passive@90000"}));
        ManualClock clock;
        ThermalZones source(clock, root.path());
        QSignalSpy spy(&source, &ThermalStateSource::changed);
        QCOMPARE(clock.pendingTimers(), 0);

        source.startWatching();
        QCOMPARE(clock.nextDueIn(), std::optional<double>(5));
        QVERIFY(writeTree(root.path(), {"91000; passive@90000"}));
        clock.advance(4.9);
        QCOMPARE(spy.count(), 0);
        clock.advance(0.1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(source.thermalState(), ThermalState::serious);
        clock.advance(30);
        QCOMPARE(spy.count(), 1); // no change, no signal

        source.stopWatching();
        QCOMPARE(clock.pendingTimers(), 0);
        QVERIFY(writeTree(root.path(), {"40000; passive@90000"}));
        clock.advance(60);
        QCOMPARE(spy.count(), 1);

        // Watching again starts from the state found then.
        source.startWatching();
        clock.advance(5);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(ThermalZonesTest)
#include "tst_thermalzones.moc"
