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

// What one shortcut is on this desktop now, as the menus and the panel show it.
enum class HotKeyStatus {
    off,        // not registered
    pending,    // asked for; the desktop has not answered yet
    registered, // this program is told of each press (a key grab, the desktop's shortcut service)
    byDesktop,  // the desktop itself runs the matching command (`quillmoth lock` / `toggle`)
    unavailable // this desktop offers no way to register it: see HotKeyRegistering::suggestion
};

// The system side of the shortcuts.
class HotKeyRegistering : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers one hot key with the system; true when it is registered or the request is on
    // its way (status() then says `pending` until the desktop answers).
    virtual bool registerKey(HotKey key) = 0;
    // Unregisters one hot key if it is registered; does nothing otherwise.
    virtual void unregisterKey(HotKey key) = 0;
    // Where the key stands now; answers at once.
    virtual HotKeyStatus status(HotKey key) const = 0;
    // For a key this desktop cannot register: what the user can add to the desktop's own
    // configuration instead (a line of its configuration file, or the command to bind).
    // Empty when there is nothing to suggest.
    virtual QString suggestion(HotKey key) const
    {
        Q_UNUSED(key);
        return QString();
    }

signals:
    // A registered hot key was pressed; `id` is its HotKey value. Delivered on the main thread.
    void pressed(quint32 id);
    // status() or suggestion() of some key changed.
    void statusChanged();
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
    // Where a key stands: `off` while it is not managed or the shortcuts are switched off,
    // otherwise the registrar's answer.
    HotKeyStatus status(HotKey key) const;
    QString suggestion(HotKey key) const { return registrar_.suggestion(key); }

signals:
    // status() or suggestion() of some key may have changed.
    void statusChanged();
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
