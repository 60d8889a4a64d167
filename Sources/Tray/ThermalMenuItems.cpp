/*
 * Exposes the stop-when-hot setting as a notifying property: reads and writes go straight to the
 * settings store, and the store's change signal is filtered down to that one key.
 */
#include "ThermalMenuItems.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"

ThermalMenuItems::ThermalMenuItems(SettingsStore &settings, QObject *parent) : QObject(parent), settings_(settings)
{
    connect(&settings_, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Prefs::stopWhenHot)
            emit stopWhenHotChanged();
    });
}

bool ThermalMenuItems::stopWhenHot() const { return settings_.boolForKey(Prefs::stopWhenHot); }

void ThermalMenuItems::setStopWhenHot(bool on) { settings_.setBool(Prefs::stopWhenHot, on); }
