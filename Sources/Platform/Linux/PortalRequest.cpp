#include "PortalRequest.h"

#include "Engine/Callback.h"

#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <atomic>

PortalRequest::ResponseReceiver::ResponseReceiver(QDBusConnection bus, QString path,
                                                  std::function<void(uint, const QVariantMap &)> done)
    : bus_(std::move(bus)), path_(std::move(path)), done_(std::move(done))
{}

bool PortalRequest::ResponseReceiver::listen()
{
    return bus_.connect(service, path_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                        this, SLOT(response(uint, QVariantMap)));
}

void PortalRequest::ResponseReceiver::finish(uint code, const QVariantMap &results)
{
    if (finished_)
        return;
    finished_ = true;
    bus_.disconnect(service, path_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                    SLOT(response(uint, QVariantMap)));
    done_(code, results);
    deleteLater();
}

void PortalRequest::ResponseReceiver::response(uint code, const QVariantMap &results) { finish(code, results); }

QString PortalRequest::newToken()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quillmoth%1").arg(++counter);
}

void PortalRequest::send(const QDBusConnection &bus, QDBusMessage call, int optionsIndex, QObject *context,
                         std::function<void(uint response, const QVariantMap &results)> done)
{
    auto answer = deliverLater<uint, QVariantMap>(context, std::move(done));
    const QString token = newToken();
    QVariantList arguments = call.arguments();
    QVariantMap options = arguments.value(optionsIndex).toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments[optionsIndex] = options;
    call.setArguments(arguments);

    // /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER being our unique name
    // without its ':' and with '.' as '_'.
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    const QString path = objectPath + QStringLiteral("/request/") + sender + u'/' + token;
    auto *receiver =
        new ResponseReceiver(bus, path, [answer](uint code, const QVariantMap &results) { answer(code, results); });
    receiver->setParent(context);
    if (!bus.isConnected() || !receiver->listen()) {
        receiver->finish(2, {});
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver, [watcher, receiver] {
        watcher->deleteLater();
        if (watcher->isError())
            receiver->finish(2, {});
    });
}
