/*
 * Shows desktop notifications by first asking org.freedesktop.Notifications for GetCapabilities,
 * then sending Notify to the unique connection that answered, and recording in shownBy_ which
 * connection showed each id. close and the two signal slots work from that map: close sends
 * CloseNotification to the recorded connection, and ActionInvoked and NotificationClosed are acted
 * on only when they come from that same connection. Errors that mean no server is running are kept
 * out of the warnings.
 */
#include "FreedesktopNotifications.h"

#include "Engine/Callback.h"
#include "Platform/Linux/DBusCall.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotifications, "com.tarnwick.quillmoth.notifications", QtInfoMsg)

namespace {
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// These three bus errors mean nobody owns the name and it cannot be started; callers treat them as
// "no server" and do not warn.
bool noServer(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
           || name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
}
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection sessionBus, QObject *parent)
    : DesktopNotifications(parent), bus_(std::move(sessionBus)), log_(lcNotifications)
{
    // Any sender: the handlers check that it is the server that showed the notification.
    bus_.connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    // Same any-sender subscription for closes; the close reason is received but not used.
    bus_.connect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void FreedesktopNotifications::show(const Notice &notice, quint32 replaces, QObject *context,
                                    std::function<void(quint32)> done)
{
    // Every path below ends in one call of answer, with 0 whenever nothing was shown.
    auto answer = deliverLater<quint32>(context, std::move(done));
    // Without a session bus no call is made and the caller gets 0 straight away.
    if (!bus_.isConnected())
        return answer(0);
    // Addressed to the well-known name, so the bus may start an on-demand server; the reply then
    // comes from that server's unique connection.
    asyncCall(bus_,
              QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities")),
              this, [this, notice, replaces, answer](const QDBusMessage &reply) {
                  if (reply.type() != QDBusMessage::ReplyMessage) {
                      if (noServer(reply))
                          qCDebug(lcNotifications) << "no notification server; nothing shown";
                      else
                          log_.warn(QStringLiteral("capabilities"),
                                    QStringLiteral("The notification server did not answer GetCapabilities (%1); "
                                                   "notifications are not shown")
                                        .arg(reply.errorMessage()));
                      return answer(0);
                  }
                  QStringList capabilities;
                  // Only a single argument convertible to a string list is accepted; otherwise
                  // capabilities stay empty, giving a plain body and no buttons.
                  if (reply.arguments().size() == 1 && reply.arguments().constFirst().canConvert<QStringList>())
                      capabilities = reply.arguments().constFirst().toStringList();
                  else
                      log_.warn(QStringLiteral("capabilities-type"),
                                QStringLiteral("The notification server's capabilities are not a list of strings; "
                                               "showing notifications without buttons"));
                  // reply.service() is the unique name that answered, so Notify, the shownBy_
                  // entry and any later CloseNotification all go to that one connection.
                  send(notice, replaces, reply.service(), capabilities, answer);
              });
}

void FreedesktopNotifications::send(const Notice &notice, quint32 replaces, const QString &server,
                                    const QStringList &capabilities, const std::function<void(quint32)> &answer)
{
    QStringList actions;
    // Notify takes a flat list of key, label pairs, e.g. an action {"snooze", "Snooze"} becomes
    // "snooze", "Snooze".
    if (capabilities.contains(QLatin1String("actions"))) {
        for (const Action &action : notice.actions)
            actions << action.key << action.label;
    }
    // A markup-reading server would take "<" or "&" as markup; escaping keeps the text literal,
    // e.g. "a<b" is sent as "a&lt;b".
    const QString body =
        capabilities.contains(QLatin1String("body-markup")) ? notice.body.toHtmlEscaped() : notice.body;
    // A notification of a server that has since gone cannot be replaced.
    if (shownBy_.value(replaces) != server)
        replaces = 0;
    QDBusMessage call = QDBusMessage::createMethodCall(server, objectPath, interfaceName, QStringLiteral("Notify"));
    // Arguments in Notify's order: app name, id to replace, icon, summary, body, actions, hints
    // and an expiry of -1, which leaves the timeout to the server.
    call << QStringLiteral("Quillmoth") << uint(replaces) << QStringLiteral("com.tarnwick.quillmoth") << notice.summary
         << body << actions << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("com.tarnwick.quillmoth")}}
         << int(-1);
    // The captured replaces is the value after the check above, so it is 0 when the old server is
    // gone.
    asyncCall(bus_, call, this, [this, server, replaces, answer](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (!noServer(reply))
                log_.warn(
                    QStringLiteral("notify"),
                    QStringLiteral("The notification server refused a notification: %1").arg(reply.errorMessage()));
            return answer(0);
        }
        // A reply must carry exactly one uint; 0 is refused too because it is the value that means
        // failure to the caller.
        bool ok = reply.arguments().size() == 1;
        const quint32 id = ok ? reply.arguments().constFirst().toUInt(&ok) : 0;
        if (!ok || id == 0) {
            log_.warn(QStringLiteral("notify-type"),
                      QStringLiteral("The notification server answered Notify without a notification id"));
            return answer(0);
        }
        // A server may answer with a new id instead of reusing the old one; e.g. replacing 7 and
        // getting 9 removes 7 and maps 9 to the server.
        if (replaces != 0 && replaces != id)
            shownBy_.remove(replaces);
        shownBy_.insert(id, server);
        answer(id);
    });
}

void FreedesktopNotifications::close(quint32 id)
{
    // take removes the entry first, so an unknown id, or a second close of the same id, sends
    // nothing.
    const QString server = shownBy_.take(id);
    if (server.isEmpty())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(server, objectPath, interfaceName, QStringLiteral("CloseNotification"));
    call << uint(id);
    // No reply is awaited; as the entry is already gone, a later NotificationClosed for this id
    // fails fromServerOf and emits no closed.
    fireAndForget(bus_, call);
}

bool FreedesktopNotifications::fromServerOf(uint id, const QDBusMessage &message) const
{
    // An id not in the map, or a signal from another connection carrying the same id, yields
    // false.
    const auto it = shownBy_.constFind(id);
    return it != shownBy_.cend() && *it == message.service();
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString &key, const QDBusMessage &message)
{
    if (fromServerOf(id, message))
        emit actionInvoked(id, key);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (!fromServerOf(id, message))
        return;
    // Dropped before emitting, so a close(id) made after the signal finds nothing to send.
    shownBy_.remove(id);
    emit closed(id);
}
