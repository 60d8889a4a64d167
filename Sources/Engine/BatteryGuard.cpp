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

BatteryGuard::BatteryGuard(SleepManager &sleep, PowerSourceReader &reader, SettingsStore &defaults, Clock &clock,
                           QObject *parent)
    : QObject(parent), sleep_(sleep), reader_(reader), defaults_(defaults), clock_(clock)
{
    connect(&reader_, &PowerSourceReader::ready, this, &BatteryGuard::readingChanged);
    connect(&reader_, &PowerSourceReader::changed, this, &BatteryGuard::readingChanged);
    // Queued: the session changes its start date in the middle of starting or ending, and the
    // guard looks at it once it has settled.
    connect(&sleep_, &SleepManager::startDateChanged, this, &BatteryGuard::sessionChanged, Qt::QueuedConnection);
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
    if (!sleep_.isActive())
        return;
    pollTimer_ = clock_.repeating(pollInterval, pollTolerance, this, [this] { check(); });
    check(); // records the session's first reading
}

void BatteryGuard::check()
{
    if (!sleep_.isActive())
        return;
    const std::optional<PowerState> reading = reader_.read();
    if (!reading)
        return;
    if (!start_)
        start_ = reading;

    const qint64 cutoff = defaults_.integerForKey(Prefs::batteryCutoffPercent);
    const bool stopWhenUnplugged = defaults_.boolForKey(Prefs::stopWhenUnplugged);

    if (reading->onBattery) {
        if (stopWhenUnplugged && last_ && !last_->onBattery) {
            sleep_.deactivate(SleepManager::EndReason::unplugged());
        } else {
            // A session that began on battery at or below the cutoff was started knowingly; only a
            // charge that falls to the cutoff from above it ends it.
            const bool armed = !start_->onBattery || cutoff < start_->percent;
            if (cutoff > 0 && reading->percent <= cutoff && armed) {
                const int percent = int(std::clamp<qint64>(reading->percent, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max()));
                sleep_.deactivate(SleepManager::EndReason::lowBattery(percent));
            }
        }
    }
    // Kept also after ending the session; the session change that follows clears it.
    last_ = reading;
}
