/*
 * Exposes the battery settings (low-battery cutoff and stop-when-unplugged) as properties a menu
 * view binds to. Each getter reads the settings store on every call, and each setter writes
 * straight back to it. The store's changed signal is then mapped to the matching notify signal.
 * Visibility follows the battery guard's battery detection.
 */
#include "BatteryMenuItems.h"

#include "Engine/BatteryGuard.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

const QList<int> BatteryMenuItems::cutoffChoices{0, 10, 20, 30, 50};

BatteryMenuItems::BatteryMenuItems(const BatteryGuard &guard, SettingsStore &settings, QObject *parent)
    : QObject(parent), guard_(guard), settings_(settings)
{
    // The guard's battery-presence signal is forwarded unchanged, so visible() is re-read whenever
    // a battery appears or goes away.
    connect(&guard_, &BatteryGuard::hasBatteryChanged, this, &BatteryMenuItems::visibleChanged);
    connect(&settings_, &SettingsStore::changed, this, [this](const QString &key) {
        // Every store change arrives here; only the two keys this object shows raise a signal, and
        // other keys are ignored.
        if (key == Prefs::batteryCutoffPercent)
            emit cutoffChanged();
        else if (key == Prefs::stopWhenUnplugged)
            emit stopOnUnplugChanged();
    });
}

QString BatteryMenuItems::choiceTitle(int percent)
{
    return percent == 0 ? tr("Off") : tr("%1%", "battery percentage").arg(percent);
}

bool BatteryMenuItems::visible() const { return guard_.hasBattery(); }

int BatteryMenuItems::cutoff() const
{
    // The stored integer is clamped to int's range so that an out-of-range value saturates at
    // INT_MIN or INT_MAX instead of wrapping when narrowed.
    return int(std::clamp<qint64>(settings_.integerForKey(Prefs::batteryCutoffPercent), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// Any percent is stored, not only cutoffChoices. cutoffChanged comes back through the store's
// changed signal rather than being emitted here.
void BatteryMenuItems::setCutoff(int percent) { settings_.setInteger(Prefs::batteryCutoffPercent, percent); }

QString BatteryMenuItems::cutoffTitle() const { return cutoffTitle(cutoff()); }

QString BatteryMenuItems::cutoffTitle(int percent) { return tr("Stop on Low Battery: %1").arg(choiceTitle(percent)); }

QVariantList BatteryMenuItems::choices() const
{
    QVariantList list;
    for (const int value : cutoffChoices)
        list << QVariantMap{{QStringLiteral("title"), choiceTitle(value)}, {QStringLiteral("value"), value}};
    return list;
}

bool BatteryMenuItems::stopOnUnplug() const { return settings_.boolForKey(Prefs::stopWhenUnplugged); }

void BatteryMenuItems::setStopOnUnplug(bool on) { settings_.setBool(Prefs::stopWhenUnplugged, on); }
