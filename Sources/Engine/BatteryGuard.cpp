#include "BatteryGuard.h"

#include "Clock.h"
#include "Prefs.h"
#include "SettingsStore.h"
#include "SleepManager.h"

#include <algorithm>
#include <limits>

namespace {
constexpr double pollInterval = 60;
constexpr double pollTolerance = 10;
} // namespace

BatteryGuard::BatteryGuard(SleepManager &sleep, PowerSourceReader &reader, SettingsStore &settings, Clock &clock,
                           QObject *parent)
    : QObject(parent), sleep_(sleep), reader_(reader), settings_(settings), clock_(clock)
{
    connect(&reader_, &PowerSourceReader::ready, this, &BatteryGuard::readingChanged);
    connect(&reader_, &PowerSourceReader::changed, this, &BatteryGuard::readingChanged);
    // The session or an automatic hold; the change is announced only once it is whole.
    connect(&sleep_, &SleepManager::awakeSinceChanged, this, &BatteryGuard::sessionChanged);
    hasBattery_ = reader_.read().has_value();
}

BatteryGuard::~BatteryGuard() = default;

void BatteryGuard::readingChanged()
{
    const bool has = reader_.read().has_value();
    if (has != hasBattery_) {
        hasBattery_ = has;
        emit hasBatteryChanged();
    }
    check();
}

void BatteryGuard::sessionChanged()
{
    start_.reset();
    last_.reset();
    pollTimer_.reset();
    if (!sleep_.isAwake())
        return;
    pollTimer_ = clock_.repeating(pollInterval, pollTolerance, this, [this] { check(); });
    check(); // records the session's first reading
}

void BatteryGuard::check()
{
    if (!sleep_.isAwake())
        return;
    const std::optional<PowerState> reading = reader_.read();
    if (!reading)
        return;
    if (!start_)
        start_ = reading;

    const qint64 cutoff = settings_.integerForKey(Prefs::batteryCutoffPercent);
    const bool stopWhenUnplugged = settings_.boolForKey(Prefs::stopWhenUnplugged);

    std::optional<SleepManager::EndReason> stop;
    if (reading->onBattery) {
        if (stopWhenUnplugged && last_ && !last_->onBattery) {
            stop = SleepManager::EndReason::unplugged();
        } else {
            // A session that began on battery at or below the cutoff was started knowingly; only a
            // charge that falls to the cutoff from above it ends it.
            const bool armed = !start_->onBattery || cutoff < start_->percent;
            if (cutoff > 0 && reading->percent <= cutoff && armed) {
                const int percent = int(std::clamp<qint64>(reading->percent, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max()));
                stop = SleepManager::EndReason::lowBattery(percent);
            }
        }
    }
    // Recorded before the session is ended: ending it announces a session change at once,
    // which clears the readings.
    last_ = reading;
    if (stop)
        sleep_.deactivate(*stop);
}
