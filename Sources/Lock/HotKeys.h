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
class HotKeyRegistering : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers one hot key with the system; true on success.
    virtual bool registerKey(HotKey key) = 0;
    // Unregisters one hot key if it is registered; does nothing otherwise.
    virtual void unregisterKey(HotKey key) = 0;

signals:
    // A registered hot key was pressed; `id` is its HotKey value. Delivered on the main thread.
    void pressed(quint32 id);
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
    // Changes which shortcuts this object manages: keys no longer managed are unregistered, new
    // ones follow the last setEnabled.
    void setKeys(QList<HotKey> keys);

    QSet<HotKey> registered() const { return registered_; }

signals:
    // A managed shortcut was pressed while the screen was not locked.
    void lockScreenPressed();
    void toggleKeepAwakePressed();

private:
    void onPressed(quint32 id);

    HotKeyRegistering &registrar_;
    std::function<bool()> isLocked_;
    QList<HotKey> keys_;
    QSet<HotKey> registered_;
    bool enabled_ = false;
};
