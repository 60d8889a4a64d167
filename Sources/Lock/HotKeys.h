#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)

// The system-wide shortcuts, all on Ctrl+Alt+Super. The value is the hot-key id that the
// registrar reports on a press.
enum class HotKey : quint32 {
    lockScreen = 1,      // Ctrl+Alt+Super+L
    toggleKeepAwake = 2, // Ctrl+Alt+Super+K
};

inline size_t qHash(HotKey key, size_t seed = 0) { return ::qHash(quint32(key), seed); }

// Every hot key, in the order they are registered.
inline const QList<HotKey> allHotKeys{HotKey::lockScreen, HotKey::toggleKeepAwake};
// The case name, as written in the log.
QString hotKeyName(HotKey key);

// The system side of the shortcuts.
class HotKeyRegistering
{
public:
    virtual ~HotKeyRegistering() = default;

    // Called on the main thread with the id of the pressed hot key.
    std::function<void(quint32)> onPress;

    // Registers one hot key with the system; true on success.
    virtual bool registerKey(HotKey key) = 0;
    // Unregisters one hot key if it is registered; does nothing otherwise.
    virtual void unregisterKey(HotKey key) = 0;
};

// Decides which shortcuts are registered and what a press does. Presses while the screen is
// locked are ignored.
class HotKeys : public QObject
{
    Q_OBJECT
public:
    // `keys` are the shortcuts this object manages (normally all of them).
    HotKeys(HotKeyRegistering &registrar, std::function<bool()> isLocked, QList<HotKey> keys = allHotKeys,
            QObject *parent = nullptr);

    // Brings the registrations in line with `enabled`. A key that fails to register is logged
    // and tried again at the next setEnabled(true).
    void setEnabled(bool enabled);

    QSet<HotKey> registered() const { return registered_; }

    // The actions; no-ops until the owner replaces them.
    std::function<void()> lockScreen = [] {};
    std::function<void()> toggleKeepAwake = [] {};

private:
    void pressed(quint32 id);

    HotKeyRegistering &registrar_;
    std::function<bool()> isLocked_;
    QList<HotKey> keys_;
    QSet<HotKey> registered_;
};
