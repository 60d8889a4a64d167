#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <functional>

// The one pattern for asynchronous D-Bus calls: the reply (or error) comes back on the main
// thread to `handler`, and only while `context` lives.
inline void asyncCall(const QDBusConnection &bus, const QDBusMessage &message, QObject *context,
                      std::function<void(const QDBusMessage &reply)> handler, int timeoutMs = -1)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        handler(watcher->reply());
    });
}

// A method call that nobody waits for (releases, cookies handed back).
inline void fireAndForget(const QDBusConnection &bus, const QDBusMessage &message)
{
    QDBusMessage m = message;
    m.setAutoStartService(false);
    bus.send(m);
}
