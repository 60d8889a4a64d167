#pragma once

#include "Engine/LogOnce.h"
#include "Tray/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>

// Notifications through the desktop's org.freedesktop.Notifications server on the session bus.
//
// Every notice first asks the server for its capabilities (which also starts a server that is
// started on demand), then sends the notice to that same connection: buttons only where the
// server has "actions", the body escaped where it reads markup. Without a server nothing is
// sent and nothing is logged. Action and close signals count only from the connection that
// showed the notification; another program on the bus cannot press our buttons.
class FreedesktopNotifications : public DesktopNotifications
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotifications(QDBusConnection sessionBus, QObject *parent = nullptr);

    void show(const Notice &notice, quint32 replaces, QObject *context, std::function<void(quint32 id)> done) override;
    void close(quint32 id) override;

private slots:
    void onActionInvoked(uint id, const QString &key, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    void send(const Notice &notice, quint32 replaces, const QString &server, const QStringList &capabilities,
              const std::function<void(quint32)> &answer);
    bool fromServerOf(uint id, const QDBusMessage &message) const;

    QDBusConnection bus_;
    // The server connection (unique name) that showed each notification still up.
    QHash<quint32, QString> shownBy_;
    LogOnce log_;
};
