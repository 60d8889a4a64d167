/*
 * Binds the wanted global shortcuts through the desktop portal, one session at a time. registerKey
 * and unregisterKey only edit the wanted set and queue a bind. bind closes any current session,
 * asks for a new one and binds every wanted key in it; bound then turns the identifiers that came
 * back into each key's status. A generation counter, raised on each change, lets replies to an
 * overtaken bind be dropped and their session closed. Activated counts only for the current
 * session and a registered key.
 */
#include "PortalGlobalShortcuts.h"

#include "Platform/Linux/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace {
const QString interfaceName = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of the portal's shortcut lists: a(sa{sv}).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

// Writes one entry as a structure of a string and a dictionary, the (sa{sv}) layout that
// BindShortcuts takes.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reads the same layout back, for the shortcuts list in BindShortcuts's results.
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
} // namespace

// Lets PortalShortcut travel in a QVariant, which QVariant::fromValue in bind and qdbus_cast in
// bound rely on.
Q_DECLARE_METATYPE(PortalShortcut)

PortalGlobalShortcuts::PortalGlobalShortcuts(Clock &clock, QDBusConnection bus, std::function<QString(HotKey)> fallback,
                                             QObject *parent)
    : HotKeyRegistering(parent), clock_(clock), bus_(std::move(bus)), fallback_(std::move(fallback))
{
    // Both the entry and the list type are registered before any call or reply carries them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    bus_.connect(PortalRequest::service, PortalRequest::objectPath, interfaceName, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() { closeSession(); }

QString PortalGlobalShortcuts::shortcutId(HotKey key)
{
    return key == HotKey::lockScreen ? QStringLiteral("lock-screen") : QStringLiteral("toggle-keep-awake");
}

bool PortalGlobalShortcuts::registerKey(HotKey key)
{
    // Registering a key again changes nothing and queues no new bind.
    if (wanted_.contains(key))
        return true;
    wanted_.insert(key);
    setStatus(key, HotKeyStatus::pending);
    scheduleBind();
    return true;
}

void PortalGlobalShortcuts::unregisterKey(HotKey key)
{
    // Unregistering a key that was never wanted does not rebind.
    if (!wanted_.remove(key))
        return;
    setStatus(key, HotKeyStatus::off);
    scheduleBind();
}

HotKeyStatus PortalGlobalShortcuts::status(HotKey key) const { return status_.value(key, HotKeyStatus::off); }

QString PortalGlobalShortcuts::suggestion(HotKey key) const
{
    // A suggestion exists only after the portal has answered without binding the key; keys that
    // are pending, registered or off get an empty string.
    return status(key) == HotKeyStatus::unavailable && fallback_ ? fallback_(key) : QString();
}

void PortalGlobalShortcuts::setStatus(HotKey key, HotKeyStatus status)
{
    if (this->status(key) == status)
        return;
    status_.insert(key, status);
    emit statusChanged();
}

void PortalGlobalShortcuts::scheduleBind()
{
    // Both keys are usually registered in one go: bind them together, once.
    ++generation_;
    // Every call raises the generation, but only the first call before bind runs queues it.
    // Registering both keys in one turn takes the generation from, say, 4 to 6, and the single
    // bind captures 6.
    if (std::exchange(bindPending_, true))
        return;
    QMetaObject::invokeMethod(this, &PortalGlobalShortcuts::bind, Qt::QueuedConnection);
}

void PortalGlobalShortcuts::closeSession()
{
    if (session_.isEmpty())
        return;
    // Sent without waiting for a reply; session_ is cleared first, so Activated from the old
    // session no longer matches.
    bus_.send(QDBusMessage::createMethodCall(PortalRequest::service, std::exchange(session_, {}),
                                             QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")));
}

void PortalGlobalShortcuts::bind()
{
    bindPending_ = false;
    // Every bind starts with no session, so any change binds the whole wanted set again in a fresh
    // one. With nothing wanted it stops here, and every key is already off.
    closeSession();
    if (wanted_.isEmpty())
        return;
    // Captured now: any later change raises generation_ and makes this bind's replies stale.
    const quint64 generation = generation_;
    QDBusMessage create = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::objectPath,
                                                         interfaceName, QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
    PortalRequest::send(
        clock_, bus_, create, 0, this, [this, generation](uint response, const QVariantMap &results, const QString &) {
            const QString session = results.value(QStringLiteral("session_handle")).toString();
            if (generation != generation_) {
                // Overtaken: this session is not ours to keep.
                if (!session.isEmpty())
                    bus_.send(QDBusMessage::createMethodCall(PortalRequest::service, session,
                                                             QStringLiteral("org.freedesktop.portal.Session"),
                                                             QStringLiteral("Close")));
                return;
            }
            // A refused or empty session goes to bound with no results, so every wanted key
            // becomes unavailable.
            if (response != 0 || session.isEmpty())
                return bound(generation, response, {});
            session_ = session;
            QList<PortalShortcut> shortcuts;
            for (HotKey key : allHotKeys) {
                if (!wanted_.contains(key))
                    continue;
                const QString description = key == HotKey::lockScreen
                                                ? QCoreApplication::translate("HotKeys", "Lock Screen")
                                                : QCoreApplication::translate("HotKeys", "Start or Stop Keeping Awake");
                shortcuts.append({shortcutId(key),
                                  {{QStringLiteral("description"), description},
                                   {QStringLiteral("preferred_trigger"), key == HotKey::lockScreen
                                                                             ? QStringLiteral("CTRL+ALT+LOGO+l")
                                                                             : QStringLiteral("CTRL+ALT+LOGO+k")}}});
            }
            QDBusMessage bindCall = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::objectPath,
                                                                   interfaceName, QStringLiteral("BindShortcuts"));
            // The empty string and the empty dictionary fill BindShortcuts's parent-window and
            // options arguments.
            bindCall << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts) << QString()
                     << QVariantMap();
            PortalRequest::send(clock_, bus_, bindCall, 3, this,
                                [this, generation](uint code, const QVariantMap &answer, const QString &) {
                                    bound(generation, code, answer);
                                });
        });
}

void PortalGlobalShortcuts::bound(quint64 generation, uint response, const QVariantMap &results)
{
    // A bind overtaken while BindShortcuts was pending leaves the statuses to the newer bind.
    if (generation != generation_)
        return;
    QSet<QString> listed;
    const QVariant shortcuts = results.value(QStringLiteral("shortcuts"));
    // Without a "shortcuts" entry that converts to a QDBusArgument, the set stays empty.
    if (shortcuts.canConvert<QDBusArgument>()) {
        const auto list = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
        for (const PortalShortcut &shortcut : list)
            listed.insert(shortcut.id);
    }
    if (listed.isEmpty())
        qCInfo(lcHotKeys, "The desktop portal bound no shortcuts (response %u)", response);
    // Keys are judged only by whether their identifier came back, not by the response code: a
    // wanted key missing from the list is unavailable.
    for (HotKey key : allHotKeys) {
        if (wanted_.contains(key))
            setStatus(key, listed.contains(shortcutId(key)) ? HotKeyStatus::registered : HotKeyStatus::unavailable);
    }
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                                      const QVariantMap &options)
{
    Q_UNUSED(timestamp);
    Q_UNUSED(options);
    // Presses from an older session are ignored, and so is any press while no session is open.
    if (session.path() != session_ || session_.isEmpty())
        return;
    for (HotKey key : allHotKeys) {
        // A key that is pending or unavailable emits nothing, even if its identifier arrives.
        if (id == shortcutId(key) && status(key) == HotKeyStatus::registered)
            emit pressed(quint32(key));
    }
}
