/*
 * Runs one xdg-desktop-portal request. send() stamps a handle_token into the call's options,
 * predicts the request object path from it, subscribes to Response signals, arms a deadline and
 * makes the call. The reply may replace the predicted path with the portal's own, and response()
 * accepts signals only on the current path. Every outcome goes through finish(), which acts once,
 * hands the code, results and path to done_ and deletes the request later.
 */
#include "PortalRequest.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Engine/LogOnce.h"
#include "Platform/Linux/DBusCall.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcPortal, "com.tarnwick.quillmoth.portal", QtInfoMsg)

namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

const LogOnce &logOnce()
{
    static const LogOnce log(lcPortal);
    return log;
}
} // namespace

PortalRequest::PortalRequest(QDBusConnection bus, QString method, Done done, QObject *context)
    : QObject(context), bus_(std::move(bus)), method_(std::move(method)), done_(std::move(done))
{}

PortalRequest::~PortalRequest() { stopListening(); }

QString PortalRequest::newToken()
{
    // The process-wide atomic counter makes each token unique within this process, so two requests
    // never predict the same path.
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quillmoth%1").arg(++counter);
}

// Every request path of the portal: an older portal's own path is known only from the reply,
// and its Response may follow the reply closer than a new match rule would.
bool PortalRequest::listen()
{
    listening_ = bus_.connect(service, QString(), requestInterface, QStringLiteral("Response"), this,
                              SLOT(response(QDBusMessage)));
    return listening_;
}

void PortalRequest::stopListening()
{
    if (std::exchange(listening_, false))
        bus_.disconnect(service, QString(), requestInterface, QStringLiteral("Response"), this,
                        SLOT(response(QDBusMessage)));
}

void PortalRequest::response(const QDBusMessage &message)
{
    // Response signals from all of the portal's Request objects match the subscription, so those
    // of other requests are dropped here.
    if (message.path() != path_)
        return;
    const QList<QVariant> args = message.arguments();
    // A Response carries a uint code and a results dictionary; any other form is reported as code
    // 2, the portal's code for a request that failed.
    if (args.size() != 2 || args[0].metaType() != QMetaType::fromType<uint>()) {
        logOnce().warn(QStringLiteral("response form"),
                       QStringLiteral("The portal's Response to %1 had an unexpected form").arg(method_));
        return finish(2, {});
    }
    const auto results = qdbus_cast<QVariantMap>(args[1]);
    finish(args[0].toUInt(), results);
}

void PortalRequest::cancel() { finish(1, {}); }

void PortalRequest::finish(uint code, const QVariantMap &results)
{
    // Later calls (a late Response, the deadline, cancel()) return at once, so done_ runs only
    // once.
    if (std::exchange(finished_, true))
        return;
    deadline_.reset();
    stopListening();
    // On failure or cancellation the Request is asked to Close so the portal drops it; code 0
    // means it already completed.
    if (code != 0 && bus_.isConnected())
        fireAndForget(bus_, QDBusMessage::createMethodCall(service, path_, requestInterface, QStringLiteral("Close")));
    done_(code, results, path_);
    deleteLater();
}

PortalRequest *PortalRequest::send(Clock &clock, const QDBusConnection &bus, QDBusMessage call, int optionsIndex,
                                   QObject *context, Done done)
{
    auto answer = deliverLater<uint, QVariantMap, QString>(context, std::move(done));
    auto *request = new PortalRequest(bus, call.member(), std::move(answer), context);
    const QString token = newToken();
    QVariantList arguments = call.arguments();
    // The options dictionary at optionsIndex gets the token while keeping any options the caller
    // set.
    QVariantMap options = arguments.value(optionsIndex).toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments[optionsIndex] = options;
    call.setArguments(arguments);

    // /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER being our unique name
    // without its ':' and with '.' as '_'.
    QString sender = bus.baseService();
    // A unique name ":1.42" gives "1_42", so the path ends in "/request/1_42/" plus the token.
    sender.remove(0, 1).replace(u'.', u'_');
    request->path_ = objectPath + QStringLiteral("/request/") + sender + u'/' + token;
    // The subscription starts before the call, so a Response that follows the reply quickly is not
    // missed; without a bus or a subscription the request finishes with 2 at once, and the
    // returned pointer is already due for deletion.
    if (!bus.isConnected() || !request->listen()) {
        request->finish(2, {});
        return request;
    }
    request->deadline_ = clock.singleShot(timeoutSeconds, request, [request] {
        logOnce().warn(QStringLiteral("silent ") + request->method_,
                       QStringLiteral("The portal gave no Response to %1").arg(request->method_));
        request->finish(2, {});
    });
    asyncCall(
        bus, call, request,
        [request](const QDBusMessage &reply) {
            if (request->finished_)
                return;
            const QList<QVariant> args = reply.arguments();
            if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 1
                || !args[0].canConvert<QDBusObjectPath>()) {
                logOnce().warn(QStringLiteral("refused ") + request->method_,
                               QStringLiteral("The portal refused %1: %2").arg(request->method_, reply.errorName()));
                return request->finish(2, {});
            }
            // Older portals choose the path themselves.
            request->path_ = args[0].value<QDBusObjectPath>().path();
        },
        int(timeoutSeconds * 1000));
    return request;
}
