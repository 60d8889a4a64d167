#include "ThermalGuard.h"

#include "Prefs.h"
#include "SettingsStore.h"
#include "SleepManager.h"

ThermalGuard::ThermalGuard(SleepManager &sleep, ThermalStateSource &source, SettingsStore &settings, QObject *parent)
    : QObject(parent), sleep_(sleep), source_(source), settings_(settings)
{
    connect(&source_, &ThermalStateSource::changed, this, &ThermalGuard::evaluate);
    connect(&settings_, &SettingsStore::changed, this, &ThermalGuard::evaluate);
    // The session or an automatic hold; the change is announced only once it is whole.
    connect(&sleep_, &SleepManager::awakeSinceChanged, this, &ThermalGuard::sessionChanged);
}

void ThermalGuard::sessionChanged()
{
    // The thermal state is watched only while a session runs, so an idle program never wakes for it.
    if (sleep_.isAwake())
        source_.startWatching();
    else
        source_.stopWatching();
    evaluate();
}

void ThermalGuard::evaluate()
{
    if (!sleep_.isAwake())
        return;
    const QDateTime start = sleep_.awakeSince();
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

    if (!settings_.boolForKey(Prefs::stopWhenHot))
        return;
    const ThermalState threshold = baseline_ >= ThermalState::serious ? ThermalState::critical : ThermalState::serious;
    if (state >= threshold)
        sleep_.deactivate(SleepManager::EndReason::overheating());
}
