#pragma once

#include "Engine/ThermalStateSource.h"

#include <QSet>
#include <QString>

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
// Reading costs a few small sysfs files; it is done on demand and, while watching, every
// 5 seconds through the clock.
class ThermalZones : public ThermalStateSource
{
    Q_OBJECT
public:
    static inline const QString defaultRoot = QStringLiteral("/sys/class/thermal");

    explicit ThermalZones(Clock &clock, QString root = defaultRoot, QObject *parent = nullptr);
    ~ThermalZones() override;

    ThermalState thermalState() override;
    void startWatching() override;
    void stopWatching() override;

    bool isWatching() const { return pollTimer_ != nullptr; }

private:
    ThermalState zoneState(const QString &zone);
    std::optional<qint64> readInteger(const QString &path);
    QString readText(const QString &path);
    void poll();
    void logOnce(const QString &tag, const QString &message);

    Clock &clock_;
    QString root_;
    std::unique_ptr<ClockTimer> pollTimer_;
    ThermalState lastSeen_ = ThermalState::nominal;
    QSet<QString> logged_;
};
