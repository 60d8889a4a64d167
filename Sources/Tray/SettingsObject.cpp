/*
 * Bridges the settings store to the views' properties: getters read the store on every call,
 * setters write only a value that differs from the stored one, and every change the store reports,
 * whoever wrote it, is mapped from its key to the matching notify signal.
 */
#include "SettingsObject.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"

SettingsObject::SettingsObject(SettingsStore &store, QObject *parent) : QObject(parent), store_(store)
{
    // One connection serves all ten properties, so edits made outside this object reach the views
    // as well.
    connect(&store_, &SettingsStore::changed, this, &SettingsObject::storeChanged);
}

void SettingsObject::storeChanged(const QString &key)
{
    // Built once on first call; keys missing from the table are changes no property shows and are
    // ignored.
    static const QHash<QString, void (SettingsObject::*)()> signalOf = {
        {Prefs::timerMinutes, &SettingsObject::timerMinutesChanged},
        {Prefs::noTimeout, &SettingsObject::noTimeoutChanged},
        {Prefs::keepAwakeWithLidClosed, &SettingsObject::keepAwakeWithLidClosedChanged},
        {Prefs::keepDisplayOn, &SettingsObject::keepDisplayOnChanged},
        {Prefs::batteryCutoffPercent, &SettingsObject::batteryCutoffPercentChanged},
        {Prefs::stopWhenUnplugged, &SettingsObject::stopWhenUnpluggedChanged},
        {Prefs::stopWhenHot, &SettingsObject::stopWhenHotChanged},
        {Prefs::keyboardShortcutsEnabled, &SettingsObject::keyboardShortcutsEnabledChanged},
        {Prefs::lockWhenIdleMinutes, &SettingsObject::lockWhenIdleMinutesChanged},
        {Prefs::lockScreenNote, &SettingsObject::lockScreenNoteChanged},
    };
    // Calls the mapped signal through its member pointer, so adding a property needs only a table
    // row.
    if (auto it = signalOf.constFind(key); it != signalOf.constEnd())
        emit(this->*(*it))();
}

double SettingsObject::timerMinutes() const { return store_.doubleForKey(Prefs::timerMinutes); }
bool SettingsObject::noTimeout() const { return store_.boolForKey(Prefs::noTimeout); }
bool SettingsObject::keepAwakeWithLidClosed() const { return store_.boolForKey(Prefs::keepAwakeWithLidClosed); }
bool SettingsObject::keepDisplayOn() const { return store_.boolForKey(Prefs::keepDisplayOn); }
// The store's integer is narrowed to int for the property.
int SettingsObject::batteryCutoffPercent() const { return int(store_.integerForKey(Prefs::batteryCutoffPercent)); }
bool SettingsObject::stopWhenUnplugged() const { return store_.boolForKey(Prefs::stopWhenUnplugged); }
bool SettingsObject::stopWhenHot() const { return store_.boolForKey(Prefs::stopWhenHot); }
bool SettingsObject::keyboardShortcutsEnabled() const { return store_.boolForKey(Prefs::keyboardShortcutsEnabled); }
int SettingsObject::lockWhenIdleMinutes() const { return int(store_.integerForKey(Prefs::lockWhenIdleMinutes)); }
QString SettingsObject::lockScreenNote() const
{
    // A missing note reads as an empty string.
    return store_.stringForKey(Prefs::lockScreenNote).value_or(QString());
}

void SettingsObject::setTimerMinutes(double v)
{
    // The comparison means writing the current value never reaches the store; for doubles the test
    // is exact equality.
    if (v != timerMinutes())
        store_.setDouble(Prefs::timerMinutes, v);
}
void SettingsObject::setNoTimeout(bool v)
{
    if (v != noTimeout())
        store_.setBool(Prefs::noTimeout, v);
}
void SettingsObject::setKeepAwakeWithLidClosed(bool v)
{
    if (v != keepAwakeWithLidClosed())
        store_.setBool(Prefs::keepAwakeWithLidClosed, v);
}
void SettingsObject::setKeepDisplayOn(bool v)
{
    if (v != keepDisplayOn())
        store_.setBool(Prefs::keepDisplayOn, v);
}
void SettingsObject::setBatteryCutoffPercent(int v)
{
    if (v != batteryCutoffPercent())
        store_.setInteger(Prefs::batteryCutoffPercent, v);
}
void SettingsObject::setStopWhenUnplugged(bool v)
{
    if (v != stopWhenUnplugged())
        store_.setBool(Prefs::stopWhenUnplugged, v);
}
void SettingsObject::setStopWhenHot(bool v)
{
    if (v != stopWhenHot())
        store_.setBool(Prefs::stopWhenHot, v);
}
void SettingsObject::setKeyboardShortcutsEnabled(bool v)
{
    if (v != keyboardShortcutsEnabled())
        store_.setBool(Prefs::keyboardShortcutsEnabled, v);
}
void SettingsObject::setLockWhenIdleMinutes(int v)
{
    if (v != lockWhenIdleMinutes())
        store_.setInteger(Prefs::lockWhenIdleMinutes, v);
}
void SettingsObject::setLockScreenNote(const QString &v)
{
    // An absent note reads as empty, so setting an empty note while none is stored writes nothing.
    if (v != lockScreenNote())
        store_.setString(Prefs::lockScreenNote, v);
}
