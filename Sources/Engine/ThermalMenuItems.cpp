/*
 * Mirrors the stopWhenHot setting as a menu property: reads and writes go straight to the settings
 * store, and store changes to that key alone re-emit stopWhenHotChanged.
 */
#include "ThermalMenuItems.h"

#include "Prefs.h"
#include "SettingsStore.h"

ThermalMenuItems::ThermalMenuItems(SettingsStore &settings, QObject *parent) : QObject(parent), settings_(settings)
{
    connect(&settings_, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Prefs::stopWhenHot)
            emit stopWhenHotChanged();
    });
}

bool ThermalMenuItems::stopWhenHot() const
{
    return settings_.boolForKey(Prefs::stopWhenHot);
}

void ThermalMenuItems::setStopWhenHot(bool on)
{
    settings_.setBool(Prefs::stopWhenHot, on);
}
