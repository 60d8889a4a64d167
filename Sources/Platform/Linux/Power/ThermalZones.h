#pragma once

#include "Engine/LogOnce.h"
#include "Engine/ThermalStateSource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// The thermal state from the kernel's thermal zones (`<root>/thermal_zone*/`).
//
// The kernel reports temperatures and trip points, not a coarse state, so we classify each
// zone ourselves (all temperatures in millidegrees Celsius):
//   critical  the zone's temperature is at or above any of its "critical" or "hot" trips;
//   serious   at or above any of its "passive" trips;
//   fair      within 10 °C below its lowest "passive" trip, or, when it has no passive trip,
//             within 15 °C below its lowest "critical" trip;
//   nominal   otherwise.
// The machine's state is that of its hottest zone (the highest state of any zone). Trips at or
// below 0 are unset and ignored. A zone without a readable temperature counts as nominal, and
// so does a machine without zones.
//
// sysfs reads can block (a zone behind a slow firmware method), so every read runs on a worker
// thread and its result comes back to the main thread; thermalState() only returns the last
// result. startWatching() finds the zones and reads their trip points once; while watching,
// a poll every 5 seconds (through the clock) reads only each zone's `temp`. Without zones
// nothing is polled.
class ThermalZones : public ThermalStateSource
{
    Q_OBJECT
public:
    static inline const QString defaultRoot = QStringLiteral("/sys/class/thermal");

    explicit ThermalZones(Clock &clock, QString root = defaultRoot, QObject *parent = nullptr);
    ~ThermalZones() override;

    ThermalState thermalState() override { return state_; }
    bool hasReading() const override { return hasReading_; }
    void startWatching() override;
    void stopWatching() override;

    bool isWatching() const { return watching_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    // One zone's trip points, as read at the start of a session.
    struct Zone
    {
        QString path;
        std::optional<qint64> lowestPassive;
        std::optional<qint64> lowestCritical;
        QList<qint64> criticalTrips; // "critical" and "hot"
        QList<qint64> passiveTrips;
    };
    // What one read found, and the bad files it met (logged once on the main thread).
    struct Reading
    {
        QList<Zone> zones;
        ThermalState state = ThermalState::nominal;
        QStringList problems; // pairs: tag, message
    };

signals:
    // A read that the clock started has come back (whether or not the state changed).
    void pollFinished();

private:
    void poll();
    void apply(quint64 generation, const Reading &reading, bool first);

    Clock &clock_;
    QString root_;
    std::unique_ptr<ClockTimer> pollTimer_;
    QList<Zone> zones_;
    ThermalState state_ = ThermalState::nominal;
    bool hasReading_ = false;
    bool watching_ = false;
    bool reading_ = false; // a read is on a worker thread
    quint64 generation_ = 0;
    LogOnce log_;
};
