/*
 * Wraps each desktop-step D-Bus call as a method-call message and passes it to queuedCall on the
 * attached queue, with the set timeout and parent. attach() must run before call(), because call()
 * dereferences the stored queue.
 */
#include "DesktopLidStep.h"

#include "QueuedCall.h"

#include <utility>

void DesktopLidCalls::attach(SerialJobQueue &queue, QObject *parent)
{
    queue_ = &queue;
    parent_ = parent;
}

void DesktopLidCalls::call(const QDBusConnection &bus, const QString &service, const QString &path,
                           const QString &interface, const QString &method, const QVariantList &args,
                           std::function<void(const QDBusMessage &)> onReply)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    queuedCall(*queue_, bus, message, timeoutMs_, parent_,
               [onReply = std::move(onReply)](const QDBusMessage &reply, bool abandoned) {
                   // An abandoned reply calls nothing, so that step's done never runs.
                   if (!abandoned)
                       onReply(reply);
               });
}

QString DesktopLidCalls::describe(const QDBusMessage &reply)
{
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}
