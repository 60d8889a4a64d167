#pragma once

#include "Lock/HotKeys.h"

#include <QDBusConnection>
#include <QHash>

// Global shortcuts through KDE's shortcut service (org.kde.kglobalaccel), which owns the keys in
// a Plasma session, Wayland or X11, for programs inside a sandbox or not. Each key is an action
// of the component "quillmoth" with Ctrl+Alt+Meta+<key> as its default; a key the user rebound
// in the desktop's settings keeps the user's choice. Presses come back as the component's
// globalShortcutPressed signal, accepted only from the service's owner. Every call is
// asynchronous: a key is `pending` until the service answers, then `registered`, or
// `unavailable` when the service is missing or gave the action no key.
class KGlobalAccelHotKeys : public HotKeyRegistering
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.kde.kglobalaccel");
    static inline const QString componentName = QStringLiteral("quillmoth");

    // How long the destructor waits, at most, for its last calls to leave.
    static constexpr int exitFlushTimeoutMs = 500;

    explicit KGlobalAccelHotKeys(QDBusConnection bus, QObject *parent = nullptr);
    // Makes every action it registered inactive (the keys go free; the bindings stay).
    ~KGlobalAccelHotKeys() override;

    bool registerKey(HotKey key) override;
    void unregisterKey(HotKey key) override;
    HotKeyStatus status(HotKey key) const override;

    // The action's identifier as the service takes it: component, action, and their names.
    static QStringList actionId(HotKey key);

private slots:
    void shortcutPressed(const QString &component, const QString &action, qlonglong timestamp);

private:
    void setStatus(HotKey key, HotKeyStatus status);
    QDBusMessage call(const QString &method, const QVariantList &arguments) const;

    QDBusConnection bus_;
    QHash<HotKey, HotKeyStatus> status_;
    // Overtaken requests: a reply for an older generation of a key is dropped.
    QHash<HotKey, quint64> generation_;
};
