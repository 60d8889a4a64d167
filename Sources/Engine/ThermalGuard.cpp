#include "ThermalGuard.h"

#include "Prefs.h"
#include "SettingsStore.h"
#include "SleepManager.h"

ThermalGuard::ThermalGuard(SleepManager &sleep, ThermalStateSource &source, SettingsStore &defaults,
                           QObject *parent)
    : QObject(parent), sleep_(sleep), source_(source), defaults_(defaults)
{
    connect(&source_, &ThermalStateSource::changed, this, &ThermalGuard::evaluate);
    connect(&defaults_, &SettingsStore::changed, this, &ThermalGuard::evaluate);
    // Queued: the session changes its start date in the middle of starting or ending.
    connect(&sleep_, &SleepManager::startDateChanged, this, &ThermalGuard::sessionChanged, Qt::QueuedConnection);
}

void ThermalGuard::sessionChanged()
{
    // The thermal state is watched only while a session runs, so an idle program never wakes for it.
    if (sleep_.isActive())
        source_.startWatching();
    else
        source_.stopWatching();
    evaluate();
}

void ThermalGuard::evaluate()
{
    if (!sleep_.isActive())
        return;
    const QDateTime start = sleep_.startDate();
    if (!start.isValid())
        return;

    // A reading under way ends in `changed`, which evaluates again.
    if (!source_.hasReading())
        return;
    const ThermalState state = source_.thermalState();
    if (!session_.isValid() || session_ != start) {
        session_ = start;
        baseline_ = state;
    } else if (state < baseline_) {
        baseline_ = state;
    }

    if (!defaults_.boolForKey(Prefs::stopWhenHot))
        return;
    const ThermalState threshold = baseline_ >= ThermalState::serious ? ThermalState::critical : ThermalState::serious;
    if (state >= threshold)
        sleep_.deactivate(SleepManager::EndReason::overheating());
}
