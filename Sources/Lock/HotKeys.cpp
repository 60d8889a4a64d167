/*
 * Keeps the registrar's hot-key registrations in step with the wanted keys (keys_) and the enabled
 * flag, remembering in registered_ which keys it registered itself, so each is unregistered only
 * if it was registered. Presses from the registrar pass only for a wanted key and while isLocked_
 * is unset or returns false, and become one of two signals.
 */
#include "HotKeys.h"

#include <utility>

Q_LOGGING_CATEGORY(lcHotKeys, "com.tarnwick.quillmoth.hotkeys")

QString hotKeyName(HotKey key)
{
    switch (key) {
    case HotKey::lockScreen:
        return QStringLiteral("lockScreen");
    case HotKey::toggleKeepAwake:
        return QStringLiteral("toggleKeepAwake");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

HotKeys::HotKeys(HotKeyRegistering &registrar, std::function<bool()> isLocked, QList<HotKey> keys, QObject *parent)
    : QObject(parent), registrar_(registrar), isLocked_(std::move(isLocked)), keys_(std::move(keys))
{
    connect(&registrar_, &HotKeyRegistering::pressed, this, &HotKeys::onPressed);
    connect(&registrar_, &HotKeyRegistering::statusChanged, this, &HotKeys::statusChanged);
}

HotKeyStatus HotKeys::status(HotKey key) const
{
    // Disabled or unwanted keys read as off, whatever the registrar says.
    if (!enabled_ || !keys_.contains(key))
        return HotKeyStatus::off;
    return registrar_.status(key);
}

void HotKeys::setKeys(QList<HotKey> keys)
{
    // Keys dropped from the list are unregistered, but only those registered here.
    for (HotKey key : std::as_const(keys_)) {
        if (!keys.contains(key) && registered_.remove(key))
            registrar_.unregisterKey(key);
    }
    const bool changed = keys != keys_;
    keys_ = std::move(keys);
    // Calling setEnabled with the current flag registers newly added keys when enabled.
    setEnabled(enabled_);
    if (changed)
        emit statusChanged();
}

void HotKeys::setEnabled(bool enabled)
{
    // The signal fires only when the flag flips, but the loop always runs, so keys that failed to
    // register are tried again.
    if (std::exchange(enabled_, enabled) != enabled)
        emit statusChanged();
    for (HotKey key : std::as_const(keys_)) {
        if (enabled) {
            if (registered_.contains(key))
                continue;
            if (registrar_.registerKey(key))
                registered_.insert(key);
            else if (registrar_.status(key) == HotKeyStatus::unavailable)
                qCInfo(lcHotKeys, "%s: this desktop offers no way to register it", qPrintable(hotKeyName(key)));
            else
                qCInfo(lcHotKeys, "could not register %s; another app may own it", qPrintable(hotKeyName(key)));
        } else if (registered_.remove(key)) {
            registrar_.unregisterKey(key);
        }
    }
}

void HotKeys::onPressed(quint32 id)
{
    // Ids that match no HotKey are rejected before the cast.
    if (id != quint32(HotKey::lockScreen) && id != quint32(HotKey::toggleKeepAwake))
        return;
    if (!keys_.contains(HotKey(id)) || (isLocked_ && isLocked_()))
        return;
    if (HotKey(id) == HotKey::lockScreen)
        emit lockScreenPressed();
    else
        emit toggleKeepAwakePressed();
}
