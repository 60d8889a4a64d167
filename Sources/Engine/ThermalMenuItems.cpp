#include "ThermalMenuItems.h"

#include "Prefs.h"
#include "SettingsStore.h"

ThermalMenuItems::ThermalMenuItems(SettingsStore &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
    connect(&defaults_, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Prefs::stopWhenHot)
            emit stopWhenHotChanged();
    });
}

bool ThermalMenuItems::stopWhenHot() const
{
    return defaults_.boolForKey(Prefs::stopWhenHot);
}

void ThermalMenuItems::setStopWhenHot(bool on)
{
    defaults_.setBool(Prefs::stopWhenHot, on);
}
