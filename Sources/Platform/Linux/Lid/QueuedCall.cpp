#include "QueuedCall.h"

#include "SerialJobQueue.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QThread>

#include <memory>
#include <utility>

namespace {
// A blocking wait polls the reply, which Qt's D-Bus thread fills in without our event loop.
constexpr int pollStepMs = 5;
} // namespace

void queuedCall(SerialJobQueue &queue, const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs,
                QObject *parent, std::function<void(const QDBusMessage &reply, bool abandoned)> onReply)
{
    // Like asyncCall(), but the pending call is kept so that a drain can wait for it.
    QDBusPendingCall call = bus.asyncCall(message, timeoutMs);
    auto handled = std::make_shared<bool>(false);
    auto abandoned = std::make_shared<bool>(false);
    auto handle = [handled, abandoned, onReply = std::move(onReply)](const QDBusMessage &reply) {
        if (std::exchange(*handled, true))
            return;
        onReply(reply, *abandoned);
    };
    auto *watcher = new QDBusPendingCallWatcher(call, parent);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, parent, [watcher, handle] {
        watcher->deleteLater();
        handle(watcher->reply());
    });
    queue.setWait(
        [call, handle](QDeadlineTimer deadline) mutable {
            while (!call.isFinished() && !deadline.hasExpired())
                QThread::msleep(pollStepMs);
            if (!call.isFinished())
                return false;
            handle(call.reply());
            return true;
        },
        [abandoned] { *abandoned = true; });
}
