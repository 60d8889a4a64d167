#pragma once

#include "Lock/HotKeys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QSet>

#include <functional>

class Clock;

// Global shortcuts through the desktop portal's GlobalShortcuts interface, for desktops with no
// shortcut service of their own that we know. The wanted keys are bound together in one portal
// session (a change binds them again in a fresh session, the old one closed). A key is `pending`
// until the portal answers, `registered` when the answer lists it (a "shortcuts" result counts
// even with a non-zero response code: GNOME's portal answers 2 on success), else `unavailable`
// with the fallback's suggestion (some portals answer an empty list to a program outside a
// sandbox, others have no such interface). Presses are the portal's Activated signal for our
// session, accepted only from the portal's bus name.
class PortalGlobalShortcuts : public HotKeyRegistering
{
    Q_OBJECT
public:
    // `fallback` gives the suggestion for a key the portal does not bind. `clock` times the
    // portal's answers.
    PortalGlobalShortcuts(Clock &clock, QDBusConnection bus, std::function<QString(HotKey)> fallback,
                          QObject *parent = nullptr);
    ~PortalGlobalShortcuts() override;

    bool registerKey(HotKey key) override;
    void unregisterKey(HotKey key) override;
    HotKeyStatus status(HotKey key) const override;
    QString suggestion(HotKey key) const override;

    // The shortcut's identifier in the portal session.
    static QString shortcutId(HotKey key);

private slots:
    void activated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    void scheduleBind();
    void bind();
    void bound(quint64 generation, uint response, const QVariantMap &results);
    void closeSession();
    void setStatus(HotKey key, HotKeyStatus status);

    Clock &clock_;
    QDBusConnection bus_;
    std::function<QString(HotKey)> fallback_;
    QSet<HotKey> wanted_;
    QHash<HotKey, HotKeyStatus> status_;
    QString session_;
    quint64 generation_ = 0;
    bool bindPending_ = false;
};
